#include "console/adapters/printer_devices.h"

#include <cups/cups.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "console/condition.h"
#include "console/recovery.h"
#include "cutting_proxy.h"
#include "documents.h"
#include "support/test_support.h"
#include "test_queue.h"

namespace partshare {
namespace {

using Kind = PrinterDestination::Kind;
using testing::ConditionOf;

TEST(ParsePrinterSetting, KnownFormsAndRefusedOnes) {
  struct Case {
    const char* setting;
    PrinterDestination destination;
  } known[] = {
      {nullptr, {Kind::kCupsDefault, "", ""}},
      {"", {Kind::kCupsDefault, "", ""}},
      {"cups:office", {Kind::kCupsQueue, "office", ""}},
      {"cups:office/draft", {Kind::kCupsQueue, "office", "draft"}},
      // CUPS's rule for names: any printable bytes but a blank and / \ ' " ? #, at most 127.
      {"cups:Laser_2.OG-links@Praxis+1", {Kind::kCupsQueue, "Laser_2.OG-links@Praxis+1", ""}},
      {"cups:B\xc3\xbcro$(x)", {Kind::kCupsQueue, "B\xc3\xbcro$(x)", ""}},
      {"cups:x;y|z*&", {Kind::kCupsQueue, "x;y|z*&", ""}},
      {"cups:a/b!c", {Kind::kCupsQueue, "a", "b!c"}},
      {"file:/tmp/report.txt", {Kind::kFile, "/tmp/report.txt", ""}},
      {"file:report.txt", {Kind::kFile, "report.txt", ""}},
      {"/dev/lp0", {Kind::kDevice, "/dev/lp0", ""}},
      {"/dev/usb/lp0", {Kind::kDevice, "/dev/usb/lp0", ""}},
  };
  for (const Case& c : known) {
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
      {"cups:x\"y", "does not name a CUPS queue"},
      {"cups:x'y", "does not name a CUPS queue"},
      {"cups:x?y", "does not name a CUPS queue"},
      {"cups:x#y", "does not name a CUPS queue"},
      {"cups:x\\y", "does not name a CUPS queue"},
      {"cups:x\ty", "does not name a CUPS queue"},
      {"cups:x\x7fy", "does not name a CUPS queue"},
      {"cups:office/", "does not name a CUPS queue"},
      {"cups:office/a'b", "does not name a CUPS queue"},
      {"cups:office/a/b", "does not name a CUPS queue"},
      {"file:", "names no file"},
  };
  for (const Refused& c : refused) {
    try {
      ParsePrinterSetting(c.setting);
      ADD_FAILURE() << c.setting << " was taken";
    } catch (const std::invalid_argument& error) {
      const std::string text = error.what();
      EXPECT_NE(text.find(std::string("PARTSHARE_PRINTER=\"") + c.setting + "\" " + c.says),
                std::string::npos)
          << text;
      EXPECT_NE(text.find("cups:QUEUE"), std::string::npos) << text;
    }
  }
  const std::string longest = "cups:" + std::string(127, 'q');
  EXPECT_EQ(ParsePrinterSetting(longest.c_str()).name.size(), 127u);
  EXPECT_THROW(ParsePrinterSetting((longest + "q").c_str()), std::invalid_argument);
}

std::string ReadAll(int fd);

TEST(FilePrinterDevice, AppendsEachReportAndFailsAsTheDataFilesDo) {
  testing::ScratchDirectory scratch("partshare-printer");
  for (int report = 0; report < 2; ++report) {
    auto device = MakePrinterDevice(ParsePrinterSetting("file:report.txt"));
    Printer printer(*device);
    printer.BeginReport();
    printer.PrinterPrintText("RESULTS", true);
    printer.PrinterPrintNumber(std::int16_t(report), true);
    printer.EndReport();
  }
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
  FilePrinterDevice device("fifo", 0.3);
  try {
    device.WriteLine("x\r\n");
    ADD_FAILURE() << "written to a FIFO without a reader";
  } catch (const ErrorCondition& error) {
    EXPECT_EQ(error.number(), condition::kDeviceTimeout);
    EXPECT_EQ(error.reason(), "fifo: No such device or address");
  }
  const int reader = ::open("fifo", O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const std::string line(100000, 'x');
  EXPECT_EQ(ConditionOf([&] { device.WriteLine(line); }), condition::kDeviceTimeout);
  std::string got = ReadAll(reader);
  EXPECT_EQ(ConditionOf([&] { device.WriteLine(line); }), 0);
  got += ReadAll(reader);
  EXPECT_EQ(got, line);

  // Esc while it waits gives the printout up at once; the keys are asked for all along.
  int asked = 0;
  device.set_waiter([&](double) { return ++asked == 3; });
  EXPECT_THROW(device.WriteLine(line), PrintingGivenUp);
  EXPECT_EQ(asked, 3);
  ::close(reader);
}

// A FIFO's reader (a spooler, a pipe to another machine) reads to the end of the file: it gets
// the whole report, the same bytes a regular file gets, and its end only after the last line,
// however it keeps pace with the lines.
TEST(FilePrinterDevice, AFifosReaderGetsTheWholeReportAsAFileDoes) {
  testing::ScratchDirectory scratch("partshare-printer");
  ASSERT_EQ(::mkfifo("fifo", 0600), 0);
  std::atomic<std::size_t> taken{0};
  std::atomic<bool> reader_done{false};
  // Each line is sent once the reader has read all before it (`in_step`): the reader then
  // reads at every moment between two lines.
  const auto print = [&](const char* setting, bool in_step) {
    auto device = MakePrinterDevice(ParsePrinterSetting(setting));
    Printer printer(*device);
    printer.BeginReport();
    std::size_t sent = 0;
    for (int k = 1; k <= 20; ++k) {
      const std::string line = "SHARE OF PROFIT " + std::to_string(k);
      printer.PrinterPrintText(line, true);
      sent += line.size() + 2;
      for (int wait = 0; in_step && taken < sent && !reader_done && wait < 1000; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    printer.EndReport();
  };
  // As `cat fifo > got` reads: from the first byte a writer sends to the end of the file (no
  // writer left). The reader is there before the first line, as a spooler is.
  const int reader = ::open("fifo", O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  std::atomic<int> raised{-1};
  std::thread writer([&] { raised = ConditionOf([&] { print("file:fifo", true); }); });
  std::string got;
  char buffer[4096];
  for (;;) {
    pollfd ready{reader, POLLIN, 0};
    ::poll(&ready, 1, 100);
    const ssize_t n = ::read(reader, buffer, sizeof buffer);
    if (n > 0) {
      got.append(buffer, std::size_t(n));
      taken = got.size();
    } else if (n == 0 && (!got.empty() || raised >= 0)) {
      break;  // the end of the file
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));  // no writer yet
    }
  }
  reader_done = true;
  writer.join();
  ::close(reader);
  EXPECT_EQ(raised, 0);
  print("file:report.txt", false);
  EXPECT_EQ(got.size(), scratch.Read("report.txt").size());
  EXPECT_EQ(got, scratch.Read("report.txt"));
}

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
  void SetUp() override { fifo_ = (scratch_.path() / "printer").string(); }
  testing::ScratchDirectory scratch_{"partshare-device"};
  std::string fifo_;
};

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
  ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
  termios raw{};
  ::tcgetattr(slave, &raw);
  ::cfmakeraw(&raw);
  ::tcsetattr(slave, TCSANOW, &raw);
  const PrinterDestination destination = ParsePrinterSetting(name);
  ASSERT_EQ(destination.kind, Kind::kDevice) << name;
  {
    auto device = MakePrinterDevice(destination);
    Printer printer(*device);
    printer.BeginReport();
    printer.PrinterTabTo(30);
    printer.PrinterPrintText("TITLE", true);
    printer.EndReport();
  }
  ::close(slave);
  std::string got;
  char buffer[256];
  for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;)
    got.append(buffer, std::size_t(n));
  ::close(master);
  EXPECT_EQ(got, std::string(29, ' ') + "TITLE\r\n");
  EXPECT_EQ(ConditionOf([] { CharacterPrinterDevice("/dev/no-such-printer").WriteLine("x"); }),
            condition::kDeviceTimeout);
}

// --- Against the real cupsd ----------------------------------------------------------------

// A report of three lines through `device`, each line a try of its own; the conditions it
// raised, in order, 0 for each that went through.
std::vector<int> SendThreeLines(PrinterDevice& device, const std::function<void(int)>& before) {
  std::vector<int> raised;
  Printer printer(device);
  printer.BeginReport();
  for (int k = 1; k <= 3; ++k) {
    before(k);
    raised.push_back(
        ConditionOf([&] { printer.PrinterPrintText("line " + std::to_string(k), true); }));
  }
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
  EXPECT_EQ(queue.PrintedJobs(),
            std::vector<std::string>{std::string(29, ' ') +
                                     "VORANTIQUELLASTRIDE 1.0\r\nDr. M\x81LLER \xE1\r\n"});
}

TEST(CupsPrinterDevice, TheDefaultDestinationAsLpFindsIt) {
  PARTSHARE_NEED_CUPSD();
  testing::TestQueue queue("default");
  ASSERT_TRUE(queue.made());
  const char* lpdest = std::getenv("LPDEST");
  const std::string saved = lpdest ? lpdest : "";
  CupsPrinterDevice device;
  ::setenv("LPDEST", "partshare-no-such-queue", 1);
  EXPECT_EQ(ConditionOf([&] { device.WriteLine("x\r\n"); }), condition::kDeviceTimeout);
  ::setenv("LPDEST", queue.name().c_str(), 1);
  EXPECT_EQ(SendThreeLines(device, [](int) {}), (std::vector<int>{0, 0, 0, 0}));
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

// What a call raised: the condition and its cause; {0, ""} when it raised none.
struct Raised {
  int number = 0;
  std::string cause;
};
Raised RaisedBy(auto&& call) {
  try {
    call();
  } catch (const ErrorCondition& error) {
    return {error.number(), error.reason()};
  }
  return {};
}

TEST(CupsPrinterDevice, CausesNameTheQueueTheDefaultAndTheService) {
  PARTSHARE_NEED_CUPSD();
  CupsPrinterDevice missing("partshare-no-such-queue");
  Raised raised = RaisedBy([&] { missing.WriteLine("x\r\n"); });
  EXPECT_EQ(raised.number, condition::kDeviceTimeout);
  EXPECT_EQ(raised.cause,
            "The print server has no queue named \"partshare-no-such-queue\" (lpstat -p lists "
            "the queues)");

  testing::ScratchDirectory home("partshare-home");
  const char* saved_home = std::getenv("HOME");
  const std::string home_was = saved_home ? saved_home : "";
  ::setenv("HOME", home.path().c_str(), 1);
  for (const char* name : {"LPDEST", "PRINTER"}) ::unsetenv(name);
  CupsPrinterDevice no_default;
  raised = RaisedBy([&] { no_default.WriteLine("x\r\n"); });
  EXPECT_EQ(raised.number, condition::kDeviceTimeout);
  EXPECT_NE(raised.cause.find("No default printer is set: choose one with lpoptions -d QUEUE"),
            std::string::npos)
      << raised.cause;
  ::setenv("HOME", home_was.c_str(), 1);

  cupsSetServer("/nonexistent/partshare-cups.sock");
  CupsPrinterDevice no_service("anything");
  raised = RaisedBy([&] { no_service.WriteLine("x\r\n"); });
  cupsSetServer(nullptr);
  EXPECT_EQ(raised.number, condition::kDeviceTimeout);
  EXPECT_TRUE(
      raised.cause.starts_with("No print service answers at /nonexistent/partshare-cups.sock: "))
      << raised.cause;
  // A server that refuses is told as such at once, not after the patience.
  cupsSetServer("127.0.0.1:1");
  CupsPrinterDevice refused("anything");
  raised = RaisedBy([&] { refused.WriteLine("x\r\n"); });
  cupsSetServer(nullptr);
  EXPECT_EQ(raised.cause, "No print service answers at 127.0.0.1: Connection refused");
}

// A report as the printout makes it for nine doctors, with names as typed (code page 437).
void SendNineDoctors(Printer& printer) {
  printer.BeginReport();
  printer.NameReport("RESULTS FOR JUNE");
  for (int k = 0; k < 2; ++k) printer.PrinterLineEnd();
  printer.PrinterTabTo(30);
  printer.PrinterPrintText("VORANTIQUELLASTRIDE 1.0", true);
  for (int k = 0; k < 3; ++k) printer.PrinterLineEnd();
  printer.PrinterPrintText("RESULTS FOR JUNE", true);
  printer.PrinterLineEnd();
  for (const char* total : {"TOTAL PAYMENTS ", "TOTAL EXPENSES", "TOTAL PROFIT(LOSS) "}) {
    printer.PrinterPrintText(total);
    printer.PrinterTabTo(30);
    printer.PrinterPrintWithPattern("$$###,###,###.##", 20000, true);
  }
  printer.PrinterLineEnd();
  // \244 (octal) is code page 437's n with a tilde; a hex escape would run on into the "a".
  const char* names[] = {"M\x81ller", "Pe\244a", "Gro\xE1", "O'Brien (Jr.)", "Five",
                         "Six",       "Seven",   "Eight",   "Nine"};
  for (const char* name : names) {
    printer.PrinterPrintText(std::string("Dr. ") + name, true);
    for (const char* label :
         {"SHARE OF EXPENSES", "PERCENT OF EXPENSES", "ACTUAL PROFIT(LOSS)", "SHARE OF PROFIT"}) {
      printer.PrinterTabTo(5);
      printer.PrinterPrintText(label);
      printer.PrinterTabTo(40);
      printer.PrinterPrintWithPattern("$$###,###,###.##", 1234.5, true);
    }
  }
  printer.EndReport();
}

TEST(CupsPrinterDevice, EveryKindOfQueuePrintsTheReportReadablyOnOneSheet) {
  PARTSHARE_NEED_CUPSD();
  using testing::QueueKind;
  struct Case {
    QueueKind kind;
    const char* media;  // the queue's default paper
  } cases[] = {
      {QueueKind::kDriverless, "iso_a4_210x297mm"},
      {QueueKind::kDriverless, "na_letter_8.5x11in"},
      {QueueKind::kPdf, "A4"},
      {QueueKind::kPdf, "Letter"},
      {QueueKind::kPostScript, "A4"},
      {QueueKind::kPostScript, "Letter"},
      {QueueKind::kPcl, "Letter"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(testing::ToString(c.kind)) + " on " + c.media);
    testing::TestQueue queue("kind", c.kind);
    ASSERT_TRUE(queue.made());
    queue.SetOption(c.kind == QueueKind::kDriverless ? "media-default" : "PageSize", c.media);
    CupsPrinterDevice device(queue.name());
    Printer printer(device);
    SendNineDoctors(printer);
    const std::vector<std::string> printed = queue.PrintedJobs(60);
    ASSERT_EQ(printed.size(), 1u) << "one job";
    EXPECT_EQ(queue.Jobs(testing::WhichJobs::kAll).size(), 1u);
    EXPECT_EQ(testing::PageCount(printed[0]), 1);
    if (c.kind == QueueKind::kPcl) {
      EXPECT_EQ(printed[0].find("RESULTS FOR"), std::string::npos) << "not the raw text";
      continue;
    }
    const std::string text = testing::DocumentText(printed[0]);
    for (const char* expected :
         {"VORANTIQUELLASTRIDE 1.0", "RESULTS FOR JUNE", "TOTAL PROFIT(LOSS)", "$20,000.00",
          "Dr. M\xC3\xBCller",
          "Dr. Pe\xC3\xB1"
          "a",
          "Dr. Gro\xC3\x9F", "Dr. O'Brien (Jr.)", "Dr. Nine", "SHARE OF PROFIT"})
      EXPECT_NE(text.find(expected), std::string::npos) << expected << " in\n" << text;
  }
}

// One line, sent as the report's end sends it.
Raised EndOneLineReport(Printer& printer) {
  Raised raised = RaisedBy([&] {
    printer.BeginReport();
    printer.PrinterPrintText("SHARE OF PROFIT", true);
  });
  if (raised.number) return raised;
  return RaisedBy([&] { printer.EndReport(); });
}

TEST(CupsPrinterDevice, FaultsOnTheWayAndAfterTheJobIsInThenExactlyOnce) {
  PARTSHARE_NEED_CUPSD();
  using testing::QueueKind;
  struct Case {
    const char* name;
    QueueKind kind;
    std::function<void(testing::TestQueue&)> make;  // before the report
    int condition;
    const char* cause;
    std::function<void(testing::TestQueue&)> mend;
  } cases[] = {
      {"paused", QueueKind::kRaw, [](auto& q) { q.Pause(); }, 25, "is paused",
       [](auto& q) { q.Resume(); }},
      {"not accepting", QueueKind::kRaw, [](auto& q) { q.Reject(); }, 25, "is not accepting jobs",
       [](auto& q) { q.Accept(); }},
      {"jammed", QueueKind::kRaw, [](auto& q) { q.SetReasons("media-jam-error"); }, 25,
       "reports media-jam-error", [](auto& q) { q.SetReasons("none"); }},
      {"aborted", QueueKind::kFailing, nullptr, 25, "was aborted",
       [](auto& q) {
         testing::RunCommand(
             {"lpadmin", "-p", q.name(), "-v", "partshare-capture:" + q.directory().string()});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TestQueue queue("fault", c.kind);
    ASSERT_TRUE(queue.made());
    if (c.make) c.make(queue);
    CupsPrinterDevice device(queue.name());
    Printer printer(device);
    // Each step as the recovery runs it: the line, then the end of the report.
    auto line = [&] { printer.PrinterPrintText("SHARE OF PROFIT", true); };
    auto end = [&] { printer.EndReport(); };
    printer.BeginReport();
    Raised raised = RaisedBy(line);
    const bool at_line = raised.number != 0;
    if (!at_line) raised = RaisedBy(end);
    EXPECT_EQ(raised.number, c.condition);
    EXPECT_NE(raised.cause.find("\"" + queue.name() + "\""), std::string::npos) << raised.cause;
    EXPECT_NE(raised.cause.find(c.cause), std::string::npos) << raised.cause;
    // The key after the fault: the step again, the report printed once, no job left behind.
    if (c.mend) c.mend(queue);
    if (at_line) {
      EXPECT_EQ(RaisedBy(line).number, 0);
    }
    raised = RaisedBy(end);
    EXPECT_EQ(raised.number, 0) << raised.cause;
    EXPECT_EQ(queue.PrintedJobs(20), std::vector<std::string>{"SHARE OF PROFIT\r\n"});
    EXPECT_TRUE(queue.JobIds().empty());
  }
}

TEST(CupsPrinterDevice, AReportGivenUpAtAFaultIsCancelledOnlyWhenItCannotPrint) {
  PARTSHARE_NEED_CUPSD();
  using Fate = ReportFate::Kind;
  // The backend fails: with abort-job the job is aborted, and nothing is left of it; with
  // stop-printer the queue stops with the job still in it, which is left to print.
  struct Case {
    const char* policy;
    const char* cause;
    Fate fate;
    std::size_t jobs_left;
  } cases[] = {
      {"abort-job", "was aborted", Fate::kNotPrinted, 0},
      {"stop-printer", "is paused: the test printer fails every job", Fate::kQueued, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.policy);
    testing::TestQueue queue("abandon", testing::QueueKind::kFailing);
    ASSERT_TRUE(queue.made());
    queue.SetOption("printer-error-policy", c.policy);
    CupsPrinterDevice device(queue.name());
    Printer printer(device);
    const Raised raised = EndOneLineReport(printer);
    EXPECT_EQ(raised.number, condition::kDeviceFault);
    EXPECT_NE(raised.cause.find(c.cause), std::string::npos) << raised.cause;
    const ReportFate fate = printer.AbandonReport();
    EXPECT_EQ(fate.kind, c.fate) << fate.queued;
    EXPECT_EQ(queue.JobIds().size(), c.jobs_left);
    if (c.fate == Fate::kQueued) {
      EXPECT_TRUE(fate.queued.starts_with("THE REPORT IS STILL QUEUED AS JOB")) << fate.queued;
    }
  }
}

// The report of one line whose end stops at a printer out of paper; then the orders of events
// an office meets: the paper put in and the queue started again (the fix) before or after a
// key or Esc at the prompt. The report is printed once, as one job, in every order, and Esc
// says what became of it.
TEST(CupsPrinterDevice, ARetryLooksAtTheJobBeforeSendingAgain) {
  PARTSHARE_NEED_CUPSD();
  using Fate = ReportFate::Kind;
  struct Step {
    enum { kFix, kDelete, kKey, kEsc } what;
    int condition;  // kKey: what the retry raises
    Fate fate;      // kEsc: what the report came to
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    bool printed = true;
  } cases[] = {
      {"fault, fix, key", {{Step::kFix, 0, {}}, {Step::kKey, 0, {}}}},
      {"fault, key, fix, key",
       {{Step::kKey, condition::kOutOfPaper, {}}, {Step::kFix, 0, {}}, {Step::kKey, 0, {}}}},
      {"fault, fix, Esc", {{Step::kFix, 0, {}}, {Step::kEsc, 0, Fate::kPrinted}}},
      {"fault, Esc, fix", {{Step::kEsc, 0, Fate::kQueued}, {Step::kFix, 0, {}}}},
      // The queue deleted while the prompt is up: its job went with it.
      {"fault, queue deleted, key, Esc",
       {{Step::kDelete, 0, {}},
        {Step::kKey, condition::kDeviceTimeout, {}},
        {Step::kEsc, 0, Fate::kNotPrinted}},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TestQueue queue("retry");
    ASSERT_TRUE(queue.made());
    queue.SetOption("printer-error-policy", "stop-printer");
    queue.Cue("stop media-empty-error Out of paper in tray 1");
    CupsPrinterDevice device(queue.name());
    Printer printer(device);
    Raised raised = EndOneLineReport(printer);
    ASSERT_EQ(raised.number, condition::kOutOfPaper) << raised.cause;
    EXPECT_EQ(raised.cause, "Queue \"" + queue.name() +
                                "\" reports media-empty-error: Out of paper in tray 1 (stopped: "
                                "cupsenable starts it)");
    for (const Step& step : c.steps) {
      switch (step.what) {
        case Step::kFix:
          queue.Resume();
          queue.PrintedJobs(20);  // until the job is done
          break;
        case Step::kDelete:
          EXPECT_EQ(testing::RunCommand({"lpadmin", "-x", queue.name()}), 0);
          break;
        case Step::kKey:
          raised = RaisedBy([&] { printer.EndReport(); });
          EXPECT_EQ(raised.number, step.condition) << raised.cause;
          break;
        case Step::kEsc: {
          const ReportFate fate = printer.AbandonReport();
          EXPECT_EQ(fate.kind, step.fate) << fate.queued;
          break;
        }
      }
    }
    if (!c.printed) {
      EXPECT_TRUE(queue.PrintedJobs(1).empty());
      continue;
    }
    EXPECT_EQ(queue.PrintedJobs(20), std::vector<std::string>{"SHARE OF PROFIT\r\n"});
    EXPECT_EQ(queue.Jobs(testing::WhichJobs::kAll).size(), 1u) << "one job, never sent again";
  }
}

// Reasons that inform never refuse a print, and the cause names only the one that decided.
TEST(CupsPrinterDevice, OnlyTheReasonsThatAreErrorsRefuseAPrint) {
  PARTSHARE_NEED_CUPSD();
  struct Case {
    const char* reasons;
    int condition;
    const char* deciding;
  } cases[] = {
      {"media-empty-warning", 0, ""},
      {"cups-ipp-conformance-failure-report,cups-ipp-missing-job-history,media-empty-warning", 0,
       ""},
      {"toner-low-report,media-jam-error,media-empty-warning", 25, "media-jam-error"},
      {"toner-low-warning,media-empty", 27, "media-empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reasons);
    testing::TestQueue queue("reasons");
    ASSERT_TRUE(queue.made());
    queue.SetReasons(c.reasons);
    CupsPrinterDevice device(queue.name());
    Printer printer(device);
    const Raised raised = EndOneLineReport(printer);
    EXPECT_EQ(raised.number, c.condition) << raised.cause;
    if (c.condition) {
      EXPECT_EQ(raised.cause, "Queue \"" + queue.name() + "\" reports " + c.deciding);
      EXPECT_TRUE(queue.Jobs(testing::WhichJobs::kAll).empty()) << "nothing sent";
    } else {
      EXPECT_EQ(queue.PrintedJobs(20), std::vector<std::string>{"SHARE OF PROFIT\r\n"});
    }
  }
}

// Once the job is in, a queue that stops taking new jobs does not stop it.
TEST(CupsPrinterDevice, AJobInPrintsWhenTheQueueRejectsNewJobsMeanwhile) {
  PARTSHARE_NEED_CUPSD();
  testing::TestQueue queue("reject");
  ASSERT_TRUE(queue.made());
  queue.Cue("sleep 2");
  CupsPrinterDevice device(queue.name());
  Printer printer(device);
  bool rejected = false;
  printer.set_waiter([&](double seconds) {
    if (seconds > 0 && !rejected) {
      queue.Reject();
      rejected = true;
    }
    return false;
  });
  const Raised raised = EndOneLineReport(printer);
  EXPECT_TRUE(rejected) << "the job was done before the first wait";
  EXPECT_EQ(raised.number, 0) << raised.cause;
  EXPECT_EQ(queue.PrintedJobs(), std::vector<std::string>{"SHARE OF PROFIT\r\n"});
}

// A printer switched off before the job or while it is on its way: the job waits with the
// backend's words as the only sign, and after the patience that is a fault with those words.
// A key looks again; Esc cancels the job, which never reached the printer.
TEST(CupsPrinterDevice, APrinterThatCannotBeReachedIsAFaultAfterItsPatience) {
  PARTSHARE_NEED_CUPSD();
  for (const bool during : {false, true}) {
    SCOPED_TRACE(during ? "switched off while the job is on its way" : "switched off before");
    testing::TestQueue queue("off", testing::QueueKind::kDriverless);
    ASSERT_TRUE(queue.made());
    if (!during) queue.SwitchOffPrinter();
    CupsPrinterDevice device(queue.name(), "", {.offline = 2, .pending = 20});
    Printer printer(device);
    bool switched_off = !during;
    printer.set_waiter([&](double seconds) {
      if (seconds > 0 && !switched_off) {
        queue.SwitchOffPrinter();
        switched_off = true;
      }
      return false;
    });
    const auto start = std::chrono::steady_clock::now();
    Raised raised = EndOneLineReport(printer);
    const double waited =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_TRUE(switched_off) << "the job was done before the first wait";
    EXPECT_EQ(raised.number, condition::kDeviceFault) << raised.cause;
    EXPECT_TRUE(raised.cause.starts_with("The printer of queue \"" + queue.name() +
                                         "\" cannot be reached: "))
        << raised.cause;
    EXPECT_NE(raised.cause.find("may not exist or is unavailable"), std::string::npos)
        << raised.cause;
    EXPECT_LT(waited, 10) << "told after the patience, not the pending one";
    // Still off: the key finds the job still waiting, and the same fault after the patience.
    raised = RaisedBy([&] { printer.EndReport(); });
    EXPECT_EQ(raised.number, condition::kDeviceFault) << raised.cause;
    EXPECT_EQ(queue.JobIds().size(), 1u) << "looked at, not sent again";
    EXPECT_EQ(printer.AbandonReport().kind, ReportFate::Kind::kNotPrinted);
    EXPECT_TRUE(queue.JobIds().empty()) << "Esc cancels the job";
  }
}

TEST(CupsPrinterDevice, AConnectionBrokenInTheDocumentLeavesNoJobAndIsRetriedWhole) {
  PARTSHARE_NEED_CUPSD();
  testing::TestQueue queue("connection", testing::QueueKind::kPostScript);
  ASSERT_TRUE(queue.made());
  testing::CuttingProxy proxy("SHARE OF", 8);
  ASSERT_FALSE(proxy.server().empty());
  cupsSetServer(proxy.server().c_str());
  CupsPrinterDevice device(queue.name());
  Printer printer(device);
  const Raised raised = EndOneLineReport(printer);
  EXPECT_TRUE(proxy.cut());
  EXPECT_EQ(raised.number, condition::kDeviceTimeout);
  EXPECT_NE(raised.cause.find("broke while the report was sent"), std::string::npos)
      << raised.cause;
  EXPECT_TRUE(queue.JobIds().empty()) << "no empty job left behind";
  EXPECT_EQ(RaisedBy([&] { printer.EndReport(); }).number, 0);
  cupsSetServer(nullptr);
  const std::vector<std::string> printed = queue.PrintedJobs(60);
  ASSERT_EQ(printed.size(), 1u) << "once";
  EXPECT_NE(testing::DocumentText(printed[0]).find("SHARE OF PROFIT"), std::string::npos);
}

// Stops the shared scheduler: runs alone.
TEST(StoppedScheduler, NoAnswerWithinThePatienceThenTheReportWholeOnce) {
  PARTSHARE_NEED_CUPSD();
  testing::TestQueue queue("silent");
  ASSERT_TRUE(queue.made());
  CupsPrinterDevice device(queue.name(), "", {.answer = 1.5});
  Printer printer(device);
  printer.BeginReport();
  printer.PrinterPrintText("SHARE OF PROFIT", true);
  Raised raised;
  {
    testing::StoppedScheduler stopped;
    raised = RaisedBy([&] { printer.EndReport(); });
  }
  EXPECT_EQ(raised.number, condition::kDeviceTimeout);
  EXPECT_EQ(raised.cause, "The print server did not answer within 1 seconds");
  EXPECT_EQ(RaisedBy([&] { printer.EndReport(); }).number, 0);
  EXPECT_EQ(queue.PrintedJobs(), std::vector<std::string>{"SHARE OF PROFIT\r\n"});
}

// The printer that could not be reached is switched on again while the prompt is up: the
// queue prints the waiting job, and the key, or Esc, finds it printed.
TEST(CupsPrinterDevice, APrinterSwitchedOnAgainAtThePromptPrintsTheJobOnce) {
  PARTSHARE_NEED_CUPSD();
  for (const bool esc : {false, true}) {
    SCOPED_TRACE(esc ? "Esc" : "a key");
    testing::TestQueue queue("on-again", testing::QueueKind::kDriverless);
    ASSERT_TRUE(queue.made());
    queue.SwitchOffPrinter();
    CupsPrinterDevice device(queue.name(), "", {.offline = 2, .pending = 20});
    Printer printer(device);
    const Raised raised = EndOneLineReport(printer);
    ASSERT_EQ(raised.number, condition::kDeviceFault) << raised.cause;
    queue.SwitchOnPrinter();
    const std::vector<std::string> printed = queue.PrintedJobs(90);
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_NE(testing::DocumentText(printed[0]).find("SHARE OF PROFIT"), std::string::npos);
    if (esc) {
      EXPECT_EQ(printer.AbandonReport().kind, ReportFate::Kind::kPrinted);
    } else {
      EXPECT_EQ(RaisedBy([&] { printer.EndReport(); }).number, 0);
    }
    EXPECT_EQ(queue.Jobs(testing::WhichJobs::kAll).size(), 1u) << "never sent again";
  }
}

// The print server stops answering while the job is on its way and answers again once the job
// has printed: the key at the prompt, or Esc there, finds the job printed and sends nothing
// more. Stops the shared scheduler: runs alone.
TEST(StoppedScheduler, ASilentServerThatAnswersAgainIsAskedBeforeTheReportIsSentAgain) {
  PARTSHARE_NEED_CUPSD();
  for (const bool esc : {false, true}) {
    SCOPED_TRACE(esc ? "Esc" : "a key");
    testing::TestQueue queue("silent-retry");
    ASSERT_TRUE(queue.made());
    queue.Cue("sleep 1");
    CupsPrinterDevice device(queue.name(), "", {.answer = 1.5});
    Printer printer(device);
    bool stopped = false;
    printer.set_waiter([&](double seconds) {
      if (seconds > 0 && !stopped) {
        testing::StopScheduler();
        stopped = true;
      }
      return false;
    });
    Raised raised = EndOneLineReport(printer);
    testing::ContinueScheduler();
    ASSERT_TRUE(stopped) << "the job was done before the first wait";
    EXPECT_EQ(raised.number, condition::kDeviceTimeout) << raised.cause;
    queue.PrintedJobs(20);  // the server back, the job printed
    if (esc) {
      EXPECT_EQ(printer.AbandonReport().kind, ReportFate::Kind::kPrinted);
    } else {
      EXPECT_EQ(RaisedBy([&] { printer.EndReport(); }).number, 0);
    }
    EXPECT_EQ(queue.PrintedJobs(), std::vector<std::string>{"SHARE OF PROFIT\r\n"});
    EXPECT_EQ(queue.Jobs(testing::WhichJobs::kAll).size(), 1u) << "never sent again";
  }
}

// What `call` said of a report it left queued; "" when it raised no PrintJobQueued.
std::string QueuedBy(auto&& call) {
  try {
    call();
  } catch (const PrintJobQueued& queued) {
    return queued.what();
  }
  return "";
}

TEST(CupsPrinterDevice, AJobHeldForReleaseOrNoLongerWaitedForIsLeftQueued) {
  PARTSHARE_NEED_CUPSD();
  testing::TestQueue queue("release");
  ASSERT_TRUE(queue.made());
  queue.SetOption("job-hold-until-default", "indefinite");
  CupsPrinterDevice device(queue.name());
  Printer printer(device);
  printer.BeginReport();
  printer.PrinterPrintText("x", true);
  const std::string held = QueuedBy([&] { printer.EndReport(); });
  EXPECT_NE(held.find("HELD AS JOB"), std::string::npos)
      << "a held job was called printed: " << held;
  ASSERT_EQ(queue.Jobs().size(), 1u) << "left held, not cancelled";
  EXPECT_EQ(queue.Jobs()[0].state, 4);
  printer.EndReport();  // nothing more once the job is in
  queue.CancelJob(queue.Jobs()[0].id);

  // Esc while the job is on its way to a printer that takes its time: left to print.
  testing::TestQueue slow("slow", testing::QueueKind::kDriverless);
  ASSERT_TRUE(slow.made());
  CupsPrinterDevice followed(slow.name());
  Printer leaving(followed);
  leaving.set_waiter([](double) { return true; });
  leaving.BeginReport();
  leaving.PrinterPrintText("SHARE OF PROFIT", true);
  const std::string left = QueuedBy([&] { leaving.EndReport(); });
  EXPECT_NE(left.find("NO LONGER WAITS"), std::string::npos)
      << "the job was done before the first wait: " << left;
  const std::vector<std::string> printed = slow.PrintedJobs(60);
  ASSERT_EQ(printed.size(), 1u);
  EXPECT_NE(testing::DocumentText(printed[0]).find("SHARE OF PROFIT"), std::string::npos);
}

// Esc read while the server is slow to answer a look at a job that is in leaves the job to
// print, as between two looks. Stops the shared scheduler: runs alone.
TEST(StoppedScheduler, EscWhileAJobInIsLookedAtLeavesItToPrint) {
  PARTSHARE_NEED_CUPSD();
  testing::TestQueue slow("slow-answer", testing::QueueKind::kDriverless);
  ASSERT_TRUE(slow.made());
  CupsPrinterDevice device(slow.name());
  Printer printer(device);
  // The first wait between two looks stops the scheduler; the key is then read while the
  // next look waits for an answer.
  bool stopped = false;
  printer.set_waiter([&](double seconds) {
    if (seconds > 0 && !stopped) {
      testing::StopScheduler();
      stopped = true;
      return false;
    }
    return stopped;
  });
  printer.BeginReport();
  printer.PrinterPrintText("SHARE OF PROFIT", true);
  std::string left;
  try {
    left = QueuedBy([&] { printer.EndReport(); });
  } catch (const PrintingGivenUp&) {
    left = "given up";
  }
  testing::ContinueScheduler();
  ASSERT_TRUE(stopped) << "the job was done before the first wait";
  EXPECT_NE(left.find("NO LONGER WAITS"), std::string::npos) << left;
  printer.AbandonReport();  // what a caller does at a given-up report: nothing, once it is in
  const std::vector<std::string> printed = slow.PrintedJobs(60);
  ASSERT_EQ(printed.size(), 1u) << "the job was cancelled";
  EXPECT_NE(testing::DocumentText(printed[0]).find("SHARE OF PROFIT"), std::string::npos);
}

}  // namespace
}  // namespace partshare
