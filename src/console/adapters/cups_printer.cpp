#include <cups/cups.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>

#include "console/adapters/print_document.h"
#include "console/adapters/printer_devices.h"
#include "console/condition.h"
#include "console/cp437.h"
#include "console/product.h"
#include "console/recovery.h"
#include "system/shared_library.h"
#include "system/unique_fd.h"

namespace partshare {

namespace {

// The functions of libcups the printer uses, found when the first report is printed.
#define PARTSHARE_CUPS_FUNCTIONS(X)             \
  X(httpConnect2, httpConnect2)                 \
  X(httpClose, httpClose)                       \
  X(httpSetTimeout, httpSetTimeout)             \
  X(cupsServer, cupsServer)                     \
  X(ippPort, ippPort)                           \
  X(cupsEncryption, cupsEncryption)             \
  X(cupsUser, cupsUser)                         \
  X(cupsGetNamedDest, cupsGetNamedDest)         \
  X(cupsFreeDests, cupsFreeDests)               \
  X(ippNewRequest, ippNewRequest)               \
  X(ippDelete, ippDelete)                       \
  X(ippLength, ippLength)                       \
  X(ippAddString, ippAddString)                 \
  X(ippAddStrings, ippAddStrings)               \
  X(ippAddInteger, ippAddInteger)               \
  X(ippAddBoolean, ippAddBoolean)               \
  X(ippFindAttribute, ippFindAttribute)         \
  X(ippGetCount, ippGetCount)                   \
  X(ippGetString, ippGetString)                 \
  X(ippGetInteger, ippGetInteger)               \
  X(ippGetBoolean, ippGetBoolean)               \
  X(ippGetStatusCode, ippGetStatusCode)         \
  X(cupsDoRequest, cupsDoRequest)               \
  X(cupsSendRequest, cupsSendRequest)           \
  X(cupsWriteRequestData, cupsWriteRequestData) \
  X(cupsGetResponse, cupsGetResponse)           \
  X(cupsLastError, cupsLastError)               \
  X(cupsLastErrorString, cupsLastErrorString)   \
  X(cupsSetPasswordCB2, cupsSetPasswordCB2)
PARTSHARE_LOADED_FUNCTIONS(CupsFunctions, PARTSHARE_CUPS_FUNCTIONS);

// The program runs on a raw terminal: libcups must never ask for a password on it.
const char* NoPassword(const char*, http_t*, const char*, const char*, void*) { return nullptr; }

constexpr const char* kCupsLibrary = "libcups.so.2";
constexpr const char* kCupsPackage = "libcups2";

// libcups, opened for the rest of the run once it could be; until then each print tries
// again, so that a key after the package was installed prints. A library that cannot be had
// is 57 (the printout cannot be sent: the printer is not to blame), its cause naming the
// library, its package and the command that installs it.
const CupsFunctions& Cups() {
  static std::unique_ptr<SharedLibrary> library;
  static CupsFunctions functions;
  if (!library || !library->loaded()) {
    library.reset();  // the old handle closed before the library is opened again
    library = std::make_unique<SharedLibrary>(kCupsLibrary);
    functions = CupsFunctions();
    functions.BindAll(*library);
    if (library->loaded()) functions.cupsSetPasswordCB2(NoPassword, nullptr);
  }
  if (!library->loaded())
    throw ErrorCondition(condition::kDeviceIoError, "printing through CUPS",
                         "The CUPS library cannot be loaded: " + library->error() +
                             "\nIt comes with the package " + kCupsPackage + ": apt-get install " +
                             kCupsPackage + " installs it.");
  return functions;
}

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Text from the print server (UTF-8) as the screen shows it.
std::string Shown(std::string_view utf8) { return Utf8ToCp437(utf8); }

// Raised inside the device when the user pressed Esc during a call; what it means depends on
// how far the report has come.
struct EscapePressed {};

struct IppFree {
  void operator()(ipp_t* ipp) const { Cups().ippDelete(ipp); }
};
using IppPtr = std::unique_ptr<ipp_t, IppFree>;

std::string Joined(const std::vector<std::string>& items, std::string_view between) {
  std::string out;
  for (const std::string& item : items) {
    if (!out.empty()) out += between;
    out += item;
  }
  return out;
}

std::vector<std::string> Strings(ipp_t* response, const char* name) {
  const CupsFunctions& cups = Cups();
  std::vector<std::string> values;
  if (ipp_attribute_t* attr = cups.ippFindAttribute(response, name, IPP_TAG_ZERO)) {
    for (int k = 0; k < cups.ippGetCount(attr); ++k) {
      const char* value = cups.ippGetString(attr, k, nullptr);
      if (value) values.emplace_back(value);
    }
  }
  return values;
}

std::string String(ipp_t* response, const char* name) {
  const std::vector<std::string> values = Strings(response, name);
  return values.empty() ? "" : values.front();
}

// A list of state reasons, without the "none" that stands for an empty one.
std::vector<std::string> Reasons(ipp_t* response, const char* name) {
  std::vector<std::string> reasons = Strings(response, name);
  reasons.erase(std::remove(reasons.begin(), reasons.end(), "none"), reasons.end());
  return reasons;
}

int Integer(ipp_t* response, const char* name) {
  ipp_attribute_t* attr = Cups().ippFindAttribute(response, name, IPP_TAG_ZERO);
  return attr ? Cups().ippGetInteger(attr, 0) : 0;
}

// A request of `operation` on the queue `uri` (and its job `job`, when not 0), by this user.
ipp_t* NewRequest(const std::string& uri, ipp_op_t operation, int job = 0) {
  const CupsFunctions& cups = Cups();
  ipp_t* request = cups.ippNewRequest(operation);
  cups.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
  if (job > 0) cups.ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", job);
  cups.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                    cups.cupsUser());
  return request;
}

// A request of `operation` on job `job`, by this user; by the job's own address, since a job
// outlives the queue it was printed on.
ipp_t* NewJobRequest(int job, ipp_op_t operation) {
  const CupsFunctions& cups = Cups();
  ipp_t* request = cups.ippNewRequest(operation);
  const std::string uri = "ipp://localhost/jobs/" + std::to_string(job);
  cups.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri.c_str());
  cups.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                    cups.cupsUser());
  return request;
}

// Why `server` (a host, or the path of a local socket) refuses a connection at once on every
// address it has, such as "Connection refused"; empty when it does not, or cannot be told.
std::string RefusalOf(const std::string& server, int port) {
  std::vector<std::pair<sockaddr_storage, socklen_t>> addresses;
  if (server.starts_with('/')) {
    sockaddr_un local{};
    local.sun_family = AF_LOCAL;
    if (server.size() >= sizeof local.sun_path) return "";
    std::copy(server.begin(), server.end(), local.sun_path);
    sockaddr_storage storage{};
    std::memcpy(&storage, &local, sizeof local);
    addresses.emplace_back(storage, static_cast<socklen_t>(sizeof local));
  } else {
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (::getaddrinfo(server.c_str(), service.c_str(), &hints, &found) != 0) return "";
    for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
      sockaddr_storage storage{};
      std::memcpy(&storage, a->ai_addr, a->ai_addrlen);
      addresses.emplace_back(storage, a->ai_addrlen);
    }
    ::freeaddrinfo(found);
  }
  int error = 0;
  for (const auto& [address, length] : addresses) {
    const UniqueFd fd(::socket(address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd) return "";
    const int made = ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), length);
    error = made == 0 ? 0 : errno;
    if (error == EINPROGRESS) {
      // A refusal on this machine comes back at once; a remote one is not waited for here.
      pollfd wait{fd.get(), POLLOUT, 0};
      socklen_t size = sizeof error;
      if (::poll(&wait, 1, 100) == 1) ::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &size);
    }
    // In progress is no refusal: that address may still answer.
    if (error != ECONNREFUSED && error != ENOENT) return "";
  }
  return error == 0 ? "" : std::strerror(error);
}

}  // namespace

// --- What the print server says, decoded --------------------------------------------------

namespace {

// Reasons that CUPS sets without a suffix while it goes about its work: they say what the
// scheduler is doing, not that the printer is at fault (a stopped queue is told by its state,
// a printer that cannot be reached by how long the job waits).
constexpr std::string_view kWorkReasons[] = {"connecting-to-device", "moving-to-paused", "paused",
                                             "processing-to-stop-point"};

// A reason that refuses a print: one ending in "-error", or one without a suffix (which is
// an error too); "-warning" and "-report" reasons only inform. CUPS's own notes ("cups-..."
// without a suffix, such as the cups-ipp-missing-... that come with
// cups-ipp-conformance-failure-report, or cups-waiting-for-job-completed) only inform too.
bool Refuses(std::string_view reason) {
  if (reason.empty() || reason == "none" || reason.ends_with("-warning") ||
      reason.ends_with("-report"))
    return false;
  if (reason.starts_with("cups-")) return reason.ends_with("-error");
  return std::find(std::begin(kWorkReasons), std::end(kWorkReasons), reason) ==
         std::end(kWorkReasons);
}

bool IsPaperReason(std::string_view reason) {
  if (!Refuses(reason)) return false;
  if (reason.ends_with("-error")) reason.remove_suffix(6);
  return reason == "media-empty" || reason == "media-needed";
}

// The condition a queue's state reports, and the reason that decided it (empty when its
// state did).
std::pair<int, std::string_view> JudgeQueue(int printer_state, bool accepting_jobs,
                                            const std::vector<std::string_view>& reasons) {
  for (const std::string_view reason : reasons)
    if (IsPaperReason(reason)) return {condition::kOutOfPaper, reason};
  for (const std::string_view reason : reasons)
    if (Refuses(reason)) return {condition::kDeviceFault, reason};
  if (printer_state == IPP_PSTATE_STOPPED || !accepting_jobs) return {condition::kDeviceFault, ""};
  return {0, ""};
}

// The signs that a queue's printer cannot be reached: its reasons, or the words its backend
// gives (CUPS 2.4's ipp and socket backends say it only in the message).
bool SaysUnreachable(const std::vector<std::string>& reasons, std::string_view message) {
  for (const std::string& reason : reasons)
    if (reason.starts_with("offline") || reason.starts_with("connecting-to-device") ||
        reason.starts_with("timed-out"))
      return true;
  for (const std::string_view words :
       {"may not exist or is unavailable", "is not responding", "Unable to locate printer"})
    if (message.find(words) != std::string_view::npos) return true;
  return false;
}

std::vector<std::string_view> SplitReasons(std::string_view reasons) {
  std::vector<std::string_view> out;
  while (!reasons.empty()) {
    const std::size_t comma = reasons.find(',');
    out.push_back(reasons.substr(0, comma));
    reasons = comma == std::string_view::npos ? std::string_view() : reasons.substr(comma + 1);
  }
  return out;
}

// How a job that failed stands, for its cause.
std::string_view JobStateWords(int job_state) {
  switch (job_state) {
    case IPP_JSTATE_HELD:
      return "is held";
    case IPP_JSTATE_STOPPED:
      return "stopped";
    case IPP_JSTATE_CANCELED:
      return "was cancelled";
    case IPP_JSTATE_ABORTED:
      return "was aborted";
    case IPP_JSTATE_COMPLETED:
      return "completed with errors";
    default:
      return "failed";
  }
}

}  // namespace

int CupsStateCondition(int printer_state, bool accepting_jobs, std::string_view reasons) {
  return JudgeQueue(printer_state, accepting_jobs, SplitReasons(reasons)).first;
}

CupsJobVerdict JudgeCupsJob(int job_state, std::string_view reasons, bool queue_holds_jobs) {
  switch (job_state) {
    case IPP_JSTATE_PENDING:
      return CupsJobVerdict::kWaiting;
    case IPP_JSTATE_PROCESSING:
      return CupsJobVerdict::kWaiting;
    case IPP_JSTATE_HELD:
      // A job still waiting for its document never prints.
      for (const std::string_view reason : SplitReasons(reasons))
        if (reason == "job-incoming") return CupsJobVerdict::kFailed;
      return queue_holds_jobs ? CupsJobVerdict::kHeldForRelease : CupsJobVerdict::kFailed;
    case IPP_JSTATE_COMPLETED:
      for (const std::string_view reason : SplitReasons(reasons)) {
        if (reason == "job-completed-with-errors" || reason == "document-format-error" ||
            reason == "document-unprintable-error")
          return CupsJobVerdict::kFailed;
      }
      return CupsJobVerdict::kCompleted;
    default:  // stopped, cancelled, aborted
      return CupsJobVerdict::kFailed;
  }
}

// --- The device -----------------------------------------------------------------------------

// A connection of the device's own to the print server. Every call on it is bounded: it
// reads the keys while it waits (Esc stops it, Ctrl+C ends the program once the call is
// back), and one that has no answer within the patience fails as 24.
class CupsPrinterDevice::Session {
 public:
  Session(CupsPrinterDevice& device, const std::string& where) : device_(device), where_(where) {}
  ~Session() {
    if (http_) Cups().httpClose(http_);
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  http_t* http() { return http_; }

  // Connects unless connected. A server that refuses at once is not waited for.
  void Connect() {
    if (http_) return;
    const CupsFunctions& cups = Cups();
    const std::string server = cups.cupsServer();
    const auto start = Clock::now();
    for (;;) {
      const auto attempt = Clock::now();
      http_ = cups.httpConnect2(server.c_str(), cups.ippPort(), nullptr, AF_UNSPEC,
                                cups.cupsEncryption(), 1, 250, nullptr);
      if (http_) break;
      // libcups waits out its time even for a server that refuses at once: that is asked
      // apart, so that a print service that is not running is told at once.
      std::string refused = RefusalOf(server, cups.ippPort());
      if (refused.empty() && SecondsSince(attempt) >= 0.2 &&
          SecondsSince(start) < device_.patience_.answer) {
        if (device_.EscapePressedNow()) throw EscapePressed();
        continue;
      }
      if (refused.empty()) refused = cups.cupsLastErrorString();
      Fail(condition::kDeviceTimeout,
           "No print service answers at " + Shown(server) + ": " + Shown(refused));
    }
  }

  // Runs `call` (a libcups call on the connection) bounded as above.
  template <class Call>
  auto Bounded(Call&& call) {
    Connect();
    Watch watch{*this, Clock::now()};
    Cups().httpSetTimeout(http_, kSilence, &Watch::OnSilence, &watch);
    auto result = call();
    Cups().httpSetTimeout(http_, kSilence, nullptr, nullptr);
    if (watch.failure) std::rethrow_exception(watch.failure);
    if (watch.escaped) throw EscapePressed();
    device_.silent_ = watch.timed_out;
    if (watch.timed_out)
      Fail(condition::kDeviceTimeout,
           "The print server did not answer within " +
               std::to_string(static_cast<int>(device_.patience_.answer)) + " seconds");
    return result;
  }

  // One request with its response; nullptr when the server answered none (cupsLastError says
  // why). The request is freed whatever becomes of the call.
  IppPtr Request(ipp_t* request, const std::string& resource) {
    IppPtr owned(request);
    return IppPtr(
        Bounded([&] { return Cups().cupsDoRequest(http_, owned.release(), resource.c_str()); }));
  }

  // Closes the connection (a broken one is made afresh by the next call) and raises.
  [[noreturn]] void Fail(int number, const std::string& cause) {
    Close();
    throw ErrorCondition(number, where_, cause);
  }

  void Close() {
    if (http_) Cups().httpClose(http_);
    http_ = nullptr;
  }

 private:
  // The longest silence before the keys are read again.
  static constexpr double kSilence = 0.1;

  struct Watch {
    Watch(Session& s, Clock::time_point t) : session(s), start(t) {}
    Session& session;
    Clock::time_point start;
    bool escaped = false;
    bool timed_out = false;
    std::exception_ptr failure;

    // Called by libcups from inside a call: it must not raise through C code, so what the
    // keys say is kept for when the call is back. 0 stops the call.
    static int OnSilence(http_t*, void* data) {
      auto& watch = *static_cast<Watch*>(data);
      if (SecondsSince(watch.start) >= watch.session.device_.patience_.answer) {
        watch.timed_out = true;
        return 0;
      }
      try {
        if (watch.session.device_.EscapePressedNow()) {
          watch.escaped = true;
          return 0;
        }
      } catch (...) {
        watch.failure = std::current_exception();
        return 0;
      }
      return 1;
    }
  };

  CupsPrinterDevice& device_;
  std::string where_;
  http_t* http_ = nullptr;
};

CupsPrinterDevice::CupsPrinterDevice(std::string queue, std::string instance, Patience patience)
    : queue_(std::move(queue)), instance_(std::move(instance)), patience_(patience) {}

CupsPrinterDevice::~CupsPrinterDevice() {
  // The program ends at a fault's prompt: as if the printout were given up there, so that a
  // job that failed is not left to block the printer.
  if (open_job_ > 0) {
    keys_off_ = true;
    patience_.answer = std::min(patience_.answer, 2.0);
    try {
      Settle();
    } catch (...) {
    }
  }
}

std::string CupsPrinterDevice::Where() const {
  if (queue_.empty()) return "printing to the default CUPS destination";
  return "printing to CUPS queue " + queue_ + (instance_.empty() ? "" : "/" + instance_);
}

std::string CupsPrinterDevice::QueueName() const {
  return "\"" + Shown(resolved_.empty() ? queue_ : resolved_) + "\"";
}

void CupsPrinterDevice::BeginReport() {
  // The default is looked for again for each report: it may have changed since the last.
  if (queue_.empty()) resolved_.clear();
  report_.clear();
  title_.clear();
  sent_ = false;
  unreachable_ = false;
}

void CupsPrinterDevice::NameReport(std::string_view title) { title_ = Cp437ToUtf8(title); }

CupsPrinterDevice::Session& CupsPrinterDevice::Open() {
  if (!session_) session_ = std::make_unique<Session>(*this, Where());
  return *session_;
}

// The queue to print on, by the name the setting gives or as lp finds the default: LPDEST,
// then PRINTER, then the lpoptions default, then the server's.
void CupsPrinterDevice::Resolve() {
  if (!queue_.empty()) {
    resolved_ = queue_;
    return;
  }
  // A queue the environment names is that queue, whether the server has it or not, so that
  // a wrong name is told as such.
  for (const char* variable : {"LPDEST", "PRINTER"}) {
    const char* value = std::getenv(variable);
    if (value == nullptr || *value == '\0') continue;
    const std::string_view name = value;
    if (std::string_view(variable) == "PRINTER" && name == "lp") continue;  // as lp does
    resolved_ = std::string(name.substr(0, name.find('/')));
    return;
  }
  Session& session = Open();
  const CupsFunctions& cups = Cups();
  cups_dest_t* dest =
      session.Bounded([&] { return cups.cupsGetNamedDest(session.http(), nullptr, nullptr); });
  if (!dest) {
    if (cups.cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND ||
        cups.cupsLastError() <= IPP_STATUS_OK_CONFLICTING)
      session.Fail(condition::kDeviceTimeout,
                   "No default printer is set: choose one with lpoptions -d QUEUE, or set\n"
                   "PARTSHARE_PRINTER=cups:QUEUE (lpstat -p lists the queues)");
    session.Fail(condition::kDeviceTimeout,
                 "The print server found no default printer: " + Shown(cups.cupsLastErrorString()));
  }
  resolved_ = dest->name;
  cups.cupsFreeDests(1, dest);
}

std::string CupsPrinterDevice::PrinterUri() const {
  return "ipp://localhost/printers/" + resolved_;
}

// The queue's state, or the condition it reports (with its cause).
CupsPrinterDevice::Queue CupsPrinterDevice::ReadQueue() {
  Session& session = Open();
  if (resolved_.empty()) Resolve();
  const CupsFunctions& cups = Cups();
  ipp_t* request = NewRequest(PrinterUri(), IPP_OP_GET_PRINTER_ATTRIBUTES);
  static const char* const kWanted[] = {"printer-state",          "printer-state-reasons",
                                        "printer-state-message",  "printer-is-accepting-jobs",
                                        "printer-make-and-model", "document-format-supported",
                                        "job-hold-until-default"};
  cups.ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                     static_cast<int>(std::size(kWanted)), nullptr, kWanted);
  const IppPtr response = session.Request(request, "/printers/" + resolved_);
  const ipp_status_t status = cups.cupsLastError();
  if (!response || status > IPP_STATUS_OK_CONFLICTING) {
    if (status == IPP_STATUS_ERROR_NOT_FOUND)
      session.Fail(condition::kDeviceTimeout, "The print server has no queue named " + QueueName() +
                                                  " (lpstat -p lists the queues)");
    session.Fail(condition::kDeviceTimeout, "The print server does not answer for queue " +
                                                QueueName() + ": " +
                                                Shown(cups.cupsLastErrorString()));
  }
  Queue queue;
  queue.state = Integer(response.get(), "printer-state");
  if (ipp_attribute_t* attr =
          cups.ippFindAttribute(response.get(), "printer-is-accepting-jobs", IPP_TAG_BOOLEAN))
    queue.accepting = cups.ippGetBoolean(attr, 0) != 0;
  queue.reasons = Reasons(response.get(), "printer-state-reasons");
  queue.message = String(response.get(), "printer-state-message");
  queue.make_and_model = String(response.get(), "printer-make-and-model");
  queue.formats = Strings(response.get(), "document-format-supported");
  queue.hold_default = String(response.get(), "job-hold-until-default");
  return queue;
}

// Raises the condition the queue's state reports, with its cause: the reason that decided
// (the informing ones left out) and the server's own words. Whether the queue accepts jobs
// matters only until the job is in (`accepting_matters`).
void CupsPrinterDevice::CheckQueue(const Queue& queue, bool accepting_matters) {
  const std::vector<std::string_view> reasons(queue.reasons.begin(), queue.reasons.end());
  const auto [number, reason] =
      JudgeQueue(queue.state, queue.accepting || !accepting_matters, reasons);
  if (number == 0) return;
  const std::string said = queue.message.empty() ? "" : ": " + Shown(queue.message);
  const bool stopped = queue.state == IPP_PSTATE_STOPPED;
  std::string cause;
  if (!reason.empty()) {
    // The printer's reason says the most, even on a queue that has stopped for it.
    cause = "Queue " + QueueName() + " reports " + Shown(reason) + said +
            (stopped ? " (stopped: cupsenable starts it)" : "");
  } else if (stopped) {
    const bool paused =
        std::find(queue.reasons.begin(), queue.reasons.end(), "paused") != queue.reasons.end();
    cause = "Queue " + QueueName() + (paused ? " is paused" : " is stopped") + said +
            " (cupsenable starts it)";
  } else {
    cause = "Queue " + QueueName() + " is not accepting jobs" + said + " (cupsaccept)";
  }
  throw ErrorCondition(number, Where(), cause);
}

void CupsPrinterDevice::CheckReady() {
  try {
    const Queue queue = ReadQueue();
    CheckQueue(queue, true);
    form_ = ChooseDocumentForm(queue.make_and_model, queue.formats);
    holds_jobs_ = !queue.hold_default.empty() && queue.hold_default != "no-hold";
    if (form_ == DocumentForm::kNone)
      throw ErrorCondition(
          condition::kDeviceFault, Where(),
          "Queue " + QueueName() + " takes only " + Shown(Joined(queue.formats, ", ")) +
              ":\nthe print server has no text or PostScript filter (cups-filters missing, or "
              "installed\nafter the scheduler started: restart it)");
  } catch (const EscapePressed&) {
    throw PrintingGivenUp();
  }
}

void CupsPrinterDevice::WriteLine(std::string_view line) {
  CheckReady();
  report_ += line;
}

bool CupsPrinterDevice::CancelJob(int job) {
  Session& session = Open();
  const CupsFunctions& cups = Cups();
  const IppPtr response = session.Request(NewJobRequest(job, IPP_OP_CANCEL_JOB), "/jobs/");
  const ipp_status_t status = cups.cupsLastError();
  // A job that has ended already cannot be cancelled, and needs not be.
  if (status == IPP_STATUS_ERROR_NOT_POSSIBLE || status == IPP_STATUS_ERROR_NOT_FOUND) return false;
  if (status > IPP_STATUS_OK_CONFLICTING)
    session.Fail(condition::kDeviceTimeout,
                 "Job " + std::to_string(job) + " on " + QueueName() +
                     " failed and cannot be cancelled: " + Shown(cups.cupsLastErrorString()));
  return true;
}

void CupsPrinterDevice::CancelOpenJob() {
  if (open_job_ <= 0) return;
  CancelJob(open_job_);
  open_job_ = 0;
}

ReportFate CupsPrinterDevice::AbandonReport() {
  report_.clear();
  sent_ = true;
  ReportFate fate;
  if (open_job_ > 0) {
    // A key meanwhile must not stop the look at the job, nor a silent server hold the user
    // long.
    const double answer = patience_.answer;
    keys_off_ = true;
    patience_.answer = std::min(answer, 2.0);
    fate = Settle();
    keys_off_ = false;
    patience_.answer = answer;
  }
  if (session_) session_->Close();
  return fate;
}

// What becomes of the job made before a fault when the printout is given up there: one that
// printed meanwhile is printed, one still on its way is left to print (a printer that cannot
// be reached aside: its job is cancelled), one that cannot print any more is cancelled.
ReportFate CupsPrinterDevice::Settle() {
  const int job = open_job_;
  open_job_ = 0;
  const std::string number = std::to_string(job);
  using Kind = ReportFate::Kind;
  try {
    Job state = ReadJob(job);
    CupsJobVerdict verdict = Verdict(state);
    const bool held = verdict == CupsJobVerdict::kHeldForRelease ||
                      (verdict == CupsJobVerdict::kFailed && state.found &&
                       state.state == IPP_JSTATE_HELD && !state.incoming);
    if (verdict == CupsJobVerdict::kCompleted) return {Kind::kPrinted, ""};
    if (unreachable_ || (verdict == CupsJobVerdict::kFailed && !held)) {
      if (CancelJob(job)) return {};
      // It ended meanwhile: printed, or failed on its own.
      state = ReadJob(job);
      return {Verdict(state) == CupsJobVerdict::kCompleted ? Kind::kPrinted : Kind::kNotPrinted,
              ""};
    }
    if (held)
      return {Kind::kQueued, "THE REPORT IS HELD AS JOB " + number + " ON " + QueueName() +
                                 "\nUNTIL IT IS RELEASED FOR PRINTING."};
    return {Kind::kQueued, "THE REPORT IS STILL QUEUED AS JOB " + number + " ON " + QueueName() +
                               ":\nIT WILL BE PRINTED WHEN THE PRINTER GETS TO IT."};
  } catch (const ErrorCondition&) {
    // The server does not answer: the job is neither known to be printed nor to be lost.
    return {Kind::kQueued, "THE PRINT SERVER DOES NOT ANSWER: JOB " + number + " ON " +
                               QueueName() + "\nMAY STILL BE PRINTED (lpstat -o TELLS; cancel " +
                               number + " STOPS IT)."};
  }
}

// The condition a job request that the server refused raises.
int CupsPrinterDevice::RefusalCondition(int status) {
  switch (status) {
    case IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS:
    case IPP_STATUS_ERROR_PRINTER_IS_DEACTIVATED:
      return condition::kDeviceFault;
    case IPP_STATUS_ERROR_FORBIDDEN:
    case IPP_STATUS_ERROR_NOT_AUTHENTICATED:
    case IPP_STATUS_ERROR_NOT_AUTHORIZED:
      return condition::kPermissionDenied;
    case IPP_STATUS_ERROR_NOT_FOUND:
    case IPP_STATUS_ERROR_SERVICE_UNAVAILABLE:
    case IPP_STATUS_ERROR_INTERNAL:
      return condition::kDeviceTimeout;
    default:
      return condition::kDeviceIoError;
  }
}

// Creates the job and sends the document; gives the job's number.
int CupsPrinterDevice::Submit(const std::string& document) {
  Session& session = Open();
  const CupsFunctions& cups = Cups();
  const std::string resource = "/printers/" + resolved_;
  const std::string name =
      std::string(kProductName) + " report" + (title_.empty() ? "" : ": " + title_);

  ipp_t* create = NewRequest(PrinterUri(), IPP_OP_CREATE_JOB);
  cups.ippAddString(create, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, name.c_str());
  const IppPtr created = session.Request(create, resource);
  const ipp_status_t status = cups.cupsLastError();
  const int job = created ? Integer(created.get(), "job-id") : 0;
  if (status > IPP_STATUS_OK_CONFLICTING || job <= 0) {
    const int number = RefusalCondition(status);
    session.Fail(number, "Queue " + QueueName() +
                             " refused the report: " + Shown(cups.cupsLastErrorString()));
  }

  // From here the job is open: a failure cancels it, so that no part of the report is
  // printed and a retry sends it whole.
  open_job_ = job;
  job_uuid_.clear();
  try {
    ipp_t* send = NewRequest(PrinterUri(), IPP_OP_SEND_DOCUMENT, job);
    const IppPtr request(send);
    const std::string format(DocumentFormat(form_));
    cups.ippAddString(send, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr,
                      format.c_str());
    cups.ippAddBoolean(send, IPP_TAG_OPERATION, "last-document", 1);
    // The length is the whole body's: the request and the document after it.
    const std::size_t length = cups.ippLength(send) + document.size();
    bool sent = session.Bounded([&] {
      return cups.cupsSendRequest(session.http(), send, resource.c_str(), length);
    }) == HTTP_STATUS_CONTINUE;
    for (std::size_t at = 0; sent && at < document.size(); at += kChunk) {
      const std::size_t chunk = std::min(kChunk, document.size() - at);
      sent = session.Bounded([&] {
        return cups.cupsWriteRequestData(session.http(), document.data() + at, chunk);
      }) == HTTP_STATUS_CONTINUE;
    }
    const IppPtr response(
        session.Bounded([&] { return cups.cupsGetResponse(session.http(), resource.c_str()); }));
    const ipp_status_t answer = cups.cupsLastError();
    if (!sent || !response || answer > IPP_STATUS_OK_CONFLICTING) {
      const std::string why = Shown(cups.cupsLastErrorString());
      const bool refused = response && answer > IPP_STATUS_OK_CONFLICTING;
      session.Close();
      throw ErrorCondition(
          refused ? RefusalCondition(answer) : condition::kDeviceTimeout, Where(),
          refused ? "Queue " + QueueName() + " refused the report: " + why
                  : "The connection to the print server broke while the report was sent:\n" + why);
    }
  } catch (const ErrorCondition&) {
    // Cancelled now where the server answers, else looked at before the report is sent
    // again: a server that did not answer in time may still have the whole document and
    // print it once it answers again, and a cancel it read then could cut that printout
    // short.
    if (!silent_) {
      try {
        CancelOpenJob();
      } catch (const ErrorCondition&) {
      } catch (const EscapePressed&) {
      }
    }
    throw;
  } catch (...) {
    // Esc, or the end of the program: the job must not be left half made.
    keys_off_ = true;
    try {
      CancelOpenJob();
    } catch (...) {
    }
    keys_off_ = false;
    throw;
  }
  return job;
}

CupsPrinterDevice::Job CupsPrinterDevice::ReadJob(int job) {
  Session& session = Open();
  const CupsFunctions& cups = Cups();
  ipp_t* request = NewJobRequest(job, IPP_OP_GET_JOB_ATTRIBUTES);
  static const char* const kWanted[] = {"job-state", "job-state-reasons", "job-state-message",
                                        "job-printer-state-message", "job-uuid"};
  cups.ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                     static_cast<int>(std::size(kWanted)), nullptr, kWanted);
  const IppPtr response = session.Request(request, "/jobs/");
  Job state;
  // A server started afresh with an empty spool has forgotten the job.
  if (cups.cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND) {
    state.found = false;
    return state;
  }
  if (!response || cups.cupsLastError() > IPP_STATUS_OK_CONFLICTING)
    session.Fail(condition::kDeviceTimeout, "The print server does not say how job " +
                                                std::to_string(job) + " on " + QueueName() +
                                                " is: " + Shown(cups.cupsLastErrorString()));
  state.state = Integer(response.get(), "job-state");
  state.reasons = Reasons(response.get(), "job-state-reasons");
  state.incoming =
      std::find(state.reasons.begin(), state.reasons.end(), "job-incoming") != state.reasons.end();
  state.message = String(response.get(), "job-state-message");
  if (state.message.empty()) state.message = String(response.get(), "job-printer-state-message");
  // The same number may since have been given to another job (by a server started afresh):
  // the job is known by its UUID, learnt at the first look.
  const std::string uuid = String(response.get(), "job-uuid");
  if (job_uuid_.empty()) {
    job_uuid_ = uuid;
  } else if (!uuid.empty() && uuid != job_uuid_) {
    state.found = false;
  }
  return state;
}

CupsJobVerdict CupsPrinterDevice::Verdict(const Job& state) const {
  if (!state.found) return CupsJobVerdict::kFailed;
  return JudgeCupsJob(state.state, Joined(state.reasons, ","), holds_jobs_);
}

// Follows the job until it is printed; raises at a fault of the job or the printer (the job
// is looked at again before the report is sent again), or PrintJobQueued when it is no longer
// waited for. Once the job is in, whether the queue takes more jobs no longer matters.
void CupsPrinterDevice::Follow(int job) {
  const std::string number = std::to_string(job);
  // Esc once the job is in, whether read between two looks or while the server is slow to
  // answer one: the job is left to print.
  const auto no_longer_waited = [&] {
    open_job_ = 0;
    return PrintJobQueued("THE REPORT IS STILL QUEUED AS JOB " + number + " ON " + QueueName() +
                          ":\nIT WILL BE PRINTED, BUT THE PROGRAM NO LONGER WAITS FOR IT.");
  };
  const auto start = Clock::now();
  double unreachable_since = -1;  // seconds from the start; -1 while the printer is reached
  std::string telling;            // the server's last words that said the printer cannot be reached
  double interval = 0.1;
  try {
    for (;;) {
      const Job state = ReadJob(job);
      const std::string reasons = Joined(state.reasons, ",");
      const std::string said = state.message.empty() ? "" : ": " + Shown(state.message);
      switch (Verdict(state)) {
        case CupsJobVerdict::kCompleted:
          open_job_ = 0;
          return;
        case CupsJobVerdict::kHeldForRelease:
          open_job_ = 0;
          throw PrintJobQueued("THE REPORT IS HELD AS JOB " + number + " ON " + QueueName() +
                               "\nUNTIL IT IS RELEASED FOR PRINTING.");
        case CupsJobVerdict::kFailed: {
          if (!state.found)
            throw ErrorCondition(
                condition::kDeviceFault, Where(),
                "Job " + number + " on " + QueueName() + " is no longer known to the print server");
          throw ErrorCondition(condition::kDeviceFault, Where(),
                               "Job " + number + " on " + QueueName() + " " +
                                   std::string(JobStateWords(state.state)) +
                                   (reasons.empty() ? "" : " (" + reasons + ")") + said);
        }
        case CupsJobVerdict::kWaiting:
          break;
      }
      const Queue queue = ReadQueue();
      CheckQueue(queue, false);
      const double now = SecondsSince(start);
      // The backend's messages alternate while it tries ("Connecting to printer."): the last
      // one that said why is kept for the cause.
      for (const std::string* words : {&queue.message, &state.message})
        if (SaysUnreachable({}, *words)) telling = *words;
      if (!SaysUnreachable(queue.reasons, queue.message) && !SaysUnreachable({}, state.message)) {
        unreachable_since = -1;
        telling.clear();
      } else if (unreachable_since < 0) {
        unreachable_since = now;
      } else if (now - unreachable_since >= patience_.offline) {
        // In the server's own words: what said so, else the queue's message or reasons.
        const std::string& words = !telling.empty() ? telling : queue.message;
        unreachable_ = true;
        throw ErrorCondition(condition::kDeviceFault, Where(),
                             "The printer of queue " + QueueName() + " cannot be reached: " +
                                 (words.empty() ? Joined(queue.reasons, ",") : Shown(words)));
      }
      if (now >= patience_.pending) {
        open_job_ = 0;
        throw PrintJobQueued("THE REPORT IS STILL QUEUED AS JOB " + number + " ON " + QueueName() +
                             ":\nIT WILL BE PRINTED WHEN THE PRINTER GETS TO IT.");
      }
      if (WaitOrEscape(interval)) throw no_longer_waited();
      interval = std::min(interval * 2, 1.0);
    }
  } catch (const EscapePressed&) {
    throw no_longer_waited();
  }
}

// Follows the job to its end as Follow does; the report is then done with.
void CupsPrinterDevice::FollowToEnd(int job) {
  try {
    Follow(job);
  } catch (const PrintJobQueued&) {
    sent_ = true;
    report_.clear();
    throw;
  } catch (const ProgramEnd&) {
    open_job_ = 0;  // sent whole: it prints, whatever becomes of the program
    throw;
  }
  sent_ = true;
  report_.clear();
  if (session_) session_->Close();
}

// The job made before a fault, looked at before anything is sent again, so that the report is
// printed once whatever happened meanwhile: true when it printed, or is on its way and has been
// followed as after a first send; false when it could not print (it is cancelled), and the
// report is to be sent again.
bool CupsPrinterDevice::LookAgain() {
  unreachable_ = false;
  const Job state = ReadJob(open_job_);
  switch (Verdict(state)) {
    case CupsJobVerdict::kCompleted:
      open_job_ = 0;
      sent_ = true;
      report_.clear();
      if (session_) session_->Close();
      return true;
    case CupsJobVerdict::kFailed:
      // Held by someone, it is followed (and told) again; without its document it never
      // prints.
      if (state.found && state.state == IPP_JSTATE_HELD && !state.incoming) break;
      CancelOpenJob();
      return false;
    case CupsJobVerdict::kWaiting:
    case CupsJobVerdict::kHeldForRelease:
      break;
  }
  FollowToEnd(open_job_);
  return true;
}

void CupsPrinterDevice::EndReport() {
  if (sent_) return;
  try {
    if (open_job_ > 0 && LookAgain()) return;
    if (report_.empty()) {
      sent_ = true;
      return;
    }
    CheckReady();
    FollowToEnd(Submit(MakeDocument(form_, report_, title_)));
  } catch (const EscapePressed&) {
    throw PrintingGivenUp();
  }
}

bool CupsPrinterDevice::EscapePressedNow() { return !keys_off_ && WaitOrEscape(0); }

}  // namespace partshare
