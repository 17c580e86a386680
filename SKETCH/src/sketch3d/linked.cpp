// Links of a 3D sketch to model geometry: making the mirror geometry, moving it after a rebuild,
// dropping the tie, and the checks and queries on linked ids.
#include <fmt/format.h>

#include <algorithm>

#include "ombric_sketch/sketch3d/linked/geometry.hpp"
#include "ombric_sketch/sketch3d/model.hpp"
#include "sketch3d/refs.hpp"

namespace ombric_sketch::sketch3d::model {

namespace {

using linked::LinkedGeometry3;
using linked::LinkTarget3;

// How far a linked position may lie from a linked point that it then shares, in mm.
constexpr double LINK_REACH3 = 1e-6;

// Whether the link makes the id linked: its target, or a point of its edge's entity.
bool links_id3(const Sketch3& s, const LinkTarget3& link, std::uint64_t id) {
  // An edge link covers its curve and that curve's points, so a corner can be linked without a
  // vertex link of its own.
  return std::visit(
      [&](const auto& t) {
        using T = std::decay_t<decltype(t)>;
        if constexpr (std::is_same_v<T, LinkTarget3::Vertex>) {
          return t.point == id;
        } else if constexpr (std::is_same_v<T, LinkTarget3::Edge>) {
          if (t.entity == id) return true;
          const Entity3* e = s.entities.get(t.entity);
          // A link whose entity is gone covers just the stored id.
          return e != nullptr && any_point_of(*e, [id](std::uint64_t p) { return p == id; });
        } else {
          // The id of a face is either a sketch plane or a member of curved_faces, and both count
          // the same here.
          return t.id == id;
        }
      },
      link.kind);
}

std::string changed_kind3(std::uint64_t key) {
  return fmt::format("Link {} changed kind; unlink and link it again", key);
}

// Moves a stored point; a missing one stays missing.
void move_point3(Sketch3& s, std::uint64_t id, Vec3 to) {
  // Skipping a missing point lets the rest of the geometry be updated even if one of its points is
  // gone.
  if (Vec3* p = s.points.get_mut(id)) *p = to;
}

}  // namespace

std::vector<std::uint64_t> linked_ids3(const Sketch3& s) {
  std::vector<std::uint64_t> out;
  for (const auto& [key, link] : s.links) {
    // The target goes in first so that the next line can read it back from the end of the list;
    // only an edge's target is looked up as an entity.
    out.push_back(link_target3(link));
    const Entity3* e = std::holds_alternative<LinkTarget3::Edge>(link.kind) ? s.entities.get(out.back()) : nullptr;
    if (e != nullptr)
      any_point_of(*e, [&](std::uint64_t p) {
        out.push_back(p);
        // Answering false keeps the walk going over all the points; true would end it at the
        // first.
        return false;
      });
  }
  // Two linked edges that share a corner list it twice, so duplicates are removed. The result is
  // ascending, and unique() relies on that order to find equal ids.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

bool Sketch3::is_linked(std::uint64_t id) const {
  return std::any_of(links.values.begin(), links.values.end(),
                     [&](const LinkTarget3& link) { return links_id3(*this, link, id); });
}

std::optional<std::uint64_t> Sketch3::link_of(std::uint64_t id) const {
  // A point shared by several links belongs to the first of them in the order of the map.
  for (const auto& [key, link] : links)
    if (links_id3(*this, link, id)) return key;
  return std::nullopt;
}

// Only points that are already linked are shared. A drawn point at the same place is left alone,
// because replace_linked() would otherwise move it with the model. A position 4e-7 mm from a
// linked point takes that point, and one 2e-6 mm away gets its own.
std::uint64_t Sketch3::link_point(Vec3 position) {
  for (const auto& [id, p] : points)
    if (p.distance(position) <= LINK_REACH3 && is_linked(id)) return id;
  return add_point(position);
}

std::expected<std::uint64_t, std::string> Sketch3::set_linked(std::uint64_t key, const LinkedGeometry3& geometry) {
  // An existing key is refused before anything is made; changing its geometry goes through
  // replace_linked().
  if (links.contains(key)) return std::unexpected(fmt::format("Link {} already exists", key));
  std::uint64_t target = 0;
  if (const auto* v = std::get_if<LinkedGeometry3::Vertex>(&geometry.kind)) {
    target = link_point(v->position);
    links.insert(key, LinkTarget3::Vertex{target});
    return target;
  }
  if (const auto* face = std::get_if<LinkedGeometry3::Face>(&geometry.kind)) {
    if (face->plane) {
      auto plane = add_plane(face->plane->origin, face->plane->normal, face->plane->name);
      // The link is inserted after this check, so a refused plane leaves no link behind.
      if (!plane) return plane;
      target = *plane;
    } else {
      // A curved face stores no geometry in the sketch, just an id that constraints can name.
      target = id();
      curved_faces.insert(target);
    }
    links.insert(key, LinkTarget3::Face{target});
    return target;
  }
  // An edge: its points are made first; a refused curve takes them out again and restores the
  // watermark, which leaves the sketch as it was.
  const std::uint64_t watermark = next_id;
  // The count is taken before any point is made, as shared() compares against it to tell a new
  // point from a reused one.
  const std::size_t point_count = points.size();
  std::vector<std::uint64_t> made;
  const auto shared = [&](Vec3 p) {
    const std::uint64_t id = link_point(p);
    // With 10 points before and one already made, a size of 11 means an existing point was reused,
    // and 12 means one was added. Only an added one is recorded, so undoing a refused edge never
    // erases a point of another link.
    if (points.size() != point_count + made.size()) made.push_back(id);
    return id;
  };
  const auto fresh = [&](Vec3 p) {
    // Arc centres and inner spline controls come through here and are never shared, even where a
    // linked point lies at the same position.
    made.push_back(add_point(p));
    return made.back();
  };
  const auto& curve = std::get<LinkedGeometry3::Edge>(geometry.kind).curve;
  std::optional<Entity3> entity;
  if (const auto* l = std::get_if<LinkedGeometry3::Edge::Line>(&curve)) {
    // The start is made in its own statement so that ids are handed out start first; the order of
    // evaluation inside one call would not be fixed.
    const std::uint64_t start = shared(l->start);
    entity = Entity3::Line{start, shared(l->end)};
  } else if (const auto* a = std::get_if<LinkedGeometry3::Edge::Arc>(&curve)) {
    const std::uint64_t centre = fresh(a->centre);
    const std::uint64_t start = shared(a->start);
    entity = Entity3::Arc{centre, start, shared(a->end), a->normal};
  } else {
    const auto& sp = std::get<LinkedGeometry3::Edge::Spline>(curve);
    Entity3::Spline out{sp.knots, {}, sp.weights, sp.degree};
    // The loop below shares the first and last control, where neighbouring edges can meet, and
    // makes the inner ones fresh.
    out.points.reserve(sp.points.size());
    for (std::size_t i = 0; i < sp.points.size(); ++i)
      out.points.push_back(i == 0 || i + 1 == sp.points.size() ? shared(sp.points[i]) : fresh(sp.points[i]));
    entity = std::move(out);
  }
  auto added = add_entity(std::move(*entity));
  if (!added) {
    // The made points are erased before the counter goes back; otherwise the next new id could
    // equal one still in use.
    for (const std::uint64_t id : made) erase_id3(points, id);
    next_id = watermark;
    return added;
  }
  // Linking last means a link never names an entity that was refused.
  links.insert(key, LinkTarget3::Edge{*added});
  return *added;
}

// The stored ids stay the same and only positions and shape data change, so constraints and curves
// that refer to them keep working. No solve is run here.
std::expected<void, std::string> Sketch3::replace_linked(std::uint64_t key, const LinkedGeometry3& geometry) {
  const LinkTarget3* link = links.get(key);
  if (link == nullptr) return std::unexpected(fmt::format("No link {}", key));
  // Comparing indices needs both variants to list vertex, edge and face in the same order;
  // reordering one of them would pair the wrong kinds.
  if (link->kind.index() != geometry.kind.index()) return std::unexpected(changed_kind3(key));
  if (const auto* v = std::get_if<LinkedGeometry3::Vertex>(&geometry.kind)) {
    move_point3(*this, std::get<LinkTarget3::Vertex>(link->kind).point, v->position);
  } else if (const auto* edge = std::get_if<LinkedGeometry3::Edge>(&geometry.kind)) {
    Entity3* e = entities.get_mut(std::get<LinkTarget3::Edge>(link->kind).entity);
    // The same holds for the curve kinds of an entity and of an edge. An entity that has been
    // deleted gets the same answer as a changed kind.
    if (e == nullptr || e->kind.index() != edge->curve.index()) return std::unexpected(changed_kind3(key));
    if (const auto* l = std::get_if<LinkedGeometry3::Edge::Line>(&edge->curve)) {
      const auto& line = std::get<Entity3::Line>(e->kind);
      move_point3(*this, line.start, l->start);
      move_point3(*this, line.end, l->end);
    } else if (const auto* a = std::get_if<LinkedGeometry3::Edge::Arc>(&edge->curve)) {
      auto& arc = std::get<Entity3::Arc>(e->kind);
      // A point shared with a neighbouring linked edge moves for both, and that edge's own update
      // then sets it again.
      move_point3(*this, arc.centre, a->centre);
      move_point3(*this, arc.start, a->start);
      move_point3(*this, arc.end, a->end);
      // The normal is stored in the arc itself, so it has to be carried over apart from the three
      // points.
      arc.normal = a->normal;
    } else {
      const auto& g = std::get<LinkedGeometry3::Edge::Spline>(edge->curve);
      auto& sp = std::get<Entity3::Spline>(e->kind);
      // The control points are existing sketch points, so their number cannot change here. The
      // check comes before the first move, which leaves the spline whole on refusal.
      if (sp.points.size() != g.points.size()) return std::unexpected(changed_kind3(key));
      for (std::size_t i = 0; i < g.points.size(); ++i) move_point3(*this, sp.points[i], g.points[i]);
      // The degree comes with the knots: a model edge may change both and keep its control count.
      sp.knots = g.knots;
      sp.weights = g.weights;
      sp.degree = g.degree;
    }
  } else {
    const auto& face = std::get<LinkedGeometry3::Face>(geometry.kind);
    const std::uint64_t target = std::get<LinkTarget3::Face>(link->kind).id;
    if (!face.plane) {
      // A curved face has no position to update. A link that was flat and is now curved, or the
      // reverse, counts as a changed kind.
      if (!curved_faces.contains(target)) return std::unexpected(changed_kind3(key));
    } else {
      Plane3* plane = planes.get_mut(target);
      if (plane == nullptr) return std::unexpected(changed_kind3(key));
      // The normal is checked before either field is written, so a plane is never left with a new
      // origin and its old normal.
      const auto normal = face.plane->normal.normalized();
      if (!normal) return std::unexpected("A plane needs a normal");
      plane->origin = face.plane->origin;
      plane->normal = *normal;
    }
  }
  // Only a successful update takes the key off the lost list; each refusal above returns earlier
  // and leaves it there.
  lost.erase(key);
  return {};
}

// Points, curves and planes stay in the sketch as ordinary geometry once the tie is gone. An
// unknown key does nothing.
void Sketch3::unlink(std::uint64_t key) {
  const LinkTarget3* link = links.get(key);
  if (link == nullptr) return;
  // The target is copied because erasing the link ends the life of what the pointer refers to.
  const LinkTarget3 was = *link;
  erase_id3(links, key);
  lost.erase(key);
  const auto* face = std::get_if<LinkTarget3::Face>(&was.kind);
  // Erasing from curved_faces answers 0 for a flat face, whose plane remains together with the
  // constraints on it.
  if (face == nullptr || curved_faces.erase(face->id) == 0) return;
  const std::uint64_t id = face->id;
  // A curved face exists only through its link, so constraints that name it would be left pointing
  // at nothing.
  constraints.retain([id](std::uint64_t, const Constraint3& c) { return plane_ref(c) != id; });
}

std::expected<void, std::string> Sketch3::validate_links() const {
  for (const auto& [key, link] : links) {
    const bool present = std::visit(
        [&](const auto& t) {
          using T = std::decay_t<decltype(t)>;
          if constexpr (std::is_same_v<T, LinkTarget3::Vertex>)
            return points.contains(t.point);
          else if constexpr (std::is_same_v<T, LinkTarget3::Edge>)
            return entities.contains(t.entity);
          else
            return planes.contains(t.id) || curved_faces.contains(t.id);
        },
        link.kind);
    if (!present) return std::unexpected("A link references missing geometry");
  }
  // Every lost key must still be a link, which is why unlink() clears it from both.
  for (const std::uint64_t key : lost)
    if (!links.contains(key)) return std::unexpected("A link references missing geometry");
  for (const std::uint64_t id : curved_faces) {
    const bool named = std::any_of(links.values.begin(), links.values.end(), [id](const LinkTarget3& link) {
      const auto* f = std::get_if<LinkTarget3::Face>(&link.kind);
      return f != nullptr && f->id == id;
    });
    // A curved face's id must belong to no point, entity or plane and must be named by a face
    // link. Without a link nothing would ever remove it, since unlink() is what erases it.
    if (points.contains(id) || entities.contains(id) || planes.contains(id) || !named)
      return std::unexpected("Invalid linked face");
  }
  return {};
}

}  // namespace ombric_sketch::sketch3d::model
