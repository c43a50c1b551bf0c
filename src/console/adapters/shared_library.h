#pragma once
// A system library opened when it is first needed, so that a run that never prints (or never
// sounds) neither maps it nor pays for its start-up: libcups alone brings in some thirty
// libraries of its own.
#include <dlfcn.h>

#include <string>

namespace partshare {

class SharedLibrary {
 public:
  // Opens `soname` ("libcups.so.2"); `loaded()` says whether that worked.
  explicit SharedLibrary(const char* soname) : handle_(dlopen(soname, RTLD_NOW | RTLD_LOCAL)) {
    if (handle_ == nullptr) NoteError(soname);
  }
  ~SharedLibrary() {
    if (handle_ != nullptr) dlclose(handle_);
  }
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;

  // Every symbol asked for was found.
  bool loaded() const { return handle_ != nullptr && error_.empty(); }
  // What went wrong, for a message: the loader's own words.
  const std::string& error() const { return error_; }

  // Sets `function` to the library's `name`, of the type the library's header declares.
  template <typename Function>
  void Bind(Function*& function, const char* name) {
    function = nullptr;
    if (handle_ == nullptr) return;
    function = reinterpret_cast<Function*>(dlsym(handle_, name));
    if (function == nullptr && error_.empty()) NoteError(name);
  }

 private:
  void NoteError(const char* what) {
    const char* text = dlerror();
    error_ = text != nullptr ? text : std::string(what) + " not found";
  }

  void* handle_;
  std::string error_;
};

}  // namespace partshare
