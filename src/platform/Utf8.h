// UTF-8 helpers. All text inside the program is UTF-8; where the original counted
// "characters" we count code points and never cut inside a sequence. Text that is not valid
// UTF-8 (old ini files, names) is read as Windows-1252. Pure functions.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace veltrastor {

bool IsValidUtf8(std::string_view s);
bool IsAscii(std::string_view s);
// Number of code points (an invalid byte counts as one).
size_t CodePointCount(std::string_view s);
// The first `count` code points of `s` (whole sequences only).
std::string_view Utf8Left(std::string_view s, size_t count);
// The last `count` code points of `s`.
std::string_view Utf8Right(std::string_view s, size_t count);
void AppendUtf8(std::string& out, char32_t codePoint);
// Decodes the code point at `pos` and advances `pos`; an invalid byte gives U+FFFD and
// advances by one.
char32_t NextCodePoint(std::string_view s, size_t& pos);
// Windows-1252 bytes as UTF-8 (the five undefined bytes become U+FFFD).
std::string Windows1252ToUtf8(std::string_view s);
// `s` when it is valid UTF-8, otherwise `s` read as Windows-1252.
std::string EnsureUtf8(std::string_view s);

}  // namespace veltrastor
