#pragma once
// The canonical transcript a package carries as "transcript.json": the record, its pretty JSON
// text (25 keys in declared order, absent members as null, then the case
// title and plain-text case details when present) and the reader that takes such a text
// back, in the object form written here or in the positional form.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/waveform_peaks.hpp"
#include "commands/record.hpp"
#include "store/audio_chunks.hpp"
#include "platform/json.hpp"

namespace tavik_document {
using platform::json;

// Members that hold a JSON value never hold a JSON null: null is an absent member.
struct TavikPackageTranscriptPayload {
    std::int32_t version = 0;
    std::string audioPath;
    std::vector<json> words;
    std::vector<json> paragraphs;
    std::optional<json> caseMetadata;
    std::optional<std::string> scheduledStartAt;
    std::optional<double> duration;
    std::optional<std::vector<json>> selectionHistory;
    std::optional<std::vector<json>> checkpoints;
    std::optional<std::vector<json>> stepResults;
    std::optional<std::string> recipeId;
    std::optional<json> recipeExecution;
    std::optional<std::string> status;
    std::optional<std::string> reviewerStatus;
    std::optional<double> progressPercent;
    std::optional<json> channelFiles;
    std::optional<json> channelConfig;
    std::optional<json> activityAnalysis;
    std::optional<std::vector<store::AudioChunkInsert>> audioChunks;
    std::optional<analysis::WaveformPeaksDto> waveformPeaks;
    std::optional<json> channelPeaks;
    std::optional<json> notesJson;
    std::optional<json> overtalkRegions;
    std::optional<json> editHistory;
    std::optional<std::string> updatedAt;
    // Written only when present, after the others, so readers that know only the members above
    // read the file as before: the case title, and case details typed as plain text (no JSON).
    std::optional<std::string> caseTitle;
    std::optional<std::string> caseDetails;
};

// The bytes of "transcript.json". Writing cannot fail: invalid UTF-8 in a text is replaced.
std::string transcript_payload_to_json(const TavikPackageTranscriptPayload& payload);

// The bounds of one "transcript.json", held by its reader and checked by the writer before a
// package is replaced, so the app never writes a package it refuses to open. Its bytes, declared
// or inflated: a 300,000-word hearing takes about 40 MB. Its values, weighed by their cost (a word
// of ten members is about 46), since parsed values cost many times their text: a text of small
// values or empty objects cannot make the parse take gigabytes. One word's text: a word is a few
// letters, and a package of a few kilobytes must not hold a text that every later sync copies.
inline constexpr std::uint64_t kMaxTranscriptJsonBytes = 64ull << 20;
inline constexpr size_t kMaxTranscriptJsonValues = 24'000'000;
inline constexpr size_t kMaxWordTextBytes = 4096;

// Why a package could not carry this word: it is no object, or its text is longer than
// kMaxWordTextBytes ("a word's text is longer than 4096 bytes"). Nothing when it can.
std::optional<std::string> unfit_word(const json& word);

// The text of "transcript.json" for `payload` when its reader takes it back; otherwise why not, as
// a sentence for the user: a word that does not fit, or more values or bytes than the bounds.
Result<std::string> transcript_json_within_bounds(const TavikPackageTranscriptPayload& payload);

// Reads the text of "transcript.json"; the reader's message with its place on failure.
Result<TavikPackageTranscriptPayload> transcript_payload_from_json(std::string_view text);
}  // namespace tavik_document
