// Sections of sweeps along a path: on rotation-minimising frames piece by piece, with mitred sections at
// every joint and at a closing corner; or keeping their attitude to an axis, turned only about it.
// Notation: a joint is where one smooth piece of the path ends and the next begins; a corner is a joint whose
// tangents differ by more than 0.001 rad.
#include <algorithm>
#include <cmath>
#include <string>

#include "base/try.hpp"
#include "cadkernel/ops/freeform.hpp"
#include "cadkernel/ops/freeform/section.hpp"
#include "cadkernel/profile.hpp"
#include "cadkernel/tolerance.hpp"
#include "sweep_path.hpp"

namespace cadkernel::ops::freeform {

using geom::nurbs::curve::NurbsCurve;
using math::Frame;
using math::Transform;
using math::Vec3;

namespace {

using Segments = std::vector<std::pair<profile::Seg2, std::uint64_t>>;

// sin(0.001): the profile plane's normal must lean at least this far along the path for an axis sweep.
constexpr double MIN_CROSSING_SIN = 0.0009999998333333417;

// An axis sweep along a path whose breaks lie on one helix about the axis keeps N / 2 stations for a station
// count N above this, else the fewest stations; breaks agree with the helix to this share of its radius.
constexpr std::size_t AXIS_HALVING_FROM = 17;
constexpr std::size_t AXIS_MIN_STATIONS = 8;
constexpr double HELIX_BREAK_SHARE = 1e-9;
// A cubic through points of the helix, a step δ of angle apart, sags towards the axis midway between them by
// ρ δ⁴ / 384; the path may sag so by at most this many linear tolerances.
constexpr double HELIX_SAG_DIVISOR = 384.0;
constexpr double HELIX_MAX_SAG = 4.0;

// The in-plane axes of a mitred section.
struct MitreAxes {
  Vec3 x;
  Vec3 y;
};

// e carried along `along` onto the mitre plane of normal n.
Vec3 sheared(Vec3 e, Vec3 along, Vec3 n) { return e - along * (n.dot(e) / n.dot(along)); }

MitreAxes sheared_axes(Vec3 x, Vec3 y, Vec3 along, Vec3 n) { return {sheared(x, along, n), sheared(y, along, n)}; }

// The section in the mitre plane through origin, its placement's columns the sheared axes and z.
Section mitred(const Segments& segments, Vec3 origin, const MitreAxes& axes, Vec3 z) {
  Section s;
  s.segments = segments;
  s.placement.r = {{{axes.x.x, axes.y.x, z.x}, {axes.x.y, axes.y.y, z.y}, {axes.x.z, axes.y.z, z.z}}};
  s.placement.t = origin;
  return s;
}

Frame turned(const Frame& f, const Transform& r, Vec3 z) { return {f.o, r.apply_dir(f.x), r.apply_dir(f.y), z}; }

// The sections' runs, each after the first carrying on the one before, the first too when `carries_on`.
void append_joined_runs(std::vector<std::vector<Section>>& out, std::vector<Section> sections, bool carries_on) {
  bool first = true;
  for (auto& run : split_runs(std::move(sections))) {
    if (carries_on || !first) {
      const auto core = std::find_if(run.begin(), run.end(), [](const Section& s) { return !s.margin; });
      if (core != run.end()) core->continues = true;
    }
    first = false;
    out.push_back(std::move(run));
  }
}

// p's offset from the axis through o along unit d, square to it.
Vec3 radial_from(Vec3 p, Vec3 o, Vec3 d) {
  const Vec3 r = p - o;
  return r - d * r.dot(d);
}

// Whether the path's breaks all lie on one helix (or circle) about the axis, as far from it and rising in
// proportion to the angle turned about it, and midway between them the path keeps within the linear tolerance
// of where a cubic through points of that helix at the breaks runs, the cubic's sag small: it samples the helix,
// its pieces sagging towards the axis between the breaks.
bool breaks_on_helix(const NurbsCurve& path, Vec3 o, Vec3 d) {
  const auto breaks = NurbsCurve::breaks_in(path.knots, path.t0(), path.t1());
  if (breaks.size() < 4) return false;
  std::vector<double> angle(breaks.size()), rise(breaks.size());
  const Vec3 base = path.point(breaks.front());
  Vec3 prev = radial_from(base, o, d);
  const double radius = prev.length();
  double theta = 0.0;
  for (std::size_t i = 0; i < breaks.size(); ++i) {
    const Vec3 x = path.point(breaks[i]);
    const Vec3 r = radial_from(x, o, d);
    if (!(std::fabs(r.length() - radius) <= HELIX_BREAK_SHARE * radius)) return false;
    theta += std::atan2(d.dot(prev.cross(r)), prev.dot(r));
    prev = r;
    angle[i] = theta;
    rise[i] = d.dot(x - base);
  }
  if (!(std::fabs(theta) > tol::DIVISOR_FLOOR)) return false;
  const double lead = rise.back() / theta;
  for (std::size_t i = 0; i < breaks.size(); ++i)
    if (!(std::fabs(rise[i] - lead * angle[i]) <= HELIX_BREAK_SHARE * radius)) return false;
  for (std::size_t i = 0; i + 1 < breaks.size(); ++i) {
    const Vec3 x = path.point(0.5 * (breaks[i] + breaks[i + 1]));
    const Vec3 r = radial_from(x, o, d);
    const Vec3 ri = radial_from(path.point(breaks[i]), o, d);
    const double a = angle[i] + std::atan2(d.dot(ri.cross(r)), ri.dot(r));
    const double step = angle[i + 1] - angle[i];
    const double sag = radius * (step * step) * (step * step) / HELIX_SAG_DIVISOR;
    if (!(sag <= HELIX_MAX_SAG * tol::LINEAR) || !(std::fabs(r.length() - radius + sag) <= tol::LINEAR) ||
        !(std::fabs(d.dot(x - base) - lead * a) <= tol::LINEAR))
      return false;
  }
  return true;
}

// The sections at evenly spaced stations along a sampled helix, turned about the axis by the angle gone round.
std::vector<std::vector<Section>> helix_sections(const Frame& frame, const NurbsCurve& path, const Segments& segments,
                                                 Vec3 o, Vec3 d) {
  const double ts = path.t0(), te = path.t1();
  const std::size_t n = sweep_station_count(path.knots);
  const std::size_t stations = n > AXIS_HALVING_FROM ? n / 2 : AXIS_MIN_STATIONS;
  std::vector<Section> sections;
  sections.reserve(stations + 1);
  double theta = 0.0;
  Vec3 r_prev;
  for (std::size_t i = 0; i <= stations; ++i) {
    const double ti = i == stations ? te : ts + (te - ts) * static_cast<double>(i) / static_cast<double>(stations);
    const Vec3 x = path.point(ti);
    const Vec3 r = radial_from(x, o, d);
    if (i > 0) theta += std::atan2(d.dot(r_prev.cross(r)), r_prev.dot(r));
    r_prev = r;
    const Transform turn = Transform::rotation({}, d, theta);
    sections.push_back(Section::on_frame(
        Frame{x, turn.apply_dir(frame.x), turn.apply_dir(frame.y), turn.apply_dir(frame.z)}, segments));
  }
  return split_runs(std::move(sections));
}

}  // namespace

double segments_reach(std::span<const std::pair<profile::Seg2, std::uint64_t>> segments) {
  std::vector<profile::Seg2> loop;
  loop.reserve(segments.size());
  for (const auto& s : segments) loop.push_back(s.first);
  double r = 0.0;
  for (const math::Vec2 p : profile::loop_polygon(loop)) r = std::max(r, p.length());
  return r;
}

bool is_straight(const NurbsCurve& c) {
  const Vec3 a = c.ctrl.front();
  const Vec3 d = c.ctrl.back() - a;
  const double len = d.length();
  if (!(len > tol::DIVISOR_FLOOR)) return false;
  const Vec3 u = d / len;
  for (const Vec3 p : c.ctrl)
    if (!((p - a).cross(u).length() <= tol::LINEAR)) return false;
  return true;
}

std::optional<bool> corner_between(const NurbsCurve& a, const NurbsCurve& b) {
  const auto ta = a.tangent(a.t1());
  const auto tb = b.tangent(b.t0());
  if (!ta || !tb) return std::nullopt;
  return ta->dot(*tb) < CORNER_COS;
}

Result<std::vector<std::vector<Section>>> sweep_sections(
    const Frame& frame, const NurbsCurve& path, std::span<const std::pair<profile::Seg2, std::uint64_t>> segs) {
  const auto pieces = path.smooth_pieces();
  const std::size_t count = pieces.size();
  const bool closed = is_closed(path);
  const Segments segments(segs.begin(), segs.end());
  const double reach = segments_reach(segs);
  std::vector<bool> straight(count);
  for (std::size_t k = 0; k < count; ++k) straight[k] = is_straight(pieces[k]);
  const std::size_t joints = count == 0 ? 0 : closed ? count : count - 1;
  for (std::size_t k = 0; k < joints; ++k) {
    const std::size_t next = (k + 1) % count;
    const auto corner = corner_between(pieces[k], pieces[next]);
    if (!corner) return std::unexpected(fail("degenerate path"));
    if (*corner && !(straight[k] && straight[next]))
      return std::unexpected(
          fail("sweep path corners must join straight segments (round the corner with a tangent arc)"));
  }

  std::optional<MitreAxes> closing;
  if (closed && count > 0) {
    const auto te = pieces.back().tangent(pieces.back().t1());
    if (!te) return std::unexpected(fail("degenerate path"));
    if (!(te->dot(frame.z) >= CORNER_COS)) {
      const auto mitre = miter_normal(*te, frame.z);
      BASE_TRY(mitre);
      const Transform r = rotation_between(frame.z, *te);
      closing = sheared_axes(r.apply_dir(frame.x), r.apply_dir(frame.y), *te, mitre->first);
    }
  }

  std::vector<std::vector<Section>> out;
  Frame current = frame;
  // GCC 12 reports this copy as maybe uninitialized in some unity batches, falsely.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
  std::optional<MitreAxes> start_mitre = closing;
#pragma GCC diagnostic pop
  for (std::size_t k = 0; k < count; ++k) {
    auto spans = fitted_sweep_frames(current, pieces[k], reach, SWEEP_DEGREE);
    BASE_TRY(spans);
    // A straight piece is one span of its two ends.
    if (straight[k]) *spans = {{spans->front().front(), spans->back().back()}};
    // Each knot span is skinned on its own, so no skin runs across a break in the path's derivatives; the
    // skins of a piece are then joined into one face per segment.
    std::vector<std::vector<Section>> parts;
    parts.reserve(spans->size());
    for (const auto& frames : *spans) {
      std::vector<Section> sections;
      sections.reserve(frames.size());
      for (const Frame& f : frames) sections.push_back(Section::on_frame(f, segments));
      parts.push_back(std::move(sections));
    }
    if (start_mitre) parts.front().front() = mitred(segments, current.o, *start_mitre, current.z);
    const Frame e = spans->back().back();
    start_mitre.reset();
    if (k + 1 < count) {
      const auto b = pieces[k + 1].tangent(pieces[k + 1].t0());
      if (!b) return std::unexpected(fail("degenerate path"));
      const auto mitre = miter_normal(e.z, *b);
      BASE_TRY(mitre);
      const Vec3 n = mitre->first;
      parts.back().back() = mitred(segments, e.o, sheared_axes(e.x, e.y, e.z, n), e.z);
      current = turned(e, rotation_between(e.z, *b), *b);
      start_mitre = sheared_axes(current.x, current.y, *b, n);
    } else if (closing) {
      parts.back().back() = mitred(segments, e.o, *closing, e.z);
    }
    for (std::size_t s = 0; s < parts.size(); ++s) append_joined_runs(out, std::move(parts[s]), s > 0);
  }
  return out;
}

Result<std::vector<std::vector<Section>>> axis_sections(const Frame& frame, const NurbsCurve& path,
                                                        std::span<const std::pair<profile::Seg2, std::uint64_t>> segs,
                                                        Vec3 axis_point, Vec3 axis_direction) {
  // A direction with a NaN would pass the length test and fill every section with NaN.
  if (!math::finite(axis_direction) || !(axis_direction.length() > tol::DIVISOR_FLOOR))
    return std::unexpected(fail("the sweep axis has no direction"));
  if (!math::finite(axis_point)) return std::unexpected(fail("the sweep axis point is not finite"));
  const double largest =
      std::fmax(std::fabs(axis_direction.x), std::fmax(std::fabs(axis_direction.y), std::fabs(axis_direction.z)));
  const Vec3 d = (axis_direction / largest).unit();
  if (path.smooth_pieces().size() > 1) return std::unexpected(fail("axis-locked sweeps need a smooth path"));
  const double ts = path.t0();
  const auto t = path.tangent(ts);
  if (!t) return std::unexpected(fail("degenerate path"));
  const Vec3 start = path.point(ts);
  if (!(start.distance(frame.o) <= tol::SECOND) || !(t->dot(frame.z) >= MIN_CROSSING_SIN))
    return std::unexpected(fail("the profile plane must start the path and cross it"));
  if (!(radial_from(start, axis_point, d).length() > tol::SECOND))
    return std::unexpected(fail("the sweep path starts on its axis"));
  const Segments segments(segs.begin(), segs.end());
  // Along a sampled helix the skin through stations spread as its breaks keeps to the helix itself (within 1e-10
  // of its volume) where following the cubic between them would sag with it.
  if (breaks_on_helix(path, axis_point, d)) return helix_sections(frame, path, segments, axis_point, d);

  // Stations on each knot span until the skin keeps to the true sweep, as on rotation-minimising frames; each
  // span's skins carry on the last one's.
  const AxisLock lock{axis_point, d};
  const Frame first{start, frame.x, frame.y, frame.z};
  auto spans = fitted_sweep_frames(first, path, segments_reach(segs), SWEEP_DEGREE, lock);
  BASE_TRY(spans);
  // Round a closed path the faces start again halfway, so none closes on itself.
  const bool closed = is_closed(path);
  if (closed && spans->size() == 1) {
    auto& all = spans->front();
    const auto half = static_cast<std::ptrdiff_t>(all.size() / 2);
    std::vector<Frame> second(all.begin() + half, all.end());
    all.erase(all.begin() + half + 1, all.end());
    spans->push_back(std::move(second));
  }
  std::vector<std::vector<Section>> out;
  for (std::size_t s = 0; s < spans->size(); ++s) {
    std::vector<Section> sections;
    sections.reserve((*spans)[s].size());
    for (const Frame& f : (*spans)[s]) sections.push_back(Section::on_frame(f, segments));
    append_joined_runs(out, std::move(sections), s > 0 && !(closed && s == spans->size() / 2));
  }
  return out;
}

}  // namespace cadkernel::ops::freeform
