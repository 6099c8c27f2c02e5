// The reading of a script's original message file for the check: its IDs
// in index order and each message's control codes, read as the conversion
// reads the file, by a plain walk and a fast one that must agree with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "base/byte_buffer.hpp"
#include "convert/check_lookups.hpp"

namespace kalvo {

// The IDs of a message file in index order and each message's control codes
// (in one list, codes_end[i] closing message i's), for the comparison of a
// script with its original. Not readable where the conversion would fail.
struct MessageCodes {
  bool readable = false;
  std::uint32_t count = 0;
  LargeList<std::uint32_t> ids;
  LargeList<std::size_t> codes_end;
  LargeList<std::uint16_t> codes;
  bool operator==(const MessageCodes&) const = default;
};

// One code at a time, message by message: the definition.
MessageCodes read_message_codes_plain(std::span<const std::uint8_t> msg, const CheckLookups& check);
// The same, 64 bytes at a time where the messages lie back to back in index
// order, as the conversion writes them.
MessageCodes read_message_codes(std::span<const std::uint8_t> msg, const CheckLookups& check);

}  // namespace kalvo
