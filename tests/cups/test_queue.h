#pragma once
// Raw CUPS queues for the printing tests, on the capture backend that scripts/start-cupsd
// installs: every job a queue prints lands, byte for byte, as a file in the queue's own
// fresh directory. Tests that need one start with PARTSHARE_NEED_CUPSD(): where no cupsd
// runs (or the backend is missing) they skip with the reason, and under CI=true they fail,
// since CI must run them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace partshare::testing {

// Why no test queue can be had here; empty when cupsd answers and the backend is installed.
std::string CupsUnavailable();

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
