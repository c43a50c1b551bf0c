/*
 * Drives a Printer against a FaultyPrinterDevice, which records the lines it takes and refuses the
 * ones it is told to. Text gathers in the printer until a line end or EndReport hands it over, so
 * the tests compare device.lines() after that. A refusal comes out of the printer call as a thrown
 * ErrorCondition, whose number ConditionOf returns, or 0 when nothing was thrown.
 */
#include "console/print_channel.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "console/condition.h"
#include "support/test_support.h"

namespace partshare {
namespace {

using Lines = std::vector<std::string>;

using testing::ConditionOf;

TEST(Printer, SendsWholeLinesWithTheirColumnsAndCrLf) {
  FaultyPrinterDevice device({});
  Printer printer(device);
  printer.BeginReport();
  printer.PrinterPrintText("", true);
  printer.PrinterTabTo(30);
  EXPECT_EQ(printer.column(), 30);
  printer.PrinterPrintText("TITLE", true);
  printer.PrinterPrintText("RESULTS FOR ");
  EXPECT_EQ(device.lines().size(), 2u) << "a line is sent only when it ends";
  printer.PrinterPrintText("JANUARY", true);
  printer.PrinterPrintText("TOTAL PAYMENTS ");
  // The 15 characters before leave the head at column 16, so the tab adds 14 blanks; with the one
  // already printed, 15 stand before the pattern.
  printer.PrinterTabTo(30);
  printer.PrinterPrintWithPattern("$$###,###,###.##", 1234.5, true);
  printer.PrinterTabTo(7);
  printer.PrinterPrintText("PERCENT OF EXPENSES");
  printer.PrinterTabTo(40);
  printer.PrinterPrintWithPattern("          ###.#", 12.34);
  printer.PrinterPrintText("%", true);
  printer.PrinterPrintNumber(2.0);
  printer.PrinterPrintNumber(std::int16_t{-5});
  printer.PrinterPrintNumber(0.5, true);
  printer.EndReport();
  EXPECT_EQ(device.lines(),
            (Lines{"\r\n", std::string(29, ' ') + "TITLE\r\n", "RESULTS FOR JANUARY\r\n",
                   "TOTAL PAYMENTS" + std::string(15, ' ') + "       $1,234.50\r\n",
                   "      PERCENT OF EXPENSES" + std::string(14, ' ') + "           12.3%\r\n",
                   " 2 -5  .5 \r\n"}));
  EXPECT_EQ(device.reports_begun(), 1);
  EXPECT_EQ(device.reports_ended(), 1);
}

TEST(Printer, TabsBehindTheHeadEndTheLineFirstAndNothingWraps) {
  FaultyPrinterDevice device({});
  Printer printer(device);
  printer.PrinterPrintText("ABCDEFGHIJ");
  // The head is at column 11, past 5, so the first line is sent and four blanks start a new one.
  printer.PrinterTabTo(5);
  EXPECT_EQ(printer.column(), 5);
  printer.PrinterPrintText("X");
  printer.PrinterTabTo(6);  // already there: nothing is sent
  printer.PrinterPrintText(std::string(90, 'y'));
  // Four blanks, "X" and 90 letters put the head at column 96, so four blanks follow; the line
  // runs past 80 columns unbroken.
  printer.PrinterTabTo(100);
  printer.PrinterPrintText("Z", true);
  printer.PrinterPrintText("unended");
  // Sends the text still waiting, without a line end of its own.
  printer.EndReport();
  EXPECT_EQ(device.lines(),
            (Lines{"ABCDEFGHIJ\r\n", "    X" + std::string(90, 'y') + "    Z\r\n", "unended"}));
}

TEST(Printer, ARefusedLineIsDroppedAndTheColumnStartsAgain) {
  FaultyPrinterDevice device({{2, condition::kDeviceFault, 1}});
  Printer printer(device);
  printer.PrinterPrintText("one", true);
  printer.PrinterTabTo(10);
  printer.PrinterPrintText("two");
  EXPECT_EQ(ConditionOf([&] { printer.PrinterLineEnd(); }), condition::kDeviceFault);
  EXPECT_EQ(printer.column(), 1);
  printer.PrinterTabTo(10);
  printer.PrinterPrintText("two", true);
  EXPECT_EQ(device.lines(), (Lines{"one\r\n", "         two\r\n"}));
  EXPECT_EQ(device.refusals(), 1);
}

TEST(Printer, EveryFailureOfItsDeviceIsMarkedAsThePrinters) {
  auto failure = [](Printer& printer, auto&& call) -> std::pair<int, bool> {
    try {
      call(printer);
    } catch (const ErrorCondition& error) {
      return {error.number(), error.from_printer()};
    }
    return {0, false};
  };
  Printer none;
  EXPECT_EQ(failure(none, [](Printer& p) { p.PrinterPrintText("x", true); }),
            std::pair(int(condition::kDeviceTimeout), true))
      << "without a device nothing answers";
  FaultyPrinterDevice device({{1, condition::kDiskFull, 1}, {0, condition::kDeviceFault, 1}});
  Printer printer(device);
  EXPECT_EQ(failure(printer, [](Printer& p) { p.PrinterLineEnd(); }),
            std::pair(int(condition::kDiskFull), true));
  EXPECT_EQ(failure(printer, [](Printer& p) { p.EndReport(); }),
            std::pair(int(condition::kDeviceFault), true));
  EXPECT_EQ(failure(printer, [](Printer& p) { p.EndReport(); }), std::pair(0, false));
  // The refused EndReport is not counted, only the one that went through.
  EXPECT_EQ(device.reports_ended(), 1);
}

// A name edited by hand can hold any byte: none of the controls reaches the device, the line
// end and the code page 437 letters do.
TEST(Printer, HandsNoControlCharacterToItsDevice) {
  FaultyPrinterDevice device({});
  Printer printer(device);
  std::string every_byte;
  // Byte 0 is left out here and tried by itself at the end, through PrintableText.
  for (int byte = 1; byte < 256; ++byte) every_byte += static_cast<char>(byte);
  printer.PrinterPrintText("Dr. A\x1b(s3B\aB\r\nC\f", true);
  printer.PrinterPrintText(every_byte, true);
  // Split in two because "\x1bE" would be read as one longer hex escape.
  printer.PrinterPrintText(
      "\x1b"
      "E\x7f");
  printer.EndReport();
  ASSERT_EQ(device.lines().size(), 3u);
  EXPECT_EQ(device.lines()[0], "Dr. A?(s3B?B??C?\r\n");
  // Bytes 1 to 31 become question marks, 32 to 126 stay, 127 becomes one more, and 128 to 255
  // stay.
  EXPECT_EQ(device.lines()[1], std::string(31, '?') + every_byte.substr(31, 95) + "?" +
                                   every_byte.substr(127) + "\r\n");
  EXPECT_EQ(device.lines()[2], "?E?");
  EXPECT_EQ(PrintableText(std::string("a\0b", 3)), "a?b");
}

TEST(FaultyPrinterDevice, RefusesChosenLinesTheChosenNumberOfTimes) {
  FaultyPrinterDevice device({{1, condition::kOutOfPaper, 2}, {2, condition::kDeviceTimeout, 1}});
  std::vector<int> raised;
  for (const char* line : {"a", "a", "a", "b", "c"})
    raised.push_back(ConditionOf([&] { device.WriteLine(line); }));
  // Line 2 ("b") is refused once and lost; "c" is then taken as line 2.
  EXPECT_EQ(raised, (std::vector<int>{27, 27, 0, 24, 0}));
  EXPECT_EQ(device.lines(), (Lines{"a", "c"}));
}

}  // namespace
}  // namespace partshare
