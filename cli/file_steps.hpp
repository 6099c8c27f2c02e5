// The per-file steps of a run: name the output, load the input, convert it in
// memory, save the output beside the input.
#pragma once

#include <string>

#include "convert/lookups.hpp"
#include "convert/pieces.hpp"
#include "formats/po_format.hpp"

namespace kalvo {

// Converts the message file at path into a ".txt" script text beside it.
void msg_to_txt(const std::string& path, const Lookups& lookups);

// Converts the script text at path into a ".new" message file beside it.
void txt_to_msg(const std::string& path, const Lookups& lookups);

// Converts the message file at path into a ".po" catalog beside it, in
// language where it is not empty, with the flags of box on each entry where
// it bounds a string, in as many pieces as pieces allows.
void msg_to_po(const std::string& path, const Lookups& lookups, std::string_view language,
               Pieces pieces, po_file::TextBox box = {});

// The original message file beside a script or a catalog at path: the same
// name with ".msg" in any letter case (original_names); empty where there is
// none.
std::string original_beside(const std::string& path);

// Converts the PO catalog at path into a ".new" message file beside it: over
// the original message file beside it where there is one, else from the
// catalog alone, which the line under the progress line says. Another line
// says what was passed over, where anything was. The catalog is read in as
// many pieces as pieces allows.
void po_to_msg(const std::string& path, const Lookups& lookups, Pieces pieces);

}  // namespace kalvo
