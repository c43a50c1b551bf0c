#include "console/terminal/terminfo.h"

#include <term.h>

namespace partshare {

namespace {

// Padding ("$<5>", "$<2*/>") is a delay for terminals of long ago, which the library's output
// routine turns into waits or fill characters; the program's own output drops it.
std::string WithoutPadding(std::string text) {
  std::size_t at = 0;
  while ((at = text.find("$<", at)) != std::string::npos) {
    const std::size_t end = text.find_first_not_of("0123456789.*/", at + 2);
    if (end == std::string::npos || text[end] != '>') {
      at += 2;
      continue;
    }
    text.erase(at, end + 1 - at);
  }
  return text;
}

}  // namespace

bool LoadTerminfo(int fd) {
  int status = 0;
  return setupterm(nullptr, fd, &status) == 0 && status == 1;
}

void FreeTerminfo() {
  if (cur_term != nullptr) del_curterm(cur_term);
}

std::string TerminfoString(const char* name) {
  const char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return "";
  return WithoutPadding(value);
}

int TerminfoNumber(const char* name) {
  const int value = tigetnum(name);
  return value >= 0 ? value : -1;
}

bool TerminfoFlag(const char* name) { return tigetflag(name) > 0; }

std::string ExpandCapability(const std::string& capability, int first, int second) {
  if (capability.empty()) return {};
  const char* expanded = tiparm(capability.c_str(), first, second);
  return expanded ? WithoutPadding(expanded) : "";
}

}  // namespace partshare
