#include "console/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace partshare {
namespace {

InputEvent Ch(std::uint8_t ch) { return InputEvent::Key({ch, 0}); }
InputEvent Sc(std::uint8_t scan) { return InputEvent::Key({0, scan}); }
// A typed character that code page 437 has no code for.
InputEvent Unheld() { return Sc(scan::kUnheldCharacter); }
InputEvent Mouse(MouseEvent::Action action, int row, int column, int button = 1) {
  return InputEvent::Mouse({row, column, action, button});
}

std::string Printable(std::string_view bytes) {
  std::string text;
  for (char byte : bytes) {
    const auto value = static_cast<unsigned char>(byte);
    if (value == 0x1b)
      text += "\\e";
    else if (value < 0x20 || value >= 0x7f)
      text += "\\x" + std::to_string(value);
    else
      text += byte;
  }
  return text;
}

std::string DescribeOne(const InputEvent& event) {
  switch (event.kind) {
    case InputEvent::Kind::kKey:
      if (event.key.ch == 0) return "scan" + std::to_string(event.key.scan);
      return "ch" + std::to_string(event.key.ch);
    case InputEvent::Kind::kMouse:
      return "mouse" + std::to_string(static_cast<int>(event.mouse.action)) + "@" +
             std::to_string(event.mouse.row) + "," + std::to_string(event.mouse.column) + "b" +
             std::to_string(event.mouse.button);
    case InputEvent::Kind::kSignal:
      return "signal" + std::to_string(event.signal);
    case InputEvent::Kind::kPaste:
      return "paste<" + Printable(event.text) + ">";
    case InputEvent::Kind::kReport:
      return "report<" + Printable(event.text) + ">";
  }
  return "?";
}

std::string Describe(const std::vector<InputEvent>& events) {
  std::string text;
  for (const InputEvent& event : events) text += DescribeOne(event) + " ";
  return text;
}

// All bytes in one read, then enough time for anything waiting to time out.
std::vector<InputEvent> DecodeAll(KeyDecoder& decoder, std::string_view bytes) {
  std::vector<InputEvent> events;
  decoder.Feed(bytes, 0.0, events);
  decoder.TimePassed(1.0, events);
  return events;
}

struct Case {
  std::string_view bytes;
  std::vector<InputEvent> expected;
};

void CheckTable(const std::vector<Case>& cases, const TerminalCharset& charset = {}) {
  for (const Case& c : cases) {
    KeyDecoder decoder(kDefaultEscDelay, charset);
    EXPECT_EQ(Describe(DecodeAll(decoder, c.bytes)), Describe(c.expected))
        << "bytes: " << Printable(c.bytes);
  }
}

using namespace std::string_view_literals;

TEST(KeyDecoder, CharactersAndControlKeys) {
  CheckTable({
      {"a", {Ch('a')}},
      {"Az 9~", {Ch('A'), Ch('z'), Ch(' '), Ch('9'), Ch('~')}},
      {"\r", {Ch(13)}},
      {"\n", {Ch(13)}},
      {"\t", {Ch(9)}},
      {"\x7f", {Ch(8)}},
      {"\x08", {Ch(8)}},
      {"\x03", {Ch(3)}},
      {"\x01", {Ch(1)}},
      {"\x00"sv, {Sc(3)}},  // Ctrl+@: never a bare 0, which would start an extended key
      // UTF-8 into code page 437.
      {"\xc3\xa9", {Ch(0x82)}},      // é
      {"\xc2\xa3", {Ch(0x9c)}},      // £
      {"\xe2\x94\x80", {Ch(0xc4)}},  // ─
      {"?", {Ch('?')}},
      {"\xe2\x82\xac", {Unheld()}},  // € has no code
      {"\xc5\x82", {Unheld()}},      // nor has ł
      {"\xe4\xb8\xad", {Unheld()}},  // nor a CJK character
      {"\xe2\x99\xaa", {Unheld()}},  // ♪ is code 13, which would be Enter
      {"\xe2\x97\x98", {Unheld()}},  // ◘ is code 8, which would be Backspace
      {"\xe2\x84\xa6", {Ch(0xea)}},  // the ohm sign is Ω
      // A letter and a combining mark: composed where code page 437 holds the result.
      {"u\xcc\x88", {Ch(0x81)}},  // ü
      {"Mu\xcc\x88ller", {Ch('M'), Ch(0x81), Ch('l'), Ch('l'), Ch('e'), Ch('r')}},
      {"e\xcc\x81N\xcc\x83", {Ch(0x82), Ch(0xa5)}},  // é Ñ
      {"q\xcc\x88", {Ch('q'), Unheld()}},            // q̈ composes to nothing
      {"\xc3\xbc\xcc\x81", {Ch(0x81), Unheld()}},    // ü and an acute: ǘ is not held
      {"\xcc\x88", {Unheld()}},                      // a mark alone
      {"u\xcc", {Ch('u'), Unheld()}},                // a mark cut off, then timed out
      // Malformed UTF-8: one character with no code for each broken character, the breaking
      // byte afresh.
      {"\xff", {Unheld()}},
      {"\x80", {Unheld()}},
      {"\xc3(", {Unheld(), Ch('(')}},
      {"\xc3", {Unheld()}},                              // cut off, then timed out
      {"\xe0\x80\x80", {Unheld(), Unheld(), Unheld()}},  // overlong
      {"\xed\xa0\x80", {Unheld(), Unheld(), Unheld()}},  // a surrogate
      {"\xe2\x94", {Unheld()}},
  });
}

TEST(KeyDecoder, TheLocalesCharacterSet) {
  const TerminalCharset latin1 = TerminalCharset::ForLocale("ISO-8859-1", false);
  ASSERT_EQ(latin1.kind(), TerminalCharset::Kind::kLegacy);
  CheckTable({{"\xe9", {Ch(0x82)}}, {"\xa3", {Ch(0x9c)}}, {"\x85", {Unheld()}}, {"x", {Ch('x')}}},
             latin1);
  CheckTable({{"M\xfcller", {Ch('M'), Ch(0x81), Ch('l'), Ch('l'), Ch('e'), Ch('r')}}}, latin1);
  // KOI8-R: its letters where code page 437 has them; the rest have no code.
  const TerminalCharset koi8 = TerminalCharset::ForLocale("KOI8-R", false);
  CheckTable({{"\x9c\xc1", {Ch(0xf8), Unheld()}}}, koi8);  // ° and а
  // A multibyte set: EUC-JP's two-byte "é" (0xAB 0xB1), its trail byte arriving later, and a
  // lead byte that nothing follows.
  const TerminalCharset euc = TerminalCharset::ForLocale("EUC-JP", false);
  ASSERT_EQ(euc.kind(), TerminalCharset::Kind::kLegacy);
  CheckTable(
      {{"\x8f\xab\xb1x", {Ch(0x82), Ch('x')}}, {"\xa4\xa2", {Unheld()}}, {"\xa4", {Unheld()}}},
      euc);
  KeyDecoder split(kDefaultEscDelay, euc);
  std::vector<InputEvent> events;
  split.Feed("\x8f\xab", 0.0, events);
  EXPECT_TRUE(events.empty()) << "the rest of the character is awaited";
  split.Feed("\xb1", 0.01, events);
  EXPECT_EQ(Describe(events), Describe({Ch(0x82)}));

  // The C locale says nothing of the terminal: valid UTF-8 is read as UTF-8, every other byte
  // as its Latin-1 character, as a terminal of either kind sends them.
  const TerminalCharset c_locale = TerminalCharset::ForLocale("ANSI_X3.4-1968", true);
  ASSERT_EQ(c_locale.kind(), TerminalCharset::Kind::kUnknown);
  CheckTable(
      {
          {"M\xc3\xbcller-Gro\xc3\x9f \xc3\xa9",
           {Ch('M'), Ch(0x81), Ch('l'), Ch('l'), Ch('e'), Ch('r'), Ch('-'), Ch('G'), Ch('r'),
            Ch('o'), Ch(0xe1), Ch(' '), Ch(0x82)}},
          {"M\xfcller", {Ch('M'), Ch(0x81), Ch('l'), Ch('l'), Ch('e'), Ch('r')}},
          {"\xe9t\xe9", {Ch(0x82), Ch('t'), Ch(0x82)}},
          {"\xc3(", {Unheld(), Ch('(')}},  // Ã has no code
          {"\xc3", {Unheld()}},            // a lone lead byte, timed out: Latin-1 too
          {"\xe2\x82\xac", {Unheld()}},    // € has no code
          {"u\xcc\x88", {Ch(0x81)}},
      },
      c_locale);
}

TEST(KeyDecoder, CursorAndEditingKeys) {
  CheckTable({
      {"\x1b[A", {Sc(scan::kUp)}},
      {"\x1bOA", {Sc(scan::kUp)}},
      {"\x1b[B", {Sc(scan::kDown)}},
      {"\x1bOB", {Sc(scan::kDown)}},
      {"\x1b[C", {Sc(scan::kRight)}},
      {"\x1bOC", {Sc(scan::kRight)}},
      {"\x1b[D", {Sc(scan::kLeft)}},
      {"\x1bOD", {Sc(scan::kLeft)}},
      {"\x1b[H", {Sc(scan::kHome)}},
      {"\x1bOH", {Sc(scan::kHome)}},
      {"\x1b[1~", {Sc(scan::kHome)}},
      {"\x1b[7~", {Sc(scan::kHome)}},
      {"\x1b[F", {Sc(scan::kEnd)}},
      {"\x1bOF", {Sc(scan::kEnd)}},
      {"\x1b[4~", {Sc(scan::kEnd)}},
      {"\x1b[8~", {Sc(scan::kEnd)}},
      {"\x1b[5~", {Sc(scan::kPageUp)}},
      {"\x1b[6~", {Sc(scan::kPageDown)}},
      {"\x1b[2~", {Sc(scan::kInsert)}},
      {"\x1b[3~", {Sc(scan::kDelete)}},
      {"\x1b[Z", {Sc(scan::kShiftTab)}},
      {"\x1bOM", {Ch(13)}},
      {"\x1bOk", {Ch('+')}},
      {"\x1bOp", {Ch('0')}},
      {"\x1b[1;2A", {Sc(scan::kUp)}},    // Shift: the key itself
      {"\x1b[1;3D", {Sc(scan::kLeft)}},  // Alt: the key itself
      {"\x1b[d", {Sc(scan::kLeft)}},     // rxvt Shift+Left
      {"\x1b[7$", {Sc(scan::kHome)}},    // rxvt Shift+Home
      {"\x1b[1;5A", {Sc(scan::kUp)}},    // Ctrl+Up has no code of its own
      {"\x1b\x1b[A", {Sc(scan::kUp)}},   // rxvt Alt+Up
      {"\x1b[3;5~", {Sc(scan::kDelete)}},
  });
}

TEST(KeyDecoder, FunctionKeys) {
  CheckTable({
      {"\x1bOP", {Sc(scan::kF1)}},
      {"\x1b[11~", {Sc(scan::kF1)}},
      {"\x1b[[A", {Sc(scan::kF1)}},
      {"\x1b[1;2P", {Sc(scan::kF1)}},
      {"\x1bOQ", {Sc(scan::kF1 + 1)}},
      {"\x1bOS", {Sc(scan::kF1 + 3)}},
      {"\x1b[[E", {Sc(scan::kF1 + 4)}},
      {"\x1b[15~", {Sc(scan::kF1 + 4)}},
      {"\x1b[17~", {Sc(scan::kF1 + 5)}},
      {"\x1b[21~", {Sc(scan::kF1 + 9)}},
      {"\x1b[23~", {Sc(scan::kF11)}},
      {"\x1b[24~", {Sc(scan::kF12)}},
      {"\x1b[24;5~", {Sc(scan::kF12)}},
  });
}

TEST(KeyDecoder, CtrlKeysInXtermAndRxvtForms) {
  CheckTable({
      {"\x1b[1;5D", {Sc(scan::kCtrlLeft)}},
      {"\x1bOd", {Sc(scan::kCtrlLeft)}},
      {"\x1b[5D", {Sc(scan::kCtrlLeft)}},
      {"\x1b[1;6D", {Sc(scan::kCtrlLeft)}},
      {"\x1bO5D", {Sc(scan::kCtrlLeft)}},
      {"\x1b[1;5C", {Sc(scan::kCtrlRight)}},
      {"\x1bOc", {Sc(scan::kCtrlRight)}},
      {"\x1b[1;5F", {Sc(scan::kCtrlEnd)}},
      {"\x1b[4;5~", {Sc(scan::kCtrlEnd)}},
      {"\x1b[8^", {Sc(scan::kCtrlEnd)}},
      {"\x1b[8@", {Sc(scan::kCtrlEnd)}},
      {"\x1b[1;5H", {Sc(scan::kCtrlHome)}},
      {"\x1b[7^", {Sc(scan::kCtrlHome)}},
      {"\x1b[5;5~", {Sc(scan::kCtrlPageUp)}},
      {"\x1b[5^", {Sc(scan::kCtrlPageUp)}},
      {"\x1b[6;5~", {Sc(scan::kCtrlPageDown)}},
      {"\x1b[6^", {Sc(scan::kCtrlPageDown)}},
  });
}

TEST(KeyDecoder, AltAndUnknownSequencesLeaveNoStrayCharacters) {
  CheckTable({
      {"\x1bx", {Sc(45)}},  // Alt+X as on the PC keyboard
      {"\x1bQ", {Sc(16)}},
      {"\x1b"
       "1",
       {}},
      {"\x1b\x7f", {Ch(8)}},  // Alt+Backspace: Backspace, not Esc
      {"\x1b[200~", {}},
      {"\x1b[?1;2c", {}},
      {"\x1b[I", {}},
      {"\x1b[E", {}},
      {"\x1b[1;5X", {}},
      {"\x1b[1 q", {}},
      {"\x1bOz", {}},
      {"\x1b[12\x01", {Ch(1)}},           // broken off: the sequence is dropped, the byte kept
      {"\x1b[[\x1b[A", {Sc(scan::kUp)}},  // a Linux console F key broken off the same way
      {"\x1b[1;", {}},                    // cut off, then timed out
      {"\x1b[", {}},
      {"a\x1b[Bb", {Ch('a'), Sc(scan::kDown), Ch('b')}},
      {"\x1b[A\x1bOA\x1b[A", {Sc(scan::kUp), Sc(scan::kUp), Sc(scan::kUp)}},
  });
  // An endless sequence is dropped without waiting for its end.
  KeyDecoder decoder;
  std::vector<InputEvent> events;
  decoder.Feed("\x1b[" + std::string(100, '1'), 0.0, events);
  EXPECT_FALSE(decoder.Deadline().has_value());
  decoder.Feed("x", 0.001, events);
  EXPECT_EQ(Describe(events), Describe({Ch('x')}));
}

InputEvent Paste(std::string_view text) { return InputEvent::Paste(std::string(text)); }
InputEvent Report(std::string_view text) { return InputEvent::Report(std::string(text)); }

TEST(KeyDecoder, PastesAreTextNeverKeys) {
  CheckTable({
      {"\x1b[200~abc\x1b[201~", {Paste("abc")}},
      {"x\x1b[200~[A\x1b[201~y", {Ch('x'), Paste("[A"), Ch('y')}},
      // Each line end one "\n"; a tab stays; Esc, Ctrl+C and the like are dropped.
      {"\x1b[200~a\r\nb\rc\nd\x1b[201~", {Paste("a\nb\nc\nd")}},
      {"\x1b[200~a\tb\x1b\x03\x7f\x1b[Ac\x1b[201~", {Paste("a\tb[Ac")}},
      // Characters as typed ones: those with no code as 0, a letter and its mark composed.
      {"\x1b[200~\xc3\xa9\xe2\x82\xac\xe2\x99\xaa?\x1b[201~", {Paste("\x82\0\0?"sv)}},
      {"\x1b[200~u\xcc\x88q\xcc\x88\x1b[201~", {Paste("\x81q\0"sv)}},
      {"\x1b[200~\x1b[201~", {}},
      // An end marker that never comes: the paste ends after a second with what it had.
      {"\x1b[200~x", {Paste("x")}},
  });
  CheckTable({{"\x1b[200~\xe9\r\n\x1b[201~", {Paste("\x82\n")}}},
             TerminalCharset::ForLocale("ISO-8859-1", false));
  CheckTable({{"\x1b[200~\xc3\xa9\xe9\x1b[201~", {Paste("\x82\x82")}}},
             TerminalCharset::ForLocale("ANSI_X3.4-1968", true));
}

TEST(KeyDecoder, PasteSplitAcrossReads) {
  KeyDecoder decoder;
  std::vector<InputEvent> events;
  decoder.Feed("\x1b[20", 0.0, events);
  decoder.Feed("0~ab\x1b[2", 0.01, events);
  EXPECT_TRUE(events.empty());
  ASSERT_TRUE(decoder.Deadline().has_value());
  EXPECT_DOUBLE_EQ(*decoder.Deadline(), 0.01 + kPasteTimeout) << "no Esc delay inside a paste";
  decoder.TimePassed(0.5, events);
  decoder.Feed("01~c", 0.6, events);
  decoder.TimePassed(2.0, events);
  EXPECT_EQ(Describe(events), Describe({Paste("ab"), Ch('c')}));
}

TEST(KeyDecoder, TerminalReports) {
  CheckTable({
      {"\x1b[8;24;80t", {Report("8;24;80t")}},
      {"\x1bP1$r2 q\x1b\\", {Report("1$r2 q")}},
      {"\x1bP0$r\x1b\\x", {Report("0$r"), Ch('x')}},
      {"\x1bP1$r2 q", {}},  // no terminator: dropped
      // Esc and P otherwise is Alt+P, as typed.
      {"\x1bP", {Sc(25)}},
      {"\x1bPx", {Sc(25), Ch('x')}},
      {"\x1bP1x", {Sc(25), Ch('1'), Ch('x')}},
  });
}

TEST(KeyDecoder, ReportContents) {
  using Size = std::optional<std::pair<int, int>>;
  const std::pair<std::string_view, Size> sizes[] = {
      {"8;24;80t", std::pair(24, 80)},
      {"8;25;132t", std::pair(25, 132)},
      {"8;0;80t", {}},
      {"4;480;640t", {}},
      {"8;24t", {}},
      {"1$r2 q", {}},
  };
  for (const auto& [report, size] : sizes) EXPECT_EQ(WindowSizeOfReport(report), size) << report;
  const std::pair<std::string_view, std::optional<int>> styles[] = {
      {"1$r2 q", 2}, {"1$r0 q", 0}, {"1$r q", {}}, {"0$r", {}}, {"1$r7 q", {}}, {"1$r2m", {}},
  };
  for (const auto& [report, style] : styles)
    EXPECT_EQ(CursorStyleOfReport(report), style) << report;
}

TEST(KeyDecoder, MouseReports) {
  using A = MouseEvent::Action;
  CheckTable({
      {"\x1b[<0;12;3M", {Mouse(A::kPress, 3, 12)}},
      {"\x1b[<0;12;3m", {Mouse(A::kRelease, 3, 12)}},
      {"\x1b[<1;1;1M", {Mouse(A::kPress, 1, 1, 2)}},
      {"\x1b[<2;80;25M", {Mouse(A::kPress, 25, 80, 3)}},
      {"\x1b[<64;5;6M", {Mouse(A::kWheelUp, 6, 5, 0)}},
      {"\x1b[<65;5;6M", {Mouse(A::kWheelDown, 6, 5, 0)}},
      {"\x1b[<16;5;6M", {Mouse(A::kPress, 6, 5)}},  // with Ctrl
      {"\x1b[<32;5;6M", {}},                        // motion
      {"\x1b[<0;81;3M", {}},                        // beyond the 80x25 screen
      {"\x1b[<0;3;26m", {}},
      {"\x1b[<0;3M", {}},
      {"\x1b[M !\"", {Mouse(A::kPress, 2, 1)}},  // the X10 form
      {"\x1b[M#!\"", {Mouse(A::kRelease, 2, 1)}},
      {"\x1b[<0;2;2M\x1b[<0;2;2mx", {Mouse(A::kPress, 2, 2), Mouse(A::kRelease, 2, 2), Ch('x')}},
  });
}

TEST(KeyDecoder, TerminalDescriptionAddsAndOverridesSequences) {
  KeyDecoder decoder;
  decoder.AddSequence("\x1b#1", {0, scan::kF1 + 4});
  decoder.AddSequence("\x1bOP", {0, scan::kF12});
  decoder.AddSequence("x", {0, scan::kUp});     // not an escape sequence: ignored
  decoder.AddSequence("\x1b", {0, scan::kUp});  // Esc alone: ignored
  EXPECT_EQ(Describe(DecodeAll(decoder, "\x1b#1")), Describe({Sc(scan::kF1 + 4)}));
  EXPECT_EQ(Describe(DecodeAll(decoder, "\x1bOP")), Describe({Sc(scan::kF12)}));
  EXPECT_EQ(Describe(DecodeAll(decoder, "x")), Describe({Ch('x')}));

  // A sequence of the description split across reads waits for its end.
  std::vector<InputEvent> events;
  decoder.Feed("\x1b#", 0.0, events);
  EXPECT_TRUE(events.empty());
  decoder.Feed("1", 0.01, events);
  EXPECT_EQ(Describe(events), Describe({Sc(scan::kF1 + 4)}));
}

TEST(KeyDecoder, LoneEscWaitsForTheEscDelay) {
  KeyDecoder decoder(0.025);
  std::vector<InputEvent> events;
  decoder.Feed("\x1b", 10.0, events);
  EXPECT_TRUE(events.empty());
  ASSERT_TRUE(decoder.Deadline().has_value());
  EXPECT_DOUBLE_EQ(*decoder.Deadline(), 10.025);
  decoder.TimePassed(10.024, events);
  EXPECT_TRUE(events.empty()) << "before the delay an Esc may still begin a sequence";
  decoder.TimePassed(10.025, events);
  EXPECT_EQ(Describe(events), Describe({Ch(27)}));
  EXPECT_FALSE(decoder.Deadline().has_value());
}

TEST(KeyDecoder, SequenceSplitAcrossReads) {
  struct Split {
    std::vector<std::pair<std::string_view, double>> reads;  // bytes and time of each read
    std::vector<InputEvent> expected;
  } cases[] = {
      {{{"\x1b", 0.0}, {"[A", 0.010}}, {Sc(scan::kUp)}},
      {{{"\x1b[1;", 0.0}, {"5D", 0.020}}, {Sc(scan::kCtrlLeft)}},
      {{{"\x1b[", 0.0}, {"1", 0.020}, {";5", 0.040}, {"C", 0.060}}, {Sc(scan::kCtrlRight)}},
      {{{"\x1b[<0;1", 0.0}, {"2;3M", 0.010}}, {Mouse(MouseEvent::Action::kPress, 3, 12)}},
      {{{"\xc3", 0.0}, {"\xa9", 0.010}}, {Ch(0x82)}},
      // Past the delay the Esc was a key of its own, and what follows is typed text.
      {{{"\x1b", 0.0}, {"[A", 0.100}}, {Ch(27), Ch('['), Ch('A')}},
      {{{"\x1b", 0.0}, {"\x1b", 0.100}}, {Ch(27), Ch(27)}},
      {{{"\x1b\x1b", 0.0}}, {Ch(27), Ch(27)}},
      {{{"\x1b", 0.0}, {"x", 0.010}}, {Sc(45)}},
  };
  for (const Split& c : cases) {
    KeyDecoder decoder(0.025);
    std::vector<InputEvent> events;
    std::string all;
    for (const auto& [bytes, time] : c.reads) {
      decoder.Feed(bytes, time, events);
      all += Printable(bytes) + "@" + std::to_string(time) + " ";
    }
    decoder.TimePassed(c.reads.back().second + 1.0, events);
    EXPECT_EQ(Describe(events), Describe(c.expected)) << "reads: " << all;
  }
}

TEST(KeyDecoder, EscDelayFromTheEnvironment) {
  struct {
    const char* value;
    double seconds;
  } cases[] = {
      {nullptr, 0.025}, {"100", 0.1},   {"0", 0.0},       {"", 0.025},     {"abc", 0.025},
      {"-5", 0.025},    {"10x", 0.025}, {"20000", 0.025}, {"10000", 10.0},
  };
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(EscDelayFromEnvironment(c.value), c.seconds)
        << (c.value ? c.value : "(unset)");
}

}  // namespace
}  // namespace partshare
