#include <cups/cups.h>

#include <charconv>
#include <memory>

#include "console/adapters/printers.h"
#include "console/adapters/shared_library.h"
#include "console/condition.h"
#include "console/product.h"

namespace partshare {

namespace {

// The functions of libcups the printer uses, found when the first report is printed.
struct CupsFunctions {
  decltype(&::cupsGetNamedDest) cupsGetNamedDest;
  decltype(&::cupsFreeDests) cupsFreeDests;
  decltype(&::cupsGetOption) cupsGetOption;
  decltype(&::cupsCopyDestInfo) cupsCopyDestInfo;
  decltype(&::cupsFreeDestInfo) cupsFreeDestInfo;
  decltype(&::cupsCreateDestJob) cupsCreateDestJob;
  decltype(&::cupsStartDestDocument) cupsStartDestDocument;
  decltype(&::cupsWriteRequestData) cupsWriteRequestData;
  decltype(&::cupsFinishDestDocument) cupsFinishDestDocument;
  decltype(&::cupsCancelDestJob) cupsCancelDestJob;
  decltype(&::cupsLastErrorString) cupsLastErrorString;
  decltype(&::cupsSetPasswordCB2) cupsSetPasswordCB2;
};

// The program runs on a raw terminal: libcups must never ask for a password on it.
const char* NoPassword(const char*, http_t*, const char*, const char*, void*) { return nullptr; }

// libcups, opened once for the rest of the run; raises 24 ("device timeout", the printer does
// not answer) naming the library when it cannot be had.
const CupsFunctions& Cups(const std::string& where) {
  static SharedLibrary library("libcups.so.2");
  static const CupsFunctions functions = [] {
    CupsFunctions f{};
    library.Bind(f.cupsGetNamedDest, "cupsGetNamedDest");
    library.Bind(f.cupsFreeDests, "cupsFreeDests");
    library.Bind(f.cupsGetOption, "cupsGetOption");
    library.Bind(f.cupsCopyDestInfo, "cupsCopyDestInfo");
    library.Bind(f.cupsFreeDestInfo, "cupsFreeDestInfo");
    library.Bind(f.cupsCreateDestJob, "cupsCreateDestJob");
    library.Bind(f.cupsStartDestDocument, "cupsStartDestDocument");
    library.Bind(f.cupsWriteRequestData, "cupsWriteRequestData");
    library.Bind(f.cupsFinishDestDocument, "cupsFinishDestDocument");
    library.Bind(f.cupsCancelDestJob, "cupsCancelDestJob");
    library.Bind(f.cupsLastErrorString, "cupsLastErrorString");
    library.Bind(f.cupsSetPasswordCB2, "cupsSetPasswordCB2");
    if (library.loaded()) f.cupsSetPasswordCB2(NoPassword, nullptr);
    return f;
  }();
  if (!library.loaded())
    throw ErrorCondition(condition::kDeviceTimeout,
                         where + ": the CUPS library cannot be loaded: " + library.error());
  return functions;
}

// Only made once `Cups` has succeeded.
struct DestFree {
  void operator()(cups_dest_t* dest) const { Cups("").cupsFreeDests(1, dest); }
};
struct InfoFree {
  void operator()(cups_dinfo_t* info) const { Cups("").cupsFreeDestInfo(info); }
};
using DestPtr = std::unique_ptr<cups_dest_t, DestFree>;
using InfoPtr = std::unique_ptr<cups_dinfo_t, InfoFree>;

bool HasReason(std::string_view reasons, std::string_view keyword) {
  while (!reasons.empty()) {
    const std::size_t comma = reasons.find(',');
    std::string_view reason = reasons.substr(0, comma);
    reasons = comma == std::string_view::npos ? std::string_view() : reasons.substr(comma + 1);
    if (!reason.starts_with(keyword)) continue;
    reason.remove_prefix(keyword.size());
    if (reason.empty() || reason == "-error" || reason == "-warning") return true;
  }
  return false;
}

// The condition for a job request that CUPS refused.
int JobCondition(ipp_status_t status) {
  switch (status) {
    case IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS:
      return condition::kDeviceFault;
    case IPP_STATUS_ERROR_FORBIDDEN:
    case IPP_STATUS_ERROR_NOT_AUTHENTICATED:
    case IPP_STATUS_ERROR_NOT_AUTHORIZED:
      return condition::kPermissionDenied;
    default:
      return condition::kDeviceTimeout;
  }
}

// The destination with its present state; raises 24 when there is none to be had (no print
// service, no such queue, no default destination), or the condition its state reports.
DestPtr ReadyDestination(const std::string& queue, const std::string& instance,
                         const std::string& where) {
  const CupsFunctions& cups = Cups(where);
  DestPtr dest(cups.cupsGetNamedDest(CUPS_HTTP_DEFAULT, queue.empty() ? nullptr : queue.c_str(),
                                     instance.empty() ? nullptr : instance.c_str()));
  if (!dest)
    throw ErrorCondition(condition::kDeviceTimeout, where + ": " + cups.cupsLastErrorString());
  auto option = [&](const char* name) -> std::string_view {
    const char* value = cups.cupsGetOption(name, dest->num_options, dest->options);
    return value ? value : "";
  };
  const std::string_view state = option("printer-state");
  int printer_state = 0;
  std::from_chars(state.data(), state.data() + state.size(), printer_state);
  const int number =
      CupsStateCondition(printer_state, option("printer-is-accepting-jobs") != "false",
                         option("printer-state-reasons"));
  if (number)
    throw ErrorCondition(number, where + ": " + std::string(option("printer-state-reasons")));
  return dest;
}

}  // namespace

int CupsStateCondition(int printer_state, bool accepting_jobs, std::string_view reasons) {
  if (HasReason(reasons, "media-empty") || HasReason(reasons, "media-needed"))
    return condition::kOutOfPaper;
  if (printer_state == IPP_PSTATE_STOPPED || !accepting_jobs) return condition::kDeviceFault;
  return 0;
}

CupsPrinterDevice::CupsPrinterDevice(std::string queue, std::string instance)
    : queue_(std::move(queue)), instance_(std::move(instance)) {}

std::string CupsPrinterDevice::Where() const {
  if (queue_.empty()) return "printing to the default CUPS destination";
  return "printing to CUPS queue " + queue_ + (instance_.empty() ? "" : "/" + instance_);
}

void CupsPrinterDevice::BeginReport() {
  report_.clear();
  sent_ = false;
}

void CupsPrinterDevice::WriteLine(std::string_view line) {
  ReadyDestination(queue_, instance_, Where());
  report_ += line;
}

void CupsPrinterDevice::EndReport() {
  if (sent_) return;
  if (report_.empty()) {
    sent_ = true;
    return;
  }
  const std::string where = Where();
  const CupsFunctions& cups = Cups(where);
  const DestPtr dest = ReadyDestination(queue_, instance_, where);
  http_t* const http = CUPS_HTTP_DEFAULT;
  const InfoPtr info(cups.cupsCopyDestInfo(http, dest.get()));
  if (!info)
    throw ErrorCondition(condition::kDeviceTimeout, where + ": " + cups.cupsLastErrorString());

  int job = 0;
  const std::string title = std::string(kProductName) + " report";
  const ipp_status_t created =
      cups.cupsCreateDestJob(http, dest.get(), info.get(), &job, title.c_str(), 0, nullptr);
  if (created > IPP_STATUS_OK_CONFLICTING || job <= 0)
    throw ErrorCondition(JobCondition(created), where + ": " + cups.cupsLastErrorString());

  // From here a failure cancels the job, so that no part of the report is printed and the
  // retry sends it whole.
  bool sent = cups.cupsStartDestDocument(http, dest.get(), info.get(), job, "report",
                                         CUPS_FORMAT_RAW, 0, nullptr, 1) == HTTP_STATUS_CONTINUE;
  sent = sent &&
         cups.cupsWriteRequestData(http, report_.data(), report_.size()) == HTTP_STATUS_CONTINUE;
  const ipp_status_t finished = cups.cupsFinishDestDocument(http, dest.get(), info.get());
  if (!sent || finished > IPP_STATUS_OK_CONFLICTING) {
    const std::string why = cups.cupsLastErrorString();
    cups.cupsCancelDestJob(http, dest.get(), job);
    throw ErrorCondition(JobCondition(sent ? finished : IPP_STATUS_ERROR_INTERNAL),
                         where + ": " + why);
  }
  sent_ = true;
  report_.clear();
}

}  // namespace partshare
