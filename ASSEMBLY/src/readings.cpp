// Mate readings from two picks: the moving pick, the round features at each pick, the kinds the pair
// can mean and their flip flags.
#include "ombric_assembly/readings.hpp"
#include "ombric_assembly/resolve.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include <fmt/format.h>

#include "ombric_part/refs.hpp"
#include "resolve/final_bodies.hpp"

namespace ombric_assembly::readings {

namespace {

using cadkernel::math::Frame;
using cadkernel::math::Vec3;
using K = model::MateKind;
using ombric_part::interface::Connector;
using Surf = cadkernel::geom::surface::Surface;

// One unit in the last place below 1e-5.
constexpr double TOUCH = 9.999999999999999e-6;

// The order in these five lists is the order in which readings() returns its results. The arrays
// have static storage, which lets kinds_for() hand out spans into them.
constexpr K TURNING[] = {K::Revolute, K::Cylindrical, K::Fastened};
constexpr K SLIDING[] = {K::Cylindrical, K::Revolute, K::Fastened};
constexpr K LINE[] = {K::Slider, K::Cylindrical, K::Fastened};
constexpr K POINT[] = {K::Ball, K::Fastened};
constexpr K PLANE[] = {K::Planar, K::Fastened};

bool has_feature(const PickedEnd& p) { return p.feature != RoundFeature::None; }
// A round face picked directly also has side 0, since picked() returns before working out a side,
// so it counts as spanning once it has a feature.
bool spans(const PickedEnd& p) { return has_feature(p) && p.side == 0.0; }
bool is_flat(const PickedEnd& p) { return std::holds_alternative<resolve::Shape::Flat>(p.shape.kind); }

std::span<const K> kinds_for(const PickedEnd& p, const PickedEnd& q) {
  const auto is = [](const PickedEnd& e, auto tag) {
    return std::holds_alternative<decltype(tag)>(e.shape.kind);
  };
  // Point is tested before Other, so a point paired with an unclassified shape still offers Ball
  // and Fastened, while Other with a non-point offers nothing.
  if (is(p, resolve::Shape::Point{}) || is(q, resolve::Shape::Point{})) return POINT;
  if (is(p, resolve::Shape::Other{}) || is(q, resolve::Shape::Other{})) return {};
  if (is(p, resolve::Shape::Straight{})) {
    if (is(q, resolve::Shape::Round{}) || is(q, resolve::Shape::Straight{})) return LINE;
    if (is(q, resolve::Shape::Flat{})) return PLANE;
    return {};
  }
  if (is(p, resolve::Shape::Round{})) {
    // Two rounds lead with Cylindrical when either feature runs through its pick, and with
    // Revolute when neither does.
    if (is(q, resolve::Shape::Round{})) return spans(p) || spans(q) ? std::span<const K>(SLIDING) : TURNING;
    if (is(q, resolve::Shape::Straight{})) return LINE;
    if (is(q, resolve::Shape::Flat{})) return PLANE;
    return {};
  }
  return PLANE;
}

}  // namespace

bool flipped(K kind, const PickedEnd& p, const PickedEnd& q) {
  const bool aligned = p.frame.z.dot(q.frame.z) > 0;
  // ep is the opposite of the side the moving feature lies on: a feature at side -1 gives 1. A
  // flat end without a one-sided feature stands in as 1, and 0 means there is no side to go by.
  const double ep = has_feature(p) && p.side != 0.0 ? -p.side : (is_flat(p) ? 1.0 : 0.0);
  const double mq = is_flat(q) ? 1.0 : 0.0;
  const double sq = -q.side;
  const bool axial = kind == K::Fastened || kind == K::Revolute || kind == K::Slider || kind == K::Cylindrical;
  // The staying end has no one-sided feature here. If it is flat and featureless, a moving feature
  // at side -1 has ep 1 and is not flipped, while one at side 1 has ep -1 and is. When both ends
  // have features, the axial kinds invert that answer.
  if (!has_feature(q) || q.side == 0.0) {
    if (ep == 0.0 || mq == 0.0) return aligned;
    if (axial && has_feature(p) && has_feature(q)) return ep == 1.0;
    return ep != 1.0;
  }
  if (ep == 0.0) return aligned;
  if (!has_feature(p)) return ep != sq;
  // Axial kinds flip when the sides match, the others when they differ: sides -1 and -1 give ep 1
  // and sq 1, so Fastened is flipped and Planar is not.
  return axial ? ep == sq : ep != sq;
}

std::vector<std::pair<std::size_t, std::size_t>> all_faces(std::span<const cadkernel::topo::Solid> bodies) {
  std::vector<std::pair<std::size_t, std::size_t>> out;
  for (std::size_t b = 0; b < bodies.size(); ++b)
    for (std::size_t f = 0; f < bodies[b].faces.size(); ++f) out.emplace_back(b, f);
  return out;
}

// The reference frame must be in the body's own coordinates. A face that is not round, not coaxial
// with the reference or without edge points comes back as the default Round.
Round feature(const cadkernel::topo::Solid& body, std::size_t face, const Frame& reference) {
  Round out;
  if (face >= body.faces.size()) return out;
  const auto& f = body.faces[face];
  const Frame* axis = nullptr;
  double radius = 0.0;
  if (const auto* cylinder = f.surface.as<Surf::Cylinder>()) {
    axis = &cylinder->f;
    radius = cylinder->r;
  } else if (const auto* cone = f.surface.as<Surf::Cone>()) {
    axis = &cone->f;
    radius = cone->r;
  } else {
    return out;
  }
  if (axis->z.cross(reference.z).length() > 1e-6) return out;
  const Vec3 off = reference.o - axis->o;
  // Removing the part along the axis leaves the sideways distance: off (3, 0, 7) with axis (0, 0,
  // 1) leaves (3, 0, 0), a length of 3.
  const Vec3 across = off - axis->z * off.dot(axis->z);
  if (across.length() > std::max(body.gap, TOUCH)) return out;
  const double chord = std::max(0.05 * radius, TOUCH);
  bool any = false;
  double lo = 0.0;
  double hi = 0.0;
  for (const auto& loop : f.loops)
    for (const auto& coedge : loop)
      for (const auto& p : body.edge_points(coedge.edge, chord)) {
        // Extents are measured along reference.z, not the surface's axis, so their sign tells the
        // side of the pick even when the two axes point opposite ways, which the parallel test
        // above lets through.
        const double along = (p - reference.o).dot(reference.z);
        lo = any ? std::min(lo, along) : along;
        hi = any ? std::max(hi, along) : along;
        any = true;
      }
  if (!any) return out;
  out.radius = radius;
  out.min = lo;
  out.max = hi;
  const double length = hi - lo;
  const bool outer = f.normal_at(axis->o + axis->x * radius).dot(axis->x) > 0;
  // At radius 5 an outer face is short below length 10 and an inner one shallow below 20; exact
  // equality counts as long or deep.
  if (outer)
    out.kind = length < 2 * radius ? RoundFeature::ShortOuter : RoundFeature::LongOuter;
  else
    out.kind = length < 4 * radius ? RoundFeature::ShallowInner : RoundFeature::DeepInner;
  return out;
}

std::expected<PickedEnd, std::string> picked(const resolve::Library& library, const resolve::Resolved& resolved,
                                             const model::ConnRef& end) {
  auto shape = library.connector_shape(resolved, end);
  if (!shape) return std::unexpected(std::move(shape.error()));
  auto def = library.connector_def(resolved, end);
  if (!def) return std::unexpected(std::move(def.error()));
  const auto bodies = resolve::final_bodies(*def->part, def->leaf->key);
  // The frame in shape is already placed in the assembly, whereas the bodies are in part
  // coordinates, so the feature search needs this part-local frame.
  const auto local = def->part->resolve_connector(bodies, def->connector);
  if (!local) return std::unexpected(local.error());
  PickedEnd out{shape->second, RoundFeature::None, 0.0, shape->first};

  std::vector<std::pair<std::size_t, std::size_t>> candidates;
  const auto& c = def->connector;
  if (const auto* face = std::get_if<Connector::Face>(&c.kind)) {
    const auto at = ombric_part::refs::resolve_face(bodies, face->face);
    const auto* surface = at ? &bodies[at->body].faces[at->index].surface : nullptr;
    if (surface != nullptr && (surface->as<Surf::Cylinder>() || surface->as<Surf::Cone>())) {
      const auto round = feature(bodies[at->body], at->index, *local);
      out.feature = round.kind;
      return out;
    }
    candidates = all_faces(bodies);
  } else if (std::holds_alternative<Connector::Plane>(c.kind)) {
    candidates = all_faces(bodies);
  } else if (const auto* edge = std::get_if<Connector::Edge>(&c.kind)) {
    if (const auto at = ombric_part::refs::resolve_edge(bodies, edge->edge)) {
      const auto uses = bodies[at->body].edge_faces();
      if (at->index < uses.size())
        for (const auto& use : uses[at->index]) candidates.emplace_back(at->body, use.face);
    }
  }
  std::optional<Round> best;
  for (const auto& [b, f] : candidates) {
    const auto round = feature(bodies[b], f, *local);
    if (round.kind == RoundFeature::None || round.min > TOUCH || round.max < -TOUCH) continue;
    // The smallest radius wins, so a hole of radius 3 is preferred to the boss of radius 10 around
    // it. Equal radii keep the earlier candidate.
    if (!best || round.radius < best->radius) best = round;
  }
  if (!best) return out;
  out.feature = best->kind;
  // An extent of -8 to 0 gives -1, -4 to 6 gives 0, and 0 to 5 gives 1.
  out.side = best->max <= TOUCH ? -1.0 : (best->min < -TOUCH ? 0.0 : 1.0);
  return out;
}

std::pair<model::ConnRef, model::ConnRef> moves_stays(const assembly::State& state, const solver::Solution& solution,
                                                      const model::ConnRef& first, const model::ConnRef& second) {
  const auto freedom = [&](const model::ConnRef& end) -> std::optional<std::size_t> {
    if (end.path.empty()) return std::nullopt;
    const auto instance = state.anchor(end.path);
    for (const auto& d : solution.dofs)
      if (d.path.size() == 1 && d.path.front() == instance) return d.dof;
    return std::nullopt;
  };
  const auto f1 = freedom(first);
  const std::size_t f2 = freedom(second).value_or(0);
  // A tie moves the first end: freedoms 2 and 2 move the first, 0 and 3 the second. When the first
  // has no known freedom, the second moves if it has some.
  const bool second_moves = f1 ? *f1 < f2 : f2 > 0;
  return second_moves ? std::pair{second, first} : std::pair{first, second};
}

std::vector<Reading> readings(const resolve::Library& library, const resolve::Resolved& resolved,
                              const model::ConnRef& moving, const model::ConnRef& staying) {
  const auto p = picked(library, resolved, moving);
  const auto q = picked(library, resolved, staying);
  if (!p || !q) return {};
  std::vector<Reading> out;
  for (const auto kind : kinds_for(*p, *q)) {
    Reading r;
    r.kind = kind;
    r.mate.kind = kind;
    r.mate.a = staying;
    r.mate.b = moving;
    // flipped() is not symmetric: the moving end goes first, although the mate stores the staying
    // end as a.
    r.mate.flip = flipped(kind, *p, *q);
    const auto& row = model::info(kind);
    r.label = fmt::format("{} \u00b7 {}", row.title, row.motion.value_or(""));
    out.push_back(std::move(r));
  }
  return out;
}

}  // namespace ombric_assembly::readings
