// This computer's side of the relay bridge: the pairing and where it is kept (only in the secret store), the
// kept web-access choices, random bytes, and the sign-in, token-refresh and unpair jobs on threads of their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "ombric_bridge/auth.hpp"
#include "ombric_bridge/native.hpp"

namespace tarnel_fe::bridge::mac {

using ombric_bridge::auth::Tokens;

// The relay's built-in endpoint.
inline constexpr std::string_view kBuiltInRelay = "https://relay.ombric.app";

// What pairs this computer with an account on a relay. Holds a secret: never print or log `refresh_token`.
struct Pairing {
  std::string relay;
  std::string device_id;
  std::string refresh_token;
  std::string username;

  // {"relay":…,"device_id":…,"refresh_token":…,"username":…}, compact.
  static std::string json(const Pairing& pairing);
  friend bool operator==(const Pairing&, const Pairing&) = default;
};

// The text after the first "://" (all of it without one), cut before its first "/".
std::string host(std::string_view address);

// Where the pairing lives: the secret store's item of service "OMBRIC relay" whose account is the relay's host,
// or, for an overridden application folder, an item of its own whose account also names that folder.
struct Store {
  // The overridden application folder; none: the user's own item.
  std::optional<std::string> folder;

  static Store keyring() { return {}; }
  static Store of_folder(std::string folder) { return Store{std::move(folder)}; }

  // The item's account for a relay address.
  std::string account(std::string_view relay) const;
  // The pairing kept for exactly this relay address; none on any problem.
  std::optional<Pairing> load(std::string_view relay) const;
  // The store's error text on failure (no secret store installed included).
  std::expected<void, std::string> save(const Pairing& pairing) const;
  // Deletes the pairing kept for the relay's host; failures are ignored.
  void forget(std::string_view relay) const;
  friend bool operator==(const Store&, const Store&) = default;
};

// The web-access choices kept in "relay.txt".
struct Kept {
  std::optional<std::string> relay;
  bool web_off = false;
  std::uint8_t shares = 0;

  // Reads "relay.txt" from the application folder; the defaults when there is none.
  static Kept load();
  // The choices of one file text.
  static Kept parse(std::string_view text);
  friend bool operator==(const Kept&, const Kept&) = default;
};
// The three lines of "relay.txt"; the built-in relay is written as "relay=".
std::string kept_text(std::string_view relay, bool web_off, std::uint8_t shares);

// n bytes from the system's random source, and whether all were read (unread bytes stay zero).
std::pair<std::vector<std::uint8_t>, bool> random(std::size_t n);

// ---- jobs ----

// The receiving end of a one-result channel whose sender runs on a detached thread.
template <class T>
class Job {
 public:
  // Runs `work` on a new thread, hands its result over, then calls `wake`; when no thread can start, the job
  // holds `failed` at once.
  static Job spawn(std::function<T()> work, std::function<void()> wake, T failed) {
    Job job;
    job.slot_ = std::make_shared<Slot>();
    try {
      std::thread([slot = job.slot_, work = std::move(work), wake = std::move(wake)] {
        T result = work();
        {
          std::lock_guard g(slot->lock);
          slot->value = std::move(result);
        }
        if (wake) wake();
      }).detach();
    } catch (const std::system_error&) {
      job.slot_->value = std::move(failed);
    }
    return job;
  }
  // The result once it is there, taken out; never waits.
  std::optional<T> take() {
    if (!slot_) return std::nullopt;
    std::lock_guard g(slot_->lock);
    std::optional<T> out = std::move(slot_->value);
    slot_->value.reset();
    return out;
  }

 private:
  struct Slot {
    std::mutex lock;
    std::optional<T> value;
  };
  std::shared_ptr<Slot> slot_;
};

// Why a refresh gave no tokens.
struct Refused {
  enum class Kind : std::uint8_t { Revoked, Failed, NotKept };
  Kind kind = Kind::Revoked;
  std::string text;
  friend bool operator==(const Refused&, const Refused&) = default;
};

using SignIn = std::expected<Tokens, std::string>;
using Refreshed = std::expected<Tokens, Refused>;
// The relay's refusal of a token request: the HTTP status (0 when unreachable or unreadable) and its reason.
using TokenAnswer = std::expected<Tokens, std::pair<std::uint16_t, std::string>>;

// The relay at start-up: TNFE_RELAY when it passes `relay_address` (a refused value is logged and ignored),
// else the kept one, else the built-in endpoint.
std::string relay(const std::function<void(std::string)>& log);
// A typed relay address trimmed and without trailing "/", or "A relay's address starts with https://".
std::expected<std::string, std::string> relay_address(std::string_view text);
// The host name, else "computer".
std::string device_name();
// With an overridden application folder, writes the address to its "relay-authorize.url"; else opens it in the
// user's browser.
void open_browser(const std::string& address);

// POST <relay>/v1/device/token with the form body.
TokenAnswer token_call(std::string_view relay, const std::string& form,
                       const ombric_bridge::native::Options& options = {});
// The sign-in: PKCE with a loopback redirect; the tokens or a message for the user.
SignIn pair(const std::string& relay, const ombric_bridge::native::Options& options = {});
// New tokens from the kept refresh token; the new pairing is saved.
Refreshed refresh(const Store& store, const std::string& relay, const ombric_bridge::native::Options& options = {});
// Tells the relay to forget the device when an access token is held, then deletes the kept pairing.
void unpair(const Store& store, const std::string& relay, const std::string& device_id,
            const std::optional<std::string>& access, const ombric_bridge::native::Options& options = {});

// The pages the loopback listener answers the browser with.
inline constexpr std::string_view kPairedPage =
    "<!doctype html><meta charset=utf-8><title>OMBRIC</title><body style=\"font:16px -apple-system,sans-serif;"
    "margin:3em\">This computer is paired. You can close this tab.";
inline constexpr std::string_view kCancelledPage =
    "<!doctype html><meta charset=utf-8><title>OMBRIC</title><body style=\"font:16px -apple-system,sans-serif;"
    "margin:3em\">Pairing was cancelled. You can close this tab.";
// What the sign-in says when the random source fails.
inline constexpr std::string_view kNoRandom = "Couldn't make a safe sign-in key on this computer · try again";

// ---- the driver's side ----

struct MacSide {
  std::optional<ombric_bridge::native::Socket> socket;
  std::optional<Job<SignIn>> sign_in;
  std::optional<Job<Refreshed>> refreshing;
  std::string relay;
  std::string username;
  std::optional<std::string> device_id;
  // Kept in memory only.
  std::optional<std::string> access;
  double expires_at = 0;
  // None until chosen.
  std::optional<Store> store_choice;
  std::optional<std::string> relay_note;
  bool loaded = false;
  bool web_off = false;
  // The transport's settings for every request and socket; tests trust their own authority here.
  ombric_bridge::native::Options options;

  // The store to use now: the chosen one, else the overridden folder's, else the user's keyring item.
  Store store() const;
  // `username` and `device_id` from the pairing kept for `relay`.
  void load_pairing();
  // Writes "relay.txt" with `relay`, `web_off` and the shares choice.
  std::expected<void, std::string> keep(std::uint8_t shares) const;
};

}  // namespace tarnel_fe::bridge::mac
