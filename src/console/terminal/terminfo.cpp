#include "console/terminal/terminfo.h"

#include <term.h>

namespace partshare {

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
  return value;
}

int TerminfoNumber(const char* name) {
  const int value = tigetnum(name);
  return value >= 0 ? value : -1;
}

bool TerminfoFlag(const char* name) { return tigetflag(name) > 0; }

std::string ExpandCapability(const std::string& capability, int first, int second) {
  if (capability.empty()) return {};
  const char* expanded = tiparm(capability.c_str(), first, second);
  return expanded ? expanded : "";
}

}  // namespace partshare
