// The results and the settings written again and again by a child process that is killed at
// random moments: after every kill the file holds one whole version, never a mixture or a
// part, and once the next write has run no new file of ours is left in the folder.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <random>
#include <string>

#include "console/recovery.h"
#include "results/results_file.h"
#include "settings/settings.h"
#include "support/screen_test_support.h"
#include "support/test_support.h"

namespace partshare {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDirectory;
using testing::TestConsole;

struct Write {
  const char* file;
  // Writes version `round` of the file through the program's own routine.
  std::function<void(Console&, int round)> write;
  // The bytes of version `round`, and the round a file's first record names.
  std::function<std::string(int round)> contents;
  std::function<int(const std::string& bytes)> round_of;
};

const Write kWrites[] = {
    {"partend.dat",
     [](Console& console, int round) {
       PeriodResults results = PeriodResults::ForDoctors(2);
       results.TotalPayments = round;
       results.AdjustedExpenses = 10000;
       results.ReportLabel = "ROUND";
       results.ExpenseShare = {4000, 6000};
       results.Profit = {2000, 8000};
       if (WriteResultsFile(console, results)) throw std::runtime_error("not saved");
     },
     [](int round) {
       return std::to_string(round) + ",10000,0,\"ROUND\"\r\n4000,2000,0\r\n6000,8000,0\r\n";
     },
     [](const std::string& bytes) { return std::atoi(bytes.c_str()); }},
    {"partdat.dat",
     [](Console& console, int round) {
       PracticeSettings settings;
       settings.DoctorCount = 3;
       settings.EqualSharePercent = round;
       settings.DoctorNames = {"DR ONE", "DR TWO", "DR THREE"};
       SaveSettings(console, settings);
     },
     [](int round) {
       return "3," + std::to_string(round) + "\r\n\"DR ONE\"\r\n\"DR TWO\"\r\n\"DR THREE\"\r\n";
     },
     [](const std::string& bytes) { return bytes.size() > 2 ? std::atoi(bytes.c_str() + 2) : -1; }},
};

int NewFilesLeft(const ScratchDirectory& folder, const char* file) {
  const std::string prefix = std::string(".") + file + ".";
  int left = 0;
  for (const std::string& name : folder.Entries()) left += name.starts_with(prefix) ? 1 : 0;
  return left;
}

void PrintTo(const Write& w, std::ostream* out) { *out << w.file; }

class CrashConsistency : public ::testing::TestWithParam<Write> {};

TEST_P(CrashConsistency, AKilledWriteLeavesTheOldOrTheNewFileAndTheNextWriteCleansUp) {
  const Write& w = GetParam();
  ScratchDirectory folder("partshare-crash");
  TestConsole t;  // recovery off: a failed write of the parent's ends the test
  int round = 0;
  w.write(t.console, round);
  std::mt19937 random(20261223);
  int kills_inside_a_write = 0;
  for (int kill = 0; kill < 120; ++kill) {
    const int base = round;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      try {
        TestConsole c;
        c.console.recovery().SetErrorRecovery(RecoveryMode::kSkip);
        for (int r = base + 1;; ++r) w.write(c.console, r);
      } catch (...) {
      }
      ::_exit(1);
    }
    // From at once to a few dozen milliseconds, so that the kills fall in every part of a
    // write whether the disk is quick or slow.
    const int scale = 1 << (kill % 6);
    ::usleep(static_cast<useconds_t>(std::uniform_int_distribution<int>(0, 1000)(random) * scale));
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended by itself, status " << status;

    const std::string bytes = folder.Read(w.file);
    const int found = w.round_of(bytes);
    ASSERT_GE(found, base) << "kill " << kill;
    ASSERT_EQ(bytes, w.contents(found)) << "kill " << kill << ": a torn file";
    kills_inside_a_write += NewFilesLeft(folder, w.file) > 0 ? 1 : 0;

    round = found + 1;
    w.write(t.console, round);
    ASSERT_EQ(folder.Read(w.file), w.contents(round));
    ASSERT_EQ(NewFilesLeft(folder, w.file), 0) << "kill " << kill << ": left after the next write";
  }
  // Otherwise the kills all fell between writes and this tested nothing.
  EXPECT_GT(kills_inside_a_write, 0);
}

// Two programs saving in one folder at the same time: neither removes the other's new file as a
// leftover, so every save of both succeeds, every read finds one whole version, and nothing is
// left beside the file afterwards.
TEST_P(CrashConsistency, TwoWritersInOneFolderBothSucceedEveryTime) {
  const Write& w = GetParam();
  ScratchDirectory folder("partshare-two-writers");
  TestConsole t;
  w.write(t.console, 0);
  constexpr int kSaves = 500;
  pid_t writers[2];
  for (int k = 0; k < 2; ++k) {
    writers[k] = ::fork();
    ASSERT_GE(writers[k], 0);
    if (writers[k] == 0) {
      int failed = 0;
      TestConsole c;  // recovery off: a failed save ends the routine, and is counted
      for (int r = 1; r <= kSaves; ++r) {
        try {
          w.write(c.console, (k + 1) * 1000 + r);
        } catch (...) {
          ++failed;
        }
      }
      ::_exit(std::min(failed, 100));
    }
  }
  int reads = 0;
  int running = 2;
  int failed_saves[2] = {-1, -1};
  while (running > 0) {
    const std::string bytes = folder.Read(w.file);
    ASSERT_EQ(bytes, w.contents(w.round_of(bytes))) << "read " << reads << ": a torn file";
    ++reads;
    for (int k = 0; k < 2; ++k) {
      int status = 0;
      if (failed_saves[k] < 0 && ::waitpid(writers[k], &status, WNOHANG) == writers[k]) {
        ASSERT_TRUE(WIFEXITED(status)) << "writer " << k << " status " << status;
        failed_saves[k] = WEXITSTATUS(status);
        --running;
      }
    }
  }
  EXPECT_EQ(failed_saves[0], 0) << "saves of the first writer that failed";
  EXPECT_EQ(failed_saves[1], 0) << "saves of the second writer that failed";
  const int last = w.round_of(folder.Read(w.file));
  EXPECT_TRUE(last == 1000 + kSaves || last == 2000 + kSaves) << last;
  EXPECT_EQ(NewFilesLeft(folder, w.file), 0);
}

INSTANTIATE_TEST_SUITE_P(Writes, CrashConsistency, ::testing::ValuesIn(kWrites),
                         [](const auto& test) {
                           return std::string(test.param.file) == "partend.dat" ? "Results"
                                                                                : "Settings";
                         });

}  // namespace
}  // namespace partshare
