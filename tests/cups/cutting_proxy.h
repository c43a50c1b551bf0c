#pragma once
// A loopback TCP proxy in front of the private scheduler that cuts one connection in the middle
// of a document: once the bytes a client sends on a connection contain `marker` (a text of the
// document), it forwards `bytes_after` more of them and then closes both sides of that
// connection. Every other connection, and that one up to the cut, goes through unchanged. It
// runs on a thread of its own from construction to destruction, listens on 127.0.0.1 only,
// connects to 127.0.0.1 only, and keeps at most a few connections.
//
// Give the program under test server() as its CUPS_SERVER. A marker that a client's chunked
// transfer happens to split is not seen: keep it short.
#include <atomic>
#include <string>
#include <thread>

namespace partshare::testing {

class CuttingProxy {
 public:
  // Forwards to the private scheduler's port (a test failure when there is none).
  CuttingProxy(std::string marker, std::size_t bytes_after);
  ~CuttingProxy();  // stops the thread and closes every connection
  CuttingProxy(const CuttingProxy&) = delete;
  CuttingProxy& operator=(const CuttingProxy&) = delete;

  // "127.0.0.1:PORT", for CUPS_SERVER; empty when the proxy could not listen.
  const std::string& server() const { return server_; }
  // Whether it has cut a connection.
  bool cut() const { return cut_; }

 private:
  void Run();

  std::string marker_;
  std::size_t bytes_after_;
  int target_port_ = 0;
  int listener_ = -1;
  int wake_[2] = {-1, -1};
  std::string server_;
  std::atomic<bool> cut_{false};
  std::thread thread_;
};

}  // namespace partshare::testing
