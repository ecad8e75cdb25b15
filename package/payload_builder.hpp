#pragma once
// The stored transcript as the canonical payload of its package. Nothing the builder reads can
// make it fail: a NULL column, one that does not parse or one of the wrong JSON shape becomes an
// absent member or an empty list, and the package is still written.
#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "package/transcript_payload.hpp"
#include "store/audio_chunks.hpp"
#include "store/transcript.hpp"

namespace tavik_document {
using Clock = std::function<std::chrono::system_clock::time_point()>;

// Fills all 25 members from the row, its chunk rows (in the given order) and the source audio
// path. Reads the cached mix peaks once (a lookup that fails leaves them absent) and the clock
// once, after every column. The error side is never used; callers pass one on unchanged.
Result<TavikPackageTranscriptPayload> build_transcript_payload(const store::Transcript& row,
                                                               const std::vector<store::AudioChunkRow>& chunks,
                                                               const std::string& audio_path);
Result<TavikPackageTranscriptPayload> build_transcript_payload(const store::Transcript& row,
                                                               const std::vector<store::AudioChunkRow>& chunks,
                                                               const std::string& audio_path, const Clock& now);

// One recipe step result as a package carries it: the step without its metadata, plus the few
// metadata members kept for its step id, when there are any. A step that is not an object is
// returned as it is.
json compact_step_for_tavik_package(const json& step);

// Copies metadata[key] into compact under `as` (the same name when empty), replacing a member of
// that name; nothing when metadata has no such member.
void copy_meta_field(json& compact, const json& metadata, std::string_view key, std::string_view as = {});
}  // namespace tavik_document
