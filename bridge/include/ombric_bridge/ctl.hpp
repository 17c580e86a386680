// Control messages on the "ctl" channel: the greeting, resumption of data channels and the peers present on
// the relay, with their JSON forms.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "ombric_bridge/json.hpp"

namespace ombric_bridge::ctl {

// One end present on the relay.
struct Peer {
  std::uint32_t peer = 0;
  std::string device_id;
  bool browser = false;
  std::string name;
  std::string user;
  std::uint64_t since = 0;
  std::string client_version;

  static json::Json json(const Peer& p);
  static std::optional<Peer> from_json(const json::Json& v);
  friend bool operator==(const Peer&, const Peer&) = default;
};

// (channel name, stamp) pairs.
using Progress = std::vector<std::pair<std::string, std::uint64_t>>;

struct Ctl {
  struct Hello {
    std::uint64_t protocol = 0;
    std::string client_version;
    std::string client_id;
    std::string name;
    friend bool operator==(const Hello&, const Hello&) = default;
  };
  struct Resume {
    Progress channels;  // last stamp received per channel
    friend bool operator==(const Resume&, const Resume&) = default;
  };
  struct ResumeAnswer {
    Progress ok;   // the relay's newest stamp
    Progress gap;  // the oldest stamp the relay still holds
    friend bool operator==(const ResumeAnswer&, const ResumeAnswer&) = default;
  };
  struct Presence {
    std::uint32_t you = 0;
    std::vector<Peer> peers;
    friend bool operator==(const Presence&, const Presence&) = default;
  };
  struct Joined {
    Peer peer;
    friend bool operator==(const Joined&, const Joined&) = default;
  };
  struct Left {
    std::uint32_t peer = 0;
    std::string device_id;
    friend bool operator==(const Left&, const Left&) = default;
  };
  std::variant<Hello, Resume, ResumeAnswer, Presence, Joined, Left> v;

  static json::Json json(const Ctl& message);
  // Nothing for well-formed JSON that is no control message this program knows.
  static std::expected<std::optional<Ctl>, std::string> decode(std::span<const std::uint8_t> bytes);
  static std::expected<std::optional<Ctl>, std::string> decode(std::string_view bytes);
  friend bool operator==(const Ctl&, const Ctl&) = default;
};

json::Json ats_json(const Progress& list, std::string_view number_key);
Progress ats(const json::Json& object, std::string_view list_key, std::string_view number_key);

}  // namespace ombric_bridge::ctl
