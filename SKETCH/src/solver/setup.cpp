// Set-up of the planar problem: length scale, tangent joints, the unknowns and their order, the block
// list, and the Problem operations over the working copy of the sketch.
#include <algorithm>
#include <cmath>

#include "ombric_sketch/solver.hpp"
#include "ombric_sketch/tolerance.hpp"
#include "solver/geometry.hpp"

namespace ombric_sketch::solver {

namespace {

using model::Constraint;
using model::Entity;
using model::Sketch;

// Point pairs joined by a coincident relation, each as (smaller id, larger id), sorted.
std::vector<std::pair<std::uint64_t, std::uint64_t>> coincident_pairs(const Sketch& sketch) {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> pairs;
  for (const Constraint& c : sketch.constraints.values) {
    if (const auto* k = c.as<Constraint::Coincident>()) pairs.emplace_back(std::min(k->a, k->b), std::max(k->a, k->b));
  }
  std::sort(pairs.begin(), pairs.end());
  return pairs;
}

// Start and end point ids of a line or an arc.
std::optional<std::pair<std::uint64_t, std::uint64_t>> line_or_arc_ends(const Entity& e) {
  if (const auto* l = e.as<Entity::Line>()) return std::pair{l->start, l->end};
  if (const auto* a = e.as<Entity::Arc>()) return std::pair{a->start, a->end};
  return std::nullopt;
}

// The arc's end point (start before end) that meets the other curve's start or end (start first).
std::optional<std::uint64_t> joint_of(const Sketch& sketch, std::uint64_t arc_id, std::uint64_t other_id,
                                      const std::vector<std::pair<std::uint64_t, std::uint64_t>>& joined) {
  const Entity* arc_entity = sketch.entities.get(arc_id);
  const Entity* other = sketch.entities.get(other_id);
  if (arc_entity == nullptr || other == nullptr) return std::nullopt;
  const auto* arc = arc_entity->as<Entity::Arc>();
  const auto other_ends = line_or_arc_ends(*other);
  if (arc == nullptr || !other_ends) return std::nullopt;
  const auto meets = [&](std::uint64_t p, std::uint64_t q) {
    return p == q || std::binary_search(joined.begin(), joined.end(), std::pair{std::min(p, q), std::max(p, q)});
  };
  for (const std::uint64_t p : {arc->start, arc->end}) {
    if (meets(p, other_ends->first) || meets(p, other_ends->second)) return p;
  }
  return std::nullopt;
}

// Points held by the host (`Sketch::is_linked_point`), gathered once: the origin and every point of linked
// geometry, sorted.
std::vector<std::uint64_t> held_points(const Sketch& sketch) {
  std::vector<std::uint64_t> held{0};
  for (const std::uint64_t id : sketch.linked) {
    if (const Entity* e = sketch.entities.get(id)) {
      const auto points = e->points();
      held.insert(held.end(), points.begin(), points.end());
    }
  }
  std::sort(held.begin(), held.end());
  return held;
}

bool has_radius_unknown(const Entity& e) { return e.as<Entity::Circle>() != nullptr || e.as<Entity::Ellipse>() != nullptr; }

constexpr std::uint32_t NO_POSITION = static_cast<std::uint32_t>(-1);

// Id -> position in the points', entities' or relations' list; empty when the largest id is far above
// their count (a table would waste memory on ids the sketch no longer holds).
std::vector<std::uint32_t> position_table(const Sketch& sketch) {
  std::uint64_t top = 0;
  for (const auto* ids : {&sketch.points.ids, &sketch.entities.ids, &sketch.constraints.ids}) {
    if (!ids->empty()) top = std::max(top, ids->back());
  }
  const std::size_t count = sketch.points.size() + sketch.entities.size() + sketch.constraints.size();
  std::vector<std::uint32_t> table;
  if (count == 0 || 3 * count >= NO_POSITION || top > 4 * count + 1024) return table;
  table.assign(top + 1, NO_POSITION);
  for (const auto* ids : {&sketch.points.ids, &sketch.entities.ids, &sketch.constraints.ids}) {
    for (std::size_t i = 0; i < ids->size(); ++i) table[(*ids)[i]] = static_cast<std::uint32_t>(i);
  }
  return table;
}

}  // namespace

namespace {

double scale_through(const detail::Lookup& at) {
  double scale = MIN_SCALE;
  for (const Entity& e : at.sketch.entities.values) {
    std::optional<double> size;
    if (const auto* l = e.as<Entity::Line>()) {
      const auto s = at.point(l->start), t = at.point(l->end);
      if (s && t) size = s->distance(*t);
    } else if (const auto* c = e.as<Entity::Circle>()) {
      size = c->radius;
    } else if (const auto* a = e.as<Entity::Arc>()) {
      const auto centre = at.point(a->center), start = at.point(a->start);
      if (centre && start) size = centre->distance(*start);
    }
    if (size) scale = std::max(scale, *size);
  }
  return std::min(std::max(scale, MIN_SCALE), MAX_SCALE);
}

}  // namespace

double length_scale(const Sketch& sketch) { return scale_through(detail::Lookup{sketch, {}}); }

Setup Setup::new_(const Sketch& sketch, double scale) {
  Setup setup;
  setup.scale = scale;
  std::optional<std::vector<std::pair<std::uint64_t, std::uint64_t>>> joined;  // built at the first tangent
  for (const auto [id, c] : sketch.constraints) {
    std::uint64_t a = 0, b = 0;
    if (const auto* t = c.as<Constraint::Tangent>()) {
      a = t->a;
      b = t->b;
    } else if (const auto* i = c.as<Constraint::InternalTangent>()) {
      a = i->a;
      b = i->b;
    } else {
      continue;
    }
    if (!joined) joined = coincident_pairs(sketch);
    auto joint = joint_of(sketch, a, b, *joined);
    if (!joint) joint = joint_of(sketch, b, a, *joined);
    if (joint) setup.joints.insert(id, *joint);
  }
  return setup;
}

std::vector<Block> blocks(const Sketch& sketch) {
  std::vector<Block> out;
  for (const auto [id, e] : sketch.entities) {
    const auto* ellipse = e.as<Entity::Ellipse>();
    if (e.as<Entity::Arc>() != nullptr || (ellipse != nullptr && ellipse->ends)) out.push_back(Block::entity(id));
  }
  for (const std::uint64_t id : sketch.constraints.ids) {
    if (!sketch.driven.contains(id)) out.push_back(Block::constraint(id));
  }
  return out;
}

Planar Planar::new_(const Sketch& sketch) {
  Planar p;
  p.sketch = sketch;
  p.index = position_table(sketch);
  p.setup = Setup::new_(sketch, scale_through(detail::Lookup{p.sketch, p.index}));
  p.item_ids = sketch.entities.ids;
  p.unknown_of.assign(p.index.size(), NO_POSITION);
  const std::vector<std::uint64_t> held = held_points(sketch);
  auto& vars = p.layout.variables;
  const std::size_t most = 2 * sketch.points.size() + sketch.entities.size();
  vars.reserve(most);
  p.slots.reserve(most);
  p.layout.points.ids.reserve(sketch.points.size());
  p.layout.points.values.reserve(sketch.points.size());
  for (std::size_t i = 0; i < sketch.points.ids.size(); ++i) {
    const std::uint64_t id = sketch.points.ids[i];
    if (std::binary_search(held.begin(), held.end(), id)) continue;
    // Ids increase: every entry goes at the end.
    p.layout.points.ids.push_back(id);
    p.layout.points.values.emplace_back(vars.size(), vars.size() + 1);
    if (!p.unknown_of.empty()) p.unknown_of[id] = static_cast<std::uint32_t>(vars.size());
    vars.push_back({Variable::Kind::X, id});
    vars.push_back({Variable::Kind::Y, id});
    p.slots.push_back(i);
    p.slots.push_back(i);
  }
  for (std::size_t i = 0; i < sketch.entities.ids.size(); ++i) {
    const std::uint64_t id = sketch.entities.ids[i];
    if (!has_radius_unknown(sketch.entities.values[i]) || sketch.linked.contains(id)) continue;
    p.layout.radii.ids.push_back(id);
    p.layout.radii.values.push_back(vars.size());
    if (!p.unknown_of.empty()) p.unknown_of[id] = static_cast<std::uint32_t>(vars.size());
    vars.push_back({Variable::Kind::Radius, id});
    p.slots.push_back(i);
  }
  return p;
}

std::size_t Planar::point_x(std::uint64_t id) const {
  if (unknown_of.empty()) {
    const auto* xy = layout.points.get(id);
    return xy != nullptr ? xy->first : none;
  }
  const std::size_t u = id < unknown_of.size() ? unknown_of[id] : NO_POSITION;
  return u != NO_POSITION && layout.variables[u].kind == Variable::Kind::X ? u : none;
}

std::size_t Planar::radius(std::uint64_t id) const {
  if (unknown_of.empty()) {
    const auto* r = layout.radii.get(id);
    return r != nullptr ? *r : none;
  }
  const std::size_t u = id < unknown_of.size() ? unknown_of[id] : NO_POSITION;
  return u != NO_POSITION && layout.variables[u].kind == Variable::Kind::Radius ? u : none;
}

std::vector<std::size_t> Planar::block_vars(const Block& block) const {
  std::vector<std::size_t> out;
  block_unknowns(block, out);
  return out;
}

void Planar::block_unknowns(const Block& block, std::vector<std::size_t>& out, bool sorted) const {
  const detail::Lookup at{sketch, index};
  auto& [points, entities, own] = refs_;
  points.clear();
  entities.clear();
  if (block.kind == Block::Kind::Constraint) {
    const Constraint* c = at.constraint(block.id);
    if (c == nullptr) idmap::missing_id();
    c->point_refs_into(points);
    c->entity_refs_into(entities);
    for (const std::uint64_t e : entities) {
      const Entity* entity = at.entity(e);
      if (entity == nullptr) idmap::missing_id();
      entity->points_into(own);
      points.insert(points.end(), own.begin(), own.end());
    }
  } else {
    const Entity* entity = at.entity(block.id);
    if (entity == nullptr) idmap::missing_id();
    entity->points_into(points);
    if (entity->as<Entity::Ellipse>() != nullptr) entities.push_back(block.id);
  }
  out.clear();
  for (const std::uint64_t q : points) {
    if (const std::size_t x = point_x(q); x != none) {
      out.push_back(x);
      out.push_back(x + 1);
    }
  }
  for (const std::uint64_t e : entities) {
    if (const std::size_t r = radius(e); r != none) out.push_back(r);
  }
  if (!sorted) return;
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
}

double Planar::get(std::size_t unknown) const {
  const Variable& v = layout.variables.at(unknown);
  const std::size_t slot = slots[unknown];
  switch (v.kind) {
    case Variable::Kind::X:
      return sketch.points.values[slot].x;
    case Variable::Kind::Y:
      return sketch.points.values[slot].y;
    case Variable::Kind::Radius:
      break;
  }
  const Entity& e = sketch.entities.values[slot];
  if (const auto* c = e.as<Entity::Circle>()) return c->radius;
  return e.as<Entity::Ellipse>()->minor;
}

void Planar::set(std::size_t unknown, double value) {
  const Variable& v = layout.variables.at(unknown);
  const std::size_t slot = slots[unknown];
  switch (v.kind) {
    case Variable::Kind::X:
      sketch.points.values[slot].x = value;
      return;
    case Variable::Kind::Y:
      sketch.points.values[slot].y = value;
      return;
    case Variable::Kind::Radius:
      break;
  }
  Entity& e = sketch.entities.values[slot];
  if (auto* c = e.as<Entity::Circle>()) c->radius = value;
  if (auto* el = e.as<Entity::Ellipse>()) el->minor = value;
}

std::vector<std::vector<std::size_t>> Planar::items() const {
  std::vector<std::vector<std::size_t>> out(item_ids.size());
  for (std::size_t i = 0; i < item_ids.size(); ++i) item_unknowns(i, out[i]);
  return out;
}

void Planar::item_unknowns(std::size_t item, std::vector<std::size_t>& out) const {
  auto& points = refs_[2];
  out.clear();
  sketch.entities.values[item].points_into(points);
  for (const std::uint64_t q : points) {
    if (const std::size_t x = point_x(q); x != none) {
      out.push_back(x);
      out.push_back(x + 1);
    }
  }
  if (const std::size_t r = radius(item_ids[item]); r != none) out.push_back(r);
}

bool Planar::item_ok(std::size_t item) const {
  const auto size = detail::entity_size(detail::Lookup{sketch, index}, item_ids.at(item));
  return size && std::isfinite(*size) && *size > tolerance::MIN_SIZE;
}

Residuals residuals(const Sketch& sketch, const Setup& setup) {
  Residuals out;
  for (const Block& block : blocks(sketch)) {
    const std::size_t before = out.values.size();
    block_residual(sketch, setup, block, out.values);
    out.owners.insert(out.owners.end(), out.values.size() - before, block);
  }
  return out;
}

}  // namespace ombric_sketch::solver
