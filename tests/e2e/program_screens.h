#pragma once
// What the program shows from its start to the main menu, as the end-to-end tests look for it,
// and the steps that get a run there.
#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pty_terminal.h"
#include "support/scratch_folder.h"

namespace partshare::e2e {

// The main menu: a double frame over rows 7 to 17 and columns 21 to 59, the title in the top
// border from column 27 to 53, the item lines in rows 8 to 16 from column 22.
inline constexpr std::string_view kMenuTopBorder = "╔═════╡ Vorantiquellastride 1.0 ╞═════╗";
inline constexpr std::string_view kMenuBottomBorder = "╚═════════════════════════════════════╝";
inline constexpr std::array<std::string_view, 9> kMenuItems = {
    "             MAIN MENU             ", "    Monthly Calculation            ",
    "    Quarterly Calculation          ", "    Yearly Calculation             ",
    "    Redisplay Last Calculation     ", "    Set-Up Practice Parameters     ",
    "    HELP & Program Information     ", "    Exit                           ",
    "                                   ",
};
inline constexpr int kMenuTopRow = 7;
inline constexpr int kMenuLeftColumn = 21;
inline constexpr int kItemColumn = 22;
inline constexpr int kItemWidth = 35;
inline int ItemRow(int item) { return kMenuTopRow + item; }

// The title screen's texts and where they stand.
inline constexpr std::string_view kTitleName = "VORANTIQUELLASTRIDE";  // row 8, column 30
inline constexpr std::string_view kTitleYear = "199O";                 // row 14, column 38

// The month prompt of the monthly calculation, at row 7 from column 1.
inline constexpr std::string_view kMonthPrompt = "              MONTH FOR REPORT ? ";

// A new folder NAME-XXXXXX in the system's temporary folder (which other users can enter,
// as they never could a folder under /root), removed with all it holds at the end.
using TemporaryFolder = testing::ScratchFolder;

// A file's bytes (empty when it cannot be read), and a file written with `bytes`.
// `settings` with the fault library of the tests (shim/io_shim.cpp) loaded into the program.
std::vector<std::pair<std::string, std::string>> WithShim(
    std::vector<std::pair<std::string, std::string>> settings);

std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, std::string_view bytes);

// The menu is on the screen, complete: both borders and every item line.
bool MenuShown(const PtyTerminal& t);
// The one item shown in black on light grey while the others are light grey on red; 0 when
// the items are not (or not yet) shown so.
int HighlightedItem(const PtyTerminal& t);
// The title box with its shadow on the blue-on-cyan screen.
bool TitleBoxShown(const PtyTerminal& t);

// Each Reach waits for its screen and then for the output to settle, so that every cell of
// the screen can be read.
//
// Waits for the title box's first frame.
bool ReachTitle(PtyTerminal& t);
// Waits for the whole title ("199O" comes after the melody), then presses `key` to end the
// pause and waits for the menu.
bool ReachMenu(PtyTerminal& t, VTermKey key = VTERM_KEY_ENTER);
// From the menu: Down and Enter, then waits for the month prompt.
bool ReachMonthPrompt(PtyTerminal& t);
// From the menu with item 1 highlighted: Down to `item`, then Enter.
bool ChooseItem(PtyTerminal& t, int item);

// --- Printing ---

// The print question, at row 9 from column 28.
inline constexpr std::string_view kPrintQuestion = " PRINT RESULTS?    YES OR NO ";
// partend.dat with January's results of two doctors.
inline constexpr std::string_view kJanuaryResults =
    "20000,10000,10000,\"JANUARY\"\r\n4000,2000,2000\r\n6000,8000,8000\r\n";
// A run whose PARTSHARE_PRINTER is `setting`.
PtyOptions PrinterSetting(const std::string& setting);
// From the menu: "Redisplay Last Calculation" to the print question.
bool RedisplayToThePrintQuestion(PtyTerminal& t);
// " Yes " at the print question: Right and Enter.
void AnswerYes(PtyTerminal& t);

}  // namespace partshare::e2e
