// Message file to PO catalog.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "base/byte_buffer.hpp"
#include "convert/lookups.hpp"
#include "formats/po_format.hpp"

namespace kalvo {

// The PO catalog of a whole message file: the header, then per index entry,
// in index order, the codes to keep as an extracted comment, the place of
// the message ("#:"), the ID as msgctxt (repeats numbered), the message as its
// script text shows it as msgid, and an empty msgstr. A character a PO string
// cannot hold as itself (a control, a CR or LF that is no line break, a lone
// surrogate) is shown by the HEX code the script text would write it back
// with, so that .msg -> .po -> .new gives what .msg -> .txt -> .new gives.
// Fails as convert_msg_to_txt does. A large file's entries are written in
// up to eight pieces at once, one per processor (pieces, where not 0, says
// how many), joined in order; a piece that fails, or a whole that is too
// big, sends the file to the writing in one piece, which fails as it would.
// What a catalog says besides its entries: the header's fields, and the
// name of the message file for the "#: NAME:N" line of every entry (none
// where empty).
struct CatalogFields {
  CatalogFields(const char* generator) : head{{}, {}, generator} {}
  CatalogFields(const po_file::HeadFields& fields, std::string_view source_name)
      : head(fields), source(source_name) {}
  po_file::HeadFields head;
  std::string_view source;
};
ByteBuffer convert_msg_to_po(std::span<const std::uint8_t> msg, const Lookups& lookups,
                             const CatalogFields& fields, unsigned pieces = 0);

// The text of every code in a msgid, by message_file::code_slot, for
// Lookups::po_texts, from the two tables of the same lookups. A CR and a high
// surrogate write nothing from the table (their text depends on the next
// code), nor does the end byte.
void fill_po_texts(std::span<const std::int32_t> bytes_to_text,
                   std::span<const std::int32_t> text_to_bytes, CodeText* po_texts);

}  // namespace kalvo
