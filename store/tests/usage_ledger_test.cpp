/*
 * Appends usage rows to a transcript's ledger, directly or by command name through the Harness,
 * then checks the reply's totals against what the columns hold. Each test makes a TempHome before
 * touching the store and inserts its transcript before appending to it. Where key order and number
 * form matter, the reply comes from invoke_ordered and is compared as exact JSON text. Columns are
 * read back as text, with "NULL" standing for an unset one.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <fmt/format.h>
#include <functional>
#include <thread>
#include <vector>

#include "platform/locale.hpp"
#include "store/tests/fixtures.hpp"
#include "store/usage_ledger.hpp"
#include "tests/support/harness.hpp"
#include "tests/support/locales.hpp"

using platform::json;
using namespace store_fixtures;
using testing_support::Harness;
using testing_support::TempHome;

namespace {
// The key carries both writer and n, so rows of different writers never merge: asr_row(3, "w1")
// has the key asr:t:w1:3 and second 03. The cost 0.25 is exact in binary, so sums can be compared
// as text.
std::string asr_row(int n, const std::string& writer = "a") {
    return fmt::format(R"({{"idempotencyKey":"asr:t:{}:{}","kind":"ASR","createdAt":"2026-01-01T00:00:{:02}.000Z","costUsd":0.25,"writer":"{}"}})",
                       writer, n, n % 60, writer);
}
}  // namespace

// Six writers with five keys each give 30 rows and 30 * 0.25 = 7.5. An append that read the array
// before another's write landed would drop rows and show up in all three checks.
TEST(UsageLedger, WritersAppendingAtOnceKeepEveryRow) {
    TempHome home;
    insert_transcript("t");
    std::vector<std::thread> writers;
    for (int w = 0; w < 6; ++w) {
        // w is captured by value because the loop changes it while earlier threads still run.
        writers.emplace_back([w] {
            for (int n = 0; n < 5; ++n) {
                auto r = store::append_transcript_usage_events("t", "[" + asr_row(n, "w" + std::to_string(w)) + "]");
                EXPECT_TRUE(r) << r.error();
            }
        });
    }
    for (auto& t : writers) t.join();
    auto rows = json::parse(stored("t", "usage_events"));
    EXPECT_EQ(rows.size(), 30u);
    EXPECT_EQ(stored("t", "total_ai_cost_usd"), "7.5");
    EXPECT_EQ(stored("t", "cost_by_stage_json"), R"({"audio-to-text":7.5})");
}

TEST(UsageLedger, MergesByKeyInTimeOrderAndKeepsTheStoredForm) {
    TempHome home;
    Harness h;
    insert_transcript("t");
    // an unreadable stored ledger counts as empty
    set_raw("t", "usage_events", "'{not json'");
    // Only the first two rows count: an empty key and a missing key are both dropped, hence
    // eventCount 2 and 0.1 + 2 = 2.1 in the reply.
    const std::string first =
        R"([{"idempotencyKey":"a","kind":"ASR","createdAt":"2026-01-01T00:00:01Z","costUsd":0.1,"inputTokens":3},)"
        R"({"idempotencyKey":"b","kind":"LLM_COMPLETION","createdAt":"2026-01-01T00:00:02Z","costUsd":2,"outputTokens":5},)"
        R"({"idempotencyKey":""},{"kind":"ASR"}])";
    auto reply = h.invoke_ordered("append_transcript_usage_events", {{"id", "t"}, {"eventsJson", first}});
    ASSERT_TRUE(reply) << reply.error();
    // The same cost appears as 2.0 in totalLlmCostUsd but as 2 inside costByStageJson, so whole
    // numbers are written differently in the two places.
    EXPECT_EQ(platform::dump_json(*reply),
              R"({"eventCount":2,"totalAiCostUsd":2.1,"totalInputTokens":3,"totalOutputTokens":5,)"
              R"("lastAiUsageAt":"2026-01-01T00:00:02Z","totalAsrCostUsd":0.1,"totalLlmCostUsd":2.0,)"
              R"("costByStageJson":"{\"audio-to-text\":0.1,\"text-to-text\":2}"})");
    // a row with a key already there replaces it and moves to its own time; members keep their order
    const std::string second = R"([{"kind":"ASR","idempotencyKey":"a","createdAt":"2026-01-01T01:00:00+00:30","costUsd":0.5}])";
    // 01:00:00+00:30 is 00:30:00Z, later than b's 00:00:02Z, so the replaced row goes behind b.
    // Its createdAt is stored as sent, offset included.
    ASSERT_TRUE(h.invoke("append_transcript_usage_events", {{"id", "t"}, {"eventsJson", second}}));
    EXPECT_EQ(stored("t", "usage_events"),
              R"([{"idempotencyKey":"b","kind":"LLM_COMPLETION","createdAt":"2026-01-01T00:00:02Z","costUsd":2,"outputTokens":5},)"
              R"({"kind":"ASR","idempotencyKey":"a","createdAt":"2026-01-01T01:00:00+00:30","costUsd":0.5}])");
    // Totals are worked out anew from the merged rows: the old version of a held the only
    // inputTokens, so replacing it takes the total back to NULL.
    EXPECT_EQ(stored("t", "total_input_tokens"), "NULL");
    EXPECT_EQ(stored("t", "last_ai_usage_at"), "2026-01-01T01:00:00+00:30");
}

TEST(UsageLedger, RefusesWhatItCannotAppendAndWritesNothing) {
    TempHome home;
    Harness h;
    insert_transcript("t");
    struct Case { const char* id; const char* events; const char* error; };
    // The id "nobody" comes with a valid empty array, so only the missing transcript can cause its
    // error.
    const Case cases[] = {
        {"t", "{\"idempotencyKey\":\"a\"}", "error: Invalid usage events: invalid type: map, expected a sequence"},
        {"t", "[1,", "error: Invalid usage events: EOF while parsing a value at line 1 column 3"},
        {"nobody", "[]", "error: Transcript not found: nobody"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(outcome(h.invoke("append_transcript_usage_events", {{"id", c.id}, {"eventsJson", c.events}})), c.error)
            << c.events;
    EXPECT_EQ(stored("t", "usage_events"), "NULL");
}

TEST(UsageLedger, CostsThatAreAllMissingLeaveTheStagesAtZeroAndTheTotalNull) {
    TempHome home;
    Harness h;
    insert_transcript("t");
    // With no rows even costByStageJson is null, unlike below, where rows without a usable cost
    // still name their stages.
    auto empty = h.invoke_ordered("append_transcript_usage_events", {{"id", "t"}, {"eventsJson", "[]"}});
    ASSERT_TRUE(empty) << empty.error();
    EXPECT_EQ(platform::dump_json(*empty),
              R"({"eventCount":0,"totalAiCostUsd":null,"totalInputTokens":null,"totalOutputTokens":null,)"
              R"("lastAiUsageAt":null,"totalAsrCostUsd":null,"totalLlmCostUsd":null,"costByStageJson":null})");
    // A null cost and a text cost both count as missing. A kind of OTHER lands in the stage
    // "other".
    const std::string rows = R"([{"idempotencyKey":"a","kind":"ASR","costUsd":null,"createdAt":"2026-01-02"},)"
                             R"({"idempotencyKey":"b","kind":"OTHER","costUsd":"x","createdAt":"2026-01-03"}])";
    auto reply = h.invoke_ordered("append_transcript_usage_events", {{"id", "t"}, {"eventsJson", rows}});
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ(platform::dump_json(*reply),
              R"({"eventCount":2,"totalAiCostUsd":null,"totalInputTokens":null,"totalOutputTokens":null,)"
              R"("lastAiUsageAt":"2026-01-03","totalAsrCostUsd":null,"totalLlmCostUsd":null,)"
              R"("costByStageJson":"{\"audio-to-text\":0,\"other\":0}"})");
}

TEST(UsageLedger, TheLastUsageIsTheLatestByTimeNotByText) {
    TempHome home;
    Harness h;
    insert_transcript("t");
    // by text the row at 01:00+02:00 (23:00 the day before) comes last; by time the one at 00:30Z
    const std::string rows = R"([{"idempotencyKey":"a","kind":"ASR","createdAt":"2026-01-01T00:30:00Z","costUsd":1},)"
                             R"({"idempotencyKey":"b","kind":"ASR","createdAt":"2026-01-01T01:00:00+02:00","costUsd":1},)"
                             R"({"idempotencyKey":"c","kind":"ASR","createdAt":"not a time","costUsd":1}])";
    // Row c has a createdAt that is no time at all; it is accepted, but cannot become the last
    // usage.
    auto reply = h.invoke("append_transcript_usage_events", {{"id", "t"}, {"eventsJson", rows}});
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ((*reply)["lastAiUsageAt"], "2026-01-01T00:30:00Z");
    EXPECT_EQ(stored("t", "last_ai_usage_at"), "2026-01-01T00:30:00Z");
}

// Under a comma-decimal locale, set as the window sets it or whole (as a library might), the
// seconds' fractions still order the rows.
TEST(UsageLedger, FractionsOfSecondsOrderTheRowsInAnyLocale) {
    TempHome home;
    Harness h;
    testing_support::CompiledLocales locales({"de_DE.UTF-8"});
    ASSERT_TRUE(locales.ok());
    // LC_ALL outranks the other locale variables, so the environment the tests run in cannot
    // choose a different locale.
    testing_support::ScopedEnv language("LC_ALL", "de_DE.UTF-8");
    struct Case { const char* why; std::function<void()> set_locale; };
    const Case cases[] = {
        {"as the window sets it", [] { platform::use_desktop_locale(); }},
        {"numbers too", [] { std::setlocale(LC_ALL, "de_DE.UTF-8"); }},
    };
    for (const auto& c : cases) {
        // A separate transcript for each case keeps the first case's rows out of the second's
        // ledger.
        const std::string id = std::string("t-") + c.why;
        insert_transcript(id);
        c.set_locale();
        // Passing nullptr only asks for the current locale. A failed setlocale leaves the old one
        // in place, and the case would then pass without testing anything.
        ASSERT_STREQ(std::setlocale(LC_CTYPE, nullptr), "de_DE.UTF-8") << c.why;
        // Both rows share second 05 and the later one is sent first, so only a correctly read
        // fraction puts "early" in front.
        const std::string rows = R"([{"idempotencyKey":"late","kind":"ASR","createdAt":"2026-01-01T00:00:05.900Z","costUsd":1},)"
                                 R"({"idempotencyKey":"early","kind":"ASR","createdAt":"2026-01-01T00:00:05.100Z","costUsd":1}])";
        auto reply = h.invoke("append_transcript_usage_events", {{"id", id}, {"eventsJson", rows}});
        // The locale belongs to the whole process, so it is reset before the checks that can leave
        // the test early.
        std::setlocale(LC_ALL, "C");
        ASSERT_TRUE(reply) << reply.error();
        EXPECT_EQ((*reply)["lastAiUsageAt"], "2026-01-01T00:00:05.900Z") << c.why;
        auto stored_rows = json::parse(stored(id, "usage_events"));
        ASSERT_EQ(stored_rows.size(), 2u);
        EXPECT_EQ(stored_rows[0]["idempotencyKey"], "early") << c.why;
    }
    platform::use_desktop_locale();
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C") << "the window's numbers are read and written as in C";
}
