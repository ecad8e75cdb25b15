/*
 * Gets plain text out of a DOCX by opening it as a zip archive, inflating its main document member
 * up to a limit and scanning that markup once. The scan collects characters between tags and
 * flushes them at each tag that ends a line. Entities are decoded only at the flush, after the
 * tags are gone, so an escaped angle bracket cannot be taken for a tag. The result is then
 * cleaned, and an empty one is reported as an error.
 */
#include "desktop/docx_reader.hpp"

#include <memory>
#include <zip.h>

#include "desktop/file_bytes.hpp"
#include "desktop/text_lines.hpp"
#include "platform/json.hpp"
#include "platform/text.hpp"

namespace desktop {
namespace {
constexpr const char* kDocumentMember = "word/document.xml";

// One pass that never looks at its own output again, so "&amp;lt;" becomes "&lt;" and is not
// decoded twice. Numeric references and unknown entities stay as written.
std::string decode_predefined_entities(std::string_view text) {
    static constexpr std::pair<std::string_view, char> kEntities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''},
    };
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        bool decoded = false;
        if (text[i] == '&') {
            for (const auto& [name, ch] : kEntities) {
                if (text.substr(i, name.size()) == name) {
                    out += ch;
                    i += name.size();
                    decoded = true;
                    break;
                }
            }
        }
        if (!decoded) out += text[i++];
    }
    return out;
}

// A paragraph end, or a break inside one. The prefix test also takes other closing tags that
// begin alike (the end of the paragraph properties), which is how documents read line by line.
bool ends_a_line(std::string_view tag) {
    // The tag comes without its angle brackets: "w:br/" and "/w:p" match, and so does "/w:pPr",
    // which is lower-cased to "/w:ppr".
    const std::string lower = lower_ascii(platform::trim_white_space(tag));
    return lower.size() >= 4 && (lower.starts_with("/w:p") || lower.starts_with("w:br"));
}

// Blank text adds nothing here, but the caller still adds its line feed, so an empty paragraph
// leaves an empty line.
void flush_pending(std::string& pending, std::string& out) {
    std::string text = decode_predefined_entities(platform::trim_white_space(pending));
    pending.clear();
    if (text.empty()) return;
    if (!out.empty() && out.back() != '\n') out += ' ';
    out += text;
}

// Discarding frees the archive without writing anything back.
struct ZipCloser {
    void operator()(zip_t* z) const { zip_discard(z); }
};
struct ZipFileCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

// A document's text markup is a few megabytes; a small archive can inflate to gigabytes.
constexpr std::uint64_t kDocumentXmlLimit = 64 * kMiB;

// Reads the member to its end or to the limit. A declared size past the limit is refused before
// inflating anything; a smaller one is not trusted, neither for the allocation nor for the limit.
Result<std::string> read_member(zip_t* archive, zip_uint64_t index) {
    const auto too_large = [] { return fail("the member inflates to more than the " + size_limit_text(kDocumentXmlLimit) + " limit"); };
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive, index, 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE) && st.size > kDocumentXmlLimit) return too_large();
    std::unique_ptr<zip_file_t, ZipFileCloser> file(zip_fopen_index(archive, index, 0));
    if (!file) return fail(zip_error_strerror(zip_get_error(archive)));
    std::string bytes;
    char buf[1 << 16];
    while (true) {
        zip_int64_t n = zip_fread(file.get(), buf, sizeof buf);
        if (n < 0) return fail(zip_error_strerror(zip_file_get_error(file.get())));
        if (n == 0) break;
        bytes.append(buf, static_cast<size_t>(n));
        // Checked after each block, so the text held passes the limit by at most one buffer, 64
        // KiB.
        if (bytes.size() > kDocumentXmlLimit) return too_large();
    }
    return bytes;
}
}  // namespace

// Text gathers across tags that end no line, so a word split over two runs, "Hel" and "lo", comes
// out as "Hello". A tag still open at the end of the input is dropped, while text after the last
// line end is flushed once more below.
std::string extract_text_from_docx_xml(std::string_view xml) {
    std::string out, pending, tag;
    bool in_tag = false;
    for (char c : xml) {
        if (c == '<') {
            in_tag = true;
            tag.clear();
        } else if (!in_tag) {
            pending += c;
        } else if (c != '>') {
            tag += c;
        } else {
            in_tag = false;
            if (ends_a_line(tag)) {
                flush_pending(pending, out);
                out += '\n';
            }
        }
    }
    flush_pending(pending, out);
    return out;
}

Result<std::string> docx_text_from_bytes(std::string_view bytes) {
    zip_error_t error;
    zip_error_init(&error);
    // The 0 tells libzip not to free the buffer. It reads straight from `bytes`, which must
    // therefore outlive the archive; both uses end within this function.
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (!source) {
        std::string cause = zip_error_strerror(&error);
        zip_error_fini(&error);
        return fail("Invalid .docx archive: " + cause);
    }
    std::unique_ptr<zip_t, ZipCloser> archive(zip_open_from_source(source, ZIP_RDONLY, &error));
    if (!archive) {
        // A failed open leaves the source with the caller, so it is freed here; after a successful
        // one the archive owns it.
        zip_source_free(source);
        std::string cause = zip_error_strerror(&error);
        zip_error_fini(&error);
        return fail("Invalid .docx archive: " + cause);
    }
    zip_error_fini(&error);

    zip_int64_t index = zip_name_locate(archive.get(), kDocumentMember, 0);
    if (index < 0)
        return fail(std::string("word/document.xml not found in .docx: ") + zip_error_strerror(zip_get_error(archive.get())));
    auto xml = read_member(archive.get(), static_cast<zip_uint64_t>(index));
    if (!xml) return fail("Failed to read word/document.xml: " + xml.error());
    // Checked before the scan, which goes byte by byte: in valid UTF-8 the bytes of "<" and ">"
    // never occur inside a longer character.
    if (!platform::is_valid_utf8(*xml)) return fail("Failed to read word/document.xml: stream did not contain valid UTF-8");

    std::string text = clean_document_text(extract_text_from_docx_xml(*xml));
    if (text.empty()) return fail("No readable text found in .docx (tables/footnotes may not be supported yet)");
    return text;
}

Result<std::string> read_docx_text(const std::string& path) {
    auto bytes = read_file_bytes(path, kDocumentFileLimit);
    if (!bytes) return fail("Failed to open .docx file: " + bytes.error());
    return docx_text_from_bytes(*bytes);
}
}  // namespace desktop
