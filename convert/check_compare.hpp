// The comparison of a script text, as the check read it, with the message
// file it was made from: the number of messages, the IDs and each message's
// control codes.
#pragma once

#include <string_view>

#include "convert/check_txt.hpp"
#include "convert/message_codes.hpp"

namespace kalvo {

// Adds to read what differs from original (read_message_codes of the
// message file the script was made from, named original_name in reports):
// a warning each, or a note where the original is not readable. Compares
// only a script read to its end without an error (read.comparable).
void compare_with_original(ScriptRead& read, const MessageCodes& original,
                           std::string_view original_name);

}  // namespace kalvo
