// Arc conditions of distance dimensions: reading a dimension as its two ends and rewriting it into the
// distance kind that measures to a circle's or arc's centre, near edge or far edge.
#include "ombric_sketch/arc_condition.hpp"

#include <algorithm>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "base/try.hpp"
#include "ombric_sketch/model.hpp"

namespace ombric_sketch::model {

namespace {

using arc_condition::DimensionEnd;
using EndKind = DimensionEnd::Kind;

// Below this (mm) a rewritten distance measures nothing: the round reaches over what it measures from.
constexpr double MIN_EDGE_DISTANCE = 1e-6;

// Answers three cases: the dimension has no ends to read, the given round is not one of them, or
// no distance kind fits the changed ends.
constexpr const char* not_an_arc_end = "An arc condition is for a distance to a circle's or an arc's centre.";
constexpr const char* set_by_formula = "A formula sets this distance; clear its formula to change what it measures to.";
// Chosen when both ends were rounds before the change, even if one of them now measures to its
// centre; otherwise the next sentence is used.
constexpr const char* rounds_overlap =
    "The circles reach over each other, so those edges have no distance between them; measure to a centre or a "
    "far edge.";
constexpr const char* round_overlaps =
    "The circle reaches over what this measures from, so it has no near edge to measure to; measure to its centre "
    "or far edge.";

// Nothing for an entity that is neither circle nor arc. An empty result never equals a point id,
// so the search below passes over such entities.
std::optional<std::uint64_t> center_of(const Entity& e) {
  if (const auto* c = e.as<Entity::Circle>()) return c->center;
  if (const auto* a = e.as<Entity::Arc>()) return a->center;
  return std::nullopt;
}

// The first circle or arc in id order centred on the point.
std::optional<std::uint64_t> round_centred_on(const Sketch& s, std::uint64_t point) {
  for (const auto& [id, e] : s.entities)
    if (center_of(e) == point) return id;
  return std::nullopt;
}

// A plain point that is some round's centre reads as that round with no condition, which stands
// for "measured to the centre". With circles 8 and 9 on one centre only 8 is reported, so a
// condition asked for on 9 finds no end here.
DimensionEnd point_end(const Sketch& s, std::uint64_t point) {
  if (const auto round = round_centred_on(s, point)) return {EndKind::Round, *round, std::nullopt};
  return {EndKind::Point, point, std::nullopt};
}

DimensionEnd round_end(std::uint64_t id, ArcCondition c) { return {EndKind::Round, id, c}; }

// An end after the change: a Round at its centre becomes that centre's point.
std::optional<DimensionEnd> reduced(const Sketch& s, const DimensionEnd& end) {
  // Points, lines and rounds with a condition pass unchanged, so every Round that leaves here has
  // a condition; `rewritten` dereferences it without a check.
  if (end.kind != EndKind::Round || end.condition) return end;
  const Entity* e = s.entities.get(end.id);
  const auto center = e != nullptr ? center_of(*e) : std::nullopt;
  if (!center) return std::nullopt;
  return DimensionEnd{EndKind::Point, *center, std::nullopt};
}

// The distance kind that measures between two reduced ends (value still to be set); nothing for two lines.
std::optional<Constraint> rewritten(const DimensionEnd& first, const DimensionEnd& second) {
  const auto is = [](const DimensionEnd& e, EndKind k) { return e.kind == k; };
  if (is(first, EndKind::Point) && is(second, EndKind::Point)) return Constraint::Distance{first.id, second.id, 0.0};
  if (is(first, EndKind::Round) && is(second, EndKind::Round))
    return Constraint::RoundRoundDistance{first.id, second.id, 0.0, *first.condition, *second.condition};
  const bool flip = is(first, EndKind::Round) || (is(first, EndKind::Line) && is(second, EndKind::Point));
  const DimensionEnd& a = flip ? second : first;
  const DimensionEnd& b = flip ? first : second;
  if (is(a, EndKind::Point) && is(b, EndKind::Line)) return Constraint::PointLineDistance{a.id, b.id, 0.0};
  if (is(a, EndKind::Point) && is(b, EndKind::Round))
    return Constraint::PointRoundDistance{a.id, b.id, 0.0, *b.condition};
  if (is(a, EndKind::Line) && is(b, EndKind::Round))
    return Constraint::LineRoundDistance{a.id, b.id, 0.0, *b.condition};
  return std::nullopt;
}

}  // namespace

// Whenever a pair is returned, at least one end is a Round. A distance between two points that
// centre nothing, or from such a point to a line, gives nothing.
std::optional<std::pair<DimensionEnd, DimensionEnd>> Sketch::dimension_ends(const Constraint& dimension) const {
  using C = Constraint;
  if (const auto* k = dimension.as<C::Distance>()) {
    const DimensionEnd a = point_end(*this, k->a), b = point_end(*this, k->b);
    if (a.kind == EndKind::Point && b.kind == EndKind::Point) return std::nullopt;
    return std::pair{a, b};
  }
  if (const auto* k = dimension.as<C::PointLineDistance>()) {
    const DimensionEnd a = point_end(*this, k->point);
    if (a.kind != EndKind::Round) return std::nullopt;
    return std::pair{a, DimensionEnd{EndKind::Line, k->line, std::nullopt}};
  }
  if (const auto* k = dimension.as<C::PointRoundDistance>())
    return std::pair{point_end(*this, k->point), round_end(k->round, k->far)};
  if (const auto* k = dimension.as<C::LineRoundDistance>())
    return std::pair{DimensionEnd{EndKind::Line, k->line, std::nullopt}, round_end(k->round, k->far)};
  if (const auto* k = dimension.as<C::RoundRoundDistance>())
    return std::pair{round_end(k->a, k->far_a), round_end(k->b, k->far_b)};
  return std::nullopt;
}

// Nothing for an unknown id or a dimension without a round end, so a returned list is never empty.
// Entries are ordered by round id; the stable sort keeps first end before second when both name
// the same round.
std::optional<std::vector<std::pair<std::uint64_t, std::optional<ArcCondition>>>> Sketch::arc_ends(
    std::uint64_t id) const {
  const Constraint* c = constraints.get(id);
  if (c == nullptr) return std::nullopt;
  const auto ends = dimension_ends(*c);
  if (!ends) return std::nullopt;
  std::vector<std::pair<std::uint64_t, std::optional<ArcCondition>>> out;
  for (const DimensionEnd& e : {ends->first, ends->second})
    if (e.kind == EndKind::Round) out.emplace_back(e.id, e.condition);
  std::ranges::stable_sort(out, {}, [](const auto& e) { return e.first; });
  return out;
}

// Reads the dimension as two ends, changes the condition on the matching ones, then builds and
// measures the new kind. The sketch is written only at the last step, so a refusal leaves it as it
// was.
std::expected<void, std::string> Sketch::set_arc_condition_on(std::uint64_t dimension, std::uint64_t round,
                                                              std::optional<ArcCondition> condition) {
  const auto refuse = [](const char* sentence) { return std::unexpected(std::string(sentence)); };
  const Constraint* old = constraints.get(dimension);
  const auto ends = old != nullptr ? dimension_ends(*old) : std::nullopt;
  if (!ends) return refuse(not_an_arc_end);
  std::pair<DimensionEnd, DimensionEnd> changed = *ends;
  bool found = false;
  // No early exit: if both ends name this round, both take the condition.
  for (DimensionEnd* e : {&changed.first, &changed.second})
    if (e->kind == EndKind::Round && e->id == round) {
      e->condition = condition;
      found = true;
    }
  if (!found) return refuse(not_an_arc_end);
  // Tested before the formula, so asking for the condition already in place succeeds even on a
  // dimension set by a formula.
  if (changed == *ends) return {};
  if (expressions.contains(dimension)) return refuse(set_by_formula);

  // With centre point 5 of circle 8 and a plain point 3, a condition turns Distance{5, 3} into
  // PointRoundDistance{3, 8}; clearing it reduces circle 8 to point 5 and gives Distance{5, 3}
  // again.
  const auto first = reduced(*this, changed.first), second = reduced(*this, changed.second);
  const auto shape = first && second ? rewritten(*first, *second) : std::nullopt;
  if (!shape) return refuse(not_an_arc_end);
  const bool both_rounds = ends->first.kind == EndKind::Round && ends->second.kind == EndKind::Round;
  // The shape still carries 0.0 as its value; the distance measured from the sketch replaces it.
  // No measurement, one at or below the minimum, or a value the constraint won't take all end in
  // the same refusal.
  const auto value = measured_value(*shape);
  const auto measured = value && *value > MIN_EDGE_DISTANCE ? shape->with_value(*value) : std::nullopt;
  if (!measured) return refuse(both_rounds ? rounds_overlap : round_overlaps);
  BASE_TRY(validate_constraint(*measured));
  // Same id, so its name, driven mark and label position stay with it.
  *constraints.get_mut(dimension) = *measured;
  return {};
}

}  // namespace ombric_sketch::model
