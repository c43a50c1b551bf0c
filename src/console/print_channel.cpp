/*
 * Gathers a report line piece by piece and hands it to the device whole. Texts and numbers collect
 * in line_; a line end replaces control bytes, adds CR LF, empties line_ and then sends. Starting,
 * naming, writing and ending go through ToDevice, which marks conditions as the printer's, while
 * giving a report up swallows them. The test device refuses lines by plan and keeps those it took.
 */
#include "console/print_channel.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "console/condition.h"
#include "console/numbers.h"

namespace partshare {

namespace {
constexpr int kWidestColumn = 255;
}  // namespace

std::string PrintableText(std::string_view text) {
  std::string printable(text);
  for (char& ch : printable) {
    // Where char is signed, byte 132 would read as -124, count as below 32 and become "?"; the
    // cast keeps it.
    const auto byte = static_cast<unsigned char>(ch);
    if (byte < 32 || byte == 127) ch = '?';
  }
  return printable;
}

bool PrinterDevice::WaitOrEscape(double seconds) {
  if (waiter_) return waiter_(seconds);
  if (seconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  return false;
}

// --- The channel ---------------------------------------------------------------------------

void Printer::set_device(PrinterDevice& device) {
  device_ = &device;
  device_->set_waiter(waiter_);
}

void Printer::set_waiter(PrinterWaiter waiter) {
  waiter_ = std::move(waiter);
  if (device_) device_->set_waiter(waiter_);
}

template <class F>
void Printer::ToDevice(F&& f) {
  if (!device_)
    throw ErrorCondition(condition::kDeviceTimeout, "printing without a printer").FromPrinter();
  try {
    f(*device_);
  } catch (const ErrorCondition& error) {
    // PrintJobQueued is no ErrorCondition, so it passes this handler unmarked.
    if (error.from_printer()) throw;
    throw error.FromPrinter();
  }
}

void Printer::BeginReport() {
  line_.clear();
  ToDevice([](PrinterDevice& device) { device.BeginReport(); });
}

void Printer::NameReport(std::string_view title) {
  ToDevice([&](PrinterDevice& device) { device.NameReport(title); });
}

void Printer::EndReport() {
  if (!line_.empty()) {
    const std::string rest = PrintableText(line_);
    line_.clear();
    ToDevice([&](PrinterDevice& device) { device.WriteLine(rest); });
  }
  ToDevice([](PrinterDevice& device) { device.EndReport(); });
}

ReportFate Printer::AbandonReport() {
  line_.clear();
  if (!device_) return {};
  try {
    return device_->AbandonReport();
  } catch (const ErrorCondition&) {
    // Given up already: what could not be taken back is not the user's to answer.
  }
  return {};
}

void Printer::PrinterLineEnd() {
  // A refused line is dropped: its step makes it again from its start.
  std::string line = PrintableText(line_) + "\r\n";
  // Must come before the send, which may throw: with "AB" still held, a retried step would print
  // "ABAB".
  line_.clear();
  ToDevice([&](PrinterDevice& device) { device.WriteLine(line); });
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
  // From column 12 to 10, the line ends, column() is 1 again and nine blanks follow; at column 10
  // already, none are added.
  if (column() > column_wanted) PrinterLineEnd();
  line_.append(static_cast<std::size_t>(column_wanted - column()), ' ');
}

// --- The test printer ----------------------------------------------------------------

void FaultyPrinterDevice::WriteLine(std::string_view line) {
  const int number = static_cast<int>(lines_.size()) + 1;
  for (Fault& fault : faults_) {
    if (fault.line == number && fault.times > 0) {
      // Counted down before the throw, so later offers get through. Two faults on one line are
      // used up in list order.
      --fault.times;
      ++refusals_;
      throw ErrorCondition(fault.condition, "printing line " + std::to_string(number));
    }
  }
  lines_.emplace_back(line);
}

void FaultyPrinterDevice::EndReport() {
  for (Fault& fault : faults_) {
    if (fault.line == 0 && fault.times > 0) {
      --fault.times;
      ++refusals_;
      throw ErrorCondition(fault.condition, "ending the report");
    }
  }
  ++reports_ended_;
  if (!queued_.empty()) {
    std::string text;
    // The swap empties queued_ first, so the next EndReport returns normally; this one already
    // counts as ended.
    text.swap(queued_);
    throw PrintJobQueued(text);
  }
}

}  // namespace partshare
