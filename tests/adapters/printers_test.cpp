/*
 * Checks how a printer setting is parsed, which bytes a printer device lets out and which
 * condition number a fault raises. The report tests wrap a device in a Printer, go from
 * BeginReport to EndReport and compare what arrived at the far end: a plain file, a FIFO, a
 * pseudo-terminal or a queue of a real cupsd. ConditionOf gives the number of a raised condition,
 * 0 for none, so a test can carry on and retry on the same device. The retries check the main
 * rule: the caller sends a failed line again, and it still comes out once.
 */
#include "console/adapters/printers.h"

#include <cups/cups.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "console/condition.h"
#include "support/test_support.h"
#include "test_queue.h"

namespace partshare {
namespace {

using Kind = PrinterDestination::Kind;
using testing::ConditionOf;

// An unset variable and an empty one both mean the CUPS default. Only the cups form splits at the
// slash, into queue and second part; a file name may be relative and keeps its slashes.
TEST(ParsePrinterSetting, KnownFormsAndRefusedOnes) {
  struct Case {
    const char* setting;
    PrinterDestination destination;
  } known[] = {
      {nullptr, {Kind::kCupsDefault, "", ""}},
      {"", {Kind::kCupsDefault, "", ""}},
      {"cups:office", {Kind::kCupsQueue, "office", ""}},
      {"cups:office/draft", {Kind::kCupsQueue, "office", "draft"}},
      {"file:/tmp/report.txt", {Kind::kFile, "/tmp/report.txt", ""}},
      {"file:report.txt", {Kind::kFile, "report.txt", ""}},
      {"/dev/lp0", {Kind::kDevice, "/dev/lp0", ""}},
      {"/dev/usb/lp0", {Kind::kDevice, "/dev/usb/lp0", ""}},
  };
  for (const Case& c : known) {
    // A std::string must not be built from a null pointer, so the unset case gets a printable
    // name.
    const std::string shown = c.setting ? c.setting : "(unset)";
    EXPECT_EQ(ParsePrinterSetting(c.setting), c.destination) << shown;
  }
  struct Refused {
    const char* setting;
    const char* says;
  } refused[] = {
      {"laser", "is not a printer destination"},
      {"office", "is not a printer destination"},
      {"/dev/", "is not a printer destination"},
      {"cups:", "does not name a CUPS queue"},
      {"cups:a b", "does not name a CUPS queue"},
      {"cups:office/", "does not name a CUPS queue"},
      {"file:", "names no file"},
  };
  for (const Refused& c : refused) {
    // The try block is spelled out because the message is checked as well as the type. An
    // exception of another type is not caught here and fails the test.
    try {
      ParsePrinterSetting(c.setting);
      ADD_FAILURE() << c.setting << " was taken";
    } catch (const std::invalid_argument& error) {
      const std::string text = error.what();
      // The message has to quote the setting as given. For "laser" it must contain
      // PARTSHARE_PRINTER="laser" is not a printer destination.
      EXPECT_NE(text.find(std::string("PARTSHARE_PRINTER=\"") + c.setting + "\" " + c.says),
                std::string::npos)
          << text;
      // Whatever was wrong, the message must also show a form that is accepted.
      EXPECT_NE(text.find("cups:QUEUE"), std::string::npos) << text;
    }
  }
}

// Declared ahead because the FIFO test below needs it before its definition beside the character
// device tests.
std::string ReadAll(int fd);

TEST(FilePrinterDevice, AppendsEachReportAndFailsAsTheDataFilesDo) {
  testing::ScratchDirectory scratch("partshare-printer");
  // Each round makes a new device on the same relative name, so the second one has to append;
  // truncating on open would lose report 0.
  for (int report = 0; report < 2; ++report) {
    auto device = MakePrinterDevice(ParsePrinterSetting("file:report.txt"));
    Printer printer(*device);
    printer.BeginReport();
    printer.PrinterPrintText("RESULTS", true);
    printer.PrinterPrintNumber(std::int16_t(report), true);
    printer.EndReport();
  }
  // A number prints with a blank on either side, so 0 becomes " 0 " before the line end.
  EXPECT_EQ(scratch.Read("report.txt"), "RESULTS\r\n 0 \r\nRESULTS\r\n 1 \r\n");
}

// Each failure says which file and the system's reason, and none holds the program: a FIFO
// without a reader does not answer at once, one whose reader takes nothing does not answer
// after the patience, and a line it took in part is finished, not repeated, on the retry.
TEST(FilePrinterDevice, FailsWithTheSystemsReasonAndNeverWaitsForGood) {
  testing::ScratchDirectory scratch("partshare-printer");
  struct Case {
    const char* path;
    int condition;
    const char* reason;
  } cases[] = {
      {"no/such/dir/out", condition::kDeviceIoError, "no/such/dir/out: No such file or directory"},
      {"/dev/full", condition::kDiskFull, "/dev/full: No space left on device"},
      {".", condition::kDeviceIoError, ".: Is a directory"},
  };
  // /dev/full can be opened but refuses the write, while the other two paths already fail on
  // opening. Both kinds of failure must surface from WriteLine with the path in front of the
  // system's text.
  for (const Case& c : cases) {
    try {
      FilePrinterDevice(c.path).WriteLine("x\r\n");
      ADD_FAILURE() << c.path << " written";
    } catch (const ErrorCondition& error) {
      EXPECT_EQ(error.number(), c.condition) << c.path;
      EXPECT_EQ(error.reason(), c.reason) << c.path;
    }
  }

  ASSERT_EQ(::mkfifo("fifo", 0600), 0);
  // The second argument is the patience, kept short because the test waits it out below.
  FilePrinterDevice device("fifo", 0.3);
  try {
    // A non-blocking open for writing on a FIFO that nobody reads fails at once with ENXIO, whose
    // text is the reason expected here. A blocking open would wait for a reader.
    device.WriteLine("x\r\n");
    ADD_FAILURE() << "written to a FIFO without a reader";
  } catch (const ErrorCondition& error) {
    EXPECT_EQ(error.number(), condition::kDeviceTimeout);
    EXPECT_EQ(error.reason(), "fifo: No such device or address");
  }
  // O_NONBLOCK lets this open succeed with no writer present, and later lets ReadAll stop at an
  // empty pipe instead of waiting.
  const int reader = ::open("fifo", O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  // Longer than the 65536 bytes a Linux pipe holds by default, so the first try can place only
  // part of it.
  const std::string line(100000, 'x');
  EXPECT_EQ(ConditionOf([&] { device.WriteLine(line); }), condition::kDeviceTimeout);
  std::string got = ReadAll(reader);
  // The whole line is passed again, but the device must send only the rest. Draining the pipe
  // first made room for it.
  EXPECT_EQ(ConditionOf([&] { device.WriteLine(line); }), 0);
  got += ReadAll(reader);
  ::close(reader);
  // Starting over would give more than 100000 bytes, and dropping the rest would give fewer.
  EXPECT_EQ(got, line);
}

// Ready needs both 0x10 and 0x08 set and 0x20 clear. 0xD8 is 0x80 + 0x40 + 0x18, so it is ready;
// 0x38 adds 0x20 to 0x18 and gives 27.
TEST(PrinterStatusCondition, DecodesTheStatusByte) {
  struct Case {
    int status;
    int condition;
  } cases[] = {
      {0x18, 0},   // selected, no error: ready
      {0x98, 0},   // and not busy
      {0xD8, 0},   // and acknowledging
      {0x38, 27},  // paper out
      {0x20, 27},  // paper out wins over not selected and the error
      {0x08, 25},  // not selected: switched off or off line
      {0x10, 25},  // selected, but an error
      {0x00, 25},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PrinterStatusCondition(c.status), c.condition) << std::hex << c.status;
}

class CharacterDevice : public ::testing::Test {
 protected:
  // Only the path is set here. A test that wants the FIFO creates it itself.
  void SetUp() override { fifo_ = (scratch_.path() / "printer").string(); }
  testing::ScratchDirectory scratch_{"partshare-device"};
  std::string fifo_;
};

// Takes what is there now: the loop ends at end of file or at a read error, which on a
// non-blocking descriptor includes an empty pipe. On a blocking descriptor it would wait for the
// writer to close.
std::string ReadAll(int fd) {
  std::string bytes;
  char buffer[4096];
  for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;)
    bytes.append(buffer, std::size_t(got));
  return bytes;
}

TEST_F(CharacterDevice, APipeStandsInForThePrinter) {
  ASSERT_EQ(::mkfifo(fifo_.c_str(), 0600), 0);
  CharacterPrinterDevice device(fifo_, 0.2);
  Printer printer(device);
  // Nobody at the other end: the printer does not answer.
  EXPECT_EQ(ConditionOf([&] { printer.PrinterPrintText("lost", true); }),
            condition::kDeviceTimeout);

  // The reader comes only after the first failure. "lost" is missing from the bytes expected at
  // the end, so a failed line that is not retried must not turn up in the next report.
  const int reader = ::open(fifo_.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  printer.BeginReport();
  printer.PrinterPrintText("one", true);
  // The pipe's buffer full and nothing read: no answer within the patience; the line that
  // went in part is finished, not repeated, once the reader has made room.
  const std::string line(50000, 'x');
  EXPECT_EQ(ConditionOf([&] { printer.PrinterPrintText(line, true); }), 0);
  EXPECT_EQ(ConditionOf([&] { printer.PrinterPrintText(line, true); }), condition::kDeviceTimeout);
  std::string got = ReadAll(reader);
  printer.PrinterPrintText(line, true);
  printer.EndReport();
  got += ReadAll(reader);
  ::close(reader);
  EXPECT_EQ(got, "one\r\n" + line + "\r\n" + line + "\r\n");
}

TEST_F(CharacterDevice, ATerminalUnderDevStandsInForThePrinter) {
  int master = -1;
  int slave = -1;
  char name[256];
  // The slave's name lies under /dev, so it parses as a device like any printer port.
  ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
  // Without raw mode the terminal would process output and turn the "\n" of each line end into
  // "\r\n", and the bytes would no longer match.
  termios raw{};
  ::tcgetattr(slave, &raw);
  ::cfmakeraw(&raw);
  ::tcsetattr(slave, TCSANOW, &raw);
  const PrinterDestination destination = ParsePrinterSetting(name);
  ASSERT_EQ(destination.kind, Kind::kDevice) << name;
  {
    // The inner scope destroys the device before the master is read. The read loop ends only when
    // no slave descriptor is left open; otherwise it would block.
    auto device = MakePrinterDevice(destination);
    Printer printer(*device);
    printer.BeginReport();
    // Columns count from 1, so going to column 30 leaves 29 blanks.
    printer.PrinterTabTo(30);
    printer.PrinterPrintText("TITLE", true);
    printer.EndReport();
  }
  ::close(slave);
  std::string got;
  char buffer[256];
  // Once the slave side is closed and the buffer is empty, Linux fails this read with EIO, which
  // ends the loop.
  for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;)
    got.append(buffer, std::size_t(n));
  ::close(master);
  EXPECT_EQ(got, std::string(29, ' ') + "TITLE\r\n");
  EXPECT_EQ(ConditionOf([] { CharacterPrinterDevice("/dev/no-such-printer").WriteLine("x"); }),
            condition::kDeviceTimeout);
}

// Paper reasons are looked for among comma-separated entries and win over a stopped queue, so
// "paused,media-empty-error" gives 27 and "paused" alone 25. A "-report" suffix does not count,
// and neither do toner or jam reasons.
TEST(CupsStateCondition, DecodesTheDestinationsState) {
  struct Case {
    int state;
    bool accepting;
    const char* reasons;
    int condition;
  } cases[] = {
      {3, true, "none", 0},
      {4, true, "", 0},  // printing
      {3, true, "toner-low-warning", 0},
      {5, true, "paused", 25},
      {3, false, "none", 25},
      {3, true, "media-empty-error", 27},
      {3, true, "media-empty", 27},
      {3, true, "toner-low-warning,media-needed-warning", 27},
      {5, true, "paused,media-empty-error", 27},
      {3, true, "media-empty-report", 0},  // informs only
      {3, true, "media-jam-error", 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CupsStateCondition(c.state, c.accepting, c.reasons), c.condition)
        << c.state << " " << c.accepting << " " << c.reasons;
}

// --- Against the real cupsd ----------------------------------------------------------------

// A report of three lines through `device`, each line a try of its own; the conditions it
// raised, in order, 0 for each that went through.
std::vector<int> SendThreeLines(PrinterDevice& device, const std::function<void(int)>& before) {
  std::vector<int> raised;
  Printer printer(device);
  printer.BeginReport();
  for (int k = 1; k <= 3; ++k) {
    // Runs outside ConditionOf, so the caller can change the queue's state ahead of line k without
    // its own failures being counted.
    before(k);
    raised.push_back(
        ConditionOf([&] { printer.PrinterPrintText("line " + std::to_string(k), true); }));
  }
  // Step 4 is the end of the report, so the result has four entries.
  before(4);
  raised.push_back(ConditionOf([&] { printer.EndReport(); }));
  return raised;
}

TEST(CupsPrinterDevice, OneRawJobWithTheExactBytes) {
  PARTSHARE_NEED_CUPSD();
  testing::TestQueue queue("bytes");
  ASSERT_TRUE(queue.made());
  auto device = MakePrinterDevice(ParsePrinterSetting(("cups:" + queue.name()).c_str()));
  Printer printer(*device);
  printer.BeginReport();
  printer.PrinterTabTo(30);
  printer.PrinterPrintText("VORANTIQUELLASTRIDE 1.0", true);
  printer.PrinterPrintText("Dr. M\x81LLER \xE1", true);  // code page 437 bytes as they are
  printer.EndReport();
  printer.EndReport();  // nothing more once the job is in
  // A single element shows that all lines went into one job, with no banner or conversion added.
  EXPECT_EQ(queue.PrintedJobs(),
            std::vector<std::string>{std::string(29, ' ') +
                                     "VORANTIQUELLASTRIDE 1.0\r\nDr. M\x81LLER \xE1\r\n"});
}

TEST(CupsPrinterDevice, TheDefaultDestinationAsLpFindsIt) {
  PARTSHARE_NEED_CUPSD();
  testing::TestQueue queue("default");
  ASSERT_TRUE(queue.made());
  const char* lpdest = std::getenv("LPDEST");
  // Copied because setenv may invalidate the pointer getenv returned. Afterwards lpdest only tells
  // whether the variable was set.
  const std::string saved = lpdest ? lpdest : "";
  // Built before LPDEST is changed, and used under two values of it: the default must be looked up
  // when printing, not once in the constructor.
  CupsPrinterDevice device;
  ::setenv("LPDEST", "partshare-no-such-queue", 1);
  EXPECT_EQ(ConditionOf([&] { device.WriteLine("x\r\n"); }), condition::kDeviceTimeout);
  ::setenv("LPDEST", queue.name().c_str(), 1);
  EXPECT_EQ(SendThreeLines(device, [](int) {}), (std::vector<int>{0, 0, 0, 0}));
  // The checks above are EXPECTs, so a failed one still reaches this restore. Unset and empty are
  // kept apart.
  if (lpdest) {
    ::setenv("LPDEST", saved.c_str(), 1);
  } else {
    ::unsetenv("LPDEST");
  }
  EXPECT_EQ(queue.PrintedJobs(), std::vector<std::string>{"line 1\r\nline 2\r\nline 3\r\n"});
}

TEST(CupsPrinterDevice, FaultsOfTheQueueAndTheJobExactlyOnceAfterThem) {
  PARTSHARE_NEED_CUPSD();
  testing::TestQueue queue("faults");
  ASSERT_TRUE(queue.made());
  CupsPrinterDevice device(queue.name());
  // Line 2 meets a paused queue and line 3 one out of paper; the end of the report a queue
  // that takes no jobs. Each is retried once the fault is mended.
  Printer printer(device);
  std::vector<int> raised;
  // Every call is a try of its own, and its condition is added to raised in order.
  auto print = [&](const std::string& text) {
    raised.push_back(ConditionOf([&] { printer.PrinterPrintText(text, true); }));
  };
  printer.BeginReport();
  print("line 1");
  queue.Pause();
  print("line 2");
  queue.Resume();
  print("line 2");
  queue.SetReasons("media-empty-error");
  print("line 3");
  queue.SetReasons("none");
  print("line 3");
  queue.Reject();
  raised.push_back(ConditionOf([&] { printer.EndReport(); }));
  queue.Accept();
  raised.push_back(ConditionOf([&] { printer.EndReport(); }));
  EXPECT_EQ(raised, (std::vector<int>{0, 25, 0, 27, 0, 25, 0}));
  EXPECT_EQ(queue.PrintedJobs(), std::vector<std::string>{"line 1\r\nline 2\r\nline 3\r\n"});
}

TEST(CupsPrinterDevice, NoQueueAndNoServiceDoNotAnswer) {
  PARTSHARE_NEED_CUPSD();
  CupsPrinterDevice missing("partshare-no-such-queue");
  EXPECT_EQ(ConditionOf([&] { missing.WriteLine("x\r\n"); }), condition::kDeviceTimeout);
  testing::TestQueue queue("down");
  ASSERT_TRUE(queue.made());
  CupsPrinterDevice device(queue.name());
  // The device is driven without a Printer here, so the line ends are part of the text.
  device.BeginReport();
  device.WriteLine("x\r\n");
  // A socket that does not exist stands for a service that went down in the middle of a report.
  cupsSetServer("/nonexistent/partshare-cups.sock");
  EXPECT_EQ(ConditionOf([&] { device.WriteLine("y\r\n"); }), condition::kDeviceTimeout);
  EXPECT_EQ(ConditionOf([&] { device.EndReport(); }), condition::kDeviceTimeout);
  cupsSetServer(nullptr);
  // The failed end must have kept the job. "y" was refused and never retried, so only "x" is
  // printed.
  device.EndReport();
  EXPECT_EQ(queue.PrintedJobs(), std::vector<std::string>{"x\r\n"});
}

}  // namespace
}  // namespace partshare
