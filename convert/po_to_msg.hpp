// PO catalog to message file.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "base/byte_buffer.hpp"
#include "base/fault.hpp"
#include "convert/lookups.hpp"
#include "convert/pieces.hpp"

namespace kalvo {

// What a conversion passed over: fuzzy entries whose msgstr holds a
// translation, and messages that kept their original text (an entry left
// untranslated or fuzzy, or, over an original, no entry at all).
struct PassedOver {
  std::uint32_t fuzzy_translations = 0;
  std::uint32_t originals_kept = 0;
};

// The message file of a whole PO catalog: one message per entry in the order
// of the catalog, its ID from msgctxt, its text from msgstr, or from msgid
// where msgstr is empty or the entry is fuzzy, encoded as a script body is.
// The header and obsolete entries are passed over. Every fault goes to sink
// with the catalog's line; the normal sink ends the run with "\nline N: ...".
// A sink that keeps faults gets one for each broken entry (the encoding goes
// on with the next entry) and the first fault of the catalog's own form,
// after which the reading stops.
// Two entries that name the same message are refused ("Repeated msgctxt",
// with both lines). passed, where given, gets what was passed over.
// The catalog is read in as many pieces as pieces allows (convert/pieces.hpp),
// cut where an entry most likely begins. It gives exactly what reading it in
// one piece gives: a piece with a fault, or one that does not end where the
// next begins, sends the whole catalog to that reading, with sink.
ByteBuffer convert_po_to_msg(std::span<const std::uint8_t> po, const Lookups& lookups,
                             FaultSink& sink = throwing_sink(), PassedOver* passed = nullptr,
                             Pieces pieces = {});
// The same message file in parts (the index and the texts apart), to be
// saved as they are.
ByteParts convert_po_to_msg_parts(std::span<const std::uint8_t> po, const Lookups& lookups,
                                  FaultSink& sink = throwing_sink(), PassedOver* passed = nullptr,
                                  Pieces pieces = {});

// The message file of a catalog over its original message file msg, the
// skeleton: the original's index, in its order, with its IDs; each message
// takes the msgstr of the entry whose msgctxt names its ID and occurrence,
// encoded as a script body is, and keeps its own bytes exactly where there
// is no entry, an empty msgstr or a fuzzy entry. An entry without a valid
// msgctxt whose first "#:" place is "MSG_NAME:N" (msg_name the original's
// file name) takes message N, as a catalog back from XLIFF gives them.
// Refused at the catalog's line: two entries for one message ("Repeated
// msgctxt"), and an entry for a message the original lacks ("No such
// message in the original"). Fails as the reading of a message file does
// where msg is broken. The catalog is read in pieces as convert_po_to_msg
// reads it; an unknown message or one named twice also sends it to the
// reading in one piece.
ByteBuffer convert_po_over_msg(std::span<const std::uint8_t> po, std::span<const std::uint8_t> msg,
                               std::string_view msg_name, const Lookups& lookups,
                               PassedOver* passed = nullptr, FaultSink& sink = throwing_sink(),
                               Pieces pieces = {});

}  // namespace kalvo
