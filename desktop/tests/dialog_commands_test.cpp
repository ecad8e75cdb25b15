// The dialog commands against a dialog host that answers from a list and records what was asked.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <iterator>
#include <mutex>
#include <random>
#include <nlohmann/json.hpp>

#include "desktop/tests/test_files.hpp"
#include "platform/dialogs.hpp"
#include "tests/support/harness.hpp"

namespace {
using platform::FileDialogRequest;
using platform::json;
using testing_support::Harness;
using testing_support::TempDir;
namespace fs = std::filesystem;
using Answer = std::optional<std::vector<std::string>>;

// Each dialog takes the front entry of `answers`, and a nullopt entry stands for a dialog the user
// cancelled. Requests are kept in the order they came, so `asked.back()` is the dialog a test has
// just caused.
struct FakeDialogs : platform::DialogHost {
    // Guards both lists while `run` works on them. The tests themselves touch the lists without
    // it, so they do so only before an invoke or after it has returned.
    std::mutex mu;
    std::deque<Answer> answers;
    std::vector<FileDialogRequest> asked;
    Answer run(const FileDialogRequest& request) override {
        std::lock_guard lock(mu);
        asked.push_back(request);
        // With no answer queued the dialog counts as cancelled, so an unexpected extra dialog gets
        // nullopt instead of reading an empty deque. The front is copied before `pop_front`
        // destroys it.
        Answer a = answers.empty() ? Answer{} : answers.front();
        if (!answers.empty()) answers.pop_front();
        return a;
    }
};

// Filters as "name: ext ext" lines, to compare whole lists at a glance.
std::vector<std::string> filter_lines(const FileDialogRequest& r) {
    std::vector<std::string> lines;
    for (const auto& f : r.filters) {
        // The colon is added even for a filter without extensions, so such a filter would still
        // show up as "name:" and not vanish from the comparison.
        std::string line = f.name + ":";
        for (const auto& e : f.extensions) line += " " + e;
        lines.push_back(line);
    }
    return lines;
}

// GoogleTest builds a new fixture object for each test, so the queued answers, the recorded
// requests, the harness and the temporary folder never carry over from one test to the next.
class DialogCommands : public ::testing::Test {
protected:
    // The template argument is spelled out so that the fake is registered as a
    // `platform::DialogHost`; deduced from the pointer, the type would be `FakeDialogs`. The app
    // shares ownership with the fixture, which keeps its own pointer to queue answers and read
    // requests.
    void SetUp() override { h.app().manage<platform::DialogHost>(dialogs); }
    // Queues exactly one answer per invoke. A command that opened no dialog would leave its answer
    // at the front for the next call in the same test, and the later rows would then be answered
    // out of step.
    Result<json> answered(const std::string& name, json args, Answer answer) {
        dialogs->answers.push_back(std::move(answer));
        return h.invoke(name, std::move(args));
    }
    Harness h;
    std::shared_ptr<FakeDialogs> dialogs = std::make_shared<FakeDialogs>();
    TempDir dir;
};

TEST_F(DialogCommands, OpenDialogsAskWithTheirFiltersAndAnswerPathsOrNull) {
    using Kind = FileDialogRequest::Kind;
    // One row is one invoke: what the dialog must have been asked, what it answers, and the JSON
    // the interface must get back. Multi-file commands reply with an array, even for a single
    // path, while single-choice commands reply with a bare string.
    struct Case {
        const char* command;
        Kind kind;
        const char* title;
        std::vector<std::string> filters;
        Answer answer;
        json reply;
    };
    const std::vector<std::string> audio = {"Audio Files: trm mp3 m4a wav", "TAVIK Packages: tavik",
                                            "Subtitle Files: srt vtt", "Transcript text: txt docx pdf",
                                            "Audio + Subtitles: trm mp3 m4a wav srt vtt tavik",
                                            "Audio + Transcript text: trm mp3 m4a wav txt docx pdf",
                                            "Document Files: docx txt pdf"};
    const std::vector<std::string> texts = {"Transcript text: txt docx pdf", "Plain text: txt", "Word document: docx",
                                            "PDF document: pdf"};
    const Case cases[] = {
        // several files keep the dialog's order
        {"select_files", Kind::OpenFiles, "Select audio files (use Shift or Command to select multiple)", audio,
         std::vector<std::string>{"/r/b.wav", "/r/a.mp3"}, json::array({"/r/b.wav", "/r/a.mp3"})},
        // a cancelled multi-file dialog is null, not an empty list
        {"select_files", Kind::OpenFiles, "Select audio files (use Shift or Command to select multiple)", audio,
         std::nullopt, nullptr},
        {"select_transcript_text_files", Kind::OpenFiles, "", texts, std::vector<std::string>{"/t/a.docx"},
         json::array({"/t/a.docx"})},
        {"select_transcript_text_files", Kind::OpenFiles, "", texts, std::nullopt, nullptr},
        {"select_tavik_package", Kind::OpenFile, "", {"TAVIK Package: tavik"}, std::vector<std::string>{"/p/h.tavik"},
         "/p/h.tavik"},
        {"select_tavik_package", Kind::OpenFile, "", {"TAVIK Package: tavik"}, std::nullopt, nullptr},
        {"select_directory", Kind::OpenFolder, "", {}, std::vector<std::string>{"/home/u/rec"}, "/home/u/rec"},
        {"select_directory", Kind::OpenFolder, "", {}, std::nullopt, nullptr},
        // a path that is not UTF-8 reaches the interface with U+FFFD in place of the bad byte
        {"select_directory", Kind::OpenFolder, "", {}, std::vector<std::string>{"/r/\xff"}, "/r/\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        auto reply = answered(c.command, json::object(), c.answer);
        // ASSERT leaves the test here on an error reply, because the next line dereferences the
        // result.
        ASSERT_TRUE(reply) << reply.error();
        EXPECT_EQ(*reply, c.reply);
        // This reference points into the vector and holds only until the next request is pushed,
        // so it is taken anew for each row.
        const FileDialogRequest& asked = dialogs->asked.back();
        EXPECT_EQ(asked.kind, c.kind);
        EXPECT_EQ(asked.title, c.title);
        EXPECT_EQ(filter_lines(asked), c.filters);
    }
}

// The filter's name is the upper-cased extension, a dot and the lower-cased extension. For " SRT "
// that gives the name "SRT.srt" with the one extension "srt", which `filter_lines` shows as
// "SRT.srt: srt".
TEST_F(DialogCommands, SaveDialogsNameTheirOneFilterFromTheExtension) {
    struct Case {
        // Held as JSON so that a row can pass null as well as a string.
        json extension;
        std::vector<std::string> filters;
    };
    const Case cases[] = {
        {" SRT ", {"SRT.srt: srt"}},  // trimmed, lower-cased extension; upper-cased name
        {"txt", {"TXT.txt: txt"}},
        {nullptr, {}},                // null: no filter
        {"", {}},                     // empty: no filter
        {" \t ", {}},                 // only white space: no filter
        {".vtt", {".VTT..vtt: .vtt"}},  // a leading dot is kept, as the interface never sends one
    };
    for (const char* command : {"save_output_path_with_dialog", "save_text_file_with_dialog"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(command) + " " + c.extension.dump());
            json args = {{"defaultFileName", "hearing"}, {"content", "x"}, {"fileExtension", c.extension}};
            // The dialog is cancelled, since only the request matters here. A cancelled save still
            // counts as a successful reply, not an error.
            ASSERT_TRUE(answered(command, args, std::nullopt));
            EXPECT_EQ(dialogs->asked.back().kind, FileDialogRequest::Kind::Save);
            EXPECT_EQ(dialogs->asked.back().default_name, "hearing");
            EXPECT_EQ(filter_lines(dialogs->asked.back()), c.filters);
        }
    }
    // the extension is optional altogether
    ASSERT_TRUE(answered("save_output_path_with_dialog", {{"defaultFileName", "a"}}, std::nullopt));
    EXPECT_TRUE(dialogs->asked.back().filters.empty());
}

TEST_F(DialogCommands, SaveOutputPathAnswersTheChoiceAndWritesNothing) {
    const std::string path = dir.path() + "/notes";
    auto reply = answered("save_output_path_with_dialog", {{"defaultFileName", "notes"}, {"fileExtension", "txt"}},
                          std::vector<std::string>{path});
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ(*reply, path);  // no extension is added to the confirmed name
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(DialogCommands, SaveTextFileWritesTheContentWhereTheUserChose) {
    struct Case {
        const char* content;
        const char* before;  // what the file held before, or nullptr for no file
    };
    const Case cases[] = {
        {"Q. Where were you?\nA. At home — ü", nullptr},  // new file, UTF-8 kept
        {"", nullptr},                                    // empty content writes an empty file
        {"short", "a much longer earlier text"},          // an existing file is truncated
    };
    for (const Case& c : cases) {
        const std::string path = dir.path() + "/out.txt";
        // The rows share one path, so the file of the previous row has to go first; otherwise a
        // row meant to start without a file would find one. Removing a file that does not exist is
        // not an error.
        std::filesystem::remove(path);
        if (c.before) testing_support::write_file(path, c.before);
        auto reply = answered("save_text_file_with_dialog", {{"content", c.content}, {"defaultFileName", "out.txt"}},
                              std::vector<std::string>{path});
        ASSERT_TRUE(reply) << reply.error();
        EXPECT_EQ(*reply, path);
        // Comparing the whole file is what proves truncation: "short" written over the start of
        // the longer text without truncating would leave "shorth longer earlier text".
        EXPECT_EQ(testing_support::read_file(path), c.content);
    }
}

TEST_F(DialogCommands, CancelledSavesWriteNothing) {
    for (const char* command : {"save_text_file_with_dialog", "save_docx_file_with_dialog"}) {
        auto reply = answered(command, {{"content", "x"}, {"defaultFileName", "a"}}, std::nullopt);
        ASSERT_TRUE(reply) << reply.error();
        // The interface tells a cancelled save from a failed one by this null; a failure arrives
        // as an error instead.
        EXPECT_TRUE(reply->is_null());
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST_F(DialogCommands, SaveDocxWritesADocumentUnderTheDocxFilter) {
    const std::string path = dir.path() + "/hearing.docx";
    auto reply = answered("save_docx_file_with_dialog", {{"content", "Line one\nLine two"}, {"defaultFileName", "hearing.docx"}},
                          std::vector<std::string>{path});
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ(*reply, path);
    // The filter name here is plain "DOCX", unlike the "TXT.txt" form that the other two save
    // dialogs build from `fileExtension`.
    EXPECT_EQ(filter_lines(dialogs->asked.back()), std::vector<std::string>{"DOCX: docx"});
    EXPECT_EQ(testing_support::read_file(path).substr(0, 2), "PK");  // a zip archive
}

TEST_F(DialogCommands, WriteFailuresCarryTheSystemText) {
    // The parent folders do not exist, so the write fails with error 2, whichever user runs the
    // test.
    const std::string missing = dir.path() + "/no/such/folder/f";
    struct Case {
        const char* command;
        // The complete error text, since the test compares it for equality.
        const char* prefix;
    };
    const Case cases[] = {
        {"save_text_file_with_dialog", "Failed to save file: No such file or directory (os error 2)"},
        {"save_docx_file_with_dialog", "Failed to save .docx file: No such file or directory (os error 2)"},
    };
    for (const Case& c : cases) {
        auto reply = answered(c.command, {{"content", "x"}, {"defaultFileName", "f"}}, std::vector<std::string>{missing});
        EXPECT_EQ(desktop_test::error_of(reply), c.prefix);
    }
}

// Text that does not compress: a document built from it is about as large as the text.
std::string random_lines(size_t bytes) {
    // The fixed seed gives the same text on every run. Each line is 79 letters and a newline,
    // because a newline goes in wherever the length so far leaves 79 when divided by 80.
    std::mt19937 random(7);
    std::string text;
    while (text.size() < bytes) text += (text.size() % 80 == 79) ? '\n' : static_cast<char>('a' + random() % 26);
    return text;
}

// On a full disk (the child's files cannot grow past 64 kB) every command that replaces a file
// fails, the 1 MB file it would have replaced stays whole, and nothing is left beside it.
TEST(FullDisk, EveryWriterOfADesktopCommandLeavesTheOldFileWhole) {
    struct Case {
        const char* command;
        const char* name;
        const char* error;  // the reply's start
    };
    const Case cases[] = {
        {"write_text_file", "notes.txt", "Failed to write file: File too large"},
        {"save_text_file_with_dialog", "hearing.srt", "Failed to save file: File too large"},
        {"save_docx_file_with_dialog", "hearing.docx", "Failed to save .docx file: File too large"},
    };
    TempDir dir;
    // Random letters carry about 4.7 bits each, so even a compressed document of this 1 MB text
    // stays near 600 kB, far above the 64 kB limit. Repetitive text could shrink below the limit,
    // and the .docx row would then succeed.
    const std::string old(1 << 20, 'o'), content = random_lines(1 << 20);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const std::string path = dir.path() + "/" + c.name;
        // Written before the limit applies, as the old file is itself larger than 64 kB.
        testing_support::write_file(path, old);
        std::string reply;
        const int status = testing_support::exit_status_with_file_size_limit(64 * 1024, [&] {
            Harness h;
            auto dialogs = std::make_shared<FakeDialogs>();
            // One set of inputs serves the three commands: the two save commands learn the path
            // from this answer, while `write_text_file` is given it as `filePath`.
            dialogs->answers.push_back(std::vector<std::string>{path});
            h.app().manage<platform::DialogHost>(dialogs);
            auto r = h.invoke(c.command, {{"filePath", path}, {"content", content}, {"defaultFileName", c.name}});
            // The lambda runs in the child, so its verdict comes back as the exit status. Only the
            // start of the error is compared, which leaves room for the system's error number
            // after it.
            return r ? 1 : r.error().starts_with(c.error) ? 0 : 2;
        });
        EXPECT_EQ(status, 0) << "1: the write succeeded, 2: it failed with another text";
        EXPECT_EQ(testing_support::read_file(path), old);
        // Counts the folder's entries: the old file must be the only one, so a leftover temporary
        // file would make it 2.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1) << "a partial file was left";
        // Clears the folder so that the count of 1 also holds for the next row, which uses another
        // file name.
        fs::remove(path);
    }
}

TEST(DialogCommandsHeadless, WithoutAShellTheDialogsFail) {
    // No `DialogHost` is registered with this harness, which is why the test does not use the
    // fixture.
    Harness h;
    EXPECT_EQ(desktop_test::error_of(h.invoke("select_directory")), "file dialogs are not available in this run");
}
}  // namespace

TEST_F(DialogCommands, SaveDialogsOpenInTheNamedFolderElseTheLastOneChosen) {
    // Two real folders, kept apart from each other so that the start folder shows which rule chose
    // it. They must exist, because a named folder that does not is passed over, as the last row
    // checks.
    TempDir recording, earlier;
    // a choice made in one save dialog is where the next one opens when no folder is named
    ASSERT_TRUE(answered("save_output_path_with_dialog", {{"defaultFileName", "a.srt"}},
                         std::vector<std::string>{earlier.path() + "/a.srt"}));
    struct Case {
        const char* command;
        json directory;
        std::string start;
    };
    const Case cases[] = {
        {"save_output_path_with_dialog", recording.path(), recording.path()},  // the recording's folder
        {"save_text_file_with_dialog", recording.path(), recording.path()},
        {"save_docx_file_with_dialog", recording.path(), recording.path()},
        {"save_text_file_with_dialog", nullptr, earlier.path()},                        // none named
        {"save_docx_file_with_dialog", recording.path() + "/gone", earlier.path()},   // named, not a folder
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.directory.dump());
        json args = {{"defaultFileName", "hearing"}, {"content", "x"}, {"defaultDirectory", c.directory}};
        ASSERT_TRUE(answered(c.command, args, std::nullopt));  // cancelled: remembers nothing
        // The last two rows still expect `earlier`, although the rows before them opened in
        // `recording`: those were cancelled, so the choice of a.srt is still the last one. It was
        // made through `save_output_path_with_dialog`, so the remembered folder is shared between
        // the save commands.
        EXPECT_EQ(dialogs->asked.back().start_folder, c.start);
    }
}
