/*
 * Lays out the fixed help text as a list of rows and shows it in a scrolling window on top of a
 * full-width background window. The text is kept as a sparse table of row numbers and strings,
 * which is expanded into one string a row before anything is drawn. The viewer then opens the
 * background, prints the key hint below it, opens the framed window and hands the rows to the
 * scrolling call. Nothing is kept between calls.
 */
#include "help/help.h"

#include <utility>

#include "console/console.h"
#include "console/kit/window_kit.h"
#include "console/product.h"

namespace partshare {

// Row numbers in the table are positions in the result, so moving a paragraph means renumbering
// its entries; their order in the table does not matter.
std::vector<std::string> HelpLines() {
  // Every entry not listed is an empty row.
  static constexpr std::pair<int, const char*> kText[] = {
      {0, " "},
      {1, "                          HELP "},
      {7, " Scroll through HELP by..."},
      {8, "    1. Pressing PgUp, PgDn, HOME, or END."},
      {9, "    2. Placing mouse cursor before or after "},
      {10, "    scroll pointer AND clicking left mouse button."},
      {17, " This program was created to calculate profit shares"},
      {18, " (bonus payments) to members of Vorantiquellastrides"},
      {19, " based on earnings and expenses. Calculations can be"},
      {20, " made on a monthly, yearly or quarterly basis."},
      {22, " Please run Set-Up if this is the first time you are"},
      {23, " running the Program."},
      {24, " "},
      {25, " In Set-Up the number of Partners can be entered - a "},
      {26, " maximum of nine partners are allowed.  The Percent of"},
      {27, " practice expenses divided equally can also be entered."},
      {28, " The rest of the expenses are then divided by percent of"},
      {29, " payments among the partners."},
      {33, " The MAIN MENU selections can be made from the keyboard"},
      {34, " or by a mouse. "},
      {36, " Keyboard:"},
      {37, "  1. Move up or down arrows to highlight & press ENTER or"},
      {38, "  2. Press key corresponding to first letter of option"},
      {39, "     and press ENTER."},
      {41, " Mouse:"},
      {42, "  1. Position mouse cursor over option and press LEFT"},
      {43, "     Mouse button."},
      {46, " The YES - NO option Windows can also be selected by the"},
      {47, " Mouse or Keyboard. "},
      {50, " In entering the Doctors names I would suggest not using"},
      {51, " Dr. or M.D. with the name."},
      {54, " Use of dollar signs and commas are optional."},
      {55, " In entering the name of a month, caps are optional."},
      {56, " "},
      {58, " After entering expense figures you are asked for"},
      {59, " deductible expenses. These are expenses that should"},
      {60, " not be counted towards a partners expenses - such"},
      {61, " as distributions of profit shares(bonus payments)."},
      {65, " Two files are created by this program :"},
      {66, "               1. PARTDAT.DAT : Set-up Data"},
      {67, "               2. PARTEND.DAT : Results data"},
      {70, "                        CREDITS"},
      {73, " Written by the partshare team for group practices"},
      {74, " whose partners share their profits."},
      {75, " Comments and suggestions are always welcome: please"},
      {76, " pass them on to whoever looks after this program."},
  };
  // All 81 strings start empty, which is what makes the gaps blank: rows 2 to 6, for example, have
  // no entry and stay "".
  std::vector<std::string> lines(kHelpLineCount);
  // The index is not range-checked, so an entry must lie in 0 to kHelpLineCount - 1 (the highest
  // now is 76). If two entries shared a row, the later one would replace the earlier.
  for (const auto& [index, text] : kText) lines[static_cast<std::size_t>(index)] = text;
  return lines;
}

void ShowHelp(Console& console, WindowKit& kit) {
  const std::vector<std::string> lines = HelpLines();
  console.SetColour(1, 11);
  console.ClearScreen();
  int background = 7;
  kit.OpenWindow(1, 1, 80, 24, 0, 71, "", WindowSaveArea{}, background);
  // The line end on row 25 scrolls the background up by a row; it is painted again whole.
  console.PlaceCursor(25, 31);
  console.PrintText("Press ESC to exit.", true);
  kit.ClearWindow(background);
  int help = 8;
  // Columns 12 to 70 are 59 wide; less the two frame columns, that leaves the 57 characters a help
  // row may have.
  kit.OpenWindow(12, 4, 70, 21, 2, 18, kVersionedName, WindowSaveArea{}, help);
  int result = 0;
  // The bound passed is 81 - 1 = 80, so text placed in entry 80 would not be shown.
  kit.ScrollView(help, 0, 3, kHelpLineCount - 1, lines, result);
  // Closed in the reverse order of opening, the upper window first.
  kit.CloseWindow(help);
  kit.CloseWindow(background);
  console.ClearScreen();
}

}  // namespace partshare
