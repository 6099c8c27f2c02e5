// Console output: every line the tool prints goes through here to standard
// output, a text stream, so the platform decides the line end.
#pragma once

#include <cstdio>
#include <string_view>

namespace kalvo {

// Writes text as it stands and flushes it. Write errors on the console are
// ignored: there is nowhere else to report them.
void say(std::string_view text);

// "- <label>: '<path>'\n", the line printed before each file is handled.
void say_progress(std::string_view label, std::string_view path);

// Where say() writes; standard output unless a test redirects it (nullptr
// discards everything).
void set_console(std::FILE* stream);

}  // namespace kalvo
