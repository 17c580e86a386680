// Dimension names: the name rule, the roles and default names of dimensions, renaming, and the check
// of stored names.
#include "ombric_sketch/dimension_names.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <set>
#include <unordered_set>

#include "base/ascii.hpp"
#include "base/try.hpp"
#include "ombric_sketch/model.hpp"

namespace ombric_sketch::dimension_names {

namespace {

constexpr std::array<std::string_view, 7> UNIT_WORDS = {"m", "mm", "cm", "in", "ft", "deg", "rad"};


}  // namespace

std::string fold_case(std::string_view name) {
  std::string folded(name);
  for (char& c : folded)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return folded;
}

std::expected<void, std::string> check_name(std::string_view name) {
  bool ok = !name.empty() && name.size() <= MAX_NAME_LENGTH && (base::is_ascii_letter(name[0]) || name[0] == '_');
  for (std::size_t i = 1; ok && i < name.size(); ++i) ok = base::is_word_char(name[i]);
  if (!ok)
    return std::unexpected(fmt::format(
        "\"{}\" isn't a name: start with a letter, then letters, digits or _ (at most {})", name, MAX_NAME_LENGTH));
  const std::string folded = fold_case(name);
  for (const std::string_view unit : UNIT_WORDS)
    if (folded == unit) return std::unexpected(fmt::format("\"{}\" is a unit", name));
  return {};
}

std::string_view base_word(Role role) {
  constexpr std::array<std::string_view, 9> WORDS = {"Width",  "Height", "Thickness", "Gap",     "Diameter",
                                                     "Radius", "Angle",  "Length",    "Distance"};
  return WORDS[static_cast<std::size_t>(role)];
}

}  // namespace ombric_sketch::dimension_names

namespace ombric_sketch::model {

namespace {

// The sketch's table of the same name hides the namespace inside its members.
namespace names = ombric_sketch::dimension_names;

bool is_dimension(const Constraint* c) { return c != nullptr && c->is_dimension(); }

// Whether the dimension's role depends on the sketch's shape.
bool reads_profile(const Constraint& c) {
  return c.as<Constraint::HorizontalDistance>() != nullptr || c.as<Constraint::VerticalDistance>() != nullptr ||
         c.as<Constraint::Length>() != nullptr || c.as<Constraint::LineDistance>() != nullptr;
}

// Whether a span matches the box's width (or height) within the tolerance.
bool spans(const names::Profile& shape, double extent, bool across) {
  if (!shape.bounds) return false;
  const profile::Box& box = *shape.bounds;
  const double size = across ? box.max.x - box.min.x : box.max.y - box.min.y;
  return std::fabs(extent - size) <= names::ROLE_TOLERANCE;
}

// The wire's box grown by the tolerance; the crossing count finds no point outside it.
profile::Box grown_box(const profile::ClosedWire& wire) {
  profile::Box box = profile::Box::empty();
  for (const profile::ProfileEdge& edge : wire.edges) {
    const profile::Box b = edge.curve.bounds();
    box.min = {std::min(box.min.x, b.min.x), std::min(box.min.y, b.min.y)};
    box.max = {std::max(box.max.x, b.max.x), std::max(box.max.y, b.max.y)};
  }
  const Vec2 grow{names::ROLE_TOLERANCE, names::ROLE_TOLERANCE};
  return {box.min - grow, box.max + grow};
}

bool in_box(const profile::Box& box, Vec2 p) {
  return p.x >= box.min.x && p.x <= box.max.x && p.y >= box.min.y && p.y <= box.max.y;
}

// Thickness when the point lies in some region's material (inside its outer wire, in none of its holes).
names::Role wall_or_gap(const names::Profile& shape, Vec2 point) {
  const std::vector<profile::Region>& regions = *shape.regions;
  const bool boxed = shape.wire_boxes.size() == regions.size();
  for (std::size_t r = 0; r < regions.size(); ++r) {
    const profile::Region& region = regions[r];
    const std::vector<profile::Box>* boxes =
        boxed && shape.wire_boxes[r].size() == region.holes.size() + 1 ? &shape.wire_boxes[r] : nullptr;
    // Wire k: the outer one at 0, then the holes.
    const auto inside = [&](std::size_t k) {
      const profile::ClosedWire& wire = k == 0 ? region.outer : region.holes[k - 1];
      return (boxes == nullptr || in_box((*boxes)[k], point)) &&
             profile::contains(point, wire.edges, names::ROLE_TOLERANCE);
    };
    if (!inside(0)) continue;
    bool in_hole = false;
    for (std::size_t k = 1; k <= region.holes.size() && !in_hole; ++k) in_hole = inside(k);
    if (!in_hole) return names::Role::Thickness;
  }
  return names::Role::Gap;
}

// The role of a line distance between lines p and q: the test point lies halfway between them, in the
// middle of the stretch where they face each other along p.
names::Role line_gap_role(const names::Profile& shape, std::pair<Vec2, Vec2> p, std::pair<Vec2, Vec2> q) {
  if (shape.regions->empty()) return names::Role::Gap;
  const auto [p0, p1] = p;
  const auto [q0, q1] = q;
  const double length = p0.distance(p1);
  const Vec2 u = (p1 - p0) / length;
  const double s0 = (q0 - p0).dot(u), s1 = (q1 - p0).dot(u);
  const double m = (std::max(0.0, std::min(s0, s1)) + std::min(length, std::max(s0, s1))) / 2.0;
  const Vec2 on_p = p0 + u * m, on_q = q0 + u * (m - s0);
  return wall_or_gap(shape, (on_p + on_q) / 2.0);
}

// Default names of the dimensions without a stored name, ascending, up to and including id `last`:
// each takes the first candidate of its role that no stored name or earlier default holds, letter case
// aside. Width to Angle try the bare word, then Width2, Width3 ...; Length and Distance count from 1.
std::vector<std::pair<std::uint64_t, std::string>> default_names(const Sketch& s, std::uint64_t last) {
  std::unordered_set<std::string> taken;
  for (const std::string& name : s.dimension_names.values) taken.insert(names::fold_case(name));
  // Candidates below these numbers are taken already; the set only grows.
  std::array<std::uint64_t, 9> next;
  next.fill(1);
  std::optional<names::Profile> shape;
  const names::Profile no_shape;
  std::vector<std::pair<std::uint64_t, std::string>> out;
  for (std::size_t i = 0; i < s.constraints.size() && s.constraints.ids[i] <= last; ++i) {
    const std::uint64_t id = s.constraints.ids[i];
    const Constraint& c = s.constraints.values[i];
    if (!c.is_dimension() || s.dimension_names.contains(id)) continue;
    if (!shape && reads_profile(c)) shape = s.profile();
    const names::Role role = s.role(c, shape ? *shape : no_shape);
    const std::string_view word = names::base_word(role);
    const bool numbered = role == names::Role::Length || role == names::Role::Distance;
    for (std::uint64_t& k = next[static_cast<std::size_t>(role)];; ++k) {
      std::string name = !numbered && k == 1 ? std::string(word) : fmt::format("{}{}", word, k);
      if (taken.insert(names::fold_case(name)).second) {
        ++k;
        out.emplace_back(id, std::move(name));
        break;
      }
    }
  }
  return out;
}

}  // namespace

names::Profile Sketch::profile() const {
  names::Profile shape;
  profile::Box box = profile::Box::empty();
  bool any = false;
  for (const std::uint64_t id : entities.ids) {
    if (construction.contains(id)) continue;
    const auto c = curve(id);
    if (!c) continue;
    const profile::Box b = c->bounds();
    // fmin and fmax keep the other value when one is NaN.
    box.min = {std::fmin(box.min.x, b.min.x), std::fmin(box.min.y, b.min.y)};
    box.max = {std::fmax(box.max.x, b.max.x), std::fmax(box.max.y, b.max.y)};
    any = true;
  }
  if (any) shape.bounds = box;
  if (auto found = regions(false, names::ROLE_TOLERANCE)) {
    for (const profile::Region& region : found->regions) {
      std::vector<profile::Box>& boxes = shape.wire_boxes.emplace_back();
      boxes.reserve(region.holes.size() + 1);
      boxes.push_back(grown_box(region.outer));
      for (const profile::ClosedWire& hole : region.holes) boxes.push_back(grown_box(hole));
    }
    shape.regions = std::move(found->regions);
  }
  return shape;
}

names::Role Sketch::role(const Constraint& constraint, const names::Profile& shape) const {
  using C = Constraint;
  using names::Role;
  if (constraint.as<C::Radius>() != nullptr) return Role::Radius;
  if (constraint.as<C::Diameter>() != nullptr) return Role::Diameter;
  if (constraint.as<C::ArcLength>() != nullptr) return Role::Length;
  if (constraint.as<C::Angle>() != nullptr) return Role::Angle;
  if (const auto* k = constraint.as<C::HorizontalDistance>()) {
    const auto a = point(k->a), b = point(k->b);
    return a && b && spans(shape, std::fabs(a->x - b->x), true) ? Role::Width : Role::Distance;
  }
  if (const auto* k = constraint.as<C::VerticalDistance>()) {
    const auto a = point(k->a), b = point(k->b);
    return a && b && spans(shape, std::fabs(a->y - b->y), false) ? Role::Height : Role::Distance;
  }
  if (const auto* k = constraint.as<C::Length>()) {
    const auto l = line(k->line);
    if (!l) return Role::Length;
    const double dx = std::fabs(l->second.x - l->first.x), dy = std::fabs(l->second.y - l->first.y);
    if (dx >= dy) return spans(shape, dx, true) ? Role::Width : Role::Length;
    return spans(shape, dy, false) ? Role::Height : Role::Length;
  }
  if (const auto* k = constraint.as<C::LineDistance>()) {
    const auto p = line(k->a), q = line(k->b);
    if (!p || !q || !shape.regions) return Role::Distance;
    return line_gap_role(shape, *p, *q);
  }
  return Role::Distance;
}

idmap::IdMap<std::string> Sketch::named_dimensions() const {
  auto defaults = default_names(*this, std::numeric_limits<std::uint64_t>::max());
  // Merge the two ascending lists; their ids never meet.
  idmap::IdMap<std::string> named;
  named.ids.reserve(dimension_names.size() + defaults.size());
  named.values.reserve(dimension_names.size() + defaults.size());
  std::size_t i = 0, j = 0;
  while (i < dimension_names.size() || j < defaults.size()) {
    if (j == defaults.size() || (i < dimension_names.size() && dimension_names.ids[i] < defaults[j].first)) {
      named.ids.push_back(dimension_names.ids[i]);
      named.values.push_back(dimension_names.values[i++]);
    } else {
      named.ids.push_back(defaults[j].first);
      named.values.push_back(std::move(defaults[j++].second));
    }
  }
  return named;
}

std::optional<std::string> Sketch::default_dimension_name(std::uint64_t id) const {
  if (!is_dimension(constraints.get(id))) return std::nullopt;
  if (const std::string* stored = dimension_names.get(id)) return *stored;
  // Later dimensions never change the default of this one.
  auto defaults = default_names(*this, id);
  return std::move(defaults.back().second);
}

std::vector<std::uint64_t> Sketch::name_dimensions(std::span<const std::uint64_t> ids) {
  std::vector<std::uint64_t> wanted;
  for (const std::uint64_t id : ids)
    if (is_dimension(constraints.get(id)) && !dimension_names.contains(id)) wanted.push_back(id);
  std::sort(wanted.begin(), wanted.end());
  wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
  if (wanted.empty()) return wanted;
  auto defaults = default_names(*this, wanted.back());
  for (auto& [id, name] : defaults)
    if (std::binary_search(wanted.begin(), wanted.end(), id)) dimension_names.insert(id, std::move(name));
  return wanted;
}

std::expected<void, std::string> Sketch::set_dimension_name(std::uint64_t id, std::string name) {
  if (!is_dimension(constraints.get(id))) return std::unexpected(fmt::format("Constraint {} is not a dimension", id));
  BASE_TRY(names::check_name(name));
  const std::string folded = names::fold_case(name);
  for (const auto& [other, stored] : dimension_names)
    if (other != id && names::fold_case(stored) == folded)
      return std::unexpected(fmt::format("Another dimension is called {}", stored));
  dimension_names.insert(id, std::move(name));
  return {};
}

std::expected<void, std::string> Sketch::validate_dimension_names() const {
  std::set<std::string> seen;
  for (const auto& [id, name] : dimension_names) {
    if (!is_dimension(constraints.get(id))) return std::unexpected("A dimension name references a missing dimension");
    BASE_TRY(names::check_name(name));
    if (!seen.insert(names::fold_case(name)).second)
      return std::unexpected(fmt::format("Two dimensions are called {}", name));
  }
  return {};
}

}  // namespace ombric_sketch::model
