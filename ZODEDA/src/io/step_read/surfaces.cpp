// STEP face surfaces: elementary surfaces, B-spline surfaces, linear extrusions and revolutions, and the
// test whether a swept surface's kernel normal runs against the normal STEP gives it.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>

#include "base/try.hpp"
#include "cadkernel/geom/nurbs/curve.hpp"
#include "cadkernel/geom/nurbs/knot.hpp"
#include "cadkernel/geom/nurbs/surface.hpp"
#include "cadkernel/ops/sweep/revolve.hpp"
#include "cadkernel/tolerance.hpp"
#include "internal.hpp"

namespace cadkernel::io::step_read {

using geom::curve::Curve;
using geom::nurbs::curve::NurbsCurve;
using geom::nurbs::surface::NurbsSurface;
using geom::surface::Surface;
using math::Vec3;

namespace {

// Room left beyond the face at each end of an extruded free-form surface, as a share of its extent.
constexpr double EXTRUSION_MARGIN = 0.1;

using detail::ref_at;
using detail::scaled_arg;

// The unit direction of the VECTOR in argument 2 of an extrusion.
Result<Vec3> extrusion_dir(const Reader& r, std::uint64_t id) {
  // The VECTOR's own direction sits in its argument 1. Its magnitude is not read, so the file's
  // extrusion length has no influence on the surface.
  BASE_ASSIGN_OR_RETURN(const std::uint64_t vec, ref_at(r, id, 2));
  BASE_ASSIGN_OR_RETURN(const std::uint64_t d, ref_at(r, vec, 1));
  return r.dir(d);
}

// Picks the surface by curve kind: a line gives a plane, a circle a cylinder, a polyline or NURBS
// curve a NURBS surface. The first two are unbounded and ignore boundary; the NURBS surface is
// finite and takes its length from it. d must be a unit vector, since heights are measured as dot
// products with it.
Result<Surface> extrude(std::uint64_t id, const Curve& c, Vec3 d, std::span<const Vec3> boundary) {
  if (const auto* l = c.as<Curve::Line>()) {
    // A line parallel to d sweeps no area, and its cross product has no length to normalise. The
    // negated comparison also refuses a NaN length.
    const Vec3 n = l->d.cross(d);
    if (!(n.length() > tol::DIVISOR_FLOOR)) return std::unexpected(err("#{}: extrusion along its line", id));
    return Surface::Plane{math::Frame::new_(l->o, n.unit(), l->d)};
  }
  if (const auto* ci = c.as<Curve::Circle>()) {
    // The cross product's length is the sine of the angle between d and the circle's normal, so
    // parallel and opposite directions both pass. The cylinder's axis takes the direction of d,
    // not that of the circle's normal.
    if (d.cross(ci->f.z).length() < tol::LINEAR) return Surface::Cylinder{math::Frame::new_(ci->f.o, d, ci->f.x), ci->r};
    return std::unexpected(err("#{}: unsupported extruded curve", id));
  }
  if (c.as<Curve::Ellipse>()) return std::unexpected(err("#{}: unsupported extruded curve", id));
  std::shared_ptr<const NurbsCurve> nc;
  if (const auto* p = c.as<Curve::Poly>()) {
    const std::size_t n = p->c->pts.size();
    // Builds the degree 1 knots that put point i at parameter i, with both ends doubled. Three
    // points give 0, 0, 1, 2, 2, which is n + 2 knots.
    std::vector<double> knots{0.0};
    for (std::size_t i = 0; i < n; ++i) knots.push_back(static_cast<double>(i));
    knots.push_back(static_cast<double>(n) - 1.0);
    auto made = NurbsCurve::polynomial(1, std::move(knots), p->c->pts);
    if (!made) return std::unexpected(err("#{}: {}", id, made.error()));
    nc = std::make_shared<const NurbsCurve>(std::move(*made));
  } else {
    // The kinds tested above have all returned or taken the other branch, so the pointer is used
    // without a test. A further curve kind would need its own case before this one.
    nc = c.as<Curve::Nurbs>()->c;
  }
  if (boundary.empty()) return std::unexpected(err("#{}: an extruded NURBS surface is read with its face", id));
  constexpr double INF = std::numeric_limits<double>::infinity();
  // q and p become the lowest and highest boundary heights along d, u and s those of the curve's
  // control points. With positive weights the curve lies within its control points' range.
  double q = INF, p = -INF, u = INF, s = -INF;
  for (const Vec3& b : boundary) {
    q = std::min(q, b.dot(d));
    p = std::max(p, b.dot(d));
  }
  for (const Vec3& b : nc->ctrl) {
    u = std::min(u, b.dot(d));
    s = std::max(s, b.dot(d));
  }
  const double span = (p - q) + (s - u);
  // The floor keeps the margin above zero when boundary and curve are both flat across d, where
  // span is 0 and the surface would otherwise have no length.
  const double w = EXTRUSION_MARGIN * std::max(span, tol::LINEAR);
  // Lowers the curve until its highest control point is w below the boundary; sweeping span + 2w
  // then lifts its lowest one to w above it. With a boundary from 0 to 10 and a curve from 2 to 4,
  // span is 12, w is 1.2 and the shift is -5.2. The curve starts between -3.2 and -1.2 and, after
  // a sweep of 14.4, ends between 11.2 and 13.2.
  const Vec3 shift = d * (q - s - w);
  // Very large coordinates can overflow to infinity or NaN in the sums above, so the results are
  // tested before any geometry is built from them.
  if (!std::isfinite(span + 2.0 * w) || !math::finite(shift)) return std::unexpected(err("#{}: number out of range", id));
  const NurbsCurve moved = nc->map_points([&](Vec3 x) { return x + shift; });
  return Surface::Nurbs{std::make_shared<const NurbsSurface>(NurbsSurface::extrude(moved, d * (span + 2.0 * w)))};
}

Result<Surface> revolve(std::uint64_t id, const Curve& c, Vec3 o, Vec3 a) {
  if (const auto* l = c.as<Curve::Line>()) {
    // The triple product vanishes when line and axis share a plane, whether they meet or run
    // parallel. A skew line fails here and ends at the error below, as does one that
    // line_revolution gives no surface for.
    if (std::abs((l->o - o).dot(l->d.cross(a))) < tol::LINEAR) {
      if (auto s = ops::sweep::line_revolution(l->o, l->o + l->d, o, a)) return *s;
    }
  } else if (const auto* ci = c.as<Curve::Circle>()) {
    // Both tests together say that the circle's plane contains the axis: its normal is square to
    // the axis direction, and the axis point o lies in the plane.
    if (std::abs(ci->f.z.dot(a)) < tol::LINEAR && std::abs(ci->f.z.dot(o - ci->f.o)) < tol::LINEAR)
      return ops::sweep::circle_revolution(*ci, o, a, ci->r);
  }
  return std::unexpected(err("#{}: unsupported surface of revolution", id));
}

// The middle parameter of a swept curve, where the flip test looks.
double middle(const Curve& c) {
  if (c.as<Curve::Circle>() || c.as<Curve::Ellipse>()) return std::numbers::pi;
  if (const auto* p = c.as<Curve::Poly>()) return 0.5 * p->c->total();
  if (const auto* n = c.as<Curve::Nurbs>()) {
    const auto& k = n->c->knots;
    // The curve's range runs from knot[degree] to the knot with degree entries after it, not from
    // first to last knot. For degree 1 and knots 0, 1, 2, 3 that is 1 to 2, so the middle is 1.5.
    return 0.5 * (k[n->c->degree] + k[k.size() - 1 - n->c->degree]);
  }
  return 0.0;
}

Result<std::vector<double>> numbers(std::span<const Arg> xs) {
  std::vector<double> out;
  out.reserve(xs.size());
  for (const Arg& x : xs) {
    BASE_ASSIGN_OR_RETURN(const double v, num(x));
    out.push_back(v);
  }
  return out;
}

}  // namespace

// Gives the surface without the flip test. With an empty boundary only lines and circles can
// succeed, because extrude needs samples to size a NURBS surface.
Result<Surface> Reader::extrusion(std::uint64_t id, std::span<const Vec3> boundary, double factor) const {
  BASE_ASSIGN_OR_RETURN(const Vec3 d, extrusion_dir(*this, id));
  BASE_ASSIGN_OR_RETURN(const std::uint64_t cid, ref_at(*this, id, 1));
  BASE_ASSIGN_OR_RETURN(const Curve c, curve(cid, factor));
  return extrude(id, c, d, boundary);
}

// The same factor goes to the axis and the curve, so both are in one length unit before revolve
// compares their positions.
Result<Surface> Reader::revolution(std::uint64_t id, double factor) const {
  BASE_ASSIGN_OR_RETURN(const std::uint64_t ax, ref_at(*this, id, 2));
  BASE_ASSIGN_OR_RETURN(const auto oa, axis1(ax, factor));
  BASE_ASSIGN_OR_RETURN(const std::uint64_t cid, ref_at(*this, id, 1));
  BASE_ASSIGN_OR_RETURN(const Curve c, curve(cid, factor));
  return revolve(id, c, oa.first, oa.second);
}

// An empty optional means the entity is not a B-spline surface in a form read here, and surface()
// goes on to its keyword tests. An error means it is one but its data is unusable.
Result<std::optional<Surface>> Reader::bspline_surface(std::uint64_t id, double factor) const {
  BASE_ASSIGN_OR_RETURN(const Entity* e, ent(id));
  const Part* kn = e->find("B_SPLINE_SURFACE_WITH_KNOTS");
  if (!kn) return std::nullopt;
  std::span<const Arg> b, k;
  const Part* rational = nullptr;
  if (e->parts.size() > 1) {
    const Part* bs = e->find("B_SPLINE_SURFACE");
    if (!bs) return std::nullopt;
    // In a complex entity each part holds its own arguments with no leading name, so degrees and
    // grid start at index 0 of one part and multiplicities at index 0 of the other.
    b = bs->args;
    k = kn->args;
    rational = e->find("RATIONAL_B_SPLINE_SURFACE");
  } else {
    // The simple form holds everything in one list: the name, seven base arguments, then five for
    // the knots. The size test must come before the subspans, which may not start past the end of
    // the list.
    if (kn->args.size() < 13) return std::nullopt;
    b = std::span<const Arg>(kn->args).subspan(1);
    k = std::span<const Arg>(kn->args).subspan(8);
  }
  const auto at = [&](std::span<const Arg> args, std::size_t i) -> Result<const Arg*> {
    if (i >= args.size()) return std::unexpected(err("#{}: missing argument {}", id, i));
    return &args[i];
  };
  BASE_ASSIGN_OR_RETURN(const Arg* du_arg, at(b, 0));
  BASE_ASSIGN_OR_RETURN(const double du_v, num(*du_arg));
  BASE_ASSIGN_OR_RETURN(const Arg* dv_arg, at(b, 1));
  BASE_ASSIGN_OR_RETURN(const double dv_v, num(*dv_arg));
  const std::size_t du = detail::count_of(du_v), dv = detail::count_of(dv_v);
  BASE_ASSIGN_OR_RETURN(const Arg* grid_arg, at(b, 2));
  BASE_ASSIGN_OR_RETURN(const auto rows, list(*grid_arg));
  geom::nurbs::surface::Net net;
  net.reserve(rows.size());
  for (const Arg& row : rows) {
    BASE_ASSIGN_OR_RETURN(const auto refs, list(row));
    BASE_ASSIGN_OR_RETURN(auto pts, detail::points(*this, refs, factor));
    net.push_back(std::move(pts));
  }
  // Rows run along u and the points within a row along v. nv is taken from the first row alone, so
  // uneven rows have to be caught later.
  const std::size_t nu = net.size(), nv = net.empty() ? 0 : net[0].size();
  std::array<const Arg*, 4> ka{};
  for (std::size_t i = 0; i < 4; ++i) {
    BASE_ASSIGN_OR_RETURN(ka[i], at(k, i));
  }
  BASE_ASSIGN_OR_RETURN(const auto mu, list(*ka[0]));
  BASE_ASSIGN_OR_RETURN(const auto mv, list(*ka[1]));
  BASE_ASSIGN_OR_RETURN(const auto kuv, list(*ka[2]));
  BASE_ASSIGN_OR_RETURN(const auto kvv, list(*ka[3]));
  // Turns distinct knots and multiplicities into a full list: values 0, 1 with multiplicities 3, 3
  // become 0, 0, 0, 1, 1, 1. A failed expansion shows in the expanded flag instead of an error, so
  // that problems with the net can be reported first.
  BASE_ASSIGN_OR_RETURN(detail::Knots ku, detail::expand_knots(mu, kuv, du, nu));
  BASE_ASSIGN_OR_RETURN(detail::Knots kv, detail::expand_knots(mv, kvv, dv, nv));

  geom::nurbs::surface::WeightNet weights;
  if (rational) {
    if (rational->args.empty()) return std::unexpected(err("#{}: missing argument 0", id));
    BASE_ASSIGN_OR_RETURN(const auto wrows, list(rational->args[0]));
    for (const Arg& row : wrows) {
      BASE_ASSIGN_OR_RETURN(const auto xs, list(row));
      BASE_ASSIGN_OR_RETURN(auto ws, numbers(xs));
      weights.push_back(std::move(ws));
    }
  } else {
    // A surface without a rational part gets weight 1 for each point, so one constructor call
    // serves both forms.
    for (const auto& row : net) weights.emplace_back(row.size(), 1.0);
  }

  if (!ku.expanded || !kv.expanded) {
    // The multiplicities were not expanded: say what the constructor would, in its order.
    const bool rectangular = weights.size() == nu && std::all_of(net.begin(), net.end(), [&](const auto& row) {
                               return row.size() == nv;
                             }) && std::all_of(weights.begin(), weights.end(), [&](const auto& row) {
                               return row.size() == nv;
                             });
    std::string problem;
    if (!rectangular) {
      // Called only for its message. Taking error() relies on new_ refusing a net or weights that
      // are not nu by nv, before the empty knot lists matter.
      problem = NurbsSurface::new_(du, dv, {}, {}, std::move(net), std::move(weights)).error();
    } else if (!ku.expanded) {
      problem = "u: " + detail::knot_count_problem(du, nu, ku.sum);
    } else if (auto ok = geom::nurbs::knot::validate(ku.values, du, nu); !ok) {
      // Here u was expanded and v was not. A fault in the u values still outranks the v count, so
      // u is validated before v is mentioned.
      problem = "u: " + ok.error();
    } else {
      problem = "v: " + detail::knot_count_problem(dv, nv, kv.sum);
    }
    return std::unexpected(err("B-spline surface: {}", problem));
  }
  auto s = NurbsSurface::new_(du, dv, std::move(ku.values), std::move(kv.values), std::move(net), std::move(weights));
  if (!s) return std::unexpected(err("B-spline surface: {}", s.error()));
  return Surface{Surface::Nurbs{std::make_shared<const NurbsSurface>(std::move(*s))}};
}

// The flag in the result is true when the surface's gradient runs against the STEP normal. It can
// be true only for swept surfaces; the other kinds return false.
Result<std::pair<Surface, bool>> Reader::surface(std::uint64_t id, Units units, const BoundaryFn& boundary) const {
  BASE_ASSIGN_OR_RETURN(const Entity* e, ent(id));
  if (e->parts.empty()) return std::unexpected(err("#{}: missing argument 0", id));
  const std::string& kw = e->parts[0].name;
  const double lf = units.length;

  const auto swept = [&](bool extruded) -> Result<std::pair<Surface, bool>> {
    // The swept curve is read once for the surface and its flip test.
    Vec3 d, o, a;
    if (extruded) {
      BASE_ASSIGN_OR_RETURN(d, extrusion_dir(*this, id));
    } else {
      BASE_ASSIGN_OR_RETURN(const std::uint64_t ax, ref_at(*this, id, 2));
      BASE_ASSIGN_OR_RETURN(const auto oa, axis1(ax, lf));
      o = oa.first;
      a = oa.second;
    }
    BASE_ASSIGN_OR_RETURN(const std::uint64_t cid, ref_at(*this, id, 1));
    BASE_ASSIGN_OR_RETURN(const Curve c, curve(cid, lf));
    std::vector<Vec3> samples;
    // Boundary samples are requested only for the curves that extrude turns into a NURBS surface.
    // If no boundary function was given, samples stays empty and extrude reports the error.
    if (extruded && boundary && !c.as<Curve::Line>() && !c.as<Curve::Circle>() && !c.as<Curve::Ellipse>())
      samples = boundary();
    BASE_ASSIGN_OR_RETURN(Surface s, extruded ? extrude(id, c, d, samples) : revolve(id, c, o, a));
    const double tm = middle(c);
    const Vec3 p = c.eval(tm), dc = c.deriv(tm);
    // This is the STEP normal, the cross product of the two parameter derivatives: curve then
    // direction for an extrusion, rotation then curve for a revolution. A counter-clockwise unit
    // circle about z, extruded along -z, has at pi the point (-1, 0, 0), the derivative (0, -1, 0)
    // and n = (1, 0, 0), which points inward. An outward gradient there gives a flip.
    const Vec3 n = extruded ? dc.cross(d) : a.cross(p - o).cross(dc);
    const auto g = s.grad(p);
    // Without a gradient at p, or with n equal to zero, there is nothing to compare and the
    // surface counts as not flipped.
    const bool flip = g && n.dot(*g) < 0.0;
    return std::pair{std::move(s), flip};
  };

  if (kw == "SURFACE_OF_LINEAR_EXTRUSION") return swept(true);
  // Tried by looking for the knots part, not by kw: a complex entity's first part can have another
  // name, such as BOUNDED_SURFACE.
  BASE_ASSIGN_OR_RETURN(auto bs, bspline_surface(id, lf));
  if (bs) return std::pair{std::move(*bs), false};

  if (kw == "SURFACE_OF_REVOLUTION") return swept(false);
  // Kept as a call so that the placement is read only once a keyword matches; an unknown surface
  // then reports its keyword, not a placement error.
  const auto placed = [&]() { return position(id, lf); };
  if (kw == "PLANE") {
    BASE_ASSIGN_OR_RETURN(const math::Frame f, placed());
    return std::pair{Surface{Surface::Plane{f}}, false};
  }
  if (kw == "CYLINDRICAL_SURFACE") {
    BASE_ASSIGN_OR_RETURN(const math::Frame f, placed());
    BASE_ASSIGN_OR_RETURN(const double r, scaled_arg(*this, id, 2, lf));
    return std::pair{Surface{Surface::Cylinder{f, r}}, false};
  }
  if (kw == "CONICAL_SURFACE") {
    BASE_ASSIGN_OR_RETURN(const math::Frame f, placed());
    BASE_ASSIGN_OR_RETURN(const double r, scaled_arg(*this, id, 2, lf));
    // The half angle takes the angle factor, not the length factor: 30 in a file using degrees
    // becomes about 0.5236 radians.
    BASE_ASSIGN_OR_RETURN(const double angle, scaled_arg(*this, id, 3, units.angle));
    return std::pair{Surface{Surface::Cone{f, r, angle}}, false};
  }
  if (kw == "SPHERICAL_SURFACE") {
    BASE_ASSIGN_OR_RETURN(const math::Frame f, placed());
    BASE_ASSIGN_OR_RETURN(const double r, scaled_arg(*this, id, 2, lf));
    return std::pair{Surface{Surface::Sphere{f, r}}, false};
  }
  if (kw == "TOROIDAL_SURFACE") {
    BASE_ASSIGN_OR_RETURN(const math::Frame f, placed());
    BASE_ASSIGN_OR_RETURN(const double major, scaled_arg(*this, id, 2, lf));
    BASE_ASSIGN_OR_RETURN(const double minor, scaled_arg(*this, id, 3, lf));
    return std::pair{Surface{Surface::Torus{f, major, minor}}, false};
  }
  return std::unexpected(err("unsupported surface {} (#{})", kw, id));
}

}  // namespace cadkernel::io::step_read
