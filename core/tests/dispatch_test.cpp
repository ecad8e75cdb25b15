/*
 * Sends commands by name, with JSON or raw-byte payloads, and pins down the exact error texts,
 * values and reply behaviour that come back. Some tests go through the harness, which returns the
 * finished result. Others give the dispatcher their own reply callback, since they check its
 * return value, whether a reply comes at all, or what a throwing reply does. The tests whose
 * commands reach the store or the usage trace put a temporary home in place before the harness is
 * made.
 */
#include <gtest/gtest.h>

#include <future>
#include <stdexcept>

#include "tests/support/harness.hpp"

using platform::json;
using testing_support::Harness;

namespace {
// Folds both outcomes into one string, so a single comparison covers them and a command that
// wrongly succeeds shows its answer in the failure message. The prefix keeps a success from
// passing for an error text: a null answer reads "ok: null", and the string 2 reads "ok: \"2\"".
std::string error_of(const Result<json>& r) { return r ? "ok: " + platform::dump_json(*r) : r.error(); }
}  // namespace

// The texts are compared whole, so a change of wording, quoting or type name fails here. The order
// of checks counts too: the menu case passes a string for `enabled`, yet the error is about the
// state, so the state is looked up before that argument is read. In a list, the error names the
// first element that does not fit: for boosts of 1 and "x", the 1 passes as an f64 and "x" is
// reported.
TEST(Dispatch, RejectionTexts) {
    Harness h;
    struct Case { const char* name; json args; const char* error; };
    const Case cases[] = {
        {"Get_recipe", json::object(), "Command Get_recipe not found"},
        {"update_transcript_status", {{"id", "x"}},
         "invalid args `status` for command `update_transcript_status`: command update_transcript_status missing "
         "required key status"},
        // integers are strict; an f64 accepts an integer
        {"update_transcript_word_counts", {{"id", "x"}, {"initial", 12.5}, {"finalCount", 1}},
         "invalid args `initial` for command `update_transcript_word_counts`: invalid type: floating point `12.5`, "
         "expected i64"},
        {"update_transcript_word_counts", {{"id", "x"}, {"initial", 12.0}, {"finalCount", 1}},
         "invalid args `initial` for command `update_transcript_word_counts`: invalid type: floating point `12.0`, "
         "expected i64"},
        // the first bad argument in declared order is reported
        {"save_waveform_peaks", {{"bins", "x"}},
         "invalid args `transcriptId` for command `save_waveform_peaks`: command save_waveform_peaks missing required "
         "key transcriptId"},
        {"menu_set_item_enabled", {{"id", "a"}, {"enabled", "true"}},
         "state not managed for field `state` on command `menu_set_item_enabled`. You must call `.manage()` before "
         "using this command"},
        {"export_channel_with_gain", {{"filePath", "/a"}, {"channelIndex", 2.0}, {"gain", 1}},
         "invalid args `channelIndex` for command `export_channel_with_gain`: invalid type: floating point `2.0`, "
         "expected i32"},
        {"remix_with_channel_boosts", {{"filePath", "/a"}, {"boosts", {1, "x"}}},
         "invalid args `boosts` for command `remix_with_channel_boosts`: invalid type: string \"x\", expected f64"},
        {"append_perf_events", {{"events", json::object()}},
         "invalid args `events` for command `append_perf_events`: invalid type: map, expected a sequence"},
        {"probe_adjacent_tavik_data", {{"paths", {"a", nullptr}}},
         "invalid args `paths` for command `probe_adjacent_tavik_data`: invalid type: null, expected a string"},
        {"open_transcript_from_tavik_package", {{"path", "/a.tavik"}},
         "invalid args `tavikPath` for command `open_transcript_from_tavik_package`: command "
         "open_transcript_from_tavik_package missing required key tavikPath"},
        {"process_audio_files", {{"req", json::object()}},
         "invalid args `request` for command `process_audio_files`: command process_audio_files missing required key "
         "request"},
        // a payload that is not an object has no keys
        {"get_setting", json::array(),
         "invalid args `key` for command `get_setting`: command get_setting missing required key key"},
    };
    // The command name is printed on failure because all cases share this one line.
    for (const auto& c : cases) EXPECT_EQ(error_of(h.invoke(c.name, c.args)), c.error) << c.name;
}

// The command reads no key, so the shape of the payload cannot make it fail: an empty object, an
// array and raw bytes all get the same answer.
TEST(Dispatch, ProbeSpeechVadAnswersTrueForAnyPayload) {
    Harness h;
    EXPECT_EQ(*h.invoke("probe_speech_vad", json::object()), json(true));
    EXPECT_EQ(*h.invoke("probe_speech_vad", json::array({1, 2})), json(true));
    EXPECT_EQ(*h.invoke_raw_bytes("probe_speech_vad"), json(true));
}

// Bytes are told apart from JSON that has no keys. An array payload for the same command is
// reported as a missing key, while bytes get a text that names the payload kind.
TEST(Dispatch, RawBytesPayloadIsRefusedForKeyedCommands) {
    Harness h;
    EXPECT_EQ(error_of(h.invoke_raw_bytes("get_setting")),
              "invalid args `key` for command `get_setting`: command get_setting expected a value for key key but the "
              "IPC call used a bytes payload");
}

// An argument error does not come back from the dispatch call itself; it arrives through the reply
// callback, like any other result.
TEST(Dispatch, AsyncCommandReportsArgumentErrorsFromItsTask) {
    Harness h;
    bool replied_inline = false;
    std::promise<Result<json>> p;
    bool known = h.dispatcher().dispatch("ffprobe_audio", json::object(), [&](Result<json> r) {
        replied_inline = true;
        p.set_value(std::move(r));
    });
    // True says only that the name was found. The arguments of this call are bad and it is still
    // true.
    EXPECT_TRUE(known);
    // Blocks until the reply has come, on whichever thread it is made. The callback holds
    // references to locals of this test, so the test must not return before then.
    auto r = p.get_future().get();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(),
              "invalid args `filePath` for command `ffprobe_audio`: command ffprobe_audio missing required key filePath");
}

// The name differs from a real-looking one by its last underscore, and matching is exact. The
// false return is the caller's signal here, as the callback is dropped without being called.
TEST(Dispatch, UnknownNameReleasesReplyUnanswered) {
    Harness h;
    bool called = false;
    EXPECT_FALSE(h.dispatcher().dispatch("get_recipe_", json::object(), [&](Result<json>) { called = true; }));
    EXPECT_FALSE(called);
}

TEST(Dispatch, OptionalNullEqualsAbsentAndExtraKeysAreIgnored) {
    testing_support::TempHome home;  // the command writes the usage trace under HOME
    // Made after the temporary home and so destroyed before it, which keeps the home in place for
    // as long as the harness exists.
    Harness h;
    // Both reach the handler (so neither is an argument error) and answer alike.
    const std::string absent = error_of(h.invoke("append_usage_trace_log", {{"line", "x"}, {"extra", {1, 2}}}));
    const std::string null = error_of(h.invoke("append_usage_trace_log", {{"line", "x"}, {"transcriptId", nullptr}}));
    EXPECT_EQ(absent, null);
    // Equality alone would also hold if both calls were refused for the same bad argument, so that
    // outcome is ruled out here.
    EXPECT_EQ(absent.find("invalid args"), std::string::npos) << absent;
}

// An ordered command whose work throws where no handler catches it (here in delivering its reply)
// stops neither the lane nor the writes sent after it.
TEST(Dispatch, AnOrderedCommandThatThrowsLeavesLaterWritesWorking) {
    testing_support::TempHome home;
    Harness h;
    std::promise<void> thrown;
    ASSERT_TRUE(h.dispatcher().dispatch("save_setting", json{{"key", "k"}, {"value", "1"}}, [&](Result<json>) {
        // Signalled before the throw; the other way round, the wait below would never end.
        thrown.set_value();
        throw std::runtime_error("the page is gone");
    }));
    // Makes sure the throwing reply has been entered before the next write is sent, so that write
    // really follows it.
    thrown.get_future().get();
    EXPECT_EQ(error_of(h.invoke("save_setting", {{"key", "k"}, {"value", "2"}})), "ok: null");
    // Reading back 2 and not 1 shows that the second write reached the store, not merely that it
    // was answered.
    EXPECT_EQ(error_of(h.invoke("get_setting", {{"key", "k"}})), "ok: \"2\"");
}
