// A relay of the tests' own on 127.0.0.1 (a port the system picks), over plain TCP or TLS: the WebSocket
// endpoint with its Bearer check, rooms, presence, stamps, fan-out and resumption, the token and device
// endpoints, and faults on command. Every wait is bounded.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "certs.hpp"
#include "ombric_bridge/ctl.hpp"

namespace test_relay {

// One HTTP request as the relay read it.
struct Request {
  std::string method;
  std::string target;
  std::string host;
  std::string authorization;
  std::string content_type;
  std::string body;
};

// What the relay has seen so far.
struct Seen {
  std::vector<Request> requests;         // every HTTP request, upgrades included
  std::vector<std::string> server_names; // the SNI name of each TLS handshake ("" when none was sent)
  int handshake_failures = 0;            // TLS handshakes that failed
  int refused_upgrades = 0;              // upgrades answered 401
  int connections = 0;                   // WebSocket sessions accepted
  std::vector<ombric_bridge::ctl::Ctl> ctl;  // control messages from clients, in order
  std::vector<std::string> channels;     // the channel of each data frame from a client, in order
  int pongs = 0;                         // pongs that answered the relay's pings
  int close_frames = 0;                  // close frames from clients
  std::vector<std::string> deleted;      // device ids unpaired
};

struct Config {
  // Serve TLS with this certificate; plain TCP when none.
  std::optional<Identity> tls;
  // Access tokens accepted at the upgrade and by DELETE /v1/devices/.
  std::vector<std::string> tokens = {"good-token"};
  // Sessions that connect with one of these access tokens (also accepted) are browsers in the peer list.
  std::vector<std::string> browser_tokens;
  // Frames kept per channel for resumption; older ones are gone (a gap).
  std::size_t backlog = 64;
  // After an HTTP answer, keep the connection open instead of closing it.
  bool hold_open = false;
  // Never read from WebSocket clients (so a close frame from them stays unanswered).
  bool deaf = false;
};

class Relay {
 public:
  explicit Relay(Config config = {});
  ~Relay();
  Relay(const Relay&) = delete;
  Relay& operator=(const Relay&) = delete;

  std::uint16_t port() const;
  // "http://127.0.0.1:<port>" or "https://localhost:<port>".
  std::string http_address() const;
  // The WebSocket address of a room: "ws://127.0.0.1:<port>/v1/connect?room=<room>" or its wss form.
  std::string ws_address(const std::string& room = "r1") const;

  // A copy of what was seen.
  Seen seen() const;
  // Waits until the test holds for what was seen, at most `limit`; whether it did.
  bool wait(const std::function<bool(const Seen&)>& test,
            std::chrono::milliseconds limit = std::chrono::milliseconds(10000)) const;

  // Faults and commands, applied to every open WebSocket session (or to the next data frames fanned out).
  void close_all(std::uint16_t code, const std::string& reason);  // code 0: an empty close frame
  void ping_all();
  void drop_all();                       // the TCP connections go without a close frame
  void go_silent();                      // stop reading and writing, keep the connections open
  void drop_frames(int n);               // the next n fanned-out data frames are lost
  void duplicate_frames(int n);          // the next n are sent twice
  void delay_frames(std::chrono::milliseconds d);  // fanned-out frames wait this long
  void send_raw(const std::vector<std::uint8_t>& bytes);  // one binary message to every session

  // Sign-in: a code the token endpoint exchanges once, given the verifier whose S256 challenge this is.
  void add_code(const std::string& code, const std::string& challenge, const std::string& redirect,
                const std::string& device_id, const std::string& username);
  // A refresh token the token endpoint accepts once, for a device.
  void add_refresh(const std::string& refresh_token, const std::string& device_id, const std::string& username);

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

}  // namespace test_relay
