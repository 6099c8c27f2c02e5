// The fast roads of the PO reader against its definitions: the plain-run
// scan of each kernel against the portable one, and a catalog read over its
// original (whose msgids are only checked) against the same catalog read
// alone (whose msgids are decoded whole).
#include <random>
#include <string>

#include "convert/po_to_msg.hpp"
#include "convert/vector_loops.hpp"
#include "formats/po_format.hpp"
#include "test_support.hpp"

namespace kalvo::testing {
namespace {

Bytes text_bytes(std::string_view text) {
  Bytes out;
  for (const char ch : text)
    out.push_back(static_cast<std::uint8_t>(ch));
  return out;
}

// Pieces of string bytes: plain ones, the stops, escapes plain and not,
// well-formed characters of two, three and four bytes at the edges of their
// ranges, and broken ones (overlong forms, surrogates, values past
// U+10FFFF, lone or missing continuation bytes, bytes no UTF-8 holds).
const std::string_view kPieces[] = {"a",
                                    "Z",
                                    " ",
                                    "{",
                                    "\x7F",
                                    "\x01",
                                    "\r",
                                    "\t",
                                    "\"",
                                    "\\",
                                    "\n",
                                    std::string_view("\0", 1),
                                    "\xC2\x80",
                                    "\xDF\xBF",
                                    "\xC3\xA9",
                                    "\xE0\xA0\x80",
                                    "\xE3\x81\x82",
                                    "\xED\x9F\xBF",
                                    "\xEE\x80\x80",
                                    "\xEF\xBF\xBF",
                                    "\xF0\x90\x80\x80",
                                    "\xF4\x8F\xBF\xBF",
                                    "\xF3\xA0\x80\x81",
                                    "\xC0\xAF",
                                    "\xC1\xBF",
                                    "\xE0\x9F\xBF",
                                    "\xED\xA0\x80",
                                    "\xF0\x8F\xBF\xBF",
                                    "\xF4\x90\x80\x80",
                                    "\xF5\x80\x80\x80",
                                    "\xFF",
                                    "\x80",
                                    "\xBF",
                                    "\xC3",
                                    "\xE3\x81",
                                    "\xF0\x90",
                                    "\xF0\x90\x80",
                                    "\\n",
                                    "\\\"",
                                    "\\\\",
                                    "\\q",
                                    "\\1"};

// Random strings mostly of plain and well-formed pieces and plain escapes,
// so that runs cross the vector loop's blocks, with a rarer stop or broken
// piece.
std::string random_run(std::mt19937& random, std::size_t pieces) {
  std::string run;
  for (std::size_t i = 0; i < pieces; ++i) {
    // Pieces 0-4 are plain ASCII, 12-22 well-formed characters, and the
    // last five escapes, of which the first three are plain.
    const std::size_t kind = random() % 32;
    const std::size_t k = kind == 0   ? random() % std::size(kPieces)
                          : kind < 8  ? 12 + random() % 11
                          : kind < 10 ? std::size(kPieces) - 5 + random() % 3
                                      : random() % 5;
    run += kPieces[k];
  }
  return run;
}

TEST(PoPlainScan, VectorLoopFindsWhatThePortableLoopFinds) {
  if (fastest_kernel(processor_has_avx2()) == Kernel::kPortable)
    GTEST_SKIP() << "no vector loops on this processor";
  std::mt19937 random(20);
  for (int round = 0; round < 4000; ++round) {
    const std::string run = random_run(random, random() % 80);
    const auto* const data = reinterpret_cast<const std::uint8_t*>(run.data());
    // From every start, up to every end near the run's own.
    for (std::size_t from = 0; from < std::min<std::size_t>(run.size(), 40); ++from) {
      for (std::size_t cut = 0; cut < 4 && cut <= run.size() - from; ++cut) {
        const std::uint8_t* const end = data + run.size() - cut;
        const std::uint8_t* const expected = po_file::scan_plain(data + from, end);
        const std::uint8_t* const got = vector_loops::scan_po_plain_avx2(data + from, end);
        if (got != expected) {
          FAIL() << "round " << round << " from " << from << " cut " << cut << ": got "
                 << (got ? got - data : -1) << ", expected " << (expected ? expected - data : -1);
        }
      }
    }
  }
}

// The definition finds the closing quote of a string of well-formed
// characters and plain escapes, and none where anything else comes first.
TEST(PoPlainScan, TakesOnlyWhatTheReaderTakes) {
  const struct {
    std::string_view name, bytes;
    bool plain;
  } cases[] = {
      {"ascii", "abc \x7F\x01\r", true},
      {"plain escapes", "\\n\\t\\r\\a\\b\\f\\v\\\\\\\"", true},
      {"octal escape", "\\303\\251", false},
      {"unknown escape", "\\q", false},
      {"accents and kana", "\xC3\xA9t\xC3\xA9 \xE3\x81\x82", true},
      {"four bytes", "\xF0\x9F\x98\x80", true},
      {"overlong", "\xC0\xAF", false},
      {"overlong of three", "\xE0\x9F\xBF", false},
      {"surrogate", "\xED\xA0\x80", false},
      {"past U+10FFFF", "\xF4\x90\x80\x80", false},
      {"lone continuation", "a\x80", false},
      {"cut by the quote", "\xE3\x81", false},
      {"line feed", "a\nb", false},
      {"zero byte", std::string_view("a\0b", 3), false},
  };
  for (const auto& c : cases) {
    const std::string string = std::string(c.bytes) + "\"";
    const auto* const data = reinterpret_cast<const std::uint8_t*>(string.data());
    const std::uint8_t* const stop = po_file::scan_plain(data, data + string.size());
    EXPECT_EQ(stop != nullptr, c.plain) << c.name;
    if (stop != nullptr) {
      EXPECT_EQ(stop, data + c.bytes.size()) << c.name;
    }
  }
}

// A message file of the given (ID, message codes with end byte), laid out in order.
Bytes laid_out(const std::vector<std::pair<std::uint32_t, Bytes>>& messages) {
  Bytes msg;
  const auto u32 = [&](std::uint32_t v) {
    for (int k = 0; k < 4; ++k)
      msg.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
  };
  u32(static_cast<std::uint32_t>(4 + 8 * messages.size()));
  std::uint32_t offset = 0;
  for (const auto& [id, body] : messages) {
    u32(id);
    u32(offset);
    offset += static_cast<std::uint32_t>(body.size());
  }
  u32(0);
  for (const auto& message : messages)
    msg.insert(msg.end(), message.second.begin(), message.second.end());
  while (msg.size() % 4 != 0)
    msg.push_back(0);
  return msg;
}

// The console text of the failure of action, or "done" where it completes.
std::string outcome_of(const std::function<void()>& action) {
  try {
    action();
  } catch (const Failure& failure) {
    return failure.console_text();
  }
  return "done";
}

// Over its original, a msgid is only checked, with the faults and lines of
// a msgid decoded whole: the same catalog read alone (its msgstr filled, so
// that the msgid is not used) fails alike, or both complete.
TEST(PoOverMsg, MsgidPassedOverFailsAsAMsgidRead) {
  const Lookups maps = make_lookups(FontBuilder().ascii());
  const Bytes msg = laid_out({{1, bytes({'a', 0xFF})}, {2, bytes({'b', 0xFF})}});
  const std::string_view msgids[] = {
      "\"plain \\\"quoted\\\" \\\\ \\t\\n\"",
      "\"\"\n\"two\\n\"\n\"lines\"",
      "\"\\303\\251 octal UTF-8\"",
      "\"\xC3\\251 lead raw, continuation escaped\"",
      "\"\\303\xA9 lead escaped, continuation raw\"",
      "\"\xC3\xA9\xE3\x81\x82\xF0\x9F\x98\x80 long enough to fill a block of the vector loop\"",
      "\"a block of the vector loop with a fault after it: \xED\xA0\x80\"",
      "\"\xC0\xAF\"",
      "\"cut \xE3\x81\"",
      "\"\\q bad escape\"",
      "\"\\x41\"",
      "\"\\400\"",
      "\"unterminated",
      "\"\"\n\"ok\"\n\"then \xFF\"",
      "\"\"\r\n\"ok\"\r\n\"fine\"\r\n\"then \xFF\"",
      "\"a\"\n  \"indented \xFF\"",
      "\"a\"\n\"b\" \"c \xFF\"",
      "\"a\"\n\"b\"\n\"c\"\n\"d\" x",
      "\"ends in a backslash\\",
      "\"a\" x",
  };
  for (const std::string_view msgid : msgids) {
    const Bytes po =
        text_bytes("msgid \"\"\nmsgstr \"\"\n\nmsgctxt \"00000001\"\nmsgid " + std::string(msgid) +
                   "\nmsgstr \"x\"\n\nmsgctxt \"00000002\"\nmsgid \"b\"\nmsgstr \"\"\n");
    const std::string alone = outcome_of([&] { convert_po_to_msg(po, maps); });
    for (const Kernel kernel : {Kernel::kPortable, fastest_kernel(processor_has_avx2())}) {
      Lookups over = maps;
      over.kernel = kernel;
      EXPECT_EQ(outcome_of([&] { convert_po_over_msg(po, msg, "a.msg", over); }), alone) << msgid;
    }
  }
  // A header-like entry (no msgctxt, no place) whose msgid is not empty is
  // refused, though its units were passed over.
  const Bytes po =
      text_bytes("msgid \"\"\nmsgstr \"\"\n\nmsgid \"\"\n\"not empty\"\nmsgstr \"\"\n");
  EXPECT_EQ(failure_of([&] { convert_po_over_msg(po, msg, "a.msg", maps); }),
            "\nline 5: Entry without a valid msgctxt\n");
}

}  // namespace
}  // namespace kalvo::testing
