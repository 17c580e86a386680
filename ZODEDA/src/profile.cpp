// Planar profiles: segment evaluation, splitting and reversal, loop polygons, the checks run on
// construction and the default naming tags.
#include "cadkernel/profile.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <utility>

#include "base/numtext.hpp"
#include "base/order.hpp"
#include "base/try.hpp"
#include "cadkernel/tolerance.hpp"

namespace cadkernel::profile {

using math::Vec2;
using math::Vec3;
using geom::nurbs::curve::NurbsCurve;

namespace {

// Polygon points of a full circle; an arc gets its share, at least two.
constexpr double ARC_SAMPLES_PER_TURN = 64.0;
// Polygon points per knot span of a spline.
constexpr std::size_t SPLINE_SAMPLES_PER_SPAN = 16;
// First tag of the default numbering of a profile's or chain's segments.
constexpr std::uint64_t FIRST_SEGMENT_TAG = 10;

Error bad(std::string message) { return Error::invalid_profile(std::move(message)); }

Vec2 flat(Vec3 p) { return {p.x, p.y}; }

// Largest coordinate or radius of a line or an arc: sums and products of such numbers stay finite.
constexpr double MAX_REACH = 1e30;
// Largest arc sweep: one turn, with a unitless share of it for rounding.
constexpr double FULL_TURN = 2.0 * std::numbers::pi * (1.0 + 1e-12);

bool within(Vec2 p) { return std::fabs(p.x) <= MAX_REACH && std::fabs(p.y) <= MAX_REACH; }

bool frame_within_reach(const math::Frame& f) {
  return std::fabs(f.o.x) <= MAX_REACH && std::fabs(f.o.y) <= MAX_REACH && std::fabs(f.o.z) <= MAX_REACH;
}

bool within_reach(const Seg2& s) {
  if (const auto* l = s.as<Seg2::Line>()) return within(l->start) && within(l->end);
  if (const auto* a = s.as<Seg2::Arc>()) return within(a->centre) && a->radius <= MAX_REACH;
  return true;  // spline control points are bounded by the curve's own checks
}

// Distinct knot values minus one; a value is distinct when it leaves the last one kept by more than 1e-12.
std::size_t knot_spans(std::span<const double> knots) {
  if (knots.empty()) return 0;
  std::size_t distinct = 1;
  double last = knots[0];
  for (double k : knots)
    if (std::fabs(k - last) > tol::PARAM) {
      ++distinct;
      last = k;
    }
  return distinct - 1;
}

std::shared_ptr<const Spline2> share(NurbsCurve c) { return std::make_shared<const Spline2>(Spline2{std::move(c)}); }

std::vector<Seg2> reversed_loop(const std::vector<Seg2>& loop) {
  std::vector<Seg2> out;
  out.reserve(loop.size());
  for (auto it = loop.rbegin(); it != loop.rend(); ++it) out.push_back(it->reversed());
  return out;
}


double point_segment_distance(Vec2 p, Vec2 a, Vec2 b) {
  const Vec2 d = b - a;
  const double len2 = d.dot(d);
  double t = len2 > 0.0 ? (p - a).dot(d) / len2 : 0.0;
  t = std::clamp(t, 0.0, 1.0);
  return (a + d * t - p).length();
}

// An x range of an edge or piece, by its index.
struct XSpan {
  double xlo;
  double xhi;
  std::size_t index;
};

// By the low end of the range, ties by index.
void sort_spans(std::vector<XSpan>& spans) {
  std::sort(spans.begin(), spans.end(),
            [](const XSpan& p, const XSpan& q) { return base::total_less_then_index(p.xlo, p.index, q.xlo, q.index); });
}

// Sweep along x over two sorted lists of spans (or one, when `same`): calls visit(i, j) once for each pair
// whose x ranges overlap (touching counts), i from a and j from b (both from a when `same`, i the later
// one in sweep order). Stops and returns true when visit does.
template <class Visit>
bool overlapping_spans(std::span<const XSpan> a, std::span<const XSpan> b, bool same, Visit&& visit) {
  std::vector<XSpan> active_a, active_b;
  std::size_t ia = 0, ib = 0;
  const std::size_t nb = same ? 0 : b.size();
  while (ia < a.size() || ib < nb) {
    const bool from_a = ib == nb || (ia < a.size() && !base::total_less(b[ib].xlo, a[ia].xlo));
    const XSpan e = from_a ? a[ia++] : b[ib++];
    auto& others = same ? active_a : from_a ? active_b : active_a;
    std::erase_if(others, [&e](const XSpan& o) { return o.xhi < e.xlo; });
    for (const XSpan& o : others)
      if (from_a ? visit(e.index, o.index) : visit(o.index, e.index)) return true;
    (from_a ? active_a : active_b).push_back(e);
  }
  return false;
}

// The polygon's edges (i, i + 1) by the low end of their x range.
std::vector<XSpan> sorted_edges(std::span<const Vec2> poly) {
  std::vector<XSpan> out;
  out.reserve(poly.size());
  for (std::size_t i = 0; i < poly.size(); ++i) {
    const double x0 = poly[i].x, x1 = poly[(i + 1) % poly.size()].x;
    out.push_back({std::min(x0, x1), std::max(x0, x1), i});
  }
  sort_spans(out);
  return out;
}

struct Box2 {
  Vec2 lo{INFINITY, INFINITY};
  Vec2 hi{-INFINITY, -INFINITY};
};

// A piece of a loop's boundary for the touching test: splines enter as their sampled chords.
struct Piece {
  bool is_arc = false;
  Vec2 a, b;  // line ends
  Seg2::Arc arc;
};

std::vector<Piece> touch_pieces(std::span<const Seg2> loop) {
  std::vector<Piece> out;
  for (const Seg2& s : loop) {
    if (const auto* l = s.as<Seg2::Line>()) {
      out.push_back({false, l->start, l->end, {}});
    } else if (const auto* arc = s.as<Seg2::Arc>()) {
      out.push_back({true, {}, {}, *arc});
    } else {
      const std::size_t n = s.samples();
      for (std::size_t i = 0; i < n; ++i)
        out.push_back({false, s.eval(double(i) / double(n)), s.eval(double(i + 1) / double(n)), {}});
    }
  }
  return out;
}

// The angle lies on the arc's sweep.
bool on_sweep(const Seg2::Arc& arc, double angle) {
  if (std::fabs(arc.sweep) >= math::TWO_PI) return true;
  const double from_start = arc.sweep > 0.0 ? angle - arc.start : arc.start - angle;
  return math::turn_remainder(from_start) <= std::fabs(arc.sweep);
}

Vec2 arc_point(const Seg2::Arc& arc, double angle) {
  return arc.centre + arc.radius * Vec2{std::cos(angle), std::sin(angle)};
}

double point_arc_distance(Vec2 p, const Seg2::Arc& arc) {
  const Vec2 d = p - arc.centre;
  if (on_sweep(arc, std::atan2(d.y, d.x))) return std::fabs(d.length() - arc.radius);
  return std::min((arc_point(arc, arc.start) - p).length(), (arc_point(arc, arc.start + arc.sweep) - p).length());
}

double point_piece_distance(Vec2 p, const Piece& q) {
  return q.is_arc ? point_arc_distance(p, q.arc) : point_segment_distance(p, q.a, q.b);
}

// Points of an arc where its distance to the other piece can be smallest away from the ends: towards and
// away from a line's foot or the other arc's centre, and the crossings with a line's carrier.
std::vector<Vec2> arc_candidates(const Seg2::Arc& arc, const Piece& other) {
  std::vector<Vec2> out{arc_point(arc, arc.start), arc_point(arc, arc.start + arc.sweep)};
  const auto add = [&](double angle) {
    if (on_sweep(arc, angle)) out.push_back(arc_point(arc, angle));
  };
  if (other.is_arc) {
    const Vec2 d = other.arc.centre - arc.centre;
    add(std::atan2(d.y, d.x));
    add(std::atan2(-d.y, -d.x));
    // Where the two circles cross, in case the arcs overlap between their polygon samples.
    const double dist = d.length(), r1 = arc.radius, r2 = other.arc.radius;
    if (dist > 0.0 && dist <= r1 + r2 && dist >= std::fabs(r1 - r2)) {
      const Vec2 u = d / dist;
      const double along = (r1 * r1 - r2 * r2 + dist * dist) / (2.0 * dist);
      const double off = std::sqrt(std::max(0.0, r1 * r1 - along * along));
      for (double sgn : {1.0, -1.0}) add(std::atan2(along * u.y + sgn * off * u.x, along * u.x - sgn * off * u.y));
    }
    return out;
  }
  const Vec2 dir = other.b - other.a;
  const Vec2 n{-dir.y, dir.x};
  add(std::atan2(n.y, n.x));
  add(std::atan2(-n.y, -n.x));
  // The carrier line meets the circle where |c + r·u − a| lies along dir.
  const double len = dir.length();
  if (len > 0.0) {
    const Vec2 u = dir / len;
    const double h = (arc.centre - other.a).cross(u);  // the centre lies h to the right of the carrier
    if (std::fabs(h) <= arc.radius) {
      const Vec2 foot = arc.centre + Vec2{-u.y, u.x} * h;
      const double half = std::sqrt(arc.radius * arc.radius - h * h);
      for (Vec2 x : {foot + u * half, foot - u * half}) add(std::atan2(x.y - arc.centre.y, x.x - arc.centre.x));
    }
  }
  return out;
}

// Smallest distance between two pieces, and the point of either piece where it is found: at an end of one,
// or at an arc's critical points.
std::pair<double, Vec2> piece_contact(const Piece& p, const Piece& q) {
  double best = INFINITY;
  Vec2 at;
  const auto take = [&](Vec2 c, const Piece& y) {
    const double d = point_piece_distance(c, y);
    if (d < best) best = d, at = c;
  };
  const auto from = [&](const Piece& x, const Piece& y) {
    if (x.is_arc) {
      for (Vec2 c : arc_candidates(x.arc, y)) take(c, y);
    } else {
      take(x.a, y);
      take(x.b, y);
    }
  };
  from(p, q);
  from(q, p);
  return {best, at};
}

double piece_distance(const Piece& p, const Piece& q) { return piece_contact(p, q).first; }

Vec2 piece_start(const Piece& p) { return p.is_arc ? arc_point(p.arc, p.arc.start) : p.a; }
Vec2 piece_end(const Piece& p) { return p.is_arc ? arc_point(p.arc, p.arc.start + p.arc.sweep) : p.b; }

// Rounding room of a piece box, relative to the largest coordinate or radius it meets (unitless).
constexpr double PIECE_BOX_ROUNDING = 1e-12;

// Contains the piece with the linear tolerance around it, and room for rounding: pieces whose boxes do not
// meet are further apart than the tolerance.
Box2 piece_box(const Piece& p) {
  Box2 b;
  const auto grow = [&b](Vec2 q) {
    b.lo = {std::fmin(b.lo.x, q.x), std::fmin(b.lo.y, q.y)};
    b.hi = {std::fmax(b.hi.x, q.x), std::fmax(b.hi.y, q.y)};
  };
  grow(piece_start(p));
  grow(piece_end(p));
  double reach = 0.0;
  if (p.is_arc) {
    for (int k = 0; k < 4; ++k) {
      const double angle = k * (std::numbers::pi / 2.0);
      if (on_sweep(p.arc, angle)) grow(arc_point(p.arc, angle));
    }
    reach = p.arc.radius;
  }
  reach += std::max({std::fabs(b.lo.x), std::fabs(b.lo.y), std::fabs(b.hi.x), std::fabs(b.hi.y)});
  const double pad = tol::LINEAR + PIECE_BOX_ROUNDING * reach;
  b.lo = b.lo - Vec2{pad, pad};
  b.hi = b.hi + Vec2{pad, pad};
  return b;
}

// The pieces' boxes, and their x ranges in sweep order.
struct PieceBoxes {
  std::vector<Box2> boxes;
  std::vector<XSpan> spans;
};

PieceBoxes piece_boxes(std::span<const Piece> pieces) {
  PieceBoxes out;
  out.boxes.reserve(pieces.size());
  out.spans.reserve(pieces.size());
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    out.boxes.push_back(piece_box(pieces[i]));
    out.spans.push_back({out.boxes[i].lo.x, out.boxes[i].hi.x, i});
  }
  sort_spans(out.spans);
  return out;
}

bool y_overlap(const Box2& a, const Box2& b) { return !(a.hi.y < b.lo.y || b.hi.y < a.lo.y); }

// Where two neighbouring pieces meet again away from their join: a line through the arc it joins, or two
// arcs on different circles. Lines meet again only by doubling back, which their far ends show.
std::optional<Vec2> neighbour_crossing(const Piece& p, const Piece& next) {
  if (!p.is_arc && !next.is_arc) return std::nullopt;
  const Vec2 join = (piece_end(p) + piece_start(next)) * 0.5;
  const auto away = [&](Vec2 x) {
    return (x - join).length() >= tol::LINEAR && point_piece_distance(x, p) < tol::LINEAR &&
           point_piece_distance(x, next) < tol::LINEAR;
  };
  if (p.is_arc && next.is_arc) {
    // The circles meet at the join and at its mirror image across the line of centres.
    const Vec2 d = next.arc.centre - p.arc.centre;
    const double len = d.length();
    if (!(len >= tol::LINEAR)) return std::nullopt;
    const Vec2 u = d / len, w = join - p.arc.centre;
    const Vec2 x = p.arc.centre + u * (2.0 * w.dot(u)) - w;
    return away(x) ? std::optional(x) : std::nullopt;
  }
  // The line from its end at the join, j + t·d for t in [0, 1], meets the circle where
  // t²|d|² + 2t(w·d) + |w|² − r² = 0 with w = j − centre; one root is near 0.
  const Piece& line = p.is_arc ? next : p;
  const Seg2::Arc& arc = p.is_arc ? p.arc : next.arc;
  const Vec2 j = p.is_arc ? line.a : line.b, d = p.is_arc ? line.b - line.a : line.a - line.b;
  const Vec2 w = j - arc.centre;
  const double a = d.dot(d), b = w.dot(d), k = w.dot(w) - arc.radius * arc.radius;
  const double disc = b * b - a * k;
  if (!(disc >= 0.0) || !(a > 0.0)) return std::nullopt;
  const double q = -(b + std::copysign(std::sqrt(disc), b));
  for (const double t : {q / a, q != 0.0 ? k / q : 0.0}) {
    const Vec2 x = j + d * t;
    if (away(x)) return x;
  }
  return std::nullopt;
}

// Where one loop comes within the linear tolerance of itself away from the joins of its pieces: a pinch,
// a T-touch, a spike doubling back, an arc through a vertex or through its neighbour. Neighbours share
// their join, so only the far end of each is measured against the other, and where they meet again; the
// two pieces of a two-piece loop share both ends. The point reported is the first met by pieces in order,
// each with its neighbour first, then with the later pieces in order.
std::optional<Vec2> self_touch(std::span<const Seg2> loop) {
  const auto pieces = touch_pieces(loop);
  const std::size_t n = pieces.size();
  if (n < 2) return std::nullopt;
  const auto neighbour_touch = [&](std::size_t i) -> std::optional<Vec2> {
    const Piece& p = pieces[i];
    const Piece& next = pieces[(i + 1) % n];
    if (point_piece_distance(piece_end(next), p) < tol::LINEAR) return piece_end(next);
    if (point_piece_distance(piece_start(p), next) < tol::LINEAR) return piece_start(p);
    return neighbour_crossing(p, next);
  };
  // Pieces apart from their neighbours, only those whose boxes meet.
  std::size_t first_i = n, first_j = n;
  Vec2 first_at;
  const PieceBoxes boxes = piece_boxes(pieces);
  overlapping_spans(boxes.spans, {}, true, [&](std::size_t i, std::size_t j) {
    if (i > j) std::swap(i, j);
    if (j == i + 1 || (i == 0 && j == n - 1) || i > first_i || (i == first_i && j > first_j)) return false;
    if (!y_overlap(boxes.boxes[i], boxes.boxes[j])) return false;
    const auto [d, at] = piece_contact(pieces[i], pieces[j]);
    if (d < tol::LINEAR) first_i = i, first_j = j, first_at = at;
    return false;
  });
  if (n > 2) {
    for (std::size_t i = 0; i <= std::min(first_i, n - 1); ++i)
      if (const auto at = neighbour_touch(i)) return at;
  }
  if (first_i < n) return first_at;
  return std::nullopt;
}

// Validation of one closed loop: segments, self-crossing, area, self-touching.
Result<void> check_loop(std::span<const Seg2> loop, std::string_view name) {
  if (auto ok = check_segments(loop, true, name); !ok) return ok;
  const auto poly = loop_polygon(loop);
  if (polygons_cross(poly, poly, true)) return std::unexpected(bad(std::string(name) + ": loop intersects itself"));
  if (std::fabs(signed_area(poly)) < tol::PARAM) return std::unexpected(bad(std::string(name) + ": zero area"));
  if (const auto at = self_touch(loop))
    return std::unexpected(bad(std::string(name) + ": loop touches itself at (" + base::debug(at->x) + ", " +
                               base::debug(at->y) + ")"));
  return {};
}

// Some part of one loop comes within the linear tolerance of the other.
bool loops_touch(std::span<const Seg2> a, std::span<const Seg2> b) {
  const auto pa = touch_pieces(a), pb = touch_pieces(b);
  const PieceBoxes ba = piece_boxes(pa), bb = piece_boxes(pb);
  return overlapping_spans(ba.spans, bb.spans, false, [&](std::size_t i, std::size_t j) {
    return y_overlap(ba.boxes[i], bb.boxes[j]) && piece_distance(pa[i], pb[j]) < tol::LINEAR;
  });
}

// Contains the loop's true curves: whole circles for arcs, control points for splines.
Box2 loop_box(std::span<const Seg2> loop) {
  Box2 b;
  const auto grow = [&b](Vec2 lo, Vec2 hi) {
    b.lo = {std::fmin(b.lo.x, lo.x), std::fmin(b.lo.y, lo.y)};
    b.hi = {std::fmax(b.hi.x, hi.x), std::fmax(b.hi.y, hi.y)};
  };
  for (const Seg2& s : loop) {
    if (const auto* l = s.as<Seg2::Line>()) {
      grow(l->start, l->start);
      grow(l->end, l->end);
    } else if (const auto* a = s.as<Seg2::Arc>()) {
      grow(a->centre - Vec2{a->radius, a->radius}, a->centre + Vec2{a->radius, a->radius});
    } else {
      for (Vec3 p : s.as<Seg2::Spline>()->s->curve.ctrl) grow(flat(p), flat(p));
    }
  }
  return b;
}

// Boxes further apart than the linear tolerance: the loops can neither cross, nest nor touch.
bool apart(const Box2& a, const Box2& b) {
  return a.hi.x + tol::LINEAR < b.lo.x || b.hi.x + tol::LINEAR < a.lo.x || a.hi.y + tol::LINEAR < b.lo.y ||
         b.hi.y + tol::LINEAR < a.lo.y;
}

// Proper crossing: touching boxes count as overlapping, touching ends and collinear overlap do not cross.
bool edges_cross(Vec2 a0, Vec2 a1, Vec2 b0, Vec2 b1) {
  if (std::max(b0.x, b1.x) < std::min(a0.x, a1.x) || std::min(b0.x, b1.x) > std::max(a0.x, a1.x) ||
      std::max(b0.y, b1.y) < std::min(a0.y, a1.y) || std::min(b0.y, b1.y) > std::max(a0.y, a1.y))
    return false;
  const Vec2 da = a1 - a0, db = b1 - b0;
  return da.cross(b0 - a0) * da.cross(b1 - a0) < 0.0 && db.cross(a0 - b0) * db.cross(a1 - b0) < 0.0;
}

}  // namespace

// ---- Spline2 ----

Result<Spline2> Spline2::new_(std::size_t degree, std::vector<double> knots, std::span<const Vec2> ctrl,
                              std::vector<double> weights) {
  for (Vec2 p : ctrl)
    if (!finite(p)) return std::unexpected(bad("spline control points must be finite"));
  std::vector<Vec3> pts;
  pts.reserve(ctrl.size());
  for (Vec2 p : ctrl) pts.push_back({p.x, p.y, 0.0});
  auto c = NurbsCurve::new_(degree, std::move(knots), std::move(pts), std::move(weights));
  if (!c) return std::unexpected(bad("spline: " + c.error()));
  const auto& k = c->knots;
  const std::size_t p = c->degree;
  for (std::size_t i = 1; i <= p; ++i)
    if (k[i] != k[0] || k[k.size() - 1 - i] != k.back())
      return std::unexpected(bad("spline knot vector must be clamped"));
  return Spline2{std::move(*c)};
}

NurbsCurve Spline2::curve_on(const math::Frame& f) const {
  return curve.map_points([&f](Vec3 p) { return f.o + p.x * f.x + p.y * f.y + p.z * f.z; });
}

// ---- Seg2 ----

Vec2 Seg2::eval(double t) const {
  if (const auto* l = as<Line>()) return l->start + t * (l->end - l->start);
  if (const auto* a = as<Arc>()) {
    const double ang = a->start + t * a->sweep;
    return a->centre + a->radius * Vec2{std::cos(ang), std::sin(ang)};
  }
  const Spline2& s = *as<Spline>()->s;
  return flat(s.curve.point(s.u0() + t * (s.u1() - s.u0())));
}

std::size_t Seg2::samples() const {
  if (as<Line>()) return 1;
  if (const auto* a = as<Arc>()) {
    const double n = std::ceil(std::fabs(a->sweep) / math::TWO_PI * ARC_SAMPLES_PER_TURN);
    return std::max<std::size_t>(2, static_cast<std::size_t>(n));
  }
  return SPLINE_SAMPLES_PER_SPAN * std::max<std::size_t>(1, knot_spans(as<Spline>()->s->curve.knots));
}

std::vector<Seg2> Seg2::split(double max_sweep) const {
  if (as<Line>()) return {*this};
  if (const auto* a = as<Arc>()) {
    if (!(std::fabs(a->sweep) > max_sweep + tol::PARAM)) return {*this};
    const auto n = static_cast<std::size_t>(std::ceil(std::fabs(a->sweep) / max_sweep));
    std::vector<Seg2> out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
      out.push_back(Arc{a->radius, a->start + a->sweep * static_cast<double>(i) / static_cast<double>(n),
                        a->sweep / static_cast<double>(n), a->centre});
    return out;
  }
  const auto& shared = as<Spline>()->s;
  auto pieces = shared->curve.smooth_pieces();
  if (pieces.size() == 1) {
    const NurbsCurve& c = pieces[0];
    if (c.point(c.t0()).distance(c.point(c.t1())) < tol::LINEAR) {
      if (auto halves = c.split((c.t0() + c.t1()) / 2.0))
        return {Spline{share(std::move(halves->first))}, Spline{share(std::move(halves->second))}};
    }
    return {*this};
  }
  std::vector<Seg2> out;
  out.reserve(pieces.size());
  for (auto& c : pieces) out.push_back(Spline{share(std::move(c))});
  return out;
}

Seg2 Seg2::reversed() const {
  if (const auto* l = as<Line>()) return Line{l->end, l->start};
  if (const auto* a = as<Arc>()) return Arc{a->radius, a->start + a->sweep, -a->sweep, a->centre};
  return Spline{share(as<Spline>()->s->curve.reverse())};
}

PlacedCurve Seg2::to_curve(const math::Frame& f) const {
  using geom::curve::Curve;
  const auto place = [&f](Vec2 p) { return f.o + p.x * f.x + p.y * f.y; };
  if (const auto* l = as<Line>()) {
    const Vec3 a = place(l->start), b = place(l->end);
    return {Curve::Line{a, (b - a).unit()}, 0.0, (l->end - l->start).length()};
  }
  if (const auto* a = as<Arc>()) {
    math::Frame cf = f;
    cf.o = place(a->centre);
    return {Curve::Circle{cf, a->radius}, a->start, a->start + a->sweep};
  }
  const Spline2& s = *as<Spline>()->s;
  return {Curve::Nurbs{std::make_shared<const NurbsCurve>(s.curve_on(f))}, s.u0(), s.u1()};
}

// ---- loop functions ----

std::vector<Vec2> loop_polygon(std::span<const Seg2> segments) {
  std::size_t total = 0;
  for (const Seg2& s : segments) total += s.samples();
  std::vector<Vec2> out;
  out.reserve(total);
  for (const Seg2& s : segments) {
    const std::size_t c = s.samples();
    for (std::size_t i = 0; i < c; ++i) out.push_back(s.eval(static_cast<double>(i) / static_cast<double>(c)));
  }
  return out;
}

Result<void> check_segments(std::span<const Seg2> segs, bool closed, std::string_view name) {
  const std::string n(name);
  if (segs.empty()) return std::unexpected(bad(n + ": no segments"));
  for (std::size_t i = 0; i < segs.size(); ++i) {
    bool ok = true;
    if (const auto* l = segs[i].as<Seg2::Line>()) ok = finite(l->start) && finite(l->end);
    if (const auto* a = segs[i].as<Seg2::Arc>())
      ok = finite(a->centre) && std::isfinite(a->radius) && std::isfinite(a->start) && std::isfinite(a->sweep) &&
           a->radius > tol::LINEAR;
    if (!ok)
      return std::unexpected(bad(n + ": segment " + std::to_string(i) + " is not finite or has a non-positive radius"));
    if (!within_reach(segs[i]))
      return std::unexpected(bad(n + ": segment " + std::to_string(i) + " has a coordinate or radius beyond 1e30"));
    if (const auto* a = segs[i].as<Seg2::Arc>(); a && std::fabs(a->sweep) > FULL_TURN)
      return std::unexpected(bad(n + ": segment " + std::to_string(i) + " turns more than once"));
  }
  for (std::size_t i = 0; i < segs.size(); ++i) {
    const Vec2 s = segs[i].start(), e = segs[i].end();
    if (closed || i + 1 < segs.size()) {
      const Vec2 next = segs[(i + 1) % segs.size()].start();
      if ((next - e).length() > tol::LINEAR) return std::unexpected(bad(n + ": gap after segment " + std::to_string(i)));
    }
    if (segs[i].as<Seg2::Line>() && (e - s).length() < tol::LINEAR)
      return std::unexpected(bad(n + ": zero-length segment " + std::to_string(i)));
  }
  return {};
}

bool polygons_cross(std::span<const Vec2> a, std::span<const Vec2> b, bool same) {
  if (a.empty() || b.empty()) return false;
  // Sweep along x: only edges whose x ranges overlap are compared, each pair once.
  const auto ea = sorted_edges(a);
  const auto eb = same ? std::vector<XSpan>{} : sorted_edges(b);
  const std::size_t na = a.size(), nb = b.size();
  return overlapping_spans(ea, eb, same, [&](std::size_t i, std::size_t j) {
    if (same && (j == i || j == (i + 1) % na || i == (j + 1) % nb)) return false;
    return edges_cross(a[i], a[(i + 1) % na], b[j], b[(j + 1) % nb]);
  });
}

bool point_in_polygon(Vec2 pt, std::span<const Vec2> poly) {
  bool inside = false;
  for (std::size_t i = 0; i < poly.size(); ++i) {
    const Vec2 p = poly[i], q = poly[(i + 1) % poly.size()];
    if ((pt.y < p.y) != (pt.y < q.y) && pt.x < p.x + (pt.y - p.y) / (q.y - p.y) * (q.x - p.x)) inside = !inside;
  }
  return inside;
}

// ---- Chain ----

Result<Chain> Chain::new_(const math::Frame& frame, std::vector<Seg2> segments) {
  if (!finite(frame)) return std::unexpected(bad("plane is not finite"));
  if (!frame_within_reach(frame)) return std::unexpected(bad("plane origin is beyond 1e30"));
  BASE_TRY(check_segments(segments, false, "chain"));
  std::vector<std::uint64_t> tags(segments.size());
  for (std::size_t i = 0; i < tags.size(); ++i) tags[i] = FIRST_SEGMENT_TAG + i;
  return Chain{std::move(segments), std::move(tags), frame};
}

Result<Chain> Chain::with_tags(std::vector<std::uint64_t> new_tags) && {
  if (new_tags.size() != segments.size()) return std::unexpected(bad("chain tags must match its segments"));
  tags = std::move(new_tags);
  return std::move(*this);
}

std::vector<std::pair<Seg2, std::uint64_t>> Chain::pieces() const {
  std::vector<std::pair<Seg2, std::uint64_t>> out;
  for (std::size_t i = 0; i < segments.size(); ++i)
    for (auto& piece : segments[i].split(std::numbers::pi)) out.emplace_back(std::move(piece), tags[i]);
  return out;
}

// ---- Profile ----

Result<Profile> Profile::new_(const math::Frame& frame, std::vector<Seg2> outer, std::vector<std::vector<Seg2>> holes) {
  if (!finite(frame)) return std::unexpected(bad("plane is not finite"));
  if (!frame_within_reach(frame)) return std::unexpected(bad("plane origin is beyond 1e30"));
  Profile p;
  p.frame = frame;
  p.reversed.assign(1 + holes.size(), false);
  p.tags.reserve(1 + holes.size());
  std::uint64_t next_tag = FIRST_SEGMENT_TAG;
  const auto number = [&next_tag](std::size_t count) {
    std::vector<std::uint64_t> t(count);
    for (auto& v : t) v = next_tag++;
    return t;
  };

  BASE_TRY(check_loop(outer, "outer"));
  p.tags.push_back(number(outer.size()));
  if (signed_area(loop_polygon(outer)) < 0.0) {
    outer = reversed_loop(outer);
    p.reversed[0] = true;
  }
  for (std::size_t k = 0; k < holes.size(); ++k) {
    BASE_TRY(check_loop(holes[k], "hole " + std::to_string(k)));
    p.tags.push_back(number(holes[k].size()));
    if (signed_area(loop_polygon(holes[k])) > 0.0) {
      holes[k] = reversed_loop(holes[k]);
      p.reversed[k + 1] = true;
    }
  }
  for (std::size_t k = 0; k < p.tags.size(); ++k)
    if (p.reversed[k]) std::reverse(p.tags[k].begin(), p.tags[k].end());

  const auto outer_poly = loop_polygon(outer);
  std::vector<std::vector<Vec2>> hole_polys;
  std::vector<Box2> hole_boxes;
  hole_polys.reserve(holes.size());
  hole_boxes.reserve(holes.size());
  for (const auto& h : holes) {
    hole_polys.push_back(loop_polygon(h));
    hole_boxes.push_back(loop_box(h));
  }
  for (std::size_t i = 0; i < holes.size(); ++i) {
    const auto& hi = hole_polys[i];
    const std::string si = std::to_string(i);
    if (polygons_cross(hi, outer_poly, false) || !point_in_polygon(hi[0], outer_poly))
      return std::unexpected(bad("hole " + si + " is not inside the outer loop"));
    // A hole meeting the outer loop pinches the region: its vertex or edge would be shared by four faces.
    if (loops_touch(holes[i], outer)) return std::unexpected(bad("hole " + si + " touches the outer loop"));
    for (std::size_t j = i + 1; j < holes.size(); ++j) {
      if (apart(hole_boxes[i], hole_boxes[j])) continue;
      const auto& hj = hole_polys[j];
      const std::string pair = si + " and " + std::to_string(j);
      if (polygons_cross(hi, hj, false) || point_in_polygon(hi[0], hj) || point_in_polygon(hj[0], hi))
        return std::unexpected(bad("holes " + pair + " overlap"));
      if (loops_touch(holes[i], holes[j])) return std::unexpected(bad("holes " + pair + " touch"));
    }
  }
  p.outer = std::move(outer);
  p.holes = std::move(holes);
  p.start_cap_tag = 1;
  p.end_cap_tag = 2;
  return p;
}

Result<Profile> Profile::with_tags(std::vector<std::vector<std::uint64_t>> new_tags) && {
  bool fits = new_tags.size() == loop_count();
  for (std::size_t k = 0; fits && k < new_tags.size(); ++k) fits = new_tags[k].size() == loop(k).size();
  if (!fits) return std::unexpected(bad("tags must match the loops and their segments"));
  for (std::size_t k = 0; k < new_tags.size(); ++k)
    if (reversed[k]) std::reverse(new_tags[k].begin(), new_tags[k].end());
  tags = std::move(new_tags);
  return std::move(*this);
}

Profile Profile::on_plane(const math::Frame& f) const {
  Profile p = *this;
  p.frame = f;
  return p;
}

}  // namespace cadkernel::profile
