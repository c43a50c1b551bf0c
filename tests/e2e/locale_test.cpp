// A name with letters outside ASCII typed under the locales an office meets: UTF-8, the C
// locale (LANG=C, or unset, or naming a locale that is not installed) and a legacy 8-bit
// locale. Each time the file holds the same code page 437 bytes and the screen shows the name
// as typed.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "program_screens.h"
#include "pty_terminal.h"

namespace partshare::e2e {
namespace {

constexpr std::string_view kNameUtf8 = "Müller-Groß é";
constexpr std::string_view kNameLatin1 = "M\xfcller-Gro\xdf \xe9";
// The settings file after the name was given to doctor 1 and saved.
constexpr std::string_view kSavedSettings =
    "2,100\r\n\"M\x81ller-Gro\xe1 \x82\"\r\n\"No Name\"\r\n";

// The output of a shell command, its standard output only.
std::string CommandOutput(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    pclose(pipe);
  }
  return out;
}

// A German locale in ISO-8859-1, made in a folder of its own: no root needed.
class Latin1Locale {
 public:
  Latin1Locale() {
    CommandOutput("localedef -i de_DE -f ISO-8859-1 '" + folder() + "/de_DE.ISO-8859-1' 2>&1");
  }
  std::string folder() const { return folder_.string(); }

 private:
  TemporaryFolder folder_{"partshare-locale"};
};

struct LocaleRun {
  const char* name;  // the test's name
  std::vector<std::pair<std::string, std::string>> environment;
  std::vector<std::string> unset;
  bool latin1 = false;  // LANG names the ISO-8859-1 locale made for the run
};

void PrintTo(const LocaleRun& run, std::ostream* out) { *out << run.name; }

// Doctor 1's name on the set-up screen, drawn since `from` bytes of output.
void ExpectTheNameShown(const PtyTerminal& t, const LocaleRun& run, std::size_t from,
                        const char* when) {
  if (run.latin1) {
    // libvterm reads UTF-8 only: the name is looked for in the bytes the terminal got.
    EXPECT_NE(t.Output().find(kNameLatin1, from), std::string::npos) << run.name << ", " << when;
    EXPECT_EQ(t.Output().find("\xc3", from), std::string::npos) << run.name << ": no UTF-8";
  } else {
    EXPECT_EQ(t.Text(11, 41, 13), kNameUtf8) << run.name << ", " << when << "\n" << t.Dump();
  }
}

// From the start into the set-up screen, the name typed as doctor 1's and saved with Yes, then
// the set-up screen again, read from the file. The frames may be drawn with the line-drawing
// set, so the screens are known by their words.
void TypeTheNameSaveAndReadIt(PtyTerminal& t, std::string_view typed, const LocaleRun& run) {
  const auto menu_shown = [&] { return t.ScreenContains("Set-Up Practice Parameters"); };
  const auto selection_asked = [&] { return t.Text(23, 29, 22) == "Type your selection : "; };
  ASSERT_TRUE(t.WaitFor([&] { return t.ScreenContains("199O"); }, 8)) << t.Dump();
  t.SendKey(VTERM_KEY_ENTER);
  ASSERT_TRUE(t.WaitFor(menu_shown) && t.Settle()) << t.Dump();
  t.SendText("S\r");
  ASSERT_TRUE(t.WaitFor(selection_asked)) << t.Dump();
  t.SendText("3\r");
  ASSERT_TRUE(t.WaitForText(11, 40, "? ")) << t.Dump();
  std::size_t from = t.Output().size();
  t.SendBytes(typed);
  t.SendText("\r");
  ASSERT_TRUE(t.WaitFor(selection_asked) && t.Settle()) << t.Dump();
  ExpectTheNameShown(t, run, from, "as typed");
  t.SendText("E\r");
  ASSERT_TRUE(t.WaitFor([&] { return t.ScreenContains("SAVE NEW SETTINGS?"); }) && t.Settle())
      << t.Dump();
  t.SendKey(VTERM_KEY_RIGHT);
  t.SendKey(VTERM_KEY_ENTER);
  ASSERT_TRUE(t.WaitFor(menu_shown) && t.Settle()) << t.Dump();
  from = t.Output().size();
  t.SendText("S\r");
  ASSERT_TRUE(t.WaitFor(selection_asked) && t.Settle()) << t.Dump();
  ExpectTheNameShown(t, run, from, "read back");
  t.SendText("E\r");
  ASSERT_TRUE(t.WaitFor([&] { return t.ScreenContains("SAVE NEW SETTINGS?"); }) && t.Settle())
      << t.Dump();
  t.SendKey(VTERM_KEY_ESCAPE);
  ASSERT_TRUE(t.WaitFor(menu_shown) && t.Settle()) << t.Dump();
}

class Locale : public ::testing::TestWithParam<LocaleRun> {};

TEST_P(Locale, ANameSurvivesTypingSavingAndReading) {
  const LocaleRun& run = GetParam();
  PtyOptions options;
  options.environment = run.environment;
  options.unset = run.unset;
  std::optional<Latin1Locale> latin1;
  if (run.latin1) {
    latin1.emplace();
    const std::string charmap = CommandOutput("env -i LOCPATH='" + latin1->folder() +
                                              "' LANG=de_DE.ISO-8859-1 locale charmap 2>/dev/null");
    ASSERT_EQ(charmap, "ISO-8859-1\n") << "localedef could not make the locale (package locales)";
    options.environment.emplace_back("LOCPATH", latin1->folder());
  }
  PtyTerminal t(options);
  TypeTheNameSaveAndReadIt(t, run.latin1 ? kNameLatin1 : kNameUtf8, run);
  EXPECT_EQ(ReadFile(std::filesystem::path(t.Directory()) / "partdat.dat"), kSavedSettings)
      << run.name;
  t.SendKey(VTERM_KEY_ESCAPE);
  EXPECT_EQ(t.WaitExit(), ExitedWith(0)) << run.name;
}

const LocaleRun kRuns[] = {
    {"C_UTF_8", {{"LANG", "C.UTF-8"}}, {}},
    {"LANG_C", {{"LANG", "C"}}, {}},
    {"no_LANG", {}, {"LANG"}},
    {"a_UTF_8_locale_not_installed", {{"LANG", "xx_XX.UTF-8"}}, {}},
    {"de_DE_ISO_8859_1", {{"LANG", "de_DE.ISO-8859-1"}}, {}, true},
};
INSTANTIATE_TEST_SUITE_P(Program, Locale, ::testing::ValuesIn(kRuns),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace partshare::e2e
