#include "test_queue.h"

#include <cups/cups.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

extern char** environ;

namespace partshare::testing {

namespace fs = std::filesystem;

bool InCi() {
  const char* ci = std::getenv("CI");
  return ci && std::string_view(ci) == "true";
}

fs::path SchedulerFolder() {
  const char* tmp = std::getenv("TMPDIR");
  return fs::path(tmp && *tmp ? tmp : "/tmp") / ("partshare-cupsd-" + std::to_string(getuid()));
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
  for (std::string line; std::getline(in, line);) {
    const auto equals = line.find('=');
    if (equals == std::string::npos) continue;
    const std::string key = line.substr(0, equals), value = line.substr(equals + 1);
    if (key == "pid") state.pid = std::atoi(value.c_str());
    if (key == "port") state.port = std::atoi(value.c_str());
    if (key == "server") state.server = value;
  }
  if (state.pid <= 0 || state.port <= 0 || state.server.empty())
    state.why = file.string() + " is incomplete (scripts/start-cupsd writes it anew)";
  else if (kill(state.pid, 0) != 0 && errno == ESRCH)
    state.why = "the private cupsd (pid " + std::to_string(state.pid) + " in " + file.string() +
                ") is gone (scripts/start-cupsd starts a new one)";
  return state;
}

const SchedulerState& State() {
  static const SchedulerState state = [] {
    SchedulerState read = ReadState();
    // Before any CUPS call: libcups reads CUPS_SERVER when it first needs the server, and the
    // programs the tests start inherit it.
    if (read.why.empty()) {
      setenv("CUPS_SERVER", read.server.c_str(), 1);
      cupsSetServer(nullptr);
    }
    return read;
  }();
  return state;
}

// The tests' scheduler is found before main(), so that even a test that never asks for it
// cannot reach another one by default.
[[maybe_unused]] const bool found_at_start = (State(), true);

}  // namespace

std::string CupsUnavailable() {
  const SchedulerState& state = State();
  if (!state.why.empty()) return state.why;
  http_t* http =
      httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 2000, nullptr);
  if (!http)
    return "the private cupsd at " + state.server +
           " does not answer (scripts/start-cupsd starts a new one)";
  httpClose(http);
  const fs::path backend = SchedulerFolder() / "bin/backend/partshare-capture";
  if (!fs::exists(backend))
    return "the capture backend " + backend.string() +
           " is not installed (scripts/start-cupsd installs it)";
  return "";
}

int RunCommand(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TestQueue::TestQueue(std::string_view tag)
    : name_("partshare-" + std::string(tag) + "-" + std::to_string(getpid())) {
  std::string pattern = (fs::temp_directory_path() / "partshare-cups-XXXXXX").string();
  if (!mkdtemp(pattern.data())) return;
  directory_ = pattern;
  // The backend runs as root or as lp: either may write here.
  fs::permissions(directory_, fs::perms::all);
  made_ = RunCommand({"lpadmin", "-p", name_, "-E", "-v",
                      "partshare-capture:" + directory_.string()}) == 0;
  EXPECT_TRUE(made_) << "lpadmin could not make the queue " << name_;
}

TestQueue::~TestQueue() {
  if (made_) RunCommand({"lpadmin", "-x", name_});
  if (!directory_.empty()) fs::remove_all(directory_);
}

void TestQueue::Pause() const { EXPECT_EQ(RunCommand({"cupsdisable", name_}), 0); }
void TestQueue::Resume() const { EXPECT_EQ(RunCommand({"cupsenable", name_}), 0); }
void TestQueue::Reject() const { EXPECT_EQ(RunCommand({"cupsreject", name_}), 0); }
void TestQueue::Accept() const { EXPECT_EQ(RunCommand({"cupsaccept", name_}), 0); }
void TestQueue::SetReasons(const std::string& reasons) const {
  EXPECT_EQ(RunCommand({"lpadmin", "-p", name_, "-o", "printer-state-reasons=" + reasons}), 0);
}

std::vector<std::string> TestQueue::PrintedJobs(double timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout);
  for (;;) {
    cups_job_t* jobs = nullptr;
    const int active =
        cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, name_.c_str(), 0, CUPS_WHICHJOBS_ACTIVE);
    cupsFreeJobs(active, jobs);
    if (active == 0 || std::chrono::steady_clock::now() > deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // The backend names its files job-ID; a file still being written ends in ".part".
  std::vector<std::pair<int, std::string>> printed;
  for (const fs::directory_entry& entry : fs::directory_iterator(directory_)) {
    const std::string file = entry.path().filename().string();
    if (!file.starts_with("job-") || file.ends_with(".part")) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    printed.emplace_back(std::stoi(file.substr(4)),
                         std::string(std::istreambuf_iterator<char>(in), {}));
  }
  std::sort(printed.begin(), printed.end());
  std::vector<std::string> contents;
  for (auto& [id, bytes] : printed) contents.push_back(std::move(bytes));
  return contents;
}

}  // namespace partshare::testing
