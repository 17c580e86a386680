// Sketch relations and dimensions: the 37 constraint kinds, their references and display names.
#pragma once

#include <concepts>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace ombric_sketch::model {

// Which side of a round a distance is measured to: the near edge (Min) or the far edge (Max).
enum class ArcCondition : std::uint8_t { Min, Max };

// Dimensions are the kinds tagged 3 to 16 and carry a `value` (mm, or signed radians for Angle).
struct Constraint {
  // Ids are bare 64-bit numbers, so the compiler can't tell a point id from an entity id or catch
  // two swapped ones. The defaulted comparison goes member by member in order: Coincident{1, 2}
  // and Coincident{2, 1} are not equal, though they name the same pair.
  struct Coincident {
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    friend bool operator==(const Coincident&, const Coincident&) = default;
  };
  struct Horizontal {
    std::uint64_t line = 0;
    friend bool operator==(const Horizontal&, const Horizontal&) = default;
  };
  struct Vertical {
    std::uint64_t line = 0;
    friend bool operator==(const Vertical&, const Vertical&) = default;
  };
  struct Distance {
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    // Compared exactly by the defaulted equality, with no tolerance: 10.0 and 10.0000001 make two
    // different constraints, and a NaN makes a constraint unequal even to its own copy.
    double value = 0.0;
    friend bool operator==(const Distance&, const Distance&) = default;
  };
  struct HorizontalDistance {
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    double value = 0.0;
    friend bool operator==(const HorizontalDistance&, const HorizontalDistance&) = default;
  };
  struct VerticalDistance {
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    double value = 0.0;
    friend bool operator==(const VerticalDistance&, const VerticalDistance&) = default;
  };
  struct LineDistance {
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    double value = 0.0;
    friend bool operator==(const LineDistance&, const LineDistance&) = default;
  };
  struct PointLineDistance {
    std::uint64_t point = 0;
    std::uint64_t line = 0;
    double value = 0.0;
    friend bool operator==(const PointLineDistance&, const PointLineDistance&) = default;
  };
  struct PointRoundDistance {
    std::uint64_t point = 0;
    std::uint64_t round = 0;
    double value = 0.0;
    // Holds an ArcCondition, not a yes/no flag. Brace initialisation with only the two ids and the
    // value leaves it at Min, the near edge.
    ArcCondition far = ArcCondition::Min;
    friend bool operator==(const PointRoundDistance&, const PointRoundDistance&) = default;
  };
  struct LineRoundDistance {
    std::uint64_t line = 0;
    std::uint64_t round = 0;
    double value = 0.0;
    ArcCondition far = ArcCondition::Min;
    friend bool operator==(const LineRoundDistance&, const LineRoundDistance&) = default;
  };
  struct RoundRoundDistance {
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    double value = 0.0;
    // Belongs to `a`, as far_b belongs to `b`. Code that swaps the two ids must swap these as
    // well, or each round is measured to the other one's edge.
    ArcCondition far_a = ArcCondition::Min;
    ArcCondition far_b = ArcCondition::Min;
    friend bool operator==(const RoundRoundDistance&, const RoundRoundDistance&) = default;
  };
  // The value comes first here, unlike in the other dimensions: Offset{5.0, {{1, 2}, {3, 4}}} is
  // one constraint whose single 5.0 covers both pairs.
  struct Offset {
    double value = 0.0;
    // The only member among the kinds that owns heap memory, so copying an Offset can allocate and
    // throw while moving one hands the buffer over. Equality depends on the order of the pairs and
    // on the order inside each pair.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> pairs;
    friend bool operator==(const Offset&, const Offset&) = default;
  };
  struct Length {
    std::uint64_t line = 0;
    double value = 0.0;
    friend bool operator==(const Length&, const Length&) = default;
  };
  struct Radius {
    std::uint64_t entity = 0;
    double value = 0.0;
    friend bool operator==(const Radius&, const Radius&) = default;
  };
  struct Diameter {
    std::uint64_t round = 0;
    double value = 0.0;
    friend bool operator==(const Diameter&, const Diameter&) = default;
  };
  struct ArcLength {
    std::uint64_t arc = 0;
    double value = 0.0;
    friend bool operator==(const ArcLength&, const ArcLength&) = default;
  };
  struct Angle {
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    // Stored in radians, while with_value takes degrees: a right angle is held as about 1.5708 but
    // is set with 90.0. Passing the result of value() straight to with_value would turn it into
    // 1.5708 degrees.
    double value = 0.0;
    friend bool operator==(const Angle&, const Angle&) = default;
  };
  // Relations resume here at tag 17, right after the last dimension.
  struct Parallel {
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    friend bool operator==(const Parallel&, const Parallel&) = default;
  };
  struct Perpendicular {
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    friend bool operator==(const Perpendicular&, const Perpendicular&) = default;
  };
  struct Equal {
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    friend bool operator==(const Equal&, const Equal&) = default;
  };
  struct Tangent {
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    friend bool operator==(const Tangent&, const Tangent&) = default;
  };
  struct InternalTangent {
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    friend bool operator==(const InternalTangent&, const InternalTangent&) = default;
  };
  struct EqualCurvature {
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    friend bool operator==(const EqualCurvature&, const EqualCurvature&) = default;
  };
  struct HorizontalPoints {
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    friend bool operator==(const HorizontalPoints&, const HorizontalPoints&) = default;
  };
  struct VerticalPoints {
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    friend bool operator==(const VerticalPoints&, const VerticalPoints&) = default;
  };
  struct Collinear {
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    friend bool operator==(const Collinear&, const Collinear&) = default;
  };
  struct Coradial {
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    friend bool operator==(const Coradial&, const Coradial&) = default;
  };
  struct Concentric {
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    friend bool operator==(const Concentric&, const Concentric&) = default;
  };
  // Carries numbers yet is no dimension: its tag is 28, so is_dimension() is false and the
  // coordinates are read through as<Fixed>().
  struct Fixed {
    std::uint64_t point = 0;
    double x = 0.0;
    double y = 0.0;
    friend bool operator==(const Fixed&, const Fixed&) = default;
  };
  struct OnLine {
    std::uint64_t point = 0;
    std::uint64_t line = 0;
    friend bool operator==(const OnLine&, const OnLine&) = default;
  };
  struct OnCircle {
    std::uint64_t point = 0;
    std::uint64_t curve = 0;
    friend bool operator==(const OnCircle&, const OnCircle&) = default;
  };
  struct OnSpline {
    std::uint64_t point = 0;
    std::uint64_t spline = 0;
    friend bool operator==(const OnSpline&, const OnSpline&) = default;
  };
  struct Midpoint {
    std::uint64_t point = 0;
    std::uint64_t line = 0;
    friend bool operator==(const Midpoint&, const Midpoint&) = default;
  };
  struct Symmetric {
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    std::uint64_t line = 0;
    friend bool operator==(const Symmetric&, const Symmetric&) = default;
  };
  // Has the same fields as Symmetric, and only the type tells them apart (tag 34 against 33). They
  // must stay two structs, because std::get_if does not compile for a type listed twice in the
  // variant.
  struct Translated {
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    std::uint64_t line = 0;
    friend bool operator==(const Translated&, const Translated&) = default;
  };
  struct Rotated {
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    std::uint64_t center = 0;
    // Not a dimension's `value`: tag 35 lies outside 3 to 16, so code that handles dimensions by
    // is_dimension() passes this angle by.
    double angle = 0.0;
    friend bool operator==(const Rotated&, const Rotated&) = default;
  };
  struct Rigid {
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    std::uint64_t c = 0;
    double x = 0.0;
    double y = 0.0;
    friend bool operator==(const Rigid&, const Rigid&) = default;
  };

  // The variant index is the kind's one-byte tag.
  using Kind = std::variant<Coincident,
                            Horizontal,
                            Vertical,
                            Distance,
                            HorizontalDistance,
                            VerticalDistance,
                            LineDistance,
                            PointLineDistance,
                            PointRoundDistance,
                            LineRoundDistance,
                            RoundRoundDistance,
                            Offset,
                            Length,
                            Radius,
                            Diameter,
                            ArcLength,
                            Angle,
                            Parallel,
                            Perpendicular,
                            Equal,
                            Tangent,
                            InternalTangent,
                            EqualCurvature,
                            HorizontalPoints,
                            VerticalPoints,
                            Collinear,
                            Coradial,
                            Concentric,
                            Fixed,
                            OnLine,
                            OnCircle,
                            OnSpline,
                            Midpoint,
                            Symmetric,
                            Translated,
                            Rotated,
                            Rigid>;
  // Public and assignable, so a constraint can change its kind in place; a pointer taken earlier
  // from as() must not be used after that.
  Kind kind;

  // Converts implicitly, so a function taking a Constraint accepts Constraint::Horizontal{7}
  // directly. The first condition leaves copies and moves of a Constraint to the constructors
  // below; the second makes unsuitable types drop out of overload resolution. There is no default
  // constructor, so a Constraint must be given a kind when it is made.
  template <class K>
    requires(!std::same_as<std::remove_cvref_t<K>, Constraint> && std::is_constructible_v<Kind, K &&>)
  Constraint(K&& k) : kind(std::forward<K>(k)) {}  // NOLINT: a constraint is one of its kinds

  // Copied, compared and destroyed in the library: every includer would emit the kinds' tables again.
  Constraint(const Constraint&);
  // Must be declared, since the user-declared copy constructor suppresses the implicit move. With
  // noexcept, a growing std::vector moves its constraints instead of copying each Offset's pairs.
  Constraint(Constraint&&) noexcept;
  Constraint& operator=(const Constraint&);
  Constraint& operator=(Constraint&&) noexcept;
  ~Constraint();
  friend bool operator==(const Constraint&, const Constraint&);

  // Gives null when another kind is held, so one call both tests and reads: on a Length,
  // as<Length>() points at it and as<Radius>() is null. The pointer leads into this object and
  // lives no longer than it.
  template <class K>
  const K* as() const {
    return std::get_if<K>(&kind);
  }
  // Writing through this pointer changes the stored value directly, with no unit conversion, so an
  // Angle has to be written in radians.
  template <class K>
  K* as() {
    return std::get_if<K>(&kind);
  }

  // The index follows the order of the list in Kind: Coincident is 0, Angle 16, Rigid 36.
  // Inserting or moving a kind shifts every later tag and can break the 3 to 16 range tested
  // below. A new kind added at the end keeps the existing tags but does not count as a dimension.
  std::uint8_t tag() const { return static_cast<std::uint8_t>(kind.index()); }
  // Distance (tag 3) to Angle (tag 16).
  bool is_dimension() const { return tag() >= 3 && tag() <= 16; }
  // Returns a new vector on each call; a loop over many constraints can reuse one buffer through
  // point_refs_into.
  std::vector<std::uint64_t> point_refs() const;
  std::vector<std::uint64_t> entity_refs() const;
  // The same lists written over `out`, which allocates only when it has to grow.
  void point_refs_into(std::vector<std::uint64_t>& out) const;
  // Earlier contents of `out` are replaced, so a caller collecting references from several
  // constraints must save each result before the next call.
  void entity_refs_into(std::vector<std::uint64_t>& out) const;
  // Replaces every point and entity reference by what the functions answer for it.
  void map_refs(const std::function<std::uint64_t(std::uint64_t)>& point,
                const std::function<std::uint64_t(std::uint64_t)>& entity);
  std::string_view name() const;
  // A dimension's stored value (mm, or radians for an angle); nothing for relations.
  std::optional<double> value() const;
  // A copy of a dimension with a new value in display units (mm or degrees), or nothing.
  std::optional<Constraint> with_value(double value) const;
};

}  // namespace ombric_sketch::model
