/*
 * Picks a file's conversion from its name's extension, with po turning .msg towards .po instead of
 * .txt.
 */
#include "convert/file_jobs.hpp"

#include "base/file_names.hpp"
#include "base/run_lines.hpp"

namespace kalvo {

FileJob file_job(std::string_view name, bool po) {
  using Kind = FileJob::Kind;
  if (po && has_extension(name, ".msg"))
    return {Kind::kMsgToPo, kMsgToPoLabel, ".msg", ".po", true};
  // Without po, a .po name matches nothing below and ends as kUnknown.
  if (po && has_extension(name, ".po"))
    return {Kind::kPoToMsg, kPoToMsgLabel, ".po", ".new", false};
  if (has_extension(name, ".msg")) return {Kind::kMsgToTxt, kMsgToTxtLabel, ".msg", ".txt", true};
  // Reached with po set too, so .txt still becomes .new.
  if (has_extension(name, ".txt")) return {Kind::kTxtToMsg, kTxtToMsgLabel, ".txt", ".new", false};
  return {Kind::kUnknown, kUnknownLabel, {}, {}, false};
}

}  // namespace kalvo
