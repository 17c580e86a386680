// Per-kind reference lists, display names and value edits of sketch constraints.
#include "ombric_sketch/model/constraint.hpp"
#include "ombric_expr/quantity.hpp"

#include <cmath>
#include <concepts>

namespace ombric_sketch::model {

Constraint::Constraint(const Constraint&) = default;
Constraint::Constraint(Constraint&&) noexcept = default;
Constraint& Constraint::operator=(const Constraint&) = default;
Constraint& Constraint::operator=(Constraint&&) noexcept = default;
Constraint::~Constraint() = default;
bool operator==(const Constraint&, const Constraint&) = default;

namespace {

using C = Constraint;
using Ids = std::vector<std::uint64_t>;

// Dropping const lets one visitor serve both the const visits that list ids and the mutable visit
// in map_refs that rewrites them.
template <class K, class T>
constexpr bool is = std::same_as<std::remove_const_t<K>, T>;

// Calls `fn` on each point reference of a kind (const or not), in the order of the reference columns.
template <class Fn>
struct EachConstrainedPoint {
  Fn fn;
  // A kind that matches no branch compiles and reports no points. A new kind that refers to points
  // must be added here, or point_refs omits them and map_refs leaves the old ids in place.
  template <class K>
  void operator()(K& k) const {
    if constexpr (is<K, C::Coincident> || is<K, C::Distance> || is<K, C::HorizontalDistance> ||
                  is<K, C::VerticalDistance> || is<K, C::HorizontalPoints> || is<K, C::VerticalPoints> ||
                  is<K, C::Symmetric> || is<K, C::Translated>) {
      fn(k.a);
      fn(k.b);
    } else if constexpr (is<K, C::PointLineDistance> || is<K, C::PointRoundDistance> || is<K, C::Fixed> ||
                         is<K, C::OnLine> || is<K, C::OnCircle> || is<K, C::OnSpline> || is<K, C::Midpoint>) {
      fn(k.point);
    } else if constexpr (is<K, C::Rotated>) {
      fn(k.a);
      fn(k.b);
      fn(k.center);
    } else if constexpr (is<K, C::Rigid>) {
      fn(k.a);
      fn(k.b);
      fn(k.c);
    }
  }
};

// The same for entity references.
template <class Fn>
struct EachEntity {
  Fn fn;
  // As with points, an unmatched kind is passed over silently. Kinds such as Symmetric, OnLine and
  // Midpoint appear in both visitors, since they tie points to a line.
  template <class K>
  void operator()(K& k) const {
    if constexpr (is<K, C::Horizontal> || is<K, C::Vertical> || is<K, C::Length>) {
      fn(k.line);
    } else if constexpr (is<K, C::LineDistance> || is<K, C::RoundRoundDistance> || is<K, C::Angle> ||
                         is<K, C::Parallel> || is<K, C::Perpendicular> || is<K, C::Equal> || is<K, C::Tangent> ||
                         is<K, C::InternalTangent> || is<K, C::EqualCurvature> || is<K, C::Collinear> ||
                         is<K, C::Coradial> || is<K, C::Concentric>) {
      fn(k.a);
      fn(k.b);
    } else if constexpr (is<K, C::PointLineDistance> || is<K, C::OnLine> || is<K, C::Midpoint> ||
                         is<K, C::Symmetric> || is<K, C::Translated>) {
      fn(k.line);
    } else if constexpr (is<K, C::PointRoundDistance>) {
      fn(k.round);
    } else if constexpr (is<K, C::LineRoundDistance>) {
      fn(k.line);
      fn(k.round);
    } else if constexpr (is<K, C::Offset>) {
      // Pairs are flattened in order, so (3, 8), (4, 9) is listed as 3, 8, 4, 9. Taking them by
      // reference lets map_refs write the new ids into the pairs themselves.
      for (auto& pair : k.pairs) {
        fn(pair.first);
        fn(pair.second);
      }
    } else if constexpr (is<K, C::Radius>) {
      fn(k.entity);
    } else if constexpr (is<K, C::Diameter>) {
      fn(k.round);
    } else if constexpr (is<K, C::ArcLength>) {
      fn(k.arc);
    } else if constexpr (is<K, C::OnCircle>) {
      fn(k.curve);
    } else if constexpr (is<K, C::OnSpline>) {
      fn(k.spline);
    }
  }
};

// Lets the visitor be built straight from a lambda in braces, with Fn deduced from it.
template <class Fn>
EachConstrainedPoint(Fn) -> EachConstrainedPoint<Fn>;
template <class Fn>
EachEntity(Fn) -> EachEntity<Fn>;

// Indexed by the kind tag.
constexpr std::string_view NAMES[] = {
    "Coincident",          "Horizontal",          "Vertical",         "Distance",
    "Horizontal distance", "Vertical distance",   "Line distance",    "Point\u2013line distance",
    "Distance to an edge", "Distance to an edge", "Distance to an edge", "Offset",
    "Length",              "Radius",              "Diameter",         "Arc length",
    "Angle",               "Parallel",            "Perpendicular",    "Equal",
    "Tangent",             "Internal tangent",    "Equal curvature",  "Horizontal",
    "Vertical",            "Collinear",           "Coradial",         "Concentric",
    "Fixed",               "Point on line",       "Point on circle",  "Point on spline",
    "Midpoint",            "Symmetric",           "Translated",       "Rotated",
    "Block",
};
// This checks the number of names, not their order. A kind inserted in the middle of the variant
// with its name added at the end would pass and still shift the names between.
static_assert(std::size(NAMES) == std::variant_size_v<Constraint::Kind>);

// Tags of the dimensions whose value is a positive length (every dimension but the angle).
constexpr std::uint8_t FIRST_LENGTH_DIMENSION = 3;
// The range runs from Distance (3) to ArcLength (15) and stops just before Angle (16). It relies
// on the order of the variant, so adding or moving a kind before ArcLength means adjusting the
// bounds as well.
constexpr std::uint8_t LAST_LENGTH_DIMENSION = 15;

using ombric_expr::quantity::RADIANS_PER_DEGREE;

}  // namespace

std::vector<std::uint64_t> Constraint::point_refs() const {
  Ids ids;
  point_refs_into(ids);
  return ids;
}

std::vector<std::uint64_t> Constraint::entity_refs() const {
  Ids ids;
  entity_refs_into(ids);
  return ids;
}

// The old contents are cleared first, so one buffer can serve many constraints in a loop without a
// new allocation each time.
void Constraint::point_refs_into(std::vector<std::uint64_t>& out) const {
  out.clear();
  std::visit(EachConstrainedPoint{[&out](std::uint64_t id) { out.push_back(id); }}, kind);
}

void Constraint::entity_refs_into(std::vector<std::uint64_t>& out) const {
  out.clear();
  std::visit(EachEntity{[&out](std::uint64_t id) { out.push_back(id); }}, kind);
}

// Rewrites the ids in place, points first and then entities, and leaves values and other settings
// alone. The functions run once per reference, so an id used twice is mapped twice and should give
// the same answer both times. The stored id is passed on as it is, including 0 for the origin.
void Constraint::map_refs(const std::function<std::uint64_t(std::uint64_t)>& point,
                          const std::function<std::uint64_t(std::uint64_t)>& entity) {
  std::visit(EachConstrainedPoint{[&point](std::uint64_t& id) { id = point(id); }}, kind);
  std::visit(EachEntity{[&entity](std::uint64_t& id) { id = entity(id); }}, kind);
}

std::string_view Constraint::name() const { return NAMES[kind.index()]; }

// An angle comes back in radians, the unit with_value stores, although with_value takes degrees
// and measured_value returns them. Convert before passing this result to either side.
std::optional<double> Constraint::value() const {
  return std::visit(
      [](const auto& k) -> std::optional<double> {
        // The test is made for each kind at compile time, so a new kind with a value member is
        // picked up without a change here.
        if constexpr (requires { k.value; }) return k.value;
        return std::nullopt;
      },
      kind);
}

// Returns an edited copy and leaves this constraint as it is. Nothing comes back for a value that
// isn't finite, for a kind that isn't a dimension, or for a length that is zero or negative.
std::optional<Constraint> Constraint::with_value(double v) const {
  if (!std::isfinite(v)) return std::nullopt;
  if (const auto* angle = as<Angle>()) {
    Angle copy = *angle;
    // Degrees come in and radians are stored. If the stored angle is -30 degrees, typing 45 gives
    // -45 and typing -45 also gives -45; if it is +30, typing -45 does turn it negative.
    copy.value = v * RADIANS_PER_DEGREE;
    // Typing a magnitude keeps the angle's orientation.
    if (angle->value < 0.0 && !(v < 0.0)) copy.value = -copy.value;
    return Constraint(copy);
  }
  // Angles have returned by now, so they may be zero or negative while lengths may not.
  if (tag() < FIRST_LENGTH_DIMENSION || tag() > LAST_LENGTH_DIMENSION || !(v > 0.0)) return std::nullopt;
  Constraint copy = *this;
  std::visit(
      [v](auto& k) {
        // The visitor is compiled for every kind, including those without a value, so the check is
        // needed even though the tag test has already ruled them out at run time.
        if constexpr (requires { k.value; }) k.value = v;
      },
      copy.kind);
  return copy;
}

}  // namespace ombric_sketch::model
