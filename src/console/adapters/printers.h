#pragma once
// The printer destinations behind the printer channel, and the setting that picks one.
//
// PARTSHARE_PRINTER:
//   unset or empty  the CUPS default destination, found as lp finds it: LPDEST, then PRINTER,
//                   then the lpoptions default (lpoptions -d), then the server's default;
//   cups:QUEUE      that CUPS queue (cups:QUEUE/INSTANCE for one of its instances);
//   file:PATH       the report appended to the file PATH;
//   /dev/...        a printer character device: a parallel port such as /dev/lp0 or a USB
//                   printer such as /dev/usb/lp0.
// Any other form is refused when the program starts.
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "console/printer.h"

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
// waits, but never longer than `patience_seconds` without progress. A line the other end took
// only in part is, when it comes again, sent from where it stopped, so no part of it is
// printed twice.
class PatientSender {
 public:
  enum class Result { kSent, kFailed, kNoAnswer };
  explicit PatientSender(double patience_seconds) : patience_(patience_seconds) {}
  // kFailed leaves the write's errno in errno.
  Result Send(int fd, std::string_view whole);
  // The next line starts afresh, whatever the last one left.
  void Forget();
  double patience() const { return patience_; }

 private:
  double patience_;
  std::string taken_;  // the line being sent, and how many of its bytes were taken
  std::size_t taken_count_ = 0;
};

// Appends the report to a file, one write a line; the file is opened for each line, so a
// report never holds it open between lines. It is opened without blocking: a FIFO without a
// reader does not answer (24) at once instead of holding the program, and one whose reader
// takes nothing for `patience_seconds` does not answer either, as a device does. A failing
// write raises what the data files raise for the same failure (61 for a full disk, 70 when
// writing is not allowed, else 57), with the system's reason.
class FilePrinterDevice : public PrinterDevice {
 public:
  explicit FilePrinterDevice(std::string path, double patience_seconds = 10)
      : path_(std::move(path)), sender_(patience_seconds) {}
  void BeginReport() override { sender_.Forget(); }
  void WriteLine(std::string_view line) override;

 private:
  std::string path_;
  PatientSender sender_;
};

// A printer character device, opened at the report's first line and kept open to its end.
// Before each line the printer's status is read with LPGETSTATUS where the driver gives it
// (a file, a pipe or a terminal standing in for the device has none: status unknown, the
// line is sent). The device is opened without blocking, so a printer that takes no byte for
// `patience_seconds` does not hold the program: that is 24, as is a device that is missing
// or has no one at its other end.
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
  int fd_ = -1;
  PatientSender sender_;
};

// The condition an LPGETSTATUS status byte reports: 27 for paper out (0x20 set), 25 for a
// printer not selected (0x10 clear) or reporting an error (0x08 clear), 0 when it is ready.
int PrinterStatusCondition(int status);

// A CUPS destination: a queue by name, or (an empty queue) the default destination. The
// whole report goes as one raw job (the CR LF lines as they are, code page 437 bytes):
//   - each line first asks the destination for its state, so a printer fault is raised on
//     the line where the printout stands; a line taken is kept, not sent;
//   - the end of the report asks again and submits the kept lines as one job. A job that
//     fails on the way is cancelled and the lines are kept, so the end can be retried; once
//     the job is in, nothing more is sent.
// A line that is retried after a fault is offered again from its start and kept once, so the
// job holds every line exactly once. A printout that is given up sends nothing at all.
class CupsPrinterDevice : public PrinterDevice {
 public:
  explicit CupsPrinterDevice(std::string queue = "", std::string instance = "");
  void BeginReport() override;
  void WriteLine(std::string_view line) override;
  void EndReport() override;

 private:
  std::string Where() const;

  std::string queue_;
  std::string instance_;
  std::string report_;
  bool sent_ = false;
};

// The condition a CUPS destination's state reports: 27 for a printer-state-reasons keyword of
// media-empty or media-needed (but not its -report form, which only informs); 25 for a queue
// that is stopped (printer-state 5, which a paused queue is) or not accepting jobs; 0 when it
// is ready. `reasons` is the comma-separated list CUPS gives.
int CupsStateCondition(int printer_state, bool accepting_jobs, std::string_view reasons);

}  // namespace partshare
