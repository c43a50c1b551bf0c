/*
 * Checks how a finished report becomes a document for a print queue, and how the queue's and the
 * job's states are judged, using only literal values and no queue. One code page 437 sample report
 * runs through the line splitter and both the PostScript and the plain text writers, so a change
 * to its bytes alters the expectations of three tests. The state tests are tables: a new rule
 * needs a row there, and each failure prints the row's inputs.
 */
#include "console/adapters/print_document.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/adapters/printer_devices.h"

namespace partshare {
namespace {

// A make and model that says raw wins even with an empty format list, while offering
// application/vnd.cups-raw alone never selects raw. A format may carry parameters
// ("text/plain;charset=utf-8" counts as text), but a longer name such as "text/plainx" does not
// match.
TEST(ChooseDocumentForm, OnlyTheMakeAndModelSaysRawThenPostScriptThenText) {
  const std::vector<std::string> everything = {"application/octet-stream", "application/postscript",
                                               "application/vnd.cups-raw", "text/plain"};
  struct Case {
    const char* make_and_model;
    std::vector<std::string> formats;
    DocumentForm form;
  } cases[] = {
      {"Local Raw Printer", everything, DocumentForm::kRaw},
      {"Local Raw Printer", {}, DocumentForm::kRaw},
      {"Generic PostScript Printer", everything, DocumentForm::kPostScript},
      {"HP LaserJet Series PCL 4/5",
       {"application/vnd.cups-raw", "text/plain;charset=utf-8"},
       DocumentForm::kText},
      {"", {"application/pdf", "image/urf", "application/vnd.cups-raw"}, DocumentForm::kNone},
      {"", {"text/plainx"}, DocumentForm::kNone},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ChooseDocumentForm(c.make_and_model, c.formats), c.form) << c.make_and_model;
}

// A short report: two empty lines, a title, then the padding a line printer needs.
const std::string kReport =
    "\r\n\r\n   Dr. M\x81LLER (Pe\xA4"
    "a) \\ 100%\x1B[0m\r\nLAST\r\n\r\n \r\n\r\n";

TEST(PageLines, KeepTheLeadingEmptyLinesAndDropThePadding) {
  // The line holding a single blank near the end counts as padding too, so only four lines remain.
  EXPECT_EQ(PageLines(kReport), (std::vector<std::string>{"", "",
                                                          "   Dr. M\x81LLER (Pe\xA4"
                                                          "a) \\ 100%\x1B[0m",
                                                          "LAST"}));
  // Leading empty lines are kept only when some text follows them.
  EXPECT_TRUE(PageLines("\r\n\r\n").empty());
}

// Code page 437 bytes are recoded and written as octal escapes: 0x81 (u with diaeresis) becomes
// 0xFC, \374, and 0xA4 (n with tilde) becomes 0xF1, \361.
TEST(PostScriptReport, OnePageOfLatinOneStringsFromTheTopOfAnyPaper) {
  const std::string ps = PostScriptReport(kReport, "RESULTS FOR M\xC3\x84RZ (1)");
  EXPECT_TRUE(ps.starts_with("%!PS-Adobe-3.0\n")) << ps;
  // The title stands in a comment line, not a string, so parentheses are replaced rather than
  // escaped. The UTF-8 letter gives two question marks, one for each of its bytes.
  EXPECT_NE(ps.find("%%Title: RESULTS FOR M??RZ ?1?\n"), std::string::npos) << ps;
  // The predefined encoding vector is read-only, so it is copied before codes 39 and 96 are
  // changed.
  EXPECT_NE(ps.find("/Encoding ISOLatin1Encoding 256 array copy\n"
                    "    dup 39 /quotesingle put dup 96 /grave put def"),
            std::string::npos)
      << "straight quotes, not ISO Latin-1's curly ones";
  EXPECT_NE(ps.find("findfont 10.00 scalefont"), std::string::npos) << ps;
  // The paper size is read when the page is printed, so the document fixes none itself.
  EXPECT_NE(ps.find("currentpagedevice /PageSize get"), std::string::npos);
  // Parentheses and backslashes escaped, letters in ISO Latin-1, a control character as "?".
  EXPECT_NE(ps.find("(   Dr. M\\374LLER \\(Pe\\361a\\) \\\\ 100%?[0m) L\n(LAST) L\nrestore\n"),
            std::string::npos)
      << ps;
  // The first empty string must also begin the run of two before the title; a third one would move
  // the first match forward.
  EXPECT_EQ(ps.find("() L\n() L\n(   Dr."), ps.find("() L\n")) << "two empty lines first";
  EXPECT_NE(ps.find("\nshowpage\n%%EOF\n"), std::string::npos);
  EXPECT_EQ(ps.find("showpage"), ps.rfind("showpage")) << "one page";
}

TEST(PostScriptReport, ALineTooWideForTheNarrowestPaperGetsASmallerFont) {
  // A Courier character is 0.6 of the font size wide, so 523 / (174 * 0.6) gives 5.01; at 10
  // points the line would need 1044 points.
  const std::string ps = PostScriptReport(std::string(174, 'x') + "\r\n", "");
  // 523 points across A4 within its margins: 174 Courier characters at 5 points.
  EXPECT_NE(ps.find("findfont 5.01 scalefont"), std::string::npos) << ps.substr(0, 700);
}

TEST(TextReport, Utf8LinesWithoutThePadding) {
  // Unlike in PostScript, parentheses and the backslash stay unescaped here, and CR LF becomes a
  // bare LF.
  EXPECT_EQ(TextReport(kReport),
            "\n\n   Dr. M\xC3\xBCLLER (Pe\xC3\xB1"
            "a) \\ 100%?[0m\nLAST\n");
}

// States are IPP's: 3 idle, 4 processing, 5 stopped. Missing paper (27) outranks a paused queue
// (25), so "paused,media-empty-error" in state 5 gives 27.
TEST(CupsStateCondition, DecodesTheDestinationsState) {
  struct Case {
    int state;
    // False alone gives 25, even for an idle queue without reasons.
    bool accepting;
    const char* reasons;
    int condition;
  } cases[] = {
      {3, true, "none", 0},
      {4, true, "", 0},  // printing
      {3, true, "toner-low-warning", 0},
      {3, true, "offline-report", 0},  // only while a job waits, and only when it lasts
      {5, true, "paused", 25},
      {3, false, "none", 25},
      {3, true, "media-empty-error", 27},
      {3, true, "media-empty", 27},  // no suffix: an error
      {3, true, "media-needed", 27},
      {5, true, "paused,media-empty-error", 27},
      // -warning and -report reasons only inform, whatever they name.
      {3, true, "media-empty-report", 0},
      {3, true, "media-empty-warning", 0},
      {3, true, "toner-low-warning,media-needed-warning", 0},
      {3, true,
       "cups-ipp-conformance-failure-report,cups-ipp-missing-job-history,"
       "media-empty-warning",
       0},
      {3, true, "media-jam-error", 25},
      {4, true, "door-open-error", 25},
      {3, true, "toner-empty-error", 25},
      {3, true, "door-open", 25},
      {3, true, "toner-low-report,media-jam", 25},
      {3, true, "cups-missing-filter-error", 25},
      // What the scheduler does meanwhile is no fault.
      {4, true, "connecting-to-device", 0},
      {4, true, "cups-waiting-for-job-completed", 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CupsStateCondition(c.state, c.accepting, c.reasons), c.condition)
        << c.state << " " << c.accepting << " " << c.reasons;
}

// States are IPP's, from 3 pending to 9 completed. State 9 is not enough: one error among the
// reasons makes the job failed, while warnings leave it completed.
TEST(JudgeCupsJob, DoneOnlyWhenCompletedWithoutErrors) {
  using V = CupsJobVerdict;
  struct Case {
    int state;
    const char* reasons;
    // Matters for a held job (state 4): the same hold reason is a failure when false and a wait
    // for release when true.
    bool queue_holds;
    V verdict;
  } cases[] = {
      {3, "none", false, V::kWaiting},
      {5, "job-printing", false, V::kWaiting},
      {9, "", false, V::kCompleted},
      {9, "job-completed-successfully", false, V::kCompleted},
      {9, "job-completed-with-warnings", false, V::kCompleted},
      {9, "job-completed-with-errors", false, V::kFailed},
      {9, "processing-to-stop-point,document-format-error", false, V::kFailed},
      {9, "document-unprintable-error", false, V::kFailed},
      {4, "job-hold-until-specified", false, V::kFailed},  // held by someone
      {4, "job-hold-until-specified", true, V::kHeldForRelease},
      {4, "job-incoming", true, V::kFailed},  // never given its document
      {6, "printer-stopped", false, V::kFailed},
      {7, "job-canceled-by-user", false, V::kFailed},
      {8, "aborted-by-system", false, V::kFailed},
  };
  for (const Case& c : cases)
    EXPECT_EQ(JudgeCupsJob(c.state, c.reasons, c.queue_holds), c.verdict)
        << c.state << " " << c.reasons << " " << c.queue_holds;
}

}  // namespace
}  // namespace partshare
