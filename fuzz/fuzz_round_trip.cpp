// Arbitrary bytes as a message file under a font of distinct characters,
// some of its slots empty, and an identity table: the last byte of the input
// chooses which slots are empty. Where the message file converts to script
// text, the script must convert back to the canonical layout of the input,
// and that again to the same script text; codes of empty slots travel as
// HEX codes and must come back as the bytes they were read from.
#include <cstring>
#include <utility>
#include <vector>

#include "convert/msg_to_txt.hpp"
#include "convert/txt_to_msg.hpp"
#include "formats/message_format.hpp"
#include "fuzz_support.hpp"

namespace {

void put_u32(kalvo::ByteBuffer& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i)
    out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

std::uint32_t get_u32(const std::uint8_t* at) {
  return kalvo::message_file::read_u32({at, 4}, 0);
}

// The layout the writer gives a valid message file, worked out on its own:
// the messages in index order from offset 0, each copied up to and including
// its end byte, then zero bytes to a multiple of 4.
kalvo::ByteBuffer canonical(const std::uint8_t* data) {
  const std::uint32_t index_end = get_u32(data);
  const std::uint32_t count = (index_end - 4) / 8;
  kalvo::ByteBuffer header;
  kalvo::ByteBuffer text;
  put_u32(header, 4 + 8 * count);
  for (std::uint32_t i = 0; i < count; ++i) {
    put_u32(header, get_u32(data + 4 + 8 * i));
    put_u32(header, static_cast<std::uint32_t>(text.size()));
    std::size_t pos = std::size_t{index_end} + 4 + get_u32(data + 8 + 8 * i);
    for (;;) {
      const std::uint8_t byte = data[pos++];
      text.push_back(byte);
      if (byte == 0xFF) break;
      if (byte >= 0xFA) text.push_back(data[pos++]);
    }
  }
  put_u32(header, 0);
  if (count == 0) text.push_back(0xFF);
  header.insert(header.end(), text.begin(), text.end());
  header.resize((header.size() + 3) & ~std::size_t{3}, 0);
  return header;
}

// Fonts without, and with, empty slots (every second, third, ... slot, or
// every slot from 250 on), each with the portable and the fastest loops.
const kalvo::Lookups& lookups_for(std::uint8_t choice) {
  using namespace kalvo::fuzzing;
  static const std::vector<kalvo::Lookups> all = [] {
    std::vector<kalvo::Lookups> lookups;
    const std::pair<std::size_t, std::size_t> empty[] = {{0, 2}, {1, 3},  {5, 251}, {2, 5},
                                                         {0, 7}, {3, 11}, {250, 1}};
    lookups.push_back(identity_maps().lookups);
    for (const auto& [first, stride] : empty)
      lookups.push_back(tables_from(font_with_empty_slots(first, stride), {0xFF, 0xFE}).lookups);
    for (std::size_t i = 0, n = lookups.size(); i < n; ++i)
      lookups.push_back(with_fastest_loops(lookups[i]));
    return lookups;
  }();
  return all[choice % all.size()];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kalvo;
  const Lookups& maps = lookups_for(size == 0 ? 0 : data[size - 1]);
  kalvo::ByteBuffer txt;
  if (!fuzzing::completes([&] { txt = convert_msg_to_txt({data, size}, maps); })) return 0;
  kalvo::ByteBuffer msg;
  if (!fuzzing::completes([&] { msg = convert_txt_to_msg(txt, maps); })) {
    std::fputs("the script text written does not read back\n", stderr);
    std::abort();
  }
  if (msg != canonical(data)) {
    std::fputs("the message file read back is not the canonical layout of the input\n", stderr);
    std::abort();
  }
  kalvo::ByteBuffer again;
  if (!fuzzing::completes([&] { again = convert_msg_to_txt(msg, maps); }) || again != txt) {
    std::fputs("the canonical message file does not give the same script text\n", stderr);
    std::abort();
  }
  return 0;
}
