#include "ombric_bridge/ctl.hpp"

#include "base/utf8.hpp"

namespace ombric_bridge::ctl {

using json::Json;
using json::Member;

namespace {

Json ctl_str(std::string_view s) { return Json{std::string(s)}; }
Json ctl_int(std::uint64_t n) { return Json{static_cast<json::Int>(n)}; }

}  // namespace

Json Peer::json(const Peer& p) {
  return Json{Json::Object{{"peer", ctl_int(p.peer)},
                           {"device_id", ctl_str(p.device_id)},
                           {"kind", ctl_str(p.browser ? "browser" : "mac")},
                           {"name", ctl_str(p.name)},
                           {"user", ctl_str(p.user)},
                           {"since", ctl_int(p.since)},
                           {"client_version", ctl_str(p.client_version)}}};
}

std::optional<Peer> Peer::from_json(const Json& v) {
  if (!v.as_object()) return std::nullopt;
  const Json* kind = v.get("kind");
  const std::string* k = kind ? kind->as_str() : nullptr;
  if (!k || (*k != "mac" && *k != "browser")) return std::nullopt;
  Peer p;
  const Json* num = v.get("peer");
  if (!num || !json::fits_u32(*num, p.peer)) return std::nullopt;
  const Json* dev = v.get("device_id");
  if (!dev || !dev->as_str()) return std::nullopt;
  p.device_id = *dev->as_str();
  p.browser = *k == "browser";
  p.name = v.text("name");
  p.user = v.text("user");
  p.client_version = v.text("client_version");
  p.since = v.num("since");
  return p;
}

Json ats_json(const Progress& list, std::string_view number_key) {
  Json::Array out;
  out.reserve(list.size());
  for (const auto& [channel, n] : list)
    out.push_back(Json{Json::Object{{"channel", ctl_str(channel)}, {std::string(number_key), ctl_int(n)}}});
  return Json{std::move(out)};
}

Progress ats(const Json& object, std::string_view list_key, std::string_view number_key) {
  Progress out;
  const Json* list = object.get(list_key);
  const Json::Array* items = list ? list->as_array() : nullptr;
  if (!items) return out;
  for (const Json& item : *items) {
    const Json* ch = item.get("channel");
    const Json* n = item.get(number_key);
    std::uint64_t value = 0;
    if (ch && ch->as_str() && n && json::fits_u64(*n, value)) out.emplace_back(*ch->as_str(), value);
  }
  return out;
}

Json Ctl::json(const Ctl& message) {
  struct W {
    Json operator()(const Hello& h) const {
      return Json{Json::Object{{"type", ctl_str("hello")},
                               {"protocol", ctl_int(h.protocol)},
                               {"client_version", ctl_str(h.client_version)},
                               {"client_id", ctl_str(h.client_id)},
                               {"name", ctl_str(h.name)}}};
    }
    Json operator()(const Resume& r) const {
      return Json{Json::Object{{"type", ctl_str("resume")}, {"channels", ats_json(r.channels, "after")}}};
    }
    Json operator()(const ResumeAnswer& r) const {
      return Json{Json::Object{
          {"type", ctl_str("resume")}, {"ok", ats_json(r.ok, "head")}, {"gap", ats_json(r.gap, "oldest")}}};
    }
    Json operator()(const Presence& p) const {
      Json::Array peers;
      for (const Peer& peer : p.peers) peers.push_back(Peer::json(peer));
      return Json{
          Json::Object{{"type", ctl_str("presence")}, {"you", ctl_int(p.you)}, {"peers", Json{std::move(peers)}}}};
    }
    Json operator()(const Joined& j) const {
      return Json{Json::Object{{"type", ctl_str("joined")}, {"peer", Peer::json(j.peer)}}};
    }
    Json operator()(const Left& l) const {
      return Json{
          Json::Object{{"type", ctl_str("left")}, {"peer", ctl_int(l.peer)}, {"device_id", ctl_str(l.device_id)}}};
    }
  };
  return std::visit(W{}, message.v);
}

std::expected<std::optional<Ctl>, std::string> Ctl::decode(std::span<const std::uint8_t> bytes) {
  return decode(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::expected<std::optional<Ctl>, std::string> Ctl::decode(std::string_view bytes) {
  if (base::utf8_error(bytes)) return std::unexpected(std::string("a control message that isn't UTF-8"));
  auto parsed = Json::parse(bytes);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  const Json& v = *parsed;
  const Json* type_member = v.get("type");
  const std::string* type = type_member ? type_member->as_str() : nullptr;
  if (!type) return std::optional<Ctl>{};
  if (*type == "hello") {
    Hello h;
    h.protocol = v.num("protocol");
    h.client_version = v.text("client_version");
    h.client_id = v.text("client_id");
    h.name = v.text("name");
    return Ctl{h};
  }
  if (*type == "resume") {
    if (v.get("ok") || v.get("gap")) return Ctl{ResumeAnswer{ats(v, "ok", "head"), ats(v, "gap", "oldest")}};
    return Ctl{Resume{ats(v, "channels", "after")}};
  }
  if (*type == "presence") {
    Presence p;
    const Json* you = v.get("you");
    if (!you || !json::fits_u32(*you, p.you)) return std::unexpected(std::string("a presence message missing a field"));
    const Json* peers = v.get("peers");
    if (const Json::Array* list = peers ? peers->as_array() : nullptr)
      for (const Json& item : *list)
        if (auto peer = Peer::from_json(item)) p.peers.push_back(std::move(*peer));
    return Ctl{std::move(p)};
  }
  if (*type == "joined") {
    const Json* peer = v.get("peer");
    auto p = peer ? Peer::from_json(*peer) : std::nullopt;
    if (!p) return std::unexpected(std::string("a joined message missing a field"));
    return Ctl{Joined{std::move(*p)}};
  }
  if (*type == "left") {
    Left l;
    const Json* peer = v.get("peer");
    if (!peer || !json::fits_u32(*peer, l.peer)) return std::unexpected(std::string("a left message missing a field"));
    l.device_id = v.text("device_id");
    return Ctl{std::move(l)};
  }
  return std::optional<Ctl>{};
}

}  // namespace ombric_bridge::ctl
