// The body walk of a script text: what it hands its action, and where its
// faults lie, with a table that stops at every line break and with one that
// takes CR LF as plain units.
#include <cstdint>
#include <string>
#include <vector>

#include "base/failure.hpp"
#include "formats/script_walk.hpp"
#include "test_support.hpp"

namespace kalvo::testing {
namespace {

namespace st = script_text;

// ASCII letters, digits, space and punctuation are plain (one byte each);
// '{', CR, LF and 'X' stop a run, unless paired, where CR is two bytes and
// LF none.
std::vector<std::int8_t> walk_table(bool paired) {
  std::vector<std::int8_t> table(0x10000, -1);
  for (unsigned u = 0x20; u < 0x7F; ++u)
    table[u] = 1;
  table['{'] = -1;
  table['X'] = -1;
  if (paired) {
    table[st::kCarriageReturn] = 2;
    table[st::kLineFeed] = 0;
  }
  return table;
}

// Writes down what the walk hands over, one word an element; a stop unit is
// kept and the walk goes on after it.
struct Recorder {
  std::vector<std::string> seen;
  std::size_t plain_size = 0;

  void plain(std::int8_t size) { plain_size += static_cast<std::size_t>(size); }
  void run(std::size_t from, std::size_t to) {
    if (to > from) seen.push_back("run " + std::to_string(from) + "-" + std::to_string(to));
  }
  void line_break() { seen.push_back("break"); }
  void hex_code(std::uint32_t value, std::size_t at) {
    seen.push_back("hex " + std::to_string(value) + " @" + std::to_string(at));
  }
  void open_brace(std::size_t at) { seen.push_back("{{ @" + std::to_string(at)); }
  void stop_unit(std::uint32_t u, std::int8_t, std::size_t at) {
    seen.push_back("stop " + std::to_string(u) + " @" + std::to_string(at));
  }
};

// Keeps the first fault of a walk with the unit it points at.
class PlaceKeeper final : public FaultSink {
 public:
  const st::Reader* reader = nullptr;
  std::string fault;
  void take(Fault f) override {
    std::string_view message = f.message;
    if (message.ends_with('\n')) message.remove_suffix(1);
    fault = std::string(message) + " @" + std::to_string(reader->line_start() + f.column - 1);
    throw StopReading();
  }
};

struct Walked {
  std::vector<std::string> seen;
  std::size_t plain_size;
  std::string end_or_fault;
};

// Walks the body that follows the ID line of the one-message script
// ":00000001:" "[00000001]" body.
Walked walk(std::u16string_view body, bool paired) {
  const Bytes text = unicode_file(u":00000001:\r\n[00000001]\r\n" + std::u16string(body));
  PlaceKeeper sink;
  st::Reader reader(text, sink);
  sink.reader = &reader;
  reader.head();
  reader.entry_head();
  const std::vector<std::int8_t> table = walk_table(paired);
  Recorder recorder;
  std::string end;
  try {
    const std::size_t end_mark = st::walk_body(reader, table.data(), recorder);
    end = "end @" + std::to_string(end_mark) + ", next " + std::to_string(reader.position());
  } catch (const StopReading&) {
    end = sink.fault;
  }
  return {recorder.seen, recorder.plain_size, end};
}

// Unit 25 is the first of the body (after the mark, 12 units of line 1 and 12
// of the ID line).
TEST(ScriptWalk, HandsEachElementToTheActionWithItsPlace) {
  const std::u16string body =
      u"ab{FD05}c{{d\r\nXe{end}\r\n"
      u"                ";  // room for the one-step readings to the END MARK
  for (const bool paired : {false, true}) {
    const Walked w = walk(body, paired);
    // The line break is a plain unit of the run where the table says so.
    std::vector<std::string> expected = {"run 25-27", "hex 64773 @27", "run 33-34", "{{ @34"};
    if (paired)
      expected.insert(expected.end(), {"run 36-39"});
    else
      expected.insert(expected.end(), {"run 36-37", "break"});
    expected.insert(expected.end(), {"stop 88 @39", "run 40-41"});
    EXPECT_EQ(w.seen, expected) << paired;
    EXPECT_EQ(w.end_or_fault, "end @41, next 48") << paired;
    // a b c d e, and the line break's two bytes where it is a plain unit.
    EXPECT_EQ(w.plain_size, paired ? 7u : 5u) << paired;
  }
}

// With and without the one-step readings (a body near the end of the text
// leaves no room for them), and with either table, a fault points at the
// same unit.
TEST(ScriptWalk, AFaultPointsAtTheSameUnitWithEitherTableAndReading) {
  const std::u16string pad = u"                ";
  const struct {
    std::u16string_view body;
    std::string fault;
  } cases[] = {
      {u"ab\r\nc{FZ01}", "Wrong HEX code @32"},
      {u"ab\r\nc{FD012}", "Expected END HEX not found @35"},
      {u"ab\r\ncd{end)", "Expected END MARK not found @35"},
      {u"ab\r\n{end}x", "Expected CARRIAGE RETURN not found @34"},
  };
  for (const auto& c : cases)
    for (const bool paired : {false, true})
      for (const bool room : {false, true})
        EXPECT_EQ(walk(std::u16string(c.body) + (room ? pad : u""), paired).end_or_fault, c.fault)
            << (c.fault + (paired ? " paired" : "") + (room ? " room" : ""));
  // The text ends in a run: at the unit past the last.
  for (const bool paired : {false, true})
    EXPECT_EQ(walk(u"ab\r\nc", paired).end_or_fault, "Unexpected end of file @30");
}

}  // namespace
}  // namespace kalvo::testing
