#include "core/encoding.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace pallax {
namespace {

TEST(Cp1252, MapsBytesToTheirCharacters) {
  struct Case {
    unsigned char byte;
    const char* utf8;
  };
  const Case cases[] = {
      {0x41, "A"},
      {0x80, "\xE2\x82\xAC"},  // euro sign
      {0x8A, "\xC5\xA0"},      // S caron
      {0x92, "\xE2\x80\x99"},  // right single quotation mark
      {0x99, "\xE2\x84\xA2"},  // trade mark sign
      {0x9F, "\xC5\xB8"},      // Y diaeresis
      {0x81, "\xC2\x81"},      // undefined in the code page: the C1 control of the same value
      {0x8D, "\xC2\x8D"},
      {0x8F, "\xC2\x8F"},
      {0x90, "\xC2\x90"},
      {0x9D, "\xC2\x9D"},
      {0xA0, "\xC2\xA0"},
      {0xDF, "\xC3\x9F"},  // sharp s
      {0xFC, "\xC3\xBC"},  // u diaeresis
      {0xFF, "\xC3\xBF"},
  };
  for (const auto& c : cases) {
    const std::string byte(1, static_cast<char>(c.byte));
    EXPECT_EQ(Cp1252ToUtf8(byte), c.utf8) << "byte " << int(c.byte);
    EXPECT_EQ(Utf8ToCp1252(c.utf8), byte) << "byte " << int(c.byte);
  }
}

TEST(Cp1252, EveryByteSequenceRoundTrips) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  const std::string utf8 = Cp1252ToUtf8(all);
  EXPECT_EQ(Utf8ToCp1252(utf8), all);

  // No two bytes share a character.
  std::set<std::string> seen;
  for (int b = 0; b < 256; ++b) seen.insert(Cp1252ToUtf8(std::string(1, static_cast<char>(b))));
  EXPECT_EQ(seen.size(), 256u);
}

TEST(Cp1252, CharactersOutsideTheCodePageBecomeQuestionMarks) {
  struct Case {
    const char* utf8;
    const char* expected;
  };
  const Case cases[] = {
      {"\xE4\xB8\xAD", "?"},                // CJK character
      {"a\xF0\x9F\x98\x80z", "a?z"},        // emoji (four bytes) is one character
      {"\xC2\x80", "?"},                    // U+0080 has no byte: 0x80 is the euro sign
      {"\xFF", "?"},                        // not UTF-8 at all
      {"\xC3", "?"},                        // cut sequence
      {"\xC0\xAF", "??"},                   // overlong form of '/'
      {"\xD0\x9F\xD1\x80\xD0\xB8", "???"},  // Cyrillic
      {"\xE2\x82\xAC 5", "\x80 5"},         // euro sign stays
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8ToCp1252(c.utf8), c.expected) << c.utf8;
}

TEST(Utf16, EncodesAndDecodesBothByteOrders) {
  struct Case {
    const char* utf8;
    std::string le;
  };
  const Case cases[] = {
      {"A", std::string("A\0", 2)},
      {"\xC3\xBC", std::string("\xFC\0", 2)},                    // u diaeresis
      {"\xE2\x82\xAC", std::string("\xAC\x20", 2)},              // euro sign
      {"\xF0\x9F\x98\x80", std::string("\x3D\xD8\x00\xDE", 4)},  // U+1F600 as a surrogate pair
      {"a\r\n", std::string("a\0\r\0\n\0", 6)},
  };
  for (const auto& c : cases) {
    std::string be = c.le;
    for (std::size_t i = 0; i + 1 < be.size(); i += 2) std::swap(be[i], be[i + 1]);
    EXPECT_EQ(Utf8ToUtf16(c.utf8, false), c.le) << c.utf8;
    EXPECT_EQ(Utf8ToUtf16(c.utf8, true), be) << c.utf8;
    EXPECT_EQ(Utf16ToUtf8(c.le, false), c.utf8) << c.utf8;
    EXPECT_EQ(Utf16ToUtf8(be, true), c.utf8) << c.utf8;
  }
}

TEST(Utf16, UnpairedSurrogatesSurviveARoundTrip) {
  const std::string inputs[] = {
      std::string("\x00\xD8", 2),  // high surrogate at the end
      std::string("\x00\xDC"
                  "A\0",
                  4),  // low surrogate first
      std::string("\x00\xD8"
                  "A\0",
                  4),  // high surrogate followed by a normal unit
  };
  for (const auto& le : inputs) {
    const std::string utf8 = Utf16ToUtf8(le, false);
    EXPECT_EQ(Utf8ToUtf16(utf8, false), le);
  }
}

TEST(Utf16, OddTrailingByteAndInvalidUtf8BecomeReplacementCharacters) {
  EXPECT_EQ(Utf16ToUtf8(std::string("A\0B", 3), false), "A\xEF\xBF\xBD");
  EXPECT_EQ(Utf8ToUtf16("\xFF", false), std::string("\xFD\xFF", 2));
}

TEST(CaseHelpers, AsciiHelpersTouchOnlyAsciiLetters) {
  EXPECT_EQ(ToUpperAscii("abz-\xC3\xBC"), "ABZ-\xC3\xBC");
  EXPECT_EQ(ToLowerAscii("ABZ-\xC3\x9C"), "abz-\xC3\x9C");
  EXPECT_TRUE(EqualsNoCase("WorldofTanks.exe", "WORLDOFTANKS.EXE"));
  EXPECT_FALSE(EqualsNoCase("WorldofTanks.exe", "WorldofTanks.ex"));
  EXPECT_FALSE(EqualsNoCase("\xC3\x9C", "\xC3\xBC"));  // Ü and ü differ for the ASCII helper
  EXPECT_FALSE(EqualsNoCase("[", "{"));                // 0x5B and 0x7B differ by 0x20 but are not letters
}

TEST(CaseHelpers, FoldCaseCoversWesternAndCyrillicLetters) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  };
  const Case cases[] = {
      {"WorldOfTanks.EXE", "worldoftanks.exe", true},
      {"\xC3\x9C"
       "ber",
       "\xC3\xBC"
       "ber",
       true},                                                          // Über / über
      {"\xC5\xA0koda", "\xC5\xA1koda", true},                          // Š / š
      {"\xC5\xB8", "\xC3\xBF", true},                                  // Ÿ / ÿ
      {"\xD0\x9C\xD0\x9E\xD0\x94", "\xD0\xBC\xD0\xBE\xD0\xB4", true},  // МОД / мод
      {"\xD0\x81", "\xD1\x91", true},                                  // Ё / ё
      {"\xC3\x97", "\xC3\xB7", false},                                 // × and ÷ are not a letter pair
      {"a", "b", false},
      {"abc", "ab", false},
      {"\xFF", "\xFE", false},  // invalid bytes stay distinct
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EqualsFoldCase(c.a, c.b), c.equal) << c.a << " vs " << c.b;
  }
  EXPECT_EQ(FoldCase("Res_Mods\\\xC3\x84"
                     "\xFF"),
            "res_mods\\\xC3\xA4"
            "\xFF");
}

}  // namespace
}  // namespace pallax
