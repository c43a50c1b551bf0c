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

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"

namespace partshare {
namespace {

// Turns one event into a short text the tests can match exactly. A key with a character is named
// by its code, and one whose character is 0 by its scan code, so "a" becomes "ch97" and Up becomes
// "scan72".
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

  // The pipe is made before the fork so that both processes hold it. The body runs in the child
  // only, with standard input and output on the slave side; the parent returns from here with the
  // master side and the reading end.
  PtyChild(int rows, int columns, const Body& body) {
    int report[2];
    if (pipe(report) != 0) std::abort();
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    // The size is set before the child starts, so the back end finds it as soon as it opens. The
    // child also leads a session with this terminal as its controlling one, which is why a hang-up
    // reaches it as SIGHUP.
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ == 0) {
      close(report[0]);
      // The child's environment is pinned so that the expected byte sequences do not depend on who
      // runs the test. LC_ALL has to go because it would override LANG.
      setenv("TERM", "xterm-256color", 1);
      setenv("LANG", "C.UTF-8", 1);
      unsetenv("LC_ALL");
      unsetenv("ESCDELAY");
      body(report[1]);
      // Ends the child without returning into the test framework, and without running exit
      // handlers or flushing stdio buffers copied from the parent.
      _exit(0);
    }
    // The parent's copy of the writing end must be closed, or read() would never return 0 and the
    // end of the child's reports would go unseen.
    close(report[1]);
    report_ = report[0];
  }

  ~PtyChild() {
    // After ExitStatus() the pid has been reaped and may belong to another process, so it must not
    // be signalled again.
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
    close(report_);
  }

  void Send(std::string_view bytes) {
    // A write that fails is not reported here; it shows later as a wait that does not succeed.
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
    // poll() skips a negative descriptor, so WaitFor() keeps collecting reports after the hang-up,
    // and the destructor does not close the descriptor twice.
    master_ = -1;
  }

  // Reads the terminal output and the reports until `done` holds or 5 seconds pass.
  bool WaitFor(const std::function<bool()>& done) {
    // The condition is tested before the first poll, so text that arrived during an earlier wait
    // is found at once. Both channels are drained in every wait, whichever one the caller asks
    // about, which keeps the child from blocking on a full pipe or terminal.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      pollfd fds[2] = {{master_, POLLIN, 0}, {report_, POLLIN, 0}};
      // Each poll lasts at most 50 ms, so the condition and the deadline are looked at again even
      // when nothing arrives.
      if (poll(fds, 2, 50) <= 0) continue;
      char bytes[4096];
      if (fds[0].revents & POLLIN) {
        const ssize_t count = read(master_, bytes, sizeof bytes);
        if (count > 0) output_.append(bytes, static_cast<std::size_t>(count));
      }
      // A pipe with no writers left may show POLLHUP without POLLIN. It still has to be read,
      // because the read that returns 0 is what marks the reports as closed.
      if (fds[1].revents & (POLLIN | POLLHUP)) {
        const ssize_t count = read(report_, bytes, sizeof bytes);
        if (count > 0) reports_.append(bytes, static_cast<std::size_t>(count));
        if (count == 0) report_closed_ = true;
      }
      // With the reports closed and no event on the terminal in this round, the wait gives up
      // early instead of using up its 5 seconds. The condition is tried once more first, as this
      // round may have read the last report.
      if (report_closed_ && fds[0].revents == 0 && !done()) return false;
    }
    return true;
  }
  // Searches everything reported since the start, as reports are never cleared. A text that an
  // earlier step already produced therefore matches at once.
  bool WaitForReport(std::string_view text) {
    return WaitFor([&] { return reports_.find(text) != std::string::npos; });
  }
  bool WaitForOutput(std::string_view text) {
    return WaitFor([&] { return output_.find(text) != std::string::npos; });
  }

  // Blocks until the child ends, and is meant to be called once. Death by a signal gives 128 plus
  // its number, so SIGKILL would read as 137 and cannot be taken for a normal exit with 0.
  int ExitStatus() {
    int status = 0;
    waitpid(pid_, &status, 0);
    exited_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  // The modes of the terminal, as the master side sees them.
  bool TerminalIsRaw() const {
    // On Linux, asking the master side gives the modes of the slave side, so the test can look
    // without the child's help. Raw here means that line editing and echo are both off.
    termios modes{};
    tcgetattr(master_, &modes);
    return (modes.c_lflag & (ICANON | ECHO)) == 0;
  }

  pid_t pid() const { return pid_; }
  // Handed out as a mutable reference so that a test can clear it and then look only at what is
  // written afterwards.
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

// The write() calls this process has made, as the kernel counts them.
long long WriteCalls() {
  // The tests use the difference between two calls. If the counter cannot be read, both give -1
  // and the difference is 0, which fails a check for one write instead of passing it.
  std::FILE* io = std::fopen("/proc/self/io", "r");
  if (io == nullptr) return -1;
  long long calls = -1;
  char line[128];
  while (std::fgets(line, sizeof line, io) != nullptr)
    if (std::sscanf(line, "syscw: %lld", &calls) == 1) break;
  std::fclose(io);
  return calls;
}

// The line goes out in one write() so that it arrives whole. Its newline lets a test tell "ch3"
// from the start of "ch30". Since this is itself a write() call, it has to stay outside any
// stretch where WriteCalls() is counting.
void Report(int fd, const std::string& text) {
  const std::string line = text + "\n";
  [[maybe_unused]] const ssize_t written = write(fd, line.data(), line.size());
}

// Waits for input and reports every event, one line each, until a signal arrives.
void ReportEventsUntilSignal(TerminalBackend& backend, int report_fd) {
  std::vector<InputEvent> events;
  while (true) {
    // Emptied each round so that an event already reported is not reported again. The first signal
    // ends the function, and events after it in the same batch are dropped.
    events.clear();
    backend.WaitInput(std::nullopt, events);
    for (const InputEvent& event : events) {
      // The suffix stands before the newline, so a test that waits for "ch98\n" does not accept a
      // key delivered while the screen was too small.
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
      // The inner block destroys the back end before the modes are read again below; that
      // destruction is what the "restored" report tests.
      std::unique_ptr<TerminalBackend> backend = OpenTerminal();
      Report(report_fd, "open");
      termios raw{};
      tcgetattr(STDIN_FILENO, &raw);
      // ISIG must be off as well, or Ctrl+C would raise SIGINT in the child instead of arriving as
      // character 3.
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
  // Esc also begins the longer key sequences, so it is sent alone, and the next key follows only
  // after it has been reported. Bytes right behind it could be read as part of the same key.
  child.Send("\x1b");
  ASSERT_TRUE(child.WaitForReport("ch27\n")) << child.reports();
  child.Send("\x03");
  ASSERT_TRUE(child.WaitForReport("ch3\n")) << child.reports();
  // Comparing the whole text also proves the order and that nothing extra arrived. Both forms of
  // Up give scan72, and the two UTF-8 bytes of é give the single code 130, its place in code page
  // 437.
  EXPECT_EQ(child.reports(), "open\nraw\nscan72\nscan72\nch130\nscan115\nch27\nch3\n");

  child.output().clear();
  // The signal arrives as an event and the child's body returns normally, hence an exit status of
  // 0 below and not 128 + 15 = 143.
  kill(child.pid(), SIGTERM);
  ASSERT_TRUE(child.WaitForReport("restored\n")) << child.reports();
  EXPECT_NE(child.reports().find("signal15\n"), std::string::npos);
  EXPECT_EQ(child.ExitStatus(), 0);
  ASSERT_TRUE(child.WaitForOutput("\x1b[?1049l")) << "the terminal's own screen comes back";
  // Expected although this child never turned mouse reporting on.
  EXPECT_NE(child.output().find("\x1b[?1006l\x1b[?1000l"), std::string::npos)
      << "mouse reporting is turned off";
}

TEST(TerminalBackend, OneChangedRowSendsAboutOneRowInOneWrite) {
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
    backend->SetMouseReporting(true);  // sent with the frame
    const long long before = WriteCalls();
    backend->Present(screen, screen.TakeDamage());
    const long long writes = WriteCalls() - before;
    Report(report_fd, "second, in " + std::to_string(writes) + " write");
    // Keeps the back end open until the test has measured the second frame. What it writes on
    // closing would otherwise count towards the 60 bytes allowed there.
    events.clear();
    while (events.empty()) backend->WaitInput(std::nullopt, events);
  });
  ASSERT_TRUE(child.WaitForReport("first\n"));
  // The output is measured and cleared only once the bottom row has come, so that the first frame
  // is not counted with the second.
  ASSERT_TRUE(child.WaitForOutput("row 24 of the first frame"));
  const std::size_t first_frame = child.output().size();
  child.output().clear();
  child.Send("x");
  // Only the start of the line is awaited, so a wrong number of writes fails the check below with
  // the number shown, not as a timeout.
  ASSERT_TRUE(child.WaitForReport("second, in "));
  ASSERT_TRUE(child.WaitForOutput("CHANGED"));
  EXPECT_NE(child.reports().find("second, in 1 write\n"), std::string::npos) << child.reports();
  EXPECT_NE(child.output().find("\x1b[?1000h"), std::string::npos) << "mouse reporting on";
  // Guards the next check: the small second frame proves something only if a full repaint is far
  // larger.
  EXPECT_GT(first_frame, 2000u);
  EXPECT_LT(child.output().size(), 60u) << "one changed word costs a few bytes, not a repaint";
  child.Send("x");
}

// How often `part` occurs in `text`.
std::size_t Occurrences(std::string_view text, std::string_view part) {
  // Counts without overlap, since each search starts behind the last match: "aa" occurs once in
  // "aaa". The part must not be empty, or the position would never advance.
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string_view::npos;
       at = text.find(part, at + part.size()))
    ++count;
  return count;
}

TEST(TerminalBackend, FirstFrameIsOneWriteWithTheSetUpAndTheQuestions) {
  PtyChild child(25, 80, [](int report_fd) {
    std::unique_ptr<TerminalBackend> backend = OpenTerminal();
    Report(report_fd, "open");
    // Until the test has looked at what opening wrote (a key, left for the back end).
    pollfd key{STDIN_FILENO, POLLIN, 0};
    poll(&key, 1, -1);
    Screen screen;
    screen.set_colours(1, 3);
    screen.Clear();
    screen.Write("the first frame");
    // Counted around the frame alone: a sanitizer's runtime makes write() calls of its own.
    const long long before = WriteCalls();
    backend->Present(screen, screen.TakeDamage());
    Report(report_fd, "in " + std::to_string(WriteCalls() - before) + " write");
    ReportEventsUntilSignal(*backend, report_fd);
  });
  ASSERT_TRUE(child.WaitForReport("open\n"));
  // Whatever opening wrote is in the terminal before the report: a few looks find it.
  int looks = 0;
  // The condition is called once per round, so it is false three times and true on the fourth,
  // after up to three polls of 50 ms. Any output ends it sooner, and the check below then shows
  // that output.
  child.WaitFor([&] { return ++looks > 3 || !child.output().empty(); });
  EXPECT_EQ(child.output(), "") << "opening writes nothing: its set-up goes with the first frame";
  child.Send("x");
  ASSERT_TRUE(child.WaitForReport(" write\n"));
  EXPECT_NE(child.reports().find("open\nin 1 write\n"), std::string::npos) << child.reports();
  ASSERT_TRUE(child.WaitForOutput("the first frame"));
  const std::string& output = child.output();
  // If the sequence were missing, find() would give npos, the largest value, and the comparison
  // would fail too.
  EXPECT_LT(output.find("\x1b[?1049h"), output.find("the first frame")) << "the alternate screen";
  EXPECT_NE(output.find("\x1bP$q q\x1b\\"), std::string::npos) << "the cursor style question";
  EXPECT_EQ(Occurrences(output, "\x1b[2J"), 1u) << "no blank screen painted before the frame";
  kill(child.pid(), SIGTERM);
  ASSERT_TRUE(child.WaitForReport("signal15\n"));
}

TEST(TerminalBackend, BellAndMouseModeGoWithTheFrameAndTheModeOnlyWhenItChanges) {
  PtyChild child(25, 80, [](int report_fd) {
    std::unique_ptr<TerminalBackend> backend = OpenTerminal();
    Screen screen;
    // This frame carries the set-up, so the counts below cover ordinary frames only.
    backend->Present(screen, screen.TakeDamage());
    std::vector<InputEvent> events;
    // Each frame waits for a key first, so the test decides when it is drawn and can clear the
    // output in between. The wait comes before the counting starts.
    const auto frame = [&](const std::string& text) {
      events.clear();
      while (events.empty()) backend->WaitInput(std::nullopt, events);
      const long long before = WriteCalls();
      screen.cursor() = {5, 1, false, 6, 7};
      screen.Write(text);
      backend->Present(screen, screen.TakeDamage());
      Report(report_fd, text + " in " + std::to_string(WriteCalls() - before) + " write");
    };
    backend->Bell();  // two beeps before one frame ring once, with it
    backend->Bell();
    backend->SetMouseReporting(true);
    frame("SECOND");
    backend->SetMouseReporting(false);  // off and on again between frames: no change
    backend->SetMouseReporting(true);
    frame("THIRD");
    ReportEventsUntilSignal(*backend, report_fd);
  });
  child.Send("x");
  ASSERT_TRUE(child.WaitForReport("SECOND in "));
  ASSERT_TRUE(child.WaitForOutput("SECOND"));
  EXPECT_NE(child.reports().find("SECOND in 1 write\n"), std::string::npos) << child.reports();
  EXPECT_EQ(Occurrences(child.output(), "\a"), 1u);
  EXPECT_EQ(Occurrences(child.output(), "\x1b[?1000h"), 1u);
  child.output().clear();
  child.Send("x");
  ASSERT_TRUE(child.WaitForReport("THIRD in "));
  ASSERT_TRUE(child.WaitForOutput("THIRD"));
  EXPECT_NE(child.reports().find("THIRD in 1 write\n"), std::string::npos) << child.reports();
  // The search stops short of the final "h" or "l", so it rules out turning the mode off as well
  // as on.
  EXPECT_EQ(child.output().find("\x1b[?1000"), std::string::npos) << "the mode did not change";
  EXPECT_EQ(child.output().find('\a'), std::string::npos);
  kill(child.pid(), SIGTERM);
  ASSERT_TRUE(child.WaitForReport("signal15\n"));
}

// The console needs a sink for its tones, and this one drops them. The beeps are checked as bell
// characters in the terminal output instead.
class NoSound : public AudioSink {
 public:
  void Play(const ScheduledTone&) override {}
};

// Keys typed faster than they are answered arrive together: each is echoed and beeps, and the
// terminal gets one frame for all of them.
TEST(TerminalBackend, ABatchOfTypedKeysIsAnsweredInOneWrite) {
  constexpr int kKeys = 40;
  PtyChild child(25, 80, [](int report_fd) {
    std::unique_ptr<TerminalBackend> backend = OpenTerminal();
    NoSound sound;
    Console console(*backend, sound);
    console.Present();
    Report(report_fd, "ready");
    const long long before = WriteCalls();
    for (int k = 0; k < kKeys; ++k) {
      console.PrintText(std::string(1, static_cast<char>(console.ReadKey())));
      console.Beep();
    }
    console.ReadKey();  // the frame is drawn as this waits
    const long long writes = WriteCalls() - before;
    Report(report_fd, "in " + std::to_string(writes) + " write");
  });
  ASSERT_TRUE(child.WaitForReport("ready\n"));
  // 26 small letters and 14 capitals make the 40 keys the child's loop reads. With fewer, the loop
  // would take the later "z" as one of them and its last read would wait for a key that never
  // comes.
  const std::string keys = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMN";
  ASSERT_EQ(keys.size(), static_cast<std::size_t>(kKeys));
  child.Send(keys);
  ASSERT_TRUE(child.WaitForOutput("LMN"));
  // Sent only after the echo has been seen, so it cannot join the batch. It releases the child
  // from its last ReadKey(), whose wait drew the frame.
  child.Send("z");
  ASSERT_TRUE(child.WaitForReport(" write\n"));
  // The batch may be read in two pieces; it is never answered key by key.
  EXPECT_TRUE(child.reports().find("in 1 write") != std::string::npos ||
              child.reports().find("in 2 write") != std::string::npos)
      << child.reports();
  EXPECT_LE(Occurrences(child.output(), "\a"), 2u) << "a bell for each write, not each key";
  EXPECT_NE(child.output().find(keys), std::string::npos);
  EXPECT_EQ(child.ExitStatus(), 0);
}

// The child plays the shell: the back end runs in a job of its own in the foreground, so that
// its stop is not discarded as one of an orphaned process group.
TEST(TerminalBackend, StopGivesTheTerminalBackAndContinueRedraws) {
  PtyChild child(25, 80, [](int report_fd) {
    const pid_t job = fork();
    if (job == 0) {
      // In its new group the job is in the background, and tcsetpgrp() from there raises SIGTTOU,
      // which would stop it. The signal is ignored just for this step and then set back to its
      // default.
      std::signal(SIGTTOU, SIG_IGN);
      setpgid(0, 0);
      tcsetpgrp(STDIN_FILENO, getpid());
      std::signal(SIGTTOU, SIG_DFL);
      std::unique_ptr<TerminalBackend> backend = OpenTerminal();
      Screen screen;
      screen.Write("on the screen");
      backend->Present(screen, screen.TakeDamage());
      Report(report_fd, "job " + std::to_string(getpid()));
      ReportEventsUntilSignal(*backend, report_fd);
      _exit(0);
    }
    int status = 0;
    // WUNTRACED makes waitpid() return for a stop as well as for the end. Each stop is reported
    // and the wait resumes; when the job exits, the loop ends and the child leaves with status 0.
    while (waitpid(job, &status, WUNTRACED) == job && WIFSTOPPED(status))
      Report(report_fd, "stopped");
  });
  ASSERT_TRUE(child.WaitForReport("job "));
  ASSERT_TRUE(child.WaitForReport("\n"));
  // The test knows only the pid of the process between, so the job reports its own. From "job
  // 1234\n", substr(4) drops "job " and stoi() stops at the newline.
  const pid_t job = std::stoi(child.reports().substr(4));
  ASSERT_TRUE(child.WaitForOutput("on the screen"));
  EXPECT_TRUE(child.TerminalIsRaw());

  child.output().clear();
  kill(job, SIGTSTP);
  // This report comes from the waiting parent once the job has really stopped, so the modes read
  // below are the ones it left behind.
  ASSERT_TRUE(child.WaitForReport("stopped\n")) << child.reports();
  ASSERT_TRUE(child.WaitForOutput("\x1b[?1049l")) << "the shell's screen back";
  EXPECT_FALSE(child.TerminalIsRaw()) << "the shell's modes back";

  child.output().clear();
  kill(job, SIGCONT);
  ASSERT_TRUE(child.WaitForOutput("on the screen")) << "redrawn in full";
  EXPECT_NE(child.output().find("\x1b[?1049h"), std::string::npos);
  EXPECT_TRUE(child.TerminalIsRaw());
  kill(job, SIGTERM);
  ASSERT_TRUE(child.WaitForReport("signal15\n")) << child.reports();
  EXPECT_EQ(Occurrences(child.output(), "\x1b[?1049h"), 1u) << "taken again once, not twice";
  EXPECT_EQ(child.ExitStatus(), 0);
}

// forkpty's child leads a session of its own with its parent outside it, so its process group
// is orphaned: put in the background by a job of its own, it may read the terminal's modes
// but not set them, and the back end does not start on a terminal it cannot make raw.
TEST(TerminalBackend, ATerminalThatRefusesTheRawModesIsNotTaken) {
  PtyChild child(25, 80, [](int report_fd) {
    const pid_t job = fork();
    if (job == 0) {
      setpgid(0, 0);
      pause();
      _exit(0);
    }
    setpgid(job, job);
    tcsetpgrp(STDIN_FILENO, job);
    try {
      std::unique_ptr<TerminalBackend> backend = OpenTerminal();
      Report(report_fd, "opened");
    } catch (const std::runtime_error& error) {
      Report(report_fd, error.what());
    }
    kill(job, SIGKILL);
    waitpid(job, nullptr, 0);
  });
  ASSERT_TRUE(child.WaitForReport("\n")) << child.reports();
  EXPECT_EQ(child.reports(),
            "cannot set the terminal's modes: " + std::string(std::strerror(EIO)) + "\n");
  EXPECT_FALSE(child.TerminalIsRaw());
  EXPECT_EQ(child.ExitStatus(), 0);
}

TEST(TerminalBackend, TheSmallTerminalsNoticeNamesWhatIsMissing) {
  // The shortage is measured against 80 columns and 25 rows: 132x10 lacks 25 - 10 = 15 rows and no
  // columns. The cases cover one missing and several, for the singular and plural wording, and
  // both directions at once.
  struct Case {
    int columns, rows;
    const char* missing;
    const char* advice;
  } cases[] = {
      {79, 25, "79x25, 1 column too narrow.", "widen the window"},
      {40, 30, "40x30, 40 columns too narrow.", "start the terminal with 80 columns or more"},
      {80, 24, "80x24, 1 row too short.", "start the terminal with 25 rows or more"},
      {132, 10, "132x10, 15 rows too short.", "make the window taller"},
      {79, 24, "79x24, 1 column too narrow and 1 row too short.", "80 columns and 25 rows"},
  };
  for (const Case& c : cases) {
    const std::string notice = SmallTerminalNotice(c.columns, c.rows);
    EXPECT_NE(notice.find(std::string("this one is ") + c.missing), std::string::npos) << notice;
    EXPECT_NE(notice.find(c.advice), std::string::npos) << notice;
  }
  EXPECT_EQ(SmallTerminalNotice(79, 25).find("rows or more"), std::string::npos)
      << "the rows are not what is missing";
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
  ASSERT_TRUE(child.WaitForOutput("the window")) << child.output();
  EXPECT_NE(child.output().find("60x20,"), std::string::npos);
  EXPECT_EQ(child.output().find("on the screen"), std::string::npos);
  child.Send("ab");
  const std::size_t ticks_before = child.reports().size();
  // "tick\n" is 5 bytes, so this waits for five more rounds of WaitInput() after the keys were
  // sent. "tick" does not contain "ch", so the search below can only find a reported key.
  ASSERT_TRUE(child.WaitFor([&] { return child.reports().size() >= ticks_before + 5 * 5; }));
  EXPECT_EQ(child.reports().find("ch"), std::string::npos) << "keys are held while too small";

  child.output().clear();
  child.Resize(25, 80);
  // 97 and 98 are "a" and "b", so the held keys come out in the order they were typed, and without
  // the suffix for a small screen.
  ASSERT_TRUE(child.WaitForReport("ch98\n")) << child.reports();
  EXPECT_NE(child.reports().find("ch97\nch98\n"), std::string::npos) << child.reports();
  ASSERT_TRUE(child.WaitForOutput("on the screen"));

  child.HangUp();  // the terminal goes away: the program hears SIGHUP
  // SIGHUP is signal 1. The report still gets through because the pipe does not depend on the
  // terminal that was closed.
  ASSERT_TRUE(child.WaitForReport("signal1")) << child.reports();
}

}  // namespace
}  // namespace partshare
