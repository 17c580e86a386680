// Smart mates for a dropped design: the targets under the pointer, the mates the design's hints,
// connectors or shaft ask for, and the preview of inserting it with them.
#include "ombric_assembly/smart.hpp"

#include <algorithm>
#include <cmath>

#include "base/casemap.hpp"
#include "ombric_assembly/display.hpp"
#include "ombric_assembly/resolve.hpp"
#include "ombric_part/refs.hpp"
#include "ombric_sketch/plane.hpp"
#include "preview/common.hpp"
#include "resolve/final_bodies.hpp"

namespace ombric_assembly::smart {

namespace {

using cadkernel::math::Frame;
using cadkernel::math::Vec3;
using K = model::MateKind;
using ombric_part::interface::Connector;
using Surf = cadkernel::geom::surface::Surface;

// Suggests mates for a design dropped along a ray and builds the preview of inserting it.
// suggest_drop_flipped picks the face the ray meets, derives a round target, a flat target or
// both, and inserts the design into a copy of the assembly, because the new mate ends need the
// instance id. The design's hints or named connectors decide the mates first; if it has neither
// and a round target exists, shaft_entry chooses a cap and shaft_mate seats the design's shoulder
// on it. No mates means no preview.
constexpr const char* HINT_KEYS[] = {"mate_ref_1", "mate_ref_2", "mate_ref_3"};

model::ConnRef face_end(const model::Path& path, const ombric_part::feature::FaceRef& face) {
  return model::ConnRef::adhoc(path, model::Target::Adhoc{Connector::Face{face}});
}

// The position of the first of the final bodies within the build's bodies.
std::size_t first_body_index(const resolve::Part& part, std::span<const cadkernel::topo::Solid> bodies) {
  // The subtraction below is valid only while `bodies` is a view into the last result's own list,
  // so a copied list must not be passed. With nothing to measure from, the index is 0.
  if (bodies.empty() || part.results.empty() || !part.results.back().bodies) return 0;
  return static_cast<std::size_t>(bodies.data() - part.results.back().bodies->data());
}

// The faces other than `face` that share an edge with it, in the order its loops meet them.
std::vector<std::size_t> neighbours(const cadkernel::topo::Solid& body,
                                    const std::vector<std::vector<cadkernel::topo::EdgeUse>>& uses, std::size_t face) {
  // A face that shares two edges with this one is listed twice; a caller that needs a set has to
  // remove the repeats, as caps does.
  std::vector<std::size_t> out;
  for (const auto& loop : body.faces[face].loops)
    for (const auto& coedge : loop) {
      if (coedge.edge >= uses.size()) continue;
      for (const auto& use : uses[coedge.edge])
        if (use.face != face) out.push_back(use.face);
    }
  return out;
}

// x: the world axis `hint` made square to z, else z × X (or z × Y when z is near X).
Vec3 x_towards(Vec3 z, Vec3 hint) {
  // Takes out the part of hint along z, which must be a unit vector. With z and hint both (0, 0,
  // 1) nothing is left, so the fallback gives z × X = (0, 1, 0).
  const Vec3 rest = hint - z * z.dot(hint);
  if (rest.length() >= 1e-6) return rest.unit();
  return (std::fabs(z.x) < 0.9 ? z.cross({1, 0, 0}) : z.cross({0, 1, 0})).unit();
}

std::optional<model::ConnRef> plane_end(const model::Path& path, const Frame& f) {
  auto plane = ombric_sketch::plane::SketchPlane::new_({f.o.x, f.o.y, f.o.z}, {f.z.x, f.z.y, f.z.z},
                                                       {f.x.x, f.x.y, f.x.z});
  if (!plane) return std::nullopt;
  return model::ConnRef::adhoc(
      path, model::Target::Adhoc{Connector::Plane{ombric_part::feature::Placement::Plane{std::move(*plane)}}});
}

// Where the line through `o` along `d` meets the plane through `p` with normal `n` (d not in the plane).
Vec3 line_meets_plane(Vec3 o, Vec3 d, Vec3 p, Vec3 n) { return o + d * ((p - o).dot(n) / d.dot(n)); }

// The origin lies on the cylinder's axis and z is the shoulder face's normal; design_seat compares
// the radius to keep the thinnest.
struct Seat {
  Frame frame;  // design coordinates
  double radius = 0.0;
};

// The thinnest outer cylinder with a shoulder, seated on its shoulder plane.
std::optional<Seat> design_seat(const resolve::Part& design) {
  if (design.results.empty() || !design.results.back().bodies) return std::nullopt;
  std::optional<Seat> best;
  for (const auto& body : *design.results.back().bodies) {
    const auto uses = body.edge_faces();
    for (std::size_t f = 0; f < body.faces.size(); ++f) {
      const auto* cyl = body.faces[f].surface.as<Surf::Cylinder>();
      // Equal radii don't replace the best, so the first of several equal cylinders is kept.
      if (cyl == nullptr || (best && cyl->r >= best->radius)) continue;
      const Vec3 rim = cyl->f.o + cyl->f.x * cyl->r;
      // On an outer cylinder the normal points away from the axis and this product is positive; a
      // bore gives a negative one and is skipped.
      if (body.faces[f].normal_at(rim).dot(cyl->f.x) <= 0) continue;
      struct Flat {
        Vec3 point;
        Vec3 normal;
      };
      std::vector<Flat> planes;
      for (const auto g : neighbours(body, uses, f)) {
        const auto* plane = body.faces[g].surface.as<Surf::Plane>();
        if (plane == nullptr || plane->f.z.cross(cyl->f.z).length() >= 1e-6) continue;
        const Flat flat{plane->f.o, body.faces[g].normal_at(plane->f.o)};
        // Compared with the last kept plane alone: pieces of one shoulder met in a row count once.
        // A repeat met later does no harm, since the seat test needs a real offset between planes.
        if (!planes.empty()) {
          const auto& last = planes.back();
          if (std::fabs((flat.point - last.point).dot(last.normal)) <= 1e-6 && flat.normal.dot(last.normal) > 0)
            continue;
        }
        planes.push_back(flat);
      }
      // The seat is a plane that has another bordering plane ahead of it along its own normal.
      // With a shoulder at z = 0 and a tip at z = 20, both facing up, the shoulder sees the tip 20
      // ahead, while the tip sees the shoulder at -20. A plain cylinder's ends face apart, so
      // neither qualifies.
      const auto seat = std::ranges::find_if(planes, [&](const Flat& q) {
        return std::ranges::any_of(planes, [&](const Flat& s) { return (s.point - q.point).dot(q.normal) > 1e-6; });
      });
      if (seat == planes.end()) continue;
      Frame frame;
      frame.z = seat->normal;
      frame.o = line_meets_plane(cyl->f.o, cyl->f.z, seat->point, seat->normal);
      // A vertical seat normal would leave nothing of a z hint, so y serves as the hint there.
      const Vec3 hint = frame.z.cross({0, 0, 1}).length() < 1e-6 ? Vec3{0, 1, 0} : Vec3{0, 0, 1};
      frame.x = x_towards(frame.z, hint);
      frame.y = frame.z.cross(frame.x);
      best = Seat{frame, cyl->r};
    }
  }
  return best;
}

// The placed body a hit met and its face, in world space.
struct HitFace {
  const query::Placed* placed = nullptr;
  const cadkernel::topo::Solid* body = nullptr;
  std::size_t face = 0;
};

std::optional<HitFace> hit_face(std::span<const query::Placed> placed, const display::Hit& hit) {
  const auto at = std::ranges::find(placed, hit.path, &query::Placed::path);
  // hit.body counts across the part's bodies while at->bodies starts at body_index: with
  // body_index 2 and two bodies, hits 2 and 3 become 0 and 1. The lower bound is tested first so
  // the subtraction can't go below zero.
  if (at == placed.end() || hit.body < at->body_index || hit.body - at->body_index >= at->bodies.size())
    return std::nullopt;
  const auto& body = at->bodies[hit.body - at->body_index];
  if (hit.face >= body.faces.size()) return std::nullopt;
  // The result points into `placed`, which must outlive it.
  return HitFace{&*at, &body, hit.face};
}

// The nearest cylinder bordering the picked flat face whose axis passes within twice its radius of the point.
std::optional<model::ConnRef> hole_near(const resolve::Library& library, const HitFace& at, const display::Hit& hit) {
  const auto& body = *at.body;
  const auto uses = body.edge_faces();
  std::optional<std::size_t> best;
  double best_distance = 0.0;
  for (const auto g : neighbours(body, uses, at.face)) {
    const auto* cyl = body.faces[g].surface.as<Surf::Cylinder>();
    if (cyl == nullptr) continue;
    const Vec3 off = hit.point - cyl->f.o;
    // Distance from the point to the axis, with the part of the offset along the axis removed. At
    // radius 5, a point 8 away is accepted and one 10 away is not.
    const double distance = (off - cyl->f.z * off.dot(cyl->f.z)).length();
    if (distance >= 2 * cyl->r || (best && distance >= best_distance)) continue;
    best = g;
    best_distance = distance;
  }
  if (!best) return std::nullopt;
  const auto* part = library.part(at.placed->key);
  if (part == nullptr) return std::nullopt;
  const auto ref = part->face_ref(hit.body, *best);
  if (!ref) return std::nullopt;
  return face_end(hit.path, *ref);
}

}  // namespace

model::Mate mate(const model::ConnRef& a, const model::ConnRef& b) {
  model::Mate m;
  m.kind = K::Fastened;
  m.a = a;
  m.b = b;
  return m;
}

std::vector<MateRef> mate_refs(const ombric_part::part::Part& part) {
  std::vector<MateRef> out;
  const auto& props = part.state.meta.props;
  for (const char* key : HINT_KEYS) {
    const auto at = props.find(key);
    if (at == props.end()) continue;
    const std::string_view value = at->second;
    const auto blank = value.find(' ');
    // A hint is a connector name, a space and a mate kind. One with no space or an unknown kind is
    // skipped, and the other hints still count.
    if (blank == std::string_view::npos) continue;
    const auto kind = ombric_part::feature::parse<K>(value.substr(blank + 1));
    if (!kind) continue;
    out.push_back({std::string(value.substr(0, blank)), *kind});
  }
  // One good hint is enough to leave the connectors out. Without hints or an "axis" connector the
  // list is empty, which lets the drop try the shaft route; "seat" is preferred to "face".
  if (!out.empty()) return out;
  const auto& connectors = part.state.connectors;
  if (!connectors.contains("axis")) return out;
  out.push_back({"axis", K::Concentric});
  if (connectors.contains("seat"))
    out.push_back({"seat", K::Coincident});
  else if (connectors.contains("face"))
    out.push_back({"face", K::Coincident});
  return out;
}

std::vector<Cap> caps(const resolve::Library& library, const resolve::Resolved& resolved, const model::ConnRef& end) {
  std::vector<Cap> out;
  // An end that isn't a face connector on a cylinder yields an empty list, so callers must cope
  // with having no caps.
  const auto def = library.connector_def(resolved, end);
  if (!def) return out;
  const auto* face = std::get_if<Connector::Face>(&def->connector.kind);
  if (face == nullptr) return out;
  const auto bodies = resolve::final_bodies(*def->part, def->leaf->key);
  const auto at = ombric_part::refs::resolve_face(bodies, face->face);
  if (!at) return out;
  const auto& body = bodies[at->body];
  const auto* cyl = body.faces[at->index].surface.as<Surf::Cylinder>();
  if (cyl == nullptr) return out;
  auto faces = neighbours(body, body.edge_faces(), at->index);
  // unique drops only neighbouring repeats, hence the sort, which also fixes the caps' order by
  // face index.
  std::ranges::sort(faces);
  faces.erase(std::ranges::unique(faces).begin(), faces.end());
  // resolve_face counts within the final bodies, face_ref within the build's. If the final ones
  // begin at 3, their body 1 is build body 4.
  const std::size_t offset = first_body_index(*def->part, bodies) + at->body;
  for (const auto g : faces) {
    const auto* plane = body.faces[g].surface.as<Surf::Plane>();
    if (plane == nullptr || plane->f.z.unit().cross(cyl->f.z.unit()).length() >= 1e-6) continue;
    const auto ref = def->part->face_ref(offset, g);
    if (!ref) continue;
    auto cap = face_end(end.path, *ref);
    auto shape = library.connector_shape(resolved, cap);
    if (!shape) continue;
    out.emplace_back(std::move(cap), shape->first);
  }
  return out;
}

std::optional<Cap> shaft_entry(const resolve::Library& library, const resolve::Resolved& resolved,
                               std::span<const query::Placed> placed, const model::ConnRef& round, Vec3 direction,
                               bool flipped) {
  const auto all = caps(library, resolved, round);
  std::vector<const Cap*> outer;
  for (const auto& q : all) {
    // Keeps a cap when no other lies in front of it along its own z. With caps at z = 10 and z =
    // 12 both facing up, the lower one sees the other 2 ahead and drops out; a cap against itself
    // gives 0 and passes.
    const bool in_front = std::ranges::all_of(
        all, [&](const Cap& p) { return (p.second.o - q.second.o).dot(q.second.z) < 1e-6; });
    if (in_front) outer.push_back(&q);
  }
  if (outer.empty()) return std::nullopt;
  cadkernel::math::BBox box;
  for (const auto& p : placed)
    for (const auto& b : p.boxes) box.grow(b);
  const Vec3 centre = (box.min + box.max) * 0.5;
  const Cap* chosen = nullptr;
  // The first outer cap with the middle of the placed parts in front of it wins: a cap at z = 10
  // facing up and a centre at z = 40 give 30. Without boxes there is no centre to go by.
  if (!box.is_empty())
    for (const auto* q : outer)
      if ((centre - q->second.o).dot(q->second.z) > 1e-6) {
        chosen = q;
        break;
      }
  if (chosen == nullptr) {
    chosen = outer.front();
    // Otherwise the cap that faces most against the ray is taken: for a ray straight down, a cap
    // facing up scores -1 and beats one facing down at 1. On a tie the later cap wins.
    for (const auto* q : outer)
      if (q->second.z.dot(direction) <= chosen->second.z.dot(direction)) chosen = q;
  }
  // Flipping moves to the first other outer cap; with a single cap the choice stands.
  if (flipped)
    for (const auto* q : outer)
      if (q != chosen) {
        chosen = q;
        break;
      }
  return *chosen;
}

std::optional<model::Mate> shaft_mate(const resolve::Library& library, const resolve::Resolved& resolved,
                                      const ombric_part::part::Part& design, const model::ConnRef& round,
                                      const Cap& entry, std::uint64_t instance) {
  const auto seat = design_seat(design);
  if (!seat) return std::nullopt;
  const auto axis = library.connector_shape(resolved, round);
  const auto cap = library.connector_shape(resolved, entry.first);
  if (!axis || !cap) return std::nullopt;
  const Frame& r = axis->first;
  const Frame& c = cap->first;
  // With the axis lying in the cap plane, line_meets_plane would divide by zero or nearly so.
  if (std::fabs(r.z.dot(c.z)) < 1e-6) return std::nullopt;
  const auto* leaf = resolved.leaf(round.path);
  if (leaf == nullptr) return std::nullopt;
  Frame world;
  // The point where the axis pierces the cap plane puts the seat on the centre line and level with
  // the cap.
  world.o = line_meets_plane(r.o, r.z, c.o, c.z);
  world.z = c.z;
  world.x = x_towards(world.z, {0, 0, 1});
  world.y = world.z.cross(world.x);
  const Frame& at = leaf->placement;
  // Directions only need rotating into the leaf's coordinates, while the origin goes through
  // to_local because its translation counts too.
  const auto local_dir = [&](Vec3 v) { return Vec3{at.x.dot(v), at.y.dot(v), at.z.dot(v)}; };
  const Frame local{at.to_local(world.o), local_dir(world.x), local_dir(world.y), local_dir(world.z)};
  auto a = plane_end(round.path, local);
  // The seat frame is already in design coordinates, so unlike the world frame it needs no
  // conversion.
  auto b = plane_end({instance}, seat->frame);
  if (!a || !b) return std::nullopt;
  return mate(*a, *b);
}

std::optional<preview::Preview> suggest_drop_flipped(const assembly::Assembly& assembly, resolve::Library& library,
                                                     const model::Source& source, std::string_view name, Vec3 origin,
                                                     Vec3 direction, bool flipped) {
  const auto resolved = library.resolve(assembly);
  const auto placed = query::placed(library, resolved);
  const auto hit = display::pick(library, placed, origin, direction);
  if (!hit || !hit->face_ref) return std::nullopt;
  const auto picked = face_end(hit->path, *hit->face_ref);
  const auto at = hit_face(placed, *hit);
  if (!at) return std::nullopt;
  const auto& surface = at->body->faces[at->face].surface;

  std::optional<model::ConnRef> round;
  std::optional<model::ConnRef> flat;
  if (surface.as<Surf::Cylinder>() != nullptr) {
    round = picked;
    const auto around = caps(library, resolved, picked);
    const Cap* against = nullptr;
    // Takes the cap facing most against the ray, with the same tie rule as shaft_entry.
    for (const auto& q : around)
      if (against == nullptr || q.second.z.dot(direction) <= against->second.z.dot(direction)) against = &q;
    if (against != nullptr) flat = against->first;
  } else if (surface.as<Surf::Plane>() != nullptr) {
    flat = picked;
    // May stay empty when no bordering cylinder is close to the hit point; the flat target then
    // stands alone.
    round = hole_near(library, *at, *hit);
  } else {
    return std::nullopt;
  }

  const Vec3 n = hit->normal;
  Frame placement;
  placement.o = hit->point;
  placement.z = n;
  // Crossing with X fails when the normal is nearly along X, so Y takes over from 0.9 up.
  placement.x = n.cross(std::fabs(n.x) < 0.9 ? Vec3{1, 0, 0} : Vec3{0, 1, 0}).unit();
  placement.y = n.cross(placement.x);

  auto copy = assembly.without_history();
  const auto inserted = copy.insert(name, source, placement);
  if (!inserted) return std::nullopt;
  // Resolved again because the first result doesn't know the inserted instance, whose leaf and
  // part are needed next.
  const auto after = library.resolve(copy);
  const std::uint64_t path[] = {*inserted};
  const auto* leaf = after.leaf(path);
  const auto* design = leaf == nullptr ? nullptr : library.part(leaf->key);
  if (design == nullptr) return std::nullopt;

  std::vector<model::Mate> mates;
  const auto refs = mate_refs(*design);
  // Without a round target this branch is taken even when refs is empty; the loop then adds
  // nothing and the function ends with no suggestion.
  if (!refs.empty() || !round) {
    for (const auto& ref : refs) {
      // A concentric ref needs the round target, other kinds the flat one. A ref whose target
      // wasn't found is dropped while the rest stay.
      const auto& target = ref.kind == K::Concentric ? round : flat;
      if (!target) continue;
      model::Mate m;
      m.kind = ref.kind;
      m.a = *target;
      m.b = model::ConnRef::adhoc({*inserted}, model::Target::Named{ref.connector});
      m.flip = flipped;
      mates.push_back(std::move(m));
    }
  } else if (const auto entry = shaft_entry(library, resolved, placed, *round, direction, flipped)) {
    if (auto m = shaft_mate(library, after, *design, *round, *entry, *inserted)) mates.push_back(std::move(*m));
  }
  if (mates.empty()) return std::nullopt;

  auto p = preview::mates_only(copy, library, mates);
  // The fingerprint comes from the caller's assembly, not the copy, since the insertion recorded
  // below has still to be applied to it.
  p.fingerprint = preview::fingerprint(assembly);
  p.summary = "Place " + std::string(name) + ": " + base::lower_first(p.summary);
  p.insertion = preview::Insertion{std::string(name), source, placement};
  return preview::annotate(assembly, library, std::move(p));
}

}  // namespace ombric_assembly::smart
