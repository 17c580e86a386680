// Component patterns expanded into copy placements: fixed directions and axes, a mirror plane, the copies
// of a part's pattern feature, the points of a sketch and steps along a chain of edges.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numbers>
#include <set>
#include <utility>

#include <fmt/format.h>

#include "cadkernel/ops/freeform/section.hpp"
#include "ombric_part/feature.hpp"
#include "ombric_sketch/model.hpp"
#include "steps.hpp"

namespace ombric_assembly::resolve {

using cadkernel::math::Frame;
using cadkernel::math::Transform;
using cadkernel::math::Vec3;

namespace {

using Copies = std::expected<std::vector<PatternCopy>, std::string>;

bool finite_vec(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
// A direction copies can be made along: finite and not zero.
bool usable_dir(Vec3 v) { return finite_vec(v) && v.length() > 0.0; }

std::string invalid(std::uint64_t pattern) { return fmt::format("pattern {}: invalid parameters", pattern); }

// The count includes the seed, so count - 1 copies are made. Testing count > 1 first keeps a count
// of 0 from wrapping round to a huge number.
std::expected<void, std::string> bounded(std::uint64_t pattern, std::uint64_t count) {
  if (count > 1 && count - 1 > MAX_PATTERN_COPIES)
    return std::unexpected(fmt::format("pattern {}: too many copies (at most {})", pattern, MAX_PATTERN_COPIES));
  return {};
}

// Copies are numbered from 1, the seed itself being left out. Direction (0, 0, 2) with spacing 10
// and count 3 gives shifts of 10 and 20 along z: the direction's length plays no part, and a
// negative spacing runs the other way.
Copies linear_copies(std::uint64_t pattern, Vec3 direction, double spacing, std::uint64_t count) {
  if (!usable_dir(direction) || !std::isfinite(spacing)) return std::unexpected(invalid(pattern));
  if (auto ok = bounded(pattern, count); !ok) return std::unexpected(ok.error());
  std::vector<PatternCopy> out;
  if (count < 2) return out;
  const Vec3 step = direction.unit() * spacing;
  out.reserve(count - 1);
  for (std::uint64_t k = 1; k < count; ++k) {
    Transform t;
    t.t = step * static_cast<double>(k);
    out.push_back({k, t});
  }
  return out;
}

Copies circular_copies(std::uint64_t pattern, Vec3 origin, Vec3 axis, double angle, std::uint64_t count) {
  if (!usable_dir(axis) || !finite_vec(origin) || !std::isfinite(angle)) return std::unexpected(invalid(pattern));
  if (auto ok = bounded(pattern, count); !ok) return std::unexpected(ok.error());
  std::vector<PatternCopy> out;
  if (count < 2) return out;
  // On a full turn the last copy would land on the seed if the angle were shared among count - 1
  // steps, so it is shared among count. Four over 360 degrees stand 90 apart. Three over 180
  // degrees also step by 90, with the last copy at the very end of the angle.
  const bool full_turn = std::abs(angle - 2.0 * std::numbers::pi) <= 1e-12;
  const double step = full_turn ? angle / static_cast<double>(count) : angle / static_cast<double>(count - 1);
  const Vec3 unit = axis.unit();
  out.reserve(count - 1);
  for (std::uint64_t k = 1; k < count; ++k)
    out.push_back({k, Transform::rotation(origin, unit, step * static_cast<double>(k))});
  return out;
}

Copies mirror_copy(std::uint64_t pattern, Vec3 origin, Vec3 normal) {
  if (!usable_dir(normal) || !finite_vec(origin)) return std::unexpected(invalid(pattern));
  // The normal is stored at unit length because mirrored() reflects without dividing by its
  // length.
  return std::vector<PatternCopy>{{1, MirrorPlane{origin, normal.unit()}}};
}

// D · T · D⁻¹: a copy made in part coordinates carried into the level.
void carried(std::vector<PatternCopy>& copies, const Transform& d) {
  // A level point is taken back into the part, moved there and brought out again. If the part is
  // turned 90 degrees about z, a shift of 10 along the part's x becomes a shift of 10 along the
  // level's y. A mirror plane needs only its point moved and its normal turned.
  const Transform inv = d.inverse();
  for (auto& c : copies) {
    if (auto* t = std::get_if<Transform>(&c.place)) {
      *t = d.then_after(t->then_after(inv));
    } else {
      auto& m = std::get<MirrorPlane>(c.place);
      m = {d.apply(m.point), d.apply_dir(m.normal).unit()};
    }
  }
}

const model::Instance* instance_of(const assembly::State& state, std::uint64_t id) {
  const auto at = std::ranges::find(state.instances, id, &model::Instance::id);
  return at == state.instances.end() ? nullptr : &*at;
}

// Where the first seed stands in the level; the level's origin without one.
Vec3 first_seed_origin(const assembly::State& state, const model::ComponentPattern& pattern) {
  if (pattern.seeds.empty()) return {};
  const auto* seed = instance_of(state, pattern.seeds.front());
  return seed == nullptr ? Vec3{} : seed->placement.o;
}

// The driving part's built bodies and placement.
struct Driving {
  Transform d;
  const Part* part = nullptr;
  std::string file;
};

// An error means the part cannot be used, an empty optional means that keys are only being
// collected, and callers turn the latter into "no copies". Both layers have to be checked before
// the part is touched.
std::expected<std::optional<Driving>, std::string> driving(Library& library, const assembly::State& state,
                                                           const Scope& scope, std::uint64_t pattern,
                                                           std::uint64_t instance) {
  // This call comes before the collecting test on purpose: it is what puts the driving part's key
  // on the list. In that pass its error is ignored, since even a part in good order is answered
  // with "pending build".
  auto found = library.driver(state.instances, scope.folder, pattern, instance);
  // While keys are only collected nothing is built yet; the tree of that pass is thrown away.
  if (library.collecting) return std::optional<Driving>{};
  if (!found) return std::unexpected(std::move(found.error()));
  auto built = library.ensure(found->second);
  if (!built) return std::unexpected(fmt::format("pattern {}: {}", pattern, built.error()));
  return Driving{cadkernel::ops::freeform::frame_transform(found->first), *built, found->second.file};
}

// The bodies after the part's last result, or none if there is no result or the last one has no
// bodies. The span looks into the part and does not keep it alive.
std::span<const cadkernel::topo::Solid> last_bodies(const Part& part) {
  if (part.results.empty() || !part.results.back().bodies) return {};
  return *part.results.back().bodies;
}

// The driving part and its feature `feature`; none while keys are only collected.
struct DrivingFeature {
  Driving drive;
  const ombric_part::feature::Feature* feature = nullptr;
};

std::expected<std::optional<DrivingFeature>, std::string> driving_feature(Library& library,
                                                                          const assembly::State& state,
                                                                          const Scope& scope, std::uint64_t pattern,
                                                                          std::uint64_t instance,
                                                                          std::uint64_t feature) {
  auto drive = driving(library, state, scope, pattern, instance);
  if (!drive) return std::unexpected(std::move(drive.error()));
  if (!*drive) return std::optional<DrivingFeature>{};
  const auto& features = (*drive)->part->state.features;
  const auto at = std::ranges::find(features, feature, &ombric_part::feature::Feature::id);
  if (at == features.end())
    return std::unexpected(fmt::format("pattern {}: no feature {} in {}", pattern, feature, (*drive)->file));
  return DrivingFeature{std::move(**drive), &*at};
}

// Repeats the placements of a linear, circular or mirror pattern found inside the driving part.
// They are worked out in part coordinates and carried into the level at the end.
Copies feature_copies(Library& library, const assembly::State& state, const Scope& scope,
                      const model::ComponentPattern& pattern, const model::PatternKind::Feature& kind,
                      std::vector<std::uint64_t>& skips) {
  auto found = driving_feature(library, state, scope, pattern.id, kind.instance, kind.feature);
  if (!found) return std::unexpected(std::move(found.error()));
  if (!*found) return std::vector<PatternCopy>{};
  const Driving* drive = &(*found)->drive;
  const Part& part = *drive->part;
  const auto* at = (*found)->feature;
  const auto key = at->kind.key();
  const auto* feature = at->kind.as<ombric_part::feature::FeatureKind::Pattern>();
  if (feature == nullptr || (key != "pattern.linear" && key != "pattern.circular" && key != "pattern.mirror"))
    return std::unexpected(fmt::format("pattern {}: feature {} is not a pattern", pattern.id, kind.feature));
  // A suppressed feature makes no copies in its part, so it gives none here, and this is not an
  // error.
  if (part.state.is_suppressed(at->id, at->suppressed)) return std::vector<PatternCopy>{};
  // The part's own skipped numbers join those of the component pattern. pattern_copies removes
  // both kinds later, which works because copies are numbered the same way here, from 1.
  skips.insert(skips.end(), feature->skip.begin(), feature->skip.end());

  namespace pf = ombric_part::feature;
  Copies made;
  if (const auto* lin = std::get_if<pf::Pattern::Linear>(&feature->pattern.kind)) {
    made = linear_copies(pattern.id, lin->direction, lin->spacing, lin->count);
  } else if (const auto* circ = std::get_if<pf::Pattern::Circular>(&feature->pattern.kind)) {
    made = circular_copies(pattern.id, circ->origin, circ->axis, circ->angle, circ->count);
  } else {
    const auto& mirror = std::get<pf::Pattern::Mirror>(feature->pattern.kind);
    // The mirror may be tied to the part's geometry, so its plane is resolved against the finished
    // bodies. The z axis of the resulting frame is the mirror's normal.
    const auto plane = part.resolve_connector(last_bodies(part), ombric_part::interface::Connector::Plane{mirror.plane});
    if (!plane) return std::unexpected(fmt::format("pattern {}: {}", pattern.id, plane.error()));
    made = mirror_copy(pattern.id, plane->o, plane->z);
  }
  if (made) carried(*made, drive->d);
  return made;
}

// Places a copy at each chosen sketch point by shifting only, never turning. The point nearest the
// first seed is taken as the seed's own place, and the shifts are measured from it.
Copies sketch_copies(Library& library, const assembly::State& state, const Scope& scope,
                     const model::ComponentPattern& pattern, const model::PatternKind::Sketch& kind) {
  auto found = driving_feature(library, state, scope, pattern.id, kind.instance, kind.feature);
  if (!found) return std::unexpected(std::move(found.error()));
  if (!*found) return std::vector<PatternCopy>{};
  const Driving* drive = &(*found)->drive;
  const Part& part = *drive->part;
  const auto* at = (*found)->feature;
  const auto* feature = at->kind.as<ombric_part::feature::FeatureKind::Sketch>();
  if (feature == nullptr || at->kind.key() != "sketch")
    return std::unexpected(fmt::format("pattern {}: feature {} is not a sketch", pattern.id, kind.feature));
  const auto plane =
      part.resolve_connector(last_bodies(part), ombric_part::interface::Connector::Plane{feature->placement});
  if (!plane) return std::unexpected(fmt::format("pattern {}: {}", pattern.id, plane.error()));

  const auto& sketch = *feature->sketch;
  // Collects the points that belong to some entity, and apart from them the centres of circles,
  // arcs and ellipses.
  std::set<std::uint64_t> used;
  std::set<std::uint64_t> centres;
  std::vector<std::uint64_t> ids;
  for (const auto& entity : sketch.entities.values) {
    entity.points_into(ids);
    used.insert(ids.begin(), ids.end());
    namespace sm = ombric_sketch::model;
    if (const auto* c = entity.as<sm::Entity::Circle>()) centres.insert(c->center);
    if (const auto* a = entity.as<sm::Entity::Arc>()) centres.insert(a->center);
    if (const auto* e = entity.as<sm::Entity::Ellipse>()) centres.insert(e->center);
  }
  std::vector<Vec3> positions;
  for (std::size_t i = 0; i < sketch.points.ids.size(); ++i) {
    const auto id = sketch.points.ids[i];
    // Keeps centres and loose points and drops points that only shape a curve. In a sketch with a
    // line, a circle and a single point, the centre and the single point count while the line's
    // two ends do not. A line end that is also a centre is kept.
    if (!centres.contains(id) && used.contains(id)) continue;
    const auto p = sketch.points.values[i];
    // From sketch coordinates onto the sketch plane in the part, then into the level, where the
    // seeds are placed.
    positions.push_back(drive->d.apply(plane->o + plane->x * p.x + plane->y * p.y));
  }
  std::vector<PatternCopy> out;
  if (positions.empty()) return out;
  const Vec3 near = first_seed_origin(state, pattern);
  // On a tie the earlier point wins, because only a strictly smaller distance replaces it.
  std::size_t ref = 0;
  for (std::size_t i = 1; i < positions.size(); ++i)
    if (positions[i].distance(near) < positions[ref].distance(near)) ref = i;
  for (std::size_t i = 0; i < positions.size(); ++i) {
    // Leaves out the reference point and any other point lying on it, which would put a copy on
    // top of the seed.
    if (positions[i].distance(positions[ref]) <= 1e-6) continue;
    Transform t;
    t.t = positions[i] - positions[ref];
    // Numbers run on without gaps over the points that are kept. With four separate points and the
    // second as reference, points 1, 3 and 4 become copies 1, 2 and 3, so a skipped number means a
    // different point if the reference changes.
    out.push_back({out.size() + 1, t});
  }
  return out;
}

Copies chain_copies(Library& library, const assembly::State& state, const Scope& scope,
                    const model::ComponentPattern& pattern, const model::PatternKind::Curve& kind) {
  // Spacing and count are checked before the driving part is looked up, so bad values cost no
  // build.
  if (!std::isfinite(kind.spacing)) return std::unexpected(invalid(pattern.id));
  if (auto ok = bounded(pattern.id, kind.count); !ok) return std::unexpected(ok.error());
  auto drive = driving(library, state, scope, pattern.id, kind.instance);
  if (!drive) return std::unexpected(std::move(drive.error()));
  if (!*drive) return std::vector<PatternCopy>{};
  const Part& part = *(*drive)->part;
  const auto found = part.resolve_edge(kind.edge);
  if (!found) return std::unexpected(fmt::format("pattern {}: {}", pattern.id, found.error()));
  const auto bodies = last_bodies(part);
  if (found->body >= bodies.size()) return std::vector<PatternCopy>{};
  auto chain = edge_chain(bodies[found->body], found->index);
  // The chain is carried into the level before its lengths are measured, so that spacing and the
  // distance to the seed are both taken in level coordinates.
  for (auto& p : chain.points) p = (*drive)->d.apply(p);
  std::vector<PatternCopy> out;
  // ArcLength::at reads the first point even when there are no segments, so an empty chain has to
  // stop here.
  if (chain.points.empty()) return out;
  const ArcLength arc(std::move(chain.points), chain.closed);
  auto moves = curve_copies(arc, first_seed_origin(state, pattern), kind.count, kind.spacing, kind.align);
  out.reserve(moves.size());
  for (auto& m : moves) out.push_back({out.size() + 1, m});
  return out;
}

}  // namespace

// starts[i] is the length along the chain where segment i begins, with the full length as one more
// entry at the end. Points (0, 0), (3, 0) and (3, 4) give 0, 3, 7 when open. Closed, the segment
// back to the first point is added: 0, 3, 7, 12.
ArcLength::ArcLength(std::vector<Vec3> pts, bool is_closed) : points(std::move(pts)), closed(is_closed) {
  const std::size_t n = points.size();
  const std::size_t segs = n < 2 ? 0 : (closed ? n : n - 1);
  starts.reserve(segs + 1);
  starts.push_back(0.0);
  for (std::size_t i = 0; i < segs; ++i)
    starts.push_back(starts.back() + points[i].distance(points[(i + 1) % n]));
}

// Gives the point at length t and the unit direction there. Lengths before the start or past the
// end give the end points. The chain needs at least one point; with just one, the direction is
// zero.
std::pair<Vec3, Vec3> ArcLength::at(double t) const {
  const std::size_t segs = segments();
  if (segs == 0) return {points.front(), Vec3{}};
  // The last segment whose start is at most t.
  const auto past = std::upper_bound(starts.begin(), starts.begin() + static_cast<std::ptrdiff_t>(segs), t);
  const std::size_t i = past == starts.begin() ? 0 : static_cast<std::size_t>(past - starts.begin()) - 1;
  const Vec3 a = points[i];
  const Vec3 b = points[(i + 1) % points.size()];
  // The lower limit avoids dividing zero by zero on a segment whose two points coincide.
  const double length = std::max(starts[i + 1] - starts[i], DBL_MIN);
  const double f = std::clamp((t - starts[i]) / length, 0.0, 1.0);
  const Vec3 d = b - a;
  const double dl = d.length();
  return {a + d * f, dl > 0.0 ? d / dl : Vec3{}};
}

std::vector<Transform> curve_copies(const ArcLength& chain, Vec3 near, std::uint64_t count, double spacing,
                                    bool align) {
  std::vector<Transform> out;
  if (count < 2) return out;
  const std::size_t segs = chain.segments();
  const double total = chain.total();
  // Start: the sample nearest the first seed.
  const std::size_t samples = 200 * std::max<std::size_t>(segs, 1);
  double t0 = 0.0;
  double best = INFINITY;
  for (std::size_t j = 0; j <= samples; ++j) {
    const double t = total * static_cast<double>(j) / static_cast<double>(samples);
    const double d = chain.at(t).first.distance(near);
    if (d < best) {
      best = d;
      t0 = t;
    }
  }
  const auto [p0, tan0] = chain.at(t0);

  // Adding the cross products of neighbouring segments gives the side towards which the chain
  // bends overall. (0, 0, 0), (3, 0, 0), (3, 4, 0) yields (0, 0, 12), hence z. A closed chain also
  // counts the corners across its seam.
  Vec3 normal;
  const auto& pts = chain.points;
  const std::size_t n = pts.size();
  const std::size_t pairs = n < 3 ? 0 : (chain.closed ? n : n - 2);
  for (std::size_t i = 0; i < pairs; ++i) {
    const Vec3 a = pts[i];
    const Vec3 b = pts[(i + 1) % n];
    const Vec3 c = pts[(i + 2) % n];
    normal += (b - a).cross(c - b);
  }
  const double nl = normal.length();
  normal = nl > 1e-6 ? normal / nl : Vec3{};
  // On a straight chain, or one whose bends cancel out, the sum is close to zero and there is no
  // axis to turn about, so copies are only shifted even when align is set.
  const bool turn = align && nl > 1e-6;

  out.reserve(count - 1);
  for (std::uint64_t k = 1; k < count; ++k) {
    double t = t0 + spacing * static_cast<double>(k);
    // fmod keeps the sign, so a negative length is lifted by one lap: with total 12, t0 = 2 and
    // spacing -5 the first copy goes from -3 to 9. On an open chain t is left alone, and at()
    // holds copies that run past an end at that end.
    if (chain.closed) {
      t = total > 0.0 ? std::fmod(t, total) : 0.0;
      if (t < 0.0) t += std::abs(total);
    }
    const auto [pk, tank] = chain.at(t);
    Transform r;
    // The signed angle from the start direction to the direction here, seen along the normal. From
    // x to y about z the sine part is 1 and the cosine part 0, which makes 90 degrees. A zero
    // direction makes both parts 0 and so no turn.
    if (turn) r = Transform::rotation({}, normal, std::atan2(normal.dot(tan0.cross(tank)), tan0.dot(tank)));
    // The turn is about the origin, so the shift is chosen to bring p0 exactly onto pk. A seed
    // standing beside the chain keeps its offset, turned along with the chain.
    r.t = pk - r.apply_dir(p0);
    out.push_back(r);
  }
  return out;
}

// Reflecting all three axes would leave a left-handed frame, so y is flipped back and the result
// is still a plain placement. Across the plane x = 0, a frame at (5, 0, 0) with standard axes
// moves to (-5, 0, 0) with x = (-1, 0, 0), y = (0, -1, 0) and z unchanged. The formula relies on a
// unit normal.
Frame mirrored(const Frame& frame, const MirrorPlane& plane) {
  const Vec3 n = plane.normal;
  const auto reflect = [&](Vec3 a) { return a - n * (2.0 * a.dot(n)); };
  Frame out;
  out.o = frame.o - n * (2.0 * (frame.o - plane.point).dot(n));
  out.x = reflect(frame.x);
  out.y = -reflect(frame.y);
  out.z = reflect(frame.z);
  return out;
}

std::expected<std::vector<PatternCopy>, std::string> pattern_copies(Library& library, const assembly::State& state,
                                                                    const Scope& scope,
                                                                    const model::ComponentPattern& pattern) {
  // A copy of the list, because feature_copies adds the part's own skips to it and the pattern
  // itself must stay as it is.
  std::vector<std::uint64_t> skips = pattern.skip;
  Copies made = std::visit(
      [&](const auto& kind) -> Copies {
        using K = std::decay_t<decltype(kind)>;
        namespace mk = model;
        if constexpr (std::is_same_v<K, mk::PatternKind::Linear>)
          return linear_copies(pattern.id, kind.direction, kind.spacing, kind.count);
        else if constexpr (std::is_same_v<K, mk::PatternKind::Circular>)
          return circular_copies(pattern.id, kind.origin, kind.axis, kind.angle, kind.count);
        else if constexpr (std::is_same_v<K, mk::PatternKind::Mirror>)
          return mirror_copy(pattern.id, kind.origin, kind.normal);
        else if constexpr (std::is_same_v<K, mk::PatternKind::Feature>)
          return feature_copies(library, state, scope, pattern, kind, skips);
        else if constexpr (std::is_same_v<K, mk::PatternKind::Sketch>)
          return sketch_copies(library, state, scope, pattern, kind);
        else
          return chain_copies(library, state, scope, pattern, kind);
      },
      pattern.kind.kind);
  if (!made) return made;
  // Removal comes last and does not renumber: skipping 2 out of 1, 2, 3 leaves 1 and 3, so the
  // numbers used in occurrence paths stay put. A skipped number that no copy has is ignored.
  std::erase_if(*made, [&](const PatternCopy& c) { return std::ranges::find(skips, c.number) != skips.end(); });
  return made;
}

void expand_patterns(Library& library, const assembly::State& state, const Scope& plain, const Scope& envelope,
                     std::vector<std::string>& stack, Resolved& resolved) {
  std::vector<const model::Instance*> seeds;
  for (const auto& pattern : state.patterns) {
    seeds.clear();
    for (const auto id : pattern.seeds)
      if (const auto* seed = instance_of(state, id); seed != nullptr && !seed->suppressed) seeds.push_back(seed);
    auto copies = pattern_copies(library, state, plain, pattern);
    if (!copies) {
      // A failing pattern is recorded under its own id below the level's prefix, and the patterns
      // after it are still expanded.
      Path where = plain.prefix;
      where.push_back(pattern.id);
      resolved.problems.emplace_back(std::move(where), std::move(copies.error()));
      continue;
    }
    for (const auto& copy : *copies) {
      for (const auto* seed : seeds) {
        // The copy keeps everything of the seed except its placement, including its id. What tells
        // copies apart is the path: copy 2 of seed 3 in pattern 5 is visited as 5, 2, 3.
        model::Instance made = *seed;
        if (const auto* t = std::get_if<Transform>(&copy.place))
          made.placement = seed->placement.transform(*t);
        else
          made.placement = mirrored(seed->placement, std::get<MirrorPlane>(copy.place));
        library.visit(made, Path{pattern.id, copy.number, seed->id},
                      state.envelopes.contains(seed->id) ? envelope : plain, stack, resolved);
      }
    }
  }
}

}  // namespace ombric_assembly::resolve
