#pragma once
// Paths of the entries a package holds besides its audio, shared by what writes them and by the
// manifest that lists them.
namespace tavik_package {
inline constexpr const char* kTranscriptEntry = "transcript.json";
inline constexpr const char* kManifestEntry = "manifest.json";
inline constexpr const char* kVttViewEntry = "views/transcript.vtt";
inline constexpr const char* kSrtViewEntry = "views/transcript.srt";
inline constexpr const char* kDocumentViewEntry = "views/transcript.docx";
inline constexpr const char* kPlayerViewEntry = "views/player.html";
inline constexpr const char* kBrowserLauncherEntry = "launch/Play in Browser.command";
inline constexpr const char* kVlcLauncherEntry = "launch/Open in VLC.command";
inline constexpr const char* kWordLauncherEntry = "launch/Open Transcript in Word.command";
}  // namespace tavik_package
