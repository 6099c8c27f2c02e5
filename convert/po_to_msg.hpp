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
ByteBuffer convert_po_to_msg(std::span<const std::uint8_t> po, const Lookups& lookups,
                             FaultSink& sink = throwing_sink());

}  // namespace kalvo
