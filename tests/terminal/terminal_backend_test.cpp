// The terminal back end on a real pseudo-terminal: a child process opens it on the slave side
// and reports what it receives through a pipe; the test plays the terminal on the master side.
#include "console/terminal/terminal_backend.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace partshare {
namespace {

std::string Describe(const InputEvent& event) {
  switch (event.kind) {
    case InputEvent::Kind::kKey:
      return event.key.ch == 0 ? "scan" + std::to_string(event.key.scan)
                               : "ch" + std::to_string(event.key.ch);
    case InputEvent::Kind::kMouse:
      return "mouse" + std::to_string(event.mouse.row) + "," + std::to_string(event.mouse.column);
    case InputEvent::Kind::kSignal:
      return "signal" + std::to_string(event.signal);
    case InputEvent::Kind::kPaste:
      return "paste" + event.text;
    case InputEvent::Kind::kReport:
      return "report" + event.text;
  }
  return "?";
}

// A child process with the slave side of a pseudo-terminal as its terminal.
class PtyChild {
 public:
  using Body = std::function<void(int report_fd)>;

  PtyChild(int rows, int columns, const Body& body) {
    int report[2];
    if (pipe(report) != 0) std::abort();
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ == 0) {
      close(report[0]);
      setenv("TERM", "xterm-256color", 1);
      setenv("LANG", "C.UTF-8", 1);
      unsetenv("LC_ALL");
      unsetenv("ESCDELAY");
      body(report[1]);
      _exit(0);
    }
    close(report[1]);
    report_ = report[0];
  }

  ~PtyChild() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
    close(report_);
  }

  void Send(std::string_view bytes) {
    [[maybe_unused]] const ssize_t written = write(master_, bytes.data(), bytes.size());
  }

  void Resize(int rows, int columns) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    ioctl(master_, TIOCSWINSZ, &size);  // the child gets SIGWINCH
  }

  void HangUp() {
    close(master_);
    master_ = -1;
  }

  // Reads the terminal output and the reports until `done` holds or 5 seconds pass.
  bool WaitFor(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      pollfd fds[2] = {{master_, POLLIN, 0}, {report_, POLLIN, 0}};
      if (poll(fds, 2, 50) <= 0) continue;
      char bytes[4096];
      if (fds[0].revents & POLLIN) {
        const ssize_t count = read(master_, bytes, sizeof bytes);
        if (count > 0) output_.append(bytes, static_cast<std::size_t>(count));
      }
      if (fds[1].revents & (POLLIN | POLLHUP)) {
        const ssize_t count = read(report_, bytes, sizeof bytes);
        if (count > 0) reports_.append(bytes, static_cast<std::size_t>(count));
        if (count == 0) report_closed_ = true;
      }
      if (report_closed_ && fds[0].revents == 0 && !done()) return false;
    }
    return true;
  }
  bool WaitForReport(std::string_view text) {
    return WaitFor([&] { return reports_.find(text) != std::string::npos; });
  }
  bool WaitForOutput(std::string_view text) {
    return WaitFor([&] { return output_.find(text) != std::string::npos; });
  }

  int ExitStatus() {
    int status = 0;
    waitpid(pid_, &status, 0);
    exited_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  pid_t pid() const { return pid_; }
  std::string& output() { return output_; }
  const std::string& reports() const { return reports_; }

 private:
  pid_t pid_ = -1;
  int master_ = -1;
  int report_ = -1;
  bool exited_ = false;
  bool report_closed_ = false;
  std::string output_;
  std::string reports_;
};

void Report(int fd, const std::string& text) {
  const std::string line = text + "\n";
  [[maybe_unused]] const ssize_t written = write(fd, line.data(), line.size());
}

// Waits for input and reports every event, one line each, until a signal arrives.
void ReportEventsUntilSignal(TerminalBackend& backend, int report_fd) {
  std::vector<InputEvent> events;
  while (true) {
    events.clear();
    backend.WaitInput(std::nullopt, events);
    for (const InputEvent& event : events) {
      Report(report_fd, Describe(event) + (backend.screen_fits() ? "" : " (too small)"));
      if (event.kind == InputEvent::Kind::kSignal) return;
    }
  }
}

TEST(TerminalBackend, KeysArriveAndSigtermEndsWithTheTerminalRestored) {
  PtyChild child(25, 80, [](int report_fd) {
    termios before{};
    tcgetattr(STDIN_FILENO, &before);
    {
      std::unique_ptr<TerminalBackend> backend = OpenTerminal();
      Report(report_fd, "open");
      termios raw{};
      tcgetattr(STDIN_FILENO, &raw);
      if ((raw.c_lflag & (ICANON | ECHO | ISIG)) == 0) Report(report_fd, "raw");
      ReportEventsUntilSignal(*backend, report_fd);
    }
    termios after{};
    tcgetattr(STDIN_FILENO, &after);
    if (after.c_lflag == before.c_lflag && after.c_iflag == before.c_iflag &&
        after.c_oflag == before.c_oflag)
      Report(report_fd, "restored");
  });
  // The two reports are separate writes: wait for both, not for the first alone.
  ASSERT_TRUE(child.WaitForReport("open\nraw\n")) << "the terminal is raw: " << child.reports();
  // Up in both cursor-key modes, a typed é, Ctrl+Left, a lone Esc, and Ctrl+C as a key.
  child.Send("\x1b[A");
  child.Send("\x1bOA\xc3\xa9\x1b[1;5D");
  ASSERT_TRUE(child.WaitForReport("scan115\n")) << child.reports();
  child.Send("\x1b");
  ASSERT_TRUE(child.WaitForReport("ch27\n")) << child.reports();
  child.Send("\x03");
  ASSERT_TRUE(child.WaitForReport("ch3\n")) << child.reports();
  EXPECT_EQ(child.reports(), "open\nraw\nscan72\nscan72\nch130\nscan115\nch27\nch3\n");

  child.output().clear();
  kill(child.pid(), SIGTERM);
  ASSERT_TRUE(child.WaitForReport("restored\n")) << child.reports();
  EXPECT_NE(child.reports().find("signal15\n"), std::string::npos);
  EXPECT_EQ(child.ExitStatus(), 0);
  ASSERT_TRUE(child.WaitForOutput("\x1b[?1049l")) << "the terminal's own screen comes back";
  EXPECT_NE(child.output().find("\x1b[?1006l\x1b[?1000l"), std::string::npos)
      << "mouse reporting is turned off";
}

TEST(TerminalBackend, OneChangedRowSendsAboutOneRow) {
  PtyChild child(25, 80, [](int report_fd) {
    std::unique_ptr<TerminalBackend> backend = OpenTerminal();
    Screen screen;
    screen.set_colours(15, 1);
    screen.Clear();
    for (int row = 1; row <= 24; ++row) {
      screen.cursor() = {row, 1, false, 6, 7};
      screen.Write("row " + std::to_string(row) +
                   " of the first frame, written across the "
                   "screen to make a full repaint expensive");
    }
    backend->Present(screen, screen.TakeDamage());
    Report(report_fd, "first");
    std::vector<InputEvent> events;
    while (events.empty()) backend->WaitInput(std::nullopt, events);
    screen.set_colours(0, 7);
    screen.cursor() = {5, 1, false, 6, 7};
    screen.Write("CHANGED");
    backend->Present(screen, screen.TakeDamage());
    Report(report_fd, "second");
    events.clear();
    while (events.empty()) backend->WaitInput(std::nullopt, events);
  });
  ASSERT_TRUE(child.WaitForReport("first\n"));
  ASSERT_TRUE(child.WaitForOutput("row 24 of the first frame"));
  const std::size_t first_frame = child.output().size();
  child.output().clear();
  child.Send("x");
  ASSERT_TRUE(child.WaitForReport("second\n"));
  ASSERT_TRUE(child.WaitForOutput("CHANGED"));
  EXPECT_GT(first_frame, 2000u);
  EXPECT_LT(child.output().size(), 60u) << "one changed word costs a few bytes, not a repaint";
  child.Send("x");
}

TEST(TerminalBackend, TooSmallTerminalHoldsKeysUntilResized) {
  PtyChild child(20, 60, [](int report_fd) {
    std::unique_ptr<TerminalBackend> backend = OpenTerminal();
    Screen screen;
    screen.Write("on the screen");
    backend->Present(screen, screen.TakeDamage());
    std::vector<InputEvent> events;
    // Short waits, each reported, so the test knows the typed keys have been read.
    for (int tick = 0; tick < 200 && events.empty(); ++tick) {
      backend->WaitInput(0.01, events);
      Report(report_fd, "tick");
    }
    for (const InputEvent& event : events)
      Report(report_fd, Describe(event) + (backend->screen_fits() ? "" : " (too small)"));
    ReportEventsUntilSignal(*backend, report_fd);
  });
  ASSERT_TRUE(child.WaitForOutput("Please enlarge the window")) << child.output();
  EXPECT_NE(child.output().find("60x20. Please enlarge the window"), std::string::npos);
  EXPECT_EQ(child.output().find("on the screen"), std::string::npos);
  child.Send("ab");
  const std::size_t ticks_before = child.reports().size();
  ASSERT_TRUE(child.WaitFor([&] { return child.reports().size() >= ticks_before + 5 * 5; }));
  EXPECT_EQ(child.reports().find("ch"), std::string::npos) << "keys are held while too small";

  child.output().clear();
  child.Resize(25, 80);
  ASSERT_TRUE(child.WaitForReport("ch98\n")) << child.reports();
  EXPECT_NE(child.reports().find("ch97\nch98\n"), std::string::npos) << child.reports();
  ASSERT_TRUE(child.WaitForOutput("on the screen"));

  child.HangUp();  // the terminal goes away: the program hears SIGHUP
  ASSERT_TRUE(child.WaitForReport("signal1")) << child.reports();
}

}  // namespace
}  // namespace partshare
