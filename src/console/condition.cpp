/*
 * Turns condition numbers into message texts and builds the exceptions that carry them, each text
 * coming from the same PARTSHARE_CONDITIONS list that defines the numbers.
 */
#include "console/condition.h"

#include <algorithm>
#include <cctype>

namespace partshare {

std::string_view ConditionMessage(int number) {
  switch (number) {
// Each list entry becomes one case, so a new condition needs only its list line, and a number used
// twice does not compile.
#define PARTSHARE_CONDITION_MESSAGE(name, value, message) \
  case condition::name:                                   \
    return message;
    PARTSHARE_CONDITIONS(PARTSHARE_CONDITION_MESSAGE)
#undef PARTSHARE_CONDITION_MESSAGE
    default:
      return "Unprintable error";
  }
}

ErrorCondition::ErrorCondition(int number, std::string place, std::string reason)
    : std::runtime_error(std::string(ConditionMessage(number))),
      number_(number),
      place_(std::move(place)),
      reason_(std::move(reason)) {}

std::string_view ErrorCondition::added_reason() const {
  const std::string_view message = ConditionMessage(number_);
  // The sizes are compared first because std::equal reads reason_ for as long as the message
  // lasts.
  const bool same = message.size() == reason_.size() &&
                    std::equal(message.begin(), message.end(), reason_.begin(), [](char a, char b) {
                      return std::tolower(static_cast<unsigned char>(a)) ==
                             std::tolower(static_cast<unsigned char>(b));
                    });
  // The view points into reason_, so it must not outlive this object.
  return same ? std::string_view() : std::string_view(reason_);
}

std::string ErrorCondition::Explained() const {
  std::string text(ConditionMessage(number_));
  if (const std::string_view reason = added_reason(); !reason.empty())
    text.append(" (").append(reason).append(")");
  return text;
}

ErrorCondition ErrorCondition::FromPrinter() const {
  ErrorCondition marked = *this;
  marked.from_printer_ = true;
  return marked;
}

}  // namespace partshare
