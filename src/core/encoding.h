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
// Whether UTF-8 text survives Windows-1252 unchanged (every character is in
// the code page), so a file without byte order mark can hold it.
bool FitsCp1252(std::string_view utf8);

// UTF-16 bytes (no byte order mark) to UTF-8 and back. Surrogate pairs become
// one character; an unpaired surrogate is kept in its three-byte form so it
// survives the round trip; a trailing odd byte becomes U+FFFD.
// Bytes as UTF-8 text: valid sequences kept, every other byte (and every
// encoded surrogate) replaced by U+FFFD.
std::string ValidUtf8(std::string_view bytes);

std::string Utf16ToUtf8(std::string_view bytes, bool big_endian);
// Invalid UTF-8 bytes become U+FFFD.
std::string Utf8ToUtf16(std::string_view utf8, bool big_endian);

// Letter case of ASCII letters only; other bytes are left alone.
std::string ToUpperAscii(std::string_view s);
std::string ToLowerAscii(std::string_view s);
bool EqualsNoCase(std::string_view a, std::string_view b);

// Letter case folding for file names: lower-cases ASCII, the Latin-1 and
// Windows-1252 letters, basic Greek and Cyrillic; everything else (invalid
// bytes included) stays as it is.
std::string FoldCase(std::string_view utf8);
// The same folding as a sequence of code points (an invalid byte b becomes
// 0x110000 + b, which no character equals). Wildcard matching works on these.
std::u32string FoldCaseToCodePoints(std::string_view utf8);
// Equal after FoldCase.
bool EqualsFoldCase(std::string_view a, std::string_view b);

}  // namespace pallax
