// Offsets to one or both sides, with the two offsets of each open chain closed by end caps: lines
// between the offsets' ends, or half circles about the chain's end points bulging away from the chain.
#include <algorithm>
#include <cmath>
#include <optional>

#include "ombric_sketch/model.hpp"
#include "ombric_sketch/offset.hpp"
#include "ombric_sketch/profile.hpp"
#include "ombric_sketch/tolerance.hpp"
#include "turn.hpp"

namespace ombric_sketch::model {

namespace {

using offset::OffsetOutcome;

constexpr const char* no_ends = "Cannot find the offset ends to cap";

// A base end point and the unit direction from it into the chain.
struct ChainEnd {
  std::uint64_t point = 0;
  Vec2 inward;
};

// Dividing by at least ZERO_LENGTH keeps coinciding points from causing a division by zero; points
// closer together than that give a vector shorter than one.
Vec2 unit_towards(Vec2 from, Vec2 to) {
  const Vec2 d = to - from;
  return d / std::max(d.length(), tolerance::ZERO_LENGTH);
}

// The ends of the selection's open chains (or of its one spline or ellipse), start before finish. The
// selection has been offset already, so a spline or an ellipse stands alone in it.
std::vector<ChainEnd> chain_ends(const Sketch& s, std::span<const std::uint64_t> ids) {
  std::vector<ChainEnd> out;
  const Entity* single = ids.size() == 1 ? s.entities.get(ids.front()) : nullptr;
  const auto* sp = single != nullptr ? single->as<Entity::Spline>() : nullptr;
  const auto* el = single != nullptr ? single->as<Entity::Ellipse>() : nullptr;
  if (sp != nullptr || el != nullptr) {
    std::optional<std::pair<std::uint64_t, std::uint64_t>> ends;
    if (sp != nullptr && !sp->points.empty())
      ends = std::pair{sp->points.front(), sp->points.back()};
    else if (el != nullptr && el->ends)
      ends = *el->ends;
    const auto curve = s.curve(ids.front());
    if (!ends || ends->first == ends->second || !curve) return out;
    // The direction is a short chord across the first thousandth of the curve, standing in for the
    // tangent. The finish end below looks back from 0.999, so both vectors point into the curve.
    out.push_back({ends->first, unit_towards(curve->evaluate(0.0), curve->evaluate(0.001))});
    out.push_back({ends->second, unit_towards(curve->evaluate(1.0), curve->evaluate(0.999))});
    return out;
  }
  const auto found = s.chains(ids);
  if (!found) return out;
  // A reversed step runs against its entity, so its beginning along the chain is the entity's end.
  // With at_start and reversed both true the test is false and the entity's end is returned.
  const auto step_end = [&](const offset::Step& step, bool at_start) {
    const auto* l = s.entities[step.entity].as<Entity::Line>();
    const auto* a = s.entities[step.entity].as<Entity::Arc>();
    const std::uint64_t start = l != nullptr ? l->start : a->start, end = l != nullptr ? l->end : a->end;
    return at_start != step.reversed ? start : end;
  };
  for (const offset::Chain& chain : *found) {
    if (chain.closed) continue;
    const offset::Step& head = chain.steps.front();
    const offset::Step& tail = chain.steps.back();
    // For a chain of one step, head and tail are the same step, and its two ends are told apart by
    // at_start alone.
    for (const auto& [step, at_start] : {std::pair{head, true}, std::pair{tail, false}}) {
      const std::uint64_t p = step_end(step, at_start);
      const auto at = s.point(p);
      const auto curve = s.curve(step.entity);
      if (!at || !curve) continue;
      // Aiming at the middle works from either end without knowing the step's direction. On an arc
      // this chord leaves the tangent by a quarter of the sweep, 45 degrees for a half circle, so
      // it still points to the chain's side.
      out.push_back({p, unit_towards(*at, curve->evaluate(0.5))});
    }
  }
  return out;
}

// End point ids of the entities that occur once among them, in entity order.
std::vector<std::uint64_t> dangling(const Sketch& s, const std::vector<std::uint64_t>& made) {
  std::vector<std::uint64_t> ends;
  for (const std::uint64_t id : made)
    if (const auto pair = s.curve_ends(id)) {
      ends.push_back(pair->first);
      ends.push_back(pair->second);
    }
  std::vector<std::uint64_t> out;
  for (const std::uint64_t p : ends)
    if (std::ranges::count(ends, p) == 1) out.push_back(p);
  return out;
}

// Gives nothing for an empty list, and the earlier id on equal distances. Each id must name a
// point of the sketch, because the lookup is dereferenced unchecked.
std::optional<std::uint64_t> nearest(const Sketch& s, const std::vector<std::uint64_t>& ends, Vec2 to) {
  std::optional<std::uint64_t> best;
  double best_distance = 0.0;
  for (const std::uint64_t p : ends) {
    const double d = s.point(p)->distance(to);
    if (!best || d < best_distance) {
      best = p;
      best_distance = d;
    }
  }
  return best;
}

// An outcome does not say which offset end belongs to which base end, so each base end takes the
// nearest free end from either side. Needs both offsets to be in `work` already.
std::expected<std::vector<std::uint64_t>, std::string> add_caps(Sketch& work, const std::vector<ChainEnd>& ends,
                                                                offset::Caps caps, const OffsetOutcome& one,
                                                                const OffsetOutcome& two) {
  const auto free_one = dangling(work, one.entities), free_two = dangling(work, two.entities);
  std::vector<std::uint64_t> made;
  for (const ChainEnd& end : ends) {
    const auto p = work.point(end.point);
    if (!p) return std::unexpected(no_ends);
    const auto e1 = nearest(work, free_one, *p), e2 = nearest(work, free_two, *p);
    if (!e1 || !e2) return std::unexpected(no_ends);
    const std::uint64_t id = work.id();
    if (caps == offset::Caps::Lines) {
      work.entities.insert(id, Entity::Line{*e1, *e2});
    } else {
      const Vec2 q1 = *work.point(*e1) - *p, q2 = *work.point(*e2) - *p;
      const double out = std::atan2(-end.inward.y, -end.inward.x);
      const double a1 = std::atan2(q1.y, q1.x), a2 = std::atan2(q2.y, q2.x);
      // Arcs run counter-clockwise, so the order of the ends decides which half is drawn. With
      // inward along +x, e1 straight up and e2 straight down, the outward direction lies 90
      // degrees past e1 and e2 lies 180 past it, so the arc goes from e1 to e2 through the outer
      // side. Were e1 and e2 exchanged, the test would fail and the arc would start at e2 instead.
      const bool forward = wrap_turn(out - a1) < wrap_turn(a2 - a1);
      work.entities.insert(id, Entity::Arc{end.point, forward ? *e1 : *e2, forward ? *e2 : *e1});
    }
    made.push_back(id);
  }
  return made;
}

}  // namespace

std::expected<OffsetOutcome, std::string> Sketch::offset_with(std::span<const std::uint64_t> ids,
                                                              const offset::OffsetOptions& options, double distance,
                                                              Vec2 pick) {
  // All edits go to a copy that replaces the sketch at the very end, so an error at any stage
  // leaves the sketch as it was.
  Sketch work = *this;
  // Must run after the offsets are made: a fitted spline offset copies the construction flag of
  // its base, so marking the base earlier would turn the offset into construction too.
  const auto mark_base = [&] {
    if (options.base == offset::Base::Construction) work.construction.insert(ids.begin(), ids.end());
  };
  if (options.sides == offset::Sides::One) {
    auto one = work.offset_by(ids, false, distance, pick);
    if (!one) return one;
    mark_base();
    *this = std::move(work);
    return one;
  }
  const auto one = work.offset_by(ids, false, distance, pick);
  if (!one) return one;
  // The same pick with flip set gives the opposite side.
  const auto two = work.offset_by(ids, true, distance, pick);
  if (!two) return two;
  std::vector<std::uint64_t> caps;
  if (options.caps != offset::Caps::None) {
    const auto made = add_caps(work, chain_ends(*this, ids), options.caps, *one, *two);
    if (!made) return std::unexpected(made.error());
    caps = *made;
  }
  OffsetOutcome out;
  out.entities = one->entities;
  out.entities.insert(out.entities.end(), caps.begin(), caps.end());
  out.entities.insert(out.entities.end(), two->entities.begin(), two->entities.end());
  out.dropped = one->dropped;
  out.dropped.insert(out.dropped.end(), two->dropped.begin(), two->dropped.end());
  out.relations = one->relations;
  // Each side adds at most one Offset relation. When both did, the second is removed and its pairs
  // join the first, so one relation with one distance drives both sides. Otherwise whatever
  // relations exist are listed separately.
  if (one->relations.size() == 1 && two->relations.size() == 1) {
    const auto removed = work.remove_constraint(two->relations.front());
    // Looked up after the removal, so that removing the other constraint cannot leave this pointer
    // stale.
    auto* kept = work.constraints.get_mut(one->relations.front());
    const auto* from = removed ? removed->as<Constraint::Offset>() : nullptr;
    if (auto* into = kept != nullptr ? kept->as<Constraint::Offset>() : nullptr; into != nullptr && from != nullptr)
      into->pairs.insert(into->pairs.end(), from->pairs.begin(), from->pairs.end());
  } else {
    out.relations.insert(out.relations.end(), two->relations.begin(), two->relations.end());
  }
  mark_base();
  // Each offset was validated on its own, but the caps, the merged relation and the construction
  // marks came later.
  if (const auto valid = work.validate(); !valid) return std::unexpected(valid.error());
  *this = std::move(work);
  return out;
}

}  // namespace ombric_sketch::model
