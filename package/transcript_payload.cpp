/*
 * Turns a transcript payload into pretty JSON and back, and holds it to size bounds.
 * payload_json() builds the ordered document both writers work from: transcript_payload_to_json()
 * prints it unchecked, while transcript_json_within_bounds() checks the words, the value cost and
 * the bytes. The reader lists the same members a second time in a static record table, so a new
 * member has to be added in both places. unfit_word() is shared by the bounded writer and the
 * reader, which keeps them agreed on what a word may be.
 */
#include "package/transcript_payload.hpp"

#include <fmt/format.h>

#include "package/stored_records.hpp"
#include "platform/json_record.hpp"

namespace tavik_document {
using platform::JsonReader;
using platform::ordered_json;
using platform::or_null;
using Payload = TavikPackageTranscriptPayload;

namespace {
// An object inside a value arrives with json's sorted keys, and the conversion to ordered_json
// keeps that order, while the payload's own members stand in the order payload_json() inserts
// them.
ordered_json values_json(const std::vector<json>& values) {
    ordered_json out = ordered_json::array();
    for (const auto& v : values) out.push_back(ordered_json(v));
    return out;
}

// Keeps an absent list apart from an empty one: nullopt becomes null, while an engaged empty
// vector goes through write and becomes [].
template <class T, class Write>
ordered_json optional_json(const std::optional<T>& value, Write write) {
    return value ? write(*value) : ordered_json(nullptr);
}

ordered_json chunks_json(const std::vector<store::AudioChunkInsert>& chunks) {
    ordered_json out = ordered_json::array();
    for (const auto& c : chunks) out.push_back(store::audio_chunk_insert_table().to_json(c));
    return out;
}

Result<json> read_value(JsonReader& r) { return r.value(); }

// A word of the list, refused as soon as it is read when a package could not carry it.
Result<json> read_word(JsonReader& r) {
    // The type is looked at before the value is parsed, so an entry of the wrong kind is refused
    // without building it.
    if (r.next() != JsonReader::Next::Map) return fail(r.wrong_type("a word object"));
    json word = TRY(r.value());
    if (auto why = unfit_word(word)) return fail(r.fault(*why));
    return word;
}

// The order of these assignments is the order of the members in the text, since ordered_json keeps
// insertion order. It matches the field list of the reader, whose order also decides the
// positional form.
ordered_json payload_json(const Payload& p) {
    ordered_json out;
    out["version"] = p.version;
    out["audioPath"] = p.audioPath;
    out["words"] = values_json(p.words);
    out["paragraphs"] = values_json(p.paragraphs);
    out["caseMetadata"] = or_null(p.caseMetadata);
    out["scheduledStartAt"] = or_null(p.scheduledStartAt);
    out["duration"] = or_null(p.duration);
    out["selectionHistory"] = optional_json(p.selectionHistory, values_json);
    out["checkpoints"] = optional_json(p.checkpoints, values_json);
    out["stepResults"] = optional_json(p.stepResults, values_json);
    out["recipeId"] = or_null(p.recipeId);
    out["recipeExecution"] = or_null(p.recipeExecution);
    out["status"] = or_null(p.status);
    out["reviewerStatus"] = or_null(p.reviewerStatus);
    out["progressPercent"] = or_null(p.progressPercent);
    out["channelFiles"] = or_null(p.channelFiles);
    out["channelConfig"] = or_null(p.channelConfig);
    out["activityAnalysis"] = or_null(p.activityAnalysis);
    out["audioChunks"] = optional_json(p.audioChunks, chunks_json);
    out["waveformPeaks"] = optional_json(p.waveformPeaks, analysis::peaks_dto_json);
    out["channelPeaks"] = or_null(p.channelPeaks);
    out["notesJson"] = or_null(p.notesJson);
    out["overtalkRegions"] = or_null(p.overtalkRegions);
    out["editHistory"] = or_null(p.editHistory);
    out["updatedAt"] = or_null(p.updatedAt);
    if (p.caseTitle) out["caseTitle"] = *p.caseTitle;
    if (p.caseDetails) out["caseDetails"] = *p.caseDetails;
    return out;
}
}  // namespace

std::string transcript_payload_to_json(const Payload& p) { return platform::dump_json_pretty(payload_json(p)); }

std::optional<std::string> unfit_word(const json& word) {
    if (!word.is_object()) return std::string("a word is not an object");
    auto text = word.find("word");
    // The size is in bytes, not characters: 2048 letters of two UTF-8 bytes each just fit, and one
    // more does not. An object without "word", or with a "word" that is no string, passes.
    if (text != word.end() && text->is_string() && text->get_ref<const std::string&>().size() > kMaxWordTextBytes)
        return fmt::format("a word's text is longer than {} bytes", kMaxWordTextBytes);
    return std::nullopt;
}

Result<std::string> transcript_json_within_bounds(const Payload& p) {
    constexpr const char* kTooLarge = "The transcript is too large for its package";
    // Stops at the first word that does not fit and names it counting from one, so index 1 of two
    // words reads as word 2 of 2.
    for (size_t i = 0; i < p.words.size(); ++i)
        if (auto why = unfit_word(p.words[i]))
            return fail(fmt::format("The transcript cannot be written into its package: word {} of {}: {}. The package was left as it was.",
                                    i + 1, p.words.size(), *why));
    const ordered_json out = payload_json(p);
    // Values are weighed on the built document before it is printed, so a payload with too many is
    // refused without producing its text; the byte count is known only after printing. A payload
    // exactly at a bound passes.
    if (const size_t values = platform::json_value_cost(out); values > kMaxTranscriptJsonValues)
        return fail(fmt::format("{}: its {} words and history hold {} values, more than the {} a package may hold. The package was "
                                "left as it was.",
                                kTooLarge, p.words.size(), values, kMaxTranscriptJsonValues));
    std::string text = platform::dump_json_pretty(out);
    if (text.size() > kMaxTranscriptJsonBytes)
        return fail(fmt::format("{}: its {} words and history take {} bytes, more than the {} a package may hold. The package was "
                                "left as it was.",
                                kTooLarge, p.words.size(), text.size(), kMaxTranscriptJsonBytes));
    return text;
}

Result<Payload> transcript_payload_from_json(std::string_view text) {
    using platform::field;
    using platform::optional_of;
    // These tables are static, so they are built on the first call and shared by later ones, and
    // the lambda below can use record without capturing it.
    static const auto opt_string = optional_of(platform::read_json_string);
    static const auto opt_f64 = optional_of(platform::read_json_f64);
    static const auto opt_list = optional_of(platform::read_json_list);
    static const auto opt_value = optional_of(read_value);
    // A member missing from the text keeps the struct's default, and the optional_of() fields also
    // read null as absent. Words go through read_word() and so must be fitting objects, while
    // paragraphs takes its entries without that check.
    static const platform::JsonRecord<Payload> record(
        "TavikPackageTranscriptPayload",
        {
            field("version", &Payload::version, platform::read_json_i32),
            field("audioPath", &Payload::audioPath, platform::read_json_string),
            field("words", &Payload::words, platform::list_of(read_word)),
            field("paragraphs", &Payload::paragraphs, platform::read_json_list),
            field("caseMetadata", &Payload::caseMetadata, opt_value),
            field("scheduledStartAt", &Payload::scheduledStartAt, opt_string),
            field("duration", &Payload::duration, opt_f64),
            field("selectionHistory", &Payload::selectionHistory, opt_list),
            field("checkpoints", &Payload::checkpoints, opt_list),
            field("stepResults", &Payload::stepResults, opt_list),
            field("recipeId", &Payload::recipeId, opt_string),
            field("recipeExecution", &Payload::recipeExecution, opt_value),
            field("status", &Payload::status, opt_string),
            field("reviewerStatus", &Payload::reviewerStatus, opt_string),
            field("progressPercent", &Payload::progressPercent, opt_f64),
            field("channelFiles", &Payload::channelFiles, opt_value),
            field("channelConfig", &Payload::channelConfig, opt_value),
            field("activityAnalysis", &Payload::activityAnalysis, opt_value),
            field("audioChunks", &Payload::audioChunks,
                  optional_of(platform::list_of(read_audio_chunk_insert))),
            field("waveformPeaks", &Payload::waveformPeaks, optional_of(read_waveform_peaks)),
            field("channelPeaks", &Payload::channelPeaks, opt_value),
            field("notesJson", &Payload::notesJson, opt_value),
            field("overtalkRegions", &Payload::overtalkRegions, opt_value),
            field("editHistory", &Payload::editHistory, opt_value),
            field("updatedAt", &Payload::updatedAt, opt_string),
            field("caseTitle", &Payload::caseTitle, opt_string),
            field("caseDetails", &Payload::caseDetails, opt_string),
        });
    // Passes on the same value bound the writer checks; the length of the text is left to the
    // caller.
    return platform::read_json_text(text, [](JsonReader& r) { return record.read(r); }, kMaxTranscriptJsonValues);
}
}  // namespace tavik_document
