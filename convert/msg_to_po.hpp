// Message file to PO catalog.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "base/byte_buffer.hpp"
#include "convert/lookups.hpp"

namespace kalvo {

// The PO catalog of a whole message file: the header (with generator as
// X-Generator), then per index entry, in index order, the codes to keep as an
// extracted comment, the ID as msgctxt (repeats numbered), the message as its
// script text shows it as msgid, and an empty msgstr. A character a PO string
// cannot hold as itself (a control, a CR or LF that is no line break, a lone
// surrogate) is shown by the HEX code the script text would write it back
// with, so that .msg -> .po -> .new gives what .msg -> .txt -> .new gives.
// Fails as convert_msg_to_txt does.
ByteBuffer convert_msg_to_po(std::span<const std::uint8_t> msg, const Lookups& lookups,
                             std::string_view generator);

}  // namespace kalvo
