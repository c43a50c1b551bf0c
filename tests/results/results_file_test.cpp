/*
 * Checks how period results are written to partend.dat and read back. The fixture gives each test
 * a scratch directory and a console with skip recovery, so exact bytes and the number of files
 * left can be examined. One test compares written bytes, one reads a table of file contents with
 * differing doctor counts, and the last makes a write fail part-way under a process-wide size
 * limit. The January data is expected output, input to read, and the earlier file that must
 * survive.
 */
#include "results/results_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "console/recovery.h"
#include "support/screen_test_support.h"
#include "support/test_support.h"

namespace partshare {
namespace {

namespace fs = std::filesystem;
using testing::TestConsole;

// Each test runs in a fresh directory of its own, where the data files live.
class ResultsFile : public ::testing::Test {
 protected:
  void SetUp() override { t_.console.recovery().SetErrorRecovery(RecoveryMode::kSkip); }
  void WriteBytes(const std::string &bytes) { scratch_.Write("partend.dat", bytes); }
  std::string ReadBytes() { return scratch_.Read("partend.dat"); }
  int FilesInDirectory() const {
    // The empty braces become a default-constructed directory_iterator, which marks the end, so
    // the distance counts every entry, including a leftover temporary file.
    return static_cast<int>(std::distance(fs::directory_iterator(scratch_.path()), {}));
  }

  testing::ScratchDirectory scratch_{"partshare-results"};
  TestConsole t_;
};

const std::string kJanuary =
    "20000,10000,10000,\"JANUARY\"\r\n4000,2000,2000\r\n6000,8000,8000\r\n";

PeriodResults January() {
  PeriodResults r = PeriodResults::ForDoctors(2);
  r.TotalPayments = 20000;
  r.AdjustedExpenses = 10000;
  r.TotalProfit = 10000;
  r.ReportLabel = "JANUARY";
  r.ExpenseShare = {4000, 6000};
  r.Profit = {2000, 8000};
  r.ProfitShare = {2000, 8000};
  return r;
}

TEST_F(ResultsFile, WritesTheRecords) {
  EXPECT_FALSE(WriteResultsFile(t_.console, January()));
  EXPECT_EQ(ReadBytes(), kJanuary);

  // This file takes 38 bytes against January's 61, so writing over the old one without truncating
  // would leave a visible tail. Fields not set here are expected as 0.
  PeriodResults losses = PeriodResults::ForDoctors(1);
  losses.AdjustedExpenses = 5000;
  losses.TotalProfit = -5000;
  losses.ExpenseShare.at(1) = 5000;
  losses.Profit.at(1) = -5000;
  losses.ReportLabel = "Quarter";
  EXPECT_FALSE(WriteResultsFile(t_.console, losses));
  EXPECT_EQ(ReadBytes(), "0,5000,-5000,\"Quarter\"\r\n5000,-5000,0\r\n") << "replaced whole";
  EXPECT_EQ(FilesInDirectory(), 1);
}

TEST_F(ResultsFile, ReadsWhatTheFileHolds) {
  struct Doctor {
    double expense_share, profit, profit_share;
  };
  struct Case {
    std::string name;
    // No value means the file does not exist, which is a different case from an empty string, a
    // file of zero bytes.
    std::optional<std::string> file;
    int n;
    double total_payments, adjusted, total_profit;
    std::string label;
    std::vector<Doctor> doctors;
  } cases[] = {
      {"as written",
       kJanuary,
       2,
       20000,
       10000,
       10000,
       "JANUARY",
       {{4000, 2000, 2000}, {6000, 8000, 8000}}},
      {"a doctor more than written",
       kJanuary,
       3,
       20000,
       10000,
       10000,
       "JANUARY",
       {{4000, 2000, 2000}, {6000, 8000, 8000}, {0, 0, 0}}},
      {"a doctor fewer than written",
       kJanuary,
       1,
       20000,
       10000,
       10000,
       "JANUARY",
       {{4000, 2000, 2000}}},
      {"no file", std::nullopt, 2, 0, 0, 0, "", {{0, 0, 0}, {0, 0, 0}}},
      {"ends in the middle of a doctor's line",
       "20000,10000,10000,\"JANUARY\"\r\n4000,2000,2000\r\n6000,8000",
       2,
       20000,
       10000,
       10000,
       "JANUARY",
       {{4000, 2000, 2000}, {0, 0, 0}}},
      {"ends in the middle of the first line",
       "20000,10000",
       2,
       0,
       0,
       0,
       "",
       {{0, 0, 0}, {0, 0, 0}}},
      {"line feeds only, negative amounts",
       "0,10000,-10000,\"MAY\"\n5000,-5000,0\n5000,-5000,0\n",
       2,
       0,
       10000,
       -10000,
       "MAY",
       {{5000, -5000, 0}, {5000, -5000, 0}}},
      {"an empty file", "", 1, 0, 0, 0, "", {{0, 0, 0}}},
      {"no doctors", kJanuary, 0, 20000, 10000, 10000, "JANUARY", {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name + ", " + std::to_string(c.n) + " doctors");
    fs::remove("partend.dat");
    if (c.file) WriteBytes(*c.file);
    // The requested count, not the file, sets the number of doctors. A record cut short counts for
    // nothing: "6000,8000" gives 0, 0, 0 for doctor 2.
    const PeriodResults r = ReadResultsFile(t_.console, c.n);
    EXPECT_EQ(r.TotalPayments, c.total_payments);
    EXPECT_EQ(r.AdjustedExpenses, c.adjusted);
    EXPECT_EQ(r.TotalProfit, c.total_profit);
    EXPECT_EQ(r.ReportLabel, c.label);
    // Stops here on a mismatch, since the loop below indexes the results by this count.
    ASSERT_EQ(r.doctor_count(), c.n);
    for (int i = 1; i <= c.n; ++i) {
      const Doctor &d = c.doctors[std::size_t(i - 1)];
      EXPECT_EQ(r.ExpenseShare[i], d.expense_share) << "doctor " << i;
      EXPECT_EQ(r.Profit[i], d.profit) << "doctor " << i;
      EXPECT_EQ(r.ProfitShare[i], d.profit_share) << "doctor " << i;
    }
  }
  EXPECT_EQ(t_.backend.present_count(), 0) << "failures are passed over without a message";
}

// A file-size limit makes the writes fail part-way, as a full disk would (root
// included).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    // Passing the limit raises SIGXFSZ, which by default kills the process; ignored, it lets the
    // write fail with an error instead.
    old_handler_ = signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &old_);
    rlimit limit = old_;
    // Only the soft limit drops, so the destructor can raise it again without privileges.
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    signal(SIGXFSZ, old_handler_);
  }

 private:
  rlimit old_{};
  sighandler_t old_handler_;
};

TEST_F(ResultsFile, AFailedWriteLeavesTheEarlierFileWhole) {
  WriteBytes(kJanuary);
  PeriodResults r = PeriodResults::ForDoctors(3);
  r.TotalPayments = 1;
  r.ReportLabel = "FEBRUARY";
  {
    FileSizeLimit limit(20);
    const std::optional<ErrorCondition> failure = WriteResultsFile(t_.console, r);
    ASSERT_TRUE(failure) << "the caller learns that nothing was saved";
    EXPECT_EQ(failure->number(), condition::kDeviceIoError);
    EXPECT_EQ(failure->reason(), "File too large");
  }
  EXPECT_EQ(ReadBytes(), kJanuary);
  EXPECT_EQ(FilesInDirectory(), 1) << "no half-written file is left behind";
}

}  // namespace
}  // namespace partshare
