/*
 * Makes CUPS print queues for tests on a private scheduler and hands back what each queue printed.
 * The scheduler is found once, from a state file, and its address goes into CUPS_SERVER, so
 * libcups calls made here and the command line tools started here reach the same one. A queue is
 * set up with lpadmin over a capture backend, a failing backend, cups-pdf or an ippeveprinter
 * started for it, and its documents land in a folder of its own. Reading results back means
 * waiting for the scheduler to finish the queue's jobs, then collecting the files in job order.
 * Stopping the scheduler sets a flag that queue destruction checks, since a stopped scheduler
 * cannot remove a queue.
 */
#include "test_queue.h"

#include <arpa/inet.h>
#include <cups/cups.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

extern char** environ;

namespace partshare::testing {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The value must be exactly "true": CI=1, CI=TRUE and an unset CI all give false.
bool InCi() {
  const char* ci = std::getenv("CI");
  return ci && std::string_view(ci) == "true";
}

// The POSIX cksum of `text` (CRC-32 over the bytes and then the length), as cksum(1) gives it.
std::uint32_t Cksum(std::string_view text) {
  std::uint32_t crc = 0;
  auto add = [&crc](unsigned char byte) {
    crc ^= static_cast<std::uint32_t>(byte) << 24;
    // Works from the top bit down: when the bit shifted out is 1, the polynomial is folded in.
    for (int bit = 0; bit < 8; ++bit) crc = crc & 0x80000000u ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
  };
  for (char c : text) add(static_cast<unsigned char>(c));
  // The length goes in low byte first and stops at the last byte that is not zero: 300 (0x12C)
  // adds 0x2C, then 0x01. An empty text adds nothing, so its result is ~0, 4294967295.
  for (std::size_t length = text.size(); length > 0; length >>= 8)
    add(static_cast<unsigned char>(length & 0xFF));
  return ~crc;
}

// One folder per user and checkout, so several can have a scheduler at once. The path is made
// canonical first, so a checkout reached through a symbolic link gives the same number; if that
// fails, the path as compiled in is used. An empty TMPDIR counts as unset. The name must stay in
// step with where scripts/start-cupsd writes its state.
fs::path SchedulerFolder() {
  const char* tmp = std::getenv("TMPDIR");
  std::error_code error;
  const fs::path checkout = fs::canonical(PARTSHARE_SOURCE_DIR, error);
  return fs::path(tmp && *tmp ? tmp : "/tmp") /
         ("partshare-cupsd-" + std::to_string(getuid()) + "-" +
          std::to_string(Cksum(error ? PARTSHARE_SOURCE_DIR : checkout.string())));
}

namespace {

// What scripts/start-cupsd wrote, read once; `why` says what is wrong when it is not usable.
struct SchedulerState {
  pid_t pid = 0;
  int port = 0;
  std::string server;
  std::string why;
};

SchedulerState ReadState() {
  SchedulerState state;
  const fs::path file = SchedulerFolder() / "state";
  std::ifstream in(file);
  if (!in) {
    state.why =
        "no private cupsd: " + file.string() + " is missing (scripts/start-cupsd starts one)";
    return state;
  }
  // Lines are key=value, split at the first '=', so a value may contain one itself. Unknown keys
  // and lines without '=' are passed over, and a repeated key takes its last value.
  for (std::string line; std::getline(in, line);) {
    const auto equals = line.find('=');
    if (equals == std::string::npos) continue;
    const std::string key = line.substr(0, equals), value = line.substr(equals + 1);
    if (key == "pid") state.pid = std::atoi(value.c_str());
    if (key == "port") state.port = std::atoi(value.c_str());
    if (key == "server") state.server = value;
  }
  // A pid or port that is not a number came out of atoi as 0 and is caught here. Signal 0 only
  // asks whether the process exists; ESRCH alone means it is gone, because EPERM is the answer for
  // a live cupsd of another user.
  if (state.pid <= 0 || state.port <= 0 || state.server.empty())
    state.why = file.string() + " is incomplete (scripts/start-cupsd writes it anew)";
  else if (kill(state.pid, 0) != 0 && errno == ESRCH)
    state.why = "the private cupsd (pid " + std::to_string(state.pid) + " in " + file.string() +
                ") is gone (scripts/start-cupsd starts a new one)";
  return state;
}

// The static is set up once, on the first call, even with several threads calling. A state file
// written later is not seen until the test program starts again.
const SchedulerState& State() {
  static const SchedulerState state = [] {
    SchedulerState read = ReadState();
    // Before any CUPS call: libcups reads CUPS_SERVER when it first needs the server, and the
    // programs the tests start inherit it.
    if (read.why.empty()) {
      // The 1 overwrites a CUPS_SERVER the user already had set.
      setenv("CUPS_SERVER", read.server.c_str(), 1);
      // A null server drops any name libcups holds, so it goes back to its default, which
      // CUPS_SERVER now decides.
      cupsSetServer(nullptr);
    }
    return read;
  }();
  return state;
}

// The tests' scheduler is found before main(), so that even a test that never asks for it
// cannot reach another one by default.
[[maybe_unused]] const bool found_at_start = (State(), true);

// The environment for the programs the tests run: this one's, without the sanitizers'
// variables (they are meant for the program under test), with `extra` added.
std::vector<std::string> HelperEnvironment(const std::vector<std::string>& extra = {}) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string_view var(*e);
    if (var.starts_with("ASAN_") || var.starts_with("LSAN_") || var.starts_with("UBSAN_") ||
        var.starts_with("LD_PRELOAD="))
      continue;
    env.emplace_back(var);
  }
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

// The pointers borrow the strings' memory, so `strings` must outlive the result and stay
// unchanged. The closing null is how exec and posix_spawn find the end of the list.
std::vector<char*> Pointers(const std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (const std::string& s : strings) out.push_back(const_cast<char*>(s.c_str()));
  out.push_back(nullptr);
  return out;
}

std::string Joined(const std::vector<std::string>& argv) {
  std::string out;
  for (const std::string& arg : argv) out += (out.empty() ? "" : " ") + arg;
  return out;
}

// Runs `argv` quietly; a test failure with its output when it fails.
bool Run(const std::vector<std::string>& argv) {
  std::string output;
  const int status = RunCommand(argv, output, true);
  // An EXPECT lets the caller carry on and act on the false it gets. The status is -1 when the
  // program could not be started or a signal ended it.
  EXPECT_EQ(status, 0) << Joined(argv) << ":\n" << output;
  return status == 0;
}

// Starts a helper daemon that the test program keeps to itself: it gets SIGTERM when the thread
// that started it ends, so a test that crashes leaves none behind. Its output goes to `log`.
pid_t StartDaemon(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                  const fs::path& log) {
  // execve does not search PATH, so the full path is worked out here; the first folder with an
  // executable of that name wins, and -1 is returned when none has it.
  std::string path;
  for (const char* dir : {"/usr/sbin/", "/usr/bin/", "/sbin/", "/bin/"}) {
    if (access((dir + argv[0]).c_str(), X_OK) == 0) {
      path = dir + argv[0];
      break;
    }
  }
  if (path.empty()) return -1;
  // Everything that allocates memory is done before fork: another thread may hold the allocator's
  // lock at that moment, and in the child nobody would release it.
  const std::vector<char*> args = Pointers(argv), envp = Pointers(env);
  const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  const int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {  // only async-signal-safe calls from here to exec
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // If the parent ended between fork and prctl, its death signal will not come any more. The
    // child then has a new parent, which this comparison with the pid taken before fork notices.
    if (getppid() != parent) _exit(127);
    setpgid(0, 0);  // out of the test's terminal signals
    // The copies dup2 makes are not close-on-exec, so 0, 1 and 2 stay open in the daemon while the
    // original descriptors close at execve.
    if (in >= 0) dup2(in, 0);
    if (out >= 0) {
      dup2(out, 1);
      dup2(out, 2);
    }
    execve(path.c_str(), args.data(), envp.data());
    _exit(127);
  }
  if (out >= 0) close(out);
  if (in >= 0) close(in);
  // A positive pid says that fork worked, not that the daemon runs: a failed execve shows up later
  // as an exit with 127. Callers therefore wait for a sign of life as well.
  return pid;
}

// Sets the caller's pid to 0 once the process is reaped, so a second call does nothing and cannot
// signal a process that has since been given the same number.
void EndDaemon(pid_t& pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  int status = 0;
  // waitpid gives 0 while the process still runs. Its pid (just reaped) and -1 (already reaped
  // elsewhere) both end the loop. After five seconds SIGKILL follows, and that wait may block
  // because the signal cannot be ignored.
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (Clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  pid = 0;
}

// This reaps the child, so it can say true just once for a process: a second call gets -1 from
// waitpid and returns false.
bool Exited(pid_t pid) {
  int status = 0;
  return waitpid(pid, &status, WNOHANG) == pid;
}

// A print command for ippeveprinter that does nothing at once: without one it spends 5 to 15
// seconds on every job.
std::string TrueCommand() {
  for (const char* path : {"/usr/bin/true", "/bin/true"})
    if (access(path, X_OK) == 0) return path;
  return "true";
}

// A port of 127.0.0.1 that nothing listens on just now.
int FreeLoopbackPort() {
  // Binding to port 0 lets the kernel choose, and getsockname tells which port it was. The port is
  // free again after close, so another program may take it before it is used;
  // MakeDriverlessPrinter tries again for that reason. 0 means failure.
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  close(fd);
  return port;
}

// A completed connect shows that something listens on the port, since the kernel accepts it on the
// listener's behalf. It does not show that requests are being handled yet.
bool Answers(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return connected;
}

// Reads to the end of the stream without asking for a size, which also works for files in /proc,
// whose size is given as 0. A file that cannot be opened gives an empty string.
std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The private scheduler's pid, when the state file still names our cupsd.
pid_t OurSchedulerPid() {
  const SchedulerState& state = State();
  if (!state.why.empty()) return 0;
  // The pid may belong to an unrelated process once cupsd has ended, and StopScheduler would
  // freeze that one. The command line must therefore name both cupsd and our own configuration
  // file.
  const std::string command = ReadWhole("/proc/" + std::to_string(state.pid) + "/cmdline");
  const std::string config = (SchedulerFolder() / "etc/cupsd.conf").string();
  if (command.find("cupsd") == std::string::npos || command.find(config) == std::string::npos)
    return 0;
  return state.pid;
}

// Set by StopScheduler and cleared by ContinueScheduler; ~TestQueue reads it to wake the scheduler
// before asking it to remove a queue.
std::atomic<bool> scheduler_stopped{false};

// The number of the job whose document a queue's file is, 0 when it is none. Each kind names
// its documents after the job: the capture backend job-ID (job-ID.part while it is written),
// cups-pdf TITLE-job_ID.pdf, ippeveprinter ID-NAME.EXT (its own job numbers, in the same
// order; ID-NAME.prn is what its print command wrote).
int JobOfDocument(QueueKind kind, std::string_view file) {
  std::string_view digits;
  if (kind == QueueKind::kPdf) {
    const auto at = file.rfind("job_");
    // The last "job_" counts, so a title may contain one too. In "Report-job_12.pdf" it is at 7,
    // so the digits start at 11 and run for 17 - 4 - 11 = 2 characters: "12".
    if (!file.ends_with(".pdf") || at == std::string_view::npos) return 0;
    digits = file.substr(at + 4, file.size() - 4 - (at + 4));
  } else if (kind == QueueKind::kDriverless) {
    // The number ends at the first dash, as the name after it may hold more: "3-a-b.pdf" gives
    // "3".
    const auto dash = file.find('-');
    if (file.ends_with(".prn") || dash == std::string_view::npos) return 0;
    digits = file.substr(0, dash);
  } else {
    if (!file.starts_with("job-")) return 0;
    digits = file.substr(4);
  }
  int job = 0;
  // All of `digits` must be a number that fits an int. "7.part", a capture still being written,
  // stops at the dot and gives 0, as do an empty text and an overflow.
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), job);
  return error == std::errc() && end == digits.data() + digits.size() ? job : 0;
}

// libcups' own IPP Everywhere driver maker, the one "lpadmin -m everywhere" has the scheduler
// run. The tests run it here and hand the queue its driver ready made, because CUPS 2.4 runs
// it on a thread of the scheduler's own that changes the scheduler's filter tables unlocked
// while other queues are added and removed and other jobs start: the scheduler crashed now
// and then under the tests (in about one run of them in four here).
extern "C" char* _ppdCreateFromIPP(char* buffer, size_t bufsize, ipp_t* supported)
    __attribute__((weak));

// Writes to `ppd` the IPP Everywhere driver for the printer on 127.0.0.1:`port`.
bool WriteEverywhereDriver(int port, const fs::path& ppd) {
  // The weak declaration lets the program link and start with a libcups that lacks this function;
  // its address is then null.
  if (!_ppdCreateFromIPP) {
    ADD_FAILURE() << "this libcups cannot make an IPP Everywhere driver";
    return false;
  }
  http_t* http =
      httpConnect2("127.0.0.1", port, nullptr, AF_INET, HTTP_ENCRYPTION_NEVER, 1, 5000, nullptr);
  if (!http) {
    ADD_FAILURE() << "the printer on port " << port << " does not answer";
    return false;
  }
  const std::string uri = "ipp://127.0.0.1:" + std::to_string(port) + "/ipp/print";
  ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
  // Printers leave media-col-database out of what "all" returns, so it has to be asked for by
  // name.
  static const char* const kAttributes[] = {"all", "media-col-database"};
  ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 2, nullptr,
                kAttributes);
  // cupsDoRequest frees the request, even on failure; only the response is left to delete.
  ipp_t* response = cupsDoRequest(http, request, "/ipp/print");
  httpClose(http);
  char made[1024] = "";
  // On success `made` holds the name of a temporary file with the driver, which is ours to copy
  // and remove.
  const bool ok = response && _ppdCreateFromIPP(made, sizeof made, response);
  ippDelete(response);
  if (!ok) {
    ADD_FAILURE() << "no IPP Everywhere driver for the printer on port " << port << ": "
                  << cupsLastErrorString();
    return false;
  }
  std::error_code error;
  fs::copy_file(made, ppd, fs::copy_options::overwrite_existing, error);
  fs::remove(made);
  EXPECT_FALSE(error) << "copying " << made << ": " << error.message();
  return !error;
}

}  // namespace

// Gives the first reason found, or an empty string when tests can run. It connects anew on each
// call, as the state read at the start cannot tell that the scheduler has ended since.
std::string CupsUnavailable() {
  const SchedulerState& state = State();
  if (!state.why.empty()) return state.why;
  http_t* http =
      httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 2000, nullptr);
  if (!http) {
    if (kill(state.pid, 0) != 0 && errno == ESRCH)  // ended while the tests ran: a crash?
      return "the private cupsd (pid " + std::to_string(state.pid) +
             ") has ended since the tests began (dmesg tells a crash; its log is in " +
             (SchedulerFolder() / "log").string() + ")";
    return "the private cupsd at " + state.server +
           " does not answer (scripts/start-cupsd starts a new one)";
  }
  httpClose(http);
  const fs::path backend = SchedulerFolder() / "bin/backend/partshare-capture";
  if (!fs::exists(backend))
    return "the capture backend " + backend.string() +
           " is not installed (scripts/start-cupsd installs it)";
  return "";
}

int SchedulerPort() { return State().why.empty() ? State().port : 0; }

// The program shares this one's input, output and errors. Returns its exit code, or -1 when it
// could not be started or was ended by a signal.
int RunCommand(const std::vector<std::string>& argv) {
  const std::vector<std::string> env = HelperEnvironment();
  const std::vector<char*> args = Pointers(argv), envp = Pointers(env);
  pid_t pid = 0;
  if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), envp.data()) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int RunCommand(const std::vector<std::string>& argv, std::string& output, bool with_errors) {
  output.clear();
  int pipe_fds[2];
  // Close-on-exec keeps both ends out of programs started meanwhile by other threads; a stray copy
  // of the write end would hold back the end of the output.
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
  if (with_errors) posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 2);
  // With empty input, a tool that asks a question gets end of file instead of waiting at the
  // terminal.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  const std::vector<std::string> env = HelperEnvironment();
  const std::vector<char*> args = Pointers(argv), envp = Pointers(env);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // Our own write end must be closed before reading, or read would wait for more even after the
  // program had ended.
  close(pipe_fds[1]);
  if (spawned != 0) {
    close(pipe_fds[0]);
    return -1;
  }
  char buffer[4096];
  // The output is drained before waitpid: a program that fills the pipe blocks until someone
  // reads, and would not exit. An interrupted read is repeated; any other error ends the loop with
  // what has arrived so far.
  for (;;) {
    const ssize_t got = read(pipe_fds[0], buffer, sizeof buffer);
    if (got > 0) {
      output.append(buffer, static_cast<std::size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      break;
    }
  }
  close(pipe_fds[0]);
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void StopScheduler() {
  const pid_t pid = OurSchedulerPid();
  ASSERT_GT(pid, 0) << "no private cupsd to stop: " << CupsUnavailable();
  // Registers the handler once, however often this is called, so that a normal exit does not leave
  // the scheduler frozen.
  static const bool continued_at_exit = [] { return std::atexit([] { ContinueScheduler(); }); }();
  (void)continued_at_exit;
  // The flag goes up before the signal, so there is no moment when the scheduler is frozen and
  // ~TestQueue does not know it.
  scheduler_stopped = true;
  EXPECT_EQ(kill(pid, SIGSTOP), 0);
}

// May be called when nothing is stopped: SIGCONT does nothing to a process that is running.
void ContinueScheduler() {
  if (const pid_t pid = OurSchedulerPid(); pid > 0) kill(pid, SIGCONT);
  scheduler_stopped = false;
}

const char* ToString(QueueKind kind) {
  switch (kind) {
    case QueueKind::kRaw:
      return "raw";
    case QueueKind::kDriverless:
      return "driverless";
    case QueueKind::kPdf:
      return "pdf";
    case QueueKind::kPostScript:
      return "postscript";
    case QueueKind::kPcl:
      return "pcl";
    case QueueKind::kFailing:
      return "failing";
  }
  return "?";
}

// The pid in the name keeps test programs that run side by side apart. Within one program the tag
// has to do that: two live queues with the same tag would share one scheduler queue.
TestQueue::TestQueue(std::string_view tag, QueueKind kind)
    : name_("partshare-" + std::string(tag) + "-" + std::to_string(getpid())), kind_(kind) {
  // Sets CUPS_SERVER before lpadmin runs, even for a queue built before main() and ahead of
  // found_at_start.
  State();
  try {
    folder_.emplace("partshare-cups");
  } catch (const std::exception&) {
    ADD_FAILURE() << "no folder for the queue " << name_;
    return;
  }
  directory_ = folder_->path();
  // The backends run as root or as lp: either may write here.
  fs::permissions(directory_, fs::perms::all);
  const std::string capture = "partshare-capture:" + directory_.string();
  switch (kind_) {
    case QueueKind::kRaw:
      made_ = Run({"lpadmin", "-p", name_, "-E", "-v", capture});
      break;
    // The driver decides what the capture backend receives: PostScript from generic.ppd, PCL from
    // laserjet.ppd below. The raw queue has no driver.
    case QueueKind::kPostScript:
      made_ =
          Run({"lpadmin", "-p", name_, "-E", "-v", capture, "-m", "drv:///sample.drv/generic.ppd"});
      break;
    case QueueKind::kPcl:
      made_ = Run(
          {"lpadmin", "-p", name_, "-E", "-v", capture, "-m", "drv:///sample.drv/laserjet.ppd"});
      break;
    // abort-job drops a job when its backend fails; under a policy that stops the printer or
    // retries, the job would stay in the queue.
    case QueueKind::kFailing:
      made_ = Run({"lpadmin", "-p", name_, "-E", "-v", "partshare-failing:/", "-o",
                   "printer-error-policy=abort-job"});
      break;
    case QueueKind::kPdf: {
      // cups-pdf reads its settings from /etc/cups only: an instance of its own, named by the
      // device URI, writes this queue's PDFs into the queue's folder.
      cups_pdf_config_ = "/etc/cups/cups-pdf-" + name_ + ".conf";
      std::ofstream config(cups_pdf_config_);
      // Out serves users with an account and AnonDirName the others; with both on one folder,
      // PrintedJobs finds the PDFs whoever sent the job.
      config << "Out " << directory_.string() << "\nAnonDirName " << directory_.string()
             << "\nSpool " << (directory_ / "spool").string() << "\nLog "
             << (directory_ / "log").string() << "\nLabel 2\nGrp root\n";
      // Closing first writes out what is buffered, so the check below also catches a full disk.
      config.close();
      if (!config) {
        ADD_FAILURE() << "cannot write " << cups_pdf_config_;
        break;
      }
      made_ = Run({"lpadmin", "-p", name_, "-E", "-v", "cups-pdf:/" + name_, "-m",
                   "lsb/usr/cups-pdf/CUPS-PDF_opt.ppd"});
      break;
    }
    case QueueKind::kDriverless:
      made_ = MakeDriverlessPrinter();
      break;
  }
  EXPECT_TRUE(made_) << "could not make the " << ToString(kind_) << " queue " << name_;
}

// An ippeveprinter that keeps every document it is sent (in the queue's folder), on a free
// port of its own, with the D-Bus it needs to start; then the IPP Everywhere queue on it.
bool TestQueue::MakeDriverlessPrinter() {
  const fs::path bus = directory_ / "bus";
  const std::vector<std::string> env =
      HelperEnvironment({"DBUS_SYSTEM_BUS_ADDRESS=unix:path=" + bus.string()});
  bus_pid_ = StartDaemon({"dbus-daemon", "--session", "--nofork", "--nopidfile",
                          "--address=unix:path=" + bus.string()},
                         env, directory_ / "dbus.log");
  // One deadline covers the bus and all the attempts at the printer, ten seconds in total.
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  // The bus is taken as ready when its socket file appears; the loop also ends early if the daemon
  // exits.
  while (bus_pid_ > 0 && !fs::exists(bus) && !Exited(bus_pid_) && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  if (bus_pid_ <= 0 || !fs::exists(bus)) {
    ADD_FAILURE() << "dbus-daemon did not start: " << ReadWhole(directory_ / "dbus.log");
    return false;
  }
  const fs::path spool = directory_ / "printer";
  fs::create_directories(spool);
  // A printer that exits because its port was taken sets the pid to 0, and the next round tries
  // another port. One that runs but does not answer in time is ended below, which also sets the
  // pid to 0.
  for (int attempt = 0; attempt < 3 && printer_pid_ <= 0; ++attempt) {
    const int port = FreeLoopbackPort();
    printer_port_ = port;
    printer_pid_ = StartPrinter(env);
    while (printer_pid_ > 0 && !Answers(port) && Clock::now() < deadline) {
      if (Exited(printer_pid_)) printer_pid_ = 0;  // the port was taken meanwhile: another
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (printer_pid_ > 0 && Answers(port)) {
      const std::string uri = "ipp://127.0.0.1:" + std::to_string(port) + "/ipp/print";
      const fs::path ppd = directory_ / "everywhere.ppd";
      if (!WriteEverywhereDriver(port, ppd)) return false;
      if (!Run({"lpadmin", "-p", name_, "-E", "-v", uri, "-P", ppd.string()})) return false;
      // Asks the scheduler which driver the queue really has, since lpadmin succeeding does not
      // show that.
      const std::string model = MakeAndModel();
      EXPECT_TRUE(model.ends_with("IPP Everywhere")) << model;
      return model.ends_with("IPP Everywhere");
    }
    EndDaemon(printer_pid_);
  }
  ADD_FAILURE() << "ippeveprinter did not start: " << ReadWhole(directory_ / "printer.log");
  return false;
}

// Uses the port kept in printer_port_, so a printer started again is found at the URI the queue
// already has. -k keeps the documents in the spool folder, where PrintedJobs looks for them.
pid_t TestQueue::StartPrinter(const std::vector<std::string>& env) const {
  const fs::path spool = directory_ / "printer";
  return StartDaemon({"ippeveprinter", "-r", "off", "-k", "-d", spool.string(), "-p",
                      std::to_string(printer_port_), "-f", "application/pdf,image/pwg-raster", "-c",
                      TrueCommand(), "-M", "Partshare", "-m", "Test Printer", name_},
                     env, directory_ / "printer.log");
}

void TestQueue::StopDriverlessPrinter() {
  EndDaemon(printer_pid_);
  EndDaemon(bus_pid_);
}

// The order matters: the scheduler must run to remove the queue, and the queue goes before the
// printer it points to. folder_ is destroyed after this body, when the daemons have ended.
TestQueue::~TestQueue() {
  if (scheduler_stopped) ContinueScheduler();  // or the queue could not be removed
  // RunCommand and not Run, so a queue that cannot be removed does not fail the test.
  if (made_) RunCommand({"lpadmin", "-x", name_});
  StopDriverlessPrinter();
  if (!cups_pdf_config_.empty()) fs::remove(cups_pdf_config_);
}

// A paused queue still takes jobs but does not print them; a rejecting one refuses new jobs but
// goes on printing those it has.
void TestQueue::Pause() const { Run({"cupsdisable", name_}); }
void TestQueue::Resume() const { Run({"cupsenable", name_}); }
void TestQueue::Reject() const { Run({"cupsreject", name_}); }
void TestQueue::Accept() const { Run({"cupsaccept", name_}); }
void TestQueue::SetReasons(const std::string& reasons) const {
  SetOption("printer-state-reasons", reasons);
}
void TestQueue::SetOption(const std::string& option, const std::string& value) const {
  Run({"lpadmin", "-p", name_, "-o", option + "=" + value});
}

// Each cue replaces the one before. The file sits beside the captured documents, but its name does
// not start with "job-", so PrintedJobs passes it over.
void TestQueue::Cue(const std::string& cue) const {
  std::ofstream out(directory_ / "cue");
  out << cue << "\n";
  out.close();
  EXPECT_TRUE(out) << "cannot write the cue for " << name_;
}

// The queue and the D-Bus daemon stay, so SwitchOnPrinter can bring the printer back at the same
// address.
void TestQueue::SwitchOffPrinter() {
  EXPECT_EQ(kind_, QueueKind::kDriverless) << "only a driverless queue has a printer to end";
  EndDaemon(printer_pid_);
}

void TestQueue::SwitchOnPrinter() {
  ASSERT_EQ(kind_, QueueKind::kDriverless) << "only a driverless queue has a printer to start";
  ASSERT_LE(printer_pid_, 0) << "the printer is on";
  const std::vector<std::string> env =
      HelperEnvironment({"DBUS_SYSTEM_BUS_ADDRESS=unix:path=" + (directory_ / "bus").string()});
  printer_pid_ = StartPrinter(env);
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (printer_pid_ > 0 && !Answers(printer_port_) && !Exited(printer_pid_) &&
         Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(Answers(printer_port_))
      << "ippeveprinter did not start again on port " << printer_port_ << ": "
      << ReadWhole(directory_ / "printer.log");
}

std::string TestQueue::MakeAndModel() const {
  ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
  // "localhost" only forms the printer's name here; the connection goes to the server libcups was
  // given.
  const std::string uri = "ipp://localhost/printers/" + name_;
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
               "printer-make-and-model");
  ipp_t* response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
  ipp_attribute_t* attr = ippFindAttribute(response, "printer-make-and-model", IPP_TAG_TEXT);
  std::string make = attr ? ippGetString(attr, 0, nullptr) : "";
  ippDelete(response);
  return make;
}

std::vector<QueueJob> TestQueue::Jobs(WhichJobs which) const {
  ipp_t* request = ippNewRequest(IPP_OP_GET_JOBS);
  const std::string uri = "ipp://localhost/printers/" + name_;
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr,
               which == WhichJobs::kAll ? "all" : "not-completed");
  static const char* const kAttributes[] = {"job-id", "job-state", "job-state-reasons"};
  ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 3, nullptr,
                kAttributes);
  ipp_t* response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
  std::vector<QueueJob> jobs;
  EXPECT_NE(response, nullptr) << "Get-Jobs on " << name_ << ": " << cupsLastErrorString();
  if (!response) return jobs;
  QueueJob job;
  // The response is one flat list of attributes in which a nameless separator stands between jobs.
  // Each separator, and each attribute outside a job group, closes the job collected so far; an id
  // of 0 means there was none.
  auto finish = [&] {
    if (job.id > 0) jobs.push_back(job);
    job = QueueJob{};
  };
  for (ipp_attribute_t* attr = ippFirstAttribute(response); attr;
       attr = ippNextAttribute(response)) {
    const char* name = ippGetName(attr);
    if (!name || ippGetGroupTag(attr) != IPP_TAG_JOB) {
      finish();
      continue;
    }
    const std::string_view attribute(name);
    if (attribute == "job-id") job.id = ippGetInteger(attr, 0);
    if (attribute == "job-state") job.state = ippGetInteger(attr, 0);
    if (attribute == "job-state-reasons") {
      for (int k = 0; k < ippGetCount(attr); ++k)
        job.reasons += std::string(k ? "," : "") + ippGetString(attr, k, nullptr);
    }
  }
  // No separator follows the last job, so it is closed here.
  finish();
  ippDelete(response);
  std::sort(jobs.begin(), jobs.end(), [](auto& a, auto& b) { return a.id < b.id; });
  return jobs;
}

std::vector<int> TestQueue::JobIds(WhichJobs which) const {
  std::vector<int> ids;
  for (const QueueJob& job : Jobs(which)) ids.push_back(job.id);
  return ids;
}

void TestQueue::HoldJob(int id) const { Run({"lp", "-i", std::to_string(id), "-H", "hold"}); }
void TestQueue::ReleaseJob(int id) const { Run({"lp", "-i", std::to_string(id), "-H", "resume"}); }
void TestQueue::CancelJob(int id) const { Run({"cancel", std::to_string(id)}); }

// Running out of time is not a failure: it returns what is there. A held job, or one in a paused
// queue, counts as not completed and uses up the whole timeout.
std::vector<std::string> TestQueue::PrintedJobs(double timeout) const {
  const auto deadline = Clock::now() + std::chrono::duration<double>(timeout);
  while (!Jobs(WhichJobs::kNotCompleted).empty() && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const fs::path folder = kind_ == QueueKind::kDriverless ? directory_ / "printer" : directory_;
  std::vector<std::pair<int, std::string>> printed;
  std::error_code missing;
  // With an error code, a folder that does not exist gives an empty loop instead of an exception.
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, missing)) {
    const int job = JobOfDocument(kind_, entry.path().filename().string());
    if (entry.is_regular_file() && job > 0) printed.emplace_back(job, ReadWhole(entry.path()));
  }
  // Sorts by job number as an integer, so job 10 comes after job 9, unlike the order of the file
  // names.
  std::sort(printed.begin(), printed.end());
  std::vector<std::string> contents;
  for (auto& [id, bytes] : printed) contents.push_back(std::move(bytes));
  return contents;
}

}  // namespace partshare::testing
