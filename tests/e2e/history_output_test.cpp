// The history's commands as filters: output that reaches a file-size limit or a full disk
// ends the command with one line on standard error and status 1, never with a signal.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "history/history.h"
#include "program_screens.h"
#include "pty_terminal.h"

namespace partshare::e2e {
namespace {

namespace fs = std::filesystem;

TEST(HistoryCommands, OutputThatCannotBeWrittenIsOneLineAndStatus1) {
  TemporaryFolder folder("partshare-filter");
  const std::string history = (folder.path() / "parthist.db").string();
  CalculationRecord record;
  record.Settings.DoctorCount = 3;
  record.Settings.DoctorNames = {"ONE", "TWO", "THREE"};
  record.Payments = NumberedList<double>(3, 43139.78);
  record.Results = PeriodResults::ForDoctors(3);
  // More than 10 KB of every output but a report's.
  for (int k = 0; k < 300; ++k) RecordCalculation(record, history);

  constexpr const char* kTooLarge = "partshare: the output could not be written: File too large\n";
  constexpr const char* kFull =
      "partshare: the output could not be written: No space left on device\n";
  struct Case {
    const char* command;
    rlim_t limit;  // the file-size limit in bytes (ulimit -f); RLIM_INFINITY: none
    const char* into;
    const char* message;
    std::uintmax_t written;  // what the file holds afterwards
  } cases[] = {
      {"export", 10240, "out", kTooLarge, 10240},
      {"export --format json", 10240, "out", kTooLarge, 10240},
      {"history", 10240, "out", kTooLarge, 10240},
      {"show 1", 0, "out", kTooLarge, 0},
      {"export", RLIM_INFINITY, "/dev/full", kFull, 0},
      {"export --format json", RLIM_INFINITY, "/dev/full", kFull, 0},
      {"history", RLIM_INFINITY, "/dev/full", kFull, 0},
      {"show 1", RLIM_INFINITY, "/dev/full", kFull, 0},
  };
  for (const Case& c : cases) {
    const std::string name = std::string(c.command) + " into " + c.into;
    std::error_code ignored;
    fs::remove(folder.path() / "out", ignored);
    rlimit unlimited{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &unlimited), 0);
    const rlimit limit{std::min(c.limit, unlimited.rlim_max), unlimited.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    const PlainRun run = RunWithoutTerminal(  // inherits the limit
        {"/bin/sh", "-c",
         "cd '" + folder.string() + "' && exec '" + ProgramPath() + "' " + c.command + " > " +
             c.into});
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &unlimited), 0);
    EXPECT_EQ(run.exit, ExitedWith(1)) << name;
    EXPECT_EQ(run.err, c.message) << name;
    if (c.into == std::string("out")) {
      EXPECT_EQ(fs::file_size(folder.path() / "out"), c.written) << name;
    }
  }
  // The same commands with room for their output do their work.
  const PlainRun whole = RunWithoutTerminal(
      {"/bin/sh", "-c", "cd '" + folder.string() + "' && exec '" + ProgramPath() + "' export"});
  EXPECT_EQ(whole.exit, ExitedWith(0)) << whole.err;
  EXPECT_GT(whole.out.size(), 10240u);
}

}  // namespace
}  // namespace partshare::e2e
