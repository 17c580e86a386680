// The references and names of 3D sketch constraints, and the point lists of entities.
#include "sketch3d/refs.hpp"

#include <type_traits>

namespace ombric_sketch::sketch3d::model {

namespace {

// Kinds whose fields a and b are points rather than curves.
template <class K>
constexpr bool points_ab = std::is_same_v<K, Constraint3::Coincident> || std::is_same_v<K, Constraint3::Distance> ||
                           std::is_same_v<K, Constraint3::AxisDistance>;

// Indexed by the position of the kind in the constraint variant, so the order here must follow the
// order of its alternatives, and a new alternative needs its entry at the same place.
constexpr std::array<std::string_view, 22> CONSTRAINT3_NAMES = {
    "Coincident",   "Coincident", "Fix",      "Along",         "Tangent",  "Length",          "Angle",
    "Radius",       "Distance",   "Parallel", "Perpendicular", "Equal",    "Midpoint",        "Δ",
    "On Plane",     "On Plane",   "Parallel", "Perpendicular", "Distance", "Equal Curvature", "On Face",
    "Virtual Sharp"};

// This table and the next are indexed by the axis value, with X at 0.
constexpr std::array<std::string_view, 3> ALONG_NAMES = {"Along X", "Along Y", "Along Z"};
constexpr std::array<std::string_view, 3> DELTA_NAMES = {"ΔX", "ΔY", "ΔZ"};

}  // namespace

// The number after the braces is how many slots are filled; the zeros behind them are padding, not
// references to the origin.
Refs3 point_refs(const Constraint3& c) {
  return std::visit(
      [](const auto& k) -> Refs3 {
        using K = std::decay_t<decltype(k)>;
        // The choice is made on field names at compile time. A kind with a and b counts them as
        // points only if points_ab lists it; Sharp therefore gives its point here and its a and b
        // in entity_refs3.
        if constexpr (points_ab<K>)
          return {{k.a, k.b, 0}, 2};
        else if constexpr (requires { k.point; })
          return {{k.point, 0, 0}, 1};
        else
          return {};
      },
      c.kind);
}

// The first field name that matches decides. A new kind with fields a and b is read as relating
// two curves unless it is added to points_ab, and the removal cascades and the missing-reference
// check both depend on that.
Refs3 entity_refs3(const Constraint3& c) {
  return std::visit(
      [](const auto& k) -> Refs3 {
        using K = std::decay_t<decltype(k)>;
        if constexpr (requires { k.line; })
          return {{k.line, 0, 0}, 1};
        else if constexpr (requires { k.curve; })
          return {{k.curve, 0, 0}, 1};
        else if constexpr (requires { k.arc; })
          return {{k.arc, 0, 0}, 1};
        else if constexpr (!points_ab<K> && requires { k.a; })
          return {{k.a, k.b, 0}, 2};
        else
          return {};
      },
      c.kind);
}

// A plane and a face come back through the same result, so the caller must look the id up in both
// maps, as check_constraint3 does.
std::optional<std::uint64_t> plane_ref(const Constraint3& c) {
  return std::visit(
      [](const auto& k) -> std::optional<std::uint64_t> {
        if constexpr (requires { k.plane; })
          return k.plane;
        else if constexpr (requires { k.face; })
          return k.face;
        else
          return std::nullopt;
      },
      c.kind);
}

std::string_view constraint_name3(const Constraint3& c) {
  // An axis beyond Z keeps the kind's bare name.
  const auto axis = [](Axis3 a) { return static_cast<std::size_t>(a); };
  // Along with axis value 1 reads "Along Y"; AxisDistance with axis value 2 reads "ΔZ".
  if (const auto* a = std::get_if<Constraint3::Along>(&c.kind); a != nullptr && axis(a->axis) < 3)
    return ALONG_NAMES[axis(a->axis)];
  if (const auto* d = std::get_if<Constraint3::AxisDistance>(&c.kind); d != nullptr && axis(d->axis) < 3)
    return DELTA_NAMES[axis(d->axis)];
  return CONSTRAINT3_NAMES[c.kind.index()];
}

std::vector<std::uint64_t> Constraint3::entity_refs() const {
  const Refs3 r = entity_refs3(*this);
  return {r.begin(), r.end()};
}

// An arc's centre is not an end. A closed spline may return the same id twice.
std::pair<std::uint64_t, std::uint64_t> Entity3::ends() const {
  if (const auto* l = std::get_if<Line>(&kind)) return {l->start, l->end};
  if (const auto* a = std::get_if<Arc>(&kind)) return {a->start, a->end};
  const auto& points = std::get<Spline>(kind).points;
  // front() and back() need a nonempty list. The zeros returned instead are also the id of the
  // origin.
  if (points.empty()) return {0, 0};
  return {points.front(), points.back()};
}

// An arc lists its centre first, and a spline lists all its control points in order, not just its
// ends.
std::vector<std::uint64_t> Entity3::points() const {
  if (const auto* l = std::get_if<Line>(&kind)) return {l->start, l->end};
  if (const auto* a = std::get_if<Arc>(&kind)) return {a->centre, a->start, a->end};
  return std::get<Spline>(kind).points;
}

}  // namespace ombric_sketch::sketch3d::model
