#pragma once
// The history's database engine, SQLite, opened from the system's libsqlite3 when the history
// is first used: a run that only works the screens never maps it.
#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace partshare {

// A failure of the history: `what()` is a sentence for the user that says what went wrong
// and, in brackets, the engine's or the system's own words.
class HistoryError : public std::runtime_error {
 public:
  enum class Kind {
    kBusy,      // locked by another program (another run too) for longer than the busy timeout
    kReadOnly,  // the file or its folder may not be written
    kFull,      // no room left on the disk
    kForeign,   // not a history file of this program: never written
    kNewer,     // written by a later version of the program: never written
    kDamaged,   // the engine found the file damaged: to be restored or moved aside
    kOther,
  };
  HistoryError(Kind kind, const std::string& text) : std::runtime_error(text), kind_(kind) {}
  Kind kind() const { return kind_; }

 private:
  Kind kind_;
};

// How long a run waits for another one that holds the history locked.
inline constexpr int kBusyTimeoutMilliseconds = 2000;

// The last part of `path`, as a message names the file.
std::string FileName(const std::string& path);

// One connection, closed with the object. Opening never creates the file (the caller makes it
// first, with the mode and group it should have) and never follows a symbolic link.
// Reading changes nothing but what a crashed run left unfinished: its transaction is rolled
// back first, where the file may be written.
// The connection runs no code of the file's own: no trigger or view, and in its schema only
// functions harmless whatever their arguments; its schema is never written but by statements.
class Database {
 public:
  // Raises HistoryError: the library cannot be loaded, or the file cannot be opened.
  explicit Database(const std::string& path);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Runs statements that return no rows.
  void Execute(const char* sql);
  // The failure of the last call on this connection, `doing` saying what was being done.
  [[noreturn]] void Fail(std::string_view doing) const;
  sqlite3* handle() const { return db_; }
  const std::string& path() const { return path_; }

 private:
  static int WaitWhileBusy(void* self, int tries);

  sqlite3* db_ = nullptr;
  std::string path_;
  std::chrono::steady_clock::time_point busy_since_;
};

// A transaction of one connection, which must outlive it: begun when it is made, rolled back
// when it goes unless Commit() ended it, so that a failure anywhere in between leaves the file
// as it was, and holds no lock, without waiting for the connection's closing.
class Transaction {
 public:
  enum class Mode {
    kDeferred,   // a read's snapshot, taken with the first read
    kImmediate,  // the lock for writing, taken at once (and waited for, up to the timeout)
  };
  // Raises HistoryError: the transaction cannot begin (the busy timeout ran out).
  Transaction(Database& db, Mode mode);
  // Rolls back unless committed; a failure of that is of no use here and never raised.
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  // Raises HistoryError, the transaction then rolled back when the object goes.
  void Commit();

 private:
  Database& db_;
  bool open_ = true;
};

// A prepared statement of one connection, which must outlive it.
class Statement {
 public:
  Statement(Database& db, const char* sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // Parameters count from 1.
  Statement& Bind(int index, std::int64_t value);
  Statement& Bind(int index, double value);
  Statement& Bind(int index, std::string_view text);
  // True while there is a row to read; false when the statement is done.
  bool Step();
  // Ready to run again with new parameters.
  void Reset();

  // Columns count from 0.
  std::int64_t Integer(int column) const;
  double Double(int column) const;
  std::string_view Text(int column) const;

 private:
  Database& db_;
  sqlite3_stmt* statement_ = nullptr;
};

}  // namespace partshare
