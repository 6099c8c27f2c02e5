// The walk over the messages of a message file, once for every reader: the
// index, each message's start, four codes at a time from an 8-byte window
// while the file and the action allow, and one code at a time through
// decode_code near the end of the file or of the action's room. The action
// is a template parameter, so that each reader's walk is one loop with no
// call per code.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <span>

#include "base/fault.hpp"
#include "formats/message_format.hpp"

namespace kalvo::message_file {

// What an action does with a code the window holds.
enum class WindowStep : std::uint8_t {
  kTaken,  // the code is done, the walk goes on after it
  kStop,   // the code is not taken: it goes through the action's code()
  kEnded,  // the code is the end byte, taken: the message ends
};

// Where an action's own loop (a vector kernel) left a walk: at the start of
// a code of message entry, or after its end byte where ended.
template <class Out>
struct KernelStep {
  const std::uint8_t* p;
  Out out;
  std::uint32_t entry;
  bool ended;
};

// An action over the walk, with Out its output position (a pointer into what
// it writes, or an empty type):
//   static constexpr bool kWindow;  whether it takes codes from the window
//   static constexpr bool kKernel;  whether it has a loop of its own
//   void begin(Out&, std::uint32_t i, const IndexEntry&);  message i starts
//   void code(Out&, Code code);                             one decoded code
//   void end(Out&, std::uint32_t i, const IndexEntry&);    message i ended
// and where kWindow:
//   bool window_ready() const;       whether the window may be used now
//   safe_end();                      the window is used while out is below it
//   window();                        a small value whose
//     WindowStep code(Out&, CodeBytes bytes) const;  takes a code by its bytes
// (a copy held by the walk, so that what it looks codes up in stays in
// registers while the codes are stored)
// and where kKernel:
//   KernelStep<Out> kernel(const std::uint8_t* p, Out, std::uint32_t i);
// which may go on over later messages that start right after the one before
// (beginning them itself), and gives back where it stopped.
//
// Walks entries first to last (not included) and gives the final position.
// Faults go to sink as message_start and decode_code report them.
template <class Action, class Out>
Out walk_messages(std::span<const std::uint8_t> file, const Index& index, std::uint32_t first,
                  std::uint32_t last, Action& action, Out out, FaultSink& sink = throwing_sink()) {
  assert(first <= last && last <= index.count);
  const std::uint8_t* const begin = file.data();
  // The window reads eight bytes at a time up to here; the last bytes go
  // through decode_code, which knows the end of the file.
  const std::uint8_t* const window_end = begin + (file.size() >= 8 ? file.size() - 7 : 0);
  for (std::uint32_t i = first; i < last; ++i) {
    IndexEntry entry = index_entry(file, i);
    const std::uint8_t* p = begin + message_start(file, index, entry, sink);
    action.begin(out, i, entry);
    bool ended = false;
    if constexpr (Action::kKernel) {
      const KernelStep<Out> step = action.kernel(p, out, i);
      assert(step.entry >= i && step.entry < last);
      p = step.p;
      out = step.out;
      if (step.entry != i) entry = index_entry(file, i = step.entry);
      ended = step.ended;
    }
    while (!ended) {
      if constexpr (Action::kWindow) {
        // The next four codes (at most eight bytes) are laid out at once from
        // which of the eight bytes are lead bytes.
        if (action.window_ready()) {
          const auto codes = action.window();
          for (const auto safe = action.safe_end(); p < window_end && out < safe;) {
            const std::uint64_t window = load_window(p);
            const FourCodes& layout = kFourCodes[lead_byte_mask(window)];
            bool stopped = false;
            for (int k = 0; k < 4; ++k) {
              const unsigned bytes =
                  static_cast<unsigned>(window >> layout.shift[k]) & layout.mask[k];
              const WindowStep step = codes.code(out, static_cast<CodeBytes>(bytes));
              if (step == WindowStep::kTaken) continue;
              p += layout.shift[k] / 8;
              if (step == WindowStep::kEnded) {
                ++p;
                ended = true;
              }
              stopped = true;
              break;
            }
            if (stopped) break;
            p += layout.taken;
          }
          if (ended) break;
        }
      }
      const Decoded step = decode_code(file, static_cast<std::size_t>(p - begin), sink);
      p = begin + step.next;
      if (step.code == Decoded::kEnd) break;
      action.code(out, code_of_decoded(step.code));
    }
    action.end(out, i, entry);
  }
  return out;
}

}  // namespace kalvo::message_file
