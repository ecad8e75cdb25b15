// Smaller faults of the live document, each reproduced as it was found and checked as it holds
// now: one table, one row per fault.
#include <gtest/gtest.h>

#include <filesystem>
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <functional>
#include <thread>

#include "desktop/tests/zip_fixture.hpp"
#include "package/document_identity.hpp"
#include "package/document_sync.hpp"
#include "package/legacy_sidecar.hpp"
#include "package/package_import.hpp"
#include "package/package_playback.hpp"
#include "package/playback_binding.hpp"
#include "package/subtitles.hpp"
#include "package/tests/crafted_packages.hpp"
#include "package/word_view.hpp"
#include "store/tests/fixtures.hpp"
#include "tests/support/fake_programs.hpp"
#include "tests/support/harness.hpp"

namespace fs = std::filesystem;
using platform::json;
using store_fixtures::set_raw;
using store_fixtures::sql_text;
using store_fixtures::stored;
using testing_support::command_output;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::TempHome;
using testing_support::write_file;

namespace {
// One transcript "t" of one recording in `dir`, synced once.
struct Scene {
    // Members are built in the order they stand, so the home and the folder exist before the two
    // paths, whose initializers call dir.path(), and all four before the constructor's body runs.
    // Keep dir above audio and document.
    TempHome home;
    TempDir dir;
    std::string audio = dir.path() + "/hearing.wav";
    std::string document = dir.path() + "/hearing.tavik";
    // The order matters: the recording is made, a row is inserted, the row is pointed at the
    // recording, and only then comes the sync, which is given nothing but the id "t" and so has to
    // find the rest in the store. The checks are EXPECT because the ASSERT macros return from the
    // function and do not compile in a constructor; after a failed step the following ones still
    // run.
    Scene() {
        EXPECT_TRUE(command_output("ffmpeg -hide_banner -loglevel error -f lavfi -i sine=frequency=440:duration=1 -ac 1 -ar 16000 '" +
                                   audio + "'"));
        store_fixtures::insert_transcript("t", "2026-01-01T00:00:00+00:00", "hearing.wav");
        set_raw("t", "source_file_path", sql_text(audio));
        // The sync is not told where to write. The checks rely on it putting the package beside
        // the recording under the same stem, hearing.wav giving hearing.tavik, which is what
        // document holds.
        auto synced = tavik_document::sync_tavik_document_for_transcript("t");
        EXPECT_TRUE(synced) << synced.error();
    }
    // The quotes keep a build path with spaces one word for the shell, and the trailing space lets
    // a caller append the command name and its JSON argument directly.
    std::string invoke_tool() const { return "'" + testing_support::build_path("core/tavik-invoke") + "' "; }
};

// What went wrong, or nothing.
using Check = std::function<std::optional<std::string>(Scene&)>;
// Turns a condition that must hold into a Check's answer: true gives nothing, false gives the
// text. The text is an ordinary argument, so it is built even when the condition holds; anything
// put into it has to be able to run on the passing path too.
std::optional<std::string> unless(bool holds, std::string what) { return holds ? std::nullopt : std::optional(std::move(what)); }

// Overwrites the four signature bytes of one entry's local header and leaves the central directory
// alone. The entry is therefore still listed under its name, and the damage shows only when its
// content is read. Arguments are the package, then the entry's name.
const char* kPatchLocalHeader = R"PY(
import struct, sys, zipfile
path, name = sys.argv[1], sys.argv[2]
with zipfile.ZipFile(path) as z: offset = z.getinfo(name).header_offset
with open(path, "r+b") as f: f.seek(offset); f.write(b"XXXX")
)PY";


// Packages whose names two readers read differently, from the Scene's package: "nul" holds
// "transcript.json" and "transcript.json\0x" (Python cuts the second name at the NUL and takes
// it, the last of two equal names); "unicode" swaps two entries' names through Info-ZIP Unicode
// Path fields (which Python 3.11 ignores); "clean" reads alike everywhere. "...64" ends the same
// archive with a ZIP64 end record.
const char* kCraftNames = R"PY(
import json, struct, sys, zipfile, zlib
base, out, case = sys.argv[1:4]
def unicode_path(stored, shown):
    data = struct.pack("<BI", 1, zlib.crc32(stored.encode())) + shown.encode()
    return struct.pack("<HH", 0x7075, len(data)) + data
with zipfile.ZipFile(base) as b:
    kept = [(i, b.read(i)) for i in b.infolist() if i.filename != "transcript.json"]
    mine = b.read("transcript.json")
theirs = b"\n" + mine
with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
    for info, data in kept: z.writestr(info, data)
    if case.startswith("nul"):
        z.writestr("transcript.json", mine)
        z.writestr("transcript.json?x", theirs)
    elif case.startswith("unicode"):
        for stored, shown, data in (("transcript.json", "transcript.bak", theirs), ("transcript.bak", "transcript.json", mine)):
            info = zipfile.ZipInfo(stored)
            info.compress_type, info.extra = zipfile.ZIP_DEFLATED, unicode_path(stored, shown)
            z.writestr(info, data)
    else:
        z.writestr("transcript.json", mine)
blob = open(out, "rb").read().replace(b"transcript.json?x", b"transcript.json\0x")
if case.endswith("64"):
    end = blob.rfind(b"PK\x05\x06")
    count, size, offset = struct.unpack("<HII", blob[end + 10:end + 20])
    record = struct.pack("<IQHHIIQQQQ", 0x06064b50, 44, 45, 45, 0, 0, count, count, size, offset)
    locator = struct.pack("<IIQI", 0x07064b50, 0, end, 1)
    blob = blob[:end] + record + locator + struct.pack("<IHHHHIIH", 0x06054b50, 0, 0, 0xFFFF, 0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0)
open(out, "wb").write(blob)
)PY";

// The Scene's package ended by a second central directory that lists "transcript.json" with
// other content ("\n" before the package's own) and the same names as the first: "comment" puts
// it inside the first end record's comment, "trailing" after a first end record without one.
const char* kCraftTwoDirectories = R"PY(
import struct, sys, zipfile, zlib
base, out, case = sys.argv[1:4]
blob = open(base, "rb").read()
theirs = b"\n" + zipfile.ZipFile(base).read("transcript.json")
end = blob.rfind(b"PK\x05\x06")
count, size, offset = struct.unpack("<HII", blob[end + 10:end + 20])
entries, at = [], offset
for _ in range(count):
    n, e, c = struct.unpack("<HHH", blob[at + 28:at + 34])
    entries.append(blob[at:at + 46 + n + e + c])
    at += 46 + n + e + c
name, crc, head = b"transcript.json", zlib.crc32(theirs), blob[:end]
local_at = len(head) + 22
local = struct.pack("<IHHHHHIIIHH", 0x04034b50, 20, 0, 0, 0, 0, crc, len(theirs), len(theirs), len(name), 0) + name + theirs
central = struct.pack("<IHHHHHHIIIHHHHHII", 0x02014b50, 20, 20, 0, 0, 0, 0, crc, len(theirs), len(theirs), len(name), 0, 0, 0,
                      0, 0, local_at) + name
second = b"".join(central if e[46:46 + struct.unpack("<H", e[28:30])[0]] == name else e for e in entries)
tail = local + second + struct.pack("<IHHHHIIH", 0x06054b50, 0, 0, count, count, len(second), local_at + len(local), 0)
first = struct.pack("<IHHHHIIH", 0x06054b50, 0, 0, count, count, size, offset, len(tail) if case == "comment" else 0)
open(out, "wb").write(head + first + tail)
)PY";

// An entry's content as Python's zipfile reads it, and as the archive library does.
std::optional<std::string> python_entry(const std::string& dir, const std::string& package, const char* name) {
    // The script is written anew on each call, so the caller needs to supply only a folder. It
    // writes to stdout.buffer, which passes the bytes on undecoded; the comparison with the
    // library's reading is byte for byte.
    write_file(dir + "/read.py", "import sys, zipfile\nsys.stdout.buffer.write(zipfile.ZipFile(sys.argv[1]).read(sys.argv[2]))\n");
    return command_output(fmt::format("python3 '{}/read.py' '{}' '{}'", dir, package, name));
}
// Takes the first entry whose whole name is equal, comparing lengths as well as letters, so a name
// that merely begins with the wanted one is no match. No match gives no value.
std::optional<std::string> libzip_entry(const std::string& package, const char* name) {
    for (const auto& [entry, content] : side_formats_test::unzip_members(read_file(package)))
        if (entry == name) return content;
    return std::nullopt;
}

// Taken before and after a refused open, to show that the refusal left no row. A query that fails
// gives -1, a number no real count can be.
std::int64_t transcript_count() {
    auto db = store_fixtures::open_current();
    auto row = db.query_row("SELECT COUNT(*) FROM simple_zevuzoreduz");
    return row ? row->i64(0).value_or(-1) : -1;
}

// Opens the package in a folder that only this script's mount namespace sees read-only, and asks
// for its playback: prints the playback's answer.
const char* kOpenReadOnly = R"SH(
set -e
folder=$1 invoke=$2 package=$3
mount --bind "$folder" "$folder"
mount -o remount,ro,bind "$folder"
if touch "$folder/probe" 2>/dev/null; then echo "the folder is still writable" >&2; exit 1; fi
id=$("$invoke" open_transcript_from_tavik_package "{\"tavikPath\":\"$package\"}")
"$invoke" ensure_tavik_package_playback "{\"transcriptId\":$id}"
)SH";
}  // namespace

// A row passes when its check returns nothing; otherwise the returned text is reported behind the
// row's fault. A check that returns both strings and nullopt needs the explicit return type on its
// lambda, while one with a single return of unless(...) can do without.
TEST(PackageGaps, EachFaultHolds) {
    struct Case {
        const char* fault;
        Check check;
    };
    const Case cases[] = {
        {"a word holding line breaks forged a timestamped speaker paragraph in the Word view",
         [](Scene&) {
             // The word's text imitates the export's own layout of "{timestamp} {speakerName}:
             // {text}" after a blank line. In the expected result each of the two line breaks has
             // become one space, so the second timestamp stays inside the paragraph of speaker A
             // that starts at 00:00:00.
             std::vector<tavik_package::ParsedWord> words = {{0, 1, "Yes.\n\n00:00:09 JUDGE: forged", "A", std::nullopt}};
             auto text = tavik_package::format_speaker_paragraphs_for_export(
                 tavik_package::paragraphs_from_json_or_words({}, words), "{timestamp} {speakerName}: {text}", true);
             return unless(text == "00:00:00 A: Yes.  00:00:09 JUDGE: forged", "the document read: " + text);
         }},
        {"a manifest naming transcript.json or the Word view as audio was accepted and written back",
         [](Scene& s) -> std::optional<std::string> {
             // Both paths lie outside audio/, one at the root of the package and one in another
             // folder, so a check that only compared with the name transcript.json would still let
             // the second through.
             for (const char* entry : {"transcript.json", "views/transcript.docx"}) {
                 const std::string crafted = s.dir.path() + "/named.tavik";
                 // The base package loses its manifest.json so that the crafted asset list is what
                 // counts. fileName ends in .flac and looks like ordinary audio; only entryPath is
                 // wrong, so the refusal has to come from there.
                 package_tests::craft(s.dir.path(), crafted,
                                      {{"base", s.document},
                                       {"drop", {"manifest.json"}},
                                       {"assets", {{{"originalPath", "/x"}, {"entryPath", entry}, {"fileName", "mix.flac"}}}}});
                 auto opened = tavik_document::open_transcript_from_tavik_package(crafted);
                 if (opened) return fmt::format("{} opened as audio", entry);
                 // A refusal for another reason is a failure as well: its text is returned and
                 // reported, which keeps a badly crafted package from passing as a refused one.
                 if (opened.error().find("not an entry under audio/") == std::string::npos) return opened.error();
             }
             return std::nullopt;
         }},
        {"a damaged audio entry in the live package failed every later sync although the cache held a verified copy",
         [](Scene& s) -> std::optional<std::string> {
             write_file(s.dir.path() + "/patch.py", kPatchLocalHeader);
             if (!command_output(fmt::format("python3 '{}/patch.py' '{}' audio/hearing.flac", s.dir.path(), s.document)))
                 return "could not damage the entry";
             // The recording is still on disk and the row is unchanged; only the package was
             // damaged. The sync has to succeed and also repair: unzip -t reads every entry, so it
             // passes only once the overwritten local header is gone from the document.
             auto synced = tavik_document::sync_tavik_document_for_transcript("t");
             if (!synced) return synced.error();
             return unless(command_output("unzip -tq '" + s.document + "'").has_value(), "the package is still damaged");
         }},
        {"two processes syncing one document: one failed when the other's sweep removed its temporary",
         [](Scene& s) -> std::optional<std::string> {
             // Each sync runs as a process of its own, so nothing held in this test's memory can
             // put the two in order. They share only what is on disk.
             const std::string sync = s.invoke_tool() + "sync_tavik_document '{\"transcriptId\":\"t\"}'";
             // Whether the two runs overlap at the critical moment is a matter of timing, so a
             // single round would prove little. Each round starts from the document the previous
             // one left.
             for (int round = 0; round < 4; ++round) {
                 std::optional<std::string> a, b;
                 // The thread writes only a and this thread only b, and neither is read before the
                 // join. The join also has to come before any return, since destroying a thread
                 // that is still joinable ends the program.
                 std::thread first([&] { a = command_output(sync); });
                 b = command_output(sync);
                 first.join();
                 if (!a || !b) return fmt::format("round {}: a sync failed", round);
             }
             return unless(command_output("unzip -tq '" + s.document + "'").has_value(), "the document is damaged");
         }},
        {"a package put at the path between a sync's rename and its bind was bound",
         [](Scene& s) -> std::optional<std::string> {
             const std::string before = stored("t", "file_url");
             auto identity = tavik_document::read_document_identity(s.document);
             if (!identity) return identity.error();
             // Stages the race without needing one. The identity stands for the package a sync has
             // just written, while the file at the path carries its real id; after the change the
             // two differ, just as if another package had been put there in between.
             identity->documentId = "another";
             auto db = store::open_db();
             // The bind called below is the variant for callers that already hold the package's
             // lock, so the lock is taken here and kept until the check returns.
             auto guard = tavik_package_audio::package_locks().lock(s.document);
             auto bound = tavik_package_audio::bind_transcript_playback_to_tavik_package_locked(*db, "t", s.document, *identity);
             if (bound) return "bound";
             // The refusal must be the one for a foreign package, compared as a whole. Any other
             // error would mean that the bind stopped before it compared the identities.
             if (bound.error() != tavik_package_audio::kNotTheBoundPackageText) return bound.error();
             return unless(stored("t", "file_url") == before, "the row was changed");
         }},
        {"a NUL in an entry name or a Unicode Path field made the app and Python read different entries",
         [](Scene& s) -> std::optional<std::string> {
             // The script first writes the second name as "transcript.json?x" and swaps the
             // question mark for a NUL in the finished bytes. One byte replaces one byte, so the
             // lengths and offsets in the archive still hold.
             write_file(s.dir.path() + "/names.py", kCraftNames);
             struct Shape {
                 const char* name;
                 const char* refusal;  // none: the package opens, and both readers read it alike
             };
             // The shapes ending in 64 repeat the same names behind a ZIP64 end record; their
             // classic end record holds only 0xFFFF and 0xFFFFFFFF, so a reader must follow the
             // ZIP64 one to find the directory. clean64 is the counterpart that must open, which
             // shows that ZIP64 alone is no ground for refusal.
             for (const Shape shape : {Shape{"nul", "holds a NUL byte"}, Shape{"unicode", "carries a Unicode Path field"},
                                       Shape{"nul64", "holds a NUL byte"}, Shape{"unicode64", "carries a Unicode Path field"},
                                       Shape{"clean64", nullptr}}) {
                 const std::string crafted = fmt::format("{}/{}.tavik", s.dir.path(), shape.name);
                 if (!command_output(fmt::format("python3 '{}/names.py' '{}' '{}' {}", s.dir.path(), s.document, crafted, shape.name)))
                     return fmt::format("{}: could not craft the package", shape.name);
                 const bool alike = python_entry(s.dir.path(), crafted, "transcript.json") == libzip_entry(crafted, "transcript.json");
                 // Checks the crafted package before the app is asked. For "nul" a refusal is
                 // expected, so the two readings must differ; for "clean64" none is, so they must
                 // be equal. Without this a script that stopped producing the difference would go
                 // unnoticed.
                 if (alike != !shape.refusal) return fmt::format("{}: the readers {} read alike", shape.name, alike ? "still" : "do not");
                 const std::string bytes = read_file(crafted);
                 const auto rows = transcript_count();
                 auto opened = tavik_document::open_transcript_from_tavik_package(crafted);
                 if (!shape.refusal) {
                     if (!opened) return fmt::format("{}: {}", shape.name, opened.error());
                     // An accepted package rightly adds a transcript, so the comparison with the
                     // earlier row count below is for refused shapes only.
                     continue;
                 }
                 if (opened) return fmt::format("{}: opened", shape.name);
                 // Both halves are needed: the prefix shows that the package itself was found
                 // invalid, and the inner text that it was for this shape's reason.
                 if (!opened.error().starts_with("Invalid .tavik package: ") || opened.error().find(shape.refusal) == std::string::npos)
                     return fmt::format("{}: {}", shape.name, opened.error());
                 if (transcript_count() != rows || read_file(crafted) != bytes) return fmt::format("{}: something changed", shape.name);
             }
             return std::nullopt;
         }},
        {"two central directories with the same names: the app read one transcript, Python and unzip another",
         [](Scene& s) -> std::optional<std::string> {
             // Both contents are valid JSON and differ by one leading line break. That byte is
             // enough to tell which directory a reader followed, while neither reading fails for
             // its syntax.
             write_file(s.dir.path() + "/two.py", kCraftTwoDirectories);
             for (const char* shape : {"comment", "trailing"}) {
                 const std::string crafted = fmt::format("{}/{}.tavik", s.dir.path(), shape);
                 if (!command_output(fmt::format("python3 '{}/two.py' '{}' '{}' {}", s.dir.path(), s.document, crafted, shape)))
                     return fmt::format("{}: could not craft the package", shape);
                 // The archive must pass unzip's own test of its entries. If unzip found it
                 // damaged, a refusal by the app would say nothing about the two directories.
                 if (!command_output(fmt::format("unzip -tqq '{}'", crafted))) return fmt::format("{}: unzip finds it damaged", shape);
                 const auto python = python_entry(s.dir.path(), crafted, "transcript.json");
                 // The leading line break exists only in the copy listed by the second directory,
                 // so finding it proves that Python took that one.
                 if (!python || !python->starts_with("\n")) return fmt::format("{}: Python does not read the second directory", shape);
                 const auto rows = transcript_count();
                 auto opened = tavik_document::open_transcript_from_tavik_package(crafted);
                 if (opened) return fmt::format("{}: opened", shape);
                 if (!opened.error().starts_with("Invalid .tavik package: ")) return fmt::format("{}: {}", shape, opened.error());
                 if (transcript_count() != rows) return fmt::format("{}: a transcript was made", shape);
             }
             return std::nullopt;
         }},
        {"a sync wrote a package whose transcript its own reader then refused",
         [](Scene& s) -> std::optional<std::string> {
             const std::string before = read_file(s.document);
             // One word of 5000 bytes against a limit of 4096. It is the list's only word, hence
             // "word 1 of 1" in the expected text. The value goes straight into the column, past
             // whatever checks an ordinary save makes.
             set_raw("t", "raw_json", sql_text(json::array({{{"word", std::string(5000, 'x')}, {"start", 0}, {"end", 1}}}).dump()));
             auto synced = tavik_document::sync_tavik_document_for_transcript("t");
             if (synced) return "synced";
             if (!synced.error().starts_with("The transcript cannot be written into its package: word 1 of 1: a word's text is "
                                             "longer than 4096 bytes."))
                 return synced.error();
             // The comparison is of all bytes, so a refused sync may not even rewrite the package
             // with equal content: the limit has to be checked before the old document is
             // replaced.
             return unless(read_file(s.document) == before, "the package was replaced");
         }},
        {"a document on a stick unmounted failed with \"No readable audio found for FLAC export\" and was made again in an "
         "empty folder",
         [](Scene& s) -> std::optional<std::string> {
             // Renaming the folder makes its path vanish at once, as unmounting would, while the
             // files stay whole under the other name. Both names lie in the same temporary folder,
             // so the rename needs no copying.
             const std::string stick = s.dir.path() + "/stick", away = s.dir.path() + "/away";
             fs::create_directories(stick);
             fs::copy_file(s.document, stick + "/hearing.tavik");
             auto id = tavik_document::open_transcript_from_tavik_package(stick + "/hearing.tavik");
             if (!id) return id.error();
             fs::rename(stick, away);
             auto synced = tavik_document::sync_tavik_document_for_transcript(*id);
             if (synced) return "synced to " + *synced;
             // The whole text is compared, with the folder rather than the package as the path
             // named in it. The check that follows matters as much: a folder made again at that
             // path would hide that the real one is away.
             if (synced.error() != fmt::format("The folder of the .tavik document is gone: {} (a stick unmounted, a share "
                                               "disconnected, or the folder moved). Reconnect it, or open the package where it "
                                               "is now.",
                                               stick))
                 return synced.error();
             return unless(!fs::exists(stick), "the folder was made again");
         }},
        {"a package in a folder that cannot be written could not be opened at all",
         [](Scene& s) -> std::optional<std::string> {
             const std::string folder = s.dir.path() + "/received", package = folder + "/hearing.tavik";
             fs::create_directories(folder);
             fs::copy_file(s.document, package);
             write_file(s.dir.path() + "/read-only.sh", kOpenReadOnly);
             // unshare -m gives the script a mount namespace of its own, so the read-only mount is
             // not seen by this test and ends with the script; making one takes the privilege to
             // do so. The script first tries to create a file and gives up if that works, so the
             // check cannot pass on a folder that is still writable. Errors go to a file, which
             // keeps the printed answer pure JSON.
             auto answer = command_output(fmt::format("unshare -m sh '{}/read-only.sh' '{}' '{}' '{}' 2>'{}/read-only.err'", s.dir.path(),
                                                      folder, testing_support::build_path("core/tavik-invoke"), package, s.dir.path()));
             if (!answer) return "it did not open and play: " + read_file(s.dir.path() + "/read-only.err");
             auto playback = platform::parse_json(*answer);
             if (!playback || !playback->contains("primaryPath")) return "the playback answered " + *answer;
             const std::string primary = (*playback)["primaryPath"];
             // The audio cannot be unpacked beside the package here, so the file to play must lie
             // in the cache folder under the temporary home, and it must exist as a regular file.
             if (!primary.starts_with(s.home.path() + "/.local/share/Kestrin/package-caches/") || !fs::is_regular_file(primary))
                 return "it plays " + primary;
             // Lists the folder from outside the script's namespace. It must hold exactly the
             // package, with no cache folder, temporary or probe file beside it.
             std::vector<std::string> left;
             for (const auto& entry : fs::directory_iterator(folder)) left.push_back(entry.path().filename());
             return unless(left == std::vector<std::string>{"hearing.tavik"}, fmt::format("the folder holds {}", fmt::join(left, ", ")));
         }},
        {"the open command stored the path with the \".\" steps it was given",
         [](Scene& s) -> std::optional<std::string> {
             fs::create_directories(s.dir.path() + "/received");
             fs::copy_file(s.document, s.dir.path() + "/received/hearing.tavik");
             testing_support::Harness h;
             // The path has two needless parts, a "." step and a doubled slash, and both must be
             // gone from the stored path. The call goes through the command, since the fault was
             // in what the command stored.
             auto id = h.invoke("open_transcript_from_tavik_package", {{"tavikPath", s.dir.path() + "/./received//hearing.tavik"}});
             if (!id) return id.error();
             return unless(stored(id->get<std::string>(), "tavik_document_path") == s.dir.path() + "/received/hearing.tavik",
                           "stored " + stored(id->get<std::string>(), "tavik_document_path"));
         }},
        {"write_tavik_data_file followed a link planted at the sidecar's name",
         [](Scene& s) -> std::optional<std::string> {
             const std::string victim = s.dir.path() + "/victim.txt", sidecar = s.dir.path() + "/hearing.tavik.json";
             write_file(victim, "the user's");
             fs::create_symlink(victim, sidecar);
             // The function is given the recording's path and derives the sidecar from it,
             // hearing.wav giving hearing.tavik.json, which is why the link was made at exactly
             // that name.
             auto written = tavik_document::write_tavik_data_file(s.audio, "{\"version\":1}");
             if (!written) return written.error();
             if (read_file(victim) != "the user's") return "the link's target was written";
             // The link must have been replaced by a regular file. Reading the content alone would
             // not show this, because reading follows links.
             return unless(!fs::is_symlink(sidecar) && read_file(sidecar) == "{\"version\":1}", "the sidecar is not the file written");
         }},
        {"an empty transcript wrote a 0-byte SubRip file that no reader opens",
         [](Scene& s) -> std::optional<std::string> {
             const std::string srt = s.dir.path() + "/empty.srt";
             // If the entry cannot be taken out, an empty file is written in its place, and the
             // conversion below then fails and reports it.
             write_file(srt, command_output("unzip -p '" + s.document + "' views/transcript.srt").value_or(""));
             // Converting to another subtitle format makes ffmpeg really parse the file. -y keeps
             // it from stopping to ask should the output exist.
             return unless(command_output("ffmpeg -hide_banner -loglevel error -y -i '" + srt + "' '" + s.dir.path() + "/empty.vtt'")
                               .has_value(),
                           "ffmpeg cannot read " + read_file(srt));
         }},
    };
    for (const auto& c : cases) {
        // Each row gets a fresh home, folder, row and package, because the checks damage packages,
        // rewrite columns and move folders. ADD_FAILURE does not end the test, so one broken row
        // does not hide the rows after it.
        Scene scene;
        if (auto wrong = c.check(scene)) ADD_FAILURE() << c.fault << ": " << *wrong;
    }
}
