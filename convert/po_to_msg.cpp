#include "convert/po_to_msg.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#include "base/failure.hpp"
#include "convert/vector_loops.hpp"
#include "formats/message_format.hpp"
#include "formats/po_format.hpp"
#include "formats/script_format.hpp"

namespace kalvo {

namespace mf = message_file;
namespace po = po_file;
namespace st = script_text;

namespace {

// Encodes the units of a message exactly as a script body: characters through
// the maps, CR LF as the line break, "{{" and HEX codes. Faults name the
// catalog line of the unit.
std::uint8_t* encode_body(const po::Reader& reader, const po::Text& text, const Lookups& lookups,
                          std::uint8_t* at) {
  const std::uint16_t* const units = text.units.data();
  const std::size_t n = text.units.size();
  const std::int32_t* const text_to_bytes = lookups.text_to_bytes.data();
  std::size_t i = 0;
  for (;;) {
    // The run of plain characters: one lookup gives each unit's bytes.
    std::int32_t packed = 0;
    for (; i < n; ++i) {
      packed = text_to_bytes[units[i]];
      if (packed < 0) break;
      at = mf::store_code_bytes(at, packed);
    }
    if (i == n) return at;
    if (packed == Lookups::kBodyCarriageReturn) {
      if (i + 1 == n || units[i + 1] != st::kLineFeed)
        reader.fault_at(text, i, st::kExpectedLineFeed);
      at = mf::put_new_line(at);
      i += 2;
      continue;
    }
    if (packed != Lookups::kBodyBrace)
      reader.fault_at(text, i, packed == Lookups::kNotInTable ? st::kNotInTable : st::kNotInFont);
    const st::BraceCode brace = st::read_brace_code({units + i + 1, n - i - 1});
    if (!brace.fault.empty()) reader.fault_at(text, i, brace.fault);
    if (brace.open_brace) {
      const std::int32_t code = lookups.brace_code;
      if (code < 0)
        reader.fault_at(text, i, code == Lookups::kNotInTable ? st::kNotInTable : st::kNotInFont);
      at = mf::put_code(at, static_cast<std::uint32_t>(code));
    } else {
      at = mf::put_raw_code(at, brace.value);
    }
    i += 1 + brace.taken;
  }
}

// The message bytes of a string of an entry, from at, where the reader has
// not written them itself; gives their end.
std::uint8_t* message_bytes(const po::Reader& reader, const po::Text& text, const Lookups& lookups,
                            std::uint8_t* at) {
  return text.bytes_end != nullptr ? text.bytes_end : encode_body(reader, text, lookups, at);
}

// Counts what an entry passes over: a fuzzy entry's translation, and the
// translation an untranslated or fuzzy entry lacks. Gives whether the entry
// is taken as translated.
bool note_translation(const po::Entry& entry, PassedOver& passed) {
  const bool filled = !entry.str.empty();
  if (entry.fuzzy && filled) ++passed.fuzzy_translations;
  if (entry.fuzzy || !filled) {
    ++passed.originals_kept;
    return false;
  }
  return true;
}

// The message an entry's msgctxt names; refuses one named before, where
// lines are given.
po::ContextKey entry_key(const po::Reader& reader, const po::Entry& entry, po::ContextLines* lines,
                         FaultSink& sink) {
  const std::optional<po::ContextKey> key = po::context_key(entry.context.units);
  if (!key) reader.fault_at(entry.context, 0, po::kBadContext);
  if (lines == nullptr) return *key;
  const int first = lines->repeat_of(*key, entry.context.line);
  if (first != 0) po::refuse_repeated_context(sink, entry.context.line, first);
  return *key;
}

// The header entry: an empty msgid and a charset that is UTF-8.
void check_header(const po::Reader& reader, const po::Entry& entry) {
  if (!entry.id.empty()) reader.fault_at(entry.id, 0, po::kBadContext);
  reader.check_head(entry);
}

// The entries of one piece of a catalog, from a byte where an entry begins,
// their text written from out.
// A piece of several refuses no repeated message itself: it notes the
// messages its entries name, and the join finds a repeat among all of them.
struct Piece {
  ByteBuffer index;       // laid out as the file's, text offsets from out
  bool note_keys = true;  // one piece of several (the whole refuses repeats as it reads)
  // While the entries name messages of ascending IDs, each the first of its
  // ID, the index's IDs tell them, and the keys stay empty; after the first
  // out of that order, keys holds the message of every entry.
  bool in_order = true;
  std::uint32_t last_id = 0;
  std::vector<std::uint64_t> keys;  // ContextKey::packed
  BlockPages* pages = nullptr;      // where given, the pages of the texts, decided as they grow
  std::uint8_t* out = nullptr;
  std::uint8_t* end = nullptr;
  std::size_t stopped_at = 0;  // where the entry after the last one read begins
  PassedOver passed;
};

// The messages that the entries of an index in ascending order of IDs
// name, each the first of its ID, after keys.
void add_index_keys(const ByteBuffer& index, std::vector<std::uint64_t>& keys) {
  for (std::size_t at = 0; at < index.size(); at += mf::kIndexEntrySize)
    keys.push_back(po::ContextKey{mf::read_u32(index, at), 1}.packed());
}

// Notes the message that the next entry of piece names.
void note_key(Piece& piece, po::ContextKey key) {
  if (piece.in_order) {
    if (key.occurrence == 1 && (piece.index.empty() || key.id > piece.last_id)) {
      piece.last_id = key.id;
      return;
    }
    piece.in_order = false;
    add_index_keys(piece.index, piece.keys);
  }
  piece.keys.push_back(key.packed());
}

// Reads the entries that begin from start up to stop into piece.
void read_piece(std::span<const std::uint8_t> po, const Lookups& lookups, FaultSink& sink,
                std::size_t start, std::size_t stop, Piece& piece) {
  po::Reader reader(po, sink);
  reader.start_at(start);
  po::Entry entry;
  po::ContextLines lines;
  if (!piece.note_keys) lines.reserve(piece.index.capacity() / mf::kIndexEntrySize);
  std::uint8_t* const base = piece.out;
  std::uint8_t* at = base;
  // The texts' pages are decided ahead of the writing, by the bytes of text
  // each byte of the catalog read gave so far (at first, a quarter).
  const std::size_t length = stop - start;
  std::size_t decided = piece.pages ? piece.pages->decide(kLargeBlock, length / 4) : SIZE_MAX;
  // The reader writes the bytes of plain messages itself, in its one pass
  // over them; encode_body takes the rest.
  reader.encode_messages(lookups.text_to_bytes.data(), lookups.brace_code);
  for (reader.set_output(at); reader.position() < stop && reader.next(entry);
       reader.set_output(at)) {
    // The entry is read whole: after a fault that a sink kept, the next one
    // is still read and encoded.
    try {
      if (!entry.has_context) {
        check_header(reader, entry);
        continue;
      }
      const po::ContextKey key = entry_key(reader, entry, piece.note_keys ? nullptr : &lines, sink);
      // An untranslated or fuzzy entry keeps its original text.
      PassedOver passed;
      const po::Text& source = note_translation(entry, passed) ? entry.str : entry.id;
      std::uint8_t* const end = mf::put_end_byte(message_bytes(reader, source, lookups, at));
      if (piece.note_keys) note_key(piece, key);
      const std::size_t place = piece.index.size();
      piece.index.resize(place + mf::kIndexEntrySize);
      mf::write_u32(piece.index.data() + place, key.id);
      mf::write_u32(piece.index.data() + place + 4, static_cast<std::uint32_t>(at - base));
      piece.passed.fuzzy_translations += passed.fuzzy_translations;
      piece.passed.originals_kept += passed.originals_kept;
      at = end;
      if (const auto written = static_cast<std::size_t>(at - base);
          written + kLargeBlock > decided) {
        // Ahead by half of what is still likely to come, so that a large
        // entry still meets blocks decided.
        const std::size_t forecast =
            written * length / std::max<std::size_t>(reader.position() - start, 1);
        decided = piece.pages->decide(
            written + std::max(kLargeBlock, forecast > written ? (forecast - written) / 2 : 0),
            forecast);
      }
    } catch (const StopReading&) {
      // Kept by the sink; the entry is left out.
    }
  }
  piece.end = at;
  piece.stopped_at = reader.position();
}

// What the pieces passed over, together.
PassedOver passed_in(std::span<const Piece> pieces) {
  PassedOver passed;
  for (const Piece& piece : pieces) {
    passed.fuzzy_translations += piece.passed.fuzzy_translations;
    passed.originals_kept += piece.passed.originals_kept;
  }
  return passed;
}

// The fewest bytes an entry takes: its three keyword lines (msgctxt with
// eight digits, msgid and msgstr with their quotes, and two line ends).
constexpr std::size_t kLeastEntryBytes = 34;

// The bytes of an entry of a catalog of messages, at the least that is
// likely: its three keyword lines, a place line and a short text.
constexpr std::size_t kLikelyEntryBytes = 96;

// The message file of the pieces' entries, in the order of the pieces, as
// parts: the header word, the pieces' index entries (each piece's text
// offsets moved on by the texts before it, in place), the index's last word,
// the pieces' texts where they were written, and the zero bytes that end
// the file. The caller keeps the texts' storage with the parts.
ByteParts catalog_parts(std::span<Piece> pieces, FaultSink& sink) {
  std::size_t count = 0;
  std::size_t text = 0;
  for (const Piece& piece : pieces) {
    count += piece.index.size() / mf::kIndexEntrySize;
    text += static_cast<std::size_t>(piece.end - piece.out);
  }
  if (count == 0) ++text;  // the end byte of a file without messages
  const auto head = static_cast<std::size_t>(mf::header_size(count));
  const std::size_t used = head + text;
  const std::size_t length = mf::padded_length(used);
  if (length > mf::kMaxWrittenSize) stop_at(sink, Fault::error(mf::kOutputTooBig));
  ByteParts parts;
  ByteBuffer first(4);
  mf::write_u32(first.data(), static_cast<std::uint32_t>(head - 4));
  parts.add(std::move(first));
  std::uint32_t offset = 0;
  for (Piece& piece : pieces) {
    if (offset != 0)
      for (std::size_t at = 4; at < piece.index.size(); at += mf::kIndexEntrySize)
        mf::write_u32(piece.index.data() + at, mf::read_u32(piece.index, at) + offset);
    offset += static_cast<std::uint32_t>(piece.end - piece.out);
    parts.add(std::move(piece.index));
  }
  parts.add(ByteBuffer(4, 0));
  for (const Piece& piece : pieces)
    parts.add(std::span<const std::uint8_t>(piece.out, piece.end));
  ByteBuffer last(length - used + (count == 0 ? 1 : 0), 0);
  if (count == 0) mf::put_end_byte(last.data());
  parts.add(std::move(last));
  return parts;
}

// A sink that only notes that a fault came.
class NotingSink final : public FaultSink {
 public:
  void take(Fault) override { faulted = true; }
  bool faulted = false;
};

// Where the piece that begins at or after from should begin: the first line
// after a blank line (LF LF) that starts neither a string nor another blank
// line, most likely an entry's first line; po.size() where there is none.
std::size_t piece_start(std::span<const std::uint8_t> po, std::size_t from) {
  for (std::size_t at = from; at + 2 < po.size(); ++at) {
    const void* found = std::memchr(po.data() + at, '\n', po.size() - at - 2);
    if (found == nullptr) break;
    at = static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - po.data());
    const std::uint8_t next = po[at + 2];
    if (po[at + 1] == '\n' && next != '"' && next != '\n' && next != '\r') return at + 2;
  }
  return po.size();
}

// Where each piece of a catalog cut into at most wanted pieces begins: at 0,
// and past each share of its bytes where piece_start finds an entry.
std::vector<std::size_t> piece_starts(std::span<const std::uint8_t> po, unsigned wanted) {
  std::vector<std::size_t> starts{0};
  for (unsigned k = 1; k < wanted; ++k) {
    const std::size_t start = piece_start(po, std::max(po.size() / wanted * k, starts.back() + 1));
    if (start >= po.size()) break;
    starts.push_back(start);
  }
  return starts;
}

// The message file of the whole catalog, read in one piece: the index
// entries and the texts are written apart, each where it stays.
ByteParts convert_whole(std::span<const std::uint8_t> po, const Lookups& lookups, FaultSink& sink,
                        PassedOver* passed) {
  std::vector<Piece> piece(1);
  // Room for as many entries as a catalog of messages likely holds; its
  // pages take memory only as they are written.
  piece[0].index.reserve(mf::kIndexEntrySize * (po.size() / kLikelyEntryBytes + 1));
  piece[0].note_keys = false;
  // A message's units come from at least as many bytes of the catalog, and
  // each gives at most two bytes; an end byte per entry fits in what its
  // keywords take.
  ByteBuffer texts(2 * po.size() + 8);
  BlockPages pages(texts.data(), texts.size());
  piece[0].out = texts.data();
  piece[0].pages = &pages;
  read_piece(po, lookups, sink, 0, po.size(), piece[0]);
  if (passed != nullptr) *passed = piece[0].passed;
  ByteParts parts = catalog_parts(piece, sink);
  parts.keep(std::move(texts));
  return parts;
}

// Whether two entries of the pieces name the same message.
bool names_repeat(std::span<const Piece> pieces) {
  // Pieces in order whose IDs go on ascending from one to the next name
  // no message twice.
  bool ascending = true;
  std::optional<std::uint32_t> last;
  for (const Piece& piece : pieces) {
    if (!piece.in_order) {
      ascending = false;
      break;
    }
    if (piece.index.empty()) continue;
    if (last && mf::read_u32(piece.index, 0) <= *last) {
      ascending = false;
      break;
    }
    last = piece.last_id;
  }
  if (ascending) return false;
  std::vector<std::uint64_t> keys;
  for (const Piece& piece : pieces) {
    if (piece.in_order)
      add_index_keys(piece.index, keys);
    else
      keys.insert(keys.end(), piece.keys.begin(), piece.keys.end());
  }
  std::sort(keys.begin(), keys.end());
  return std::adjacent_find(keys.begin(), keys.end()) != keys.end();
}

// The length, with its end byte, of the message of a message file that
// starts at start.
std::uint32_t message_length(std::span<const std::uint8_t> msg, std::size_t start) {
  // A lead byte takes the next byte with it, whatever it is; the last code
  // may end the file, and a message that runs past it fails as decode_code
  // says.
  const std::size_t size = msg.size();
  // An end byte found from the start is a code of its own where the lead
  // bytes right before it (after the start) are even in number: the byte
  // before them is a code of its own or the second byte of one (or they
  // begin at the start), so a code starts at the first of them, and they
  // pair up as codes. Where they are odd in number, the end byte is the
  // second byte of a code, and the search goes on after it. No end byte
  // before it was a code, so the first found that is one ends the message.
  // Where none is found, the codes are walked from the start.
  for (std::size_t from = start;;) {
    const void* const found = std::memchr(msg.data() + from, mf::kEndByte, size - from);
    if (found == nullptr) break;
    const auto end = static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - msg.data());
    std::size_t leads = 0;
    while (end - leads > start && mf::is_lead_byte(msg[end - leads - 1]))
      ++leads;
    if (leads % 2 == 0) return static_cast<std::uint32_t>(end + 1 - start);
    from = end + 1;
  }
  std::size_t at = start;
  while (at < size && msg[at] != mf::kEndByte)
    at += mf::is_lead_byte(msg[at]) ? 2 : 1;
  if (at >= size) mf::message_end_not_found(size, throwing_sink());
  return static_cast<std::uint32_t>(at + 1 - start);
}

// Where the messages of an original lie back to back in index order, as the
// tool writes them, the end of the last one (after its end byte): the text
// is read 64 bytes at a time for its end bytes and lead bytes, which lead
// bytes start a code follows from their mask (second_bytes64), and each end
// byte that is a code of its own closes the next message, whose start must
// be the byte after the last one's end. None where the messages lie
// otherwise, the file ends inside one or the build has no vector loops:
// message_length then takes each, as it would have found the same ends where
// this finds them.
std::optional<std::size_t> back_to_back_end(std::span<const std::uint8_t> msg,
                                            const mf::Index& index) {
  const std::uint32_t count = index.count;
  const std::uint8_t* const data = msg.data();
  const std::size_t size = msg.size();
  const auto start_of = [&](std::uint32_t i) {
    return index.text_area + mf::index_entry(msg, i).text_offset;
  };
  if (count == 0 || start_of(0) >= size) return std::nullopt;
  auto start = static_cast<std::size_t>(start_of(0));
  std::uint32_t i = 0;
  // Closes message i at the end byte at end; false where the next message
  // does not start right after it.
  const auto close = [&](std::size_t end) {
    start = end + 1;
    return ++i == count || start_of(i) == start;
  };
  constexpr std::size_t kStep = vector_loops::kCodeBlock;
  constexpr std::size_t kChunk = 64;
  std::uint64_t leads[kChunk];
  std::uint64_t ends[kChunk];
  std::uint64_t carry = 0;
  std::size_t pos = start;
  while (i < count && size - pos >= kStep) {
    const std::size_t blocks = std::min(kChunk, (size - pos) / kStep);
    if (vector_loops::code_byte_masks_avx2(data + pos, blocks, mf::kEndByte, leads, ends) != blocks)
      return std::nullopt;
    for (std::size_t b = 0; b < blocks && i < count; ++b, pos += kStep)
      for (std::uint64_t at = ends[b] & ~mf::second_bytes64(leads[b], carry); at != 0 && i < count;
           at &= at - 1)
        if (!close(pos + static_cast<std::size_t>(std::countr_zero(at)))) return std::nullopt;
  }
  // The last bytes one at a time.
  for (bool second = carry != 0; i < count && pos < size; ++pos) {
    if (second) {
      second = false;
    } else if (data[pos] == mf::kEndByte) {
      if (!close(pos)) return std::nullopt;
    } else {
      second = mf::is_lead_byte(data[pos]);
    }
  }
  if (i < count) return std::nullopt;
  return start;
}

// The bytes of each message of an original, with its end byte. Where the
// messages lie back to back, each ends where the next starts, and only the
// last one's end is kept; else the length of each is listed.
class OriginalTexts {
 public:
  OriginalTexts(std::span<const std::uint8_t> msg, const mf::Index& index, Kernel kernel)
      : msg_(msg), index_(index) {
    if (kernel == Kernel::kAvx2) {
      if (const std::optional<std::size_t> end = back_to_back_end(msg, index)) {
        end_ = *end;
        total_ = end_ - start(0);
        return;
      }
    }
    lengths_.resize(index.count);
    for (std::uint32_t i = 0; i < index.count; ++i) {
      const mf::IndexEntry entry = mf::index_entry(msg, i);
      const std::uint64_t start = index.text_area + entry.text_offset;
      lengths_[i] = message_length(
          msg, start < msg.size() ? static_cast<std::size_t>(start)
                                  : mf::message_start(msg, index, entry));  // which reports it
      total_ += lengths_[i];
    }
  }

  // Their bytes together.
  std::size_t total() const { return total_; }
  std::size_t length(std::uint32_t i) const {
    if (!lengths_.empty()) return lengths_[i];
    return (i + 1 < index_.count ? start(i + 1) : end_) - start(i);
  }
  std::span<const std::uint8_t> bytes(std::uint32_t i) const {
    return msg_.subspan(start(i), length(i));
  }

 private:
  // Where message i starts, once every start is known to lie in the file.
  std::size_t start(std::uint32_t i) const {
    return static_cast<std::size_t>(index_.text_area + mf::index_entry(msg_, i).text_offset);
  }

  std::span<const std::uint8_t> msg_;
  const mf::Index& index_;
  std::vector<std::uint32_t> lengths_;
  std::size_t end_ = 0;
  std::size_t total_ = 0;
};

// The message each index entry of an original holds: its ID and the
// occurrence of that ID. In a file of ascending IDs, as the tool writes
// them, every occurrence is the first and the key comes from the index
// itself, so that no list of keys lies beside the output; where IDs repeat
// (or come down), the keys are listed once.
class OriginalKeys {
 public:
  OriginalKeys(std::span<const std::uint8_t> msg, const mf::Index& index)
      : msg_(msg), count_(index.count) {
    std::uint32_t last = 0;
    for (std::uint32_t i = 0; i < count_; ++i) {
      const std::uint32_t id = mf::index_entry(msg, i).id;
      if (i != 0 && id <= last) {
        list();
        return;
      }
      last = id;
    }
  }

  std::uint32_t size() const { return count_; }
  po::ContextKey operator[](std::uint32_t i) const {
    return listed_.empty() ? po::ContextKey{mf::index_entry(msg_, i).id, 1} : listed_[i];
  }

 private:
  // The occurrence of each ID, counted.
  void list() {
    std::unordered_map<std::uint32_t, std::uint32_t> seen;
    listed_.resize(count_);
    for (std::uint32_t i = 0; i < count_; ++i) {
      const std::uint32_t id = mf::index_entry(msg_, i).id;
      listed_[i] = {id, ++seen[id]};
    }
  }

  std::span<const std::uint8_t> msg_;
  std::uint32_t count_;
  std::vector<po::ContextKey> listed_;
};

// The index entry of the message a key names in an original whose keys are
// given in index order: the entry after the last one found where the
// catalog follows the original's order, as a dump does; else a search in
// the keys sorted, made the first time it is needed.
class Places {
 public:
  explicit Places(const OriginalKeys& keys) : keys_(keys) {}

  // kNone where the original holds no such message. (A plain number: an
  // optional one, stored in two parts and read back whole, held up every
  // entry.)
  static constexpr std::uint32_t kNone = 0xFFFFFFFF;
  std::uint32_t find(po::ContextKey key) {
    if (next_ < keys_.size() && keys_[next_].packed() == key.packed()) [[likely]]
      return next_++;
    return search(key);
  }

 private:
  [[gnu::noinline]] std::uint32_t search(po::ContextKey key) {
    if (sorted_.empty()) {
      sorted_.reserve(keys_.size());
      for (std::uint32_t i = 0; i < keys_.size(); ++i)
        sorted_.push_back({keys_[i].packed(), i});
      std::sort(sorted_.begin(), sorted_.end());
    }
    const auto found = std::lower_bound(sorted_.begin(), sorted_.end(),
                                        std::pair<std::uint64_t, std::uint32_t>{key.packed(), 0});
    if (found == sorted_.end() || found->first != key.packed()) return kNone;
    next_ = found->second + 1;
    return found->second;
  }

  const OriginalKeys& keys_;
  std::uint32_t next_ = 0;
  std::vector<std::pair<std::uint64_t, std::uint32_t>> sorted_;
};

// Where the translation of a message lies in the texts of a catalog read
// over its original: from start to end.
struct Translation {
  std::uint32_t start = 0;
  std::uint32_t end = 0;
};

// The translation of the message at place (its index entry) in the
// original; only translated messages are listed, so that an untranslated
// catalog lists none.
struct Placed {
  std::uint32_t place;
  Translation translation;
};

// Reads the entries of a catalog over its original, from where reader
// stands up to stop, writing each translation's message bytes from at. For
// every entry that names a message, take(entry, key, line, start, end) is
// called, with start null where the message keeps its original text: the
// message its msgctxt names or, where a tool has dropped or replaced the
// msgctxt (xliff2po does), the one its "#:" place names, keys giving the
// message of each index entry of the original.
template <class Take>
void read_over(po::Reader& reader, const Lookups& lookups, std::string_view msg_name,
               po::PlainScan scan, const OriginalKeys& keys, std::size_t stop, std::uint8_t* at,
               PassedOver& passed, Take take) {
  po::Entry entry;
  reader.encode_messages(lookups.text_to_bytes.data(), lookups.brace_code, false);
  // The msgid is not needed: the original gives the text of a message left
  // untranslated. Its strings are only checked.
  reader.pass_over_ids(scan, scan == vector_loops::scan_po_checked_avx2
                                 ? vector_loops::scan_po_lines_checked_avx2
                                 : nullptr);
  // Entries laid out as the tool writes them are read by the shorter road
  // with the vector loops; the portable kernel keeps the general reading, so
  // that comparing the kernels compares the two roads.
  reader.read_written_layout(lookups.kernel == Kernel::kAvx2);
  for (reader.set_output(at); reader.position() < stop && reader.next(entry);
       reader.set_output(at)) {
    try {
      std::optional<po::ContextKey> key;
      if (entry.has_context) key = entry.key ? entry.key : po::context_key(entry.context.units);
      if (!key) {
        const std::optional<std::uint32_t> n = po::place_index(entry.place, msg_name);
        if (n && *n <= keys.size()) key = keys[*n - 1];
      }
      if (!entry.has_context && !key) {
        check_header(reader, entry);
        continue;
      }
      if (!key) reader.fault_at(entry.context, 0, po::kBadContext);
      const int line = entry.has_context ? entry.context.line : entry.id.line;
      if (!note_translation(entry, passed)) {
        take(entry, *key, line, nullptr, nullptr);
        continue;
      }
      std::uint8_t* const end = mf::put_end_byte(message_bytes(reader, entry.str, lookups, at));
      take(entry, *key, line, at, end);
      at = end;
    } catch (const StopReading&) {
      // Kept by the sink; the message keeps its original text.
    }
  }
}

// The translations of a catalog over its original read in pieces, as the
// catalog alone is: each piece notes the message each entry names and the
// translations of its translated ones, their texts written from texts() +
// 2 * its start, in small pages:
// a huge page for each piece would be cleared whole, and held, for the
// little of it each writes.
class OverPieces {
 public:
  OverPieces(std::span<const std::uint8_t> po, const Lookups& lookups, std::string_view msg_name,
             po::PlainScan scan, const OriginalKeys& keys)
      : po_(po), lookups_(lookups), msg_name_(msg_name), scan_(scan), keys_(keys) {}

  // Where the pieces' texts lie.
  const std::uint8_t* texts() const { return texts_.get(); }

  // What the pieces noted goes, before the output is made; with their
  // texts too where they are not used.
  void release(bool texts) {
    starts_ = {};
    parts_ = {};
    if (texts) texts_.reset();
  }

  unsigned cut(unsigned wanted) {
    starts_ = piece_starts(po_, wanted);
    parts_.resize(starts_.size());
    if (starts_.size() > 1) {
      texts_.reset(new std::uint8_t[2 * po_.size() + 8]);
      base_ = texts_.get();
    }
    return static_cast<unsigned>(starts_.size());
  }

  void read(unsigned k) {
    Part& part = parts_[k];
    try {
      po::Reader reader(po_, part.sink);
      reader.start_at(starts_[k]);
      // Room for the most entries the piece can hold, of which only the
      // pages filled take memory.
      part.named.reserve((stop(k) - starts_[k]) / kLeastEntryBytes + 1);
      read_over(reader, lookups_, msg_name_, scan_, keys_, stop(k), base_ + 2 * starts_[k],
                part.passed,
                [&](const po::Entry&, po::ContextKey key, int, const std::uint8_t* start,
                    const std::uint8_t* end) {
                  if (start != nullptr)
                    part.translated.push_back({static_cast<std::uint32_t>(part.named.size()),
                                               {static_cast<std::uint32_t>(start - base_),
                                                static_cast<std::uint32_t>(end - base_)}});
                  part.named.push_back(key);
                });
      part.stopped_at = reader.position();
    } catch (const StopReading&) {
      part.sink.faulted = true;
    }
  }

  // Puts the pieces' translations in place; false where a piece faulted or
  // did not end where the next begins, or an entry names a message the
  // original lacks or one named before: the reading in one piece then says
  // where.
  bool join(std::vector<Placed>& translations, PassedOver& passed) const {
    Places places(keys_);
    std::vector<std::uint8_t> named(keys_.size(), 0);
    for (std::size_t k = 0; k < parts_.size(); ++k) {
      const Part& part = parts_[k];
      if (part.sink.faulted || part.stopped_at != stop(k)) return false;
      const Placed* translated = part.translated.data();
      for (std::uint32_t e = 0; e < part.named.size(); ++e) {
        const std::uint32_t place = places.find(part.named[e]);
        if (place == Places::kNone || named[place] != 0) return false;
        named[place] = 1;
        if (translated != part.translated.data() + part.translated.size() && translated->place == e)
          translations.push_back({place, translated++->translation});
      }
      passed.fuzzy_translations += part.passed.fuzzy_translations;
    }
    return true;
  }

 private:
  struct Part {
    std::vector<po::ContextKey> named;  // the message each entry names
    // The translated entries: their number among named, and the translation.
    std::vector<Placed> translated;
    PassedOver passed;
    std::size_t stopped_at = 0;
    NotingSink sink;
  };

  std::size_t stop(std::size_t k) const {
    return k + 1 < starts_.size() ? starts_[k + 1] : po_.size();
  }

  std::span<const std::uint8_t> po_;
  const Lookups& lookups_;
  std::string_view msg_name_;
  po::PlainScan scan_;
  const OriginalKeys& keys_;
  std::unique_ptr<std::uint8_t[]> texts_;
  std::uint8_t* base_ = nullptr;
  std::vector<std::size_t> starts_;
  std::vector<Part> parts_;
};

}  // namespace

ByteBuffer convert_po_over_msg(std::span<const std::uint8_t> po, std::span<const std::uint8_t> msg,
                               std::string_view msg_name, const Lookups& lookups,
                               PassedOver* passed, FaultSink& sink, Pieces pieces) {
  // The message each index entry of the original holds, and its bytes.
  const mf::Index index = mf::read_index(msg);
  const OriginalKeys keys(msg, index);
  const OriginalTexts originals(msg, index, lookups.kernel);
  // The translations, written into texts and listed by the message they
  // give; a message without one keeps its own bytes.
  std::vector<Placed> translations;
  // Where they lie: in the pieces' texts, or in texts for the reading in
  // one piece, written one after the other from its start.
  const std::uint8_t* base = nullptr;
  ByteBuffer texts;
  PassedOver passed_over;
  // Where a piece faults, or an entry names a message the original lacks
  // or one named before, the reading in one piece says where.
  // The msgids' strings are only checked: with the vector loops, where the
  // whole catalog is well-formed UTF-8 (checked once here), only their stops
  // and escapes are looked for.
  const po::PlainScan scan = lookups.kernel != Kernel::kAvx2 ? po::scan_plain
                             : vector_loops::utf8_well_formed_avx2(po.data(), po.size())
                                 ? vector_loops::scan_po_checked_avx2
                                 : vector_loops::scan_po_plain_avx2;
  OverPieces over_pieces(po, lookups, msg_name, scan, keys);
  convert_in_pieces(
      po.size(), pieces, [&](unsigned wanted) { return over_pieces.cut(wanted); },
      [&](unsigned k) { over_pieces.read(k); },
      [&](unsigned) -> std::optional<bool> {
        if (!over_pieces.join(translations, passed_over)) return std::nullopt;
        return true;
      },
      [&] {
        over_pieces.release(true);
        texts.resize(2 * po.size() + 8);
        std::uint8_t* const at = texts.data();
        base = at;
        translations.clear();
        passed_over = {};
        Places places(keys);
        // The line of the entry that gave each message, 0 while none did.
        std::vector<int> entry_lines(index.count, 0);
        po::Reader reader(po, sink);
        read_over(reader, lookups, msg_name, scan, keys, po.size(), at, passed_over,
                  [&](const po::Entry& entry, po::ContextKey key, int line,
                      const std::uint8_t* start, const std::uint8_t* stop) {
                    const std::uint32_t place = places.find(key);
                    if (place == Places::kNone)
                      reader.fault_at(entry.context, 0, po::kNotInOriginal);
                    if (entry_lines[place] != 0)
                      po::refuse_repeated_context(sink, line, entry_lines[place]);
                    entry_lines[place] = line;
                    if (start != nullptr)
                      translations.push_back({place,
                                              {static_cast<std::uint32_t>(start - base),
                                               static_cast<std::uint32_t>(stop - base)}});
                  });
        return true;
      });
  if (base == nullptr) base = over_pieces.texts();
  over_pieces.release(false);
  // In the original's order, as a catalog in its order gives them. Each
  // message is listed once: an entry naming one named before is refused
  // before it is listed.
  const auto by_place = [](const Placed& a, const Placed& b) { return a.place < b.place; };
  if (!std::is_sorted(translations.begin(), translations.end(), by_place))
    std::sort(translations.begin(), translations.end(), by_place);
  std::size_t text = originals.total();
  for (const Placed& t : translations) {
    text += t.translation.end - t.translation.start;
    text -= originals.length(t.place);
  }
  // Messages without an entry keep their original text too.
  passed_over.originals_kept = index.count - static_cast<std::uint32_t>(translations.size());
  if (passed != nullptr) *passed = passed_over;
  if (index.count == 0) ++text;  // the end byte of a file without messages
  const auto head = static_cast<std::size_t>(mf::header_size(index.count));
  const std::size_t used = head + text;
  const std::size_t length = mf::padded_length(used);
  if (length > mf::kMaxWrittenSize) stop_at(sink, Fault::error(mf::kOutputTooBig));
  // Room for whole large blocks where that adds at most half a block, so
  // that the output's last part takes a huge page as the rest does (one
  // page fault instead of 256 to 512 for it); where the last part is
  // smaller, it takes small pages, and the output no more memory than its
  // own bytes.
  ByteBuffer out;
  const std::size_t whole = (length + kLargeBlock - 1) & ~(kLargeBlock - 1);
  if (length >= kLargeBlock && whole - length <= kLargeBlock / 2) out.reserve(whole);
  out.resize(length);
  std::uint8_t* put = out.data() + head;
  // Texts that lie one after the other where they come from, as the
  // original's own do, are copied as one run.
  const std::uint8_t* run = nullptr;
  std::size_t run_size = 0;
  const Placed* next = translations.data();
  const Placed* const last = next + translations.size();
  for (std::uint32_t i = 0; i < index.count; ++i) {
    const mf::IndexEntry entry = mf::index_entry(msg, i);
    mf::write_index_entry(
        out.data(), i,
        {entry.id, static_cast<std::uint32_t>(put + run_size - (out.data() + head))});
    std::span<const std::uint8_t> bytes;
    if (next != last && next->place == i) {
      bytes = {base + next->translation.start, next->translation.end - next->translation.start};
      ++next;
    } else {
      bytes = originals.bytes(i);
    }
    if (run != nullptr && run + run_size == bytes.data()) {
      run_size += bytes.size();
      continue;
    }
    if (run_size != 0) std::memcpy(put, run, run_size);
    put += run_size;
    run = bytes.data();
    run_size = bytes.size();
  }
  if (run_size != 0) std::memcpy(put, run, run_size);
  put += run_size;
  if (index.count == 0) put = mf::put_end_byte(put);
  mf::write_u32(out.data(), static_cast<std::uint32_t>(head - 4));
  mf::write_u32(out.data() + head - 4, 0);
  std::fill(out.data() + used, out.data() + length, std::uint8_t{0});
  return out;
}

ByteParts convert_po_to_msg_parts(std::span<const std::uint8_t> po, const Lookups& lookups,
                                  FaultSink& sink, PassedOver* passed, Pieces pieces) {
  std::vector<std::size_t> starts;
  // The pieces write their texts apart, each where the text of its bytes
  // fits, in small pages: a large page for each piece would be cleared whole
  // for the little of it each writes.
  std::unique_ptr<std::uint8_t[]> texts;
  std::vector<Piece> parts;
  std::vector<NotingSink> sinks;
  const auto stop = [&](std::size_t k) {
    return k + 1 < starts.size() ? starts[k + 1] : po.size();
  };
  return convert_in_pieces(
      po.size(), pieces,
      [&](unsigned wanted) {
        starts = piece_starts(po, wanted);
        if (starts.size() > 1) {
          texts.reset(new std::uint8_t[2 * po.size() + 8]);
          parts.resize(starts.size());
          sinks.resize(starts.size());
        }
        return static_cast<unsigned>(starts.size());
      },
      [&](unsigned k) {
        parts[k].index.reserve(mf::kIndexEntrySize *
                               ((stop(k) - starts[k]) / kLikelyEntryBytes + 1));
        parts[k].out = texts.get() + 2 * starts[k];
        try {
          read_piece(po, lookups, sinks[k], starts[k], stop(k), parts[k]);
        } catch (const StopReading&) {
          sinks[k].faulted = true;
        }
      },
      [&](unsigned) -> std::optional<ByteParts> {
        // Each piece must have been read without a fault and end where the
        // next begins, and no two pieces may name the same message; else the
        // reading in one piece gives the fault's message and line.
        for (std::size_t k = 0; k < starts.size(); ++k)
          if (sinks[k].faulted || parts[k].stopped_at != stop(k)) return std::nullopt;
        if (names_repeat(parts)) return std::nullopt;
        NotingSink size_fault;
        try {
          if (passed != nullptr) *passed = passed_in(parts);
          ByteParts catalog = catalog_parts(parts, size_fault);
          catalog.keep(std::move(texts));
          return catalog;
        } catch (const StopReading&) {
          return std::nullopt;  // too big: the reading in one piece says so
        }
      },
      [&] {
        // What the pieces wrote goes before the whole is read.
        texts.reset();
        parts = {};
        return convert_whole(po, lookups, sink, passed);
      });
}

ByteBuffer convert_po_to_msg(std::span<const std::uint8_t> po, const Lookups& lookups,
                             FaultSink& sink, PassedOver* passed, Pieces pieces) {
  return convert_po_to_msg_parts(po, lookups, sink, passed, pieces).joined();
}

}  // namespace kalvo
