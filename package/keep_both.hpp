#pragma once
// Keeping both documents: when another package stands at a transcript's document path, the
// transcript moves to the first free name beside it ("hearing (2).tavik"), taking the cache folder
// it plays from along, so that neither the other package nor this transcript's audio is touched.
#include <string>

#include "store/db.hpp"
#include "store/transcript.hpp"

namespace tavik_document {
// The new document path, stored in the row and its binding. The cache folder of `path` moves
// only when this transcript alone plays from it and what it plays there is its bound package's
// audio; "Failed to move the .tavik audio cache aside: …".
Result<std::string> keep_both_documents(store::Db& db, const store::Transcript& row, const std::string& path);
}  // namespace tavik_document
