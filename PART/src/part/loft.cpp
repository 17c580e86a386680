// Loft sections: the picked sketch regions found again, their outer wires started at matching points and cut
// to equal edge counts, then made kernel profiles. The loft arms skin them.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <utility>

#include "base/order.hpp"
#include "cadkernel/ops/freeform.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/part/eval.hpp"
#include "part/arms.hpp"

namespace ombric_part::part {

namespace loft_sections {

using ombric_sketch::profile::Curve2;
using ombric_sketch::profile::ProfileEdge;
using ombric_sketch::profile::Vec2;

constexpr double LOFT_TURN = 2.0 * std::numbers::pi;
// Breaks this close (as fractions of a wire's length) count as one.
constexpr double LOFT_BREAK_GAP = 0.001;
// Trial start points on a one-edge wire; on a full circle they lie half a degree apart.
constexpr int LOFT_START_STEPS = 720;

// The angle between the ray from c to p and the reference direction, from 0 to half a turn,
// whichever side p is on. fmod keeps the sign of its input, hence the added turn. A ray at 350
// degrees against a reference of 10 gives 340, and the shorter way round is 20.
double loft_angular(Vec2 p, Vec2 c, double reference) {
  double d = std::fmod(std::atan2(p.y - c.y, p.x - c.x) - reference, LOFT_TURN);
  if (d < 0.0) d += LOFT_TURN;
  return std::min(d, LOFT_TURN - d);
}

// The curve cut at fraction g into the piece before and the piece after; none when a spline refuses.
std::optional<std::pair<Curve2, Curve2>> loft_cut(const Curve2& curve, double g) {
  if (const auto* line = curve.as<Curve2::Line>()) {
    const Vec2 m{line->start.x + g * (line->end.x - line->start.x), line->start.y + g * (line->end.y - line->start.y)};
    return std::pair<Curve2, Curve2>{Curve2::Line{line->start, m}, Curve2::Line{m, line->end}};
  }
  if (const auto* arc = curve.as<Curve2::Arc>()) {
    // The sweep keeps its sign, so both pieces run the same way as the arc: a sweep of -90 degrees
    // cut at one third gives -30, then -60 starting where the first ends.
    const double first = g * arc->sweep;
    return std::pair<Curve2, Curve2>{Curve2::Arc{arc->centre, arc->radius, arc->start_angle, first},
                                     Curve2::Arc{arc->centre, arc->radius, arc->start_angle + first,
                                                 (1.0 - g) * arc->sweep}};
  }
  const auto& s = curve.as<Curve2::Spline>()->spline;
  // The spline's usable range lies between these two knots, and g is a fraction of that range, not
  // of the length. Degree 3 with knots 0, 0, 0, 0, 1, 1, 1, 1 gives a = 0 and b = 1.
  const double a = s.knots[s.degree], b = s.knots[s.knots.size() - 1 - s.degree];
  auto halves = s.split(a + g * (b - a));
  if (!halves) return std::nullopt;
  return std::pair<Curve2, Curve2>{Curve2::Spline{std::move(halves->first)}, Curve2::Spline{std::move(halves->second)}};
}

// The wire turned to start at the edge start (or, for one edge, the point) nearest the reference direction.
std::vector<ProfileEdge> loft_aligned(const region::Region& section, double reference) {
  // The wire must have at least one edge; loft_profiles skips empty ones before calling.
  const auto& edges = section.outer.edges;
  const Vec2 c = section.outer.centroid();
  if (edges.size() > 1) {
    std::size_t best = 0;
    double best_d = loft_angular(edges[0].curve.evaluate(0.0), c, reference);
    for (std::size_t i = 1; i < edges.size(); ++i) {
      const double d = loft_angular(edges[i].curve.evaluate(0.0), c, reference);
      if (base::total_less(d, best_d)) {
        best = i;
        best_d = d;
      }
    }
    std::vector<ProfileEdge> out(edges.begin(), edges.end());
    // Rotating keeps the cyclic order of the edges, so the wire still closes. On a tie the
    // earliest edge stays the start.
    std::rotate(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(best), out.end());
    return out;
  }
  const ProfileEdge& only = edges.front();
  double best_t = 0.0;
  double best_d = loft_angular(region::point_at(only.curve, 0.0), c, reference);
  for (int i = 1; i < LOFT_START_STEPS; ++i) {
    const double t = static_cast<double>(i) / LOFT_START_STEPS;
    const double d = loft_angular(region::point_at(only.curve, t), c, reference);
    if (base::total_less(d, best_d)) {
      best_t = t;
      best_d = d;
    }
  }
  // A closed single edge can start elsewhere only by being cut: the piece after the cut goes
  // first, then the piece before it. A circle from 0 degrees with a reference of 90 has best_t =
  // 0.25 and becomes 90 to 360, then 0 to 90. Both pieces keep the entity and segment of their
  // source. At best_t = 0, or when the cut is refused, the edge stays whole.
  if (best_t > 0.0 && best_t < 1.0) {
    if (auto cut = loft_cut(only.curve, best_t)) {
      return {ProfileEdge{std::move(cut->second), only.entity, only.segment},
              ProfileEdge{std::move(cut->first), only.entity, only.segment}};
    }
  }
  return {only};
}

// Edge-start positions along the wire as fractions of its length.
std::vector<double> loft_spans(std::span<const ProfileEdge> wire) {
  // Edges of length 1 and 3 give 0, 0.25, 1.
  std::vector<double> at{0.0};
  double total = 0.0;
  for (const auto& e : wire) total += e.curve.length();
  double run = 0.0;
  for (const auto& e : wire) {
    run += e.curve.length();
    at.push_back(run / total);
  }
  return at;  // one more than the edges: the last is the whole wire
}

// Cuts each edge at the breaks inside it. The breaks must ascend, because each cut is made on what
// the previous one left over.
std::vector<ProfileEdge> loft_broken(std::span<const ProfileEdge> wire, std::span<const double> breaks) {
  const auto spans = loft_spans(wire);
  std::vector<ProfileEdge> out;
  out.reserve(wire.size() + breaks.size());
  for (std::size_t i = 0; i < wire.size(); ++i) {
    const double a = spans[i], b = spans[i + 1];
    Curve2 rest = wire[i].curve;
    double prev = 0.0;
    for (const double at : breaks) {
      // Breaks at or very near an edge's own ends are skipped, as they would make sliver edges.
      if (!(at > a + LOFT_BREAK_GAP && at < b - LOFT_BREAK_GAP)) continue;
      // f is the break's place in the whole edge, g its place in the remaining piece. For an edge
      // spanning 0 to 0.5 and breaks 0.25 and 0.375, f is 0.5 then 0.75, while g is 0.5 both
      // times.
      const double f = (at - a) / (b - a);
      const double g = (f - prev) / (1.0 - prev);
      if (!(g > 0.0 && g < 1.0)) break;
      auto cut = loft_cut(rest, g);
      if (!cut) break;
      out.push_back({std::move(cut->first), wire[i].entity, wire[i].segment});
      rest = std::move(cut->second);
      prev = f;
    }
    out.push_back({std::move(rest), wire[i].entity, wire[i].segment});
  }
  return out;
}

}  // namespace loft_sections

std::expected<std::vector<cadkernel::profile::Profile>, std::string> Part::loft_profiles(
    std::size_t index, std::span<const feature::Section> sections) const {
  using namespace loft_sections;
  // The regions are copied, so their wires can be turned and cut below without changing the stored
  // sketch results.
  std::vector<std::pair<ombric_sketch::plane::SketchPlane, region::Region>> found;
  found.reserve(sections.size());
  for (const auto& section : sections) {
    const auto sketch = sketch_result(index, section.sketch);
    if (!sketch) return std::unexpected(sketch.error());
    const auto regions = sketch->regions();
    const auto match = std::find_if(regions.begin(), regions.end(),
                                    [&](const region::Region& r) { return r.key == section.region; });
    if (match == regions.end()) {
      return std::unexpected(std::string("reference lost: the sketch profile this feature used is gone, and ") +
                             (regions.empty() ? "the sketch has no closed profile now"
                                              : "no profile in the sketch clearly takes its place"));
    }
    found.emplace_back(sketch->plane(), *match);
  }

  const auto count = [](const auto& f) { return f.second.outer.edges.size(); };
  // Wires with equal counts skip all of the matching and keep their own starting points. An empty
  // list counts as equal, so front is not read.
  const bool equal = std::all_of(found.begin(), found.end(),
                                 [&](const auto& f) { return count(f) == count(found.front()); });
  if (!equal) {
    // The reference is the first section with the most edges; a section without edges is left as it is.
    std::size_t ref = 0;
    for (std::size_t i = 1; i < found.size(); ++i) {
      if (count(found[i]) > count(found[ref])) ref = i;
    }
    // The counts differ, so the chosen wire has at least one edge and front is valid. The angle is
    // taken now because the loop below rewrites this wire too; it is measured in each sketch's own
    // 2D coordinates.
    const auto& ref_wire = found[ref].second.outer;
    const auto rc = ref_wire.centroid();
    const auto r0 = ref_wire.edges.front().curve.evaluate(0.0);
    const double reference = std::atan2(r0.y - rc.y, r0.x - rc.x);
    std::vector<double> breaks;
    for (auto& f : found) {
      if (f.second.outer.edges.empty()) continue;
      f.second.outer.edges = loft_aligned(f.second, reference);
      auto spans = loft_spans(f.second.outer.edges);
      // The last span, 1, is the same point of the closed wire as the start, so it is left out.
      breaks.insert(breaks.end(), spans.begin(), spans.end() - 1);
    }
    std::sort(breaks.begin(), breaks.end(), base::total_less);
    std::vector<double> kept;
    // Each break is compared with the last one kept: 0, 0, 0.25, 0.2505, 0.5 becomes 0, 0.25, 0.5.
    for (const double b : breaks) {
      if (kept.empty() || !(b - kept.back() <= LOFT_BREAK_GAP)) kept.push_back(b);
    }
    // Every wire with edges is cut at the shared list. Take a square starting at its 225 degree
    // corner and a circle drawn from 0 degrees: the circle is cut at 0.625 and has spans 0 and
    // 0.375, the shared breaks are 0, 0.25, 0.375, 0.5 and 0.75, and both wires end with five
    // edges.
    for (auto& f : found) {
      if (!f.second.outer.edges.empty()) f.second.outer.edges = loft_broken(f.second.outer.edges, kept);
    }
  }

  std::vector<cadkernel::profile::Profile> out;
  out.reserve(found.size());
  // Profiles keep the order of the sections, which is the order the loft receives them in.
  for (const auto& [plane, section] : found) {
    auto made = kernel(region::profile(section, plane, true));
    if (!made) return std::unexpected(std::move(made.error()));
    out.push_back(std::move(*made));
  }
  return out;
}

ArmResult loft_arm(const Part& part, std::size_t index, const feature::FeatureKind::Loft& kind) {
  auto profiles = part.loft_profiles(index, kind.sections);
  if (!profiles) return std::unexpected(std::move(profiles.error()));
  auto solid = kernel(cadkernel::ops::freeform::loft(*profiles));
  if (!solid) return std::unexpected(std::move(solid.error()));
  Eval out;
  out.tools.emplace_back(std::move(*solid), kind.mode);
  return out;
}

namespace {

cadkernel::ops::freeform::LoftEnd loft_end(const feature::LoftEnd& end) {
  using E = feature::LoftEnd;
  using KE = cadkernel::ops::freeform::LoftEnd;
  if (const auto* n = std::get_if<E::Normal>(&end.kind)) return KE::Normal{n->weight};
  if (const auto* a = std::get_if<E::Along>(&end.kind))
    return KE::Along{{a->direction.x, a->direction.y, a->direction.z}, a->weight};
  // Whatever is neither Normal nor Along ends up free, so a new kind of end needs its own branch
  // above.
  return KE::Free{};
}

}  // namespace

ArmResult loft_guided_arm(const Part& part, std::size_t index, const feature::FeatureKind::LoftGuided& kind) {
  cadkernel::ops::freeform::LoftOptions options;
  options.guides.reserve(kind.guides.size());
  // Guides keep their picked order, and the first curve that fails ends the build before any
  // section is looked up.
  for (const std::uint64_t guide : kind.guides) {
    auto curve = part.path_curve(index, guide);
    if (!curve) return std::unexpected(std::move(curve.error()));
    options.guides.push_back(std::move(*curve));
  }
  if (kind.centreline) {
    auto curve = part.path_curve(index, *kind.centreline);
    if (!curve) return std::unexpected(std::move(curve.error()));
    options.centreline = std::move(*curve);
  }
  auto profiles = part.loft_profiles(index, kind.sections);
  if (!profiles) return std::unexpected(std::move(profiles.error()));
  options.start = loft_end(kind.start);
  options.end = loft_end(kind.end);
  auto solid = kernel(cadkernel::ops::freeform::loft_with(*profiles, options));
  if (!solid) return std::unexpected(std::move(solid.error()));
  Eval out;
  out.tools.emplace_back(std::move(*solid), kind.mode);
  return out;
}

}  // namespace ombric_part::part
