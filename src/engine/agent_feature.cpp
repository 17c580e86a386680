// The agent's "feature.sketch3d": points read from x,y,z words, joined by lines in order.
#include "tarnel_fe/engine/agent_feature.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

#include "ombric_sketch/sketch3d/model.hpp"
#include "tarnel_fe/engine/generic.hpp"

namespace tarnel_fe::engine::agent_feature {

namespace {

using ombric_part::part::Part;
namespace s3 = ombric_sketch::sketch3d::model;

std::optional<std::string_view> arg(const agent::Invocation& line, std::string_view key) {
  for (const auto& [k, v] : line.args)
    if (k == key) return std::string_view(v);
  return std::nullopt;
}

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// A finite decimal number and nothing around it.
std::optional<double> finite(std::string_view text) {
  text = trimmed(text);
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  double value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value, std::chars_format::general);
  if (ec != std::errc{} || ptr != end || !std::isfinite(value)) return std::nullopt;
  return value;
}

// Words separated by white space, each "x,y,z" of three finite numbers.
std::expected<std::vector<s3::Vec3>, std::string> points(std::string_view text) {
  std::vector<s3::Vec3> out;
  std::size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && blank(text[at])) ++at;
    std::size_t end = at;
    while (end < text.size() && !blank(text[end])) ++end;
    if (end == at) break;
    const std::string_view word = text.substr(at, end - at);
    at = end;
    std::optional<double> xyz[3];
    std::size_t from = 0;
    bool three = true;
    for (int i = 0; i < 3; ++i) {
      const std::size_t comma = i < 2 ? word.find(',', from) : std::string_view::npos;
      if (i < 2 && comma == std::string_view::npos) {
        three = false;
        break;
      }
      xyz[i] = finite(word.substr(from, comma == std::string_view::npos ? word.npos : comma - from));
      from = comma + 1;
    }
    if (!three || !xyz[0] || !xyz[1] || !xyz[2])
      return std::unexpected(std::string(word) + " is not x,y,z (plain numbers, the design's length unit: 10,5,0)");
    out.push_back({*xyz[0], *xyz[1], *xyz[2]});
  }
  return out;
}

agent::Outcome sketch3d(Part& part, const agent::Invocation& line) {
  const auto given = arg(line, "points");
  if (!given) return std::unexpected("feature.sketch3d needs points=x,y,z x,y,z ...");
  const auto read = points(*given);
  if (!read) return std::unexpected(read.error());
  if (read->size() < 2) return std::unexpected("feature.sketch3d needs two points or more");
  s3::Sketch3 sketch;
  std::vector<std::uint64_t> ids;
  ids.reserve(read->size());
  for (const auto& p : *read) ids.push_back(sketch.add_point(p));
  const auto join = [&](std::uint64_t a, std::uint64_t b) -> std::expected<void, std::string> {
    const auto made = sketch.add_entity(s3::Entity3::Line{a, b});
    if (!made) return std::unexpected(made.error());
    return {};
  };
  for (std::size_t i = 0; i + 1 < ids.size(); ++i)
    if (const auto made = join(ids[i], ids[i + 1]); !made) return std::unexpected(made.error());
  if (arg(line, "close") == std::optional<std::string_view>("true") && ids.size() >= 3)
    if (const auto made = join(ids.back(), ids.front()); !made) return std::unexpected(made.error());
  const auto named = arg(line, "name");
  std::string name = named ? std::string(*named) : generic::next_name(part, "sketch3d");
  const auto added = part.add_bound(name, ombric_part::feature::FeatureKind::sketch3d(std::move(sketch)), {});
  if (!added) return std::unexpected(added.error());
  return agent::Done{*added, std::move(name)};
}

}  // namespace

void up_to_date(Part& part) {
  const std::size_t count = part.state.features.size();
  const std::size_t in_force =
      part.state.rollback && *part.state.rollback < count ? static_cast<std::size_t>(*part.state.rollback) : count;
  const std::size_t current = std::min(part.results.size(), part.first_changed);
  if (current < in_force) part.rebuild();
}

agent::Outcome apply(Part& part, const agent::Invocation& line, const agent::Resolver& resolve) {
  (void)resolve;
  up_to_date(part);
  if (line.id == "feature.sketch3d") return sketch3d(part, line);
  // The schema feature calls of the table come with a later build.
  return std::unexpected("no verb " + line.id);
}

}  // namespace tarnel_fe::engine::agent_feature
