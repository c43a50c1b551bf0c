#pragma once
// The printer channel: the printed report, sent line by line to a printer device.
//
// The channel keeps its own column (from 1) and gathers the characters of the line it is
// making; a line end adds CR LF and hands the whole line to the device. A device that fails
// raises 24 (not answering), 25 (fault, switched off), 27 (no paper) or 57 (any other
// failure); the line it refused is dropped and the channel stands at column 1 again. Each
// printed line is one recovery step that makes its line from the start, so a retried line
// reaches the device exactly once, and only whole.
//
// The printer wraps nothing: a line longer than 80 columns is sent as it is, and a number is
// never moved to a new line to keep it whole. It passes no control character on: the texts it
// prints come from the data files, which a hand edit can fill with anything (see
// PrintableText).
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace partshare {

// Waits up to `seconds` while the user's keys are read; true when the user pressed Esc to stop
// waiting (that Esc is taken, every other key stays in the keyboard buffer). It may raise what
// the keyboard raises (Ctrl+C ends the program).
using PrinterWaiter = std::function<bool(double seconds)>;

// The report was handed to a print queue but is not printed yet, and the printout is no
// longer waited for: held until someone releases it at the printer, still waiting behind
// other jobs, or no longer waited for because the user pressed Esc. The job stays queued;
// what() says which job and where, in code page 437, lines separated by "\n".
class PrintJobQueued : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What became of a report given up at a fault. A device that had handed the report over
// before the fault looks at it first: the printer may have printed it meanwhile (kPrinted), or
// it may still be on its way and be left so (kQueued, `queued` saying which job and where, as
// PrintJobQueued does); only a report that cannot print any more is kNotPrinted.
struct ReportFate {
  enum class Kind { kNotPrinted, kPrinted, kQueued };
  Kind kind = Kind::kNotPrinted;
  std::string queued;
};

// `text` with every C0 control and DEL (bytes 0 to 31 and 127) as "?": an ESC or a form feed
// in a name could switch a printer's modes or eject its page. The code page 437 letters and
// signs (bytes 128 to 255) stay as they are. Every line the printer channel hands to a device
// has been through it (its CR LF added after); other outputs of the data files' texts that
// reach a printer or a file should go through it too.
std::string PrintableText(std::string_view text);

class PrinterDevice {
 public:
  virtual ~PrinterDevice() = default;
  // A report starts; called before its first line. Forgets what an earlier report left.
  virtual void BeginReport() {}
  // The report's title ("RESULTS FOR MARCH", code page 437), for a device that names what it
  // prints; called after BeginReport.
  virtual void NameReport(std::string_view /*title*/) {}
  // One complete line, its CR LF included. Raises 24, 25, 27, 57 (or another file condition)
  // when the line is not taken.
  virtual void WriteLine(std::string_view line) = 0;
  // The report is complete. A device that sends the whole report at once (a print job) does
  // so here, and raises as WriteLine does when it fails; called again after a failure, it
  // tries again, and after a success it sends nothing more.
  virtual void EndReport() {}
  // The user gave the printout up at a fault: nothing more of it is sent. A print job that
  // failed is cancelled; one that printed meanwhile, or is still on its way, is said so.
  // Raises nothing.
  virtual ReportFate AbandonReport() { return {}; }

  // How the device waits for a printer that takes its time; without a waiter it sleeps, and
  // nothing can stop the wait.
  void set_waiter(PrinterWaiter waiter) { waiter_ = std::move(waiter); }

 protected:
  // Waits up to `seconds`; true when the user pressed Esc meanwhile.
  bool WaitOrEscape(double seconds);
  bool has_waiter() const { return static_cast<bool>(waiter_); }

 private:
  PrinterWaiter waiter_;
};

class Printer {
 public:
  // Without a device every line raises 24: there is no printer to answer.
  Printer() = default;
  // `device` must outlive the printer, or its use until the next set_device.
  explicit Printer(PrinterDevice& device) : device_(&device) {}
  // The device gets the printer's waiter (set_waiter), now and whenever either changes.
  void set_device(PrinterDevice& device);
  void set_waiter(PrinterWaiter waiter);

  // Every condition the device raises comes out of these marked as the printer's
  // (ErrorCondition::from_printer), whatever its number.
  void BeginReport();
  void NameReport(std::string_view title);
  // Sends a line still being made (without a line end), then ends the report. May raise
  // PrintJobQueued.
  void EndReport();
  // The printout is given up; raises nothing.
  ReportFate AbandonReport();

  void PrinterPrintText(std::string_view text, bool line_end = false);
  // The standard numeric form and one blank, as on the screen: 2 is " 2 ".
  void PrinterPrintNumber(double value, bool line_end = false);
  void PrinterPrintNumber(std::int16_t value, bool line_end = false);
  void PrinterPrintWithPattern(std::string_view pattern, double value, bool line_end = false);
  // Blanks up to column `column` (1 to 255), after a line end when the head is already beyond.
  void PrinterTabTo(int column);
  void PrinterLineEnd();

  // The column the next character goes to.
  int column() const { return static_cast<int>(line_.size()) + 1; }

 private:
  template <class F>
  void ToDevice(F&& f);

  PrinterDevice* device_ = nullptr;
  PrinterWaiter waiter_;
  std::string line_;
};

// A printer for tests: refuses chosen lines with a chosen condition a chosen number of times.
// Line k is the k-th line the device takes: a fault on line 3 with `times` 2 refuses the first
// two lines offered while two lines have been taken, and takes the third. A line that a
// recovery passes over is not taken, so the next line offered counts as the same line k.
// A fault on line 0 refuses the end of the report; `reports_ended` counts the ends taken.
class FaultyPrinterDevice : public PrinterDevice {
 public:
  struct Fault {
    int line;
    int condition;
    int times;
  };
  explicit FaultyPrinterDevice(std::vector<Fault> faults) : faults_(std::move(faults)) {}
  void BeginReport() override { ++reports_begun_; }
  void NameReport(std::string_view title) override { title_ = title; }
  void WriteLine(std::string_view line) override;
  void EndReport() override;
  ReportFate AbandonReport() override {
    ++reports_abandoned_;
    return fate_;
  }
  // The end of the next report hands it over without its being printed: PrintJobQueued with
  // `text`.
  void LeaveQueued(std::string text) { queued_ = std::move(text); }
  // What a report given up comes to (not printed unless told).
  void set_fate(ReportFate fate) { fate_ = std::move(fate); }

  const std::vector<std::string>& lines() const { return lines_; }
  int refusals() const { return refusals_; }
  int reports_begun() const { return reports_begun_; }
  int reports_ended() const { return reports_ended_; }
  int reports_abandoned() const { return reports_abandoned_; }
  const std::string& title() const { return title_; }

 private:
  std::vector<Fault> faults_;
  std::vector<std::string> lines_;
  int refusals_ = 0;
  int reports_begun_ = 0;
  int reports_ended_ = 0;
  int reports_abandoned_ = 0;
  std::string title_;
  std::string queued_;
  ReportFate fate_;
};

}  // namespace partshare
