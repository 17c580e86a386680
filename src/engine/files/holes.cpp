// Hole choices as text: the "hole.<id>" record value of a part and the lines of a "holes" file.
#include <algorithm>
#include <array>

#include "ombric_part/part.hpp"
#include "base/decimal.hpp"
#include "paths.hpp"
#include "tarnel_fe/engine/files.hpp"

namespace tarnel_fe::engine::files {

namespace {

constexpr std::array<std::string_view, 8> kHoleChoiceNames = {"standard", "type", "size", "fit",
                                                              "seat",     "tip",  "pitch", "teardrop"};

// "name=value" with one of the eight names and a plain decimal value; nothing otherwise.
std::optional<std::pair<std::string, std::uint64_t>> hole_token(std::string_view token) {
  const std::size_t eq = token.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  const std::string_view name = token.substr(0, eq);
  if (std::find(kHoleChoiceNames.begin(), kHoleChoiceNames.end(), name) == kHoleChoiceNames.end()) {
    return std::nullopt;
  }
  const auto value = base::parse_whole<std::uint64_t>(token.substr(eq + 1));
  if (!value) return std::nullopt;
  return std::pair{std::string(name), *value};
}

HoleChoices hole_tokens(std::span<const std::string_view> tokens) {
  HoleChoices choices;
  for (const auto token : tokens) {
    if (auto pair = hole_token(token)) choices.push_back(std::move(*pair));
  }
  return choices;
}

}  // namespace

std::string hole_value(const HoleChoices& choices) {
  std::string out;
  for (std::size_t i = 0; i < choices.size(); ++i) {
    const auto later = std::find_if(choices.begin() + static_cast<std::ptrdiff_t>(i) + 1, choices.end(),
                                    [&](const auto& pair) { return pair.first == choices[i].first; });
    if (later != choices.end()) continue;  // only the last pair of each name counts, in its place
    if (!out.empty()) out += ' ';
    out += choices[i].first + "=" + std::to_string(choices[i].second);
  }
  return out.empty() ? "defaults" : out;
}

HoleMap holes_of(std::string_view text) {
  HoleMap map;
  for (const auto line : record_lines(text)) {
    const auto fields = cut_at(line, '\t');
    const auto id = base::parse_whole<std::uint64_t>(fields[0]);
    if (!id) continue;
    map.insert_or_assign(*id, hole_tokens(std::span(fields).subspan(1)));
  }
  return map;
}

HoleMap holes_in(const ombric_part::part::Part& part) {
  HoleMap map;
  for (const auto& [key, value] : part.state.app_records) {
    if (key.size() <= 5 || !key.starts_with("hole.")) continue;
    const auto id = base::parse_whole<std::uint64_t>(std::string_view(key).substr(5));
    if (!id) continue;
    map.insert_or_assign(*id, hole_tokens(cut_at(*value, ' ')));
  }
  return map;
}

ombric_part::part::Part with_holes(ombric_part::part::Part part, const HoleMap& holes) {
  for (const auto& [id, choices] : holes) {
    const std::string key = "hole." + std::to_string(id);
    if (part.state.app_records.contains(key) || !part.state.find(id)) continue;
    // A value always passes the record rule; a refused store would only leave the record out.
    (void)part.set_app_record(key, hole_value(choices));
  }
  return part;
}

HoleMap read_holes(const Path& folder, const Path& design) {
  return holes_of(record_text(child(cache_of(folder, design), "holes")));
}

HoleMap legacy_holes(const Path& documents, std::string_view key) {
  if (!plain_name(key)) return {};
  return holes_of(record_text(child(child(child(documents, ".ombric"), key), "holes")));
}

}  // namespace tarnel_fe::engine::files
