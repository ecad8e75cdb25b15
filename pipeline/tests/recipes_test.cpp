/*
 * Drives the recipe commands through the dispatcher of a Harness and compares their replies either
 * as exact JSON text or field by field. A run started with execute_recipe is judged by the result
 * it returns, with its logs and step results, and by the transcript row it leaves, read straight
 * from the database. Saved recipes are written, listed and deleted through commands, so those
 * checks cover the whole path to storage and back. Each test creates its TempHome before the
 * Harness and starts without rows, which is why plain counts and unfiltered queries are enough.
 */
#include <gtest/gtest.h>

#include <regex>

#include "platform/uuid.hpp"
#include "store/tests/fixtures.hpp"
#include "tests/support/harness.hpp"

using platform::json;
using store_fixtures::stored;
using testing_support::Harness;
using testing_support::TempHome;

namespace {
// Folds both outcomes into one string, so a table of cases can expect either. The "error: " prefix
// keeps a failure apart from a JSON reply: an absent recipe reads as "null", an unknown one being
// executed as "error: Unknown recipe: nope".
std::string reply_text(const Result<commands::Reply>& r) { return r ? platform::dump_json(*r) : "error: " + r.error(); }

// Nothing is created on disk: location("a.mp3", 12.5) only names "/audio/a.mp3". Without a
// duration the key is left out altogether rather than sent as null.
json location(const char* name, std::optional<double> duration = std::nullopt) {
    json l = {{"filePath", std::string("/audio/") + name}, {"fileName", name}, {"fileSize", 10},
              {"format", "mp3"}, {"createdAt", "2026-01-01T00:00:00Z"}};
    if (duration) l["duration"] = *duration;
    return l;
}

// Keeps the order of the log, so comparing the result checks the sequence of steps as well as the
// wording.
std::vector<std::string> messages(const json& result) {
    std::vector<std::string> out;
    for (const auto& e : result["logs"]) out.push_back(e["message"]);
    return out;
}

// Counts through a connection of its own, so it sees what the commands really wrote. COUNT(*)
// yields one row even for an empty table, which is why a failing step is an error here and not a
// zero.
std::int64_t transcript_rows() {
    auto db = store_fixtures::open_current();
    auto st = *db.prepare("SELECT COUNT(*) FROM simple_zevuzoreduz");
    EXPECT_TRUE(st.step_row());
    return *st.i64(0);
}
}  // namespace

TEST(RecipeCatalogue, ListAndGet) {
    TempHome home;
    Harness h;
    // Held once because the same text is expected twice: as the last element of the list and as
    // the reply to get_recipe.
    const std::string standard =
        R"({"id":"standard-transcription","name":"Standard Transcription Pipeline","description":"Full pipeline with )"
        R"(4-channel split, activity scanning, and multi-channel controls","inputType":"AudioLocationArray",)"
        R"("outputType":"WordJsonArray","costEstimate":0.015,"executionTimeout":360000})";
    // The expected keys are not in alphabetical order, so the reply has to come from
    // invoke_ordered; a plain json value would sort them and the text would differ.
    EXPECT_EQ(reply_text(h.invoke_ordered("list_recipes")),
              R"([{"id":"default-transcription","name":"Default Transcription Pipeline","description":"Convert audio )"
              R"(files to MP3 and transcribe using WhisperX","inputType":"AudioLocationArray","outputType":)"
              R"("WordJsonArray","costEstimate":0.01,"executionTimeout":300000},)" +
                  standard + "]");
    struct Case { const char* id; std::string reply; };
    const Case cases[] = {
        {"standard-transcription", standard},
        {"full-context-transcription", "null"},  // the interface's recipe has no catalogue entry
        {"", "null"},
    };
    // An unknown or empty id reads as null here, whereas execute_recipe rejects an unknown one.
    for (const auto& c : cases) EXPECT_EQ(reply_text(h.invoke_ordered("get_recipe", {{"recipeId", c.id}})), c.reply);
}

TEST(ExecuteRecipe, PlaceholderRunWritesItsRow) {
    TempHome home;
    Harness h;
    // The execution id is given so that the result can be compared with it; leaving it out makes
    // the command generate one.
    json request = {{"recipeId", "default-transcription"}, {"input", json::array({location("a.mp3", 12.5)})},
                    {"executionId", "t-1"}};
    auto r = h.invoke_ordered("execute_recipe", {{"request", request}});
    ASSERT_TRUE(r) << r.error();
    // The copy with sorted keys serves lookups by field. The ordered reply in r is kept for the
    // text comparison of "data", where key order counts.
    json result = *r;
    EXPECT_EQ(result["success"], true);
    EXPECT_EQ(result["error"], nullptr);
    EXPECT_EQ(result["executionId"], "t-1");
    EXPECT_EQ(platform::dump_json((*r)["data"]),
              R"([{"start":0.0,"end":0.5,"word":"Hello","speaker":"SPK_0","confidence":0.95,"punctuation":"",)"
              R"("isFiller":false,"isCorrected":false,"tokenOrigin":"whisperx"},{"start":0.5,"end":1.0,"word":"world",)"
              R"("speaker":"SPK_0","confidence":0.92,"punctuation":".","isFiller":false,"isCorrected":false,)"
              R"("tokenOrigin":"whisperx"}])");
    // One opening line, two for each of the two steps and one closing line make six. The log
    // indexes used further down depend on this: 1 is the first step's start and 5 the closing
    // line.
    EXPECT_EQ(messages(result), (std::vector<std::string>{
                                    "Starting recipe execution: default-transcription",
                                    "Executing step 1/2: Audio to MP3 Converter",
                                    "Step completed successfully: Audio to MP3 Converter",
                                    "Executing step 2/2: WhisperX Transcription",
                                    "Step completed successfully: WhisperX Transcription",
                                    "Recipe execution completed successfully",
                                }));
    const auto& steps = result["stepResults"];
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[0]["stepId"], "audio-to-mp3");
    EXPECT_EQ(steps[0]["metadata"]["inputFileCount"], 1);
    EXPECT_EQ(steps[1]["metadata"]["wordCount"], 2);
    EXPECT_EQ(result["logs"][5]["data"]["totalSteps"], 2);
    EXPECT_EQ(result["logs"][1]["stepId"], "audio-to-mp3");
    // Lines about the run as a whole carry a null stepId; only lines about a step name it.
    EXPECT_EQ(result["logs"][0]["stepId"], nullptr);

    // the run's own row, named after the first file
    auto db = store_fixtures::open_current();
    // No WHERE is needed, since this run is the only one in the new home. The row's id is not part
    // of the checked result, so it is read from the table.
    auto st = *db.prepare("SELECT id FROM simple_zevuzoreduz");
    ASSERT_TRUE(st.step_row());
    std::string id = *st.text(0);
    EXPECT_EQ(stored(id, "filename"), "a.mp3");
    EXPECT_EQ(stored(id, "status"), "COMPLETED");
    EXPECT_EQ(stored(id, "duration"), "12.5");
    // The text is the words joined by a space. The second word's "." is held in its punctuation
    // field and does not appear here.
    EXPECT_EQ(stored(id, "full_text"), "Hello world");
    EXPECT_EQ(stored(id, "rendered_text"), "Hello world");
    // Compared byte for byte, so the stored words must keep the reply's key order. The step
    // results below are parsed first, so their key order is free.
    EXPECT_EQ(stored(id, "raw_json"), platform::dump_json((*r)["data"]));
    EXPECT_EQ(json::parse(stored(id, "step_results")), steps);
}

TEST(ExecuteRecipe, OutcomesByRequest) {
    TempHome home;
    Harness h;
    struct Case { const char* recipe; json input; std::string error; std::vector<std::string> messages; };
    const Case cases[] = {
        // input that is not a list fails inside the result
        {"default-transcription", json::object(),
         "Failed to parse input as AudioLocationArray: invalid type: map, expected a sequence",
         {"Starting recipe execution: default-transcription", "Executing step 1/2: Audio to MP3 Converter",
          "Recipe execution failed: Failed to parse input as AudioLocationArray: invalid type: map, expected a "
          "sequence"}},
        // an empty list: no row is created
        {"standard-transcription", json::array(), "No audio files provided",
         {"Starting recipe execution: standard-transcription", "Executing step 1/2: Audio to MP3 Converter",
          "Standard recipe execution failed: No audio files provided"}},
    };
    for (const auto& c : cases) {
        auto r = h.invoke("execute_recipe", {{"request", {{"recipeId", c.recipe}, {"input", c.input}}}});
        // A run that fails is still a successful invocation: the failure is told by success, error
        // and the last log line.
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ((*r)["success"], false);
        EXPECT_EQ((*r)["data"], nullptr);
        EXPECT_EQ((*r)["error"], c.error);
        EXPECT_EQ(messages(*r), c.messages);
        EXPECT_EQ((*r)["logs"].back()["level"], "error");
        // a generated execution id: "exec_", Unix seconds, "_", a UUID
        EXPECT_TRUE(std::regex_match((*r)["executionId"].get<std::string>(),
                                     std::regex("exec_[0-9]+_[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[0-9a-f]{4}-[0-9a-f]{12}")));
    }
    // Checked after both failures together, so the count of one further down can only come from
    // the successful run.
    EXPECT_EQ(transcript_rows(), 0);
    // a standard run closes with its own words
    auto ok = h.invoke("execute_recipe",
                       {{"request", {{"recipeId", "standard-transcription"}, {"input", json::array({location("b.trm")})}}}});
    // This location has no duration, so the run also shows that the field may be absent.
    ASSERT_TRUE(ok) << ok.error();
    EXPECT_EQ(messages(*ok).back(), "Standard recipe execution completed successfully");
    EXPECT_EQ(transcript_rows(), 1);
    // only an unknown recipe is a rejection
    EXPECT_EQ(reply_text(h.invoke_ordered("execute_recipe", {{"request", {{"recipeId", "nope"}, {"input", json::array()}}}})),
              "error: Unknown recipe: nope");
}

TEST(SavedRecipes, TableIsCreatedWithItsExactStatement) {
    TempHome home;
    Harness h;
    // The table comes into being through the command, so this call has to precede the look at the
    // schema.
    ASSERT_TRUE(h.invoke("list_saved_recipes"));
    auto db = *store::open_db();
    auto st = *db.prepare("SELECT sql FROM sqlite_master WHERE name = 'saved_recipes'");
    ASSERT_TRUE(st.step_row());
    // SQLite keeps the statement's text, dropping only "IF NOT EXISTS"
    EXPECT_EQ(*st.text(0),
              "CREATE TABLE saved_recipes (\n"
              "            id TEXT PRIMARY KEY,\n"
              "            name TEXT NOT NULL,\n"
              "            description TEXT,\n"
              "            rowsJson TEXT NOT NULL,\n"
              "            createdAt TEXT NOT NULL,\n"
              "            updatedAt TEXT NOT NULL\n"
              "        )");
}

TEST(SavedRecipes, SaveKeepsCreatedAtAndListsNewestFirst) {
    TempHome home;
    Harness h;
    // EXPECT is used because gtest's ASSERT macros return without a value and so cannot stand in a
    // lambda that returns json. A failed save yields a null value instead.
    auto save = [&](json input) {
        auto r = h.invoke_ordered("save_saved_recipe", {{"input", input}});
        EXPECT_TRUE(r) << r.error();
        return r ? json(*r) : json();
    };
    // an empty id asks for a new one
    json a = save({{"id", ""}, {"name", "A"}, {"rowsJson", "[]"}});
    EXPECT_TRUE(platform::is_uuid_v4(a["id"].get<std::string>())) << a;
    EXPECT_EQ(a["description"], nullptr);
    // A first save stamps both times with the same value, which gives the later save a baseline.
    EXPECT_EQ(a["createdAt"], a["updatedAt"]);
    json b = save({{"id", "b"}, {"name", "B"}, {"description", "second"}, {"rowsJson", R"([{"paletteKey":"x"}])"}});
    json c = save({{"name", "C"}, {"rowsJson", "[]"}});

    // saving again under the same id replaces the content and moves only updatedAt
    json a2 = save({{"id", a["id"]}, {"name", "A2"}, {"description", "new"}, {"rowsJson", "[1]"}});
    EXPECT_EQ(a2["id"], a["id"]);
    EXPECT_EQ(a2["createdAt"], a["createdAt"]);
    // The times are compared as text and strictly, so two saves stamped with an equal time would
    // fail here.
    EXPECT_GT(a2["updatedAt"].get<std::string>(), a["updatedAt"].get<std::string>());
    EXPECT_EQ(a2["name"], "A2");
    EXPECT_EQ(a2["rowsJson"], "[1]");

    auto list = h.invoke_ordered("list_saved_recipes");
    ASSERT_TRUE(list) << list.error();
    std::vector<std::string> names;
    for (const auto& s : *list) names.push_back(s["name"]);
    // The order follows updatedAt, not creation: A was saved first but changed last, so it leads,
    // followed by C and then B.
    EXPECT_EQ(names, (std::vector<std::string>{"A2", "C", "B"}));
    // A list entry leaves out rowsJson and createdAt; the full record comes only from
    // get_saved_recipe.
    EXPECT_EQ(platform::dump_json((*list)[2]),
              R"({"id":"b","name":"B","description":"second","updatedAt":)" + platform::dump_json(b["updatedAt"]) + "}");

    // rowsJson travels as a string and is not parsed, hence the escaped quotes around paletteKey.
    EXPECT_EQ(reply_text(h.invoke_ordered("get_saved_recipe", {{"id", "b"}})),
              R"({"id":"b","name":"B","description":"second","rowsJson":"[{\"paletteKey\":\"x\"}]","createdAt":)" +
                  platform::dump_json(b["createdAt"]) + R"(,"updatedAt":)" + platform::dump_json(b["updatedAt"]) + "}");
    (void)c;
}

TEST(SavedRecipes, ReadsAndDeletes) {
    TempHome home;
    Harness h;
    ASSERT_TRUE(h.invoke("save_saved_recipe", {{"input", {{"id", "r1"}, {"name", "R"}, {"rowsJson", "[]"}}}}));
    struct Case { const char* command; const char* id; std::string reply; };
    // The cases share one store and run in order: the last read finds nothing only because the
    // case before it deleted r1.
    const Case cases[] = {
        {"get_saved_recipe", "missing", "null"},   // an unknown id reads as null
        {"delete_saved_recipe", "missing", "null"},// deleting an unknown id is no failure
        {"delete_saved_recipe", "r1", "null"},
        {"get_saved_recipe", "r1", "null"},        // gone after its deletion
    };
    for (const auto& c : cases) EXPECT_EQ(reply_text(h.invoke_ordered(c.command, {{"id", c.id}})), c.reply) << c.id;
    EXPECT_EQ(reply_text(h.invoke_ordered("list_saved_recipes")), "[]");
}
