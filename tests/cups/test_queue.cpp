#include "test_queue.h"

#include <cups/cups.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

extern char** environ;

namespace partshare::testing {

namespace fs = std::filesystem;

constexpr const char* kBackend = "/usr/lib/cups/backend/partshare-capture";

bool InCi() {
  const char* ci = std::getenv("CI");
  return ci && std::string_view(ci) == "true";
}

std::string CupsUnavailable() {
  http_t* http =
      httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 2000, nullptr);
  if (!http) return "cupsd is not running (scripts/start-cupsd starts it)";
  httpClose(http);
  if (!fs::exists(kBackend))
    return std::string("the capture backend ") + kBackend +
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
