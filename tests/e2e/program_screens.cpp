/*
 * Drives a run of the program by keys and recognises its screens by their text and cell colours.
 * The Reach steps chain: each one waits for a known screen, lets the output settle, and only then
 * may the next key go out. Steps that wait return false as soon as one wait fails, so callers can
 * stop there and dump the screen.
 */
#include "program_screens.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace partshare::e2e {

std::vector<std::pair<std::string, std::string>> WithShim(
    std::vector<std::pair<std::string, std::string>> settings) {
  settings.emplace_back("LD_PRELOAD", PARTSHARE_IO_SHIM);
  // Under AddressSanitizer, whose library would otherwise have to come first.
  const char* asan = std::getenv("ASAN_OPTIONS");
  // Options already set are kept in front: "a=1" becomes "a=1:verify_asan_link_order=0".
  settings.emplace_back("ASAN_OPTIONS", std::string(asan ? asan : "") + (asan ? ":" : "") +
                                            "verify_asan_link_order=0");
  return settings;
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::filesystem::path& path, std::string_view bytes) {
  // The temporary stream is closed at the end of this statement, so the bytes can be read on
  // return; earlier content is replaced.
  std::ofstream(path, std::ios::binary) << bytes;
}

bool MenuShown(const PtyTerminal& t) {
  if (t.Text(kMenuTopRow, kMenuLeftColumn, 39) != kMenuTopBorder) return false;
  if (t.Text(kMenuTopRow + 10, kMenuLeftColumn, 39) != kMenuBottomBorder) return false;
  for (int item = 1; item <= 9; ++item)
    if (t.Text(ItemRow(item), kItemColumn, kItemWidth) != kMenuItems[item - 1]) return false;
  // The text alone is not enough: exactly one item must also be highlighted.
  return HighlightedItem(t) != 0;
}

int HighlightedItem(const PtyTerminal& t) {
  int highlighted = 0;
  for (int item = 1; item <= 9; ++item) {
    std::string colours = t.Colours(ItemRow(item), kItemColumn, kItemColumn + kItemWidth - 1);
    // A second item in 0/7 fails this test and the next, so two highlights give 0.
    if (colours == "0/7" && highlighted == 0)
      highlighted = item;
    else if (colours != "7/4")
      return 0;
  }
  return highlighted;
}

bool TitleBoxShown(const PtyTerminal& t) {
  return t.Text(8, 30, 19) == kTitleName && t.Colours(17, 27, 56) == "0/0" &&
         t.Colours(25, 1, 80) == "1/3";
}

bool ReachTitle(PtyTerminal& t) {
  return t.WaitFor([&] { return TitleBoxShown(t); }) && t.Settle();
}

bool ReachMenu(PtyTerminal& t, VTermKey key) {
  // The melody alone takes 2.72 s before the rest of the title is drawn.
  if (!t.WaitForText(14, 38, kTitleYear, 8)) return false;
  t.SendKey(key);
  return t.WaitFor([&] { return MenuShown(t); }) && t.Settle();
}

bool ReachMonthPrompt(PtyTerminal& t) {
  return ChooseItem(t, 2) && t.WaitForText(7, 1, kMonthPrompt) && t.Settle();
}

bool ChooseItem(PtyTerminal& t, int item) {
  // Item 5 takes four Downs, which is right only when item 1 is highlighted at the start.
  for (int k = 1; k < item; ++k) t.SendKey(VTERM_KEY_DOWN);
  if (!t.WaitFor([&] { return HighlightedItem(t) == item; })) return false;
  t.SendKey(VTERM_KEY_ENTER);
  return true;
}

PtyOptions PrinterSetting(const std::string& setting) {
  PtyOptions options;
  options.environment = {{"PARTSHARE_PRINTER", setting}};
  return options;
}

bool RedisplayToThePrintQuestion(PtyTerminal& t) {
  if (!ChooseItem(t, 5)) return false;
  if (!t.WaitForText(23, 60, "PRESS ANY KEY ...") || !t.Settle()) return false;
  t.SendText(" ");
  return t.WaitForText(9, 28, kPrintQuestion) && t.Settle();
}

void AnswerYes(PtyTerminal& t) {
  // Nothing is waited for, so the question must already be up.
  t.SendKey(VTERM_KEY_RIGHT);
  t.SendKey(VTERM_KEY_ENTER);
}

}  // namespace partshare::e2e
