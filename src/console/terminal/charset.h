#pragma once
// The terminal's character set, as the locale names it, and the conversion of single
// characters between it and Unicode (code page 437 is reached through Unicode).
//
// Three kinds:
//   UTF-8      the locale's set is UTF-8.
//   unknown    the C or POSIX locale (also what a locale that is not installed falls back
//              to), which says nothing of the terminal. Current terminals send and show
//              UTF-8, so typed bytes that form valid UTF-8 are read as UTF-8 and every other
//              byte as the Latin-1 character of its value; characters are shown as UTF-8.
//   legacy     any other set (ISO-8859-1, KOI8-R, EUC-JP, ...), converted with iconv; what
//              it cannot hold has no encoding here.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace partshare {

class TerminalCharset {
 public:
  enum class Kind { kUtf8, kUnknown, kLegacy };

  // UTF-8.
  TerminalCharset() = default;
  // The set `codeset` names (nl_langinfo(CODESET)); `c_locale` for the C and POSIX locales.
  // A legacy set that iconv does not know is taken as unknown.
  static TerminalCharset ForLocale(std::string_view codeset, bool c_locale);
  // The set of the locale in force for LC_CTYPE.
  static TerminalCharset OfCurrentLocale();

  Kind kind() const { return kind_; }
  const std::string& name() const { return name_; }

  // The character whose bytes begin `bytes` (the first of them 128 or above): stores its
  // Unicode value in `ch` and returns the number of bytes it takes, or 0 when more bytes are
  // needed to tell (never when `timed_out`). Bytes that form no character give U+FFFD, taking
  // the bytes of the broken character.
  std::size_t Decode(std::string_view bytes, bool timed_out, char32_t& ch) const;

  // The bytes of Unicode character `ch` in this set; empty where the set has none.
  std::string Encode(char32_t ch) const;

 private:
  struct Converters;
  Kind kind_ = Kind::kUtf8;
  std::string name_ = "UTF-8";
  std::shared_ptr<Converters> converters_;  // legacy sets only
};

struct TerminalDescription;

// Fills in how `terminal` shows the code page 437 characters in `charset` (its `utf8`,
// `unshowable` and `encoded`), where `columns` gives the columns the locale shows a Unicode
// character in (wcwidth: -1 for one it cannot show). In the C locale letters go out as UTF-8
// and the frame pieces through the line-drawing set; in a legacy set what it holds goes out in
// it and the frame pieces it lacks through the line-drawing set.
void DescribeCharacters(const TerminalCharset& charset, const std::function<int(char32_t)>& columns,
                        TerminalDescription& terminal);

// The UTF-8 character at the front of `bytes`: the number of its bytes (its value in `ch`);
// 0 where `bytes` end before it does; minus the number of bytes before the one that breaks it
// (a stray continuation byte or an impossible lead byte: -1).
int Utf8CharacterAt(std::string_view bytes, char32_t& ch);

}  // namespace partshare
