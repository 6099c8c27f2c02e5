// Windows only: paths travel through the tool as UTF-8 and become UTF-16 only
// at the system call, so that names outside the ANSI code page survive.
#pragma once

#ifdef _WIN32
#include <windows.h>

#include <string>

namespace kalvo {

inline std::wstring native_path(const std::string& path) {
  if (path.empty()) return {};
  const int size = static_cast<int>(path.size());
  const int wide = MultiByteToWideChar(CP_UTF8, 0, path.data(), size, nullptr, 0);
  std::wstring result(static_cast<std::size_t>(wide), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, path.data(), size, result.data(), wide);
  return result;
}

}  // namespace kalvo
#endif
