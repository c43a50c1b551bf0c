#pragma once
// What the benchmarks share: a program started in a pseudo-terminal of 80x25 (the same
// environment as the end-to-end tests: TERM=xterm-256color, LANG=C.UTF-8, a fresh working
// directory that is also HOME, and for partshare sound off unless told otherwise), its output
// collected as raw bytes, and its figures read from /proc and from the kernel's rusage.
// Header-only, since every bench/*.cpp builds one program of its own.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace partshare::bench {

inline double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

inline std::string Fixed(double value, int decimals) {
  char buffer[64];
  auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  return std::string(buffer, end);
}

inline std::string Whole(long long value) {
  char buffer[32];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, end);
}

inline long long ParseWhole(std::string_view text) {
  long long value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

// The middle value (the upper one of the two middle values of an even count); 0 for none.
inline double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// An executable found on the usual system paths; no value when it is not installed.
inline std::optional<std::string> FindTool(std::string_view name) {
  for (const char* directory : {"/usr/local/bin", "/usr/bin", "/bin"}) {
    std::string path = std::string(directory) + "/" + std::string(name);
    if (access(path.c_str(), X_OK) == 0) return path;
  }
  return std::nullopt;
}

// The partshare executable the benchmarks start: the one PARTSHARE_BENCH_EXE names when it is
// set and not empty (an installed package's /usr/bin/partshare, say), else this build's own.
inline std::string PartshareExecutable() {
  const char* named = std::getenv("PARTSHARE_BENCH_EXE");
  std::string path = named != nullptr && *named != '\0' ? named : PARTSHARE_EXE;
  if (access(path.c_str(), X_OK) != 0)
    throw std::runtime_error(path +
                             " is not an executable (PARTSHARE_BENCH_EXE names the one to start)");
  return path;
}

struct ChildOptions {
  std::vector<std::string> argv;  // empty: PartshareExecutable() alone
  // Set in the child's environment (TERM, LANG, HOME, PATH, PARTSHARE_SOUND=off), or taken out
  // of it when the value is missing.
  std::vector<std::pair<std::string, std::optional<std::string>>> environment;
  // Files written into the working directory before the program starts: name and contents.
  std::vector<std::pair<std::string, std::string>> files;
  int rows = 25;
  int columns = 80;
};

// partshare with its default sound (ALSA, silent where there is no device).
inline ChildOptions WithDefaultSound() {
  ChildOptions options;
  options.environment.emplace_back("PARTSHARE_SOUND", std::nullopt);
  return options;
}

class Child {
 public:
  explicit Child(ChildOptions options = {}) {
    directory_ = (std::filesystem::temp_directory_path() / "partshare-bench-XXXXXX").string();
    if (mkdtemp(directory_.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    for (const auto& [name, contents] : options.files)
      std::ofstream(std::filesystem::path(directory_) / name, std::ios::binary) << contents;
    std::vector<std::string> argv = options.argv;
    if (argv.empty()) argv.push_back(PartshareExecutable());
    std::vector<std::string> env = Environment(options.environment);
    std::vector<char*> argv_pointers = Pointers(argv);
    std::vector<char*> env_pointers = Pointers(env);
    winsize size{};
    size.ws_row = static_cast<unsigned short>(options.rows);
    size.ws_col = static_cast<unsigned short>(options.columns);
    started_ = Now();
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ < 0) throw std::runtime_error("forkpty failed");
    if (pid_ == 0) {
      // Only async-signal-safe calls between fork and exec.
      struct sigaction action {};
      action.sa_handler = SIG_DFL;
      sigemptyset(&action.sa_mask);
      for (int s = 1; s < NSIG; ++s) sigaction(s, &action, nullptr);
      if (chdir(directory_.c_str()) != 0) _exit(126);
      execve(argv_pointers[0], argv_pointers.data(), env_pointers.data());
      _exit(127);
    }
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  }
  ~Child() {
    if (!reaped_) {
      kill(pid_, SIGKILL);  // also ends a stopped child
      int status = 0;
      waitpid(pid_, &status, 0);
    }
    close(master_);
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t Pid() const { return pid_; }
  const std::string& Directory() const { return directory_; }
  double Started() const { return started_; }
  const std::string& Output() const { return output_; }
  double LastOutput() const { return last_output_; }

  // Reads for up to `seconds`, returning early after the first batch when `early` is set.
  void Read(double seconds, bool early = false) {
    double deadline = Now() + seconds;
    do {
      pollfd fd{master_, POLLIN, 0};
      double left = deadline - Now();
      if (poll(&fd, 1, left > 0 ? static_cast<int>(left * 1000) + 1 : 0) <= 0) continue;
      char buffer[65536];
      ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) {
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        throw std::runtime_error("the program closed its terminal (it has ended)");
      }
      output_.append(buffer, static_cast<std::size_t>(n));
      last_output_ = Now();
      if (early) return;
    } while (Now() < deadline);
  }

  // Reads until `needle` appears in the output from `from` on; gives its position.
  std::size_t WaitForOutput(std::string_view needle, double timeout, std::size_t from = 0) {
    double deadline = Now() + timeout;
    for (;;) {
      std::size_t at = output_.find(needle, from);
      if (at != std::string::npos) return at;
      if (Now() >= deadline)
        throw std::runtime_error("timed out waiting for \"" + std::string(needle) + "\"");
      Read(deadline - Now(), true);
    }
  }

  // Reads until no output has come for `quiet` seconds.
  void WaitQuiet(double quiet, double timeout = 5) {
    double deadline = Now() + timeout;
    if (last_output_ == 0) last_output_ = Now();
    while (Now() - last_output_ < quiet && Now() < deadline)
      Read(quiet - (Now() - last_output_), true);
  }

  // Reads until the program has closed its terminal, then collects its exit status.
  int WaitExit(double timeout) {
    double deadline = Now() + timeout;
    for (;;) {
      if (Now() >= deadline) throw std::runtime_error("timed out waiting for the program's end");
      pollfd fd{master_, POLLIN, 0};
      poll(&fd, 1, 50);
      char buffer[65536];
      ssize_t n = read(master_, buffer, sizeof buffer);
      if (n > 0) {
        output_.append(buffer, static_cast<std::size_t>(n));
        last_output_ = Now();
      } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
        break;  // EIO: nothing holds the terminal's other side any more
      }
    }
    int status = 0;
    waitpid(pid_, &status, 0);
    reaped_ = true;
    return status;
  }

  // Sends a key when the program's answer to the last one has settled: the bytes it wrote for
  // the key, once no more has come for `quiet` seconds.
  std::string Press(std::string_view key, double quiet = 0.15) {
    std::size_t before = output_.size();
    Send(key);
    Read(2, true);
    WaitQuiet(quiet);
    return output_.substr(before);
  }

  // Sets the terminal's size; the kernel tells the program with SIGWINCH.
  void Resize(int rows, int columns) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    if (ioctl(master_, TIOCSWINSZ, &size) != 0) throw std::runtime_error("TIOCSWINSZ failed");
  }

  void Send(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t sent = write(master_, bytes.data(), bytes.size());
      if (sent < 0 && (errno == EAGAIN || errno == EINTR)) {
        Read(0.01, true);  // the program answers while it takes in a long input
        continue;
      }
      if (sent <= 0) throw std::runtime_error("writing to the terminal failed");
      bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
  }

  // The Down key as the terminal sends it: application mode once the program has asked.
  std::string DownKey() const {
    return output_.find("\x1b[?1h") != std::string::npos ? "\x1bOB" : "\x1b[B";
  }

  // Past the title screen to the settled main menu.
  void GoToMenu() {
    WaitForOutput("199O", 10);
    std::size_t from = output_.size();
    Send(" ");
    WaitForOutput("Vorantiquellastride 1.0", 5, from);
    WaitQuiet(0.3);
  }

  // From the settled main menu to the settled month prompt of the monthly calculation.
  void GoToMonthPrompt() {
    std::size_t from = output_.size();
    Send(DownKey());
    Send("\r");
    WaitForOutput("MONTH FOR REPORT", 5, from);
    WaitQuiet(0.3);
  }

  // Stops the program where it is and gives the CPU time (user and system, all its threads)
  // it has used so far. The kernel reports a stopped child's rusage to wait4, so the figure is
  // read while nothing of it runs. The program stays stopped: a continued one would be told
  // so by SIGCONT, and partshare repaints on it.
  double StopAndCpuSeconds() {
    if (kill(pid_, SIGSTOP) != 0) throw std::runtime_error("SIGSTOP failed");
    int status = 0;
    rusage usage{};
    if (wait4(pid_, &status, WUNTRACED, &usage) != pid_ || !WIFSTOPPED(status))
      throw std::runtime_error("the program did not stop");
    auto seconds = [](const timeval& t) {
      return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
  }

  // CPU time in seconds: from the scheduler's nanoseconds where the kernel keeps them, else
  // from the clock ticks of /proc/PID/stat. Good for differences over a wait; a figure at an
  // instant comes from StopAndCpuSeconds.
  double CpuSeconds() const {
    std::ifstream schedstat("/proc/" + Whole(pid_) + "/schedstat");
    long long run_ns = -1;
    std::string first;
    if (schedstat >> first) run_ns = ParseWhole(first);
    if (run_ns >= 0) return static_cast<double>(run_ns) / 1e9;
    return static_cast<double>(CpuTicks()) / static_cast<double>(sysconf(_SC_CLK_TCK));
  }

  // utime + stime of /proc/PID/stat, in clock ticks.
  long long CpuTicks() const {
    std::ifstream stat("/proc/" + Whole(pid_) + "/stat");
    std::string line;
    std::getline(stat, line);
    std::size_t close_paren = line.rfind(')');
    if (close_paren == std::string::npos) return -1;
    std::istringstream fields(line.substr(close_paren + 2));
    std::vector<std::string> field;
    for (std::string f; fields >> f;) field.push_back(f);
    // field[0] is the state (the stat file's third field); utime and stime are its 14th
    // and 15th.
    if (field.size() < 13) return -1;
    return ParseWhole(field[11]) + ParseWhole(field[12]);
  }

  // A field of /proc/PID/status in kB or as a count (VmHWM, voluntary_ctxt_switches).
  long long StatusField(std::string_view name) const { return ProcField("status", name); }

  // A count of /proc/PID/io: syscw is the write() calls (and their kin) of all its threads.
  long long IoField(std::string_view name) const { return ProcField("io", name); }

  long long ContextSwitches() const {
    return StatusField("voluntary_ctxt_switches") + StatusField("nonvoluntary_ctxt_switches");
  }

 private:
  std::vector<std::string> Environment(
      const std::vector<std::pair<std::string, std::optional<std::string>>>& changes) const {
    std::vector<std::pair<std::string, std::optional<std::string>>> vars = {
        {"TERM", "xterm-256color"},
        {"LANG", "C.UTF-8"},
        {"HOME", directory_},
        {"PATH", "/usr/bin:/bin"},
        {"PARTSHARE_SOUND", "off"}};
    for (const auto& [name, value] : changes) {
      auto same = std::find_if(vars.begin(), vars.end(), [&](auto& v) { return v.first == name; });
      if (same != vars.end())
        same->second = value;
      else
        vars.emplace_back(name, value);
    }
    std::vector<std::string> out;
    for (const auto& [name, value] : vars)
      if (value) out.push_back(name + "=" + *value);
    return out;
  }

  static std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (auto& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
  }

  long long ProcField(std::string_view file, std::string_view name) const {
    std::ifstream in("/proc/" + Whole(pid_) + "/" + std::string(file));
    for (std::string line; std::getline(in, line);) {
      if (line.compare(0, name.size(), name) != 0 || line.size() <= name.size() ||
          line[name.size()] != ':')
        continue;
      std::size_t digit = line.find_first_of("0123456789", name.size());
      return digit == std::string::npos ? -1 : ParseWhole(std::string_view(line).substr(digit));
    }
    return -1;
  }

  std::string directory_;
  pid_t pid_ = -1;
  int master_ = -1;
  bool reaped_ = false;
  std::string output_;
  double started_ = 0;
  double last_output_ = 0;
};

// What the program costs over one wait: figures taken before and after `seconds` of reading
// (the terminal is kept drained, so nothing is held up writing).
struct IdleFigures {
  long long ticks = 0;
  double cpu_ms = 0;
  long long context_switches = 0;
  long long bytes = 0;
  double seconds = 0;
};

inline IdleFigures MeasureIdle(Child& child, double seconds) {
  long long ticks = child.CpuTicks();
  double cpu = child.CpuSeconds();
  long long switches = child.ContextSwitches();
  std::size_t bytes = child.Output().size();
  child.Read(seconds);
  return {child.CpuTicks() - ticks, (child.CpuSeconds() - cpu) * 1000,
          child.ContextSwitches() - switches, static_cast<long long>(child.Output().size() - bytes),
          seconds};
}

inline std::string Describe(const IdleFigures& f) {
  return Whole(f.ticks) + " ticks, " + Fixed(f.cpu_ms, 3) + " ms CPU, " +
         Whole(f.context_switches) + " context switches, " + Whole(f.bytes) +
         " bytes written, over " + Fixed(f.seconds, 1) + " s";
}

// The practice WalkWaitStates expects: four doctors, so that the results pause between their
// pages.
inline ChildOptions ForWaitStates(ChildOptions options) {
  options.files.emplace_back("partdat.dat",
                             "4,50\r\n\"ONE\"\r\n\"TWO\"\r\n\"THREE\"\r\n\"FOUR\"\r\n");
  return options;
}

// The longest safe wait in a pause that ends by itself after `length` seconds.
inline double WithinPause(double seconds, double length) { return std::min(seconds, length - 0.5); }

// Takes a partshare started with ForWaitStates through every state in which it waits for the
// user, calling `at_state` with the state's name and, for a pause that ends by itself, its
// length in seconds (0 for the others), once the screen has settled there: the end of the
// title's pause, the main menu, the month prompt, a figure's prompt, a typed Yes/No question,
// the pause between the results' pages, their "any key" pause, the Yes/No window of the
// print question, the set-up screen and the help; then back to the menu and out.
inline void WalkWaitStates(Child& child,
                           const std::function<void(std::string_view, double)>& at_state) {
  auto answer_then_wait = [&](std::string_view keys, std::string_view marker, double timeout) {
    std::size_t from = child.Output().size();
    child.Send(keys);
    child.WaitForOutput(marker, timeout, from);
    child.WaitQuiet(0.3);
  };
  child.WaitForOutput("199O", 10);
  at_state("end of the title's pause", 3);
  answer_then_wait(" ", "Vorantiquellastride 1.0", 5);
  at_state("main menu", 0);
  child.GoToMonthPrompt();
  at_state("month prompt", 0);
  answer_then_wait("january\r", "REPORT FOR JANUARY", 5);
  at_state("figure prompt", 0);
  answer_then_wait("10000\r1000\r1000\r1000\r1000\r", "re-enter", 5);
  at_state("typed Yes/No question", 0);
  answer_then_wait("n", "Deductible", 5);
  answer_then_wait("n", "PAYMENTS TO", 5);
  answer_then_wait("1000\r2000\r3000\r4000\r", "re-enter", 5);
  answer_then_wait("n", "PAUSING...", 10);
  at_state("pause between the results' pages", 5);
  child.WaitForOutput("PRESS ANY KEY", 10, child.Output().size());
  child.WaitQuiet(0.3);
  at_state("results' any-key pause", 0);
  answer_then_wait(" ", "PRINT RESULTS?", 5);
  at_state("Yes/No window", 0);
  answer_then_wait("\r", "Vorantiquellastride 1.0", 5);
  answer_then_wait("S\r", "Type your selection", 5);
  at_state("set-up screen", 0);
  answer_then_wait("h\r", "Press ESC to exit.", 5);
  at_state("help", 0);
  answer_then_wait("\x1b", "Type your selection", 5);
  answer_then_wait("E\r", "SAVE NEW SETTINGS?", 5);
  answer_then_wait("\x1b", "Vorantiquellastride 1.0", 5);
  child.Send("\x1b");
  child.WaitExit(5);
}

// Runs `body`, printing what went wrong instead of a stack of exceptions.
template <typename Body>
int RunBenchmark(Body body) {
  try {
    body();
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "benchmark failed: " << e.what() << "\n";
    return 1;
  }
}

}  // namespace partshare::bench
