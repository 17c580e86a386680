// The 3D sketch's unknowns, blocks, items and the geometry reads the rows use.
#include <algorithm>
#include <cmath>
#include <string>

#include "base/panic.hpp"
#include "ombric_sketch/sketch3d/solve.hpp"
#include "sketch3d/refs.hpp"

namespace ombric_sketch::sketch3d::solve {

using model::Constraint3;
using model::Entity3;

namespace {

constexpr double USABLE_FLOOR3 = 1e-9;

double hypot3(Vec3 v) { return std::hypot(std::hypot(v.x, v.y), v.z); }

void add_triple(std::vector<std::size_t>& out, const std::map<std::uint64_t, std::array<std::size_t, 3>>& m,
                std::uint64_t id) {
  const auto it = m.find(id);
  if (it != m.end()) out.insert(out.end(), it->second.begin(), it->second.end());
}

[[noreturn]] void missing3(const char* what, std::uint64_t id) {
  base::panic(std::string("3D solver: missing ") + what + " " + std::to_string(id));
}

}  // namespace

std::optional<double> entity_size(const Sketch3& sketch, std::uint64_t id) {
  if (const auto m = sketch.measure(id)) return m;
  const Entity3* e = sketch.entities.get(id);
  const auto* sp = e == nullptr ? nullptr : std::get_if<Entity3::Spline>(&e->kind);
  if (sp == nullptr) return std::nullopt;
  double total = 0.0;
  for (std::size_t i = 1; i < sp->points.size(); ++i) {
    const auto a = sketch.point(sp->points[i - 1]), b = sketch.point(sp->points[i]);
    if (!a || !b) return std::nullopt;
    total += hypot3(*b - *a);
  }
  return total;
}

Spatial Spatial::new_(const Sketch3& sketch, const Faces& faces) {
  Spatial s;
  s.sketch = sketch;
  s.faces = &faces;
  for (const auto& [id, c] : sketch.constraints) {
    std::uint64_t a = 0, b = 0;
    if (const auto* t = std::get_if<Constraint3::Tangent>(&c.kind)) {
      a = t->a, b = t->b;
    } else if (const auto* q = std::get_if<Constraint3::EqualCurvature>(&c.kind)) {
      a = q->a, b = q->b;
    } else {
      continue;
    }
    const auto shared = sketch.shared_end(a, b);
    if (!shared) continue;
    if (const auto partner = sketch.partner_end(b, *shared)) s.tangent_ends[id] = {*shared, *partner};
  }
  for (const auto& [key, link] : sketch.links) {
    const auto* face = std::get_if<linked::LinkTarget3::Face>(&link.kind);
    if (face != nullptr && sketch.curved_faces.contains(face->id)) s.face_links[face->id] = key;
  }
  for (const std::uint64_t id : sketch.points.ids) {
    if (sketch.is_linked(id)) continue;
    const std::size_t at = s.layout.unknowns.size();
    for (unsigned axis = 0; axis < 3; ++axis) s.layout.unknowns.push_back({id, false, axis});
    s.layout.point_unknowns[id] = {at, at + 1, at + 2};
  }
  for (const auto& [id, e] : sketch.entities) {
    if (!std::holds_alternative<Entity3::Arc>(e.kind)) continue;
    const bool linked_curve = std::ranges::any_of(sketch.links.values, [&](const linked::LinkTarget3& l) {
      const auto* edge = std::get_if<linked::LinkTarget3::Edge>(&l.kind);
      return edge != nullptr && edge->entity == id;
    });
    if (linked_curve) continue;
    const std::size_t at = s.layout.unknowns.size();
    for (unsigned axis = 0; axis < 3; ++axis) s.layout.unknowns.push_back({id, true, axis});
    s.layout.normal_unknowns[id] = {at, at + 1, at + 2};
  }
  for (const std::uint64_t id : sketch.entities.ids) {
    if (const auto m = sketch.measure(id)) s.scale = std::max(s.scale, *m);
  }
  s.item_ids = sketch.entities.ids;
  return s;
}

std::vector<Block> Spatial::blocks() const {
  std::vector<Block> out;
  out.reserve(sketch.constraints.size() + sketch.entities.size());
  for (const auto& [id, e] : sketch.entities)
    if (std::holds_alternative<Entity3::Arc>(e.kind)) out.push_back(Block::entity(id));
  for (const std::uint64_t id : sketch.constraints.ids) out.push_back(Block::constraint(id));
  return out;
}

std::vector<std::size_t> Spatial::block_vars(const Block& block) const {
  std::vector<std::size_t> out;
  const auto add_curve = [&](std::uint64_t id) {
    const Entity3* e = sketch.entities.get(id);
    if (e == nullptr) missing3("curve", id);
    for (const std::uint64_t p : e->points()) add_triple(out, layout.point_unknowns, p);
    if (std::holds_alternative<Entity3::Arc>(e->kind)) add_triple(out, layout.normal_unknowns, id);
  };
  if (block.kind == Block::Kind::Entity) {
    add_curve(block.id);
  } else {
    const Constraint3* c = sketch.constraints.get(block.id);
    if (c == nullptr) missing3("relation", block.id);
    for (const std::uint64_t p : model::point_refs(*c)) add_triple(out, layout.point_unknowns, p);
    for (const std::uint64_t e : model::entity_refs3(*c)) add_curve(e);
  }
  std::ranges::sort(out);
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

std::vector<std::vector<std::size_t>> Spatial::items() const {
  std::vector<std::vector<std::size_t>> out(item_ids.size());
  for (std::size_t k = 0; k < item_ids.size(); ++k) {
    const Entity3* e = sketch.entities.get(item_ids[k]);
    if (e == nullptr) continue;
    for (const std::uint64_t p : e->points()) add_triple(out[k], layout.point_unknowns, p);
    if (std::holds_alternative<Entity3::Arc>(e->kind)) add_triple(out[k], layout.normal_unknowns, item_ids[k]);
  }
  return out;
}

bool Spatial::item_ok(std::size_t item) const {
  const std::uint64_t id = item_ids.at(item);
  if (const Entity3* e = sketch.entities.get(id)) {
    if (const auto* a = std::get_if<Entity3::Arc>(&e->kind); a != nullptr && !(hypot3(a->normal) > USABLE_FLOOR3))
      return false;
  }
  const auto size = entity_size(sketch, id);
  return size && std::isfinite(*size) && *size > USABLE_FLOOR3;
}

double Spatial::get(std::size_t unknown) const {
  const Unknown3& u = layout.unknowns.at(unknown);
  const Vec3* v = nullptr;
  if (u.normal) {
    const Entity3* e = sketch.entities.get(u.id);
    const auto* a = e == nullptr ? nullptr : std::get_if<Entity3::Arc>(&e->kind);
    if (a == nullptr) missing3("arc", u.id);
    v = &a->normal;
  } else {
    v = sketch.points.get(u.id);
    if (v == nullptr) missing3("point", u.id);
  }
  switch (u.axis) {
    case 0:
      return v->x;
    case 1:
      return v->y;
    case 2:
      return v->z;
    default:
      base::panic("3D solver: unknown axis out of range");
  }
}

void Spatial::set(std::size_t unknown, double value) {
  const Unknown3& u = layout.unknowns.at(unknown);
  if (u.axis > 2) base::panic("3D solver: unknown axis out of range");
  Vec3* v = nullptr;
  if (u.normal) {
    Entity3* e = sketch.entities.get_mut(u.id);
    auto* a = e == nullptr ? nullptr : std::get_if<Entity3::Arc>(&e->kind);
    if (a != nullptr) v = &a->normal;
  } else {
    v = sketch.points.get_mut(u.id);
  }
  if (v == nullptr) return;
  (u.axis == 0 ? v->x : u.axis == 1 ? v->y : v->z) = value;
}

Vec3 Spatial::p(std::uint64_t id) const {
  const auto at = sketch.point(id);
  if (!at) missing3("point", id);
  return *at;
}

std::pair<std::uint64_t, std::uint64_t> Spatial::line_ends(std::uint64_t curve) const {
  const Entity3* e = sketch.entities.get(curve);
  if (e == nullptr) missing3("curve", curve);
  return e->ends();
}

Direction Spatial::direction(std::uint64_t curve, std::uint64_t end) const {
  const Entity3* e = sketch.entities.get(curve);
  if (e == nullptr) return {Direction::None{}};
  if (const auto* l = std::get_if<Entity3::Line>(&e->kind)) return {Direction::Chord{l->start, l->end}};
  if (const auto* a = std::get_if<Entity3::Arc>(&e->kind)) return {Direction::ArcTangent{curve, a->centre, end}};
  const auto& pts = std::get<Entity3::Spline>(e->kind).points;
  if (pts.size() < 2) return {Direction::None{}};
  if (end == pts.front()) return {Direction::Chord{pts[0], pts[1]}};
  return {Direction::Chord{pts[pts.size() - 2], pts.back()}};
}

Vec3 Spatial::direction_vector(const Direction& d) const {
  if (const auto* c = std::get_if<Direction::Chord>(&d.kind)) return p(c->to) - p(c->from);
  if (const auto* t = std::get_if<Direction::ArcTangent>(&d.kind)) {
    const Entity3* e = sketch.entities.get(t->arc);
    const auto* a = e == nullptr ? nullptr : std::get_if<Entity3::Arc>(&e->kind);
    if (a == nullptr) return {};
    return a->normal.cross(p(t->end) - p(t->centre));
  }
  return {};
}

std::optional<std::size_t> Spatial::point_unknown(std::uint64_t id) const {
  const auto it = layout.point_unknowns.find(id);
  if (it == layout.point_unknowns.end()) return std::nullopt;
  return it->second[0];
}

std::optional<std::size_t> Spatial::normal_unknown(std::uint64_t arc) const {
  const auto it = layout.normal_unknowns.find(arc);
  if (it == layout.normal_unknowns.end()) return std::nullopt;
  return it->second[0];
}

}  // namespace ombric_sketch::sketch3d::solve
