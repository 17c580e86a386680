// Mirror images of selected geometry about a line, tied to their sources, and the relations that make
// two lines or two rounds symmetric about a line.
#include <algorithm>

#include "base/try.hpp"
#include "ombric_sketch/model.hpp"
#include "ombric_sketch/pattern.hpp"

namespace ombric_sketch::model {

// All edits go to a copy of the sketch that replaces this one only after it validates, so a
// refused axis, an empty selection or a failed step leaves the sketch as it was. The second list
// returned holds the mapper's relations first, then one Equal for each mirrored circle.
std::expected<std::pair<std::vector<std::uint64_t>, std::vector<std::uint64_t>>, std::string> Sketch::mirror(
    std::span<const std::uint64_t> selected, std::uint64_t axis) {
  BASE_TRY(reject_text(selected, "mirror"));
  auto mapper = pattern::PointMapper::mirror(*this, axis);
  if (!mapper) return std::unexpected("Mirror needs a line as its axis");
  std::vector<std::uint64_t> sources;
  sources.reserve(selected.size());
  for (const std::uint64_t id : selected)
    if (id != axis) sources.push_back(id);
  if (sources.empty()) return std::unexpected("Select geometry to mirror");

  Sketch copy = *this;
  BASE_ASSIGN_OR_RETURN(pattern::Copies copies, copy.copy_entities(sources, *mapper));
  std::vector<std::uint64_t> relations = std::move(mapper->relations);
  // The point relations hold every mirrored curve's shape but a circle's size.
  for (const auto& [source, image] : copies.circles) {
    // A circle stores its radius as a number that no relation between points can reach, so Equal
    // ties the image's size to the source's.
    BASE_ASSIGN_OR_RETURN(const std::uint64_t equal, copy.add_constraint(Constraint::Equal{source, image}));
    relations.push_back(equal);
  }
  BASE_TRY(copy.validate());
  *this = std::move(copy);
  return std::pair{std::move(copies.entities), std::move(relations)};
}

// Adds nothing to the sketch; the caller gets the relations to add. Two lines give two Symmetric
// relations, one for each pair of ends, while circles and arcs, in any mix, give one between the
// centres plus an Equal for the size.
std::expected<std::vector<Constraint>, std::string> Sketch::symmetric_entities(std::uint64_t a, std::uint64_t b,
                                                                               std::uint64_t axis) const {
  const auto ends = line(axis);
  if (!ends) return std::unexpected("Symmetry needs a line as its axis");
  if (a == b || a == axis || b == axis) return std::unexpected("Select two entities and a distinct axis line");
  const Entity* ea = entities.get(a);
  const Entity* eb = entities.get(b);
  const auto* la = ea != nullptr ? ea->as<Entity::Line>() : nullptr;
  const auto* lb = eb != nullptr ? eb->as<Entity::Line>() : nullptr;
  if (la != nullptr && lb != nullptr) {
    const auto pa = line(a), pb = line(b);
    if (!pa || !pb) return std::unexpected("Symmetry needs two lines or two circles/arcs");
    const Vec2 origin = ends->first, d = ends->second - ends->first;
    const Vec2 u = d / d.length();
    // Reflection keeps the part of v along the axis and negates the rest. With the x axis and p =
    // (3, 2), v.dot(u) is 3, so the image is (6, 0) - (3, 2) = (3, -2).
    const auto image = [&](Vec2 p) {
      const Vec2 v = p - origin;
      return origin + u * (2.0 * v.dot(u)) - v;
    };
    const Vec2 m0 = image(pa->first), m1 = image(pa->second);
    const double straight = m0.distance(pb->first) + m1.distance(pb->second);
    const double crossed = m0.distance(pb->second) + m1.distance(pb->first);
    // Ends are paired by the smaller total distance, so the direction each line was drawn in
    // doesn't matter. About the x axis, a from (0, 1) to (4, 1) and b from (4, -1) to (0, -1) give
    // straight 8 and crossed 0, so a's start goes with b's end. A tie keeps start with start.
    const bool cross = crossed < straight;
    return std::vector<Constraint>{Constraint::Symmetric{la->start, cross ? lb->end : lb->start, axis},
                                   Constraint::Symmetric{la->end, cross ? lb->start : lb->end, axis}};
  }
  // An unknown id and a kind that is neither circle nor arc both give nothing, which leads to the
  // error at the end.
  const auto center = [&](const Entity* e) -> std::optional<std::uint64_t> {
    if (e == nullptr) return std::nullopt;
    if (const auto* c = e->as<Entity::Circle>()) return c->center;
    if (const auto* r = e->as<Entity::Arc>()) return r->center;
    return std::nullopt;
  };
  const auto ca = center(ea), cb = center(eb);
  if (ca && cb)
    return std::vector<Constraint>{Constraint::Symmetric{*ca, *cb, axis}, Constraint::Equal{a, b}};
  return std::unexpected("Symmetry needs two lines or two circles/arcs");
}

}  // namespace ombric_sketch::model
