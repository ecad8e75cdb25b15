#include "store/usage_ledger.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <vector>

#include "platform/json.hpp"
#include "platform/time.hpp"
#include "store/db.hpp"
#include "store/schema.hpp"

namespace store {
namespace {
using Row = platform::ordered_json;

// The rows of a stored ledger; a missing, blank or unreadable one is empty, as the interface
// always read it. Rows keep their members' order, so the stored text keeps its form.
std::vector<Row> stored_rows(const std::optional<std::string>& text) {
    if (!text) return {};
    auto parsed = Row::parse(*text, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_array()) return {};
    return {parsed.begin(), parsed.end()};
}

// The row's "createdAt" as a time (see `platform::iso8601_millis`), 0 when it has none that reads:
// the order in which the ledger lists its rows.
double time_ms(const Row& row) {
    auto it = row.find("createdAt");
    if (it == row.end() || !it->is_string()) return 0;
    return platform::iso8601_millis(it->get_ref<const std::string&>()).value_or(0);
}

std::vector<Row> merge_rows(std::vector<Row> rows) {
    std::vector<Row> merged;
    std::map<std::string, std::size_t> place;
    for (auto& row : rows) {
        if (!row.is_object()) continue;
        auto key = row.find("idempotencyKey");
        if (key == row.end() || !key->is_string() || key->get_ref<const std::string&>().empty()) continue;
        auto [it, added] = place.try_emplace(key->get<std::string>(), merged.size());
        if (added) merged.push_back(std::move(row));
        else merged[it->second] = std::move(row);
    }
    std::stable_sort(merged.begin(), merged.end(), [](const Row& a, const Row& b) { return time_ms(a) < time_ms(b); });
    return merged;
}

double amount(const Row& row, const char* key) {
    auto it = row.find(key);
    return it != row.end() && it->is_number() ? it->get<double>() : 0;
}

std::optional<double> positive(double v) { return v > 0 ? std::optional<double>(v) : std::nullopt; }

// A whole amount is written as an integer, as the interface's JSON writer does.
Row number_json(double v) {
    if (std::isfinite(v) && v == std::trunc(v) && std::fabs(v) < 9007199254740992.0)
        return Row(static_cast<std::int64_t>(v));
    return Row(v);
}

std::string stage_of(const Row& row) {
    auto stage = row.find("usageStage");
    if (stage != row.end() && stage->is_string() && !stage->get_ref<const std::string&>().empty())
        return stage->get<std::string>();
    auto kind = row.find("kind");
    const std::string k = kind != row.end() && kind->is_string() ? kind->get<std::string>() : "";
    if (k == "ASR" || k == "IMAGE_OR_AUDIO_MODEL") return "audio-to-text";
    if (k == "LLM_COMPLETION") return "text-to-text";
    if (k == "LLM_EMBEDDING") return "embedding";
    return "other";
}

// The totals of the rows; the caller fills in the rows' text.
UsageLedger roll_up(const std::vector<Row>& rows) {
    double cost = 0, input = 0, output = 0;
    std::optional<std::string> last;
    double last_ms = 0;
    Row by_stage = Row::object();
    for (const auto& row : rows) {
        const double c = amount(row, "costUsd");
        cost += c;
        input += amount(row, "inputTokens");
        output += amount(row, "outputTokens");
        // the latest by time, as the rows are ordered, not by text: offsets and fractions make the
        // text's order a different one
        auto created = row.find("createdAt");
        if (created != row.end() && created->is_string() && (!last || time_ms(row) >= last_ms)) {
            last = created->get<std::string>();
            last_ms = time_ms(row);
        }
        const std::string stage = stage_of(row);
        by_stage[stage] = (by_stage.contains(stage) ? by_stage[stage].get<double>() : 0.0) + c;
    }
    const auto stage_cost = [&](const char* stage) { return by_stage.contains(stage) ? by_stage[stage].get<double>() : 0.0; };
    const auto tokens = [](double v) -> std::optional<std::int32_t> {
        if (!(v > 0)) return std::nullopt;
        return static_cast<std::int32_t>(std::min(std::round(v), double(std::numeric_limits<std::int32_t>::max())));
    };
    UsageLedger totals{"", positive(cost), tokens(input), tokens(output), last,
                       positive(stage_cost("audio-to-text")), positive(stage_cost("text-to-text")), std::nullopt};
    if (!by_stage.empty()) {
        for (auto& [stage, value] : by_stage.items()) value = number_json(value.get<double>());
        totals.cost_by_stage_json = platform::dump_json(by_stage);
    }
    return totals;
}
}  // namespace

Result<AppendedUsageLedger> append_transcript_usage_events(const std::string& id, const std::string& events_json) {
    auto incoming = platform::parse_json(events_json);
    if (!incoming) return fail("Invalid usage events: " + incoming.error());
    if (!incoming->is_array()) return fail("Invalid usage events: " + platform::invalid_type(*incoming, "a sequence"));
    auto added = Row::parse(events_json);
    Db db = TRY(open_db());
    TRY_STATUS(ensure_zevuzoreduz_table(db));
    // The read and the write hold the write lock together: another writer's rows cannot land
    // between them and be overwritten.
    auto tx = TRY(db.begin_immediate());
    std::vector<Row> rows;
    {
        auto st = TRY(db.prepare("SELECT usage_events FROM simple_zevuzoreduz WHERE id = ?1"));
        TRY_STATUS(st.bind(1, id));
        if (!TRY(st.step())) return fail("Transcript not found: " + id);
        rows = stored_rows(TRY(st.opt_text(0)));
    }
    for (auto& row : added) rows.push_back(std::move(row));
    rows = merge_rows(std::move(rows));
    AppendedUsageLedger appended{static_cast<std::int64_t>(rows.size()), roll_up(rows)};
    Row list = Row::array();
    for (auto& row : rows) list.push_back(std::move(row));
    appended.ledger.usage_events = platform::dump_json(list);
    TRY_STATUS(write_usage_ledger(db, id, appended.ledger));
    TRY_STATUS(tx.commit());
    return appended;
}
}  // namespace store
