#include <fcntl.h>
#include <linux/lp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "console/adapters/printer_devices.h"
#include "console/condition.h"
#include "console/recovery.h"
#include "console/text_file.h"

namespace partshare {

namespace {

using Clock = std::chrono::steady_clock;

// The condition for a failed open or write of a printer device: a device that is missing,
// busy, or (a pipe standing in for it) has no one at its other end does not answer; other
// failures are what the data files raise for them.
int DeviceCondition(int error_number) {
  switch (error_number) {
    case ENOENT:
    case ENXIO:
    case ENODEV:
    case EBUSY:
    case EPIPE:
      return condition::kDeviceTimeout;
    default:
      return FileCondition(error_number);
  }
}

}  // namespace

int PrinterStatusCondition(int status) {
  if (status & LP_POUTPA) return condition::kOutOfPaper;
  if (!(status & LP_PSELECD) || !(status & LP_PERRORP)) return condition::kDeviceFault;
  return 0;
}

PatientSender::Result PatientSender::Send(int fd, std::string_view whole,
                                          const std::function<bool()>& escape_pressed) {
  // The retry of a line that was taken in part sends only the rest of it.
  if (whole != taken_) {
    taken_ = whole;
    taken_count_ = 0;
  }
  std::string_view line = whole.substr(taken_count_);
  const auto patience =
      std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(patience_));
  Clock::time_point deadline = Clock::now() + patience;
  bool ready_but_refused = false;
  while (!line.empty()) {
    const ssize_t written = ::write(fd, line.data(), line.size());
    if (written > 0) {
      line.remove_prefix(static_cast<std::size_t>(written));
      taken_count_ += static_cast<std::size_t>(written);
      deadline = Clock::now() + patience;
      ready_but_refused = false;
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && errno != EAGAIN) return Result::kFailed;
    // The other end is busy: wait until it takes bytes again, but not for ever, and with an
    // ear for the user's keys.
    if (escape_pressed()) return Result::kGivenUp;
    const auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) return Result::kNoAnswer;
    // A driver that cannot be polled says it is ready at once; do not spin on it.
    if (ready_but_refused) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const auto wait = std::min(std::chrono::duration_cast<std::chrono::milliseconds>(left),
                               std::chrono::milliseconds(50));
    pollfd ready{fd, POLLOUT, 0};
    const int polled = ::poll(&ready, 1, static_cast<int>(wait.count()) + 1);
    if (polled > 0 && (ready.revents & (POLLERR | POLLHUP | POLLNVAL))) return Result::kNoAnswer;
    ready_but_refused = polled > 0;
  }
  Forget();
  return Result::kSent;
}

void PatientSender::Forget() {
  taken_.clear();
  taken_count_ = 0;
}

CharacterPrinterDevice::CharacterPrinterDevice(std::string path, double patience_seconds)
    : path_(std::move(path)), sender_(patience_seconds) {}

CharacterPrinterDevice::~CharacterPrinterDevice() { Close(); }

void CharacterPrinterDevice::Close() { fd_.reset(); }

void CharacterPrinterDevice::Fail(int number, std::string_view what, std::string reason) {
  Close();
  throw ErrorCondition(number, "printing to device " + path_ + ": " + std::string(what),
                       std::move(reason));
}

void CharacterPrinterDevice::Open() {
  if (fd_) return;
  fd_.reset(::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd_) {
    const int error_number = errno;
    Fail(DeviceCondition(error_number), "cannot open it",
         path_ + ": " + std::strerror(error_number));
  }
}

void CharacterPrinterDevice::CheckStatus() {
  int status = 0;
  // Drivers without the request (and files, pipes, terminals) give ENOTTY or EINVAL.
  if (::ioctl(fd_.get(), LPGETSTATUS, &status) != 0) return;
  if (const int number = PrinterStatusCondition(status))
    Fail(number, number == condition::kOutOfPaper ? "out of paper" : "not ready");
}

void CharacterPrinterDevice::BeginReport() {
  Close();
  sender_.Forget();
}

void CharacterPrinterDevice::WriteLine(std::string_view whole) {
  Open();
  CheckStatus();
  switch (sender_.Send(fd_.get(), whole, [this] { return WaitOrEscape(0); })) {
    case PatientSender::Result::kSent:
      return;
    case PatientSender::Result::kGivenUp:
      Close();
      throw PrintingGivenUp();
    case PatientSender::Result::kNoAnswer:
      Fail(condition::kDeviceTimeout, "it does not answer");
    case PatientSender::Result::kFailed: {
      const int error_number = errno;
      // A printer that stops while it prints says why in its status.
      if (error_number == EIO) CheckStatus();
      Fail(DeviceCondition(error_number), "cannot write to it",
           path_ + ": " + std::strerror(error_number));
    }
  }
}

}  // namespace partshare
