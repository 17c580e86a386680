// Generic numeric slots of feature kinds: reading them all, writing one by name, resetting them to the
// schema's defaults; and the folding of older extrude and revolve forms into the current ones.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>

#include "base/numtext.hpp"
#include "feature/descriptor.hpp"
#include "ombric_part/feature/kind.hpp"
#include "ombric_part/part/bindings.hpp"
#include "ombric_part/schema.hpp"
#include "ombric_sketch/model.hpp"
#include "ombric_expr/quantity.hpp"

namespace ombric_part::feature {

namespace {

using ombric_expr::quantity::DEGREES_PER_RADIAN;

// Reads and writes a feature kind's numbers by name, whatever the kind's type. A shared descriptor
// walk hands each slot to a visitor: one visitor copies values out, the other keeps the address of
// the named slot so that it can be written. Sketches bypass the walk, because their slots are
// dimension constraints named "d" plus the constraint's id. The folding code rewrites older
// extrude and revolve kinds as the current ones, and a reverse step recovers the two older extrude
// forms that still apply.
struct SlotReader : descriptor::Ignore {
  std::vector<Field>& out;
  explicit SlotReader(std::vector<Field>& out_) : out(out_) {}
  void number(std::string_view name, Unit unit, const double& v) { out.push_back({std::string(name), v, unit}); }
  void count(std::string_view name, const std::uint64_t& v) {
    // Counts above 2^53 may be rounded here, since a double cannot hold each of them exactly.
    out.push_back({std::string(name), static_cast<double>(v), Unit::Count});
  }
};

// Finds the first slot of the name.
struct SlotFinder : descriptor::Ignore {
  std::string_view name;
  // Both pointers lead into the kind being walked, so they hold only while that kind keeps its
  // current alternative.
  double* real_slot = nullptr;
  std::uint64_t* count_slot = nullptr;
  explicit SlotFinder(std::string_view name_) : name(name_) {}
  // Tested before each assignment, so at most one of the two pointers is ever set; set_field
  // relies on that to choose between the count and the real branch.
  bool found() const { return real_slot != nullptr || count_slot != nullptr; }
  void number(std::string_view n, Unit, double& v) {
    if (!found() && n == name) real_slot = &v;
  }
  void count(std::string_view n, std::uint64_t& v) {
    if (!found() && n == name) count_slot = &v;
  }
};

// 2^64: the first real a 64-bit count cannot hold.
constexpr double COUNT_LIMIT = 18446744073709551616.0;

// The value of a dimension constraint, or nothing for a relation.
std::optional<double> dimension_value(const ombric_sketch::model::Constraint& c) {
  return std::visit(
      [](const auto& k) -> std::optional<double> {
        // Having a member called value is what makes a constraint a dimension. The test runs at
        // compile time for each alternative, so a new one joins in by having that member.
        if constexpr (requires { k.value; })
          return k.value;
        else
          return std::nullopt;
      },
      c.kind);
}

// An empty result means success and a text is the reason for refusal. A malformed name, an unknown
// id and a plain relation all get the same reason.
std::optional<std::string> set_dimension(ombric_sketch::model::Sketch& sketch, std::string_view name, double value) {
  const std::string not_dimension = std::string(name) + " is not a sketch dimension";
  const auto id = part::dimension_slot_id(name);
  if (!id) return not_dimension;
  // Driven dimensions get their own message, so they are tested before the constraint is fetched.
  // fields() leaves them out as well.
  if (sketch.driven.contains(*id))
    return std::string(name) + " is a driven (reference) dimension, which a parameter cannot set";
  auto* c = sketch.constraints.get_mut(*id);
  if (c == nullptr) return not_dimension;
  // The changed constraint is made as a separate value and stored only once that has worked, so a
  // refused value leaves the old constraint in place.
  auto copy = c->with_value(value);
  if (!copy) return not_dimension;
  *c = std::move(*copy);
  return std::nullopt;
}

}  // namespace

std::vector<Field> FeatureKind::fields() const {
  std::vector<Field> out;
  // A sketch kind emptied by a move has no model to read, so it falls through to the descriptor
  // walk instead of being dereferenced.
  if (const auto* sk = as<Sketch>(); sk != nullptr && sk->sketch) {
    for (const auto& [id, c] : sk->sketch->constraints) {
      if (sk->sketch->driven.contains(id)) continue;
      const auto v = dimension_value(c);
      if (!v) continue;
      // Angles are held in radians and listed as positive degrees: a stored -π/2 comes out as 90,
      // and its sign is not kept in the list. Other dimensions are listed unchanged as lengths.
      if (c.as<ombric_sketch::model::Constraint::Angle>() != nullptr)
        out.push_back({"d" + std::to_string(id), std::fabs(*v) * DEGREES_PER_RADIAN, Unit::Degrees});
      else
        out.push_back({"d" + std::to_string(id), *v, Unit::Length});
    }
    return out;
  }
  SlotReader reader{out};
  // Reading takes addresses only; nothing is written through them.
  descriptor::describe(const_cast<Kind&>(value), reader);
  return out;
}

std::optional<std::string> FeatureKind::set_field(std::string_view name, double v) {
  if (auto* sk = as<Sketch>(); sk != nullptr && sk->sketch) return set_dimension(*sk->sketch, name, v);
  SlotFinder finder{name};
  descriptor::describe(value, finder);
  if (!finder.found()) return "this feature has no value " + std::string(name) + " to bind";
  // A count takes whole values only: 3.0 is stored as 3, while 2.5 and -1 are refused. The upper
  // limit is exclusive because converting 2^64 itself to the 64-bit type would be undefined.
  if (finder.count_slot != nullptr) {
    // Also refuses NaN, infinities and reals past the 64-bit range.
    if (!(v >= 0.0 && v < COUNT_LIMIT && std::trunc(v) == v))
      return std::string(name) + " must be a whole number, not " + base::display(v);
    *finder.count_slot = static_cast<std::uint64_t>(v);
  } else {
    // A value the design text could not hold.
    if (!std::isfinite(v)) return std::string(name) + " must be a number, not " + base::display(v);
    *finder.real_slot = v;
  }
  return std::nullopt;
}

void FeatureKind::default_numbers(std::span<const schema::NumberField> numbers, std::span<const Field> keep) {
  // The present names are gathered once, before the loop starts writing, so one write cannot
  // change which later rows apply.
  const auto present = fields();
  for (const auto& row : numbers) {
    const auto named = [&](const Field& f) { return f.name == row.name; };
    // A row is skipped when this kind does not have the number or when keep lists it. Only the
    // names in keep matter; its values are not read.
    if (std::ranges::none_of(present, named) || std::ranges::any_of(keep, named)) continue;
    (void)set_field(row.name, row.default_);
  }
}

// Returns a new kind and leaves this one unchanged. Each branch copies what the older form stored,
// and what it lacked stays at the current form's default.
FeatureKind FeatureKind::canonical() const {
  return std::visit(
      [&](const auto& k) -> FeatureKind {
        using T = std::remove_cvref_t<decltype(k)>;
        if constexpr (std::is_same_v<T, Extrude>) {
          ExtrudeEnds e;
          e.sketch = k.sketch;
          e.regions = k.regions;
          e.mode = k.mode;
          e.forward = Extent::Blind{k.distance};
          return e;
        } else if constexpr (std::is_same_v<T, TwistExtrude>) {
          ExtrudeEnds e;
          e.sketch = k.sketch;
          // The single region becomes a list of one, which is the length special() requires to
          // turn a twist back.
          e.regions = {k.region};
          e.mode = k.mode;
          e.forward = Extent::Blind{k.distance};
          e.twist = k.twist;
          return e;
        } else if constexpr (std::is_same_v<T, ThinExtrude>) {
          ExtrudeEnds e;
          e.sketch = k.sketch;
          e.regions = k.regions;
          e.mode = k.mode;
          e.forward = k.forward;
          e.backward = k.backward;
          e.symmetric = k.symmetric;
          e.reverse = k.reverse;
          e.taper = k.taper;
          e.thin = ThinWall{k.thickness, k.side};
          return e;
        } else if constexpr (std::is_same_v<T, ExtrudeUpTo>) {
          ExtrudeEnds e;
          e.sketch = k.sketch;
          e.regions = k.regions;
          e.mode = k.mode;
          e.forward = Extent::UpToFace{k.target};
          return e;
        } else if constexpr (std::is_same_v<T, Revolve>) {
          RevolveEnds r;
          r.sketch = k.sketch;
          r.region = k.region;
          r.mode = k.mode;
          r.axis = k.axis;
          // The angle is made non-negative by turning the axis round, which sweeps the same way:
          // -1.5 about direction (0, 1) becomes 1.5 about (0, -1).
          r.angle = std::fabs(k.angle);
          if (k.angle < 0.0) r.axis.dir = Vec2{-k.axis.dir.x, -k.axis.dir.y};
          return r;
        } else {
          return *this;
        }
      },
      value);
}

std::optional<FeatureKind> FeatureKind::special() const {
  const auto* e = as<ExtrudeEnds>();
  // The older forms built below have no place for any of these settings, so a kind that uses one
  // has no special form.
  if (e == nullptr || e->backward || e->symmetric || e->taper || e->thin || e->start_offset) return std::nullopt;
  if (e->twist) {
    const auto* blind = std::get_if<Extent::Blind>(&e->forward.kind);
    if (blind == nullptr || e->regions.size() != 1) return std::nullopt;
    // The reverse flag is folded into the sign: distance 5 with reverse set becomes -5.
    // canonical() then gives a blind extent of -5, not the flag again.
    return TwistExtrude{e->sketch, e->regions[0], e->reverse ? -blind->distance : blind->distance, *e->twist, e->mode};
  }
  const auto* face = std::get_if<Extent::UpToFace>(&e->forward.kind);
  // An up-to-face form has no distance whose sign could carry the direction, so a reversed one is
  // left as it is.
  if (face == nullptr || e->reverse) return std::nullopt;
  return ExtrudeUpTo{e->sketch, e->regions, face->face, e->mode};
}

}  // namespace ombric_part::feature
