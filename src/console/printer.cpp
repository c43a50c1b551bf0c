/*
 * Builds report lines in line_, sends each to a device, and picks that device from a setting. The
 * channel empties line_ before it calls WriteLine, so a condition the device raises leaves it at
 * column 1, and passes that condition on unchanged. One device appends to a file, one refuses by
 * plan for tests, and the others refuse every line. MakePrinterDevice chooses by the setting's
 * prefix and raises no condition itself for a setting it does not know.
 */
#include "console/printer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "console/condition.h"
#include "console/numbers.h"

namespace partshare {

namespace {

constexpr int kWidestColumn = 255;

// Raises `number` for every line.
class RefusingPrinterDevice : public PrinterDevice {
 public:
  RefusingPrinterDevice(int number, std::string place)
      : number_(number), place_(std::move(place)) {}
  // The condition waits for the first line, so a bad setting shows up while printing, not when the
  // device is made.
  void WriteLine(std::string_view) override { throw ErrorCondition(number_, place_); }

 private:
  int number_;
  std::string place_;
};

}  // namespace

// --- The channel ---------------------------------------------------------------------------

void Printer::BeginReport() {
  line_.clear();
  device_.BeginReport();
}

void Printer::EndReport() {
  if (!line_.empty()) {
    std::string rest;
    rest.swap(line_);
    device_.WriteLine(rest);
  }
  device_.EndReport();
}

void Printer::PrinterLineEnd() {
  std::string line;
  line.swap(line_);  // a refused line is dropped: its step makes it again from its start
  line += "\r\n";
  device_.WriteLine(line);
}

void Printer::PrinterPrintText(std::string_view text, bool line_end) {
  line_ += text;
  if (line_end) PrinterLineEnd();
}

void Printer::PrinterPrintNumber(double value, bool line_end) {
  PrinterPrintText(FormatNumber(value) + " ", line_end);
}

void Printer::PrinterPrintNumber(std::int16_t value, bool line_end) {
  PrinterPrintText(FormatNumber(value) + " ", line_end);
}

void Printer::PrinterPrintWithPattern(std::string_view pattern, double value, bool line_end) {
  PrinterPrintText(FormatWithPattern(pattern, value), line_end);
}

void Printer::PrinterTabTo(int column_wanted) {
  column_wanted = std::clamp(column_wanted, 1, kWidestColumn);
  // Out of range columns are clamped first: at column 5, a wanted 0 becomes 1, so the line ends
  // and no blanks follow.
  if (column() > column_wanted) PrinterLineEnd();
  line_.append(static_cast<std::size_t>(column_wanted - column()), ' ');
}

// --- Devices -------------------------------------------------------------------------------

void FilePrinterDevice::WriteLine(std::string_view line) {
  const std::string place = "printing to file " + path_;
  // Opened anew for each line, so no descriptor is held between lines; O_APPEND puts the line
  // after what the file already holds.
  const int fd = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) throw ErrorCondition(condition::kDeviceIoError, place);
  // A write may take only part: if 7 of 12 bytes go out, the next round offers the other 5.
  while (!line.empty()) {
    const ssize_t written = ::write(fd, line.data(), line.size());
    if (written < 0) {
      // Interrupted before anything was written, so the same bytes are offered again.
      if (errno == EINTR) continue;
      ::close(fd);
      throw ErrorCondition(condition::kDeviceIoError, place);
    }
    line.remove_prefix(static_cast<std::size_t>(written));
  }
  // Some file systems report a failed write only at close, so that counts as a failure too.
  if (::close(fd) != 0) throw ErrorCondition(condition::kDeviceIoError, place);
}

void UnavailablePrinterDevice::WriteLine(std::string_view) {
  throw ErrorCondition(condition::kDeviceTimeout, place_);
}

void FaultyPrinterDevice::WriteLine(std::string_view line) {
  const int number = static_cast<int>(lines_.size()) + 1;
  for (Fault& fault : faults_) {
    if (fault.line == number && fault.times > 0) {
      --fault.times;
      ++refusals_;
      throw ErrorCondition(fault.condition, "printing line " + std::to_string(number));
    }
  }
  lines_.emplace_back(line);
}

std::unique_ptr<PrinterDevice> MakePrinterDevice(const char* setting) {
  // A string_view must not be made from a null pointer; unset and empty then share one branch.
  const std::string_view text = setting ? setting : "";
  if (text.starts_with("file:")) {
    // "file:" alone is 5 characters; "file:out.txt" leaves "out.txt" as the path.
    if (text.size() == 5)
      return std::make_unique<RefusingPrinterDevice>(condition::kBadFileNameOrNumber,
                                                     "PARTSHARE_PRINTER file: without a path");
    return std::make_unique<FilePrinterDevice>(std::string(text.substr(5)));
  }
  if (text.empty())
    return std::make_unique<UnavailablePrinterDevice>(
        "printing to the default CUPS destination (not available in this build)");
  if (text.starts_with("cups:"))
    return std::make_unique<UnavailablePrinterDevice>(
        "printing to CUPS queue " + std::string(text.substr(5)) + " (not available in this build)");
  if (text.starts_with("/dev/"))
    return std::make_unique<UnavailablePrinterDevice>("printing to device " + std::string(text) +
                                                      " (not available in this build)");
  // Prefixes match by exact case, so "FILE:out.txt" ends up here.
  return std::make_unique<RefusingPrinterDevice>(
      condition::kBadFileNameOrNumber, "PARTSHARE_PRINTER " + std::string(text) + " not known");
}

}  // namespace partshare
