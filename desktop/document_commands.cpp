/*
 * Connects three document readers to their command names. Each handler takes a path from the
 * call's arguments, "filePath" or "flsPath", runs its reader and answers with the text or, for the
 * metadata, JSON; a reader's failure becomes the command's failure.
 */
#include "desktop/commands.hpp"
#include "desktop/docx_reader.hpp"
#include "desktop/fls_parser.hpp"
#include "desktop/pdf_text.hpp"

namespace desktop {
using commands::Reply;
namespace {
Result<Reply> read_pdf_text_command(const commands::Call& call) { return Reply(TRY(read_pdf_text(call.args.str("filePath")))); }

Result<Reply> read_docx_text_command(const commands::Call& call) { return Reply(TRY(read_docx_text(call.args.str("filePath")))); }

Result<Reply> parse_fls_metadata_command(const commands::Call& call) {
    return fls_metadata_to_json(TRY(fls_parser::parse_fls_file(call.args.str("flsPath"))));
}
}  // namespace

void register_document_commands(commands::HandlerTable& table) {
    table.add("read_pdf_text", read_pdf_text_command);
    table.add("read_docx_text", read_docx_text_command);
    table.add("parse_fls_metadata", parse_fls_metadata_command);
}
}  // namespace desktop
