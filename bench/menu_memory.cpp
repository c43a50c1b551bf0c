// The memory at the main menu of partshare (this build's, or PARTSHARE_BENCH_EXE's) and of any
// other partshare executables named (another build, an older one, the installed package),
// each with its sound off and with its default sound, beside `dialog --menu` and
// `whiptail --menu` with the same seven items, all in the same 80x25 pseudo-terminal and
// environment, their runs taken in turn round by round. The figures are medians over the
// rounds: the peak resident memory (VmHWM: every page mapped, a shared library's included),
// the private memory (RssAnon: the pages no other process can share) and each one's ratio to
// dialog's.
//
// Usage: menu_memory [rounds, default 15] [other partshare executable...]
#include <array>
#include <map>

#include "bench_pty.h"

namespace partshare::bench {
namespace {

struct Subject {
  std::string name;
  std::string executable;
  bool partshare = true;
  bool default_sound = false;

  ChildOptions Options() const {
    ChildOptions options = default_sound ? WithDefaultSound() : ChildOptions{};
    options.argv = {executable};
    if (!partshare) {
      const std::vector<std::string> menu = MenuArguments();
      options.argv.insert(options.argv.end(), menu.begin(), menu.end());
    }
    return options;
  }
};

struct Memory {
  std::vector<double> peak;
  std::vector<double> anonymous;
};

void AtTheMenu(const Subject& subject, Memory& memory) {
  Child child(subject.Options());
  if (subject.partshare) {
    child.GoToMenu();
  } else {
    child.WaitForOutput(kMenuItems.back(), 10);
    child.WaitQuiet(0.3);
  }
  memory.peak.push_back(static_cast<double>(child.StatusField("VmHWM")));
  memory.anonymous.push_back(static_cast<double>(child.StatusField("RssAnon")));
}

}  // namespace
}  // namespace partshare::bench

int main(int argc, char** argv) {
  using namespace partshare::bench;
  const long long rounds = argc > 1 ? ParseWhole(argv[1]) : 15;
  return RunBenchmark([&] {
    std::vector<std::string> executables = {PartshareExecutable()};
    for (int i = 2; i < argc; ++i) executables.emplace_back(argv[i]);
    std::vector<Subject> subjects;
    for (const std::string& executable : executables)
      for (bool sound : {false, true})
        subjects.push_back(
            {executable + (sound ? ", default sound" : ", sound off"), executable, true, sound});
    std::vector<std::string> tools;
    for (const char* name : {"dialog", "whiptail"})
      if (auto path = FindTool(name)) {
        subjects.push_back({name, *path, false, false});
        tools.push_back(name);
      }
    if (tools.empty() || tools.front() != "dialog")
      throw std::runtime_error("dialog is not installed (scripts/install-deps bench)");

    std::map<std::string, Memory> memory;
    for (long long round = 1; round <= rounds; ++round) {
      std::cerr << "round " << round << " of " << rounds << "\n";
      for (const Subject& subject : subjects) AtTheMenu(subject, memory[subject.name]);
    }
    const double dialog_peak = Median(memory["dialog"].peak);
    const double dialog_anonymous = Median(memory["dialog"].anonymous);
    std::cout << Whole(rounds) << " rounds, medians, kB\n\n"
              << "| program | peak (VmHWM) | private (RssAnon) | peak / dialog's | private / "
                 "dialog's |\n|---|---|---|---|---|\n";
    for (const Subject& subject : subjects) {
      const double peak = Median(memory[subject.name].peak);
      const double anonymous = Median(memory[subject.name].anonymous);
      std::cout << "| " << subject.name << " | " << Fixed(peak, 0) << " | " << Fixed(anonymous, 0)
                << " | " << Fixed(peak / dialog_peak, 2) << " | "
                << Fixed(anonymous / dialog_anonymous, 2) << " |\n";
    }
  });
}
