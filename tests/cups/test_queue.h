#pragma once
// CUPS queues for the printing tests, on the private scheduler that scripts/start-cupsd starts
// (never the system's). The library finds that scheduler by the state file in its folder and
// points CUPS_SERVER at it before any CUPS call, in this process and so in every program a
// test starts. Tests that need it start with PARTSHARE_NEED_CUPSD(): where no private
// scheduler runs they skip with the reason, and under CI=true they fail, since CI must run
// them.
//
// A queue is of one of the kinds an office has, and keeps what each job printed in a folder
// of its own, so a test can read the document that came out of the printer:
//
//   kRaw         raw queue ("Local Raw Printer"): the job's bytes as they were sent.
//   kDriverless  IPP Everywhere queue (the driver "lpadmin -m everywhere" makes) on an
//                ippeveprinter of its own (with a private D-Bus), which takes
//                application/pdf and image/pwg-raster: the scheduler's filters send it a
//                PDF, which it keeps.
//   kPdf         "print to PDF" (cups-pdf): the PDF it writes.
//   kPostScript  the sample Generic PostScript driver: the PostScript its filters made.
//   kPcl         the sample HP LaserJet PCL driver: the PCL (raster) its filters made.
//   kFailing     raw queue whose backend fails every job, printer-error-policy abort-job: its
//                jobs are aborted and nothing is ever printed.
//
// The raw, PostScript and PCL kinds print through the capture backend, which misbehaves on
// cue for the next job (Cue): a printer that takes its time, or one that runs out of paper
// and stops its queue with the job still in it. The driverless kind's printer can be switched
// off (SwitchOffPrinter).
//
// Facts of this scheduler (CUPS 2.4) worth knowing when writing a test: it asks for no
// authentication (it listens on loopback and its socket only); a queue made with
// "-m everywhere" is "Local Raw Printer" for a moment after lpadmin returns, and its driver is
// made on a thread of the scheduler's that can crash it (so the driverless kind is given its
// driver ready made); a job that completed reports job-state-reasons
// "processing-to-stop-point"; the failing backend's message becomes the printer's and the
// job's printer-state-message.
//
// documents.h turns what came out into text and counts its pages; cutting_proxy.h closes a
// connection to the scheduler in the middle of a document.
#include <gtest/gtest.h>
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cutting_proxy.h"
#include "documents.h"
#include "support/scratch_folder.h"

namespace partshare::testing {

// Why no test queue can be had here; empty when the private cupsd answers and its capture
// backend is installed.
std::string CupsUnavailable();

#define PARTSHARE_NEED_CUPSD()                                                           \
  do {                                                                                   \
    if (const std::string why = ::partshare::testing::CupsUnavailable(); !why.empty()) { \
      if (::partshare::testing::InCi()) FAIL() << why << " (CI must run this test)";     \
      GTEST_SKIP() << why;                                                               \
    }                                                                                    \
  } while (false)

bool InCi();

// The private scheduler's folder: ${TMPDIR:-/tmp}/partshare-cupsd-UID-KEY, KEY the cksum of
// this checkout's path, so that each checkout has a scheduler of its own.
std::filesystem::path SchedulerFolder();

// The private scheduler's TCP port on 127.0.0.1 (0 when there is none).
int SchedulerPort();

// Runs a program (no shell; the sanitizers' variables left out of its environment) and gives
// its exit status, -1 when it could not be run or ended by a signal; its output goes to the
// test's.
int RunCommand(const std::vector<std::string>& argv);

// The same, with the program's standard output (and, with `with_errors`, its standard error)
// in `output`.
int RunCommand(const std::vector<std::string>& argv, std::string& output, bool with_errors = false);

// Sends SIGSTOP / SIGCONT to the private scheduler (only to it: its pid is the one in the state
// file, checked to be our cupsd). A stopped scheduler takes connections but answers nothing.
// It is continued at the latest when the test program ends, and scripts/start-cupsd continues
// one that a crashed test left stopped.
void StopScheduler();
void ContinueScheduler();

// Every printing test shares the private scheduler, and ctest runs them in parallel: a test
// that stops it must be in a suite named StoppedScheduler or TestScheduler, which ctest runs
// alone (tests/CMakeLists.txt).
//
// Stops the private scheduler for its lifetime, so that a test that fails halfway still
// continues it. Make it after the queues it concerns (queues are removed through the
// scheduler, which must answer by then).
class StoppedScheduler {
 public:
  StoppedScheduler() { StopScheduler(); }
  ~StoppedScheduler() { ContinueScheduler(); }
  StoppedScheduler(const StoppedScheduler&) = delete;
  StoppedScheduler& operator=(const StoppedScheduler&) = delete;
};

enum class QueueKind { kRaw, kDriverless, kPdf, kPostScript, kPcl, kFailing };

const char* ToString(QueueKind kind);  // "raw", "driverless", ...

enum class WhichJobs { kNotCompleted, kAll };

// A job of a queue as the scheduler reports it.
struct QueueJob {
  int id = 0;
  int state = 0;        // job-state: 3 pending, 4 held, 5 processing, 6 stopped, 7 canceled,
                        // 8 aborted, 9 completed
  std::string reasons;  // job-state-reasons, comma-separated
};

class TestQueue {
 public:
  // Makes an enabled queue of `kind` that accepts jobs, named partshare-TAG-PID. made() says
  // whether that worked (a failure is also a test failure, with the reason).
  explicit TestQueue(std::string_view tag, QueueKind kind = QueueKind::kRaw);
  ~TestQueue();  // removes the queue, what it started and its folder
  TestQueue(const TestQueue&) = delete;
  TestQueue& operator=(const TestQueue&) = delete;

  const std::string& name() const { return name_; }
  QueueKind kind() const { return kind_; }
  bool made() const { return made_; }
  // Where the queue's printed documents are kept.
  const std::filesystem::path& directory() const { return directory_; }

  // The queue's printer-make-and-model as the scheduler reports it ("Local Raw Printer" for a
  // raw queue).
  std::string MakeAndModel() const;

  // cupsdisable / cupsenable, cupsreject / cupsaccept, and the queue's printer-state-reasons
  // ("none" clears them; the list replaces the one before).
  void Pause() const;
  void Resume() const;
  void SetReasons(const std::string& reasons) const;
  void Reject() const;
  void Accept() const;
  // lpadmin -p QUEUE -o NAME=VALUE, e.g. job-hold-until-default=indefinite,
  // printer-error-policy=abort-job.
  void SetOption(const std::string& option, const std::string& value) const;

  // What the capture backend does with the next job that starts (then it prints normally
  // again), one of
  //   "sleep SECONDS"          it takes that long before it prints;
  //   "stop REASON MESSAGE"    it reports REASON (media-empty-error, ...) and MESSAGE and
  //                            prints nothing; the scheduler stops the queue, the job stays
  //                            pending in it, and prints once the queue is started again
  //                            (Resume), which clears REASON.
  void Cue(const std::string& cue) const;
  // Ends the driverless queue's printer (ippeveprinter), as a printer switched off: the
  // queue's backend finds nothing at its address. SwitchOnPrinter starts it again at the
  // same address, where the backend finds it when it next tries.
  void SwitchOffPrinter();
  void SwitchOnPrinter();

  // The queue's jobs, oldest first: those not completed yet (pending, held, processing,
  // stopped), or all of them (canceled, aborted and completed too).
  std::vector<QueueJob> Jobs(WhichJobs which = WhichJobs::kNotCompleted) const;
  std::vector<int> JobIds(WhichJobs which = WhichJobs::kNotCompleted) const;
  // Holds a pending job, releases a held one, cancels one: each a test failure if the
  // scheduler refuses.
  void HoldJob(int id) const;
  void ReleaseJob(int id) const;
  void CancelJob(int id) const;

  // Waits (up to `timeout` seconds) until the queue has no job left to do, and gives, per job
  // printed, in the order they were printed, the document that came out: the raw bytes, the
  // PDF, the PostScript or PCL the driver made, the PDF the driverless printer kept. Jobs still
  // held count as not done; aborted and canceled jobs printed nothing.
  std::vector<std::string> PrintedJobs(double timeout = 10) const;

 private:
  bool MakeDriverlessPrinter();
  pid_t StartPrinter(const std::vector<std::string>& env) const;
  void StopDriverlessPrinter();

  std::string name_;
  QueueKind kind_;
  std::optional<ScratchFolder> folder_;  // removed after the queue
  std::filesystem::path directory_;
  std::filesystem::path cups_pdf_config_;
  pid_t bus_pid_ = 0;      // the driverless printer's D-Bus daemon
  pid_t printer_pid_ = 0;  // the driverless printer (ippeveprinter)
  int printer_port_ = 0;   // its port on 127.0.0.1
  bool made_ = false;
};

}  // namespace partshare::testing
