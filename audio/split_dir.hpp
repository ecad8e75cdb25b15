#pragma once
// Where a channel split writes: a folder per recording below the transcript's "trm_split", or a
// fresh temporary folder when the split belongs to no transcript.
#include <string>

#include "platform/keyed_mutex.hpp"
#include "platform/result.hpp"

namespace audio {
// The stem of a recording's file name as it appears in its split folder: at most 80 characters,
// ASCII letters, digits and "-" kept, every other character one "_"; "trm" when the path names no
// file or the stem is not UTF-8.
std::string split_folder_stem(const std::string& trm_path);

// "{stem}_{16 hex digits}" below the transcript's "trm_split", created, canonical. The hash is of
// the whole path, so same-named recordings of different folders never share one.
Result<std::string> trm_split_working_dir(const std::string& transcript_id, const std::string& trm_path);

// "tavik_channels_{unix seconds}" in the system temporary directory, canonical. Splits started
// in the same second would share that folder and overwrite each other's files, so the folder is
// claimed by creating it: a later split takes the next free "tavik_channels_{seconds}_{n}". The
// folder is its owner's only (0700), as the split writes a recording there.
Result<std::string> claim_temp_split_dir();

// Held for the whole of a split: two splits into one folder (one recording split twice for one
// transcript) run one after the other instead of writing the same files at once.
platform::KeyedMutex::Guard lock_split_folder(const std::string& canonical_dir);
}  // namespace audio
