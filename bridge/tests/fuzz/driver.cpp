#include "driver.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string_view>

#include "ombric_bridge/ctl.hpp"
#include "ombric_bridge/doc.hpp"
#include "ombric_bridge/json.hpp"
#include "ombric_bridge/term.hpp"
#include "ombric_bridge/wire.hpp"

namespace fuzz {

namespace {

using ombric_bridge::json::Json;

// Equal values, where an integral float written without its fraction may read back as an integer.
bool bridge_json_same(const Json& a, const Json& b) {
  const auto* ai = a.as_int();
  const auto* bi = b.as_int();
  const auto* af = std::get_if<double>(&a.v);
  const auto* bf = std::get_if<double>(&b.v);
  if (af && bi) return *af == static_cast<double>(*bi);
  if (ai && bf) return static_cast<double>(*ai) == *bf;
  // A float past the double range is an infinity, written as null.
  if (af && !std::isfinite(*af)) return std::holds_alternative<Json::Null>(b.v);
  if (af && bf) return *af == *bf || (*af != *af && *bf != *bf);
  if (a.v.index() != b.v.index()) return false;
  if (const auto* x = a.as_array()) {
    const auto& y = *b.as_array();
    if (x->size() != y.size()) return false;
    for (std::size_t i = 0; i < x->size(); ++i)
      if (!bridge_json_same((*x)[i], y[i])) return false;
    return true;
  }
  if (const auto* x = a.as_object()) {
    const auto& y = *b.as_object();
    if (x->size() != y.size()) return false;
    for (std::size_t i = 0; i < x->size(); ++i)
      if ((*x)[i].key != y[i].key || !bridge_json_same((*x)[i].value, y[i].value)) return false;
    return true;
  }
  return a == b;
}

}  // namespace

std::string bridge_json(std::span<const std::uint8_t> data) {
  // A buffer of exactly the text's size, so reading past it trips the address sanitizer.
  const auto buf = std::make_unique<char[]>(data.size());
  std::copy(data.begin(), data.end(), buf.get());
  const std::string_view text(buf.get(), data.size());
  // The same bytes as a frame, a control message and document metadata.
  using ombric_bridge::wire::Envelope;
  if (auto env = Envelope::decode(data);
      env && Envelope::encode(*env) != std::vector<std::uint8_t>(data.begin(), data.end()))
    return "a read frame encodes differently";
  if (auto m = ombric_bridge::ctl::Ctl::decode(text); m && *m) {
    auto again = ombric_bridge::ctl::Ctl::decode(ombric_bridge::ctl::Ctl::json(**m).write());
    if (!again || !*again || !(**again == **m)) return "a read control message does not read back";
  }
  if (auto meta = ombric_bridge::doc::Meta::decode(data)) {
    const auto once = ombric_bridge::doc::Meta::encode(*meta);
    const auto back = ombric_bridge::doc::Meta::decode(once);
    if (!back || ombric_bridge::doc::Meta::encode(*back) != once) return "read metadata does not read back";
  }
  // A terminal screen that applies reads back from its own image; keys read back from their own message.
  {
    namespace bt = ombric_bridge::term;
    bt::Screen kept;
    if (!bt::Screen::apply(kept, data)) {
      bt::Screen again;
      if (bt::Screen::apply(again, bt::Screen::encode(kept)) || !(again == kept))
        return "an applied screen does not read back";
    }
    const auto keys = bt::decode_keys(data);
    if (bt::decode_keys(bt::encode_keys(keys)) != keys) return "read keys do not read back";
  }
  auto v = Json::parse(text);
  if (!v) return v.error().empty() ? "an empty error" : "";
  const std::string once = v->write();
  auto again = Json::parse(once);
  if (!again) return "the written form of a read value is refused: " + again.error();
  if (!bridge_json_same(*v, *again)) return "the written form does not read back as the value: " + once;
  return "";
}

}  // namespace fuzz
