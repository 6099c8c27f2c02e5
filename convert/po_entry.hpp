// The lines of a catalog entry around its msgid text, written from a
// message: the blank line, the HEX codes' comment, the place, the box flags,
// the msgctxt and the msgid keyword before it, the msgstr after it. Both the
// portable writer and the vector one write them through this.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

#include "formats/po_format.hpp"

namespace kalvo {

// The decimal digits of a number that mostly counts up by one: the next
// number's digits come from the last's by a carry, not by divisions.
class PlaceNumber {
 public:
  // Bytes put stores: the digits and the line end, then whatever follows in
  // its buffer.
  static constexpr std::size_t kStored = 16;

  // The digits of value and the line end.
  std::uint8_t* put(std::uint8_t* out, std::uint32_t value) {
    if (value == value_ + 1 && value_ != 0 && digits_[kDigits - 1] != '9' &&
        std::endian::native == std::endian::little) {
      // Only the last digit changes: it goes up by one in the stored image
      // too, which is then stored as it was written, in two words (reading
      // the digits back whole just after a byte of them was written would
      // wait for that store).
      const std::size_t last = kDigits - 1 - first_;
      image_[last / 8] += std::uint64_t{1} << 8 * (last % 8);
      ++digits_[kDigits - 1];
    } else {
      if (value == value_ + 1 && value_ != 0) {
        std::size_t k = kDigits;
        while (k > first_ && digits_[k - 1] == '9')
          digits_[--k] = '0';
        if (k == first_)
          digits_[--first_] = '1';
        else
          ++digits_[k - 1];
      } else {
        first_ = kDigits;
        std::uint32_t rest = value;
        do {
          digits_[--first_] = static_cast<char>('0' + rest % 10);
          rest /= 10;
        } while (rest > 0);
      }
      std::memcpy(image_, digits_ + first_, kStored);
    }
    value_ = value;
    std::memcpy(out, &image_[0], sizeof image_[0]);
    std::memcpy(out + sizeof image_[0], &image_[1], sizeof image_[1]);
    return out + (kDigits + 1 - first_);
  }

 private:
  static constexpr std::size_t kDigits = 10;
  // The digits end at kDigits, where the line end stands.
  char digits_[kDigits + kStored] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, '\n'};
  std::size_t first_ = kDigits;
  std::uint32_t value_ = 0;
  std::uint64_t image_[2] = {};  // the kStored bytes from the first digit
};
static_assert(PlaceNumber::kStored == 16);

// What an entry's lines say besides its msgid text.
struct EntryFields {
  // " {XXXX}" in the first 7 bytes of each, for each HEX code the text shows, once.
  std::span<const std::uint64_t> codes;
  bool multiline;       // a line break before the text's end
  std::uint32_t place;  // the index entry, from 1
  std::uint32_t id;
  std::uint32_t occurrence;  // of the ID, from 1
};

// The fixed bytes of an entry's lines, stored whole and patched.
namespace entry_images {

// 'msgctxt "IIIIIIII"' and its line end, then either keyword start, with
// zero bytes where the digits go, in 32 bytes.
inline constexpr std::size_t kKeysImage = 32;
inline constexpr std::size_t kContextLine =
    po_file::kContextStart.size() + po_file::kContextDigits + 2;
inline constexpr std::size_t kSingleLineKeysSize = kContextLine + po_file::kMsgidStart.size();
inline constexpr std::size_t kMultilineKeysSize =
    kContextLine + po_file::kMsgidMultilineStart.size();
static_assert(kMultilineKeysSize <= kKeysImage);
using Image = std::array<std::uint8_t, 32>;
constexpr Image keys_image(std::string_view keyword) {
  Image image{};
  std::size_t at = 0;
  for (const char ch : po_file::kContextStart)
    image[at++] = static_cast<std::uint8_t>(ch);
  at += po_file::kContextDigits;
  image[at++] = '"';
  image[at++] = '\n';
  for (const char ch : keyword)
    image[at++] = static_cast<std::uint8_t>(ch);
  return image;
}
// Both, single-line first, so that either is taken without a branch.
constexpr std::array<std::uint8_t, 2 * kKeysImage> both_keys_images() {
  std::array<std::uint8_t, 2 * kKeysImage> images{};
  const Image single = keys_image(po_file::kMsgidStart);
  const Image multiline = keys_image(po_file::kMsgidMultilineStart);
  for (std::size_t k = 0; k < kKeysImage; ++k) {
    images[k] = single[k];
    images[kKeysImage + k] = multiline[k];
  }
  return images;
}
inline constexpr std::array<std::uint8_t, 2 * kKeysImage> kKeys = both_keys_images();

// The blank line before an entry and the start of its codes comment.
inline constexpr std::size_t kCommentStart = 1 + po_file::kCodesComment.size();
static_assert(kCommentStart <= 32);
constexpr Image comment_image() {
  Image image{};
  image[0] = '\n';
  for (std::size_t k = 0; k < po_file::kCodesComment.size(); ++k)
    image[1 + k] = static_cast<std::uint8_t>(po_file::kCodesComment[k]);
  return image;
}
inline constexpr Image kComment = comment_image();

}  // namespace entry_images

class EntryLines {
 public:
  // Room the lines take at most, besides kShown a HEX code and the source's
  // name: with what their wide stores write past them.
  static constexpr std::size_t kShown = 7;  // " {XXXX}"
  static constexpr std::size_t kRoom = 1 + po_file::kCodesComment.size() + 1 + 16 +
                                       PlaceNumber::kStored + po_file::kBoxFlagsRoom +
                                       po_file::kContextLineSize + 16 + po_file::kEntryEnd.size();

  // source: the message file's name on the place line; none where empty.
  EntryLines(std::string_view source, po_file::TextBox box) : box_(box) {
    if (source.empty()) return;
    place_size_ = po_file::kPlaceStart.size() + source.size() + 1;
    place_start_.assign((place_size_ + 15) / 16 * 16, 0);
    std::uint8_t* const separator =
        po_file::put_text(po_file::put_text(place_start_.data(), po_file::kPlaceStart), source);
    *separator = static_cast<std::uint8_t>(po_file::kPlaceSeparator);
  }

  std::size_t room(std::size_t codes) const { return kRoom + kShown * codes + place_start_.size(); }

  // Writes the lines before the msgid text, whose written form is msgid (for
  // the box flags); gives where the text goes.
  std::uint8_t* put_head(std::uint8_t* at, const EntryFields& fields,
                         std::span<const std::uint8_t> msgid) {
    if (fields.codes.empty()) {
      *at++ = '\n';
    } else {
      at = put_comment_start(at);
      for (const std::uint64_t shown : fields.codes) {
        std::memcpy(at, &shown, sizeof shown);
        at += kShown;
      }
      *at++ = '\n';
    }
    at = put_place(at, fields.place);
    if (box_.bounds_string()) at = po_file::put_box_flags(at, box_, msgid);
    return put_keys(at, fields.id, fields.occurrence, fields.multiline);
  }

  // The blank line before an entry and the start of its codes comment, in
  // the first entry_images::kCommentStart bytes of 32 stored; the comment's codes
  // follow them, kShown bytes each, then a line end.
  static std::uint8_t* put_comment_start(std::uint8_t* at) {
    std::memcpy(at, entry_images::kComment.data(), entry_images::kComment.size());
    return at + entry_images::kCommentStart;
  }

  // The place line, where the source is named: its start and number.
  std::uint8_t* put_place(std::uint8_t* at, std::uint32_t place) {
    if (place_start_.empty()) return at;
    for (std::size_t done = 0; done < place_start_.size(); done += 16)
      std::memcpy(at + done, place_start_.data() + done, 16);
    return place_.put(at + place_size_, place);
  }

  // The msgctxt line and the start of the msgid keyword line. The first
  // entry of an ID (most entries) takes both from one 32-byte image with the
  // ID's digits stored into it.
  static std::uint8_t* put_keys(std::uint8_t* at, std::uint32_t id, std::uint32_t occurrence,
                                bool multiline) {
    namespace images = entry_images;
    if (occurrence == 1) {
      const std::size_t which = multiline;
      std::memcpy(at, images::kKeys.data() + images::kKeysImage * which, images::kKeysImage);
      put_upper_hex8(at + po_file::kContextStart.size(), id);
      return at + images::kSingleLineKeysSize +
             (images::kMultilineKeysSize - images::kSingleLineKeysSize) * which;
    }
    at = po_file::put_context(at, id, occurrence);
    // Either keyword start, from 16 bytes.
    std::memcpy(at, multiline ? kMultilineStart : kSingleLineStart, 16);
    return at + (multiline ? po_file::kMsgidMultilineStart.size() : po_file::kMsgidStart.size());
  }

  // Writes the end of the entry after its msgid text.
  static std::uint8_t* put_end(std::uint8_t* at) {
    std::memcpy(at, po_file::kEntryEnd.data(), po_file::kEntryEnd.size());
    return at + po_file::kEntryEnd.size();
  }

  bool has_box() const { return box_.bounds_string(); }

  // " {XXXX}" for the HEX code written at hex, which may be read 8 bytes far.
  static std::uint64_t shown(const std::uint8_t* hex) {
    std::uint64_t word;
    std::memcpy(&word, hex, sizeof word);
    if constexpr (std::endian::native == std::endian::little) return word << 8 | ' ';
    return word >> 8 | std::uint64_t{' '} << 56;
  }

 private:
  static constexpr std::uint8_t kSingleLineStart[16] = {'m', 's', 'g', 'i', 'd', ' ', '"'};
  static constexpr std::uint8_t kMultilineStart[16] = {'m', 's', 'g', 'i',  'd',
                                                       ' ', '"', '"', '\n', '"'};
  static_assert(po_file::kMsgidStart.size() <= 16 && po_file::kMsgidMultilineStart.size() <= 16);

  po_file::TextBox box_;
  // "#: NAME.msg:", and zero bytes up to a multiple of 16 bytes, copied whole.
  std::vector<std::uint8_t> place_start_;
  std::size_t place_size_ = 0;
  PlaceNumber place_;
};

}  // namespace kalvo
