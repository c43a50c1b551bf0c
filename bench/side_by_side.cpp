// partshare beside `dialog` and `whiptail` (where installed), each run in the same 80x25
// pseudo-terminal with the same environment and the same seven menu items, the runs of the
// three interleaved round by round; every figure is the median over the rounds, with
// partshare's ratio to each of the two. Prints a Markdown table.
//
// The figures: peak and private memory at the menu; CPU to the first frame and to the menu, from
// the rusage of the program stopped there; the bytes and write() calls per typed digit at a prompt
// and per Down press in the menu, with the cells each press changed (counted on a terminal
// emulator); the system calls from the start to the menu and out (under strace, where installed);
// the full redraws and bytes a burst of resizes costs, and the CPU of one full redraw (resizes
// spaced past the time partshare waits for a burst to end); partshare's write() calls from the
// title to the menu, for a return to the menu, and for a long stretch of keys typed past a prompt's
// end; and the CPU, context switches and bytes over a wait in every state in which partshare waits
// for the user. The default sound's figures say whether this machine has a sound device.
//
// Usage: side_by_side [rounds, default 7] [seconds per wait state, default 10]
#include <sys/utsname.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>

#include "bench_pty.h"
#include "console/adapters/sound_probe.h"
#include "support/scratch_folder.h"

namespace partshare::bench {
namespace {

constexpr const char* kPromptText = "MONTH FOR REPORT ?";
constexpr int kDownPresses = static_cast<int>(kMenuItems.size()) - 1;  // the first to the last
constexpr std::array<const char*, 4> kDigits = {"1", "2", "3", "4"};

// What is measured: partshare with its sound off and with its default sound, and each tool.
struct Subject {
  std::string name;
  std::optional<std::string> tool;  // the tool's path; none for partshare
  bool default_sound = false;

  bool IsPartshare() const { return !tool; }

  ChildOptions Options(std::vector<std::string> tool_arguments) const {
    ChildOptions options = default_sound ? WithDefaultSound() : ChildOptions{};
    if (tool) {
      options.argv = {*tool};
      options.argv.insert(options.argv.end(), tool_arguments.begin(), tool_arguments.end());
    }
    return options;
  }
  ChildOptions Menu() const { return Options(MenuArguments()); }
  ChildOptions Prompt() const { return Options({"--inputbox", kPromptText, "8", "40"}); }

  // The first frame: partshare's title box; a tool's menu, whose last item comes last.
  void ReachFirstFrame(Child& child) const {
    child.WaitForOutput(IsPartshare() ? "VORANTIQUELLASTRIDE" : kMenuItems.back(), 10);
    child.WaitQuiet(0.05);  // the rest of the frame, drawn in the writes that follow at once
  }
  void ReachMenu(Child& child) const {
    if (IsPartshare()) {
      child.GoToMenu();
    } else {
      child.WaitForOutput(kMenuItems.back(), 10);
      child.WaitQuiet(0.3);
    }
  }
  void ReachPrompt(Child& child) const {
    if (IsPartshare()) {
      child.GoToMenu();
      child.GoToMonthPrompt();
    } else {
      child.WaitForOutput(kPromptText, 10);
      child.WaitQuiet(0.3);
    }
  }
  // From the menu out: partshare's Esc, a tool's Enter on the first item.
  std::string_view LeaveKey() const { return IsPartshare() ? "\x1b" : "\r"; }
};

// The figures of all runs, by figure and subject.
class Figures {
 public:
  void Add(const std::string& figure, const std::string& subject, double value) {
    values_[figure][subject].push_back(value);
  }
  std::optional<double> Median(const std::string& figure, const std::string& subject) const {
    auto f = values_.find(figure);
    if (f == values_.end()) return std::nullopt;
    auto s = f->second.find(subject);
    if (s == f->second.end() || s->second.empty()) return std::nullopt;
    return partshare::bench::Median(s->second);
  }
  double Sum(const std::string& figure, const std::string& subject) const {
    double sum = 0;
    if (auto f = values_.find(figure); f != values_.end())
      if (auto s = f->second.find(subject); s != f->second.end())
        for (double v : s->second) sum += v;
    return sum;
  }

 private:
  std::map<std::string, std::map<std::string, std::vector<double>>> values_;
};

// One run up to a point, then stopped there: its CPU, peak memory and write() calls so far.
void StopAt(Figures& figures, const std::string& at, const Subject& subject,
            void (Subject::*reach)(Child&) const) {
  Child child(subject.Menu());
  (subject.*reach)(child);
  double wall = child.LastOutput() - child.Started();
  double cpu = child.StopAndCpuSeconds();
  figures.Add("cpu " + at, subject.name, cpu * 1000);
  figures.Add("wall " + at, subject.name, wall * 1000);
  figures.Add("memory " + at, subject.name, static_cast<double>(child.StatusField("VmHWM")));
  figures.Add("private " + at, subject.name, static_cast<double>(child.StatusField("RssAnon")));
  figures.Add("writes " + at, subject.name, static_cast<double>(child.IoField("syscw")));
}

// Keys pressed one by one, each once the answer to the last has settled: the bytes, write()
// calls and changed cells per key (counted on the terminal's emulated screen).
void PressKeys(Figures& figures, const std::string& what, const Subject& subject, Child& child,
               const std::vector<std::string>& keys) {
  long long bytes = 0;
  long long writes = 0;
  long long cells = 0;
  int single_writes = 0;
  for (const std::string& key : keys) {
    const std::vector<VTermScreenCell> before = child.Cells();
    long long written = child.IoField("syscw");
    bytes += static_cast<long long>(child.Press(key).size());
    long long these_writes = child.IoField("syscw") - written;
    writes += these_writes;
    if (these_writes == 1) ++single_writes;
    cells += ChangedCells(before, child.Cells());
  }
  double count = static_cast<double>(keys.size());
  figures.Add("bytes " + what, subject.name, static_cast<double>(bytes) / count);
  figures.Add("writes " + what, subject.name, static_cast<double>(writes) / count);
  figures.Add("cells " + what, subject.name, static_cast<double>(cells) / count);
  if (cells > 0)
    figures.Add("bytes per cell " + what, subject.name,
                static_cast<double>(bytes) / static_cast<double>(cells));
  figures.Add("single writes " + what, subject.name, single_writes);
  figures.Add("keys " + what, subject.name, count);
}

void MenuPresses(Figures& figures, const Subject& subject) {
  Child child(subject.Menu());
  subject.ReachMenu(child);
  PressKeys(figures, "down", subject, child,
            std::vector<std::string>(kDownPresses, child.DownKey()));
}

void PromptDigits(Figures& figures, const Subject& subject) {
  Child child(subject.Prompt());
  subject.ReachPrompt(child);
  PressKeys(figures, "digit", subject, child,
            std::vector<std::string>(kDigits.begin(), kDigits.end()));
}

// The system calls of a whole run, start to menu to exit, counted by strace over all threads.
void SystemCalls(Figures& figures, const Subject& subject, const std::string& strace) {
  std::string report =
      (std::filesystem::temp_directory_path() / "partshare-bench-strace-XXXXXX").string();
  int fd = mkstemp(report.data());
  if (fd < 0) throw std::runtime_error("mkstemp failed");
  close(fd);
  ChildOptions options = subject.Menu();
  std::vector<std::string> program = options.argv;
  if (program.empty()) program.push_back(PartshareExecutable());
  options.argv = {strace, "-f", "-c", "-U", "calls", "-o", report, "--"};
  options.argv.insert(options.argv.end(), program.begin(), program.end());
  {
    Child child(options);
    subject.ReachMenu(child);
    child.Send(subject.LeaveKey());
    child.Finish(10);
  }
  std::ifstream in(report);
  long long total = -1;
  for (std::string line; std::getline(in, line);)
    if (line.find(" total") != std::string::npos)
      total = ParseWhole(line.substr(line.find_first_not_of(' ')));
  in.close();
  std::filesystem::remove(report);
  if (total < 0) throw std::runtime_error("no total in strace's report");
  figures.Add("syscalls", subject.name, static_cast<double>(total));
}

std::size_t Occurrences(std::string_view text, std::string_view part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

// A full redraw clears the terminal first (clear: "\x1b[H\x1b[2J" under xterm-256color).
constexpr std::string_view kClear = "\x1b[2J";
constexpr int kBurstResizes = 1000;
constexpr double kBurstSeconds = 0.012;
constexpr int kSpacedResizes = 20;

// A window edge dragged: 1000 sizes in 12 ms, ending at a size of its own; the full redraws
// (partshare's: the tools redraw without clearing) and bytes that follow until the output has
// been quiet for 0.3 s.
void ResizeBurst(Figures& figures, const Subject& subject) {
  Child child(subject.Menu());
  subject.ReachMenu(child);
  const std::size_t before = child.Output().size();
  const double start = Now();
  for (int k = 0; k < kBurstResizes; ++k) {
    child.Resize(k % 2 == 0 ? 30 : 25, k % 2 == 0 ? 100 : 80);
    // About 12 ms for the burst, as a window manager sends them.
    while (Now() < start + (k + 1) * kBurstSeconds / kBurstResizes) {
    }
  }
  child.Resize(28, 96);
  child.Read(0.5);  // a program may take its time to answer a resize
  child.WaitQuiet(0.3, 30);
  const std::string_view burst = std::string_view(child.Output()).substr(before);
  if (subject.IsPartshare())
    figures.Add("burst redraws", subject.name, static_cast<double>(Occurrences(burst, kClear)));
  figures.Add("burst kB", subject.name, static_cast<double>(burst.size()) / 1024);
}

// Resizes one at a time between two sizes, each drawn in full before the next: the CPU per
// full redraw.
void SpacedResizes(Figures& figures, const Subject& subject) {
  Child child(subject.Menu());
  subject.ReachMenu(child);
  const double cpu = child.CpuSeconds();
  for (int k = 0; k < kSpacedResizes; ++k) {
    child.Resize(k % 2 == 0 ? 30 : 25, k % 2 == 0 ? 100 : 80);
    child.Read(2, true);
    child.WaitQuiet(0.06);  // past partshare's 30 ms: each resize a burst of its own
  }
  figures.Add("redraw cpu", subject.name, (child.CpuSeconds() - cpu) * 1e6 / kSpacedResizes);
}

// partshare's write() calls from the key at the title to the settled menu, and for Esc from
// the help back to the menu.
void WritesToTheMenu(Figures& figures, const Subject& subject) {
  Child child(subject.Menu());
  child.WaitForOutput("199O", 10);
  child.WaitQuiet(0.1);
  long long writes = child.IoField("syscw");
  child.GoToMenu();
  figures.Add("writes title to menu", subject.name,
              static_cast<double>(child.IoField("syscw") - writes));
  std::size_t from = child.Output().size();
  child.Send("H\r");
  child.WaitForOutput("Press ESC to exit.", 5, from);
  child.WaitQuiet(0.3);
  writes = child.IoField("syscw");
  from = child.Output().size();
  child.Send("\x1b");
  child.WaitForOutput("Vorantiquellastride 1.0", 5, from);
  child.WaitQuiet(0.3);
  figures.Add("writes return to menu", subject.name,
              static_cast<double>(child.IoField("syscw") - writes));
}

// 10,000 keys typed at once at the month prompt, far past what it takes: each beeps.
void KeysPastThePrompt(Figures& figures, const Subject& subject) {
  Child child(subject.Menu());
  child.GoToMenu();
  child.GoToMonthPrompt();
  const long long writes = child.IoField("syscw");
  child.Send(std::string(10000, 'x'));
  child.Read(0.05);
  child.WaitQuiet(0.3, 30);
  figures.Add("writes 10000 keys", subject.name,
              static_cast<double>(child.IoField("syscw") - writes));
}

// Whether ALSA could find a device for the runs' environment (their own HOME, no
// configuration variables): the default sound then loads the library.
std::string SoundDevice() {
  std::optional<testing::ScratchFolder> scratch;
  try {
    scratch.emplace("partshare-bench-home");
  } catch (const std::exception&) {
    return "unknown";
  }
  const std::string home = scratch->string();
  AlsaPlaces places;
  places.environment = [&](const char* name) -> const char* {
    return std::string_view(name) == "HOME" ? home.c_str() : nullptr;
  };
  const bool none = AlsaCannotPlay(places);
  return none ? "no sound device or configuration found: the default sound is silent without "
                "the sound library"
              : "a sound device or a configuration naming one found: the default sound asks "
                "the sound library";
}

// --- The table -----------------------------------------------------------------------------

std::string Cell(const std::optional<double>& value, int decimals) {
  return value ? Fixed(*value, decimals) : "-";
}

std::string Ratio(const std::optional<double>& value, const std::optional<double>& base) {
  if (!value || !base || *base == 0) return "-";
  return Fixed(*value / *base, 2);
}

struct Line {
  std::string label;
  std::string figure;
  int decimals;
};

void PrintTable(const Figures& figures, const std::vector<Subject>& tools) {
  const std::vector<Line> lines = {
      {"peak memory (VmHWM) at the menu, kB", "memory menu", 0},
      {"private memory (RssAnon) at the menu, kB", "private menu", 0},
      {"CPU to the first frame (rusage), ms", "cpu first frame", 2},
      {"CPU to the menu (rusage), ms", "cpu menu", 2},
      {"start to the first frame (wall clock), ms", "wall first frame", 2},
      {"write() calls to the first frame", "writes first frame", 0},
      {"bytes per typed digit at a prompt", "bytes digit", 1},
      {"write() calls per typed digit", "writes digit", 2},
      {"bytes per Down press in the menu", "bytes down", 1},
      {"cells changed per Down press", "cells down", 1},
      {"bytes per changed cell (Down press)", "bytes per cell down", 2},
      {"write() calls per Down press", "writes down", 2},
      {"system calls start to menu to exit", "syscalls", 0},
      {"full redraws after a burst of 1000 resizes", "burst redraws", 0},
      {"kB written after a burst of 1000 resizes", "burst kB", 1},
      {"CPU per full redraw (resizes one at a time), us", "redraw cpu", 0},
      {"write() calls from the title to the menu", "writes title to menu", 0},
      {"write() calls for a return to the menu", "writes return to menu", 0},
      {"write() calls for 10,000 keys typed past a prompt's end", "writes 10000 keys", 0},
  };
  std::cout << "| figure | partshare, sound off / default |";
  for (const Subject& tool : tools) std::cout << ' ' << tool.name << " |";
  for (const Subject& tool : tools) std::cout << " partshare / " << tool.name << " |";
  std::cout << "\n|---|---|";
  for (std::size_t i = 0; i < tools.size() * 2; ++i) std::cout << "---|";
  std::cout << "\n";
  for (const Line& line : lines) {
    auto off = figures.Median(line.figure, "partshare");
    auto sound = figures.Median(line.figure, "partshare, default sound");
    std::cout << "| " << line.label << " | " << Cell(off, line.decimals);
    if (sound) std::cout << " / " << Cell(sound, line.decimals);
    std::cout << " |";
    for (const Subject& tool : tools)
      std::cout << ' ' << Cell(figures.Median(line.figure, tool.name), line.decimals) << " |";
    for (const Subject& tool : tools) {
      auto base = figures.Median(line.figure, tool.name);
      std::cout << ' ' << Ratio(off, base);
      if (sound) std::cout << " / " << Ratio(sound, base);
      std::cout << " |";
    }
    std::cout << "\n";
  }
  // A Down press draws one frame: does it reach the terminal in one write()?
  std::cout << "| Down presses written in one write() |";
  std::vector<std::string> names = {"partshare"};
  for (const Subject& tool : tools) names.push_back(tool.name);
  for (const std::string& name : names)
    std::cout << ' ' << Whole(static_cast<long long>(figures.Sum("single writes down", name)))
              << " of " << Whole(static_cast<long long>(figures.Sum("keys down", name))) << " |";
  for (std::size_t i = 0; i < tools.size(); ++i) std::cout << " - |";
  std::cout << "\n";
}

std::string Today() {
  std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M UTC", &utc);
  return text;
}

std::string Machine() {
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string model = "unknown processor";
  for (std::string line; std::getline(cpuinfo, line);)
    if (line.rfind("model name", 0) == 0 && line.find(':') != std::string::npos) {
      model = line.substr(line.find(':') + 2);
      break;
    }
  utsname system{};
  uname(&system);
  return Whole(sysconf(_SC_NPROCESSORS_ONLN)) + " cores (" + model + "), Linux " + system.release;
}

}  // namespace
}  // namespace partshare::bench

int main(int argc, char** argv) {
  using namespace partshare::bench;
  long long rounds = argc > 1 ? ParseWhole(argv[1]) : 7;
  double idle_seconds = argc > 2 ? static_cast<double>(ParseWhole(argv[2])) : 10;
  return RunBenchmark([&] {
    const Subject partshare{"partshare", std::nullopt, false};
    const Subject partshare_sound{"partshare, default sound", std::nullopt, true};
    std::vector<Subject> tools;
    for (const char* name : {"dialog", "whiptail"})
      if (auto path = FindTool(name)) tools.push_back({name, *path, false});
    std::optional<std::string> strace = FindTool("strace");

    std::vector<Subject> everyone = {partshare, partshare_sound};
    everyone.insert(everyone.end(), tools.begin(), tools.end());
    std::vector<Subject> keyboard = {partshare};
    keyboard.insert(keyboard.end(), tools.begin(), tools.end());

    Figures figures;
    for (long long round = 1; round <= rounds; ++round) {
      std::cerr << "round " << round << " of " << rounds << "\n";
      for (const Subject& s : everyone)
        StopAt(figures, "first frame", s, &Subject::ReachFirstFrame);
      for (const Subject& s : everyone) StopAt(figures, "menu", s, &Subject::ReachMenu);
      for (const Subject& s : keyboard) MenuPresses(figures, s);
      for (const Subject& s : keyboard) PromptDigits(figures, s);
      if (strace)
        for (const Subject& s : everyone) SystemCalls(figures, s, *strace);
      for (const Subject& s : keyboard) ResizeBurst(figures, s);
      for (const Subject& s : keyboard) SpacedResizes(figures, s);
      WritesToTheMenu(figures, partshare);
      KeysPastThePrompt(figures, partshare);
    }

    std::cout << "Run of " << Today() << " on " << Machine() << ", " << PartshareExecutable()
              << ", " << Whole(rounds) << " rounds, medians";
    if (tools.size() < 2) std::cout << "; not installed:";
    for (const char* name : {"dialog", "whiptail"})
      if (!FindTool(name)) std::cout << ' ' << name;
    std::cout << (strace ? "" : "; strace not installed: no system call counts") << "; "
              << SoundDevice() << "\n\n";
    PrintTable(figures, tools);

    std::cerr << "waits of " << Fixed(idle_seconds, 0) << " s\n";
    std::cout << "\n| program | wait state | ticks | CPU, ms | context switches | bytes written | "
                 "seconds |\n|---|---|---|---|---|---|---|\n";
    auto row = [](std::string_view program, std::string_view state, const IdleFigures& f) {
      std::cout << "| " << program << " | " << state << " | " << Whole(f.ticks) << " | "
                << Fixed(f.cpu_ms, 3) << " | " << Whole(f.context_switches) << " | "
                << Whole(f.bytes) << " | " << Fixed(f.seconds, 1) << " |\n"
                << std::flush;
    };
    for (const Subject* s : {&partshare, &partshare_sound}) {
      Child child(ForWaitStates(s->Menu()));
      WalkWaitStates(child, [&](std::string_view state, double pause) {
        row(s->name, state,
            MeasureIdle(child, pause > 0 ? WithinPause(idle_seconds, pause) : idle_seconds));
      });
    }
    for (const Subject& tool : tools) {
      Child child(tool.Menu());
      tool.ReachMenu(child);
      row(tool.name, "menu", MeasureIdle(child, idle_seconds));
    }
  });
}
