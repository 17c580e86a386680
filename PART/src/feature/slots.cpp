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
#include "ombric_part/feature/kind.hpp"
#include "ombric_part/schema.hpp"
#include "ombric_sketch/model.hpp"
#include "ombric_expr/quantity.hpp"

namespace ombric_part::feature {

namespace {

using FK = FeatureKind;
constexpr Unit L = Unit::Length;
constexpr Unit A = Unit::Radians;
constexpr Unit R = Unit::Ratio;

using ombric_expr::quantity::DEGREES_PER_RADIAN;

template <class T, class K>
constexpr bool is_kind = std::is_same_v<std::remove_const_t<K>, T>;

}  // namespace

// The slots of an extrude's two ends and its taper, in this order.
template <class Sink, class E, class B, class T>
void ends_slots(E& forward, B& backward, T& taper, Sink& s) {
  if (auto* b = std::get_if<Extent::Blind>(&forward.kind))
    s.real("distance", L, b->distance);
  else if (auto* o = std::get_if<Extent::OffsetFrom>(&forward.kind))
    s.real("offset", L, o->offset);
  if (backward) {
    if (auto* b = std::get_if<Extent::Blind>(&backward->kind))
      s.real("distance2", L, b->distance);
    else if (auto* o = std::get_if<Extent::OffsetFrom>(&backward->kind))
      s.real("offset2", L, o->offset);
  }
  if (taper) s.real("draft_angle", A, taper->angle);
}

namespace {

template <class Sink, class P>
void pattern_slots(P& pattern, Sink& s) {
  if (auto* l = std::get_if<Pattern::Linear>(&pattern.kind)) {
    s.real("spacing", L, l->spacing);
    s.count("count", l->count);
  } else if (auto* c = std::get_if<Pattern::Circular>(&pattern.kind)) {
    s.real("angle", A, c->angle);
    s.count("count", c->count);
  }
}

template <class Sink, class H>
void hole_slots(H& spec, Sink& s) {
  s.real("diameter", L, spec.diameter);
  if (auto* b = std::get_if<cadkernel::ops::features::HoleDepth::Blind>(&spec.depth.kind)) s.real("depth", L, b->depth);
}

template <class Sink, class E>
void loft_end_slot(std::string_view name, E& end, Sink& s) {
  if (auto* n = std::get_if<LoftEnd::Normal>(&end.kind))
    s.real(name, R, n->weight);
  else if (auto* a = std::get_if<LoftEnd::Along>(&end.kind))
    s.real(name, R, a->weight);
}

// Calls the sink's `real(name, unit, value&)` and `count(name, value&)` for every present slot of a
// non-sketch kind, in slot order; the references are const when the kind is.
template <class Sink, class K>
void slots_of(K& k, Sink& s) {
  if constexpr (is_kind<FK::ExtrudeEnds, K>) {
    ends_slots(k.forward, k.backward, k.taper, s);
    if (k.thin) s.real("thickness", L, k.thin->thickness);
    if (k.twist) s.real("twist", A, *k.twist);
  } else if constexpr (is_kind<FK::ThinExtrude, K>) {
    ends_slots(k.forward, k.backward, k.taper, s);
    s.real("thickness", L, k.thickness);
  } else if constexpr (is_kind<FK::Extrude, K>) {
    s.real("distance", L, k.distance);
  } else if constexpr (is_kind<FK::TwistExtrude, K>) {
    s.real("distance", L, k.distance);
    s.real("twist", A, k.twist);
  } else if constexpr (is_kind<FK::RevolveEnds, K>) {
    s.real("angle", A, k.angle);
    if (k.angle2) s.real("angle2", A, *k.angle2);
    if (k.thin) s.real("thickness", L, k.thin->thickness);
  } else if constexpr (is_kind<FK::Revolve, K>) {
    s.real("angle", A, k.angle);
  } else if constexpr (is_kind<FK::CurvePattern, K>) {
    s.count("count", k.count);
  } else if constexpr (is_kind<FK::GridPattern, K>) {
    s.real("spacing", L, k.first.spacing);
    s.count("count", k.first.count);
    s.real("spacing2", L, k.second.spacing);
    s.count("count2", k.second.count);
  } else if constexpr (is_kind<FK::FillPattern, K>) {
    s.real("spacing", L, k.spacing);
    s.real("angle", A, k.angle);
    s.real("margin", L, k.margin);
  } else if constexpr (is_kind<FK::Pattern, K> || is_kind<FK::BodyPattern, K>) {
    pattern_slots(k.pattern, s);
  } else if constexpr (is_kind<FK::ModelledThread, K> || is_kind<FK::CosmeticThread, K>) {
    if (k.pitch) s.real("pitch", L, *k.pitch);
    if (k.length) s.real("length", L, *k.length);
  } else if constexpr (is_kind<FK::BaseFlange, K>) {
    s.real("thickness", L, k.thickness);
    s.real("bend_radius", L, k.bend_radius);
    s.real("k_factor", R, k.k_factor);
  } else if constexpr (is_kind<FK::EdgeFlange, K>) {
    s.real("angle", A, k.angle);
    s.real("length", L, k.length);
    s.real("inset", L, k.inset);
  } else if constexpr (is_kind<FK::SketchedBend, K>) {
    s.real("angle", A, k.angle);
  } else if constexpr (is_kind<FK::Hem, K>) {
    s.real("length", L, k.length);
    s.real("gap", L, k.gap);
  } else if constexpr (is_kind<FK::Jog, K>) {
    s.real("offset", L, k.offset);
    s.real("angle", A, k.angle);
  } else if constexpr (is_kind<FK::PrintSplit, K>) {
    s.real("pin_diameter", L, k.pin_diameter);
    s.real("pin_length", L, k.pin_length);
    s.real("clearance", L, k.clearance);
    s.count("cuts", k.cuts);
    s.real("pitch", L, k.pitch);
  } else if constexpr (is_kind<FK::Chamfer, K>) {
    s.real("distance", L, k.distance);
    if (auto* a = std::get_if<ChamferOther::Angle>(&k.other.kind))
      s.real("angle", A, a->angle);
    else if (auto* d = std::get_if<ChamferOther::Distance>(&k.other.kind))
      s.real("distance2", L, d->distance);
  } else if constexpr (is_kind<FK::VertexChamfer, K>) {
    s.real("distance", L, k.distance);
    if (k.others) {
      s.real("distance2", L, k.others->first);
      s.real("distance3", L, k.others->second);
    }
  } else if constexpr (is_kind<FK::Scale, K>) {
    s.real("factor", R, k.factor);
  } else if constexpr (is_kind<FK::MoveBody, K>) {
    if (auto* t = std::get_if<Motion::Translate>(&k.motion.kind))
      s.real("distance", L, t->distance);
    else if (auto* r = std::get_if<Motion::Rotate>(&k.motion.kind))
      s.real("angle", A, r->angle);
  } else if constexpr (is_kind<FK::Rib, K>) {
    s.real("thickness", L, k.thickness);
    s.real("draft", A, k.draft);
  } else if constexpr (is_kind<FK::Helix, K>) {
    s.real("radius", L, k.radius);
    s.real("pitch", L, k.pitch);
    s.real("turns", R, k.turns);
  } else if constexpr (is_kind<FK::ShellMulti, K> || is_kind<FK::Shell, K> || is_kind<FK::ThickenSheet, K>) {
    s.real("thickness", L, k.thickness);
  } else if constexpr (is_kind<FK::Offset, K> || is_kind<FK::SurfaceExtrude, K>) {
    s.real("distance", L, k.distance);
  } else if constexpr (is_kind<FK::Draft, K> || is_kind<FK::PartingDraft, K> || is_kind<FK::PlaneAngled, K> || is_kind<FK::Teardrop, K> ||
                       is_kind<FK::SurfaceRevolve, K>) {
    s.real("angle", A, k.angle);
  } else if constexpr (is_kind<FK::Datum, K>) {
    s.real("offset", L, k.offset);
  } else if constexpr (is_kind<FK::Indent, K>) {
    s.real("clearance", L, k.clearance);
  } else if constexpr (is_kind<FK::Blend, K>) {
    s.real("size", L, k.size);
  } else if constexpr (is_kind<FK::Dome, K>) {
    s.real("height", L, k.height);
  } else if constexpr (is_kind<FK::FaceFillet, K>) {
    s.real("radius", L, k.radius);
  } else if constexpr (is_kind<FK::VariableFillet, K>) {
    s.real("start", L, k.start);
    s.real("end", L, k.end);
  } else if constexpr (is_kind<FK::Hole, K>) {
    hole_slots(k.spec, s);
  } else if constexpr (is_kind<FK::SketchHole, K>) {
    hole_slots(k.spec, s);
    if (k.row) {
      s.count("count", k.row->count);
      s.real("spacing", L, k.row->spacing);
      s.real("angle", A, k.row->angle);
    }
    if (k.slot) {
      s.real("slot_length", L, k.slot->length);
      s.real("slot_angle", A, k.slot->angle);
    }
  } else if constexpr (is_kind<FK::Wrap, K>) {
    s.real("depth", L, k.depth);
  } else if constexpr (is_kind<FK::LoftGuided, K>) {
    loft_end_slot("start_weight", k.start, s);
    loft_end_slot("end_weight", k.end, s);
  }
}

struct Reader {
  std::vector<Field>& out;
  void real(std::string_view name, Unit unit, const double& v) { out.push_back({std::string(name), v, unit}); }
  void count(std::string_view name, const std::uint64_t& v) {
    out.push_back({std::string(name), static_cast<double>(v), Unit::Count});
  }
};

// Finds the first slot of the name.
struct Finder {
  std::string_view name;
  double* real_slot = nullptr;
  std::uint64_t* count_slot = nullptr;
  bool found() const { return real_slot != nullptr || count_slot != nullptr; }
  void real(std::string_view n, Unit, double& v) {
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
        if constexpr (requires { k.value; })
          return k.value;
        else
          return std::nullopt;
      },
      c.kind);
}

// The id of a "d<digits>" name ("+" allowed after the "d"), or nothing.
std::optional<std::uint64_t> dimension_id(std::string_view name) {
  if (name.empty() || name[0] != 'd') return std::nullopt;
  name.remove_prefix(1);
  if (!name.empty() && name[0] == '+') name.remove_prefix(1);
  if (name.empty()) return std::nullopt;
  std::uint64_t id = 0;
  for (const char c : name) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto d = static_cast<std::uint64_t>(c - '0');
    if (id > (UINT64_MAX - d) / 10) return std::nullopt;
    id = id * 10 + d;
  }
  return id;
}

std::optional<std::string> set_dimension(ombric_sketch::model::Sketch& sketch, std::string_view name, double value) {
  const std::string not_dimension = std::string(name) + " is not a sketch dimension";
  const auto id = dimension_id(name);
  if (!id) return not_dimension;
  if (sketch.driven.contains(*id))
    return std::string(name) + " is a driven (reference) dimension, which a parameter cannot set";
  auto* c = sketch.constraints.get_mut(*id);
  if (c == nullptr) return not_dimension;
  auto copy = c->with_value(value);
  if (!copy) return not_dimension;
  *c = std::move(*copy);
  return std::nullopt;
}

}  // namespace

std::vector<Field> FeatureKind::fields() const {
  std::vector<Field> out;
  if (const auto* sk = as<Sketch>(); sk != nullptr && sk->sketch) {
    for (const auto& [id, c] : sk->sketch->constraints) {
      if (sk->sketch->driven.contains(id)) continue;
      const auto v = dimension_value(c);
      if (!v) continue;
      if (c.as<ombric_sketch::model::Constraint::Angle>() != nullptr)
        out.push_back({"d" + std::to_string(id), std::fabs(*v) * DEGREES_PER_RADIAN, Unit::Degrees});
      else
        out.push_back({"d" + std::to_string(id), *v, Unit::Length});
    }
    return out;
  }
  Reader reader{out};
  std::visit([&](const auto& k) { slots_of(k, reader); }, value);
  return out;
}

std::optional<std::string> FeatureKind::set_field(std::string_view name, double v) {
  if (auto* sk = as<Sketch>(); sk != nullptr && sk->sketch) return set_dimension(*sk->sketch, name, v);
  Finder finder{name};
  std::visit([&](auto& k) { slots_of(k, finder); }, value);
  if (!finder.found()) return "this feature has no value " + std::string(name) + " to bind";
  if (finder.count_slot != nullptr) {
    // Also refuses NaN, infinities and reals past the 64-bit range.
    if (!(v >= 0.0 && v < COUNT_LIMIT && std::trunc(v) == v))
      return std::string(name) + " must be a whole number, not " + base::display(v);
    *finder.count_slot = static_cast<std::uint64_t>(v);
  } else {
    *finder.real_slot = v;
  }
  return std::nullopt;
}

void FeatureKind::default_numbers(std::span<const schema::NumberField> numbers, std::span<const Field> keep) {
  const auto present = fields();
  for (const auto& row : numbers) {
    const auto named = [&](const Field& f) { return f.name == row.name; };
    if (std::ranges::none_of(present, named) || std::ranges::any_of(keep, named)) continue;
    (void)set_field(row.name, row.default_);
  }
}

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
  if (e == nullptr || e->backward || e->symmetric || e->taper || e->thin || e->start_offset) return std::nullopt;
  if (e->twist) {
    const auto* blind = std::get_if<Extent::Blind>(&e->forward.kind);
    if (blind == nullptr || e->regions.size() != 1) return std::nullopt;
    return TwistExtrude{e->sketch, e->regions[0], e->reverse ? -blind->distance : blind->distance, *e->twist, e->mode};
  }
  const auto* face = std::get_if<Extent::UpToFace>(&e->forward.kind);
  if (face == nullptr || e->reverse) return std::nullopt;
  return ExtrudeUpTo{e->sketch, e->regions, face->face, e->mode};
}

}  // namespace ombric_part::feature
