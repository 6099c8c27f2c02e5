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

// Whether bytes are well-formed UTF-8, character by character.
bool well_formed(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    const auto byte = static_cast<std::uint8_t>(bytes[i]);
    std::size_t length = 1;
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xBF;
    if (byte >= 0xC2 && byte <= 0xDF) {
      length = 2;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
      length = 3;
      low = byte == 0xE0 ? 0xA0 : 0x80;
      high = byte == 0xED ? 0x9F : 0xBF;
    } else if (byte >= 0xF0 && byte <= 0xF4) {
      length = 4;
      low = byte == 0xF0 ? 0x90 : 0x80;
      high = byte == 0xF4 ? 0x8F : 0xBF;
    } else if (byte >= 0x80) {
      return false;
    }
    if (bytes.size() - i < length) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<std::uint8_t>(bytes[i + k]);
      if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF)) return false;
    }
    i += length;
  }
  return true;
}

// The strings of a msgid's lines as the reader takes them one by one.
po_file::ScannedLines lines_one_by_one(const std::uint8_t* p, const std::uint8_t* end,
                                       const std::uint8_t** starts, std::size_t most) {
  const std::uint8_t* quote = po_file::scan_plain(p, end);
  if (quote == nullptr) return {nullptr, 0};
  std::size_t lines = 0;
  while (end - quote >= 3 && quote[1] == '\n' && quote[2] == '"' && lines < most) {
    const std::uint8_t* const again = po_file::scan_plain(quote + 3, end);
    if (again == nullptr) break;
    starts[lines++] = quote + 3;
    quote = again;
  }
  return {quote, lines};
}

// Where the whole catalog is well-formed, the scans that look for the stops
// and escapes alone find what the portable scan finds, one string or the
// strings of many lines at once; the whole-file check tells well-formed
// bytes from any other.
TEST(PoPlainScan, ScansOfWellFormedBytesFindWhatThePortableLoopFinds) {
  if (fastest_kernel(processor_has_avx2()) == Kernel::kPortable)
    GTEST_SKIP() << "no vector loops on this processor";
  std::mt19937 random(22);
  std::size_t checked = 0;
  for (int round = 0; round < 3000; ++round) {
    // Lines of runs, each ending as a msgid's line does, or not.
    std::string text;
    for (std::size_t line = random() % 6; line-- > 0;) {
      text += random_run(random, random() % 40);
      text += random() % 4 == 0 ? "\"" : "\"\n\"";
    }
    text += random_run(random, random() % 40);
    const auto* const data = reinterpret_cast<const std::uint8_t*>(text.data());
    ASSERT_EQ(vector_loops::utf8_well_formed_avx2(data, text.size()), well_formed(text))
        << "round " << round;
    if (!well_formed(text)) continue;
    ++checked;
    for (std::size_t from = 0; from < std::min<std::size_t>(text.size(), 40); ++from) {
      if ((data[from] & 0xC0) == 0x80) continue;  // not the start of a character
      for (std::size_t cut = 0; cut < 4 && cut <= text.size() - from; ++cut) {
        if (cut > 0 && (data[text.size() - cut] & 0xC0) == 0x80) continue;
        const std::uint8_t* const end = data + text.size() - cut;
        ASSERT_EQ(vector_loops::scan_po_checked_avx2(data + from, end),
                  po_file::scan_plain(data + from, end))
            << "round " << round << " from " << from << " cut " << cut;
        for (const std::size_t most : {std::size_t{1}, std::size_t{64}}) {
          const std::uint8_t* got_starts[64];
          const std::uint8_t* expected_starts[64];
          const po_file::ScannedLines got =
              vector_loops::scan_po_lines_checked_avx2(data + from, end, got_starts, most);
          const po_file::ScannedLines expected =
              lines_one_by_one(data + from, end, expected_starts, most);
          ASSERT_EQ(got.quote, expected.quote) << "round " << round << " from " << from;
          ASSERT_EQ(got.lines, expected.lines) << "round " << round << " from " << from;
          for (std::size_t k = 0; k < got.lines; ++k)
            ASSERT_EQ(got_starts[k], expected_starts[k]) << "round " << round;
        }
      }
    }
  }
  EXPECT_GT(checked, 300u);
  // Cut short at the very end, and at a block's end.
  for (const std::string_view cut : {std::string_view("ab\xE3\x81"),
                                     std::string_view("0123456789abcdef0123456789abcde\xC3", 32)})
    EXPECT_FALSE(vector_loops::utf8_well_formed_avx2(
        reinterpret_cast<const std::uint8_t*>(cut.data()), cut.size()));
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

// A message left untranslated keeps its own bytes up to its end byte: the
// first that is a code of its own, not the second byte of a code (after an
// odd number of lead bytes); texts are copied whether or not they lie one
// after the other in the original.
TEST(PoOverMsg, KeptMessagesEndAtTheirEndByte) {
  const Lookups maps = make_lookups(FontBuilder().ascii());
  const std::vector<std::pair<std::uint32_t, Bytes>> messages = {
      {1, bytes({0xFA, 0xFF, 'a', 0xFF})},
      {2, bytes({0xFA, 0xFA, 0xFF})},
      {3, bytes({0xFA, 0xFA, 0xFA, 0xFF, 'b', 0xFF})},
      {4, bytes({'c', 0xFB, 0xFF, 0xFF})},
      {5, bytes({0xFF})},
      {6, bytes({0xFE, 0xFE, 0xFE, 0xFE, 0xFF})}};
  const Bytes head = text_bytes("msgid \"\"\nmsgstr \"\"\n");
  const Bytes translated =
      text_bytes("msgid \"\"\nmsgstr \"\"\n\nmsgctxt \"00000003\"\nmsgid \"x\"\nmsgstr \"X\"\n");
  auto with_x = messages;
  with_x[2].second = bytes({'X', 0xFF});
  // In order, and with the index in the reverse order of the texts.
  Bytes reversed = laid_out(messages);
  {
    std::uint32_t offset = 0;
    std::vector<std::uint32_t> offsets(messages.size());
    for (std::size_t i = messages.size(); i-- > 0;) {
      offsets[i] = offset;
      offset += static_cast<std::uint32_t>(messages[i].second.size());
    }
    Bytes text;
    for (std::size_t i = messages.size(); i-- > 0;)
      text.insert(text.end(), messages[i].second.begin(), messages[i].second.end());
    const std::size_t area = 4 + 8 * messages.size() + 4;
    for (std::size_t i = 0; i < messages.size(); ++i)
      for (std::size_t k = 0; k < 4; ++k)
        reversed[4 + 8 * i + 4 + k] = static_cast<std::uint8_t>(offsets[i] >> (8 * k));
    std::copy(text.begin(), text.end(), reversed.begin() + static_cast<std::ptrdiff_t>(area));
  }
  for (const Bytes& msg : {laid_out(messages), reversed}) {
    for (const Kernel kernel : {Kernel::kPortable, fastest_kernel(processor_has_avx2())}) {
      Lookups over = maps;
      over.kernel = kernel;
      const ByteBuffer kept = convert_po_over_msg(head, msg, "a.msg", over);
      EXPECT_EQ(Bytes(kept.begin(), kept.end()), laid_out(messages));
      const ByteBuffer changed = convert_po_over_msg(translated, msg, "a.msg", over);
      EXPECT_EQ(Bytes(changed.begin(), changed.end()), laid_out(with_x));
    }
  }
}

// The ends of kept messages found 64 bytes at a time, where the messages
// lie back to back, against the portable search of each: runs of lead bytes
// before end bytes at every position round the 64-byte edges, a message
// file with a gap between two messages, and one cut inside its last message.
TEST(PoOverMsg, KeptMessageEndsAcrossBlocksAsThePortableSearchFinds) {
  const Lookups maps = make_lookups(FontBuilder().ascii());
  const Bytes head = text_bytes("msgid \"\"\nmsgstr \"\"\n");
  const std::vector<Bytes> tricky = {bytes({0xFA, 0xFF, 'a', 0xFF}),
                                     bytes({0xFA, 0xFA, 0xFF}),
                                     bytes({0xFA, 0xFA, 0xFA, 0xFF, 'b', 0xFF}),
                                     bytes({'c', 0xFB, 0xFF, 0xFF}),
                                     bytes({0xFF}),
                                     bytes({0xFE, 0xFE, 0xFE, 0xFE, 0xFF})};
  Lookups vector = maps;
  vector.kernel = fastest_kernel(processor_has_avx2());
  Lookups portable = maps;
  portable.kernel = Kernel::kPortable;
  for (std::size_t shift = 0; shift < 140; ++shift) {
    std::vector<std::pair<std::uint32_t, Bytes>> messages;
    Bytes filler(shift, 'a');
    filler.push_back(0xFF);
    messages.push_back({1, filler});
    for (std::uint32_t k = 0; k < 30; ++k)
      messages.push_back({2 + k, tricky[k % tricky.size()]});
    // The last message, whose end no next message confirms: codes whose
    // second byte is the end byte, across a 64-byte edge.
    Bytes last;
    for (int k = 0; k < 40; ++k)
      last.insert(last.end(), {0xFA, 0xFF});
    last.push_back(0xFF);
    messages.push_back({40, last});
    const Bytes msg = laid_out(messages);
    const ByteBuffer kept = convert_po_over_msg(head, msg, "a.msg", vector);
    EXPECT_EQ(Bytes(kept.begin(), kept.end()), msg) << shift;
    // A byte between the first two messages: the first keeps only its own
    // bytes.
    Bytes gap = msg;
    const std::size_t first_end = 4 + 8 * messages.size() + 4 + filler.size();
    gap.insert(gap.begin() + static_cast<std::ptrdiff_t>(first_end), 'z');
    for (std::size_t i = 1; i < messages.size(); ++i) {
      std::uint8_t* const offset = gap.data() + 4 + 8 * i + 4;
      std::uint32_t value = 0;
      for (int k = 0; k < 4; ++k)
        value |= std::uint32_t{offset[k]} << (8 * k);
      ++value;
      for (int k = 0; k < 4; ++k)
        offset[k] = static_cast<std::uint8_t>(value >> (8 * k));
    }
    const ByteBuffer apart = convert_po_over_msg(head, gap, "a.msg", vector);
    EXPECT_EQ(Bytes(apart.begin(), apart.end()), msg) << shift;
    const ByteBuffer apart_portable = convert_po_over_msg(head, gap, "a.msg", portable);
    EXPECT_EQ(Bytes(apart.begin(), apart.end()),
              Bytes(apart_portable.begin(), apart_portable.end()));
    // Cut before the last end byte, or with a lead byte in its place.
    std::size_t last_end = msg.size();
    while (msg[last_end - 1] != 0xFF)
      --last_end;
    for (const bool lead : {false, true}) {
      Bytes cut(msg.begin(), msg.begin() + static_cast<std::ptrdiff_t>(last_end - 1));
      if (lead) cut.push_back(0xFA);
      EXPECT_EQ(failure_of([&] { convert_po_over_msg(head, cut, "a.msg", vector); }),
                failure_of([&] { convert_po_over_msg(head, cut, "a.msg", portable); }))
          << shift << " " << lead;
    }
  }
}

// An entry laid out as the tool writes it is read by a shorter road with the
// vector loops; every other layout, met anywhere in the entry, is read the
// general way, as the portable kernel reads every entry: both give the same
// message file, or the same fault at the same line.
TEST(PoOverMsg, WrittenLayoutReadsAsTheGeneralReading) {
  const Lookups maps = make_lookups(FontBuilder().ascii());
  const Bytes msg = laid_out({{1, bytes({'a', 0xFF})},
                              {2, bytes({'b', 0xFF})},
                              {2, bytes({'c', 0xFF})},
                              {3, bytes({'d', 0xFF})}});
  std::string many_lines = "msgid \"\"\n";
  for (int line = 0; line < 70; ++line)
    many_lines += "\"line " + std::to_string(line) + "\\n\"\n";
  many_lines += "msgstr \"\"\n";
  const std::string_view entries[] = {
      "#. codes to keep: {FD06}\n#: a.msg:1\nmsgctxt \"00000001\"\nmsgid "
      "\"\"\n\"x\\n\"\n\"y\"\nmsgstr \"\"\n",
      "#: a.msg:1\nmsgctxt \"00000001\"\nmsgid \"x\"\nmsgstr \"tr\"\n\"more\"\n",
      "#: a.msg:1\nmsgctxt \"00000001\"\nmsgid \"x\"\nmsgstr \"\"\n\n\n\"after blank lines\"\n",
      "#, fuzzy\nmsgctxt \"00000001\"\nmsgid \"x\"\nmsgstr \"tr\"\n",
      "#: a.msg:1\r\nmsgctxt \"00000001\"\r\nmsgid \"x\"\r\nmsgstr \"tr\"\r\n",
      "msgctxt \"00000001\"\nmsgid \"x\"\nmsgstr \"tr\"\n  \n",
      "msgctxt \"00000001\"\nmsgid \"x\" \nmsgstr \"tr\"\n",
      "msgctxt \"00000001\"\nmsgid \"x\" \"y\"\nmsgstr \"tr\"\n",
      "msgctxt \"00000001\"\nmsgid \"\"\n\t\"tab\"\nmsgstr \"tr\"\n",
      "msgctxt \"00000001\"\nmsgid \"\"\n\"a\"\n\"\\303\\251 octal\"\n\"b\"\nmsgstr \"\"\n",
      "msgctxt \"00000001\"\nmsgid \"\"\n\"a\"\n\"bad \\q\"\nmsgstr \"\"\n",
      "msgctxt \"00000001\"\nmsgid \"\"\n\"a\"\n\"bad \xC3\"\nmsgstr \"\"\n",
      "msgctxt \"00000001\"\nmsgid \"\"\n\"a\"\n\"no end\nmsgstr \"\"\n",
      "msgctxt \"00000001\"\nmsgid \"\"\n\"a\"\n\nmsgstr \"\"\n",
      "msgctxt \"00000009\"\nmsgid \"x\"\nmsgstr \"\"\n",
      "msgctxt \"00000002#2\"\nmsgid \"x\"\nmsgstr \"tr\"\n",
      "msgctxt \"00000002#02\"\nmsgid \"x\"\nmsgstr \"tr\"\n",
      "#: a.msg:1\nmsgctxt \"0000000G\"\nmsgid \"x\"\nmsgstr \"tr\"\n",
      "#: a.msg:2\nmsgid \"x\"\nmsgstr \"tr\"\n",
      "msgctxt \"00000003\"\nmsgid \"x\"\nmsgstr \"\"\n",
      "msgctxt \"00000001\"\n#. late\nmsgid \"x\"\nmsgstr \"\"\n",
      "msgctxt \"00000001\"\nmsgid \"x\"\n",
      "msgctxt \"00000001\"\nmsgid \"x\"\nmsgid_plural \"y\"\nmsgstr \"\"\n",
      "msgctxt \"00000001\"\nmsgid \"x\"\nmsgstr[0] \"\"\n",
      "#~ msgctxt \"00000001\"\n#~ msgid \"x\"\n#~ msgstr \"old\"\nmsgctxt \"00000001\"\nmsgid "
      "\"x\"\nmsgstr \"\"\n",
      "#| msgid \"old\"\nmsgctxt \"00000001\"\nmsgid \"x\"\nmsgstr \"\"\n",
      many_lines,
  };
  for (const std::string_view entry : entries) {
    for (const std::string_view after : {"\nmsgctxt \"00000003\"\nmsgid \"d\"\nmsgstr \"\"\n", "",
                                         "\nmsgctxt \"00000003\"\nmsgid \"d\"\nmsgstr \"\""}) {
      const Bytes po =
          text_bytes("msgid \"\"\nmsgstr \"\"\n\n" + std::string(entry) +
                     "\nmsgctxt \"00000002\"\nmsgid \"b\"\nmsgstr \"B\"\n" + std::string(after));
      std::string results[2];
      for (int k = 0; k < 2; ++k) {
        Lookups over = maps;
        over.kernel = k == 0 ? Kernel::kPortable : fastest_kernel(processor_has_avx2());
        results[k] = outcome_of([&] {
                       const ByteBuffer out = convert_po_over_msg(po, msg, "a.msg", over);
                       results[k] = std::string(out.begin(), out.end());
                     }) +
                     results[k];
      }
      EXPECT_EQ(results[1], results[0]) << entry << after;
    }
  }
}

}  // namespace
}  // namespace kalvo::testing
