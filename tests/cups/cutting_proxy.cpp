/*
 * Relays bytes between clients and the private scheduler in a single poll loop, and cuts a
 * connection a set number of bytes after a marker passes from client to server. The constructor
 * prepares the listener and a wake-up pipe before it starts the thread, so the address is ready
 * when it returns. The loop alone owns the connections, and shares its result through the atomic
 * cut_. The destructor writes to the pipe, joins the thread and then closes the descriptors.
 */
#include "cutting_proxy.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "test_queue.h"

namespace partshare::testing {

namespace {

constexpr std::size_t kMostConnections = 16;

// Takes the port in host order. Port 0 lets the system choose a free one.
sockaddr_in Loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  return address;
}

// send may accept part of the data, so this loops until all is gone. MSG_NOSIGNAL turns a closed
// peer into a false result instead of a SIGPIPE that would end the test program.
bool SendAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t sent = send(fd, data, size, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    data += sent;
    size -= static_cast<std::size_t>(sent);
  }
  return true;
}

struct Connection {
  int client = -1;
  int server = -1;
  std::string tail;           // the client's last bytes, for a marker across two reads
  bool marked = false;        // the marker has gone through
  std::size_t remaining = 0;  // bytes to forward after it before the cut
};

}  // namespace

CuttingProxy::CuttingProxy(std::string marker, std::size_t bytes_after)
    : marker_(std::move(marker)), bytes_after_(bytes_after), target_port_(SchedulerPort()) {
  EXPECT_GT(target_port_, 0) << "no private cupsd to forward to: " << CupsUnavailable();
  EXPECT_FALSE(marker_.empty());
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = Loopback(0);
  socklen_t length = sizeof address;
  // getsockname follows bind to learn the chosen port. On failure no thread starts and server_
  // stays empty.
  if (target_port_ <= 0 || marker_.empty() || listener_ < 0 ||
      bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener_, 8) != 0 ||
      getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
      pipe2(wake_, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "the cutting proxy cannot listen on 127.0.0.1";
    return;
  }
  server_ = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
  thread_ = std::thread([this] { Run(); });
}

CuttingProxy::~CuttingProxy() {
  if (thread_.joinable()) {
    const char stop = 0;
    while (write(wake_[1], &stop, 1) < 0 && errno == EINTR) {
    }
    // Joining before closing keeps the loop from polling a descriptor that is closed or already
    // reused.
    thread_.join();
  }
  for (int fd : {listener_, wake_[0], wake_[1]})
    if (fd >= 0) close(fd);
}

void CuttingProxy::Run() {
  std::vector<Connection> connections;
  auto end = [](Connection& c) {
    close(c.client);
    close(c.server);
    // A negative client marks the entry for removal after the pass.
    c.client = c.server = -1;
  };
  for (;;) {
    // Slots 0 and 1 are fixed, so connection k has its client at 2 + 2k and its server at 3 + 2k.
    std::vector<pollfd> fds = {{wake_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
    for (const Connection& c : connections) {
      fds.push_back({c.client, POLLIN, 0});
      fds.push_back({c.server, POLLIN, 0});
    }
    if (poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[0].revents) break;
    const std::size_t polled = connections.size();  // a connection accepted now waits its turn
    if (fds[1].revents & POLLIN) {
      const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client >= 0) {
        const int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_in target = Loopback(target_port_);
        if (connections.size() >= kMostConnections || server < 0 ||
            connect(server, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0) {
          close(client);
          if (server >= 0) close(server);
        } else {
          connections.push_back({client, server, "", false, 0});
        }
      }
    }
    char buffer[65536];
    for (std::size_t k = 0; k < polled; ++k) {
      Connection& c = connections[k];
      const short from_client = fds[2 + 2 * k].revents, from_server = fds[3 + 2 * k].revents;
      // Any event counts, including a hang-up, which recv then reports. The server goes first, so
      // a waiting reply can reach the client before a cut.
      if (from_server) {
        const ssize_t got = recv(c.server, buffer, sizeof buffer, 0);
        if (got <= 0 || !SendAll(c.client, buffer, static_cast<std::size_t>(got))) {
          end(c);
          continue;
        }
      }
      if (!from_client) continue;
      const ssize_t got = recv(c.client, buffer, sizeof buffer, 0);
      if (got <= 0) {
        end(c);
        continue;
      }
      std::size_t size = static_cast<std::size_t>(got), forward = size;
      bool cut_now = false;
      if (c.marked) {
        forward = std::min(size, c.remaining);
        c.remaining -= forward;
        cut_now = c.remaining == 0;
      } else if (!cut_) {
        // The marker may begin in the bytes kept from the last read.
        const std::string seen = c.tail + std::string(buffer, size);
        const auto at = seen.find(marker_);
        if (at != std::string::npos) {
          // Converts the match to an offset in this buffer. With marker "ABCD", tail "xAB" and
          // buffer "CDefgh", at is 1 and marker_end is 1 + 4 - 3 = 2. With 3 bytes after, 5 bytes
          // go out and the cut follows.
          const std::size_t marker_end = at + marker_.size() - c.tail.size();
          forward = std::min(size, marker_end + bytes_after_);
          c.marked = true;
          c.remaining = marker_end + bytes_after_ - forward;
          cut_now = c.remaining == 0;
        } else {
          // One byte less than the marker is enough to find a split one, and too short to hold a
          // whole one.
          c.tail = seen.substr(seen.size() - std::min(seen.size(), marker_.size() - 1));
        }
      }
      if (!SendAll(c.server, buffer, forward) || cut_now) {
        // Set before the close, so a client that sees its connection end already finds cut() true.
        if (cut_now) cut_ = true;
        end(c);
      }
    }
    // Erased after the loop, because removal during it would break the match between connections
    // and fds.
    connections.erase(std::remove_if(connections.begin(), connections.end(),
                                     [](const Connection& c) { return c.client < 0; }),
                      connections.end());
  }
  for (Connection& c : connections) end(c);
}

}  // namespace partshare::testing
