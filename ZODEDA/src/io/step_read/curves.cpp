// STEP points, directions, placements and edge curves: lines, conics, polylines and B-splines with
// explicit or implicit knots, every length times the import's length factor.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "base/convert.hpp"
#include "base/try.hpp"
#include "cadkernel/geom/nurbs/curve.hpp"
#include "cadkernel/geom/nurbs/knot.hpp"
#include "cadkernel/geom/nurbs.hpp"
#include "cadkernel/tolerance.hpp"
#include "internal.hpp"

namespace cadkernel::io::step_read {

using geom::curve::Curve;
using geom::curve::PolyCurve;
using geom::nurbs::curve::NurbsCurve;
using math::Vec3;
namespace knot = geom::nurbs::knot;

namespace detail {

// Written as a negated comparison so that a NaN product, which fails every ordering test, is
// refused together with values out of range. The id serves only the message.
Result<double> scaled(std::uint64_t id, double v, double factor) {
  const double out = v * factor;
  // Past the kernel's coordinate bound every later product would overflow or lose all its digits.
  if (!(std::abs(out) <= geom::nurbs::MAX_COORD))
    return std::unexpected(err("#{}: number out of range: {} lies beyond the model's range of ±1e30", id, v));
  return out;
}

// Divides by the largest component before taking the length, so the squares inside length()
// neither overflow nor vanish: (1e200, 0, 0) gives m = 1e200 and s = (1, 0, 0), where squaring
// 1e200 directly would give infinity. Returns nothing for zero, infinite, NaN or too short
// vectors.
std::optional<Vec3> unit_of(Vec3 v) {
  const double m = std::max({std::abs(v.x), std::abs(v.y), std::abs(v.z)});
  if (!(m > 0.0) || !std::isfinite(m)) return std::nullopt;
  const Vec3 s = v / m;
  const double len = s.length();
  // m * len is the length of the vector as given. A NaN component that std::max passed over makes
  // len NaN, and the negated test catches it here.
  if (!(m * len > tol::DIVISOR_FLOOR)) return std::nullopt;
  return s / len;
}

Result<std::uint64_t> ref_at(const Reader& r, std::uint64_t id, std::size_t index) {
  BASE_ASSIGN_OR_RETURN(const Arg* a, r.arg(id, index));
  return reference(*a);
}

Result<double> scaled_arg(const Reader& r, std::uint64_t id, std::size_t index, double factor) {
  BASE_ASSIGN_OR_RETURN(const Arg* a, r.arg(id, index));
  BASE_ASSIGN_OR_RETURN(const double v, num(*a));
  return scaled(id, v, factor);
}

// The index counts within this one part, from 0. The pointer looks into the part, so it is good
// only while the entity lives.
Result<const Arg*> part_arg(std::uint64_t id, const Part& part, std::size_t index) {
  if (index >= part.args.size()) return std::unexpected(err("#{}: missing argument {}", id, index));
  return &part.args[index];
}

// Degrees arrive as doubles from the file. Converting one outside the integer's range with a plain
// cast is undefined behaviour, hence the saturating conversion.
std::size_t count_of(double v) { return base::saturating_cast<std::size_t>(v); }

// Turns knots with multiplicities into a full knot list: degree 3 with 4 points, multiplicities
// (4, 4) and knots (0, 1) sums to 8 = 4 + 3 + 1 and gives 0, 0, 0, 0, 1, 1, 1, 1. A total that
// does not fit is no error here: the result comes back with its sum but not marked expanded, and
// build words the problem.
Result<Knots> expand_knots(std::span<const Arg> mults, std::span<const Arg> knots, std::size_t degree,
                           std::size_t count) {
  // Entries past the end of the shorter list are ignored and not even parsed.
  const std::size_t n = std::min(mults.size(), knots.size());
  std::vector<std::pair<std::uint64_t, double>> pairs;
  pairs.reserve(n);
  Knots out;
  constexpr std::uint64_t MOST = std::numeric_limits<std::uint64_t>::max();
  for (std::size_t i = 0; i < n; ++i) {
    BASE_ASSIGN_OR_RETURN(const double m, num(mults[i]));
    BASE_ASSIGN_OR_RETURN(const double k, num(knots[i]));
    const auto times = base::saturating_cast<std::uint64_t>(m);
    // Sticks at the maximum instead of wrapping, since a wrapped total could come out equal to the
    // expected count by accident.
    out.sum = times > MOST - out.sum ? MOST : out.sum + times;
    pairs.emplace_back(times, k);
  }
  // count comes from a list in memory, so count + degree + 1 cannot wrap once the degree is bounded.
  if (degree > knot::MAX_DEGREE || out.sum != count + degree + 1) return out;
  // Memory is reserved only once the sum is known to equal count + degree + 1, so a huge
  // multiplicity in the file cannot ask for a huge allocation.
  out.values.reserve(out.sum);
  for (const auto& [times, k] : pairs) out.values.insert(out.values.end(), times, k);
  out.expanded = true;
  return out;
}

// Tests the degree's upper bound before forming degree + 1, which would wrap to 0 for a saturated
// degree.
std::string knot_count_problem(std::size_t degree, std::size_t count, std::uint64_t sum) {
  if (degree == 0 || degree > knot::MAX_DEGREE || count < degree + 1) {
    // The constructor's own words for a degree that does not suit the count come before the knot count.
    const std::vector<double> none;
    auto ok = knot::validate(none, degree, count);
    if (!ok) return ok.error();
  }
  // For degree 3, 4 points and multiplicities totalling 7 this reads "expected 8 knots, got 7".
  return fmt::format("expected {} knots, got {}", count + degree + 1, sum);
}

// Keeps the order and any repeated points, because weights and knots are matched to control points
// by position. The first reference that fails ends the whole read.
Result<std::vector<Vec3>> points(const Reader& r, std::span<const Arg> refs, double factor) {
  std::vector<Vec3> out;
  out.reserve(refs.size());
  for (const Arg& a : refs) {
    BASE_ASSIGN_OR_RETURN(const std::uint64_t id, reference(a));
    BASE_ASSIGN_OR_RETURN(const Vec3 p, r.vec3(id, factor));
    out.push_back(p);
  }
  return out;
}

}  // namespace detail

namespace {

using detail::Knots;
using detail::ref_at;
using detail::scaled_arg;

Result<Curve> polyline(std::uint64_t id, std::vector<Vec3> pts) {
  if (pts.size() < 2) return std::unexpected(err("#{}: polyline needs two points", id));
  return Curve::Poly{std::make_shared<const PolyCurve>(PolyCurve::new_(std::move(pts), false, std::nullopt))};
}

// The weights of a list, or 1 for each of count points.
Result<std::vector<double>> weights_of(std::optional<std::span<const Arg>> list, std::size_t count) {
  // No list means a non-rational curve. A list that is present is returned at its own length,
  // which may differ from count; build deals with that.
  if (!list) return std::vector<double>(count, 1.0);
  std::vector<double> out;
  out.reserve(list->size());
  for (const Arg& a : *list) {
    BASE_ASSIGN_OR_RETURN(const double w, num(a));
    out.push_back(w);
  }
  return out;
}

// Shared last step of bspline and nurbs_curve. Degree 1 with unit weights becomes a polyline; the
// rest goes to the NURBS constructor. The caller must have set k.sum even when k.values was not
// expanded, since both checks on the knot count rely on it.
Result<Curve> build(const Reader& r, std::uint64_t id, std::size_t degree, std::span<const Arg> refs, Knots k,
                    std::optional<std::span<const Arg>> wlist, double factor) {
  BASE_ASSIGN_OR_RETURN(std::vector<Vec3> pts, detail::points(r, refs, factor));
  BASE_ASSIGN_OR_RETURN(std::vector<double> w, weights_of(wlist, pts.size()));
  const bool unit = std::all_of(w.begin(), w.end(), [](double x) { return std::abs(x - 1.0) <= detail::UNIT_WEIGHT; });
  if (degree == 1 && unit) {
    // A degree 1 curve needs n + 1 + 1 knots. The polyline does not carry the knot values, so
    // their number is all that is checked.
    if (k.sum != pts.size() + 2) return std::unexpected(err("inconsistent B-spline knot vector"));
    return polyline(id, std::move(pts));
  }
  // Reports a wrong knot count only when the weights match the points. With a different number of
  // weights the constructor is called with the empty knot list, and its own message is passed on.
  if (!k.expanded && w.size() == pts.size())
    return std::unexpected(err("B-spline curve: {}", detail::knot_count_problem(degree, pts.size(), k.sum)));
  auto c = NurbsCurve::new_(degree, std::move(k.values), std::move(pts), std::move(w));
  if (!c) return std::unexpected(err("B-spline curve: {}", c.error()));
  return Curve::Nurbs{std::make_shared<const NurbsCurve>(std::move(*c))};
}

// The weights list of a RATIONAL_B_SPLINE_CURVE part, if any.
Result<std::optional<std::span<const Arg>>> rational_weights(std::uint64_t id, const Entity& e) {
  const Part* rat = e.find("RATIONAL_B_SPLINE_CURVE");
  // An absent part is not an error: it leaves the weights at 1. A part that is present but has no
  // readable list does fail.
  if (!rat) return std::nullopt;
  BASE_ASSIGN_OR_RETURN(const Arg* a, detail::part_arg(id, *rat, 0));
  BASE_ASSIGN_OR_RETURN(const auto w, list(*a));
  return w;
}

// Knots of the implicit forms, or none when the count does not suit the form.
std::optional<std::vector<double>> implicit_knots(std::string_view form, std::size_t n, std::size_t p) {
  // A curve of degree p needs at least p + 1 control points.
  if (n <= p) return std::nullopt;
  std::vector<double> k;
  if (form == "UNIFORM_CURVE") {
    // Starts at -p so that the knot at index p, where the curve's range begins, is 0. For n = 4
    // and p = 3 the knots run from -3 to 4 and the curve covers 0 to 1.
    for (std::size_t i = 0; i < n + p + 1; ++i) k.push_back(static_cast<double>(i) - static_cast<double>(p));
  } else if (form == "QUASI_UNIFORM_CURVE") {
    // Outside the constructor's degree range the empty vector lets it name the degree.
    if (p >= 1 && p <= knot::MAX_DEGREE) k = knot::clamped_uniform(p, n);
  } else {
    // A chain of Bezier segments shares its joints, so n - 1 must be a multiple of p. The zero
    // test comes first to keep the remainder from dividing by zero.
    if (p == 0 || (n - 1) % p != 0) return std::nullopt;
    const std::size_t s = (n - 1) / p;
    k.assign(p + 1, 0.0);
    // Interior knots are repeated p times, which makes the curve pass through each joint's control
    // point. For p = 3 and n = 7 there are s = 2 segments and the knots are 0, 0, 0, 0, 1, 1, 1,
    // 2, 2, 2, 2, which is 11 = 7 + 3 + 1.
    for (std::size_t i = 1; i < s; ++i) k.insert(k.end(), p, static_cast<double>(i));
    k.insert(k.end(), p + 1, static_cast<double>(s));
  }
  return k;
}

}  // namespace

// Tests the point at t itself; it does not look for a nearer parameter.
bool on_curve(const Curve& c, double t, Vec3 p) { return c.eval(t).distance(p) <= tol::LINEAR; }

// Appends to out without clearing it, so samples of several edges can be gathered in one list.
void sample_edge(const Curve& c, double t0, double t1, std::vector<Vec3>& out) {
  // Chords unbounded, turning at most 0.35 rad between samples.
  constexpr double TURN = 0.35;
  for (const double t : c.sample(t0, t1, std::numeric_limits<double>::infinity(), TURN)) out.push_back(c.eval(t));
}

namespace {

// Argument 1 of instance id as up to three numbers, missing ones 0.
Result<std::array<double, 3>> triple_of(const Reader& r, std::uint64_t id) {
  BASE_ASSIGN_OR_RETURN(const Arg* a, r.arg(id, 1));
  BASE_ASSIGN_OR_RETURN(const auto xs, list(*a));
  std::array<double, 3> c{0.0, 0.0, 0.0};
  // A two-number point gets z = 0, and numbers past the third are neither read nor checked.
  for (std::size_t i = 0; i < std::min<std::size_t>(3, xs.size()); ++i) {
    BASE_ASSIGN_OR_RETURN(c[i], num(xs[i]));
  }
  return c;
}

}  // namespace

Result<Vec3> Reader::vec3(std::uint64_t id, double factor) const {
  BASE_ASSIGN_OR_RETURN(auto c, triple_of(*this, id));
  for (double& v : c) {
    BASE_ASSIGN_OR_RETURN(v, detail::scaled(id, v, factor));
  }
  return Vec3{c[0], c[1], c[2]};
}

Result<Vec3> Reader::dir(std::uint64_t id) const {
  // Only the way a direction points matters, not the size of its numbers.
  BASE_ASSIGN_OR_RETURN(const auto c, triple_of(*this, id));
  // No length factor and no coordinate bound apply: (0, 0, 1e40) is a valid direction here, though
  // vec3 would refuse it as a point.
  const auto u = detail::unit_of(Vec3{c[0], c[1], c[2]});
  if (!u) return std::unexpected(err("#{}: zero direction", id));
  return *u;
}

// The location at argument 1 is required. Axis arguments 2 and 3 fall back to defaults when they
// are missing or not references, but a reference that cannot be read as a direction is an error.
Result<math::Frame> Reader::axis(std::uint64_t id, double factor) const {
  BASE_ASSIGN_OR_RETURN(const std::uint64_t loc, ref_at(*this, id, 1));
  BASE_ASSIGN_OR_RETURN(const Vec3 o, vec3(loc, factor));
  BASE_ASSIGN_OR_RETURN(const Entity* e, ent(id));
  const auto& args = e->parts[0].args;
  Vec3 z{0.0, 0.0, 1.0};
  if (args.size() > 2 && args[2].as<Arg::Ref>()) {
    BASE_ASSIGN_OR_RETURN(z, dir(args[2].as<Arg::Ref>()->id));
  }
  Vec3 x;
  if (args.size() > 3 && args[3].as<Arg::Ref>()) {
    BASE_ASSIGN_OR_RETURN(x, dir(args[3].as<Arg::Ref>()->id));
  } else {
    // The standard default: x along (1, 0, 0) made perpendicular to z, or (0, 0, 1) when z runs along x.
    const Vec3 ex{1.0, 0.0, 0.0};
    x = z.is_parallel(ex) ? Vec3{0.0, 0.0, 1.0} : ex;
  }
  // The default x is handed over as it is; making it perpendicular to z is left to Frame::new_.
  return math::Frame::new_(o, z, x);
}

// Like axis but without an x direction: returns the scaled location and a unit direction, which is
// +z unless argument 2 refers to one.
Result<std::pair<Vec3, Vec3>> Reader::axis1(std::uint64_t id, double factor) const {
  BASE_ASSIGN_OR_RETURN(const Entity* e, ent(id));
  Vec3 d{0.0, 0.0, 1.0};
  if (!e->parts.empty() && e->parts[0].args.size() >= 3 && e->parts[0].args[2].as<Arg::Ref>()) {
    BASE_ASSIGN_OR_RETURN(d, dir(e->parts[0].args[2].as<Arg::Ref>()->id));
  }
  BASE_ASSIGN_OR_RETURN(const std::uint64_t loc, ref_at(*this, id, 1));
  BASE_ASSIGN_OR_RETURN(const Vec3 p, vec3(loc, factor));
  return std::pair{p, d};
}

// Takes two hops: the argument names a vertex instance, whose argument 1 names the point that
// holds the coordinates.
Result<Vec3> Reader::vertex(const Arg& a, double factor) const {
  BASE_ASSIGN_OR_RETURN(const std::uint64_t v, reference(a));
  BASE_ASSIGN_OR_RETURN(const std::uint64_t p, ref_at(*this, v, 1));
  return vec3(p, factor);
}

Result<math::Frame> Reader::position(std::uint64_t surface, double factor) const {
  BASE_ASSIGN_OR_RETURN(const std::uint64_t p, ref_at(*this, surface, 1));
  return axis(p, factor);
}

Result<Curve> Reader::curve(std::uint64_t id, double factor) const { return curve_link(id, factor, 0); }

// Looks for the multi-part B-spline forms by part name first, and only then chooses by the name of
// the first part. The order matters, because the first part of a multi-part instance need not say
// what kind of curve it is.
Result<Curve> Reader::curve_link(std::uint64_t id, double factor, int links) const {
  // Bounds the recursion through wrapper curves, so two that refer to each other end in an error
  // instead of endless recursion.
  if (links > MAX_LINKS) return std::unexpected(chain_error(id));
  BASE_ASSIGN_OR_RETURN(const Entity* e, ent(id));
  if (e->parts.empty()) return std::unexpected(err("#{}: missing argument 0", id));

  // Complex B-spline with explicit knots.
  const Part* bs = e->find("B_SPLINE_CURVE");
  // Needs both parts. A single-part B_SPLINE_CURVE_WITH_KNOTS has its degree and points among its
  // own arguments and is handled further down with other indices.
  if (const Part* kn = e->find("B_SPLINE_CURVE_WITH_KNOTS"); bs && kn) {
    BASE_ASSIGN_OR_RETURN(const Arg* deg, detail::part_arg(id, *bs, 0));
    BASE_ASSIGN_OR_RETURN(const double p, num(*deg));
    BASE_ASSIGN_OR_RETURN(const Arg* pts, detail::part_arg(id, *bs, 1));
    BASE_ASSIGN_OR_RETURN(const auto refs, list(*pts));
    BASE_ASSIGN_OR_RETURN(const Arg* ms, detail::part_arg(id, *kn, 0));
    BASE_ASSIGN_OR_RETURN(const auto mults, list(*ms));
    BASE_ASSIGN_OR_RETURN(const Arg* ks, detail::part_arg(id, *kn, 1));
    BASE_ASSIGN_OR_RETURN(const auto knots, list(*ks));
    BASE_ASSIGN_OR_RETURN(const auto w, rational_weights(id, *e));
    return bspline(id, detail::count_of(p), refs, mults, knots, w, factor);
  }

  // Complex B-spline with implicit knots.
  for (const std::string_view form : {"QUASI_UNIFORM_CURVE", "UNIFORM_CURVE", "BEZIER_CURVE"}) {
    if (!e->find(form)) continue;
    const Part& src = bs ? *bs : e->parts[0];
    // In a separate B_SPLINE_CURVE part the degree is argument 0 and the points argument 1; in a
    // single-part instance both sit one place later.
    const std::size_t at = bs ? 0 : 1;
    BASE_ASSIGN_OR_RETURN(const Arg* deg, detail::part_arg(id, src, at));
    BASE_ASSIGN_OR_RETURN(const double pd, num(*deg));
    BASE_ASSIGN_OR_RETURN(const Arg* pts, detail::part_arg(id, src, at + 1));
    BASE_ASSIGN_OR_RETURN(const auto refs, list(*pts));
    BASE_ASSIGN_OR_RETURN(const auto w, rational_weights(id, *e));
    const std::size_t p = detail::count_of(pd);
    auto k = implicit_knots(form, refs.size(), p);
    if (!k) return std::unexpected(err("#{}: inconsistent {}", id, form));
    return nurbs_curve(id, p, refs, std::move(*k), w, factor);
  }

  const std::string& kw = e->parts[0].name;
  if (kw == "LINE") {
    BASE_ASSIGN_OR_RETURN(const std::uint64_t pt, ref_at(*this, id, 1));
    BASE_ASSIGN_OR_RETURN(const std::uint64_t vec, ref_at(*this, id, 2));
    BASE_ASSIGN_OR_RETURN(const Vec3 o, vec3(pt, factor));
    BASE_ASSIGN_OR_RETURN(const std::uint64_t d, ref_at(*this, vec, 1));
    // Only the direction of the line's vector is used. Its magnitude is not read, and dir returns
    // a unit vector.
    BASE_ASSIGN_OR_RETURN(const Vec3 u, dir(d));
    return Curve::Line{o, u};
  }
  if (kw == "CIRCLE") {
    BASE_ASSIGN_OR_RETURN(const std::uint64_t pl, ref_at(*this, id, 1));
    BASE_ASSIGN_OR_RETURN(const math::Frame f, axis(pl, factor));
    BASE_ASSIGN_OR_RETURN(const double r, scaled_arg(*this, id, 2, factor));
    return Curve::Circle{f, r};
  }
  if (kw == "ELLIPSE") {
    BASE_ASSIGN_OR_RETURN(const std::uint64_t pl, ref_at(*this, id, 1));
    BASE_ASSIGN_OR_RETURN(const math::Frame f, axis(pl, factor));
    BASE_ASSIGN_OR_RETURN(const double a, scaled_arg(*this, id, 2, factor));
    BASE_ASSIGN_OR_RETURN(const double b, scaled_arg(*this, id, 3, factor));
    return Curve::Ellipse{f, a, b};
  }
  if (kw == "POLYLINE") {
    BASE_ASSIGN_OR_RETURN(const Arg* l, arg(id, 1));
    BASE_ASSIGN_OR_RETURN(const auto refs, list(*l));
    BASE_ASSIGN_OR_RETURN(std::vector<Vec3> pts, detail::points(*this, refs, factor));
    // Two points become a straight line without ends, so (0, 0, 0) and (0, 0, 5) give the line
    // through the origin along z. Coinciding points have no direction and are refused.
    if (pts.size() == 2) {
      const auto d = detail::unit_of(pts[1] - pts[0]);
      if (!d) return std::unexpected(err("#{}: zero direction", id));
      return Curve::Line{pts[0], *d};
    }
    return polyline(id, std::move(pts));
  }
  if (kw == "SURFACE_CURVE" || kw == "SEAM_CURVE") {
    // Follows only the curve at argument 1; the wrapper's other arguments are not read.
    BASE_ASSIGN_OR_RETURN(const std::uint64_t c, ref_at(*this, id, 1));
    return curve_link(c, factor, links + 1);
  }
  if (kw == "B_SPLINE_CURVE_WITH_KNOTS") {
    BASE_ASSIGN_OR_RETURN(const Arg* deg, arg(id, 1));
    BASE_ASSIGN_OR_RETURN(const double p, num(*deg));
    BASE_ASSIGN_OR_RETURN(const Arg* pts, arg(id, 2));
    BASE_ASSIGN_OR_RETURN(const auto refs, list(*pts));
    BASE_ASSIGN_OR_RETURN(const Arg* ms, arg(id, 6));
    BASE_ASSIGN_OR_RETURN(const auto mults, list(*ms));
    BASE_ASSIGN_OR_RETURN(const Arg* ks, arg(id, 7));
    BASE_ASSIGN_OR_RETURN(const auto knots, list(*ks));
    // This form has no weights, so they are all taken as 1. Arguments 3 to 5 are skipped unread.
    return bspline(id, detail::count_of(p), refs, mults, knots, std::nullopt, factor);
  }
  // An arc of these needs its two end points, which conic_arc takes and this method does not have.
  if (kw == "PARABOLA" || kw == "HYPERBOLA")
    return std::unexpected(err("#{}: an unbounded conic is read with its edge", id));
  return std::unexpected(err("unsupported curve {} (#{})", kw, id));
}

Result<Curve> Reader::bspline(std::uint64_t id, std::size_t degree, std::span<const Arg> points,
                              std::span<const Arg> mults, std::span<const Arg> knots,
                              std::optional<std::span<const Arg>> weights, double factor) const {
  BASE_ASSIGN_OR_RETURN(Knots k, detail::expand_knots(mults, knots, degree, points.size()));
  return build(*this, id, degree, points, std::move(k), weights, factor);
}

// Entry for knots already written out in full. It fills in the sum and the expanded mark itself,
// so that build treats them like the result of expand_knots.
Result<Curve> Reader::nurbs_curve(std::uint64_t id, std::size_t degree, std::span<const Arg> points,
                                  std::vector<double> knots, std::optional<std::span<const Arg>> weights,
                                  double factor) const {
  Knots k;
  // Must come before the move on the next line, which takes the values out of knots.
  k.sum = knots.size();
  k.values = std::move(knots);
  k.expanded = true;
  return build(*this, id, degree, points, std::move(k), weights, factor);
}

}  // namespace cadkernel::io::step_read
