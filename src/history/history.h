#pragma once
// The history of every calculation: parthist.db in the current directory, beside the data
// files, an SQLite database that grows by one calculation each time a calculation saves its
// results and is never rewritten.
//
// A calculation is recorded in one transaction (rollback journal, busy timeout 2 s) and
// numbered from 1 without gaps, also when several runs record at once. The schema has a
// version (PRAGMA user_version) and the file carries the program's application id: a file
// that is not an SQLite database, one of another program, or one of a later schema is never
// written, truncated or "repaired". A file of an earlier schema is read, and brought up to
// this one when a calculation is recorded into it.
//
// Texts are kept in the database in UTF-8; in memory they are in the program's character set,
// code page 437, as on the screens and in the data files.
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "history/sqlite.h"
#include "model/calculation_record.h"

namespace partshare {

inline constexpr const char* kHistoryFile = "parthist.db";
// "pshd" in PRAGMA application_id marks the file as this program's history.
inline constexpr std::int64_t kHistoryApplicationId = 0x70736864;
// The schema this program writes; it reads every one up to it.
inline constexpr int kHistorySchemaVersion = 2;

// Adds `record` to the history at `path` (its Number, RecordedAt and ProgramVersion are given
// here) and returns its number. Creates the file on first use, with the mode and group of
// partdat.dat in the same folder. Raises HistoryError when the calculation could not be added;
// the file then holds what it held before.
std::int64_t RecordCalculation(const CalculationRecord& record,
                               const std::string& path = kHistoryFile);
// The same, recorded at `now`; its period is worked out from the local date then.
std::int64_t RecordCalculation(const CalculationRecord& record, const std::string& path,
                               std::time_t now);

// A calculation is marked after it is recorded, never deleted and its figures never changed:
// its period set or corrected, or a void (with when and why) set or taken back. Each mark is
// one transaction that also brings the schema up to this program's; a refusal leaves the file
// as it was. Raises HistoryError when the file cannot be read or written.
enum class MarkOutcome {
  kDone,
  kNoSuchCalculation,
  kOtherKind,    // a period of another length than the calculation's kind
  kAlreadyVoid,  // void given to a void calculation
  kNotVoid,      // a void taken back from one that stands
};
MarkOutcome SetCalculationPeriod(std::int64_t number, const CalculationPeriod& period,
                                 const std::string& path = kHistoryFile);
// `reason` in UTF-8, as typed.
MarkOutcome VoidCalculation(std::int64_t number, std::string_view reason,
                            const std::string& path = kHistoryFile);
MarkOutcome UndoVoid(std::int64_t number, const std::string& path = kHistoryFile);

// The history at `path` opened for reading: a missing file is an empty history, and reading
// never creates or changes a file. Raises HistoryError for a file that cannot be read, is not
// a history file, or is of a later schema.
class HistoryReader {
 public:
  explicit HistoryReader(const std::string& path = kHistoryFile);
  ~HistoryReader();
  HistoryReader(const HistoryReader&) = delete;
  HistoryReader& operator=(const HistoryReader&) = delete;

  // What a selection of calculations looks at.
  struct Heading {
    std::int64_t Number;
    CalculationKind Kind;
    CalculationPeriod Period;  // stored, or worked out for one recorded before periods were
    std::string_view RecordedAt;
    bool Void;
  };
  // Whether a calculation is chosen; every one when empty.
  using Choice = std::function<bool(const Heading&)>;

  // What the list of calculations shows.
  struct Summary {
    std::int64_t Number;
    std::string RecordedAt;
    std::string Kind;
    std::string ReportLabel;
    int DoctorCount;
    double TotalPayments;
    double TotalProfit;
    CalculationPeriod Period;
    bool Void;
  };
  // Each calculation chosen, oldest first, one at a time.
  void ForEachSummary(const std::function<void(const Summary&)>& each, const Choice& choose = {});
  // The widest number and the longest label (in characters), for aligning the list.
  std::int64_t LastNumber();
  int LongestLabel();

  // The calculations numbered `first` to `last`, oldest first, each whole (without a
  // quarter's periods when not `with_periods`), one at a time.
  void ForEachCalculation(std::int64_t first, std::int64_t last,
                          const std::function<void(const CalculationRecord&)>& each,
                          bool with_periods = true, const Choice& choose = {});
  bool Contains(std::int64_t number);

 private:
  std::unique_ptr<Database> db_;  // none for a missing file
  int version_ = 0;
};

}  // namespace partshare
