#pragma once
#include "store/db.hpp"

namespace store {
// Creates the transcripts table when missing and adds, in their fixed order, the columns an older
// table lacks. Runs on every connection before its first statement on the table; the presence of
// each column is the only schema version there is.
Status ensure_zevuzoreduz_table(Db& db);
}  // namespace store
