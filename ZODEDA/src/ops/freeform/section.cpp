// Sections of lofts and sweeps and the frames that place them: segment curves in space, centres, turning a
// section over, chord-length parameters, rotation-minimising frames by double reflection, mitres and runs.
#include "cadkernel/ops/freeform/section.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/panic.hpp"
#include "base/try.hpp"
#include "cadkernel/ops/freeform.hpp"
#include "cadkernel/tolerance.hpp"

namespace cadkernel::ops::freeform {

using geom::nurbs::curve::NurbsCurve;
using math::Frame;
using math::Transform;
using math::Vec2;
using math::Vec3;
using profile::Seg2;

namespace {

// cos(0.001): the start frame's z axis may lean this far from the path's start tangent.
constexpr double START_TILT_COS = 0.9999995000000417;
// Cosine of half the turn below which a mitre is refused.
constexpr double MIN_MITER_COS = 0.001;
// Steps of the centreline frame march between two requested parameters.
constexpr std::size_t CENTRELINE_STEPS = 256;
// Fewest stations of a sweep, and spans per skinning run with the overlap on each side.
constexpr std::size_t MIN_STATIONS = 8;
constexpr std::size_t RUN_SPANS = 32;
constexpr std::size_t RUN_OVERLAP = 3;
// A fitted sweep keeps its skin within this share of the linear tolerance of the true sweep, with this many
// stations at least and at most on each knot span. The skin's deviation leaves a bias in the volume of about
// a hundredth of it over the section's size: sections of 1.5 to 3 along planar cubics 40 long keep within 5e-11
// of their volumes at 1e-8, where a fit to 2.5e-7 was up to 4e-9 off.
constexpr double FIT_SHARE = 0.01;
constexpr std::size_t MIN_SPAN_STATIONS = 5;
constexpr std::size_t MAX_SPAN_STATIONS = 512;
// A piece of a span whose skin is still off the true sweep at the most stations is halved, at most this many
// times over; past that the sweep is refused.
constexpr int MAX_SPAN_HALVINGS = 8;
// Within a span the skin's error falls as the sixth power of the step: stations are added by the sixth root of
// the error's excess, with this margin, and by at least and at most these factors.
constexpr double GROW_MARGIN = 1.1;
constexpr double GROW_LEAST = 1.2;
constexpr double GROW_MOST = 8.0;
// Newton steps to the foot of a skin point on the path.
constexpr int FOOT_STEPS = 8;
// The perpendicular rule takes the world y axis once |T.x| reaches this.
constexpr double PERP_X_LIMIT = 0.9;

Vec3 column(const Transform& t, int j) { return {t.r[0][j], t.r[1][j], t.r[2][j]}; }

Vec3 on_plane(Vec2 p) { return {p.x, p.y, 0.0}; }

// Double reflection: the reference vector r carried from a frame at x0 with tangent t0 to a point x1 with
// tangent t1; none when the points coincide.
std::optional<Vec3> reflect_reference(Vec3 x0, Vec3 r, Vec3 t0, Vec3 x1, Vec3 t1) {
  const Vec3 s = x1 - x0;
  const double q = s.dot(s);
  if (q < tol::DIVISOR_FLOOR) return std::nullopt;
  const Vec3 rl = r - (2.0 * s.dot(r) / q) * s;
  const Vec3 tl = t0 - (2.0 * s.dot(t0) / q) * s;
  const Vec3 g = t1 - tl;
  const double h = g.dot(g);
  if (h < tol::DIVISOR_FLOOR) return rl;
  return rl - (2.0 * g.dot(rl) / h) * g;
}

Seg2 mirrored_y(const Seg2& s) {
  if (const auto* l = s.as<Seg2::Line>()) return Seg2::line({l->start.x, -l->start.y}, {l->end.x, -l->end.y});
  if (const auto* a = s.as<Seg2::Arc>()) return Seg2::arc({a->centre.x, -a->centre.y}, a->radius, -a->start, -a->sweep);
  const auto& spline = *s.as<Seg2::Spline>()->s;
  return Seg2::Spline{std::make_shared<const profile::Spline2>(
      profile::Spline2{spline.curve.map_points([](Vec3 p) { return Vec3{p.x, -p.y, p.z}; })})};
}

}  // namespace

Error fail(std::string_view text) { return Error::invalid_input(std::string(text)); }

Transform frame_transform(const Frame& f) {
  Transform t;
  t.r = {{{f.x.x, f.y.x, f.z.x}, {f.x.y, f.y.y, f.z.y}, {f.x.z, f.y.z, f.z.z}}};
  t.t = f.o;
  return t;
}

Transform frame_local(const Frame& f) {
  Transform t;
  t.r = {{{f.x.x, f.x.y, f.x.z}, {f.y.x, f.y.y, f.y.z}, {f.z.x, f.z.y, f.z.z}}};
  t.t = -Vec3{f.x.dot(f.o), f.y.dot(f.o), f.z.dot(f.o)};
  return t;
}

Section Section::on_frame(const Frame& frame, std::vector<std::pair<Seg2, std::uint64_t>> segments) {
  Section s;
  s.plane = frame;
  s.segments = std::move(segments);
  s.placement = frame_transform(frame);
  return s;
}

Vec3 Section::normal() const { return column(placement, 2); }

Result<std::vector<NurbsCurve>> Section::curves() const {
  if (explicit_curves) return *explicit_curves;
  std::vector<NurbsCurve> out;
  out.reserve(segments.size());
  for (const auto& [seg, tag] : segments) {
    auto c = segment_curve(seg, placement);
    BASE_TRY(c);
    out.push_back(std::move(*c));
  }
  return out;
}

namespace {

using Segments = std::vector<std::pair<Seg2, std::uint64_t>>;

// The mean of the segments' polygon in plane coordinates; none for an empty polygon.
std::optional<Vec2> plane_mean(const Segments& segments) {
  std::vector<Seg2> segs;
  segs.reserve(segments.size());
  for (const auto& [seg, tag] : segments) segs.push_back(seg);
  const auto poly = profile::loop_polygon(segs);
  if (poly.empty()) return std::nullopt;
  Vec2 sum;
  for (const Vec2 p : poly) sum = sum + p;
  return sum / static_cast<double>(poly.size());
}

// Whether the two lists hold the same segments, bit for bit (splines by identity).
bool same_segments(const Segments& a, const Segments& b) {
  const auto bits = [](std::initializer_list<double> x, std::initializer_list<double> y) {
    return std::equal(x.begin(), x.end(), y.begin(), y.end(), [](double p, double q) {
      return std::bit_cast<std::uint64_t>(p) == std::bit_cast<std::uint64_t>(q);
    });
  };
  const auto same = [&](const Seg2& x, const Seg2& y) {
    if (x.kind.index() != y.kind.index()) return false;
    if (const auto* l = x.as<Seg2::Line>()) {
      const auto* m = y.as<Seg2::Line>();
      return bits({l->start.x, l->start.y, l->end.x, l->end.y}, {m->start.x, m->start.y, m->end.x, m->end.y});
    }
    if (const auto* c = x.as<Seg2::Arc>()) {
      const auto* d = y.as<Seg2::Arc>();
      return bits({c->radius, c->start, c->sweep, c->centre.x, c->centre.y},
                  {d->radius, d->start, d->sweep, d->centre.x, d->centre.y});
    }
    return x.as<Seg2::Spline>()->s == y.as<Seg2::Spline>()->s;
  };
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!same(a[i].first, b[i].first)) return false;
  return true;
}

Vec3 placed_mean(const Section& s, const std::optional<Vec2>& mean) {
  return mean ? s.placement.apply(on_plane(*mean)) : s.placement.t;
}

}  // namespace

Vec3 Section::centroid() const {
  if (explicit_curves) {
    Vec3 sum;
    for (const auto& c : *explicit_curves) sum += c.point(c.t0());
    if (explicit_curves->empty()) return placement.t;
    return sum / static_cast<double>(explicit_curves->size());
  }
  return placed_mean(*this, plane_mean(segments));
}

std::vector<Vec3> centroids(std::span<const Section> sections) {
  std::vector<Vec3> out;
  out.reserve(sections.size());
  const Section* last = nullptr;  // the last section placed from its segments, and its plane mean
  std::optional<Vec2> mean;
  for (const Section& s : sections) {
    if (s.explicit_curves) {
      out.push_back(s.centroid());
      continue;
    }
    if (!last || !same_segments(last->segments, s.segments)) mean = plane_mean(s.segments);
    last = &s;
    out.push_back(placed_mean(s, mean));
  }
  return out;
}

Result<profile::PlacedCurve> Section::edge_curve(std::size_t j) const {
  if (j >= segments.size())
    base::panic("edge curve of segment " + std::to_string(j) + " of a section of " + std::to_string(segments.size()));
  const Seg2& seg = segments[j].first;
  if (plane) return seg.to_curve(*plane);
  auto c = segment_curve(seg, placement);
  BASE_TRY(c);
  const double t0 = c->t0(), t1 = c->t1();
  return profile::PlacedCurve{geom::curve::Curve::Nurbs{std::make_shared<const NurbsCurve>(std::move(*c))}, t0, t1};
}

Section Section::turned_over(bool reverse) const {
  if (!plane) base::panic("turning over a section without a plane");
  const Frame& f = *plane;
  const Frame turned{f.o, f.x, -f.y, -f.z};
  std::vector<std::pair<Seg2, std::uint64_t>> segs;
  segs.reserve(segments.size());
  for (const auto& [seg, tag] : segments) segs.emplace_back(mirrored_y(seg), tag);
  if (reverse) {
    std::reverse(segs.begin(), segs.end());
    for (auto& [seg, tag] : segs) seg = seg.reversed();
  }
  return on_frame(turned, std::move(segs));
}

Result<NurbsCurve> segment_curve(const Seg2& seg, const Transform& t) {
  const auto place = [&t](Vec3 p) { return t.apply(p); };
  if (const auto* l = seg.as<Seg2::Line>()) return NurbsCurve::from_line(place(on_plane(l->start)), place(on_plane(l->end)));
  if (const auto* a = seg.as<Seg2::Arc>()) {
    const Frame f{on_plane(a->centre)};
    auto arc = a->sweep > 0.0 ? NurbsCurve::from_circle_arc(f, a->radius, a->start, a->start + a->sweep)
                              : NurbsCurve::from_circle_arc(f, a->radius, a->start + a->sweep, a->start);
    if (!arc) return std::unexpected(Error::invalid_input(arc.error()));
    if (!(a->sweep > 0.0)) *arc = arc->reverse();
    return arc->map_points(place);
  }
  return seg.as<Seg2::Spline>()->s->curve.map_points(place);
}

bool is_closed(const NurbsCurve& c) { return c.point(c.t0()).distance(c.point(c.t1())) < tol::LINEAR; }

Result<std::vector<double>> section_params(std::span<const Section> sections) {
  return section_params_of(centroids(sections));
}

Result<std::vector<double>> section_params_of(std::span<const Vec3> centres) {
  std::vector<double> out;
  out.reserve(centres.size());
  double total = 0.0;
  Vec3 prev;
  for (std::size_t i = 0; i < centres.size(); ++i) {
    const Vec3 c = centres[i];
    if (i > 0) total += c.distance(prev);
    out.push_back(total);
    prev = c;
  }
  // All centroids in one place leave nothing to divide by.
  if (!(total > tol::DIVISOR_FLOOR)) return std::unexpected(fail("coincident sections"));
  for (double& l : out) l /= total;
  return out;
}

std::size_t sweep_station_count(std::span<const double> knots) {
  std::size_t distinct = 0;
  double last = 0.0;
  for (const double k : knots) {
    if (distinct == 0 || std::fabs(k - last) > tol::PARAM) {
      ++distinct;
      last = k;
    }
  }
  return distinct < 2 ? MIN_STATIONS : std::max(2 * (distinct - 1), MIN_STATIONS);
}

namespace {

// The path must start at the start frame's origin, along its z axis.
Result<void> check_start(const Frame& start, const NurbsCurve& path) {
  const auto t_start = path.tangent(path.t0());
  if (!t_start) return std::unexpected(fail("degenerate path"));
  if (!(start.o.distance(path.point(path.t0())) <= tol::SECOND) || !(t_start->dot(start.z) >= START_TILT_COS))
    return std::unexpected(fail("the profile plane must start the path, facing along its tangent"));
  return {};
}

// prev carried to the path point x with tangent t: by double reflection, or turned about the lock's axis by the
// angle x has gone round it; none when the points coincide (or one lies on the axis).
std::optional<Frame> carried(const Frame& prev, Vec3 x, Vec3 t, const std::optional<AxisLock>& lock) {
  if (!lock) {
    const auto r = reflect_reference(prev.o, prev.x, prev.z, x, t);
    if (!r) return std::nullopt;
    return Frame::new_(x, t, *r);
  }
  const Vec3 d = lock->direction;
  const auto radial = [&](Vec3 p) {
    const Vec3 r = p - lock->point;
    return r - d * r.dot(d);
  };
  const Vec3 r0 = radial(prev.o), r1 = radial(x);
  if (!(r0.dot(r0) > tol::DIVISOR_FLOOR) || !(r1.dot(r1) > tol::DIVISOR_FLOOR)) return std::nullopt;
  const Transform turn = Transform::rotation({}, d, std::atan2(d.dot(r0.cross(r1)), r0.dot(r1)));
  return Frame{x, turn.apply_dir(prev.x), turn.apply_dir(prev.y), turn.apply_dir(prev.z)};
}

// The start frame at a and n stations evenly spaced in the path's parameter up to b, each carried on from the
// one before.
Result<std::vector<Frame>> frames_at(const Frame& start, const NurbsCurve& path, double a, double b, std::size_t n,
                                     double negligible, const std::optional<AxisLock>& lock) {
  std::vector<Frame> out;
  out.reserve(n + 1);
  out.push_back(start);
  for (std::size_t i = 1; i <= n; ++i) {
    const double t = i == n ? b : a + (b - a) * static_cast<double>(i) / static_cast<double>(n);
    const Vec3 x = path.point(t);
    const auto tangent = path.tangent_with(t, negligible);
    if (!tangent) return std::unexpected(fail("degenerate path"));
    const auto f = carried(out.back(), x, *tangent, lock);
    if (!f) return std::unexpected(fail("path stations coincide"));
    out.push_back(*f);
  }
  return out;
}

// How far a skin of the degree through the frames' sections strays from the true sweep between a and b, for
// profile points within `reach` of the origin. The skin is linear in its sections, so it carries every profile
// point (p, q) to C + p X + q Y, where C, X and Y interpolate the stations' origins and axes at chord-length
// parameters; each is compared with the frame carried to the foot of C on the path, midway between stations
// and near the ends.
std::optional<double> skin_error(const NurbsCurve& path, double a, double b, std::span<const Frame> frames,
                                 double reach, std::size_t degree, const std::optional<AxisLock>& lock) {
  const std::size_t n = frames.size();
  std::vector<Vec3> o(n), x(n), y(n);
  for (std::size_t i = 0; i < n; ++i) o[i] = frames[i].o, x[i] = frames[i].x, y[i] = frames[i].y;
  auto params = section_params_of(o);
  if (!params) return std::nullopt;
  const auto c = NurbsCurve::interpolate_at(o, *params, degree);
  const auto cx = NurbsCurve::interpolate_at(x, *params, degree);
  const auto cy = NurbsCurve::interpolate_at(y, *params, degree);
  if (!c || !cx || !cy) return std::nullopt;
  const double dt = (b - a) / static_cast<double>(n - 1);
  double worst = 0.0;
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const double v0 = (*params)[i], v1 = (*params)[i + 1];
    const double lo = a + dt * static_cast<double>(i), hi = i + 2 == n ? b : a + dt * static_cast<double>(i + 1);
    for (const double share : {0.25, 0.5, 0.75}) {
      if (share != 0.5 && i != 0 && i + 2 != n) continue;
      const double v = v0 + (v1 - v0) * share;
      const Vec3 pc = c->point(v);
      // Newton on (path(t) - C)·path'(t) from the matching share of the station's step.
      double t = lo + (hi - lo) * share;
      for (int it = 0; it < FOOT_STEPS; ++it) {
        const auto d = path.derivs(2, t);
        const Vec3 e = d[0] - pc;
        const double h = d[1].dot(d[1]) + e.dot(d[2]);
        if (!(h > tol::DIVISOR_FLOOR)) break;
        const double step = e.dot(d[1]) / h;
        t = std::clamp(t - step, lo, hi);
        if (std::fabs(step) <= tol::PARAM * dt) break;
      }
      const Vec3 foot = path.point(t);
      const auto tangent = path.tangent(t);
      if (!tangent) return std::nullopt;
      const Frame f = carried(frames[i], foot, *tangent, lock).value_or(frames[i]);
      // A section square to the path and leaning along its tangent slides over the surface, whose tangent plane
      // holds the path's tangent: only the axes' errors across it move the skin off the sweep. A section turned
      // about an axis has no such direction, so the axes' whole errors count.
      const auto across = [&](Vec3 e) { return lock ? e.length() : (e - f.z * e.dot(f.z)).length(); };
      const double off = pc.distance(foot) + reach * (across(cx->point(v) - f.x) + across(cy->point(v) - f.y));
      if (!std::isfinite(off)) return std::nullopt;
      worst = std::fmax(worst, off);
    }
  }
  return worst;
}

}  // namespace

Result<std::vector<Frame>> sweep_frames(const Frame& start, const NurbsCurve& path) {
  auto ok = check_start(start, path);
  BASE_TRY(ok);
  return frames_at(start, path, path.t0(), path.t1(), sweep_station_count(path.knots), path.negligible_size(),
                   std::nullopt);
}

Result<std::vector<std::vector<Frame>>> fitted_sweep_frames(const Frame& start, const NurbsCurve& path, double reach,
                                                            std::size_t degree, const std::optional<AxisLock>& lock) {
  if (!lock) {
    auto ok = check_start(start, path);
    BASE_TRY(ok);
  }
  const double negligible = path.negligible_size();
  const double target = FIT_SHARE * tol::LINEAR;
  const auto breaks = NurbsCurve::breaks_in(path.knots, path.t0(), path.t1());
  std::vector<std::vector<Frame>> out;
  out.reserve(breaks.size());
  Frame from = start;
  // The pieces of a span still to fit, the next last, with the halvings that made them.
  struct Piece {
    double a, b;
    int halvings;
  };
  std::vector<Piece> pieces;
  for (std::size_t k = 0; k + 1 < breaks.size(); ++k) {
    pieces.push_back({breaks[k], breaks[k + 1], 0});
    while (!pieces.empty()) {
      const Piece piece = pieces.back();
      pieces.pop_back();
      const double a = piece.a, b = piece.b;
      for (std::size_t n = MIN_SPAN_STATIONS;;) {
        auto frames = frames_at(from, path, a, b, n, negligible, lock);
        BASE_TRY(frames);
        const auto err = skin_error(path, a, b, *frames, reach, std::min(degree, n), lock);
        if (!err || *err <= target) {
          from = frames->back();
          // Runs of a skin's length at most, each starting on the last one's end: overlapping runs would leave
          // their faces' common sections a little apart.
          const std::size_t runs = (n + RUN_SPANS - 1) / RUN_SPANS;
          std::size_t begin = 0;
          for (std::size_t r = 1; r <= runs; ++r) {
            const std::size_t end = n * r / runs;
            out.emplace_back(frames->begin() + static_cast<std::ptrdiff_t>(begin),
                             frames->begin() + static_cast<std::ptrdiff_t>(end) + 1);
            begin = end;
          }
          break;
        }
        if (n >= MAX_SPAN_STATIONS) {
          // Evenly spaced stations are spent where the path is easy: halve the piece, its first half next.
          if (piece.halvings == MAX_SPAN_HALVINGS)
            return std::unexpected(fail("the sections turn too sharply along the sweep path to be followed"));
          const double m = a + (b - a) / 2.0;
          pieces.push_back({m, b, piece.halvings + 1});
          pieces.push_back({a, m, piece.halvings + 1});
          break;
        }
        const double grow = std::clamp(GROW_MARGIN * std::pow(*err / target, 1.0 / 6.0), GROW_LEAST, GROW_MOST);
        n = std::min(MAX_SPAN_STATIONS, static_cast<std::size_t>(std::ceil(static_cast<double>(n) * grow)));
      }
    }
  }
  return out;
}

Result<std::vector<Frame>> centreline_frames(const NurbsCurve& c, std::span<const double> params) {
  double a = c.t0();
  const auto t = c.tangent(a);
  if (!t) return std::unexpected(fail("degenerate centreline"));
  const Vec3 helper = std::fabs(t->x) < PERP_X_LIMIT ? Vec3{1.0, 0.0, 0.0} : Vec3{0.0, 1.0, 0.0};
  Frame frame = Frame::new_(c.point(a), *t, t->cross(helper).unit());
  const double negligible = c.negligible_size();
  std::vector<Frame> out;
  out.reserve(params.size());
  for (const double v : params) {
    for (std::size_t j = 1; j <= CENTRELINE_STEPS; ++j) {
      const double w = a + (v - a) * static_cast<double>(j) / static_cast<double>(CENTRELINE_STEPS);
      const Vec3 x = c.point(w);
      const auto tw = c.tangent_with(w, negligible);
      if (!tw) return std::unexpected(fail("degenerate centreline"));
      const Vec3 s = x - frame.o;
      if (!(s.dot(s) > tol::DIVISOR_FLOOR)) continue;
      const auto r = reflect_reference(frame.o, frame.x, frame.z, x, *tw);
      frame = Frame::new_(x, *tw, *r);
    }
    out.push_back(frame);
    a = v;
  }
  return out;
}

Transform rotation_between(Vec3 a, Vec3 b) {
  const Vec3 n = a.cross(b);
  const double s = n.length();
  if (s <= tol::DIVISOR_FLOOR) return Transform::identity();
  return Transform::rotation({}, (n / s).unit(), std::atan2(s, a.dot(b)));
}

Result<std::pair<Vec3, double>> miter_normal(Vec3 a, Vec3 b) {
  const Vec3 m = a + b;
  const double len = m.length();
  if (len <= tol::DIVISOR_FLOOR) return std::unexpected(fail("the sweep path folds back on itself"));
  const Vec3 n = m / len;
  const double c = a.dot(n);
  if (!(c >= MIN_MITER_COS)) return std::unexpected(fail("the sweep path folds back on itself"));
  return std::pair{n, c};
}

std::vector<std::vector<Section>> split_runs(std::vector<Section> sections) {
  const std::size_t n = sections.size();
  if (n < 2) {
    for (auto& s : sections) s.margin = false;
    return {std::move(sections)};
  }
  const std::size_t spans = n - 1;
  const std::size_t runs = (spans + RUN_SPANS - 1) / RUN_SPANS;
  const std::size_t per_run = (spans + runs - 1) / runs;
  std::vector<std::vector<Section>> out;
  out.reserve(runs);
  for (std::size_t k = 0; k < runs; ++k) {
    const std::size_t core_lo = per_run * k;
    if (core_lo >= spans) break;
    const std::size_t core_hi = std::min(per_run * (k + 1), spans);
    const std::size_t lo = core_lo > RUN_OVERLAP ? core_lo - RUN_OVERLAP : 0;
    const std::size_t hi = std::min(core_hi + RUN_OVERLAP, spans);
    std::vector<Section> run;
    run.reserve(hi - lo + 1);
    for (std::size_t i = lo; i <= hi; ++i) {
      run.push_back(sections[i]);
      run.back().margin = i < core_lo || i > core_hi;
    }
    out.push_back(std::move(run));
  }
  return out;
}

}  // namespace cadkernel::ops::freeform
