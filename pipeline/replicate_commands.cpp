/*
 * Makes the speech and language-model functions callable by command name. Each handler takes its
 * arguments out of the call by key, hands them on and answers with the result, while a failure
 * from below passes through unchanged. The command names and keys are the contract with the
 * callers, so renaming one here breaks them.
 */
#include "pipeline/commands.hpp"
#include "pipeline/replicate_client.hpp"
#include "pipeline/replicate_llm.hpp"

namespace pipeline {
using commands::Reply;

namespace {
Result<Reply> upload(const commands::Call& call) { return Reply(TRY(upload_file_to_replicate(call.args.str("filePath")))); }

Result<Reply> create_prediction(const commands::Call& call) {
    const auto& a = call.args;
    // The values are matched by position, so they must follow the field order of
    // PredictionRequest. The last four are all plain strings: swapping two of them would still
    // compile.
    PredictionRequest r{a.str("audioUrl"), a.opt_str("webhookUrl"), a.str("modelVersion"),
                        a.str("apiToken"),  a.str("hfToken"),       a.str("prompt")};
    return create_replicate_prediction(r);
}

Result<Reply> get_prediction(const commands::Call& call) {
    return get_replicate_prediction(call.args.str("predictionId"));
}

Result<Reply> run_llm(const commands::Call& call) {
    const auto& a = call.args;
    return run_replicate_llm(a.str("systemPrompt"), a.str("userText"), a.opt_str("modelVersion"));
}

Result<Reply> config_status(const commands::Call&) {
    auto s = TRY(replicate_config_status());
    Reply reply;
    reply["configured"] = s.configured;
    reply["hfConfigured"] = s.hf_configured;
    reply["source"] = s.source;
    return reply;
}
}  // namespace

void register_replicate_commands(commands::HandlerTable& table) {
    table.add("upload_file_to_replicate", upload);
    table.add("create_replicate_prediction", create_prediction);
    table.add("get_replicate_prediction", get_prediction);
    table.add("run_replicate_llm", run_llm);
    table.add("get_replicate_config_status", config_status);
}
}  // namespace pipeline
