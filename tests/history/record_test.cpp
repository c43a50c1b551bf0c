// What the history keeps of each calculation, and that it keeps it through crashes and
// through several runs recording at once.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "calc/calculation_fixture.h"
#include "calc/calculations.h"
#include "calc/engine.h"
#include "history/history.h"
#include "history/period.h"
#include "program_version.h"
#include "system/unique_fd.h"

namespace partshare {
namespace {

using testing::ScratchDirectory;
using namespace std::string_literals;

constexpr char kEsc = 27;
// Two doctors, half the shared expenses divided equally; a comma and a u-umlaut (code page
// 437's 0x81) in the names.
constexpr const char* kSettings = "2,50\r\n\"SMITH, J\"\r\n\"M\x81LLER\"\r\n";

// SalaryTotal is worked out from the list, so the expected figures cannot disagree with
// themselves. The sum is taken before the list is moved away.
PeriodFigures Figures(double total, NumberedList<double> salaries, double bonus, double adjusted) {
  PeriodFigures f;
  f.TotalExpenses = total;
  f.SalaryTotal = 0;
  for (double s : salaries) f.SalaryTotal += s;
  f.Salaries = std::move(salaries);
  f.BonusPayments = bonus;
  f.AdjustedExpenses = adjusted;
  return f;
}

// Whether `text` has the form of `form`, in which each "d" stands for a digit and every other
// character for itself.
bool Matches(std::string_view text, std::string_view form) {
  // The lengths are compared first, so that form[k] below stays within the form.
  if (text.size() != form.size()) return false;
  for (std::size_t k = 0; k < text.size(); ++k) {
    const bool digit = text[k] >= '0' && text[k] <= '9';
    if (form[k] == 'd' ? !digit : text[k] != form[k]) return false;
  }
  return true;
}

// One calculation as a user types it, with what the history must then hold: `keys` goes in,
// `entered`, `label` and `payments` are expected back.
struct Kind {
  const char* name;
  std::function<void(Console&, WindowKit&)> run;
  std::string keys;
  std::string label;
  EnteredFigures entered;
  NumberedList<double> payments;
};

const Kind kKinds[] = {
    {"monthly",
     RunMonthlyCalculation,
     "june\r10000\r2000\r3000\rnn"
     "6000\r14000\rnk",
     "JUNE",
     {CalculationKind::kMonthly, Figures(10000, {2000, 3000}, 0, 10000), {}, 0},
     {6000, 14000}},
    {"quarterly",
     RunQuarterlyCalculation,
     "october\r"
     "\r"                // Yes: month by month
     "1,000\r100\r\rnn"  // October
     "2,000\r200\r\rny"  // November, with deductible expenses
     "50\r\r\rn"         //   bonus payments 50
     "9,999\r999\r9\ry"  // December, re-entered
     "3,000\r300\r\rnn"  //   December again
     "6000\r4000\rnk",   // the payments
     "Quarter",
     {CalculationKind::kQuarterly,
      Figures(6000, {600, 0}, 50, 5950),
      {{"OCTOBER", Figures(1000, {100, 0}, 0, 1000)},
       {"NOVEMBER", Figures(2000, {200, 0}, 50, 1950)},
       {"DECEMBER", Figures(3000, {300, 0}, 0, 3000)}},
      10},
     {6000, 4000}},
    {"quarterly",
     RunQuarterlyCalculation,
     "february\r"
     "\0M\r"             // Right Enter, No: the quarter's totals entered once
     "1,000\r100\r\rnn"  // the quarter
     "6000\r4000\rnk"s,  // the payments
     "Quarter",
     {CalculationKind::kQuarterly,
      Figures(1000, {100, 0}, 0, 1000),
      {{"QUARTER", Figures(1000, {100, 0}, 0, 1000)}},
      2},
     {6000, 4000}},
    {"yearly",
     RunYearlyCalculation,
     "Year 2026\r50,000\r10,000\r5,000\rny"
     "1,000\r\r\rn"
     "30000\r30000\rnk",
     "Year 2026",
     {CalculationKind::kYearly, Figures(50000, {10000, 5000}, 1000, 49000), {}, 0},
     {30000, 30000}},
};

TEST(History, EachKindOfCalculationIsRecordedWithWhatWasTypedAndItsResults) {
  ScratchDirectory scratch("partshare-history");
  scratch.Write("partdat.dat", kSettings);
  for (const Kind& kind : kKinds) {
    testing::TestConsole t;
    WindowKit kit(t.console);
    // A NUL and a scan code stand for an extended key.
    for (std::size_t k = 0; k < kind.keys.size(); ++k) {
      if (kind.keys[k] == '\0') {
        t.backend.PushScan(static_cast<std::uint8_t>(kind.keys[++k]));
      } else {
        t.backend.PushChar(kind.keys[k]);
      }
    }
    t.backend.PushChar(kEsc, 100);
    kind.run(t.console, kit);
  }

  std::vector<CalculationRecord> recorded;
  HistoryReader(kHistoryFile).ForEachCalculation(1, 99, [&](const CalculationRecord& record) {
    recorded.push_back(record);
  });
  ASSERT_EQ(recorded.size(), std::size(kKinds));
  for (std::size_t k = 0; k < recorded.size(); ++k) {
    const Kind& kind = kKinds[k];
    const CalculationRecord& r = recorded[k];
    SCOPED_TRACE(kind.name);
    EXPECT_EQ(r.Number, static_cast<std::int64_t>(k + 1));
    EXPECT_TRUE(Matches(r.RecordedAt, "dddd-dd-ddTdd:dd:ddZ")) << r.RecordedAt;
    EXPECT_EQ(r.ProgramVersion, PARTSHARE_VERSION);
    EXPECT_EQ(KindName(r.Entered.Kind), kind.name);
    EXPECT_EQ(r.Settings.DoctorCount, 2);
    EXPECT_EQ(r.Settings.EqualSharePercent, 50);
    EXPECT_EQ(r.Settings.DoctorNames, (NumberedList<std::string>{"SMITH, J", "M\x81LLER"}));
    EXPECT_EQ(r.Entered.Figures, kind.entered.Figures);
    ASSERT_EQ(r.Entered.Periods.size(), kind.entered.Periods.size());
    for (std::size_t p = 0; p < r.Entered.Periods.size(); ++p) {
      EXPECT_EQ(r.Entered.Periods[p].Heading, kind.entered.Periods[p].Heading);
      EXPECT_EQ(r.Entered.Periods[p].Figures, kind.entered.Periods[p].Figures) << p;
    }
    EXPECT_EQ(r.Payments, kind.payments);
    // The period is worked out from the label or, for a quarter in either mode, from the
    // beginning month the screen matched.
    EXPECT_TRUE(r.Period.Known());
    EXPECT_EQ(r.Period, DerivePeriod(r.Entered.Kind, kind.label, kind.entered.BeginningMonth,
                                     *LocalDateOfStored(r.RecordedAt)));
    // The results are the engine's for the figures kept, to the last bit.
    PeriodResults expected = ComputePeriodResults(50, kind.entered.Figures.AdjustedExpenses,
                                                  kind.entered.Figures.SalaryTotal,
                                                  kind.entered.Figures.Salaries, kind.payments);
    expected.ReportLabel = kind.label;
    EXPECT_EQ(r.Results, expected);
  }
  // A known case by hand: the monthly one divides 10,000 as 4,000 and 6,000.
  EXPECT_EQ(recorded[0].Results.ExpenseShare, (NumberedList<double>{4000, 6000}));
  EXPECT_EQ(recorded[0].Results.ProfitShare, (NumberedList<double>{2000, 8000}));
}

// A calculation of `doctors` doctors labelled `label`, for the recorder alone.
CalculationRecord SomeCalculation(const std::string& label, int doctors = 9) {
  CalculationRecord record;
  record.Settings.DoctorCount = static_cast<std::int16_t>(doctors);
  record.Settings.EqualSharePercent = 40;
  record.Settings.DoctorNames = NumberedList<std::string>(doctors, "DOCTOR");
  // Each salary is 10, so the salary total handed to the engine below is 10.0 * doctors; the two
  // have to change together.
  record.Entered.Figures = Figures(1000, NumberedList<double>(doctors, 10.0), 0, 1000);
  record.Payments = NumberedList<double>(doctors, 500.0);
  record.Results = ComputePeriodResults(40, 1000, 10.0 * doctors, record.Entered.Figures.Salaries,
                                        record.Payments);
  record.Results.ReportLabel = label;
  return record;
}

// A connection to a history runs none of the file's code, even past the schema check: no
// trigger fires, no view is read, and the schema is not written but by statements.
TEST(HistoryDatabase, RunsNoTriggerNorViewAndNeverWritesTheSchemaRaw) {
  ScratchDirectory scratch("partshare-defensive");
  scratch.Write("other.db", "");
  Database db("other.db");
  db.Execute(
      "CREATE TABLE t (x); CREATE TABLE log (x); CREATE TRIGGER logged AFTER INSERT ON t BEGIN "
      "INSERT INTO log VALUES (new.x); END; CREATE VIEW v AS SELECT x FROM t");
  db.Execute("INSERT INTO t VALUES (1)");
  Statement logged(db, "SELECT count(*) FROM log");
  ASSERT_TRUE(logged.Step());
  EXPECT_EQ(logged.Integer(0), 0) << "the trigger fired";
  EXPECT_THROW(Statement(db, "SELECT x FROM v"), HistoryError);
  EXPECT_THROW(db.Execute("PRAGMA writable_schema = ON; UPDATE sqlite_master SET sql = "
                          "'CREATE TABLE t (y)' WHERE name = 't'"),
               HistoryError);
}

TEST(HistoryRecorder, TheFileIsMadeWithTheGroupAndModeOfTheSettings) {
  ScratchDirectory scratch("partshare-history-mode");
  scratch.Write("partdat.dat", kSettings);
  ASSERT_EQ(::chmod("partdat.dat", 0640), 0);
  // Root may give any group; anyone else one of his own.
  const gid_t group = ::geteuid() == 0 ? 4321 : ::getegid();
  // An owner of -1 leaves the owner as it is and changes the group alone.
  ASSERT_EQ(::chown("partdat.dat", static_cast<uid_t>(-1), group), 0);
  RecordCalculation(SomeCalculation("FIRST", 2));
  struct stat info {};
  ASSERT_EQ(::stat("parthist.db", &info), 0);
  // The mask drops the bits for the type of file and keeps the permissions.
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(info.st_gid, group);
}

// While set, fchmod() fails with this errno, as on a file system that keeps no modes.
int fchmod_fails_with = 0;

TEST(HistoryRecorder, AFileWhoseModeCannotBeSetIsNotKept) {
  ScratchDirectory scratch("partshare-history-no-mode");
  scratch.Write("partdat.dat", kSettings);
  ASSERT_EQ(::chmod("partdat.dat", 0640), 0);
  fchmod_fails_with = EPERM;
  try {
    RecordCalculation(SomeCalculation("FIRST", 2));
    ADD_FAILURE() << "recorded into a file of the wrong mode";
  } catch (const HistoryError& e) {
    EXPECT_EQ(e.kind(), HistoryError::Kind::kReadOnly);
    EXPECT_STREQ(e.what(), "parthist.db cannot be created (Operation not permitted)");
  }
  fchmod_fails_with = 0;
  EXPECT_FALSE(std::filesystem::exists("parthist.db"));
  // The next run makes it afresh, with the mode it should have.
  EXPECT_EQ(RecordCalculation(SomeCalculation("SECOND", 2)), 1);
  struct stat info {};
  ASSERT_EQ(::stat("parthist.db", &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
}

std::string IntegrityCheck() {
  Database db(kHistoryFile);
  Statement check(db, "PRAGMA integrity_check");
  return check.Step() ? std::string(check.Text(0)) : "";
}

// The numbers in the history, oldest first.
std::vector<std::int64_t> Numbers() {
  std::vector<std::int64_t> numbers;
  HistoryReader().ForEachSummary(
      [&](const HistoryReader::Summary& s) { numbers.push_back(s.Number); });
  return numbers;
}

// Out of file descriptors, at the file's first check (none spare) or at the engine's opening
// of its journal (one spare), the history says so and is left as it was: it is not a file
// that cannot be written.
TEST(HistoryRecorder, ARunOutOfFileDescriptorsSaysSo) {
  for (int spare = 0; spare <= 1; ++spare) {
    SCOPED_TRACE(spare);
    ScratchDirectory scratch("partshare-history-no-descriptors");
    scratch.Write("partdat.dat", kSettings);
    ASSERT_EQ(RecordCalculation(SomeCalculation("FIRST", 2)), 1);
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old), 0);
    rlimit low = old;
    low.rlim_cur = 256;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    std::vector<UniqueFd> held;
    for (;;) {
      UniqueFd fd(::open("/dev/null", O_RDONLY | O_CLOEXEC));
      if (!fd) break;
      held.push_back(std::move(fd));
    }
    for (int k = 0; k < spare && !held.empty(); ++k) held.pop_back();
    // The failure is looked at only once the descriptors are back: the sanitizers' checks of
    // an object's type read /proc, which they could not open before.
    std::exception_ptr failure;
    try {
      RecordCalculation(SomeCalculation("SECOND", 2));
    } catch (...) {
      failure = std::current_exception();
    }
    held.clear();
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &old), 0);
    std::string what;
    try {
      if (failure) std::rethrow_exception(failure);
    } catch (const HistoryError& e) {
      what = e.what();
    }
    ASSERT_FALSE(what.empty()) << "recorded without the descriptors it needs";
    EXPECT_NE(what.find("Too many open files"), std::string::npos) << what;
    EXPECT_EQ(what.find("cannot be written"), std::string::npos) << what;
    EXPECT_EQ(Numbers(), std::vector<std::int64_t>{1});
  }
}

TEST(HistoryRecorder, AKillAtAnyMomentLosesNoSavedCalculationAndLeavesTheFileSound) {
  ScratchDirectory scratch("partshare-crash");
  std::mt19937 random(20261225);  // fixed, so that a failure can be run again
  // Numbers the children reported, each after its save had returned. These are the ones that must
  // survive.
  std::set<std::int64_t> saved;
  int cut_short = 0;
  for (int round = 0; round < 100; ++round) {
    int returned[2];
    ASSERT_EQ(::pipe(returned), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(returned[0]);
      const CalculationRecord record = SomeCalculation("CRASH");
      // Records without end; the parent's kill is what stops it.
      for (;;) {
        const std::int64_t number = RecordCalculation(record);
        // The number is sent after RecordCalculation returns, so a number in the pipe stands for a
        // finished save. _exit keeps the child from running on into the parent's test code.
        if (::write(returned[1], &number, sizeof number) != sizeof number) ::_exit(1);
      }
    }
    ::close(returned[1]);
    // Killed after 0 to 2 saves have returned, at a random moment of the next one.
    const int saves = static_cast<int>(random() % 3);
    // The parent's write end is closed by now, so once the child is dead the reads end and the
    // loop that empties the pipe cannot hang.
    std::int64_t number = 0;
    // A short read means that the child has gone, and ends the wait early.
    for (int k = 0; k < saves && ::read(returned[0], &number, sizeof number) == sizeof number; ++k)
      saved.insert(number);
    ::usleep(static_cast<useconds_t>(random() % 4000));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    while (::read(returned[0], &number, sizeof number) == sizeof number) saved.insert(number);
    ::close(returned[0]);
    // A transaction cut short leaves its journal: the next reader rolls it back and reads.
    if (std::filesystem::exists("parthist.db-journal")) {
      ++cut_short;
      EXPECT_NO_THROW(HistoryReader().LastNumber());
    }
  }
  // Without at least one such kill the rounds would have proved nothing about recovery.
  EXPECT_GT(cut_short, 0) << "no kill came in the middle of a transaction";
  EXPECT_EQ(IntegrityCheck(), "ok");
  const std::vector<std::int64_t> numbers = Numbers();
  // The binary search relies on Numbers giving them in ascending order.
  for (std::int64_t number : saved)
    EXPECT_TRUE(std::binary_search(numbers.begin(), numbers.end(), number)) << number;
  ASSERT_FALSE(numbers.empty());
  for (std::size_t k = 0; k < numbers.size(); ++k)
    ASSERT_EQ(numbers[k], static_cast<std::int64_t>(k + 1)) << "a gap or a repeat";
  // More may be kept than reported: a child can die after a save and before it has sent the
  // number.
  EXPECT_GE(numbers.size(), saved.size());
}

TEST(HistoryRecorder, TwoRunsRecordingAtOnceLoseNothingAndShareOneNumbering) {
  ScratchDirectory scratch("partshare-two-runs");
  scratch.Write("partdat.dat", kSettings);
  // The starting signal: both children block on reading this pipe until the parent writes.
  int go[2];
  ASSERT_EQ(::pipe(go), 0);
  pid_t runs[2];
  for (int k = 0; k < 2; ++k) {
    runs[k] = ::fork();
    ASSERT_GE(runs[k], 0);
    if (runs[k] == 0) {
      ::close(go[1]);
      char byte;
      if (::read(go[0], &byte, 1) != 1) ::_exit(2);
      const CalculationRecord record = SomeCalculation(k == 0 ? "FIRST" : "SECOND", 2);
      // An exception must not leave the child's branch, or the child would go on as a second copy
      // of the test. It becomes an exit status that the parent can check.
      try {
        for (int n = 0; n < 200; ++n) RecordCalculation(record);
      } catch (const HistoryError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        ::_exit(1);
      }
      ::_exit(0);
    }
  }
  ::close(go[0]);
  // One byte for each child, as each reads just one.
  ASSERT_EQ(::write(go[1], "gg", 2), 2);  // both start together
  ::close(go[1]);
  for (pid_t run : runs) {
    int status = 0;
    ::waitpid(run, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a run failed to record";
  }

  std::vector<std::int64_t> numbers;
  int first = 0, second = 0;
  HistoryReader().ForEachSummary([&](const HistoryReader::Summary& s) {
    numbers.push_back(s.Number);
    (s.ReportLabel == "FIRST" ? first : second) += 1;
  });
  EXPECT_EQ(first, 200);
  EXPECT_EQ(second, 200);
  // 200 from each run; together with the loop below, no number was given twice or skipped.
  ASSERT_EQ(numbers.size(), 400u);
  for (std::size_t k = 0; k < numbers.size(); ++k)
    ASSERT_EQ(numbers[k], static_cast<std::int64_t>(k + 1));
  EXPECT_EQ(IntegrityCheck(), "ok");
}

// The marks made on calculations afterwards, a kill at any moment of them, and the
// calculations recorded meanwhile.
TEST(HistoryMarks, AKillDuringAMarkLeavesItWholeOrUndoneAndLosesNoCalculationRecorded) {
  ScratchDirectory scratch("partshare-mark-crash");
  CalculationRecord quarter = SomeCalculation("Quarter", 2);
  quarter.Entered.Kind = CalculationKind::kQuarterly;
  ASSERT_EQ(RecordCalculation(quarter), 1);
  ASSERT_EQ(RecordCalculation(SomeCalculation("JUNE", 2)), 2);
  const CalculationPeriod periods[2] = {*ParsePeriod("2026-Q4"), *ParsePeriod("2026-11..2027-01")};
  ASSERT_EQ(SetCalculationPeriod(1, periods[1]), MarkOutcome::kDone);
  std::mt19937 random(20270102);  // fixed, so that a failure can be run again
  std::set<std::int64_t> recorded = {1, 2};
  int cut_short = 0;
  for (int round = 0; round < 60; ++round) {
    int started[2];
    ASSERT_EQ(::pipe(started), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(started[0]);
      if (::write(started[1], "g", 1) != 1) ::_exit(1);
      for (int k = 0;; ++k) {
        SetCalculationPeriod(1, periods[k % 2]);
        if (k % 2 == 0) {
          VoidCalculation(2, "redone");
        } else {
          UndoVoid(2);
        }
      }
    }
    ::close(started[1]);
    char byte;
    ASSERT_EQ(::read(started[0], &byte, 1), 1);
    ::close(started[0]);
    // A calculation the screens record while the marks go on.
    recorded.insert(RecordCalculation(SomeCalculation("MEANWHILE", 2)));
    ::usleep(static_cast<useconds_t>(random() % 3000));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    if (std::filesystem::exists("parthist.db-journal")) ++cut_short;
    std::vector<CalculationRecord> kept;
    HistoryReader().ForEachCalculation(1, 2,
                                       [&](const CalculationRecord& r) { kept.push_back(r); });
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_TRUE(kept[0].Period == periods[0] || kept[0].Period == periods[1])
        << PeriodText(kept[0].Period);
    EXPECT_EQ(kept[1].Void, !kept[1].VoidedAt.empty());
    EXPECT_EQ(kept[1].VoidReason, kept[1].Void ? "redone" : "");
  }
  EXPECT_GT(cut_short, 0) << "no kill came in the middle of a mark";
  EXPECT_EQ(IntegrityCheck(), "ok");
  const std::vector<std::int64_t> numbers = Numbers();
  EXPECT_EQ(std::set<std::int64_t>(numbers.begin(), numbers.end()), recorded);
}

}  // namespace
}  // namespace partshare

// The system's fchmod(), unless a test makes it fail: this program's own definition comes
// before the C library's for every call in it.
extern "C" int fchmod(int fd, mode_t mode) noexcept {
  static const auto next = reinterpret_cast<int (*)(int, mode_t)>(::dlsym(RTLD_NEXT, "fchmod"));
  if (partshare::fchmod_fails_with != 0) {
    errno = partshare::fchmod_fails_with;
    return -1;
  }
  return next(fd, mode);
}
