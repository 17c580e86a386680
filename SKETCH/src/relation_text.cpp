// Relations and dimensions as sentences, curve labels and pick chips.
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "base/casemap.hpp"
#include "curve_names.hpp"
#include "ombric_expr/format.hpp"
#include "ombric_expr/quantity.hpp"
#include "ombric_sketch/editor/selection.hpp"
#include "ombric_sketch/ellipse.hpp"
#include "ombric_sketch/model.hpp"
#include "ombric_sketch/relation.hpp"
#include "ombric_sketch/value.hpp"

namespace ombric_sketch::model {

namespace {

using C = Constraint;
using relation::Naming;

// Symbol number by constraint tag; 18 marks every dimension.
constexpr std::array<std::uint8_t, 37> RELATION_SYMBOLS{0,  1,  2,  18, 18, 18, 18, 18, 18, 18, 18, 18, 18,
                                                        18, 18, 18, 18, 4,  5,  6,  7,  7,  8,  1,  2,  9,
                                                        10, 11, 3,  12, 12, 12, 13, 14, 15, 16, 17};

// The leading space lets relation_info append this directly to a finished sentence.
constexpr std::string_view EXTENSION_NOTE = " (on its extension)";

const char* edge_word(ArcCondition c) { return c == ArcCondition::Max ? "far" : "near"; }

// The sentence of one constraint with the given namers: `pt(id)` and `cv(id)` answer names.
template <class PointName, class CurveName>
std::string relation_sentence(const Sketch& sketch, const Constraint& constraint, double unit, PointName&& pt,
                              CurveName&& cv) {
  // The unit sets how many decimals a length shows; the stored value goes to the formatter
  // unscaled.
  const std::size_t places = static_cast<std::size_t>(value::decimals(unit));
  const auto len = [&](double v) { return ombric_expr::format::decimal(v, places, true); };
  // Angles are held in radians and shown in degrees with two decimals whatever the unit, so pi/6
  // is formatted from 30.
  const auto deg = [](double radians) {
    return ombric_expr::format::decimal(radians * ombric_expr::quantity::DEGREES_PER_RADIAN, 2, true);
  };
  // The branch is picked at compile time from the type held, and the final else asserts the one
  // type left. A new constraint kind without its own branch therefore stops the build instead of
  // getting a wrong sentence.
  return std::visit(
      [&](const auto& k) -> std::string {
        using K = std::decay_t<decltype(k)>;
        if constexpr (std::is_same_v<K, C::Coincident>) {
          return fmt::format("{} coincides with {}", pt(k.a), pt(k.b));
        } else if constexpr (std::is_same_v<K, C::Horizontal>) {
          return fmt::format("{} is horizontal", cv(k.line));
        } else if constexpr (std::is_same_v<K, C::Vertical>) {
          return fmt::format("{} is vertical", cv(k.line));
        } else if constexpr (std::is_same_v<K, C::Distance>) {
          return fmt::format("{} is {} from {}", pt(k.a), len(k.value), pt(k.b));
        } else if constexpr (std::is_same_v<K, C::HorizontalDistance>) {
          return fmt::format("{} is {} horizontally from {}", pt(k.a), len(k.value), pt(k.b));
        } else if constexpr (std::is_same_v<K, C::VerticalDistance>) {
          return fmt::format("{} is {} vertically from {}", pt(k.a), len(k.value), pt(k.b));
        } else if constexpr (std::is_same_v<K, C::LineDistance>) {
          return fmt::format("{} is parallel to {} at {}", cv(k.a), cv(k.b), len(k.value));
        } else if constexpr (std::is_same_v<K, C::PointLineDistance>) {
          return fmt::format("{} is {} from {}", pt(k.point), len(k.value), cv(k.line));
        } else if constexpr (std::is_same_v<K, C::PointRoundDistance>) {
          return fmt::format("{} is {} from the {} edge of {}", pt(k.point), len(k.value), edge_word(k.far),
                             cv(k.round));
        } else if constexpr (std::is_same_v<K, C::LineRoundDistance>) {
          return fmt::format("{} is {} from the {} edge of {}", cv(k.line), len(k.value), edge_word(k.far),
                             cv(k.round));
        } else if constexpr (std::is_same_v<K, C::RoundRoundDistance>) {
          return fmt::format("The {} edge of {} is {} from the {} edge of {}", edge_word(k.far_a), cv(k.a),
                             len(k.value), edge_word(k.far_b), cv(k.b));
        } else if constexpr (std::is_same_v<K, C::Offset>) {
          // This test must stay ahead of front(), which needs at least one pair.
          if (k.pairs.empty()) return fmt::format("Nothing is offset {}", len(k.value));
          const auto& [source, copy] = k.pairs.front();
          if (k.pairs.size() == 1) return fmt::format("{} is offset {} from {}", cv(copy), len(k.value), cv(source));
          // The first pair is named and the rest are counted: with three pairs the text names the
          // first copy "and 2 more".
          return fmt::format("{} and {} more are offset {} from {} and its chain", cv(copy), k.pairs.size() - 1,
                             len(k.value), cv(source));
        } else if constexpr (std::is_same_v<K, C::Length>) {
          return fmt::format("{} is {} long", cv(k.line), len(k.value));
        } else if constexpr (std::is_same_v<K, C::Radius>) {
          // The lookup may find nothing, and the null check then leaves the plain word "radius".
          // An ellipse gets "minor radius".
          const Entity* e = sketch.entities.get(k.entity);
          const bool ellipse = e != nullptr && sketch.ellipse_of(*e).has_value();
          return fmt::format("{} has {}radius {}", cv(k.entity), ellipse ? "minor " : "", len(k.value));
        } else if constexpr (std::is_same_v<K, C::Diameter>) {
          return fmt::format("{} has diameter {}", cv(k.round), len(k.value));
        } else if constexpr (std::is_same_v<K, C::ArcLength>) {
          return fmt::format("{} is {} long along its curve", cv(k.arc), len(k.value));
        } else if constexpr (std::is_same_v<K, C::Angle>) {
          // The sign is dropped, so -pi/6 and pi/6 both read as 30 degrees. The second curve is
          // the subject and the first is the reference.
          return fmt::format("{} is at {}\u00b0 to {}", cv(k.b), deg(std::abs(k.value)), cv(k.a));
        } else if constexpr (std::is_same_v<K, C::Parallel>) {
          return fmt::format("{} is parallel to {}", cv(k.a), cv(k.b));
        } else if constexpr (std::is_same_v<K, C::Perpendicular>) {
          return fmt::format("{} is perpendicular to {}", cv(k.a), cv(k.b));
        } else if constexpr (std::is_same_v<K, C::Equal>) {
          return fmt::format("{} equals {}", cv(k.a), cv(k.b));
        } else if constexpr (std::is_same_v<K, C::Tangent>) {
          return fmt::format("{} is tangent to {}", cv(k.a), cv(k.b));
        } else if constexpr (std::is_same_v<K, C::InternalTangent>) {
          return fmt::format("{} is tangent inside {}", cv(k.a), cv(k.b));
        } else if constexpr (std::is_same_v<K, C::EqualCurvature>) {
          return fmt::format("{} meets {} with equal curvature", cv(k.a), cv(k.b));
        } else if constexpr (std::is_same_v<K, C::HorizontalPoints>) {
          // The second point is the subject and the first the reference; the next three kinds
          // follow the same order.
          return fmt::format("{} is level with {}", pt(k.b), pt(k.a));
        } else if constexpr (std::is_same_v<K, C::VerticalPoints>) {
          return fmt::format("{} is directly above or below {}", pt(k.b), pt(k.a));
        } else if constexpr (std::is_same_v<K, C::Collinear>) {
          return fmt::format("{} is collinear with {}", cv(k.b), cv(k.a));
        } else if constexpr (std::is_same_v<K, C::Coradial>) {
          return fmt::format("{} is coradial with {}", cv(k.b), cv(k.a));
        } else if constexpr (std::is_same_v<K, C::Concentric>) {
          return fmt::format("{} is concentric with {}", cv(k.a), cv(k.b));
        } else if constexpr (std::is_same_v<K, C::Fixed>) {
          return fmt::format("{} is fixed", pt(k.point));
        } else if constexpr (std::is_same_v<K, C::OnLine>) {
          return fmt::format("{} lies on {}", pt(k.point), cv(k.line));
        } else if constexpr (std::is_same_v<K, C::OnCircle>) {
          return fmt::format("{} lies on {}", pt(k.point), cv(k.curve));
        } else if constexpr (std::is_same_v<K, C::OnSpline>) {
          return fmt::format("{} lies on {}", pt(k.point), cv(k.spline));
        } else if constexpr (std::is_same_v<K, C::Midpoint>) {
          return fmt::format("{} is the midpoint of {}", pt(k.point), cv(k.line));
        } else if constexpr (std::is_same_v<K, C::Symmetric>) {
          return fmt::format("{} and {} are symmetric about {}", pt(k.a), pt(k.b), cv(k.line));
        } else if constexpr (std::is_same_v<K, C::Translated>) {
          return fmt::format("{} is {} moved along {}", pt(k.b), pt(k.a), cv(k.line));
        } else if constexpr (std::is_same_v<K, C::Rotated>) {
          // Unlike in Angle, the sign is kept, so -pi/2 is formatted from -90.
          return fmt::format("{} is {} rotated {}\u00b0 about {}", pt(k.b), pt(k.a), deg(k.angle), pt(k.center));
        } else {
          static_assert(std::is_same_v<K, C::Rigid>);
          return fmt::format("{} is held in the block at {}", pt(k.a), pt(k.b));
        }
      },
      constraint.kind);
}

// Id 0 stands for the origin and gets no number. The lower case suits a name inside a sentence;
// relation_info capitalises its full sentence afterwards, and chip_label_in spells its own
// "Origin".
std::string short_point_name(std::uint64_t id) { return id == 0 ? "the origin" : fmt::format("Point {}", id); }

// Equal to `Sketch::participants` for every constraint of one sketch: the curves on each point are
// found once instead of once per constraint.
class ParticipantIndex {
 public:
  // Stores one (point, curve) pair per point of each entity. The loop relies on points_into
  // replacing the contents of `ps`; with leftovers, a curve would be listed on points of earlier
  // entities. The index is a snapshot, so the sketch must outlive it and not change while it is in
  // use.
  explicit ParticipantIndex(const Sketch& sketch) : sketch_(sketch) {
    std::vector<std::uint64_t> ps;
    for (const auto& [id, e] : sketch.entities) {
      e.points_into(ps);
      for (const std::uint64_t p : ps) on_point_.emplace_back(p, id);
    }
    // Sorting by point, then curve, puts the curves of one point side by side, which the binary
    // search in the call operator needs.
    std::ranges::sort(on_point_);
  }

  // Takes the points and curves a constraint names, adds the points of those curves, then adds the
  // curves that meet at the named points. It reuses `scratch_`, so two calls on one index must not
  // overlap.
  std::pair<std::vector<std::uint64_t>, std::vector<std::uint64_t>> operator()(const Constraint& constraint) {
    std::vector<std::uint64_t> points = constraint.point_refs();
    std::vector<std::uint64_t> curves = constraint.entity_refs();
    const std::size_t own = points.size();
    for (const std::uint64_t c : curves)
      if (const Entity* e = sketch_.entities.get(c)) {
        e->points_into(scratch_);
        points.insert(points.end(), scratch_.begin(), scratch_.end());
      }
    for (std::size_t k = 0; k < own; ++k) {
      const std::uint64_t p = points[k];
      // Zero is the smallest possible curve id, so the search lands on the first pair of this
      // point. With pairs (1, 5), (2, 5), (2, 6) and point 2, curves 5 and 6 are added.
      auto at = std::ranges::lower_bound(on_point_, std::pair<std::uint64_t, std::uint64_t>{p, 0});
      for (; at != on_point_.end() && at->first == p; ++at) curves.push_back(at->second);
    }
    // The steps above can add an id twice, for instance when a named curve is found again through
    // a named point. Sorting comes first because unique drops just neighbouring repeats.
    for (auto* list : {&points, &curves}) {
      std::ranges::sort(*list);
      list->erase(std::unique(list->begin(), list->end()), list->end());
    }
    return {std::move(points), std::move(curves)};
  }

 private:
  const Sketch& sketch_;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> on_point_;  // (point, curve), sorted
  std::vector<std::uint64_t> scratch_;
};

// `parts(constraint)` answers the participants.
template <class PointName, class CurveName, class Participants>
relation::RelationInfo relation_info(const Sketch& sketch, std::uint64_t id, const Constraint& constraint, double unit,
                                     PointName&& pt, CurveName&& cv, Participants&& parts) {
  relation::RelationInfo out;
  // Capitalised here because the sentence may open with whatever name the namer returns; the short
  // sentence is left as built.
  out.sentence = base::upper_first(relation_sentence(sketch, constraint, unit, pt, cv));
  out.short_sentence = relation_sentence(sketch, constraint, unit, short_point_name,
                                         [&](std::uint64_t c) { return sketch.entity_label(c); });
  auto [points, entities] = parts(constraint);
  out.points = std::move(points);
  out.entities = std::move(entities);
  // The flag and the note go together, and both texts get the note. describe() calls
  // relation_sentence directly, so its result carries neither.
  if (!sketch.beyond_extent(constraint).empty()) {
    out.on_extension = true;
    out.sentence += EXTENSION_NOTE;
    out.short_sentence += EXTENSION_NOTE;
  }
  // These are the ids the constraint itself names, points ahead of curves, whereas `points` and
  // `entities` hold the wider set from `parts`. One buffer serves both fills, so the second must
  // replace the first; leftover points would be tagged as entities.
  std::vector<std::uint64_t> refs;
  constraint.point_refs_into(refs);
  for (const std::uint64_t p : refs) out.refs.push_back({relation::Ref::Kind::Point, p});
  constraint.entity_refs_into(refs);
  for (const std::uint64_t c : refs) out.refs.push_back({relation::Ref::Kind::Entity, c});
  out.name = sketch.constraint_name(constraint);
  out.id = id;
  out.driven = sketch.driven.contains(id);
  out.symbol = relation::symbol_of(constraint);
  return out;
}

}  // namespace

std::string Sketch::entity_label(std::uint64_t id) const { return fmt::format("{} {}", entity_noun(id), id); }

// Returns the bare sentence, with no capital forced and no extension note. A naming other than
// Short picks the long names, which take the unit.
std::string Sketch::describe(const Constraint& constraint, Naming point_naming, Naming curve_naming,
                             double unit) const {
  const auto pt = [&](std::uint64_t p) {
    return point_naming == Naming::Short ? short_point_name(p) : point_name_in(p, unit);
  };
  const auto cv = [&](std::uint64_t c) {
    return curve_naming == Naming::Short ? entity_label(c) : entity_name_in(c, unit);
  };
  return relation_sentence(*this, constraint, unit, pt, cv);
}

// An unknown id gives nothing. Participants are looked up directly, since a ParticipantIndex would
// walk all entities for the sake of one constraint.
std::optional<relation::RelationInfo> Sketch::relation_in(std::uint64_t id, double unit) const {
  const Constraint* c = constraints.get(id);
  if (c == nullptr) return std::nullopt;
  return relation_info(
      *this, id, *c, unit, [&](std::uint64_t p) { return point_name_in(p, unit); },
      [&](std::uint64_t e) { return entity_name_in(e, unit); }, [&](const Constraint& k) { return participants(k); });
}

// Builds a full row per constraint, in the order of the constraint map, sharing one name table and
// one participant index between the rows. The unit 1.0 given to the names has to match the one
// given to relation_info.
std::vector<relation::RelationInfo> Sketch::relations() const {
  CurveNames names(*this, 1.0);
  ParticipantIndex parts(*this);
  std::vector<relation::RelationInfo> out;
  out.reserve(constraints.size());
  for (const auto& [id, c] : constraints)
    out.push_back(relation_info(
        *this, id, c, 1.0, [&](std::uint64_t p) { return names.point(p); },
        [&](std::uint64_t e) { return names.of(e); }, parts));
  return out;
}

// Like relations(), minus the text: sentences, name and the extension flag stay at their defaults,
// so no names are worked out. relation_in gives the full row for one id.
std::vector<relation::RelationInfo> Sketch::relation_marks() const {
  ParticipantIndex parts(*this);
  std::vector<relation::RelationInfo> out;
  out.reserve(constraints.size());
  std::vector<std::uint64_t> refs;
  for (const auto& [id, c] : constraints) {
    relation::RelationInfo& row = out.emplace_back();
    auto [touched, curves] = parts(c);
    row.points = std::move(touched);
    row.entities = std::move(curves);
    c.point_refs_into(refs);
    for (const std::uint64_t p : refs) row.refs.push_back({relation::Ref::Kind::Point, p});
    c.entity_refs_into(refs);
    for (const std::uint64_t e : refs) row.refs.push_back({relation::Ref::Kind::Entity, e});
    row.id = id;
    row.driven = driven.contains(id);
    row.symbol = relation::symbol_of(c);
  }
  return out;
}

idmap::IdMap<std::string> Sketch::ordinal_labels() const {
  idmap::IdMap<KeptName> names = numbered();
  idmap::IdMap<std::string> out;
  // Taking the ids whole keeps id i beside text i, as the loop below appends in the same order.
  // `names.values` is not moved from and can still be read.
  out.ids = std::move(names.ids);
  out.values.reserve(names.values.size());
  for (const KeptName& n : names.values) out.values.push_back(fmt::format("{} {}", n.noun, n.number));
  return out;
}

// Adds a size where one can be had: radius for an arc, diameter for a circle, end-to-end distance
// for a line. Other entities, and a size lookup that finds nothing, fall through to the bare
// label.
std::string Sketch::chip_label_in(const editor::Selection& picked, double unit) const {
  if (picked.is_point()) return picked.id == 0 ? "Origin" : fmt::format("Point {}", picked.id);
  std::string label = entity_label(picked.id);
  const Entity* e = entities.get(picked.id);
  if (e == nullptr) return label;
  if (e->as<Entity::Arc>() != nullptr) {
    if (const auto r = round(picked.id))
      return fmt::format("{} \u00b7 R {}", label, value::length_text(r->second, unit));
  } else if (e->as<Entity::Circle>() != nullptr) {
    // round() yields the radius, so it is doubled for the diameter sign: 2.5 is shown as 5.
    if (const auto r = round(picked.id))
      return fmt::format("{} \u00b7 \u00d8 {}", label, value::length_text(2.0 * r->second, unit));
  } else if (e->as<Entity::Line>() != nullptr) {
    if (const auto l = line(picked.id))
      return fmt::format("{} \u00b7 {}", label, value::length_text(l->first.distance(l->second), unit));
  }
  return label;
}

}  // namespace ombric_sketch::model

namespace ombric_sketch::relation {

// The position of the kind in the constraint variant indexes the table, so adding or reordering
// kinds there means changing the table in step. Index 19 gives symbol 6, for example, and indexes
// 3 to 16 give 18. The access has no bounds check, so the table must cover all kinds.
editor::host::RelationSymbol symbol_of(const model::Constraint& constraint) {
  return editor::host::RelationSymbol{model::RELATION_SYMBOLS[constraint.kind.index()]};
}

}  // namespace ombric_sketch::relation
