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

// A table of functions loaded from a SharedLibrary, declared once from a list of
// `X(member, symbol)` entries: the struct has a member of each symbol's own type (as the
// library's header declares it), null until BindAll sets them all from the library.
//
//   #define PARTSHARE_SQLITE_FUNCTIONS(X) X(open_v2, sqlite3_open_v2) X(close_v2, sqlite3_close_v2)
//   PARTSHARE_LOADED_FUNCTIONS(SqliteFunctions, PARTSHARE_SQLITE_FUNCTIONS);
#define PARTSHARE_LOADED_FUNCTION_MEMBER(member, symbol) decltype(&::symbol) member = nullptr;
#define PARTSHARE_LOADED_FUNCTION_BIND(member, symbol) library.Bind(member, #symbol);
#define PARTSHARE_LOADED_FUNCTIONS(Name, LIST)                                                 \
  struct Name {                                                                                \
    LIST(PARTSHARE_LOADED_FUNCTION_MEMBER)                                                     \
    void BindAll(::partshare::SharedLibrary& library) { LIST(PARTSHARE_LOADED_FUNCTION_BIND) } \
  }
