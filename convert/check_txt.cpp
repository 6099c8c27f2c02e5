// The check of a script text: the conversion's reader and the same per-unit
// lookups, a sink that keeps every fault at its place in the file, reading
// that goes on after a character fault and resumes at the next message
// start after a broken piece, and the messages read kept for a comparison;
// then the faults passed on in the order of the file.
#include "convert/check_txt.hpp"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "formats/message_format.hpp"
#include "formats/script_format.hpp"
#include "formats/script_walk.hpp"
#include "formats/text_hints.hpp"

namespace kalvo {

namespace mf = message_file;
namespace st = script_text;
namespace cm = check_messages;
namespace hints = text_hints;

namespace {

using Severity = Fault::Severity;

constexpr std::size_t kNoPlace = static_cast<std::size_t>(-1);

constexpr bool is_high_surrogate(std::uint32_t u) {
  return u >= 0xD800 && u <= 0xDBFF;
}
constexpr bool is_low_surrogate(std::uint32_t u) {
  return u >= 0xDC00 && u <= 0xDFFF;
}

// The lines of a script text as editors count them: every LF ends a line,
// and so does a CR that no LF follows; CR LF is one line end.
class EditorLines {
 public:
  explicit EditorLines(const st::Reader& reader) : reader_(reader) {}

  std::size_t units() const { return reader_.unit_count(); }
  std::uint32_t unit(std::size_t i) const { return reader_.unit_at(i); }
  bool is_break(std::size_t i) const {
    const std::uint32_t u = unit(i);
    return u == st::kLineFeed ||
           (u == st::kCarriageReturn && !(i + 1 < units() && unit(i + 1) == st::kLineFeed));
  }
  // The first unit of line 1: the one after the byte-order mark.
  std::size_t first() const { return units() > 0 && unit(0) == st::kByteOrderMark ? 1 : 0; }

  // The start of the line after the one that holds unit pos (the LF of a
  // CR LF belongs to the CR's line); units() where there is none.
  std::size_t next_start(std::size_t pos) const {
    for (; pos < units(); ++pos)
      if (is_break(pos)) return pos + 1;
    return units();
  }
  // The first unit of the line end before the line that starts at s.
  std::size_t break_before(std::size_t s) const {
    return s >= 2 && unit(s - 1) == st::kLineFeed && unit(s - 2) == st::kCarriageReturn ? s - 2
                                                                                        : s - 1;
  }
  // The start of the line that ends at unit end (its first line-end unit).
  std::size_t start_of_line_ending(std::size_t end) const {
    std::size_t s = end;
    while (s > first() && unit(s - 1) != st::kLineFeed && unit(s - 1) != st::kCarriageReturn)
      --s;
    return s;
  }
  // Whether the units [from, to) spell text.
  bool spells(std::size_t from, std::size_t to, std::string_view text) const {
    if (to - from != text.size()) return false;
    for (std::size_t k = 0; k < text.size(); ++k)
      if (unit(from + k) != static_cast<unsigned char>(text[k])) return false;
    return true;
  }
  // Whether the line that ends at end ends with the END MARK ("{end}", not
  // "{{end}").
  bool ends_with_end_mark(std::size_t start, std::size_t end) const {
    return end - start >= 5 && spells(end - 5, end, "{end}") &&
           (end - 5 == start || unit(end - 6) != st::kOpenBrace);
  }
  // Whether the line before the one that starts at s may stand before an ID
  // line: a blank line, a remark, or the line of an END MARK.
  bool before_opens(std::size_t s) const {
    if (s <= first()) return false;
    const std::size_t end = break_before(s);
    const std::size_t start = start_of_line_ending(end);
    return start == end || unit(start) == st::kRemark || ends_with_end_mark(start, end);
  }
  bool before_blank(std::size_t s) const {
    if (s <= first()) return false;
    const std::size_t end = break_before(s);
    return start_of_line_ending(end) == end;
  }
  // Whether a message starts at s: a well-formed ID line where the format
  // allows one.
  bool message_start(std::size_t s) const { return reader_.id_line_at(s) && before_opens(s); }
  // The next message start after the line that holds pos; kNoPlace where
  // there is none.
  std::size_t next_message_start(std::size_t pos) const {
    for (std::size_t s = next_start(pos); s < units(); s = next_start(s))
      if (message_start(s)) return s;
    return kNoPlace;
  }
  // Where reading resumes after a broken piece at unit pos: the next line
  // after an END MARK's line, which the format reads as the lines before an
  // ID line whatever it holds, or an earlier message start (whose message
  // above may have lost its END MARK); kNoPlace where there is none.
  std::size_t next_resume(std::size_t pos) const {
    for (std::size_t s = next_start(pos); s < units(); s = next_start(s)) {
      const std::size_t end = break_before(s);
      const std::size_t start = start_of_line_ending(end);
      if (ends_with_end_mark(start, end)) return s;
      if ((start == end || unit(start) == st::kRemark) && looks_like_id_line(s)) return s;
    }
    return kNoPlace;
  }
  // Whether the line that starts at s is an ID line, or one with a unit
  // missing, added or changed: '[', then at least six hexadecimal digits
  // among the next eight units, in a line of 8 to 11 units ("[whispers]"
  // is text).
  bool looks_like_id_line(std::size_t s) const {
    if (reader_.id_line_at(s)) return true;
    if (s >= units() || unit(s) != st::kStartId) return false;
    const std::size_t length = next_start(s) - s;
    if (length < 8 + 1 || length > 11 + 2) return false;
    int digits = 0;
    for (std::size_t k = s + 1; k < s + 1 + st::kIdDigits && k < units(); ++k)
      digits += hex_digit_value_of_unit(unit(k)) <= 15 ? 1 : 0;
    return digits >= 6;
  }
  // The first line from the line start pos on that is neither blank nor a
  // remark; kNoPlace where there is none.
  std::size_t past_blank_lines(std::size_t pos) const {
    for (std::size_t s = pos; s < units(); s = next_start(s))
      if (!is_break(s) && unit(s) != st::kRemark) return s;
    return kNoPlace;
  }
  // Whether an END MARK ends a line in [from, to).
  bool end_mark_between(std::size_t from, std::size_t to) const {
    for (std::size_t s = next_start(from); s <= to && s < units(); s = next_start(s))
      if (ends_with_end_mark(start_of_line_ending(break_before(s)), break_before(s))) return true;
    return false;
  }

  // Column of unit pos on the line that starts at start, in unit.
  std::size_t column(std::size_t start, std::size_t pos, ColumnUnit column_unit) const {
    if (pos <= start) return 1;
    if (column_unit == ColumnUnit::kUtf16) return pos - start + 1;
    std::size_t column = 1;
    for (std::size_t i = start; i < pos; ++i) {
      const std::uint32_t u = unit(i);
      const bool pair_low = is_low_surrogate(u) && i > start && is_high_surrogate(unit(i - 1));
      if (column_unit == ColumnUnit::kChar) {
        column += pair_low ? 0 : 1;
      } else if (pair_low) {
        column += 1;  // with the 3 of its high surrogate, the 4 bytes of the pair
      } else {
        column += u < 0x80 ? 1 : u < 0x800 ? 2 : 3;
      }
    }
    return column;
  }

 private:
  const st::Reader& reader_;
};

// An ID line after a blank line that a body read as text: where the message
// that reads it has its last text line, where the ID line is, and the IDs.
struct Swallowed {
  std::size_t last_line_end;
  std::size_t id_line;
  std::uint32_t id;
  std::uint32_t in_message;
  bool doubled_brace_end;  // the last text line ends with "{{end}"
};

// The sink the reader and the walk report to: adds what makes each reader
// fault actionable, counts, and keeps everything with its place, to be
// passed on in the order of the file.
class ScriptFaults final : public FaultSink {
 public:
  explicit ScriptFaults(ScriptRead& read) : file_(read.text), read_(read) {}

  void attach(const st::Reader& reader, const EditorLines& lines) {
    reader_ = &reader;
    lines_ = &lines;
  }

  // Where the walk is: in the body of a message with this ID, or before the
  // ID line of message number next (from 1) of count.
  void in_body(std::uint32_t id) {
    in_body_ = true;
    id_ = id;
  }
  void before_message(std::uint32_t next, std::uint32_t count, bool count_known) {
    in_body_ = false;
    next_ = next;
    count_ = count;
    count_known_ = count_known;
  }

  std::vector<Swallowed>& swallowed() { return swallowed_; }

  // The ID lines read as text where the file did not end early for it:
  // the conversion accepts them, and each is a warning.
  void warn_swallowed() {
    for (const Swallowed& s : swallowed_)
      put(Fault::warning_at(cm::kSwallowedIdLine,
                            id_text(s.id) + " is read as text of message " + id_text(s.in_message) +
                                ": is the {end} of that message missing?" + doubled_hint(s)),
          s.id_line);
    swallowed_.clear();
  }

  // Whether an error made the rest of the file not worth reading: the file
  // is no UTF-16 LE text, or every line of it ends wrongly.
  bool gave_up() const { return gave_up_; }
  const CheckCounts& counts() const { return read_.counts; }

  // A fault of the reader, at its column on the reader's current line.
  void take(Fault fault) override {
    // A file that ends early where messages swallowed an ID line each:
    // the cause is at each of them, and the end of the file is no error of
    // its own.
    if (fault.message == st::kUnexpectedEnd && count_known_ && !swallowed_.empty()) {
      for (const Swallowed& s : swallowed_)
        put(Fault::error_at(cm::kEndMarkMissing,
                            "message " + id_text(s.in_message) + " runs on into the ID line " +
                                id_text(s.id) + " below: write {end} at the end of its last line" +
                                doubled_hint(s)),
            s.last_line_end);
      swallowed_.clear();
      return;
    }
    std::size_t pos = fault.form == Fault::Form::kPlain
                          ? 0
                          : std::min(reader_->line_start() + fault.column - 1, lines_->units());
    if (fault.severity == Severity::kError && fault.detail.empty()) {
      fault.detail = detail_of(fault, pos);
      // A CR without its LF: the report points at the CR, at the end of the
      // line that it ends.
      if (fault.message == st::kExpectedLineFeed && pos > 0 &&
          lines_->unit(pos - 1) == st::kCarriageReturn)
        --pos;
    }
    put(std::move(fault), pos);
  }

  // A fault of the walk at unit pos.
  void put(Fault fault, std::size_t pos) { read_.add(std::move(fault), pos); }

 private:
  static std::string doubled_hint(const Swallowed& s) {
    return s.doubled_brace_end ? "; " + std::string(cm::kHintDoubledBraceEnd) : std::string();
  }

  std::uint32_t unit_or_end(std::size_t pos) const {
    return pos < lines_->units() ? lines_->unit(pos) : 0x10000;
  }

  std::string found(std::size_t pos) const {
    const std::uint32_t unit = unit_or_end(pos);
    if (unit > 0xFFFF) return "found the end of the file";
    return "found " + hints::describe_unit(unit, unit_or_end(pos + 1));
  }

  std::string line_end_detail(const Fault& fault, std::size_t pos) {
    const std::string_view throughout = hints::line_ends_detail(hints::line_ends_of(file_));
    if (!throughout.empty()) {
      gave_up_ = true;
      return std::string(throughout);
    }
    if (fault.message == st::kExpectedLineFeed)
      return "a CR without LF: a line must end with CR LF";
    if (unit_or_end(pos) == st::kLineFeed)
      return "this line ends with LF alone: save the file with Windows CR LF line ends";
    return found(pos) + " where the line must end with CR LF";
  }

  // Whether the units after the '{' that opens the piece at pos, up to its
  // '}', read "end" in another letter case or with spaces.
  bool end_mark_misspelt(std::size_t pos) const {
    if (pos >= lines_->units()) return false;
    std::size_t open = pos;
    while (open > 0 && pos - open < st::kHexCodeDigits + 1 && lines_->unit(open) != st::kOpenBrace)
      --open;
    if (lines_->unit(open) != st::kOpenBrace) return false;
    std::string word;
    for (std::size_t k = open + 1; k < lines_->units() && k < open + 12; ++k) {
      const std::uint32_t u = lines_->unit(k);
      if (u == st::kCloseBrace) return word == "end";
      if (u == ' ' || u == '\t') continue;
      if (u > 0x7F) return false;
      word += static_cast<char>(u >= 'A' && u <= 'Z' ? u + 32 : u);
    }
    return false;
  }

  std::string detail_of(const Fault& fault, std::size_t& pos) {
    const std::string_view m = fault.message;
    if (m == st::kNotUnicode) {
      gave_up_ = true;
      return hints::encoding_detail(file_);
    }
    if (m == st::kExpectedCarriageReturn || m == st::kExpectedLineFeed)
      return line_end_detail(fault, pos);
    if (m == st::kExpectedColon || m == st::kWrongTotal)
      return found(pos) +
             "; line 1 reads :NNNNNNNN:, the number of messages in eight "
             "hexadecimal digits";
    if (m == st::kExpectedStartId) {
      if (unit_or_end(pos) == st::kLineFeed) return std::string(cm::kHintLoneLineFeed);
      return found(pos) +
             " at the start of the line; before an ID line only empty lines and ';' remarks may "
             "stand";
    }
    if (m == st::kWrongId || m == st::kExpectedEndId)
      return found(pos) + "; an ID line reads [IIIIIIII], eight hexadecimal digits";
    if (m == st::kExpectedEndMark) return found(pos) + " where '}' must close {end";
    if (m == st::kWrongHexCode || m == st::kExpectedEndHex) {
      if (end_mark_misspelt(pos)) return found(pos) + "; " + std::string(cm::kHintEndMarkCase);
      return found(pos) + "; a '{' opens {XXXX}, {{ or {end}; write a lone '{' as {{";
    }
    if (m == st::kUnexpectedEnd) {
      if (pos >= 5 && lines_->spells(pos - 5, pos, "{end}"))
        return std::string(cm::kHintLastEndMarkLineEnd);
      if (in_body_) return "the file ends before the {end} of message " + id_text(id_);
      if (count_known_)
        return "the file ends before message " + std::to_string(next_) + " of the " +
               std::to_string(count_) + " that line 1 counts";
      return "the file ends early";
    }
    return {};
  }

  std::span<const std::uint8_t> file_;
  ScriptRead& read_;
  const st::Reader* reader_ = nullptr;
  const EditorLines* lines_ = nullptr;
  bool gave_up_ = false;
  bool in_body_ = false;
  std::uint32_t id_ = 0;
  std::uint32_t next_ = 0;
  std::uint32_t count_ = 0;
  bool count_known_ = true;
  std::vector<Swallowed> swallowed_;
};

// The walk over one script text.
class ScriptCheck {
 public:
  // keep_messages: whether read is to hold the messages read, for a
  // comparison.
  ScriptCheck(ScriptRead& read, const Lookups& lookups, const CheckLookups& check,
              bool keep_messages)
      : ours_(read),
        keep_messages_(keep_messages),
        faults_(read),
        reader_(read.text, faults_),
        lines_(reader_),
        lookups_(lookups),
        check_(check),
        reported_(CharacterMaps::kSize / 64, 0) {
    faults_.attach(reader_, lines_);
    if (keep_messages_) reserve_for(reader_.unit_count());
  }

  void run() {
    read_messages();
    faults_.warn_swallowed();
    if (complete_) {
      warn_unread_id_lines(count_);
      if (faults_.counts().errors == 0) check_size(count_);
      ours_.comparable = faults_.counts().errors == 0;
      ours_.count = count_;
    }
  }

 private:
  // Goes on at unit pos, a line start, after a fault.
  void resume_at(std::size_t pos) { reader_.resume_at(pos, reader_.line() + 1); }

  // The unit that a fault stopped the reader on: the last it took (none at
  // the end of the text).
  std::size_t fault_unit() const {
    const std::size_t pos = reader_.position();
    return pos > 0 && pos <= reader_.unit_count() ? pos - 1 : pos;
  }

  // After a fault in the lines before an ID line: the next line may take
  // its place (an ID line right after it), else the next message start.
  std::size_t start_after_fault_between(std::size_t pos) const {
    const std::size_t next = lines_.next_start(pos);
    if (next < lines_.units() && reader_.id_line_at(next)) return next;
    return lines_.next_resume(pos);
  }

  // Reads the messages that line 1 counts (without a count, up to the last
  // message start); after a broken piece, from the next message start.
  void read_messages() {
    bool count_known = true;
    try {
      count_ = reader_.head();
      size_fits_ = fits_whole(count_);
    } catch (const StopReading&) {
      if (faults_.gave_up()) return;
      const std::size_t next = start_after_fault_between(fault_unit());
      if (next == kNoPlace) return;
      resume_at(next);
      count_known = false;
    }
    std::uint32_t i = 0;
    while (!count_known || i < count_) {
      faults_.before_message(i + 1, count_, count_known);
      // Without a count, messages are read while lines other than blank
      // lines and remarks follow.
      if (!count_known && lines_.past_blank_lines(reader_.position()) == kNoPlace) return;
      try {
        reader_.pass_lines_before_id();
      } catch (const StopReading&) {
        // A broken line before the ID line: the message is read from the
        // next message start. The broken line stood for an ID line where a
        // message body and its END MARK follow it.
        if (faults_.gave_up()) return;
        const std::size_t from = fault_unit();
        const std::size_t next = start_after_fault_between(from);
        if (lines_.end_mark_between(from, next == kNoPlace ? lines_.units() : next)) ++i;
        if (next == kNoPlace) return;
        resume_at(next);
        continue;
      }
      ++i;
      try {
        read_message();
      } catch (const StopReading&) {
        drop_open();
        if (faults_.gave_up()) return;
        const std::size_t next = lines_.next_resume(fault_unit());
        if (next == kNoPlace) return;
        resume_at(next);
      }
    }
    complete_ = true;
  }

  void read_message() {
    const std::size_t id_pos = reader_.position() - 1;
    const std::uint32_t id = reader_.id_line();
    faults_.in_body(id);
    box_id_ = id;
    box_characters_ = 0;
    box_line_ = 1;
    box_lines_warned_ = false;
    id_ = id;
    std::size_t end_pos;
    if (size_fits_) {
      BodyAction<false> action{*this};
      end_pos = st::walk_body(reader_, run_sizes_, action);
    } else {
      BodyAction<true> action{*this};
      end_pos = st::walk_body(reader_, run_sizes_, action);
      written_ += action.written;
    }
    written_ += 1;
    close_message(id, id_pos, end_pos);
  }

  // The body walk's action (script_walk.hpp) in the message id_: the sizes
  // of the plain units are summed here, where they stay in a register, where
  // count_sizes; the rest is the check's.
  template <bool count_sizes>
  struct BodyAction {
    ScriptCheck& check;
    std::uint64_t written = 0;

    // A unit of a run of plain characters, each one lookup as the
    // conversion takes them (a character that comes back as another code
    // stops the run).
    void plain(std::int8_t size) {
      if constexpr (count_sizes) written += static_cast<std::uint64_t>(size);
    }
    void run(std::size_t from, std::size_t to) {
      if (check.boxed_) check.in_box(from, to - from);
    }
    void stop_unit(std::uint32_t u, std::int8_t, std::size_t at) { check.stop_unit(u, at); }
    void hex_code(std::uint32_t value, std::size_t at) { check.hex_code_read(value, at); }
    void open_brace(std::size_t at) { check.brace_character_read(at); }
    void line_break() { check.line_break_read(check.id_); }
  };

  // A unit that stopped a run: a character that comes back as another
  // code, or one the maps lack, which is reported and the reading goes on
  // after it (after the whole character, where it is a surrogate pair).
  void stop_unit(std::uint32_t u, std::size_t at) {
    if (u == st::kStartId && paired_) id_start_read(at);
    const std::int32_t packed = lookups_.text_to_bytes[u];
    if (packed >= 0) {
      if (boxed_) in_box(at, 1);
      if (check_.flagged(u)) warn_comes_back(u, at);
      written_ += static_cast<std::uint32_t>(packed) >> 16;
      return;
    }
    character_error(u, at, packed);
    if (boxed_) in_box(at, 1);
    if (is_high_surrogate(u) && is_low_surrogate(unit_after(at)))
      reader_.seek(reader_.position() + 1);
  }
  // A line break of message id was read. A message start after it (an ID
  // line after a blank line) may be one whose END MARK the message above
  // lost: the conversion reads it as text.
  void line_break_read(std::uint32_t id) {
    written_ += 2;
    if (boxed_) {
      box_characters_ = 0;
      ++box_line_;
    }
    id_line_after_break(reader_.position(), id);
  }

  // A '[' at unit at in a body whose lines are not counted: where it starts
  // a line after a line break of the body, it is read as line_break_read
  // reads the line after a line break.
  void id_start_read(std::size_t at) {
    if (at > 0 && reader_.unit_at(at - 1) == st::kLineFeed) id_line_after_break(at, id_);
  }

  // The line at unit pos follows a line break of message id: an ID line
  // there after a blank line is kept as swallowed.
  void id_line_after_break(std::size_t pos, std::uint32_t id) {
    if (!reader_.id_line_at(pos) || !lines_.before_blank(pos)) return;
    // The end of the message's last text line.
    std::size_t end = lines_.break_before(pos);
    while (end > lines_.first() && lines_.start_of_line_ending(end) == end)
      end = lines_.break_before(end);
    const std::size_t start = lines_.start_of_line_ending(end);
    const bool doubled = end - start >= 6 && lines_.spells(end - 6, end, "{{end}");
    faults_.swallowed().push_back({end, pos, read_id_at(pos), id, doubled});
  }

  // "{{" from unit at was read.
  void brace_character_read(std::size_t at) {
    if (boxed_) in_box(at, 1);
    const std::int32_t code = lookups_.brace_code;
    if (code < 0) {
      character_error(st::kOpenBrace, at, code);
      return;
    }
    if (check_.flagged(st::kOpenBrace)) warn_comes_back(st::kOpenBrace, at);
    written_ += mf::is_one_byte_code(static_cast<std::uint32_t>(code)) ? 1 : 2;
  }

  void hex_code_read(std::uint32_t value, std::size_t at) {
    written_ += value < mf::kFirstLeadByte ? 1 : 2;
    // A control code takes no room in the text box; any other code is a character.
    if (boxed_ && !check_.is_end_or_control(mf::bytes_of_code(static_cast<std::int32_t>(value))))
      in_box(at, 1);
    if (keep_messages_ && is_control_code(value)) {
      ours_.codes.push_back(static_cast<std::uint16_t>(value));
      ours_.code_places.push_back(at);
    }
  }

  // n characters from unit at, one unit each, stand on the line in hand:
  // the first past the text box's width, and the first on a line past its
  // height, are warnings.
  void in_box(std::size_t at, std::size_t n) {
    if (n == 0) return;
    if (box_line_ > check_.max_lines && !box_lines_warned_) {
      box_lines_warned_ = true;
      faults_.put(Fault::warning_at(cm::kTooManyLines,
                                    "message " + id_text(box_id_) + " has a line " +
                                        std::to_string(box_line_) + " here; the text box holds " +
                                        std::to_string(check_.max_lines) + " (--max-lines)"),
                  at);
    }
    if (box_characters_ <= check_.max_line && n > check_.max_line - box_characters_)
      faults_.put(Fault::warning_at(cm::kLineTooLong,
                                    "in message " + id_text(box_id_) + " this is character " +
                                        std::to_string(check_.max_line + 1) +
                                        " of its line; the text box holds " +
                                        std::to_string(check_.max_line) + " (--max-line)"),
                  at + (check_.max_line - box_characters_));
    box_characters_ += n;
  }

  // Room for all the messages and codes a script of this many units can
  // hold, so that no list moves while it grows.
  void reserve_for(std::size_t units) {
    const std::size_t messages = units / st::kFewestEntryUnits + 1;
    ours_.ids.reserve(messages);
    ours_.id_places.reserve(messages);
    ours_.end_places.reserve(messages);
    ours_.codes_end.reserve(messages);
    const std::size_t codes = units / st::kHexCodeUnits + 1;
    ours_.codes.reserve(codes);
    ours_.code_places.reserve(codes);
  }
  // Closes the message in hand, read whole.
  void close_message(std::uint32_t id, std::size_t id_at, std::size_t end_at) {
    if (!keep_messages_) return;
    ours_.ids.push_back(id);
    ours_.id_places.push_back(id_at);
    ours_.end_places.push_back(end_at);
    ours_.codes_end.push_back(ours_.codes.size());
  }
  // Drops the codes of a message that could not be read whole.
  void drop_open() {
    const std::size_t kept = ours_.codes_end.empty() ? 0 : ours_.codes_end.back();
    ours_.codes.resize(kept);
    ours_.code_places.resize(kept);
  }

  std::uint32_t read_id_at(std::size_t pos) const {
    std::uint32_t id = 0;
    for (std::size_t k = 1; k <= st::kIdDigits; ++k)
      id = id << 4 | static_cast<std::uint32_t>(hex_digit_value_of_unit(reader_.unit_at(pos + k)));
    return id;
  }

  std::uint32_t unit_after(std::size_t at) const {
    return at + 1 < reader_.unit_count() ? reader_.unit_at(at + 1) : 0;
  }

  void character_error(std::uint32_t u, std::size_t at, std::int32_t code) {
    std::string detail = hints::describe_unit(u, unit_after(at));
    if (code == Lookups::kNotInTable) {
      detail += u == st::kLineFeed ? ": " + std::string(cm::kHintLoneLineFeed)
                                   : std::string(": neither the font nor the table has it");
      faults_.put(Fault::error_at(st::kNotInTable, std::move(detail)), at);
      return;
    }
    const std::int32_t font_char = check_.text_to_font[u];
    faults_.put(Fault::error_at(st::kNotInFont,
                                detail + ": the table shows font character " +
                                    hints::hex4(static_cast<std::uint32_t>(font_char)) +
                                    " as it, and no font slot that a message can hold has " +
                                    hints::hex4(static_cast<std::uint32_t>(font_char))),
                at);
  }

  void warn_comes_back(std::uint32_t u, std::size_t at) {
    std::uint64_t& word = reported_[u >> 6];
    const std::uint64_t bit = std::uint64_t{1} << (u & 63);
    if ((word & bit) != 0) return;
    word |= bit;
    std::string writers;
    for (std::uint32_t bytes = 0; bytes < CharacterMaps::kSize; ++bytes) {
      const std::int32_t text = lookups_.bytes_to_text[bytes];
      if (text == static_cast<std::int32_t>(u) ||
          (u == st::kOpenBrace && text == Lookups::kWriteBrace))
        writers += (writers.empty() ? "" : ", ") +
                   hints::hex4(static_cast<std::uint32_t>(mf::code_of_bytes(bytes)));
    }
    const std::int32_t packed =
        u == st::kOpenBrace ? lookups_.brace_code : lookups_.text_to_bytes[u];
    std::string back = u == st::kOpenBrace ? hints::hex4(static_cast<std::uint32_t>(packed))
                                           : hints::hex4(mf::code_of_packed(packed));
    faults_.put(Fault::warning_at(
                    cm::kComesBackAsAnother,
                    hints::describe_unit(u, unit_after(at)) + " is written for the codes " +
                        writers + " and read back as " + back +
                        " only (the font holds its character in several slots, or the table maps "
                        "several font characters to it)"),
                at);
  }

  // Message starts after the last counted message are never read.
  void warn_unread_id_lines(std::uint32_t count) {
    const std::size_t pos = reader_.position();
    std::size_t first =
        pos < lines_.units() && lines_.message_start(pos) ? pos : lines_.next_message_start(pos);
    if (first == kNoPlace) return;
    std::uint64_t unread = 1;
    for (std::size_t s = lines_.next_message_start(first); s != kNoPlace;
         s = lines_.next_message_start(s))
      ++unread;
    const std::uint64_t total = std::uint64_t{count} + unread;
    std::string detail = std::to_string(unread) + (unread == 1 ? " ID line" : " ID lines") +
                         " from here on " + (unread == 1 ? "is" : "are") +
                         " never read: line 1 counts " + std::to_string(count);
    if (total <= 0xFFFFFFFF)
      detail +=
          "; make it :" + hints::hex8(static_cast<std::uint32_t>(total)) + ": to include them";
    faults_.put(Fault::warning_at(cm::kUnreadIdLines, std::move(detail)), first);
  }

  // Whether the message file of count messages read whole from this text
  // fits what the tool reads back whatever they hold: then the bytes of the
  // plain characters are not counted. Every body element takes at least as
  // many bytes of text as it writes, and each message's ID line and END MARK
  // with their line ends 38 bytes of text for the one end byte they write.
  bool fits_whole(std::uint32_t count) const {
    const std::uint64_t text_bytes = 2 * std::uint64_t{reader_.unit_count()};
    const std::uint64_t taken = 37 * std::uint64_t{count};
    const std::uint64_t written = text_bytes > taken ? text_bytes - taken : 0;
    const std::uint64_t most = mf::header_size(count) + written + 1;
    return most <= mf::kMaxWrittenSize &&
           mf::padded_length(static_cast<std::size_t>(most)) <= mf::kMaxWrittenSize;
  }

  // The message file the conversion would write must fit what the tool reads back.
  void check_size(std::uint32_t count) {
    if (size_fits_) return;
    const std::uint64_t used = mf::header_size(count) + written_ + (count == 0 ? 1 : 0);
    if (mf::padded_length(static_cast<std::size_t>(used)) > mf::kMaxWrittenSize)
      faults_.put(
          Fault::error(mf::kOutputTooBig, "the message file would take " + std::to_string(used) +
                                              " bytes: split the script into smaller files"),
          0);
  }

  // What is read: the messages read whole, and the faults.
  ScriptRead& ours_;
  const bool keep_messages_;
  ScriptFaults faults_;
  st::Reader reader_;
  EditorLines lines_;
  const Lookups& lookups_;
  const CheckLookups& check_;
  std::vector<std::uint64_t> reported_;
  std::uint64_t written_ = 0;
  // Whether the message file fits whatever the messages hold (fits_whole):
  // written_ is then not counted whole.
  bool size_fits_ = false;
  std::uint32_t id_ = 0;  // the message in hand
  std::uint32_t count_ = 0;
  bool complete_ = false;
  // The text box: the message in hand, the characters on its line in hand,
  // that line's number in the message, and whether its lines were warned of.
  std::uint32_t box_id_ = 0;
  std::size_t box_characters_ = 0;
  std::size_t box_line_ = 1;
  bool box_lines_warned_ = false;
  // Whether a text box is given at all.
  bool boxed_ =
      check_.max_line != CheckLookups::kNoLimit || check_.max_lines != CheckLookups::kNoLimit;
  // Whether line breaks in a body are read as plain characters: where every
  // line end is CR LF, and no text box counts a body's lines. The reader's
  // line count then falls behind, which nothing here uses: faults are placed
  // by position, and lines counted from positions when they are reported.
  bool paired_ = !boxed_ && st::line_ends_paired(ours_.text);
  // The walk's table for it.
  const std::int8_t* run_sizes_ =
      paired_ ? check_.paired_run_sizes.data() : check_.run_sizes.data();
};

}  // namespace

ScriptRead check_txt(std::span<const std::uint8_t> txt, const Lookups& lookups,
                     const CheckLookups& check) {
  ScriptRead read;
  read.text = txt;
  read.column_unit = check.column_unit;
  ScriptCheck(read, lookups, check, true).run();
  return read;
}

CheckCounts report_script(ScriptRead& read, FaultSink& sink) {
  const st::Reader reader(read.text, discarding_sink());
  const EditorLines lines(reader);
  std::stable_sort(read.faults.begin(), read.faults.end(),
                   [](const PlacedFault& a, const PlacedFault& b) { return a.place < b.place; });
  int line = 1;
  std::size_t start = lines.first();
  std::size_t i = start;
  for (PlacedFault& p : read.faults) {
    for (; i < p.place && i < lines.units(); ++i) {
      if (lines.is_break(i)) {
        ++line;
        start = i + 1;
      }
    }
    p.fault.line = line;
    p.fault.column = lines.column(start, p.place, read.column_unit);
    sink.take(std::move(p.fault));
  }
  read.faults.clear();
  return read.counts;
}

CheckCounts check_txt(std::span<const std::uint8_t> txt, const Lookups& lookups,
                      const CheckLookups& check, FaultSink& sink) {
  // Nothing is compared: the messages are not kept.
  ScriptRead read;
  read.text = txt;
  read.column_unit = check.column_unit;
  ScriptCheck(read, lookups, check, false).run();
  return report_script(read, sink);
}

}  // namespace kalvo
