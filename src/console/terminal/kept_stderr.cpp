#include "console/terminal/kept_stderr.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
// stdio, not the C++ streams: a program that uses them initialises eight streams and every
// facet of the classic locale before main, a third of its code and 400 kB of resident memory.
#include <cstdio>

namespace partshare {

namespace {

constexpr off_t kShownBytes = 64 * 1024;

// Reached from the crash handler as well: bare descriptors, as no destructor may close them
// under the handler.
int g_saved = -1;  // the real standard error
int g_kept = -1;   // the file in memory, or -1 when the output is thrown away

void WriteAll(int fd, const char* bytes, std::size_t length) {
  while (length > 0) {
    const ssize_t written = ::write(fd, bytes, length);
    if (written < 0) {
      if (errno == EINTR) continue;
      return;
    }
    bytes += written;
    length -= static_cast<std::size_t>(written);
  }
}

// Puts the real standard error back and copies what was kept to it; returns the size of what
// was kept, or -1 when nothing could be.
off_t PutBack() {
  if (g_saved < 0) return -1;
  ::dup2(g_saved, STDERR_FILENO);
  ::close(g_saved);
  g_saved = -1;
  if (g_kept < 0) return -1;
  const off_t size = ::lseek(g_kept, 0, SEEK_END);
  char buffer[4096];
  for (off_t at = 0; at < size && at < kShownBytes;) {
    const ssize_t got = ::pread(g_kept, buffer, sizeof buffer, at);
    if (got <= 0) break;
    const off_t wanted = kShownBytes - at;
    const std::size_t length = static_cast<std::size_t>(got < wanted ? got : wanted);
    WriteAll(STDERR_FILENO, buffer, length);
    at += got;
  }
  ::close(g_kept);
  g_kept = -1;
  return size;
}

}  // namespace

KeptStandardError::KeptStandardError() {
  std::fflush(stderr);
  g_saved = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  if (g_saved < 0) return;
  g_kept = ::memfd_create("partshare-stderr", MFD_CLOEXEC);
  const int target = g_kept >= 0 ? g_kept : ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (target < 0 || ::dup2(target, STDERR_FILENO) < 0) {
    // Nothing to put it in: the real standard error stays.
    if (target >= 0) ::close(target);
    g_kept = -1;
    ::close(g_saved);
    g_saved = -1;
    return;
  }
  if (g_kept < 0) ::close(target);
}

KeptStandardError::~KeptStandardError() { Restore(); }

void KeptStandardError::Restore() {
  std::fflush(stderr);
  const off_t size = PutBack();
  if (size > kShownBytes)
    std::fprintf(stderr, "(%lld more bytes not shown)\n",
                 static_cast<long long>(size - kShownBytes));
}

void ShowKeptStandardErrorAfterCrash() { PutBack(); }

}  // namespace partshare
