// The live document: syncs through the commands and in the background, with their events, the
// audio carried over while it is unchanged, and the save-a-copy commands against a scripted dialog.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/resource.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fmt/format.h>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "package/document_location.hpp"
#include "package/document_sync.hpp"
#include "package/legacy_sidecar.hpp"
#include "package/package_import.hpp"
#include "package/package_playback.hpp"
#include "package/playback_binding.hpp"
#include "package/tests/document_fixtures.hpp"
#include "platform/dialogs.hpp"
#include "store/tests/fixtures.hpp"
#include "tests/support/fake_programs.hpp"
#include "tests/support/harness.hpp"

namespace fs = std::filesystem;
using platform::json;
using store_fixtures::set_raw;
using store_fixtures::sql_text;
using store_fixtures::stored;
using testing_support::command_output;
using testing_support::Harness;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::TempHome;
using testing_support::write_file;

using package_tests::tone;
using package_tests::transcript_on;

namespace {
const json kNoArgs = json::object();

std::vector<json> payloads_of(const Harness& h, const std::string& event) {
    std::vector<json> out;
    for (const auto& [name, payload] : h.events())
        if (name == event) out.push_back(payload);
    return out;
}

// Waits until `count` events of the two sync kinds have arrived.
bool wait_for_sync_events(const Harness& h, std::size_t count, int timeout_ms = 60000) {
    for (int waited = 0; waited < timeout_ms; waited += 20) {
        if (payloads_of(h, tavik_document::kDocumentSyncedEvent).size() +
                payloads_of(h, tavik_document::kDocumentSyncErrorEvent).size() >=
            count)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

std::vector<std::string> entry_names(const std::string& package) {
    auto listing = command_output("zipinfo -1 '" + package + "'");
    std::vector<std::string> names;
    if (!listing) return names;
    std::stringstream lines(*listing);
    for (std::string line; std::getline(lines, line);) names.push_back(line);
    return names;
}

// The 17 entries of a package of one recording whose stem is `stem`.
std::vector<std::string> single_file_layout(const std::string& stem) {
    return {"README.md", "TAVIK-FORMAT.md", "audio/" + stem + ".flac", "audio/" + stem + ".srt", "audio/" + stem + ".vtt",
            "launch/Open Transcript in Word.bat", "launch/Open Transcript in Word.command", "launch/Open in VLC.bat",
            "launch/Open in VLC.command", "launch/Play in Browser.bat", "launch/Play in Browser.command", "manifest.json",
            "transcript.json", "views/player.html", "views/transcript.docx", "views/transcript.srt", "views/transcript.vtt"};
}

// A dialog host that answers from a list, records each request, and snapshots a file at the moment
// the dialog is shown.
struct FakeDialogs : platform::DialogHost {
    std::mutex mu;
    std::deque<std::optional<std::vector<std::string>>> answers;
    std::vector<platform::FileDialogRequest> asked;
    std::string watched, seen;
    std::optional<std::vector<std::string>> run(const platform::FileDialogRequest& request) override {
        std::lock_guard lock(mu);
        asked.push_back(request);
        if (!watched.empty()) seen = read_file(watched);
        if (answers.empty()) return std::nullopt;
        auto a = answers.front();
        answers.pop_front();
        return a;
    }
};
}  // namespace

TEST(DocumentSync, ByHandThroughTavikInvoke) {
    TempHome home;
    TempDir dir;
    const std::string mp3 = dir.path() + "/hearing.mp3";
    ASSERT_TRUE(command_output("ffmpeg -hide_banner -loglevel error -f lavfi -i sine=frequency=330:duration=2 '" + mp3 + "'"));
    const std::string tool = "'" + testing_support::build_path("core/tavik-invoke") + "' ";
    const json request = {{"request", {{"files", {mp3}}, {"metadata", {{"knownSpeakers", json::array()}}}}}};
    auto id = command_output(tool + "process_audio_files '" + request.dump() + "'");
    ASSERT_TRUE(id);
    const std::string transcript = json::parse(*id).get<std::string>();
    auto path = command_output(tool + "sync_tavik_document '" + json{{"transcriptId", transcript}}.dump() + "'");
    ASSERT_TRUE(path);
    EXPECT_EQ(*path, json(dir.path() + "/hearing.tavik").dump() + "\n");
    EXPECT_EQ(entry_names(dir.path() + "/hearing.tavik"), single_file_layout("hearing"));
}

TEST(DocumentSync, BackgroundSyncsAndTheirEvents) {
    TempHome home;
    TempDir dir;
    transcript_on("t", tone(dir.path() + "/hearing.wav"));
    store_fixtures::insert_transcript("silent");
    Harness h;
    const std::string document = dir.path() + "/hearing.tavik";

    // While one sync waits for the transcript's lock, later requests are served by it: it reads
    // the row only once it holds the lock. Three requests behind a running sync are one sync.
    {
        auto running = tavik_document::tavik_sync_locks().lock("t");
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(store_fixtures::outcome(h.invoke("schedule_tavik_document_sync", {{"transcriptId", "t"}})), "null");
    }
    ASSERT_TRUE(tavik_document::wait_for_tavik_syncs_to_settle(std::chrono::seconds(60)));
    EXPECT_EQ(payloads_of(h, tavik_document::kDocumentSyncedEvent), std::vector<json>(1, json{{"path", document}, {"transcriptId", "t"}}));
    EXPECT_TRUE(command_output("unzip -tq '" + document + "'"));
    EXPECT_EQ(stored("t", "tavik_document_path"), document);

    // An id without a row still answers null; its sync reports the store's failure.
    EXPECT_EQ(store_fixtures::outcome(h.invoke("schedule_tavik_document_sync", {{"transcriptId", "ghost"}})), "null");
    ASSERT_TRUE(wait_for_sync_events(h, 2));
    auto errors = payloads_of(h, tavik_document::kDocumentSyncErrorEvent);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].size(), 2u);
    EXPECT_EQ(errors[0]["transcriptId"], "ghost");
    EXPECT_TRUE(errors[0]["error"].get<std::string>().starts_with("Failed to load transcript: ")) << errors[0];

    // Without local audio, ensure answers null and starts nothing.
    EXPECT_EQ(store_fixtures::outcome(h.invoke("ensure_tavik_document", {{"transcriptId", "silent"}})), "null");
    // a sync it had started would have run and reported by the time the syncs settle
    ASSERT_TRUE(tavik_document::wait_for_tavik_syncs_to_settle(std::chrono::seconds(60)));
    EXPECT_EQ(h.events().size(), 2u) << "no event after a null ensure";
    EXPECT_EQ(stored("silent", "tavik_document_path"), "NULL");

    // With it, the path at once and one event later.
    EXPECT_EQ(store_fixtures::outcome(h.invoke("ensure_tavik_document", {{"transcriptId", "t"}})), json(document).dump());
    ASSERT_TRUE(wait_for_sync_events(h, 3));
    EXPECT_EQ(h.events().back().first, tavik_document::kDocumentSyncedEvent);
}

TEST(DocumentSync, WaitingCommandsAndWhereTheDocumentLives) {
    TempHome home;
    TempDir dir;
    const std::string audio = tone(dir.path() + "/hearing.wav");
    transcript_on("t", audio);
    store_fixtures::insert_transcript("silent");
    transcript_on("deep", audio);
    const std::string deep = dir.path() + "/new/sub/deep.tavik";
    set_raw("deep", "tavik_document_path", sql_text(deep));
    Harness h;
    auto ask = [&](const char* command, const char* id) { return store_fixtures::outcome(h.invoke(command, {{"transcriptId", id}})); };

    // Before any sync the derived path is answered and nothing is stored.
    EXPECT_EQ(ask("get_tavik_document_path_for_transcript", "t"), json(dir.path() + "/hearing.tavik").dump());
    EXPECT_EQ(stored("t", "tavik_document_path"), "NULL");
    EXPECT_EQ(ask("get_tavik_document_path_for_transcript", "silent"), "null");
    EXPECT_TRUE(ask("get_tavik_document_path_for_transcript", "ghost").starts_with("error: Failed to load transcript: "));

    EXPECT_EQ(ask("sync_tavik_document", "t"), json(dir.path() + "/hearing.tavik").dump());
    EXPECT_EQ(ask("sync_tavik_document", "silent"), "null") << "no writable path is null here";
    EXPECT_EQ(ask("copy_tavik_document", "silent"), "error: No writable path for .tavik document") << "and an error here";
    EXPECT_EQ(ask("sync_tavik_document", "deep"), json(deep).dump()) << "missing folders are made";
    EXPECT_TRUE(fs::is_regular_file(deep));
    EXPECT_TRUE(h.events().empty()) << "waiting commands emit nothing";
}

// Transcript "t" of one recording, synced once into `document`.
class SyncedDocument : public ::testing::Test {
protected:
    void SetUp() override {
        transcript_on("t", tone(dir.path() + "/hearing.wav"));
        ASSERT_TRUE(tavik_document::sync_tavik_document_for_transcript("t"));
    }
    TempHome home;
    TempDir dir;
    const std::string document = dir.path() + "/hearing.tavik";
};

// The window asks for playback on every open; a sync replacing the package holds its lock through
// the rename and the extraction, and the answer must not wait for either.
TEST_F(SyncedDocument, PlaybackRequestNeverWaitsForASync) {
    transcript_on("unbound", tone(dir.path() + "/other.wav"), "other.wav");
    set_raw("unbound", "file_url", "NULL");
    set_raw("unbound", "tavik_document_path", sql_text(document));
    Harness h;
    auto ask = [&](const char* id) {
        return std::async(std::launch::async, [&h, id] { return h.invoke("ensure_tavik_package_playback", {{"transcriptId", id}}); });
    };
    // An answer that waited for the lock could not come while the test holds it; the bound only
    // keeps such a build from hanging the suite, it measures nothing.
    const auto while_held = std::chrono::seconds(60);
    {
        auto held = tavik_package_audio::package_locks().lock(document);
        auto answer = ask("t");
        ASSERT_EQ(answer.wait_for(while_held), std::future_status::ready) << "waited for the sync";
        auto paths = answer.get();
        ASSERT_TRUE(paths) << paths.error();
        EXPECT_EQ((*paths)["tavikPath"], document);
        EXPECT_EQ((*paths)["primaryPath"], stored("t", "file_url")) << "the row's current playback";
        EXPECT_EQ((*paths)["channelFilesJson"], stored("t", "channel_files"));
        EXPECT_EQ((*paths)["allMixPath"], json::parse(stored("t", "channel_files"))["allMixPath"]);

        auto unbound = ask("unbound");
        ASSERT_EQ(unbound.wait_for(while_held), std::future_status::ready) << "waited for the sync";
        EXPECT_EQ(store_fixtures::outcome(unbound.get()), std::string("error: ") + tavik_package_audio::kPackageBeingWrittenText);
    }
    // Once the lock is free, the package there is still another transcript's: never adopted.
    EXPECT_EQ(store_fixtures::outcome(ask("unbound").get()), std::string("error: ") + tavik_package_audio::kAnotherPackageText);
    EXPECT_EQ(stored("unbound", "file_url"), "NULL");
}

TEST(DocumentSync, UnchangedAudioRunsNoFfmpeg) {
    TempHome home;
    TempDir dir;
    std::vector<std::string> channels;
    for (int i = 1; i <= 4; ++i) channels.push_back(tone(fmt::format("{}/ch{}.wav", dir.path(), i), 200 * i));
    transcript_on("single", tone(dir.path() + "/single.wav"), "single.wav");
    transcript_on("four", channels[0], "four.trm");
    set_raw("four", "channel_files", sql_text(json{{"channelPaths", channels}}.dump()));

    const std::string real = command_output("command -v ffmpeg").value_or("ffmpeg\n");
    const std::string count = dir.path() + "/runs";
    testing_support::FakePrograms fake;
    fake.add("ffmpeg", fmt::format("echo run >> '{}'\nexec '{}' \"$@\"", count, real.substr(0, real.size() - 1)));
    auto runs_of_one_sync = [&](const char* id) {
        fs::remove(count);
        auto path = tavik_document::sync_tavik_document_for_transcript(id);
        EXPECT_TRUE(path) << path.error();
        const std::string runs = fs::exists(count) ? read_file(count) : "";
        return std::count(runs.begin(), runs.end(), '\n');
    };
    EXPECT_GT(runs_of_one_sync("single"), 0);
    EXPECT_EQ(runs_of_one_sync("single"), 0) << "the second sync of a single file carries its audio over";
    EXPECT_EQ(runs_of_one_sync("single"), 0);
    EXPECT_GT(runs_of_one_sync("four"), 0);
    // The binding points the row at the package's own audio: the next syncs keep all four channels.
    EXPECT_EQ(runs_of_one_sync("four"), 0) << "the second sync of four channels carries their audio over";
    const std::string cache = dir.path() + "/.ch1_tavik_assets";
    auto listing = [&] {  // length, method, stored size, CRC and name of each audio entry
        return command_output("unzip -v '" + dir.path() + "/ch1.tavik' | awk '/[.]flac$/ {print $1, $2, $3, $7, $8}'").value_or("");
    };
    auto cached = [&] {
        std::map<std::string, std::pair<fs::file_time_type, std::uintmax_t>> out;
        for (const auto& e : fs::directory_iterator(cache)) out[e.path().string()] = {e.last_write_time(), e.file_size()};
        return out;
    };
    const auto before = listing();
    const auto extracted = cached();
    EXPECT_EQ(runs_of_one_sync("four"), 0);
    EXPECT_EQ(listing(), before) << "carried over as stored, not inflated and deflated again";
    EXPECT_EQ(std::count(before.begin(), before.end(), '\n'), 5) << before;
    EXPECT_NE(before.find("Stored"), std::string::npos) << "FLAC is stored: " << before;
    EXPECT_EQ(before.find("Defl"), std::string::npos) << before;
    EXPECT_EQ(cached(), extracted) << "the rewritten package's unchanged audio is not extracted again";
    const auto four = entry_names(dir.path() + "/ch1.tavik");
    for (int i = 1; i <= 4; ++i)
        EXPECT_NE(std::find(four.begin(), four.end(), fmt::format("audio/ch{:02}.flac", i)), four.end()) << "channel " << i;
    auto bound = json::parse(stored("four", "channel_files"));
    EXPECT_EQ(bound["channelPaths"].size(), 4u) << bound.dump();
    // Carried-over audio stands after the new entries.
    auto carried = single_file_layout("single");
    std::rotate(carried.begin() + 2, carried.begin() + 3, carried.end());
    EXPECT_EQ(entry_names(dir.path() + "/single.tavik"), carried) << "carried over whole";
}

TEST(DocumentSync, SpeakerTagsOfAnyLengthSync) {
    TempHome home;
    TempDir dir;
    transcript_on("t", tone(dir.path() + "/hearing.wav"));
    // Tags of 30,000 digits, as a received transcript or a service may give them: one on a
    // labelled channel shows the label, one on an unlabelled channel shows itself.
    const std::string tag = "speaker" + std::string(30000, '4');
    set_raw("t", "raw_json", sql_text(json::array({{{"word", "Hello"}, {"start", 0.0}, {"end", 0.4}, {"speaker", tag}, {"channel", 0}},
                                                   {{"word", "there"}, {"start", 0.5}, {"end", 0.9}, {"speaker", tag}, {"channel", 1}}})
                                          .dump()));
    set_raw("t", "channel_config", sql_text(R"([{"index":0,"label":"Judge Lee"}])"));
    const std::string path = package_tests::synced("t");
    const std::string vtt = command_output("unzip -p '" + path + "' views/transcript.vtt").value_or("");
    EXPECT_NE(vtt.find("Judge Lee: Hello"), std::string::npos) << vtt.substr(0, 200);
    EXPECT_NE(vtt.find(tag + ": there"), std::string::npos) << vtt.substr(0, 200);
}

TEST(DocumentSync, OlderJsonDocumentIsKeptAsBackup) {
    TempHome home;
    TempDir dir;
    transcript_on("t", tone(dir.path() + "/hearing.wav"));
    const std::string document = dir.path() + "/hearing.tavik";
    write_file(document, "{\"version\":1,\"words\":[]}");
    ASSERT_TRUE(tavik_document::sync_tavik_document_for_transcript("t"));
    EXPECT_EQ(read_file(document + ".bak"), "{\"version\":1,\"words\":[]}");
    EXPECT_TRUE(command_output("unzip -tq '" + document + "'"));
    ASSERT_TRUE(tavik_document::sync_tavik_document_for_transcript("t")) << "a package in place is simply replaced";
    EXPECT_EQ(read_file(document + ".bak"), "{\"version\":1,\"words\":[]}");

    // A backup already there is never replaced: the older file takes the first free name.
    TempDir other;
    transcript_on("u", tone(other.path() + "/hearing.wav"));
    const std::string older = other.path() + "/hearing.tavik";
    write_file(older, "{\"version\":1}");
    write_file(older + ".bak", "earlier backup");
    write_file(older + ".1.bak", "second backup");
    ASSERT_TRUE(tavik_document::sync_tavik_document_for_transcript("u"));
    EXPECT_EQ(read_file(older + ".bak"), "earlier backup");
    EXPECT_EQ(read_file(older + ".1.bak"), "second backup");
    EXPECT_EQ(read_file(older + ".2.bak"), "{\"version\":1}");
    EXPECT_TRUE(command_output("unzip -tq '" + older + "'"));
}

// The temporary file of a write is its own: what killed writes left beside the document goes at
// the next sync, and a link planted at the temporary name leads nowhere.
TEST_F(SyncedDocument, TemporaryFilesAreTheWritersOwn) {
    const std::string before = read_file(document);
    write_file(document + ".tmp.kL3x9Q", std::string(1 << 20, 'x'));  // a write killed mid-archive
    write_file(document + ".tmp.kL3x9Q.Zq81Ab", "an older version's own temporary");
    fs::create_symlink(dir.path() + "/victim", document + ".tmp");
    write_file(dir.path() + "/hearing.tavik.tmpnotes", "the user's");
    EXPECT_EQ(read_file(document), before) << "the old package intact beside the leftovers";

    ASSERT_TRUE(tavik_document::sync_tavik_document_for_transcript("t"));
    EXPECT_FALSE(fs::exists(dir.path() + "/victim")) << "nothing made through the link";
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path())) names.insert(e.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{".hearing_tavik_assets", "hearing.tavik", "hearing.tavik.tmpnotes", "hearing.wav"}));
    EXPECT_TRUE(command_output("unzip -tq '" + document + "'"));
}

// Another package copied over a transcript's document brings another recording: the transcript
// writes its own audio into a document of its own beside it, and carries it over from then on.
TEST(DocumentSync, AForeignPackageAtTheDocumentsPathIsNotAdopted) {
    TempHome home;
    TempDir dir;
    TempDir elsewhere;
    const std::string own = tone(dir.path() + "/hearing.wav", 440);
    transcript_on("t", own);
    transcript_on("u", tone(elsewhere.path() + "/hearing.wav", 880));
    const std::string document = dir.path() + "/hearing.tavik", beside = dir.path() + "/hearing (2).tavik";
    ASSERT_TRUE(tavik_document::sync_tavik_document_for_transcript("t"));
    ASSERT_TRUE(tavik_document::sync_tavik_document_for_transcript("u"));
    fs::copy_file(elsewhere.path() + "/hearing.tavik", document, fs::copy_options::overwrite_existing);
    const std::string copied = read_file(document);
    auto manifest_of = [&](const std::string& p) { return json::parse(command_output("unzip -p '" + p + "' manifest.json").value_or("{}")); };
    ASSERT_EQ(manifest_of(document)["assets"][0]["originalPath"], elsewhere.path() + "/hearing.wav");

    ASSERT_EQ(tavik_document::sync_tavik_document_for_transcript("t").value_or(""), beside);
    EXPECT_EQ(manifest_of(beside)["assets"][0]["originalPath"], own) << "encoded from the transcript's own recording";
    EXPECT_EQ(read_file(document), copied) << "the copied package is left as it is";
    ASSERT_EQ(tavik_document::sync_tavik_document_for_transcript("t").value_or(""), beside);
    EXPECT_EQ(manifest_of(beside)["assets"][0]["originalPath"], own) << "and carried over from then on";
}

// Two transcripts naming one document (as older versions let them): the first to write it keeps
// it, the other writes its own beside it; every write is whole.
TEST(DocumentSync, TranscriptsSharingOneDocumentWriteInTurn) {
    TempHome home;
    TempDir dir;
    const std::string audio = tone(dir.path() + "/hearing.wav");
    const std::string document = dir.path() + "/hearing.tavik", beside = dir.path() + "/hearing (2).tavik";
    for (const char* id : {"a", "b"}) {
        transcript_on(id, audio);
        set_raw(id, "tavik_document_path", sql_text(document));
    }
    std::vector<Result<std::string>> results(6);
    std::vector<std::thread> threads;
    for (int i = 0; i < 6; ++i)
        threads.emplace_back([&, i] { results[i] = tavik_document::sync_tavik_document_for_transcript(i % 2 ? "a" : "b"); });
    for (auto& t : threads) t.join();
    std::set<std::string> of_a, of_b;
    for (int i = 0; i < 6; ++i) (i % 2 ? of_a : of_b).insert(results[i].value_or(results[i].error()));
    EXPECT_EQ(of_a.size() + of_b.size(), 2u) << "each transcript writes one document";
    std::set<std::string> both = of_a;
    both.insert(of_b.begin(), of_b.end());
    EXPECT_EQ(both, (std::set<std::string>{document, beside}));
    for (const auto& p : both) EXPECT_TRUE(command_output("unzip -tq '" + p + "'")) << p;
    EXPECT_FALSE(fs::exists(document + ".tmp"));
}

class DocumentCopy : public ::testing::Test {
protected:
    void SetUp() override {
        transcript_on("t", tone(dir.path() + "/hearing.wav"), "hearing.trm");
        h.app().manage<platform::DialogHost>(dialogs);
    }
    std::string copy(const char* command, std::optional<std::vector<std::string>> answer, const char* id = "t") {
        dialogs->answers.push_back(std::move(answer));
        return store_fixtures::outcome(h.invoke(command, {{"transcriptId", id}}));
    }
    TempHome home;
    TempDir dir;
    Harness h;
    std::shared_ptr<FakeDialogs> dialogs = std::make_shared<FakeDialogs>();
};

TEST_F(DocumentCopy, ChosenNamesAndTheDialogAsked) {
    struct Case { const char* command; const char* chosen; const char* written; };
    const Case cases[] = {
        {"copy_tavik_document", "out.zip", "out.tavik"},                              // another extension is replaced
        {"export_transcript_to_tavik_package", "out.TAVIK", "out.TAVIK"},             // any letter case is kept
        {"copy_tavik_document", "out", "out.tavik"},                                  // none is added
        {"export_transcript_to_tavik_package", "out.tavik.bak", "out.tavik.tavik"},  // only the last one counts
    };
    for (const auto& c : cases) {
        const std::string chosen = dir.path() + "/copies/" + c.chosen;
        fs::create_directories(dir.path() + "/copies");
        const std::string written = dir.path() + "/copies/" + c.written;
        EXPECT_EQ(copy(c.command, std::vector<std::string>{chosen}), json(written).dump()) << c.chosen;
        EXPECT_EQ(read_file(written), read_file(dir.path() + "/hearing.tavik")) << c.chosen;
    }
    ASSERT_EQ(dialogs->asked.size(), 4u);
    for (const auto& r : dialogs->asked) {
        EXPECT_EQ(r.kind, platform::FileDialogRequest::Kind::Save);
        EXPECT_EQ(r.title, "");
        ASSERT_EQ(r.filters.size(), 1u);
        EXPECT_EQ(r.filters[0].name, "TAVIK package");
        EXPECT_EQ(r.filters[0].extensions, std::vector<std::string>{"tavik"});
        EXPECT_EQ(r.default_name, "hearing.tavik");
        EXPECT_EQ(r.start_folder, dir.path()) << "the document's own folder";
    }

    // An empty file name proposes "transcript.tavik".
    transcript_on("unnamed", tone(dir.path() + "/other.wav"), "");
    EXPECT_EQ(copy("copy_tavik_document", std::nullopt, "unnamed"), "null");
    EXPECT_EQ(dialogs->asked.back().default_name, "transcript.tavik");
}

// Every command that replaces a file, pointed at a pipe and at a device node: refused, and the
// pipe or the node is still what it was (a rename over it would leave a plain file in its place).
TEST_F(DocumentCopy, ReplacingCommandsLeaveDevicesAndPipesAlone) {
    const std::string mp3 = dir.path() + "/voice.mp3";
    ASSERT_TRUE(command_output("ffmpeg -hide_banner -loglevel error -f lavfi -i sine=frequency=330:duration=1 '" + mp3 + "'"));
    struct Target { std::string name; mode_t kind; };
    std::vector<Target> targets = {{"pipe", S_IFIFO}};
    if (::geteuid() == 0) targets.push_back({"device", S_IFCHR});  // making a device node needs root
    for (const auto& target : targets) {
        const std::string base = dir.path() + "/" + target.name;
        auto make = [&](const std::string& path) {
            fs::remove(path);
            ASSERT_EQ(target.kind == S_IFIFO ? ::mkfifo(path.c_str(), 0600) : ::mknod(path.c_str(), S_IFCHR | 0600, ::makedev(1, 3)), 0);
        };
        auto kind_of = [](const std::string& path) {
            struct stat st {};
            return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & S_IFMT : 0;
        };
        struct Case { const char* command; std::string path; json args; bool dialog; };
        const std::string tavik = base + ".tavik";
        const Case cases[] = {
            {"write_text_file", base + ".txt", {{"filePath", base + ".txt"}, {"content", "x"}}, false},
            {"save_text_file_with_dialog", base + ".txt", {{"content", "x"}, {"defaultFileName", "a.txt"}}, true},
            {"save_docx_file_with_dialog", base + ".docx", {{"content", "x"}, {"defaultFileName", "a.docx"}}, true},
            {"create_trm_from_channel_mp3s", base + ".trm", {{"channelMp3Paths", {mp3}}, {"outputPath", base + ".trm"}}, false},
            {"write_tavik_data_file", base + ".tavik.json", {{"audioPath", base + ".wav"}, {"jsonContent", "{}"}}, false},
            {"copy_tavik_document", tavik, {{"transcriptId", "t"}}, true},
            {"export_transcript_to_tavik_package", tavik, {{"transcriptId", "t"}}, true},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.command) + " onto a " + target.name);
            make(c.path);
            if (c.dialog) dialogs->answers.push_back(std::vector<std::string>{c.path});
            auto reply = h.invoke(c.command, c.args);
            ASSERT_FALSE(reply) << reply->dump();
            EXPECT_NE(reply.error().find("not a regular file"), std::string::npos) << reply.error();
            EXPECT_EQ(kind_of(c.path), target.kind) << "still a " << target.name;
        }
    }
    for (const auto& e : fs::directory_iterator(dir.path()))
        EXPECT_EQ(e.path().filename().string().find(".partial-"), std::string::npos) << e.path() << " left behind";
}

TEST_F(DocumentCopy, CancelAndTheLiveDocumentItself) {
    const std::string document = dir.path() + "/hearing.tavik";
    EXPECT_EQ(copy("copy_tavik_document", std::nullopt), "null");
    EXPECT_TRUE(fs::exists(document)) << "the live document is written before the dialog";

    dialogs->watched = document;
    EXPECT_EQ(copy("export_transcript_to_tavik_package", std::vector<std::string>{document}),
              "error: Failed to copy .tavik document: the destination is the live document itself");
    EXPECT_EQ(read_file(document), dialogs->seen) << "left as the sync wrote it";
    EXPECT_TRUE(command_output("unzip -tq '" + document + "'"));

    // The same file under another spelling is refused too.
    // The same file under another spelling, reached by the extension fix-up, is refused too.
    EXPECT_EQ(copy("copy_tavik_document", std::vector<std::string>{dir.path() + "/./hearing.zip"}),
              "error: Failed to copy .tavik document: the destination is the live document itself");
    EXPECT_EQ(read_file(document), dialogs->seen);
}

// A package received on a folder that cannot be written (a locked stick): its sync cannot replace
// it and says why, and "Save a copy…" writes the package with the corrections from the transcript
// to the place chosen. This thread works in a mount namespace of its own, where the stick's folder
// is mounted read-only; the threads the harness starts afterwards share it.
TEST(ReadOnlyDocument, SaveACopyWritesFromTheTranscript) {
    TempHome home;
    TempDir dir;
    const std::string stick = dir.path() + "/stick", package = stick + "/hearing.tavik", copy = dir.path() + "/hearing.tavik";
    transcript_on("sender", tone(dir.path() + "/sent/hearing.wav"));
    fs::create_directories(stick);
    fs::copy_file(package_tests::synced("sender"), package);
    ASSERT_EQ(::unshare(CLONE_NEWNS), 0) << std::strerror(errno);
    ASSERT_EQ(::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0) << std::strerror(errno);
    ASSERT_EQ(::mount(stick.c_str(), stick.c_str(), nullptr, MS_BIND, nullptr), 0) << std::strerror(errno);
    struct Unmount {
        std::string at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{stick};
    ASSERT_EQ(::mount(nullptr, stick.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0) << std::strerror(errno);
    const std::string before = read_file(package);

    auto id = tavik_document::open_transcript_from_tavik_package(package);
    ASSERT_TRUE(id) << id.error();
    set_raw(*id, "raw_json", sql_text(json::array({{{"word", "corrected"}, {"start", 0}, {"end", 0.5}}}).dump()));
    auto synced = tavik_document::sync_tavik_document_for_transcript(*id);
    ASSERT_FALSE(synced);
    EXPECT_EQ(synced.error(), fmt::format("Failed to create package: Read-only file system (os error 30). The folder {} cannot be written; "
                                          "\u201cSave a copy\u2026\u201d writes the package with the corrections to a place you choose.",
                                          stick));

    Harness h;
    auto dialogs = std::make_shared<FakeDialogs>();
    h.app().manage<platform::DialogHost>(dialogs);
    dialogs->answers.push_back(std::vector<std::string>{copy});
    EXPECT_EQ(store_fixtures::outcome(h.invoke("copy_tavik_document", {{"transcriptId", *id}})), json(copy).dump());
    EXPECT_EQ(dialogs->asked.at(0).start_folder, stick);
    auto words = command_output(fmt::format("unzip -p '{}' transcript.json", copy));
    ASSERT_TRUE(words) << "no readable copy";
    EXPECT_EQ(json::parse(*words)["words"][0]["word"], "corrected");
    EXPECT_TRUE(command_output(fmt::format("unzip -tqq '{}'", copy))) << "the copy is whole";
    EXPECT_EQ(read_file(package), before) << "the stick's package as it was";
}

// On a full disk (the child's files cannot grow past 96 kB) the package's writers fail and leave
// the file they would replace whole, with nothing beside it: the live document's rewrite, a copy
// saved over an older file, and the older JSON data file.
TEST(FullDisk, PackageWritersLeaveTheOldFileWhole) {
    TempHome home;
    TempDir dir;
    const std::string audio = dir.path() + "/hearing.wav";
    ASSERT_TRUE(command_output("ffmpeg -hide_banner -loglevel error -f lavfi -i anoisesrc=d=5:r=16000:seed=3 '" + audio + "'"));
    transcript_on("t", audio);
    const std::string document = dir.path() + "/hearing.tavik";
    ASSERT_EQ(testing_support::exit_status_with_file_size_limit(
                  RLIM_INFINITY, [] { return tavik_document::sync_tavik_document_for_transcript("t") ? 0 : 1; }),
              0);
    const std::string copy = dir.path() + "/copy.tavik", data = dir.path() + "/hearing.tavik.json";
    write_file(copy, std::string(1 << 20, 'c'));
    write_file(data, "{\"version\":0}");
    set_raw("t", "filename", sql_text("renamed.wav"));  // the next sync writes a new package

    struct Case {
        const char* what;
        std::string path;
        std::function<Result<std::string>()> write;
    };
    const Case cases[] = {
        {"the live document", document, [] { return tavik_document::sync_tavik_document_for_transcript("t"); }},
        {"a copy over an older file", copy, [&] { return tavik_document::copy_tavik_document_from(document, copy); }},
        {"the JSON data file", data,
         [&] { return tavik_document::write_tavik_data_file(audio, "{\"words\":\"" + std::string(1 << 20, 'w') + "\"}"); }},
    };
    auto names = [&] {
        std::set<std::string> found;
        for (const auto& e : fs::directory_iterator(dir.path())) found.insert(e.path().filename().string());
        return found;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string before = read_file(c.path);
        const auto listed = names();
        const int status = testing_support::exit_status_with_file_size_limit(96 * 1024, [&] {
            auto written = c.write();
            if (written) return 1;
            std::fprintf(stderr, "%s: %s\n", c.what, written.error().c_str());
            return written.error().find("File too large") != std::string::npos ? 0 : 2;
        });
        EXPECT_EQ(status, 0) << "1: the write succeeded, 2: it failed with another text";
        EXPECT_EQ(read_file(c.path), before);
        EXPECT_EQ(names(), listed);
    }
}
