#pragma once
// CUPS queues for the printing tests, on the private scheduler that scripts/start-cupsd starts
// (never the system's). The library finds that scheduler by the state file in its folder and
// points CUPS_SERVER at it before any CUPS call, in this process and so in every program a
// test starts. Tests that need it start with PARTSHARE_NEED_CUPSD(): where no private
// scheduler runs they skip with the reason, and under CI=true they fail, since CI must run
// them. Raw queues use the capture backend: every job a queue prints lands, byte for byte, as
// a file in the queue's own fresh directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace partshare::testing {

// Why no test queue can be had here; empty when the private cupsd answers and its capture
// backend is installed.
std::string CupsUnavailable();

// The private scheduler's folder: ${TMPDIR:-/tmp}/partshare-cupsd-UID.
std::filesystem::path SchedulerFolder();

#define PARTSHARE_NEED_CUPSD()                                                           \
  do {                                                                                   \
    if (const std::string why = ::partshare::testing::CupsUnavailable(); !why.empty()) { \
      if (::partshare::testing::InCi()) FAIL() << why << " (CI must run this test)";     \
      GTEST_SKIP() << why;                                                               \
    }                                                                                    \
  } while (false)

bool InCi();

// Runs a program (no shell) and gives its exit status; its output goes to the test's.
int RunCommand(const std::vector<std::string>& argv);

class TestQueue {
 public:
  // Makes an enabled queue that accepts jobs, named partshare-TAG-PID.
  explicit TestQueue(std::string_view tag);
  ~TestQueue();  // removes the queue and its directory
  TestQueue(const TestQueue&) = delete;
  TestQueue& operator=(const TestQueue&) = delete;

  const std::string& name() const { return name_; }
  bool made() const { return made_; }

  // cupsdisable / cupsenable, and the queue's printer-state-reasons ("none" clears them).
  void Pause() const;
  void Resume() const;
  void SetReasons(const std::string& reasons) const;
  void Reject() const;
  void Accept() const;

  // Waits (up to `timeout` seconds) until the queue has no job left to do, and gives what its
  // jobs printed, in the order they were printed. Jobs still held count as not done.
  std::vector<std::string> PrintedJobs(double timeout = 10) const;

 private:
  std::string name_;
  std::filesystem::path directory_;
  bool made_ = false;
};

}  // namespace partshare::testing
