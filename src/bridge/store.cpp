// The pairing in the secret store, the kept web-access choices in "relay.txt", and random bytes.
#include <sys/random.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "base/white_space.hpp"
#include "ombric_bridge/json.hpp"
#include "tarnel_fe/bridge/mac.hpp"
#include "tarnel_fe/bridge/secrets.hpp"
#include "tarnel_fe/engine/files.hpp"

namespace tarnel_fe::bridge::mac {

namespace {

using ombric_bridge::json::Json;

constexpr const char* kKeptFile = "relay.txt";

// A file that can't be opened or fails while being read gives nullopt, while an empty file gives
// an empty text.
std::optional<std::string> store_read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) return std::nullopt;
  return text;
}

}  // namespace

std::string Pairing::json(const Pairing& p) {
  return Json{Json::Object{{"relay", Json{p.relay}},
                           {"device_id", Json{p.device_id}},
                           {"refresh_token", Json{p.refresh_token}},
                           {"username", Json{p.username}}}}
      .write();
}

std::string host(std::string_view address) {
  const auto scheme = address.find("://");
  std::string_view rest = scheme == std::string_view::npos ? address : address.substr(scheme + 3);
  return std::string(rest.substr(0, rest.find('/')));
}

// Relays with the same host share an entry. A folder is added to the name, so stores of different
// folders keep separate entries.
std::string Store::account(std::string_view relay) const {
  std::string out = host(relay);
  if (folder) out += " in " + *folder;
  return out;
}

std::optional<Pairing> Store::load(std::string_view relay) const {
  const secrets::Handle keys = secrets::installed();
  if (!keys) return std::nullopt;
  const auto text = keys->read(secrets::kService, account(relay));
  if (!text || !*text) return std::nullopt;
  const auto json = Json::parse(**text);
  if (!json) return std::nullopt;
  Pairing p{json->text("relay"), json->text("device_id"), json->text("refresh_token"), json->text("username")};
  // The entry is found by host, so the full relay address is compared here. A pairing kept for
  // another scheme or path on the same host counts as none.
  if (p.device_id.empty() || p.refresh_token.empty() || p.relay != relay) return std::nullopt;
  return p;
}

std::expected<void, std::string> Store::save(const Pairing& pairing) const {
  const secrets::Handle keys = secrets::installed();
  if (!keys) return std::unexpected(std::string("there is no keyring on this computer"));
  return keys->set(secrets::kService, account(pairing.relay), Pairing::json(pairing));
}

void Store::forget(std::string_view relay) const {
  if (const secrets::Handle keys = secrets::installed()) (void)keys->erase(secrets::kService, account(relay));
}

// Lines without "=" and unknown keys are skipped, and a later line overrides an earlier one with
// the same key.
Kept Kept::parse(std::string_view text) {
  Kept kept;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const auto eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view key = base::trim(line.substr(0, eq));
    const std::string_view value = base::trim(line.substr(eq + 1));
    if (key == "relay") {
      // An empty value leaves the default relay in place; kept_text writes one for the built-in
      // relay.
      if (!value.empty()) kept.relay = std::string(value);
    } else if (key == "web") {
      // A value other than "off" turns web access on, and an unknown value for shares falls back
      // to 0.
      kept.web_off = value == "off";
    } else if (key == "shares") {
      kept.shares = value == "front" ? 1 : value == "all" ? 2 : 0;
    }
  }
  return kept;
}

Kept Kept::load() {
  const auto folder = engine::files::app_dir();
  if (!folder) return {};
  const auto text = store_read_text(std::filesystem::path(*folder) / kKeptFile);
  if (!text) return {};
  return parse(*text);
}

std::string kept_text(std::string_view relay, bool web_off, std::uint8_t shares) {
  std::string out = "relay=";
  if (relay != kBuiltInRelay) out += relay;
  out += "\nweb=";
  out += web_off ? "off" : "on";
  out += "\nshares=";
  out += shares == 0 ? "agent" : shares == 1 ? "front" : "all";
  out += "\n";
  return out;
}

// When the second value is false, the bytes past the failure are still zero and the result must
// not be used as random data.
std::pair<std::vector<std::uint8_t>, bool> random(std::size_t n) {
  std::vector<std::uint8_t> bytes(n, 0);
  std::size_t got = 0;
  while (got < n) {
    // The call may deliver fewer bytes than asked, so each round asks for the rest. An interrupted
    // call is tried again, and other failures end the loop.
    const ssize_t r = ::getrandom(bytes.data() + got, n - got, 0);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    got += static_cast<std::size_t>(r);
  }
  return {std::move(bytes), got == n};
}

// An explicit choice wins, then the override folder, then the keyring.
Store MacSide::store() const {
  if (store_choice) return *store_choice;
  if (const auto folder = engine::files::override_app_dir()) return Store::of_folder(*folder);
  return Store::keyring();
}

void MacSide::load_pairing() {
  const auto pairing = store().load(relay);
  // Both fields are reset when there is no pairing, so none of an earlier relay's values stay
  // behind.
  username = pairing ? pairing->username : std::string();
  device_id = pairing ? std::optional<std::string>(pairing->device_id) : std::nullopt;
}

std::expected<void, std::string> MacSide::keep(std::uint8_t shares) const {
  const auto folder = engine::files::app_dir();
  if (!folder) return std::unexpected(std::string("there is no application folder"));
  std::error_code ec;
  // The error is ignored here, since a missing folder makes the open below fail and that is
  // reported.
  std::filesystem::create_directories(*folder, ec);
  const auto path = std::filesystem::path(*folder) / kKeptFile;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return std::unexpected("can't write " + path.string());
  out << kept_text(relay, web_off, shares);
  // Closing flushes the buffer, so a failed write, such as on a full disk, shows up in the check
  // that follows.
  out.close();
  if (!out) return std::unexpected("can't write " + path.string());
  return {};
}

}  // namespace tarnel_fe::bridge::mac
