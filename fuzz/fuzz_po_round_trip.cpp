// Arbitrary bytes as a message file: where .msg -> .txt -> .new completes,
// .msg -> .po -> .new must complete too and give the same bytes, under maps
// that show characters as themselves and under maps that move characters onto
// '{', '"', '\', CR and a surrogate pair. The catalog written in pieces at
// once is the catalog written whole, and fails where it fails.
#include "convert/msg_to_po.hpp"
#include "convert/msg_to_txt.hpp"
#include "convert/po_to_msg.hpp"
#include "convert/txt_to_msg.hpp"
#include "fuzz_support.hpp"

namespace {

const kalvo::fuzzing::Tables& moved_maps() {
  static const kalvo::fuzzing::Tables tables = [] {
    const char16_t text[] =
        u"\uFEFF0041=007B\r\n0042=0022\r\n0043=005C\r\n0044=D83D\r\n0045=DE00\r\n"
        u"0046=000D\r\n0047=000A\r\n0048=0009\r\n00E9=0100\r\n";
    std::vector<std::uint8_t> table;
    for (const char16_t unit : std::u16string_view(text)) {
      table.push_back(static_cast<std::uint8_t>(unit));
      table.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    return kalvo::fuzzing::tables_from(table);
  }();
  return tables;
}

void die(const char* what) {
  std::fputs(what, stderr);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kalvo;
  for (const fuzzing::Tables* tables : {&fuzzing::identity_maps(), &moved_maps()}) {
    const Lookups& maps = tables->lookups;
    ByteBuffer txt;
    ByteBuffer po;
    const bool as_txt = fuzzing::completes([&] { txt = convert_msg_to_txt({data, size}, maps); });
    const bool as_po = fuzzing::completes([&] { po = convert_msg_to_po({data, size}, maps, "x"); });
    if (as_txt != as_po) die("a message file converts to only one of script text and PO\n");
    ByteBuffer in_pieces;
    const unsigned pieces = size > 0 ? 2 + data[0] % 4 : 2;
    const bool as_pieces = fuzzing::completes([&] {
      in_pieces = convert_msg_to_po({data, size}, maps, "x", Pieces{pieces, 0});
    });
    if (as_pieces != as_po || in_pieces != po)
      die("the catalog written in pieces differs from the catalog written whole\n");
    if (!as_txt) return 0;
    ByteBuffer from_txt;
    if (!fuzzing::completes([&] { from_txt = convert_txt_to_msg(txt, maps); })) continue;
    ByteBuffer from_po;
    if (!fuzzing::completes([&] { from_po = convert_po_to_msg(po, maps); }))
      die("the catalog of a message file whose script converts back does not convert back\n");
    if (from_po != from_txt) die(".msg -> .po -> .new differs from .msg -> .txt -> .new\n");
  }
  return 0;
}
