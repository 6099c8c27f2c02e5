#include "base/file_services.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>

#include "base/failure.hpp"
#include "base/fault.hpp"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kalvo {
namespace {

#ifdef _WIN32
// Paths travel through the tool as UTF-8 and become UTF-16 only here, so that
// names outside the ANSI code page survive.
std::wstring native_path(const std::string& path) {
  if (path.empty()) return {};
  const int size = static_cast<int>(path.size());
  const int wide = MultiByteToWideChar(CP_UTF8, 0, path.data(), size, nullptr, 0);
  std::wstring result(static_cast<std::size_t>(wide), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, path.data(), size, result.data(), wide);
  return result;
}

int open_for_reading(const std::string& path) {
  return _wopen(native_path(path).c_str(), _O_RDONLY | _O_BINARY);
}
int create_exclusive(const std::string& path) {
  return _wopen(native_path(path).c_str(), _O_WRONLY | _O_BINARY | _O_CREAT | _O_EXCL,
                _S_IREAD | _S_IWRITE);
}
// Size of an opened regular file; -1 where it has none; -2 for a directory.
long long opened_size(int fd) {
  struct _stat64 info;
  if (_fstat64(fd, &info) != 0) return -1;
  if ((info.st_mode & _S_IFMT) == _S_IFDIR) return -2;
  if ((info.st_mode & _S_IFMT) != _S_IFREG) return -1;
  return info.st_size;
}
long long read_once(int fd, std::uint8_t* data, std::size_t size) {
  return _read(fd, data, static_cast<unsigned>(size));
}
long long write_once(int fd, const std::uint8_t* data, std::size_t size) {
  return _write(fd, data, static_cast<unsigned>(size));
}
int close_file(int fd) {
  return _close(fd);
}
bool replace_file(const std::string& from, const std::string& to) {
  return MoveFileExW(native_path(from).c_str(), native_path(to).c_str(),
                     MOVEFILE_REPLACE_EXISTING) != 0;
}
void remove_file(const std::string& path) {
  _wremove(native_path(path).c_str());
}
int process_id() {
  return _getpid();
}
#else
int open_for_reading(const std::string& path) {
  return ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
}
int create_exclusive(const std::string& path) {
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}
long long opened_size(int fd) {
  struct stat info;
  if (::fstat(fd, &info) != 0) return -1;
  if (S_ISDIR(info.st_mode)) return -2;
  if (!S_ISREG(info.st_mode)) return -1;
  return static_cast<long long>(info.st_size);
}
long long read_once(int fd, std::uint8_t* data, std::size_t size) {
  return ::read(fd, data, size);
}
long long write_once(int fd, const std::uint8_t* data, std::size_t size) {
  return ::write(fd, data, size);
}
int close_file(int fd) {
  return ::close(fd);
}
bool replace_file(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str()) == 0;
}
void remove_file(const std::string& path) {
  ::unlink(path.c_str());
}
int process_id() {
  return static_cast<int>(::getpid());
}
#endif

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

// Removes the temporary file unless it was renamed into place.
class TemporaryFile {
 public:
  explicit TemporaryFile(const std::string& target) {
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
      std::string name = target + ".kalvo-" + std::to_string(process_id()) + "-" +
                         std::to_string(attempt) + ".tmp";
      fd_ = create_exclusive(name);
      if (fd_ >= 0) {
        name_ = std::move(name);
        return;
      }
      if (errno != EEXIST) break;
    }
    fail("File create error");
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    if (fd_ >= 0) close_file(fd_);
    if (!name_.empty()) remove_file(name_);
  }
  int fd() const { return fd_; }
  const std::string& name() const { return name_; }
  bool close() {
    const int fd = fd_;
    fd_ = -1;
    return close_file(fd) == 0;
  }
  void kept() { name_.clear(); }

 private:
  int fd_ = -1;
  std::string name_;
};

}  // namespace

ByteBuffer load_file(const std::string& path) {
  return load_file(path, throwing_sink());
}

ByteBuffer load_file(const std::string& path, FaultSink& sink) {
  const auto fault = [&](std::string_view message, std::string detail) {
    stop_at(sink, {Fault::Severity::kError, Fault::Form::kPlain, message, 1, 1, std::move(detail)});
  };
  OpenFile file(open_for_reading(path));
  if (file.fd() < 0) fault("File open error", "the file does not exist or cannot be read");
  const long long size = opened_size(file.fd());
  if (size == -2) fault("File open error", "a folder, not a file");
  if (size < static_cast<long long>(kMinFileSize))
    fault("File too short", "the file has fewer than 12 bytes");
  if (size > static_cast<long long>(kMaxFileSize))
    fault("File too big", "the file has more than 16,777,215 bytes");
  ByteBuffer data(static_cast<std::size_t>(size));
  if (read_once(file.fd(), data.data(), data.size()) != size) fault("File read error", {});
  if (!file.close()) fault("File close error", {});
  return data;
}

bool is_file(const std::string& path) {
  OpenFile file(open_for_reading(path));
  return file.fd() >= 0 && opened_size(file.fd()) >= 0;
}

void save_file(const std::string& path, std::span<const std::uint8_t> data) {
  TemporaryFile temporary(path);
  if (!data.empty() &&
      write_once(temporary.fd(), data.data(), data.size()) != static_cast<long long>(data.size()))
    fail("File write error");
  if (!temporary.close()) fail("File close error");
  if (!replace_file(temporary.name(), path)) fail("File create error");
  temporary.kept();
}

std::string output_name(std::string_view input, std::string_view drop, std::string_view add) {
  std::string name(input.substr(0, input.size() - std::min(input.size(), drop.size())));
  name += add;
  return name;
}

}  // namespace kalvo
