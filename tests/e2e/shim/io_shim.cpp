// Loaded into the program under test with LD_PRELOAD, to give it the disk faults the tests
// need without a faulty disk:
//   PARTSHARE_SHIM_FSYNC_MS=N     every fsync and fdatasync takes N milliseconds longer, as on
//                                 a slow disk;
//   PARTSHARE_SHIM_EIO_FILE=PATH  every read of the regular file PATH (the same file, whatever
//                                 the name it was opened by) fails with EIO;
//   PARTSHARE_SHIM_NO_LIBRARY=SONAME  dlopen of SONAME fails as for a library not installed.
// Built without the sanitizers, which would otherwise have to come first in the load order.
#include <dlfcn.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

template <class F>
F Next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

void SlowDown() {
  const char* text = std::getenv("PARTSHARE_SHIM_FSYNC_MS");
  if (text == nullptr) return;
  const long ms = std::atol(text);
  timespec pause{ms / 1000, (ms % 1000) * 1000000};
  while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

bool FailsToRead(int fd) {
  const char* path = std::getenv("PARTSHARE_SHIM_EIO_FILE");
  if (path == nullptr) return false;
  struct stat open_file {};
  struct stat named {};
  return fstat(fd, &open_file) == 0 && S_ISREG(open_file.st_mode) && stat(path, &named) == 0 &&
         open_file.st_dev == named.st_dev && open_file.st_ino == named.st_ino;
}

}  // namespace

extern "C" int fsync(int fd) {
  static const auto next = Next<int (*)(int)>("fsync");
  SlowDown();
  return next(fd);
}

extern "C" int fdatasync(int fd) {
  static const auto next = Next<int (*)(int)>("fdatasync");
  SlowDown();
  return next(fd);
}

extern "C" ssize_t read(int fd, void* buffer, size_t count) {
  static const auto next = Next<ssize_t (*)(int, void*, size_t)>("read");
  const int saved_errno = errno;
  if (FailsToRead(fd)) {
    errno = EIO;
    return -1;
  }
  errno = saved_errno;
  return next(fd, buffer, count);
}

extern "C" void* dlopen(const char* file, int mode) {
  static const auto next = Next<void* (*)(const char*, int)>("dlopen");
  const char* missing = std::getenv("PARTSHARE_SHIM_NO_LIBRARY");
  if (file != nullptr && missing != nullptr && std::strcmp(file, missing) == 0)
    return next((std::string("/nonexistent/") + file).c_str(), mode);  // the loader's words
  return next(file, mode);
}
