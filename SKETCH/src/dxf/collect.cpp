// DXF records into shapes, one kind at a time; block inserts expand through one expansion per block and
// depth, so that repeated and nested inserts cost what their shapes cost.
//
// Notation: a record's numbers are read by group code; "mirrored" entities face -z and have x negated.
#include <algorithm>
#include <array>
#include <cmath>

#include "base/convert.hpp"
#include "dxf/reader.hpp"
#include "ombric_sketch/tolerance.hpp"
#include "turn.hpp"
#include "storage/fields.hpp"

namespace ombric_sketch::dxf {

namespace {

using model::Vec2;

// A bulge below this is straight.
constexpr double STRAIGHT_BULGE = 1e-12;
// Weights this close to the first are equal, and the spline is not rational.
constexpr double EQUAL_WEIGHT = 1e-12;
// A sweep this close to a whole turn is a full ellipse.
constexpr double FULL_TURN = 1e-9;
// Inserts scale alike in x and y when their sizes differ by at most this.
constexpr double UNIFORM_SCALE = 1e-12;
// Largest distance (mm) of an approximated spline from the one the data describe.
constexpr double APPROXIMATION = 1e-6;

// The three tallies a run of records adds to.
struct Tallies {
  Tally imported;
  // Splines replaced by a fitted curve; such a record isn't counted as imported as well.
  Tally approximated;
  Tally skipped;
};

void add_into(Tally& to, const Tally& from) {
  for (const auto& [name, n] : from) count(to, name, n);
}

// Negating x reverses the sense of rotation, so callers must also swap the ends of arcs and negate
// bulges and ellipse angles.
Vec2 flip(Vec2 p, bool mirrored) { return mirrored ? Vec2{-p.x, p.y} : p; }

// The B-spline the data describe, of any degree, evaluated by de Boor's algorithm; knots sorted and finite.
struct RawSpline {
  std::size_t degree = 0;
  // The vectors are borrowed and must outlive this object. There must be more control points than
  // the degree, and as many knots as control points plus degree plus one.
  const std::vector<double>& knots;
  const std::vector<Vec2>& control;
  const std::vector<double>& weights;  // empty, or one per control point

  // Blends points multiplied by their weights, and the weights alongside, and divides only at the
  // end. Degree 1, knots 0 0 1 1, points (0, 0) and (10, 0), weights 1 and 3: at t = 0.25 the sums
  // are 7.5 and 1.5, giving (5, 0).
  Vec2 point(double t) const {
    const std::size_t p = degree, n = control.size();
    t = std::clamp(t, knots[p], knots[n]);
    const std::size_t k = spline::find_span(p, knots.data(), n, t);
    // Fixed arrays suffice because Collector::spline refuses degrees above MAX_READ_DEGREE before
    // it builds this object.
    std::array<Vec2, MAX_READ_DEGREE + 1> d;
    std::array<double, MAX_READ_DEGREE + 1> w;
    for (std::size_t j = 0; j <= p; ++j) {
      w[j] = weights.empty() ? 1.0 : weights[k - p + j];
      d[j] = control[k - p + j] * w[j];
    }
    for (std::size_t r = 1; r <= p; ++r) {
      // Runs downwards so that d[j - 1] still holds the previous round's value when d[j] is
      // computed.
      for (std::size_t j = p; j >= r; --j) {
        const double lo = knots[k - p + j];
        const double den = knots[k + j - r + 1] - lo;
        // Repeated knots make an empty interval; taking 0 there avoids dividing by zero.
        const double a = den > 0.0 ? (t - lo) / den : 0.0;
        d[j] = d[j - 1] * (1.0 - a) + d[j] * a;
        w[j] = w[j - 1] * (1.0 - a) + w[j] * a;
      }
    }
    return d[p] / w[p];
  }
};

// Member functions that read one entity return nothing when its data can't be used, and run then
// counts the record as skipped.
struct Collector {
  const Drawing& drawing;
  // Millimetres per drawing unit. It only serves the size check of ellipses; the shapes collected
  // here stay in drawing units.
  double unit;
  // Block contents by (name, depth): their shapes in block coordinates and what reading them counted.
  struct Expansion {
    std::vector<Shape> shapes;
    Tallies tallies;
  };
  // Depth is part of the key because a block expanded nearer the depth limit may lose its nested
  // inserts. The names are views of the keys in drawing.blocks, so the drawing must outlive the
  // collector.
  std::map<std::pair<std::string_view, int>, Expansion> expansions;

  std::expected<void, std::string> run(std::span<const Record> records, int depth, std::vector<Shape>& out,
                                       Tallies& tallies);
  std::optional<Shape> line(const Record& r, bool m) const;
  std::optional<Shape> circle(const Record& r, bool m) const;
  std::optional<Shape> arc(const Record& r, bool m) const;
  std::optional<Shape> ellipse(const Record& r, bool m) const;
  std::optional<std::vector<Vertex>> lwpolyline(const Record& r, bool m) const;
  // The spline and whether it was approximated.
  std::optional<std::pair<Shape, bool>> spline(const Record& r, bool m) const;
  std::expected<const Expansion*, std::string> expansion(std::string_view name, const Block& block, int depth);
};

std::optional<Shape> Collector::line(const Record& r, bool m) const {
  const auto x1 = r.get(10), y1 = r.get(20), x2 = r.get(11), y2 = r.get(21);
  if (!x1 || !y1 || !x2 || !y2) return std::nullopt;
  return Shape::Line{flip({*x1, *y1}, m), flip({*x2, *y2}, m)};
}

std::optional<Shape> Collector::circle(const Record& r, bool m) const {
  const auto x = r.get(10), y = r.get(20), radius = r.get(40);
  // Written as a negation so that a NaN radius is refused along with zero and negative ones.
  if (!x || !y || !radius || !(*radius > 0.0)) return std::nullopt;
  return Shape::Circle{flip({*x, *y}, m), *radius};
}

std::optional<Shape> Collector::arc(const Record& r, bool m) const {
  const auto x = r.get(10), y = r.get(20), radius = r.get(40), a = r.get(50), b = r.get(51);
  if (!x || !y || !radius || !a || !b || !(*radius > 0.0)) return std::nullopt;
  const Vec2 c{*x, *y};
  const double s = *a * RADIANS_PER_DEGREE, e = *b * RADIANS_PER_DEGREE;
  Shape::Arc arc{c, c + Vec2{std::cos(s), std::sin(s)} * *radius, c + Vec2{std::cos(e), std::sin(e)} * *radius};
  // Swapping the ends keeps the arc counter-clockwise: a unit arc from (1, 0) to (0, 1) becomes
  // one from (0, 1) to (-1, 0), still a quarter turn.
  if (m) arc = {flip(arc.center, true), flip(arc.end, true), flip(arc.start, true)};
  return arc;
}

std::optional<Shape> Collector::ellipse(const Record& r, bool m) const {
  const auto x = r.get(10), y = r.get(20), ax = r.get(11), ay = r.get(21), ratio = r.get(40);
  if (!x || !y || !ax || !ay || !ratio) return std::nullopt;
  // The axis is relative to the centre, while the shape stores the axis end as a point, hence
  // center + axis below.
  const Vec2 center{*x, *y}, axis{*ax, *ay};
  const double minor = *ratio * axis.length();
  // Axes that would collapse in millimetres are left out rather than refuse the drawing.
  if (!(axis.length() * unit > tolerance::ZERO_LENGTH) || !(minor * unit > tolerance::ZERO_LENGTH)) return std::nullopt;
  double start = r.or_(41, 0.0), end = r.or_(42, TWO_PI);
  // An arc across the zero angle gets an end past a turn: from 3π/2 to π/2 becomes 3π/2 to 5π/2.
  if (end <= start) end += TWO_PI;
  Shape::Ellipse e{std::fabs((end - start) - TWO_PI) > FULL_TURN, start, end, center, center + axis, minor};
  if (m) {
    e.center = flip(e.center, true);
    e.major = flip(e.major, true);
    // Mirroring reverses the angles, so they are negated and swapped to keep start below end: 0 to
    // π/2 becomes -π/2 to 0.
    e.start_angle = -end;
    e.end_angle = -start;
  }
  return e;
}

// The codes repeat for each vertex, so the pairs are read in file order: x, then y, which
// completes the vertex, then its optional bulge.
std::optional<std::vector<Vertex>> Collector::lwpolyline(const Record& r, bool m) const {
  std::vector<Vertex> vertices;
  double x = 0.0;
  bool pending = false;
  for (const Pair& p : r.pairs) {
    if (p.code != 10 && p.code != 20 && p.code != 42) continue;
    // An unreadable number counts as 0 here, whereas the spline reader drops it.
    const double v = storage::read_number(p.value).value_or(0.0);
    if (p.code == 10) {
      x = v;
      pending = true;
    } else if (p.code == 20) {
      // A y without an x before it makes the whole record unusable.
      if (!pending) return std::nullopt;
      vertices.push_back({x, v, 0.0});
      pending = false;
    } else if (!vertices.empty()) {
      // A bulge belongs to the latest complete vertex; one ahead of the first vertex is ignored.
      vertices.back().bulge = v;
    }
  }
  if (m) {
    for (Vertex& v : vertices) {
      v.x = -v.x;
      // The sign of a bulge gives the direction of turn, which mirroring reverses.
      v.bulge = -v.bulge;
    }
  }
  return vertices;
}

// Only the lowest bit matters, so 129 is closed and 128 is open; a record without the flag is
// open. The saturating cast keeps huge values from an undefined conversion.
bool closed_flag(const Record& r) { return (base::saturating_cast<std::int64_t>(r.or_(70, 0.0)) & 1) != 0; }

std::optional<std::pair<Shape, bool>> Collector::spline(const Record& r, bool m) const {
  const auto degree_value = r.get(71);
  if (!degree_value) return std::nullopt;
  const auto degree = base::saturating_cast<std::size_t>(*degree_value);
  // Bounds the arrays in RawSpline::point and keeps the knot count below from wrapping.
  if (degree > MAX_READ_DEGREE) return std::nullopt;
  std::vector<double> knots, xs, ys, weights;
  for (const Pair& p : r.pairs) {
    if (p.code != 40 && p.code != 10 && p.code != 20 && p.code != 41) continue;
    const auto v = storage::read_number(p.value);
    // Dropping an unreadable knot or weight leaves the counts out of step, which the size check
    // below is there to catch.
    if (!v) continue;
    (p.code == 40 ? knots : p.code == 10 ? xs : p.code == 20 ? ys : weights).push_back(*v);
  }
  const std::size_t n = std::min(xs.size(), ys.size());
  // Without control points the curve is interpolated through the fit points, and is reported as
  // approximated since the data don't give the curve itself.
  if (n == 0) {
    // Fit points only.
    std::vector<double> fx, fy;
    for (const Pair& p : r.pairs) {
      if (p.code != 11 && p.code != 21) continue;
      if (const auto v = storage::read_number(p.value)) (p.code == 11 ? fx : fy).push_back(*v);
    }
    std::vector<Vec2> fit;
    for (std::size_t i = 0; i < std::min(fx.size(), fy.size()); ++i) fit.push_back(flip({fx[i], fy[i]}, m));
    auto curve = spline::interpolate(fit);
    if (!curve) return std::nullopt;
    return std::pair{Shape(Shape::Spline{std::move(*curve)}), true};
  }
  if (n == 1) return std::nullopt;
  std::vector<Vec2> control(n);
  for (std::size_t i = 0; i < n; ++i) control[i] = flip({xs[i], ys[i]}, m);
  // Filled in so that absent weights pass the size check; the equality test then clears them
  // again.
  if (weights.empty()) weights.assign(n, 1.0);
  // Degree is at most 25 here, so the sum cannot wrap.
  if (weights.size() != n || knots.size() != n + degree + 1) return std::nullopt;
  // Equal weights cancel out of the rational formula, whatever their value, so 2, 2, 2 describes
  // the same curve as no weights.
  if (std::all_of(weights.begin(), weights.end(), [&](double w) { return std::fabs(w - weights.front()) <= EQUAL_WEIGHT; }))
    weights.clear();
  // The vectors are passed without a move because the fallback below reads them again.
  auto curve = spline::BSplineN<Vec2>::rational(degree, knots, control, weights);
  if (curve) return std::pair{Shape(Shape::Spline{std::move(*curve)}), false};
  // The data describe a curve this sketch cannot hold as it is: fit one within the tolerance, when the
  // knots at least run forward and the degree leaves a span to evaluate.
  if (n <= degree || !std::is_sorted(knots.begin(), knots.end()) ||
      !std::all_of(knots.begin(), knots.end(), [](double k) { return std::isfinite(k); }))
    return std::nullopt;
  // raw borrows this function's vectors and the lambda borrows raw, so neither may be kept after
  // the return.
  const RawSpline raw{degree, knots, control, weights};
  const spline::CurveFunction at = [&raw](double t) { return raw.point(t); };
  // The curve is defined only between these two knots; those outside them just shape its ends.
  auto fit = spline::approximate(at, knots[degree], knots[n], APPROXIMATION);
  if (!fit) return std::nullopt;
  return std::pair{Shape(Shape::Spline{std::move(*fit)}), true};
}

// The shape placed by an insert: p' = at + R(turn)·(sx·(p.x − base.x), sy·(p.y − base.y)).
struct Placement {
  Vec2 at;
  Vec2 base;
  // The two scales have equal magnitude and aren't zero; Collector::run skips inserts that break
  // this.
  double sx = 1.0;
  double sy = 1.0;
  double cos = 1.0;
  double sin = 0.0;

  // With base (1, 0), both scales 2, a quarter turn and at = (10, 0), the point (3, 0) becomes (4,
  // 0) after scaling and ends at (10, 4).
  Vec2 operator()(Vec2 p) const {
    const double x = sx * (p.x - base.x), y = sy * (p.y - base.y);
    return {at.x + cos * x - sin * y, at.y + sin * x + cos * y};
  }

  Shape place(const Shape& shape) const {
    // One negative scale mirrors the shape; two make a half turn, which keeps the sense of
    // rotation.
    const bool flips = sx * sy < 0.0;
    const double size = std::fabs(sx);
    if (const auto* l = shape.as<Shape::Line>()) return Shape::Line{(*this)(l->start), (*this)(l->end)};
    if (const auto* c = shape.as<Shape::Circle>()) return Shape::Circle{(*this)(c->center), c->radius * size};
    if (const auto* a = shape.as<Shape::Arc>()) {
      const Vec2 s = (*this)(a->start), e = (*this)(a->end);
      // Arcs run counter-clockwise, so a mirrored one must trade its ends or it would cover the
      // other part of the circle.
      return Shape::Arc{(*this)(a->center), flips ? e : s, flips ? s : e};
    }
    if (const auto* sp = shape.as<Shape::Spline>()) {
      Shape::Spline out = *sp;
      // Moving the control points moves the whole curve alike; knots and weights stay as they are.
      for (Vec2& q : out.curve.control_points) q = (*this)(q);
      return out;
    }
    // The dereference relies on an ellipse being the one kind left after the tests above; a new
    // kind of shape needs its own case before this line.
    Shape::Ellipse e = *shape.as<Shape::Ellipse>();
    e.center = (*this)(e.center);
    e.major = (*this)(e.major);
    e.minor *= size;
    // The placed major axis already carries the turn, so only the sense of the angles has to
    // change.
    if (flips) e = {e.partial, -e.end_angle, -e.start_angle, e.center, e.major, e.minor};
    return e;
  }
};

// Works out a block once per depth and reuses the result for later inserts. A block that inserts
// itself comes to an end because each level adds one to the depth until run skips the insert.
// Failures aren't stored, as they end the whole import.
std::expected<const Collector::Expansion*, std::string> Collector::expansion(std::string_view name, const Block& block,
                                                                             int depth) {
  const auto key = std::pair{name, depth};
  if (const auto it = expansions.find(key); it != expansions.end()) return &it->second;
  Expansion e;
  if (auto done = run(block.records, depth, e.shapes, e.tallies); !done) return std::unexpected(done.error());
  // Added only after the nested run, which may add entries of its own. Map entries don't move, so
  // pointers handed out earlier stay valid.
  return &expansions.emplace(key, std::move(e)).first->second;
}

std::unexpected<std::string> too_many() {
  return std::unexpected("DXF: block inserts expand to more than " + std::to_string(MAX_INSERT_SHAPES) + " shapes");
}

// Appends to both out and the tallies. An unusable record is only counted as skipped; the error is
// kept for inserts that exceed the shape limit, and out is then left partly filled.
std::expected<void, std::string> Collector::run(std::span<const Record> records, int depth, std::vector<Shape>& out,
                                                Tallies& tallies) {
  // Shapes this run took from inserts.
  std::uint64_t inserted = 0;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const Record& r = records[i];
    const auto taken = [&] { count(tallies.imported, r.name); };
    const auto skip = [&] { count(tallies.skipped, r.name); };
    if (r.name == "POLYLINE") {
      std::vector<Vertex> vertices;
      // The vertices are records of their own that follow the header; advancing i here keeps the
      // main loop from counting them as skipped.
      while (i + 1 < records.size() && records[i + 1].name == "VERTEX") {
        const Record& v = records[++i];
        const auto x = v.get(10), y = v.get(20);
        if (x && y) vertices.push_back({*x, *y, v.or_(42, 0.0)});
      }
      // The end marker is consumed if present, and its absence is tolerated.
      if (i + 1 < records.size() && records[i + 1].name == "SEQEND") ++i;
      for (Shape& s : polyline(vertices, closed_flag(r))) out.push_back(std::move(s));
      taken();
      continue;
    }
    const bool known = r.name == "LINE" || r.name == "CIRCLE" || r.name == "ARC" || r.name == "ELLIPSE" ||
                       r.name == "LWPOLYLINE" || r.name == "SPLINE" || r.name == "INSERT";
    // Unknown kinds and records whose facing can't be used both end up without a value and are
    // skipped.
    const std::optional<bool> mirrored = known ? r.mirrored() : std::nullopt;
    if (!mirrored) {
      skip();
      continue;
    }
    const bool m = *mirrored;
    if (r.name == "INSERT") {
      const std::string_view name = r.text(2).value_or("");
      const auto block = drawing.blocks.find(name);
      const double sx = r.or_(41, 1.0), sy = r.or_(42, 1.0);
      // Unequal scales would turn circles and arcs into ellipses, which Placement can't express.
      // Scales 2 and -2 pass as a mirror image; 2 and 3 don't.
      if (block == drawing.blocks.end() || depth > MAX_INSERT_DEPTH ||
          std::fabs(std::fabs(sx) - std::fabs(sy)) > UNIFORM_SCALE || sx * sy == 0.0 || m) {
        skip();
        continue;
      }
      const auto x = r.get(10), y = r.get(20);
      const double turn = r.or_(50, 0.0) * RADIANS_PER_DEGREE;
      // An insert without a full position is placed at the origin.
      const Placement place{x && y ? Vec2{*x, *y} : Vec2{}, block->second.base, sx, sy, std::cos(turn), std::sin(turn)};
      const auto e = expansion(block->first, block->second, depth + 1);
      if (!e) return std::unexpected(e.error());
      // inserted never exceeds the limit, so the subtraction can't wrap, whereas adding the two
      // counts first might overflow. The check comes before any shape is copied.
      if ((*e)->shapes.size() > MAX_INSERT_SHAPES - inserted) return too_many();
      inserted += (*e)->shapes.size();
      for (const Shape& s : (*e)->shapes) out.push_back(place.place(s));
      // The block's counts are added for every insert: a block of two lines inserted three times
      // adds 6 LINE and 3 INSERT.
      add_into(tallies.imported, (*e)->tallies.imported);
      add_into(tallies.approximated, (*e)->tallies.approximated);
      add_into(tallies.skipped, (*e)->tallies.skipped);
      taken();
      continue;
    }
    if (r.name == "LWPOLYLINE") {
      const auto vertices = lwpolyline(r, m);
      if (!vertices) {
        skip();
        continue;
      }
      for (Shape& s : polyline(*vertices, closed_flag(r))) out.push_back(std::move(s));
      taken();
      continue;
    }
    if (r.name == "SPLINE") {
      auto s = spline(r, m);
      if (!s) {
        skip();
        continue;
      }
      out.push_back(std::move(s->first));
      count(s->second ? tallies.approximated : tallies.imported, r.name);
      continue;
    }
    // The kinds handled above have all continued and unknown ones were skipped, so the last branch
    // can only be an ELLIPSE.
    const std::optional<Shape> s = r.name == "LINE"     ? line(r, m)
                                   : r.name == "CIRCLE" ? circle(r, m)
                                   : r.name == "ARC"    ? arc(r, m)
                                                        : ellipse(r, m);
    if (!s) {
      skip();
      continue;
    }
    out.push_back(*s);
    taken();
  }
  return {};
}

}  // namespace

std::expected<std::vector<Shape>, std::string> collect(std::span<const Record> records, const Drawing& drawing,
                                                       double unit, DxfImport& report) {
  Collector collector{drawing, unit, {}};
  std::vector<Shape> out;
  out.reserve(records.size());
  // Starts from the counts already in the report, so new records add to them.
  Tallies tallies{std::move(report.imported), std::move(report.approximated), std::move(report.skipped)};
  auto done = collector.run(records, 0, out, tallies);
  // Handed back before the error check, so the report has its counts even when collecting fails.
  report.imported = std::move(tallies.imported);
  report.approximated = std::move(tallies.approximated);
  report.skipped = std::move(tallies.skipped);
  if (!done) return std::unexpected(done.error());
  return out;
}

std::vector<Shape> polyline(std::span<const Vertex> vertices, bool closed) {
  std::vector<Shape> out;
  const std::size_t n = vertices.size();
  // The empty case comes first because n - 1 would wrap. Four vertices give 4 segments closed and
  // 3 open.
  const std::size_t segments = n == 0 ? 0 : closed ? n : n - 1;
  for (std::size_t i = 0; i < segments; ++i) {
    const Vertex& a = vertices[i];
    // The remainder leads the last segment of a closed polyline back to the first vertex.
    const Vertex& b = vertices[(i + 1) % n];
    const Vec2 p0{a.x, a.y}, p1{b.x, b.y};
    const double l = p0.distance(p1);
    // Coincident vertices have no arc between them: a zero-length line stands in, dropped as degenerate.
    if (std::fabs(a.bulge) < STRAIGHT_BULGE || !(l > 0.0)) {
      out.emplace_back(Shape::Line{p0, p1});
      continue;
    }
    // A bulge is the tangent of a quarter of the arc's angle, so 1 is a half circle and about
    // 0.4142 a quarter.
    const double theta = 4.0 * std::atan(a.bulge);
    // Signed distance from the chord's middle to the centre, positive to the left of the chord.
    // From (0, 0) to (2, 0) with a quarter turn it is 1, giving the centre (1, 1). Past a half
    // circle the cosine turns negative and the centre changes sides.
    const double d = std::copysign(1.0, theta) * std::cos(theta / 2.0) * (l / 2.0) / std::fabs(std::sin(theta / 2.0));
    const Vec2 mid = (p0 + p1) / 2.0;
    const Vec2 center = mid + Vec2{-(p1.y - p0.y), p1.x - p0.x} / l * d;
    // Arcs are stored counter-clockwise, so a negative bulge, which turns clockwise from p0 to p1,
    // is stored from p1 to p0.
    out.emplace_back(theta > 0.0 ? Shape::Arc{center, p0, p1} : Shape::Arc{center, p1, p0});
  }
  return out;
}

}  // namespace ombric_sketch::dxf
