/*
 * Builds a minimal DOCX in memory: four XML members, three of them fixed and one made from the
 * text, are added to a zip archive that libzip writes into a growable memory source. Closing the
 * archive does the actual writing, and only then are the finished bytes read back from the source.
 * The member contents and the source must therefore outlive the archive. Each failure is reported
 * with a text naming the step.
 */
#include "desktop/docx_writer.hpp"

#include <memory>
#include <zip.h>

#include "desktop/text_lines.hpp"
#include "desktop/zip_entries.hpp"

namespace desktop {
namespace {
constexpr std::string_view kDeclaration = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)";

// Tells a reader the type of each part; the main document needs its own override because the
// default for "xml" is only generic XML.
const std::string kContentTypes = std::string(kDeclaration) + "\n" +
    R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)" "\n"
    R"(  <Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)" "\n"
    R"(  <Default Extension="xml" ContentType="application/xml"/>)" "\n"
    R"(  <Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>)" "\n"
    R"(</Types>)";

// Leads from the package to its main document, so the target must match that member's name.
const std::string kPackageRels = std::string(kDeclaration) + "\n" +
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)" "\n"
    R"(  <Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/>)" "\n"
    R"(</Relationships>)";

const std::string kDocumentRels = std::string(kDeclaration) + "\n" +
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"/>)";

// Page measures are in twentieths of a point, 1440 to the inch: 12240 by 15840 is 8.5 by 11
// inches, with margins of one inch.
constexpr std::string_view kSectionAndEnd =
    "\n    <w:sectPr>"
    "\n      <w:pgSz w:w=\"12240\" w:h=\"15840\"/>"
    "\n      <w:pgMar w:top=\"1440\" w:right=\"1440\" w:bottom=\"1440\" w:left=\"1440\" w:header=\"708\" w:footer=\"708\" w:gutter=\"0\"/>"
    "\n      <w:cols w:space=\"708\"/>"
    "\n      <w:docGrid w:linePitch=\"360\"/>"
    "\n    </w:sectPr>"
    "\n  </w:body>"
    "\n</w:document>";

// Control characters other than tab (and U+FFFE, U+FFFF) are not XML 1.0 characters; one of them
// would make the whole document unreadable, so they are dropped. "&", "<" and ">" are escaped;
// quotes stay as they are.
std::string escape_line(std::string_view line) {
    std::string out;
    out.reserve(line.size());
    for (size_t i = 0; i < line.size(); ++i) {
        auto c = static_cast<unsigned char>(line[i]);
        if (c < 0x20 && c != '\t') continue;
        // U+FFFE and U+FFFF are the bytes EF BF BE and EF BF BF. Masking the lowest bit of the
        // third byte matches both; adding 2 here and 1 in the loop skips all three.
        if (c == 0xEF && i + 2 < line.size() && static_cast<unsigned char>(line[i + 1]) == 0xBF &&
            (static_cast<unsigned char>(line[i + 2]) & 0xFE) == 0xBE) {
            i += 2;
            continue;
        }
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default: out += static_cast<char>(c);
        }
    }
    return out;
}

// One archive entry and the error prefixes for its two steps. libzip is given a pointer to
// `content`, not a copy, so a member must stay alive and unchanged until the archive is closed.
struct Member {
    const char* name;
    std::string content;
    const char* start_error;
    const char* content_error;
};

Status add_member(zip_t* archive, const Member& m, DosStamp stamp) {
    zip_source_t* source = zip_source_buffer(archive, m.content.data(), m.content.size(), 0);
    if (!source) return fail(m.content_error + archive_error(archive));
    zip_int64_t index = zip_file_add(archive, m.name, source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        // The archive takes over the source only when the add succeeds; after a failure it must be
        // freed here.
        zip_source_free(source);
        return fail(m.start_error + archive_error(archive));
    }
    if (!set_entry_options(archive, static_cast<zip_uint64_t>(index), stamp))
        return fail(m.start_error + archive_error(archive));
    return {};
}

// Call it only after the archive has been closed, when the source holds the finished bytes and its
// size is final. A read shorter than that size counts as a failure, so no truncated document is
// returned.
Result<DocxBytes> read_all(zip_source_t* source) {
    auto finalize_error = [&] { return fail(std::string("Failed to finalize docx archive: ") + zip_error_strerror(zip_source_error(source))); };
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_source_stat(source, &st) < 0 || !(st.valid & ZIP_STAT_SIZE)) return finalize_error();
    if (zip_source_open(source) < 0) return finalize_error();
    DocxBytes bytes(st.size);
    zip_int64_t n = zip_source_read(source, bytes.data(), bytes.size());
    zip_source_close(source);
    if (n < 0 || static_cast<zip_uint64_t>(n) != st.size) return finalize_error();
    return bytes;
}
}  // namespace

// Each line becomes a paragraph of its own: the lines "a", "" and "b" give three, the middle one
// holding a single space. Empty text still gives one paragraph, because the loop writes before it
// tests for the end.
std::string docx_document_xml(std::string_view text) {
    std::string xml(kDeclaration);
    xml += "\n<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">";
    xml += "\n  <w:body>";
    xml += "\n    ";
    const std::string normalized = normalize_line_breaks(text);
    size_t pos = 0;
    while (true) {
        size_t nl = normalized.find('\n', pos);
        std::string escaped = escape_line(std::string_view(normalized).substr(pos, nl == std::string::npos ? std::string::npos : nl - pos));
        // Without the preserve attribute, a reader may drop spaces at the start or end of the
        // line.
        xml += "<w:p><w:r><w:t xml:space=\"preserve\">";
        xml += escaped.empty() ? " " : escaped;
        xml += "</w:t></w:r></w:p>";
        if (nl == std::string::npos) break;
        pos = nl + 1;
    }
    xml += kSectionAndEnd;
    return xml;
}

Result<DocxBytes> build_docx_bytes_from_text(std::string_view text, std::chrono::system_clock::time_point stamp) {
    // Holds the contents for the whole function; it is declared before the archive and so
    // destroyed after it.
    const Member members[] = {
        {"[Content_Types].xml", kContentTypes, "Failed to write [Content_Types].xml: ", "Failed to write content types: "},
        {"_rels/.rels", kPackageRels, "Failed to write _rels/.rels: ", "Failed to write package relationships: "},
        {"word/_rels/document.xml.rels", kDocumentRels, "Failed to write document relationships: ",
         "Failed to write document rels payload: "},
        {"word/document.xml", docx_document_xml(text), "Failed to write word/document.xml: ",
         "Failed to write document payload: "},
    };

    zip_error_t error;
    zip_error_init(&error);
    // Starts as an empty buffer owned by libzip, which grows as the archive is written.
    std::unique_ptr<zip_source_t, SourceFree> source(zip_source_buffer_create(nullptr, 0, 0, &error));
    if (!source) {
        std::string cause = zip_error_strerror(&error);
        zip_error_fini(&error);
        return fail("Failed to write [Content_Types].xml: " + cause);
    }
    zip_source_keep(source.get());  // the bytes are read back after the archive is closed
    // ZIP_TRUNCATE starts a new archive instead of trying to read the empty source as an existing
    // one.
    std::unique_ptr<zip_t, ZipDiscard> archive(zip_open_from_source(source.get(), ZIP_TRUNCATE, &error));
    if (!archive) {
        std::string cause = zip_error_strerror(&error);
        zip_error_fini(&error);
        zip_source_free(source.get());  // drop the reference the failed open did not take over
        return fail("Failed to write [Content_Types].xml: " + cause);
    }
    zip_error_fini(&error);

    // Computed once, so the four entries carry the same time.
    const DosStamp entry_stamp = dos_stamp(stamp);
    for (const Member& m : members) TRY_STATUS(add_member(archive.get(), m, entry_stamp));
    // Member contents are read and compressed here, not when they were added. If closing fails,
    // the archive stays open and `archive` still owns it, so its deleter disposes of it on return.
    if (zip_close(archive.get()) < 0) return fail("Failed to finalize docx archive: " + archive_error(archive.get()));
    archive.release();  // closed, and freed by zip_close
    return read_all(source.get());
}

Result<DocxBytes> build_docx_bytes_from_text(std::string_view text) {
    return build_docx_bytes_from_text(text, std::chrono::system_clock::now());
}
}  // namespace desktop
