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
// never moved to a new line to keep it whole.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace partshare {

class PrinterDevice {
 public:
  virtual ~PrinterDevice() = default;
  // A report starts; called before its first line.
  virtual void BeginReport() {}
  // One complete line, its CR LF included. Raises 24, 25, 27 or 57 when the line is not taken.
  virtual void WriteLine(std::string_view line) = 0;
  // The report is complete (a print job is submitted here).
  virtual void EndReport() {}
};

class Printer {
 public:
  // `device` must outlive the printer.
  explicit Printer(PrinterDevice& device) : device_(device) {}

  void BeginReport();
  // Sends a line still being made (without a line end), then ends the report.
  void EndReport();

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
  PrinterDevice& device_;
  std::string line_;
};

// Appends the report to a file, one write a line.
class FilePrinterDevice : public PrinterDevice {
 public:
  explicit FilePrinterDevice(std::string path) : path_(std::move(path)) {}
  void WriteLine(std::string_view line) override;

 private:
  std::string path_;
};

// Raises 24 for every line: the destination is one this program cannot print to yet.
class UnavailablePrinterDevice : public PrinterDevice {
 public:
  explicit UnavailablePrinterDevice(std::string place) : place_(std::move(place)) {}
  void WriteLine(std::string_view line) override;

 private:
  std::string place_;
};

// A printer for tests: refuses chosen lines with a chosen condition a chosen number of times.
// Line k is the k-th line the device takes: a fault on line 3 with `times` 2 refuses the first
// two lines offered while two lines have been taken, and takes the third. A line lost for good
// (24 under the standard recovery) is not taken, so the next line offered counts as the same
// line k.
class FaultyPrinterDevice : public PrinterDevice {
 public:
  struct Fault {
    int line;
    int condition;
    int times;
  };
  explicit FaultyPrinterDevice(std::vector<Fault> faults) : faults_(std::move(faults)) {}
  void BeginReport() override { ++reports_begun_; }
  void WriteLine(std::string_view line) override;
  void EndReport() override { ++reports_ended_; }

  const std::vector<std::string>& lines() const { return lines_; }
  int refusals() const { return refusals_; }
  int reports_begun() const { return reports_begun_; }
  int reports_ended() const { return reports_ended_; }

 private:
  std::vector<Fault> faults_;
  std::vector<std::string> lines_;
  int refusals_ = 0;
  int reports_begun_ = 0;
  int reports_ended_ = 0;
};

// The device PARTSHARE_PRINTER names (nullptr or "" when it is not set): "file:PATH" appends
// to PATH. "cups:QUEUE", the default destination (unset) and "/dev/..." devices are not
// built yet: they give a device that raises 24, so a printout under the standard recovery
// loses its lines without a message. Anything else raises 52 for every line.
std::unique_ptr<PrinterDevice> MakePrinterDevice(const char* setting);

}  // namespace partshare
