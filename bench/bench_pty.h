#pragma once
// What the benchmarks share: the program started in a pseudo-terminal of 80x25 (the same
// environment as the end-to-end tests: TERM=xterm-256color, LANG=C.UTF-8, sound off, a fresh
// working directory), its output collected as raw bytes, and its figures read from /proc.
// Header-only, since every bench/*.cpp builds one program of its own.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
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
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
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

class Child {
 public:
  explicit Child(int rows = 25, int columns = 80) {
    directory_ = (std::filesystem::temp_directory_path() / "partshare-bench-XXXXXX").string();
    if (mkdtemp(directory_.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    std::vector<std::string> env = {"TERM=xterm-256color", "LANG=C.UTF-8", "HOME=" + directory_,
                                    "PATH=/usr/bin:/bin", "PARTSHARE_SOUND=off"};
    std::string program = PARTSHARE_EXE;
    std::vector<char*> argv = {program.data(), nullptr};
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    started_ = Now();
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ < 0) throw std::runtime_error("forkpty failed");
    if (pid_ == 0) {
      if (chdir(directory_.c_str()) != 0) _exit(126);
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  }
  ~Child() {
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    close(master_);
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t Pid() const { return pid_; }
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

  void Send(std::string_view bytes) {
    if (write(master_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
      throw std::runtime_error("writing to the terminal failed");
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

  // CPU time in seconds: from the scheduler's nanoseconds where the kernel keeps them, else
  // from the clock ticks of /proc/PID/stat.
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
  long long StatusField(std::string_view name) const {
    std::ifstream status("/proc/" + Whole(pid_) + "/status");
    for (std::string line; std::getline(status, line);) {
      if (line.compare(0, name.size(), name) != 0 || line.size() <= name.size() ||
          line[name.size()] != ':')
        continue;
      std::size_t digit = line.find_first_of("0123456789", name.size());
      return digit == std::string::npos ? -1 : ParseWhole(std::string_view(line).substr(digit));
    }
    return -1;
  }

 private:
  std::string directory_;
  pid_t pid_ = -1;
  int master_ = -1;
  std::string output_;
  double started_ = 0;
  double last_output_ = 0;
};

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
