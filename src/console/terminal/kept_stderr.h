#pragma once
// What the program's libraries write to the standard error (the sound library's complaints
// about a missing sound card, say) would land in the middle of the screen. While a
// KeptStandardError lives, file descriptor 2 is a file in memory instead; Restore() puts the
// real standard error back and writes there what was kept, once the terminal is restored.
//
// Only one may live at a time. A program that crashes shows what was kept through
// ShowKeptStandardErrorAfterCrash.
namespace partshare {

class KeptStandardError {
 public:
  // When no file can be made to keep the output in, it is thrown away instead: it must not
  // reach the screen.
  KeptStandardError();
  ~KeptStandardError();  // Restore()
  KeptStandardError(const KeptStandardError&) = delete;
  KeptStandardError& operator=(const KeptStandardError&) = delete;

  // The real standard error again, and what was kept written to it (the first 64 KB, and a
  // line saying how much more there was). Later calls do nothing.
  void Restore();
};

// The same as Restore, with async-signal-safe calls only, for a crash handler; does nothing
// when no KeptStandardError lives.
void ShowKeptStandardErrorAfterCrash();

}  // namespace partshare
