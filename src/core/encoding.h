// Conversions between UTF-8 (the in-memory form) and the file encodings.
#pragma once

#include <string>
#include <string_view>

namespace pallax {

// Windows-1252 bytes to UTF-8. The five bytes the code page leaves undefined
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1 controls of the same value, as
// Windows does, so every byte sequence round-trips.
std::string Cp1252ToUtf8(std::string_view bytes);
// UTF-8 to Windows-1252; characters outside the code page become '?'.
std::string Utf8ToCp1252(std::string_view utf8);

std::string Utf16ToUtf8(std::string_view bytes, bool big_endian);
std::string Utf8ToUtf16(std::string_view utf8, bool big_endian);

std::string ToUpperAscii(std::string_view s);
std::string ToLowerAscii(std::string_view s);
bool EqualsNoCase(std::string_view a, std::string_view b);

}  // namespace pallax
