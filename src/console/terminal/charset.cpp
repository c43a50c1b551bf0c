/*
 * Converts between a terminal's bytes and Unicode characters, and works out how code page 437
 * characters can be sent. ForLocale sorts the locale's character set into UTF-8, a legacy set that
 * iconv converts both ways, or an unknown one. Decode and Encode then choose their path by that
 * kind, and only the legacy path uses the iconv descriptors. DescribeCharacters uses Encode to
 * fill a terminal's table, so the charset has to be settled first.
 */
#include "console/terminal/charset.h"

#include <iconv.h>
#include <langinfo.h>

#include <array>
#include <cerrno>
#include <clocale>
#include <cstring>

#include "console/cp437.h"
#include "console/terminal/frame_renderer.h"

namespace partshare {

namespace {

constexpr char32_t kReplacement = 0xfffd;
// The longest character of any set iconv converts for a locale (GB18030 and UTF-8: 4).
constexpr std::size_t kLongestCharacter = 8;

// The box-drawing characters, shades and blocks (░ to ▀).
bool IsFramePiece(int code) { return code >= 0xb0 && code <= 0xdf; }

}  // namespace

// Both directions of a legacy set, through UTF-32LE: "UTF-32" alone would add a byte-order
// mark.
struct TerminalCharset::Converters {
  // -1 is what iconv_open returns on failure, so the destructor closes just the descriptors that
  // were opened, even when one of the two failed.
  iconv_t to_unicode = reinterpret_cast<iconv_t>(-1);
  iconv_t from_unicode = reinterpret_cast<iconv_t>(-1);
  ~Converters() {
    if (to_unicode != reinterpret_cast<iconv_t>(-1)) iconv_close(to_unicode);
    if (from_unicode != reinterpret_cast<iconv_t>(-1)) iconv_close(from_unicode);
  }
};

// Returns the character's length, 0 when more bytes are needed, or minus the number of bytes to
// skip when they can't be UTF-8. `ch` is set only for a positive result.
int Utf8CharacterAt(std::string_view bytes, char32_t& ch) {
  if (bytes.empty()) return 0;
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
  const std::uint8_t lead = byte(0);
  if (lead < 0x80) {
    ch = lead;
    return 1;
  }
  std::size_t length = 0;
  char32_t value = 0;
  // The second byte's range rules out overlong forms, surrogates and values past U+10FFFF.
  std::uint8_t low = 0x80, high = 0xbf;
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
    value = lead & 0x1f;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    value = lead & 0x0f;
    if (lead == 0xe0) low = 0xa0;
    if (lead == 0xed) high = 0x9f;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    value = lead & 0x07;
    if (lead == 0xf0) low = 0x90;
    if (lead == 0xf4) high = 0x8f;
  } else {
    return -1;
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (i >= bytes.size()) return 0;
    const std::uint8_t next = byte(i);
    // The byte that doesn't fit is not counted, since it may start the next character: e2 82 41
    // gives -2, and 41 is left to be read as "A".
    if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xbf)) return -static_cast<int>(i);
    value = (value << 6) | (next & 0x3f);
  }
  ch = value;
  return static_cast<int>(length);
}

TerminalCharset TerminalCharset::ForLocale(std::string_view codeset, bool c_locale) {
  TerminalCharset charset;
  if (codeset == "UTF-8" || codeset == "utf8") return charset;
  charset.name_ = std::string(codeset);
  charset.kind_ = Kind::kUnknown;
  // Name and kind are already set, so an early return from here on leaves an unknown set that
  // still has its name.
  if (c_locale || codeset.empty()) return charset;
  auto converters = std::make_shared<Converters>();
  converters->to_unicode = iconv_open("UTF-32LE", charset.name_.c_str());
  converters->from_unicode = iconv_open(charset.name_.c_str(), "UTF-32LE");
  if (converters->to_unicode == reinterpret_cast<iconv_t>(-1) ||
      converters->from_unicode == reinterpret_cast<iconv_t>(-1))
    return charset;
  charset.kind_ = Kind::kLegacy;
  charset.converters_ = std::move(converters);
  return charset;
}

TerminalCharset TerminalCharset::OfCurrentLocale() {
  // With a null second argument setlocale only asks. The program must have set its locale before,
  // or this finds "C".
  const char* locale = std::setlocale(LC_CTYPE, nullptr);
  const bool c_locale =
      locale == nullptr || std::strcmp(locale, "C") == 0 || std::strcmp(locale, "POSIX") == 0;
  return ForLocale(nl_langinfo(CODESET), c_locale);
}

// Returns how many bytes the character took, or 0 to wait for more. `timed_out` means the wait is
// over, so a cut-off character is settled with the bytes there are.
std::size_t TerminalCharset::Decode(std::string_view bytes, bool timed_out, char32_t& ch) const {
  if (bytes.empty()) return 0;
  switch (kind_) {
    case Kind::kUtf8: {
      const int length = Utf8CharacterAt(bytes, ch);
      if (length > 0) return static_cast<std::size_t>(length);
      if (length == 0 && !timed_out) return 0;
      ch = kReplacement;
      // A cut-off character covers all the bytes present, so together they become one replacement.
      return length < 0 ? static_cast<std::size_t>(-length) : bytes.size();
    }
    case Kind::kUnknown: {
      const int length = Utf8CharacterAt(bytes, ch);
      if (length > 0) return static_cast<std::size_t>(length);
      if (length == 0 && !timed_out) return 0;
      ch = static_cast<std::uint8_t>(bytes[0]);  // not UTF-8: the byte's Latin-1 character
      return 1;
    }
    case Kind::kLegacy:
      break;
  }
  // One character out: iconv stops with E2BIG after it, having taken its bytes.
  iconv_t cd = converters_->to_unicode;
  // Back to the initial shift state, so nothing of an earlier call affects this one.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  std::string_view input = bytes.substr(0, kLongestCharacter);
  std::array<char, 4> unit{};
  char* in = const_cast<char*>(input.data());
  std::size_t in_left = input.size();
  char* out = unit.data();
  std::size_t out_left = unit.size();
  const std::size_t result = iconv(cd, &in, &in_left, &out, &out_left);
  const int error = result == static_cast<std::size_t>(-1) ? errno : 0;
  const std::size_t taken = input.size() - in_left;
  // A full unit is a success even when iconv reports E2BIG for the bytes left over.
  if (out_left == 0 && taken > 0) {
    ch = static_cast<char32_t>(
        static_cast<std::uint8_t>(unit[0]) | static_cast<std::uint8_t>(unit[1]) << 8 |
        static_cast<std::uint8_t>(unit[2]) << 16 |
        static_cast<std::uint32_t>(static_cast<std::uint8_t>(unit[3])) << 24);
    return taken;
  }
  // EINVAL means the input ends inside a character. With 8 bytes in hand more would not help, so
  // it then counts as bad.
  if (error == EINVAL && !timed_out && input.size() < kLongestCharacter) return 0;  // cut off
  ch = kReplacement;
  return 1;
}

std::string TerminalCharset::Encode(char32_t ch) const {
  std::string out;
  switch (kind_) {
    case Kind::kUtf8:
    case Kind::kUnknown:
      AppendUtf8(ch, out);
      return out;
    case Kind::kLegacy:
      break;
  }
  iconv_t cd = converters_->from_unicode;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  // Lowest byte first, as UTF-32LE asks: U+00E9 becomes e9 00 00 00.
  std::array<char, 4> unit = {static_cast<char>(ch & 0xff), static_cast<char>((ch >> 8) & 0xff),
                              static_cast<char>((ch >> 16) & 0xff),
                              static_cast<char>((ch >> 24) & 0xff)};
  std::array<char, kLongestCharacter + 8> encoded{};
  char* in = unit.data();
  std::size_t in_left = unit.size();
  char* out_at = encoded.data();
  std::size_t out_left = encoded.size();
  if (iconv(cd, &in, &in_left, &out_at, &out_left) == static_cast<std::size_t>(-1)) return {};
  // A set with shift states returns to its initial one.
  if (iconv(cd, nullptr, nullptr, &out_at, &out_left) == static_cast<std::size_t>(-1)) return {};
  out.assign(encoded.data(), static_cast<std::size_t>(out_at - encoded.data()));
  return out;
}

void DescribeCharacters(const TerminalCharset& charset, const std::function<int(char32_t)>& columns,
                        TerminalDescription& terminal) {
  terminal.utf8 = charset.kind() == TerminalCharset::Kind::kUtf8;
  terminal.unshowable.reset();
  for (int code = 1; code < 256; ++code) {
    const char32_t unicode = kCp437ToUnicode[code];
    // Emptied first, so a code that gets no encoding below doesn't keep one from an earlier call.
    terminal.encoded[code].clear();
    switch (charset.kind()) {
      case TerminalCharset::Kind::kUtf8:
        // A character that isn't exactly one column wide would shift the rest of its row.
        terminal.unshowable[code] = columns(unicode) != 1;
        break;
      case TerminalCharset::Kind::kUnknown:
        if (!IsFramePiece(code)) terminal.encoded[code] = charset.Encode(unicode);
        break;
      case TerminalCharset::Kind::kLegacy:
        if (columns(unicode) == 1) terminal.encoded[code] = charset.Encode(unicode);
        break;
    }
  }
}

}  // namespace partshare
