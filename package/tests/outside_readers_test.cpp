// Every shape of package the sync writes (one recording, four channels, carried-over audio, an
// empty transcript, a transcript opened from a package, a document kept beside another's) reads
// alike in the outside readers a recipient has: unzip, Python's zipfile, ffmpeg and pandoc.
#include <gtest/gtest.h>

#include <filesystem>
#include <fmt/format.h>

#include "package/document_sync.hpp"
#include "package/package_import.hpp"
#include "package/tests/document_fixtures.hpp"
#include "store/tests/fixtures.hpp"
#include "tests/support/fake_programs.hpp"

namespace fs = std::filesystem;
using platform::json;
using store_fixtures::set_raw;
using store_fixtures::sql_text;
using testing_support::command_output;
using testing_support::TempDir;
using testing_support::TempHome;
using testing_support::write_file;

using package_tests::synced;
using package_tests::tone;

namespace {
// Lists the entries, tests every CRC, parses the JSON entries and writes the primary audio and the
// subtitles out for ffmpeg and the Word view for pandoc; prints the entry names one per line.
const char* kPythonReader = R"PY(
import json, sys, zipfile
path, out = sys.argv[1], sys.argv[2]
with zipfile.ZipFile(path) as z:
    assert z.testzip() is None, "a damaged entry"
    manifest = json.loads(z.read("manifest.json"))
    json.loads(z.read("transcript.json"))
    for name, target in [(manifest["primaryAudioEntry"], "audio.flac"), ("views/transcript.srt", "t.srt"),
                         ("views/transcript.vtt", "t.vtt"), ("views/transcript.docx", "t.docx")]:
        open(out + "/" + target, "wb").write(z.read(name))
    print("\n".join(sorted(z.namelist())))
)PY";

// What failed in one reader, or nothing.
std::optional<std::string> read_everywhere(const std::string& package, const std::string& work, const std::string& expected_text) {
    fs::remove_all(work);
    fs::create_directories(work);
    auto listed = command_output("unzip -Z1 '" + package + "' | sort");
    if (!listed || !command_output("unzip -tq '" + package + "'")) return "unzip";
    auto python = command_output(fmt::format("python3 '{}/../reader.py' '{}' '{}'", work, package, work));
    if (!python) return "Python's zipfile";
    if (*python != *listed) return "Python lists other entries than unzip:\n" + *python + "\n" + *listed;
    for (const char* media : {"audio.flac", "t.srt", "t.vtt"}) {
        const std::string out = std::string(media) == "audio.flac" ? "-f null -" : fmt::format("-y '{}/{}.ass'", work, media);
        if (!command_output(fmt::format("ffmpeg -hide_banner -loglevel error -i '{}/{}' {}", work, media, out)))
            return std::string("ffmpeg reading ") + media;
    }
    auto text = command_output(fmt::format("pandoc -f docx -t plain '{}/t.docx'", work));
    if (!text) return "pandoc";
    if (text->find(expected_text) == std::string::npos) return "pandoc shows no \"" + expected_text + "\" in:\n" + *text;
    return std::nullopt;
}
}  // namespace

TEST(OutsideReaders, EveryShapeOfPackage) {
    TempHome home;
    TempDir dir;
    write_file(dir.path() + "/reader.py", kPythonReader);
    const json words = json::array({{{"word", "Objection"}, {"start", 0.1}, {"end", 0.6}, {"speaker", "Counsel"}}});
    auto transcript = [&](const std::string& id, const std::string& audio, const std::string& filename, bool with_words) {
        store_fixtures::insert_transcript(id, "2026-01-01T00:00:00+00:00", filename);
        set_raw(id, "source_file_path", sql_text(audio));
        if (with_words) set_raw(id, "raw_json", sql_text(words.dump()));
    };
    transcript("single", tone(dir.path() + "/single.wav", 440), "single.wav", true);
    std::vector<std::string> channels;
    for (int i = 1; i <= 4; ++i) channels.push_back(tone(fmt::format("{}/split/ch{}.wav", dir.path(), i), 200 * i));
    transcript("four", tone(dir.path() + "/four.wav", 300, 4), "four.trm", true);
    set_raw("four", "channel_files", sql_text(json{{"channelPaths", channels}}.dump()));
    transcript("empty", tone(dir.path() + "/empty.wav", 500), "empty.wav", false);

    // Each package is read as soon as it is written: a later sync may replace it.
    auto check = [&](const char* what, const std::string& package, const char* text) {
        if (auto wrong = read_everywhere(package, dir.path() + "/work", text)) ADD_FAILURE() << what << " (" << package << "): " << *wrong;
    };
    check("one recording, encoded", synced("single"), "Objection");
    check("one recording, carried over", synced("single"), "Objection");
    check("four channels, encoded", synced("four"), "Objection");
    check("four channels, carried over", synced("four"), "Objection");
    check("an empty transcript", synced("empty"), "");
    fs::create_directories(dir.path() + "/received");
    fs::copy_file(dir.path() + "/four.tavik", dir.path() + "/received/four.tavik");
    auto opened = tavik_document::open_transcript_from_tavik_package(dir.path() + "/received/four.tavik");
    ASSERT_TRUE(opened) << opened.error();
    check("opened from a package, synced", synced(*opened), "Objection");
    fs::copy_file(dir.path() + "/empty.tavik", dir.path() + "/single.tavik", fs::copy_options::overwrite_existing);
    check("kept beside another package", synced("single"), "Objection");
}
