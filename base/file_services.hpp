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
#include "base/file_names.hpp"

namespace kalvo {

// The messages of the file services.
inline constexpr std::string_view kFileOpenError = "File open error";
inline constexpr std::string_view kFileReadError = "File read error";
inline constexpr std::string_view kFileCreateError = "File create error";
inline constexpr std::string_view kFileWriteError = "File write error";
inline constexpr std::string_view kFileCloseError = "File close error";

// Reads the whole regular file at path, in one request unless the system
// hands over less. Anything else (a folder, a FIFO, a device) is an open
// error at once, without waiting for data. Fails with "File open error",
// "File too short", "File too big", "File read error" or "File close error".
ByteBuffer load_file(const std::string& path);
// The same, each failure handed to sink (StopReading follows where it keeps
// it), for files of at most max_size bytes (PO catalogs may be larger than
// the other files).
ByteBuffer load_file(const std::string& path, FaultSink& sink, std::size_t max_size = kMaxFileSize);

// Whether path names a file that can be opened for reading.
bool is_file(const std::string& path);

// When the file at path was last modified, in UTC, as "YYYY-MM-DD HH:MM+0000"
// (the form of a PO catalog's dates); the start of 1970 where the system
// cannot tell.
std::string modification_date(const std::string& path);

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

// Tells that the run's outputs go beside path, in its folder: the pass over
// the folder's entries that the first of them needs (for temporaries that
// runs now gone left) starts now, beside the run. Once per run; nothing in
// the folder changes until an output is saved there.
void expect_outputs_beside(const std::string& path);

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
// The same for the bytes of parts, one after the other, written without
// being joined first.
std::string save_parts(const std::string& path,
                       std::span<const std::span<const std::uint8_t>> parts,
                       OldFile old_file = OldFile::kDrop);
inline std::string save_parts(const std::string& path, const ByteParts& parts,
                              OldFile old_file = OldFile::kDrop) {
  return save_parts(path, parts.parts(), old_file);
}

}  // namespace kalvo
