/*
 * Drives golden_recipe_ffmpeg through the test harness in its synchronous and detached forms, with
 * real media fixtures. A synchronous call is judged by its reply, while a detached one goes
 * through dispatch, which checks the acknowledgement and yields the run's id, and then
 * await_event, which blocks until the event with that id arrives. The files found under the
 * temporary home show what was written, so several checks depend on the calls made earlier in the
 * same test. Each test sets or clears TAVIK_GOLDEN_MODE itself, because the fixture leaves it
 * alone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "golden/async_run.hpp"
#include "golden/tests/golden_files.hpp"
#include "jobs/ffprobe.hpp"
#include "platform/log.hpp"
#include "platform/uuid.hpp"
#include "store/tests/fixtures.hpp"
#include "tests/support/fake_programs.hpp"
#include "tests/support/fixtures.hpp"
#include "tests/support/harness.hpp"

using golden_testing::golden_files;
using platform::json;
using testing_support::fixture;
using testing_support::ScopedEnv;

namespace {
// Alphabetical, because the lists are compared as vectors with the keys in the order in which the
// JSON object yields them.
const std::vector<std::string> kSplitKeys = {"all", "channelCount", "channels", "dir", "duration", "ffmpegPassCount",
                                             "splitDurationMs", "splitMode"};
const std::vector<std::string> kSegmentKeys = {"dir", "durationMs", "files", "segmentMode", "segmentSeconds"};

// A template so that it takes the reply of invoke_ordered as well as plain json. Keys are returned
// in iteration order, so a comparison with a list checks their order too.
template <class Json>
std::vector<std::string> keys_of(const Json& object) {
    std::vector<std::string> keys;
    for (const auto& [k, v] : object.items()) keys.push_back(k);
    return keys;
}

// Records the "golden-ffmpeg-done" events, with the result files that existed when each was emitted.
class DoneEvents {
public:
    explicit DoneEvents(platform::App& app) : app_(app) {
        // The callback captures `this`, so it must not outlive the recorder; the destructor takes
        // it out again. Events with another name are dropped before the lock is taken.
        app.set_event_sink([this](const std::string& name, const json& payload) {
            if (name != golden::kGoldenFfmpegDoneEvent) return;
            std::lock_guard lk(mu_);
            // The directory is listed while the event is being delivered, not when the test gets
            // round to looking. A file in this list was therefore there before the sink returned.
            seen_.push_back({payload, golden_files()});
            cv_.notify_all();
        });
    }
    ~DoneEvents() { app_.set_event_sink(nullptr); }
    DoneEvents(const DoneEvents&) = delete;
    DoneEvents& operator=(const DoneEvents&) = delete;

    struct Seen { json payload; std::vector<std::string> files_before; };

    // The event of run `id`, once it has come (120 s at most).
    std::optional<Seen> wait_for(const std::string& id) {
        // The predicate searches the stored events before the first sleep, so an event that came
        // before this call is found at once. Nothing is removed from the list, hence a second wait
        // for the same id also succeeds. On a timeout the answer is empty.
        std::unique_lock lk(mu_);
        std::optional<Seen> found;
        cv_.wait_for(lk, std::chrono::seconds(120), [&] {
            for (const auto& s : seen_)
                if (s.payload.value("id", "") == id) found = s;
            return found.has_value();
        });
        return found;
    }
    // Counts what has arrived so far without waiting, so a caller looking for a duplicate has to
    // allow time for it first.
    std::size_t count(const std::string& id) {
        std::lock_guard lk(mu_);
        return static_cast<std::size_t>(std::ranges::count_if(seen_, [&](const Seen& s) { return s.payload.value("id", "") == id; }));
    }

private:
    platform::App& app_;
    std::mutex mu_;
    std::condition_variable cv_;
    std::vector<Seen> seen_;
};

// Members are destroyed in reverse order of declaration: the recorder detaches its sink while the
// harness still exists, and the harness goes before the temporary folders. Moving `events` above
// `h` would also break its initializer, which needs the app.
class GoldenCommandTest : public ::testing::Test {
protected:
    // Starts a detached run; its id, after checking the acknowledgement's exact form.
    std::string dispatch(const json& args) {
        auto ack = h.invoke_ordered("golden_recipe_ffmpeg", args);
        EXPECT_TRUE(ack) << ack.error();
        // EXPECT_TRUE only records the failure and goes on, and ASSERT_TRUE cannot be used in a
        // function that returns a value. The explicit return keeps the error from being
        // dereferenced below; the empty id marks the failure.
        if (!ack) return "";
        EXPECT_EQ(keys_of(*ack), (std::vector<std::string>{"cmd", "goldenAsync", "goldenAsyncId"})) << ack->dump();
        EXPECT_EQ((*ack)["cmd"].get<std::string>(), args["cmd"].get<std::string>());
        EXPECT_EQ((*ack)["goldenAsync"].get<bool>(), true);
        const std::string id = (*ack)["goldenAsyncId"].get<std::string>();
        EXPECT_TRUE(platform::is_uuid_v4(id)) << id;
        return id;
    }
    json await_event(const std::string& id) {
        auto seen = events.wait_for(id);
        EXPECT_TRUE(seen) << "no event for " << id;
        // After a timeout the caller gets a null value, which fails its comparison with the
        // expected payload instead of dereferencing an empty optional.
        return seen ? seen->payload : json();
    }

    testing_support::TempHome home;
    testing_support::PrivateTmpdir tmp;
    testing_support::Harness h;
    DoneEvents events{h.app()};
};
}  // namespace

// Shows the order of the checks: arguments are decoded first, the mode is tested next, and the
// operation's name is looked at last. The name \"anything\" gets the same refusal as the supported
// ones, so the mode is tested before the name.
TEST_F(GoldenCommandTest, RefusedOutsideGoldenModeAfterDecoding) {
    testing_support::TempDir logs;
    // The log has to be installed before the calls, since the test later reads it to see that a
    // refused call left no line.
    const std::string log_file = logs.path() + "/log.txt";
    ASSERT_TRUE(platform::log::install(platform::log::Level::Info, log_file));
    ScopedEnv off("TAVIK_GOLDEN_MODE", std::nullopt);
    for (const char* cmd : {"segment_audio_file", "split_audio_channels", "concatenate_audio_files", "anything"}) {
        auto r = h.invoke("golden_recipe_ffmpeg", {{"cmd", cmd}, {"filePath", fixture("speech.mp3")}});
        ASSERT_FALSE(r) << cmd;
        EXPECT_EQ(r.error(), "golden_recipe_ffmpeg is only available in golden mode") << cmd;
    }
    EXPECT_EQ(testing_support::read_file(log_file).find("recipe_ffmpeg"), std::string::npos) << "nothing logged when refused";

    struct Case { json args; const char* proves; };
    // Each row breaks the decoding in one way. In this loop only the prefix of the message is
    // compared; the full text is pinned once, for `maxBins`, at the end of the test.
    const Case malformed[] = {
        {{{"cmd", "segment_audio_file"}, {"maxBins", 12.5}}, "an integer argument with a fraction"},
        {{{"cmd", "segment_audio_file"}, {"forceSync", "yes"}}, "a flag that is not a boolean"},
        {{{"cmd", "segment_audio_file"}, {"segmentSeconds", -1}}, "a negative segment length"},
        {{{"cmd", "segment_audio_file"}, {"channelChunkPaths", {"/a.mp3"}}}, "chunk paths not a list of lists"},
        {{{"filePath", "/a.mp3"}}, "no cmd"},
        {{{"cmd", 3}}, "a cmd that is not text"},
    };
    {
        // The variable is set for this block only. When the block ends it is unset again, which
        // the call after it relies on.
        ScopedEnv on("TAVIK_GOLDEN_MODE", "run");
        for (const auto& c : malformed) {
            auto r = h.invoke("golden_recipe_ffmpeg", c.args);
            ASSERT_FALSE(r) << c.proves;
            EXPECT_TRUE(r.error().starts_with("invalid args `")) << c.proves << ": " << r.error();
        }
    }
    // The mode is off here and the arguments are malformed, so both errors apply. Getting the
    // decoding error rather than the refusal proves which check runs first.
    auto r = h.invoke("golden_recipe_ffmpeg", malformed[0].args);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(),
              "invalid args `maxBins` for command `golden_recipe_ffmpeg`: invalid type: floating point `12.5`, expected i64") << "decoding comes before the mode";
}

// Covers the calls that answer within the command: unknown names, joins, and the three otherwise
// detached operations with `forceSync`. It then follows which outcomes leave a result file.
TEST_F(GoldenCommandTest, SynchronousCallsAndTheirFailures) {
    ScopedEnv mode("TAVIK_GOLDEN_MODE", "run");
    store_fixtures::insert_transcript("t-sync");
    struct Case { json args; const char* error; const char* proves; };
    // Without `forceSync` the split, segment and RMS rows would get an acknowledgement instead of
    // their error. The unknown names need no flag, since they are not detached. A missing list and
    // an empty one differ: no `filePaths` gives \"filePaths required for concatenate_trm_files\",
    // while [] reaches the operation and gives \"No TRM files provided\".
    const Case cases[] = {
        {{{"cmd", "Split_audio_channels"}, {"filePath", fixture("four_voices.trm")}},
         "unsupported golden ffmpeg cmd: Split_audio_channels", "names are compared with their case"},
        {{{"cmd", " segment_audio_file"}}, "unsupported golden ffmpeg cmd:  segment_audio_file", "and untrimmed"},
        {{{"cmd", "split_audio_channels"}, {"forceSync", true}}, "filePath required for split_audio_channels", "forced"},
        {{{"cmd", "segment_audio_file"}, {"forceSync", true}}, "filePath required for segment_audio_file", "forced"},
        {{{"cmd", "compute_all_stitched_channel_rms_bins"}, {"forceSync", true}},
         "channelChunkPaths required for compute_all_stitched_channel_rms_bins", "forced"},
        {{{"cmd", "concatenate_trm_files"}, {"forceSync", false}}, "filePaths required for concatenate_trm_files",
         "joins never run detached"},
        {{{"cmd", "concatenate_audio_files"}}, "filePaths required for concatenate_audio_files", "joins never run detached"},
        {{{"cmd", "concatenate_trm_files"}, {"filePaths", json::array()}, {"transcriptId", "t-sync"}}, "No TRM files provided",
         "an empty list passes the check and is the operation's to refuse"},
        {{{"cmd", "concatenate_audio_files"}, {"filePaths", json::array()}}, "No files provided", "likewise"},
        {{{"cmd", "compute_all_stitched_channel_rms_bins"}, {"forceSync", true}, {"channelChunkPaths", json::array()}},
         "No channels for stitched RMS", "no chunks and no fallback paths"},
    };
    for (const auto& c : cases) {
        auto r = h.invoke("golden_recipe_ffmpeg", c.args);
        ASSERT_FALSE(r) << c.proves;
        EXPECT_EQ(r.error(), c.error) << c.proves;
    }
    auto failed = h.invoke("golden_recipe_ffmpeg", {{"cmd", "segment_audio_file"}, {"forceSync", true},
                                                    {"filePath", fixture("junk.mp3")}, {"transcriptId", "t-sync"}});
    ASSERT_FALSE(failed);
    // The same unreadable file goes through the ordinary command, so the two error texts can be
    // compared without writing ffmpeg's wording into the test.
    auto direct = h.invoke("segment_audio_file", {{"filePath", fixture("junk.mp3")}});
    ASSERT_FALSE(direct);
    EXPECT_EQ(failed.error(), direct.error()) << "the operation's own text";
    EXPECT_TRUE(golden_files().empty()) << "no result file for a failure";

    // The id is two blanks. The call succeeds and its result is slimmed as usual, but trimming
    // leaves an empty id and the writing is skipped.
    auto segmented = h.invoke("golden_recipe_ffmpeg", {{"cmd", "segment_audio_file"}, {"forceSync", true},
                                                       {"filePath", fixture("speech.mp3")}, {"transcriptId", "  "}});
    ASSERT_TRUE(segmented) << segmented.error();
    EXPECT_EQ(keys_of(*segmented), kSegmentKeys);
    EXPECT_EQ((*segmented)["segmentSeconds"], 600) << "the operation's default length";
    EXPECT_TRUE(golden_files().empty()) << "a blank transcript id writes no file";

    // The nested list means one channel made of one chunk, which is why `channelCount` is 1 below.
    // The transcript inserted at the start lets the levels be stored, and the reply then has
    // `persisted` true and `channels` null.
    auto levels = h.invoke("golden_recipe_ffmpeg", {{"cmd", "compute_all_stitched_channel_rms_bins"}, {"forceSync", true},
                                                    {"channelChunkPaths", {{fixture("speech.mp3")}}}, {"transcriptId", "t-sync"}});
    ASSERT_TRUE(levels) << levels.error();
    // The expected duration is taken from the reply itself, so this pins the set of keys and the
    // other three values but not the length.
    EXPECT_EQ(*levels, json({{"channelCount", 1}, {"channels", nullptr}, {"durationSec", (*levels)["durationSec"]}, {"persisted", true}}))
        << "stored curves are left out of the result";
    // Exactly one file, because the failures and the blank id before it wrote none. A successful
    // call with a transcript id added above this point would change the count.
    ASSERT_EQ(golden_files().size(), 1u);
    EXPECT_NE(golden_files()[0].find("/t-sync/golden_ffmpeg_compute_all_stitched_channel_rms_bins_"), std::string::npos);

    auto none = h.invoke("jobs_status", {{"transcriptId", "t-sync"}});
    ASSERT_TRUE(none) << none.error();
    EXPECT_EQ(*none, json::array()) << "no job is ever registered";
}

// The three joins run in a fixed order: the single path and the failed join must leave `one` in
// place, because the last join needs it as an input.
TEST_F(GoldenCommandTest, AudioJoinHonoursDeleteSourcesOnlyAfterSuccess) {
    ScopedEnv mode("TAVIK_GOLDEN_MODE", "run");
    testing_support::TempDir inputs;
    // Works on copies, since a successful join with `deleteSources` removes its inputs and the
    // shared fixtures must survive for other tests.
    auto copy = [&](const char* name) {
        const std::string to = inputs.path() + "/" + name;
        std::filesystem::copy_file(fixture(name), to);
        return to;
    };
    // Two MP3s of one format: ffmpeg's concat demuxer drops inputs of another codec.
    const std::string one = copy("speech.mp3"), two = copy("with spaces.mp3"), junk = copy("junk.mp3");
    // Measured before any join, because the sources are gone after the last one. A failed probe
    // counts as 0 here but as -1 for the joined file, so an unreadable output misses the 0.3 s
    // tolerance even if both inputs gave 0.
    const double both = jobs::probe_audio_duration_sec(one).value_or(0) + jobs::probe_audio_duration_sec(two).value_or(0);

    auto single = h.invoke("golden_recipe_ffmpeg", {{"cmd", "concatenate_audio_files"}, {"filePaths", {one}}, {"deleteSources", true}});
    ASSERT_TRUE(single) << single.error();
    EXPECT_EQ(*single, json({{"file_path", one}})) << "one path is answered as itself";
    EXPECT_TRUE(std::filesystem::exists(one)) << "and kept";

    // The readable file is listed along with the junk one to show that a failure keeps both, not
    // just the file that caused it.
    auto broken = h.invoke("golden_recipe_ffmpeg", {{"cmd", "concatenate_audio_files"}, {"filePaths", {junk, one}}, {"deleteSources", true}});
    ASSERT_FALSE(broken) << "an input ffmpeg cannot read";
    EXPECT_TRUE(std::filesystem::exists(one) && std::filesystem::exists(junk)) << "kept after a failure";

    auto joined = h.invoke("golden_recipe_ffmpeg", {{"cmd", "concatenate_audio_files"}, {"filePaths", {one, two}}, {"deleteSources", true}});
    ASSERT_TRUE(joined) << joined.error();
    EXPECT_EQ(keys_of(*joined), std::vector<std::string>{"file_path"});
    EXPECT_NEAR(jobs::probe_audio_duration_sec((*joined)["file_path"].get<std::string>()).value_or(-1), both, 0.3) << "nothing lost";
    EXPECT_FALSE(std::filesystem::exists(one) || std::filesystem::exists(two)) << "removed after the join";
}

// Follows one detached split from acknowledgement to event, then repeats it with `forceSync` to
// compare the two forms on the same input.
TEST_F(GoldenCommandTest, DetachedSplitWritesItsFileThenAnnouncesIt) {
    ScopedEnv mode("TAVIK_GOLDEN_MODE", "run");
    store_fixtures::insert_transcript("t-gold");
    const json args = {{"cmd", "split_audio_channels"}, {"filePath", fixture("four_voices.trm")}, {"transcriptId", "t-gold"}};
    const std::string id = dispatch(args);
    ASSERT_FALSE(id.empty());
    json done = await_event(id);
    EXPECT_EQ(keys_of(done), (std::vector<std::string>{"cmd", "id", "result"})) << done.dump();
    EXPECT_EQ(done["cmd"], "split_audio_channels");
    EXPECT_EQ(keys_of(done["result"]), kSplitKeys);
    EXPECT_EQ(done["result"]["channelCount"], 4);

    // The event was already awaited above, so this returns at once; it is fetched again for the
    // file list taken at its arrival, which await_event does not return.
    auto seen = events.wait_for(id);
    ASSERT_TRUE(seen);
    ASSERT_EQ(seen->files_before.size(), 1u) << "the result file exists when the event is emitted";
    // Stops just before the time stamp, the one part of the name that the test cannot know in
    // advance.
    const std::string folder = home.path() + "/.local/share/Kestrin/t-gold/golden_ffmpeg_split_audio_channels_";
    EXPECT_TRUE(seen->files_before[0].starts_with(folder)) << seen->files_before[0];
    const std::string text = testing_support::read_file(seen->files_before[0]);
    // The payload's result is dumped again and compared byte for byte with the file, so the event
    // and the file must carry the same slimmed value.
    EXPECT_EQ(text, platform::dump_json(done["result"])) << "the slimmed result, compact with sorted keys";
    EXPECT_NE(text.back(), '\n');

    // A second event could only be noticed if it had time to arrive, hence the pause before
    // counting.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(events.count(id), 1u) << "one event per run";

    json forced = args;
    forced["forceSync"] = true;
    auto sync = h.invoke("golden_recipe_ffmpeg", forced);
    ASSERT_TRUE(sync) << sync.error();
    EXPECT_EQ(keys_of(*sync), kSplitKeys) << "the forced form replies the slimmed result";
    EXPECT_EQ(golden_files().size(), 2u) << "and leaves its own file";
}

// A detached call acknowledges even when its arguments are incomplete, so dispatch succeeds for
// each row and the error arrives only in the event. Comparing whole payloads also proves that no
// `result` key accompanies `error`.
TEST_F(GoldenCommandTest, DetachedRunsReportEveryFailureInTheirEvent) {
    ScopedEnv mode("TAVIK_GOLDEN_MODE", "run");
    struct Case { json args; const char* error; };
    // The last row passes `forceSync` as false, which behaves like leaving it out: the run is
    // still detached.
    const Case cases[] = {
        {{{"cmd", "split_audio_channels"}, {"transcriptId", "t-x"}}, "filePath required for split_audio_channels"},
        {{{"cmd", "segment_audio_file"}}, "filePath required for segment_audio_file"},
        {{{"cmd", "compute_all_stitched_channel_rms_bins"}, {"forceSync", false}},
         "channelChunkPaths required for compute_all_stitched_channel_rms_bins"},
    };
    for (const auto& c : cases) {
        const std::string id = dispatch(c.args);
        EXPECT_EQ(await_event(id), json({{"cmd", c.args["cmd"]}, {"error", c.error}, {"id", id}}));
    }
    EXPECT_NE(dispatch(cases[1].args), dispatch(cases[1].args)) << "every call gets its own id";

    // Stand-alone operations that throw, to reach the handling around the operation. An exception
    // with a message gives \"segment_audio_file failed: disk gone\"; the thrown integer has no
    // message and gives \"segment_audio_file failed: unknown error\".
    struct Throws { std::function<Result<json>(const golden::GoldenFfmpegRequest&)> op; const char* error; };
    const Throws throwing[] = {
        {[](const golden::GoldenFfmpegRequest&) -> Result<json> { throw std::runtime_error("disk gone"); },
         "segment_audio_file failed: disk gone"},
        {[](const golden::GoldenFfmpegRequest&) -> Result<json> { throw 42; }, "segment_audio_file failed: unknown error"},
    };
    for (const auto& t : throwing) {
        // spawn_golden_async_run is called directly, bypassing the command and its
        // acknowledgement, so the test has to supply the id it will wait for.
        const std::string id = platform::uuid_v4();
        golden::GoldenFfmpegRequest request;
        request.cmd = "segment_audio_file";
        request.transcript_id = "t-x";
        golden::spawn_golden_async_run(h.app(), id, request, std::chrono::steady_clock::now(), t.op);
        EXPECT_EQ(await_event(id), json({{"cmd", "segment_audio_file"}, {"error", t.error}, {"id", id}}));
    }
    // Some of these runs named a transcript, so the absence of files comes from their failure and
    // not from a missing id.
    EXPECT_TRUE(golden_files().empty()) << "failures write nothing";
}

// The counterpart of the split test: the runs succeed and deliver their results, but with no id or
// a blank one nothing is saved.
TEST_F(GoldenCommandTest, DetachedRunWithoutATranscriptWritesNoFile) {
    ScopedEnv mode("TAVIK_GOLDEN_MODE", "run");
    const json cases[] = {
        {{"cmd", "segment_audio_file"}, {"filePath", fixture("speech.mp3")}, {"segmentSeconds", 1}},
        {{"cmd", "segment_audio_file"}, {"filePath", fixture("speech.mp3")}, {"segmentSeconds", 1}, {"transcriptId", " "}},
    };
    for (const auto& args : cases) {
        const std::string id = dispatch(args);
        json done = await_event(id);
        EXPECT_EQ(keys_of(done["result"]), kSegmentKeys) << done.dump();
        // The requested length of 1 comes back, where a call without `segmentSeconds` reports 600.
        EXPECT_EQ(done["result"]["segmentSeconds"], 1);
    }
    // With no transcript the levels are not stored, so `persisted` is false and the curves stay in
    // the result. The limit of 60 from `maxBins` shows up as 60 bins for the first channel.
    const std::string id = dispatch({{"cmd", "compute_all_stitched_channel_rms_bins"},
                                     {"channelChunkPaths", {{fixture("speech.mp3")}}}, {"maxBins", 60}});
    json levels = await_event(id);
    ASSERT_TRUE(levels.contains("result")) << levels.dump();
    EXPECT_EQ(levels["result"]["persisted"], false) << "no fallback list needed";
    EXPECT_EQ(levels["result"]["channels"][0]["bins"], 60);
    EXPECT_TRUE(golden_files().empty());
}
