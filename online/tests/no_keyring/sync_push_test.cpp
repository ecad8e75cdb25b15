// The push of the local store and the sync handshake and diagnostics, against the fake service.
// Transcripts are written straight into a temporary store; the key is left in its column as clear
// text, which is what the credential rule reads without a secret service.
#include <fmt/format.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "online/sync_record.hpp"
#include "online/tests/merrow_fixture.hpp"
#include "platform/log.hpp"
#include "store/schema.hpp"

using merrow_test::error_of;
using merrow_test::json;

namespace {
// Adds to the cloud fixture a log file of its own and helpers that write to the store directly and
// read back what the fake received. logs must stay declared before log_path, because members are
// initialised in that order and the path is built from the directory.
struct SyncTest : merrow_test::MerrowTest {
    testing_support::TempDir logs;
    std::string log_path = logs.path() + "/tavik.log";

    // googletest runs this before each test body, so the log lines of a push are already going to
    // this test's file when the push starts.
    void SetUp() override { ASSERT_TRUE(platform::log::install(platform::log::Level::Info, log_path)); }

    // Runs SQL on the store, the transcripts table made sure of first.
    template <class... Ts>
    void sql(const std::string& statement, const Ts&... params) {
        // A failed ASSERT returns from this helper only. The failure is recorded, but the calling
        // test goes on with its next line.
        auto db = store::open_db();
        ASSERT_TRUE(db);
        ASSERT_TRUE(store::ensure_zevuzoreduz_table(*db));
        auto ran = db->execute(statement, params...);
        ASSERT_TRUE(ran) << ran.error() << "\n" << statement;
    }
    // Transcript "t{n}", created n seconds after a fixed time, so a higher n is newer.
    void transcript(int n, const std::string& source_path = "/nowhere/a.mp3") {
        // The minute and second come from n, so 81 gives 00:01:21. Both are padded to two digits,
        // which keeps text order equal to time order; n must stay below 3600. Transcripts made
        // with the default path share one source file.
        sql("INSERT INTO simple_zevuzoreduz (id, filename, status, created_at, source_file_path) VALUES (?1, ?2, 'COMPLETED', ?3, ?4)",
            fmt::format("t{}", n), fmt::format("file{}.mp3", n), fmt::format("2026-01-01T00:{:02}:{:02}Z", n / 60, n % 60),
            source_path);
    }
    // Parsed batch bodies in the order they arrived, for all pushes of the test so far; requests
    // to other paths are left out.
    std::vector<json> bodies() const {
        std::vector<json> out;
        for (const auto& r : fake.requests())
            if (r.target == "/api/v1/sync/batch") out.push_back(json::parse(r.body));
        return out;
    }
    std::string log() const { return testing_support::read_file(log_path); }
    // An element without an id counts as the empty text, and repeated ids fall together. This
    // tells which ids are present, not how many elements there are.
    static std::set<std::string> ids_of(const json& list) {
        std::set<std::string> ids;
        for (const auto& e : list) ids.insert(e.value("id", std::string()));
        return ids;
    }
};

TEST_F(SyncTest, FortyOneTranscriptsGoInTwoBatches) {
    key_in_column(fakes::FakeMerrow::kApiKey);
    // The values are chosen to be changed on the way: 3 must arrive as true and the padded prompt
    // id as "brief". The key is stored first because this UPDATE needs an existing row.
    sql("UPDATE user_settings SET debugConsole = 3, defaultPromptId = '  brief  ' WHERE userId = 'local_user'");
    // A batch holds 40 transcripts, so 41 is the smallest number that needs a second one.
    for (int n = 1; n <= 41; ++n) transcript(n);
    // t1 is the oldest, so the 41st record: it travels in the second batch with its event.
    sql("UPDATE simple_zevuzoreduz SET usage_events = ?1 WHERE id = 't1'",
        std::string(R"([{"id":"e1","transcriptId":"t1"},{"id":"e0"},{"id":"gone","transcriptId":"t99"}])"));
    // Each reply holds something the other lacks: the accepted counts 40 and 1 must add up to 41,
    // the billing comes only from the first and the errors only from the second.
    fake.script("POST /api/v1/sync/batch", {{200, R"({"accepted":{"zevuzoreduz":40},"billing":{"plan":"a"}})"},
                                            {200, R"({"accepted":{"zevuzoreduz":1},"errors":[{"path":"p"}]})"}});

    auto reply = app.invoke("merrow_push_local_zevuzoreduz");
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ(*reply, json::parse(R"({"accepted":{"zevuzoreduz":41},"batchCount":2,"billing":{"plan":"a"},"errors":[{"path":"p"}]})"));

    const auto seen = fake.requests();
    ASSERT_EQ(seen.size(), 2u);
    for (const auto& r : seen) {
        EXPECT_EQ(r.method, "POST");
        EXPECT_EQ(r.header("Authorization"), "Bearer " + std::string(fakes::FakeMerrow::kApiKey));
        EXPECT_EQ(r.header("Content-Type"), "application/json");
        // Parsing and dumping again gives the compact form with sorted keys, so equality with the
        // raw bytes shows the body was already in that form.
        EXPECT_EQ(json::parse(r.body).dump(), r.body) << "compact, keys sorted";
    }
    const auto b = bodies();
    EXPECT_EQ(b[0]["zevuzoreduz"].size(), 40u);
    EXPECT_EQ(b[0]["zevuzoreduz"][0]["id"], "t41") << "newest first";
    EXPECT_EQ(b[1]["zevuzoreduz"].size(), 1u);
    // One time is taken for the whole push, not one per batch.
    EXPECT_EQ(b[0]["pushedAt"], b[1]["pushedAt"]);
    EXPECT_EQ(b[0]["device"], "desktop");
    ASSERT_EQ(b[0]["projects"].size(), 1u);
    EXPECT_EQ(b[0]["projects"][0]["id"], "desktop_default_project");
    EXPECT_EQ(b[0]["userSettings"], json::parse(R"([{"debugConsole":true,"defaultPromptId":"brief"}])"));
    // The project and the settings travel once, with the first batch.
    EXPECT_FALSE(b[1].contains("projects"));
    EXPECT_FALSE(b[1].contains("userSettings"));
    // e0 is stored inside t1 but names no transcript itself; the event's own transcriptId decides
    // its batch, not the row that holds it.
    EXPECT_EQ(ids_of(b[0]["usageEvents"]), std::set<std::string>{"e0"}) << "an event without transcript: first batch";
    EXPECT_EQ(ids_of(b[1]["usageEvents"]), std::set<std::string>{"e1"}) << "its transcript's batch; t99 is sent nowhere";
    EXPECT_EQ(b[0]["sourceFiles"].size(), 1u) << "one shared path, one record";
    // The file record is repeated so that each batch carries the files its own transcripts point
    // to.
    EXPECT_EQ(b[1]["sourceFiles"], b[0]["sourceFiles"]) << "and again with the second batch";
    EXPECT_EQ(b[0]["sourceFiles"][0]["createdAt"], b[0]["zevuzoreduz"][0]["createdAt"]) << "the newest supplies it";
    // The plan counts three events, e1, e0 and "gone", although "gone" is then left out of both
    // batches.
    EXPECT_NE(log().find("[tavik:sync] push batch plan chunks=2 totalZevuzoreduz=41 usageEvents=3"), std::string::npos);
    EXPECT_NE(log().find("[tavik:sync] push batch payload bytes=" + std::to_string(seen[1].body.size()) + " transcripts=1"),
              std::string::npos);
}

TEST_F(SyncTest, BatchOutcomes) {
    key_in_column(fakes::FakeMerrow::kApiKey);
    // 81 transcripts make batches of 40, 40 and 1, which is why the last case reports a batchCount
    // of 3 and a failure can fall in the middle.
    for (int n = 1; n <= 81; ++n) transcript(n);
    // The expected number of requests shows where a push stops: a failure, a 404 or a skip ends
    // it, and the remaining batches are not sent.
    struct Case { std::vector<fakes::MerrowReply> replies; std::string outcome; size_t requests; const char* why; };
    const Case cases[] = {
        {{{404, "whatever"}}, R"(ok: {"ok":false,"reason":"push_endpoint_not_found","skipped":true,"status":404})", 1,
         "no endpoint: skipped, nothing more sent"},
        {{{200, "{}"}, {500, R"({"error":"boom"})"}}, "Server error 500: boom", 2, "the second of three fails"},
        {{{200, "{}"}, {401, "{}"}}, "unauthorized", 2, "a rejected key"},
        {{{200, R"({"skipped":true,"x":1})"}}, R"(ok: {"skipped":true,"x":1})", 1, "the service's own skip"},
        {{{200, ""}}, "Parse error: EOF while parsing a value at line 1 column 0", 1, "an empty success"},
        {{{200, "[]"}}, "ok: {\"accepted\":{},\"batchCount\":3,\"errors\":[]}", 3, "any JSON answers"},
    };
    for (const auto& c : cases) {
        // A new fake for each case, so the requests count from zero and no unused scripted reply
        // is left for the next case. It is declared before the variable that points to it, so it
        // outlives that setting.
        fakes::FakeMerrow own;
        testing_support::ScopedEnv base("MERROW_BASE_URL", own.base_url());
        own.script("POST /api/v1/sync/batch", c.replies);
        EXPECT_EQ(error_of(app.invoke("merrow_push_local_zevuzoreduz")), c.outcome) << c.why;
        EXPECT_EQ(own.requests().size(), c.requests) << c.why;
    }
}

TEST_F(SyncTest, AnEmptyStoreSendsOneBody) {
    key_in_column("");  // an empty key is still a key
    {
        // The block ends the life of this connection before the push opens the store.
        auto db = store::open_db();
        ASSERT_TRUE(db->execute("CREATE TABLE ai_usage_events (id TEXT, createdAt TEXT, costUsd REAL, secret TEXT, "
                                "transcriptId TEXT, metadata TEXT)"));
        // 9e999 is too large for a double, so SQLite stores infinity; JSON has no such number, and
        // the event must carry null instead.
        ASSERT_TRUE(db->execute("INSERT INTO ai_usage_events VALUES ('u1', '2026-01-01', 9e999, 'x', 'gone', '{\"a\":1}'), "
                                "(NULL, '2026-01-02', 0.5, 'y', NULL, NULL)"));
    }
    fake.accept_key("");
    auto reply = app.invoke("merrow_push_local_zevuzoreduz");
    ASSERT_TRUE(reply) << reply.error();
    const auto b = bodies();
    // No transcripts still means one batch, since the project, the settings and the events have to
    // travel in something.
    ASSERT_EQ(b.size(), 1u);
    // The header is built with an empty key after "Bearer"; white space at the end is not part of
    // an HTTP header's value, so the bare word arrives.
    EXPECT_EQ(fake.requests()[0].header("Authorization"), "Bearer");
    EXPECT_TRUE(b[0]["zevuzoreduz"].empty());
    EXPECT_TRUE(b[0]["sourceFiles"].empty());
    EXPECT_EQ(b[0]["projects"].size(), 1u);
    // Without a stored prompt id the member is left out rather than sent as null.
    EXPECT_EQ(b[0]["userSettings"], json::parse(R"([{"debugConsole":false}])"));
    // With no transcripts at all, u1 is sent even though its transcript is not in the store; in a
    // push that has transcripts such an event is dropped. The column "secret" must not appear.
    EXPECT_EQ(b[0]["usageEvents"], json::parse(R"([{"costUsd":0.5,"createdAt":"2026-01-02","id":null,"metadata":null,"transcriptId":null},
        {"costUsd":null,"createdAt":"2026-01-01","id":"u1","metadata":"{\"a\":1}","transcriptId":"gone"}])"))
        << "every event, known columns only, newest first, text never parsed, infinity as null";
    EXPECT_NE(log().find("push batch plan chunks=1 totalZevuzoreduz=0 usageEvents=2"), std::string::npos);
}

TEST_F(SyncTest, ReadFailuresSendNothing) {
    EXPECT_EQ(error_of(app.invoke("merrow_push_local_zevuzoreduz")), "not_connected");
    key_in_column(fakes::FakeMerrow::kApiKey);
    transcript(1);
    // SQLite keeps 12.5 as a real number even in an integer column, so reading it as an integer
    // has to fail rather than round.
    sql("UPDATE simple_zevuzoreduz SET word_count_final = 12.5 WHERE id = 't1'");
    EXPECT_EQ(error_of(app.invoke("merrow_push_local_zevuzoreduz")),
              "Invalid column type Real at index: 7, name: word_count_final");
    // 4294967296 is 2 to the power 32, one more than 32 bits can hold; it must be refused, not cut
    // down to 0.
    sql("UPDATE simple_zevuzoreduz SET word_count_final = 4294967296 WHERE id = 't1'");
    EXPECT_EQ(error_of(app.invoke("merrow_push_local_zevuzoreduz")), "Integer 4294967296 out of range at index 7");
    // The count is reset to NULL because index 7 is read before index 8 and would fail first. The
    // single byte FF is not valid UTF-8.
    sql("UPDATE simple_zevuzoreduz SET word_count_final = NULL, case_title = CAST(X'FF' AS TEXT) WHERE id = 't1'");
    EXPECT_TRUE(error_of(app.invoke("merrow_push_local_zevuzoreduz")).starts_with("Conversion error from type Text at index: 8"));
    // The title of t1 is still broken here, yet the settings error is the one reported: the
    // settings are read before the transcripts.
    sql("UPDATE user_settings SET debugConsole = 'yes'");
    EXPECT_EQ(error_of(app.invoke("merrow_push_local_zevuzoreduz")), "Invalid column type Text at index: 0, name: debugConsole");
    // Everything is read before the first batch goes out, so a row that cannot be read never
    // leaves a half-finished push.
    EXPECT_TRUE(fake.requests().empty());
}

TEST_F(SyncTest, SourceFileRecords) {
    key_in_column(fakes::FakeMerrow::kApiKey);
    testing_support::TempDir media;
    // The capital extension must come out as the format "mp3", while the filename keeps its
    // spelling.
    const std::string real = media.path() + "/Hearing.MP3";
    // The stream is a temporary, closed at the end of this statement, so the five bytes are in the
    // file before the push measures it.
    std::ofstream(real) << "12345";
    transcript(1, real);
    transcript(2, "/a/no-extension");
    transcript(3, "/a/dotted.");
    transcript(4, "/a/.hidden");
    transcript(5, " ");
    sql("UPDATE simple_zevuzoreduz SET file_url = '/a/b.wav' WHERE id = 't5'");  // a blank path does not fall back
    transcript(6);
    // Only a NULL path falls back to file_url, unlike the blank one of t5.
    sql("UPDATE simple_zevuzoreduz SET source_file_path = NULL, file_url = '/a/b.wav' WHERE id = 't6'");
    ASSERT_TRUE(app.invoke("merrow_push_local_zevuzoreduz"));
    const json body = bodies().at(0);
    // Joins each transcript to its file record through sourceFileId, so the cases below do not
    // depend on the order of either list.
    std::map<std::string, json> by_transcript;
    for (const auto& record : body["zevuzoreduz"])
        for (const auto& file : body["sourceFiles"])
            if (file["id"] == record["sourceFileId"]) by_transcript[record["id"]] = file;
    // Six entries mean that every transcript found its record; a missing one would otherwise show
    // up as a null made by the lookup in the loop.
    ASSERT_EQ(by_transcript.size(), 6u);

    // key is the text the ids are made from: the path as stored, or "tx:" and the transcript's id
    // when there is no path.
    struct Case { const char* transcript; std::string key; std::string filename; const char* format; std::int64_t size; std::string path; };
    const Case cases[] = {
        {"t1", real, "Hearing.MP3", "mp3", 5, real},
        {"t2", "/a/no-extension", "no-extension", "unknown", 0, "/a/no-extension"},
        {"t3", "/a/dotted.", "dotted.", "unknown", 0, "/a/dotted."},
        {"t4", "/a/.hidden", ".hidden", "unknown", 0, "/a/.hidden"},
        {"t5", "tx:t5", "file5.mp3", "unknown", 0, "(no local file) t5"},
        {"t6", "/a/b.wav", "b.wav", "wav", 0, "/a/b.wav"},
    };
    for (const auto& c : cases) {
        const json& f = by_transcript[c.transcript];
        EXPECT_EQ(f["id"], online::stable_sync_id("sf", c.key)) << c.transcript;
        // The checksum comes from the same key as the id and not from the file's content, so files
        // that do not exist have one too.
        EXPECT_EQ(f["checksum"], online::stable_sync_id("ck", c.key)) << c.transcript;
        EXPECT_EQ(f["filename"], c.filename) << c.transcript;
        EXPECT_EQ(f["format"], c.format) << c.transcript;
        EXPECT_EQ(f["fileSize"], c.size) << c.transcript;
        EXPECT_EQ(f["filePath"], c.path) << c.transcript;
        EXPECT_EQ(f["projectId"], "desktop_default_project");
        for (const char* none : {"duration", "channels", "sampleRate"}) EXPECT_TRUE(f[none].is_null()) << none;
    }
}

TEST_F(SyncTest, UsageEventsAreDeduplicatedByStringId) {
    key_in_column(fakes::FakeMerrow::kApiKey);
    transcript(1);
    // Expected from these five: the second "same" goes, while both numeric 7s and the bare text
    // stay.
    sql("UPDATE simple_zevuzoreduz SET usage_events = ?1 WHERE id = 't1'",
        std::string(R"([{"id":"same","from":"embedded"},{"id":7},{"id":7},"plain",{"id":"same"}])"));
    transcript(2);
    // Text that is not JSON adds no events and does not stop the push.
    sql("UPDATE simple_zevuzoreduz SET usage_events = 'not json' WHERE id = 't2'");
    // Neither column is one the push knows, so there would be nothing to select from this table.
    sql("CREATE TABLE ai_usage_events (\"select\" TEXT, extra TEXT)");
    ASSERT_TRUE(app.invoke("merrow_push_local_zevuzoreduz")) << "a table with no known column is not queried";
    sql("DROP TABLE ai_usage_events");
    sql("CREATE TABLE ai_usage_events (provider TEXT, id TEXT, createdAt TEXT)");
    // The row "same" has the id of an embedded event and must lose to it; "other" is new and is
    // added after the embedded ones.
    sql("INSERT INTO ai_usage_events VALUES ('replicate', 'same', '2026-01-01'), ('replicate', 'other', '2026-01-02')");
    ASSERT_TRUE(app.invoke("merrow_push_local_zevuzoreduz"));
    // bodies() covers both pushes: index 0 is the one made with the unknown table, index 1 the one
    // after it was replaced.
    EXPECT_EQ(bodies().at(0)["usageEvents"], json::parse(R"([{"from":"embedded","id":"same"},{"id":7},{"id":7},"plain"])"));
    EXPECT_EQ(bodies().at(1)["usageEvents"],
              json::parse(R"([{"from":"embedded","id":"same"},{"id":7},{"id":7},"plain",
                              {"createdAt":"2026-01-02","id":"other","provider":"replicate"}])"))
        << "the embedded one wins; numeric ids are never merged";
}

TEST_F(SyncTest, DiagnosticsOnAFreshStore) {
    // The ordered form keeps the members as the command wrote them, so the text comparison below
    // also fixes their order.
    auto reply = app.invoke_ordered("merrow_get_sync_diagnostics");
    ASSERT_TRUE(reply) << reply.error();
    // The raw pieces join into one format string: doubled braces print as single ones, and the
    // lone pair takes the fake's address.
    EXPECT_EQ(reply->dump(), fmt::format(R"({{"connected":false,"apiKeyLength":0,"baseUrl":"{}","initialSyncMarker":null,)"
                                         R"("localTranscriptCount":0,"zevuzoreduzWithUsageEvents":0,"usageEventRows":0,)"
                                         R"("usageEventRowsWithCost":0,"replicateUsageRows":0,"replicateUsageRowsWithCost":0,)"
                                         R"("latestUsageEventAt":null}})",
                                         fake.base_url()));
    // Asking for the diagnostics creates this table as a side effect, on a store that had none.
    auto db = store::open_db();
    EXPECT_TRUE(db->query_row("SELECT name FROM sqlite_master WHERE name = 'settings'")) << "the settings table is created";
}

TEST_F(SyncTest, DiagnosticsCount) {
    key_in_column("  key  ");
    sql("CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT, created_at TEXT, updated_at TEXT)");
    sql("INSERT INTO settings (key, value) VALUES ('merrow.initialSyncAt', '2026-02-01T00:00:00Z')");
    for (int n = 1; n <= 5; ++n) transcript(n);
    // The CASE has no ELSE, so t5 gets NULL. Of the five values only "null" and "[]" count.
    sql("UPDATE simple_zevuzoreduz SET usage_events = CASE id WHEN 't1' THEN '' WHEN 't2' THEN '  ' WHEN 't3' THEN 'null' "
        "WHEN 't4' THEN '[]' END");
    // createdAt has no declared type, so SQLite keeps each value as inserted; a TEXT column would
    // turn the number stored further down into text.
    sql("CREATE TABLE ai_usage_events (provider TEXT, costUsd REAL, createdAt)");
    // Two rows have a cost, 1.5 and 2, and one of those is from replicate. Sorted as plain text
    // "zzz" would be the latest, so the expected date shows that the values are parsed.
    sql("INSERT INTO ai_usage_events VALUES ('replicate', 1.5, '2026-03-01T10:00:00Z'), ('replicate', NULL, 'not a date'), "
        "('openai', 2, '2026-01-01 09:00:00'), ('openai', NULL, 'zzz')");
    auto reply = app.invoke("merrow_get_sync_diagnostics");
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ((*reply)["connected"], true);
    EXPECT_EQ((*reply)["apiKeyLength"], 3) << "the trimmed key";
    EXPECT_EQ((*reply)["initialSyncMarker"], "2026-02-01T00:00:00Z");
    EXPECT_EQ((*reply)["localTranscriptCount"], 5);
    EXPECT_EQ((*reply)["zevuzoreduzWithUsageEvents"], 2) << "\"null\" and \"[]\" count, blanks do not";
    EXPECT_EQ((*reply)["usageEventRows"], 4);
    EXPECT_EQ((*reply)["usageEventRowsWithCost"], 2);
    EXPECT_EQ((*reply)["replicateUsageRows"], 2);
    EXPECT_EQ((*reply)["replicateUsageRowsWithCost"], 1);
    EXPECT_EQ((*reply)["latestUsageEventAt"], "2026-03-01T10:00:00Z") << "by parsed time, unparsable ones last";
    sql("DELETE FROM ai_usage_events");
    // An integer that looks like a date: it is not text, so the answer is null and not an error.
    sql("INSERT INTO ai_usage_events VALUES ('x', NULL, 20260101)");
    EXPECT_TRUE((*app.invoke("merrow_get_sync_diagnostics"))["latestUsageEventAt"].is_null()) << "not text";
}

TEST_F(SyncTest, AKeyOfSpacesIsNotConnectedYetTheHandshakeSendsIt) {
    key_in_column("   ");
    // The fake accepts exactly three spaces, so the handshake below succeeds only if the key is
    // sent untrimmed, while the diagnostics trim it to nothing.
    fake.accept_key("   ");
    auto diagnostics = app.invoke("merrow_get_sync_diagnostics");
    ASSERT_TRUE(diagnostics) << diagnostics.error();
    EXPECT_EQ((*diagnostics)["connected"], false);
    EXPECT_EQ((*diagnostics)["apiKeyLength"], 0);
    auto manifest = app.invoke("merrow_run_initial_sync");
    ASSERT_TRUE(manifest) << manifest.error();
    EXPECT_EQ(*manifest, json({{"transcripts", json::array()}}));
    // One request for two commands: the diagnostics work from the store alone.
    ASSERT_EQ(fake.requests().size(), 1u);
    EXPECT_EQ(fake.requests()[0].target, "/api/v1/sync/manifest");
    EXPECT_EQ(fake.requests()[0].method, "GET");
}

TEST_F(SyncTest, HandshakeOutcomes) {
    // Asked before any key is stored; the cases after it need the key.
    EXPECT_EQ(error_of(app.invoke("merrow_run_initial_sync")), "not_connected");
    key_in_column(fakes::FakeMerrow::kApiKey);
    struct Case { fakes::MerrowReply reply; std::string outcome; };
    const Case cases[] = {
        {{401, R"({"error":"x","message":"y"})"}, "unauthorized"},
        {{200, ""}, "Parse error: EOF while parsing a value at line 1 column 0"},
        {{503, R"({"error":"down"})"}, "Server error 503: down"},
        {{200, R"({"recipes":[1]})"}, R"(ok: {"recipes":[1]})"},
    };
    for (const auto& c : cases) {
        // Scripted anew on each turn, so every handshake meets just its own reply.
        fake.script("GET /api/v1/sync/manifest", {c.reply});
        EXPECT_EQ(error_of(app.invoke("merrow_run_initial_sync")), c.outcome);
    }
}
// A large account's manifest is read whole; one past any account's size stops the sync with the
// reason, not with a bare network error.
TEST_F(SyncTest, ALargeAccountsManifestIsRead) {
    key_in_column(fakes::FakeMerrow::kApiKey);
    std::string large = R"({"transcripts":[)";
    // Each entry is 80 characters, the id padded with zeros to 36, and a comma follows all but the
    // last. That makes about 8.1 million bytes, above both the 7 MiB checked below and the 4194304
    // bytes at which the status read gives up.
    for (int i = 0; i < 100000; ++i) {
        if (i) large += ',';
        large += fmt::format(R"({{"id":"{:036}","updatedAt":"2026-01-01T00:00:00Z"}})", i);
    }
    large += "]}";
    ASSERT_GT(large.size(), size_t(7) << 20) << "the size that stopped every sync";
    fake.script("GET /api/v1/sync/manifest", {{200, large}});
    auto manifest = app.invoke("merrow_run_initial_sync");
    ASSERT_TRUE(manifest) << manifest.error();
    // Counting the entries shows that the list arrived whole and was not cut at some limit.
    EXPECT_EQ((*manifest)["transcripts"].size(), 100000u);

    // An answer without end must run into the manifest's own limit of 64 MiB, and the message has
    // to say that nothing was sent.
    fake.script("GET /api/v1/sync/manifest", {{.status = 200, .endless = true}});
    EXPECT_EQ(error_of(app.invoke("merrow_run_initial_sync")),
              "The sync stopped before sending anything: the service's sync manifest is larger than 64 MiB, more than "
              "this device reads");
}
}  // namespace
