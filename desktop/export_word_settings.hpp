#pragma once
// The local user's Word-export settings, read for the package's Word view.
#include <string>

#include "store/db.hpp"

namespace desktop {
struct ExportWordSettings {
    std::string line_template;                  // e.g. "{timestamp} {speakerName}: {text}"
    bool blank_line_between_paragraphs = false;
};

inline constexpr const char* kDefaultWordLineTemplate = "{timestamp} {speakerName}: {text}";

// Never fails: a missing table, row or value, or any database error, gives the defaults.
ExportWordSettings load_export_word_settings(store::Db& db);
}  // namespace desktop
