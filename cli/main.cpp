// Entry point: the only place that turns a failure into its console line and
// exit status 1.
#include <cstdio>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/console.hpp"
#include "base/failure.hpp"
#include "base/interrupts.hpp"
#include "base/run_lines.hpp"
#include "cli/run.hpp"

#ifdef _WIN32
#include <windows.h>
// Lets the C runtime expand wildcards in the arguments, in its own order.
extern "C" {
int _dowildcard = -1;
}
#endif

namespace {

int guarded_run(const std::vector<std::string>& words) {
  kalvo::handle_interrupts();
  try {
    return kalvo::run(words);
  } catch (const kalvo::Failure& failure) {
    kalvo::say(failure.console_text());
  } catch (const std::bad_alloc&) {
    kalvo::say(kalvo::kMemoryError);
  } catch (const std::length_error&) {
    kalvo::say(kalvo::kMemoryError);
  }
  return 1;
}

}  // namespace

#ifdef _WIN32
// Arguments arrive as UTF-16 and travel as UTF-8, so that no name is lost to
// the ANSI code page; the file services turn them back into UTF-16 paths.
int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> words;
  for (int i = 1; i < argc; ++i) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, nullptr, 0, nullptr, nullptr);
    std::string word(static_cast<std::size_t>(size > 0 ? size - 1 : 0), '\0');
    if (size > 1) WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, word.data(), size, nullptr, nullptr);
    words.push_back(std::move(word));
  }
  // A console shows the UTF-8 names as they are; its code page is given back
  // at the end, so that the user's console is left as it was.
  const UINT console_code_page = GetConsoleOutputCP();
  const bool console = GetFileType(GetStdHandle(STD_OUTPUT_HANDLE)) == FILE_TYPE_CHAR;
  if (console) SetConsoleOutputCP(CP_UTF8);
  const int status = guarded_run(words);
  if (console) {
    std::fflush(stdout);
    SetConsoleOutputCP(console_code_page);
  }
  return status;
}
#else
int main(int argc, char** argv) {
  return guarded_run(std::vector<std::string>(argv + 1, argv + argc));
}
#endif
