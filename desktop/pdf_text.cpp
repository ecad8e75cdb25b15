#include "desktop/pdf_text.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <fmt/format.h>
#include <memory>
#include <mutex>
#include <new>
#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page.h>

#include "desktop/text_lines.hpp"
#include "platform/os_error.hpp"

namespace desktop {
namespace {
// The child's own memory beyond what it shares with this process when it starts.
constexpr std::uint64_t kChildMemory = 2ull << 30;

// How the child ends when it cannot give the text; anything else is a crash.
enum ChildExit { kDone = 0, kUnreadable = 2, kEncrypted = 3, kTooLarge = 4, kOutOfMemory = 5, kPipeFailed = 6 };

// The extractor reports recoverable damage on stderr; the reply already says what matters.
void quiet_extractor() {
    static std::once_flag once;
    std::call_once(once, [] { poppler::set_debug_error_function([](const std::string&, void*) {}, nullptr); });
}

std::string to_utf8(const poppler::ustring& text) {
    poppler::byte_array bytes = text.to_utf8();
    return std::string(bytes.begin(), bytes.end());
}

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// The bytes of the process's address space now, from /proc; 0 when unknown.
std::uint64_t address_space_bytes() {
    unsigned long long pages = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "re")) {
        if (std::fscanf(f, "%llu", &pages) != 1) pages = 0;
        std::fclose(f);
    }
    return pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

// In the child: every page's text into `out`, page by page, so the parent can stop reading early.
int extract_into(std::string_view bytes, int out) {
    if (const std::uint64_t now = address_space_bytes()) {
        const rlimit cap{now + kChildMemory, now + kChildMemory};
        ::setrlimit(RLIMIT_AS, &cap);
    }
    try {
        if (bytes.size() > static_cast<size_t>(INT_MAX)) return kTooLarge;
        std::unique_ptr<poppler::document> doc(
            poppler::document::load_from_raw_data(bytes.data(), static_cast<int>(bytes.size())));
        if (!doc) return kUnreadable;
        if (doc->is_locked()) return kEncrypted;
        for (int i = 0; i < doc->pages(); ++i) {
            std::unique_ptr<poppler::page> page(doc->create_page(i));
            if (!page) continue;
            // Each page's text ends with a form feed, which the clean-up trims to a blank line.
            std::string text = to_utf8(page->text(poppler::rectf(), poppler::page::non_raw_non_physical_layout));
            if (!text.empty() && text.back() != '\n' && text.back() != '\f') text += '\n';
            if (!write_all(out, text)) return kPipeFailed;
        }
        return kDone;
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    }
}

// Why a child that did not finish stopped.
std::string child_failure(int status) {
    if (WIFEXITED(status)) {
        switch (WEXITSTATUS(status)) {
            case kUnreadable: return "the file is not a readable PDF document";
            case kEncrypted: return "the document is encrypted";
            case kTooLarge: return "the file is too large";
            case kOutOfMemory: return fmt::format("its text needs more than {} GiB of memory", kChildMemory >> 30);
        }
    }
    return "the extractor stopped on this document";
}

// One extraction at a time: no other thread is inside the extractor's code when the process is
// copied, so the child finds none of its locks held.
std::mutex& extractions() {
    static std::mutex mu;
    return mu;
}

// The raw text of all pages, from a child process bounded by `limits`.
Result<std::string> extract_all_pages(std::string_view bytes, const PdfLimits& limits) {
    quiet_extractor();
    std::lock_guard one_at_a_time(extractions());
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return fail(platform::os_error_text(errno));
    const pid_t pid = ::fork();
    if (pid < 0) {
        const int err = errno;
        ::close(pipe_fds[0]);
        ::close(pipe_fds[1]);
        return fail(platform::os_error_text(err));
    }
    if (pid == 0) {
        ::close(pipe_fds[0]);
        ::_exit(extract_into(bytes, pipe_fds[1]));
    }
    ::close(pipe_fds[1]);
    struct Child {
        pid_t pid;
        int fd;
        int status = 0;
        bool reaped = false;
        int reap() {
            while (!reaped && ::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
            reaped = true;
            return status;
        }
        ~Child() {
            ::close(fd);
            if (!reaped) {
                ::kill(pid, SIGKILL);
                reap();
            }
        }
    } child{pid, pipe_fds[0]};

    const auto deadline = std::chrono::steady_clock::now() + limits.time;
    std::string text;
    char buffer[1 << 16];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{child.fd, POLLIN, 0};
        const int ready = left.count() > 0 ? ::poll(&p, 1, static_cast<int>(left.count())) : 0;
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0)
            return fail(fmt::format("its text took longer than {} seconds to read", limits.time.count() / 1000.0));
        const ssize_t n = ::read(child.fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buffer, static_cast<size_t>(n));
        if (text.size() > limits.text_bytes)
            return fail(fmt::format("its text is larger than {} MiB", limits.text_bytes >> 20));
    }
    const int status = child.reap();
    if (WIFEXITED(status) && WEXITSTATUS(status) == kDone) return text;
    return fail(child_failure(status));
}
}  // namespace

Result<std::string> pdf_text_from_bytes(std::string_view bytes, const PdfLimits& limits) {
    auto raw = extract_all_pages(bytes, limits);
    if (!raw) return fail("Failed to extract text from PDF: " + raw.error());
    std::string text = clean_document_text(*raw);
    if (text.empty()) return fail("No readable text found in PDF (scanned/image PDFs are not supported yet)");
    return text;
}

Result<std::string> read_pdf_text(const std::string& path, const PdfLimits& limits) {
    auto bytes = read_file_bytes(path, kDocumentFileLimit);
    if (!bytes) return fail("Failed to open PDF file: " + bytes.error());
    return pdf_text_from_bytes(*bytes, limits);
}
}  // namespace desktop
