#pragma once
// Numbered error conditions and the end of the program.
//
// Every failing operation of the console layer throws ErrorCondition; the error recovery in
// force (recovery.h) decides whether the step that raised it is retried, passed over, or the
// program ends. Ending the program is itself an exception, ProgramEnd, that unwinds to main so
// that the terminal is always restored on the way out.
#include <stdexcept>
#include <string>
#include <string_view>

namespace partshare {

// The condition numbers raised in this program, each with its name and its message: one
// `X(name, number, message)` entry each.
#define PARTSHARE_CONDITIONS(X)                          \
  X(kIllegalFunctionCall, 5, "Illegal function call")    \
  X(kOverflow, 6, "Overflow")                            \
  X(kOutOfMemory, 7, "Out of memory")                    \
  X(kSubscriptOutOfRange, 9, "Subscript out of range")   \
  X(kDivisionByZero, 11, "Division by zero")             \
  X(kTypeMismatch, 13, "Type mismatch")                  \
  X(kDeviceTimeout, 24, "Device timeout")                \
  X(kDeviceFault, 25, "Device fault")                    \
  X(kOutOfPaper, 27, "Out of paper")                     \
  X(kBadFileNameOrNumber, 52, "Bad file name or number") \
  X(kFileNotFound, 53, "File not found")                 \
  X(kDeviceIoError, 57, "Device I/O error")              \
  X(kDiskFull, 61, "Disk full")                          \
  X(kInputPastEnd, 62, "Input past end of file")         \
  X(kPermissionDenied, 70, "Permission denied")          \
  X(kDiskNotReady, 71, "Disk not ready")                 \
  X(kDiskMediaError, 72, "Disk-media error")

namespace condition {
#define PARTSHARE_CONDITION_NUMBER(name, number, message) inline constexpr int name = number;
PARTSHARE_CONDITIONS(PARTSHARE_CONDITION_NUMBER)
#undef PARTSHARE_CONDITION_NUMBER
}  // namespace condition

// The message of a condition number; "Unprintable error" for numbers without one.
std::string_view ConditionMessage(int number);

class ErrorCondition : public std::runtime_error {
 public:
  // `place` names the operation that failed, for the report when the program ends; `reason`
  // is the system's own account of a failed file operation ("No space left on device"),
  // empty when there is none.
  ErrorCondition(int number, std::string place, std::string reason = {});
  int number() const { return number_; }
  const std::string& place() const { return place_; }
  const std::string& reason() const { return reason_; }
  // The reason where it says more than the message: none for "Permission denied" with the
  // reason "Permission denied".
  std::string_view added_reason() const;
  // The message with the reason after it, for the user: "Disk full (No space left on device)",
  // "Permission denied".
  std::string Explained() const;
  // The same condition marked as the printer channel's, which the standard recovery always
  // reports and lets the user retry or give up (recovery.h).
  ErrorCondition FromPrinter() const;
  bool from_printer() const { return from_printer_; }

 private:
  int number_;
  std::string place_;
  std::string reason_;
  bool from_printer_ = false;
};

// Thrown to end the program; caught only in main, after which the terminal is restored and
// `message` (when not empty) is written again to stderr, followed by `reason`, the system's
// account of the failure behind it, where there is one.
class ProgramEnd {
 public:
  ProgramEnd(int exit_status, std::string message, std::string reason = {})
      : exit_status_(exit_status), message_(std::move(message)), reason_(std::move(reason)) {}
  int exit_status() const { return exit_status_; }
  const std::string& message() const { return message_; }
  const std::string& reason() const { return reason_; }

 private:
  int exit_status_;
  std::string message_;
  std::string reason_;
};

// Exit statuses other than the normal 0 of the menu's Exit and Esc.
inline constexpr int kExitBreak = 130;       // Ctrl+C: "*Break*"
inline constexpr int kExitCondition = 1;     // a condition ended the program
inline constexpr int kExitNoTerminal = 2;    // standard input is not a terminal
inline constexpr int kExitBadSetting = 2;    // an environment setting names nothing known
inline constexpr int kExitSignalBase = 128;  // 128 + signal number (SIGTERM, SIGHUP)

}  // namespace partshare
