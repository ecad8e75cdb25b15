#pragma once
// What work cut short by the end of an earlier process left behind, found through the work notes
// (platform/work_notes.hpp) and cleared when the core starts.

namespace core {
// Keeps the work notes in the data folder from now on.
void start_work_notes();
// Removes the partial files and half copies of processes that have ended, then the output folders
// they left empty, and marks a transcript whose import never finished failed, with the reason.
void clear_left_work();
}  // namespace core
