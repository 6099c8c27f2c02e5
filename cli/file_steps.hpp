// The per-file steps of a run: name the output, load the input, convert it in
// memory, save the output beside the input.
#pragma once

#include <string>

#include "convert/lookups.hpp"

namespace kalvo {

// Converts the message file at path into a ".txt" script text beside it.
void msg_to_txt(const std::string& path, const Lookups& lookups);

// Converts the script text at path into a ".new" message file beside it.
void txt_to_msg(const std::string& path, const Lookups& lookups);

// Converts the message file at path into a ".po" catalog beside it.
void msg_to_po(const std::string& path, const Lookups& lookups);

// Converts the PO catalog at path into a ".new" message file beside it.
void po_to_msg(const std::string& path, const Lookups& lookups);

}  // namespace kalvo
