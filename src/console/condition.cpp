/*
 * Turns condition numbers into message texts and builds the exception that carries them. The
 * constructor looks the message up for what(), while the place and the system's reason stay
 * separate fields. Explained joins message and reason, leaving it to added_reason to drop one that
 * only repeats the message.
 */
#include "console/condition.h"

#include <algorithm>
#include <cctype>

namespace partshare {

std::string_view ConditionMessage(int number) {
  switch (number) {
    case 5:
      return "Illegal function call";
    case 6:
      return "Overflow";
    case 7:
      return "Out of memory";
    case 9:
      return "Subscript out of range";
    case 11:
      return "Division by zero";
    case 13:
      return "Type mismatch";
    case 24:
      return "Device timeout";
    case 25:
      return "Device fault";
    case 27:
      return "Out of paper";
    case 52:
      return "Bad file name or number";
    case 53:
      return "File not found";
    case 57:
      return "Device I/O error";
    case 61:
      return "Disk full";
    case 62:
      return "Input past end of file";
    case 70:
      return "Permission denied";
    case 71:
      return "Disk not ready";
    case 72:
      return "Disk-media error";
    default:
      return "Unprintable error";
  }
}

ErrorCondition::ErrorCondition(int number, std::string place, std::string reason)
    : std::runtime_error(std::string(ConditionMessage(number))),
      number_(number),
      place_(std::move(place)),
      reason_(std::move(reason)) {}

// The view returned points into reason_, so it must not outlive this object. Case is ignored:
// "permission denied" adds nothing to condition 70.
std::string_view ErrorCondition::added_reason() const {
  const std::string_view message = ConditionMessage(number_);
  // The sizes are compared first because std::equal is given no end for reason_.
  const bool same = message.size() == reason_.size() &&
                    std::equal(message.begin(), message.end(), reason_.begin(), [](char a, char b) {
                      // tolower is undefined for negative values other than EOF, hence the casts.
                      return std::tolower(static_cast<unsigned char>(a)) ==
                             std::tolower(static_cast<unsigned char>(b));
                    });
  return same ? std::string_view() : std::string_view(reason_);
}

std::string ErrorCondition::Explained() const {
  std::string text(ConditionMessage(number_));
  if (const std::string_view reason = added_reason(); !reason.empty())
    text.append(" (").append(reason).append(")");
  return text;
}

// Marks a copy; the condition it is called on stays unmarked.
ErrorCondition ErrorCondition::FromPrinter() const {
  ErrorCondition marked = *this;
  marked.from_printer_ = true;
  return marked;
}

}  // namespace partshare
