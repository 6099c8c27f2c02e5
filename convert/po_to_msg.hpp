// PO catalog to message file.
#pragma once

#include <cstdint>
#include <span>

#include "base/byte_buffer.hpp"
#include "base/fault.hpp"
#include "convert/lookups.hpp"

namespace kalvo {

// The message file of a whole PO catalog: one message per entry in the order
// of the catalog, its ID from msgctxt, its text from msgstr, or from msgid
// where msgstr is empty or the entry is fuzzy, encoded as a script body is.
// The header and obsolete entries are passed over. Every fault goes to sink
// with the catalog's line; the normal sink ends the run with "\nline N: ...".
// A sink that keeps faults gets one for each broken entry (the encoding goes
// on with the next entry) and the first fault of the catalog's own form,
// after which the reading stops.
// With the normal sink, a catalog of 1 MiB or more is read in pieces at once
// (convert_po_to_msg_in_pieces) where the system runs more than one processor.
ByteBuffer convert_po_to_msg(std::span<const std::uint8_t> po, const Lookups& lookups,
                             FaultSink& sink = throwing_sink());

// The same with the normal sink, the catalog read in up to pieces_wanted
// pieces, each on a thread of its own, split where an entry most likely
// begins. It gives exactly what reading it in one piece gives: a piece with
// a fault, or one that does not end where the next begins, sends the whole
// catalog to that reading.
ByteBuffer convert_po_to_msg_in_pieces(std::span<const std::uint8_t> po, const Lookups& lookups,
                                       unsigned pieces_wanted);

}  // namespace kalvo
