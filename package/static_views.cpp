/*
 * Builds the text of the package's browser page, its README and its launcher scripts; all of it is
 * returned as strings and nothing is written here. Values placed in the page or a script first
 * pass through the escaping for that spot: HTML, address, bash or batch. The README and the
 * launchers both derive the subtitle names from the audio entry through co_located_subtitle_paths,
 * so they name the same files.
 */
#include "package/static_views.hpp"

#include <algorithm>
#include <cstdint>
#include <fmt/format.h>

#include "package/entry_paths.hpp"
#include "package/subtitles.hpp"

namespace tavik_package {
namespace {
// Each character found in `table` replaced by its text; every other byte kept.
std::string substitute(const std::string& text, std::initializer_list<std::pair<char, const char*>> table) {
    // A single pass over the input, so inserted text is never scanned again: "<&" becomes
    // "&lt;&amp;" and the ampersand of "&lt;" is not escaped a second time. Matching single bytes
    // is fine for UTF-8 as long as the table holds ASCII only, because bytes of longer characters
    // are all 0x80 or above.
    std::string out;
    for (char c : text) {
        auto hit = std::find_if(table.begin(), table.end(), [c](const auto& row) { return row.first == c; });
        if (hit != table.end()) out += hit->second;
        else out += c;
    }
    return out;
}

std::string html_escape(const std::string& text) {
    // Both quote signs are included so that the result fits an attribute value as well as element
    // text.
    return substitute(text, {{'&', "&amp;"}, {'<', "&lt;"}, {'>', "&gt;"}, {'"', "&quot;"}, {'\'', "&#39;"}});
}

// Only the three characters that would end or redirect the path part of an address.
std::string percent_encode_path(const std::string& path) {
    // The percent sign has to be in the table, or a name that really contains "%20" would be
    // decoded to a blank. "50%#1.flac" becomes "50%25%231.flac".
    return substitute(path, {{'%', "%25"}, {'#', "%23"}, {'?', "%3F"}});
}

// Standard base64 with padding, for a data: address.
std::string base64(const std::string& bytes) {
    static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Four characters for every started group of three bytes: 4 bytes give (4 + 2) / 3 * 4 = 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t at = 0; at < bytes.size(); at += 3) {
        const size_t left = bytes.size() - at;
        // The casts keep bytes from 0x80 up from being sign-extended, which would set the bits of
        // the neighbouring bytes in the group.
        std::uint32_t group = static_cast<unsigned char>(bytes[at]) << 16;
        if (left > 1) group |= static_cast<unsigned char>(bytes[at + 1]) << 8;
        if (left > 2) group |= static_cast<unsigned char>(bytes[at + 2]);
        out += kDigits[(group >> 18) & 63];
        out += kDigits[(group >> 12) & 63];
        // Missing bytes count as zero bits and their characters become padding: "Hi" gives the
        // group 0x486900 and the text "SGk=", a single byte ends in "==".
        out += left > 1 ? kDigits[(group >> 6) & 63] : '=';
        out += left > 2 ? kDigits[group & 63] : '=';
    }
    return out;
}

// A line break inside an inserted value would start a new command: control characters go.
std::string without_controls(const std::string& value) {
    std::string out = value;
    // Each control byte becomes one underscore, so the length stays the same. Without the cast,
    // UTF-8 bytes would be negative where char is signed and would be replaced too.
    for (auto& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '_';
    return out;
}

// For use between double quotes only: these four characters keep a meaning there in bash, while
// blanks and single quotes do not. "a$b" becomes "a\$b".
std::string for_shell(const std::string& value) {
    std::string out;
    for (char c : without_controls(value)) {
        if (c == '\\' || c == '"' || c == '$' || c == '`') out += '\\';
        out += c;
    }
    return out;
}

// For use between double quotes in a batch file. A quote would end the argument and cannot occur
// in a Windows file name, so it is dropped; a percent sign is doubled because cmd reads "%%" in a
// script as one.
std::string for_batch(const std::string& value) {
    std::string out;
    for (char c : without_controls(value)) {
        if (c == '"') continue;
        if (c == '%') out += '%';
        out += c;
    }
    return out;
}

std::string windows_path(std::string path) {
    for (auto& c : path)
        if (c == '/') c = '\\';
    return path;
}

// The ending follows the last item too. Callers choose it by the reader: CRLF for batch files, a
// bare LF for bash, where a carriage return would become part of the interpreter's name in the
// first line.
std::string lines(std::initializer_list<std::string> items, const char* end) {
    std::string out;
    for (const auto& line : items) out += line + end;
    return out;
}

constexpr const char* kShellHeader = "#!/bin/bash";
// Resolves the parent of the script's own folder to an absolute path, so a launcher works from
// whatever directory it is started in. The raw string needs its own delimiter because the text
// contains a parenthesis followed by a quote.
constexpr const char* kShellDir = R"sh(DIR="$(cd "$(dirname "$0")/.." && pwd)")sh";
}  // namespace

// The source is percent-encoded before it is HTML-escaped; the other way round, the "#" in an
// escaped "&#39;" would turn into "%23". Only lines that take a value go through fmt::format, so
// the braces of the style and script lines stay single; a value added to one of those means
// doubling its braces. The track mode "hidden" keeps cue events coming without the browser drawing
// the cues, and cues active together are joined by line breaks that the pre-line style shows.
std::string build_player_html(const std::string& title, const std::string& source, const std::string& vtt) {
    std::string t = html_escape(title);
    return lines({
        "<!DOCTYPE html>",
        R"(<html lang="en">)",
        "<head>",
        R"(  <meta charset="utf-8">)",
        R"(  <meta name="viewport" content="width=device-width, initial-scale=1">)",
        fmt::format("  <title>{}</title>", t),
        "  <style>",
        "    body { font-family: system-ui, sans-serif; max-width: 48rem; margin: 2rem auto; padding: 0 1rem; }",
        "    h1 { font-size: 1.25rem; }",
        "    audio { width: 100%; margin-top: 1rem; }",
        "    p.hint { color: #555; font-size: 0.875rem; }",
        "    p.cue { min-height: 3em; font-size: 1.125rem; white-space: pre-line; }",
        "  </style>",
        "</head>",
        "<body>",
        fmt::format("  <h1>{}</h1>", t),
        "  <p class=\"hint\">TAVIK open container \u2014 play audio with bundled subtitles. See README.md in the package root.</p>",
        fmt::format(R"(  <audio controls src="{}">)", html_escape(percent_encode_path(source))),
        // The cues travel inside the page: a browser showing a page opened from disk refuses to
        // load a track file beside it, so "transcript.vtt" stays there for media players only.
        fmt::format(R"(    <track kind="subtitles" src="data:text/vtt;charset=utf-8;base64,{}" srclang="en" label="Transcript" default>)",
                    base64(vtt)),
        "  </audio>",
        // An audio element draws no subtitles: the current cue is shown here, read from the
        // track's own cues as the audio plays.
        R"(  <p class="cue" id="cue" aria-live="polite"></p>)",
        "  <script>",
        "    (function () {",
        "      var track = document.querySelector(\"audio\").textTracks[0], shown = document.getElementById(\"cue\");",
        "      if (!track) return;",
        "      track.mode = \"hidden\";",
        "      track.addEventListener(\"cuechange\", function () {",
        "        var text = [], active = track.activeCues;",
        "        for (var i = 0; active && i < active.length; i++) text.push(active[i].getCueAsHTML().textContent);",
        "        shown.textContent = text.join(\"\\n\");",
        "      });",
        "    })();",
        "  </script>",
        "</body>",
        "</html>",
    }, "\n");
}

// The launcher and view names are plain text here, so renaming an entry in build_launcher_files
// means changing this table as well.
std::string build_package_readme(const std::string& title, const std::string& audio_entry) {
    auto [vtt, srt] = co_located_subtitle_paths(audio_entry);
    return lines({
        "# " + title,
        "",
        "This is a **TAVIK open transcript container** (`.tavik`).",
        "",
        "## Without Tavik installed",
        "",
        "Unzip this file (or open it with Archive Utility / 7-Zip), then:",
        "",
        "| Goal | What to run / open |",
        "|------|---------------------|",
        fmt::format("| Play audio + subtitles in your media player | Open `{}` \u2014 `{}` sits beside it and loads automatically in most players |", audio_entry, vtt),
        "| Play audio + subtitles in browser | `launch/Play in Browser.command` (macOS) or `launch/Play in Browser.bat` (Windows), or open `views/player.html` |",
        "| Play in VLC with subtitles | `launch/Open in VLC.command` / `launch/Open in VLC.bat` |",
        "| Read transcript in Word | `launch/Open Transcript in Word.command` / `launch/Open Transcript in Word.bat`, or open `views/transcript.docx` |",
        fmt::format("| Subtitles only | `{}`, `{}`, or `views/transcript.vtt` / `views/transcript.srt` |", vtt, srt),
        "| Per-channel audio | `audio/ch01.flac`, `audio/ch02.flac`, \u2026 (mono FLAC stems) |",
        fmt::format("| Multichannel master | `{}` (FLAC) |", audio_entry),
        "| Full data / your own app | `transcript.json` + `manifest.json` |",
        "",
        "See `manifest.json` \u2192 `recommendedApplications` for structured handler hints (VLC, Word, browser, Tavik).",
        "",
        "## Specification",
        "",
        "See `TAVIK-FORMAT.md` in this archive.",
        "",
        "Generated by KESTRIN.",
    }, "\n");
}

// Returns pairs of entry path and file text, a batch and a bash version for each of three actions.
// The scripts find the package root from their own place, one folder below it, so they have to
// stay directly under "launch/". In the batch files the empty "" after start is the window title;
// without it the quoted path would be taken as the title. Where VLC is not found, the audio entry
// is opened with the system's default application.
std::vector<std::pair<std::string, std::string>> build_launcher_files(const std::string& audio_entry) {
    // Derived from the raw entry name; escaping comes afterwards, separately for each script
    // language.
    auto vtt = co_located_subtitle_paths(audio_entry).first;
    std::string audio_sh = for_shell(audio_entry), vtt_sh = for_shell(vtt);
    // "audio/50%.flac" becomes "audio\50%%.flac". Only the entry names are escaped, so %TAVIK% and
    // $DIR around them still expand.
    std::string audio_win = for_batch(windows_path(audio_entry)), vtt_win = for_batch(windows_path(vtt));
    return {
        {"launch/Play in Browser.bat", lines({"@echo off", R"(start "" "%~dp0..\views\player.html")"}, "\r\n")},
        {kBrowserLauncherEntry, lines({kShellHeader, kShellDir, R"(open "$DIR/views/player.html")"}, "\n")},
        {"launch/Open in VLC.bat",
         lines({"@echo off",
                R"(set "TAVIK=%~dp0..")",
                R"(if exist "%ProgramFiles%\VideoLAN\VLC\vlc.exe" ()",
                fmt::format(R"(  "%ProgramFiles%\VideoLAN\VLC\vlc.exe" "%TAVIK%\{}" --sub-file="%TAVIK%\{}")", audio_win, vtt_win),
                ") else (",
                fmt::format(R"(  start "" "%TAVIK%\{}")", audio_win),
                ")"},
               "\r\n")},
        {kVlcLauncherEntry,
         lines({kShellHeader, kShellDir,
                R"(if [ -d "/Applications/VLC.app" ]; then)",
                fmt::format(R"(  open -a VLC -- "$DIR/{}" --sub-file="$DIR/{}")", audio_sh, vtt_sh),
                "else",
                fmt::format(R"(  open "$DIR/{}")", audio_sh),
                "fi"},
               "\n")},
        {"launch/Open Transcript in Word.bat", lines({"@echo off", R"(start "" "%~dp0..\views\transcript.docx")"}, "\r\n")},
        {kWordLauncherEntry, lines({kShellHeader, kShellDir, R"(open "$DIR/views/transcript.docx")"}, "\n")},
    };
}
}  // namespace tavik_package
