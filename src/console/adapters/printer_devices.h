#pragma once
// The printer destinations behind the printer channel, and the setting that picks one.
//
// PARTSHARE_PRINTER:
//   unset or empty  the CUPS default destination, found as lp finds it: LPDEST, then PRINTER,
//                   then the lpoptions default (lpoptions -d), then the server's default;
//   cups:QUEUE      that CUPS queue (cups:QUEUE/INSTANCE for one of its instances); each
//                   name by CUPS's rule: 1 to 127 bytes, no blank or control character and
//                   none of / \ ' " ? #;
//   file:PATH       the report appended to the file PATH;
//   /dev/...        a printer character device: a parallel port such as /dev/lp0 or a USB
//                   printer such as /dev/usb/lp0.
// Any other form is refused when the program starts.
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "console/adapters/print_document.h"
#include "console/print_channel.h"
#include "system/unique_fd.h"

namespace partshare {

struct PrinterDestination {
  enum class Kind { kCupsDefault, kCupsQueue, kFile, kDevice };
  Kind kind = Kind::kCupsDefault;
  std::string name;      // the queue, or the path of the file or the device
  std::string instance;  // a CUPS queue's instance; empty for the queue itself
  bool operator==(const PrinterDestination&) const = default;
};

// The destination `setting` names (nullptr when the variable is not set). A form not known
// raises std::invalid_argument whose text says what is wrong and which forms there are.
PrinterDestination ParsePrinterSetting(const char* setting);

std::unique_ptr<PrinterDevice> MakePrinterDevice(const PrinterDestination& destination);

// Sends a line to a descriptor opened without blocking: while the other end takes nothing it
// waits, but never longer than `patience_seconds` without progress, and asks
// `escape_pressed` every few hundredths of a second meanwhile (which reads the user's keys, so
// that Esc gives the printout up and Ctrl+C or a signal ends the program at once). A line the
// other end took only in part is, when it comes again, sent from where it stopped, so no part
// of it is printed twice.
class PatientSender {
 public:
  enum class Result { kSent, kFailed, kNoAnswer, kGivenUp };
  explicit PatientSender(double patience_seconds) : patience_(patience_seconds) {}
  // kFailed leaves the write's errno in errno.
  Result Send(int fd, std::string_view whole, const std::function<bool()>& escape_pressed);
  // The next line starts afresh, whatever the last one left.
  void Forget();
  double patience() const { return patience_; }

 private:
  double patience_;
  std::string taken_;  // the line being sent, and how many of its bytes were taken
  std::size_t taken_count_ = 0;
};

// Appends the report to a file, one write a line. The file is opened at the report's first
// line and kept open to its end, so that a FIFO's reader (a spooler, a pipe to another
// machine) gets the whole report as one stream, the same bytes a regular file gets; a regular
// file is no safer opened for each line, since every line is handed to the system by its own
// write either way. It is opened without blocking: a FIFO without a reader does not answer
// (24) at once instead of holding the program, and one whose reader takes nothing for
// `patience_seconds` does not answer either, as a device does (Esc during the wait gives the
// printout up: PrintingGivenUp); the line it took in part is finished, not repeated, on the
// retry. A failing write raises what the data files raise for the same failure (61 for a full
// disk, 70 when writing is not allowed, else 57), with the system's reason; a line a regular
// file took in part is taken back first, and the file is opened again for the retry.
class FilePrinterDevice : public PrinterDevice {
 public:
  explicit FilePrinterDevice(std::string path, double patience_seconds = 10)
      : path_(std::move(path)), sender_(patience_seconds) {}
  void BeginReport() override;
  void WriteLine(std::string_view line) override;
  // Closes the file; a close that fails raises as a write does.
  void EndReport() override;
  ReportFate AbandonReport() override;

 private:
  void Open();
  [[noreturn]] void Fail(int error_number);

  std::string path_;
  UniqueFd fd_;
  bool regular_ = false;
  PatientSender sender_;
};

// A printer character device, opened at the report's first line and kept open to its end.
// Before each line the printer's status is read with LPGETSTATUS where the driver gives it
// (a file, a pipe or a terminal standing in for the device has none: status unknown, the
// line is sent). The device is opened without blocking, so a printer that takes no byte for
// `patience_seconds` does not hold the program: that is 24, as is a device that is missing
// or has no one at its other end. Esc while it waits gives the printout up (PrintingGivenUp).
class CharacterPrinterDevice : public PrinterDevice {
 public:
  explicit CharacterPrinterDevice(std::string path, double patience_seconds = 10);
  ~CharacterPrinterDevice() override;
  CharacterPrinterDevice(const CharacterPrinterDevice&) = delete;
  CharacterPrinterDevice& operator=(const CharacterPrinterDevice&) = delete;

  void BeginReport() override;
  // A line the printer took only in part before it failed is, when it comes again, sent from
  // where the printer stopped, so no part of it is printed twice.
  void WriteLine(std::string_view line) override;
  void EndReport() override { Close(); }

 private:
  void Open();
  void Close();
  // Closes the device (a retry opens it afresh) and raises `number` with the system's
  // `reason` where there is one.
  [[noreturn]] void Fail(int number, std::string_view what, std::string reason = {});
  void CheckStatus();

  std::string path_;
  UniqueFd fd_;
  PatientSender sender_;
};

// The condition an LPGETSTATUS status byte reports: 27 for paper out (0x20 set), 25 for a
// printer not selected (0x10 clear) or reporting an error (0x08 clear), 0 when it is ready.
int PrinterStatusCondition(int status);

// A CUPS destination: a queue by name, or (an empty queue) the default destination, reached
// over a connection of the device's own to the print server (CUPS_SERVER, as lp reaches it).
//   - Each line first asks the queue for its state, so that a fault is raised on the line
//     where the printout stands, and what the queue can print: a raw queue (its make and
//     model "Local Raw Printer") gets the report's bytes exactly as the channel made them;
//     any other queue a page it can print (print_document.h: PostScript, else UTF-8 text),
//     without the empty lines that fill a short report out to a line printer's form. A queue
//     that takes neither is 25 before anything is sent. A line taken is kept, not sent.
//   - The end of the report sends the kept lines as one job, named after the report, and
//     follows it to its end: it is done only once the job is completed without errors. A job
//     stopped, held, cancelled, aborted, completed with errors or forgotten by the server, a
//     queue that stops, a printer reason that refuses (CupsStateCondition), a printer that
//     cannot be reached for longer than the patience: 25 (media-empty and media-needed: 27).
//     Once the job is in, whether the queue accepts more jobs no longer matters.
//   - The end of the report called again after such a fault (the key at the prompt) first
//     asks how that job stands: printed meanwhile, the report is done; still pending, held or
//     printing, it is followed on as after the first send; only a job that can no longer
//     print is cancelled and the report sent again. So the report is printed once in every
//     order of fault, fix and key, also after a server that did not answer. Given up there
//     (AbandonReport), the job is looked at too: printed (kPrinted), still on its way and left
//     so (kQueued), or cancelled (kNotPrinted; also a job whose printer cannot be reached).
//   - A job held by the queue's own default (release printing), one still waiting when the
//     pending patience ends, or one the user stopped waiting for with Esc, is left queued:
//     PrintJobQueued.
//   - Every call is bounded: the keys are read while it waits (Esc gives the printout up
//     before the job is in, Ctrl+C ends the program once the call is back), and a server that
//     gives no answer within the patience is 24.
// Each condition carries its cause (the queue's name, the reason, the server's own words) as
// its reason, shown above the recovery's advice.
struct CupsPatience {
  double answer = 10;    // seconds a call may go without an answer
  double offline = 10;   // seconds a printer may stay unreachable while the job waits
  double pending = 300;  // seconds the job is followed before it is left queued
};

enum class CupsJobVerdict;

class CupsPrinterDevice : public PrinterDevice {
 public:
  using Patience = CupsPatience;
  explicit CupsPrinterDevice(std::string queue = "", std::string instance = "",
                             Patience patience = Patience());
  ~CupsPrinterDevice() override;
  CupsPrinterDevice(const CupsPrinterDevice&) = delete;
  CupsPrinterDevice& operator=(const CupsPrinterDevice&) = delete;

  void BeginReport() override;
  void NameReport(std::string_view title) override;
  void WriteLine(std::string_view line) override;
  void EndReport() override;
  ReportFate AbandonReport() override;

 private:
  class Session;
  struct Queue {
    int state = 0;
    bool accepting = true;
    std::vector<std::string> reasons;
    std::string message;
    std::string make_and_model;
    std::vector<std::string> formats;
    std::string hold_default;
  };
  struct Job {
    bool found = true;  // false: the server does not know the job (any more)
    int state = 0;
    std::vector<std::string> reasons;
    bool incoming = false;  // made, but still without its document
    std::string message;
  };
  static constexpr std::size_t kChunk = 16384;

  std::string Where() const;
  std::string QueueName() const;
  std::string PrinterUri() const;
  Session& Open();
  void Resolve();
  Queue ReadQueue();
  void CheckQueue(const Queue& queue, bool accepting_matters);
  void CheckReady();
  Job ReadJob(int job);
  CupsJobVerdict Verdict(const Job& state) const;
  // True when the server cancelled the job; false when it had ended already (or is not known).
  bool CancelJob(int job);
  void CancelOpenJob();
  static int RefusalCondition(int status);
  int Submit(const std::string& document);
  void Follow(int job);
  void FollowToEnd(int job);
  bool LookAgain();
  ReportFate Settle();
  // The keys read without waiting: true for an Esc. Off while a job is cancelled on the way
  // out.
  bool EscapePressedNow();

  std::string queue_;
  std::string instance_;
  Patience patience_;
  std::unique_ptr<Session> session_;
  std::string resolved_;  // the queue printed on
  std::string report_;
  std::string title_;  // UTF-8
  DocumentForm form_ = DocumentForm::kRaw;
  bool holds_jobs_ = false;
  bool sent_ = false;
  // The job made for this report that is not known to be printed: looked at before the report
  // is sent again (and only cancelled and sent again if it cannot print any more), when the
  // printout is given up, and when the program ends.
  int open_job_ = 0;
  std::string job_uuid_;      // the open job's UUID, once seen: the job, not just its number
  bool unreachable_ = false;  // the last fault was a printer that cannot be reached
  bool silent_ = false;       // the last call to the server had no answer in time
  bool keys_off_ = false;
};

// The condition a CUPS destination's state reports before a print: 27 for a
// printer-state-reasons keyword media-empty or media-needed that refuses; 25 for another
// reason that refuses (one ending in "-error" or without a suffix: a jam, an open door, no
// toner, ...), or a queue that is stopped (printer-state 5, which a paused queue is) or not
// accepting jobs; 0 when it is ready. Reasons ending in "-warning" or "-report" only inform,
// as do the ones CUPS sets without a suffix about its own work (connecting-to-device, paused,
// cups-...). `reasons` is the comma-separated list CUPS gives.
int CupsStateCondition(int printer_state, bool accepting_jobs, std::string_view reasons);

// What a job's state says of the printout: still on its way, done, failed, or held by the
// queue until someone releases it (`queue_holds_jobs`: the queue's job-hold-until-default
// holds every job). Completed with job-completed-with-errors, document-format-error or
// document-unprintable-error is a failure.
enum class CupsJobVerdict { kWaiting, kCompleted, kFailed, kHeldForRelease };
CupsJobVerdict JudgeCupsJob(int job_state, std::string_view reasons, bool queue_holds_jobs);

}  // namespace partshare
