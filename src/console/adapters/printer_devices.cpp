#include "console/adapters/printer_devices.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "console/condition.h"
#include "console/recovery.h"
#include "console/text_file.h"

namespace partshare {

namespace {

// CUPS's own rule for the name of a queue or an instance: 1 to 127 bytes of printable
// characters, none of them a blank or one of / \ ' " ? #. A name that breaks it is one no
// queue can have (the scheduler answers "Forbidden"), so it is refused at the start.
bool IsCupsName(std::string_view name) {
  if (name.empty() || name.size() > 127) return false;
  for (const char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= ' ' || u == 127 || std::string_view("/\\'\"?#").find(c) != std::string_view::npos)
      return false;
  }
  return true;
}

[[noreturn]] void Refuse(std::string_view setting, std::string_view why) {
  throw std::invalid_argument(
      "PARTSHARE_PRINTER=\"" + std::string(setting) + "\" " + std::string(why) +
      ". Use cups:QUEUE (a CUPS queue), file:PATH (a file), a printer device under /dev, or "
      "leave it unset for the default CUPS destination.");
}

}  // namespace

PrinterDestination ParsePrinterSetting(const char* setting) {
  const std::string_view text = setting ? setting : "";
  if (text.empty()) return {};
  if (text.starts_with("cups:")) {
    const std::string_view rest = text.substr(5);
    const std::size_t slash = rest.find('/');
    const std::string_view queue = rest.substr(0, slash);
    const std::string_view instance =
        slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (!IsCupsName(queue) || (slash != std::string_view::npos && !IsCupsName(instance)))
      Refuse(text, "does not name a CUPS queue");
    return {PrinterDestination::Kind::kCupsQueue, std::string(queue), std::string(instance)};
  }
  if (text.starts_with("file:")) {
    if (text.size() == 5) Refuse(text, "names no file");
    return {PrinterDestination::Kind::kFile, std::string(text.substr(5)), ""};
  }
  if (text.starts_with("/dev/") && text.size() > 5)
    return {PrinterDestination::Kind::kDevice, std::string(text), ""};
  Refuse(text, "is not a printer destination");
}

std::unique_ptr<PrinterDevice> MakePrinterDevice(const PrinterDestination& destination) {
  switch (destination.kind) {
    case PrinterDestination::Kind::kFile:
      return std::make_unique<FilePrinterDevice>(destination.name);
    case PrinterDestination::Kind::kDevice:
      return std::make_unique<CharacterPrinterDevice>(destination.name);
    case PrinterDestination::Kind::kCupsQueue:
      return std::make_unique<CupsPrinterDevice>(destination.name, destination.instance);
    case PrinterDestination::Kind::kCupsDefault:
      break;
  }
  return std::make_unique<CupsPrinterDevice>();
}

void FilePrinterDevice::BeginReport() {
  fd_.reset();
  sender_.Forget();
}

ReportFate FilePrinterDevice::AbandonReport() {
  fd_.reset();
  sender_.Forget();
  return {};
}

void FilePrinterDevice::Fail(int error_number) {
  fd_.reset();  // the retry opens the file afresh
  // ENXIO: a FIFO that nobody reads; EPIPE: its reader has gone.
  throw ErrorCondition(error_number == ENXIO || error_number == EPIPE ? condition::kDeviceTimeout
                                                                      : FileCondition(error_number),
                       "printing to file " + path_, path_ + ": " + std::strerror(error_number));
}

void FilePrinterDevice::Open() {
  fd_.reset(::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                   0666));
  if (!fd_) Fail(errno);
  struct stat info {};
  regular_ = ::fstat(fd_.get(), &info) == 0 && S_ISREG(info.st_mode);
}

void FilePrinterDevice::WriteLine(std::string_view line) {
  if (!fd_) Open();
  const off_t start = regular_ ? ::lseek(fd_.get(), 0, SEEK_END) : -1;
  // The program may end (Ctrl+C, a signal) while it waits: the file is closed on the way out.
  const PatientSender::Result result =
      sender_.Send(fd_.get(), line, [this] { return WaitOrEscape(0); });
  const int error_number = errno;
  if (result == PatientSender::Result::kSent) return;
  if (result == PatientSender::Result::kGivenUp) throw PrintingGivenUp();
  if (regular_) {
    // A line written in part is taken back, so that its retry does not print its start twice.
    if (start >= 0 && ::ftruncate(fd_.get(), start) != 0) {
      // Nothing more can be done: the retry appends after what is there.
    }
    sender_.Forget();
  }
  if (result == PatientSender::Result::kNoAnswer)
    // Kept open: a reader that is only slow reads on, and the retry sends the rest.
    throw ErrorCondition(condition::kDeviceTimeout, "printing to file " + path_,
                         path_ + ": nothing was taken for " +
                             std::to_string(static_cast<int>(sender_.patience())) + " seconds");
  Fail(error_number);
}

void FilePrinterDevice::EndReport() {
  if (fd_ && !fd_.Close()) Fail(errno);
}

}  // namespace partshare
