// Message file to PO catalog.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "base/byte_buffer.hpp"
#include "convert/lookups.hpp"
#include "convert/pieces.hpp"
#include "formats/po_format.hpp"

namespace kalvo {

// The PO catalog of a whole message file: the header, then per index entry,
// in index order, the codes to keep as an extracted comment, the place of
// the message ("#:"), the ID as msgctxt (repeats numbered), the message as its
// script text shows it as msgid, and an empty msgstr. A character a PO string
// cannot hold as itself (a control, a CR or LF that is no line break, a lone
// surrogate) is shown by the HEX code the script text would write it back
// with, so that .msg -> .po -> .new gives what .msg -> .txt -> .new gives.
// Fails as convert_msg_to_txt does. The entries are written in as many
// pieces as pieces allows (convert/pieces.hpp), cut between index entries
// and joined in order; a piece that fails, or a whole that is too big,
// sends the file to the writing in one piece, which fails as it would.
// What a catalog says besides its entries: the header's fields, and the
// name of the message file for the "#: NAME:N" line of every entry (none
// where empty).
struct CatalogFields {
  CatalogFields(const char* generator) : head{{}, {}, generator} {}
  CatalogFields(const po_file::HeadFields& fields, std::string_view source_name)
      : head(fields), source(source_name) {}
  po_file::HeadFields head;
  std::string_view source;
  // The text box each entry's flags give a translation platform (none where
  // it bounds no string).
  po_file::TextBox box;
};
ByteBuffer convert_msg_to_po(std::span<const std::uint8_t> msg, const Lookups& lookups,
                             const CatalogFields& fields, Pieces pieces = {});
// The same catalog in the parts its pieces wrote, to be saved as they are.
ByteParts convert_msg_to_po_parts(std::span<const std::uint8_t> msg, const Lookups& lookups,
                                  const CatalogFields& fields, Pieces pieces = {});

}  // namespace kalvo
