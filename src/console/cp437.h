#pragma once
// Code page 437: the single-byte character set of the cells and the data files.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace partshare {

// The Unicode character drawn for each code (0 draws as a blank).
extern const std::array<char32_t, 256> kCp437ToUnicode;

// The code of a Unicode character, or '?' when code page 437 has none.
std::uint8_t UnicodeToCp437(char32_t ch);

// The code of a typed Unicode character in its composed form (NFC: the ohm, angstrom and
// kelvin signs are the letters Ω, Å and K), or 0 when code page 437 has none.
std::uint8_t TypedToCp437(char32_t ch);
// The code of letter `base` with combining mark `mark` (U+0300 to U+036F) composed (NFC),
// as "u" and U+0308 give "ü" (129); 0 when they compose to nothing code page 437 holds.
std::uint8_t ComposedCp437(char32_t base, char32_t mark);
inline bool IsCombiningMark(char32_t ch) { return ch >= 0x300 && ch <= 0x36f; }

// Appends the UTF-8 bytes of a Unicode character.
void AppendUtf8(char32_t ch, std::string& out);
std::string Cp437ToUtf8(std::string_view cp437);
// Decodes UTF-8 (malformed bytes become '?') and maps each character into code page 437.
std::string Utf8ToCp437(std::string_view utf8);

}  // namespace partshare
