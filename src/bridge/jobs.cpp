// The sign-in with its loopback listener, the token refresh and the unpairing, and the helpers around them.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "base/white_space.hpp"
#include "ombric_bridge/json.hpp"
#include "tarnel_fe/bridge/mac.hpp"
#include "tarnel_fe/engine/files.hpp"
#include "tarnel_fe/platform.hpp"

namespace tarnel_fe::bridge::mac {

namespace {

using ombric_bridge::auth::base64url;
using ombric_bridge::auth::field;
using ombric_bridge::auth::form;
using ombric_bridge::auth::sha256;
using ombric_bridge::json::Json;
using Pairs = std::vector<std::pair<std::string, std::string>>;

// Strips every trailing slash, so that a path such as "/v1/device/token" can be appended without
// doubling one: "relay//" gives "relay". The result is a view into the caller's text, which must
// outlive it.
std::string_view jobs_unslashed(std::string_view relay) {
  while (!relay.empty() && relay.back() == '/') relay.remove_suffix(1);
  return relay;
}

std::string jobs_errno_text(int code) { return std::error_code(code, std::generic_category()).message(); }

// Closes the descriptor when it goes.
struct Fd {
  // A negative value means there is nothing to close, as after a failed socket or accept.
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  // A copy would close the same number twice, and by then the second close could hit an unrelated
  // descriptor.
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// The kernel may take only part of the bytes, so the loop drops what was accepted and sends the
// rest. An error ends it without a report: a browser that has gone away doesn't undo the sign-in.
void jobs_send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // Without MSG_NOSIGNAL, writing to a connection the browser has closed would raise SIGPIPE,
    // which by default ends the program.
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// The query of the request line's target: after its first "?", empty without one.
std::string jobs_query_of(std::string_view request) {
  std::size_t i = 0;
  const auto space = [&](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
  // Skips the method and stops at the start of the second word. For "GET /cb?code=x HTTP/1.1" i
  // ends at 4 and end at 14, so the target is "/cb?code=x" and the result "code=x".
  for (int word = 0; word < 2; ++word) {
    while (i < request.size() && space(request[i])) ++i;
    if (word == 1) break;
    while (i < request.size() && !space(request[i])) ++i;
  }
  std::size_t end = i;
  while (end < request.size() && !space(request[end])) ++end;
  const std::string_view target = request.substr(i, end - i);
  const auto q = target.find('?');
  return q == std::string_view::npos ? std::string() : std::string(target.substr(q + 1));
}

// The received bytes as UTF-8 with invalid sequences replaced by U+FFFD.
std::string jobs_utf8(std::string_view bytes) {
  // dec of a text without "%" or "+" leaves the bytes and mends invalid UTF-8.
  std::string escaped;
  // "%" and "+" are escaped first because dec would otherwise decode them: "a+b%20" becomes
  // "a%2Bb%2520" and comes back as "a+b%20".
  for (const char c : bytes) {
    if (c == '%') escaped += "%25";
    else if (c == '+') escaped += "%2B";
    else escaped += c;
  }
  return ombric_bridge::auth::dec(escaped);
}

}  // namespace

// Returns the address trimmed and without trailing slashes, or the sentence to show the user.
// Plain http passes only for the two loopback names followed by a colon; anything else needs
// https.
std::expected<std::string, std::string> relay_address(std::string_view text) {
  std::string_view a = jobs_unslashed(base::trim(text));
  // The prefix alone is 8 characters, so something must follow it.
  const bool https = a.starts_with("https://") && a.size() > 8;
  const bool local = a.size() >= 17 && (a.starts_with("http://127.0.0.1:") || a.starts_with("http://localhost:"));
  if (https || local) return std::string(a);
  return std::unexpected(std::string("A relay's address starts with https://"));
}

// Looks in three places in order: the environment, the kept setting, the built-in address. The
// kept setting is loaded anew on every call that gets that far, so a change to it shows without a
// restart.
std::string relay(const std::function<void(std::string)>& log) {
  // A variable that is set but empty counts as not set. One that fails the check is logged, if
  // there is a log, and the search goes on.
  if (const char* env = std::getenv("TNFE_RELAY"); env && *env) {
    if (auto checked = relay_address(env)) return *checked;
    if (log) log("TNFE_RELAY is ignored: " + relay_address(env).error());
  }
  if (auto kept = Kept::load().relay) return *kept;
  return std::string(kBuiltInRelay);
}

std::string device_name() {
  std::array<char, 256> name{};
  // The last byte of the zeroed array is held back, so the name is terminated even if the system
  // cuts it short.
  if (::gethostname(name.data(), name.size() - 1) != 0) return "computer";
  const std::string text(name.data());
  const std::string_view trimmed = base::trim(text);
  // Mending changes a text only where its UTF-8 is invalid, so a difference means the name can't
  // be sent as it stands.
  if (trimmed.empty() || jobs_utf8(trimmed) != trimmed) return "computer";
  return std::string(trimmed);
}

void open_browser(const std::string& address) {
  // With an override folder set, no browser starts: the address is written to a file there,
  // replacing the previous one, for whatever drives the program to pick up.
  if (const auto folder = engine::files::override_app_dir()) {
    std::error_code ec;
    std::filesystem::create_directories(*folder, ec);
    // The stream is a temporary, so the file is flushed and closed by the end of this statement.
    std::ofstream(std::filesystem::path(*folder) / "relay-authorize.url", std::ios::binary | std::ios::trunc)
        << address;
    return;
  }
  (void)platform::spawn({"xdg-open", address});
}

// Sends one form to the token endpoint. In the error pair, status 0 means no usable answer, either
// because the request failed or because a 200 held no readable tokens, and the text says why. Any
// other status is the relay's own, with the "error" field of its body as text. pair and refresh
// branch on this difference.
TokenAnswer token_call(std::string_view relay, const std::string& body, const ombric_bridge::native::Options& options) {
  const std::string address = std::string(jobs_unslashed(relay)) + "/v1/device/token";
  const auto answer = ombric_bridge::native::http(
      "POST", address, {}, ombric_bridge::native::Body{"application/x-www-form-urlencoded", body}, options);
  if (!answer) return std::unexpected(std::make_pair(std::uint16_t{0}, answer.error()));
  if (answer->status == 200) {
    auto tokens = Tokens::from_json(answer->body);
    if (!tokens) return std::unexpected(std::make_pair(std::uint16_t{0}, tokens.error()));
    return *tokens;
  }
  std::string reason;
  // A body that isn't a JSON object with a string "error" leaves the reason empty; the status is
  // still passed on.
  if (const auto json = Json::parse(answer->body); json && json->as_object()) {
    if (const Json* e = json->get("error"); e && e->as_str()) reason = *e->as_str();
  }
  return std::unexpected(std::make_pair(answer->status, reason));
}

// Runs the authorization code flow with a code challenge and blocks its thread until the browser
// calls back or time runs out. The listener must exist before the browser opens, since its port is
// part of the redirect address. Nothing is stored here; the caller receives the tokens.
SignIn pair(const std::string& relay, const ombric_bridge::native::Options& options) {
  const std::string name = device_name();
  // Close-on-exec keeps the browser's process, started below, from inheriting the listener.
  Fd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (listener.fd < 0) return std::unexpected("Couldn't listen for the sign-in: " + jobs_errno_text(errno));
  sockaddr_in at{};
  at.sin_family = AF_INET;
  // Port 0 lets the kernel choose a free one; getsockname then reads back which it was.
  at.sin_port = 0;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(listener.fd, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0 || ::listen(listener.fd, 8) != 0)
    return std::unexpected("Couldn't listen for the sign-in: " + jobs_errno_text(errno));
  socklen_t len = sizeof at;
  if (::getsockname(listener.fd, reinterpret_cast<sockaddr*>(&at), &len) != 0) return std::unexpected(jobs_errno_text(errno));
  const unsigned port = ntohs(at.sin_port);

  // The verifier stays in this function until the exchange, and only its hash travels through the
  // browser. The state ties the callback to this attempt.
  const auto [verifier_bytes, verifier_ok] = random(32);
  const auto [state_bytes, state_ok] = random(16);
  if (!verifier_ok || !state_ok) return std::unexpected(std::string(kNoRandom));
  const std::string verifier = base64url(verifier_bytes);
  const std::string state = base64url(state_bytes);
  const std::string redirect = "http://127.0.0.1:" + std::to_string(port) + "/cb";
  const Pairs query = {{"response_type", "code"},          {"code_challenge", base64url(sha256(verifier))},
                       {"code_challenge_method", "S256"},  {"redirect_uri", redirect},
                       {"state", state},                   {"device_name", name}};
  // The socket is already listening, so a callback that arrives before the first accept waits in
  // the backlog.
  open_browser(std::string(jobs_unslashed(relay)) + "/device/authorize?" + form(query));

  const int flags = ::fcntl(listener.fd, F_GETFL);
  // accept must return at once when nobody has connected, or the loop below couldn't count its
  // time.
  if (flags < 0 || ::fcntl(listener.fd, F_SETFL, flags | O_NONBLOCK) != 0) return std::unexpected(jobs_errno_text(errno));

  std::optional<std::string> code;
  bool answered = false;
  // 3000 tries with a pause of 100 ms give about five minutes. A connection with the wrong state
  // uses up a try as well.
  for (int attempt = 0; attempt < 3000 && !answered; ++attempt) {
    Fd conn(::accept4(listener.fd, nullptr, nullptr, SOCK_CLOEXEC));
    if (conn.fd < 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      continue;
    }
    const int cflags = ::fcntl(conn.fd, F_GETFL);
    // The request is read in blocking mode, so that the receive timeout set next takes effect.
    if (cflags >= 0) (void)::fcntl(conn.fd, F_SETFL, cflags & ~O_NONBLOCK);
    // Connections are served one at a time; five seconds bound how long a silent one can hold up
    // the real callback.
    timeval wait{5, 0};
    (void)::setsockopt(conn.fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    std::array<char, 4096> buffer{};
    ssize_t got = ::recv(conn.fd, buffer.data(), buffer.size(), 0);
    // A failed or timed-out read becomes an empty request, which carries no state and so gets the
    // 404.
    if (got < 0) got = 0;
    const std::string q = jobs_query_of(jobs_utf8(std::string_view(buffer.data(), static_cast<std::size_t>(got))));
    const auto their_state = field(q, "state");
    // Other requests, such as a browser asking for an icon, are turned away without ending the
    // wait.
    if (!their_state || *their_state != state) {
      jobs_send_all(conn.fd, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
      continue;
    }
    // The right state without a code means the user declined. It still counts as answered, so the
    // result is a cancellation and not a timeout.
    code = field(q, "code");
    const std::string_view page = code ? kPairedPage : kCancelledPage;
    jobs_send_all(conn.fd, "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                               std::to_string(page.size()) + "\r\nConnection: close\r\n\r\n" + std::string(page));
    answered = true;
  }
  if (!answered) return std::unexpected(std::string("Sign-in took too long · try again"));
  if (!code) return std::unexpected(std::string("Sign-in was cancelled"));
  // The redirect address must be the same text as in the authorize request, or the relay has
  // grounds to refuse the code.
  const Pairs exchange = {
      {"grant_type", "authorization_code"}, {"code", *code}, {"code_verifier", verifier}, {"redirect_uri", redirect}};
  auto answer = token_call(relay, form(exchange), options);
  if (answer) return std::move(*answer);
  if (answer.error().first == 0) return std::unexpected("Couldn't reach the relay: " + answer.error().second);
  return std::unexpected(std::string("The relay didn't accept the sign-in · try again"));
}

// Trades the stored refresh token for new tokens and saves the new refresh token before returning
// them. Revoked means no pairing is left to use, Failed leaves the stored one in place for a later
// try, and NotKept means the relay answered but the store refused the result.
Refreshed refresh(const Store& store, const std::string& relay, const ombric_bridge::native::Options& options) {
  auto pairing = store.load(relay);
  if (!pairing) return std::unexpected(Refused{Refused::Kind::Revoked, {}});
  const auto ask = [&](const std::string& token) {
    const Pairs body = {{"grant_type", "refresh_token"}, {"refresh_token", token}};
    return token_call(relay, form(body), options);
  };
  const auto not_accepted = [](const TokenAnswer& a) {
    // Only 400 and 401 speak against the token itself. A 500 or status 0 says nothing about it and
    // must not cost the user the pairing.
    return !a && (a.error().first == 400 || a.error().first == 401);
  };
  TokenAnswer answer = ask(pairing->refresh_token);
  if (not_accepted(answer)) {
    // The store is read again because another process may have refreshed meanwhile and replaced
    // the token. If it holds the same token, the refusal is final; if a different one, that is
    // tried once.
    auto again = store.load(relay);
    if (!again) return std::unexpected(Refused{Refused::Kind::Revoked, {}});
    if (again->refresh_token == pairing->refresh_token) {
      store.forget(relay);
      return std::unexpected(Refused{Refused::Kind::Revoked, {}});
    }
    pairing = std::move(again);
    answer = ask(pairing->refresh_token);
    if (not_accepted(answer)) {
      store.forget(relay);
      return std::unexpected(Refused{Refused::Kind::Revoked, {}});
    }
  }
  if (!answer) return std::unexpected(Refused{Refused::Kind::Failed, answer.error().second});
  const Tokens& t = *answer;
  // An answer without a username keeps the one already known. This copies out of the answer, so it
  // must come before the move at the end.
  const Pairing kept{relay, t.device_id, t.refresh_token, t.username.empty() ? pairing->username : t.username};
  if (auto saved = store.save(kept); !saved) return std::unexpected(Refused{Refused::Kind::NotKept, saved.error()});
  return std::move(*answer);
}

// Tells the relay if there is an access token, then forgets the pairing here whatever the relay
// answered, so signing out also works offline.
void unpair(const Store& store, const std::string& relay, const std::string& device_id,
            const std::optional<std::string>& access, const ombric_bridge::native::Options& options) {
  if (access) {
    const std::string address =
        std::string(jobs_unslashed(relay)) + "/v1/devices/" + ombric_bridge::auth::enc(device_id);
    (void)ombric_bridge::native::http("DELETE", address, {{"Authorization", "Bearer " + *access}}, std::nullopt,
                                      options);
  }
  store.forget(relay);
}

}  // namespace tarnel_fe::bridge::mac
