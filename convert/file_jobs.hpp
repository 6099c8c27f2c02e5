// Which conversion a file gets from its name, its progress label and the
// name of its output: one rule for the console tool and the web page.
#pragma once

#include <string_view>

namespace kalvo {

struct FileJob {
  enum class Kind { kMsgToTxt, kTxtToMsg, kMsgToPo, kPoToMsg, kUnknown };
  Kind kind = Kind::kUnknown;
  std::string_view label;  // the progress line's label
  std::string_view drop;   // the input's extension, replaced in the output's name
  std::string_view add;    // the output's extension
  bool backs_up = false;   // the output may hold a translator's edits: keep the old one
};

// The job of a file word: with po, ".msg" makes a catalog and ".po" a message
// file; else ".msg" makes a script and ".txt" a message file; letter case
// ignored. Anything else is kUnknown, which fails with kExtensionNotAllowed.
FileJob file_job(std::string_view name, bool po);

}  // namespace kalvo
