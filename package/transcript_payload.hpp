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

// The most one "transcript.json" may hold, values weighed by their cost (a word of ten members
// is about 46): a 300,000-word hearing has room to spare, and a text of small values or empty
// objects cannot make the parse take gigabytes.
inline constexpr size_t kMaxTranscriptJsonValues = 24'000'000;

// Reads the text of "transcript.json"; the reader's message with its place on failure.
Result<TavikPackageTranscriptPayload> transcript_payload_from_json(std::string_view text);
}  // namespace tavik_document
