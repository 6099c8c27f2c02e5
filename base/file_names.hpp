// The rules about files that need no file system: the names of outputs, the
// extensions, the sizes a run accepts. The console tool and the web page
// both apply them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/fault.hpp"

namespace kalvo {

inline constexpr std::string_view kFileTooShort = "File too short";
inline constexpr std::string_view kFileTooBig = "File too big";

// A run accepts files of kMinFileSize to kMaxFileSize bytes, both included.
inline constexpr std::size_t kMinFileSize = 12;
inline constexpr std::size_t kMaxFileSize = 0xFFFFFF;

// Hands "File too short" or "File too big" to sink (StopReading follows
// where it keeps it) where size is outside kMinFileSize to max_size (PO
// catalogs may be larger than the other files).
void check_file_size(std::uint64_t size, FaultSink& sink, std::size_t max_size = kMaxFileSize);

// The input name less as many trailing bytes as drop has, followed by add:
// ("dir/A.MSG", ".msg", ".txt") gives "dir/A.txt".
std::string output_name(std::string_view input, std::string_view drop, std::string_view add);

// Whether name ends with suffix, letter case ignored by clearing bit 0x20 of
// both bytes; an empty suffix never matches.
bool has_extension(std::string_view name, std::string_view suffix);

// The names the message file a script (".txt") or a catalog (".po") was made
// from may have: the same name with ".msg" in each letter case, first in the
// letter case of a script's own extension, for a catalog first in lower case.
std::vector<std::string> original_names(std::string_view file);

// The date a PO catalog's header gives, "YYYY-MM-DD HH:MM+0000", of a time in
// seconds since 1970 (UTC).
std::string catalog_date(std::int64_t unix_seconds);

// The name of the file at path, without its folder.
std::string_view file_name_of(std::string_view path);

}  // namespace kalvo
