/*
 * Converts text between the one-byte codes of code page 437 and Unicode, as code points and as
 * UTF-8. One table indexed by code drives both directions: Cp437ToUtf8 reads it directly,
 * UnicodeToCp437 searches a sorted reverse of it, and Utf8ToCp437 decodes each sequence before
 * asking that search. A character without a code becomes a question mark there, but 0 in
 * TypedToCp437 and ComposedCp437, so that their callers can tell a miss from a real '?'.
 */
#include "console/cp437.h"

#include <algorithm>
#include <utility>

namespace partshare {

// The position is the code, so a left-out entry would shift all later ones and leave a zero at the
// end without a compile error. Codes 1 to 31 stand for pictures, not control characters: 13 is
// 0x266A. Codes 0 and 32 both give a blank.
const std::array<char32_t, 256> kCp437ToUnicode = {
    U' ',
    0x263A,
    0x263B,
    0x2665,
    0x2666,
    0x2663,
    0x2660,
    0x2022,
    0x25D8,
    0x25CB,
    0x25D9,
    0x2642,
    0x2640,
    0x266A,
    0x266B,
    0x263C,
    0x25BA,
    0x25C4,
    0x2195,
    0x203C,
    0x00B6,
    0x00A7,
    0x25AC,
    0x21A8,
    0x2191,
    0x2193,
    0x2192,
    0x2190,
    0x221F,
    0x2194,
    0x25B2,
    0x25BC,
    // 32..126 are ASCII; filled in below by the initialiser helper.
    U' ',
    U'!',
    U'"',
    U'#',
    U'$',
    U'%',
    U'&',
    U'\'',
    U'(',
    U')',
    U'*',
    U'+',
    U',',
    U'-',
    U'.',
    U'/',
    U'0',
    U'1',
    U'2',
    U'3',
    U'4',
    U'5',
    U'6',
    U'7',
    U'8',
    U'9',
    U':',
    U';',
    U'<',
    U'=',
    U'>',
    U'?',
    U'@',
    U'A',
    U'B',
    U'C',
    U'D',
    U'E',
    U'F',
    U'G',
    U'H',
    U'I',
    U'J',
    U'K',
    U'L',
    U'M',
    U'N',
    U'O',
    U'P',
    U'Q',
    U'R',
    U'S',
    U'T',
    U'U',
    U'V',
    U'W',
    U'X',
    U'Y',
    U'Z',
    U'[',
    U'\\',
    U']',
    U'^',
    U'_',
    U'`',
    U'a',
    U'b',
    U'c',
    U'd',
    U'e',
    U'f',
    U'g',
    U'h',
    U'i',
    U'j',
    U'k',
    U'l',
    U'm',
    U'n',
    U'o',
    U'p',
    U'q',
    U'r',
    U's',
    U't',
    U'u',
    U'v',
    U'w',
    U'x',
    U'y',
    U'z',
    U'{',
    U'|',
    U'}',
    U'~',
    0x2302,
    // 128..255
    0x00C7,
    0x00FC,
    0x00E9,
    0x00E2,
    0x00E4,
    0x00E0,
    0x00E5,
    0x00E7,
    0x00EA,
    0x00EB,
    0x00E8,
    0x00EF,
    0x00EE,
    0x00EC,
    0x00C4,
    0x00C5,
    0x00C9,
    0x00E6,
    0x00C6,
    0x00F4,
    0x00F6,
    0x00F2,
    0x00FB,
    0x00F9,
    0x00FF,
    0x00D6,
    0x00DC,
    0x00A2,
    0x00A3,
    0x00A5,
    0x20A7,
    0x0192,
    0x00E1,
    0x00ED,
    0x00F3,
    0x00FA,
    0x00F1,
    0x00D1,
    0x00AA,
    0x00BA,
    0x00BF,
    0x2310,
    0x00AC,
    0x00BD,
    0x00BC,
    0x00A1,
    0x00AB,
    0x00BB,
    0x2591,
    0x2592,
    0x2593,
    0x2502,
    0x2524,
    0x2561,
    0x2562,
    0x2556,
    0x2555,
    0x2563,
    0x2551,
    0x2557,
    0x255D,
    0x255C,
    0x255B,
    0x2510,
    0x2514,
    0x2534,
    0x252C,
    0x251C,
    0x2500,
    0x253C,
    0x255E,
    0x255F,
    0x255A,
    0x2554,
    0x2569,
    0x2566,
    0x2560,
    0x2550,
    0x256C,
    0x2567,
    0x2568,
    0x2564,
    0x2565,
    0x2559,
    0x2558,
    0x2552,
    0x2553,
    0x256B,
    0x256A,
    0x2518,
    0x250C,
    0x2588,
    0x2584,
    0x258C,
    0x2590,
    0x2580,
    0x03B1,
    0x00DF,
    0x0393,
    0x03C0,
    0x03A3,
    0x03C3,
    0x00B5,
    0x03C4,
    0x03A6,
    0x0398,
    0x03A9,
    0x03B4,
    0x221E,
    0x03C6,
    0x03B5,
    0x2229,
    0x2261,
    0x00B1,
    0x2265,
    0x2264,
    0x2320,
    0x2321,
    0x00F7,
    0x2248,
    0x00B0,
    0x2219,
    0x00B7,
    0x221A,
    0x207F,
    0x00B2,
    0x25A0,
    0x00A0,
};

std::uint8_t UnicodeToCp437(char32_t ch) {
  if (ch >= 32 && ch < 127) return static_cast<std::uint8_t>(ch);
  // Built on the first call and kept; the pairs sort by code point, then by code.
  static const auto reverse = [] {
    std::array<std::pair<char32_t, std::uint8_t>, 256> table{};
    for (int code = 0; code < 256; ++code)
      table[code] = {kCp437ToUnicode[code], static_cast<std::uint8_t>(code)};
    std::sort(table.begin(), table.end());
    return table;
  }();
  // 0 is the lowest possible code, so the search lands on the first pair with this code point, if
  // there is one: 0x00E9 finds 130.
  auto it = std::lower_bound(reverse.begin(), reverse.end(), std::make_pair(ch, std::uint8_t{0}));
  if (it != reverse.end() && it->first == ch && it->second != 0) return it->second;
  return '?';
}

// The table holds the plain letters but not the signs Unicode treats as equal to them, so those
// are replaced first: 0x2126 becomes 0x03A9 and gives 234.
std::uint8_t TypedToCp437(char32_t ch) {
  switch (ch) {
    case 0x2126:  // OHM SIGN
      ch = 0x03a9;
      break;
    case 0x212a:  // KELVIN SIGN
      ch = U'K';
      break;
    case 0x212b:  // ANGSTROM SIGN
      ch = 0x00c5;
      break;
    default:
      break;
  }
  if (ch == U'?') return '?';  // the one character UnicodeToCp437 gives for itself and for none
  const std::uint8_t code = UnicodeToCp437(ch);
  return code == '?' ? 0 : code;
}

// 'e' with mark 0x301 gives 130, the code whose table entry is 0x00E9. 0 can mean "no such letter"
// because no entry has that code.
std::uint8_t ComposedCp437(char32_t base, char32_t mark) {
  // The letters of code page 437 that have a canonical decomposition: each is one letter and
  // one mark.
  static constexpr struct {
    char base;
    char16_t mark;
    std::uint8_t code;
  } kComposed[] = {
      {'C', 0x327, 128}, {'u', 0x308, 129}, {'e', 0x301, 130}, {'a', 0x302, 131}, {'a', 0x308, 132},
      {'a', 0x300, 133}, {'a', 0x30a, 134}, {'c', 0x327, 135}, {'e', 0x302, 136}, {'e', 0x308, 137},
      {'e', 0x300, 138}, {'i', 0x308, 139}, {'i', 0x302, 140}, {'i', 0x300, 141}, {'A', 0x308, 142},
      {'A', 0x30a, 143}, {'E', 0x301, 144}, {'o', 0x302, 147}, {'o', 0x308, 148}, {'o', 0x300, 149},
      {'u', 0x302, 150}, {'u', 0x300, 151}, {'y', 0x308, 152}, {'O', 0x308, 153}, {'U', 0x308, 154},
      {'a', 0x301, 160}, {'i', 0x301, 161}, {'o', 0x301, 162}, {'u', 0x301, 163}, {'n', 0x303, 164},
      {'N', 0x303, 165},
  };
  for (const auto& entry : kComposed)
    if (static_cast<char32_t>(entry.base) == base && entry.mark == mark) return entry.code;
  return 0;
}

// The lead byte tells the length and each later byte carries six bits: 0x2551 becomes E2 95 91.
void AppendUtf8(char32_t ch, std::string& out) {
  if (ch < 0x80) {
    out.push_back(static_cast<char>(ch));
  } else if (ch < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (ch >> 6)));
    out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
  } else if (ch < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (ch >> 12)));
    out.push_back(static_cast<char>(0x80 | ((ch >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (ch >> 18)));
    out.push_back(static_cast<char>(0x80 | ((ch >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((ch >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
  }
}

std::string Cp437ToUtf8(std::string_view cp437) {
  std::string out;
  // The cast matters where char is signed: byte 0x82 would otherwise be a negative index. Byte 10
  // comes out as the picture 0x25D9, not as a line break.
  for (char c : cp437) AppendUtf8(kCp437ToUnicode[static_cast<std::uint8_t>(c)], out);
  return out;
}

std::string Utf8ToCp437(std::string_view utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    // The number of bytes that must follow the lead byte; -1 for a byte that cannot start a
    // character, such as a stray continuation byte.
    int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
    if (extra < 0 || i + extra >= utf8.size() + (extra == 0 ? 1 : 0)) {
      out.push_back('?');
      ++i;
      continue;
    }
    // Keeps the lead byte's payload: five, four or three bits for one, two or three following
    // bytes.
    char32_t u = extra == 0 ? b : (b & (0x3F >> extra));
    bool ok = true;
    for (int k = 1; k <= extra; ++k) {
      const auto c = static_cast<unsigned char>(utf8[i + k]);
      if ((c & 0xC0) != 0x80) ok = false;
      u = (u << 6) | (c & 0x3F);
    }
    // Only the lead byte is given up, so the byte that broke the sequence is read again as a
    // start: C3 41 becomes "?A".
    if (!ok) {
      out.push_back('?');
      ++i;
      continue;
    }
    // Values below 0x80 bypass the table search, which would turn a line break into '?'.
    out.push_back(u < 0x80 ? static_cast<char>(u) : static_cast<char>(UnicodeToCp437(u)));
    i += extra + 1;
  }
  return out;
}

}  // namespace partshare
