// What the libraries write to the standard error while the screen is up reaches the real
// standard error afterwards: the first 64 KB as written, and a line saying how much more
// there was.
#include "console/terminal/kept_stderr.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace partshare {
namespace {

// The standard error is a file in memory while `body(file)` runs; returns what was written
// to it.
template <typename Body>
std::string RealStandardError(Body body) {
  std::fflush(stderr);
  const int saved = ::dup(STDERR_FILENO);
  const int file = ::memfd_create("kept-stderr-test", MFD_CLOEXEC);
  if (saved < 0 || file < 0 || ::dup2(file, STDERR_FILENO) < 0) {
    ADD_FAILURE() << "the standard error could not be replaced";
    return "";
  }
  body(file);
  std::fflush(stderr);
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  std::string written;
  char buffer[4096];
  for (off_t at = 0;;) {
    const ssize_t got = ::pread(file, buffer, sizeof buffer, at);
    if (got <= 0) break;
    written.append(buffer, static_cast<std::size_t>(got));
    at += got;
  }
  ::close(file);
  return written;
}

TEST(KeptStandardError, ShowsWhatWasWrittenAfterTheEndAndSaysHowMuchMoreThereWas) {
  const struct {
    std::size_t bytes;
    std::string after;  // what follows the first 64 KB, or the bytes when they are fewer
  } cases[] = {
      {10, ""},
      {64 * 1024, ""},
      {64 * 1024 + 1, "(1 more bytes not shown)\n"},
      {200000, "(134464 more bytes not shown)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    const std::string text(c.bytes, 'x');
    off_t real_while_kept = -1;
    const std::string shown = RealStandardError([&](int real) {
      KeptStandardError kept;
      // Half through the descriptor, half through stdio, as the libraries write.
      const std::size_t half = c.bytes / 2;
      ASSERT_EQ(::write(STDERR_FILENO, text.data(), half), static_cast<ssize_t>(half));
      std::fwrite(text.data() + half, 1, c.bytes - half, stderr);
      std::fflush(stderr);
      real_while_kept = ::lseek(real, 0, SEEK_END);
      kept.Restore();
      kept.Restore();  // once only
    });
    EXPECT_EQ(real_while_kept, 0);  // nothing reached the real one before the end
    const std::size_t shown_bytes = std::min<std::size_t>(c.bytes, 64 * 1024);
    EXPECT_EQ(shown, std::string(shown_bytes, 'x') + c.after);
  }
}

}  // namespace
}  // namespace partshare
