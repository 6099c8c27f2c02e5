// The read-convert-write floor of a run: reads one file with the tool's own
// file services, turns each byte into a 16-bit unit (a message file) or each
// unit into a byte (a script text) through a table, and writes the result
// the way the tool does. Nothing the tool does for a file can take less.
//   io_floor widen|narrow INPUT OUTPUT
#include <cstdio>
#include <cstring>
#include <string>

#include "base/byte_buffer.hpp"
#include "base/failure.hpp"
#include "base/file_services.hpp"
#include "base/mapped_input.hpp"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::puts("usage: io_floor widen|narrow INPUT OUTPUT");
    return 1;
  }
  using namespace kalvo;
  try {
    const MappedInput input = map_input(argv[2]);
    const std::span<const std::uint8_t> in = input.bytes();
    ByteBuffer out;
    if (std::strcmp(argv[1], "widen") == 0) {
      std::uint16_t table[256];
      for (unsigned b = 0; b < 256; ++b)
        table[b] = static_cast<std::uint16_t>(0x3000 + b);
      out.resize(2 * in.size());
      for (std::size_t i = 0; i < in.size(); ++i)
        std::memcpy(&out[2 * i], &table[in[i]], 2);
    } else {
      static std::uint8_t table[0x10000];
      for (unsigned u = 0; u < 0x10000; ++u)
        table[u] = static_cast<std::uint8_t>(u ^ u >> 8);
      out.resize(in.size() / 2);
      for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = table[in[2 * i] | in[2 * i + 1] << 8];
    }
    save_file(argv[3], out);
  } catch (const Failure& failure) {
    std::fputs(failure.console_text().c_str(), stdout);
    return 1;
  }
  return 0;
}
