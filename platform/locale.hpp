#pragma once
// The C library's locale of a process with a window: the user's language for what the toolkit
// shows, numbers always in the "C" form. Much of what reads and writes numbers (the JSON reader's
// and SQLite's callers, the C library's readers and printers used by libraries underneath) would
// otherwise read "05.250" as 5 under a locale whose decimal sign is a comma.
namespace platform {
// Takes the locale from the environment (LANG, LC_ALL, LC_*) and sets LC_NUMERIC back to "C".
// Call it once on the main thread before any other thread starts, in place of the toolkit's own
// setting of the locale.
void use_desktop_locale();
}  // namespace platform
