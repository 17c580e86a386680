#include "ombric_bridge/doc.hpp"

#include <limits>
#include <string_view>

#include "base/utf8.hpp"
#include "ombric_bridge/json.hpp"

namespace ombric_bridge::doc {

using json::Json;

wire::Bytes tagged(std::uint8_t kind, std::span<const std::uint8_t> bytes) {
  wire::Bytes out;
  out.reserve(bytes.size() + 1);
  out.push_back(kind);
  out.insert(out.end(), bytes.begin(), bytes.end());
  return out;
}

wire::Bytes Meta::encode(const Meta& meta) {
  Json::Array slots;
  slots.reserve(meta.slots.size());
  for (const auto& [peer, slot] : meta.slots)
    slots.push_back(Json{Json::Array{Json{json::Int{peer}}, Json{json::Int{slot}}}});
  const Json v{Json::Object{
      {"title", Json{meta.title}},
      {"kind", Json{meta.kind}},
      {"shared", Json{meta.shared}},
      {"slots", Json{std::move(slots)}},
      {"doc", Json{meta.doc.value_or("")}},
      {"base", Json{json::Int{meta.doc ? meta.base : 0}}},
  }};
  std::string text;
  v.write_into(text);
  wire::Bytes out;
  out.reserve(text.size() + 1);
  out.push_back(KIND_META);
  out.insert(out.end(), text.begin(), text.end());
  return out;
}

std::optional<Meta> Meta::decode(std::span<const std::uint8_t> bytes) {
  if (bytes.empty() || bytes[0] != KIND_META) return std::nullopt;
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()) + 1, bytes.size() - 1);
  if (base::utf8_error(text)) return std::nullopt;
  auto v = Json::parse(text);
  if (!v) return std::nullopt;
  Meta m;
  if (!v->as_object()) return m;
  m.title = v->text("title");
  m.kind = v->text("kind");
  const Json* shared = v->get("shared");
  m.shared = shared && std::holds_alternative<bool>(shared->v) && std::get<bool>(shared->v);
  if (std::string d = v->text("doc"); !d.empty()) m.doc = std::move(d);
  m.base = v->num("base");
  const Json* slots = v->get("slots");
  if (const Json::Array* list = slots ? slots->as_array() : nullptr) {
    for (const Json& item : *list) {
      const Json::Array* pair = item.as_array();
      std::uint32_t peer = 0;
      std::uint64_t slot = 0;
      if (pair && pair->size() >= 2 && json::fits_u32((*pair)[0], peer) && json::fits_u64((*pair)[1], slot) &&
          slot <= std::numeric_limits<std::uint8_t>::max())
        m.slots.emplace_back(peer, static_cast<std::uint8_t>(slot));
    }
  }
  return m;
}

}  // namespace ombric_bridge::doc
