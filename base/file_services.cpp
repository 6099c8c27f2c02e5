#include "base/file_services.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/failure.hpp"
#include "base/fault.hpp"
#include "base/file_mapping.hpp"
#include "base/file_names.hpp"
#include "base/interrupts.hpp"
#include "base/processor.hpp"
#include "base/side_task.hpp"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#include <windows.h>

#include "base/native_path.hpp"
#else
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/xattr.h>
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
  long long owner = 0;  // its owner and group (POSIX)
  long long group = 0;
};

// One request of at most this many bytes, so that every count fits the
// platform's read and write calls.
constexpr std::size_t kLargestRequest = std::size_t{1} << 30;

// How long a run waits for another run to finish with an output's folder.
constexpr auto kLockWait = std::chrono::seconds(10);

// A folder of at least this size (its entries' blocks, as the system gives
// it) is read for stale temporaries beside the run's start.
constexpr long long kLargeFolder = 32 * 1024;

// The backups of one output: NAME.bak, NAME.bak2, NAME.bak3 ... up to this.
constexpr int kLastBackup = 9999;

std::string folder_of(const std::string& path);
std::string spare_name(const std::string& folder);
// The bytes of an output, in parts that are written one after the other.
using Parts = std::span<const std::span<const std::uint8_t>>;
bool write_all(int fd, Parts parts);
bool read_all(int fd, std::uint8_t* data, std::size_t size);

// The files that the run reads (the tables and every file word): no output
// is ever written into one of them. Each is looked up when the first output
// needs it, so that a run whose outputs lead nowhere else pays nothing.
struct RunInput {
  std::string name;
  bool table = false;
  bool looked_up = false;
  bool found = false;
  unsigned long long device = 0;
  unsigned long long inode = 0;
};
std::vector<RunInput>& run_inputs() {
  static std::vector<RunInput> inputs;
  return inputs;
}
bool file_identity(const std::string& path, unsigned long long& device, unsigned long long& inode);
// Whether the file of (device, inode), reached through the output name
// name, is an input of the run. An output may be a later input by its own
// name (a script made from a message file and then converted back).
bool is_run_input(unsigned long long device, unsigned long long inode, const std::string& name) {
  for (RunInput& input : run_inputs()) {
    if (!input.looked_up) {
      input.looked_up = true;
      input.found = file_identity(input.name, input.device, input.inode);
    }
    if (input.found && input.device == device && input.inode == inode &&
        (input.table || input.name != name))
      return true;
  }
  return false;
}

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
// Writes from parts[0] (from its byte from on), which is not all written.
long long write_some(int fd, Parts parts, std::size_t from) {
  return _write(fd, parts[0].data() + from,
                static_cast<unsigned>(std::min(parts[0].size() - from, kLargestRequest)));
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
// The volume and file number of the file at path: its identity.
bool file_identity(const std::string& path, unsigned long long& volume, unsigned long long& file) {
  const HANDLE handle = CreateFileW(native_path(path).c_str(), 0,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  const bool known = GetFileInformationByHandle(handle, &info) != 0;
  CloseHandle(handle);
  volume = info.dwVolumeSerialNumber;
  file = (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return known;
}
// A file marked read-only, anything that is no regular file and an input of
// the run are refused.
Target inspect_target(const std::string& path) {
  Target target{path};
  const DWORD attributes = GetFileAttributesW(native_path(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return target;
  if (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE))
    fail(kFileCreateError);
  struct _stat64 info;
  if (_wstat64(native_path(path).c_str(), &info) != 0 || (info.st_mode & _S_IFMT) != _S_IFREG)
    fail(kFileCreateError);
  unsigned long long volume = 0;
  unsigned long long file = 0;
  if (file_identity(path, volume, file) && is_run_input(volume, file, path)) fail(kFileCreateError);
  target.exists = true;
  target.size = info.st_size;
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
// 1 where a file of that name is there (of any kind), 0 where the name is
// free, -1 where it cannot be told (a name too long).
int name_taken(const std::string& path) {
  if (GetFileAttributesW(native_path(path).c_str()) != INVALID_FILE_ATTRIBUTES) return 1;
  const DWORD error = GetLastError();
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? 0 : -1;
}
// A second name for the old file: a hard link where the file system has
// them, else a copy. 0, or EEXIST where the name is taken, or another errno.
int keep_as(const std::string& from, const std::string& to, bool copy, bool& linked) {
  linked =
      !copy && CreateHardLinkW(native_path(to).c_str(), native_path(from).c_str(), nullptr) != 0;
  if (linked) return 0;
  if (CopyFileW(native_path(from).c_str(), native_path(to).c_str(), TRUE) != 0) return 0;
  const DWORD error = GetLastError();
  return (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) ? EEXIST : EACCES;
}
// ReplaceFileW keeps the replaced file's attributes and security.
bool move_into_place(const std::string& from, const Target& target, bool) {
  if (!target.exists)
    return MoveFileExW(native_path(from).c_str(), native_path(target.path).c_str(),
                       MOVEFILE_REPLACE_EXISTING) != 0;
  return ReplaceFileW(full_path(target.path).c_str(), full_path(from).c_str(), nullptr,
                      REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr) != 0;
}
// Whether name still is a second name of the target's file, so that removing
// it loses nothing. A copy cannot be told apart: the target was not touched.
bool second_name_of(const std::string&, const std::string&) {
  return true;
}
// One run at a time in an output's folder, as on Linux: a mutex named after
// the folder's full path (in capitals, as names ignore case), which the
// system gives up when its process ends. Another run waits a bounded time,
// then fails with "File create error".
class FolderLock {
 public:
  FolderLock(const std::string& folder, bool) {
    const std::wstring path = full_path(folder.empty() ? std::string(".") : folder);
    // Upper case by kernel32's own mapping, so that the tool needs no other DLL.
    std::wstring name(path.size(), L'\0');
    if (path.empty() ||
        LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, path.data(), static_cast<int>(path.size()),
                     name.data(), static_cast<int>(name.size())) == 0)
      name = path;
    std::uint64_t hash = 0xCBF29CE484222325ULL;
    for (const wchar_t c : name)
      hash = (hash ^ static_cast<std::uint16_t>(c)) * 0x100000001B3ULL;
    std::wstring mutex_name = L"Local\\kalvo-";
    for (int shift = 60; shift >= 0; shift -= 4)
      mutex_name += L"0123456789abcdef"[(hash >> shift) & 15];
    mutex_ = CreateMutexW(nullptr, FALSE, mutex_name.c_str());
    if (mutex_ == nullptr) return;
    const DWORD waited = WaitForSingleObject(
        mutex_, static_cast<DWORD>(std::chrono::milliseconds(kLockWait).count()));
    if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) return;
    CloseHandle(mutex_);
    mutex_ = nullptr;
    fail(kFileCreateError);
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  ~FolderLock() {
    if (mutex_ == nullptr) return;
    ReleaseMutex(mutex_);
    CloseHandle(mutex_);
  }

 private:
  HANDLE mutex_ = nullptr;
};
void sweep_temporaries(const std::string&) {}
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
// Writes from parts[0] (from its byte from on), which is not all written,
// and as many of the next parts as one request takes.
long long write_some(int fd, Parts parts, std::size_t from) {
  constexpr std::size_t kMostVectors = 64;
  iovec vectors[kMostVectors];
  int count = 0;
  std::size_t total = 0;
  for (std::size_t k = 0; k < parts.size() && count < static_cast<int>(kMostVectors); ++k) {
    const std::size_t skip = k == 0 ? from : 0;
    const std::size_t size = std::min(parts[k].size() - skip, kLargestRequest - total);
    if (size == 0) continue;
    vectors[count++] = {const_cast<std::uint8_t*>(parts[k].data() + skip), size};
    total += size;
    if (total == kLargestRequest) break;
  }
  return ::writev(fd, vectors, count);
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
const char* folder_or_here(const std::string& folder) {
  return folder.empty() ? "." : folder.c_str();
}
bool file_identity(const std::string& path, unsigned long long& device, unsigned long long& inode) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return false;
  device = info.st_dev;
  inode = info.st_ino;
  return true;
}
// Whether the user may write the file of info: from its bits where the user
// owns it, always for root (a read-only file system fails later, as the
// temporary is made), else as the system decides.
bool may_write(const std::string& path, const struct stat& info) {
  static const uid_t user = ::geteuid();
  if (user == 0) return true;
  if (info.st_uid == user) return (info.st_mode & S_IWUSR) != 0;
  return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}
// A link in a folder that is sticky and writable by all is followed only
// where it belongs to the user or to the folder's owner, as the kernel
// itself follows links there: another user cannot plant a link that makes
// this run replace or create a file of the user's own.
bool may_follow(const std::string& link, const struct stat& info) {
  struct stat folder;
  if (::stat(folder_or_here(folder_of(link)), &folder) != 0) return false;
  if ((folder.st_mode & (S_ISVTX | S_IWOTH)) != (S_ISVTX | S_IWOTH)) return true;
  static const uid_t user = ::geteuid();
  return info.st_uid == user || info.st_uid == folder.st_uid;
}
// Follows symbolic links to the file they name, so that the file is replaced
// and every link to it stays as it was. A link that points nowhere gives the
// name it points at, which is then created. A link that may not be followed,
// a chain that does not end, a name that is no regular file (a folder, a
// FIFO, a device, a socket), a file the user may not write and an input of
// the run all fail with "File create error", nothing touched.
Target inspect_target(const std::string& path) {
  Target target{path};
  struct stat info;
  int hop = 0;
  for (;; ++hop) {
    if (::lstat(target.path.c_str(), &info) != 0) {
      if (errno == ENOENT) return target;
      fail(kFileCreateError);
    }
    if (!S_ISLNK(info.st_mode)) break;
    if (hop == 40 || !may_follow(target.path, info)) fail(kFileCreateError);
    char link[PATH_MAX];
    const ssize_t size = ::readlink(target.path.c_str(), link, sizeof link);
    if (size <= 0 || static_cast<std::size_t>(size) >= sizeof link) fail(kFileCreateError);
    const std::string to(link, static_cast<std::size_t>(size));
    target.path = to.starts_with('/') ? to : folder_of(target.path) + to;
  }
  // Only a file reached through a link, or with more names than one, can be
  // an input of the run under another name.
  if (!S_ISREG(info.st_mode) || !may_write(target.path, info) ||
      ((hop > 0 || info.st_nlink > 1) && is_run_input(info.st_dev, info.st_ino, path)))
    fail(kFileCreateError);
  target.exists = true;
  target.size = static_cast<long long>(info.st_size);
  target.mode = static_cast<unsigned>(info.st_mode) & 07777U;
  target.owner = info.st_uid;
  target.group = info.st_gid;
  return target;
}
int create_new(const std::string& path) {
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}
// A file without a name in folder, where the file system offers it: until it
// is linked in, no interruption, not even SIGKILL, can leave it behind.
int create_unnamed(const std::string& folder) {
#ifdef O_TMPFILE
  return ::open(folder_or_here(folder), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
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
// 1 where a file of that name is there (of any kind), 0 where the name is
// free, -1 where it cannot be told (a name too long).
int name_taken(const std::string& path) {
  struct stat info;
  if (::lstat(path.c_str(), &info) == 0) return 1;
  return errno == ENOENT ? 0 : -1;
}
// Copies the bytes of from into a new file that takes the name to only when
// complete, and only where no file has that name, with the permission bits
// of from (its owner and group too, where the user may). 0, EEXIST, or an
// errno.
int copy_as(const std::string& from, const std::string& to) {
  const int in = open_for_reading(from);
  if (in < 0) return errno;
  const std::string spare = spare_name(folder_of(to));
  const int out = create_new(spare);
  int error = out < 0 ? errno : 0;
  std::vector<std::uint8_t> block(error == 0 ? 65536 : 0);
  while (error == 0) {
    const ssize_t got = ::read(in, block.data(), block.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) error = errno;
    if (got <= 0) break;
    const std::span<const std::uint8_t> part(block.data(), static_cast<std::size_t>(got));
    if (!write_all(out, Parts(&part, 1))) error = errno ? errno : EIO;
  }
  struct stat info;
  if (error == 0 && ::fstat(in, &info) == 0) {
    static_cast<void>(::fchown(out, info.st_uid, info.st_gid));
    if (::fchmod(out, info.st_mode & 07777) != 0) error = errno;
  }
  ::close(in);
  if (out < 0) return error;
  if (::close(out) != 0 && error == 0) error = errno;
  if (error == 0) {
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, spare.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
      error = errno;
      // Without the flag the folder lock keeps the name free meanwhile.
      if (error == EINVAL || error == ENOSYS) {
        error = name_taken(to) != 0 ? EEXIST : 0;
        if (error == 0 && ::rename(spare.c_str(), to.c_str()) != 0) error = errno;
      }
    }
#else
    error = name_taken(to) != 0 ? EEXIST : 0;
    if (error == 0 && ::rename(spare.c_str(), to.c_str()) != 0) error = errno;
#endif
  }
  if (error != 0) ::unlink(spare.c_str());
  return error;
}
// A second name for the old file: a hard link where the file system has
// them (and the file is not a mount point of its own), else a copy. 0, or
// EEXIST where the name is taken, or another errno. Only a copy where the
// old file is then written in place.
int keep_as(const std::string& from, const std::string& to, bool copy, bool& linked) {
  if (copy) return copy_as(from, to);
  linked = ::link(from.c_str(), to.c_str()) == 0;
  if (linked) return 0;
  if (errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK && errno != ENOSYS && errno != EXDEV)
    return errno;
  return copy_as(from, to);
}
// Gives the new file the old one's owner and group where they differ from
// the user's, and its permission bits, unless it was created with them (0666
// less the umask, read once). False where the owner cannot be kept (the
// user may not give the file away): the old file is then written in place.
// A failed fchmod fails the run.
bool keep_owner_and_mode(int fd, const Target& target) {
  static const long long user = ::geteuid();
  static const long long group = ::getegid();
  static const unsigned created = [] {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666U & ~static_cast<unsigned>(mask);
  }();
  if (target.owner != user || target.group != group) {
    if (::fchown(fd, static_cast<uid_t>(target.owner), static_cast<gid_t>(target.group)) != 0)
      return false;
  }
  // After fchown, which may clear the set-ID bits.
  if ((target.mode != created || target.owner != user || target.group != group) &&
      ::fchmod(fd, static_cast<mode_t>(target.mode)) != 0)
    fail(kFileCreateError);
  return true;
}
// Copies the old file's extended attributes, its access list
// (system.posix_acl_access) among them, to the new file. False where one
// cannot be read or set: the old file is then written in place, which keeps
// them all.
bool keep_attributes(int fd, const Target& target) {
  char names[4096];
  const ssize_t size = ::listxattr(target.path.c_str(), names, sizeof names);
  if (size < 0) return errno == ENOTSUP || errno == ENOSYS;
  std::vector<char> value;
  for (const char* name = names; name < names + size; name += std::strlen(name) + 1) {
    const ssize_t length = ::getxattr(target.path.c_str(), name, nullptr, 0);
    if (length < 0) return false;
    value.resize(static_cast<std::size_t>(length) + 1);
    const ssize_t got = ::getxattr(target.path.c_str(), name, value.data(), value.size());
    if (got < 0 || ::fsetxattr(fd, name, value.data(), static_cast<std::size_t>(got), 0) != 0)
      return false;
  }
  return true;
}
// Old files whose last name is gone, held open until a side thread closes
// them: taking the last name of a file whose blocks are on disk frees them,
// which on ext4 takes longer than writing a small file; while the file is
// open that work waits for the closing, so it runs beside the next files of
// the run. No name is left at any step, and whatever is still open when the
// process ends (however it ends) the system closes and frees. Only small
// files are held, and a few at once. One side thread for the run, started
// with the first; where none can start, each file is closed at once.
class HeldOldFiles {
 public:
  HeldOldFiles() = default;
  HeldOldFiles(const HeldOldFiles&) = delete;
  HeldOldFiles& operator=(const HeldOldFiles&) = delete;
  ~HeldOldFiles() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    more_.notify_one();
    task_.reset();
    for (const int fd : held_)
      ::close(fd);
  }

  // Takes the name away; a small file is freed beside the run.
  void remove(const std::string& name, long long size) {
#ifdef O_PATH
    if (size <= kLargestHeld) {
      const int fd = ::open(name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
      if (fd >= 0) {
        ::unlink(name.c_str());
        hand_over(fd);
        return;
      }
    }
#else
    (void)size;
#endif
    ::unlink(name.c_str());
  }

 private:
  static constexpr long long kLargestHeld = 1 << 20;
  static constexpr std::size_t kMostHeld = 64;

  void hand_over(int fd) {
    if (!task_) start();
    if (on_caller_) {
      ::close(fd);
      return;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    // With too many held, the run waits for the side thread to catch up.
    fewer_.wait(lock, [this] { return held_.size() < kMostHeld; });
    // The side thread waits only when nothing is held: wake it then alone.
    const bool idle = held_.empty();
    held_.push_back(fd);
    lock.unlock();
    if (idle) more_.notify_one();
  }

  void start() {
    const std::thread::id caller = std::this_thread::get_id();
    task_.emplace([this, caller] {
      if (std::this_thread::get_id() == caller) {
        on_caller_ = true;  // no thread: the caller closes each file itself
        return;
      }
      std::vector<int> batch;
      std::unique_lock<std::mutex> lock(mutex_);
      for (;;) {
        more_.wait(lock, [this] { return stop_ || !held_.empty(); });
        if (held_.empty()) return;
        batch.swap(held_);
        lock.unlock();
        fewer_.notify_one();
        for (const int fd : batch)
          ::close(fd);
        batch.clear();
        lock.lock();
      }
    });
  }

  std::mutex mutex_;
  std::condition_variable more_;   // something to close, or the end
  std::condition_variable fewer_;  // room for more
  std::vector<int> held_;
  bool stop_ = false;
  bool on_caller_ = false;
  std::optional<SideTask> task_;
};
HeldOldFiles& held_old_files() {
  static HeldOldFiles files;
  return files;
}

// An output replaced without a backup trades names with the new file, and
// the old one goes with the temporary's name: a rename over an existing file
// makes some file systems (ext4) write the new file's data out before the
// rename returns, which trading names does not. With a backup made first
// (linked to it: backed_up), the old file is under a visible name at every step. false
// with errno where nothing changed.
bool move_into_place(const std::string& from, const Target& target, bool backed_up) {
#ifdef RENAME_EXCHANGE
  if (target.exists) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, target.path.c_str(), RENAME_EXCHANGE) == 0) {
      // The backup is another name of the old file: nothing is freed.
      if (backed_up)
        ::unlink(from.c_str());
      else
        held_old_files().remove(from, target.size);
      return true;
    }
    // Where the old file has gone meanwhile, the plain rename is just right.
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP && errno != ENOENT) return false;
  }
#endif
  return ::rename(from.c_str(), target.path.c_str()) == 0;
}
// Whether name is a second link of the target's file, so that removing it
// loses nothing; a copy counts where the target is still the file it was.
bool second_name_of(const std::string& name, const std::string& target) {
  struct stat a;
  struct stat b;
  return ::lstat(name.c_str(), &a) == 0 && ::lstat(target.c_str(), &b) == 0 && S_ISREG(b.st_mode) &&
         ((a.st_dev == b.st_dev && a.st_ino == b.st_ino) || a.st_nlink == 1);
}
// One run at a time in an output's folder: held from before the old output
// is looked at until the new one is in place. Another run waits a bounded
// time, then fails with "File create error". A folder that cannot be opened
// or locked (a file system without locks) goes without. The folder of the
// last lock stays open, as the outputs of a run mostly share one; a second
// lock at once (the folder a link leads to) has its own.
class FolderLock {
 public:
  FolderLock(const std::string& folder, bool second) {
    static std::string kept_folder;
    static int kept = -1;
    if (second) {
      own_ = ::open(folder_or_here(folder), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      fd_ = own_;
    } else if (kept >= 0 && folder == kept_folder) {
      fd_ = kept;
    } else {
      fd_ = ::open(folder_or_here(folder), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (kept >= 0) ::close(kept);
      kept = fd_;
      kept_folder = folder;
    }
    if (fd_ < 0) return;
    const auto until = std::chrono::steady_clock::now() + kLockWait;
    while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      if (errno == EINTR) continue;
      if (errno != EWOULDBLOCK) {
        fd_ = -1;
        return;
      }
      if (std::chrono::steady_clock::now() > until) {
        if (own_ >= 0) ::close(own_);
        fail(kFileCreateError);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  ~FolderLock() {
    if (fd_ >= 0) ::flock(fd_, LOCK_UN);
    if (own_ >= 0) ::close(own_);
  }

 private:
  int fd_ = -1;
  int own_ = -1;
};
// The names in folder that may be temporaries (of this run's name pattern);
// false where the folder cannot be read. Needs no lock: the names are only
// looked at, under the folder's lock, by remove_stale_temporaries.
bool list_temporaries(const std::string& folder, std::vector<std::string>& names) {
  DIR* entries = ::opendir(folder_or_here(folder));
  if (entries == nullptr) return false;
  while (const dirent* entry = ::readdir(entries)) {
    const std::string_view name = entry->d_name;
    if (name.starts_with(".kalvo-") && name.size() == 15) names.emplace_back(name);
  }
  ::closedir(entries);
  return true;
}
// Removes those of names in folder that runs now gone left (killed, or a
// double fault): each is locked while its run lives, and every run creates
// them, and removes them here, only under the folder's lock.
void remove_stale_temporaries(const std::string& folder, const std::vector<std::string>& names) {
  if (names.empty()) return;
  const int dir = ::open(folder_or_here(folder), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  for (const std::string& name : names) {
    const int fd =
        ::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat opened;
    struct stat named;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &opened) == 0 &&
        S_ISREG(opened.st_mode) && ::fstatat(dir, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        opened.st_ino == named.st_ino && opened.st_dev == named.st_dev)
      ::unlinkat(dir, name.c_str(), 0);
    ::close(fd);
  }
  ::close(dir);
}
// The listing of the folder where the run's first output goes, made on a
// side thread from the run's start (expect_outputs_beside), so that the
// pass over every entry of a large folder runs beside the loading of the
// tables instead of before the first output.
struct EarlyListing {
  std::string folder;
  std::vector<std::string> names;
  bool listed = false;
  std::optional<SideTask> task;  // last: it ends before the names go
};
EarlyListing& early_listing() {
  static EarlyListing listing;
  return listing;
}
// Hands over the early listing of folder, once it is made; false where
// there is none.
bool take_early_listing(const std::string& folder, std::vector<std::string>& names) {
  EarlyListing& listing = early_listing();
  if (!listing.task || listing.folder != folder) return false;
  const bool listed = listing.task->completed() && listing.listed;
  listing.task.reset();
  if (listed) names.swap(listing.names);
  return listed;
}
// Removes the temporaries that runs now gone left in folder, under the
// folder's lock. Once per folder and run.
void sweep_temporaries(const std::string& folder) {
  static std::vector<std::string> swept;
  if (std::find(swept.begin(), swept.end(), folder) != swept.end()) return;
  swept.push_back(folder);
  std::vector<std::string> names;
  if (take_early_listing(folder, names) || list_temporaries(folder, names))
    remove_stale_temporaries(folder, names);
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

// One request after another, each from where the last one stopped.
bool write_all(int fd, Parts parts) {
  std::size_t part = 0;
  std::size_t at = 0;  // the first byte not written is parts[part][at]
  while (part < parts.size()) {
    if (at == parts[part].size()) {
      ++part;
      at = 0;
      continue;
    }
    const long long done = write_some(fd, parts.subspan(part), at);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return false;
    for (auto left = static_cast<std::size_t>(done); left > 0;) {
      const std::size_t taken = std::min(left, parts[part].size() - at);
      left -= taken;
      at += taken;
      if (at == parts[part].size()) {
        ++part;
        at = 0;
      }
    }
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
bool differs(const Target& target, Parts parts) {
  std::size_t data_size = 0;
  for (const std::span<const std::uint8_t> part : parts)
    data_size += part.size();
  if (target.size != static_cast<long long>(data_size)) return true;
  if (const std::optional<bool> equal = mapped_file_equals(target.path, parts)) return !*equal;
  OpenFile file(open_for_reading(target.path));
  if (file.fd() < 0) return true;
  PartsCursor data(parts);
  std::uint8_t block[65536];
  for (std::size_t at = 0; at < data_size; at += sizeof block) {
    const std::size_t size = std::min(sizeof block, data_size - at);
    if (!read_all(file.fd(), block, size) || !data.next_equals(block, size)) return true;
  }
  return false;
}

// Whether the files a and b hold the same bytes; false where one cannot be read.
bool same_files(const std::string& a, const std::string& b) {
  OpenFile first(open_for_reading(a));
  OpenFile second(open_for_reading(b));
  if (first.fd() < 0 || second.fd() < 0) return false;
  const long long size = regular_size(first.fd());
  if (size < 0 || size != regular_size(second.fd())) return false;
  std::vector<std::uint8_t> one(65536);
  std::vector<std::uint8_t> two(65536);
  for (long long at = 0; at < size; at += 65536) {
    const std::size_t part = static_cast<std::size_t>(std::min<long long>(65536, size - at));
    if (!read_all(first.fd(), one.data(), part) || !read_all(second.fd(), two.data(), part) ||
        std::memcmp(one.data(), two.data(), part) != 0)
      return false;
  }
  return true;
}

// The n-th name of the backup series of path: NAME.bak, NAME.bak2, ...
std::string backup_name(const std::string& path, int n) {
  return path + ".bak" + (n == 1 ? std::string() : std::to_string(n));
}

// Keeps the old file of target under the first free name of its backup
// series, before anything else changes: a hard link where the system has
// them, a copy elsewhere. Gives the name, or an empty one where the latest
// backup already holds the same bytes. Only a copy where copy is set (the
// old file is then written in place). Fails with "File create error".
std::string make_backup(const Target& target, bool copy, bool& linked) {
  std::string latest;
  for (int n = 1; n <= kLastBackup; ++n) {
    const std::string name = backup_name(target.path, n);
    const int taken = name_taken(name);
    if (taken < 0) break;
    if (taken > 0) {
      latest = name;
      continue;
    }
    if (!latest.empty() && same_files(target.path, latest)) return {};
    const int error = keep_as(target.path, name, copy, linked);
    if (error == 0) return name;
    if (error != EEXIST) break;
    latest = name;
  }
  fail(kFileCreateError);
}

// Writes data over the file of target itself, which keeps its owner, group,
// access list and attributes: for a file that a new one cannot stand in for.
void write_in_place(const Target& target, Parts data) {
#ifdef _WIN32
  OpenFile file(_wopen(native_path(target.path).c_str(), _O_WRONLY | _O_BINARY | _O_TRUNC));
#else
  OpenFile file(::open(target.path.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC));
#endif
  if (file.fd() < 0) fail(kFileCreateError);
  if (!write_all(file.fd(), data)) fail(kFileWriteError);
  if (!file.close()) fail(kFileCloseError);
}

// The new file until it is in place: removed, and forgotten by the
// interruption handler, unless it got there. Locked while it lives, so that
// a later run knows it from a temporary whose run is gone.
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
#ifndef _WIN32
        ::flock(fd_, LOCK_EX | LOCK_NB);
#endif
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

  // Puts the complete file in place of target: where backup is asked for and
  // the old file differs, it is first kept under the next name of its
  // series (backup gets that name), then the new file moves in. Where the
  // rename is refused (an output that is a mount point of its own), the
  // data is written in place instead. False only where an unnamed file could
  // not be given a name: the caller writes it again with one.
  bool commit(const Target& target, bool back_up, Parts data, std::string& backup) {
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
    bool linked = false;
    if (back_up && target.exists) backup = make_backup(target, false, linked);
    errno = 0;
    if (move_into_place(name_, target, linked)) {
      name_.clear();
      forget_temporary();
      return true;
    }
    const int error = errno;
    if (target.exists && (error == EBUSY || error == EXDEV)) {
      // A linked backup would change with the file: a copy stands in for it.
      if (linked) {
        remove_file(backup);
        backup = make_backup(target, true, linked);
      }
      write_in_place(target, data);
      return true;
    }
    // Nothing moved: the backup just made is a second name of the old file.
    if (!backup.empty() && second_name_of(backup, target.path)) remove_file(backup);
    backup.clear();
    fail(kFileCreateError);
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

#ifndef _WIN32
// Whether the name of the run's last output was free: the next output is
// then linked in before its name is looked at (link_as_new). The first is
// looked at first, as every output after a name found taken.
bool last_name_free = false;

// Puts a new output in place in fewer calls where its name is free, under
// the folder's lock: the complete file, still without a name, is linked to
// the output's name at once, which the system refuses where the name is
// taken by anything (a file, a link, a folder), and only then is the folder
// swept. False where nothing was put in place (the name taken, or any
// failure on the way): nothing has changed, and the caller goes the whole
// way, whose faults are the ones reported.
bool link_as_new(const std::string& path, Parts data) {
  const std::string folder = folder_of(path);
  OpenFile file(create_unnamed(folder));
  if (file.fd() < 0 || !write_all(file.fd(), data)) return false;
  {
    InterruptsDeferred deferred;
    if (!link_unnamed(file.fd(), path)) return false;
    if (!file.close()) {
      remove_file(path);
      fail(kFileCloseError);
    }
  }
  sweep_temporaries(folder);
  return true;
}
#endif

}  // namespace

ByteBuffer load_file(const std::string& path) {
  return load_file(path, throwing_sink());
}

ByteBuffer load_file(const std::string& path, FaultSink& sink, std::size_t max_size) {
  const auto fault = [&](std::string_view message, std::string detail) {
    stop_at(sink, Fault::error(message, std::move(detail)));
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

std::string modification_date(const std::string& path) {
  using namespace std::chrono;
  std::error_code error;
  const std::filesystem::file_time_type written = std::filesystem::last_write_time(path, error);
  const sys_seconds at = error ? sys_seconds{} : floor<seconds>(file_clock::to_sys(written));
  return catalog_date(at.time_since_epoch().count());
}

bool is_file(const std::string& path) {
  OpenFile file(open_for_reading(path));
  return file.fd() >= 0 && regular_size(file.fd()) >= 0;
}

void note_input(const std::string& path, bool table) {
  run_inputs().push_back({path, table});
}

void expect_outputs_beside(const std::string& path) {
#ifndef _WIN32
  EarlyListing& listing = early_listing();
  if (listing.task) return;
  listing.folder = folder_of(path);
  // A small folder is read at the first output as before: a thread costs
  // more than the pass. So does one that has to share the run's only
  // processor.
  struct stat folder;
  if (::stat(folder_or_here(listing.folder), &folder) != 0 || !S_ISDIR(folder.st_mode) ||
      folder.st_size < kLargeFolder || processor_count() < 2)
    return;
  listing.task.emplace(
      [&listing] { listing.listed = list_temporaries(listing.folder, listing.names); },
      SideTask::Placement::kAwayFromCaller);
#else
  (void)path;
#endif
}

std::string save_file(const std::string& path, std::span<const std::uint8_t> data,
                      OldFile old_file) {
  return save_parts(path, Parts(&data, 1), old_file);
}

std::string save_parts(const std::string& path, Parts data, OldFile old_file) {
  FolderLock lock(folder_of(path), false);
#ifndef _WIN32
  if (last_name_free && link_as_new(path, data)) return {};
#endif
  const Target target = inspect_target(path);
#ifndef _WIN32
  last_name_free = !target.exists && target.path == path;
#endif
  // A link that leads to another folder: that folder is locked too, in
  // which the temporary is made.
  const std::string folder = folder_of(target.path);
  std::optional<FolderLock> other;
  if (folder != folder_of(path)) other.emplace(folder, true);
  sweep_temporaries(folder);
  // An output that comes out the same is left as it is: nothing to keep.
  if (target.exists && !differs(target, data)) return {};
  const bool back_up = old_file == OldFile::kBackUp;
  for (const bool unnamed : {true, false}) {
    TemporaryFile temporary(folder, unnamed);
    if (!write_all(temporary.fd(), data)) fail(kFileWriteError);
    std::string backup;
#ifndef _WIN32
    if (target.exists && (!keep_owner_and_mode(temporary.fd(), target) ||
                          !keep_attributes(temporary.fd(), target))) {
      InterruptsDeferred deferred;
      bool linked = false;
      if (back_up) backup = make_backup(target, true, linked);
      write_in_place(target, data);
      return backup;
    }
#endif
    if (temporary.commit(target, back_up, data, backup)) return backup;
  }
  return {};
}

}  // namespace kalvo
