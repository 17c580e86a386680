// Small helpers of the feature, parameter and sketch calls: a list of 3D points, horizontal and vertical
// relations on lines, the sketches in which a name is a dimension, and the ids each line drew.
#include <charconv>
#include <cmath>

#include "base/utf8.hpp"
#include "base/white_space.hpp"
#include "numbers.hpp"
#include "ombric_part/part.hpp"
#include "tarnel_fe/engine/agent_sketch.hpp"

namespace tarnel_fe::engine::agent_sketch {

namespace {

using ombric_sketch::model::Constraint;


}  // namespace

// Splits at runs of Unicode white space, so leading, trailing and doubled spaces give no empty
// pieces. The pieces are views into text and hold good only as long as its characters do.
std::vector<std::string_view> pieces(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t at = 0, start = 0;
  bool inside = false;
  while (at < text.size()) {
    const auto c = base::utf8_decode(text, at);
    // A byte that doesn't decode counts as one non-space character, so the walk moves on and the
    // byte stays in its piece for the caller to refuse.
    const std::size_t length = c ? c->length : 1;
    const bool space = c && base::is_white_space(c->cp);
    if (space && inside) {
      out.push_back(text.substr(start, at - start));
      inside = false;
    } else if (!space && !inside) {
      start = at;
      inside = true;
    }
    at += length;
  }
  if (inside) out.push_back(text.substr(start));
  return out;
}

// Takes one point per piece, so "0,0,0 10,0,5" gives two points, while "1,2" is refused for having
// two numbers. The first bad piece refuses the whole list; an empty text gives an empty list.
std::expected<std::vector<Xyz>, std::string> xyz_list(std::string_view text) {
  std::vector<Xyz> out;
  for (const auto piece : pieces(text)) {
    std::vector<double> numbers;
    bool good = true;
    std::size_t from = 0;
    while (good) {
      const std::size_t comma = piece.find(',', from);
      const auto n = detail::finite(piece.substr(from, comma == std::string_view::npos ? std::string_view::npos : comma - from));
      if (!n) good = false;
      else numbers.push_back(*n);
      if (comma == std::string_view::npos) break;
      from = comma + 1;
    }
    if (!good || numbers.size() != 3) return std::unexpected(quoted(piece) + " is not x,y,z");
    out.push_back({numbers[0], numbers[1], numbers[2]});
  }
  return out;
}

std::expected<std::vector<Constraint>, std::string> hv_relations(const Sketch& sketch,
                                                                std::span<const std::uint64_t> ids, bool horizontal,
                                                                std::string_view call) {
  std::vector<Constraint> out;
  out.reserve(ids.size());
  for (const auto id : ids) {
    // One id that isn't a line refuses the whole call, so the caller gets no partial set of
    // relations.
    if (!line_of(sketch, id)) return std::unexpected(std::string(call) + " takes lines or two points");
    if (horizontal) out.emplace_back(Constraint::Horizontal{id});
    else out.emplace_back(Constraint::Vertical{id});
  }
  return out;
}

std::vector<std::uint64_t> sketches_with_dimension(const ombric_part::part::Part& part, std::string_view name) {
  std::vector<std::uint64_t> out;
  for (const auto& feature : part.state.features) {
    if (feature.kind.as<ombric_part::feature::FeatureKind::Sketch>() == nullptr) continue;
    for (const auto& row : part.field_values(feature.id))
      if (row.field.name == name) {
        out.push_back(feature.id);
        // One match is enough: leaving the inner loop here keeps a sketch from being listed twice.
        break;
      }
  }
  return out;
}

// Id 0 stands for the origin, which has no stored point to look up. An id that isn't found also
// gives 0,0, so callers that must tell the two apart check first, as offset does.
ombric_sketch::model::Vec2 position(const Sketch& sketch, std::uint64_t id) {
  if (id == 0) return {0.0, 0.0};
  return sketch.point(id).value_or(ombric_sketch::model::Vec2{0.0, 0.0});
}

// Builds one entry per line, such as "$2=e5,e6,d9", from the ids that still exist in the sketch.
// Points are listed just for a line that drew no curves, and constraints just when they are
// dimensions. A line with nothing to list is left out.
std::vector<std::string> drawn_ids(std::span<const Drew> drawn, const Sketch& sketch) {
  std::vector<std::string> out;
  for (const auto& d : drawn) {
    std::string ids;
    const auto add = [&](char letter, std::uint64_t id) {
      if (!ids.empty()) ids += ",";
      ids += letter;
      ids += std::to_string(id);
    };
    for (const auto id : d.curves)
      if (sketch.entities.contains(id)) add('e', id);
    if (d.curves.empty())
      for (const auto id : d.points)
        if (sketch.points.contains(id)) add('p', id);
    for (const auto id : d.constraints)
      if (const auto* c = sketch.constraints.get(id); c != nullptr && c->is_dimension()) add('d', id);
    if (!ids.empty()) out.push_back("$" + std::to_string(d.line) + "=" + ids);
  }
  return out;
}

}  // namespace tarnel_fe::engine::agent_sketch
