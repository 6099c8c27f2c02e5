// Whole-file reading and writing, and the names of output files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/byte_buffer.hpp"
#include "base/fault.hpp"

namespace kalvo {

// The messages of the file services.
inline constexpr std::string_view kFileOpenError = "File open error";
inline constexpr std::string_view kFileTooShort = "File too short";
inline constexpr std::string_view kFileTooBig = "File too big";
inline constexpr std::string_view kFileReadError = "File read error";
inline constexpr std::string_view kFileCreateError = "File create error";
inline constexpr std::string_view kFileWriteError = "File write error";
inline constexpr std::string_view kFileCloseError = "File close error";

// load_file accepts files of kMinFileSize to kMaxFileSize bytes, both included.
inline constexpr std::size_t kMinFileSize = 12;
inline constexpr std::size_t kMaxFileSize = 0xFFFFFF;

// Reads the whole regular file at path, in one request unless the system
// hands over less. Anything else (a folder, a FIFO, a device) is an open
// error at once, without waiting for data. Fails with "File open error",
// "File too short", "File too big", "File read error" or "File close error".
ByteBuffer load_file(const std::string& path);
// The same, each failure handed to sink (StopReading follows where it keeps it).
ByteBuffer load_file(const std::string& path, FaultSink& sink);

// Whether path names a file that can be opened for reading.
bool is_file(const std::string& path);

// What save_file does with the file it replaces.
enum class OldFile {
  kDrop,    // the new file takes its place
  kBackUp,  // where its bytes differ from the new ones it is kept under the first
            // free name of the series path + ".bak", ".bak2", ".bak3" ...;
            // if that cannot be done nothing changes
};

// Names a file that the run reads (a table where table is set), so that
// save_file never writes into it. An output may be a later input of the run
// by its own name, never through a link or another name.
void note_input(const std::string& path, bool table = false);

// Writes data to a temporary file in path's folder and puts it in place only
// when complete, so that a failure or an interruption leaves an existing file
// untouched and no temporary behind; an output whose bytes are already data
// is left as it is. One run at a time per folder: another waits a bounded
// time. A replaced file's owner, group, permission bits and extended
// attributes (its access list too) carry over; where the owner or an
// attribute cannot be given to a new file, or the output cannot be renamed
// over (a mount point of its own), the old file is written in place, after
// its backup. Where path is a symbolic link, the file it points at is
// replaced and the link stays (in a sticky folder writable by all, only a
// link of the user or of the folder's owner is followed). A name that is no
// regular file, a file the user may not write and an input of the run are
// refused. Gives the name of the backup made, or an empty string. Fails with
// "File create error", "File write error" or "File close error".
std::string save_file(const std::string& path, std::span<const std::uint8_t> data,
                      OldFile old_file = OldFile::kDrop);

// The input name less as many trailing bytes as drop has, followed by add:
// ("dir/A.MSG", ".msg", ".txt") gives "dir/A.txt".
std::string output_name(std::string_view input, std::string_view drop, std::string_view add);

}  // namespace kalvo
