#pragma once
// The terminal's terminfo description, the one place the terminal library is used. Its header
// stays in terminfo.cpp: it defines capability names such as `columns` as macros.
#include <string>

namespace partshare {

// Loads the description of $TERM for the terminal on `fd`; false when there is none.
bool LoadTerminfo(int fd);
// Frees the description loaded.
void FreeTerminfo();

// A capability of the loaded description: "" / -1 / false where it has none. Strings come
// without padding ("$<2>"): output is never delayed.
std::string TerminfoString(const char* name);
int TerminfoNumber(const char* name);
bool TerminfoFlag(const char* name);

// A parametrised capability string ("\x1b[%i%p1%d;%p2%dH") expanded with one or two numbers;
// needs no description loaded. Padding is dropped.
std::string ExpandCapability(const std::string& capability, int first, int second = 0);

}  // namespace partshare
