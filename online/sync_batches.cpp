/*
 * Cuts sync records into bounded batches, posts one batch body per call and folds the service's
 * answers into one summary. The functions share no state: the caller plans first, posts the
 * batches in turn and hands the collected answers to the merge, where their order decides which
 * billing member survives.
 */
#include "online/sync_batches.hpp"

#include <fmt/format.h>

#include <limits>

#include "online/merrow_request.hpp"
#include "platform/log_tags.hpp"

namespace online {
namespace {
using platform::json;
namespace log = platform::log;

// An `accepted` count: a JSON integer without fraction or exponent that fits 64 unsigned bits.
std::optional<std::uint64_t> count_of(const json& value) {
    if (value.is_number_unsigned()) return value.get<std::uint64_t>();
    // Catches a non-negative count held in signed form; -1 and 5.0 both end as none.
    if (value.is_number_integer() && value.get<std::int64_t>() >= 0) return value.get<std::uint64_t>();
    return std::nullopt;
}
}  // namespace

std::vector<SyncBatch> chunk_zevuzoreduz_for_sync(std::vector<json> records, size_t byte_limit, size_t item_limit) {
    std::vector<SyncBatch> plan;
    SyncBatch current;
    size_t estimated = 2;  // the array's brackets
    for (json& record : records) {
        const size_t size = platform::dump_json(record).size();
        // The emptiness test comes first, so an oversized record still gets a batch and no empty
        // batch is planned. With a limit of 10 bytes and records of 3 bytes each, two fit (2 + 3 +
        // 1 + 3 = 9); the third would make 13 and opens the next batch.
        if (!current.empty() && (current.size() >= item_limit || estimated + size + 1 > byte_limit)) {
            plan.push_back(std::move(current));
            current.clear();
            estimated = 2;
        }
        estimated += size + (current.empty() ? 0 : 1);
        current.push_back(std::move(record));
    }
    if (!current.empty()) plan.push_back(std::move(current));
    return plan;
}

namespace {
constexpr std::chrono::milliseconds kSyncBatchTimeLimit{300000};
}  // namespace

Result<json> merrow_post_sync_batch(const std::string& base, const std::string& key, const json& body) {
    // The writer that measured the records; it cannot fail (every text read from the store is UTF-8).
    std::string text = platform::dump_json(body);
    const auto records = body.find("zevuzoreduz");
    const size_t count = records != body.end() && records->is_array() ? records->size() : 0;
    log::info(log::tags::kSync, fmt::format("push batch payload bytes={} transcripts={}", text.size(), count));

    // Takes over the text, so its size has to be logged before this.
    platform::http::Request request = merrow_keyed("POST", base + "/api/v1/sync/batch", key, std::move(text));
    request.total_limit = kSyncBatchTimeLimit;  // up to 8 MiB go up first
    platform::http::Response response = TRY(merrow_exchange(std::move(request)));
    // Tested ahead of the keyed answer rules, so that a 404 becomes a successful result carrying
    // `skipped`.
    if (response.status == 404)
        return json{{"ok", false}, {"reason", "push_endpoint_not_found"}, {"skipped", true}, {"status", 404}};
    return merrow_keyed_answer(response, key);
}

json merge_sync_batch_responses(const std::vector<json>& answers) {
    if (answers.size() == 1) return answers.front();
    json accepted = json::object();
    json errors = json::array();
    std::optional<json> billing;
    for (const json& answer : answers) {
        // An answer that is no object adds nothing to the sums but still counts in `batchCount`.
        if (!answer.is_object()) continue;
        if (auto a = answer.find("accepted"); a != answer.end() && a->is_object()) {
            for (const auto& [kind, value] : a->items()) {
                auto n = count_of(value);
                if (!n) continue;
                json& sum = accepted[kind];
                // A kind met for the first time is null and starts at 0: 40 in one answer and 7 in
                // the next give 47.
                sum = (sum.is_null() ? std::uint64_t{0} : sum.get<std::uint64_t>()) + *n;
            }
        }
        if (auto e = answer.find("errors"); e != answer.end() && e->is_array())
            for (const json& entry : *e) errors.push_back(entry);
        // Billing is replaced, not summed: the last answer that has it wins.
        if (auto b = answer.find("billing"); b != answer.end()) billing = *b;
    }
    json summary = {{"accepted", std::move(accepted)}, {"batchCount", answers.size()}, {"errors", std::move(errors)}};
    if (billing) summary["billing"] = std::move(*billing);
    return summary;
}
}  // namespace online
