#include "program_screens.h"

namespace partshare::e2e {

bool MenuShown(const PtyTerminal& t) {
  if (t.Text(kMenuTopRow, kMenuLeftColumn, 39) != kMenuTopBorder) return false;
  if (t.Text(kMenuTopRow + 10, kMenuLeftColumn, 39) != kMenuBottomBorder) return false;
  for (int item = 1; item <= 9; ++item)
    if (t.Text(ItemRow(item), kItemColumn, kItemWidth) != kMenuItems[item - 1]) return false;
  return HighlightedItem(t) != 0;
}

int HighlightedItem(const PtyTerminal& t) {
  for (int item = 1; item <= 9; ++item)
    if (t.Colours(ItemRow(item), kItemColumn, kItemColumn + kItemWidth - 1) == "0/7") return item;
  return 0;
}

bool ReachTitle(PtyTerminal& t) { return t.WaitForText(8, 30, kTitleName); }

bool ReachMenu(PtyTerminal& t, VTermKey key) {
  // The melody alone takes 2.72 s before the rest of the title is drawn.
  if (!t.WaitForText(14, 38, kTitleYear, 8)) return false;
  t.SendKey(key);
  return t.WaitFor([&] { return MenuShown(t); });
}

bool ReachMonthPrompt(PtyTerminal& t) {
  t.SendKey(VTERM_KEY_DOWN);
  if (!t.WaitFor([&] { return HighlightedItem(t) == 2; })) return false;
  t.SendKey(VTERM_KEY_ENTER);
  return t.WaitForText(7, 1, kMonthPrompt);
}

}  // namespace partshare::e2e
