#include "history/sqlite.h"

#include <sqlite3.h>
#include <unistd.h>

#include <cmath>
#include <cstring>

#include "system/shared_library.h"

namespace partshare {

namespace {

// The functions of libsqlite3 the history uses, found when the history is first opened.
#define PARTSHARE_SQLITE_FUNCTIONS(X)       \
  X(open_v2, sqlite3_open_v2)               \
  X(close_v2, sqlite3_close_v2)             \
  X(busy_handler, sqlite3_busy_handler)     \
  X(db_config, sqlite3_db_config)           \
  X(exec, sqlite3_exec)                     \
  X(prepare_v2, sqlite3_prepare_v2)         \
  X(step, sqlite3_step)                     \
  X(reset, sqlite3_reset)                   \
  X(clear_bindings, sqlite3_clear_bindings) \
  X(finalize, sqlite3_finalize)             \
  X(bind_int64, sqlite3_bind_int64)         \
  X(bind_double, sqlite3_bind_double)       \
  X(bind_text, sqlite3_bind_text)           \
  X(column_int64, sqlite3_column_int64)     \
  X(column_double, sqlite3_column_double)   \
  X(column_text, sqlite3_column_text)       \
  X(column_bytes, sqlite3_column_bytes)     \
  X(errmsg, sqlite3_errmsg)                 \
  X(errstr, sqlite3_errstr)                 \
  X(errcode, sqlite3_errcode)               \
  X(system_errno, sqlite3_system_errno)
PARTSHARE_LOADED_FUNCTIONS(SqliteFunctions, PARTSHARE_SQLITE_FUNCTIONS);

// libsqlite3, opened once for the rest of the run, and its functions once they are all found.
const SqliteFunctions* loaded = nullptr;

const SqliteFunctions& Load() {
  static SharedLibrary library("libsqlite3.so.0");
  static const SqliteFunctions functions = [] {
    SqliteFunctions f;
    f.BindAll(library);
    return f;
  }();
  if (!library.loaded())
    throw HistoryError(HistoryError::Kind::kOther,
                       "the SQLite library cannot be loaded (" + library.error() + ")");
  loaded = &functions;
  return functions;
}

// Called for every row and column a command reads: the check is one load.
inline const SqliteFunctions& Sqlite() { return loaded != nullptr ? *loaded : Load(); }

// `error_number` is the system's errno behind the engine's failure, 0 when there was none.
[[noreturn]] void Raise(int code, const std::string& path, std::string_view doing,
                        std::string words, int error_number = 0) {
  using Kind = HistoryError::Kind;
  const std::string file = FileName(path);
  Kind kind = Kind::kOther;
  std::string sentence;
  std::string remedy;  // what the user can do, after the engine's words
  switch (code & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      kind = Kind::kBusy;
      sentence = file + " is in use by another program, for more than " +
                 std::to_string(kBusyTimeoutMilliseconds / 1000) + " seconds";
      break;
    case SQLITE_CANTOPEN:
      // A file that could not be opened for want of descriptors may be written all right.
      if (error_number == EMFILE || error_number == ENFILE) {
        sentence = file + " cannot be opened: too many files are open";
        break;
      }
      [[fallthrough]];
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
      kind = Kind::kReadOnly;
      sentence = file + " cannot be written here";
      break;
    case SQLITE_FULL:
      kind = Kind::kFull;
      sentence = "the disk is full";
      break;
    case SQLITE_NOTADB:
      kind = Kind::kForeign;
      sentence = file + " is not a history file of this program";
      break;
    case SQLITE_CORRUPT:
      kind = Kind::kDamaged;
      sentence = file + " is damaged";
      remedy = ": restore it from a copy, or move it aside so that a new history begins";
      break;
    default:
      sentence = file + " could not be " + std::string(doing);
      break;
  }
  throw HistoryError(kind, sentence + " (" + words + ")" + remedy);
}

}  // namespace

std::string FileName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

Database::Database(const std::string& path) : path_(path) {
  const SqliteFunctions& sqlite = Sqlite();
  // A reader too opens the file for writing where it may: a run killed in the middle of a
  // transaction leaves its journal beside the file, and only a connection that can write can
  // roll that transaction back before reading. Where the file may not be written it is read as
  // it is. Neither follows a symbolic link.
  // A connection is used by one thread only: no locking of the library's own.
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_NOMUTEX;
  const int code = sqlite.open_v2(path.c_str(), &db_, flags, nullptr);
  if (code != SQLITE_OK) {
    std::string words = db_ ? sqlite.errmsg(db_) : sqlite.errstr(code);
    const int error_number = db_ ? sqlite.system_errno(db_) : 0;
    if (error_number != 0) words += std::string(": ") + std::strerror(error_number);
    sqlite.close_v2(db_);
    db_ = nullptr;
    Raise(code, path, "opened", words, error_number);
  }
  // Only the program's own schema is run: the file's schema cannot be written through SQL,
  // its functions are only those that are harmless whatever their arguments, and triggers and
  // views, of which the program has none, never run (the history's schema check refuses a file
  // holding any, and these keep one added after the check from running).
  const bool guarded =
      sqlite.db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr) == SQLITE_OK &&
      sqlite.db_config(db_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr) == SQLITE_OK &&
      sqlite.db_config(db_, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr) == SQLITE_OK &&
      sqlite.db_config(db_, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr) == SQLITE_OK;
  if (!guarded) {
    sqlite.close_v2(db_);
    db_ = nullptr;
    Raise(SQLITE_ERROR, path, "opened", "the SQLite library is older than 3.35");
  }
  sqlite.busy_handler(db_, &Database::WaitWhileBusy, this);
}

// The engine's own busy timeout sleeps longer and longer between its tries, up to a tenth of
// a second, so a run that records one calculation after another can keep another run out for
// the whole timeout: trying every millisecond, a waiting run gets in between two of them.
int Database::WaitWhileBusy(void* self, int tries) {
  auto& since = static_cast<Database*>(self)->busy_since_;
  const auto now = std::chrono::steady_clock::now();
  if (tries == 0) since = now;
  if (now - since >= std::chrono::milliseconds(kBusyTimeoutMilliseconds)) return 0;
  ::usleep(1000);
  return 1;
}

Database::~Database() {
  if (db_ != nullptr) Sqlite().close_v2(db_);
}

void Database::Fail(std::string_view doing) const {
  const SqliteFunctions& sqlite = Sqlite();
  std::string words = sqlite.errmsg(db_);
  const int error_number = sqlite.system_errno(db_);
  if (error_number != 0) words += std::string(": ") + std::strerror(error_number);
  Raise(sqlite.errcode(db_), path_, doing, words, error_number);
}

void Database::Execute(const char* sql) {
  if (Sqlite().exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) Fail("written");
}

Transaction::Transaction(Database& db, Mode mode) : db_(db) {
  db.Execute(mode == Mode::kImmediate ? "BEGIN IMMEDIATE" : "BEGIN");
}

Transaction::~Transaction() {
  if (open_) Sqlite().exec(db_.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void Transaction::Commit() {
  db_.Execute("COMMIT");
  open_ = false;
}

Statement::Statement(Database& db, const char* sql) : db_(db) {
  if (Sqlite().prepare_v2(db.handle(), sql, -1, &statement_, nullptr) != SQLITE_OK) db.Fail("read");
}

Statement::~Statement() { Sqlite().finalize(statement_); }

Statement& Statement::Bind(int index, std::int64_t value) {
  if (Sqlite().bind_int64(statement_, index, value) != SQLITE_OK) db_.Fail("written");
  return *this;
}

Statement& Statement::Bind(int index, double value) {
  if (Sqlite().bind_double(statement_, index, value) != SQLITE_OK) db_.Fail("written");
  return *this;
}

Statement& Statement::Bind(int index, std::string_view text) {
  if (Sqlite().bind_text(statement_, index, text.data(), static_cast<int>(text.size()),
                         SQLITE_TRANSIENT) != SQLITE_OK)
    db_.Fail("written");
  return *this;
}

bool Statement::Step() {
  const int code = Sqlite().step(statement_);
  if (code == SQLITE_ROW) return true;
  if (code == SQLITE_DONE) return false;
  db_.Fail("read or written");
}

void Statement::Reset() {
  Sqlite().reset(statement_);
  Sqlite().clear_bindings(statement_);
}

std::int64_t Statement::Integer(int column) const {
  return Sqlite().column_int64(statement_, column);
}

double Statement::Double(int column) const {
  const double value = Sqlite().column_double(statement_, column);
  // The program stores only finite amounts: anything else was put there by something else.
  if (!std::isfinite(value))
    Raise(SQLITE_CORRUPT, db_.path(), "read", "an amount that is not a finite number");
  return value;
}

std::string_view Statement::Text(int column) const {
  const auto* text = Sqlite().column_text(statement_, column);
  if (text == nullptr) return {};
  return {reinterpret_cast<const char*>(text),
          static_cast<std::size_t>(Sqlite().column_bytes(statement_, column))};
}

}  // namespace partshare
