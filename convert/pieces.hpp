// A piece is a part of one file converted on a thread of its own; the pieces
// are joined in order into what the whole file gives. The caller says how
// many pieces a conversion may cut a file into (the console tool one per
// processor it may run on, the check and the page 1); this is where the rule
// of cutting, running, joining or falling back to one piece lives.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "base/side_task.hpp"

namespace kalvo {

// How many pieces a conversion may cut one file into.
struct Pieces {
  // At most this many pieces, up to kMostPieces: beyond eight, reading the
  // input and writing the output take most of the run.
  unsigned most = 1;
  // A file smaller than this many bytes is converted in one piece: its
  // threads would cost more than they save. Tests set 0, to cut the
  // smallest file.
  std::size_t from = kCutFrom;

  static constexpr unsigned kMostPieces = 8;
  static constexpr std::size_t kCutFrom = std::size_t{1} << 20;
};

// How many pieces a file of size bytes is cut into.
constexpr unsigned pieces_for(std::size_t size, Pieces pieces) {
  return size >= pieces.from ? std::clamp(pieces.most, 1u, Pieces::kMostPieces) : 1u;
}

// Converts a file in pieces where it is cut into more than one, else in one
// piece: cut(n) gives how many pieces the file is cut into (at most n);
// run(k) converts piece k, piece 0 on the caller's thread and each other on
// a thread of its own; join(count) gives the output of the pieces, or none
// where they do not make what the whole file gives (a piece met a fault,
// did not end where the next begins, or the whole is too big). Where a piece
// throws, or join gives none, whole() converts the file in one piece, which
// gives every byte and every fault as the conversion in one piece does.
template <class Cut, class Run, class Join, class Whole>
auto convert_in_pieces(std::size_t size, Pieces pieces, Cut cut, Run run, Join join, Whole whole)
    -> decltype(whole()) {
  const unsigned wanted = pieces_for(size, pieces);
  if (wanted > 1) {
    const unsigned count = cut(wanted);
    if (count > 1) {
      bool completed = true;
      {
        // Where the pieces take every processor the run may use, each
        // needs one of its own, and the system would start the threads on
        // the caller's; where processors are left over, the system finds
        // idle ones, and keeping the threads off the caller's costs more
        // than it gains.
        const SideTask::Placement placement =
            pieces.most <= count ? SideTask::Placement::kAwayFromCaller : SideTask::Placement::kAny;
        std::vector<std::unique_ptr<SideTask>> others;
        others.reserve(count - 1);
        for (unsigned k = 1; k < count; ++k)
          others.push_back(std::make_unique<SideTask>([&run, k] { run(k); }, placement));
        try {
          run(0u);
        } catch (...) {
          completed = false;
        }
        for (const auto& other : others)
          completed = other->completed() && completed;
      }
      if (completed)
        if (std::optional<decltype(whole())> joined = join(count)) return std::move(*joined);
    }
  }
  return whole();
}

}  // namespace kalvo
