// Conversions between UTF-8 (the in-memory form) and the file encodings.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pallax {

// ---- Code pages ---------------------------------------------------------------
//
// Text files without a byte order mark are written in the ANSI code page of
// the system, one of the Windows code pages 1250 to 1258. On Linux it is
// chosen from the locale's language as Windows chooses it, and a setting may
// override it for a server whose files use another one.
//
// The conversions come from the C library's iconv, one byte at a time, so a
// file's bytes always come back unchanged: a byte the code page leaves
// undefined stands for U+0080..U+009F (the C1 control of the same value, as
// Windows does) or, from 0xA0 up, for the private-use character U+F700 plus
// the byte. Encoding never replaces a character: text that a code page cannot
// hold is refused (no value), and the caller writes UTF-8 instead.

inline constexpr int kDefaultCodePage = 1252;

// Whether codePage is one of the Windows code pages 1250 to 1258.
bool IsKnownCodePage(int codePage);
// The code page Windows takes for a locale name such as "ru_RU.UTF-8" or
// "pl_PL": by its language (ru, uk, be, bg, sr, mk: 1251; pl, cs, sk, hu, hr,
// sl, ro, sq: 1250; el: 1253; tr: 1254; he: 1255; ar, fa: 1256; et, lv, lt:
// 1257; vi: 1258; any other, "C" and "POSIX" too: 1252).
int CodePageForLocale(std::string_view locale);
// The code page of the process's locale: the first set one of LC_ALL,
// LC_CTYPE and LANG.
int CodePageFromEnvironment();

// The code page files are read and written in; 1252 until set. Any thread.
int AnsiCodePage();
// An unknown code page is ignored.
void SetAnsiCodePage(int codePage);

// Bytes in a code page to UTF-8; every byte has a character.
std::string CodePageToUtf8(std::string_view bytes, int codePage);
// UTF-8 to a code page; no value when a character has no byte there (or the
// text is not valid UTF-8).
std::optional<std::string> Utf8ToCodePage(std::string_view utf8, int codePage);
bool FitsCodePage(std::string_view utf8, int codePage);

// The same in the ANSI code page.
std::string AnsiToUtf8(std::string_view bytes);
std::optional<std::string> Utf8ToAnsi(std::string_view utf8);
bool FitsAnsiCodePage(std::string_view utf8);

// Windows-1252 in particular.
std::string Cp1252ToUtf8(std::string_view bytes);
bool FitsCp1252(std::string_view utf8);

// ---- UTF-8 and UTF-16 -------------------------------------------------------

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsValidUtf8(std::string_view bytes);
// Only bytes below 0x80.
bool IsAscii(std::string_view bytes);

// Bytes as UTF-8 text: valid sequences kept, every other byte (and every
// encoded surrogate) replaced by U+FFFD.
std::string ValidUtf8(std::string_view bytes);

// UTF-16 bytes (no byte order mark) to UTF-8 and back. Surrogate pairs become
// one character; an unpaired surrogate is kept in its three-byte form so it
// survives the round trip; a trailing odd byte becomes U+FFFD.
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
