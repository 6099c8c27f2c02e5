#include "base/file_services.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "base/failure.hpp"
#include "base/fault.hpp"
#include "base/interrupts.hpp"
#include "base/mapped_input.hpp"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#include <windows.h>

#include "base/native_path.hpp"
#else
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kalvo {
namespace {

// What is known of an output's name before it is replaced.
struct Target {
  std::string path;     // the name to write: the file a symbolic link points at
  bool exists = false;  // a regular file of that name is there
  long long size = 0;   // its size
  unsigned mode = 0;    // its permission bits
};

// One request of at most this many bytes, so that every count fits the
// platform's read and write calls.
constexpr std::size_t kLargestRequest = std::size_t{1} << 30;

#ifdef _WIN32
int open_for_reading(const std::string& path) {
  return _wopen(native_path(path).c_str(), _O_RDONLY | _O_BINARY);
}
// Size of an opened regular file; -1 where it has none; -2 for anything else.
long long regular_size(int fd) {
  struct _stat64 info;
  if (_fstat64(fd, &info) != 0) return -1;
  if ((info.st_mode & _S_IFMT) != _S_IFREG) return -2;
  return info.st_size;
}
long long read_some(int fd, std::uint8_t* data, std::size_t size) {
  return _read(fd, data, static_cast<unsigned>(std::min(size, kLargestRequest)));
}
long long write_some(int fd, const std::uint8_t* data, std::size_t size) {
  return _write(fd, data, static_cast<unsigned>(std::min(size, kLargestRequest)));
}
int close_file(int fd) {
  return _close(fd);
}
void remove_file(const std::string& path) {
  _wremove(native_path(path).c_str());
}
int process_id() {
  return _getpid();
}
bool ends_folder(char c) {
  return c == '/' || c == '\\' || c == ':';
}
Target inspect_target(const std::string& path) {
  Target target{path};
  struct _stat64 info;
  if (_wstat64(native_path(path).c_str(), &info) == 0 && (info.st_mode & _S_IFMT) == _S_IFREG) {
    target.exists = true;
    target.size = info.st_size;
  }
  return target;
}
// Shared for deletion, so that an interruption can remove it while it is open.
int create_new(const std::string& path) {
  const HANDLE handle = CreateFileW(native_path(path).c_str(), GENERIC_WRITE, FILE_SHARE_DELETE,
                                    nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    errno = (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) ? EEXIST : EACCES;
    return -1;
  }
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
  if (fd < 0) CloseHandle(handle);
  return fd;
}
// The absolute form of path, which ReplaceFileW needs to find the folder of
// a bare name.
std::wstring full_path(const std::string& path) {
  if (path.empty()) return {};
  const std::wstring wide = native_path(path);
  const DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (size == 0) return wide;
  std::wstring full(size, L'\0');
  const DWORD used = GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
  if (used == 0 || used >= size) return wide;
  full.resize(used);
  return full;
}
// ReplaceFileW keeps the replaced file's attributes and security, and moves
// it to the backup name (replacing an older backup) in the same call.
bool move_into_place(const std::string& from, const Target& target, const std::string& backup) {
  if (!target.exists)
    return MoveFileExW(native_path(from).c_str(), native_path(target.path).c_str(),
                       MOVEFILE_REPLACE_EXISTING) != 0;
  const std::wstring target_path = full_path(target.path);
  const std::wstring backup_path = full_path(backup);
  if (ReplaceFileW(target_path.c_str(), full_path(from).c_str(),
                   backup.empty() ? nullptr : backup_path.c_str(), REPLACEFILE_IGNORE_MERGE_ERRORS,
                   nullptr, nullptr) != 0)
    return true;
  // The old file went to the backup name but the new one could not follow:
  // the old one comes back.
  if (GetLastError() == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2 && !backup.empty())
    MoveFileExW(backup_path.c_str(), target_path.c_str(), 0);
  return false;
}
#else
// Opened without waiting: a FIFO would otherwise block until a writer comes.
// The flag stays: reads of a regular file never wait for data to arrive.
int open_for_reading(const std::string& path) {
  return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
}
long long regular_size(int fd) {
  struct stat info;
  if (::fstat(fd, &info) != 0) return -1;
  if (!S_ISREG(info.st_mode)) return -2;
  return static_cast<long long>(info.st_size);
}
long long read_some(int fd, std::uint8_t* data, std::size_t size) {
  return ::read(fd, data, std::min(size, kLargestRequest));
}
long long write_some(int fd, const std::uint8_t* data, std::size_t size) {
  return ::write(fd, data, std::min(size, kLargestRequest));
}
int close_file(int fd) {
  return ::close(fd);
}
void remove_file(const std::string& path) {
  ::unlink(path.c_str());
}
int process_id() {
  return static_cast<int>(::getpid());
}
bool ends_folder(char c) {
  return c == '/';
}
std::string folder_of(const std::string& path);
// Follows symbolic links to the file they name, so that the file is replaced
// and every link to it stays as it was. A link that points nowhere gives the
// name it points at, which is then created.
Target inspect_target(const std::string& path) {
  Target target{path};
  struct stat info;
  const bool found = ::lstat(path.c_str(), &info) == 0;
  if (found && S_ISLNK(info.st_mode)) {
    for (int hop = 0; hop < 40; ++hop) {
      char link[PATH_MAX];
      const ssize_t size = ::readlink(target.path.c_str(), link, sizeof link);
      if (size < 0 || static_cast<std::size_t>(size) >= sizeof link) break;
      const std::string to(link, static_cast<std::size_t>(size));
      target.path = to.starts_with('/') ? to : folder_of(target.path) + to;
    }
  }
  if (found && (!S_ISLNK(info.st_mode) || ::stat(target.path.c_str(), &info) == 0) &&
      S_ISREG(info.st_mode)) {
    target.exists = true;
    target.size = static_cast<long long>(info.st_size);
    target.mode = static_cast<unsigned>(info.st_mode) & 0777U;
  }
  return target;
}
int create_new(const std::string& path) {
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}
// A file without a name in folder, where the file system offers it: until it
// is linked in, no interruption, not even SIGKILL, can leave it behind.
int create_unnamed(const std::string& folder) {
#ifdef O_TMPFILE
  return ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
#else
  (void)folder;
  errno = EOPNOTSUPP;
  return -1;
#endif
}
// Gives the unnamed file of fd the name path; false with errno EEXIST where
// path is taken. Directly where the process may (it needs a privilege), else
// through /proc; the first refusal settles the way for the rest of the run.
bool link_unnamed(int fd, const std::string& path) {
  static bool direct = true;
  if (direct) {
    if (::linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0) return true;
    if (errno == EEXIST) return false;
    direct = false;
  }
  char self[40];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
  return ::linkat(AT_FDCWD, self, AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0;
}
// Gives the new file the old one's permission bits, unless it was created
// with them (0666 less the umask, read once).
void keep_mode(int fd, const Target& target) {
  static const unsigned created = [] {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666U & ~static_cast<unsigned>(mask);
  }();
  if (target.mode != created) ::fchmod(fd, static_cast<mode_t>(target.mode));
}
std::string spare_name(const std::string& folder);
// The old file goes to backup and the new one takes its name, and the
// target's name never stands empty: the two trade names in one step, then
// the old one moves on. Where the file system cannot trade names, a second
// link holds the old file while the new one moves in; where it has no links
// either, the old file moves first and the name stands empty for a moment.
// On any failure the old file is back in its place.
bool put_with_backup(const std::string& from, const std::string& target,
                     const std::string& backup) {
#ifdef RENAME_EXCHANGE
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
    if (::rename(from.c_str(), backup.c_str()) == 0) return true;
    ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE);
    return false;
  }
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return false;
#endif
  const std::string spare = spare_name(folder_of(target));
  if (::link(target.c_str(), spare.c_str()) != 0) {
    if (::rename(target.c_str(), backup.c_str()) != 0) return false;
    if (::rename(from.c_str(), target.c_str()) == 0) return true;
    ::rename(backup.c_str(), target.c_str());
    return false;
  }
  if (::rename(from.c_str(), target.c_str()) != 0) {
    ::unlink(spare.c_str());
    return false;
  }
  if (::rename(spare.c_str(), backup.c_str()) == 0) return true;
  ::rename(spare.c_str(), target.c_str());
  return false;
}
// An output replaced without a backup trades names with the new file, and
// the old one goes with the temporary's name: a rename over an existing file
// makes some file systems (ext4) write the new file's data out before the
// rename returns, which trading names does not.
bool replace_old(const std::string& from, const std::string& target) {
#ifdef RENAME_EXCHANGE
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
    ::unlink(from.c_str());
    return true;
  }
  // Where the old file has gone meanwhile, the plain rename is just right.
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP && errno != ENOENT) return false;
#endif
  return ::rename(from.c_str(), target.c_str()) == 0;
}
bool move_into_place(const std::string& from, const Target& target, const std::string& backup) {
  if (!backup.empty()) return put_with_backup(from, target.path, backup);
  if (target.exists) return replace_old(from, target.path);
  return ::rename(from.c_str(), target.path.c_str()) == 0;
}
#endif

// The folder part of path, with its last separator; empty for a bare name.
std::string folder_of(const std::string& path) {
  std::size_t end = path.size();
  while (end > 0 && !ends_folder(path[end - 1]))
    --end;
  return path.substr(0, end);
}

// A short name of random letters in folder: the temporary fits wherever the
// output's own name does, and starts with a dot, so that wildcards pass it by.
std::string spare_name(const std::string& folder) {
  static std::uint64_t state =
      static_cast<std::uint64_t>(process_id()) * 0x9E3779B97F4A7C15ULL ^
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
      static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
  // splitmix64: a new well-mixed value for each step of the counter.
  state += 0x9E3779B97F4A7C15ULL;
  std::uint64_t z = state;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  z ^= z >> 31;
  std::string name = folder + ".kalvo-";
  for (int i = 0; i < 8; ++i, z /= 36)
    name += "abcdefghijklmnopqrstuvwxyz0123456789"[z % 36];
  return name;
}

bool write_all(int fd, std::span<const std::uint8_t> data) {
  while (!data.empty()) {
    const long long done = write_some(fd, data.data(), data.size());
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return false;
    data = data.subspan(static_cast<std::size_t>(done));
  }
  return true;
}

// Reads size bytes; false where the file ends early or a read fails.
bool read_all(int fd, std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const long long done = read_some(fd, data, size);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return false;
    data += done;
    size -= static_cast<std::size_t>(done);
  }
  return true;
}

// Closes the descriptor when a failure leaves the scope early.
class OpenFile {
 public:
  explicit OpenFile(int fd) : fd_(fd) {}
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  ~OpenFile() {
    if (fd_ >= 0) close_file(fd_);
  }
  int fd() const { return fd_; }
  // Closes now and tells whether closing succeeded.
  bool close() {
    const int fd = fd_;
    fd_ = -1;
    return close_file(fd) == 0;
  }

 private:
  int fd_;
};

// Whether the file of target holds other bytes than data; a file that cannot
// be read counts as different.
bool differs(const Target& target, std::span<const std::uint8_t> data) {
  if (target.size != static_cast<long long>(data.size())) return true;
  if (const std::optional<bool> equal = mapped_file_equals(target.path, data)) return !*equal;
  OpenFile file(open_for_reading(target.path));
  if (file.fd() < 0) return true;
  std::uint8_t block[65536];
  for (std::size_t at = 0; at < data.size(); at += sizeof block) {
    const std::size_t size = std::min(sizeof block, data.size() - at);
    if (!read_all(file.fd(), block, size) || std::memcmp(block, data.data() + at, size) != 0)
      return true;
  }
  return false;
}

// The new file until it is in place: removed, and forgotten by the
// interruption handler, unless it got there.
class TemporaryFile {
 public:
  // Without a name where unnamed and the system offers it.
  TemporaryFile(const std::string& folder, bool unnamed) : folder_(folder) {
#ifndef _WIN32
    if (unnamed) {
      fd_ = create_unnamed(folder);
      if (fd_ >= 0) return;
    }
#else
    (void)unnamed;
#endif
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
      std::string name = spare_name(folder);
      // Watched only once created, so that no other file of the name is ever
      // removed, and created with interruptions held, so that it is watched.
      InterruptsDeferred deferred;
      fd_ = create_new(name);
      if (fd_ >= 0) {
        name_ = std::move(name);
        if (watch_temporary(name_)) return;
        close_file(fd_);
        remove_file(name_);
        break;
      }
      if (errno != EEXIST) break;
    }
    fail(kFileCreateError);
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    if (fd_ >= 0) close_file(fd_);
    if (!name_.empty()) remove_file(name_);
    forget_temporary();
  }
  int fd() const {
    return fd_;
  }

  // Puts the complete file in place of target, the old file going to backup
  // unless that is empty. False only where an unnamed file could not be
  // given a name: the caller writes it again with one.
  bool commit(const Target& target, const std::string& backup) {
    InterruptsDeferred deferred;
    if (name_.empty()) {
#ifndef _WIN32
      // With no file of the target's name yet, the new file is linked there
      // directly, and nothing but the complete file ever has a name.
      if (!target.exists && link_unnamed(fd_, target.path)) {
        if (!close()) {
          remove_file(target.path);
          fail(kFileCloseError);
        }
        return true;
      }
      if (!target.exists && errno != EEXIST) return false;
      std::string name = spare_name(folder_);
      if (!watch_temporary(name) || !link_unnamed(fd_, name)) return false;
      name_ = std::move(name);
#endif
    }
    if (!close()) fail(kFileCloseError);
    if (!move_into_place(name_, target, backup)) fail(kFileCreateError);
    name_.clear();
    forget_temporary();
    return true;
  }

 private:
  bool close() {
    const int fd = fd_;
    fd_ = -1;
    return close_file(fd) == 0;
  }

  std::string folder_;
  int fd_ = -1;
  std::string name_;
};

}  // namespace

ByteBuffer load_file(const std::string& path) {
  return load_file(path, throwing_sink());
}

ByteBuffer load_file(const std::string& path, FaultSink& sink, std::size_t max_size) {
  const auto fault = [&](std::string_view message, std::string detail) {
    stop_at(sink, {Fault::Severity::kError, Fault::Form::kPlain, message, 1, 1, std::move(detail)});
  };
  OpenFile file(open_for_reading(path));
  if (file.fd() < 0) fault(kFileOpenError, "the file does not exist or cannot be read");
  const long long size = regular_size(file.fd());
  if (size == -2) fault(kFileOpenError, "not a regular file (a folder, a FIFO, a device)");
  // A size the system cannot tell (-1) counts as too short, as it always has.
  check_file_size(size < 0 ? 0 : static_cast<std::uint64_t>(size), sink, max_size);
  ByteBuffer data(static_cast<std::size_t>(size));
  if (!read_all(file.fd(), data.data(), data.size())) fault(kFileReadError, {});
  if (!file.close()) fault(kFileCloseError, {});
  return data;
}

std::string_view file_name_of(std::string_view path) {
#ifdef _WIN32
  constexpr std::string_view kSeparators = "/\\:";
#else
  constexpr std::string_view kSeparators = "/";
#endif
  const std::size_t last = path.find_last_of(kSeparators);
  return last == std::string_view::npos ? path : path.substr(last + 1);
}

std::string modification_date(const std::string& path) {
  using namespace std::chrono;
  std::error_code error;
  const std::filesystem::file_time_type written = std::filesystem::last_write_time(path, error);
  const sys_seconds at = error ? sys_seconds{} : floor<seconds>(file_clock::to_sys(written));
  const sys_days day = floor<days>(at);
  const year_month_day date(day);
  const hh_mm_ss<seconds> time(at - day);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d:%02d+0000", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()));
  return text;
}

bool is_file(const std::string& path) {
  OpenFile file(open_for_reading(path));
  return file.fd() >= 0 && regular_size(file.fd()) >= 0;
}

void save_file(const std::string& path, std::span<const std::uint8_t> data, OldFile old_file) {
  const Target target = inspect_target(path);
  std::string backup;
  if (old_file == OldFile::kBackUp && target.exists) {
    // A script that comes out the same is left as it is: nothing to keep.
    if (!differs(target, data)) return;
    backup = target.path + ".bak";
  }
  for (const bool unnamed : {true, false}) {
    TemporaryFile temporary(folder_of(target.path), unnamed);
    if (!write_all(temporary.fd(), data)) fail(kFileWriteError);
#ifndef _WIN32
    if (target.exists) keep_mode(temporary.fd(), target);
#endif
    if (temporary.commit(target, backup)) return;
  }
}

}  // namespace kalvo
