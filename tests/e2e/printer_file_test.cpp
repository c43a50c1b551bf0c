// A file: printer and a wav: sound file that are not the plain files they should be: a FIFO,
// a folder that does not exist, a file-size limit. None holds the program, and the screen or
// the standard error says why. Control characters in a name never reach the printed file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>

#include "program_screens.h"
#include "pty_terminal.h"

namespace partshare::e2e {
namespace {

namespace fs = std::filesystem;

// Two doctors' settings, the first named `first_name`, and January's results.
void WriteFolder(const PtyTerminal& t, std::string_view first_name = "ONE") {
  WriteFile(fs::path(t.Directory()) / "partdat.dat",
            "2,50\r\n\"" + std::string(first_name) + "\"\r\n\"TWO\"\r\n");
  WriteFile(fs::path(t.Directory()) / "partend.dat", kJanuaryResults);
}

// From the menu: "Redisplay Last Calculation", then " Yes " at the print question.
bool PrintTheLastResults(PtyTerminal& t) {
  if (!RedisplayToThePrintQuestion(t)) return false;
  AnswerYes(t);
  return true;
}

// The printout's fault is shown with its cause at once; Esc gives the printout up and the
// program goes on.
void ExpectFaultThenGiveUp(PtyTerminal& t, std::string_view advice, std::string_view cause) {
  ASSERT_TRUE(t.WaitFor([&] { return t.ScreenContains(advice); }, 3)) << t.Dump();
  ASSERT_TRUE(t.Settle());
  EXPECT_TRUE(t.ScreenContains(cause)) << t.Dump();
  t.SendKey(VTERM_KEY_ESCAPE);
  ASSERT_TRUE(t.WaitFor([&] { return t.ScreenContains("THE REPORT WAS NOT PRINTED"); }, 5))
      << t.Dump();
  EXPECT_TRUE(t.Running());
}

TEST(FilePrinter, AFifoThatNobodyReadsDoesNotAnswerAtOnce) {
  PtyTerminal t(PrinterSetting("file:printer.fifo"));
  WriteFolder(t);
  ASSERT_EQ(mkfifo((fs::path(t.Directory()) / "printer.fifo").c_str(), 0600), 0);
  ASSERT_TRUE(ReachMenu(t)) << t.Dump();
  ASSERT_TRUE(PrintTheLastResults(t)) << t.Dump();
  ExpectFaultThenGiveUp(t, "THE PRINTER DOES NOT ANSWER",
                        "printer.fifo: No such device or address");
}

// A FIFO whose reader takes nothing holds the printout, not the program: the keys are read
// while it waits, and Esc gives the printout up long before the 10 seconds are out.
TEST(FilePrinter, AFifoWhoseReaderTakesNothingIsGivenUpWithEsc) {
  PtyTerminal t(PrinterSetting("file:printer.fifo"));
  WriteFolder(t);
  const std::string fifo = (fs::path(t.Directory()) / "printer.fifo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // A reader that reads nothing, and its pipe full.
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const int filler = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
  ASSERT_GE(filler, 0);
  const std::string block(4096, 'x');
  while (write(filler, block.data(), block.size()) > 0) {
  }
  ASSERT_TRUE(ReachMenu(t)) << t.Dump();
  ASSERT_TRUE(PrintTheLastResults(t)) << t.Dump();
  // Its first line is the one that waits.
  ASSERT_TRUE(t.WaitFor([&] { return !t.ScreenContains(kPrintQuestion); }) && t.Settle())
      << t.Dump();
  const auto start = std::chrono::steady_clock::now();
  t.SendKey(VTERM_KEY_ESCAPE);
  ASSERT_TRUE(t.WaitFor([&] { return t.ScreenContains("THE REPORT WAS NOT PRINTED"); }, 5))
      << t.Dump();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  close(filler);
  close(reader);
}

TEST(FilePrinter, AFileInAFolderThatDoesNotExistSaysWhy) {
  PtyTerminal t(PrinterSetting("file:no/such/folder/report.txt"));
  WriteFolder(t);
  ASSERT_TRUE(ReachMenu(t)) << t.Dump();
  ASSERT_TRUE(PrintTheLastResults(t)) << t.Dump();
  ExpectFaultThenGiveUp(t, "THE PRINTOUT COULD NOT BE SENT",
                        "no/such/folder/report.txt: No such file or directory");
}

// A file-size limit (`ulimit -f 20`) reached by the title's melody in a WAV file and by the
// printout in its file: the sound stops, the program goes on, and the printout says why.
TEST(FilePrinter, AFileSizeLimitIsAWriteErrorNotTheProgramsEnd) {
  PtyOptions options = PrinterSetting("file:report.txt");
  options.environment.emplace_back("PARTSHARE_SOUND", "wav:title.wav");
  rlimit limit{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
  const rlimit small{20 * 512, limit.rlim_max};
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  PtyTerminal t(options);  // inherits the limit
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  WriteFolder(t);
  WriteFile(fs::path(t.Directory()) / "report.txt", std::string(small.rlim_cur - 10, 'x'));
  ASSERT_TRUE(ReachMenu(t)) << t.Dump();
  EXPECT_LE(fs::file_size(fs::path(t.Directory()) / "title.wav"), small.rlim_cur);
  ASSERT_TRUE(PrintTheLastResults(t)) << t.Dump();
  ExpectFaultThenGiveUp(t, "THE PRINTOUT COULD NOT BE SENT", "report.txt: File too large");
  // The lines before the one that met the limit are in, as a file gets each line as it comes.
  EXPECT_LE(fs::file_size(fs::path(t.Directory()) / "report.txt"), small.rlim_cur);
}

TEST(FilePrinter, ControlCharactersInANameNeverReachTheFile) {
  PtyTerminal t(PrinterSetting("file:report.txt"));
  const std::string name =
      "DR \x1b(s3B\x07"
      "BELL\x1b"
      "E\x0c";
  WriteFolder(t, name);
  ASSERT_TRUE(ReachMenu(t)) << t.Dump();
  ASSERT_TRUE(PrintTheLastResults(t)) << t.Dump();
  ASSERT_TRUE(t.WaitForText(9, 32, "PRINTING COMPLETE", 10)) << t.Dump();
  const std::string report = ReadFile(fs::path(t.Directory()) / "report.txt");
  EXPECT_NE(report.find("Dr. DR ?(s3B?BELL?E?\r\n"), std::string::npos) << report;
  std::string controls;
  for (std::size_t i = 0; i < report.size(); ++i) {
    const auto byte = static_cast<unsigned char>(report[i]);
    const bool line_end =
        report.compare(i, 2, "\r\n") == 0 || (byte == '\n' && i > 0 && report[i - 1] == '\r');
    if ((byte < 32 || byte == 127) && !line_end) controls += std::to_string(byte) + " ";
  }
  EXPECT_EQ(controls, "") << "control bytes in the printed file";
  // The stored name is the user's, untouched.
  EXPECT_NE(ReadFile(fs::path(t.Directory()) / "partdat.dat").find(name), std::string::npos);
}

// The sound is set up before the terminal is taken: a FIFO there would hold the program on a
// blank terminal for good, so it is refused at once, as an unknown form is.
TEST(SoundSetting, AWavFileThatIsAFifoOrInAMissingFolderIsRefusedAtTheStart) {
  const TemporaryFolder folder("partshare-e2e-sound");
  // Made before the program starts, which looks at it first thing.
  ASSERT_EQ(mkfifo((folder.path() / "sound.fifo").c_str(), 0600), 0);
  for (const char* setting : {"wav:sound.fifo", "wav:no/such/folder/x.wav", "beeper"}) {
    PtyOptions options;
    options.directory = folder.string();
    options.environment = {{"PARTSHARE_SOUND", setting}};
    PtyTerminal t(options);
    EXPECT_EQ(t.WaitExit(3), ExitedWith(2)) << setting << "\n" << t.Dump();
    EXPECT_TRUE(t.ScreenContains("partshare: PARTSHARE_SOUND=\"" + std::string(setting) + "\""))
        << t.Dump();
  }
}

}  // namespace
}  // namespace partshare::e2e
