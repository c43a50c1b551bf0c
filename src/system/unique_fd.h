#pragma once
// The owner of one open file descriptor: closes it when it goes out of scope, is moved and
// never copied. Code that must stay async-signal-safe on its own terms (the kept standard
// error, the signal pipe's write end read by a handler) holds bare descriptors instead.
#include <unistd.h>

#include <utility>

namespace partshare {

class UniqueFd {
 public:
  UniqueFd() = default;
  // Takes `fd` over; a negative one (a failed open()) owns nothing.
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { reset(); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  explicit operator bool() const { return valid(); }

  // Hands the descriptor over to the caller, who closes it.
  [[nodiscard]] int release() { return std::exchange(fd_, -1); }

  // Closes what it holds (its result is of no use here) and takes `fd` over.
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

  // Closes the descriptor now and says whether close() succeeded: for a file just written,
  // where a failed close can be the first word of a lost write. Holds nothing afterwards,
  // whatever the answer (the descriptor is gone either way on Linux).
  [[nodiscard]] bool Close() {
    if (fd_ < 0) return true;
    return ::close(std::exchange(fd_, -1)) == 0;
  }

 private:
  int fd_ = -1;
};

}  // namespace partshare
