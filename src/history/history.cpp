#include "history/history.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <optional>
#include <string_view>
#include <tuple>
#include <vector>

#include "console/cp437.h"
#include "console/text_file.h"
#include "history/period.h"
#include "program_version.h"
#include "settings/settings.h"
#include "system/unique_fd.h"

namespace partshare {

namespace {

using Kind = HistoryError::Kind;

// Version 1 of the schema. Period 0 of a calculation holds the figures its shares were
// computed from; periods 1 to 3 a quarter's periods as they were entered. A later schema adds
// a step after this one and never changes it, so that every earlier file can be brought up.
constexpr const char* kSchemaSteps[] = {
    R"sql(
CREATE TABLE calculation (
  number INTEGER PRIMARY KEY,
  recorded_at TEXT NOT NULL,
  kind TEXT NOT NULL,
  report_label TEXT NOT NULL,
  doctor_count INTEGER NOT NULL,
  equal_share_percent REAL NOT NULL,
  total_payments REAL NOT NULL,
  adjusted_expenses REAL NOT NULL,
  total_profit REAL NOT NULL,
  program_version TEXT NOT NULL
);
CREATE TABLE period (
  calculation INTEGER NOT NULL REFERENCES calculation (number),
  period INTEGER NOT NULL,
  heading TEXT NOT NULL,
  total_expenses REAL NOT NULL,
  salary_total REAL NOT NULL,
  bonus_payments REAL NOT NULL,
  patient_refunds REAL NOT NULL,
  other_deductible_expenses REAL NOT NULL,
  adjusted_expenses REAL NOT NULL,
  PRIMARY KEY (calculation, period)
) WITHOUT ROWID;
CREATE TABLE salary (
  calculation INTEGER NOT NULL REFERENCES calculation (number),
  period INTEGER NOT NULL,
  doctor INTEGER NOT NULL,
  salary REAL NOT NULL,
  PRIMARY KEY (calculation, period, doctor)
) WITHOUT ROWID;
CREATE TABLE doctor (
  calculation INTEGER NOT NULL REFERENCES calculation (number),
  doctor INTEGER NOT NULL,
  name TEXT NOT NULL,
  payments REAL NOT NULL,
  expense_share REAL NOT NULL,
  profit REAL NOT NULL,
  profit_share REAL NOT NULL,
  PRIMARY KEY (calculation, doctor)
) WITHOUT ROWID;
)sql",
    // Version 2: the period a calculation is for ("2026-12", "2026-Q4", "2026-11..2027-01",
    // "2026"; "" when none could be worked out; NULL in a calculation recorded before, whose
    // period readers work out from what it holds), and its void: when (UTC) and why, NULL
    // while it stands.
    R"sql(
ALTER TABLE calculation ADD COLUMN period TEXT;
ALTER TABLE calculation ADD COLUMN voided_at TEXT;
ALTER TABLE calculation ADD COLUMN void_reason TEXT;
)sql",
};
static_assert(std::size(kSchemaSteps) == kHistorySchemaVersion);

std::string Folder(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

[[noreturn]] void FailFile(Kind kind, const std::string& path, const std::string& what,
                           int error_number) {
  throw HistoryError(kind, FileName(path) + " " + what + " (" + std::strerror(error_number) + ")");
}

Kind KindOfErrno(int error_number) {
  switch (error_number) {
    case EACCES:
    case EPERM:
    case EROFS:
      return Kind::kReadOnly;
    case ENOSPC:
    case EDQUOT:
      return Kind::kFull;
    default:
      return Kind::kOther;
  }
}

// Whether `path` exists; raises when what stands there is no regular file, or a non-empty
// file that is no SQLite database, before the database engine ever opens it.
//
// A symbolic link there is refused, for reading as for writing: the history is added to in
// place, so a link could only be written through, into whatever file it names, where the data
// files are never written through a link (their link is replaced). Refused for reading too,
// the commands never show a history that the screens would not add to.
bool CheckFile(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) return false;
    FailFile(KindOfErrno(errno), path, "cannot be read", errno);
  }
  if (S_ISLNK(info.st_mode))
    throw HistoryError(Kind::kForeign, FileName(path) +
                                           " is a symbolic link: the history is kept only in a "
                                           "file of its own in this folder (put the file itself "
                                           "in place of the link)");
  if (!S_ISREG(info.st_mode))
    throw HistoryError(Kind::kForeign, FileName(path) + " is not a regular file");
  if (info.st_size == 0) return true;
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!fd) FailFile(KindOfErrno(errno), path, "cannot be read", errno);
  char header[16] = {};
  const ssize_t got = ::read(fd.get(), header, sizeof header);
  if (got != static_cast<ssize_t>(sizeof header) ||
      std::memcmp(header, "SQLite format 3", sizeof header) != 0)
    throw HistoryError(Kind::kForeign, FileName(path) +
                                           " is not a history file of this program (it is not an "
                                           "SQLite database)");
  return true;
}

// Makes an empty history file with the group and mode of partdat.dat beside it (or the mode
// a new file gets from the umask when there is none), so that the others of the practice's
// group can go on recording where they can change the settings. An empty file is an empty
// database.
void CreateFile(const std::string& path) {
  const UniqueFd fd(
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (!fd) {
    if (errno == EEXIST) return;  // another run made it meanwhile
    FailFile(KindOfErrno(errno), path, "cannot be created", errno);
  }
  // The group is given where it may be: a run of someone not in partdat.dat's group leaves
  // the file in his own, as it leaves the data files. The mode must be given, or the others
  // would be kept out of the history, or let read it, for good: the file just made is then
  // removed, so that the next run makes it afresh.
  struct stat model {};
  if (::stat((Folder(path) + kSettingsFile).c_str(), &model) == 0 && S_ISREG(model.st_mode) &&
      !KeepGroupAndMode(fd.get(), model)) {
    const int error_number = errno;
    ::unlink(path.c_str());
    FailFile(KindOfErrno(error_number), path, "cannot be created", error_number);
  }
}

std::int64_t ReadPragma(Database& db, const char* sql) {
  Statement statement(db, sql);
  return statement.Step() ? statement.Integer(0) : 0;
}

// An object of a schema (a table, index, trigger or view) as the engine keeps it.
struct SchemaObject {
  std::string type;
  std::string name;
  std::string sql;  // the CREATE statement, as written or as ALTER TABLE rewrote it
  bool operator==(const SchemaObject&) const = default;
};
using Schema = std::vector<SchemaObject>;

// Objects in the order of their type and name.
bool Before(const SchemaObject& a, const SchemaObject& b) {
  return std::tie(a.type, a.name) < std::tie(b.type, b.name);
}

// The objects of the open database's schema in order, the engine's own tables and indexes (its
// statistics, the indexes of its keys: named "sqlite_...") aside. The query is the plainest
// one, the rest done here, so that the check brings no more of the engine's code into memory.
Schema SchemaOf(Database& db) {
  Statement objects(db, "SELECT type, name, sql FROM sqlite_master");
  Schema schema;
  while (objects.Step()) {
    SchemaObject object{std::string(objects.Text(0)), std::string(objects.Text(1)),
                        std::string(objects.Text(2))};
    const bool engines = (object.type == "table" || object.type == "index") &&
                         object.name.size() >= 7 &&
                         ::strncasecmp(object.name.c_str(), "sqlite_", 7) == 0;
    if (!engines) schema.push_back(std::move(object));
  }
  std::sort(schema.begin(), schema.end(), Before);
  return schema;
}

// The schema of each version this program reads, 0 (an empty database) to this one's, as the
// engine keeps it, worked out once a run from the steps' statements: a CREATE TABLE as written
// (from CREATE to its semicolon), and an ALTER TABLE ... ADD COLUMN as the engine rewrites its
// table's CREATE: the column's definition added, after a comma, before the parenthesis that
// ends the columns. (Running the steps in a database in memory instead would bring the
// engine's ALTER TABLE, a good part of its code, into the memory of every reading run.)
const std::vector<Schema>& ProgramSchemas() {
  static const std::vector<Schema> schemas = [] {
    constexpr std::string_view kCreate = "CREATE TABLE ";
    constexpr std::string_view kAlter = "ALTER TABLE ";
    constexpr std::string_view kAdd = " ADD COLUMN ";
    std::vector<Schema> each(1);
    for (const std::string_view step : kSchemaSteps) {
      Schema schema = each.back();
      for (std::size_t at = 0; at < step.size();) {
        const std::size_t end = std::min(step.find(';', at), step.size());
        std::string_view statement = step.substr(at, end - at);
        at = end + 1;
        statement.remove_prefix(std::min(statement.find_first_not_of(" \n"), statement.size()));
        if (statement.empty()) continue;
        const std::string_view rest =
            statement.substr(statement.starts_with(kCreate) ? kCreate.size() : kAlter.size());
        const std::string name(rest.substr(0, rest.find(' ')));
        if (statement.starts_with(kCreate)) {
          schema.push_back({"table", name, std::string(statement)});
          continue;
        }
        const std::string column(rest.substr(rest.find(kAdd) + kAdd.size()));
        for (SchemaObject& object : schema)
          if (object.type == "table" && object.name == name)
            object.sql.insert(object.sql.rfind(')'), ", " + column);
      }
      std::sort(schema.begin(), schema.end(), Before);
      each.push_back(std::move(schema));
    }
    return each;
  }();
  return schemas;
}

// A name from the file for a message: printable ASCII, and not too long.
std::string Shown(std::string_view name) {
  constexpr std::size_t kLongest = 40;
  std::string shown;
  for (const char ch : name.substr(0, kLongest)) shown += ch >= ' ' && ch <= '~' ? ch : '?';
  return name.size() > kLongest ? shown + "..." : shown;
}

// What differs in `found` from the program's `own` schema, in words, the first difference of:
// an object of another program, one of the program's changed, one of the program's missing.
std::string Difference(const Schema& found, const Schema& own) {
  const auto same_object = [](const SchemaObject& object) {
    return [&object](const SchemaObject& other) {
      return other.type == object.type && other.name == object.name;
    };
  };
  for (const SchemaObject& object : found)
    if (std::none_of(own.begin(), own.end(), same_object(object)))
      return "it holds " + std::string(object.type == "index" ? "an " : "a ") + object.type +
             " of another program: " + Shown(object.name);
  for (const SchemaObject& object : found)
    if (std::find(own.begin(), own.end(), object) == own.end())
      return "its " + object.type + " " + Shown(object.name) + " was changed by another program";
  for (const SchemaObject& object : own)
    if (std::none_of(found.begin(), found.end(), same_object(object)))
      return "its " + object.type + " " + object.name + " is missing";
  return "";
}

// The schema version of the open database: 0 for an empty one; raises for a database that is
// another program's, of a later schema, or whose schema is not the program's own for its
// version (a trigger, view or index added, a table changed: never run, never written).
int SchemaVersion(Database& db) {
  const std::int64_t version = ReadPragma(db, "PRAGMA user_version");
  const std::int64_t application = ReadPragma(db, "PRAGMA application_id");
  const Schema schema = SchemaOf(db);
  const std::string file = FileName(db.path());
  if (application == 0 && version == 0 && schema.empty()) return 0;
  if (application != kHistoryApplicationId)
    throw HistoryError(Kind::kForeign, file +
                                           " is not a history file of this program (it is "
                                           "another program's database)");
  if (version > kHistorySchemaVersion)
    throw HistoryError(Kind::kNewer, file +
                                         " was written by a later version of the program "
                                         "(schema " +
                                         std::to_string(version) + "; this one knows up to " +
                                         std::to_string(kHistorySchemaVersion) + ")");
  // No version of the program wrote a version below 0.
  const Schema no_schema;
  const Schema& own = version < 0 ? no_schema : ProgramSchemas()[static_cast<std::size_t>(version)];
  if (version < 0 || schema != own)
    throw HistoryError(Kind::kForeign,
                       file + " is not a history file of this program (" +
                           (version < 0 ? "its schema version is " + std::to_string(version)
                                        : Difference(schema, own)) +
                           ")");
  return static_cast<int>(version);
}

std::string UtcText(std::time_t now) {
  std::tm utc{};
  ::gmtime_r(&now, &utc);
  char text[32];
  const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return std::string(text, length);
}

void InsertPeriod(Statement& period, Statement& salary, std::int64_t number, int index,
                  const std::string& heading, const PeriodFigures& figures) {
  period.Reset();
  period.Bind(1, number).Bind(2, std::int64_t{index}).Bind(3, Cp437ToUtf8(heading));
  period.Bind(4, figures.TotalExpenses).Bind(5, figures.SalaryTotal);
  period.Bind(6, figures.BonusPayments).Bind(7, figures.PatientRefunds);
  period.Bind(8, figures.OtherDeductibleExpenses).Bind(9, figures.AdjustedExpenses);
  period.Step();
  for (int i = 1; i <= figures.Salaries.count(); ++i) {
    salary.Reset();
    salary.Bind(1, number).Bind(2, std::int64_t{index}).Bind(3, std::int64_t{i});
    salary.Bind(4, figures.Salaries[i]);
    salary.Step();
  }
}

// A stored kind; what the program never wrote is read as monthly.
CalculationKind KindFromStored(std::string_view kind) {
  return kind == "quarterly" ? CalculationKind::kQuarterly
         : kind == "yearly"  ? CalculationKind::kYearly
                             : CalculationKind::kMonthly;
}

// A stored text in the program's character set; most are plain ASCII, the same in both.
std::string FromStored(std::string_view utf8) {
  const bool ascii = std::all_of(utf8.begin(), utf8.end(),
                                 [](char ch) { return static_cast<unsigned char>(ch) < 128; });
  return ascii ? std::string(utf8) : Utf8ToCp437(utf8);
}

// Brings the schema of the database, under its transaction for writing, up to this
// program's; returns the version it had (0 for an empty one, now made a history).
int BringUpToDate(Database& db) {
  const int version = SchemaVersion(db);
  if (version == 0)
    db.Execute(("PRAGMA application_id = " + std::to_string(kHistoryApplicationId)).c_str());
  for (int step = version; step < kHistorySchemaVersion; ++step) db.Execute(kSchemaSteps[step]);
  if (version < kHistorySchemaVersion)
    db.Execute(("PRAGMA user_version = " + std::to_string(kHistorySchemaVersion)).c_str());
  return version;
}

}  // namespace

std::int64_t RecordCalculation(const CalculationRecord& record, const std::string& path) {
  return RecordCalculation(record, path, std::time(nullptr));
}

std::int64_t RecordCalculation(const CalculationRecord& record, const std::string& path,
                               std::time_t now) {
  if (!CheckFile(path)) CreateFile(path);
  Database db(path);
  // The lock for writing is taken first, so that two runs never both read the same last
  // number, and the schema is looked at under it.
  Transaction transaction(db, Transaction::Mode::kImmediate);
  BringUpToDate(db);

  const std::int64_t number =
      ReadPragma(db, "SELECT coalesce(max(number), 0) + 1 FROM calculation");
  const PracticeSettings& settings = record.Settings;
  const PeriodResults& results = record.Results;
  {
    Statement calculation(db,
                          "INSERT INTO calculation VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, "
                          "?9, ?10, ?11, NULL, NULL)");
    // A quarter's beginning month as the screen matched it, else as its first period's heading
    // names it.
    const int beginning_month = record.Entered.BeginningMonth != 0
                                    ? record.Entered.BeginningMonth
                                    : BeginningMonthOf(record.Entered);
    const CalculationPeriod for_period =
        DerivePeriod(record.Entered.Kind, results.ReportLabel, beginning_month, LocalDateOf(now));
    calculation.Bind(1, number).Bind(2, UtcText(now)).Bind(3, KindName(record.Entered.Kind));
    calculation.Bind(4, Cp437ToUtf8(results.ReportLabel));
    calculation.Bind(5, std::int64_t{settings.DoctorCount}).Bind(6, settings.EqualSharePercent);
    calculation.Bind(7, results.TotalPayments).Bind(8, results.AdjustedExpenses);
    calculation.Bind(9, results.TotalProfit).Bind(10, kProgramVersion);
    calculation.Bind(11, for_period.Known() ? PeriodText(for_period) : std::string());
    calculation.Step();

    Statement period(db, "INSERT INTO period VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
    Statement salary(db, "INSERT INTO salary VALUES (?1, ?2, ?3, ?4)");
    InsertPeriod(period, salary, number, 0, results.ReportLabel, record.Entered.Figures);
    int index = 0;
    for (const EnteredPeriod& entered : record.Entered.Periods)
      InsertPeriod(period, salary, number, ++index, entered.Heading, entered.Figures);

    Statement doctor(db, "INSERT INTO doctor VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    for (int i = 1; i <= settings.DoctorCount; ++i) {
      doctor.Reset();
      doctor.Bind(1, number).Bind(2, std::int64_t{i}).Bind(3, Cp437ToUtf8(settings.DoctorNames[i]));
      doctor.Bind(4, record.Payments[i]).Bind(5, results.ExpenseShare[i]);
      doctor.Bind(6, results.Profit[i]).Bind(7, results.ProfitShare[i]);
      doctor.Step();
    }
  }
  transaction.Commit();
  return number;
}

namespace {

// Runs `mark` on calculation `number` (given its kind and whether it is void) in one
// transaction for writing, committed only when it is done.
template <class Mark>
MarkOutcome MarkCalculation(const std::string& path, std::int64_t number, Mark&& mark) {
  if (!CheckFile(path)) return MarkOutcome::kNoSuchCalculation;  // and none is made
  Database db(path);
  Transaction transaction(db, Transaction::Mode::kImmediate);
  if (SchemaVersion(db) == 0) return MarkOutcome::kNoSuchCalculation;
  BringUpToDate(db);
  CalculationKind kind;
  bool is_void;
  {
    Statement row(db, "SELECT kind, voided_at IS NOT NULL FROM calculation WHERE number = ?1");
    row.Bind(1, number);
    if (!row.Step()) return MarkOutcome::kNoSuchCalculation;
    kind = KindFromStored(row.Text(0));
    is_void = row.Integer(1) != 0;
  }
  const MarkOutcome outcome = mark(db, kind, is_void);
  if (outcome == MarkOutcome::kDone) transaction.Commit();
  return outcome;
}

}  // namespace

MarkOutcome SetCalculationPeriod(std::int64_t number, const CalculationPeriod& period,
                                 const std::string& path) {
  return MarkCalculation(path, number, [&](Database& db, CalculationKind kind, bool) {
    // A year is a calendar year; a month and a quarter may begin in any month.
    if (period.Months != MonthsOf(kind) || (period.Months == 12 && period.FirstMonth != 1))
      return MarkOutcome::kOtherKind;
    Statement update(db, "UPDATE calculation SET period = ?2 WHERE number = ?1");
    update.Bind(1, number).Bind(2, PeriodText(period));
    update.Step();
    return MarkOutcome::kDone;
  });
}

MarkOutcome VoidCalculation(std::int64_t number, std::string_view reason, const std::string& path) {
  return MarkCalculation(path, number, [&](Database& db, CalculationKind, bool is_void) {
    if (is_void) return MarkOutcome::kAlreadyVoid;
    Statement update(db,
                     "UPDATE calculation SET voided_at = ?2, void_reason = ?3 WHERE number = ?1");
    update.Bind(1, number).Bind(2, UtcText(std::time(nullptr))).Bind(3, reason);
    update.Step();
    return MarkOutcome::kDone;
  });
}

MarkOutcome UndoVoid(std::int64_t number, const std::string& path) {
  return MarkCalculation(path, number, [&](Database& db, CalculationKind, bool is_void) {
    if (!is_void) return MarkOutcome::kNotVoid;
    Statement update(db,
                     "UPDATE calculation SET voided_at = NULL, void_reason = NULL WHERE number = "
                     "?1");
    update.Bind(1, number);
    update.Step();
    return MarkOutcome::kDone;
  });
}

// --- Reading -------------------------------------------------------------------------------

HistoryReader::HistoryReader(const std::string& path) {
  if (!CheckFile(path)) return;
  db_ = std::make_unique<Database>(path);
  version_ = SchemaVersion(*db_);
  if (version_ == 0) {
    db_.reset();  // an empty file: an empty history
    return;
  }
  // A reader reads each page of a table once, in the order of its key: a cache of the pages
  // on the way from the root to the row read is all it uses, not the library's 2 MB.
  db_->Execute("PRAGMA cache_size = -256");
}

HistoryReader::~HistoryReader() = default;

std::int64_t HistoryReader::LastNumber() {
  return db_ ? ReadPragma(*db_, "SELECT coalesce(max(number), 0) FROM calculation") : 0;
}

int HistoryReader::LongestLabel() {
  return db_ ? static_cast<int>(ReadPragma(
                   *db_, "SELECT coalesce(max(length(report_label)), 0) FROM calculation"))
             : 0;
}

bool HistoryReader::Contains(std::int64_t number) {
  if (!db_) return false;
  Statement statement(*db_, "SELECT 1 FROM calculation WHERE number = ?1");
  statement.Bind(1, number);
  return statement.Step();
}

namespace {

// Calculations are read a batch at a time, each batch in a read transaction of its own that
// has ended before the batch is handed on: a reader whose output waits (a pager, a slow pipe)
// then never keeps another run from recording. Calculations are only ever added, numbered
// on, so the batches join up. A batch of whole calculations is held on the heap while it is
// handed on (about 1.5 kB a calculation of nine doctors): 64 of them, for 256 of the summaries
// of `history`, a tenth of the size each; either way a batch's read costs less than its rows.
constexpr std::int64_t kBatch = 64;
constexpr std::int64_t kSummaryBatch = 256;

// Reads in one read transaction (so that a batch's tables agree with each other).
template <class Read>
void InOneSnapshot(Database& db, Read&& read) {
  Transaction snapshot(db, Transaction::Mode::kDeferred);
  read();
  snapshot.Commit();
}

}  // namespace

namespace {

// The columns of a calculation's marks, in this order: its stored period ("?" when none was
// stored), when it was voided ("" while it stands), why, and the heading of a quarter's first
// period (for working out the period of one recorded before periods were kept). A file of
// the first schema has no marks.
std::string MarkColumns(int version) {
  constexpr const char* kFirstHeading =
      "(SELECT q.heading FROM period AS q WHERE q.calculation = calculation.number AND "
      "q.period = 1 AND calculation.kind = 'quarterly')";
  if (version < 2) return std::string("'?', '', '', ") + kFirstHeading;
  return std::string(
             "coalesce(calculation.period, '?'), coalesce(voided_at, ''), "
             "coalesce(void_reason, ''), CASE WHEN calculation.period IS NULL THEN ") +
         kFirstHeading + " END";
}

// What a choice looks at, after the number and the kind, in this order: the stored period
// ("?" when none was stored), whether it is void, and only where they are needed the moment
// it was recorded (for a period not known), its label and its quarter's first heading (for
// one recorded before periods were kept).
std::string HeadingColumns(int version) {
  constexpr const char* kFirstHeading =
      "(SELECT q.heading FROM period AS q WHERE q.calculation = calculation.number AND "
      "q.period = 1 AND calculation.kind = 'quarterly')";
  if (version < 2) return std::string("'?', 0, recorded_at, report_label, ") + kFirstHeading;
  return std::string(
             "coalesce(calculation.period, '?'), voided_at IS NOT NULL, CASE WHEN "
             "coalesce(calculation.period, '') = '' THEN recorded_at END, CASE WHEN "
             "calculation.period IS NULL THEN report_label END, CASE WHEN calculation.period IS "
             "NULL THEN ") +
         kFirstHeading + " END";
}

// The period of a calculation from its stored text, or worked out from what it holds.
CalculationPeriod PeriodOfRow(std::string_view stored, CalculationKind kind, std::string_view label,
                              std::string_view recorded_at, std::string_view first_heading) {
  if (stored != "?") return ParsePeriod(stored).value_or(CalculationPeriod{});
  // The recording date is worked out only where a month without its year needs it.
  const int beginning_month = MonthOfName(first_heading);
  int year = 0;
  const bool dated = kind == CalculationKind::kMonthly
                         ? MonthOfName(label, &year) != 0 && year == 0
                         : kind == CalculationKind::kQuarterly && beginning_month != 0;
  LocalDate recorded;
  if (dated) {
    const std::optional<LocalDate> date = LocalDateOfStored(recorded_at);
    if (!date) return {};
    recorded = *date;
  }
  return DerivePeriod(kind, label, beginning_month, recorded);
}

}  // namespace

void HistoryReader::ForEachSummary(const std::function<void(const Summary&)>& each,
                                   const Choice& choose) {
  if (!db_) return;
  Statement row(
      *db_, ("SELECT number, recorded_at, kind, report_label, doctor_count, "
             "total_payments, total_profit, " +
             MarkColumns(version_) + " FROM calculation WHERE number > ?1 ORDER BY number LIMIT ?2")
                .c_str());
  std::vector<Summary> batch;
  std::int64_t after = 0;
  std::int64_t read = 0;
  do {
    batch.clear();
    read = 0;
    // One statement reads one snapshot; its read ends when it is reset.
    row.Bind(1, after).Bind(2, kSummaryBatch);
    while (row.Step()) {
      ++read;
      after = row.Integer(0);
      const CalculationKind kind = KindFromStored(row.Text(2));
      const CalculationPeriod period =
          PeriodOfRow(row.Text(7), kind, row.Text(3), row.Text(1), row.Text(10));
      const bool is_void = !row.Text(8).empty();
      if (choose && !choose({after, kind, period, row.Text(1), is_void})) continue;
      Summary& summary = batch.emplace_back();
      summary.Number = after;
      summary.RecordedAt = row.Text(1);
      summary.Kind = KindName(kind);
      summary.ReportLabel = FromStored(row.Text(3));
      summary.DoctorCount = static_cast<int>(row.Integer(4));
      summary.TotalPayments = row.Double(5);
      summary.TotalProfit = row.Double(6);
      summary.Period = period;
      summary.Void = is_void;
    }
    row.Reset();
    for (const Summary& summary : batch) each(summary);
  } while (read == kSummaryBatch);
}

namespace {

// A stored list index: within 1 to `count`, else none.
bool Within(std::int64_t index, int count) { return index >= 1 && index <= count; }

// The statements that read a batch of calculations, a table each, made once for all the
// batches of a reading.
struct BatchStatements {
  BatchStatements(Database& db, int version)
      : calculation(db, ("SELECT number, recorded_at, kind, report_label, doctor_count, "
                         "equal_share_percent, total_payments, adjusted_expenses, total_profit, "
                         "program_version, " +
                         MarkColumns(version) +
                         " FROM calculation WHERE number BETWEEN ?1 AND ?2 ORDER BY number")
                            .c_str()),
        doctor(db,
               "SELECT calculation, doctor, name, payments, expense_share, profit, profit_share "
               "FROM doctor WHERE calculation BETWEEN ?1 AND ?2 ORDER BY calculation, doctor"),
        period(db,
               "SELECT calculation, period, heading, total_expenses, salary_total, "
               "bonus_payments, patient_refunds, other_deductible_expenses, adjusted_expenses "
               "FROM period WHERE calculation BETWEEN ?1 AND ?2 AND period <= ?3 ORDER BY "
               "calculation, period"),
        salary(db,
               "SELECT calculation, period, doctor, salary FROM salary WHERE calculation BETWEEN "
               "?1 AND ?2 AND period <= ?3 ORDER BY calculation, period, doctor") {}

  Statement calculation;
  Statement doctor;
  Statement period;
  Statement salary;
};

// The calculations numbered `first` to `last` (at most a batch of them) into `batch`, which
// is empty, oldest first. Each table is read by one statement over the range in the order of
// its key, and each of its rows goes into the record of its calculation, found by number. A
// row of no calculation of the range, of a doctor its calculation does not have or of a
// period it cannot have is passed over unread. Each statement is reset once read, which ends
// its read.
void ReadCalculations(BatchStatements& statements, std::int64_t first, std::int64_t last,
                      bool with_periods, const std::vector<std::int64_t>* chosen,
                      std::vector<CalculationRecord>& batch) {
  constexpr std::size_t kNowhere = SIZE_MAX;
  // The place in `batch` of calculation `first + k`.
  std::vector<std::size_t> places(static_cast<std::size_t>(last - first + 1), kNowhere);
  const auto place_of = [&](std::int64_t number) {
    return number < first || number > last ? kNowhere
                                           : places[static_cast<std::size_t>(number - first)];
  };

  Statement& c = statements.calculation;
  c.Bind(1, first).Bind(2, last);
  while (c.Step()) {
    const CalculationKind kind = KindFromStored(c.Text(2));
    const CalculationPeriod period =
        PeriodOfRow(c.Text(10), kind, c.Text(3), c.Text(1), c.Text(13));
    const bool is_void = !c.Text(11).empty();
    if (chosen && !std::binary_search(chosen->begin(), chosen->end(), c.Integer(0))) continue;
    places[static_cast<std::size_t>(c.Integer(0) - first)] = batch.size();
    CalculationRecord& record = batch.emplace_back();
    record.Number = c.Integer(0);
    record.RecordedAt = c.Text(1);
    record.Entered.Kind = kind;
    record.Period = period;
    record.Void = is_void;
    record.VoidedAt = c.Text(11);
    record.VoidReason = FromStored(c.Text(12));
    const int n = static_cast<int>(std::clamp<std::int64_t>(c.Integer(4), 0, kMostDoctors));
    record.Results = PeriodResults::ForDoctors(n);
    record.Results.ReportLabel = FromStored(c.Text(3));
    record.Settings.DoctorCount = static_cast<std::int16_t>(n);
    record.Settings.EqualSharePercent = c.Double(5);
    record.Settings.DoctorNames = NumberedList<std::string>(n);
    record.Results.TotalPayments = c.Double(6);
    record.Results.AdjustedExpenses = c.Double(7);
    record.Results.TotalProfit = c.Double(8);
    record.ProgramVersion = c.Text(9);
    record.Payments = NumberedList<double>(n, 0.0);
  }
  c.Reset();
  // The other tables are read over the calculations chosen only, from the first to the last.
  if (batch.empty()) return;
  const std::int64_t from = batch.front().Number;
  const std::int64_t to = batch.back().Number;

  Statement& d = statements.doctor;
  d.Bind(1, from).Bind(2, to);
  while (d.Step()) {
    const std::size_t at = place_of(d.Integer(0));
    const int i = static_cast<int>(d.Integer(1));
    if (at == kNowhere || !Within(i, batch[at].Settings.DoctorCount)) continue;
    CalculationRecord& record = batch[at];
    record.Settings.DoctorNames.at(i) = FromStored(d.Text(2));
    record.Payments.at(i) = d.Double(3);
    record.Results.ExpenseShare.at(i) = d.Double(4);
    record.Results.Profit.at(i) = d.Double(5);
    record.Results.ProfitShare.at(i) = d.Double(6);
  }
  d.Reset();

  // Where the figures of each stored period 0 to 3 of a calculation went: 0 the record's own,
  // k its k-th entered period, -1 nowhere (none was stored).
  std::vector<std::array<int, 4>> period_places(batch.size(), {-1, -1, -1, -1});
  const std::int64_t last_period = with_periods ? 3 : 0;
  Statement& p = statements.period;
  p.Bind(1, from).Bind(2, to).Bind(3, last_period);
  while (p.Step()) {
    const std::size_t at = place_of(p.Integer(0));
    const std::int64_t index = p.Integer(1);
    if (at == kNowhere || index < 0 || index > 3) continue;
    PeriodFigures figures;
    figures.TotalExpenses = p.Double(3);
    figures.SalaryTotal = p.Double(4);
    figures.BonusPayments = p.Double(5);
    figures.PatientRefunds = p.Double(6);
    figures.OtherDeductibleExpenses = p.Double(7);
    figures.AdjustedExpenses = p.Double(8);
    EnteredFigures& entered = batch[at].Entered;
    int& went = period_places[at][static_cast<std::size_t>(index)];
    if (index == 0) {
      entered.Figures = std::move(figures);
      went = 0;
    } else {
      entered.Periods.push_back({FromStored(p.Text(2)), std::move(figures)});
      went = static_cast<int>(entered.Periods.size());
    }
  }
  p.Reset();

  // In doctor order, so that a period's list of salaries grows to each doctor in turn.
  Statement& s = statements.salary;
  s.Bind(1, from).Bind(2, to).Bind(3, last_period);
  while (s.Step()) {
    const std::size_t at = place_of(s.Integer(0));
    const std::int64_t index = s.Integer(1);
    const std::int64_t doctor = s.Integer(2);
    if (at == kNowhere || index < 0 || index > 3 || !Within(doctor, kMostDoctors)) continue;
    const int went = period_places[at][static_cast<std::size_t>(index)];
    if (went < 0) continue;
    EnteredFigures& entered = batch[at].Entered;
    PeriodFigures& figures =
        went == 0 ? entered.Figures : entered.Periods[static_cast<std::size_t>(went - 1)].Figures;
    figures.Salaries.Resize(static_cast<int>(doctor), 0.0);
    figures.Salaries.at(static_cast<int>(doctor)) = s.Double(3);
  }
  s.Reset();
}

}  // namespace

void HistoryReader::ForEachCalculation(std::int64_t first, std::int64_t last,
                                       const std::function<void(const CalculationRecord&)>& each,
                                       bool with_periods, const Choice& choose) {
  if (!db_) return;
  // Those recorded from here on are not asked for.
  last = std::min(last, LastNumber());
  // A choice looks at what it needs of each calculation first; the rest is read for those
  // chosen only.
  std::optional<Statement> headings;
  if (choose)
    headings.emplace(*db_, ("SELECT number, kind, " + HeadingColumns(version_) +
                            " FROM calculation WHERE number BETWEEN ?1 AND ?2 ORDER BY number")
                               .c_str());
  BatchStatements statements(*db_, version_);
  std::vector<std::int64_t> chosen;
  std::vector<CalculationRecord> batch;
  for (std::int64_t from = std::max<std::int64_t>(first, 1); from <= last; from += kBatch) {
    const std::int64_t to = last - from < kBatch ? last : from + kBatch - 1;
    batch.clear();
    InOneSnapshot(*db_, [&] {
      if (headings) {
        chosen.clear();
        Statement& h = *headings;
        h.Bind(1, from).Bind(2, to);
        while (h.Step()) {
          const CalculationKind kind = KindFromStored(h.Text(1));
          const CalculationPeriod period =
              PeriodOfRow(h.Text(2), kind, h.Text(5), h.Text(4), h.Text(6));
          if (choose({h.Integer(0), kind, period, h.Text(4), h.Integer(3) != 0}))
            chosen.push_back(h.Integer(0));
        }
        h.Reset();
        if (chosen.empty()) return;
      }
      ReadCalculations(statements, headings ? chosen.front() : from, headings ? chosen.back() : to,
                       with_periods, headings ? &chosen : nullptr, batch);
    });
    for (const CalculationRecord& record : batch) each(record);
  }
}

}  // namespace partshare
