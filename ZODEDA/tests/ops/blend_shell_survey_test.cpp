// A survey of everyday fillets and shells: random bodies over designers' sizes, each result checked against a
// closed form derived here (Steiner, Pappus, prismatoids, the rolling ball) or, where there is none, against a
// Monte Carlo inside test of the rolling ball, with validity and face counts. Every case ends right, wrong (a
// success that is not what was asked) or refused (with the kernel's sentence); the tallies per family and the
// first case of each distinct fault are printed. The seeded light run is part of the suite; the heavy sweep
// (DISABLED_) is run by hand in a release build: OMBRIC_SURVEY_CASES cases per family (200 by default), only the
// families whose names contain OMBRIC_SURVEY_FAMILY when set, the seeds counted from OMBRIC_SURVEY_SEED when set,
// and every case that is not right printed when OMBRIC_SURVEY_EVERY is set.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "cadkernel/geom/intersect.hpp"
#include "cadkernel/geom/nurbs/curve.hpp"
#include "cadkernel/geom/surface.hpp"
#include "cadkernel/io/step.hpp"
#include "cadkernel/io/step_structure.hpp"
#include "cadkernel/math.hpp"
#include "cadkernel/ops/blend.hpp"
#include "cadkernel/ops/blend/crease.hpp"
#include "cadkernel/ops/blend/end_rest.hpp"
#include "cadkernel/ops/blend/gap_foot.hpp"
#include "cadkernel/ops/blend/leaning_crease.hpp"
#include "cadkernel/ops/blend/over_edge.hpp"
#include "cadkernel/ops/blend/rest_pivot.hpp"
#include "cadkernel/ops/blend/roll_over.hpp"
#include "cadkernel/ops/boolean.hpp"
#include "cadkernel/ops/edit.hpp"
#include "cadkernel/ops/freeform.hpp"
#include "cadkernel/ops/offset.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/ops/sweep.hpp"
#include "cadkernel/ops/transform.hpp"
#include "cadkernel/profile.hpp"
#include "cadkernel/query.hpp"
#include "cadkernel/tess.hpp"
#include "cadkernel/tolerance.hpp"
#include "cadkernel/topo.hpp"
#include "cadkernel/topo/validate.hpp"
#include "../../src/ops/blend/corner_quarters.hpp"

#include "blend_fixture.hpp"
#include "support/checks.hpp"
#include "support/profiles.hpp"
#include "support/random.hpp"
#include "support/spline_path.hpp"
#include "support/stored_bodies.hpp"
#include "support/top_rest.hpp"

namespace {

namespace survey {

using cadkernel::math::Frame;
using cadkernel::math::PI;
using cadkernel::math::Transform;
using cadkernel::math::Vec2;
using cadkernel::math::Vec3;
using cadkernel::profile::Profile;
using cadkernel::profile::Seg2;
using cadkernel::support::random_uniform;
using cadkernel::topo::Solid;
namespace blend = cadkernel::ops::blend;
namespace prim = cadkernel::ops::primitives;
using Loc = cadkernel::topo::facepoly::Loc;
using Rng = std::mt19937_64;
using blend_fixture::rounded_box;  // Steiner: core, slabs, quarter cylinders, eighth spheres
using blend_fixture::spandrel;     // between a right angle and its arc of radius r

// ---- closed forms ----

// Area between a corner of interior angle a and the arc of radius r tangent to both its sides.
double corner_spandrel(double a, double r) { return r * r / std::tan(a / 2) - r * r * (PI - a) / 2; }
// Distance of the right-angle spandrel's centroid from either side: ∫x dA over [0, r]² less the quarter disc
// about (r, r), divided by its area: r(10 − 3π)/(12 − 3π).
double spandrel_offset(double r) { return r * (10 - 3 * PI) / (12 - 3 * PI); }


// Cylinder R × h with one rim rounded by r (Pappus on the spandrel about the axis).
double rimmed_cylinder(double R, double h, double r) {
  return PI * R * R * h - 2 * PI * (R - spandrel_offset(r)) * spandrel(r);
}

// ∫ f over [z1, z2] for a quadratic f (Simpson's rule is exact).
double quadratic_integral(const std::function<double(double)>& f, double z1, double z2) {
  return (z2 - z1) / 6 * (f(z1) + 4 * f((z1 + z2) / 2) + f(z2));
}

// ---- outcomes ----

enum class Outcome { Right, Wrong, Refused };

struct Verdict {
  Outcome outcome = Outcome::Right;
  std::string reason;  // the kernel's sentence, or what is wrong
};

Verdict right() { return {}; }
Verdict wrong(std::string why) { return {Outcome::Wrong, std::move(why)}; }
Verdict refused(std::string step, const cadkernel::Error& e) { return {Outcome::Refused, step + ": " + e.display()}; }

// A valid closed body of one shell whose mesh closes, else what is wrong.
std::optional<std::string> invalid(const Solid& s) {
  if (s.kind() != cadkernel::topo::BodyKind::Solid) return "not a closed solid";
  const auto problems = cadkernel::topo::validate::check(s, false);
  if (!problems.empty()) return "invalid: " + problems.front();
  if (s.shells().size() != 1) return fmt::format("{} shells", s.shells().size());
  if (!cadkernel::support::watertight(cadkernel::tess::tessellate(s, {0.02, 0.4}))) return "mesh does not close";
  return std::nullopt;
}

double volume(const Solid& s) { return cadkernel::support::volume(s); }

// Volume to 1e-9 of `scale` (the part of the body the operation made, at least a hundredth of the body, whose
// integral has an error of its own), validity, and the face count when known.
Verdict judge(const Solid& s, double got_volume, double want_volume, double part, std::optional<std::size_t> faces) {
  if (const auto bad = invalid(s)) return wrong(*bad);
  const double scale = std::max(part, 0.01 * std::abs(volume(s)));
  if (!(std::abs(got_volume - want_volume) <= 1e-9 * std::max(scale, 1.0)))
    return wrong(fmt::format("volume off by {:.3e} of {:.6g}", (got_volume - want_volume) / std::max(scale, 1.0), scale));
  if (faces && s.faces.size() != *faces) return wrong(fmt::format("{} faces, not {}", s.faces.size(), *faces));
  return right();
}

// Edges whose two ends satisfy `keep`.
std::vector<std::size_t> edges_where(const Solid& s, const std::function<bool(Vec3, Vec3)>& keep) {
  std::vector<std::size_t> out;
  for (std::size_t e = 0; e < s.edges.size(); ++e) {
    const auto& edge = s.edges[e];
    if (keep(s.vertex(edge.v0), edge.curve.eval((edge.t0 + edge.t1) / 2))) out.push_back(e);
  }
  return out;
}

std::vector<std::size_t> every_edge(const Solid& s) {
  return edges_where(s, [](Vec3, Vec3) { return true; });
}

std::optional<std::size_t> face_at(const Solid& s, Vec3 p) { return cadkernel::query::SolidIndex::new_(s).face_at(p); }

// The faces containing the points, or none when one of them lies on no face.
std::optional<std::vector<std::size_t>> faces_at(const Solid& s, const std::vector<Vec3>& points) {
  std::vector<std::size_t> out;
  const auto index = cadkernel::query::SolidIndex::new_(s);
  for (const Vec3 p : points) {
    const auto f = index.face_at(p);
    if (!f) return std::nullopt;
    out.push_back(*f);
  }
  return out;
}

std::string g(double v) { return fmt::format("{:.17g}", v); }

// ---- the families ----

struct Case {
  std::string text;  // the reproduction, exact numbers
  Verdict verdict;
};

// 1. Box a × b × c, all 12 edges rounded by r, shelled by t open at the top (and the bottom).
Case rounded_box_shell(Rng& rng) {
  const double a = random_uniform(rng, 20, 60), b = random_uniform(rng, 15, 50), c = random_uniform(rng, 11, 40);
  const double r = random_uniform(rng, 0.5, 5), t = random_uniform(rng, 0.5, 3);
  const double pick = random_uniform(rng, 0, 1);
  const int open_kind = pick < 0.5 ? 0 : pick < 0.75 ? 1 : 2;  // top, top and bottom, top and front
  const char* names[] = {"top", "top+bottom", "top+front"};
  Case out{fmt::format("box {}x{}x{} fillet all r{} shell t{} open {}", g(a), g(b), g(c), g(r), g(t), names[open_kind]), {}};
  const Solid box = *prim::make_box({0, 0, 0}, {a, b, c});
  const auto body = blend::fillet(box, every_edge(box), r);
  if (!body) return out.verdict = refused("fillet", body.error()), out;
  std::vector<Vec3> open{{a / 2, b / 2, c}};
  if (open_kind == 1) open.push_back({a / 2, b / 2, 0});
  if (open_kind == 2) open.push_back({a / 2, 0, c / 2});
  const auto faces = faces_at(*body, open);
  if (!faces) return out.verdict = wrong("fillet: no face at the middle of the top"), out;
  const auto shelled = cadkernel::ops::offset::shell(*body, *faces, t);
  if (!shelled) return out.verdict = refused("shell", shelled.error()), out;
  // The cavity: the box moved in by t rounded by r − t (sharp when r ≤ t), and each opening its inner face
  // (max(r, t) in from the box's sides) swept out through the wall.
  const double inset = std::max(r, t);
  const double cavity = rounded_box(a - 2 * t, b - 2 * t, c - 2 * t, std::max(r - t, 0.0)) +
                        (open_kind == 1 ? 2 : 1) * (a - 2 * inset) * (b - 2 * inset) * t +
                        (open_kind == 2 ? (a - 2 * inset) * (c - 2 * inset) * t : 0.0) +
                        // Two neighbouring openings: a fillet no thicker than the wall has no inner face, so the
                        // corner between them opens as on a sharp box (the t × t bar less the fillet's spandrel);
                        // a thicker one keeps its curved strip of wall.
                        (open_kind == 2 && r <= t ? (a - 2 * t) * (t * t - spandrel(r)) : 0.0);
  out.verdict = judge(*shelled, volume(*body) - volume(*shelled), cavity, cavity, std::nullopt);
  return out;
}

// 1. Cylinder R × h, top rim rounded by r, shelled by t open at the top, the bottom or both.
Case rimmed_cylinder_shell(Rng& rng) {
  const double R = random_uniform(rng, 6, 30), h = random_uniform(rng, 8, 40);
  const double r = random_uniform(rng, 0.5, 5), t = random_uniform(rng, 0.5, 3);
  const int open_kind = static_cast<int>(random_uniform(rng, 0, 3));  // 0 top, 1 bottom, 2 both
  const char* names[] = {"top", "bottom", "top+bottom"};
  Case out{fmt::format("cylinder R{} h{} top rim r{} shell t{} open {}", g(R), g(h), g(r), g(t), names[open_kind]), {}};
  const Solid cyl = *prim::make_cylinder(Frame{}, R, h);
  const auto rim = edges_where(cyl, [&](Vec3 v, Vec3 m) { return std::abs(v.z - h) < 1e-9 && std::abs(m.z - h) < 1e-9; });
  const auto body = blend::fillet(cyl, rim, r);
  if (!body) return out.verdict = refused("fillet", body.error()), out;
  std::vector<Vec3> open;
  if (open_kind != 1) open.push_back({0, 0, h});
  if (open_kind != 0) open.push_back({0, 0, 0});
  const auto faces = faces_at(*body, open);
  if (!faces) return out.verdict = wrong("fillet: no face on the axis at an end"), out;
  const auto shelled = cadkernel::ops::offset::shell(*body, *faces, t);
  if (!shelled) return out.verdict = refused("shell", shelled.error()), out;
  double cavity = rimmed_cylinder(R - t, h - 2 * t, std::max(r - t, 0.0));
  if (open_kind != 1) cavity += PI * std::pow(R - std::max(r, t), 2) * t;
  if (open_kind != 0) cavity += PI * std::pow(R - t, 2) * t;
  out.verdict = judge(*shelled, volume(*body) - volume(*shelled), cavity, cavity, std::nullopt);
  return out;
}

// 1. Regular n-gon prism, its upright edges rounded by r, shelled by t open at the top.
Case rounded_prism_shell(Rng& rng) {
  const int n = 3 + static_cast<int>(random_uniform(rng, 0, 6));
  const double rho = random_uniform(rng, 8, 25), h = random_uniform(rng, 5, 30), turn = random_uniform(rng, 0, PI);
  const double alpha = PI * (n - 2) / n, side = 2 * rho * std::sin(PI / n);
  const double r = random_uniform(rng, 0.5, std::min(5.0, 0.45 * side * std::tan(alpha / 2)));
  const double t = random_uniform(rng, 0.5, 3);
  Case out{fmt::format("{}-gon prism circumradius {} turned {} h{} upright edges r{} shell t{} open top", n, g(rho),
                       g(turn), g(h), g(r), g(t)),
           {}};
  std::vector<Seg2> outline;
  for (int k = 0; k < n; ++k) {
    const double u0 = turn + 2 * PI * k / n, u1 = turn + 2 * PI * (k + 1) / n;
    outline.push_back(Seg2::line({rho * std::cos(u0), rho * std::sin(u0)}, {rho * std::cos(u1), rho * std::sin(u1)}));
  }
  const auto prism = cadkernel::ops::sweep::extrude(*Profile::new_(Frame{}, outline, {}), h);
  if (!prism) return out.verdict = refused("extrude", prism.error()), out;
  const auto upright = edges_where(*prism, [&](Vec3 v, Vec3 m) { return std::abs(m.z - h / 2) < 1e-9; });
  const auto body = blend::fillet(*prism, upright, r);
  if (!body) return out.verdict = refused("fillet", body.error()), out;
  const double outer_area = n * rho * rho * std::sin(2 * PI / n) / 2 - n * corner_spandrel(alpha, r);
  const double in_radius = rho * std::cos(PI / n) - t;
  const double inner_area = n * in_radius * in_radius * std::tan(PI / n) - (r > t ? n * corner_spandrel(alpha, r - t) : 0.0);
  const Verdict filleted = judge(*body, volume(*body), outer_area * h, outer_area * h, static_cast<std::size_t>(2 * n + 2));
  if (filleted.outcome != Outcome::Right) return out.verdict = wrong("fillet: " + filleted.reason), out;
  const auto top = face_at(*body, {0, 0, h});
  if (!top) return out.verdict = wrong("fillet: no top face"), out;
  const auto shelled = cadkernel::ops::offset::shell(*body, std::vector<std::size_t>{*top}, t);
  if (!shelled) return out.verdict = refused("shell", shelled.error()), out;
  const double cavity = inner_area * (h - t);
  // Outside n sides, n fillets and the bottom; inside the same, less the fillets when they are thinner than the
  // wall; and the rim round the opening.
  const auto faces = static_cast<std::size_t>(2 * n + 1 + (r > t ? 2 * n + 1 : n + 1) + 1);
  out.verdict = judge(*shelled, volume(*body) - volume(*shelled), cavity, cavity, faces);
  return out;
}

// The planar face at height z.
std::optional<std::size_t> cap_at(const Solid& s, double z) {
  for (std::size_t f = 0; f < s.faces.size(); ++f)
    if (const auto* p = s.faces[f].surface.as<cadkernel::geom::surface::Surface::Plane>();
        p && std::abs(p->f.o.z - z) < 1e-9 && std::abs(std::abs(p->f.z.z) - 1) < 1e-12)
      return f;
  return std::nullopt;
}

// 2. Loft of two squares (half sides a0 at z = 0, a1 at z = h) or two circles, shelled by t open at the top or
// the bottom: the side planes (cone) move in by t across their slope, t/cos of it across z.
Case loft_shell(Rng& rng) {
  const bool circles = random_uniform(rng, 0, 1) < 0.5, top = random_uniform(rng, 0, 1) < 0.6;
  const double a0 = random_uniform(rng, 4, 15), a1 = random_uniform(rng, 3, 15), h = random_uniform(rng, 5, 30);
  const double k = (a1 - a0) / h, wall = std::sqrt(1 + k * k);
  const double t = random_uniform(rng, 0.3, std::min(3.0, (std::min(a0, a1) - 1) / wall));
  Case out{fmt::format("loft of {} {} at z0 to {} at z{} shell t{} open {}", circles ? "circles r" : "squares half side",
                       g(a0), g(a1), g(h), g(t), top ? "top" : "bottom"),
           {}};
  const auto section = [&](double half, double z) {
    if (circles) return *Profile::new_(Frame{{0, 0, z}}, {Seg2::arc({0, 0}, half, 0, PI), Seg2::arc({0, 0}, half, PI, PI)}, {});
    return *Profile::new_(Frame{{0, 0, z}}, cadkernel::support::centred_square(half), {});
  };
  const auto body = cadkernel::ops::freeform::loft(std::vector<Profile>{section(a0, 0), section(a1, h)});
  if (!body) return out.verdict = refused("loft", body.error()), out;
  const double area = circles ? PI : 4.0;
  const auto cap = cap_at(*body, top ? h : 0);
  if (!cap) return out.verdict = wrong("loft: no planar cap"), out;
  const auto shelled = cadkernel::ops::offset::shell(*body, std::vector<std::size_t>{*cap}, t);
  if (!shelled) return out.verdict = refused("shell", shelled.error()), out;
  const auto inner = [&](double z) { return area * std::pow(a0 + k * z - t * wall, 2); };
  const double cavity = top ? quadratic_integral(inner, t, h) : quadratic_integral(inner, 0, h - t);
  const double outer = quadratic_integral([&](double z) { return area * std::pow(a0 + k * z, 2); }, 0, h);
  out.verdict = judge(*shelled, volume(*shelled), outer - cavity, outer - cavity, std::nullopt);
  return out;
}

// 3. A square of half side s swept along a planar spline through five points (its sides NURBS sweeps), some of
// its swept edges rounded by r. By Pappus along the path, each corner takes away its spandrel times the length
// of the curve its centroid follows: L + y·Δθ for a centroid y to the right of a path turning left by Δθ.
std::vector<std::size_t> planar_faces(const Solid& s) {
  std::vector<std::size_t> out;
  for (std::size_t f = 0; f < s.faces.size(); ++f)
    if (s.faces[f].surface.as<cadkernel::geom::surface::Surface::Plane>()) out.push_back(f);
  return out;
}

// A planar cubic through (0, 0), then four points 10 apart along x at random y within ±3; its length by 5-point
// Gauss–Legendre on 2000 pieces, its turn from the end tangents, and its smallest radius of curvature.
struct SplinePath : cadkernel::support::SplinePath {
  using cadkernel::support::SplinePath::SplinePath;
  explicit SplinePath(Rng& rng) : cadkernel::support::SplinePath(draw(rng)) {}
  static std::vector<Vec3> draw(Rng& rng) {
    std::vector<Vec3> out;
    for (int i = 0; i < 5; ++i) out.push_back({10.0 * i, i == 0 ? 0.0 : random_uniform(rng, -3, 3), 0});
    return out;
  }
  std::string text() const {
    std::string out = "the cubic through";
    for (const Vec3 p : points) out += fmt::format(" ({}, {})", g(p.x), g(p.y));
    return out;
  }
};

// 2. A circle or a square swept along a planar cubic, shelled by t open at both ends: the ring's centroid runs
// along the path.
Case spline_sweep_shell(Rng& rng) {
  const SplinePath p(rng);
  const bool circle = random_uniform(rng, 0, 1) < 0.5;
  const double s = random_uniform(rng, 1.5, std::clamp(p.bend / 3, 1.6, 3.0)), t = random_uniform(rng, 0.3, s - 0.5);
  Case out{fmt::format("{} {} swept along {}, shell t{} open both ends", circle ? "circle r" : "square half side", g(s), p.text(), g(t)), {}};
  if (!p.path) return out.verdict = wrong("no cubic through the points"), out;
  const auto body = p.sweep(circle ? cadkernel::support::full_circle(s) : cadkernel::support::centred_square(s));
  if (!body) return out.verdict = refused("sweep", body.error()), out;
  // The walls can be no nearer Pappus than the sweep they are cut from.
  const double swept = (circle ? PI : 4.0) * s * s * p.length;
  if (!(std::abs(volume(*body) - swept) <= 1e-9 * swept))
    return out.verdict = wrong(fmt::format("sweep: volume off by {:.3e}", (volume(*body) - swept) / swept)), out;
  std::vector<std::size_t> open;
  for (const std::size_t f : planar_faces(*body))
    if (std::abs(body->faces[f].surface.as<cadkernel::geom::surface::Surface::Plane>()->f.z.z) < 1e-9) open.push_back(f);
  if (open.size() != 2) return out.verdict = wrong(fmt::format("sweep: {} upright planar faces", open.size())), out;
  const auto shelled = cadkernel::ops::offset::shell(*body, open, t);
  if (!shelled) return out.verdict = refused("shell", shelled.error()), out;
  const double want = (circle ? PI : 4.0) * (s * s - (s - t) * (s - t)) * p.length;
  out.verdict = judge(*shelled, volume(*shelled), want, want, 2 * body->faces.size() - open.size());
  return out;
}

// The corners in the mask (bit k: right when k & 1, up when k & 2) rounded by r.
Case swept_square_fillet(const SplinePath& p, double s, double r, int mask) {
  Case out{fmt::format("square half side {} swept along {}, fillet swept edges mask {} r{}", g(s), p.text(), mask, g(r)), {}};
  if (!p.path) return out.verdict = wrong("no cubic through the points"), out;
  const auto body = p.sweep(cadkernel::support::centred_square(s));
  if (!body) return out.verdict = refused("sweep", body.error()), out;
  const auto& path = p.path;
  const double length = p.length, turn = p.turn;
  const double swept = 4 * s * s * length;  // the square's centroid runs along the path
  if (!(std::abs(volume(*body) - swept) <= 1e-9 * swept))
    return out.verdict = wrong(fmt::format("sweep: volume off by {:.3e}", (volume(*body) - swept) / swept)), out;
  // The profile's y axis is the path's right: the corner (y, x) = (±s, ±s) in its frame.
  std::vector<std::size_t> edges;
  double removed = 0;
  const double mid = (path->t0() + path->t1()) / 2;
  const Vec3 at = path->point(mid), along = path->derivs(1, mid)[1];
  const Vec3 right = Vec3{along.y, -along.x, 0} / std::hypot(along.x, along.y);
  for (int k = 0; k < 4; ++k) {
    if (!(mask & (1 << k))) continue;
    const double dy = (k & 1) ? s : -s, dz = (k & 2) ? s : -s;
    const auto e = body->edge_at(at + right * dy + Vec3{0, 0, dz});
    if (!e) return out.verdict = wrong("sweep: no swept edge at a corner"), out;
    edges.push_back(*e);
    removed += spandrel(r) * (length + (dy - (dy > 0 ? 1 : -1) * spandrel_offset(r)) * turn);
  }
  const auto filleted = blend::fillet(*body, edges, r);
  if (!filleted) return out.verdict = refused("fillet", filleted.error()), out;
  // The removed volume is a difference of integrals over the sweep's faces, which keep to the exact sweep only as
  // closely as the body's volume shows (its edges stand up to 1e-8 off where the path bends most): that error is
  // allowed on top of 1e-9 of the removed volume.
  const double own = std::abs(volume(*body) - swept) * 1e9;
  out.verdict = judge(*filleted, volume(*body) - volume(*filleted), removed, removed + own, body->faces.size() + edges.size());
  return out;
}

Case spline_swept_fillet(Rng& rng) {
  const SplinePath p(rng);
  const double s = random_uniform(rng, 1.5, std::clamp(p.bend / 3, 1.6, 3.0)), r = random_uniform(rng, 0.3, 0.9 * s);
  int mask = 0;
  while (mask == 0) mask = static_cast<int>(random_uniform(rng, 0, 16));
  return swept_square_fillet(p, s, r, mask);
}

// 3. The loft of squares (half sides a0 at z = 0, a1 at z = h), its four leaning edges rounded by r: each takes
// away the spandrel of its corner's angle θ across the edge, a prism leaning by √(1 + 2k²) over the height. The
// contacts, r/tan(θ/2) from an edge square to it, cross the narrow end's edges 1/sin φ times that from the
// corners (φ between a leaning edge and an end's edge, sin φ = √((1 + k²)/(1 + 2k²))): kept within 0.8 of the
// half side there, the four blends stay apart.
Case loft_edge_fillet(Rng& rng) {
  const double a0 = random_uniform(rng, 4, 15), a1 = random_uniform(rng, 3, 15), h = random_uniform(rng, 5, 30);
  const double k = (a1 - a0) / h, theta = PI - std::acos(k * k / (1 + k * k));
  const double sine = std::sqrt((1 + k * k) / (1 + 2 * k * k));
  const double r = random_uniform(rng, 0.3, 0.8 * std::min(a0, a1) * sine * std::tan(theta / 2));
  Case out{fmt::format("loft of squares half side {} at z0 to {} at z{}, fillet the 4 leaning edges r{}", g(a0), g(a1), g(h), g(r)), {}};
  const auto section = [&](double half, double z) {
    return *Profile::new_(Frame{{0, 0, z}}, cadkernel::support::centred_square(half), {});
  };
  const auto body = cadkernel::ops::freeform::loft(std::vector<Profile>{section(a0, 0), section(a1, h)});
  if (!body) return out.verdict = refused("loft", body.error()), out;
  std::vector<std::size_t> edges;
  const double m = (a0 + a1) / 2;
  for (const Vec2 q : {Vec2{m, m}, Vec2{-m, m}, Vec2{-m, -m}, Vec2{m, -m}}) {
    const auto e = body->edge_at({q.x, q.y, h / 2});
    if (!e) return out.verdict = wrong("loft: no leaning edge"), out;
    edges.push_back(*e);
  }
  const auto filleted = blend::fillet(*body, edges, r);
  if (!filleted) return out.verdict = refused("fillet", filleted.error()), out;
  const double removed = 4 * corner_spandrel(theta, r) * h * std::sqrt(1 + 2 * k * k);
  const double outer = quadratic_integral([&](double z) { return 4 * std::pow(a0 + k * z, 2); }, 0, h);
  out.verdict = judge(*filleted, volume(*filleted), outer - removed, removed, 10u);
  return out;
}

// The section swept along the arc of radius big about the z axis from angle 0 to sweep, starting at (big, 0, 0)
// facing +y, its x axis along world z (so its y axis is radial).
cadkernel::Result<Solid> swept_on_arc(const std::vector<Seg2>& segs, double big, double sweep) {
  const auto path = cadkernel::geom::nurbs::curve::NurbsCurve::from_circle_arc(Frame{}, big, 0, sweep);
  if (!path) return std::unexpected(cadkernel::Error::invalid_input(path.error()));
  const auto profile = Profile::new_(Frame::new_({big, 0, 0}, {0, 1, 0}, {0, 0, 1}), segs, {});
  if (!profile) return std::unexpected(profile.error());
  return cadkernel::ops::freeform::sweep_along_framed(*profile, *path, std::nullopt);
}

// 2. A circle or a square swept along an arc, shelled by t open at both ends (Pappus on the ring).
Case sweep_shell(Rng& rng) {
  const bool circle = random_uniform(rng, 0, 1) < 0.5;
  const double s = random_uniform(rng, 1.5, 5), big = random_uniform(rng, 12, 40), sweep = random_uniform(rng, PI / 6, PI);
  const double t = random_uniform(rng, 0.3, std::min(2.0, s - 0.5));
  Case out{fmt::format("{} {} swept on arc R{} over {} rad, shell t{} open both ends", circle ? "circle r" : "square half side",
                       g(s), g(big), g(sweep), g(t)),
           {}};
  const auto body = swept_on_arc(circle ? cadkernel::support::full_circle(s) : cadkernel::support::centred_square(s), big, sweep);
  if (!body) return out.verdict = refused("sweep", body.error()), out;
  const auto ends = planar_faces(*body);
  if (ends.size() != (circle ? 2u : 4u)) return out.verdict = wrong(fmt::format("sweep: {} planar faces", ends.size())), out;
  std::vector<std::size_t> open;
  for (const std::size_t f : ends)  // the ends stand upright; a square's top and bottom lie flat
    if (std::abs(body->faces[f].surface.as<cadkernel::geom::surface::Surface::Plane>()->f.z.z) < 1e-9) open.push_back(f);
  const auto shelled = cadkernel::ops::offset::shell(*body, open, t);
  if (!shelled) return out.verdict = refused("shell", shelled.error()), out;
  const double ring = circle ? PI * (s * s - (s - t) * (s - t)) : 4 * (s * s - (s - t) * (s - t));
  const double want = ring * big * sweep;
  // Each face not opened has its inner face, and each opening a rim.
  out.verdict = judge(*shelled, volume(*shelled), want, want, 2 * body->faces.size() - open.size());
  return out;
}

// 3. A square swept along an arc, some of its four swept edges rounded by r (Pappus on the rounded section).
Case swept_fillet(Rng& rng) {
  const double s = random_uniform(rng, 2, 6), big = random_uniform(rng, 15, 40), sweep = random_uniform(rng, PI / 6, PI);
  const double r = random_uniform(rng, 0.3, 0.9 * s);
  int mask = 0;
  while (mask == 0) mask = static_cast<int>(random_uniform(rng, 0, 16));
  Case out{fmt::format("square half side {} swept on arc R{} over {} rad, fillet swept edges mask {} r{}", g(s), g(big),
                       g(sweep), mask, g(r)),
           {}};
  const auto body = swept_on_arc(cadkernel::support::centred_square(s), big, sweep);
  if (!body) return out.verdict = refused("sweep", body.error()), out;
  // Corner k at radial offset dr and height dz; the edge through it halfway along.
  std::vector<std::size_t> edges;
  double moment = 4 * s * s * big;
  const double half = sweep / 2;
  for (int k = 0; k < 4; ++k) {
    if (!(mask & (1 << k))) continue;
    const double dr = (k & 1) ? s : -s, dz = (k & 2) ? s : -s;
    const auto e = body->edge_at({(big + dr) * std::cos(half), (big + dr) * std::sin(half), dz});
    if (!e) return out.verdict = wrong("sweep: no swept edge at a corner"), out;
    edges.push_back(*e);
    moment -= spandrel(r) * (big + dr - (dr > 0 ? 1 : -1) * spandrel_offset(r));
  }
  const auto filleted = blend::fillet(*body, edges, r);
  if (!filleted) return out.verdict = refused("fillet", filleted.error()), out;
  const double want = moment * sweep;
  out.verdict = judge(*filleted, volume(*filleted), want, spandrel(r) * big * sweep * static_cast<double>(edges.size()),
                      6 + edges.size());
  return out;
}

// A plate [0, X] × [0, Y] × [0, T] and a w × d box from z0 to top turned by angle about the upright through c.
struct Stand {
  double X, Y, T, w, d, z0, top, angle;
  Vec2 c;

  Solid tool() const {
    return prim::make_box({c.x - w / 2, c.y - d / 2, z0}, {c.x + w / 2, c.y + d / 2, top})
        ->transformed(Transform::rotation({c.x, c.y, 0}, {0, 0, 1}, angle));
  }
  std::string text() const {
    return fmt::format("plate {}x{}x{} with box {}x{} z {}..{} turned {} rad about ({}, {})", g(X), g(Y), g(T), g(w), g(d),
                       g(z0), g(top), g(angle), g(c.x), g(c.y));
  }
  // Signed distances to the plate and to the tool.
  static double box_sdf(Vec3 p, Vec3 half) {
    const Vec3 q{std::abs(p.x) - half.x, std::abs(p.y) - half.y, std::abs(p.z) - half.z};
    const Vec3 out{std::max(q.x, 0.0), std::max(q.y, 0.0), std::max(q.z, 0.0)};
    return out.length() + std::min(std::max(q.x, std::max(q.y, q.z)), 0.0);
  }
  double plate_sdf(Vec3 p) const { return box_sdf(p - Vec3{X / 2, Y / 2, T / 2}, {X / 2, Y / 2, T / 2}); }
  double tool_sdf(Vec3 p) const { return tool_sdf(p, std::cos(angle), std::sin(angle)); }
  // The same with the turn's cosine ca and sine sa given.
  double tool_sdf(Vec3 p, double ca, double sa) const {
    const Vec3 q = p - Vec3{c.x, c.y, (z0 + top) / 2};
    return box_sdf({ca * q.x + sa * q.y, -sa * q.x + ca * q.y, q.z}, {w / 2, d / 2, (top - z0) / 2});
  }
};

// The union's edges that lie on both the plate's and the tool's boundaries.
std::vector<std::size_t> meeting_edges(const Solid& s, const Stand& st) {
  return edges_where(s, [&](Vec3, Vec3 m) { return std::abs(st.plate_sdf(m)) < 1e-7 && std::abs(st.tool_sdf(m)) < 1e-7; });
}

// 4. The plate joined by a turned box standing on its top, the four meeting edges rounded by r: straight
// spandrels along the sides and, round each upright edge, the quarter turn of the rolling ball.
Case turned_box_fillet(Rng& rng) {
  Stand st{};
  st.X = random_uniform(rng, 40, 80), st.Y = random_uniform(rng, 40, 80), st.T = random_uniform(rng, 5, 25);
  st.z0 = st.T - random_uniform(rng, 1, st.T - 1), st.top = st.T + random_uniform(rng, 5, 30);
  st.angle = random_uniform(rng, 0, PI / 2);
  // The tool and its fillet keep 1 clear of the plate's sides.
  double r = 0, reach = 0;
  do {
    st.w = random_uniform(rng, 5, 25), st.d = random_uniform(rng, 5, 25);
    r = random_uniform(rng, 0.5, std::min({st.w, st.d, 10.0}) / 2);
    reach = std::hypot(st.w, st.d) / 2 + r + 1;
  } while (2 * reach > std::min(st.X, st.Y) - 1);
  st.c = {random_uniform(rng, reach, st.X - reach), random_uniform(rng, reach, st.Y - reach)};
  Case out{st.text() + fmt::format(", fillet the meeting edges r{}", g(r)), {}};
  const auto joined = cadkernel::ops::boolean::union_(*prim::make_box({0, 0, 0}, {st.X, st.Y, st.T}), st.tool());
  if (!joined) return out.verdict = refused("union", joined.error()), out;
  const auto feet = meeting_edges(*joined, st);
  if (feet.size() != 4) return out.verdict = wrong(fmt::format("union: {} meeting edges", feet.size())), out;
  const auto filleted = blend::fillet(*joined, feet, r);
  if (!filleted) return out.verdict = refused("fillet", filleted.error()), out;
  const double added = 2 * (st.w + st.d) * spandrel(r) + 2 * PI * r * r * r * (5.0 / 6.0 - PI / 4.0);
  const double want = st.X * st.Y * st.T + st.w * st.d * (st.top - st.T) + added;
  out.verdict = judge(*filleted, volume(*filleted), want, added, 19u);
  return out;
}

// 5. The L (0, 0), (A, 0), (A, w), (B, w), (B, C), (0, C) extruded by H, its concave upright edge rounded by r:
// one spandrel prism more, whatever the walls' thickness, and one face more.
Case thin_wall_fillet(Rng& rng) {
  const double w = random_uniform(rng, 0.5, 4), B = random_uniform(rng, 0.5, 10), r = random_uniform(rng, 0.5, 10);
  const double A = B + r + random_uniform(rng, 1, 20), C = w + r + random_uniform(rng, 1, 20), H = random_uniform(rng, 2, 20);
  Case out{fmt::format("L (0,0),({0},0),({0},{1}),({2},{1}),({2},{3}),(0,{3}) extruded {4}, fillet concave edge r{5}", g(A), g(w),
                       g(B), g(C), g(H), g(r)),
           {}};
  const std::vector<Vec2> corners{{0, 0}, {A, 0}, {A, w}, {B, w}, {B, C}, {0, C}};
  std::vector<Seg2> outline;
  for (std::size_t i = 0; i < corners.size(); ++i) outline.push_back(Seg2::line(corners[i], corners[(i + 1) % corners.size()]));
  const auto prism = cadkernel::ops::sweep::extrude(*Profile::new_(Frame{}, outline, {}), H);
  if (!prism) return out.verdict = refused("extrude", prism.error()), out;
  const auto edge = prism->edge_at({B, w, H / 2});
  if (!edge) return out.verdict = wrong("extrude: no concave edge"), out;
  const auto filleted = blend::fillet(*prism, std::vector<std::size_t>{*edge}, r);
  if (!filleted) return out.verdict = refused("fillet", filleted.error()), out;
  const double added = spandrel(r) * H;
  const double want = (A * w + B * (C - w)) * H + added;
  out.verdict = judge(*filleted, volume(*filleted), want, added, 9u);
  return out;
}

// The rolling ball of radius r on the union S of two boxes (both convex): a point outside S is filled exactly
// when every ball of radius r through it meets S, which, the complement of two convex sets being reachable from
// far away along rays, comes to the sphere of radius r about it lying in the union of the boxes grown by r.
// With f = min of the distances to the grown boxes (1-Lipschitz) sampled at evenly spread directions: out when
// some sample is beyond both grown boxes, in when no sample comes within the samples' spacing of that, and
// otherwise a finer sampling and a local search decide, or nothing is said. (The closing fills every concave
// edge: the family's meeting edges are all of them.)
class RollingBall {
 public:
  RollingBall(const Stand& st, double r)
      : st_(st), r_(r), ca_(std::cos(st.angle)), sa_(std::sin(st.angle)), coarse_(spread(1500)), fine_(spread(40000)) {}

  // None for a point too near the filled body's boundary to tell.
  std::optional<bool> inside(Vec3 p) const {
    if (std::min(st_.plate_sdf(p), st_.tool_sdf(p)) <= 0) return true;
    if (std::min(st_.plate_sdf(p), st_.tool_sdf(p)) > r_) return false;
    for (const auto* dirs : {&coarse_, &fine_}) {
      double best = -1e300;
      Vec3 at;
      for (const Vec3 u : *dirs) {
        const double f = clear(p + u * r_);
        // Some ball through p clears both boxes: out, whatever the rest.
        if (f > 0) return false;
        if (f > best) best = f, at = u;
      }
      // Covering radius of the spread below 2.5 √(4π/n) (about twice what it is).
      if (best < -r_ * 2.5 * std::sqrt(4 * PI / static_cast<double>(dirs->size()))) return true;
      if (dirs == &fine_ && climbs_out(p, at, best)) return false;
    }
    return std::nullopt;
  }
  // How far p lies inside the balls clear of both boxes: the most any centre a radius from p stands clear of them,
  // from the best of the fine spread climbed to the most; below zero where no clear ball holds p.
  double held(Vec3 p) const {
    double best = -1e300;
    Vec3 at;
    for (const Vec3 u : fine_)
      if (const double f = clear(p + u * r_); f > best) best = f, at = u;
    return climb(p, at, best, INFINITY);
  }

 private:
  static std::vector<Vec3> spread(int n) {
    std::vector<Vec3> out;
    for (int i = 0; i < n; ++i) {
      const double z = 1 - (2.0 * i + 1) / n, rho = std::sqrt(1 - z * z), phi = i * PI * (3 - std::sqrt(5.0));
      out.push_back({rho * std::cos(phi), rho * std::sin(phi), z});
    }
    return out;
  }
  // A search along the 26 grid directions from u, halving its step: whether it reaches beyond both grown boxes.
  bool climbs_out(Vec3 p, Vec3 u, double best) const { return climb(p, u, best, 0.0) > 0; }
  // The same climbing from best at u, to the most it finds or past stop.
  double climb(Vec3 p, Vec3 u, double best, double stop) const {
    double step = 0.05;
    for (int it = 0; it < 400 && step > 1e-9; ++it) {
      bool moved = false;
      for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy)
          for (int dz = -1; dz <= 1; ++dz) {
            Vec3 v = u + Vec3{double(dx), double(dy), double(dz)} * step;
            v = v / v.length();
            const double f = clear(p + v * r_);
            if (f > best) best = f, u = v, moved = true;
          }
      if (best > stop) return best;
      if (!moved) step /= 2;
    }
    return best;
  }
  double clear(Vec3 q) const { return std::min(st_.plate_sdf(q), st_.tool_sdf(q, ca_, sa_)) - r_; }
  Stand st_;
  double r_;
  double ca_, sa_;
  std::vector<Vec3> coarse_, fine_;
};

// Points of the box [lo, hi] where the body and the rolling ball disagree, out of n drawn.
struct Disagreement {
  int count = 0;
  Vec3 first;
  bool body_inside = false;
};
Disagreement monte_carlo(const Solid& body, const RollingBall& ball, Vec3 lo, Vec3 hi, int n, Rng& rng) {
  const auto index = cadkernel::query::SolidIndex::new_(body);
  Disagreement out;
  for (int i = 0; i < n; ++i) {
    const Vec3 p{random_uniform(rng, lo.x, hi.x), random_uniform(rng, lo.y, hi.y), random_uniform(rng, lo.z, hi.z)};
    const auto want = ball.inside(p);
    if (!want) continue;
    const Loc got = index.classify(p);
    if (got == Loc::On || (got == Loc::In) == *want) continue;
    if (out.count++ == 0) out.first = p, out.body_inside = got == Loc::In;
  }
  return out;
}

int mc_points = 3000;
// The balls sought about each place where a side-edge chain's pieces are joined (a cube).
int seam_points = 64;

// The tool's upright edges, each with the outward normals of its two walls (along x and along y of the box).
struct Upright {
  Vec2 at, na, nb;
};
std::array<Upright, 4> uprights(const Stand& st) {
  const Vec2 ex{std::cos(st.angle), std::sin(st.angle)}, ey{-std::sin(st.angle), std::cos(st.angle)};
  std::array<Upright, 4> out{};
  std::size_t k = 0;
  for (const double sx : {-1.0, 1.0})
    for (const double sy : {-1.0, 1.0}) out[k++] = {st.c + ex * (sx * st.w / 2) + ey * (sy * st.d / 2), ex * sx, ey * sy};
  return out;
}

// The rolling balls resting on both boxes near the places where a side-edge chain's pieces are joined, against the
// body: a layer too thin for the points drawn at random shows as a ball that comes nearer the body than its radius
// (a layer too many) or as a ball whose arc between its contacts lies off the body's face (a layer too few).
//
// A ball's centre on both boxes' offsets by r is found by projecting in turn on each (the closest point of the box
// and r from it outwards), from points drawn stratified in a cube of two radii about each place. Then the body must
// keep `band` beyond the radius from the centre (and not hold it), and hold the points `band` beyond the arc from the
// contact on the plate to that on the tool, but where another ball takes over from this one: one found holding the
// point along the centres' path or on a box's offset, or by the brute-force reference (RollingBall::held).
struct SeamMiss {
  bool found = false;
  bool body_inside = false;
  Vec3 at;
  double depth = 0;
};
class RestingBalls {
 public:
  RestingBalls(const Stand& st, double r) : st_(st), r_(r), ca_(std::cos(st.angle)), sa_(std::sin(st.angle)) {}

  // The places: each upright edge of the tool at the top and, beyond the side within two radii, at the foot, and
  // where each wall crosses the side at the top and at the foot.
  std::vector<Vec3> places() const {
    std::vector<Vec3> out;
    const auto corners = uprights(st_);
    for (const Upright& u : corners) {
      if (u.at.x < st_.X) out.push_back({u.at.x, u.at.y, st_.T});
      else if (u.at.x < st_.X + 2 * r_) out.push_back({u.at.x, u.at.y, st_.T}), out.push_back({u.at.x, u.at.y, st_.z0});
    }
    // The walls join corners 0-1, 1-3, 3-2, 2-0 (as uprights orders them).
    for (const auto& [i, j] : {std::pair{0, 1}, std::pair{1, 3}, std::pair{3, 2}, std::pair{2, 0}}) {
      const Vec2 a = corners[i].at, b = corners[j].at;
      if ((a.x - st_.X) * (b.x - st_.X) >= 0) continue;
      const double y = a.y + (b.y - a.y) * (st_.X - a.x) / (b.x - a.x);
      out.push_back({st_.X, y, st_.T}), out.push_back({st_.X, y, st_.z0});
    }
    return out;
  }

  // The first miss of n balls sought about each place (n a cube), with the points drawn from rng.
  SeamMiss check(const cadkernel::query::SolidIndex& body, const RollingBall& ball, int n, double band, Rng& rng) const {
    const int k = std::max(1, static_cast<int>(std::lround(std::cbrt(n))));
    SeamMiss out;
    for (const Vec3 at : places())
      for (int i = 0; i < k * k * k; ++i) {
        const double cell = 4 * r_ / k;
        const Vec3 x = at + Vec3{-2 * r_ + cell * (i % k + random_uniform(rng, 0, 1)),
                                 -2 * r_ + cell * (i / k % k + random_uniform(rng, 0, 1)),
                                 -2 * r_ + cell * (i / (k * k) + random_uniform(rng, 0, 1))};
        const auto c = centre(x);
        if (!c) continue;
        if (const SeamMiss m = miss(body, ball, *c, band); m.found) return m;
      }
    return out;
  }

 private:
  // The closest point of the plate (tool false) or the tool to x, and the outward direction from it.
  std::pair<Vec3, Vec3> closest(Vec3 x, bool tool) const {
    Vec3 l = x, half{st_.X / 2, st_.Y / 2, st_.T / 2};
    const Vec3 mid = tool ? Vec3{st_.c.x, st_.c.y, (st_.z0 + st_.top) / 2} : half;
    l = l - mid;
    if (tool) l = {ca_ * l.x + sa_ * l.y, -sa_ * l.x + ca_ * l.y, l.z}, half = {st_.w / 2, st_.d / 2, (st_.top - st_.z0) / 2};
    Vec3 q{std::clamp(l.x, -half.x, half.x), std::clamp(l.y, -half.y, half.y), std::clamp(l.z, -half.z, half.z)};
    Vec3 u = l - q;
    if (u.length() > 0) {
      u = u / u.length();
    } else {
      // Inside: out through the nearest face.
      const double gx = half.x - std::abs(l.x), gy = half.y - std::abs(l.y), gz = half.z - std::abs(l.z);
      if (gx <= gy && gx <= gz) q.x = std::copysign(half.x, l.x), u = {std::copysign(1.0, l.x), 0, 0};
      else if (gy <= gz) q.y = std::copysign(half.y, l.y), u = {0, std::copysign(1.0, l.y), 0};
      else q.z = std::copysign(half.z, l.z), u = {0, 0, std::copysign(1.0, l.z)};
    }
    if (tool) q = {ca_ * q.x - sa_ * q.y, sa_ * q.x + ca_ * q.y, q.z}, u = {ca_ * u.x - sa_ * u.y, sa_ * u.x + ca_ * u.y, u.z};
    return {q + mid, u};
  }
  // A centre r from both boxes reached from x, none where the projections do not settle.
  std::optional<Vec3> centre(Vec3 x) const {
    Vec3 c = x;
    for (int it = 0; it < 60; ++it) {
      for (const bool tool : {false, true}) {
        const auto [q, u] = closest(c, tool);
        c = q + u * r_;
      }
      const double a = st_.plate_sdf(c), b = st_.tool_sdf(c, ca_, sa_);
      if (std::abs(a - r_) < 1e-9 * r_ && std::abs(b - r_) < 1e-9 * r_) return c;
    }
    return std::nullopt;
  }
  SeamMiss miss(const cadkernel::query::SolidIndex& body, const RollingBall& ball, Vec3 c, double band) const {
    if (body.classify(c) == Loc::In) return {true, true, c, r_};
    if (const auto near = body.closest_point(c); near.distance < r_ - band) return {true, true, near.point, r_ - near.distance};
    const Vec3 a = (closest(c, false).first - c) / r_, b = (closest(c, true).first - c) / r_;
    const double angle = std::acos(std::clamp(a.dot(b), -1.0, 1.0));
    if (angle < 1e-6) return {};
    for (const double t : {0.25, 0.5, 0.75}) {
      const Vec3 u = (a * std::sin((1 - t) * angle) + b * std::sin(t * angle)) / std::sin(angle);
      const Vec3 p = c + u * (r_ + band);
      if (body.classify(p) != Loc::Out || clear_near(p, c)) continue;
      if (const double held = ball.held(p); held < 0) return {true, false, p, -held};
    }
    return {};
  }
  // Whether a ball resting on both boxes within two radii along their centres' path from c, or on one box alone,
  // holds p (or all but holds it: the path is walked in steps of r / 50): p's nearest on each box's offset where it
  // is clear of the other, and the centres stepped to along the path's tangent, square to both boxes' normals.
  bool clear_near(Vec3 p, Vec3 c) const {
    for (const bool tool : {false, true}) {
      const auto [q, u] = closest(p, tool);
      const Vec3 at = q + u * r_;
      if (std::min(st_.plate_sdf(at), st_.tool_sdf(at, ca_, sa_)) >= r_ * (1 - 1e-12) && at.distance(p) < r_) return true;
    }
    const auto tangent = [&](Vec3 s) { return closest(s, false).second.cross(closest(s, true).second); };
    for (const double way : {-1.0, 1.0}) {
      Vec3 s = c, t = tangent(c) * way;
      for (int k = 0; k < 100 && t.length() > 1e-9; ++k) {
        const auto next = centre(s + t.unit() * (0.02 * r_));
        if (!next) break;
        s = *next;
        if (s.distance(p) < r_ * (1 + 1e-4)) return true;
        const Vec3 n = tangent(s);
        t = n.dot(t) < 0 ? n * -1.0 : n;
      }
    }
    return false;
  }
  Stand st_;
  double r_, ca_, sa_;
};

// 6. The turned box standing over the plate's side edge (through its top and its side face, its bottom inside
// the plate): every meeting edge rounded by r, against the rolling ball by Monte Carlo near the tool's foot.
std::pair<Stand, double> draw_side_stand(Rng& rng) {
  Stand st{};
  st.X = random_uniform(rng, 30, 70), st.Y = random_uniform(rng, 40, 80), st.T = random_uniform(rng, 10, 25);
  st.w = random_uniform(rng, 8, 25), st.d = random_uniform(rng, 8, 25);
  st.z0 = random_uniform(rng, 1, st.T - 4), st.top = st.T + random_uniform(rng, 5, 30);
  st.angle = random_uniform(rng, 0.2, PI / 2 - 0.2);
  const double r = random_uniform(rng, 0.5, std::min({st.w / 3, st.d / 3, (st.T - st.z0) / 2, 4.0}));
  st.c = {st.X + random_uniform(rng, -0.3, 0.3) * std::min(st.w, st.d), random_uniform(rng, 25, st.Y - 25)};
  return {st, r};
}

Case side_edge_judged(const Stand& st, double r, Rng& points);
Case side_edge_fillet(Rng& rng) {
  const auto [st, r] = draw_side_stand(rng);
  // The inside test's points come from a seed of their own: the cases drawn do not hang on earlier outcomes.
  Rng points(static_cast<std::uint64_t>(random_uniform(rng, 0, 1) * 9007199254740992.0));
  return side_edge_judged(st, r, points);
}

// The family's verdict on a stand filleted by r, its points drawn from `points`.
Case side_edge_judged(const Stand& st, double r, Rng& points) {
  Case out{st.text() + fmt::format(", fillet the meeting edges r{}", g(r)), {}};
  const auto joined = cadkernel::ops::boolean::union_(*prim::make_box({0, 0, 0}, {st.X, st.Y, st.T}), st.tool());
  if (!joined) return out.verdict = refused("union", joined.error()), out;
  const auto feet = meeting_edges(*joined, st);
  if (feet.size() < 5) return out.verdict = wrong(fmt::format("union: {} meeting edges", feet.size())), out;
  const auto filleted = blend::fillet(*joined, feet, r);
  if (!filleted) return out.verdict = refused("fillet", filleted.error()), out;
  if (const auto bad = invalid(*filleted)) return out.verdict = wrong(*bad), out;
  const double reach = std::hypot(st.w, st.d) / 2 + 2 * r;
  const Disagreement miss = monte_carlo(*filleted, RollingBall(st, r), {st.c.x - reach, st.c.y - reach, st.z0 - 2 * r},
                                        {st.c.x + reach, st.c.y + reach, st.T + 2 * r}, mc_points, points);
  if (miss.count > 0)
    out.verdict = wrong(fmt::format("{} of {} points disagree with the rolling ball, first ({}, {}, {}) {} the body", miss.count,
                                    mc_points, g(miss.first.x), g(miss.first.y), g(miss.first.z),
                                    miss.body_inside ? "inside" : "outside"));
  if (miss.count > 0) return out;
  // And close round the tool's upright edges standing on the top, where the chain turns: the pieces there are small
  // beside the box above.
  for (const Upright& u : uprights(st)) {
    if (!(u.at.x < st.X)) continue;
    const Disagreement near = monte_carlo(*filleted, RollingBall(st, r), {u.at.x - r, u.at.y - r, st.T - r / 2},
                                          {u.at.x + r, u.at.y + r, st.T + r}, mc_points / 3, points);
    if (near.count > 0)
      return out.verdict = wrong(fmt::format("{} of {} points round the upright edge at ({}, {}) disagree with the rolling ball, "
                                             "first ({}, {}, {}) {} the body",
                                             near.count, mc_points / 3, g(u.at.x), g(u.at.y), g(near.first.x), g(near.first.y),
                                             g(near.first.z), near.body_inside ? "inside" : "outside")),
             out;
  }
  // And the balls resting on both boxes where the pieces are joined, for layers thinner than the points' spacing.
  const SeamMiss seam = RestingBalls(st, r).check(cadkernel::query::SolidIndex::new_(*filleted), RollingBall(st, r),
                                                  seam_points, 1e-3 * r, points);
  if (seam.found)
    out.verdict = wrong(fmt::format("a layer {} r deep {} the body at ({}, {}, {}) where a ball rests on both boxes",
                                    g(seam.depth / r), seam.body_inside ? "too many in" : "missing from", g(seam.at.x),
                                    g(seam.at.y), g(seam.at.z)));
  return out;
}

// 7. Bodies written to STEP and read back: one valid body of the same volume (1e-9), the same face count, and
// every edge on the surfaces of its faces within the linear tolerance.
Case step_read_back(Rng& rng) {
  const int kind = static_cast<int>(random_uniform(rng, 0, 3));
  const double a = random_uniform(rng, 10, 40), b = random_uniform(rng, 10, 40);
  const double r = random_uniform(rng, 0.5, std::min(4.0, std::min(a, b) / 4 - 0.1));
  Case out{};
  const auto make = [&]() -> cadkernel::Result<Solid> {
    if (kind == 0) {
      out.text = fmt::format("STEP of box {}x{}x{} fillet all r{}", g(a), g(b), g(a / 2), g(r));
      const Solid box = *prim::make_box({0, 0, 0}, {a, b, a / 2});
      return blend::fillet(box, every_edge(box), r);
    }
    if (kind == 1) {
      // Two cylinders crossing at right angles, the smaller through the larger's side.
      const double R1 = std::max(a, b) / 2, R2 = std::min(a, b) / 4;
      out.text = fmt::format("STEP of cylinder R{} h{} joined by cylinder R{} along x at z {}", g(R1), g(2 * R1), g(R2), g(R1));
      const Solid c1 = *prim::make_cylinder(Frame{}, R1, 2 * R1);
      const Solid c2 = *prim::make_cylinder(Frame::new_({0, 0, R1}, {1, 0, 0}, {0, 0, 1}), R2, 2 * R1);
      return cadkernel::ops::boolean::union_(c1, c2);
    }
    out.text = fmt::format("STEP of cylinder R{} h{} top rim r{}", g(a / 2), g(b), g(r));
    const Solid cyl = *prim::make_cylinder(Frame{}, a / 2, b);
    return blend::fillet(
        cyl, edges_where(cyl, [&](Vec3 v, Vec3 m) { return std::abs(v.z - b) < 1e-9 && std::abs(m.z - b) < 1e-9; }), r);
  };
  const auto body = make();
  if (!body) return out.verdict = refused("making the body", body.error()), out;
  const auto text = cadkernel::io::step::write_assembly_with(cadkernel::io::step::StepAssembly::part("survey", {*body}), {});
  if (!text) return out.verdict = refused("write", text.error()), out;
  const auto read = cadkernel::io::step_structure::read_assembly_with(*text, {});
  if (!read) return out.verdict = refused("read", read.error()), out;
  if (read->products.empty() || read->products[read->root].solids.size() != 1)
    return out.verdict = wrong("read: not one body"), out;
  const Solid& back = read->products[read->root].solids[0];
  const double want = volume(*body);
  out.verdict = judge(back, volume(back), want, want, body->faces.size());
  if (out.verdict.outcome != Outcome::Right) return out;
  double worst = 0;
  for (const auto& face : back.faces)
    for (const auto& loop : face.loops)
      for (const auto co : loop) {
        const auto& e = back.edges[co.edge];
        for (int i = 0; i <= 64; ++i) worst = std::max(worst, std::abs(face.surface.sdf(e.curve.eval(e.t0 + (e.t1 - e.t0) * i / 64))));
      }
  if (worst > cadkernel::tol::LINEAR) out.verdict = wrong(fmt::format("read: an edge lies {:.2e} off its face", worst));
  if (std::getenv("OMBRIC_SURVEY_EVERY")) std::printf("  %s: edges within %.2e of their faces\n", out.text.c_str(), worst);
  return out;
}

// 8. Thin tori meshed: closed, every triangle facing out (its normal against the torus's at its centroid), and
// the mesh's volume within the chord's reach of 2π²ab².
Case thin_torus_mesh(Rng& rng) {
  const double a = random_uniform(rng, 5, 60), b = random_uniform(rng, 0.05, 1.5);
  const double chord = random_uniform(rng, 0.005, 0.5), angle = random_uniform(rng, 0.1, 0.5);
  Case out{fmt::format("torus a{} b{} meshed at chord {} angle {}", g(a), g(b), g(chord), g(angle)), {}};
  const auto torus = prim::make_torus(Frame{}, a, b);
  if (!torus) return out.verdict = refused("torus", torus.error()), out;
  const auto mesh = cadkernel::tess::tessellate(*torus, {chord, angle});
  if (!cadkernel::support::watertight(mesh)) return out.verdict = wrong("mesh does not close"), out;
  int inverted = 0;
  for (const auto& tri : mesh.triangles) {
    const Vec3 p0 = mesh.positions[tri[0]], p1 = mesh.positions[tri[1]], p2 = mesh.positions[tri[2]];
    const Vec3 m = (p0 + p1 + p2) / 3.0, n = (p1 - p0).cross(p2 - p0);
    const double rho = std::hypot(m.x, m.y);
    const Vec3 outward = m - Vec3{m.x / rho * a, m.y / rho * a, 0};
    if (n.dot(outward) <= 0) ++inverted;
  }
  if (inverted > 0) return out.verdict = wrong(fmt::format("{} of {} triangles inverted", inverted, mesh.triangles.size())), out;
  const double want = 2 * PI * PI * a * b * b, got = mesh.volume();
  if (!(got <= want * 1.000001 && got >= want * 0.5)) out.verdict = wrong(fmt::format("mesh volume {:.6g} for {:.6g}", got, want));
  return out;
}

// Plate X × Y × T with n holes of radius rho, their top rims rounded by r, then its four top edges chamfered by
// d: Pappus on each rim's spandrel about its hole, and the chamfers' prisms less their corner overlaps d³/3.
Case plate_holes(Rng& rng) {
  const double X = random_uniform(rng, 40, 100), Y = random_uniform(rng, 40, 100), T = random_uniform(rng, 3, 15);
  const int n = 1 + static_cast<int>(random_uniform(rng, 0, 4));
  const double rho = random_uniform(rng, 1.5, 6), r = random_uniform(rng, 0.3, std::min(T / 2, 3.0));
  const double d = random_uniform(rng, 0.3, T / 2);
  // The holes in a row along x, spread over the plate.
  const double gap = (X - 2 * (rho + r + d + 2)) / n;
  Case out{fmt::format("plate {}x{}x{}, {} holes r{} at y {} x from {} by {}, rims r{}, top edges chamfer {}", g(X), g(Y), g(T), n,
                       g(rho), g(Y / 2), g(rho + r + d + 2 + gap / 2), g(gap), g(r), g(d)),
           {}};
  if (gap < 2 * (rho + r) + 1) return out.verdict = right(), out;  // no room: not an everyday plate
  Solid plate = *prim::make_box({0, 0, 0}, {X, Y, T});
  std::vector<Vec2> centres;
  for (int i = 0; i < n; ++i) {
    centres.push_back({rho + r + d + 2 + gap / 2 + i * gap, Y / 2});
    const auto cut = cadkernel::ops::boolean::subtract(plate, *prim::make_cylinder(Frame{{centres.back().x, Y / 2, -1}}, rho, T + 2));
    if (!cut) return out.verdict = refused("subtract", cut.error()), out;
    plate = *cut;
  }
  const auto rims = edges_where(plate, [&](Vec3 v, Vec3 m) {
    return std::abs(v.z - T) < 1e-9 && std::abs(m.z - T) < 1e-9 && m.x > 1e-6 && m.x < X - 1e-6 && m.y > 1e-6 && m.y < Y - 1e-6;
  });
  const auto rounded = blend::fillet(plate, rims, r);
  if (!rounded) return out.verdict = refused("fillet", rounded.error()), out;
  const auto outer = edges_where(*rounded, [&](Vec3 v, Vec3 m) {
    const bool rim = m.x < 1e-9 || m.x > X - 1e-9 || m.y < 1e-9 || m.y > Y - 1e-9;
    return std::abs(v.z - T) < 1e-9 && std::abs(m.z - T) < 1e-9 && rim;
  });
  if (outer.size() != 4) return out.verdict = wrong(fmt::format("fillet: {} top outer edges", outer.size())), out;
  const auto chamfered = blend::chamfer(*rounded, outer, d);
  if (!chamfered) return out.verdict = refused("chamfer", chamfered.error()), out;
  const double rims_removed = n * 2 * PI * (rho + spandrel_offset(r)) * spandrel(r);
  const double chamfers_removed = d * d * (X + Y) - 4 * d * d * d / 3;
  const double want = X * Y * T - n * PI * rho * rho * T - rims_removed - chamfers_removed;
  out.verdict = judge(*chamfered, volume(*chamfered), want, rims_removed + chamfers_removed, std::nullopt);
  return out;
}

// Bosses in a linear pattern on a plate, their feet rounded by r: Pappus on each foot's spandrel.
Case boss_pattern(Rng& rng) {
  const double X = random_uniform(rng, 50, 100), Y = random_uniform(rng, 30, 60), T = random_uniform(rng, 3, 12);
  const int n = 1 + static_cast<int>(random_uniform(rng, 0, 4));
  const double rho = random_uniform(rng, 2, 8), H = random_uniform(rng, 3, 20), r = random_uniform(rng, 0.3, std::min(rho, H) / 2);
  const double step = (X - 2 * (rho + r + 2)) / std::max(n - 1, 1);
  Case out{fmt::format("plate {}x{}x{}, {} bosses R{} h{} from ({}, {}) by {} along x, feet r{}", g(X), g(Y), g(T), n, g(rho), g(H),
                       g(rho + r + 2), g(Y / 2), g(step), g(r)),
           {}};
  if (n > 1 && step < 2 * (rho + r) + 1) return out.verdict = right(), out;
  const Solid boss = *prim::make_cylinder(Frame{{rho + r + 2, Y / 2, T / 2}}, rho, T / 2 + H);
  std::vector<Solid> parts = cadkernel::ops::transform::linear_pattern(boss, {step, 0, 0}, static_cast<std::size_t>(n));
  parts.push_back(*prim::make_box({0, 0, 0}, {X, Y, T}));
  const auto joined = cadkernel::ops::transform::union_all(parts);
  if (!joined) return out.verdict = refused("union", joined.error()), out;
  const auto feet = edges_where(*joined, [&](Vec3 v, Vec3 m) {
    return std::abs(v.z - T) < 1e-9 && std::abs(m.z - T) < 1e-9 && m.x > 1e-6 && m.x < X - 1e-6 && m.y > 1e-6 && m.y < Y - 1e-6;
  });
  const auto rounded = blend::fillet(*joined, feet, r);
  if (!rounded) return out.verdict = refused("fillet", rounded.error()), out;
  const double added = n * 2 * PI * (rho + spandrel_offset(r)) * spandrel(r);
  const double want = X * Y * T + n * PI * rho * rho * H + added;
  out.verdict = judge(*rounded, volume(*rounded), want, added, std::nullopt);
  return out;
}

// A rectangle [R1, R2] × [0, h] revolved about z, its outer top rim rounded by r, then shelled by t open at the
// bottom: Pappus on the sections.
Case revolved_ring(Rng& rng) {
  const double R1 = random_uniform(rng, 2, 20), width = random_uniform(rng, 6, 20), h = random_uniform(rng, 6, 30);
  const double R2 = R1 + width, r = random_uniform(rng, 0.5, std::min(5.0, width / 3)), t = random_uniform(rng, 0.5, std::min(2.0, width / 4));
  Case out{fmt::format("ring [{}, {}] x [0, {}] revolved, outer top rim r{}, shell t{} open bottom", g(R1), g(R2), g(h), g(r), g(t)), {}};
  const auto ring = prim::revolve_about_z(
      Frame{}, {Seg2::line({R1, 0}, {R2, 0}), Seg2::line({R2, 0}, {R2, h}), Seg2::line({R2, h}, {R1, h}), Seg2::line({R1, h}, {R1, 0})});
  if (!ring) return out.verdict = refused("revolve", ring.error()), out;
  const auto rim = edges_where(*ring, [&](Vec3 v, Vec3 m) { return std::abs(m.z - h) < 1e-9 && std::hypot(m.x, m.y) > R2 - 1e-9; });
  const auto rounded = blend::fillet(*ring, rim, r);
  if (!rounded) return out.verdict = refused("fillet", rounded.error()), out;
  // Pappus on the section: the rectangle less the spandrel at its outer top corner.
  const auto turned = [](double lo, double hi, double height, double rr) {
    return 2 * PI * ((hi * hi - lo * lo) / 2 * height - (rr > 0 ? spandrel(rr) * (hi - spandrel_offset(rr)) : 0.0));
  };
  const double outer = turned(R1, R2, h, r);
  const Verdict filleted = judge(*rounded, volume(*rounded), outer, 2 * PI * spandrel(r) * R2, std::nullopt);
  if (filleted.outcome != Outcome::Right) return out.verdict = wrong("fillet: " + filleted.reason), out;
  const auto bottom = face_at(*rounded, {(R1 + R2) / 2, 0, 0});
  if (!bottom) return out.verdict = wrong("fillet: no bottom face"), out;
  const auto shelled = cadkernel::ops::offset::shell(*rounded, std::vector<std::size_t>{*bottom}, t);
  if (!shelled) return out.verdict = refused("shell", shelled.error()), out;
  const double cavity = turned(R1 + t, R2 - t, h - t, std::max(r - t, 0.0));
  out.verdict = judge(*shelled, volume(*rounded) - volume(*shelled), cavity, cavity, std::nullopt);
  return out;
}

// A box a × b × h, its four sides drafted by angle about its bottom (towards +z), then shelled by t open at the
// top: prismatoids, the walls moving in by t/cos(angle) across z.
Case drafted_box_shell(Rng& rng) {
  const double a = random_uniform(rng, 20, 60), b = random_uniform(rng, 20, 60), h = random_uniform(rng, 5, 30);
  const double angle = random_uniform(rng, 0.5, 10) * PI / 180, t = random_uniform(rng, 0.5, 3);
  Case out{fmt::format("box {}x{}x{} sides drafted {} rad about the bottom, shell t{} open top", g(a), g(b), g(h), g(angle), g(t)), {}};
  const Solid box = *prim::make_box({0, 0, 0}, {a, b, h});
  const auto sides = faces_at(box, {{0, b / 2, h / 2}, {a, b / 2, h / 2}, {a / 2, 0, h / 2}, {a / 2, b, h / 2}});
  const auto drafted = cadkernel::ops::edit::draft(box, *sides, {0, 0, 1}, {0, 0, 0}, angle);
  if (!drafted) return out.verdict = refused("draft", drafted.error()), out;
  const double k = std::tan(angle), in = t / std::cos(angle);
  const double outer = quadratic_integral([&](double z) { return (a - 2 * k * z) * (b - 2 * k * z); }, 0, h);
  const Verdict made = judge(*drafted, volume(*drafted), outer, outer, 6u);
  if (made.outcome != Outcome::Right) return out.verdict = wrong("draft: " + made.reason), out;
  const auto top = face_at(*drafted, {a / 2, b / 2, h});
  if (!top) return out.verdict = wrong("draft: no top face"), out;
  const auto shelled = cadkernel::ops::offset::shell(*drafted, std::vector<std::size_t>{*top}, t);
  if (!shelled) return out.verdict = refused("shell", shelled.error()), out;
  const double cavity = quadratic_integral([&](double z) { return (a - 2 * k * z - 2 * in) * (b - 2 * k * z - 2 * in); }, t, h);
  out.verdict = judge(*shelled, volume(*drafted) - volume(*shelled), cavity, cavity, 11u);
  return out;
}

// A box a × b × h, its four sides drafted by angle about its bottom, its four leaning edges rounded by r, then
// shelled by t open at the top. Each fillet takes away its corner's spandrel across the edge, a prism leaning
// by √(1 + 2k²) over the height (k = tan angle); inside, the same with r − t over the height h − t.
Case drafted_fillet_shell(Rng& rng) {
  const double a = random_uniform(rng, 20, 60), b = random_uniform(rng, 20, 60), h = random_uniform(rng, 5, 30);
  const double angle = random_uniform(rng, 0.5, 10) * PI / 180, r = random_uniform(rng, 0.5, 5), t = random_uniform(rng, 0.5, 3);
  Case out{fmt::format("box {}x{}x{} sides drafted {} rad, leaning edges r{}, shell t{} open top", g(a), g(b), g(h), g(angle), g(r), g(t)),
           {}};
  const Solid box = *prim::make_box({0, 0, 0}, {a, b, h});
  const auto sides = faces_at(box, {{0, b / 2, h / 2}, {a, b / 2, h / 2}, {a / 2, 0, h / 2}, {a / 2, b, h / 2}});
  const auto drafted = cadkernel::ops::edit::draft(box, *sides, {0, 0, 1}, {0, 0, 0}, angle);
  if (!drafted) return out.verdict = refused("draft", drafted.error()), out;
  const double k = std::tan(angle), in = t / std::cos(angle), lean = std::sqrt(1 + 2 * k * k);
  const double theta = PI - std::acos(k * k / (1 + k * k));
  std::vector<std::size_t> edges;
  for (const Vec2 c : {Vec2{0, 0}, Vec2{a, 0}, Vec2{a, b}, Vec2{0, b}}) {
    const Vec2 inward{c.x == 0 ? 1.0 : -1.0, c.y == 0 ? 1.0 : -1.0};
    const auto e = drafted->edge_at({c.x + inward.x * k * h / 2, c.y + inward.y * k * h / 2, h / 2});
    if (!e) return out.verdict = wrong("draft: no leaning edge"), out;
    edges.push_back(*e);
  }
  const auto rounded = blend::fillet(*drafted, edges, r);
  if (!rounded) return out.verdict = refused("fillet", rounded.error()), out;
  const double removed = 4 * corner_spandrel(theta, r) * h * lean;
  const double outer = quadratic_integral([&](double z) { return (a - 2 * k * z) * (b - 2 * k * z); }, 0, h) - removed;
  const Verdict made = judge(*rounded, volume(*rounded), outer, removed, 10u);
  if (made.outcome != Outcome::Right) return out.verdict = wrong("fillet: " + made.reason), out;
  const auto top = face_at(*rounded, {a / 2, b / 2, h});
  if (!top) return out.verdict = wrong("fillet: no top face"), out;
  const auto shelled = cadkernel::ops::offset::shell(*rounded, std::vector<std::size_t>{*top}, t);
  if (!shelled) return out.verdict = refused("shell", shelled.error()), out;
  const double cavity =
      quadratic_integral([&](double z) { return (a - 2 * k * z - 2 * in) * (b - 2 * k * z - 2 * in); }, t, h) -
      (r > t ? 4 * corner_spandrel(theta, r - t) * (h - t) * lean : 0.0);
  out.verdict = judge(*shelled, volume(*rounded) - volume(*shelled), cavity, cavity, r > t ? 19u : 15u);
  return out;
}

// 5. A floor with a thin wall standing on it and a boss beside the wall, the boss's foot rounded by r so that
// the fillet ends `gap` short of the wall: Pappus on the foot, and nothing of the wall touched.
Case boss_beside_wall(Rng& rng) {
  const double T = random_uniform(rng, 2, 8), W = random_uniform(rng, 0.5, 3), Hw = random_uniform(rng, 5, 20);
  const double rho = random_uniform(rng, 1.5, 6), H = random_uniform(rng, 3, 15), r = random_uniform(rng, 0.3, std::min(rho, H) / 2);
  const double gap = random_uniform(rng, 0.05, 2), X = W + gap + 2 * (rho + r) + 10, Y = 2 * (rho + r) + 10;
  const Vec2 c{W + gap + r + rho, Y / 2};
  Case out{fmt::format("floor {}x{}x{}, wall x 0..{} up {}, boss R{} h{} at ({}, {}), foot r{} ({} short of the wall)", g(X), g(Y), g(T),
                       g(W), g(Hw), g(rho), g(H), g(c.x), g(c.y), g(r), g(gap)),
           {}};
  const std::vector<Solid> parts{*prim::make_box({0, 0, 0}, {X, Y, T}), *prim::make_box({0, 0, T / 2}, {W, Y, T + Hw}),
                                 *prim::make_cylinder(Frame{{c.x, c.y, T / 2}}, rho, T / 2 + H)};
  const auto joined = cadkernel::ops::transform::union_all(parts);
  if (!joined) return out.verdict = refused("union", joined.error()), out;
  const auto foot = edges_where(*joined, [&](Vec3 v, Vec3 m) {
    return std::abs(v.z - T) < 1e-9 && std::abs(m.z - T) < 1e-9 && std::abs(std::hypot(m.x - c.x, m.y - c.y) - rho) < 1e-6;
  });
  const auto rounded = blend::fillet(*joined, foot, r);
  if (!rounded) return out.verdict = refused("fillet", rounded.error()), out;
  const double added = 2 * PI * (rho + spandrel_offset(r)) * spandrel(r);
  const double want = X * Y * T + W * Y * Hw + PI * rho * rho * H + added;
  out.verdict = judge(*rounded, volume(*rounded), want, added, std::nullopt);
  return out;
}

// A box a × b × c shelled by t open at the top, then its rim rounded: the outer edges by ro, the inner ones by
// ri (ro + ri < t). Each fillet takes away its spandrel along its edge. Round an outer corner the rolling ball's
// centre turns sharply, so the two fillets are mitred and each is 2x̄ shorter along its centroid; round an inner
// corner the ball rolls about the upright corner edge, a quarter turn of the spandrel: (π/2)·x̄ more each.
Case shell_rim_fillet(Rng& rng) {
  const double a = random_uniform(rng, 20, 60), b = random_uniform(rng, 15, 50), c = random_uniform(rng, 10, 40);
  const double t = random_uniform(rng, 1, 4), ro = random_uniform(rng, 0.2, 0.6 * t), ri = random_uniform(rng, 0.1, 0.9 * (t - ro));
  Case out{fmt::format("box {}x{}x{} shell t{} open top, outer rim r{} then inner rim r{}", g(a), g(b), g(c), g(t), g(ro), g(ri)), {}};
  const Solid box = *prim::make_box({0, 0, 0}, {a, b, c});
  const auto shelled = cadkernel::ops::offset::shell(box, std::vector<std::size_t>{*face_at(box, {a / 2, b / 2, c})}, t);
  if (!shelled) return out.verdict = refused("shell", shelled.error()), out;
  // The top edges over the outer sides (x or y at 0, a or b), or over the inner ones (t in from them).
  const auto rim = [&](const Solid& s, bool outer) {
    const double in = outer ? 0 : t;
    return edges_where(s, [&](Vec3 v, Vec3 m) {
      const bool side = std::abs(m.x - in) < 1e-9 || std::abs(m.x - (a - in)) < 1e-9 || std::abs(m.y - in) < 1e-9 ||
                        std::abs(m.y - (b - in)) < 1e-9;
      return std::abs(v.z - c) < 1e-9 && std::abs(m.z - c) < 1e-9 && side;
    });
  };
  const auto rounded = blend::fillet(*shelled, rim(*shelled, true), ro);
  if (!rounded) return out.verdict = refused("outer fillet", rounded.error()), out;
  const auto both = blend::fillet(*rounded, rim(*rounded, false), ri);
  if (!both) return out.verdict = refused("inner fillet", both.error()), out;
  const double outer_cut = spandrel(ro) * (2 * (a + b) - 8 * spandrel_offset(ro));
  const double inner_cut = spandrel(ri) * (2 * (a + b - 4 * t) + 2 * PI * spandrel_offset(ri));
  const double want = a * b * c - (a - 2 * t) * (b - 2 * t) * (c - t) - outer_cut - inner_cut;
  out.verdict = judge(*both, volume(*both), want, outer_cut + inner_cut, 23u);
  return out;
}

// A box a × b × c with one upright edge rounded by r, then a fillet or chamfer of size s asked of an edge where
// the round meets a side (x = a, y = b − r, or y = b, x = a − r): refused as smooth, naming the edge.
Case round_boundary_again(Rng& rng) {
  const double a = random_uniform(rng, 10, 60), b = random_uniform(rng, 10, 60), c = random_uniform(rng, 5, 40);
  const double r = random_uniform(rng, 0.5, 4), size = random_uniform(rng, 0.2, 5);
  const bool round = random_uniform(rng, 0, 1) < 0.5;
  const bool side = random_uniform(rng, 0, 1) < 0.5;
  Case out{fmt::format("box {}x{}x{} upright edge r{}, {} {} its boundary on the {}", g(a), g(b), g(c), g(r),
                       round ? "fillet" : "chamfer", g(size), side ? "x side" : "y side"),
           {}};
  const Solid box = *prim::make_box({0, 0, 0}, {a, b, c});
  const auto upright = box.edge_at({a, b, c / 2});
  if (!upright) return out.verdict = wrong("no upright edge"), out;
  const auto body = blend::fillet(box, std::vector<std::size_t>{*upright}, r);
  if (!body) return out.verdict = refused("fillet", body.error()), out;
  const auto boundary = body->edge_at(side ? Vec3{a, b - r, c / 2} : Vec3{a - r, b, c / 2});
  if (!boundary) return out.verdict = wrong("no edge where the round meets the side"), out;
  const std::vector<std::size_t> again{*boundary};
  const auto made = round ? blend::fillet(*body, again, size) : blend::chamfer(*body, again, size);
  const std::string want = fmt::format("cannot blend edge {}: {}", *boundary, blend::SMOOTH_EDGE);
  if (made) return out.verdict = wrong("blended a smooth edge"), out;
  if (made.error().message() != want) return out.verdict = wrong("refused as: " + made.error().display()), out;
  out.verdict = right();
  return out;
}

struct Family {
  const char* name;
  Case (*draw)(Rng&);
  // Every case comes out right; false for the families with faults still open (their reproductions are the
  // DISABLED_ tests below).
  bool settled = true;
  // Cases in the seeded run: none where one takes seconds.
  int light = 2;
};

const Family FAMILIES[] = {
    {"1 box fillet shell", rounded_box_shell},
    {"1 cylinder rim shell", rimmed_cylinder_shell},
    {"1 prism fillet shell", rounded_prism_shell},
    {"2 loft shell", loft_shell},
    {"2 sweep shell", sweep_shell},
    {"2 spline-sweep shell", spline_sweep_shell, true, 2},
    {"3 swept-edge fillet", swept_fillet},
    {"3 loft-edge fillet", loft_edge_fillet},
    {"3 spline-swept fillet", spline_swept_fillet, true, 1},
    {"4 turned box fillet", turned_box_fillet},
    {"5 thin-wall fillet", thin_wall_fillet},
    {"5 boss beside a wall", boss_beside_wall},
    {"6 side-edge chain", side_edge_fillet, false},
    {"7 STEP read back", step_read_back},
    {"8 thin torus mesh", thin_torus_mesh},
    {"plate holes chamfers", plate_holes},
    {"boss pattern fillet", boss_pattern},
    {"revolve fillet shell", revolved_ring},
    {"draft shell", drafted_box_shell},
    {"draft fillet shell", drafted_fillet_shell},
    {"shell rim fillets", shell_rim_fillet},
    {"round boundary again", round_boundary_again},
};

// A failure's kind: its text with the numbers taken out.
std::string kind_of(const std::string& reason) {
  std::string out;
  for (const char ch : reason) {
    const bool digit = std::isdigit(static_cast<unsigned char>(ch)) || ch == '.' || ch == '-' || ch == 'e' || ch == '+';
    if (digit && !out.empty() && out.back() == '#') continue;
    out += std::isdigit(static_cast<unsigned char>(ch)) ? '#' : ch;
  }
  return out;
}

struct Tally {
  int right = 0, wrong = 0, refused = 0;
  std::map<std::string, std::pair<int, std::string>> kinds;  // kind → (count, first case)
};

// Draws n cases of the family from the seed and tallies them.
Tally run(const Family& family, int n, std::uint64_t seed) {
  Tally t;
  Rng rng(seed);
  for (int i = 0; i < n; ++i) {
    const Case c = family.draw(rng);
    switch (c.verdict.outcome) {
      case Outcome::Right: ++t.right; continue;
      case Outcome::Wrong: ++t.wrong; break;
      case Outcome::Refused: ++t.refused; break;
    }
    const char* label = c.verdict.outcome == Outcome::Wrong ? "WRONG " : "REFUSED ";
    if (std::getenv("OMBRIC_SURVEY_EVERY")) std::printf("  %s%s -> %s\n", label, c.text.c_str(), c.verdict.reason.c_str());
    auto& k = t.kinds[label + kind_of(c.verdict.reason)];
    if (k.first++ == 0) k.second = c.text + " -> " + c.verdict.reason;
  }
  return t;
}

void print(const Family& family, const Tally& t) {
  std::printf("%-22s right %4d  wrong %4d  refused %4d\n", family.name, t.right, t.wrong, t.refused);
  for (const auto& [kind, first] : t.kinds) std::printf("    %4d x %s\n         e.g. %s\n", first.first, kind.c_str(), first.second.c_str());
  std::fflush(stdout);
}

// The closed forms reproduce the figures worked out by hand for the everyday cases.
TEST(EverydaySurvey, ClosedFormsAgreeWithWorkedCases) {
  // Box 40 × 30 × 20 rounded by 3, walls 1 open at the top: Steiner less the cavity and its opening.
  const double box = rounded_box(40, 30, 20, 3) - rounded_box(38, 28, 18, 2) - 34 * 24 * 1.0;
  EXPECT_NEAR(box, 3650.560369, 5e-7);
  EXPECT_NEAR(rimmed_cylinder(15, 30, 3) - rimmed_cylinder(14, 28, 2) - PI * 144, 3411.500847, 5e-7);
  // The loft of squares 10 → 6 over 20 walls 1 open at the top.
  const double k = -0.2, wall = std::sqrt(1 + k * k);
  const double outer = quadratic_integral([&](double z) { return 4 * std::pow(10 + k * z, 2); }, 0, 20);
  EXPECT_NEAR(outer - quadratic_integral([&](double z) { return 4 * std::pow(10 + k * z - wall, 2); }, 1, 20), 1537.593860, 5e-7);
  EXPECT_NEAR(PI * (9 - 2.5 * 2.5) * 20 * PI / 2, 271.414121, 5e-7);
  EXPECT_NEAR((64 - 4 * spandrel(1)) * 20 * PI / 2, 1983.651636, 5e-7);
  EXPECT_NEAR(60 * 50 * 20 + 20 * 12 * 25 + 64 * spandrel(2) + 2 * PI * 8 * (5.0 / 6.0 - PI / 4), 66057.347555, 5e-7);
  EXPECT_NEAR((30 * 3 + 15 * 27) * 10 + spandrel(6) * 10, 5027.257, 5e-4);
  // The spandrel's centroid, against a midpoint sum over a fine grid.
  const int n = 2000;
  double area = 0, moment = 0;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      const double x = (i + 0.5) / n, y = (j + 0.5) / n;
      if ((x - 1) * (x - 1) + (y - 1) * (y - 1) > 1) area += 1.0 / n / n, moment += x / n / n;
    }
  EXPECT_NEAR(area, spandrel(1), 1e-5);
  EXPECT_NEAR(moment / area, spandrel_offset(1), 1e-4);
}

// The rolling-ball reference fills a concave corner's spandrel and nothing beyond it.
TEST(EverydaySurvey, RollingBallFillsTheSpandrelOnly) {
  const Stand st{60, 50, 20, 20, 12, 12, 45, 0, {30, 25}};
  const RollingBall ball(st, 2);
  // Beside the tool's side x = 40 at height 20 + h: the spandrel is x − 40 < 2 − sqrt(4 − (2 − h)²).
  for (const double h : {0.1, 0.5, 1.0, 1.9})
    for (const double gap : {0.05, 0.5, 1.5}) {
      const double edge = 2 - std::sqrt(4 - (2 - h) * (2 - h));
      const Vec3 p{40 + gap, 25, 20 + h};
      const auto in = ball.inside(p);
      if (std::abs(gap - edge) > 0.25) {  // nearer the fillet the reference may say nothing
        ASSERT_TRUE(in.has_value()) << h << " " << gap;
        EXPECT_EQ(*in, gap < edge) << h << " " << gap;
      }
    }
  EXPECT_EQ(ball.inside({30, 25, 30}), std::optional<bool>(true));
  EXPECT_EQ(ball.inside({55, 25, 21}), std::optional<bool>(false));
}

// A few seeded cases of each family: right where the family is settled.
TEST(EverydaySurvey, SeededCasesComeOutRight) {
  mc_points = 300;
  seam_points = 27;
  for (const Family& family : FAMILIES) {
    const Tally t = run(family, family.light, 0x5EED0047);
    print(family, t);
    if (family.settled) {
      EXPECT_EQ(t.right, family.light) << family.name;
    }
  }
}

// Drawn cases whose removed volume came out 1.03e-9 and 1.04e-9 of it off: the round faces, swept along the
// skins' edges, met the skins' faces only to within their fit, and the slivers between counted in the integrals.
// The third, a wide round, is 2.8e-9 off when the round's sides on the faces are placed by its feet, which are
// found a little off the end section, rather than by the section's corner.
TEST(EverydaySurvey, SplineSweptFilletsTakeTheirVolume) {
  struct Drawn {
    std::vector<Vec3> through;
    double s, r;
    int mask;
  };
  const Drawn cases[] = {
      {{{0, 0, 0}, {10, -1.7738256704454707, 0}, {20, 0.97026761443826359, 0}, {30, -2.9641305986409057, 0},
        {40, -0.16350354478355156, 0}},
       1.7957787439759474, 0.61931897755936616, 15},
      {{{0, 0, 0}, {10, 1.1925480241488566, 0}, {20, 1.9753737063136336, 0}, {30, 0.90635849575134664, 0},
        {40, 0.82625551382200779, 0}},
       2.7264349596469812, 0.39652317268628345, 13},
      {{{0, 0, 0}, {10, 2.0520535411338034, 0}, {20, 1.8527389621435937, 0}, {30, -1.2834441698834258, 0},
        {40, 1.9073469397983596, 0}},
       2.7294193894003729, 2.0065407759938561, 4},
  };
  for (const Drawn& d : cases) {
    const Case c = swept_square_fillet(SplinePath(d.through), d.s, d.r, d.mask);
    EXPECT_EQ(c.verdict.outcome, Outcome::Right) << c.text << " -> " << c.verdict.reason;
  }
}

TEST(EverydaySurvey, DISABLED_Sweep) {
  const char* env = std::getenv("OMBRIC_SURVEY_CASES");
  const int n = env ? std::atoi(env) : 200;
  const char* only = std::getenv("OMBRIC_SURVEY_FAMILY");
  const char* base = std::getenv("OMBRIC_SURVEY_SEED");
  std::uint64_t seed = base ? std::strtoull(base, nullptr, 0) : 0x5EED0047;
  for (const Family& family : FAMILIES) {
    ++seed;
    if (only && std::string(family.name).find(only) == std::string::npos) continue;
    print(family, run(family, n, seed));
  }
}

// The plate [0, X] × [0, Y] × [0, T] joined by the turned box, its meeting edges rounded by r.
cadkernel::Result<Solid> stand_filleted(const Stand& st, double r) {
  const auto joined = cadkernel::ops::boolean::union_(*prim::make_box({0, 0, 0}, {st.X, st.Y, st.T}), st.tool());
  if (!joined) return joined;
  return blend::fillet(*joined, meeting_edges(*joined, st), r);
}

// The body agrees with the rolling ball at every point drawn near the tool's foot.
void expect_rolled(const Stand& st, double r, const Solid& body) {
  if (const auto bad = invalid(body)) ADD_FAILURE() << *bad;
  Rng rng(7);
  const double reach = std::hypot(st.w, st.d) / 2 + 2 * r;
  const Disagreement miss = monte_carlo(body, RollingBall(st, r), {st.c.x - reach, st.c.y - reach, st.z0 - 2 * r},
                                        {st.c.x + reach, st.c.y + reach, st.T + 2 * r}, 20000, rng);
  EXPECT_EQ(miss.count, 0) << "first at " << miss.first.debug() << (miss.body_inside ? " inside" : " outside");
}

double degrees(double d) { return d * PI / 180; }

// The largest radius whose ball keeps its contact on the face it rolls on where the chain turns, worked out from the
// boxes. Round an upright edge standing on the plate's top the contact sweeps the quarter circle between the walls'
// normals, and the top ends at x = X. Where a wall crosses the plate's side edge the ball in the corner of the top
// and the side rolls on the wall, and the wall ends at the upright edge beyond the side: turned φ from the top about
// the plate's edge the ball's centre lies r sin φ out along x and a radius off the wall (normal u), so that its
// contact lies r (sin φ t.x + (1 - u.x sin φ) t.y / u.y) along the wall (t, towards the upright) from the crossing,
// furthest at the top or the side. Under the tool's foot inside the plate the ball on the side face sweeps down it,
// and the side ends at z = 0.
struct RadiiOnFaces {
  double top = INFINITY, wall = INFINITY, foot = INFINITY;
  double least() const { return std::min({top, wall, foot}); }
};
RadiiOnFaces radii_on_faces(const Stand& st) {
  RadiiOnFaces out;
  if (st.z0 > 0) out.foot = st.z0;
  for (const Upright& u : uprights(st)) {
    if (u.at.x < st.X) {
      // The quarter circle holds +x where both ends lean towards it.
      const double most = u.na.x >= 0 && u.nb.x >= 0 ? std::hypot(u.na.x, u.nb.x) : std::max(u.na.x, u.nb.x);
      if (most > 0) out.top = std::min(out.top, (st.X - u.at.x) / most);
      continue;
    }
    // The wall of normal na runs to the edge d back along nb, the other one w back along na.
    for (const auto& [back, n, t] : {std::tuple{u.nb * -st.d, u.na, u.nb}, std::tuple{u.na * -st.w, u.nb, u.na}}) {
      const Vec2 other = u.at + back;
      const double most = std::max(t.y / n.y, t.x + (1 - n.x) * t.y / n.y);
      if (other.x < st.X && most > 0)
        out.wall = std::min(out.wall, std::hypot(back.x, back.y) * (u.at.x - st.X) / (u.at.x - other.x) / most);
    }
  }
  return out;
}

// The sentence of a chain refused where the ball turning would roll over a face's end, and the radius it names.
constexpr const char* ROLLS_OVER = "the face they lie on ends within the radius of the corner where they turn, where the "
                                   "ball would roll over its edge";
// The sentence of a chain refused where the ball of a straight fillet rests on the end of the face it would roll on
// beside a turn round a leaning edge.
constexpr const char* RESTS_AT_A_LEANING_TURN =
    "where the chain turns round a leaning edge at this edge's end such a ball leaves that edge";
std::optional<double> named_radius(const std::string& message) {
  const std::string under = "a radius under ";
  const auto at = message.find(under);
  if (at == std::string::npos) return std::nullopt;
  return std::stod(message.substr(at + under.size()));
}

// The sentence of a chain refused where the ball pivoting over the plate's side edge would fold its path: a tool wall
// crossing the side leans back over it (its outward normal points back over the plate).
constexpr const char* FOLDS = "the rolling ball's path folds over itself";
bool leans_back(const Stand& st) {
  const Vec2 ex{std::cos(st.angle), std::sin(st.angle)}, ey{-std::sin(st.angle), std::cos(st.angle)};
  for (const auto& [n, along, half, reach] : {std::tuple{ex, ey, st.w / 2, st.d / 2}, std::tuple{ey, ex, st.d / 2, st.w / 2}})
    for (const double s : {-1.0, 1.0}) {
      const Vec2 mid = st.c + n * (s * half), p = mid - along * reach, q = mid + along * reach;
      if ((p.x - st.X) * (q.x - st.X) < 0 && s * n.x < 0) return true;
    }
  return false;
}

// The body agrees with the rolling ball near each upright edge of the tool standing on the plate's top, where the
// chain turns: n points within r of it, from r / 2 under the top to r over it.
void expect_rolled_round_uprights(const Stand& st, double r, const Solid& body, int n = 6000) {
  Rng rng(11);
  for (const Upright& u : uprights(st)) {
    if (!(u.at.x < st.X)) continue;
    const Disagreement miss =
        monte_carlo(body, RollingBall(st, r), {u.at.x - r, u.at.y - r, st.T - r / 2}, {u.at.x + r, u.at.y + r, st.T + r}, n, rng);
    EXPECT_EQ(miss.count, 0) << "round (" << u.at.x << ", " << u.at.y << "), first at " << miss.first.debug()
                             << (miss.body_inside ? " inside" : " outside");
  }
}

// The draw filleted, and the body agrees with the rolling ball near the tool's foot and round its upright edges.
void expect_draw_rolled(const std::pair<Stand, double>& draw) {
  const auto& [st, r] = draw;
  SCOPED_TRACE(st.text() + fmt::format(" r{}", g(r)));
  const auto body = stand_filleted(st, r);
  ASSERT_TRUE(body.has_value()) << body.error().display();
  expect_rolled(st, r, *body);
  expect_rolled_round_uprights(st, r, *body);
}

// The tool's upright edge 0.194 from the plate's side, r 2: the ball turning round it on the top rolls over the side
// edge, its contact reaching 2 cos 50° = 1.29 towards the side. The piece round the edge, built as if the top ran on,
// hung past the side and held points a ball reaches (0.41 beside the side face, 1.01 from the tool); cut back to the
// side it still held points a ball coming over the side edge reaches. The sinking ball notches the turn's first
// section there: the corner's notched piece is joined, and the chain filleted as the ball fills it, as it is under
// the radius that keeps the contact on the top.
std::vector<blend::RollOver> side_rolls(const Stand& st, double r);
TEST(EverydaySurvey, ChainOverASideEdgeStaysInsideTheRollingBall) {
  const Stand st{30, 60, 18, 18, 13, 5, 38, degrees(50), {29, 34}};
  const double fits = radii_on_faces(st).top;
  ASSERT_NEAR(fits, (1 - 9 * std::cos(degrees(50)) + 6.5 * std::sin(degrees(50))) / std::cos(degrees(50)), 1e-12);
  int notched = 0;
  for (const blend::RollOver& roll : side_rolls(st, 2)) notched += roll.notched_piece(0.5, 1e-6).has_value();
  EXPECT_EQ(notched, 1);
  const auto body = stand_filleted(st, 2);
  ASSERT_TRUE(body.has_value()) << body.error().display();
  expect_rolled(st, 2, *body);
  expect_rolled_round_uprights(st, 2, *body);
  const auto under = stand_filleted(st, 0.3);
  ASSERT_TRUE(under.has_value()) << under.error().display();
  expect_rolled(st, 0.3, *under);
  expect_rolled_round_uprights(st, 0.3, *under);
}

// Seeded cases of the side-edge family whose upright edge on the top stands nearest the side, at a radius a
// thousandth either side of the one that keeps the turning ball's contact on the top: under it the chain is filleted
// as the ball fills it round the upright edges (its ends where it runs over the side edge, which may fall short of
// the ball pivoting on that edge, are not judged here), over it refused naming that radius.
TEST(EverydaySurvey, TurnBesideTheSideEdgeAtTheRadiusThatFits) {
  Rng rng(0x5EED0047 + 13);
  int tried = 0;
  for (int i = 0; i < 600 && tried < 3; ++i) {
    const auto [st, drawn] = draw_side_stand(rng);
    const RadiiOnFaces fits = radii_on_faces(st);
    // The top's turn alone nears its face's end, with room for the fillets along the walls.
    if (!(fits.top < 1.2 * drawn && fits.top > 0.5 && 1.1 * fits.top < std::min(fits.wall, fits.foot))) continue;
    // A wall leaning back over the side is refused for its pivot's fold at any radius.
    if (leans_back(st)) continue;
    ++tried;
    SCOPED_TRACE(st.text());
    const auto under = stand_filleted(st, fits.top * 0.999);
    ASSERT_TRUE(under.has_value()) << under.error().display();
    if (const auto bad = invalid(*under)) ADD_FAILURE() << *bad;
    expect_rolled_round_uprights(st, fits.top * 0.999, *under);
    const auto over = stand_filleted(st, fits.top * 1.001);
    ASSERT_FALSE(over.has_value());
    EXPECT_NE(over.error().message().find(ROLLS_OVER), std::string::npos) << over.error().display();
    EXPECT_EQ(named_radius(over.error().message()), std::optional<double>(std::floor(fits.top * 1000) / 1000))
        << over.error().display();
  }
  EXPECT_EQ(tried, 3);
}

// Where the ball turning round an upright edge on the top would put its contact past the side edge, it sinks over that
// edge as it turns instead, touching the upright edge and the side edge, its centre where the cylinders a radius about
// both meet, and then pivots on the side edge against the wall crossing the side, its centre where the cylinder about
// the side edge meets the wall's plane moved out by the radius. In the stand at r 2 and over the seeded draws
// where it does, those balls are clear of both boxes, yet the sinking ones cut into the turn's round where the round's
// contact reaches the side (the last section of a round kept on the top) and into the section of their own pipe half
// way along, and the pivoting ones cut into that section of the round too: a point just outside either lies inside a
// clear ball, as the rolling-ball search confirms. So neither the revolved round nor either pipe bounds the body
// there, which is creased where those surfaces cross: the chain is refused in either order, or filleted in either
// order as the rolling ball leaves it, creases and all, where the corner's piece is built.
TEST(EverydaySurvey, BallSinkingOverTheSideEdgeCutsIntoTheTurnsRound) {
  std::vector<std::pair<Stand, double>> stands{{{30, 60, 18, 18, 13, 5, 38, degrees(50), {29, 34}}, 2.0}};
  Rng rng(0x5EED0047 + 13);
  for (int i = 0; i < 400 && stands.size() < 5; ++i) {
    const auto drawn = draw_side_stand(rng);
    for (const Upright& u : uprights(drawn.first)) {
      const double gap = drawn.first.X - u.at.x, most = std::max(u.na.x, u.nb.x);
      if (gap > 0 && drawn.second * most > 1.05 * gap && std::min(u.na.x, u.nb.x) < 0) {
        stands.push_back(drawn);
        break;
      }
    }
  }
  int seen = 0;
  for (const auto& [st, r] : stands) {
    for (const Upright& u : uprights(st)) {
      const Vec2 stays = u.na.x < u.nb.x ? u.na : u.nb, crosses = u.na.x < u.nb.x ? u.nb : u.na;
      const double gap = st.X - u.at.x;
      // Clearly over, the reach growing all the way from the wall staying on the top to the one crossing the side.
      if (!(gap > 0 && r * crosses.x > 1.05 * gap && stays.x < 0)) continue;
      SCOPED_TRACE(st.text() + fmt::format(" r{} round ({}, {})", g(r), g(u.at.x), g(u.at.y)));
      const auto dir = [&](double s) {
        const Vec2 d = stays * std::cos(s) + crosses * std::sin(s);
        return Vec3{d.x, d.y, 0};
      };
      // Where the contact on the top reaches the side: its reach grows over the turn.
      double lo = 0, hi = PI / 2;
      for (int k = 0; k < 200; ++k) (r * dir(0.5 * (lo + hi)).x < gap ? lo : hi) = 0.5 * (lo + hi);
      const double s1 = 0.5 * (lo + hi);
      const Vec3 foot{u.at.x, u.at.y, st.T}, up{0, 0, 1};
      const auto centre = [&](double s) {
        const double level = r * dir(s).x - gap;
        return foot + dir(s) * r + up * std::sqrt(r * r - level * level);
      };
      // The pivoting ball's centre at b, from where the sinking ends (b0) down to the side edge's height (0): a
      // radius off the crossing wall, which runs from the upright edge along -stays, and about the side edge.
      const Vec3 last = centre(PI / 2), along{-stays.x, -stays.y, 0};
      const double b0 = std::atan2(last.z - st.T, last.x - st.X);
      const auto pivot = [&](double b) {
        const double x = st.X + r * std::cos(b);
        return Vec3{last.x, last.y, st.T + r * std::sin(b)} + along * ((x - last.x) / along.x);
      };
      // The least distance from p to the sinking (or pivoting) balls' centres, each checked clear of the boxes.
      bool pivoting = false;
      const auto nearest = [&](Vec3 p) {
        double least = INFINITY;
        for (int k = 1; k <= 2000; ++k) {
          const Vec3 c = pivoting ? pivot(b0 * (1 - k / 2000.0)) : centre(s1 + (PI / 2 - s1) * k / 2000.0);
          EXPECT_GE(std::min(st.plate_sdf(c), st.tool_sdf(c)), r - 1e-9);
          least = std::min(least, p.distance(c));
        }
        return least;
      };
      // The deepest point inside a sinking (or pivoting) ball over an arc, sampled: the arc about o from u0 to u1,
      // radius r.
      const auto deepest = [&](Vec3 o, Vec3 u0, Vec3 u1) {
        std::pair<double, Vec3> best{-INFINITY, o};
        const double w = std::acos(std::clamp(u0.dot(u1), -1.0, 1.0));
        for (int k = 1; k < 64; ++k) {
          const double t = k / 64.0;
          const Vec3 at = o + (u0 * std::sin((1 - t) * w) + u1 * std::sin(t * w)) * (r / std::sin(w));
          const double depth = r - nearest(at);
          if (depth > best.first) best = {depth, at + (at - o) * (0.25 * depth / r)};
        }
        return best;
      };
      // The round's section where its contact reaches the side, from the upright edge down to the top.
      const Vec3 turned = dir(s1), round_at = foot + turned * r + up * r;
      // The sinking ball's section half way along, from its contact on the upright edge to the one on the side edge.
      const double sm = 0.5 * (s1 + PI / 2);
      const Vec3 c = centre(sm), on_upright{u.at.x, u.at.y, c.z}, on_edge{st.X, (foot + dir(sm) * r).y, st.T};
      std::vector<std::pair<double, Vec3>> cuts{deepest(round_at, -turned, -up),
                                                deepest(c, (on_upright - c).unit(), (on_edge - c).unit())};
      pivoting = true;
      cuts.push_back(deepest(round_at, -turned, -up));
      for (const auto& [depth, p] : cuts) {
        // Well past the kernel's length tolerance (1e-6).
        EXPECT_GT(depth, 1e-5) << p.debug();
        ASSERT_GT(std::min(st.plate_sdf(p), st.tool_sdf(p)), 0.0) << p.debug();
        EXPECT_EQ(RollingBall(st, r).inside(p), std::optional<bool>(false)) << p.debug();
      }
      const auto joined = cadkernel::ops::boolean::union_(*prim::make_box({0, 0, 0}, {st.X, st.Y, st.T}), st.tool());
      ASSERT_TRUE(joined.has_value());
      auto edges = meeting_edges(*joined, st);
      const bool built = blend::fillet(*joined, edges, r).has_value();
      for (int order = 0; order < 2; ++order) {
        const auto body = blend::fillet(*joined, edges, r);
        ASSERT_EQ(body.has_value(), built) << (order ? "reversed" : "listed");
        if (body) {
          if (const auto bad = invalid(*body)) ADD_FAILURE() << *bad;
          if (order == 0) expect_rolled_round_uprights(st, r, *body, 1500);
        } else {
          EXPECT_NE(body.error().message().find(ROLLS_OVER), std::string::npos) << body.error().display();
        }
        std::reverse(edges.begin(), edges.end());
      }
      ++seen;
    }
  }
  EXPECT_EQ(seen, 5);
}

// Down the side, where the tool's wall leaning back over the side ends past it nearer than the fillet's reach in the
// acute corner, the ball rests on the tool's upright edge U there; over the plate's top edge L it would pivot resting
// so, its centre where the cylinders of radius r about L and about U meet. In four of the family's seeded draws that
// do so (the ball never reaching the wall beyond U), every such ball's section is cut on its side towards L: a point
// just inside it next to its contact on L lies in another clear ball, from that pipe's own near the top, then, where
// they reach it, the straight fillet's on the top (r over the top and r off the wall, not past the side), and lower
// down the ball pivoting on L against the wall or resting on U down the side. Where the straight fillet's balls reach
// in, the pipe is cut by a twentieth of r and more; where they do not, by under 3 %. So the body is creased across
// that pipe, which bounds it only towards U, and the chain is refused. The cut points are confirmed by the search over
// every clear ball.
TEST(EverydaySurvey, PipeOfTheBallRestingOnTheCornerAsItPivotsIsCutTowardsTheEdge) {
  struct Drawn {
    Stand st;
    double r;
    bool deep;  // the straight fillet's balls reach into the pipe
  };
  const Drawn cases[] = {
      {{50.503631149000057, 60.764238517143525, 11.025428547719114, 13.347874458127835, 17.33883376521122,
        3.9866569508778533, 23.411456759355403, 1.0146322253754925, {47.662382862845774, 27.116435258666048}},
       1.3839837318168442, true},
      {{60.329120133001503, 41.391632413306723, 11.146379586568512, 21.428388692403793, 18.837670605333805,
        5.9862305502282824, 20.916922429973482, 0.41647486739876594, {56.086972265170068, 24.655011411130769}},
       2.3502864008365103, true},
      {{57.531874906296849, 63.017028418028843, 22.25386528745139, 9.1640060458868824, 12.398919979103558,
        7.4916667232155492, 49.0907167752367, 1.1826941410987037, {56.989772492397606, 25.758319097494251}},
       2.664859126112789, false},
      {{33.447430105251343, 63.159658040480672, 17.49103963325755, 13.563544396502905, 8.46967718036999,
        8.6006078901322613, 27.42652256939423, 1.2650111989451154, {31.988750163676865, 28.584583052724554}},
       0.53079744471032342, false},
  };
  for (const auto& [st, r, deep] : cases) {
    SCOPED_TRACE(st.text() + fmt::format(" r{}", g(r)));
    const auto body = stand_filleted(st, r);
    ASSERT_FALSE(body.has_value());
    EXPECT_NE(body.error().message().find("the ball rolling along the other face rests on its end"), std::string::npos)
        << body.error().display();
    // The wall crossing the side that leans back over it, its outward normal n, and its end U past the side.
    const Vec2 ex{std::cos(st.angle), std::sin(st.angle)}, ey{-std::sin(st.angle), std::cos(st.angle)};
    std::optional<std::pair<Vec2, Vec2>> wall;
    for (const auto& [n, along, half, reach] : {std::tuple{ex, ey, st.w / 2, st.d / 2}, std::tuple{ey, ex, st.d / 2, st.w / 2}})
      for (const double s : {-1.0, 1.0}) {
        const Vec2 mid = st.c + n * (s * half), p = mid - along * reach, q = mid + along * reach;
        if ((p.x - st.X) * (q.x - st.X) < 0 && s * n.x < 0) wall = {n * s, p.x > st.X ? p : q};
      }
    ASSERT_TRUE(wall.has_value());
    const auto [n, U] = *wall;
    const double X = st.X, T = st.T;
    const auto clear = [&](Vec3 c) { return std::min(st.plate_sdf(c), st.tool_sdf(c)) >= r * (1 - 1e-12); };
    // The clear centre at x and z r from U, or r off the wall's plane, if there is one.
    const auto on_u = [&](double x, double z) -> std::optional<Vec3> {
      const double across = r * r - (x - U.x) * (x - U.x);
      if (across < 0) return std::nullopt;
      for (const double y : {U.y - std::sqrt(across), U.y + std::sqrt(across)})
        if (clear({x, y, z})) return Vec3{x, y, z};
      return std::nullopt;
    };
    const auto on_wall = [&](double x, double z) -> std::optional<Vec3> {
      const Vec3 c{x, U.y + (r - n.x * (x - U.x)) / n.y, z};
      return clear(c) ? std::optional<Vec3>(c) : std::nullopt;
    };
    // The nearest clear centre to p of each kind, sampled along its path.
    const auto nearest = [&](Vec3 p) {
      std::map<std::string, double> out;
      const auto keep = [&](const char* kind, std::optional<Vec3> c) {
        if (!c) return;
        auto& d = out.try_emplace(kind, INFINITY).first->second;
        d = std::min(d, p.distance(*c));
      };
      for (int k = 0; k <= 1000; ++k) {
        const double f = PI / 2 * k / 1000;
        keep("pivot on L against the wall", on_wall(X + r * std::sin(f), T + r * std::cos(f)));
        keep("pivot on L resting on U", on_u(X + r * std::sin(f), T + r * std::cos(f)));
        keep("straight fillet on the top", on_wall(X - 4 * r * k / 1000, T + r));
        keep("resting on U down the side", on_u(X + r, T - 4 * r * k / 1000));
      }
      return out;
    };
    const RollingBall ball(st, r);
    int sections = 0, by_top = 0;
    double deepest = 0;
    for (int k = 1; k < 24; ++k) {
      const double f = PI / 2 * k / 24;
      const auto c = on_u(X + r * std::sin(f), T + r * std::cos(f));
      if (!c) continue;
      ++sections;
      // Across the section from the contact on L to the contact on U, just inside it: the point next to L is cut, and
      // the deepest cut, with the kind of ball making it.
      const Vec3 a = (Vec3{X, c->y, T} - *c).unit(), b = (Vec3{U.x, U.y, c->z} - *c).unit();
      const double w = std::acos(std::clamp(a.dot(b), -1.0, 1.0));
      double least = INFINITY;
      std::string cut_by;
      Vec3 at;
      for (int j = 1; j < 10; ++j) {
        const double t = j / 10.0;
        const Vec3 p = *c + (a * std::sin((1 - t) * w) + b * std::sin(t * w)) * (r * 1.002 / std::sin(w));
        double here = INFINITY;
        for (const auto& [kind, d] : nearest(p)) {
          here = std::min(here, d);
          if (d < least) least = d, cut_by = kind, at = p;
        }
        if (j == 1) {
          EXPECT_LT(here, r * 0.9995) << "the section at " << c->debug() << " bounds the body next to L";
        }
      }
      if (k % 3 == 0) {
        EXPECT_EQ(ball.inside(at), std::optional<bool>(false)) << at.debug();
      }
      if (cut_by == "straight fillet on the top") ++by_top;
      deepest = std::max(deepest, 1.002 - least / r);
    }
    EXPECT_GT(sections, 5);
    if (deep) {
      EXPECT_GT(by_top, 5);
      EXPECT_GT(deepest, 0.05);
    } else {
      EXPECT_EQ(by_top, 0);
      EXPECT_LT(deepest, 0.03);
    }
  }
}

// Over the family's seeded draws: a chain is refused for a ball rolling over a face's end exactly where one of its
// turns' balls would, against the radii worked out from the boxes, naming the radius of one such turn; and where the
// ball turning on the top rolls over the side, filleted only as the rolling ball leaves it. A turn round a leaning
// edge whose ball rolls over is mostly refused for the ball of the straight fillet beside it, which rests on the
// face's end too: named the same way.
TEST(EverydaySurvey, SideEdgeChainRefusedOnlyWhereTheBallRollsOverAFacesEnd) {
  Rng rng(0x5EED0047 + 13);
  int rolls = 0, joined = 0;
  for (int i = 0; i < 40; ++i) {
    const auto [st, r] = draw_side_stand(rng);
    SCOPED_TRACE(st.text() + fmt::format(" r{}", g(r)));
    const RadiiOnFaces fits = radii_on_faces(st);
    const auto body = stand_filleted(st, r);
    if (body && r >= fits.top) {
      // The ball on the top rolls over the side: its corner's piece joined, as the rolling ball leaves it round the
      // uprights (the seeded draws below check such bodies in full).
      if (const auto bad = invalid(*body)) ADD_FAILURE() << *bad;
      expect_rolled_round_uprights(st, r, *body, 1500);
      ++joined;
    }
    if (body) continue;
    const std::string message = body.error().message();
    if (message.find(ROLLS_OVER) == std::string::npos && message.find(RESTS_AT_A_LEANING_TURN) == std::string::npos)
      continue;
    ++rolls;
    EXPECT_GE(r, fits.least()) << message;
    const auto named = named_radius(message);
    ASSERT_TRUE(named.has_value()) << message;
    bool one = false;
    for (const double fit : {fits.top, fits.wall, fits.foot}) one = one || (r >= fit && *named == std::floor(fit * 1000) / 1000);
    EXPECT_TRUE(one) << message << ": top " << fits.top << ", wall " << fits.wall << ", foot " << fits.foot;
  }
  EXPECT_GE(rolls, 3);
  EXPECT_GE(joined, 2);
}

// The tool's walls crossing the plate's side edge, from the uprights beyond the side: where on that edge (y), the
// wall's outward normal, and which way along y its air side lies.
struct SideCrossing {
  double y;
  Vec2 n;
  double out;
};
std::vector<SideCrossing> side_crossings(const Stand& st) {
  std::vector<SideCrossing> out;
  for (const Upright& u : uprights(st)) {
    if (!(u.at.x > st.X)) continue;
    for (const auto& [back, n] : {std::pair{u.nb * -st.d, u.na}, std::pair{u.na * -st.w, u.nb}}) {
      const Vec2 other = u.at + back;
      if (other.x < st.X)
        out.push_back({u.at.y + back.y * (u.at.x - st.X) / (u.at.x - other.x), n, n.y > 0 ? 1.0 : -1.0});
    }
  }
  return out;
}

// The ball of radius r in the corner of the plate's top and side, rolling on the tool's wall crossing the side edge at
// c, turned φ from the top about the plate's edge, found against the boxes alone: its centre (X + r sin φ, y, T +
// r cos φ), a radius off the plate, moved out from the crossing along y until the tool lies r off; and whether the
// tool's nearest point there is off the wall's face (more than one of the box's own coordinates clamped: on an edge).
std::pair<Vec3, bool> brute_turning_ball(const Stand& st, double r, const SideCrossing& c, double f) {
  constexpr int STEPS = 256, HALVINGS = 60;
  const auto centre = [&](double y) { return Vec3{st.X + r * std::sin(f), y, st.T + r * std::cos(f)}; };
  double lo = c.y, hi = c.y;
  for (int j = 1; j <= STEPS && st.tool_sdf(centre(hi)) < r; ++j) lo = hi, hi = c.y + c.out * 4 * r * j / STEPS;
  for (int j = 0; j < HALVINGS; ++j) {
    const double m = 0.5 * (lo + hi);
    (st.tool_sdf(centre(m)) < r ? lo : hi) = m;
  }
  const Vec3 q = centre(hi) - Vec3{st.c.x, st.c.y, (st.z0 + st.top) / 2};
  const double ca = std::cos(st.angle), sa = std::sin(st.angle);
  const Vec3 local{ca * q.x + sa * q.y, -sa * q.x + ca * q.y, q.z};
  const int clamped = (std::abs(local.x) > st.w / 2) + (std::abs(local.y) > st.d / 2) +
                      (std::abs(local.z) > (st.top - st.z0) / 2);
  return {centre(hi), clamped > 1};
}

// Whether some such ball touches the tool off the wall's face (on its upright edge beyond the side) as it turns from
// the top to the side.
bool brute_rests_off_the_wall(const Stand& st, double r, const SideCrossing& c) {
  constexpr int TURNS = 128;
  for (int k = 0; k <= TURNS; ++k)
    if (brute_turning_ball(st, r, c, PI / 2 * k / TURNS).second) return true;
  return false;
}

// Draws where a tool wall nearly square to the plate's side crosses the side edge and its upright edge stands a
// little way beyond the side: the chain turns there round the plate's edge, which leans off the wall, and the ball
// turning on the wall reaches past its upright edge. Its contact sweeps an ellipse about the plate's edge, and along
// the leaning side's fillet lies further out than r: the last draw's ball past 1.183 there, not the 1.478 that a
// circle of radius r gives. The chain is refused (for the turn, or for the fillet down the side beside it, whose
// ball rests on the upright), naming the largest radius (to a thousandth) whose turning ball keeps to the wall's face,
// found by halving on the radius against the boxes; and below it the chain is filleted.
const std::pair<Stand, double> TURNING_OFF_THE_WALL[] = {
    {{32.826854860309304, 58.717260333841466, 17.337967551107763, 13.779966017061769, 13.554974800596703,
      2.4701877980232512, 29.26213629356203, 1.3211170626487996, {29.267419623000976, 31.602896584805769}},
     3.9711871435651398},
    {{41.891643335863328, 64.392718504629102, 13.762020387906768, 14.331329165596349, 19.820664758754315,
      4.34115191758133, 29.935566057139276, 0.2380200663653132, {38.884367723766964, 25.364002113024021}},
     2.55820244437336},
    {{54.068012528576219, 66.168196883496478, 14.927629149969189, 14.048886414753031, 19.172055446824878,
      2.9826626220948578, 32.032578947946917, 0.22075302875515096, {50.755719504395294, 29.385282950438125}},
     2.2694148081668089}};

void expect_turning_off_the_wall(const std::pair<Stand, double>& draw) {
  const auto& [st, r] = draw;
  SCOPED_TRACE(st.text() + fmt::format(" r{}", g(r)));
  double fits = INFINITY;
  for (const SideCrossing& c : side_crossings(st)) {
    // Only a wall within a draft of square to the side makes a turn round the plate's edge.
    if (!(std::abs(c.n.x) < 0.25) || !brute_rests_off_the_wall(st, r, c)) continue;
    double lo = 0, hi = r;
    for (int k = 0; k < 40; ++k) (brute_rests_off_the_wall(st, 0.5 * (lo + hi), c) ? hi : lo) = 0.5 * (lo + hi);
    fits = std::min(fits, lo);
  }
  ASSERT_LT(fits, r);
  const auto body = stand_filleted(st, r);
  ASSERT_FALSE(body.has_value());
  const std::string message = body.error().message();
  EXPECT_TRUE(message.find(ROLLS_OVER) != std::string::npos ||
              message.find(RESTS_AT_A_LEANING_TURN) != std::string::npos)
      << message;
  const auto named = named_radius(message);
  ASSERT_TRUE(named.has_value()) << message;
  EXPECT_LE(*named, fits) << message;
  EXPECT_GT(*named, fits - 1e-3) << message;
}
TEST(EverydaySurvey, BallTurningOnAWallCrossingTheSideKeepsToItBelowTheNamedRadiusA) {
  expect_turning_off_the_wall(TURNING_OFF_THE_WALL[0]);
}
TEST(EverydaySurvey, BallTurningOnAWallCrossingTheSideKeepsToItBelowTheNamedRadiusB) {
  expect_turning_off_the_wall(TURNING_OFF_THE_WALL[1]);
}
TEST(EverydaySurvey, BallTurningOnAWallCrossingTheSideKeepsToItBelowTheNamedRadiusC) {
  expect_turning_off_the_wall(TURNING_OFF_THE_WALL[2]);
}
TEST(EverydaySurvey, BallTurningOnAWallCrossingTheSideFilletedBelowTheNamedRadius) {
  const auto& [st, r] = TURNING_OFF_THE_WALL[2];
  const auto body = stand_filleted(st, 1.18);
  ASSERT_TRUE(body.has_value()) << body.error().display();
  expect_rolled(st, 1.18, *body);
}

// Seeded draws of the family where the ball turning round an upright edge on the top sinks over the side edge and
// pivots on it against the wall crossing the side (the last with a wall leaning back over the side): the piece the
// ball leaves about that corner is joined, and the body agrees with the rolling ball near the tool's foot and round
// its upright edges. One draw to a TEST: each takes seconds under the sanitizers.
const std::pair<Stand, double> ROLLED_OVER_THE_SIDE[] = {
    {{68.737880541139958, 43.648818946789774, 22.094413619079404, 22.705031052086245, 18.396494600788856,
      6.3743908218097465, 30.589709856733982, 1.1212068633853252, {64.465757543249211, 21.369571005002229}},
     2.2105606490730207},
    {{39.282061107850225, 59.172947608579179, 13.659768502643875, 11.658700175625484, 9.504320767295992,
      2.2585637921362371, 40.510269635961848, 1.0636983009969356, {37.478211736451257, 27.027162046604442}},
     2.1288213252101533},
    {{54.910832154835418, 78.945379645216178, 11.607564282810435, 19.069344357817688, 10.140751690146264,
      5.7639967746576755, 25.581143819032832, 0.93825262013896493, {56.296376551247171, 36.271742952133742}},
     1.5317231467967336}};
void expect_rolled_over_the_side(const std::pair<Stand, double>& draw) {
  ASSERT_GE(draw.second, radii_on_faces(draw.first).top) << draw.first.text();
  expect_draw_rolled(draw);
}
TEST(EverydaySurvey, BallRollingOverTheSideEdgeAsItTurnsJoinedA) { expect_rolled_over_the_side(ROLLED_OVER_THE_SIDE[0]); }
TEST(EverydaySurvey, BallRollingOverTheSideEdgeAsItTurnsJoinedB) { expect_rolled_over_the_side(ROLLED_OVER_THE_SIDE[1]); }
TEST(EverydaySurvey, BallRollingOverTheSideEdgeAsItTurnsJoinedC) { expect_rolled_over_the_side(ROLLED_OVER_THE_SIDE[2]); }

// The upright edge standing on the top half a unit in from the plate's corner, its walls crossing both sides near it:
// turning there the ball sinks over both side edges at once, which the corner piece made for one side does not hold.
// Refused, or filleted only as the rolling ball leaves it.
TEST(EverydaySurvey, BallTurningBesideThePlatesCornerRollsOverBothSides) {
  const double angle = 0.4, half = 6;
  const Vec2 corner{39.5, 39.5};
  const Vec2 c{corner.x + half * (std::cos(angle) - std::sin(angle)), corner.y + half * (std::sin(angle) + std::cos(angle))};
  const Stand st{40, 40, 15, 2 * half, 2 * half, 5, 35, angle, c};
  for (const double r : {1.0, 2.0}) {
    SCOPED_TRACE(r);
    const auto body = stand_filleted(st, r);
    if (!body) continue;
    expect_rolled(st, r, *body);
    expect_rolled_round_uprights(st, r, *body);
  }
}

// A chamfer of distance d round the same stand: over the top (z > T, x < X) the chamfer planes along the walls run
// on past the upright edges until they meet, so a point outside the tool is filled exactly when its height h over
// the top and the most it lies beyond any wall's plane, g, give 0 < g <= d - h. Beyond the side and under the top,
// more than d from the tool, the body holds nothing: the piece at the upright edge 0.194 from the side, built as if
// the top ran on, hung there (569 of 64090 such points held at d 2).
TEST(EverydaySurvey, ChamferTurningBesideTheSideEdgeStopsAtTheSide) {
  const Stand st{30, 60, 18, 18, 13, 5, 38, degrees(50), {29, 34}};
  const auto joined = cadkernel::ops::boolean::union_(*prim::make_box({0, 0, 0}, {st.X, st.Y, st.T}), st.tool());
  ASSERT_TRUE(joined.has_value());
  const auto edges = meeting_edges(*joined, st);
  const auto beyond_walls = [&](Vec3 p) {
    double most = -INFINITY;
    for (const Upright& u : uprights(st)) most = std::max({most, u.na.x * (p.x - u.at.x) + u.na.y * (p.y - u.at.y),
                                                            u.nb.x * (p.x - u.at.x) + u.nb.y * (p.y - u.at.y)});
    return most;
  };
  for (const double d : {0.5, 2.0}) {
    SCOPED_TRACE(d);
    const auto body = blend::chamfer(*joined, edges, d);
    ASSERT_TRUE(body.has_value()) << body.error().display();
    if (const auto bad = invalid(*body)) ADD_FAILURE() << *bad;
    const auto index = cadkernel::query::SolidIndex::new_(*body);
    Rng rng(5);
    int over = 0, under = 0, wrong = 0;
    for (int i = 0; i < 40000; ++i) {
      const Vec3 p{random_uniform(rng, st.X - 6, st.X + 3), random_uniform(rng, 38, 52), random_uniform(rng, st.T - 3, st.T + d + 1)};
      std::optional<bool> want;
      if (p.z > st.T && p.x < st.X) {
        const double g = beyond_walls(p), h = p.z - st.T;
        if (std::abs(g) > 1e-6 && std::abs(g - (d - h)) > 1e-6 && st.X - p.x > 1e-6) want = g < 0 || g <= d - h;
        ++over;
      } else if (p.z < st.T && p.x > st.X && st.tool_sdf(p) > d + 1e-6) {
        want = false;
        ++under;
      }
      if (!want) continue;
      const Loc got = index.classify(p);
      if (got != Loc::On && (got == Loc::In) != *want && wrong++ == 0)
        ADD_FAILURE() << p.debug() << (*want ? " left out" : " held");
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(over, 5000);
    EXPECT_GT(under, 2000);
  }
}

// Seeded cases of the side-edge family that come out right: the tool's foot inside the plate or out past its
// side, turned 19° to 66°, r 0.5 to 2.2, against the rolling ball, over the tool's foot and close round its upright
// edges on the top. (A fifth, plate 59.41 × 41.39 × 10.47, box 15.54 × 18.25 turned 18° about (61.49, 22.75), r
// 2.04, falls short by a sliver under the ball pivoting on the side edge, where the fillets end flush.)
TEST(EverydaySurvey, ChainOverASideEdgeRolledInSeededCases) {
  const std::pair<Stand, double> cases[] = {
      {{32.049983294962786, 58.675696943669521, 18.363931448856611, 21.559182544145585, 17.543764867718259,
        1.7499268818228022, 36.654904356691134, 1.0563309569790236, {30.013914974479409, 30.480045596566441}},
       2.1861039982583952},
      {{42.331750386044504, 79.748434989522451, 14.942377741297943, 19.122065627287498, 21.526282691264839,
        7.2047377416787963, 26.271072280351397, 1.0150894191700921, {37.36230321125678, 28.602944890296872}},
       0.52029061318712921},
      {{50.887652788515126, 54.10201289395399, 12.825745476793895, 16.760312256674446, 11.671019812148064,
        3.6822538544244834, 32.495476138809629, 1.159096039410473, {49.062570101128244, 26.149938426202855}},
       0.5685028962918719},
      {{57.521092673294888, 53.916941602585055, 24.563670361464531, 18.714569196968245, 21.877738086697612,
        15.045294394840957, 48.062794447675778, 0.33016574901150042, {60.802157686871446, 27.237160672843242}},
       1.1240340024001738}};
  for (const auto& [st, r] : cases) {
    SCOPED_TRACE(st.text());
    const auto body = stand_filleted(st, r);
    if (leans_back(st) && !body) {
      // Its ends over the side edge fell short of the pivoting ball by a sliver; with the folding pivot's piece
      // the ball down the side meets the wall's far edge past the side.
      EXPECT_NE(body.error().message().find("blend size exceeds the adjacent face"), std::string::npos)
          << body.error().display();
      continue;
    }
    ASSERT_TRUE(body.has_value()) << body.error().display();
    expect_rolled(st, r, *body);
    expect_rolled_round_uprights(st, r, *body);
  }
}

// The radii, each under r, past which a meeting edge's ball has a contact off its face across the edge's middle, from
// the boxes: down the side along a wall crossing it (in the air angle a between them the contacts reach r / tan(a / 2)
// from the corner, the wall ending at the tool's upright edge past the side, the side at the plate's end), along the
// tool's bottom on the side (the side ends at z = 0, the bottom at the tool's outline), and along a wall's foot on
// the top (the top ends at x = X).
std::vector<double> radii_off_faces(const Stand& st, double r) {
  std::vector<double> out;
  const auto keep = [&](double fits) {
    if (fits < r) out.push_back(fits);
  };
  const Vec2 ex{std::cos(st.angle), std::sin(st.angle)}, ey{-std::sin(st.angle), std::cos(st.angle)};
  std::vector<double> crossed;
  for (const auto& [n0, along, half, reach] :
       {std::tuple{ex, ey, st.w / 2, st.d / 2}, std::tuple{ey, ex, st.d / 2, st.w / 2}})
    for (const double s : {-1.0, 1.0}) {
      const Vec2 n = n0 * s, mid = st.c + n * half, p = mid - along * reach, q = mid + along * reach;
      if ((p.x - st.X) * (q.x - st.X) < 0) {
        const Vec2 out_end = p.x > st.X ? p : q, in_end = p.x > st.X ? q : p;
        const Vec2 on = in_end + (out_end - in_end) * ((st.X - in_end.x) / (out_end.x - in_end.x));
        const double wall = (out_end - on).length();
        const Vec2 uw = (out_end - on) / wall, us{0, n.y > 0 ? 1.0 : -1.0};
        const double t = std::tan(0.5 * std::acos(std::clamp(uw.dot(us), -1.0, 1.0)));
        keep(wall * t);
        keep((us.y > 0 ? st.Y - on.y : on.y) * t);
        crossed.push_back(on.y);
        // The foot on the top, from the end inside the plate to the side.
        const Vec2 m = (in_end + on) * 0.5;
        if (n.x > 0) keep((st.X - m.x) / n.x);
      } else if (p.x < st.X && n.x > 0) {
        keep((st.X - (p.x + q.x) / 2) / n.x);
      }
    }
  if (crossed.size() == 2) {
    keep(st.z0);
    // The bottom's depth past the side across the middle of its edge there: the outline's furthest point on that line.
    const double y = 0.5 * (crossed[0] + crossed[1]);
    double deepest = -INFINITY;
    const auto ups = uprights(st);
    const Vec2 ring[] = {ups[0].at, ups[1].at, ups[3].at, ups[2].at};
    for (int i = 0; i < 4; ++i) {
      const Vec2 a = ring[i], b = ring[(i + 1) % 4];
      if ((a.y - y) * (b.y - y) <= 0 && a.y != b.y)
        deepest = std::max(deepest, a.x + (b.x - a.x) * (y - a.y) / (b.y - a.y));
    }
    keep(deepest - st.X);
  }
  return out;
}

// Down the side, where a wall past the side is shorter than the reach of the ball in the corner between them, the
// ball rests on the tool's upright edge beyond the wall or, past it, touches the next wall (balls so placed are
// clear of both boxes and touch both, while the ball touching the side and the short wall's plane misses the tool),
// and round the chain's ends it pivots over the top's edge and the tool's bottom edge resting so; under the tool the
// ball along its bottom may rest on the plate's bottom edge. No piece is built for such a pivot, and the pieces
// built for a ball on the face overfill the rolling ball (built so, 40 of the 53 such survey chains that came out
// held points a clear ball reaches, 13 did not): the chain is refused, naming the radius under which every
// meeting edge's ball keeps its contacts on the faces, worked out from the boxes. Under it the chain is filleted as
// the ball fills it, or refused for something else.
TEST(EverydaySurvey, ChainWithABallOffAFaceNamesTheRadiusThatKeepsItOn) {
  Rng rng(0x5EED0047 + 29);
  int named = 0, under = 0, built = 0;
  for (int i = 0; i < 300 && named < 8; ++i) {
    const auto [st, r] = draw_side_stand(rng);
    const auto body = stand_filleted(st, r);
    if (body || body.error().message().find("blend size exceeds the adjacent face") == std::string::npos) continue;
    SCOPED_TRACE(st.text() + fmt::format(" r{}", g(r)));
    ++named;
    const std::vector<double> off = radii_off_faces(st, r);
    ASSERT_FALSE(off.empty()) << body.error().display();
    const double fits = *std::min_element(off.begin(), off.end());
    EXPECT_EQ(named_radius(body.error().message()), std::optional<double>(std::floor(fits * 1000) / 1000))
        << body.error().display();
    if (under >= 3) continue;
    ++under;
    // Whatever the order the edges are listed in.
    const auto joined = cadkernel::ops::boolean::union_(*prim::make_box({0, 0, 0}, {st.X, st.Y, st.T}), st.tool());
    ASSERT_TRUE(joined.has_value());
    auto back = meeting_edges(*joined, st);
    std::reverse(back.begin(), back.end());
    const auto reversed = blend::fillet(*joined, back, r);
    ASSERT_FALSE(reversed.has_value());
    EXPECT_EQ(named_radius(reversed.error().message()), named_radius(body.error().message()))
        << reversed.error().display();
    const auto smaller = stand_filleted(st, fits * 0.999);
    if (!smaller) {
      EXPECT_EQ(smaller.error().message().find("blend size exceeds the adjacent face"), std::string::npos)
          << smaller.error().display();
      continue;
    }
    ++built;
    expect_rolled(st, fits * 0.999, *smaller);
    expect_rolled_round_uprights(st, fits * 0.999, *smaller);
  }
  EXPECT_EQ(named, 8);
  EXPECT_GT(built, 0);
}

// A draw (default seed) whose tool's upright edge stands 0.0011 past the plate's side: the wall between them, in the
// 25° corner it makes with the side, keeps the ball down the side on it only under a radius of 0.00044, which rounded
// down to a thousandth left no radius named. The sentence names it to three figures, against the boxes' own; under
// it the ball keeps to the wall, and the chain is filleted as the ball fills it or refused for something else (there
// the ball's path folds over the top's edge).
TEST(EverydaySurvey, WallAHairPastTheSideNamesItsTinyRadius) {
  const Stand st{35.862875554562073, 76.274239576132302, 13.604742746017166, 21.530149762307197, 22.035856964114522,
                 6.6422232765670595, 27.924710448631515, 1.1371915465874625, {41.339127412573028, 41.067723038839091}};
  const double r = 2.7908948081838512;
  const auto body = stand_filleted(st, r);
  ASSERT_FALSE(body.has_value());
  const std::string message = body.error().message();
  EXPECT_NE(message.find("such a ball is not supported"), std::string::npos) << message;
  const std::vector<double> off = radii_off_faces(st, r);
  ASSERT_FALSE(off.empty());
  const double fits = *std::min_element(off.begin(), off.end());
  ASSERT_LT(fits, 1e-3);
  const auto named = named_radius(message);
  ASSERT_TRUE(named.has_value()) << message;
  EXPECT_LE(*named, fits);
  EXPECT_GT(*named, fits * 0.99);
  const auto smaller = stand_filleted(st, *named * 0.999);
  if (smaller) {
    expect_rolled(st, *named * 0.999, *smaller);
  } else {
    EXPECT_EQ(smaller.error().message().find("blend size exceeds the adjacent face"), std::string::npos)
        << smaller.error().display();
  }
}

// The ball down the side in the 60° corner between the side and the tool's wall leaning back 30° over it: the wall
// runs 3.381 past the side, short of the 2√3 = 3.464 at which a ball of r 2 touches it, so that ball rests on the
// tool's upright edge (once the fillet along the bottom, ending past the vertex, and the one up the wall, cut flush
// with the bottom's plane, left out and held points the pivoting ball sweeps). Refused naming 3.381 tan 30°; under
// that the chain is filleted as the ball fills it, round the foot on the side too.
TEST(EverydaySurvey, ChainRoundTheFootOnASideFaceFillsTheRollingBall) {
  const Stand st{40, 60, 20, 16, 16, 10, 40, degrees(30), {40, 30}};
  // The wall's corner past the side: from the centre 8 along its normal (-1/2, √3/2) and 8 along the box's x.
  const double corner = 40 + 8 * std::cos(degrees(30)) - 8 * 0.5, wall = (corner - 40) / std::cos(degrees(30));
  const auto body = stand_filleted(st, 2);
  ASSERT_FALSE(body.has_value());
  EXPECT_NE(body.error().message().find("the ball rolling along the other face rests on its end"), std::string::npos)
      << body.error().display();
  const double fits = wall * std::tan(degrees(30));
  EXPECT_EQ(named_radius(body.error().message()), std::optional<double>(std::floor(fits * 1000) / 1000))
      << body.error().display();
  for (const double r : {1.9, 1.5}) {
    SCOPED_TRACE(r);
    const auto under = stand_filleted(st, r);
    ASSERT_TRUE(under.has_value()) << under.error().display();
    expect_rolled(st, r, *under);
    // Close about the foot's corner on the side, where the chain runs on over the tool's bottom edge.
    Rng rng(3);
    const Disagreement miss = monte_carlo(*under, RollingBall(st, r), {40, 36, 6}, {46, 44, 12}, 6000, rng);
    EXPECT_EQ(miss.count, 0) << "first at " << miss.first.debug() << (miss.body_inside ? " inside" : " outside");
  }
}

// The same stand at radii under the one that keeps the balls on the faces: at 1.85, 1.94 and 1.95 the pivot's piece
// over the tool's bottom edge on the side once failed to join the straight fillets (edges used once), where its
// fitted curves run into the tool's wall tangentially; at 1.8, 1.9 and 1.93 it joined.
TEST(EverydaySurvey, ChainRoundTheFootJoinsItsPivotAtAnyRadius) {
  const Stand st{40, 60, 20, 16, 16, 10, 40, degrees(30), {40, 30}};
  for (const double r : {1.85, 1.94, 1.95}) {
    SCOPED_TRACE(r);
    const auto body = stand_filleted(st, r);
    ASSERT_TRUE(body.has_value()) << body.error().display();
    expect_rolled(st, r, *body);
  }
}

// The balls resting on both boxes where the side-edge chain's pieces are joined see a layer a hundredth of a radius
// deep: the stand above filleted by 1.5 holds what a ball of 1.5 leaves, a layer too many for a ball 2.5 % smaller
// and too few for one 2.5 % larger (along a straight stretch (√2 − 1) 2.5 % = 1.04 % of the radius deep, a little
// more round the upright edges on the top).
TEST(EverydaySurvey, RestingBallsSeeALayerAHundredthOfARadiusDeep) {
  const Stand st{40, 60, 20, 16, 16, 10, 40, degrees(30), {40, 30}};
  const double r = 1.5;
  const auto body = stand_filleted(st, r);
  ASSERT_TRUE(body.has_value()) << body.error().display();
  const auto index = cadkernel::query::SolidIndex::new_(*body);
  // At the tops and the feet of the two walls crossing the side and of the upright edge 2.93 past it, and at the two
  // upright edges on the top.
  EXPECT_EQ(RestingBalls(st, r).places().size(), 8u);
  for (const double ball : {r, r * 0.975, r * 1.025}) {
    SCOPED_TRACE(ball);
    Rng rng(5);
    const SeamMiss m = RestingBalls(st, ball).check(index, RollingBall(st, ball), seam_points, 1e-3 * ball, rng);
    EXPECT_EQ(m.found, ball != r) << m.at.debug() << " " << m.depth;
    if (ball == r || !m.found) continue;
    EXPECT_EQ(m.body_inside, ball < r) << m.at.debug();
    // Too many in, how far the body comes into the ball; too few, how far the reference finds no ball off the point.
    EXPECT_GT(m.depth, 0) << m.at.debug();
    EXPECT_LT(m.depth, 0.02 * ball) << m.at.debug();
  }
}

// Three second-seed side-edge draws (354, 463, 936) were called wrong for a layer of 1e-4 r to 1.8e-3 r missing
// beyond a ball resting on both boxes. The points do lie in what the rolling ball leaves: the nearest centre clear
// of both boxes by r, sought independently (Newton onto both offsets from a 40³ grid of starts, then down the
// path; no point on one offset alone comes nearer), is 1.000138 r, 1.001 r and 1.001 r away. The body holds them:
// its nearest face lies on that ball's sphere, 1.4e-4 r, 1e-3 r and 1e-3 r off, its outward normal turned from the
// point. Classify called them outside: along (0.5773, 0.5211, 0.6285) from the first the line's shallow crossing of
// a spline face next to its patch's corner was missed (Newton kept within the piece stalled against its side), and
// along (0.1353, -0.9048, 0.4036) from the others a crossing of the blend's spline where its sheet folds back past
// the crease it is trimmed at, 0.07 from the face's edge, was taken as in the face.
struct FoldDraw {
  Stand st;
  double r;
  Vec3 p;
};
const FoldDraw FOLD_DRAWS[] = {
    {{36.591993339809889, 46.184974500688206, 11.599902755380672, 24.474791442189293, 23.177917754250785,
      5.1152366740812019, 33.066805059750408, 0.27700819451384873, {30.610744953936852, 24.668762370715299}},
     1.6783297709112983,
     {37.955803372197302, 38.989886313408263, 5.1214828213913481}},
    {{41.546942531811702, 65.420943046207498, 12.855833486134705, 24.976215457346466, 10.682658042697774,
      7.0064486373293935, 23.42138910248655, 1.362190820290121, {38.395684953902382, 25.365065907834904}},
     2.2278761773216043,
     {41.228403771418854, 11.121479044925602, 13.177613032188139}},
    {{49.563626236381893, 68.64175588564288, 24.717015443715155, 21.912853172512854, 9.2227307282591866,
      14.889210587739667, 32.3573434673715, 1.347817141153733, {47.022721619293179, 30.707497961276708}},
     2.2624968714789802,
     {49.272574263286678, 18.140861616053996, 25.045914719342509}}};

// The draws' bodies and indexes, built once for the tests below.
struct FoldBody {
  Solid body;
  cadkernel::query::SolidIndex index;
};
const std::vector<FoldBody>& fold_bodies() {
  static const std::vector<FoldBody> bodies = [] {
    std::vector<FoldBody> out;
    for (const FoldDraw& d : FOLD_DRAWS) {
      auto body = stand_filleted(d.st, d.r);
      if (!body) return std::vector<FoldBody>{};
      out.push_back({*body, cadkernel::query::SolidIndex::new_(*body)});
    }
    return out;
  }();
  return bodies;
}

// Whether the ray's crossings alternate, the last leaving the body, and their count's parity.
std::pair<bool, bool> crossings_alternate(const cadkernel::query::SolidIndex& index, Vec3 p, Vec3 d) {
  const auto [hits, failed] = index.ray_hits(p, d);
  bool leaving = true, alternate = !failed;
  for (auto h = hits.rbegin(); h != hits.rend() && alternate; ++h, leaving = !leaving)
    alternate = !h->on_edge && !h->grazing && (h->normal.dot(d) > 0) == leaving;
  return {alternate, hits.size() % 2 == 1};
}

TEST(EverydaySurvey, ClassifyHoldsPointsJustInsideSideEdgeFillets) {
  ASSERT_EQ(fold_bodies().size(), std::size(FOLD_DRAWS));
  for (std::size_t k = 0; k < std::size(FOLD_DRAWS); ++k) {
    const FoldDraw& d = FOLD_DRAWS[k];
    SCOPED_TRACE(d.st.text());
    const auto& index = fold_bodies()[k].index;
    const auto near = index.closest_point(d.p);
    ASSERT_GT(near.distance, 1e-4 * d.r);
    ASSERT_LT(near.distance, 2e-3 * d.r);
    for (const Vec3 n : index.normals_at(near.point)) EXPECT_LT(n.dot(d.p - near.point), 0) << near.point.debug();
    EXPECT_EQ(index.classify(d.p), Loc::In);
    // Along the two rays that went wrong the crossings alternate, leaving the body an odd number of times.
    for (const Vec3 ray : {Vec3{0.5773, 0.5211, 0.6285}, Vec3{0.1353, -0.9048, 0.4036}}) {
      const auto [alternate, odd] = crossings_alternate(index, d.p, ray);
      EXPECT_TRUE(alternate) << ray.debug();
      EXPECT_TRUE(odd) << ray.debug();
    }
  }
}

// Points a thousandth of a radius off these bodies' spline faces along the face's normal, clear of the face's
// boundary and with no other face nearer: inside behind the face, outside before it. Classify says so, and along
// each of a few fixed rays the crossings alternate between entering and leaving, the last leaving, as many as that
// side asks.
TEST(EverydaySurvey, ClassifyBesideSideEdgeSplinesFollowsTheirNormals) {
  ASSERT_EQ(fold_bodies().size(), std::size(FOLD_DRAWS));
  const Vec3 rays[] = {{0.5773, 0.5211, 0.6285}, {0.1353, -0.9048, 0.4036}};
  for (std::size_t k = 0; k < std::size(FOLD_DRAWS); ++k) {
    const FoldDraw& d = FOLD_DRAWS[k];
    SCOPED_TRACE(d.st.text());
    const Solid& body = fold_bodies()[k].body;
    const auto& index = fold_bodies()[k].index;
    const double off = 1e-3 * d.r;
    Rng rng(11);
    int checked = 0;
    for (std::size_t f = 0; f < body.faces.size(); ++f) {
      const auto* nurbs = body.faces[f].surface.as<cadkernel::geom::surface::Surface::Nurbs>();
      if (!nurbs) continue;
      const auto dom = nurbs->s->domain();
      for (int i = 0; i < 16; ++i) {
        const Vec3 q = nurbs->s->eval(random_uniform(rng, dom.u.first, dom.u.second),
                                      random_uniform(rng, dom.v.first, dom.v.second));
        if (index.point_in_face(f, q) != Loc::In) continue;
        const auto edge = cadkernel::topo::facepoly::nearest_boundary(body, body.faces[f].loops, q, false);
        if (!edge || edge->distance < 20 * off) continue;
        const Vec3 n = body.faces[f].normal_at(q);
        for (const bool inside : {true, false}) {
          const Vec3 p = q + n * (inside ? -off : off);
          // No other face nearer than the one it was set off.
          if (index.closest_point(p).distance < 0.99 * off) continue;
          ++checked;
          EXPECT_EQ(index.classify(p), inside ? Loc::In : Loc::Out) << p.debug() << " face " << f;
          for (const Vec3 ray : rays) {
            const auto [alternate, odd] = crossings_alternate(index, p, ray);
            if (alternate) {
              EXPECT_EQ(odd, inside) << p.debug() << " face " << f << " along " << ray.debug();
            }
          }
        }
      }
    }
    EXPECT_GT(checked, 60);
  }
}

// Classify's cost over 100000 points spread through the box of the second draw's body (timed by hand).
TEST(EverydaySurvey, DISABLED_ClassifyTimingAboutSideEdgeSplines) {
  ASSERT_EQ(fold_bodies().size(), std::size(FOLD_DRAWS));
  const auto& index = fold_bodies()[1].index;
  Rng rng(3);
  std::vector<Vec3> points;
  for (int i = 0; i < 100000; ++i)
    points.push_back({random_uniform(rng, index.bbox.min.x, index.bbox.max.x),
                      random_uniform(rng, index.bbox.min.y, index.bbox.max.y),
                      random_uniform(rng, index.bbox.min.z, index.bbox.max.z)});
  for (const Vec3 p : points) (void)index.classify(p);  // every face polygon made before the clock starts
  const auto start = std::chrono::steady_clock::now();
  std::array<int, 3> count{};
  for (const Vec3 p : points) ++count[static_cast<std::size_t>(index.classify(p))];
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  fmt::print("classify: {} points in {:.1f} ms: in {} on {} out {}\n", points.size(), ms, count[0], count[1], count[2]);
}

// A stand whose tool's foot lies just above the plate's floor, turned so one wall crosses the side near its corner:
// the body kept a layer about a thousandth of a radius deep under the foot just past the side, inside a ball clear
// of both boxes. Either the body leaves every resting ball there, or the fillet is refused.
TEST(EverydaySurvey, NoLayerUnderALowFootPastTheSide) {
  const Stand st{55.883672305748632, 41.227313444991943, 10.818967740885018, 13.946787712006408, 21.849821956522366,
                 1.2013721745515595, 20.095083970596232, 0.55151012567853896, {53.386616221997258, 17.488981601908588}};
  const double r = 3.6235730696380943;
  const auto body = stand_filleted(st, r);
  if (!body) {
    // Refused: the ball rests on the plate's bottom edge as it turns under the foot, and the sentence says so.
    EXPECT_NE(body.error().display().find("rests on its end"), std::string::npos) << body.error().display();
    return;
  }
  const auto index = cadkernel::query::SolidIndex::new_(*body);
  const RollingBall ball(st, r);
  // The body's surface nearest the place the layer was seen lies in no ball clear of both boxes.
  const auto near = index.closest_point({56.743474686730124, 6.5802359809242761, 0.89381048407010433});
  EXPECT_LT(ball.held(near.point), 1e-4 * r) << near.point.debug();
  Rng rng(7);
  const SeamMiss m = RestingBalls(st, r).check(index, ball, seam_points, 1e-3 * r, rng);
  EXPECT_FALSE(m.found) << m.at.debug() << " " << m.depth / r;
}

// A low tool whose foot lies under a radius over the plate's floor, one wall crossing the side and leaning back over
// it: under the foot just past the side the rolling ball fills a point that no ball clear of both boxes holds. The
// pivot's pipe there folded over itself where the ball starts resting on the plate's bottom edge, and the body was
// taken. Either the body fills the point and leaves every resting ball, or the fillet is refused.
TEST(EverydaySurvey, FootPastTheSideUnderAWallFillsTheRollingBall) {
  const Stand st{52.701025985060014, 79.896870093863029, 11.096544501095458, 19.052386029379988, 15.06792280115295,
                 2.2084032812879859, 26.620412651869614, 0.41925560419422769, {51.893508542652107, 28.336910800007988}};
  const double r = 2.809062466968026;
  const Vec3 at{54.716014289006061, 38.371040573092294, 2.1379139054127689};
  const RollingBall ball(st, r);
  ASSERT_NE(ball.inside(at), std::optional<bool>(false));
  ASSERT_LT(ball.held(at), 0);
  const auto body = stand_filleted(st, r);
  if (!body) { EXPECT_FALSE(body.error().message().empty()); return; }
  if (const auto bad = invalid(*body)) ADD_FAILURE() << *bad;
  const auto index = cadkernel::query::SolidIndex::new_(*body);
  EXPECT_EQ(index.classify(at), Loc::In);
  Rng rng(11);
  const SeamMiss m = RestingBalls(st, r).check(index, ball, seam_points, 1e-3 * r, rng);
  EXPECT_FALSE(m.found) << m.at.debug() << " " << m.depth / r;
  const Disagreement miss = monte_carlo(*body, ball, at - Vec3{1, 1, 1} * r, at + Vec3{1, 1, 1} * r, 1500, rng);
  EXPECT_EQ(miss.count, 0) << miss.first.debug() << (miss.body_inside ? " inside" : " outside");
}

// Where the ball's centre as it starts to pivot lies past the vertex along the line where the plane meets a face
// (the fillet along that face runs on beyond the face's edge), the corner's envelope folds (RollOverEdge.
// AWallHeadingBackOverTheSideFoldsTheEnvelope) into the round of the fillet on the face the ball pivots onto. The
// rolling ball's body there is bounded by the pipe and that round, meeting along their crease: a wall across a
// box's corner is filleted so, against the rolling ball. Two overhanging bosses of FilletSideEdge's random
// families, once left with flush ends, were refused: a wall leaning back runs only 1.06 (and 1.62) past the side
// before the boss's corner, short of the 2.86 (1.71) at which the ball rolling down the side touches it in the
// acute corner between them, so that ball rests on the corner's edge.
TEST(EverydaySurvey, FoldingPivotsFillTheRollingBall) {
  const double a = 24.66422974076551, b = 36.97915469399151, c = 10.001975919320094, x1 = 10.161522537258275,
               y1 = 20.753623613207374, r = 0.5561338868252945;
  const double m = 1.5 * (a + b), phi = std::atan2(y1, a - x1);
  // The wall as a turned box: its face through (x1, 0) and (a, y1), the box's corner behind it.
  const Stand corner{a, b, c, 2 * m, m, -r - 2, c + r + 2, phi, {x1 + std::sin(phi) * m / 2, -std::cos(phi) * m / 2}};
  const auto body = stand_filleted(corner, r);
  ASSERT_TRUE(body.has_value()) << body.error().display();
  if (const auto bad = invalid(*body)) ADD_FAILURE() << *bad;
  Rng rng(7);
  for (const Vec3 at : {Vec3{a, y1, c}, Vec3{x1, 0, c}, Vec3{a, y1, 0}, Vec3{x1, 0, 0}}) {
    const Disagreement miss = monte_carlo(*body, RollingBall(corner, r), at - Vec3{1, 1, 1} * (2 * r), at + Vec3{1, 1, 1} * (2 * r), 1500, rng);
    EXPECT_EQ(miss.count, 0) << at.debug() << ": first at " << miss.first.debug() << (miss.body_inside ? " inside" : " outside");
  }
  const std::pair<Stand, double> bosses[] = {
      {{30.98517759256289, 56.29565382084172, 14.910204116727007, 14.859310197254048, 12.01666652004669,
        3.605977861340551, 22.910204116727007, 0.7237141213610012, {33.27855649896026, 24.082124657455044}},
       1.084783511310306},
      {{30.55436722839213, 46.91329313770102, 14.158880658068021, 17.047807382365335, 11.086705566650707,
        4.724134028759032, 22.158880658068021, 1.1793099105017435, {30.183069991205805, 28.392783759299647}},
       1.1404839993920746}};
  // The first now rests on the corner's edge all up the wall, the foot's piece and the top's joined: filleted as the
  // ball fills it.
  {
    const auto& [st, radius] = bosses[0];
    const auto filleted = stand_filleted(st, radius);
    ASSERT_TRUE(filleted.has_value()) << filleted.error().display();
    expect_rolled(st, radius, *filleted);
    expect_rolled_round_uprights(st, radius, *filleted, 2000);
  }
  for (const auto& [st, radius] : std::span(bosses).subspan(1)) {
    const auto filleted = stand_filleted(st, radius);
    ASSERT_FALSE(filleted.has_value()) << st.text();
    EXPECT_NE(filleted.error().message().find("blend size exceeds the adjacent face"), std::string::npos)
        << filleted.error().display();
  }
}

// Once refused, the piece the ball leaves pivoting on the tool's bottom edge (or the plate's top edge) where a wall
// leaning back over the side meets it not joining the body ("boolean Union produced an invalid solid"): the curves
// of the piece's round ran into the wall tangentially at their ends and the boolean split them short of there.
// Seeded draws of the family, three under the tool's foot past the side and one where the chain runs down the side
// over the plate's top edge, against the rolling ball.
TEST(EverydaySurvey, FoldingPivotsOverTheFootAndTheTopJoinTheBody) {
  const std::pair<Stand, double> cases[] = {
      {{62.082555218835431, 53.371058474697136, 19.00024091789868, 23.555285762491863, 9.1552074783066661,
        3.6082358918239081, 27.675308430764442, 0.59010428667095527, {61.951170427052524, 26.521491093585134}},
       1.9903751705018107},
      {{34.518344062831915, 62.86459141745145, 18.692557779792971, 10.744315071116027, 14.990816552381803,
        11.753251636095134, 37.377690605938554, 1.1944127699190537, {35.073075367699261, 29.392212462850559}},
       3.1183351467156859},
      {{53.262866715882296, 66.067201091382913, 12.572096128449838, 22.605513292174635, 14.775726020181992,
        3.758330983859056, 41.293610930762405, 0.40063149442327711, {51.944341588978425, 28.789524161311746}},
       3.7083453658156644},
      {{57.331010982099002, 75.902983334378675, 22.29387288770921, 20.434419692781916, 21.430848855925927,
        2.1886354207494838, 36.102691769887656, 1.0446021020956229, {57.729187175059103, 33.023392685843774}},
       1.6631864814680932}};
  for (const auto& [st, r] : cases) {
    SCOPED_TRACE(st.text());
    ASSERT_TRUE(leans_back(st));
    const auto body = stand_filleted(st, r);
    ASSERT_TRUE(body.has_value()) << body.error().display();
    expect_rolled(st, r, *body);
    expect_rolled_round_uprights(st, r, *body);
  }
}

// Seeded draws of the family (five of the second seed, the last of the first) where a wall of the tool crossing the
// side ends at the tool's upright edge past the side nearer than the ball down the side reaches it, beside the
// chain's turn round the tool's bottom edge (the last round the top's edge, the turn on that wall). The ball rests on the upright edge, and turning it
// leaves the edge turned round at the upright edge's foot before it touches the wall, pivoting about that corner.
// The turn's piece, built for a ball touching the wall there, reached across the resting fillet, which it is built
// to meet only along its edges (refused once as "boolean Union produced an invalid solid", then as a piece reaching
// across a face). Refused as resting, naming the radius from the boxes under which every ball keeps to its faces;
// under it the chain is filleted as the rolling ball fills it.
const std::pair<Stand, double> TURNS_PAST_THE_SIDE[] = {
    {{60.359500629311043, 70.398347334002011, 18.891715944145172, 12.81350766741568, 12.949593952254851,
      10.0143797382014, 43.235616047995094, 1.3678731553036776, {58.19442315218614, 40.400152946432485}},
     2.7007357154847189},
    {{61.053497090988387, 51.233430265491954, 15.012882661200065, 9.5338077083750239, 10.176213495430225,
      6.3488384282730426, 21.457923150813301, 1.3192693125444792, {59.239732648382017, 25.079461860599331}},
     1.8917257685654347},
    {{55.051257731171411, 72.450418246181158, 16.559235096884002, 12.277502307438017, 13.83148334338134,
      4.367522221206027, 31.88646923340373, 1.3673124610371428, {53.74526783938208, 44.544608421065085}},
     3.6890828341564359},
    {{65.101478669892842, 41.192710270200322, 18.874064144875909, 17.672505585781927, 13.170967447835974,
      5.0247295925241335, 24.497552437354393, 1.3608720535493619, {63.62758442768569, 22.845028061332915}},
     2.7585610446399609},
    {{34.292615941294684, 69.661774641048808, 11.219585250935026, 13.471914790210816, 17.624351919017556,
      5.2132658930508153, 31.377255648637586, 0.21920640159066812, {32.685687707627665, 26.077748783117453}},
     2.9161740619161818},
    // The first seed's.
    {{44.16781771320867, 74.351080465164628, 10.261290202399678, 20.17366635626027, 8.5521728460885456,
      3.4413601414590405, 21.566536608407045, 1.3454539252925364, {45.591030975616597, 30.043376165493459}},
     2.836538360959084}};
// One draw to a TEST: each takes seconds under the sanitizers.
void expect_turn_past_the_side_refused(std::size_t i) {
  const auto& [st, r] = TURNS_PAST_THE_SIDE[i];
  SCOPED_TRACE(st.text() + fmt::format(" r{}", g(r)));
  const auto body = stand_filleted(st, r);
  ASSERT_FALSE(body.has_value());
  const std::string message = body.error().message();
  EXPECT_NE(message.find("turns round a leaning edge at this edge's end such a ball leaves that edge"), std::string::npos)
      << message;
  const std::vector<double> off = radii_off_faces(st, r);
  ASSERT_FALSE(off.empty()) << message;
  const double fits = *std::min_element(off.begin(), off.end());
  EXPECT_EQ(named_radius(message), std::optional<double>(std::floor(fits * 1000) / 1000)) << message;
  const double under = fits * 0.999;
  const auto rolled = stand_filleted(st, under);
  ASSERT_TRUE(rolled.has_value()) << rolled.error().display();
  expect_rolled(st, under, *rolled);
  expect_rolled_round_uprights(st, under, *rolled);
}
TEST(EverydaySurvey, TurnReachingPastTheSideIsRefused0) { expect_turn_past_the_side_refused(0); }
TEST(EverydaySurvey, TurnReachingPastTheSideIsRefused1) { expect_turn_past_the_side_refused(1); }
TEST(EverydaySurvey, TurnReachingPastTheSideIsRefused2) { expect_turn_past_the_side_refused(2); }
TEST(EverydaySurvey, TurnReachingPastTheSideIsRefused3) { expect_turn_past_the_side_refused(3); }
TEST(EverydaySurvey, TurnReachingPastTheSideIsRefused4) { expect_turn_past_the_side_refused(4); }
TEST(EverydaySurvey, TurnReachingPastTheSideIsRefused5) { expect_turn_past_the_side_refused(5); }

// The corner those chains need, found over clear balls one by one. Past the side, the foot V of the tool's upright
// edge stands nearer than two radii: the balls touching the side and V, their centres on the circle a radius out
// from the side and from V, sweep a spindle torus about the line through V square to the side, its tube the radius.
// Over an arc of that circle, a tenth of a turn or more, the ball stands clear of both boxes: it pivots about the
// corner. The half of each meridian arc of the torus there from the side's contact towards V lies in no clear ball
// (the best of a fine spread of centres a radius off, climbed to the most), so the body is bounded there by that
// torus. Close to V, in four of the draws, other clear balls hold the torus by up to a hundredth: there it is cut
// by what the balls about the corner leave, and more than the torus bounds the body; in the other two no clear ball
// holds the far half either, and the whole meridian arc from the side to V bounds it. The clear arc is one, and at
// its ends the ball touches the upright edge (its centre a radius from the edge, level with V) and the bottom edge
// of the wall crossing the side: there the torus meets tangentially the cylinder of the ball resting on the upright
// edge and that of the ball turning round the tool's bottom edge, so the corner's piece is that torus between those
// two meridian sections.
void expect_corner_torus(std::size_t i, bool cut_by_v) {
  const auto& [st, r] = TURNS_PAST_THE_SIDE[i];
  SCOPED_TRACE(st.text() + fmt::format(" r{}", g(r)));
  const auto boxes = [&](Vec3 p) { return std::min(st.plate_sdf(p), st.tool_sdf(p)); };
  const RollingBall ball(st, r);
  int corners = 0;
  double side_half = -INFINITY, by_v = -INFINITY;
  for (const Upright& u : uprights(st)) {
    const Vec3 V{u.at.x, u.at.y, st.z0};
    if (!(V.x > st.X && V.x < st.X + 2 * r)) continue;
    const Vec3 O{st.X + r, V.y, V.z};
    const double rho = std::sqrt(r * r - (O.x - V.x) * (O.x - V.x));
    const auto centre = [&](double phi) { return O + Vec3{0, std::cos(phi), std::sin(phi)} * rho; };
    const auto is_clear = [&](double phi) { return boxes(centre(phi)) > r * (1 - 1e-12); };
    std::vector<double> clear;
    constexpr int steps = 3600;
    for (int k = 0; k < steps; ++k)
      if (const double phi = 2 * PI * k / steps; is_clear(phi)) clear.push_back(phi);
    if (clear.empty()) continue;
    ++corners;
    EXPECT_GT(clear.size(), steps / 10u);
    // The arc's ends, each found by halving between the steps it falls between.
    std::vector<double> ends;
    for (int k = 0; k < steps; ++k) {
      double a = 2 * PI * (k - 1) / steps, b = 2 * PI * k / steps;
      const bool at_a = is_clear(a);
      if (at_a == is_clear(b)) continue;
      for (int it = 0; it < 60; ++it)
        if (const double m = (a + b) / 2; is_clear(m) == at_a)
          a = m;
        else
          b = m;
      ends.push_back((a + b) / 2);
    }
    ASSERT_EQ(ends.size(), 2u);
    const Vec3 up{0, 0, 1}, bottoms[] = {{u.na.x, u.na.y, 0}, {u.nb.x, u.nb.y, 0}};
    const auto off_line = [&](Vec3 c, Vec3 along) { const Vec3 q = c - V; return (q - along * q.dot(along)).length(); };
    int on_upright = 0, on_bottom = 0;
    for (const double phi : ends) {
      const Vec3 c = centre(phi);
      on_upright += std::abs(off_line(c, up) - r) < 1e-9 * r && std::abs(c.z - V.z) < 1e-5 * r;
      for (const Vec3 along : bottoms) on_bottom += std::abs(off_line(c, along) - r) < 1e-9 * r;
    }
    EXPECT_EQ(on_upright, 1);
    EXPECT_EQ(on_bottom, 1);
    for (std::size_t k = 0; k < clear.size(); k += clear.size() / 4) {
      const Vec3 c = centre(clear[k]), to_side{-1, 0, 0}, to_v = (V - c) / r;
      const double w = std::acos(std::clamp(to_side.dot(to_v), -1.0, 1.0));
      const auto arc = [&](double t) { return c + (to_side * std::sin((1 - t) * w) + to_v * std::sin(t * w)) * (r / std::sin(w)); };
      for (int j = 1; j <= 4; ++j) side_half = std::max(side_half, ball.held(arc(j / 8.0)));
      for (int j = 9; j <= 15; j += 2) by_v = std::max(by_v, ball.held(arc(j / 16.0)));
    }
  }
  EXPECT_EQ(corners, 1);
  EXPECT_LT(side_half, 1e-9 * r);
  if (cut_by_v)
    EXPECT_GT(by_v, 1e-3);
  else
    EXPECT_LT(by_v, 1e-9 * r);
}
TEST(EverydaySurvey, TurnReachingPastTheSideMeetsATorusAtTheFoot) {
  for (const auto& [i, cut_by_v] : {std::pair{0, true}, {1, false}, {2, true}, {3, true}, {4, false}, {5, true}})
    expect_corner_torus(i, cut_by_v);
}

// A seeded draw (second seed) whose tool's bottom stands 1.04 over the plate's bottom, under r 1.35: the ball along
// the tool's bottom on the side rests on the plate's bottom edge, and where the chain runs on over the tool's bottom
// edge the resting pivot's piece creases with the round of the wall leaning back. Where the ball leaves the plate's
// bottom edge, in the crease's dip, its path bends sharply, and the pipe about the bend folds into the balls beyond
// it: the crease's tip and the section there lie up to 3.5e-4 inside them (once built anyway, and the union read the
// round's outline as crossing itself). The resting piece is refused, and so the chain, naming the radius that keeps
// the balls on the faces; at that radius it is filleted as the ball fills it.
// Refused as a ball resting on a face's end, naming the radius that keeps the balls on the faces, found over the
// faces on their own; at that radius filleted as the ball fills it.
void resting_fold_refused_at_the_radius_named(const Stand& st, double r) {
  SCOPED_TRACE(st.text() + fmt::format(" r{}", g(r)));
  const auto body = stand_filleted(st, r);
  ASSERT_FALSE(body.has_value());
  const std::string message = body.error().message();
  EXPECT_NE(message.find("so the ball rolling along the other face rests on its end"), std::string::npos) << message;
  const std::vector<double> off = radii_off_faces(st, r);
  ASSERT_FALSE(off.empty());
  const double named = std::floor(*std::min_element(off.begin(), off.end()) * 1000) / 1000;
  EXPECT_EQ(named_radius(message), std::optional<double>(named)) << message;
  const auto under = stand_filleted(st, named);
  ASSERT_TRUE(under.has_value()) << under.error().display();
  expect_rolled(st, named, *under);
}

TEST(EverydaySurvey, RestingFoldingPivotWithAHairpinCreaseIsRefused) {
  const Stand st{55.533771660243858, 56.532594517493578, 13.388155374840785, 14.929894046320337, 14.00110467662536,
                 1.0376557560094277, 18.910973748066688, 1.2310088128518557, {53.341051800543354, 26.82378335728713}};
  resting_fold_refused_at_the_radius_named(st, 1.3503676205291388);
}

// Once refused ("boolean Union produced an invalid solid: a section was lost"): the piece the ball leaves pivoting
// on the plate's top edge (or the tool's foot) holds a round face tangent to that edge at one of its vertices, and
// the union found the edge's crossing with it some 4e-5 along the edge from there, splitting off a sliver used
// twice by the next face. Seeded draws of the family, one to a TEST, against the rolling ball.
const std::pair<Stand, double> PIVOTS_GRAZING_THE_EDGE[] = {
    {{56.670663547550035, 55.731151804431498, 19.934407625085342, 13.270054726040932, 17.984301792458893,
      11.652710821280548, 30.590779545427651, 1.2291321386419116, {56.93107314957269, 27.792858814233981}},
     1.7940097014786989},
    {{39.02292981265289, 45.5240133286866, 21.774909939394082, 21.967708568949845, 20.513137361785418,
      7.0346783669358599, 43.715191199127048, 0.45830552307097183, {39.47363901924578, 24.892226730077066}},
     3.933967255222564},
    {{46.26986621900096, 44.980241583118506, 23.500886802667928, 9.1728159291140301, 19.626396133891916,
      11.291406505875548, 47.081992418995355, 1.2034302487224982, {44.364704121630055, 23.046849360969468}},
     2.5554403954447107},
    {{62.47887024766375, 72.133716889412767, 11.335344057807951, 23.320434389540154, 9.9233121530158641,
      5.8296599615847109, 34.304553186081463, 0.66113170228177509, {61.431021132439483, 29.517348064174215}},
     2.4702023221932894},
    {{58.006632835315422, 64.739192800321845, 12.320237403879339, 23.287841547906257, 8.1958399924943084,
      6.8642410243810223, 36.510661227182304, 0.65189713197153232, {57.099621480932939, 39.628993319679537}},
     2.6171711920487368},
    {{35.051861856854515, 64.057302154551508, 22.539001608498808, 20.109530636627767, 24.325371724473587,
      17.452111440957843, 42.264346587370838, 1.2746995390717959, {36.322471145881977, 26.51323744865482}},
     2.3222555223251327},
    {{36.629076488718717, 55.6289761074704, 20.390171961309274, 12.99946879626839, 13.497698263471403,
      11.565066841034396, 44.638179937861281, 1.1924131683938022, {38.18685465201073, 27.177793991542938}},
     1.2135062271933976}};
void expect_pivot_grazing_the_edge_joined(std::size_t i) {
  const auto& [st, r] = PIVOTS_GRAZING_THE_EDGE[i];
  SCOPED_TRACE(st.text());
  const auto body = stand_filleted(st, r);
  ASSERT_TRUE(body.has_value()) << body.error().display();
  expect_rolled(st, r, *body);
}
TEST(EverydaySurvey, PivotGrazingTheEdgeJoinsTheBody0) { expect_pivot_grazing_the_edge_joined(0); }
TEST(EverydaySurvey, PivotGrazingTheEdgeJoinsTheBody1) { expect_pivot_grazing_the_edge_joined(1); }
TEST(EverydaySurvey, PivotGrazingTheEdgeJoinsTheBody2) { expect_pivot_grazing_the_edge_joined(2); }
TEST(EverydaySurvey, PivotGrazingTheEdgeJoinsTheBody3) { expect_pivot_grazing_the_edge_joined(3); }
TEST(EverydaySurvey, PivotGrazingTheEdgeJoinsTheBody4) { expect_pivot_grazing_the_edge_joined(4); }
TEST(EverydaySurvey, PivotGrazingTheEdgeJoinsTheBody5) { expect_pivot_grazing_the_edge_joined(5); }
TEST(EverydaySurvey, PivotGrazingTheEdgeJoinsTheBody6) { expect_pivot_grazing_the_edge_joined(6); }

// Refused ("the corner where they turn round a leaning edge is not supported", and at 30° off centre "the corner
// where they turn round an edge could not be rounded"): a tool turned a little off the plate's side. At 12° and 78°
// the side leans back 12° over the tool's wall where that wall crosses the side's top edge: the ball's path round the
// edge bends tighter than the ball (r cos 12°) and its tube folds over itself, to be trimmed along the ridge where it
// crosses itself. At 30° about (42, 30) the tool's corner stands 0.93 inside the side, nearer than r: the turn's
// piece round it reaches 0.15 past the side and meets the pivot's piece over the side's edge along a sliver.
TEST(EverydaySurvey, DISABLED_ChainOverASideEdgeAtAnyTurn) {
  for (const auto& [angle, cx] : {std::pair{12.0, 40.0}, std::pair{78.0, 40.0}, std::pair{30.0, 42.0}}) {
    const Stand st{40, 60, 20, 16, 16, 10, 40, degrees(angle), {cx, 30}};
    const auto body = stand_filleted(st, 2);
    ASSERT_TRUE(body.has_value()) << angle << "°: " << body.error().display();
    expect_rolled(st, 2, *body);
  }
}

// The leaning edges of a loft of squares, 10 to 6 over 20, r 1: its sides are NURBS patches lying in planes.
TEST(EverydaySurvey, LoftLeaningEdgesTakeAFillet) {
  const auto body = cadkernel::ops::freeform::loft(
      std::vector<Profile>{*Profile::new_(Frame{}, cadkernel::support::centred_square(10), {}),
                           *Profile::new_(Frame{{0, 0, 20}}, cadkernel::support::centred_square(6), {})});
  ASSERT_TRUE(body.has_value());
  std::vector<std::size_t> edges;
  for (const Vec2 q : {Vec2{8, 8}, Vec2{-8, 8}, Vec2{-8, -8}, Vec2{8, -8}}) edges.push_back(*body->edge_at({q.x, q.y, 10}));
  const auto filleted = blend::fillet(*body, edges, 1);
  ASSERT_TRUE(filleted.has_value()) << filleted.error().display();
  const double k = -0.2, theta = PI - std::acos(k * k / (1 + k * k));
  const double want = 4.0 / 3 * 20 * (100 + 60 + 36) - 4 * corner_spandrel(theta, 1) * 20 * std::sqrt(1 + 2 * k * k);
  cadkernel::support::expect_volume(*filleted, want, "loft's leaning edges r1");
  EXPECT_EQ(filleted->faces.size(), 10u);
}

// A section swept along the cubic through the points, shelled by t open at both ends, against Pappus along the
// path.
void expect_spline_tube(const std::vector<Vec3>& points, bool circle, double s, double t) {
  const SplinePath p(points);
  ASSERT_TRUE(p.path.has_value());
  const auto body = p.sweep(circle ? cadkernel::support::full_circle(s) : cadkernel::support::centred_square(s));
  ASSERT_TRUE(body.has_value()) << body.error().display();
  cadkernel::support::expect_volume(*body, (circle ? PI : 4.0) * s * s * p.length, "the sweep");
  std::vector<std::size_t> ends;
  for (const std::size_t f : planar_faces(*body))
    if (std::abs(body->faces[f].surface.as<cadkernel::geom::surface::Surface::Plane>()->f.z.z) < 1e-9) ends.push_back(f);
  ASSERT_EQ(ends.size(), 2u);
  const auto shelled = cadkernel::ops::offset::shell(*body, ends, t);
  ASSERT_TRUE(shelled.has_value()) << shelled.error().display();
  cadkernel::support::expect_volume(*shelled, (circle ? PI : 4.0) * (s * s - (s - t) * (s - t)) * p.length, "the shell");
}

// A tube of radius 2 swept along a gentle cubic, walls 0.9: once refused, its offset walls stopping short of
// the open ends moved out.
TEST(EverydaySurvey, TubeAlongACubicShells) {
  expect_spline_tube({{0, 0, 0}, {10, -2, 0}, {20, 1.5, 0}, {30, -1.75, 0}, {40, 0.4, 0}}, true, 2, 0.9);
}

// Once wrong by 1.7e-8 of the volume: a tube of radius 2.16 along a cubic, walls 1.63, its offset walls run on
// straight past the open ends and cut back by the subtraction.
TEST(EverydaySurvey, ThickWalledTubeAlongACubicShellsToPappus) {
  expect_spline_tube({{0, 0, 0}, {10, 1.18, 0}, {20, -2.13, 0}, {30, 2.13, 0}, {40, 2.80, 0}}, true, 2.16, 1.63);
}

// Once wrong by 1.02e-9 of the sweep's volume, its skins fitted to 2.5e-7 of the true tube: a tube of radius
// 1.67 along a cubic bending at 9.5, walls 0.75.
TEST(EverydaySurvey, TubeAlongACubicKeepsPappusAtItsFit) {
  expect_spline_tube({{0, 0, 0}, {10, 0.90729159656945146, 0}, {20, -2.0327583974030263, 0}, {30, 0.24954134827201546, 0},
                      {40, 2.7870624634965218, 0}},
                     true, 1.6663633726120239, 0.74746596542758281);
}

// Once wrong by 2e-8 of the volume (its corner edges rebuilt and the walls subtracted), and 8 s: the walls of a
// square swept along a cubic, shelled by 0.5.
TEST(EverydaySurvey, SquareAlongACubicShellsToPappus) {
  expect_spline_tube({{0, 0, 0}, {10, -0.7, 0}, {20, 1.2, 0}, {30, -1.8, 0}, {40, 0.1, 0}}, false, 2, 0.5);
}

// A box a × b × c shelled by t open at the top, and the top edges over its inner sides.
std::pair<cadkernel::Result<Solid>, std::vector<std::size_t>> open_box_inner_rim(double a, double b, double c, double t) {
  const Solid box = *prim::make_box({0, 0, 0}, {a, b, c});
  auto shelled = cadkernel::ops::offset::shell(box, std::vector<std::size_t>{*face_at(box, {a / 2, b / 2, c})}, t);
  if (!shelled) return {std::move(shelled), {}};
  auto rim = edges_where(*shelled, [&](Vec3 v, Vec3 m) {
    const bool side = std::abs(m.x - t) < 1e-9 || std::abs(m.x - (a - t)) < 1e-9 || std::abs(m.y - t) < 1e-9 ||
                      std::abs(m.y - (b - t)) < 1e-9;
    return std::abs(v.z - c) < 1e-9 && std::abs(m.z - c) < 1e-9 && side;
  });
  return {std::move(shelled), std::move(rim)};
}

// The inner rim of a shelled box rounded by 0.5 takes 6.6905 away, the straight spandrels and a quarter turn of one
// about each upright corner edge, with 19 faces (it took 7.2507 with 23 faces, the tools run on past the corners).
TEST(EverydaySurvey, InnerRimOfAShellTurnsRoundItsCorners) {
  const double a = 40, b = 30, c = 20, t = 2, r = 0.5;
  const auto [shelled, rim] = open_box_inner_rim(a, b, c, t);
  ASSERT_TRUE(shelled.has_value()) << shelled.error().display();
  ASSERT_EQ(rim.size(), 4u);
  const auto rounded = blend::fillet(*shelled, rim, r);
  ASSERT_TRUE(rounded.has_value()) << rounded.error().display();
  const double cut = spandrel(r) * (2 * (a + b - 4 * t) + 2 * PI * spandrel_offset(r));
  EXPECT_NEAR(volume(*shelled) - volume(*rounded), cut, 1e-9 * volume(*rounded));
  EXPECT_EQ(rounded->faces.size(), 19u);
}


// A shelled body whose inner rim is filleted: the cavity's plan (convex, by signed distance: negative inside), the
// rims' heights with the side their body lies on, the volume the fillet must take and its face count.
struct InnerRim {
  std::string text;
  Solid shelled;
  std::vector<std::size_t> rim;
  double r = 0;
  std::function<double(Vec2)> plan;
  std::vector<std::pair<double, double>> rims;  // height, +1 when the body lies below it, −1 above
  std::vector<Vec2> corners;                     // where the rim turns, in plan
  double cut = 0;
  std::size_t faces = 0;
};

// Signed distance to the convex polygon (counter-clockwise), by its sides.
double polygon_distance(const std::vector<Vec2>& pts, Vec2 p) {
  double inside = -INFINITY, outside = INFINITY;
  bool out = false;
  for (std::size_t k = 0; k < pts.size(); ++k) {
    const Vec2 a = pts[k], b = pts[(k + 1) % pts.size()];
    const Vec2 d = b - a;
    const double len = std::hypot(d.x, d.y);
    const double side = ((p.x - a.x) * d.y - (p.y - a.y) * d.x) / len;  // > 0 outside
    inside = std::max(inside, side);
    out = out || side > 0;
    const double u = std::clamp(((p.x - a.x) * d.x + (p.y - a.y) * d.y) / (len * len), 0.0, 1.0);
    outside = std::min(outside, std::hypot(p.x - a.x - u * d.x, p.y - a.y - u * d.y));
  }
  return out ? outside : inside;
}

// The rim edges: at a rim's height, their middle inside the outline by more than half the wall.
std::vector<std::size_t> inner_rim_edges(const Solid& s, const InnerRim& c, double t) {
  return edges_where(s, [&](Vec3 v, Vec3 m) {
    bool at_rim = false;
    for (const auto& [z, side] : c.rims) at_rim = at_rim || (std::abs(v.z - z) < 1e-9 && std::abs(m.z - z) < 1e-9);
    return at_rim && c.plan({m.x, m.y}) < t / 2;
  });
}

// Box or regular n-gon prism, or a box with its upright edges rounded by more than the wall, shelled open at the
// top (and the bottom); or a shelled box whose cavity has its upright corner edges rounded. Every rim ends up rounded by r with the spandrel swept along the cavity's perimeter and,
// round each corner of the plan, turned about the corner (or about the axis of its round): Pappus gives the
// spandrel's area times 2π (the turns of a convex plan) times the centroid's offset beyond the perimeter.
std::optional<InnerRim> inner_rim_case(Rng& rng, int kind) {
  InnerRim c;
  const double t = random_uniform(rng, 1, 4), h = random_uniform(rng, 10, 30);
  c.r = random_uniform(rng, 0.1, 0.45) * t;
  const bool both = random_uniform(rng, 0, 1) < 0.4;
  std::optional<Solid> body;
  double perimeter = 0;
  std::size_t sides = 0;  // outer faces round the body
  std::size_t plan_faces = 0;  // faces the fillet leaves round each rim
  double a = 0, b = 0;  // a box's sides
  if (kind < 2 || kind == 3) {
    std::vector<Vec2> outline;
    int n = 4;
    double rho = 0, turn = 0;
    if (kind != 1) {
      a = random_uniform(rng, 15, 60), b = random_uniform(rng, 12, 50);
      outline = {{-a / 2, -b / 2}, {a / 2, -b / 2}, {a / 2, b / 2}, {-a / 2, b / 2}};
      c.text = fmt::format("box {}x{}x{}", g(a), g(b), g(h));
      std::vector<Vec2> inner;
      for (const Vec2 q : outline) inner.push_back({q.x - std::copysign(t, q.x), q.y - std::copysign(t, q.y)});
      c.plan = [inner](Vec2 p) { return polygon_distance(inner, p); };
      c.corners = inner;
      perimeter = 2 * (a - 2 * t) + 2 * (b - 2 * t);
    } else {
      n = 3 + static_cast<int>(random_uniform(rng, 0, 6));
      rho = random_uniform(rng, 8, 25), turn = random_uniform(rng, 0, PI);
      for (int k = 0; k < n; ++k)
        outline.push_back({rho * std::cos(turn + 2 * PI * k / n), rho * std::sin(turn + 2 * PI * k / n)});
      c.text = fmt::format("{}-gon prism circumradius {} turned {} h{}", n, g(rho), g(turn), g(h));
      const double in_rho = (rho * std::cos(PI / n) - t) / std::cos(PI / n);
      std::vector<Vec2> inner;
      for (int k = 0; k < n; ++k)
        inner.push_back({in_rho * std::cos(turn + 2 * PI * k / n), in_rho * std::sin(turn + 2 * PI * k / n)});
      c.plan = [inner](Vec2 p) { return polygon_distance(inner, p); };
      c.corners = inner;
      perimeter = 2 * n * in_rho * std::sin(PI / n);
    }
    std::vector<Seg2> segs;
    for (std::size_t k = 0; k < outline.size(); ++k) segs.push_back(Seg2::line(outline[k], outline[(k + 1) % outline.size()]));
    auto prism = cadkernel::ops::sweep::extrude(*Profile::new_(Frame{}, segs, {}), h);
    if (!prism) return std::nullopt;
    body = std::move(*prism);
    sides = static_cast<std::size_t>(n);
    plan_faces = 2 * static_cast<std::size_t>(n);
  } else {
    a = random_uniform(rng, 20, 60), b = random_uniform(rng, 15, 50);
    const double R = random_uniform(rng, t + 0.5, std::min(a, b) / 4);
    const Solid box = *prim::make_box({-a / 2, -b / 2, 0}, {a / 2, b / 2, h});
    auto rounded = blend::fillet(box, edges_where(box, [&](Vec3, Vec3 m) { return std::abs(m.z - h / 2) < 1e-9; }), R);
    if (!rounded) return std::nullopt;
    body = std::move(*rounded);
    c.text = fmt::format("box {}x{}x{} upright edges R{}", g(a), g(b), g(h), g(R));
    const double hx = a / 2 - R, hy = b / 2 - R, in = R - t;
    c.plan = [hx, hy, in](Vec2 p) {
      const double qx = std::abs(p.x) - hx, qy = std::abs(p.y) - hy;
      return std::hypot(std::max(qx, 0.0), std::max(qy, 0.0)) + std::min(std::max(qx, qy), 0.0) - in;
    };
    // The round's middle.
    for (const double sx : {-1.0, 1.0})
      for (const double sy : {-1.0, 1.0}) c.corners.push_back({sx * (hx + in / std::sqrt(2.0)), sy * (hy + in / std::sqrt(2.0))});
    perimeter = 2 * (a - 2 * R) + 2 * (b - 2 * R) + 2 * PI * in;
    sides = 8;
    plan_faces = 8;  // the rounds' fillets are the corners' tori
  }
  std::vector<Vec3> open{{0, 0, h}};
  if (both) open.push_back({0, 0, 0});
  const auto faces = faces_at(*body, open);
  if (!faces) return std::nullopt;
  auto shelled = cadkernel::ops::offset::shell(*body, *faces, t);
  if (!shelled) return std::nullopt;
  c.shelled = std::move(*shelled);
  c.text += fmt::format(" shell t{} open {} inner rim r{}", g(t), both ? "top+bottom" : "top", g(c.r));
  c.rims.push_back({h, 1});
  if (both) c.rims.push_back({0, -1});
  if (kind == 3) {
    // The cavity's upright corner edges rounded first, by more than the rim's fillet.
    const double R = random_uniform(rng, c.r + 0.3, std::min(a, b) / 5);
    const double hx = a / 2 - t - R, hy = b / 2 - t - R;
    const auto upright = edges_where(c.shelled, [&](Vec3 v, Vec3 m) {
      return std::abs(v.z - m.z) > 1 && std::abs(std::abs(m.x) - (a / 2 - t)) < 1e-9 &&
             std::abs(std::abs(m.y) - (b / 2 - t)) < 1e-9;
    });
    if (upright.size() != 4) return std::nullopt;
    auto round = blend::fillet(c.shelled, upright, R);
    if (!round) return std::nullopt;
    c.shelled = std::move(*round);
    c.text += fmt::format(" cavity's upright edges R{}", g(R));
    c.plan = [hx, hy, R](Vec2 p) {
      const double qx = std::abs(p.x) - hx, qy = std::abs(p.y) - hy;
      return std::hypot(std::max(qx, 0.0), std::max(qy, 0.0)) + std::min(std::max(qx, qy), 0.0) - R;
    };
    c.corners.clear();
    for (const double sx : {-1.0, 1.0})
      for (const double sy : {-1.0, 1.0}) c.corners.push_back({sx * (hx + R / std::sqrt(2.0)), sy * (hy + R / std::sqrt(2.0))});
    perimeter = 2 * (a - 2 * t - 2 * R) + 2 * (b - 2 * t - 2 * R) + 2 * PI * R;
  }
  c.rim = inner_rim_edges(c.shelled, c, t);
  c.cut = static_cast<double>(c.rims.size()) * spandrel(c.r) * (perimeter + 2 * PI * spandrel_offset(c.r));
  // Outside and inside the sides, a bottom each unless open, a rim face per opening, and round each rim a fillet
  // per side of the plan and a torus per corner (about the concave corner, or about the round).
  c.faces = 2 * sides + (both ? 0 : 2) + c.rims.size() + c.rims.size() * plan_faces;
  // The cavity's rounds, each rim's fillet then a cylinder and a torus along each.
  if (kind == 3) c.faces = 2 * sides + (both ? 0 : 2) + c.rims.size() + 4 + c.rims.size() * 8;
  return c;
}

// Near each corner of each rim, points of the filleted body against the rolling ball: a point of the wall is kept
// where a ball of radius r inside the body (its centre at least r under the rim and r off the cavity) reaches it.
// Points within 1e-6 of the ball's surface or the walls are skipped.
std::optional<std::string> inner_rim_miss(const InnerRim& c, const Solid& rounded, Rng& rng, int points) {
  const auto index = cadkernel::query::SolidIndex::new_(rounded);
  const double r = c.r;
  for (const auto& [z, below] : c.rims)
    for (const Vec2 corner : c.corners)
      for (int k = 0; k < points; ++k) {
        const Vec3 p{corner.x + random_uniform(rng, -r, r), corner.y + random_uniform(rng, -r, r),
                     z - below * random_uniform(rng, 0, r)};
        const double d = c.plan({p.x, p.y});
        const double depth = below * (z - p.z);  // under the rim, into the body
        if (std::abs(d) < 1e-6 || depth < 1e-6) continue;
        bool kept = false;
        if (d > 0) {
          const double dz = std::max(0.0, r - depth), dxy = std::max(0.0, r - d);
          const double reach = std::hypot(dz, dxy);
          if (std::abs(reach - r) < 1e-6) continue;
          kept = reach < r;
        }
        const Loc got = index.classify(p);
        if (got == Loc::On || (got == Loc::In) != kept)
          return fmt::format("({}, {}, {}) should be {}", g(p.x), g(p.y), g(p.z), kept ? "in" : "out");
      }
  return std::nullopt;
}

// Shelled boxes, prisms and round-cornered boxes of many sizes, their inner rims filleted: the rolling ball's
// volume (Pappus round the corners), validity, face counts, and the body near the corners point by point.
TEST(EverydaySurvey, InnerRimsOfShelledBodiesFollowTheRollingBall) {
  Rng rng(0x1A7E5);
  for (int kind = 0; kind < 4; ++kind)
    for (int n = 0; n < 6; ++n) {
      const auto c = inner_rim_case(rng, kind);
      ASSERT_TRUE(c.has_value()) << kind << " " << n;
      SCOPED_TRACE(c->text);
      ASSERT_EQ(c->rim.size(), c->rims.size() * (kind == 1 ? c->corners.size() : kind == 0 ? 4 : 8));
      const auto rounded = blend::fillet(c->shelled, c->rim, c->r);
      ASSERT_TRUE(rounded.has_value()) << rounded.error().display();
      EXPECT_EQ(invalid(*rounded), std::nullopt);
      EXPECT_NEAR(volume(c->shelled) - volume(*rounded), c->cut, 1e-9 * std::max(1.0, c->cut));
      EXPECT_EQ(rounded->faces.size(), c->faces);
      EXPECT_EQ(inner_rim_miss(*c, *rounded, rng, 200), std::nullopt);
    }
}

// A chamfer of the same rim has no ball to turn: its planes run on past the corner until they meet, and each
// corner loses the part of the wall under both, a pyramid of d³/3.
TEST(EverydaySurvey, InnerRimChamfersMeetInAMitre) {
  const double a = 40, b = 30, c = 20, t = 2;
  const auto [shelled, rim] = open_box_inner_rim(a, b, c, t);
  ASSERT_TRUE(shelled.has_value()) << shelled.error().display();
  ASSERT_EQ(rim.size(), 4u);
  for (const double d : {0.3, 0.5, 1.5}) {
    const auto cut = blend::chamfer(*shelled, rim, d);
    ASSERT_TRUE(cut.has_value()) << d << ": " << cut.error().display();
    EXPECT_EQ(invalid(*cut), std::nullopt) << d;
    const double want = d * d / 2 * 2 * (a + b - 4 * t) + 4 * d * d * d / 3;
    EXPECT_NEAR(volume(*shelled) - volume(*cut), want, 1e-9 * volume(*cut)) << d;
    EXPECT_EQ(cut->faces.size(), 15u) << d;
  }
}







// By hand, over the side-edge family's draws (OMBRIC_SURVEY_CASES, 200 by default) refused where the ball along a
// face rests on its end: about each vertex where the chain runs over the plate's side edge (at the top and at the
// tool's foot), the centres r from both boxes within OMBRIC_SURVEY_REACH radii of it (2 by default), found by
// Newton's steps from points spread about it, each labelled by the features of the plate and of the tool it is
// nearest (W the tool's wall through the vertex, U its end past the side, W2 the wall beyond U, Uin and Win at its
// other end), and, over a sample of those centres, whether points just inside their sections lie in a clear ball
// (the section does not bound the body there), how far in the body's boundary then lies, and the kind of the
// nearest clear centre to that boundary point. Each case ends with the pieces met at the top of the walls leaning
// back over the side, "(cut)" where their sections are cut, and the kinds of ball bounding the body there; the
// cases are tallied by that line.
struct Features {
  const Stand& st;
  // The tool's wall through the vertex, by its local axis (0 x, 1 y) and side, and its end beyond the side.
  int axis = 0;
  double sign = 1;
  double beyond = 1;  // the sign along the other axis of the wall's end past the side
  static Vec3 box_grad(Vec3 p, Vec3 half, int* active) {
    const double q[3] = {std::abs(p.x) - half.x, std::abs(p.y) - half.y, std::abs(p.z) - half.z};
    const double s[3] = {p.x < 0 ? -1.0 : 1.0, p.y < 0 ? -1.0 : 1.0, p.z < 0 ? -1.0 : 1.0};
    Vec3 out{std::max(q[0], 0.0) * s[0], std::max(q[1], 0.0) * s[1], std::max(q[2], 0.0) * s[2]};
    for (int i = 0; i < 3; ++i) active[i] = q[i] > 1e-9 ? static_cast<int>(s[i]) : 0;
    return out.unit();
  }
  Vec3 plate_grad(Vec3 p, int* a) const { return box_grad(p - Vec3{st.X / 2, st.Y / 2, st.T / 2}, {st.X / 2, st.Y / 2, st.T / 2}, a); }
  Vec3 tool_grad(Vec3 p, int* a) const {
    const double ca = std::cos(st.angle), sa = std::sin(st.angle);
    const Vec3 q = p - Vec3{st.c.x, st.c.y, (st.z0 + st.top) / 2};
    const Vec3 l = box_grad({ca * q.x + sa * q.y, -sa * q.x + ca * q.y, q.z}, {st.w / 2, st.d / 2, (st.top - st.z0) / 2}, a);
    return {ca * l.x - sa * l.y, sa * l.x + ca * l.y, l.z};
  }
  std::string plate_name(Vec3 p) const {
    int a[3];
    plate_grad(p, a);
    if (a[0] == 1 && a[1] == 0 && a[2] == 1) return "edge";
    if (a[0] == 1 && a[1] == 0 && a[2] == 0) return "side";
    if (a[0] == 0 && a[1] == 0 && a[2] == 1) return "top";
    if (a[0] == 1 && a[1] == 0 && a[2] == -1) return "bottom-edge";
    return fmt::format("plate({},{},{})", a[0], a[1], a[2]);
  }
  std::string tool_name(Vec3 p) const {
    int a[3];
    tool_grad(p, a);
    if (a[2] != 0) return fmt::format("tool-z({},{},{})", a[0], a[1], a[2]);
    const int o = 1 - axis;
    const int on = a[axis], off = a[o];
    if (on == sign && off == 0) return "W";
    if (on == sign && off == beyond) return "U";
    if (on == sign && off == -beyond) return "Uin";
    if (on == 0 && off == beyond) return "W2";
    if (on == 0 && off == -beyond) return "Win";
    if (on == -sign && off == 0) return "Wopp";
    return "Uopp";
  }
};

TEST(EverydaySurvey, DISABLED_RestingPassCharacterised) {
  Rng rng(0x5EED0047 + 13);
  const char* env = std::getenv("OMBRIC_SURVEY_CASES");
  const int n = env ? std::atoi(env) : 200;
  // How far from the vertex, in radii, the centres are sought (OMBRIC_SURVEY_REACH, 2 by default).
  const char* reach_env = std::getenv("OMBRIC_SURVEY_REACH");
  const double spread = reach_env ? std::atof(reach_env) : 2.0;
  // Only the draws numbered in OMBRIC_SURVEY_ONLY (a comma-separated list) when set.
  const char* only = std::getenv("OMBRIC_SURVEY_ONLY");
  std::map<std::string, int> groups;
  for (int i = 0; i < n; ++i) {
    const auto [st, r] = draw_side_stand(rng);
    random_uniform(rng, 0, 1);  // the inside test's seed, as the family draws it
    if (only && (std::string(",") + only + ",").find(fmt::format(",{},", i)) == std::string::npos) continue;
    const auto body = stand_filleted(st, r);
    if (body) continue;
    const std::string message = body.error().message();
    if (message.find("rests on its end") == std::string::npos) continue;
    std::printf("case %d: %s r %.17g%s\n", i, st.text().c_str(), r, st.z0 < r ? " (foot under r above the plate's bottom)" : "");
    const RollingBall ball(st, r);
    const Vec2 ex{std::cos(st.angle), std::sin(st.angle)}, ey{-std::sin(st.angle), std::cos(st.angle)};
    std::string signature;
    std::set<std::string> bounders;
    for (int axis = 0; axis < 2; ++axis)
      for (const double sign : {-1.0, 1.0}) {
        const Vec2 n2 = axis == 0 ? ex : ey, along = axis == 0 ? ey : ex;
        const double half = axis == 0 ? st.w / 2 : st.d / 2, reach = axis == 0 ? st.d / 2 : st.w / 2;
        const Vec2 mid = st.c + n2 * (sign * half), p = mid - along * reach, q = mid + along * reach;
        if (!((p.x - st.X) * (q.x - st.X) < 0)) continue;
        const double t = (st.X - p.x) / (q.x - p.x);
        const Vec2 v2 = p + (q - p) * t;
        Features f{st, axis, sign, q.x > st.X ? 1.0 : -1.0};
        const Vec2 end = q.x > st.X ? q : p;
        const double gap = end.x - st.X, lean = sign * n2.x;
        const double wall_past = (end - v2).length();
        // The fillet's reach along the wall in its corner with the side: r cot(θ/2), θ the angle of the air between.
        const double theta = PI - std::acos(std::clamp(lean, -1.0, 1.0));
        std::printf("  wall %c%+g through (%g, %g): normal x %.3f, runs %.3f past the side to its end %.3f beyond, "
                    "setback in the corner %.3f\n",
                    "xy"[axis], sign, v2.x, v2.y, lean, wall_past, gap, r / std::tan(0.5 * theta));
        for (const double zv : {st.T, st.z0}) {
          const Vec3 V{st.X, v2.y, zv};
          // Centres r from both boxes near V.
          std::vector<Vec3> crease;
          Rng cloud(static_cast<std::uint64_t>(i * 7 + axis * 3 + (sign > 0)));
          for (int k = 0; k < static_cast<int>(750 * spread * spread); ++k) {
            Vec3 c = V + Vec3{random_uniform(cloud, -spread, spread), random_uniform(cloud, -spread, spread),
                              random_uniform(cloud, -spread, spread)} *
                             r;
            bool ok = false;
            for (int it = 0; it < 60; ++it) {
              int a[3];
              const double f1 = st.plate_sdf(c) - r, f2 = st.tool_sdf(c) - r;
              if (std::abs(f1) < 1e-12 && std::abs(f2) < 1e-12) {
                ok = true;
                break;
              }
              const Vec3 g1 = f.plate_grad(c, a), g2 = f.tool_grad(c, a);
              const double a12 = g1.dot(g2), det = 1 - a12 * a12;
              if (det < 1e-12) break;
              const double l1 = (-f1 + a12 * f2) / det, l2 = (-f2 + a12 * f1) / det;
              c = c + g1 * l1 + g2 * l2;
            }
            if (ok && c.distance(V) < spread * r && std::min(st.plate_sdf(c), st.tool_sdf(c)) >= r - 1e-9) crease.push_back(c);
          }
          std::map<std::string, int> pieces;
          std::map<std::string, std::pair<int, int>> cuts;  // piece → (sections cut, sections)
          std::map<std::string, double> deepest;
          std::map<std::string, std::map<std::string, int>> by;
          for (std::size_t k = 0; k < crease.size(); ++k) {
            const Vec3 c = crease[k];
            const std::string piece = f.plate_name(c) + "|" + f.tool_name(c);
            ++pieces[piece];
            if (k % 6 != 0) continue;
            int a[3];
            const Vec3 u1 = -f.plate_grad(c, a), u2 = -f.tool_grad(c, a);
            const double w = std::acos(std::clamp(u1.dot(u2), -1.0, 1.0));
            bool cut = false;
            for (const double s : {0.1, 0.3, 0.5, 0.7, 0.9}) {
              const Vec3 u = (u1 * std::sin((1 - s) * w) + u2 * std::sin(s * w)) / std::sin(w);
              if (ball.inside(c + u * (r * 1.002)) != std::optional<bool>(false)) continue;
              cut = true;
              // How far in along the ray the body's boundary lies.
              double lo = 1.002, hi = 1.5;
              if (ball.inside(c + u * (r * hi)) == std::optional<bool>(false)) hi = 2.0;
              for (int it = 0; it < 20; ++it) {
                const double m = 0.5 * (lo + hi);
                (ball.inside(c + u * (r * m)) == std::optional<bool>(false) ? lo : hi) = m;
              }
              deepest[piece] = std::max(deepest[piece], lo - 1);
              // The nearest clear centre to the point on the body's boundary there.
              const Vec3 pt = c + u * (r * lo);
              double best = INFINITY;
              std::string who;
              for (const Vec3 o : crease)
                if (o.distance(pt) < best) best = o.distance(pt), who = f.plate_name(o) + "|" + f.tool_name(o);
              if (const double dp = st.plate_sdf(pt); dp < r) {
                const Vec3 o = pt + f.plate_grad(pt, a) * (r - dp);
                if (st.tool_sdf(o) >= r && r - dp < best) best = r - dp, who = f.plate_name(pt) + " alone";
              }
              if (const double dt = st.tool_sdf(pt); dt < r) {
                const Vec3 o = pt + f.tool_grad(pt, a) * (r - dt);
                if (st.plate_sdf(o) >= r && r - dt < best) best = r - dt, who = f.tool_name(pt) + " alone";
              }
              ++by[piece][who];
            }
            ++cuts[piece].second;
            if (cut) ++cuts[piece].first;
          }
          std::printf("    at z %g: %zu centres\n", zv, crease.size());
          for (const auto& [piece, count] : pieces) {
            std::printf("      %-22s %5d  sections cut %d of %d, deepest %.4f r", piece.c_str(), count, cuts[piece].first,
                        cuts[piece].second, deepest[piece]);
            for (const auto& [who, m] : by[piece]) std::printf("  [%s %d]", who.c_str(), m);
            std::printf("\n");
            if (zv == st.T && lean < 0 && count >= 20) signature += piece + (cuts[piece].first > 1 && deepest[piece] > 0.005 ? "(cut)" : "") + " ";
            if (zv == st.T && lean < 0)
              for (const auto& [who, m] : by[piece])
                if (m >= 2) bounders.insert(who);
          }
        }
      }
    signature += "| bounded by";
    for (const auto& b : bounders) signature += " " + b;
    std::printf("  => %s\n", signature.c_str());
    ++groups[signature];
    std::fflush(stdout);
  }
  for (const auto& [sig, count] : groups) std::printf("%4d x %s\n", count, sig.c_str());
}

// The tool's walls crossing the plate's side and leaning back over it whose fillet down the side rests on the box's
// upright edge: the wall runs past the side for less than the fillet's setback in its corner with the side (with
// `all`, every wall crossing the side and leaning back over it). Each with where its bottom edge crosses the side
// (at y), the upright edge beyond (end) and the wall's outward normal.
struct RestingWall {
  double y;
  Vec2 end;
  Vec3 normal;
};
std::vector<RestingWall> resting_walls(const Stand& st, double r, bool all = false) {
  const Vec2 ex{std::cos(st.angle), std::sin(st.angle)}, ey{-std::sin(st.angle), std::cos(st.angle)};
  std::vector<RestingWall> out;
  for (int axis = 0; axis < 2; ++axis)
    for (const double sign : {-1.0, 1.0}) {
      const Vec2 n2 = (axis == 0 ? ex : ey) * sign, along = axis == 0 ? ey : ex;
      const double half = axis == 0 ? st.w / 2 : st.d / 2, reach = axis == 0 ? st.d / 2 : st.w / 2;
      const Vec2 mid = st.c + n2 * half, p = mid - along * reach, q = mid + along * reach;
      if (!((p.x - st.X) * (q.x - st.X) < 0) || !(n2.x < 0)) continue;
      const Vec2 end = q.x > st.X ? q : p;
      const Vec2 v2 = p + (q - p) * ((st.X - p.x) / (q.x - p.x));
      const double theta = PI - std::acos(std::clamp(n2.x, -1.0, 1.0));
      if (all || (end - v2).length() < r / std::tan(0.5 * theta)) out.push_back({v2.y, end, {n2.x, n2.y, 0}});
    }
  return out;
}

// The ball at the wall's foot pivoting over the box's bottom edge against the side, the wall first, resting on the
// upright edge.
std::optional<blend::EndRest> foot_rest(const Stand& st, double r, const RestingWall& w) {
  const auto ball = blend::OverEdge::new_({st.X, w.y, st.z0}, {1, 0, 0}, w.normal, {0, 0, -1}, r);
  if (!ball) return std::nullopt;
  return blend::EndRest::new_(*ball, false, {w.end.x, w.end.y, st.z0}, {0, 0, 1});
}

// The same where the upright edge stands so near the side that the ball meets the box's other wall first.
std::optional<blend::GapFoot> gap_rest(const Stand& st, double r, const RestingWall& w) {
  const auto ball = blend::OverEdge::new_({st.X, w.y, st.z0}, {1, 0, 0}, w.normal, {0, 0, -1}, r);
  if (!ball) return std::nullopt;
  return blend::GapFoot::new_(*ball, false, {w.end.x, w.end.y, st.z0}, {0, 0, 1});
}

// The plate's side ends at its bottom face.
std::array<std::pair<Vec3, Vec3>, 1> plate_bottom(const Stand& st) { return {{{{st.X, 0, 0}, {0, 0, -1}}}}; }

// Of n points drawn about the foot's piece, below the corner's level (or `raise` above it, where the resting
// fillet's tool stops) beside the side and short of the far fillet's end section: those where it and the rolling
// ball disagree, those the ball decides, and those it fills.
struct FootMisses {
  int wrong = 0, decided = 0, filled = 0;
};
// The same for any foot's piece, short of the far fillet's end section through CF square to dF.
FootMisses piece_misses(const Stand& st, double r, Vec3 CF, Vec3 dF, const Solid& piece, int n, Rng& rng,
                        double raise = 0.0) {
  const auto box = piece.bbox();
  const auto index = cadkernel::query::SolidIndex::new_(piece);
  const RollingBall rolling(st, r);
  FootMisses out;
  for (int m = 0; m < n; ++m) {
    const Vec3 p{random_uniform(rng, box.min.x, box.max.x + 0.2 * r),
                 random_uniform(rng, box.min.y - 0.2 * r, box.max.y + 0.2 * r),
                 random_uniform(rng, box.min.z - 0.2 * r, st.z0 + raise)};
    // Inside the box the piece may or may not reach: it is joined to the body.
    if (!(p.x > st.X) || !((p - CF).dot(dF) < 0) || !(st.tool_sdf(p) > 0)) continue;
    const auto want = rolling.inside(p);
    if (!want) continue;
    ++out.decided;
    out.filled += *want;
    const Loc got = index.classify(p);
    if (got != Loc::On && (got == Loc::In) != *want) ++out.wrong;
  }
  return out;
}
FootMisses foot_piece_misses(const Stand& st, double r, const blend::EndRest& rest, const Solid& piece, int n, Rng& rng,
                             double raise = 0.0) {
  return piece_misses(st, r, rest.pivot.centre(rest.pivot.turn()), rest.pivot.run(true), piece, n, rng, raise);
}

// The turns over which each of four bounds was met, as a tally's text: each met one's name and span, in order.
struct BoundSpans {
  std::array<std::pair<double, double>, 4> spans{{{INFINITY, -INFINITY}, {INFINITY, -INFINITY}, {INFINITY, -INFINITY},
                                                   {INFINITY, -INFINITY}}};
  void met(std::size_t k, double at) { spans[k] = {std::min(spans[k].first, at), std::max(spans[k].second, at)}; }
  std::string text(const std::array<const char*, 4>& names) const {
    std::string out;
    for (std::size_t k = 0; k < 4; ++k)
      if (spans[k].first <= spans[k].second)
        out += fmt::format("{} {} {:.2f}-{:.2f}", out.empty() ? "" : ",", names[k], spans[k].first, spans[k].second);
    return out;
  }
};

// What bounds the body beside the top's pipe over the turn, where a ball's fill (TopRest::filled) starts past the
// pipe along its radius, over a grid of the turn's sections: the side round (side_gap), the pipe's other sheets,
// the rounds before the turn (round_gap), or none of them; for each, the turns (TopRest::centre's s) over which it
// does.
std::string top_fold_bounds(const Stand& st, const blend::TopRest& top) {
  const double r = top.ball.r, tol = 1e-6 * r;
  const auto bodies = [&](Vec3 p) { return std::min(st.plate_sdf(p), st.tool_sdf(p)); };
  BoundSpans spans;
  for (int i = 1; i < 20; ++i)
    for (int j = 0; j <= 10; ++j) {
      const double at = 1.0 + i / 20.0, t = j / 10.0;
      const auto b = cadkernel::support::fill_start(top, at, t, bodies);
      if (!b || b->distance(top.envelope(at, t)) < tol) continue;
      const auto gaps = cadkernel::support::top_bound_gaps(top, *b);
      const std::array<bool, 4> on{gaps[2] < tol, gaps[0] < tol, gaps[1] < tol,
                                   *std::min_element(gaps.begin(), gaps.end()) >= tol};
      for (std::size_t k = 0; k < 4; ++k)
        if (on[k]) spans.met(k, at);
    }
  const std::string out = spans.text({"side round", "other sheet", "rounds", "none"});
  return out.empty() ? ", the pipe bounds alone" : ", past the pipe:" + out;
}

// Where the stretches of the top's pipe that bound the body (TopRest::kept) end inside its sections, over a grid of
// sections round the upright edge and over the turn: on the rounds before the turn (round_gap, over the turn), on the
// side round (side_gap), on another ball of the turn (a centre a tenth of the turn or more away, a radius off to a
// ten-thousandth), or on none of those; for each, the sections (TopRest::centre's s) over which it does.
std::string top_pipe_ends(const blend::TopRest& top) {
  const double r = top.ball.r, tol = 1e-6 * r;
  BoundSpans spans;
  for (int i = 1; i < 40; ++i) {
    const double w = i / 20.0;
    for (const auto& [a, b] : top.kept(w))
      for (const double t : {a, b}) {
        if (t < 1e-3 || t > 1.0 - 1e-3) continue;
        const Vec3 p = top.envelope(w, t);
        double other = INFINITY;
        for (int m = 0; m <= 1000; ++m) {
          const double s = 1.0 + m / 1000.0;
          if (std::abs(s - w) >= 0.1) other = std::min(other, std::abs(p.distance(top.centre(s)) - r));
        }
        // Round the upright edge the pipe is one of the rounds before the turn.
        const std::array<bool, 3> on{w > 1.0 && std::abs(blend::round_gap(top, p)) < tol, std::abs(blend::side_gap(top, p)) < tol,
                                     other < 1e-4 * r};
        for (std::size_t k = 0; k < 3; ++k)
          if (on[k]) spans.met(k, w);
        if (!on[0] && !on[1] && !on[2]) spans.met(3, w);
      }
  }
  const std::string out = spans.text({"rounds", "side round", "turn's other balls", "none"});
  return out.empty() ? "; the pipe's sections bound whole" : "; the pipe's stretches end on:" + out;
}

// Over the side-edge family's draws (OMBRIC_SURVEY_CASES, 1000 by default; OMBRIC_SURVEY_SEED as the sweep's): each
// draw's number, stand and radius to each(i, st, r).
template <class Each>
void for_survey_draws(const Each& each) {
  const char* base = std::getenv("OMBRIC_SURVEY_SEED");
  Rng rng((base ? std::strtoull(base, nullptr, 0) : 0x5EED0047) + 13);
  const char* env = std::getenv("OMBRIC_SURVEY_CASES");
  const int n = env ? std::atoi(env) : 1000;
  for (int i = 0; i < n; ++i) {
    const auto [st, r] = draw_side_stand(rng);
    random_uniform(rng, 0, 1);
    each(i, st, r);
  }
}

std::optional<blend::TopPartRest> top_part_rest(const Stand& st, double r, const RestingWall& w);

// The outline of what the pipe of a top resting over part of its turn keeps (TopPartRest::kept) at the top fillet's
// end section, at the turn's quarters and at its end: per section "all" where it bounds the body across, else its
// stretches, each "w" from the contact on the wall or the end edge, "e" a point-like one at the edge contact, "p" one
// up to it, "m" one within. The stretches' ends are printed with `what`.
std::string kept_outline(const blend::TopPartRest& top, const std::string& what) {
  std::string out, ends;
  for (const double s : {0.0, 0.25, 0.5, 0.75, 1.0}) {
    const auto kept = top.kept(s);
    std::string token;
    for (const auto& [t0, t1] : kept) {
      ends += fmt::format(" [{:.3f} {:.3f}]", t0, t1);
      token += t0 == 0.0 ? (t1 == 1.0 ? "all" : "w") : t1 < 1.0 ? "m" : t1 - t0 < 0.01 ? "e" : "p";
    }
    out += (out.empty() ? "" : "/") + (token.empty() ? "-" : token);
    ends += " |";
  }
  std::printf("  %s kept:%s\n", what.c_str(), ends.c_str());
  return out;
}

// What ends the kept stretches of a partly resting top's sections inside them (part_top_outline) over the turn, at
// 39 sections: each kind met ("later" and "earlier" balls of the turn, the "side" round, the "top" round, "none") and
// whether the ends pass from later balls to earlier ones (the pipe folding into itself; the turn where they first do
// is printed).
std::string outline_ends(const blend::TopPartRest& top) {
  std::vector<double> at;
  for (int k = 1; k < 40; ++k) at.push_back(k / 40.0);
  std::array<bool, 5> met{};
  std::optional<double> fold;
  bool later = false;
  for (const auto& section : blend::part_top_outline(top, at, 1e-6 * top.ball.r))
    for (const auto& [a, b] : section.stretches)
      for (const blend::PartTopEnd& end : {a, b}) {
        if (end.contact) continue;
        if (end.ball) {
          const bool on_later = *end.ball > section.w;
          met[on_later ? 0 : 1] = true;
          if (on_later) later = true;
          if (!on_later && later && !fold) fold = section.w;
        }
        met[2] = met[2] || end.side_round;
        met[3] = met[3] || end.top_round;
        met[4] = met[4] || (!end.ball && !end.side_round && !end.top_round);
      }
  std::string out;
  constexpr std::array<const char*, 5> NAMES{"later", "earlier", "side", "top", "none"};
  for (std::size_t k = 0; k < met.size(); ++k)
    if (met[k]) out += (out.empty() ? "" : "/") + std::string(NAMES[k]);
  if (fold) std::printf("    the ends pass to earlier balls by turn %.2f\n", *fold);
  if (fold) out += ", folding";
  return out.empty() ? "no ends inside" : out;
}

// Whether a partly resting top's piece is built (part_top_piece, between the planes a radius and a half back along the
// top and down the side); the sentence where it is refused is printed.
std::string part_top_built(const blend::TopPartRest& top) {
  const auto piece = blend::part_top_piece(top, 1.5 * top.ball.r, 1.5 * top.ball.r);
  if (piece) return "; piece built";
  std::printf("    the piece: %s\n", piece.error().display().c_str());
  return "; piece refused";
}

// By hand, over the side-edge family's draws (OMBRIC_SURVEY_CASES, 1000 by default; OMBRIC_SURVEY_SEED as the
// sweep's) refused where the ball along the side rests on a wall's end: each resting wall. At the foot, whether the
// pivot over the box's bottom edge resting on the upright edge is described (EndRest), whether its pipe creases with
// the round and, where it does, whether the piece raised past the crease is built, where not, whether its piece is
// built and agrees with the rolling ball, and where the upright edge stands so near the side that the ball meets the
// other wall first (GapFoot), whether its piece is built and agrees; at the top, whether the
// pivot over the plate's top edge rests on the upright edge and whether its pipe creases with the round as one dip,
// or rests all over the turn (the ball along the top rests there too: TopRest), and then whether the top fillet's end
// section lies in clear balls near the upright edge, whether its pipe creases with the balls before the turn, how far
// back clear balls eat the fillet along the top, what bounds the body past the pipe over the turn, where the pipe's
// bounding stretches end, whether the seam where it passes into later balls or the side round is fitted and whether
// the band of the pipe bounding the body is outlined by the crease and the seam (top_band); resting over part of the
// turn, whether the pivot's piece over_edge_piece is built for it and, resting over the turn's last part, the outline
// of what its pipe keeps (kept_outline), what ends its stretches (outline_ends) and whether its piece is built
// (part_top_built). The draws are tallied by what their walls need.
TEST(EverydaySurvey, DISABLED_RestingWallsTallied) {
  std::map<std::string, int> groups;
  int refused = 0;
  for_survey_draws([&](int i, const Stand& st, double r) {
    const auto body = stand_filleted(st, r);
    if (body || body.error().message().find("rests on its end") == std::string::npos) return;
    ++refused;
    std::string walls;
    for (const RestingWall& w : resting_walls(st, r)) {
      std::string foot = "foot -";
      if (const auto rest = foot_rest(st, r, w)) {
        const auto piece = blend::end_rest_piece(*rest, plate_bottom(st), cadkernel::tol::LINEAR);
        const auto raised = blend::raised_end_rest_piece(*rest, plate_bottom(st), cadkernel::tol::LINEAR);
        foot = blend::crease(*rest, 9) ? (raised ? "foot creased, raised" : "foot creased, not raised: " + raised.error().display())
               : piece                 ? "foot clear, piece built"
                                       : "foot clear, piece refused: " + piece.error().display();
        Rng points(static_cast<std::uint64_t>(i));
        if (piece)
          if (const int wrong = foot_piece_misses(st, r, *rest, *piece, 300, points).wrong)
            foot += fmt::format(" but {} points disagree", wrong);
      } else if (const auto gap = gap_rest(st, r, w)) {
        const auto piece = blend::gap_foot_piece(*gap, plate_bottom(st), cadkernel::tol::LINEAR);
        foot = piece ? "foot gap, piece built" : "foot gap, piece refused: " + piece.error().display();
        Rng points(static_cast<std::uint64_t>(i));
        if (piece)
          if (const int wrong =
                  piece_misses(st, r, gap->pivot.centre(gap->far_end()), gap->pivot.run(true), *piece, 300, points)
                      .wrong)
            foot += fmt::format(" but {} points disagree", wrong);
      }
      std::string top = "top -";
      const Vec3 corner{w.end.x, w.end.y, st.T};
      if (const auto ball = blend::OverEdge::new_({st.X, w.y, st.T}, w.normal, {0, 0, 1}, {1, 0, 0}, r)) {
        // How far the ball's contact on the wall lies past the upright edge, across it in the wall.
        const Vec3 g = corner - ball->vertex, out = Vec3{g.x, g.y, 0}.unit();
        const auto past = [&](double a) { return (ball->plane_contact(a) - corner).dot(out); };
        if (const auto rest = blend::OverEdge::resting_on(*ball, corner, {0, 0, 1})) {
          top = blend::crease(*rest, 9) ? "top rests, one dip" : "top rests";
          const auto piece = blend::over_edge_piece(*rest, cadkernel::tol::LINEAR);
          top += piece ? ", pivot's piece built" : ", pivot's piece refused: " + piece.error().display();
          if (const auto part = top_part_rest(st, r, w))
            top += ", kept " + kept_outline(*part, fmt::format("draw {} r{:.6g}", i, r)) + " ending on " + outline_ends(*part) +
                   part_top_built(*part);
          else if (rest->rest->second)
            top += ", not described";
        } else if (past(0.0) > 0 && past(ball->turn()) > 0) {
          top = "top rests all over";
          // Whether the fillet along the top's end section through the upright edge lies in clear balls near it.
          if (const auto all = blend::TopRest::new_(*ball, corner, {0, 0, 1})) {
            const Vec3 near = corner + w.normal * (0.05 * r) + Vec3{0, 0, 0.3 * r};
            const auto filled = RollingBall(st, r).inside(near);
            top += !filled ? ", end section undecided" : *filled ? ", end section filled" : ", end section in clear balls";
            if (const auto cr = blend::crease(*all, 9))
              top += cr->past_reach ? ", crease past its reach" : ", crease short of its reach";
            else
              top += ", no single crease";
            top += all->eaten_back(r) < 0.25 * r ? ", eaten under r / 4 back" : ", eaten r / 4 or more back";
            top += top_fold_bounds(st, *all);
            top += top_pipe_ends(*all);
            if (const auto seam = blend::own_seam(*all, cadkernel::tol::LINEAR))
              top += std::find(seam->sides.begin(), seam->sides.end(), true) != seam->sides.end()
                         ? "; seam fitted through the side round"
                         : "; seam fitted";
            else
              top += "; seam refused: " + seam.error().display();
            const auto band = blend::top_band(*all, cadkernel::tol::LINEAR);
            top += band ? "; band outlined" : "; band refused: " + band.error().display();
          } else {
            top += ", not described";
          }
        }
      }
      if (st.z0 < r) foot += " (low)";
      walls += "[" + foot + ", " + top + "] ";
    }
    ++groups[walls.empty() ? "no resting leaning wall" : walls];
  });
  std::printf("%d refused where the ball rests on its end\n", refused);
  for (const auto& [sig, count] : groups) std::printf("%4d x %s\n", count, sig.c_str());
}

// Over the side-edge family's seeded draws, each resting wall with its draw and the draw's number to check(st, r, w,
// i), which tells whether it checked the wall, until `wanted` are checked: how many were.
template <class Check>
int check_resting_walls(std::uint64_t seed, int wanted, const Check& check) {
  Rng rng(seed);
  int checked = 0;
  for (int i = 0; i < 400 && checked < wanted; ++i) {
    const auto [st, r] = draw_side_stand(rng);
    random_uniform(rng, 0, 1);
    for (const RestingWall& w : resting_walls(st, r)) checked += check(st, r, w, i) ? 1 : 0;
  }
  return checked;
}

// Where a foot's pipes rise above the corner's level its piece would be turned inside out.
constexpr std::string_view RISES = "the pipes rise above the corner's level";

// Seeded draws of the side-edge family with a wall resting down the side whose foot does not crease with the round:
// the foot's piece agrees with the rolling ball about it, or is refused where its pipes rise above the corner's level
// (over a sliver too thin for the points to find); where the foot stands within a radius of the plate's bottom the
// piece is refused if the ball's contacts on the side reach below it, else it agrees too. (Such draws are refused
// so far: the top of the same wall is not built.)
void expect_foot_pieces_rolled(std::uint64_t seed, int wanted) {
  const int checked = check_resting_walls(seed, wanted, [](const Stand& st, double r, const RestingWall& w, int i) {
    const auto rest = foot_rest(st, r, w);
    if (!rest || blend::crease(*rest, 9)) return false;
    const auto piece = blend::end_rest_piece(*rest, plate_bottom(st), cadkernel::tol::LINEAR);
    if (!piece && piece.error().message().find(RISES) != std::string::npos) return true;
    if (!piece && st.z0 < r) {
      EXPECT_NE(piece.error().display().find("past the wall's end"), std::string::npos) << piece.error().display();
      return true;
    }
    EXPECT_TRUE(piece) << st.text() << " r " << r << ": " << piece.error().display();
    if (!piece) return true;
    Rng points(static_cast<std::uint64_t>(i));
    const FootMisses miss = foot_piece_misses(st, r, *rest, *piece, 400, points);
    EXPECT_EQ(miss.wrong, 0) << st.text() << " r " << r;
    EXPECT_GE(miss.decided, 40) << st.text() << " r " << r;
    EXPECT_GE(miss.filled, 3) << st.text() << " r " << r;
    return true;
  });
  EXPECT_EQ(checked, wanted);
}
TEST(EverydaySurvey, FootPiecesUnderRestingWallsAgreeWithTheRollingBallA) {
  expect_foot_pieces_rolled(0x5EED0047 + 13, 3);
}
TEST(EverydaySurvey, FootPiecesUnderRestingWallsAgreeWithTheRollingBallB) {
  expect_foot_pieces_rolled(0x5EED1234 + 13, 3);
}
TEST(EverydaySurvey, FootPiecesUnderRestingWallsAgreeWithTheRollingBallOrAreRefusedA) {
  expect_foot_pieces_rolled(0x5EED0047 + 13, 12);
}

// Seeded draws whose foot stands within a radius of the plate's bottom and whose piece, built as if the side ran on
// down, disagrees with the rolling ball: there the ball's contacts on the side reach below the plate's bottom, where
// it rests on the plate's bottom edge instead, and the piece is refused once the side's end is given.
TEST(EverydaySurvey, FootPiecesReachingBelowThePlateDisagreeAndAreRefused) {
  const int checked = check_resting_walls(0x5EED0047 + 13, 2, [](const Stand& st, double r, const RestingWall& w, int i) {
    if (!(st.z0 < r)) return false;
    const auto rest = foot_rest(st, r, w);
    if (!rest || blend::crease(*rest, 9)) return false;
    const auto unbounded = blend::end_rest_piece(*rest, cadkernel::tol::LINEAR);
    if (!unbounded) return false;
    Rng points(static_cast<std::uint64_t>(i));
    if (foot_piece_misses(st, r, *rest, *unbounded, 300, points).wrong == 0) return false;
    EXPECT_LT(unbounded->bbox().min.z, -0.1 * r) << st.text() << " r " << r;
    const auto piece = blend::end_rest_piece(*rest, plate_bottom(st), cadkernel::tol::LINEAR);
    EXPECT_FALSE(piece) << st.text() << " r " << r;
    return true;
  });
  EXPECT_GE(checked, 2);
}

// The lowest the wall contacts of the ball round a foot's corner go, over its sections.
double lowest_round_the_corner(const blend::EndRest& rest) {
  double lowest = INFINITY;
  for (int k = 0; k <= 200; ++k) lowest = std::min(lowest, rest.corner_envelope(k / 200.0, 0.0).z);
  return lowest;
}

// Seeded walls of low boxes whose foot's pivot, past the corner, runs off the side over the plate's bottom edge: the
// ball rests on that edge from there on to the far fillet (which rests on it too), and the foot's piece built so
// agrees with the rolling ball about it. Where the ball round the corner already reaches below the plate's bottom no
// resting foot is made. Each wall: its draw's seed, the wall's count among that seed's resting walls, and whether the
// ball round the corner stays on the side.
struct LowFoot {
  std::uint64_t seed;
  int wall;
  bool on_the_side;
};
// The points at which the check a resting foot's piece is taken with tells the plain foot's piece wrong, over the
// walls checked.
int unbounded_wrong = 0;
void expect_low_foot(const LowFoot& want) {
  int seen = -1;
  const int checked = check_resting_walls(want.seed, 1, [&](const Stand& st, double r, const RestingWall& w, int i) {
    if (++seen != want.wall) return false;
    SCOPED_TRACE(st.text() + fmt::format(" r {}", g(r)));
    EXPECT_LT(st.z0, r);
    const auto plain = foot_rest(st, r, w);
    if (!plain) {
      ADD_FAILURE() << "no foot";
      return true;
    }
    EXPECT_FALSE(blend::crease(*plain, 9).has_value());
    EXPECT_FALSE(blend::end_rest_piece(*plain, plate_bottom(st), cadkernel::tol::LINEAR).has_value());
    const auto rest = blend::foot_resting_on_end(*plain, plate_bottom(st), cadkernel::tol::LINEAR);
    EXPECT_EQ(rest.has_value(), want.on_the_side);
    EXPECT_EQ(lowest_round_the_corner(*plain) > -cadkernel::tol::LINEAR, want.on_the_side);
    if (!rest) return true;
    // The ball rests on the plate's bottom edge from where its contact on the side comes onto it to the turn's end.
    const blend::OverEdge& pivot = rest->pivot;
    EXPECT_TRUE(pivot.rest->second);
    EXPECT_GT(pivot.rest->turn, rest->leaves);
    EXPECT_NEAR(pivot.plane_contact(pivot.rest->turn).z, 0.0, 1e-9 * r);
    for (int k = 0; k <= 20; ++k) {
      const double a = pivot.rest->turn + (pivot.turn() - pivot.rest->turn) * k / 20.0;
      const Vec3 c = pivot.centre(a);
      EXPECT_NEAR(std::hypot(c.x - st.X, c.z), r, 1e-9 * r) << a;
      EXPECT_NEAR(std::min(st.plate_sdf(c), st.tool_sdf(c)), r, 1e-9 * r) << a;
    }
    const auto piece = blend::end_rest_piece(*rest, plate_bottom(st), cadkernel::tol::LINEAR);
    if (!piece) {
      ADD_FAILURE() << piece.error().display();
      return true;
    }
    EXPECT_FALSE(invalid(*piece).has_value());
    // Densely, every edge lies on the faces it bounds.
    double off = 0.0;
    for (const auto& face : piece->faces)
      for (const auto& loop : face.loops)
        for (const auto& use : loop) {
          const auto& edge = piece->edges[use.edge];
          for (int k = 0; k <= 64; ++k) {
            const Vec3 p = edge.curve.eval(edge.t0 + (edge.t1 - edge.t0) * k / 64.0);
            off = std::max(off, p.distance(face.surface.project(p)));
          }
        }
    EXPECT_LT(off, cadkernel::tol::LINEAR);
    // The piece built as if the side ran on down reaches below the plate's bottom, where balls resting on its edge
    // clear it: the check the resting piece is taken with may tell so.
    if (const auto unbounded = blend::end_rest_piece(*plain, cadkernel::tol::LINEAR))
      unbounded_wrong += blend::low_foot_check_fill(*rest, *unbounded, 8, 256).wrong;
    Rng points(static_cast<std::uint64_t>(i));
    const FootMisses miss = foot_piece_misses(st, r, *rest, *piece, 400, points);
    EXPECT_EQ(miss.wrong, 0);
    EXPECT_GE(miss.decided, 40);
    EXPECT_GE(miss.filled, 3);
    return true;
  });
  EXPECT_EQ(checked, 1);
}

const LowFoot LOW_FEET[] = {{0x5EED0047 + 13, 80, true},
                             {0x5EED0047 + 13, 98, true},
                             {0x5EED0047 + 13, 103, true},
                             {0x5EED1234 + 13, 61, true},
                             {0x5EED0047 + 13, 19, false}};
TEST(EverydaySurvey, LowFeetRestingOnThePlatesBottomEdgeAgreeWithTheRollingBall) {
  unbounded_wrong = 0;
  for (const LowFoot& foot : LOW_FEET) expect_low_foot(foot);
  EXPECT_GT(unbounded_wrong, 0);
}

// Draws of both seeds (two of the first, one of the second) with a low foot resting on the plate's bottom edge past
// the corner and the top's piece built: refused so far as resting on the wall's end, now joined, and the body agrees
// with the rolling ball near the tool's foot and round its upright edges.
const std::pair<Stand, double> LOW_FEET_JOINED[] = {
    {{40.416962429225443, 69.772448279262974, 15.133490647891559, 13.806402287004207, 12.137103302068974,
      2.3126743418589868, 36.984170697304187, 0.62925939652100848, {39.056772333703798, 34.704729113117729}},
     2.3997757966287487},
    {{64.361359158235089, 52.360805588653591, 12.699123527625147, 11.903753259322949, 22.489536537812302,
      3.0983618989446917, 25.144497328546432, 0.73524739241250714, {62.871729099924934, 26.918812251083683}},
     3.8171864886420632},
    {{65.900866105415133, 56.821119794845146, 19.268083559466113, 13.344384518247649, 20.166434400937831,
      2.9252533397340024, 32.521595013996475, 0.48745496234745644, {66.032232288348411, 25.302214752160666}},
     3.2976921935014514}};
TEST(EverydaySurvey, LowFeetRestingOnThePlatesBottomEdgeJoinedA) { expect_draw_rolled(LOW_FEET_JOINED[0]); }
TEST(EverydaySurvey, LowFeetRestingOnThePlatesBottomEdgeJoinedB) { expect_draw_rolled(LOW_FEET_JOINED[1]); }
TEST(EverydaySurvey, LowFeetRestingOnThePlatesBottomEdgeJoinedC) { expect_draw_rolled(LOW_FEET_JOINED[2]); }

// The balls turning round the tool's upright edges on the top that roll over the plate's side edge, each way round.
std::vector<blend::RollOver> side_rolls(const Stand& st, double r) {
  std::vector<blend::RollOver> out;
  for (const Upright& u : uprights(st)) {
    if (!(u.at.x < st.X)) continue;
    const Vec3 v{u.at.x, u.at.y, st.T}, na{u.na.x, u.na.y, 0}, nb{u.nb.x, u.nb.y, 0};
    for (const auto& [a, b] : {std::pair{na, nb}, std::pair{nb, na}})
      if (const auto roll = blend::RollOver::new_(v, {0, 0, 1}, a, b, {1, 0, 0}, st.X - u.at.x, r)) out.push_back(*roll);
  }
  return out;
}

// A fitted crease's largest gap from the pipes of both its stages: at `between` points between each two points it
// passes through (by their chord lengths), how far the distance to the nearest centre of each path, over dense
// samples of the whole path, lies from r.
double crease_gap(const blend::RollOver& roll, const blend::RollOver::CreaseFit& fit, int between) {
  const auto& points = fit.points;
  std::vector<double> at{0.0};
  for (std::size_t k = 1; k < points.size(); ++k) at.push_back(at.back() + points[k].at.distance(points[k - 1].at));
  double worst = 0.0;
  for (std::size_t k = 0; k + 1 < points.size(); ++k)
    for (int j = 1; j <= between; ++j) {
      const Vec3 q = fit.curve.point((at[k] + (at[k + 1] - at[k]) * j / (between + 1)) / at.back());
      for (const auto stage : {points[k].a, points[k].b})
        worst = std::max(worst, std::abs(blend_fixture::to_path(roll, stage, q) - roll.r));
    }
  return worst;
}

// Over the side-edge family's first draws of the sweep's first seed, each turn's crease with the sinking pipe fitted
// to the tolerance lies within it of both pipes, the last stretches too, where the sinking feet run back towards the
// handover far faster than the turning ones.
TEST(EverydaySurvey, TurnsCreaseLiesOnBothPipes) {
  constexpr double TOL = 1e-6;
  Rng rng(0x5EED0047 + 13);
  int fitted = 0;
  for (int i = 0; i < 26; ++i) {
    const auto [st, r] = draw_side_stand(rng);
    random_uniform(rng, 0, 1);
    for (const blend::RollOver& roll : side_rolls(st, r)) {
      const auto fit = roll.turn_crease_curve(TOL);
      if (!fit) continue;
      ++fitted;
      EXPECT_LT(crease_gap(roll, *fit, 7), TOL) << "draw " << i << " about " << roll.vertex.debug();
    }
  }
  EXPECT_EQ(fitted, 3);
}

// By hand, over the side-edge family's draws (OMBRIC_SURVEY_CASES, 1000 by default; OMBRIC_SURVEY_SEED as the
// sweep's): each crease the corners' rounds are bounded by (the turn's, the pivot's and the notched turn's) fitted to
// 1e-6, its own gap and the one crease_gap finds; those over the tolerance are marked.
TEST(EverydaySurvey, DISABLED_CreaseGapsTallied) {
  constexpr double TOL = 1e-6;
  int creases = 0, over = 0;
  for_survey_draws([&](int i, const Stand& st, double r) {
    for (const blend::RollOver& roll : side_rolls(st, r)) {
      std::vector<std::pair<const char*, blend::RollOver::CreaseFit>> fits;
      if (auto fit = roll.turn_crease_curve(TOL)) fits.emplace_back("turn", std::move(*fit));
      if (auto more = roll.pivot_crease_curves(TOL))
        for (auto& f : *more) fits.emplace_back("pivot", std::move(f));
      if (auto more = roll.notch_crease_curves(TOL))
        for (auto& f : *more) fits.emplace_back("notch", std::move(f));
      for (const auto& [kind, fit] : fits) {
        const double gap = crease_gap(roll, fit, 15);
        ++creases;
        over += gap > TOL;
        std::printf("draw %4d %s crease, %3zu points: own gap %.3g, found %.3g%s\n", i, kind, fit.points.size(), fit.error,
                    gap, gap > TOL ? " OVER" : "");
      }
    }
  });
  std::printf("%d creases, %d over the tolerance\n", creases, over);
}

// Seeded draws (two of the first seed, one of the second) where the pivot's pipe creases the turn's round from its
// tip and the sinking dip never closes: the corner's piece, joined with a block of the boss's wedge, is joined to the
// body, which agrees with the rolling ball near the tool's foot and round its upright edges.
const std::pair<Stand, double> CREASED_BY_THE_PIVOT[] = {
    {{45.449271461464903, 54.20823615196543, 17.587522966702974, 12.146218356983759, 10.157344526482428,
      6.8264365063599399, 34.863543459937013, 1.2770847355413861, {47.822180425821799, 28.891918630812761}},
     2.8175421781894752},
    {{49.633057132392437, 61.601056374246056, 17.69526167082849, 8.1520631711458442, 9.0345685243322205,
      1.3344102565633111, 45.681107042299701, 1.1428006706442919, {51.639952075752298, 30.488738333195791}},
     1.0691678551344093},
    {{69.431770893391956, 78.70743611111655, 17.413883919626677, 19.954867505608341, 9.7516642211880011,
      5.7407840595721078, 41.162262725469674, 1.1761466644708434, {67.142868098169274, 49.277065025515633}},
     1.7822347789806503}};
void expect_creased_by_the_pivot(std::size_t i) {
  const auto& [st, r] = CREASED_BY_THE_PIVOT[i];
  bool crossed = false;
  for (const blend::RollOver& roll : side_rolls(st, r)) crossed = crossed || roll.crossed_faces(1e-6).has_value();
  ASSERT_TRUE(crossed) << st.text();
  expect_rolled_over_the_side(CREASED_BY_THE_PIVOT[i]);
}
TEST(EverydaySurvey, BallRollingOverTheSideCreasedByThePivotJoinedA) { expect_creased_by_the_pivot(0); }
TEST(EverydaySurvey, BallRollingOverTheSideCreasedByThePivotJoinedB) { expect_creased_by_the_pivot(1); }
TEST(EverydaySurvey, BallRollingOverTheSideCreasedByThePivotJoinedC) { expect_creased_by_the_pivot(2); }

// Draws of the first seed where the pivot's pipe creases the turn's round and the sinking pipe takes the crease on to
// the handover over a short sinking (the turn's last 0.009 and 0.022 rad): near the handover the sinking ball through
// the crease lies within a thousandth of r of the turning one, which was once taken for the ball handed over, so that
// the crease was lost and the corner refused. The piece is joined, and the body agrees with the rolling ball.
const std::pair<Stand, double> SHORT_SINKING_CREASED[] = {
    {{63.538007093465971, 40.806829247765513, 16.117594961193728, 20.442486401655572, 19.918806383728484,
      4.4507532456181584, 21.549309793903568, 0.95347004978707783, {64.6998994732879, 21.758834888722063}},
     1.8240270976401849}};
void expect_short_sinking_creased(std::size_t i) {
  const auto& [st, r] = SHORT_SINKING_CREASED[i];
  int near = 0;
  for (const blend::RollOver& roll : side_rolls(st, r)) {
    const auto found = roll.pivot_crossing(9);
    if (!found || found->rest.empty()) continue;
    EXPECT_LT(roll.turn() - roll.sinks(), 0.025) << st.text();
    // On 17 sections the sinking pipe's part short of the handover: each point on a turning and a sinking ball, the
    // last two within a thousandth of r of each other.
    const auto crossing = roll.pivot_crossing_over(found->tip, found->end, 17);
    ASSERT_TRUE(crossing.has_value()) << st.text();
    bool close = false;
    for (const auto& c : crossing->rest) {
      if (!(c.sa < roll.sinks())) continue;
      EXPECT_GT(c.sb, roll.sinks());
      EXPECT_NEAR(c.at.distance(roll.centre(c.sa)), r, 1e-9 * r);
      EXPECT_NEAR(c.at.distance(roll.centre(c.sb)), r, 1e-9 * r);
      close = close || roll.centre(c.sa).distance(roll.centre(c.sb)) < 1e-3 * r;
    }
    near += close;
  }
  EXPECT_EQ(near, 1) << st.text();
  expect_rolled_over_the_side(SHORT_SINKING_CREASED[i]);
}
TEST(EverydaySurvey, BallRollingOverTheSideCreasedByThePivotOverAShortSinkingJoinedA) { expect_short_sinking_creased(0); }

// The ball over the plate's side edge against a resting wall, resting on its upright edge all over the turn.
std::optional<blend::TopRest> top_rest(const Stand& st, double r, const RestingWall& w) {
  const auto ball = blend::OverEdge::new_({st.X, w.y, st.T}, w.normal, {0, 0, 1}, {1, 0, 0}, r);
  if (!ball) return std::nullopt;
  return blend::TopRest::new_(*ball, {w.end.x, w.end.y, st.T}, {0, 0, 1});
}

// Seeded draws of the side-edge family with a wall whose top rests on its upright edge all over the pivot (TopRest):
// what the ball leaves filled near the top's corner, from the two quarters there alone, agrees with the rolling ball
// between the boxes themselves, at points off the pipe either way round the upright edge and over the turn, both
// filled and not (those within a thousandth of a radius of a clear ball's reach left out).
void expect_top_fills_rolled(std::uint64_t seed, int wanted) {
  const int checked = check_resting_walls(seed, wanted, [](const Stand& st, double r, const RestingWall& w, int i) {
    const auto top = top_rest(st, r, w);
    if (!top) return false;
    const RollingBall rolling(st, r);
    Rng points(static_cast<std::uint64_t>(i));
    int filled = 0, clear = 0;
    for (int m = 0; m < 240; ++m) {
      const double at = random_uniform(points, 0.0, 2.0);
      const Vec3 c = top->centre(at),
                 p = c + (top->envelope(at, random_uniform(points, 0.0, 1.0)) - c) * random_uniform(points, 0.7, 1.4);
      if (std::min(st.plate_sdf(p), st.tool_sdf(p)) < 1e-3 * r || std::abs(top->clearance(p) - r) < 1e-3 * r) continue;
      const auto want = rolling.inside(p);
      if (!want) continue;
      EXPECT_EQ(top->filled(p), *want) << st.text() << " r " << r << " at " << p.x << " " << p.y << " " << p.z;
      ++(*want ? filled : clear);
    }
    EXPECT_GE(filled, 3) << st.text() << " r " << r;
    EXPECT_GE(clear, 10) << st.text() << " r " << r;
    return true;
  });
  EXPECT_EQ(checked, wanted);
}
TEST(EverydaySurvey, TopFillsOfRestingWallsAgreeWithTheRollingBallA) { expect_top_fills_rolled(0x5EED0047 + 13, 3); }
TEST(EverydaySurvey, TopFillsOfRestingWallsAgreeWithTheRollingBallB) { expect_top_fills_rolled(0x5EED1234 + 13, 3); }

// Seeded draws as above: early over the turn, where along each ball's radius by the pivot edge the fill starts
// (TopRest::filled), the point lies on the pipe (a search over the turn's centres), on the rounds before the turn or
// on the round of the fillet resting down the side (side_gap), at ten or more on that round alone; and the rolling ball
// between the boxes themselves agrees: filled a little further out, not a little further in.
void expect_top_folds_reach_the_side_round(std::uint64_t seed, int wanted) {
  int on_side = 0, decided = 0;
  const int checked = check_resting_walls(seed, wanted, [&](const Stand& st, double r, const RestingWall& w, int) {
    const auto top = top_rest(st, r, w);
    if (!top) return false;
    const RollingBall rolling(st, r);
    const double tol = 1e-6 * r;
    const auto bodies = [&](Vec3 p) { return std::min(st.plate_sdf(p), st.tool_sdf(p)); };
    for (const double at : {1.1, 1.15, 1.2, 1.25, 1.3})
      for (const double t : {0.6, 0.65, 0.7, 0.75, 0.8, 0.85, 0.9}) {
        const auto b = cadkernel::support::fill_start(*top, at, t, bodies);
        if (!b) continue;
        const auto gaps = cadkernel::support::top_bound_gaps(*top, *b);
        EXPECT_LT(*std::min_element(gaps.begin(), gaps.end()), tol) << st.text() << " r " << r << " at " << at << " " << t;
        on_side += gaps[2] < tol && gaps[0] > 1e-3 * r && gaps[1] > 1e-3 * r;
        const Vec3 u = (*b - top->centre(at)).unit();
        for (const double off : {-3e-3, 3e-3}) {
          const Vec3 p = *b + u * (off * r);
          if (bodies(p) < 1e-3 * r) continue;
          if (const auto want = rolling.inside(p)) {
            EXPECT_EQ(*want, off > 0) << st.text() << " r " << r << " at " << at << " " << t << " off " << off;
            ++decided;
          }
        }
      }
    return true;
  });
  EXPECT_EQ(checked, wanted);
  EXPECT_GE(on_side, 10);
  EXPECT_GE(decided, 40);
}
TEST(EverydaySurvey, TopFoldsOfRestingWallsReachTheSideRoundA) { expect_top_folds_reach_the_side_round(0x5EED0047 + 13, 3); }
TEST(EverydaySurvey, TopFoldsOfRestingWallsReachTheSideRoundB) { expect_top_folds_reach_the_side_round(0x5EED1234 + 13, 3); }

// A refusal's sentence with its numbers left out, to tally refusals by their cause.
std::string cause_of(const std::string& why) {
  std::string out;
  for (std::size_t i = 0; i < why.size(); ++i) {
    const bool digit = std::isdigit(static_cast<unsigned char>(why[i])) != 0;
    if (!digit && !(why[i] == '.' && i + 1 < why.size() && std::isdigit(static_cast<unsigned char>(why[i + 1])) != 0)) {
      out += why[i];
    } else if (out.empty() || out.back() != '#') {
      out += '#';
    }
  }
  return out;
}

// Draws of the family (two of the default seed, one of 0x5EED1234) with a wall resting on its upright edge all over
// the top's turn, whose piece is built and checked but once did not join the body ("a section was lost" along the
// upright edge by the turn's start). The top's pipe is split a little way over the turn, and the split was taken at
// the crease's first sample past a fiftieth of the turn, which hung on how densely the crease's fit had sampled it:
// fitted in two parts, the crease was sampled less densely and the split fell at 0.025 to 0.027 of the turn, where
// the union lost its section. The split now lies at a fiftieth of the turn whatever the sampling (further on where
// the strip below it is too narrow). Then two more draws of the default seed, whose pieces split so no longer joined
// the body, and are joined with the pieces split at the sample as before. Against the rolling ball.
const std::pair<Stand, double> SPLIT_TOPS[] = {
    {{36.489842313858759, 66.975366452820012, 14.213221041998667, 17.616615167413428, 9.1681148342114849,
      3.2388535704800261, 27.550632453386385, 1.1433941015183913, {36.590660746374645, 29.688930575036828}},
     2.9757076666240225},
    {{61.399777056509464, 48.92855793624895, 18.028523364700259, 21.640877164806369, 20.604091103466782,
      6.5003514886394411, 37.969857631040639, 0.4221111744835796, {56.433408546594784, 24.073416040574344}},
     2.9536566159268141},
    {{40.009532186471297, 68.621024543918949, 22.692880670670078, 16.33360962138984, 15.051212756598975,
      7.4935045603767643, 50.461094962556444, 0.43758545919430458, {36.448805493512879, 32.791095258380871}},
     3.6025270414941519},
    {{30.824749790696718, 45.197167214554163, 12.944232912035368, 24.864625927131563, 21.010786010307498,
      8.6588600833888911, 19.736782084077753, 0.80615494244935393, {30.880428328257519, 22.158165645974137}},
     2.025971792672979},
    {{60.036852239001732, 50.815996034972464, 12.018711413644024, 19.61630737471512, 11.521974319751404,
      4.855548165907698, 21.236182915677041, 1.0181563007543928, {61.182890188836986, 25.809793472036166}},
     2.1612571214465586}};
void expect_top_split_joined(const std::pair<Stand, double>& draw) {
  ASSERT_FALSE(resting_walls(draw.first, draw.second).empty()) << draw.first.text();
  expect_draw_rolled(draw);
}
TEST(EverydaySurvey, TopsPipeSplitAFiftiethOnJoinsTheBodyA) { expect_top_split_joined(SPLIT_TOPS[0]); }
TEST(EverydaySurvey, TopsPipeSplitAFiftiethOnJoinsTheBodyB) { expect_top_split_joined(SPLIT_TOPS[1]); }
TEST(EverydaySurvey, TopsPipeSplitAFiftiethOnJoinsTheBodyC) { expect_top_split_joined(SPLIT_TOPS[2]); }
TEST(EverydaySurvey, TopsPipeSplitAtTheSampleJoinsTheBodyA) { expect_top_split_joined(SPLIT_TOPS[3]); }
TEST(EverydaySurvey, TopsPipeSplitAtTheSampleJoinsTheBodyB) { expect_top_split_joined(SPLIT_TOPS[4]); }

// Draws with a wall resting all over the top's turn whose band's rims did not cut the faces of the prisms less the
// side round, and are sewn again with the band's own sense along the rims settling the side of a face it closes: on
// draw 9 of the default seed a sliver of the first face between the straight fillet's contact line and the contact
// round the upright edge, a few hundred-thousandths of a radius wide (given up); on draw 984 of that seed the rim
// along that contact, on the surfaces of both the first face and the fillet's round, taken in the first face, which
// it lies on; and draw 749 of 0x5EED1234, whose band and prisms sewn once did not close a face. Joined, against the
// rolling ball.
const std::pair<Stand, double> TOPS_SEWN_AGAIN[] = {
    {{42.827818749732032, 57.167741339001452, 20.211259594831283, 16.584756905746733, 11.598572791027994,
      3.1555210689318027, 31.712716788968052, 0.57601975407427197, {40.508447500524213, 28.093135154030634}},
     2.7345990952371899},
    {{39.421814711788414, 74.356746748893329, 13.501915096007888, 22.075167494549696, 13.481762192458335,
      5.5243128645583335, 39.304633315634177, 0.6307978115142796, {36.234222461066977, 44.734459957372401}},
     3.2963150051608818},
    {{57.556129959055042, 53.27203868648737, 10.719874530887125, 22.75502363202251, 24.322877245293377,
      2.0820968348923232, 35.68440645439113, 0.84942409721209411, {56.727135523240548, 26.886164218047895}},
     1.2003657352195478}};
TEST(EverydaySurvey, TopsBandSewnWithTheContactsSliverGivenUpJoinsTheBody) { expect_top_split_joined(TOPS_SEWN_AGAIN[0]); }
TEST(EverydaySurvey, TopsBandSewnWithTheContactInTheFirstFaceJoinsTheBodyA) { expect_top_split_joined(TOPS_SEWN_AGAIN[1]); }
TEST(EverydaySurvey, TopsBandSewnWithTheContactInTheFirstFaceJoinsTheBodyB) { expect_top_split_joined(TOPS_SEWN_AGAIN[2]); }
// Draw 853 of 0x5EED1234, whose side round crosses the straight fillet's contact line on the top a millionth of a
// radius past the side: the band's rim along the side face's edge there is cut only where the edges it runs along
// end. Joined, against the rolling ball.
TEST(EverydaySurvey, TopsBandSewnWithItsRimCutWhereItsEdgesEndJoinsTheBody) {
  expect_top_split_joined({{57.528627937236791, 48.512074654014711, 15.737859861081981, 13.660100720094151,
                            22.000146949433127, 3.6257368493393152, 38.504350116025968, 0.80323629431422061,
                            {55.806090105486966, 24.546213798528708}},
                           2.7466337300495622});
}

// Draw 893 of 0x5EED1234, whose wall's top and foot pieces are built and checked but whose top's piece, taken in by
// the body, leaves three of the joined body's edges used once: the piece taking in the body joins it. Valid, against
// the rolling ball.
TEST(EverydaySurvey, TopsPieceTakingInTheBodyJoinsWhereTheBodyTakingItInFails) {
  expect_top_split_joined({{63.166040900876546, 46.971606213277013, 10.931784352034535, 18.034596984898279,
                            10.664758127896594, 2.8931961399652444, 16.505610063651147, 0.63925523749496638,
                            {59.996519533487202, 23.737887949186327}},
                           1.486021578368292});
}

// Draws with a wall resting all over the top's turn, its crease ending short of the reach, whose pipe over the turn
// passes through the seam's end on the turn's end section a second time, by the pivot edge's contact just past the
// turn's start: the face of the whole pipe's section there crossed itself where its outline was laid on that sheet.
// Fitted across only up to halfway between the seam's end and that contact, the face is made: draws 498, 699 and 907
// of the default seed and 756 of 0x5EED1234. Joined, against the rolling ball.
const std::pair<Stand, double> TOPS_PIPE_TRIMMED[] = {
    {{61.504917337608617, 63.71089078538489, 17.020491565938531, 19.436050611041587, 15.263871569822626,
      6.3208795313691537, 31.462053092318904, 0.74947028866563548, {66.05842599570326, 36.913702153189377}},
     3.6861899109402363},
    {{35.312577674465572, 42.9185524469085, 21.197067405434957, 15.941292694856255, 23.698267825651946,
      4.8494317841063168, 41.13878107787599, 0.66978703363479242, {35.833872031992094, 22.255631355709173}},
     2.0844634330540233},
    {{50.881329312672349, 42.306605901235613, 15.608378256894547, 16.464751291148502, 21.460622239065945,
      7.4805241430741942, 38.639139912707847, 0.69380099835551801, {52.195766555220558, 24.22993646666507}},
     2.4286434967366883},
    {{63.925893110076061, 47.845581230558729, 23.318299385038273, 23.620645363428402, 24.468086777550088,
      11.405005577615791, 45.096942073577473, 0.60373418159678838, {69.318765323418873, 24.964429010030422}},
     3.6141431987518731}};
TEST(EverydaySurvey, TopsPipeFittedShortOfItsOtherSheetJoinsTheBodyA) { expect_top_split_joined(TOPS_PIPE_TRIMMED[0]); }
TEST(EverydaySurvey, TopsPipeFittedShortOfItsOtherSheetJoinsTheBodyB) { expect_top_split_joined(TOPS_PIPE_TRIMMED[1]); }
TEST(EverydaySurvey, TopsPipeFittedShortOfItsOtherSheetJoinsTheBodyC) { expect_top_split_joined(TOPS_PIPE_TRIMMED[2]); }
TEST(EverydaySurvey, TopsPipeFittedShortOfItsOtherSheetJoinsTheBodyD) { expect_top_split_joined(TOPS_PIPE_TRIMMED[3]); }

// Draws with a wall resting all over the top's turn whose seam round the upright edge, a little short of the turn's
// start, passes from one later ball to another: the pipe round that edge and the pipe over the turn meet along both
// pieces (draw 260 of the default seed; joined, against the rolling ball), and along the chord between two found a
// hair apart by the pivot edge's contact (draw 696 of that seed, a short corner's draw joined below).
const std::pair<Stand, double> TOPS_SEAM_IN_PIECES[] = {
    {{44.993167901589061, 64.836887219862945, 15.371603540279871, 14.13582795776494, 15.653697227700409,
      9.6682559515488933, 26.904380488148647, 0.77776001808772066, {45.169482816507049, 34.98574071894928}},
     1.2656697312372471},
    {{41.556464767134642, 53.883558433320282, 20.225198338240297, 23.896773783627623, 12.809761298506469,
      1.823792916266997, 44.989614963358264, 0.94377347518230192, {43.811570302524174, 26.962843760109596}},
     0.86233237656607975}};
TEST(EverydaySurvey, TopsSeamPassingToAnotherBallRoundTheEdgeJoinsTheBody) {
  expect_top_split_joined(TOPS_SEAM_IN_PIECES[0]);
}

// Draws with a wall resting all over the top's turn whose piece is built and checked but whose union with the body
// was taken as invalid, either way round (draw 214 of the default seed): a face of the piece, its rim on the plate's
// top passing within some 1e-4 of its seam, was checked at the chord tolerance of the whole body, under whose chords
// its outline crossed itself though its edges do not (as the piece alone shows). Resampled by the face's own size the
// body is valid. Judged as the survey judges the family's draws.
const std::pair<Stand, double> TOPS_CHECKED_AT_THEIR_SIZE[] = {
    {{59.51675294006661, 77.995684792234044, 19.050183892036571, 22.874477228809909, 16.357405931792069,
      10.899410245784839, 25.449452102154133, 1.0796565760771326, {62.111269391076974, 40.10494354101796}},
     1.038792638961008}};
TEST(EverydaySurvey, TopsWithAFaceNearlyMeetingItselfJoinTheBody) {
  for (std::size_t i = 0; i < std::size(TOPS_CHECKED_AT_THEIR_SIZE); ++i) {
    const auto& [st, r] = TOPS_CHECKED_AT_THEIR_SIZE[i];
    ASSERT_FALSE(resting_walls(st, r).empty()) << st.text();
    Rng points(i);
    const Case c = side_edge_judged(st, r, points);
    EXPECT_EQ(c.verdict.outcome, Outcome::Right) << c.text << ": " << c.verdict.reason;
  }
}

// By hand, over the side-edge family's draws (OMBRIC_SURVEY_CASES, 1000 by default; OMBRIC_SURVEY_SEED as the
// sweep's): every wall whose top rests on its upright edge all over the pivot (TopRest), tallied by the top corner
// piece's verdict (top_piece, a radius and a half back and down), its numbers left out; each wall is printed as the
// end-rest tests' wall top (its turn off square, the share g of the corner's reach past the side, the radius) with
// its refusal. Of the first thousand draws the band is outlined on 93 of the 94 such walls of the default seed and
// on 89 of the 90 of 0x5EED1234. The piece is built on 92 and 88 of them (53 and 63 before the band's faces were made
// where the crease ends short of its reach, 73 and 72 before the crease was fitted in two parts where the seam
// starts, 79 and 76 before the band was sewn again with its own sense along the rims settling what the depths and
// the fill beside them leave open, 85 and 84 before the pipe over the turn short of the reach was fitted again across
// only up to halfway between the seam's end and the pivot edge's contact where its face crossed itself, 88 and 86
// before a rim of the band along the prisms' edges was cut, where sewing it so failed, only where those edges end,
// and the seam round the upright edge was taken in several pieces where it passes from one later ball to another
// short of the turn's start, and two such pieces found a hair apart were joined by their chord). Where the faces are
// not made: the crease, ending at its reach by the turn's end, does not end on the seam's place at the turn's start
// on draw 791 of the default seed, and the turn's end section bounds the body whole on draw 588 of 0x5EED1234; the
// seam breaks a hair past the turn's start on draw 195 of the default seed.
// Besides, every wall whose top rests over the turn's last part alone (TopPartRest), tallied as "part:" by its piece's
// verdict (part_top_piece, the same reach), printed the same way. Of the first thousand draws there are 235 such walls
// of the default seed and 232 of 0x5EED1234; on 6 and 9 the prisms are not made (the fillet along the top runs on out
// of the side round), and on all the rest a ball over the turn eats into them, by 0.0041 and 0.0069 of the radius at
// the least, the deepest before the ball comes onto the upright edge on 271 of the 452: no piece is built. (The band
// over the whole turn that is to carve them: DISABLED_PartlyRestingTopsTonguesTallied.)
TEST(EverydaySurvey, DISABLED_TopPiecesOfRestingWallsTallied) {
  std::map<std::string, int> groups;
  int walls = 0, part_walls = 0;
  for_survey_draws([&](int i, const Stand& st, double r) {
    for (const RestingWall& w : resting_walls(st, r)) {
      const auto top = top_rest(st, r, w);
      if (!top) {
        const auto part = top_part_rest(st, r, w);
        if (!part) continue;
        ++part_walls;
        const auto piece = blend::part_top_piece(*part, 1.5 * r, 1.5 * r);
        const std::string why = piece ? "built" : piece.error().display();
        const double turn = std::atan2(-w.normal.x, std::abs(w.normal.y)), h = w.end.x - st.X;
        std::printf("case %d part wall {%.17g, %.17g, %.17g}: %s\n", i, turn, h / (r * std::sin(turn)), r, why.c_str());
        ++groups["part: " + (piece ? why : cause_of(why))];
        continue;
      }
      ++walls;
      const auto piece = blend::top_piece(*top, 1.5 * r, 1.5 * r);
      const std::string why = piece ? "built" : piece.error().display();
      const double turn = std::atan2(-w.normal.x, std::abs(w.normal.y)), h = w.end.x - st.X;
      std::printf("case %d wall {%.17g, %.17g, %.17g}: %s\n", i, turn, h / (r * std::sin(turn)), r, why.c_str());
      ++groups[piece ? why : cause_of(why)];
    }
  });
  std::printf("%d walls resting all over the top's turn, %d over its last part\n", walls, part_walls);
  for (const auto& [sig, count] : groups) std::printf("%4d x %s\n", count, sig.c_str());
}

// By hand, over the same draws: each draw with a wall resting all over the top's turn whose piece is built, filleted,
// and tallied by the fillet's verdict, its numbers left out; each such draw is printed with its refusal. Of the first
// thousand draws 70 of the default seed and 65 of 0x5EED1234 have such a wall; 41 and 43 of them are filleted (40
// and 43 before a small face of the top's piece was checked for crossing itself at its own size: draw 214 of the
// default seed). Of the refused, the draw's resting walls all have their pieces built on 146, 300, 795, 940 and 948
// of the default seed and 133 and 985 of 0x5EED1234; joined, the fillet along the other resting edge still finds an
// end where its ball rests with a plain pivot's section beside it (on 985: no place where it rests is supported).
TEST(EverydaySurvey, DISABLED_DrawsWithTopPiecesBuiltTallied) {
  std::map<std::string, int> groups;
  for_survey_draws([&](int i, const Stand& st, double r) {
    bool built = false;
    for (const RestingWall& w : resting_walls(st, r))
      if (const auto top = top_rest(st, r, w)) built = built || blend::top_piece(*top, 1.5 * r, 1.5 * r).has_value();
    if (!built) return;
    const auto body = stand_filleted(st, r);
    if (!body) std::printf("case %d: %s r %.17g -> %s\n", i, st.text().c_str(), r, body.error().display().c_str());
    ++groups[body ? "filleted" : cause_of(body.error().display())];
  });
  for (const auto& [sig, count] : groups) std::printf("%4d x %s\n", count, sig.c_str());
}

// The split sections of a partly resting top's pipe over its turn (TopPartRest::kept at n + 1 sections): each either
// bounds the body whole or keeps two stretches, one from the contact on the wall or the end edge up to a crease and
// one from a second crease up to the pivot edge's contact. The turns of the first and last split sections and the
// least start of the far stretch over them (no turns where every section is whole); none where a section is kept
// otherwise or the split sections are not one run.
struct PipeTongue {
  std::optional<double> first, last;
  double far = 1.0;
  // The section where the tongue is widest, and its ends there.
  double widest = 0.0, gap0 = 0.0, gap1 = 0.0;
  // The section whose first stretch is widest, and its crease there.
  double broadest = 0.0, crease = 0.0;
};
std::optional<PipeTongue> pipe_tongue(const blend::TopPartRest& top, int n, int cells) {
  PipeTongue out;
  for (int k = 0; k <= n; ++k) {
    const double w = double(k) / n;
    const auto kept = top.kept(w, cells);
    if (kept.size() == 1 && kept[0].first == 0.0 && kept[0].second == 1.0) continue;
    if (kept.size() != 2 || kept[0].first != 0.0 || kept[1].second != 1.0) return std::nullopt;
    if (!out.first) out.first = w;
    if (out.last && *out.last < w - 1.5 / n) return std::nullopt;
    out.last = w;
    out.far = std::min(out.far, kept[1].first);
    if (kept[1].first - kept[0].second > out.gap1 - out.gap0)
      out.widest = w, out.gap0 = kept[0].second, out.gap1 = kept[1].first;
    if (kept[0].second > out.crease) out.broadest = w, out.crease = kept[0].second;
  }
  return out;
}

// Seeded walls whose top rests on the upright edge over the turn's last part: the pipe over the whole turn, pivoting
// and then resting (TopPartRest::envelope over [0, 1]), is kept whole but for a tongue the clear balls eat from it
// (pipe_tongue): its sections, whole up to the tongue's tip, keep past it a stretch from the contact on the wall or
// the end edge and one up to the pivot edge's contact, one run of such sections. The band to carve the prisms is that
// pipe less the tongue. Checked against the brute-force rolling ball: where the tongue is widest, a point a hundredth
// of a radius past the pipe halfway across it lies in a ball clear of both boxes, and where the first stretch is
// widest, one two hundredths past it halfway across that stretch is filled (TopPartRest::filled; the brute-force ball
// does not say otherwise). The tip lies short of where the ball comes onto the end edge.
TEST(EverydaySurvey, PartlyRestingTopsPipeKeptWholeButForATongue) {
  const int checked = check_resting_walls(0x5EED0047 + 13, 3, [&](const Stand& st, double r, const RestingWall& w, int) {
    if (top_rest(st, r, w)) return false;
    const auto top = top_part_rest(st, r, w);
    if (!top) return false;
    SCOPED_TRACE(st.text() + fmt::format(" r{}", g(r)));
    const auto tongue = pipe_tongue(*top, 100, 128);
    EXPECT_TRUE(tongue);
    if (!tongue) return true;
    EXPECT_TRUE(tongue->first);
    if (!tongue->first) return true;
    const blend::OverEdge& b = top->ball;
    EXPECT_LT(*tongue->first, b.rest->turn / b.turn());
    const RollingBall rolling(st, r);
    const auto past = [&](double at, double t, double by) {
      const Vec3 on = top->envelope(at, t);
      return on + (on - b.centre(b.turn() * at)).unit() * (by * r);
    };
    const Vec3 eaten = past(tongue->widest, 0.5 * (tongue->gap0 + tongue->gap1), 0.01),
               kept = past(tongue->broadest, 0.5 * tongue->crease, 0.02);
    EXPECT_GT(std::min(st.plate_sdf(eaten), st.tool_sdf(eaten)), 0.0) << eaten.debug();
    EXPECT_EQ(rolling.inside(eaten), std::optional<bool>(false)) << eaten.debug();
    EXPECT_GT(std::min(st.plate_sdf(kept), st.tool_sdf(kept)), 0.0) << kept.debug();
    // That near the fill's boundary the brute-force ball cannot always tell; the bodies near the corner can.
    EXPECT_NE(rolling.inside(kept), std::optional<bool>(false)) << kept.debug();
    EXPECT_TRUE(top->filled(kept)) << kept.debug();
    return true;
  });
  EXPECT_EQ(checked, 3);
}

// By hand, over the side-edge family's draws (OMBRIC_SURVEY_CASES, 1000 by default; OMBRIC_SURVEY_SEED as the
// sweep's): every wall whose top rests over the turn's last part alone, tallied by the shape of what its pipe over the
// whole turn keeps (pipe_tongue, 200 sections of 128 cells): whether it is whole but for one tongue, whether the
// tongue's tip lies before the ball comes onto the end edge (and at the turn's start), whether it runs on to the turn's
// end or closes short of it (a hole in the band), and whether the stretch by the pivot edge's contact stays a sliver
// (within a hundredth of the section); and whether the pipe is fitted within the tolerance in two parts, split where
// the ball comes onto the end edge (over_edge_part). Of the first thousand draws every one of the 235 such walls of the
// default seed and of the 232 of 0x5EED1234 is whole but for one tongue, its tip short of the rest (at the turn's
// start on 71 and 51); it runs on to the turn's end on 220 and 225 and closes short of it on 15 and 7 (a hole in the
// band); the far stretch stays a sliver on 15 and 10; the pipe is fitted in two parts on all. So the band to sew into
// the prisms is the pipe less the tongue, bounded by two creases that meet at its tip. (Where that tip lies and what
// the creases run into: DISABLED_PartlyRestingTopsTongueTipsTallied.)
TEST(EverydaySurvey, DISABLED_PartlyRestingTopsTonguesTallied) {
  std::map<std::string, int> groups;
  for_survey_draws([&](int i, const Stand& st, double r) {
    for (const RestingWall& w : resting_walls(st, r)) {
      if (top_rest(st, r, w)) continue;
      const auto top = top_part_rest(st, r, w);
      if (!top) continue;
      const auto tongue = pipe_tongue(*top, 200, 128);
      const double rest = top->ball.rest->turn / top->ball.turn();
      std::string shape;
      if (!tongue) shape = "kept otherwise";
      else if (!tongue->first) shape = "whole";
      else
        shape = fmt::format("tongue, tip {}, {}, far stretch {}",
                            *tongue->first == 0.0 ? "at the start" : *tongue->first < rest ? "before the rest" : "after the rest",
                            *tongue->last == 1.0 ? "to the end" : "closing short", tongue->far > 0.99 ? "a sliver" : "wide");
      // The pipe bends sharply where the ball comes onto the end edge: fitted in two parts, split there.
      const blend::OverEdge& b = top->ball;
      const auto pivoting = blend::over_edge_part(b, cadkernel::tol::LINEAR, 0.0, b.rest->turn);
      const auto resting = blend::over_edge_part(b, cadkernel::tol::LINEAR, b.rest->turn, b.turn());
      shape += pivoting && resting ? "; fitted in two parts" : "; not fitted";
      if (tongue && tongue->first)
        std::printf("case %d rest %.3f tongue %.3f..%.3f far %.4f%s\n", i, rest, *tongue->first, *tongue->last,
                    tongue->far, pivoting && resting ? "" : " (not fitted)");
      else
        std::printf("case %d rest %.3f %s\n", i, rest, shape.c_str());
      ++groups[shape];
    }
  });
  for (const auto& [sig, count] : groups) std::printf("%4d x %s\n", count, sig.c_str());
}

// What ends a kept stretch inside a section, as part_top_outline names it.
std::string end_name(const blend::PartTopEnd& e) {
  if (e.contact) return "the contact";
  std::string out = e.ball ? "a ball of the turn" : "";
  if (e.side_round) out += out.empty() ? "the side round" : " and the side round";
  if (e.top_round) out += out.empty() ? "the top fillet's round" : " and the top fillet's round";
  return out.empty() ? "none named" : out;
}

// By hand, as DISABLED_PartlyRestingTopsTonguesTallied: the walls whose pipe over the whole turn is whole but for one
// tongue, its tip short of the rest and past the top fillet's end section, tallied by what ends the tongue's creases
// at its first split section (pipe_tongue's, 200 sections of 128 cells; part_top_outline within a millionth of the
// radius), whether the tip lies where the turn's end section runs into the pipe (the point that section's near
// crease lies at is on a ball of the turn, by brute force over 4000 of them, within a millionth of the radius, that
// ball's section within a hundredth of the turn of the tip), and whether the far crease comes onto the pivot edge's
// contact past the rest (that contact passes, along the edge, the point the side round touches it at). Of the first
// thousand draws, of the 235 such walls of the default seed and the 232 of 0x5EED1234: the tip lies at the top
// fillet's end section on 71 and 51 (past the rest on none); of the others it lies where the turn's end section runs
// into the pipe on 62 and 57 (there the band is the pipe less the tongue, its near crease, where the pipe runs into
// itself, one curve shared by the pivoting and the resting part from the rest's section to the tip) and elsewhere on
// 102 and 124. The first split section's tongue lies between the side round and itself on 88 and 98, between balls of
// the turn on 58 and 56, between a ball of the turn and the side round on 18 and 27. The far crease comes onto the
// contact past the rest on 41 and 39. (Near the rest's section the near crease is held by the balls just before the
// rest and its slope jumps over short stretches: on draw 10 of the default seed, the rest at 0.3777 of the turn, at
// sections 0.4005 to 0.4015 and 0.4100 to 0.4105. A cubic through its points on 513 sections of the resting part,
// spaced as the square from the rest, stays 1e-6 to 1.2e-5 off it, the radius about 2, on the six walls of the first
// 120 default-seed draws whose tip lies so.)
TEST(EverydaySurvey, DISABLED_PartlyRestingTopsTongueTipsTallied) {
  std::map<std::string, int> groups;
  for_survey_draws([&](int i, const Stand& st, double r) {
    for (const RestingWall& w : resting_walls(st, r)) {
      if (top_rest(st, r, w)) continue;
      const auto top = top_part_rest(st, r, w);
      if (!top) continue;
      const auto tongue = pipe_tongue(*top, 200, 128);
      const blend::OverEdge& b = top->ball;
      const double T = b.turn(), rest = b.rest->turn / T;
      std::string shape;
      if (!tongue || !tongue->first) shape = "no tongue";
      else if (*tongue->first == 0.0) shape = "tip at the top fillet's end section";
      else if (*tongue->first >= rest) shape = "tip past the rest";
      else {
        const double at = *tongue->first;
        const std::vector<double> one{at};
        const auto outline = blend::part_top_outline(*top, one, 1e-6 * r, 128);
        const auto& st2 = outline.front().stretches;
        if (st2.size() != 2) shape = "first split section kept otherwise";
        else shape = "tongue between " + end_name(st2[0].second) + " and " + end_name(st2[1].first);
        // The point the turn's end section's near crease lies at, and the ball of the turn nearest holding it.
        const auto kept = top->kept(1.0, 128);
        if (!kept.empty() && kept.front().second < 1.0) {
          const Vec3 y = top->envelope(1.0, kept.front().second);
          double least = INFINITY, on = 0.0;
          for (int k = 0; k <= 4000; ++k)
            if (const double d = y.distance(b.centre(T * rest * k / 4000.0)) - r; d < least) least = d, on = rest * k / 4000.0;
          shape += std::abs(least) <= 1e-6 * r && std::abs(on - at) < 0.01 ? ", tip where the end section runs into the pipe"
                                                                            : ", tip elsewhere";
        }
        const Vec3 touch = top->envelope(1.0, 1.0);
        const auto along = [&](double v) { return (top->envelope(v, 1.0) - touch).dot(b.along); };
        bool passes = false;
        for (int k = 1; k < 200 && !passes; ++k) {
          const double v = rest + (1.0 - rest) * k / 200.0;
          passes = (along(v) < 0.0) != (along(rest) < 0.0);
        }
        shape += passes ? ", far crease onto the contact past the rest" : "";
      }
      std::printf("case %d rest %.3f: %s\n", i, rest, shape.c_str());
      ++groups[shape];
    }
  });
  for (const auto& [sig, count] : groups) std::printf("%4d x %s\n", count, sig.c_str());
}

// The walls of the draws above whose band was not outlined (top_band), each for its own cause. (Draw 195 of the default
// seed, whose seam breaks where it is found afresh a hair past the turn's start, is an end-rest test's wall; draw
// 896's, once lost a little past the turn's start, is outlined there.) And draw 696 of the default seed, whose seam
// found afresh round the upright edge a hair short of the turn's start, by the pivot edge's contact, starts half a
// thousandth of the turn after the old ball's seam ends, a ten-thousandth of the radius away: the seam's places between
// lie on the chord that joins the two, and the band is outlined. Each draw's walls are checked: `why` is in the
// sentence of one of them.
void expect_band_said(std::uint64_t seed, int draw, std::string_view why) {
  Rng rng(seed);
  for (int i = 0; i <= draw; ++i) {
    const auto [st, r] = draw_side_stand(rng);
    random_uniform(rng, 0, 1);
    if (i < draw) continue;
    std::string said;
    for (const RestingWall& w : resting_walls(st, r))
      if (const auto top = top_rest(st, r, w)) {
        const auto band = blend::top_band(*top, cadkernel::tol::LINEAR);
        said += band ? std::string("outlined; ") : band.error().display() + "; ";
      }
    EXPECT_NE(said.find(why), std::string::npos) << st.text() << " r " << r << ": " << said;
  }
}
TEST(EverydaySurvey, TopBandOfARestingWallWhoseSeamIsFoundAHairApartIsOutlined) {
  expect_band_said(0x5EED0047 + 13, 696, "outlined");
  // The seam's three pieces round the upright edge (the chord between the two found apart) meet end to end, and
  // every section's kept stretch by the contact (TopRest::kept, from the clear balls themselves) starts on them over
  // the last five hundredths of the turn round the edge.
  const auto& [st, r] = TOPS_SEAM_IN_PIECES[1];
  const auto walls = resting_walls(st, r);
  ASSERT_EQ(walls.size(), 1u);
  const auto top = top_rest(st, r, walls.front());
  ASSERT_TRUE(top);
  const double tol = cadkernel::tol::LINEAR;
  const auto seam = blend::own_seam(*top, tol);
  ASSERT_TRUE(seam) << seam.error().display();
  std::size_t round = 0;
  for (std::size_t i = 0; i < seam->curves.size(); ++i) {
    const auto& c = seam->curves[i];
    const Vec3 end = c.point(c.knots.back());
    if (i + 1 < seam->curves.size()) {
      EXPECT_LE(end.distance(seam->curves[i + 1].point(seam->curves[i + 1].knots.front())), tol) << "piece " << i;
    }
    double nearest = INFINITY, turn = 0.0;
    for (const auto& q : seam->points)
      if (q.at.distance(end) < nearest) nearest = q.at.distance(end), turn = q.turn;
    round += turn <= 1.0;
  }
  EXPECT_EQ(round, 3u);
  for (int i = 0; i <= 100; ++i) {
    const double w = 0.995 + 0.005 * i / 100;
    const auto kept = top->kept(w, 256);
    ASSERT_FALSE(kept.empty());
    const Vec3 p = top->envelope(w, kept.back().first);
    double off = INFINITY;
    for (const auto& c : seam->curves) off = std::min(off, p.distance(c.point(c.closest_param(p))));
    EXPECT_LE(off, tol) << "at turn " << w;
  }
}
// Draw 983 of 0x5EED1234, whose seam round the upright edge was refused where a place lay in a clear ball a
// thousandth of the turn short of its start (Newton's method from the nearest section followed landed on another
// root): walked there in steps, the band is outlined (TopSeamWalkedOntoThePivotEdgeJoinsTheBody).
TEST(EverydaySurvey, TopBandOfARestingWallWhoseSeamRunsFastOntoThePivotEdgeIsOutlined) {
  expect_band_said(0x5EED1234 + 13, 983, "outlined");
}
// Draw 996 of 0x5EED1234, whose top's dip closes narrowly: the crease's reach lies where the kept stretches of the
// sections (from 1024 cells across) pass from two to one, and the band is outlined. (The search for each section's
// deepest point once refined the least sample's well alone and missed the dip's last ten-thousandth of the turn.)
TEST(EverydaySurvey, TopBandOfARestingWallWhoseDipClosesNarrowlyIsOutlined) {
  Rng rng(0x5EED1234 + 13);
  for (int i = 0; i <= 996; ++i) {
    const auto [st, r] = draw_side_stand(rng);
    random_uniform(rng, 0, 1);
    if (i < 996) continue;
    int walls = 0;
    for (const RestingWall& w : resting_walls(st, r)) {
      const auto top = top_rest(st, r, w);
      if (!top) continue;
      ++walls;
      const auto band = blend::top_band(*top, cadkernel::tol::LINEAR);
      ASSERT_TRUE(band) << band.error().display();
      const double reach = band->crease.reach;
      EXPECT_EQ(top->kept(reach - 5e-5, 1024).size(), 2u) << reach;
      EXPECT_EQ(top->kept(reach + 5e-4, 1024).size(), 1u) << reach;
    }
    EXPECT_EQ(walls, 1);
  }
}

// By hand, over the side-edge family's draws (OMBRIC_SURVEY_CASES, 200 by default) refused where the ball turning
// round an upright edge on the top rolls over the plate's side edge: each such corner's shape, from the closed
// form of the roll (turning on the top, sinking over the side edge, pivoting on it). On a grid of sections of each
// stage, the stretches of the ball's arc that bound the body; of the arcs' points other balls take, the deepest,
// as a share of r; whether that eaten region reaches the turn's first section (the fillet along the first wall is
// trimmed too), the arc's start at the upright edge (where the turn's round pinches), the contact on the top, the
// end of the turning stage, the pivot's wall contact, its end on the side, or splits a section in two; how far back
// along the first wall's fillet a clear ball reaches. The corners are tallied by that shape.
TEST(EverydaySurvey, DISABLED_RollOverCharacterised) {
  using RollOver = blend::RollOver;
  using Stage = RollOver::Stage;
  Rng rng(0x5EED0047 + 13);
  const char* env = std::getenv("OMBRIC_SURVEY_CASES");
  const int n = env ? std::atoi(env) : 200;
  const char* only = std::getenv("OMBRIC_SURVEY_ONLY");
  constexpr int SECTIONS = 24, CELLS = 96;
  std::map<std::string, int> groups, meets;
  int refused = 0, corners = 0;
  std::vector<double> depths, backs;
  for (int i = 0; i < n; ++i) {
    const auto [st, r] = draw_side_stand(rng);
    random_uniform(rng, 0, 1);  // the inside test's seed, as the family draws it
    const std::vector<RollOver> rolls = side_rolls(st, r);
    // Only the draws numbered in OMBRIC_SURVEY_ONLY (a comma-separated list) when set, each filleted.
    const bool listed = only && (std::string(",") + only + ",").find(fmt::format(",{},", i)) != std::string::npos;
    if (only && !listed) continue;
    if (rolls.empty() && !listed) continue;
    const auto body = stand_filleted(st, r);
    if (rolls.empty()) {
      std::printf("case %d: %s r %.17g, no corner rolls so -> %s\n", i, st.text().c_str(), r,
                  body ? "made" : body.error().message().c_str());
      for (const Upright& u : uprights(st))
        std::printf("  upright (%g, %g), %g behind the side, normals (%g, %g) (%g, %g)\n", u.at.x, u.at.y, st.X - u.at.x,
                    u.na.x, u.na.y, u.nb.x, u.nb.y);
      continue;
    }
    if (body || body.error().message().find("where the ball would roll over its edge") == std::string::npos) continue;
    ++refused;
    std::printf("case %d: %s r %.17g, %zu corners\n", i, st.text().c_str(), r, rolls.size());
    for (const RollOver& ball : rolls) {
      ++corners;
            const std::array<std::pair<double, double>, 3> spans{std::pair{0.0, ball.sinks()}, std::pair{ball.sinks(), ball.turn()},
                                                           std::pair{ball.pivot_start(), ball.pivot().turn()}};
      // Per stage: eaten anywhere, at the first section, at the last, at t = 0, at t = 1, a section split in two.
      std::array<std::array<bool, 6>, 3> touch{};
      double deepest = 0;
      for (int stage = 0; stage < 3; ++stage)
        for (int k = 0; k <= SECTIONS; ++k) {
          const double s = spans[stage].first + (spans[stage].second - spans[stage].first) * k / SECTIONS;
          const auto kept = ball.kept(static_cast<Stage>(stage), s, CELLS);
          const bool whole = kept.size() == 1 && kept.front().first == 0.0 && kept.front().second == 1.0;
          auto& t = touch[stage];
          if (whole) continue;
          t[0] = true;
          t[1] = t[1] || k == 0;
          t[2] = t[2] || k == SECTIONS;
          t[3] = t[3] || kept.empty() || kept.front().first > 0.0;
          t[4] = t[4] || kept.empty() || kept.back().second < 1.0;
          t[5] = t[5] || kept.size() > 1;
          if (stage == 1) continue;
          for (int j = 1; j < CELLS; ++j) {
            const double c = ball.clearance(ball.arc(static_cast<Stage>(stage), s, static_cast<double>(j) / CELLS));
            deepest = std::max(deepest, 1.0 - c / r);
          }
        }
      // How far back along the first wall, in radii, a clear ball reaches the straight fillet's section.
      const Vec3 onward = (ball.to - ball.from * ball.from.dot(ball.to)).unit();
      Vec3 away = ball.up.cross(ball.from).unit();
      if (away.dot(onward) > 0.0) away = -away;
      const auto reached = [&](double back) {
        const Vec3 c = ball.centre(0.0) + away * (back * r);
        for (int j = 1; j < 4 * CELLS; ++j) {
          const double t = static_cast<double>(j) / (4 * CELLS), w = PI / 2;
          const Vec3 p = c - (ball.from * std::sin((1 - t) * w) + ball.up * std::sin(t * w)) * r;
          if (ball.clearance(p) < r * (1 - 1e-9)) return true;
        }
        return false;
      };
      double back = 0;
      if (reached(1e-6)) {
        double lo = 1e-6, hi = 0.5;
        for (int it = 0; it < 30; ++it) (reached(0.5 * (lo + hi)) ? lo : hi) = 0.5 * (lo + hi);
        back = lo;
      }
      const char* names[3] = {"turn", "sink", "pivot"};
      // At each end of a kept stretch inside an arc, the family of the nearest clear centre just past it: which
      // pipe the body's boundary crosses to there.
      const auto pivot = ball.pivot();
      const auto seam = [&](Vec3 p) {
        const double span = ball.turn(), sink = ball.sinks();
        std::array<double, 5> d{INFINITY, INFINITY, INFINITY, INFINITY, INFINITY};
        constexpr int STEPS = 400;
        for (int j = 0; j <= STEPS; ++j) {
          const double phi = span * j / STEPS;
          d[phi <= sink ? 0 : 1] = std::min(d[phi <= sink ? 0 : 1], p.distance(ball.centre(phi)));
          const double a = ball.pivot_start() + (pivot.turn() - ball.pivot_start()) * j / STEPS;
          d[2] = std::min(d[2], p.distance(pivot.centre(a)));
        }
        // A ray's balls past its start, which is the end of the path above.
        const auto off_ray = [](Vec3 q, Vec3 o, Vec3 dir) {
          const double along = (q - o).dot(dir);
          return along > 0.0 ? q.distance(o + dir * along) : INFINITY;
        };
        d[3] = off_ray(p, ball.centre(0.0), away);
        d[4] = off_ray(p, pivot.centre(pivot.turn()), {0, 0, -1});
        return static_cast<int>(std::min_element(d.begin(), d.end()) - d.begin());
      };
      const char* families[5] = {"turn", "sink", "pivot", "first wall", "down the side"};
      for (int stage = 0; stage < 3; ++stage)
        for (int k = 0; k <= SECTIONS; ++k) {
          const double s = spans[stage].first + (spans[stage].second - spans[stage].first) * k / SECTIONS;
          const auto kept = ball.kept(static_cast<Stage>(stage), s, CELLS);
          for (const auto& [t0, t1] : kept)
            for (const auto& [t, past] : {std::pair{t0, t0 - 1e-3}, std::pair{t1, t1 + 1e-3}})
              if (past > 0.0 && past < 1.0)
                ++meets[std::string(names[stage]) + " meets " + families[seam(ball.arc(static_cast<Stage>(stage), s, past))]];
        }
      depths.push_back(deepest);
      backs.push_back(back);
      const char* marks[6] = {"", "first", "last", "start", "end", "split"};
      std::string shape;
      for (int stage = 0; stage < 3; ++stage) {
        shape += names[stage];
        if (!touch[stage][0]) shape += "(whole)";
        for (int m = 1; m < 6; ++m)
          if (touch[stage][m]) shape += std::string(" ") + marks[m];
        shape += stage < 2 ? " | " : "";
      }
      shape += back > 0 ? " | trims first wall" : "";
      std::printf("  corner at (%g, %g) %.4f behind, turn %.4f sinks at %.4f, pivot %.4f..%.4f: deepest %.4f r (%.3g), back %.4f r\n    %s\n",
                  ball.vertex.x, ball.vertex.y, ball.behind, ball.turn(), ball.sinks(), spans[2].first, spans[2].second,
                  deepest, deepest * r, back, shape.c_str());
      // The first corner of each shape: its stages' sections, each kept stretch with the pipe met at its ends.
      if (groups[shape]++ == 0)
        for (int stage = 0; stage < 3; ++stage)
          for (int k = 0; k <= SECTIONS; k += SECTIONS / 8) {
            const double s = spans[stage].first + (spans[stage].second - spans[stage].first) * k / SECTIONS;
            std::string line;
            for (const auto& [t0, t1] : ball.kept(static_cast<Stage>(stage), s, CELLS)) {
              const auto met = [&](double t) {
                return t > 0.0 && t < 1.0 ? std::string(families[seam(ball.arc(static_cast<Stage>(stage), s, t))]) : "";
              };
              line += fmt::format(" ({})[{:.4f}, {:.4f}]({})", met(t0 - 1e-3), t0, t1, met(t1 + 1e-3));
            }
            std::printf("      %s %2d/%d:%s\n", names[stage], k, SECTIONS, line.c_str());
          }
    }
    std::fflush(stdout);
  }
  std::printf("%d refused for rolling over, %d corners\n", refused, corners);
  for (const auto& [shape, count] : groups) std::printf("%4d x %s\n", count, shape.c_str());
  std::printf("creases met, over %d sections a stage:\n", SECTIONS + 1);
  for (const auto& [pair, count] : meets) std::printf("%6d x %s\n", count, pair.c_str());
  std::sort(depths.begin(), depths.end());
  std::sort(backs.begin(), backs.end());
  for (const double q : {0.0, 0.1, 0.5, 0.9, 1.0})
    if (!depths.empty())
      std::printf("deepest at quantile %.1f: %.5f r; back %.5f r\n", q, depths[static_cast<std::size_t>(q * (depths.size() - 1))],
                  backs[static_cast<std::size_t>(q * (backs.size() - 1))]);
}


// By hand, over the side-edge family's draws (OMBRIC_SURVEY_CASES, 200 by default) where a corner's ball rolls over
// the side: each such corner's turn's round inside the sinking pipe's crease, built or not (no such crease, or another
// clear ball takes a point of the round), and for those built, of points a hundredth of r past the face on a grid
// between the crease and the contact circle, how many the rolling ball leaves filled against the search and how many
// it does not, and whether the sinking pipe's strips either side of the dip, the first wall's fillet notched by the
// pipe (a quarter radius back; points past it over the notch tallied so too) and the round split where the strips
// end are built.
TEST(EverydaySurvey, DISABLED_RollOverRoundTallied) {
  using RollOver = blend::RollOver;
  Rng rng(0x5EED0047 + 13);
  const char* env = std::getenv("OMBRIC_SURVEY_CASES");
  const int n = env ? std::atoi(env) : 200;
  int corners = 0, no_crease = 0, taken = 0, built = 0, filled = 0, empty = 0, unsure = 0, strips = 0, edge_strips = 0,
      walls = 0, split_rounds = 0, wall_filled = 0, wall_empty = 0, wall_unsure = 0;
  for (int i = 0; i < n; ++i) {
    const auto [st, r] = draw_side_stand(rng);
    random_uniform(rng, 0, 1);  // the inside test's seed, as the family draws it
    const RollingBall ball(st, r);
    for (const RollOver& roll : side_rolls(st, r)) {
      ++corners;
      const auto face = roll.turn_round(1e-6);
      const char* verdict = "built";
      int wrong = 0;
      if (!face) {
        const bool creased = roll.turn_crease_curve(1e-6).has_value();
        verdict = creased ? "taken by another ball" : "no crease";
        ++(creased ? taken : no_crease);
        // Without it: the kept stretches of the turn's first section and of the one half way to the handover, and
        // the stage whose pipe crosses the round where the last stretch starts.
        if (!creased)
          for (const double at : {0.0, 0.5 * roll.sinks()}) {
            std::string line;
            for (const auto& [t0, t1] : roll.kept(RollOver::Stage::turning, at)) line += fmt::format(" [{:.4f}, {:.4f}]", t0, t1);
            const auto kept = roll.kept(RollOver::Stage::turning, at);
            const auto met = kept.empty() || !(kept.back().first > 0.0)
                                 ? std::nullopt
                                 : roll.crease(RollOver::Stage::turning, at, kept.back().first);
            const char* names[3] = {"turning", "sinking", "pivoting"};
            std::printf("  turn %.4f kept%s, crossed by %s\n", at, line.c_str(),
                        met ? names[static_cast<int>(met->b)] : "none found");
          }
      } else {
        ++built;
        // The sinking pipe's strips either side of the dip, to seven tenths of the way to its close.
        if (const auto close = roll.sinking_dip_close()) {
          const double split = roll.sinks() + 0.7 * (*close - roll.sinks());
          strips += roll.sinking_strip(split, 1e-6).has_value();
          edge_strips += roll.sinking_edge_strip(split, 1e-6).has_value();
          const auto wall_face = roll.first_wall_round(split, 0.25 * r, 1e-6);
          const bool wall = wall_face.has_value();
          const bool round = roll.turn_round_split(split, 1e-6).has_value();
          const auto tip = roll.dip_tip(split, 1e-6);
          if (wall_face) {
            // Points a hundredth of r past the fillet's face on a grid over the notch, inside its loop by winding
            // in the fillet's own coordinates (back along the wall, angle round the section from the wall).
            const Vec3 o = roll.centre(0.0), x = -roll.from, y = -roll.up;
            Vec3 away = roll.up.cross(roll.from).unit();
            if (away.dot(roll.to) > 0) away = -away;
            const auto place = [&](Vec3 q) {
              const double back = (q - o).dot(away);
              const Vec3 w = q - o - away * back;
              return std::pair{back, std::atan2(w.dot(y), w.dot(x))};
            };
            std::vector<std::pair<double, double>> poly;
            for (const auto& piece : wall_face->loop)
              for (int j = 0; j < 64; ++j) poly.push_back(place(piece.curve.eval(piece.t0 + (piece.t1 - piece.t0) * j / 64)));
            for (int i_back = 1; i_back < 24; ++i_back)
              for (int i_angle = 1; i_angle < 24; ++i_angle) {
                const double back = 1.2 * wall_face->reach * i_back / 24, angle = (PI / 2) * i_angle / 24;
                bool in = false;
                for (std::size_t k = 0, l = poly.size() - 1; k < poly.size(); l = k++)
                  if ((poly[k].second > angle) != (poly[l].second > angle) &&
                      back < poly[k].first + (angle - poly[k].second) * (poly[l].first - poly[k].first) /
                                                 (poly[l].second - poly[k].second))
                    in = !in;
                if (!in) continue;
                const Vec3 axis = o + away * back, p = axis + (x * std::cos(angle) + y * std::sin(angle)) * r;
                const auto past = ball.inside(axis + (p - axis) * 1.01);
                if (!past) ++wall_unsure;
                else if (*past) ++wall_filled;
                else ++wall_empty, ++wrong;
              }
          }
          walls += wall;
          split_rounds += round;
          std::printf("  wall's fillet %s, split round %s, tip in %zu cubics\n", wall ? "built" : "none",
                      round ? "built" : "none", tip ? tip->curves.size() : 0);
        }
        const auto& curve = face->crease.curve;
        const Vec3 k = (roll.to - roll.from * roll.from.dot(roll.to)).unit();
        for (int s = 0; s <= 24; ++s) {
          const Vec3 q = curve.point(curve.t0() + (curve.t1() - curve.t0()) * s / 24), d = q - roll.vertex;
          const double phi = std::atan2(d.dot(k), d.dot(roll.from));
          const Vec3 c = roll.centre(phi), w = q - c;
          const double at = std::atan2(-w.dot(roll.up), -w.dot(roll.level(phi)));
          for (int j = 1; j < 8; ++j) {
            const Vec3 p = face->surface.eval(phi, PI + at + (PI / 2 - at) * j / 8);
            const auto in = ball.inside(c + (p - c) * 1.01);
            if (!in) ++unsure;
            else if (*in) ++filled;
            else ++empty, ++wrong;
          }
        }
      }
      std::printf("case %d corner at (%g, %g), %.4f behind, r %.4f: %s%s\n", i, roll.vertex.x, roll.vertex.y,
                  roll.behind, r, verdict,
                  wrong ? fmt::format(", {} points past it left empty", wrong).c_str() : "");
    }
    std::fflush(stdout);
  }
  std::printf("%d corners: %d built, %d taken by another ball, %d without the crease; past the built faces %d filled, "
              "%d empty, %d too near to tell; of the built, the strips either side of the dip %d and %d, the first "
              "wall's fillet notched by the pipe %d (past those over the notch %d filled, %d empty, %d too near to "
              "tell), the round split where the strips end %d\n",
              corners, built, taken, no_crease, filled, empty, unsure, strips, edge_strips, walls, wall_filled, wall_empty,
              wall_unsure, split_rounds);
}

// The side-edge family's draws as the survey makes them (OMBRIC_SURVEY_SEED as it takes it), OMBRIC_SURVEY_CASES of
// them (200 by default), for the tallies by hand.
std::vector<std::pair<Stand, double>> side_draws() {
  const char* base = std::getenv("OMBRIC_SURVEY_SEED");
  Rng rng((base ? std::strtoull(base, nullptr, 0) : 0x5EED0047) + 13);
  const char* env = std::getenv("OMBRIC_SURVEY_CASES");
  const int n = env ? std::atoi(env) : 200;
  std::vector<std::pair<Stand, double>> out;
  for (int i = 0; i < n; ++i) {
    out.push_back(draw_side_stand(rng));
    random_uniform(rng, 0, 1);  // the inside test's seed, as the family draws it
  }
  return out;
}

// By hand, over the side-edge family's draws (as side_draws() gives them): each tool wall within a draft of square to
// the side crossing the side edge whose turning ball (brute_turning_ball) reaches past the wall's upright beyond the
// side, what that ball does, against the boxes alone. The turns φ (0 on the top, π/2 on the side) over which it touches
// the upright rather than the wall's face, and how deep other balls of the corner (the turning ones, and those of the
// fillet down the side) take the arcs of the turning balls between their contacts on the plate's edge and on the
// tool: where they do, the body the balls leave is creased there, as where a turn's ball rolls over the side. Over
// the first seed's thousand draws: 14 such corners, 12 off the face from the side on, one from the top, one all the
// turn; every one creased, the arcs taken by up to 0.4e-3 to 0.11 r.
TEST(EverydaySurvey, DISABLED_TurningOffTheWallStudied) {
  constexpr int TURNS = 256, ARCS = 32, ACROSS = 32;
  std::map<std::string, int> kinds;
  for (const auto& [st, r] : side_draws())
    for (const SideCrossing& c : side_crossings(st)) {
      if (!(std::abs(c.n.x) < 0.25) || !brute_rests_off_the_wall(st, r, c)) continue;
      std::vector<Vec3> centres;
      double first = INFINITY, last = -INFINITY;
      for (int k = 0; k <= TURNS; ++k) {
        const double f = PI / 2 * k / TURNS;
        const auto [at, off] = brute_turning_ball(st, r, c, f);
        centres.push_back(at);
        if (off) first = std::min(first, f), last = std::max(last, f);
      }
      // Down the side the fillet's ball keeps the last turning centre's x and y.
      for (int k = 1; k <= TURNS; ++k) centres.push_back(centres[TURNS] - Vec3{0, 0, 3 * r * k / TURNS});
      double deepest = 0, at_turn = 0, at_share = 0;
      for (int a = 1; a < ARCS; ++a) {
        const int k = TURNS * a / ARCS;
        const Vec3 o = centres[k], along = (centres[k + 1] - centres[k - 1]).unit();
        const auto square = [&](Vec3 d) { return (d - along * d.dot(along)).unit(); };
        const double h = 1e-6 * r;
        const Vec3 grad{st.tool_sdf(o + Vec3{h, 0, 0}) - st.tool_sdf(o - Vec3{h, 0, 0}),
                        st.tool_sdf(o + Vec3{0, h, 0}) - st.tool_sdf(o - Vec3{0, h, 0}),
                        st.tool_sdf(o + Vec3{0, 0, h}) - st.tool_sdf(o - Vec3{0, 0, h})};
        const Vec3 da = square(Vec3{st.X, o.y, st.T} - o), db = square(-grad);
        const double w = std::acos(std::clamp(da.dot(db), -1.0, 1.0));
        for (int j = 1; j < ACROSS; ++j) {
          const double t = static_cast<double>(j) / ACROSS;
          const Vec3 q = o + (da * std::sin((1 - t) * w) + db * std::sin(t * w)) * (r / std::sin(w));
          double nearest = INFINITY;
          for (const Vec3& other : centres) nearest = std::min(nearest, other.distance(q));
          if (r - nearest > deepest) deepest = r - nearest, at_turn = PI / 2 * k / TURNS, at_share = t;
        }
      }
      std::printf("%s r %.6g crossing y %.6g: off the face for φ in [%.4f, %.4f]; deepest taken %.3g r at φ %.4f, "
                  "share %.3f from the plate's edge\n",
                  st.text().c_str(), r, c.y, first, last, deepest / r, at_turn, at_share);
      const std::string where = last >= PI / 2 - 1e-9 && first <= 1e-9 ? "all the turn"
                                : last >= PI / 2 - 1e-9              ? "from the side"
                                : first <= 1e-9                      ? "from the top"
                                                                     : "inside";
      ++kinds[where + (deepest > 1e-6 * r ? ", arcs taken" : ", arcs whole")];
    }
  for (const auto& [kind, count] : kinds) std::printf("%5d x off the wall's face %s\n", count, kind.c_str());
}

// By hand, over the side-edge family's draws (OMBRIC_SURVEY_CASES, 200 by default; OMBRIC_SURVEY_SEED as the survey
// takes it) where a corner's ball rolls over the side: for each corner and each way round it, whether the sinking
// pipe's dip closes and the corner's piece is built (else its refusal), and where no close is found, how the crease
// with the turn's round runs: none found, furthest along the sinking at the turn's first section or at the handover
// (so never back), or inside; with the sinking dip's span on sections along the sinking, to see whether it runs out to
// the turn's end or leaves the arc at a side; where no stage's crease is found and the first section is whole, whether
// the pivot's crease on the round is (RollOver::pivot_crossing), fitted, and the round inside it built. Tallied by
// that shape, and the case's outcome beside it.
TEST(EverydaySurvey, DISABLED_RollOverCloseTallied) {
  using RollOver = blend::RollOver;
  const auto draws = side_draws();
  std::map<std::string, int> shapes;
  for (std::size_t i = 0; i < draws.size(); ++i) {
    const auto& [st, r] = draws[i];
    std::vector<std::string> lines;
    for (const RollOver& roll : side_rolls(st, r)) {
      std::string shape, line = fmt::format("  corner ({:.4f}, {:.4f}) normals ({:.3f}, {:.3f}) to ({:.3f}, {:.3f}), "
                                            "{:.4f} behind: ", roll.vertex.x, roll.vertex.y, roll.from.x,
                                            roll.from.y, roll.to.x, roll.to.y, roll.behind);
      const double s = roll.sinks(), span = roll.turn();
      if (const auto close = roll.sinking_dip_close()) {
        const auto piece = roll.corner_piece(s + 0.7 * (*close - s), 0.25 * r, 1e-6);
        shape = piece ? "closes, piece built" : "closes, piece refused";
        line += fmt::format("{} (close {:.4f} of {:.4f} to {:.4f}){}", shape, *close, s, span,
                            piece ? "" : ": " + piece.error().message());
      } else {
        const auto points = roll.turn_crease(33);
        if (!points) {
          // Which stage's pipe crosses the round where each turning section's last kept stretch starts, from the
          // first section to the handover: the crease breaks where another crosses, or none does.
          const char* names[3] = {"turning", "sinking", "pivoting"};
          std::string crossed;
          line += "turning sections kept";
          for (int k = 0; k <= 4; ++k) {
            const double phi = s * k / 4;
            const auto kept = roll.kept(RollOver::Stage::turning, phi);
            for (const auto& [t0, t1] : kept) line += fmt::format(" [{:.3f}, {:.3f}]", t0, t1);
            const auto met = kept.empty() || !(kept.back().first > 0.0)
                                 ? std::nullopt
                                 : roll.crease(RollOver::Stage::turning, phi, kept.back().first);
            const std::string by = kept.empty()                  ? "all taken"
                                   : !(kept.back().first > 0.0) ? "whole"
                                   : met                         ? names[static_cast<int>(met->b)]
                                                                 : "none found";
            line += " (" + by + ");";
            if (crossed.find(by) == std::string::npos) crossed += (crossed.empty() ? "" : ", ") + by;
          }
          shape = "no close: no crease on the round, sections " + crossed;
          // Where the first section is whole, whether the pivot's crease on the round is outlined from its tip.
          if (const auto pivot = roll.pivot_crossing(9)) {
            shape += !roll.pivot_crease_curves(1e-6) ? "; pivot's crease found, not fitted"
                     : roll.pivot_round(1e-6)        ? "; pivot's crease found and fitted, the round inside it built"
                                                     : "; pivot's crease found and fitted, the round inside it refused";
            line += fmt::format(" pivot's crease from {:.4f} to {:.4f};", pivot->tip, pivot->end);
          } else if (crossed.starts_with("whole")) {
            shape += "; no pivot's crease";
          }
        } else {
          std::size_t far = 0;
          for (std::size_t k = 1; k < points->size(); ++k)
            if ((*points)[k].sb > (*points)[far].sb) far = k;
          const double most = (*points)[far].sb;
          shape = far == 0                     ? "no close: crease furthest at the first section"
                  : far + 1 == points->size() ? "no close: crease furthest at the handover"
                                              : "no close: crease back inside, not settled";
          line += fmt::format("furthest sinking {:.4f} of {:.4f} to {:.4f} at sample {}/{}; ", most, s, span, far,
                              points->size());
        }
        line += shape + "; dip";
        for (int k = 1; k <= 8; ++k) {
          const double phi = s + (span - s) * k / 8;
          const auto dip = roll.sinking_dip(phi);
          line += dip ? fmt::format(" [{:.3f}, {:.3f}]", dip->first, dip->second) : std::string(" -");
        }
      }
      ++shapes[shape];
      lines.push_back(line);
    }
    if (lines.empty()) continue;
    const auto body = stand_filleted(st, r);
    std::printf("case %zu: %s r %.17g -> %s\n", i, st.text().c_str(), r, body ? "made" : body.error().message().c_str());
    for (const std::string& line : lines) std::printf("%s\n", line.c_str());
    std::fflush(stdout);
  }
  for (const auto& [shape, count] : shapes) std::printf("%5d x %s\n", count, shape.c_str());
}

// By hand, over the side-edge family's draws (OMBRIC_SURVEY_CASES, 200 by default; OMBRIC_SURVEY_SEED as the survey
// takes it) refused where a corner's ball rolls over the side: each such corner's kind, by what the body does there.
// The dip closes; the turn's first section is whole (with or without the pivot's crease on the round, and the
// crossed piece built or refused; without, how deep the sinking pipe dips into it between the arc's samples, whether
// the pivot's pipe crosses later sections, and whether the first wall's fillet leaves the upright edge by more than
// half the tolerance above the last edge contact); or the first section is crossed, named by the pipe that takes its
// stretch by the edge contact, and whether the pivot's pipe crosses later sections. Refusals where no corner on the
// top rolls over the side are tallied apart, by the leaning turn whose ball rolls over: on a tool wall crossing the
// side, round the plate's edge, past the wall's upright beyond the side (found against the boxes); or on the side,
// round the tool's foot edge, past the plate's bottom (the foot lower than r). No piece here holds either; in both
// the ball of the straight fillet beside the turn rests on that face's end as well.
TEST(EverydaySurvey, DISABLED_RollOverRefusedKindsTallied) {
  using RollOver = blend::RollOver;
  using Stage = RollOver::Stage;
  const char* names[3] = {"turning", "sinking", "pivoting"};
  std::map<std::string, int> kinds;
  int refused = 0;
  for (const auto& [st, r] : side_draws()) {
    const auto rolls = side_rolls(st, r);
    const auto body = stand_filleted(st, r);
    if (body || body.error().message().find("where the ball would roll over its edge") == std::string::npos) continue;
    ++refused;
    if (rolls.empty()) {
      bool on_wall = false;
      for (const SideCrossing& c : side_crossings(st))
        on_wall = on_wall || (std::abs(c.n.x) < 0.25 && brute_rests_off_the_wall(st, r, c));
      ++kinds[std::string("no corner on the top rolls over the side") +
              (on_wall ? ", turning on a wall crossing the side past its upright"
               : r >= st.z0 ? ", turning on the side round the foot past the plate's bottom"
                            : "")];
      continue;
    }
    for (const RollOver& roll : rolls) {
      std::string kind;
      if (roll.sinking_dip_close()) {
        kind = "dip closes";
      } else {
        const auto first = roll.kept(Stage::turning, 0.0);
        if (!first.empty() && !(first.back().first > 0.0)) {
          if (roll.pivot_crossing(9)) {
            kind = roll.crossed_piece(0.25 * r, 1e-6) ? "first section whole, crossed piece built"
                                                     : "first section whole, crossed piece refused";
          } else {
            // Whole to the arc's samples only: how deep other balls take it between them (at shares halving towards
            // the pinch, where the sinking pipe dips into it, and at even shares), whether the pivot's pipe crosses
            // later sections, and whether the first wall's fillet stands off the upright edge by more than half the
            // tolerance at the last edge contact (the sinking balls taking its sliver by the edge above it).
            double dip = 0.0;
            for (int j = 1; j <= 400; ++j)
              for (const double t : {std::exp2(-j / 40.0), j / 400.0})
                dip = std::max(dip, r - roll.clearance(roll.arc(Stage::turning, 0.0, t)));
            bool pivot = false;
            for (int k = 1; k < 8 && !pivot; ++k) pivot = roll.pivot_side(roll.sinks() * k / 8).has_value();
            const double drop = r - (roll.edge_contact(roll.turn()) - roll.vertex).dot(roll.up);
            kind = std::string("first section whole to the samples") +
                   (dip < 1e-9 * r   ? ", not dipped"
                    : dip < 0.5e-6   ? ", dipped under half the tolerance"
                                     : ", dipped deeper") +
                   (pivot ? ", later sections by the pivot" : "") +
                   (r - std::sqrt(r * r - drop * drop) > 0.5e-6 ? ", the fillet off the upright edge" : "");
          }
        } else {
          const auto met = first.empty() ? std::nullopt : roll.crease(Stage::turning, 0.0, first.back().first);
          kind = std::string("first section crossed by ") + (met ? names[static_cast<int>(met->b)] : "none found");
          bool pivot = false;
          for (int k = 1; k <= 4; ++k) {
            const double phi = roll.sinks() * k / 4;
            const auto kept = roll.kept(Stage::turning, phi);
            if (kept.empty() || !(kept.back().first > 0.0)) continue;
            const auto at = roll.crease(Stage::turning, phi, kept.back().first);
            pivot = pivot || (at && at->b == Stage::pivoting);
          }
          kind += pivot ? ", later sections by the pivot" : "";
          // How deep other balls take the first section's arc, and whether they take the first wall's fillet a
          // thousandth of r back.
          Vec3 away = roll.up.cross(roll.from).unit();
          if (away.dot(roll.to - roll.from * roll.from.dot(roll.to)) > 0.0) away = -away;
          double deepest = 0.0;
          bool back = false;
          for (int j = 1; j < 200; ++j) {
            const Vec3 q = roll.arc(Stage::turning, 0.0, j / 200.0);
            deepest = std::max(deepest, r - roll.clearance(q));
            back = back || roll.clearance(q + away * (1e-3 * r)) < r * (1 - 1e-12);
          }
          kind += deepest < 1e-6 * r ? ", under 1e-6 r deep" : deepest < 1e-4 * r ? ", under 1e-4 r deep"
                  : deepest < 1e-2 * r ? ", under 1e-2 r deep" : ", deeper";
          kind += back ? ", the first wall's fillet taken too" : "";
        }
      }
      ++kinds[kind];
    }
  }
  std::printf("%d refused for rolling over\n", refused);
  for (const auto& [kind, count] : kinds) std::printf("%5d x %s\n", count, kind.c_str());
}

// How deep the balls touching both the tool's upright edge through `edge` and the plate's side edge (x = X on the
// top) reach past the point q (r less the nearest such centre's distance from q; 0 where none reaches it): those
// centres found on a fine sweep round the upright edge, each kept where it is clear of the plate and the tool by
// their distances alone, so that it knows nothing of the roll.
// The same signed: r less the nearest such centre's distance from q, negative where none reaches it (-INFINITY where
// there is no such centre).
double brute_reach(const Stand& st, double r, Vec3 edge, Vec3 q) {
  constexpr int STEPS = 200000;
  double best = -INFINITY;
  for (int k = 0; k < STEPS; ++k) {
    const double a = 2 * PI * k / STEPS, x = edge.x + r * std::cos(a), y = edge.y + r * std::sin(a);
    if (!(std::abs(x - st.X) < r)) continue;
    const Vec3 c{x, y, st.T + std::sqrt(r * r - (x - st.X) * (x - st.X))};
    if (std::min(st.plate_sdf(c), st.tool_sdf(c)) < r * (1 - 1e-12)) continue;
    best = std::max(best, r - c.distance(q));
  }
  return best;
}
double brute_eaten(const Stand& st, double r, Vec3 edge, Vec3 q) { return std::max(0.0, brute_reach(st, r, edge, q)); }

// Draws of the first seed whose corner ball rolls over the side, the turn's first section crossed by the sinking
// pipe, as most of the refused roll-overs are, with what the ball leaves there found against the balls touching both
// edges by a sweep: the share of the first section's arc the sinking balls take from the edge contact, how deep they
// take it at most (in r), and how far back along the first wall they take its fillet (in r). The sinking pipe's dip
// runs on past the first section into the first wall's fillet about as far back as it is deep there: in the first a
// notch 8e-6 r deep (above the tolerance, so the section is not whole), in the second a dip of 1.4e-3 r. Whether the
// chain is filleted: the first draw's notched piece is joined, the second's ball rests on a face's end further on.
struct FirstSectionCrossed {
  Stand st;
  double r, share, deepest, back;
  bool joined;
};
const FirstSectionCrossed FIRST_SECTION_CROSSED[] = {
    {{54.641564498112984, 74.351486212427744, 10.366204733654335, 10.707215874672539, 14.078542990954155,
      4.1712621008058832, 34.86917049833373, 1.1002291632355758, {57.843956705838501, 36.075682321718368}},
     2.9388594173412268, 0.0183, 7.9e-6, 8.5e-6, true},
    {{64.876027581134565, 64.147607897589751, 24.335482371576681, 21.279050159492449, 9.0756521654360967,
      9.1282241917190401, 39.20153964532448, 1.0208981973083515, {65.844196766695603, 38.541019766996449}},
     2.644267635686079, 0.1351, 1.39e-3, 1.52e-3, false}};

TEST(EverydaySurvey, BallRollingOverTheSideNotchesTheTurnsFirstSection) {
  using RollOver = blend::RollOver;
  using Stage = RollOver::Stage;
  for (const auto& [st, r, share, deepest, back, joined] : FIRST_SECTION_CROSSED) {
    int crossed = 0;
    for (const RollOver& roll : side_rolls(st, r)) {
      const auto first = roll.kept(Stage::turning, 0.0);
      if (first.empty() || !(first.back().first > 0.0)) continue;
      ++crossed;
      const double end = first.back().first;
      EXPECT_NEAR(end, share, 1e-4) << st.text();
      const auto met = roll.crease(Stage::turning, 0.0, end);
      ASSERT_TRUE(met.has_value()) << st.text();
      EXPECT_EQ(met->b, Stage::sinking) << st.text();
      EXPECT_FALSE(roll.sinking_dip_close().has_value()) << st.text();
      Vec3 away = roll.up.cross(roll.from).unit();
      if (away.dot(roll.to - roll.from * roll.from.dot(roll.to)) > 0.0) away = -away;
      // Along the first section and on the fillet's sections behind it.
      const auto eaten = [&](double t, double behind) {
        return brute_eaten(st, r, roll.vertex, roll.arc(Stage::turning, 0.0, t) + away * (behind * r));
      };
      double most = 0.0;
      for (const double f : {0.25, 0.5, 0.75, 1.5, 20.0}) {
        const double t = std::min(f * end, 0.9);
        const Vec3 q = roll.arc(Stage::turning, 0.0, t);
        const double got = eaten(t, 0.0);
        EXPECT_NEAR(got, std::max(r - roll.clearance(q), 0.0), 1e-9 * r) << st.text() << " " << t;
        EXPECT_EQ(got > 0.0, t < end) << st.text() << " " << t;
        most = std::max(most, got);
      }
      // The fillet's sections a tenth short of `back` are taken, those a tenth past it not, the closed form agreeing.
      const auto taken = [&](double behind) {
        bool any = false;
        for (int j = 1; j < 12; ++j) {
          const double t = 2.0 * end * j / 12, got = eaten(t, behind);
          const Vec3 q = roll.arc(Stage::turning, 0.0, t) + away * (behind * r);
          EXPECT_NEAR(got, std::max(r - roll.clearance(q), 0.0), 1e-9 * r) << st.text() << " " << t << " " << behind;
          any = any || got > 0.0;
        }
        return any;
      };
      EXPECT_TRUE(taken(0.9 * back)) << st.text();
      EXPECT_FALSE(taken(1.1 * back)) << st.text();
      EXPECT_NEAR(most / r, deepest, 0.05 * deepest) << st.text();
    }
    EXPECT_EQ(crossed, 1) << st.text();
    // Filleted as the ball fills it where the notched piece is joined, else refused for the ball resting on a face's
    // end further on.
    const auto body = stand_filleted(st, r);
    if (joined) {
      ASSERT_TRUE(body.has_value()) << body.error().display();
      expect_rolled(st, r, *body);
      expect_rolled_round_uprights(st, r, *body);
    } else {
      ASSERT_FALSE(body.has_value()) << st.text();
      const std::string& why = body.error().message();
      EXPECT_NE(why.find("the ball rolling along the other face rests on its end"), std::string::npos) << why;
    }
  }
}

// How far below the pinch (a radius over the top) the lowest clear ball touching the tool's upright edge through
// `edge` touches it: those balls found on a fine sweep round the edge, each resting on the top or, past the side
// edge, on that edge, and kept where it is clear of the plate and the tool by their distances alone; the sweep made
// again a thousand times finer over the steps beside the lowest.
double brute_edge_drop(const Stand& st, double r, Vec3 edge) {
  constexpr int STEPS = 200000;
  double lowest = r, best = 0.0;
  const auto sweep = [&](double from, double step, int steps) {
    for (int k = 0; k < steps; ++k) {
      const double a = from + step * k, x = edge.x + r * std::cos(a), y = edge.y + r * std::sin(a);
      const double past = std::max(x - st.X, 0.0);
      if (!(past < r)) continue;
      const Vec3 c{x, y, st.T + std::sqrt(r * r - past * past)};
      if (std::min(st.plate_sdf(c), st.tool_sdf(c)) < r * (1 - 1e-12)) continue;
      if (c.z - st.T < lowest) lowest = c.z - st.T, best = a;
    }
  };
  const double step = 2 * PI / STEPS;
  sweep(0.0, step, STEPS);
  sweep(best - step, step / 1000, 2000);
  return r - lowest;
}

// Draws of the first seed whose corner ball rolls over the side, the turn's first section whole to the arc's samples
// and the pivot's pipe crossing the sections after, as most of the rest of the refused roll-overs are, with what the
// ball leaves there found against the balls touching both edges by a sweep. The first section dips into the sinking
// balls near the pinch, by less than half the linear tolerance (`dip`, in r). The last sinking ball touches the upright
// edge `drop` below the pinch (in r), where the first wall's fillet stands off that edge by about drop² r / 2, more
// than the tolerance: along the edge from there up to the pinch the sinking balls take the fillet's sliver by the
// edge, so that the sinking pipe bounds the body there between the fillet and the pivot's pipe. The pivot's crease
// on the round starts off the edge by that sliver; the sinking pipe's strip there lies within half the tolerance of
// the second wall's plane (the turn is square), so that the crossed piece carries the second wall's face over it to
// the fillet's first section: the sweep takes no point a half tolerance behind that face and some a half tolerance in
// front of it. The second draw's piece is joined, and the body agrees with the rolling ball.
struct EdgeStripCorner {
  Stand st;
  double r, dip, drop;
};
const EdgeStripCorner EDGE_STRIP_CORNERS[] = {
    {{45.386664205755551, 40.264625166514563, 10.854634866436927, 21.743397731637309, 16.03118976702056,
      1.8071112510160621, 39.060375592291223, 1.0100245816656865, {45.772444068620224, 24.487333414654504}},
     1.3465756333682486, 2.2e-8, 2.6e-3},
    {{48.857573559808543, 66.409078177289203, 10.512672446870097, 22.394237987516902, 23.816072140218047,
      4.7239323624530503, 37.172841794026297, 0.57695972338127555, {50.722408389230864, 33.513455066468921}},
     2.3380970473486009, 1.8e-7, 5.9e-3}};

TEST(EverydaySurvey, BallRollingOverTheSideTakesTheFilletsSliverByTheUprightEdge) {
  using RollOver = blend::RollOver;
  using Stage = RollOver::Stage;
  constexpr double TOL = cadkernel::tol::LINEAR;
  for (const auto& [st, r, dip, drop] : EDGE_STRIP_CORNERS) {
    SCOPED_TRACE(st.text());
    int corners = 0;
    for (const RollOver& roll : side_rolls(st, r)) {
      const auto first = roll.kept(Stage::turning, 0.0);
      if (!(first.size() == 1 && first.front() == (std::pair{0.0, 1.0}))) continue;
      if (!roll.pivot_side(0.5 * roll.sinks())) continue;
      ++corners;
      EXPECT_FALSE(roll.sinking_dip_close().has_value());
      EXPECT_FALSE(roll.pivot_crossing(9).has_value());
      // The first section's arc near the pinch, where it dips deepest, by the sweep and the closed form alike.
      double deepest = 0.0, at = 0.0;
      for (int j = 1; j < 1000; ++j) {
        const double got = r - roll.clearance(roll.arc(Stage::turning, 0.0, j / 1000.0));
        if (got > deepest) deepest = got, at = j / 1000.0;
      }
      double most = 0.0;
      for (int j = -4; j <= 4; ++j) {
        const double t = at * (1.0 + 0.05 * j);
        const Vec3 q = roll.arc(Stage::turning, 0.0, t);
        const double got = brute_eaten(st, r, roll.vertex, q);
        EXPECT_NEAR(got, std::max(r - roll.clearance(q), 0.0), 1e-9 * r) << t;
        most = std::max(most, got);
      }
      EXPECT_GT(most, 0.0);
      EXPECT_LT(most, 0.5 * TOL);
      EXPECT_NEAR(most / r, dip, 0.1 * dip);
      // The last edge contact, and the fillet's sliver by the edge above it.
      const double below = brute_edge_drop(st, r, roll.vertex);
      // (The sweep's slack lets a ball touch the second wall a millionth of a turn past square to it.)
      EXPECT_NEAR(below, r - (roll.edge_contact(roll.turn()) - roll.vertex).dot(roll.up), 1e-6 * r);
      EXPECT_NEAR(below / r, drop, 0.05 * drop);
      const auto sliver = [&](double h) { return r - std::sqrt(r * r - (r - h) * (r - h)); };
      EXPECT_GT(sliver(r - below), TOL);
      for (const double f : {0.25, 0.5, 0.75}) {
        const double h = r - below * f;
        const Vec3 q = roll.vertex + roll.up * h + roll.from * (0.5 * sliver(h));
        const double got = brute_eaten(st, r, roll.vertex, q);
        EXPECT_NEAR(got, std::max(r - roll.clearance(q), 0.0), 1e-9 * r) << f;
        EXPECT_GT(got, 0.0) << f;
      }
      // Across the second wall's plane (square to the first wall) half way up the sliver, half the tolerance behind
      // it and in front.
      EXPECT_NEAR(roll.to.dot(roll.from), 0.0, 1e-12);
      const double h = r - 0.5 * below;
      const Vec3 q = roll.vertex + roll.up * h + roll.from * (0.5 * sliver(h));
      EXPECT_EQ(brute_eaten(st, r, roll.vertex, q - roll.to * (0.5 * TOL)), 0.0);
      EXPECT_GT(brute_eaten(st, r, roll.vertex, q + roll.to * (0.5 * TOL)), 0.0);
      // The crossed faces are found, the pivot's crease starting off the edge by the sliver there, below the last
      // edge contact.
      const auto faces = roll.crossed_faces(TOL);
      ASSERT_TRUE(faces.has_value());
      const auto& sides = faces->round.creases.front().curve;
      const Vec3 tip = sides.point(sides.t0()) - roll.vertex;
      const double height = tip.dot(roll.up);
      EXPECT_LT(height, r - below);
      EXPECT_NEAR((tip - roll.up * height).length(), sliver(height), 0.01 * sliver(height));
      EXPECT_GT((tip - roll.up * height).length(), 0.5 * TOL);
    }
    EXPECT_EQ(corners, 1);
  }
  // The first draw's corner still refused: the top ends within reach of it over another edge too, which the ball's
  // model does not know.
  const auto& both = EDGE_STRIP_CORNERS[0];
  const auto body = stand_filleted(both.st, both.r);
  ASSERT_FALSE(body.has_value());
  EXPECT_NE(body.error().message().find("where the ball would roll over its edge"), std::string::npos)
      << body.error().message();
  // Where the crossed piece is joined, the fillet stands off the edge at the last edge contact within the tolerance.
  int joined = 0;
  for (const auto& [st, r] : CREASED_BY_THE_PIVOT)
    for (const RollOver& roll : side_rolls(st, r)) {
      if (!roll.pivot_crossing(9)) continue;
      ++joined;
      const double below = brute_edge_drop(st, r, roll.vertex);
      EXPECT_LT(r - std::sqrt(r * r - below * below), 0.5 * TOL) << st.text();
    }
  EXPECT_EQ(joined, 3);
}
TEST(EverydaySurvey, BallRollingOverTheSideTakesTheFilletsSliverByTheUprightEdgeJoined) {
  const auto& [st, r, dip, drop] = EDGE_STRIP_CORNERS[1];
  expect_rolled_over_the_side({st, r});
}

// A draw of the second seed where the pivot's pipe creases the turn's round from its tip, the first section whole and
// the sections short of the tip whole only to the tolerance: the sinking balls dip into them near the pinch (found
// against the sweep of the balls touching both edges), deeper than the kept stretches' slack, but by less than half
// the tolerance, so that the round taken whole there lies off the body by no more. The crossed piece is joined, and
// the body agrees with the rolling ball.
const std::pair<Stand, double> WHOLE_TO_THE_TOLERANCE{
    {59.440505457792895, 65.57866001995589, 23.945938689831824, 11.851341798561117, 8.4670242522965093,
     8.4303320494519056, 48.297598037008015, 1.2161005491440979, {60.970142691570253, 26.487122406355542}},
    1.2364047718439934};

TEST(EverydaySurvey, BallRollingOverTheSideCreasedByThePivotShortOfTheTipWholeToTheToleranceJoined) {
  using RollOver = blend::RollOver;
  using Stage = RollOver::Stage;
  const auto& [st, r] = WHOLE_TO_THE_TOLERANCE;
  int crossed = 0;
  for (const RollOver& roll : side_rolls(st, r)) {
    const auto crossing = roll.pivot_crossing(9);
    if (!crossing || !roll.crossed_faces(cadkernel::tol::LINEAR)) continue;
    ++crossed;
    // The deepest dip over sections short of the tip, by the closed form, checked against the sweep about it.
    double deepest = 0.0, at_phi = 0.0, at_t = 0.0;
    for (int i = 1; i < 16; ++i)
      for (int j = 1; j < 400; ++j) {
        const double phi = crossing->tip * i / 16, t = j / 4000.0;
        const double got = r - roll.clearance(roll.arc(Stage::turning, phi, t));
        if (got > deepest) deepest = got, at_phi = phi, at_t = t;
      }
    double most = 0.0;
    for (int j = -4; j <= 4; ++j) {
      const Vec3 q = roll.arc(Stage::turning, at_phi, at_t * (1.0 + 0.05 * j));
      const double got = brute_eaten(st, r, roll.vertex, q);
      EXPECT_NEAR(got, std::max(r - roll.clearance(q), 0.0), 1e-9 * r);
      most = std::max(most, got);
    }
    EXPECT_GT(most, 1e-9 * r) << st.text();
    EXPECT_LT(most, 0.5 * cadkernel::tol::LINEAR) << st.text();
  }
  EXPECT_EQ(crossed, 1) << st.text();
  expect_rolled_over_the_side(WHOLE_TO_THE_TOLERANCE);
}

// Draws of the first seed whose corner ball rolls over the side, the turn's first section notched by the sinking pipe
// and the later sections creased by the pivot's pipe, whose notched piece is built: the round's crease in its three
// parts, end to end from the first section to the handover arc, lies on the turn's round and on the boundary of the
// balls clear of both boxes (the rolling ball's own search over the sphere about each point: held by none there, nor a
// hundredth of a thousandth of r towards the plane contact along the round's section and out of it; on the sinking
// parts, the sweep of the balls touching both edges takes none of it there (to half the tolerance the crease is fitted
// to) and some a thousandth of r towards the pinch); and the body, the piece joined, agrees with the rolling ball near
// the tool's foot and round its upright edges. With the two draws above and the narrow notches below, for the crease
// alone (the third narrow one's sinking balls take the round by the handover over a band narrower than a thousandth of
// r, missing it past there by less than half the tolerance). In the fourth the strip
// along the edge turned round, lofted on past its creases, runs over the fold where the sinking path bends tighter
// than the radius and its normal turns over: taken at the middle of the loft, the strip was once turned the wrong way
// and ran the crease the way the round does. In the fifth the pivot's crease reaches furthest along the pivot between
// its points, and the pivot's section just past the furthest of them, still dipped, once refused its pipe.
const std::pair<Stand, double> NOTCHED_FIRST_SECTION[] = {
    {{48.294962598415594, 76.703140878841424, 19.303665668985282, 9.8864621552581884, 17.61218048333771,
      5.820158707562614, 29.008839906097414, 0.62727453093669638, {46.35000542599866, 49.645575078981167}},
     2.7164019159929751},
    {{45.953912507008738, 76.055907456242778, 14.946791935720285, 10.794569390832411, 22.852381576332593,
      3.6650847178097141, 35.980483992239108, 0.73478102702338943, {49.153386500636202, 46.617812372527553}},
     3.2636097585481405},
    {{50.038922565331411, 54.824193936377817, 11.840788827202381, 20.249335485466936, 24.293201550758425,
      7.2649656475509259, 29.47838263466975, 0.93116162150454684, {53.427916960350863, 28.167349565345834}},
     1.5939136335602619},
    {{60.587980301262959, 78.240245184939809, 14.242139757030056, 17.625132072870059, 19.545723050354205,
      6.8009387025245127, 41.429581615949765, 0.66951780692766905, {59.598664215875218, 35.253795188134006}},
     1.8934612870043179},
    {{63.965577736254403, 74.843733643585438, 10.817237599895291, 8.0953909549557093, 15.463817352741561,
      6.495179975861161, 26.849235009731018, 0.72734891818611036, {61.816432546470054, 45.555651909749017}},
     0.71755475503060695}};

// Draws (two of the first seed, one of the second) whose corner ball rolls over the side, the turn's first section
// whole to the arc's samples but notched near the pinch by the sinking pipe, narrower than the samples and deeper than
// half the tolerance (found against the sweep of the balls touching both edges), as most of the roll-overs once
// refused were: read as whole, the section was neither crossed by the pivot alone (the dip is too deep) nor notched.
// The notch is found from the point the sinking balls dip into the section deepest: it runs from the pinch to the
// corner where the crease leaves the section, the sweep taking the section up to there and none of it past.
const std::pair<Stand, double> NARROW_NOTCHES[] = {
    {{62.271739488533278, 76.79893085454087, 16.156562726511368, 23.922485696478702, 8.9005021757986018,
      2.5351662984616556, 45.074604046689387, 1.0887762557493659, {60.01778181637377, 36.935954869422034}},
     2.4344093769049868},
    {{39.682912844078018, 50.657603553721891, 19.454218841650778, 19.377719428612149, 22.651540628854043,
      2.6773361851601782, 26.454010137097082, 0.61525249778076363, {36.383177529064625, 25.484158546692345}},
     3.1403735353883828},
    {{58.280143117182945, 56.979380715404915, 13.069154056157036, 17.435794929873467, 9.2899909312324631,
      1.5043162844638096, 29.013599189759542, 1.0407932002830234, {57.398911519776668, 31.643258206080581}},
     1.5172242645303977}};

TEST(EverydaySurvey, BallRollingOverTheSideNotchingTheFirstSectionCreasesTheRoundWhereTheBallsMeet) {
  using RollOver = blend::RollOver;
  using Stage = RollOver::Stage;
  std::vector<std::pair<Stand, double>> draws(std::begin(NOTCHED_FIRST_SECTION), std::end(NOTCHED_FIRST_SECTION));
  for (const auto& f : FIRST_SECTION_CROSSED) draws.emplace_back(f.st, f.r);
  draws.insert(draws.end(), std::begin(NARROW_NOTCHES), std::end(NARROW_NOTCHES));
  int creases = 0;
  for (const auto& [st, r] : draws) {
    const RollingBall rolling(st, r);
    for (const RollOver& roll : side_rolls(st, r)) {
      const auto fits = roll.notch_crease_curves(1e-6);
      if (!fits) continue;
      SCOPED_TRACE(st.text());
      ++creases;
      ASSERT_EQ(fits->size(), 3u);
      EXPECT_EQ(fits->front().points.front().sa, 0.0);
      EXPECT_EQ(fits->back().points.back().sa, roll.sinks());
      for (std::size_t k = 0; k < 3; ++k) {
        const auto& curve = (*fits)[k].curve;
        if (k > 0) {
          const auto& before = (*fits)[k - 1].curve;
          EXPECT_LT(before.point(before.t1()).distance(curve.point(curve.t0())), 1e-7);
        }
        for (int i = 0; i <= 24; ++i) {
          const Vec3 q = curve.point(curve.t0() + (curve.t1() - curve.t0()) * i / 24);
          // On the round: a radius off its tube's centre circle, a radius about the upright edge a radius up.
          const Vec3 axis = roll.vertex + roll.up * r, level = (q - axis) - roll.up * (q - axis).dot(roll.up);
          EXPECT_NEAR(q.distance(axis + level.unit() * r), r, 1e-6) << k << " " << i;
          EXPECT_LT(rolling.held(q), 1e-6 * r) << k << " " << i;
          // Across the round's section through q, from the pinch towards the plane contact.
          const Vec3 c = axis + level.unit() * r, along = (roll.up.cross(level)).cross(q - c).unit();
          const Vec3 toward_plane = along.dot(roll.up) < 0.0 ? along : -along;
          EXPECT_LT(rolling.held(q + (toward_plane + (q - c).unit()) * (1e-5 * r)), 0.0) << k << " " << i;
          // The sinking parts: a thousandth of r towards the pinch the balls touching both edges take the round; on
          // the way to the handover, where the pipes part at a vanishing angle and the sinking balls may take the
          // round over a band narrower than that, they may instead miss it by less than half the tolerance.
          if (k != 1 && i % 6 == 3) {
            EXPECT_LT(brute_eaten(st, r, roll.vertex, q), 0.5e-6) << k << " " << i;
            EXPECT_GT(brute_reach(st, r, roll.vertex, q - toward_plane * (1e-3 * r)), k == 2 ? -0.5e-6 : 0.0)
                << k << " " << i;
          }
        }
      }
      // The first part from the corner on the first section, the last to the handover arc, on the sinking pipe; the
      // middle one on the pivot's.
      EXPECT_EQ((*fits)[0].points.front().b, Stage::sinking);
      EXPECT_EQ((*fits)[1].points.front().b, Stage::pivoting);
      EXPECT_EQ((*fits)[2].points.back().b, Stage::sinking);
    }
  }
  EXPECT_GE(creases, 5);
}

void expect_notched_first_section_joined(std::size_t i) {
  const auto& [st, r] = NOTCHED_FIRST_SECTION[i];
  int built = 0;
  for (const blend::RollOver& roll : side_rolls(st, r)) {
    const auto piece = roll.notched_piece(0.25 * r, 1e-6, 1);
    if (!piece) continue;
    ++built;
    EXPECT_EQ(piece->faces.size(), 9u);
    if (const auto bad = invalid(*piece)) ADD_FAILURE() << *bad;
  }
  ASSERT_EQ(built, 1) << st.text();
  expect_rolled_over_the_side(NOTCHED_FIRST_SECTION[i]);
}
TEST(EverydaySurvey, BallRollingOverTheSideNotchingTheFirstSectionJoinedA) { expect_notched_first_section_joined(0); }
TEST(EverydaySurvey, BallRollingOverTheSideNotchingTheFirstSectionJoinedB) { expect_notched_first_section_joined(1); }
TEST(EverydaySurvey, BallRollingOverTheSideNotchingTheFirstSectionJoinedC) { expect_notched_first_section_joined(2); }
TEST(EverydaySurvey, BallRollingOverTheSideNotchingTheFirstSectionJoinedD) { expect_notched_first_section_joined(3); }
TEST(EverydaySurvey, BallRollingOverTheSideNotchingTheFirstSectionJoinedE) { expect_notched_first_section_joined(4); }

TEST(EverydaySurvey, BallRollingOverTheSideNotchesTheFirstSectionNarrowerThanItsSamples) {
  using RollOver = blend::RollOver;
  using Stage = RollOver::Stage;
  constexpr double TOL = cadkernel::tol::LINEAR;
  for (const auto& [st, r] : NARROW_NOTCHES) {
    SCOPED_TRACE(st.text());
    int notched = 0;
    for (const RollOver& roll : side_rolls(st, r)) {
      const auto fits = roll.notch_crease_curves(TOL);
      if (!fits) continue;
      ++notched;
      ASSERT_EQ(fits->size(), 3u);
      EXPECT_EQ(roll.kept(Stage::turning, 0.0), (std::vector<std::pair<double, double>>{{0.0, 1.0}}));
      EXPECT_FALSE(roll.pivot_crease_curves(TOL).has_value());
      const RollOver::Crease& corner = fits->front().points.front();
      EXPECT_EQ(corner.sa, 0.0);
      EXPECT_EQ(corner.b, Stage::sinking);
      const double t = corner.ta;
      EXPECT_LT(t, 1.0 / 64);
      // The deepest dip short of the corner, by the closed form, checked against the sweep about it.
      double deepest = 0.0, at = 0.0;
      for (int j = 1; j < 200; ++j) {
        const double got = r - roll.clearance(roll.arc(Stage::turning, 0.0, t * j / 200));
        if (got > deepest) deepest = got, at = t * j / 200;
      }
      double most = 0.0;
      for (int j = -2; j <= 2; ++j) {
        const Vec3 q = roll.arc(Stage::turning, 0.0, at * (1.0 + 0.05 * j));
        const double got = brute_eaten(st, r, roll.vertex, q);
        EXPECT_NEAR(got, std::max(r - roll.clearance(q), 0.0), 1e-9 * r) << j;
        most = std::max(most, got);
      }
      EXPECT_GT(most, 0.5 * TOL);
      // Taken from the pinch to the corner, and none of it past.
      for (const double f : {0.125, 0.25, 0.5}) EXPECT_GT(brute_eaten(st, r, roll.vertex, roll.arc(Stage::turning, 0.0, t * f)), 0.0) << f;
      for (const double f : {1.5, 4.0, 16.0, 1.0 / t})
        EXPECT_EQ(brute_eaten(st, r, roll.vertex, roll.arc(Stage::turning, 0.0, std::min(1.0, t * f))), 0.0) << f;
    }
    EXPECT_EQ(notched, 1);
  }
}
TEST(EverydaySurvey, BallRollingOverTheSideNotchingTheFirstSectionNarrowerThanItsSamplesJoinedA) {
  expect_rolled_over_the_side(NARROW_NOTCHES[0]);
}
TEST(EverydaySurvey, BallRollingOverTheSideNotchingTheFirstSectionNarrowerThanItsSamplesJoinedB) {
  expect_rolled_over_the_side(NARROW_NOTCHES[1]);
}
TEST(EverydaySurvey, BallRollingOverTheSideNotchingTheFirstSectionNarrowerThanItsSamplesJoinedC) {
  expect_rolled_over_the_side(NARROW_NOTCHES[2]);
}

// Each draw's one corner whose notched faces are found (0.25 r deep, to 1e-6), with the draw's rolling ball.
template <class Check>
void each_notched_corner(const std::vector<std::pair<Stand, double>>& draws, const Check& check) {
  for (const auto& [st, r] : draws) {
    SCOPED_TRACE(st.text());
    const RollingBall rolling(st, r);
    int built = 0;
    for (const blend::RollOver& roll : side_rolls(st, r)) {
      const auto faces = roll.notched_faces(0.25 * r, 1e-6);
      if (!faces) continue;
      ++built;
      check(st, r, rolling, roll, *faces);
    }
    EXPECT_EQ(built, 1);
  }
}

// The notched corners' strips from the meet to the handover along the face's edge, their sections drawn together at
// the meet: each lies a radius off the sinking balls' centres (the nearest found by its own search) and a thousandth
// of r towards that centre inside a ball clear of both boxes (the rolling ball's own search), and its piece is valid.
TEST(EverydaySurvey, BallRollingOverTheSideNotchingTheFirstSectionStripToTheMeetOnTheBalls) {
  const std::vector<std::pair<Stand, double>> draws(std::begin(NOTCHED_FIRST_SECTION), std::end(NOTCHED_FIRST_SECTION));
  each_notched_corner(draws, [](const Stand&, double r, const RollingBall& rolling, const blend::RollOver& roll,
                                const blend::RollOver::NotchedFaces& faces) {
    const auto piece = roll.notched_piece(0.25 * r, 1e-6, 1);
    ASSERT_TRUE(piece.has_value()) << piece.error().message();
    if (const auto bad = invalid(*piece)) ADD_FAILURE() << *bad;
    ASSERT_TRUE(faces.strip.has_value());
    const auto& strip = *faces.strip->surface.as<cadkernel::geom::surface::Surface::Nurbs>()->s;
    for (int i = 0; i <= 8; ++i)
      for (int j = 1; j < 8; ++j) {
        // Drawn together at the meet as the strip's sections are.
        const double u = 1.0 - (1.0 - i / 8.0) * (1.0 - i / 8.0), v = j / 8.0;
        const Vec3 q = strip.eval(u, v);
        const auto near = cadkernel::geom::intersect::golden_min(
            [&](double phi) { return roll.centre(phi).distance(q); }, roll.sinks(), roll.turn());
        EXPECT_NEAR(near.second, r, 1e-6) << i << " " << j;
        const Vec3 in = q + (roll.centre(near.first) - q).unit() * (1e-3 * r);
        EXPECT_GT(rolling.held(in), 0.0) << i << " " << j;
      }
  });
}

// The notched corners' crease on the first wall's fillet with the sinking pipe, from the pinch to the corner on the
// first section: on the fillet's round, a radius off the nearest sinking centre (found by its own search), held by no
// ball clear of both boxes (the rolling ball's own search) and taken by none of the balls touching both edges. Just
// past the handover the sinking arcs run into the fillet's round within a millionth of the arc from their edge
// contact, far inside the first of the even cells the crossing is sought across: there it was once not found, the
// crease read a point from nothing and the first draw of the notch test joined its piece in one build and not in
// another.
TEST(EverydaySurvey, BallRollingOverTheSideNotchingTheFirstSectionTheFilletsCreaseLiesWhereTheBallsMeet) {
  std::vector<std::pair<Stand, double>> draws(std::begin(NOTCHED_FIRST_SECTION), std::end(NOTCHED_FIRST_SECTION));
  draws.emplace_back(FIRST_SECTION_CROSSED[0].st, FIRST_SECTION_CROSSED[0].r);
  draws.insert(draws.end(), std::begin(NARROW_NOTCHES), std::end(NARROW_NOTCHES));
  each_notched_corner(draws, [](const Stand& st, double r, const RollingBall& rolling, const blend::RollOver& roll,
                                const blend::RollOver::NotchedFaces& faces) {
    Vec3 away = roll.up.cross(roll.from).unit();
    if (away.dot(roll.to - roll.from * roll.from.dot(roll.to)) > 0.0) away = -away;
    const Vec3 o = roll.centre(0.0);
    ASSERT_FALSE(faces.wall.notch.empty());
    const auto& first = faces.wall.notch.front();
    EXPECT_LT(first.curve.eval(first.t0).distance(roll.vertex + roll.up * r), 1e-9 * r);
    for (const auto& piece : faces.wall.notch)
      for (int i = 0; i <= 32; ++i) {
        const Vec3 q = piece.curve.eval(piece.t0 + (piece.t1 - piece.t0) * i / 32);
        const double back = (q - o).dot(away);
        EXPECT_GT(back, -1e-9 * r) << i;
        EXPECT_NEAR(q.distance(o + away * std::max(back, 0.0)), r, 0.5e-6) << i;
        const auto near = cadkernel::geom::intersect::golden_min(
            [&](double phi) { return roll.centre(phi).distance(q); }, roll.sinks(), roll.turn());
        EXPECT_NEAR(near.second, r, 0.5e-6) << i;
        EXPECT_LT(rolling.held(q), 1e-6 * r) << i;
        if (i % 8 == 4) {
          EXPECT_LT(brute_eaten(st, r, roll.vertex, q), 0.5e-6) << i;
        }
      }
  });
}

// Draws of both seeds whose corner ball rolls over the side, the sinking pipe notching the turn's first section deeper
// and the first wall's fillet behind it, the pivot's pipe creasing no section of the round: the sinking pipe alone
// creases the round, from the corner to the handover, and its dip closes past the corner, where the fillet's crease
// runs back to meet the round's. Where their notched faces are found (most), both creases lie where the balls meet
// (held by no ball clear of both boxes, the rolling ball's own search, and taken by none of the balls touching both
// edges, a sweep, which take the round a thousandth of r towards the pinch) and the fillet's ends at the round's
// corner. Where the sinking pipe's one face, lofted through its whole arcs, folds over across the dip, a point's
// nearest place on it need not be its own: its piece is refused as invalid and the chain refused. Where a piece is
// built, the chain is filleted, and never otherwise than the rolling ball leaves it. The round's crease lies on the
// sinking arcs' sheet too, measured against the path's centred differences a ten-thousandth of a turn apart: the
// kernel's measure once took the path's tangent from differences over a millionth of a sliver of the turn, lost it to
// rounding by about the tolerance, found no fit of the crease, and refused the 2nd to 4th, 6th and 7th draws there;
// the 4th and 6th are built.
const std::pair<Stand, double> DEEPER_NOTCHED[] = {
    {{43.079007118003062, 43.999020172605491, 10.557922488700545, 21.059197514516203, 12.152294888432223,
      5.679359084841666, 27.722580490981816, 1.3075421196511925, {39.681342083987474, 23.076751266727854}},
     2.2403060377610045},
    {{34.101529785908795, 79.042470417553588, 14.682246921019031, 11.870512409301785, 23.912296874648483,
      10.46680796918484, 26.347275077031213, 0.22326682124679906, {30.739488424734244, 45.813158789337102}},
     1.7439580691101766},
    {{62.439694497172766, 77.67295894979047, 14.785188580405098, 11.482062844124423, 20.14491262605636,
      2.9579736054836756, 21.962089054869999, 0.2933051190567969, {59.540070180024372, 34.643091008717398}},
     3.6334938456509209},
    {{68.162848143077156, 60.493169172142849, 19.722579536381865, 13.635415372837606, 16.818786091931042,
      10.702428203807607, 26.648461099921011, 0.32587131452904383, {64.280798762443993, 25.295425508032451}},
     2.60108814027716},
    {{41.546942531811702, 65.420943046207498, 12.855833486134705, 24.976215457346466, 10.682658042697774,
      7.0064486373293935, 23.42138910248655, 1.362190820290121, {38.395684953902382, 25.365065907834904}},
     2.2278761773216043},
    {{68.51270425404195, 71.233990128883931, 22.766451598553829, 23.792869959184397, 10.815098816364541,
      9.9151013568584077, 40.766057983257951, 1.341383378029154, {65.934252871426892, 33.553986655492949}},
     0.87903205043192156},
    {{51.443639590854907, 50.22494914366122, 16.691682776139903, 21.204051321761007, 9.9727214266379463,
      9.8021644972922779, 31.294705527566869, 1.3296654895704154, {48.910221740712274, 25.031181409359746}},
     2.7230609299724637},
    {{49.563626236381893, 68.64175588564288, 24.717015443715155, 21.912853172512854, 9.2227307282591866,
      14.889210587739667, 32.3573434673715, 1.347817141153733, {47.022721619293179, 30.707497961276708}},
     2.2624968714789802}};

// How far q lies off the sheet the arcs of the sinking balls sweep near the turn phi: a radius less its distance from
// the centre where q lies square to the path, found by bisection on the centred differences of the path (steps of
// 1e-4) within a hundredth of a turn of phi.
double off_sinking_sheet(const blend::RollOver& roll, Vec3 q, double phi) {
  const double h = 1e-4, lo = std::max(roll.sinks() + h, phi - 1e-2), hi = std::min(roll.turn() - h, phi + 1e-2);
  const auto square = [&](double s) { return (q - roll.centre(s)).dot(roll.centre(s + h) - roll.centre(s - h)); };
  double a = lo, b = hi;
  if (!(square(a) * square(b) <= 0.0)) return INFINITY;
  for (int k = 0; k < 200; ++k) {
    const double m = 0.5 * (a + b);
    (square(m) * square(a) > 0.0 ? a : b) = m;
  }
  return std::abs(q.distance(roll.centre(0.5 * (a + b))) - roll.r);
}

void expect_deeper_notched(std::size_t i, int& found) {
  const auto& [st, r] = DEEPER_NOTCHED[i];
  SCOPED_TRACE(st.text());
  const RollingBall rolling(st, r);
  int built = 0;
  for (const blend::RollOver& roll : side_rolls(st, r)) {
    const auto faces = roll.notched_faces(0.25 * r, 1e-6);
    if (!faces) continue;
    ++found;
    EXPECT_FALSE(faces->strip.has_value());
    ASSERT_EQ(faces->round.creases.size(), 1u);
    // The round's crease, from the corner on the first section to the handover.
    const auto& crease = faces->round.creases.front().curve;
    const Vec3 axis = roll.vertex + roll.up * r;
    for (const auto& point : faces->round.creases.front().points)
      if (point.sb > roll.sinks() + 2e-4 && point.sb < roll.turn() - 2e-4) {
        EXPECT_LT(off_sinking_sheet(roll, point.at, point.sb), 1e-8 * r);
      }
    for (int k = 0; k <= 16; ++k) {
      const Vec3 q = crease.point(crease.t0() + (crease.t1() - crease.t0()) * k / 16);
      EXPECT_LT(rolling.held(q), 1e-6 * r) << k;
      // Between the points it passes through, on the sheet to the tolerance.
      double phi = roll.sinks();
      for (int j = 0; j <= 4000; ++j) {
        const double s = roll.sinks() + (roll.turn() - roll.sinks()) * j / 4000;
        if (q.distance(roll.centre(s)) < q.distance(roll.centre(phi))) phi = s;
      }
      if (phi > roll.sinks() + 2e-2 && phi < roll.turn() - 2e-2) {
        EXPECT_LT(off_sinking_sheet(roll, q, phi), 0.5e-6) << k;
      }
      if (k % 8 != 4) continue;
      const Vec3 level = (q - axis) - roll.up * (q - axis).dot(roll.up), c = axis + level.unit() * r;
      const Vec3 along = roll.up.cross(level).cross(q - c).unit();
      const Vec3 toward_plane = along.dot(roll.up) < 0.0 ? along : -along;
      EXPECT_LT(brute_eaten(st, r, roll.vertex, q), 0.5e-6) << k;
      EXPECT_GT(brute_eaten(st, r, roll.vertex, q - toward_plane * (1e-3 * r)), 0.0) << k;
    }
    // The fillet's crease, from the pinch to the same corner.
    ASSERT_FALSE(faces->wall.notch.empty());
    const auto& last = faces->wall.notch.back();
    EXPECT_LT(last.curve.eval(last.t1).distance(crease.point(crease.t0())), 1e-7);
    for (const auto& part : faces->wall.notch)
      for (int k = 0; k <= 8; ++k) {
        const Vec3 q = part.curve.eval(part.t0 + (part.t1 - part.t0) * k / 8);
        EXPECT_LT(rolling.held(q), 1e-6 * r) << k;
        if (k == 4) {
          EXPECT_LT(brute_eaten(st, r, roll.vertex, q), 0.5e-6) << k;
        }
      }
    built += roll.notched_piece(0.25 * r, 1e-6, 1).has_value();
  }
  // The 4th to 6th and 8th draws' sinking pipes loft clear of the fold; the others' pieces are not built.
  EXPECT_EQ(built > 0, i == 3 || i == 4 || i == 5 || i == 7);
  const auto body = stand_filleted(st, r);
  // A piece built where its faces' lofts keep clear of the fold is joined, and the body is checked whole.
  EXPECT_TRUE(!built || body) << body.error().message();
  if (body) {
    expect_rolled(st, r, *body);
  } else {
    EXPECT_NE(body.error().message().find("where the ball would roll over its edge"), std::string::npos)
        << body.error().message();
  }
}
// Two draws, the first of them with its faces found.
void expect_deeper_notched_pair(std::size_t a, std::size_t b) {
  int found = 0;
  expect_deeper_notched(a, found);
  EXPECT_EQ(found, 1);
  expect_deeper_notched(b, found);
}
TEST(EverydaySurvey, BallRollingOverTheSideNotchingDeeperCreasesWhereTheBallsMeetA) { expect_deeper_notched_pair(0, 2); }
TEST(EverydaySurvey, BallRollingOverTheSideNotchingDeeperCreasesWhereTheBallsMeetB) { expect_deeper_notched_pair(1, 3); }
TEST(EverydaySurvey, BallRollingOverTheSideNotchingDeeperCreasesWhereTheBallsMeetC) { expect_deeper_notched_pair(4, 5); }
TEST(EverydaySurvey, BallRollingOverTheSideNotchingDeeperCreasesWhereTheBallsMeetD) { expect_deeper_notched_pair(6, 7); }

// Draws of both seeds whose pivot's crease on the round ends on the turn's last section (the pivot's first), where
// the sinking pipe's crease runs into it: at its tip (the notched kind) and at the meet (the crossed kind). There
// every ball near the hand-over from the sinking to the pivot passes close by the point, and the crease point there
// settles on a sinking ball short of the last (by up to 1.5e-6 in turn): its share of that ball's arc, taken as the
// share of the last section, put the section's end 1e-7 to 1.6e-7 off the crease and the corner was refused. The
// crease's end lies on the last section's characteristic circle (a radius off its centre, square to the path there),
// the crease point is taken onto that section where the faces meet it, and the corner's piece is built: the first
// and third chains are filleted as the ball leaves them, the second refused further on (a ball rests on a face's end).
struct EndsOnTheLastSection {
  Stand st;
  double r;
  bool notched;
};
const EndsOnTheLastSection ENDS_ON_THE_LAST_SECTION[] = {
    {{43.965994165268704, 66.132299596833178, 22.987953966736896, 23.527142807117734, 23.122728779848572,
      9.8387040294669337, 49.543722104729994, 0.61831939822280402, {38.648484818913374, 27.919076512283883}},
     3.3976930069907718, true},
    {{35.125907209695761, 48.917964739636325, 16.96230842889991, 8.3867982137181354, 21.916198240726565,
      1.4857643321434795, 30.709400230782926, 0.3204473741833973, {32.712936689628194, 23.93945962763258}},
     2.336536345690452, true},
    {{44.533193647835951, 59.999299417826101, 17.741266252564877, 14.148426749435082, 14.076670741615704,
      1.3558586922557483, 26.3554664389194, 0.83673820743664207, {42.631141352613767, 31.292399895935098}},
     1.9216369149658115, false}};
void expect_ends_on_the_last_section(const EndsOnTheLastSection& draw) {
  using Stage = blend::RollOver::Stage;
  const auto& [st, r, notched] = draw;
  SCOPED_TRACE(st.text());
  int found = 0;
  for (const blend::RollOver& roll : side_rolls(st, r)) {
    // The crease point on the last section and the crease curve's end beside it.
    std::vector<std::pair<blend::RollOver::Crease, Vec3>> ends;
    if (notched) {
      const auto faces = roll.notched_faces(0.25 * r, 1e-6);
      if (!faces) continue;
      ASSERT_EQ(faces->round.creases.size(), 3u);
      const auto& sides = faces->round.creases[1].curve;
      ends.emplace_back(faces->round.creases[0].points.back(), sides.point(sides.t0()));
      ends.emplace_back(faces->round.creases[2].points.front(), sides.point(sides.t1()));
    } else {
      const auto faces = roll.crossed_faces(1e-6);
      if (!faces) continue;
      ASSERT_EQ(faces->round.creases.size(), 2u);
      const auto& sides = faces->round.creases[0].curve;
      ends.emplace_back(faces->round.creases[1].points.front(), sides.point(sides.t1()));
    }
    ++found;
    const auto piece = notched ? roll.notched_piece(0.25 * r, 1e-6, 1) : roll.crossed_piece(0.25 * r, 1e-6, 1);
    ASSERT_TRUE(piece.has_value()) << piece.error().message();
    if (const auto bad = invalid(*piece)) ADD_FAILURE() << *bad;
    const double span = roll.turn();
    const Vec3 c = roll.centre(span), along = roll.tangent(span).unit();
    for (const auto& [point, q] : ends) {
      EXPECT_NEAR(q.distance(c), r, 1e-8 * r);
      EXPECT_NEAR((q - c).dot(along), 0.0, 1e-8 * r);
      EXPECT_EQ(point.b, Stage::sinking);
      EXPECT_EQ(point.sb, span);
      EXPECT_LT(roll.arc(Stage::sinking, span, point.tb).distance(q), 1e-8 * r);
    }
  }
  EXPECT_EQ(found, 1);
  // Its corner no longer refused: filleted as the ball leaves it, or refused further on.
  const auto body = stand_filleted(st, r);
  if (body) {
    expect_rolled(st, r, *body);
  } else {
    EXPECT_EQ(body.error().message().find("where the ball would roll over its edge"), std::string::npos)
        << body.error().message();
  }
}
TEST(EverydaySurvey, BallRollingOverTheSideCreaseEndsOnTheLastSectionA) {
  expect_ends_on_the_last_section(ENDS_ON_THE_LAST_SECTION[0]);
}
TEST(EverydaySurvey, BallRollingOverTheSideCreaseEndsOnTheLastSectionB) {
  expect_ends_on_the_last_section(ENDS_ON_THE_LAST_SECTION[1]);
}
TEST(EverydaySurvey, BallRollingOverTheSideCreaseEndsOnTheLastSectionC) {
  expect_ends_on_the_last_section(ENDS_ON_THE_LAST_SECTION[2]);
}

// Draws of the first seed whose rolled corner's crossed piece is built and fills as the ball, yet did not join: the
// body taking in the piece left three of the seams open (each edge used once), where the piece taking in the body
// closes them. The corner is filleted and agrees with the rolling ball near the tool's foot and round its uprights.
const std::pair<Stand, double> CROSSED_PIECE_JOINED[] = {
    {{42.963893709480999, 50.231101688600859, 19.84827567327471, 14.918572187461939, 16.129152123501925,
      6.6785532728697206, 40.439951115331752, 0.63480993997368762, {40.109680408134309, 25.034796054902593}},
     2.1746874826767666},
    {{42.524941284731753, 73.014298303011984, 23.360054817949834, 10.950487325235109, 18.656038244257473,
      15.647013122008733, 44.032007651770201, 0.27300728122251861, {45.159773581791882, 32.781096980050556}},
     0.62657596379477243}};
void expect_crossed_piece_joined(const std::pair<Stand, double>& draw) {
  const auto& [st, r] = draw;
  SCOPED_TRACE(st.text());
  int crossed = 0;
  for (const blend::RollOver& roll : side_rolls(st, r)) {
    if (!roll.crossed_faces(1e-6)) continue;
    ++crossed;
    const auto piece = roll.crossed_piece(0.25 * r, 1e-6, 1);
    ASSERT_TRUE(piece.has_value()) << piece.error().message();
    if (const auto bad = invalid(*piece)) ADD_FAILURE() << *bad;
  }
  EXPECT_EQ(crossed, 1);
  const auto body = stand_filleted(st, r);
  ASSERT_TRUE(body.has_value()) << body.error().message();
  expect_rolled(st, r, *body);
  expect_rolled_round_uprights(st, r, *body);
}
TEST(EverydaySurvey, BallRollingOverTheSideCrossedPieceJoinedA) { expect_crossed_piece_joined(CROSSED_PIECE_JOINED[0]); }
TEST(EverydaySurvey, BallRollingOverTheSideCrossedPieceJoinedB) { expect_crossed_piece_joined(CROSSED_PIECE_JOINED[1]); }


// The crossing wall's foot on the top, from the side edge back to the tool's upright edge standing on the top, where it
// is shorter than the radius beside a wall crossing the side within 15° of square (the crossing is then a leaning
// turn on the wall, round the side edge): the radius past which the chain is refused, at which the ball touching the
// top, the wall and the side edge (where the wall's fillet on the top ends) stands back along the run by all of it.
// It stands r c / |n.y| back, c the cosine between the run back from the side and the side edge running on outside
// the tool. From the boxes; none where no such wall.
std::optional<double> short_run_fits(const Stand& st, double r) {
  std::optional<double> out;
  for (const Upright& u : uprights(st)) {
    if (!(u.at.x < st.X)) continue;
    for (const auto& [n, other] : {std::pair{u.na, u.nb}, std::pair{u.nb, u.na}}) {
      const Vec2 along = -other;  // the wall of normal n runs from the upright edge along -other
      if (!(along.x > 0) || !(std::abs(n.x) <= std::sin(degrees(15)))) continue;
      const double run = (st.X - u.at.x) / along.x;
      if (!(run < r)) continue;
      // Back along the run and out along the side edge, on the wall's outer side.
      const Vec2 back = -along, out_along{0, n.y > 0 ? 1.0 : -1.0};
      const double c = back.x * out_along.x + back.y * out_along.y;
      const double fits = c > 0 ? run * std::abs(n.y) / c : INFINITY;
      out = out ? std::min(*out, fits) : fits;
    }
  }
  return out;
}

constexpr const char* SHORT_RUN = "they turn round a leaning edge, and edge";

// The wall crossing the side 14° off square, its foot on the top only 1.49 long from the side edge to the tool's upright
// edge, r 2.22: the ball touching the top, the wall and the side edge stands 0.56 back along it, 0.94 short of the
// upright edge. Filleted, the body once held points past the side just over the top's height that the ball leaves
// empty, and none of the short run's fillet: that fillet, its edge run on past the side over the cap of the fillet
// down the side, was stopped at the side edge's ball from the upright edge's end and ran on past the side instead.
const Stand SHORT_RUN_STAND{69.027164591592836, 41.828028254413816, 14.435921516381532, 21.515689532815529,
                            23.437331807973859, 3.4151132410583989, 28.988671865725156, 0.24600032831182772,
                            {75.159027085546001, 22.042798753423465}};

TEST(EverydaySurvey, ShortRunBesideANearSquareCrossingFilletedAsTheBallFillsIt) {
  const Stand st = SHORT_RUN_STAND;
  const double r = 2.215585297239782;
  const auto fits = short_run_fits(st, r);
  ASSERT_TRUE(fits.has_value());
  EXPECT_NEAR(*fits, 1.4933 * std::cos(st.angle) / std::sin(st.angle), 1e-3);
  const auto body = stand_filleted(st, r);
  ASSERT_TRUE(body.has_value()) << body.error().display();
  expect_rolled(st, r, *body);
  expect_rolled_round_uprights(st, r, *body, 2000);
}

// A smaller radius, round the upright edge where the body went wrong.
TEST(EverydaySurvey, ShortRunBesideANearSquareCrossingRolledAtTheRadiusNamed) {
  const auto under = stand_filleted(SHORT_RUN_STAND, 1.914);
  ASSERT_TRUE(under.has_value()) << under.error().display();
  if (const auto bad = invalid(*under)) ADD_FAILURE() << *bad;
  expect_rolled_round_uprights(SHORT_RUN_STAND, 1.914, *under, 2000);
}

// Seeded draws of the side-edge family with a wall crossing the side within 15° of square and its foot on the top
// shorter than the radius: the chain is filleted as the ball fills it, or refused naming the radius the run fits (from
// the boxes), at which it is. The draws taken from the `skip`th on, `take` of them.
void short_runs_rolled(int skip, int take) {
  Rng rng(0x5EED0047 + 13);
  int seen = 0, done = 0;
  for (int i = 0; i < 20000 && done < take; ++i) {
    const auto [st, r] = draw_side_stand(rng);
    const auto fits = short_run_fits(st, r);
    if (!fits || seen++ < skip) continue;
    ++done;
    SCOPED_TRACE(st.text() + fmt::format(" r{}", g(r)));
    const auto body = stand_filleted(st, r);
    if (body) {
      expect_rolled(st, r, *body);
      expect_rolled_round_uprights(st, r, *body);
      continue;
    }
    const std::string message = body.error().message();
    if (message.find(SHORT_RUN) == std::string::npos) {
      // Refused for its other turns: the ball rolling over a face's end, or its pivot folding.
      EXPECT_TRUE(message.find(ROLLS_OVER) != std::string::npos || message.find(FOLDS) != std::string::npos) << message;
      continue;
    }
    EXPECT_GE(r, *fits) << message;
    const auto named = named_radius(message);
    ASSERT_EQ(named, std::optional<double>(std::floor(*fits * 1000) / 1000)) << message;
    // Round the upright edges, where the chain turns at the short run's far end.
    const auto under = stand_filleted(st, *named);
    ASSERT_TRUE(under.has_value()) << under.error().display();
    if (const auto bad = invalid(*under)) ADD_FAILURE() << *bad;
    expect_rolled_round_uprights(st, *named, *under, 2000);
  }
  EXPECT_EQ(done, take);
}

TEST(EverydaySurvey, ShortRunBesideANearSquareCrossingRolledInSeededDrawsA) { short_runs_rolled(0, 1); }
TEST(EverydaySurvey, ShortRunBesideANearSquareCrossingRolledInSeededDrawsB) { short_runs_rolled(1, 1); }
TEST(EverydaySurvey, ShortRunBesideANearSquareCrossingRolledInSeededDrawsC) { short_runs_rolled(2, 1); }
TEST(EverydaySurvey, ShortRunBesideANearSquareCrossingRolledInSeededDrawsD) { short_runs_rolled(3, 1); }

// The survey's draws (its first seed) refused before for a short run: the wall's foot on the top from the side edge to
// the upright edge under r tan(φ/2), φ between the run back from the side and the side edge running on outside the
// tool, where the run still holds a straight stretch between the ball rounding the upright edge and the one touching
// the side edge. Now filleted, and checked as the survey checks them: valid, and against the rolling ball near the
// tool's foot and round the upright edges. The `i`th of them.
void short_run_joined(int i) {
  Rng rng(0x5EED0047 + 13);
  int seen = 0;
  for (int k = 0; k < 1000; ++k) {
    const auto [st, r] = draw_side_stand(rng);
    Rng points(static_cast<std::uint64_t>(random_uniform(rng, 0, 1) * 9007199254740992.0));
    bool once_refused = false;
    for (const Upright& u : uprights(st)) {
      if (!(u.at.x < st.X)) continue;
      for (const auto& [n, other] : {std::pair{u.na, u.nb}, std::pair{u.nb, u.na}}) {
        const Vec2 along = -other;
        if (!(along.x > 0) || !(std::abs(n.x) <= std::sin(degrees(15)))) continue;
        const double run = (st.X - u.at.x) / along.x, c = along.y * (n.y > 0 ? -1.0 : 1.0);
        const double s = std::abs(along.x), lead = r * n.x / along.x;
        once_refused = once_refused || (run < r && run * s / (1 - c) <= r && lead < run);
      }
    }
    if (!once_refused || seen++ < i) continue;
    SCOPED_TRACE(st.text() + fmt::format(" r{}", g(r)));
    const auto body = stand_filleted(st, r);
    ASSERT_TRUE(body.has_value()) << body.error().display();
    expect_rolled(st, r, *body);
    expect_rolled_round_uprights(st, r, *body, 2000);
    return;
  }
  ADD_FAILURE() << "fewer than " << i + 1 << " such draws";
}

TEST(EverydaySurvey, ShortRunOnceRefusedJoinedA) { short_run_joined(0); }
TEST(EverydaySurvey, ShortRunOnceRefusedJoinedB) { short_run_joined(1); }
TEST(EverydaySurvey, ShortRunOnceRefusedJoinedC) { short_run_joined(2); }

// By hand, over the side-edge family's draws (OMBRIC_SURVEY_CASES, 200 by default; OMBRIC_SURVEY_SEED as the survey
// takes it): each tool wall crossing the plate's side edge within 15° of square (as the turn takes it) whose foot on
// the top is shorter than the radius, or which leans back over the plate. From the boxes: the run from the crossing
// back to the upright edge U, the lead (how far back along the wall from the crossing the ball touching the top, the
// side edge and the wall stands: r n.x over the run's x share, negative past the side for a wall leaning back), the
// straight stretch left between the ball rounding U and that ball (run - lead), the radius at which it closes, and U's
// distance from the side edge beside r. Where that stretch is positive the ball's centre runs the arc round U, the
// straight line along the wall and the ellipse round the side edge in turn, and the body is the known pieces (U's
// turn, a short straight fillet, the leaning turn); where it is not, the ball rounding U meets the side edge before it
// reaches the wall, touching U and the side edge at once (and U's contact then passes the side, where the ball rolls
// over it), a corner the piece of U's rolled turn holds where that is built. Tallied by that shape and by the case's outcome (refused by which sentence, or
// built and checked against the rolling ball).
TEST(EverydaySurvey, DISABLED_ShortRunTallied) {
  const auto draws = side_draws();
  std::map<std::string, int> shapes;
  for (std::size_t i = 0; i < draws.size(); ++i) {
    const auto& [st, r] = draws[i];
    const Vec2 ex{std::cos(st.angle), std::sin(st.angle)}, ey{-std::sin(st.angle), std::cos(st.angle)};
    std::vector<std::pair<std::string, std::string>> corners;
    for (const auto& [nw, along_w, half, length] : {std::tuple{ex, ey, st.w / 2, st.d / 2}, std::tuple{ey, ex, st.d / 2, st.w / 2}})
      for (const double s : {-1.0, 1.0}) {
        const Vec2 n = nw * s, mid = st.c + n * half, p = mid - along_w * length, q = mid + along_w * length;
        // Past 15° off square the side does not turn round the side edge with the top as a leaning turn on the wall.
        if (!((p.x - st.X) * (q.x - st.X) < 0) || !(std::abs(n.x) <= std::sin(degrees(15)))) continue;
        // From the upright edge on the top towards the crossing.
        const Vec2 u = p.x < st.X ? p : q, along = ((p.x < st.X ? q : p) - u) * (1 / (2 * length));
        const double run = (st.X - u.x) / along.x, lead = r * n.x / along.x, straight = run - lead;
        const double fits = lead > 0 ? run * r / lead : INFINITY;
        const bool back_over = n.x < 0;
        if (!(run < r) && !back_over) continue;
        std::string shape = back_over ? "leans back" : "short run";
        shape += straight > 0 ? ", clean path (U's arc, straight, the leaning ellipse)"
                              : ", the ball rounding U meets the side edge before the wall";
        if (st.X - u.x < r) shape += ", U within r of the side edge";
        // Leaning back, the piece is trimmed along the tube's crease with the side's fillet where that crease stays
        // within half the fillet's stop (a quarter radius) behind its end section.
        std::string crease;
        if (back_over) {
          const Vec3 vertex{st.X, u.y + along.y * run, st.T};
          const auto path = blend::leaning_path(vertex, {n.x, n.y, 0}, {0, 0, 1}, {1, 0, 0}, r);
          const auto curve = path ? blend::leaning_crease_curve(*path, true) : std::nullopt;
          if (!path) {
            crease = ", no leaning path";
          } else if (path->fold()) {
            crease = ", the edge contact turns back (two patches)";
          } else if (!curve) {
            crease = ", no crease found";
          } else {
            const Vec3 end = path->centre(path->t1), on = path->tangent(path->t1);
            double most = 0.0;
            for (int k = 0; k <= 64; ++k)
              most = std::max(most, (curve->curve.point(curve->curve.t0() + (curve->curve.t1() - curve->curve.t0()) * k / 64) - end).dot(on));
            crease = fmt::format(", crease reaches {:.4f} behind the end section, half the stop {:.4f}", most, 0.125 * r);
            shape += most < 0.125 * r ? ", crease within half the stop" : ", crease past half the stop";
          }
        }
        corners.emplace_back(shape, fmt::format("  wall n ({:.3f}, {:.3f}) {:.1f} deg off square, U ({:.4f}, {:.4f}) "
                                                "{:.4f} from the side, run {:.4f}, lead {:.4f}, straight {:.4f}, "
                                                "closes at r {:.4f}",
                                                n.x, n.y, std::asin(std::abs(n.x)) * 180 / PI, u.x, u.y, st.X - u.x, run,
                                                lead, straight, fits) + crease);
      }
    if (corners.empty()) continue;
    const auto body = stand_filleted(st, r);
    std::string outcome;
    if (!body) {
      const std::string m = body.error().message();
      outcome = m.find(SHORT_RUN) != std::string::npos               ? "refused: short run"
                : m.find("would fold over itself") != std::string::npos ? "refused: leaning fold"
                : m.find(ROLLS_OVER) != std::string::npos               ? "refused: rolls over"
                : m.find(FOLDS) != std::string::npos                    ? "refused: pivot folds"
                                                                        : "refused: other";
    } else {
      Rng points(7);
      const double reach = std::hypot(st.w, st.d) / 2 + 2 * r;
      const Disagreement miss = monte_carlo(*body, RollingBall(st, r), {st.c.x - reach, st.c.y - reach, st.z0 - 2 * r},
                                            {st.c.x + reach, st.c.y + reach, st.T + 2 * r}, 3000, points);
      int near = 0;
      for (const Upright& u : uprights(st))
        if (u.at.x < st.X)
          near += monte_carlo(*body, RollingBall(st, r), {u.at.x - r, u.at.y - r, st.T - r / 2},
                              {u.at.x + r, u.at.y + r, st.T + r}, 1000, points)
                      .count;
      outcome = invalid(*body)                    ? "built invalid"
                : miss.count > 0 || near > 0 ? fmt::format("built wrong ({} + {} points)", miss.count, near)
                                             : "built right";
    }
    std::printf("case %zu: %s r %.17g -> %s%s\n", i, st.text().c_str(), r, outcome.c_str(),
                body ? "" : (": " + body.error().message()).c_str());
    for (const auto& [shape, line] : corners) {
      std::printf("%s; %s\n", line.c_str(), shape.c_str());
      ++shapes[shape + " -> " + (outcome.starts_with("built wrong") ? std::string("built wrong") : outcome)];
    }
    std::fflush(stdout);
  }
  for (const auto& [shape, count] : shapes) std::printf("%5d x %s\n", count, shape.c_str());
}


// Where a tool wall crosses the plate's side face leaning back over the plate, the ball down the acute corner between
// them (r off the side and r off the wall) reaches r cot(θ/2) along both, θ the corner's angle of air. The corners
// whose wall runs past the side to its end U for less than that reach, from the boxes: the crossing, U, the wall's
// outward normal, the run and cot(θ/2), and the length of the side on the corner's air side (to the plate's corner).
struct ShortCorner {
  Vec2 at, U, n;
  double run, cot, side;
};
std::vector<ShortCorner> short_corners(const Stand& st, double r) {
  const Vec2 ex{std::cos(st.angle), std::sin(st.angle)}, ey{-std::sin(st.angle), std::cos(st.angle)};
  std::vector<ShortCorner> out;
  for (const auto& [n2, along, half, reach] : {std::tuple{ex, ey, st.w / 2, st.d / 2}, std::tuple{ey, ex, st.d / 2, st.w / 2}})
    for (const double s : {-1.0, 1.0}) {
      const Vec2 n = n2 * s, mid = st.c + n * half, p = mid - along * reach, q = mid + along * reach;
      if (!((p.x - st.X) * (q.x - st.X) < 0)) continue;
      const Vec2 at = p + (q - p) * ((st.X - p.x) / (q.x - p.x)), U = p.x > st.X ? p : q;
      const double run = (U - at).length(), cot = 1 / std::tan((PI - std::acos(std::clamp(n.x, -1.0, 1.0))) / 2);
      if (run < r * cot) out.push_back({at, U, n, run, cot, n.y > 0 ? st.Y - at.y : at.y});
    }
  return out;
}

// The 22 draws of the side-edge family (default seed, 1000 cases) refused because the ball down such a corner would
// rest on U, where no resting section is built: in four (the first three among them) the side too ends short of the
// reach (both contacts off their faces), in the others U's foot lies under the tool the chain's foot put in before,
// so that no line of the wall's edges spans the corner's edge (but for those whose walls' pieces are all built,
// SHORT_CORNERS_JOINED, now made with them joined). The refusal names the largest radius whose corner
// balls stay on the walls: the least run times tan(θ/2).
// A drawn stand and the radius drawn for it.
struct StandAt {
  Stand st;
  double r;
};
const StandAt SHORT_CORNER_DRAWS[] = {
    {{67.284052102687383, 45.363838560865972, 13.372255681756659, 22.629991096639767, 22.140945392187973,
      5.9682889652500961, 19.43772765845285, 0.78712798658016148, {69.026208618765267, 23.854355387427283}},
     3.3475647717658177},
    {{66.91307300422207, 41.231889654277069, 23.96253250644239, 22.834389096831675, 13.40409316988484,
      6.4860902438714305, 38.708640716935477, 1.1205505716219355, {68.028697696929839, 19.257933084687934}},
     3.4139175016221506},
    {{44.659340708057542, 44.372726879639856, 16.76950392437336, 22.498776495570851, 16.378551293933377,
      2.5209218449438806, 25.290254652910036, 0.99181555551795997, {47.236302921446217, 24.063418820726941}},
     3.4190161053217745},
    {{61.015837466908614, 61.106164869865019, 24.502194887403245, 12.994440009891367, 15.648901202537832,
      13.714862199014327, 30.810344510942258, 0.54322241101203872, {64.533961257822227, 33.55262584210503}},
     3.2164659944548273},
    {{54.747229888414708, 56.871762032502076, 22.52736445913386, 19.153438995926969, 17.454085669746878,
      12.472705715827418, 41.549160152815446, 0.48109011684778386, {59.58014609699957, 30.085230844344}},
     1.5471902323168845},
    {{69.899795093699936, 69.874698463172564, 24.189183076022985, 16.11474237357578, 16.85824653879105,
      16.878732672380551, 50.197174249011312, 0.56142215467130085, {73.958455602904706, 29.984359638644673}},
     2.6265482619966538},
    {{32.77009624654265, 75.082936117234539, 15.127263911403459, 24.068704265840221, 18.502867371732201,
      7.9329107296064132, 43.435471640001047, 0.74146794713275899, {35.748318366422488, 40.279415750767768}},
     0.58091215619481484},
    {{67.208514424651725, 73.473850796479738, 13.982039098277376, 17.540990077001716, 20.983765806789719,
      6.4359415853541577, 25.634735054290289, 0.61723168314766608, {68.937470190060793, 46.578182342481782}},
     1.573529639985467},
    {{61.504917337608617, 63.71089078538489, 17.020491565938531, 19.436050611041587, 15.263871569822626,
      6.3208795313691537, 31.462053092318904, 0.74947028866563548, {66.05842599570326, 36.913702153189377}},
     3.6861899109402363},
    {{47.531974122527792, 66.348928418816797, 15.72222764462574, 18.705640420652298, 9.4812510980644973,
      6.6709562617084224, 45.227683322599916, 1.0126150005452121, {49.347837215819858, 26.684055795283598}},
     0.93699006628354164},
    {{54.432066124371488, 43.311447156368686, 14.498424727658433, 18.783208290238061, 23.604685952475148,
      4.2717542052066255, 31.309416140604021, 0.50255447951924559, {57.274575785308386, 18.502113972039485}},
     1.8552945807335088},
    {{30.214136798311024, 74.543465284462755, 15.235666370099672, 14.751182910486843, 18.604994635131316,
      4.5926399943932887, 27.295662333781735, 0.46723820357682577, {34.584770144386091, 37.489957294237783}},
     3.5424687373017973},
    {{32.119352977982615, 56.799360011423609, 20.160038288736366, 19.265092187147033, 18.662619641101696,
      10.769571441267511, 46.914690987413834, 0.49134593589588516, {37.190775969595414, 29.972182553437683}},
     2.3822964343409967},
    {{45.068718305404403, 76.067017709638435, 19.797170058470265, 19.528606113393387, 21.330910560666773,
      4.8738940265695021, 41.091219520030549, 0.49228894895181174, {48.812257772246099, 37.948683012471911}},
     3.1553164685834694},
    {{41.556464767134642, 53.883558433320282, 20.225198338240297, 23.896773783627623, 12.809761298506469,
      1.823792916266997, 44.989614963358264, 0.94377347518230192, {43.811570302524174, 26.962843760109596}},
     0.86233237656607975},
    {{45.497198850154277, 48.974632408008922, 14.990784729341097, 9.3230095049575716, 13.61420427209617,
      9.4814189186047173, 27.329788969438642, 0.41540831543141532, {48.006895963482634, 24.139445452405386}},
     2.3771457091824169},
    {{30.422662702317478, 65.664699596067763, 17.943961639112999, 24.431363155185217, 11.837399319737724,
      1.84416253822827, 42.373232263920166, 0.8685807993034611, {33.909478928995128, 36.494226425624895}},
     0.55239212450006958},
    {{32.010984623922148, 53.351739179622108, 21.204940578189685, 23.931736879465852, 17.88986500420053,
      2.6912638049275808, 32.079962911860832, 0.80336440085087957, {35.736272547324802, 26.252562189881495}},
     2.39024594024148},
    {{30.595847413024853, 77.996995737146648, 19.983192787860524, 10.668468931212894, 10.56568706532506,
      13.737545595254602, 29.343864192842062, 0.52023719296289128, {33.009103898051315, 51.636133049947176}},
     0.60362787660739914},
    {{48.410925330882414, 66.982961667047633, 12.546346507616684, 17.455815810575352, 16.497013720953298,
      3.794838428573696, 40.243108839579982, 0.47193407422115091, {52.781182715544738, 38.659075841727365}},
     1.4879186351774603},
    {{37.153721509790131, 69.239505091136209, 10.59742589529697, 10.804899546324666, 22.587933272819182,
      4.039783436034674, 32.711601798918295, 0.30460812897057388, {39.516782231535849, 27.777712249275066}},
     1.6316728549179136},
    {{61.99132275290107, 63.934313635603857, 21.450535242775068, 18.456165730943905, 18.024234754181943,
      14.024796941115087, 48.046473897678013, 0.70451194430340314, {64.538632911290748, 30.890278887254809}},
     2.0706890630373174},
};
// The 24 such draws of the second seed (0x5EED1234, 1000 cases).
const StandAt SHORT_CORNER_DRAWS_SECOND[] = {
    {{67.22346135966572, 45.438348049545183, 19.594698444144626, 19.009053958677868, 9.814769446794628,
      7.0426452397049104, 43.750720622867455, 0.97415807163784018, {69.643306543899101, 24.007500453638045}},
     1.3575726813304132},
    {{45.418451299732588, 72.664415006623159, 17.358725781213828, 16.367617341241584, 11.885027359099434,
      5.182136419431532, 39.623535716346026, 0.78159297292382202, {47.271380322829685, 27.195242815483976}},
     1.4570824465143546},
    {{49.657611569512298, 79.50134596081449, 20.575689221005948, 12.215994474590895, 16.817114143634939,
      16.1643701921992, 38.401437991475248, 0.29790981813964973, {53.066772792169026, 25.683150902607998}},
     1.7999467220516714},
    {{57.703726512190471, 77.38237231613725, 13.909487027515031, 11.920278877814788, 8.0226579936071101,
      8.9113709193345372, 30.574270856504643, 0.84760630944639437, {58.985797496641915, 29.769533525020275}},
     0.56622496016150603},
    {{66.570336903552828, 75.040234126071539, 22.922177697186385, 20.93097933369107, 22.084039875037675,
      10.339905864288994, 44.668533505794031, 0.49621627400925955, {71.686544525918166, 45.510218546172581}},
     2.99056228414682},
    {{42.566981719350153, 73.365584203791116, 22.61664880298984, 17.147188523370058, 21.85961961843082,
      5.8093555628052247, 40.797728854997949, 0.47853005770855511, {46.370126186305143, 28.285856168069571}},
     1.3600661452318192},
    {{31.857243679999364, 46.654104004683305, 10.926814843177713, 13.63140142116764, 11.074810937608603,
      5.6889137953267737, 29.437226129616395, 0.60264776528433428, {35.020190970416905, 22.107371057461666}},
     1.5358457340441842},
    {{40.859936211957958, 72.792663746645118, 15.786329426919565, 10.961442937242655, 21.918867555341084,
      8.7527254661305882, 26.416641195125688, 0.35152386226165855, {43.301350084024172, 41.204464628786283}},
     1.6940614143825445},
    {{56.053076386370506, 57.898583123022924, 23.453299995300945, 12.294612201893727, 20.854885015016006,
      5.151358557817451, 46.654276817897561, 0.43320601653265239, {57.298551231245867, 31.398553687121904}},
     1.2766360015326286},
    {{53.193912659201786, 49.960066763481457, 12.348269205744817, 16.978939886438376, 15.334317279729721,
      5.0466744733472035, 22.648684308041567, 0.59471115277042297, {57.142229872256408, 24.997098534265454}},
     3.4807510201609797},
    {{53.547092985145852, 42.909241235431381, 23.575682810462794, 9.5589178636735461, 8.9338874783287121,
      8.5122974830040086, 39.792712065675488, 0.62285831170953387, {55.251101543337839, 23.684132668401329}},
     1.6886460245314476},
    {{47.410802132182901, 46.749543554240248, 14.811020946838747, 11.540546496123062, 22.996571392065938,
      7.0445481189513597, 42.151682823523217, 0.36503788640467472, {48.771065675887492, 23.121046902214623}},
     1.7542727813389816},
    {{50.843462412953627, 60.649840780888589, 15.047586437235347, 21.220186154931547, 16.737581719088176,
      9.237965489801292, 34.127411888789609, 0.58267590668012259, {55.570397073980651, 32.095431015503038}},
     2.0740290260599954},
    {{59.19045305289967, 42.867157906392102, 13.460700357376165, 16.030500404157252, 13.494798528515439,
      5.4936316212926135, 37.671251697378786, 0.521199842485502, {63.214590980060237, 18.677291364030612}},
     3.8105206188097385},
    {{42.839577964319105, 73.710040293482677, 20.422381806093057, 12.31282059513984, 14.537055184067494,
      6.194985382132332, 30.743976648841446, 0.345628253027634, {46.533362041254215, 42.560875129173404}},
     2.6861135814848267},
    {{31.214680099643992, 77.724158847909024, 19.944221921262496, 13.492598389241632, 14.382415569934739,
      6.3450426477293878, 47.917067064407469, 0.43137876364043193, {35.15994192760818, 36.634001577305497}},
     3.7697469124845111},
    {{68.911674078532656, 48.178178952353626, 19.911463561299637, 12.218173747171061, 9.4719705692423197,
      12.27869920127444, 37.256270064499773, 0.73350365034026921, {71.418506797415787, 23.549225005563304}},
     1.4870057489374706},
    {{36.24931012400252, 46.895457829680787, 18.074839911460181, 11.022869831438371, 19.004803657175536,
      3.1978331237195006, 46.721932729517412, 0.24333038392434242, {39.473834292974324, 21.927653345219589}},
     2.6640058882232682},
    {{63.925893110076061, 47.845581230558729, 23.318299385038273, 23.620645363428402, 24.468086777550088,
      11.405005577615791, 45.096942073577473, 0.60373418159678838, {69.318765323418873, 24.964429010030422}},
     3.6141431987518731},
    {{42.958180202444865, 76.167325866653627, 24.415574118555373, 12.397572481336514, 9.3752072012902712,
      8.1735127084010699, 34.795563211518143, 1.2982307784074334, {40.749190133085321, 31.161084176505682}},
     2.5161631195101677},
    {{56.09880362891154, 77.284007321977867, 19.833695586924751, 22.481959938089155, 21.382962301116805,
      15.82827087619963, 25.514571287099375, 0.46531227826005522, {62.220804875782981, 37.717396139631106}},
     0.89475648493496651},
    {{44.45039616386925, 41.034814352082869, 17.378885447234381, 14.400029487744586, 18.108377616427745,
      2.6633998990353254, 42.91739073283626, 0.91613285974441094, {47.848978851330237, 23.244062120975435}},
     2.9074012586585476},
    {{53.29833189826735, 43.92117171554662, 10.551275391672707, 8.7008102486221084, 15.765662937580476,
      3.1419503302566869, 18.349601027966617, 0.34359296235993764, {54.82791608173315, 21.323801323708324}},
     1.7763141201416268},
    {{47.987250610952572, 42.995090088285714, 24.888848602209919, 24.364255149891719, 8.0298868567445787,
      18.869295090070121, 45.658426453220294, 1.2291741489466912, {49.009105973312721, 24.912125726883996}},
     2.5312896719576821},
};
constexpr const char* UNRESTED = "and no place where the ball rolling along the other face rests on its end is supported";

// Among them those whose walls' pieces at both ends (the foot's, resting round U's bottom corner, and the top's) are
// all built: the foot's piece keeps the foot's tool off U's lower end, the ball rests on U all up the wall, and the
// chain is made with the walls joined, as the ball fills it. On draws 6 and 18 the top's piece joins once the union
// drops its pipe's spur along the crease of the wall and the top's round (BooleanTangentTool). On draw 3 of the second
// seed the top's piece is built once its band is sewn again with its own sense along the rims (TopsBandSewn...). On
// draw 8 and on draw 18 of the second seed it is built once the pipe over the turn is fitted across short of its
// other sheet, where its face crossed itself (TopsPipeFittedShortOfItsOtherSheet...). On draw 14 it is built once
// the seam's two pieces found a hair apart round the upright edge are joined by their chord
// (TopBandOfARestingWallWhoseSeamIsFoundAHairApartIsOutlined). On draw 16 the top's upright edge stands so near the
// side that the ball goes onto the box's other wall over the turn: joined as a gap top (GapTopsJoinTheBody...), as
// are draws 7 and 12, and draws 1, 7, 9 and 10 of the second seed, whose gap tops' pieces are sewn once the crease's
// rim leaving the upright edge is taken in the round and the contact's rim is split where it leaves that edge
// (GapTopPieceSewn...).
const std::size_t SHORT_CORNERS_JOINED[] = {3, 5, 6, 11, 18, 21, 8, 14, 16, 7, 12};
const std::size_t SHORT_CORNERS_JOINED_SECOND[] = {3, 6, 18, 1, 7, 9, 10};
// And those whose only corners are gap walls (the ball down the side touching the end face past U, never U) whose
// top is the pivot over L resting on U and then on the end face (RestPivot): its piece joined between the fillet over
// the top and the one down the side, the gap foot's piece below.
const std::size_t SHORT_GAP_TOPS_JOINED[] = {4, 15, 19, 20, 13};
const std::size_t SHORT_GAP_TOPS_JOINED_SECOND[] = {4, 8, 12, 14, 15, 11, 22, 2};

void corner_draws_refused(std::span<const StandAt> draws, std::size_t from, std::size_t to) {
  const bool first = draws.data() == SHORT_CORNER_DRAWS;
  const auto joined = first ? std::span<const std::size_t>(SHORT_CORNERS_JOINED)
                            : std::span<const std::size_t>(SHORT_CORNERS_JOINED_SECOND);
  const auto gaps = first ? std::span<const std::size_t>(SHORT_GAP_TOPS_JOINED)
                          : std::span<const std::size_t>(SHORT_GAP_TOPS_JOINED_SECOND);
  for (std::size_t i = from; i < std::min(to, draws.size()); ++i) {
    const auto& [st, r] = draws[i];
    SCOPED_TRACE(st.text() + fmt::format(" r{}", g(r)));
    const auto corners = short_corners(st, r);
    ASSERT_FALSE(corners.empty());
    double fits = INFINITY;
    for (const ShortCorner& k : corners) {
      EXPECT_LT(k.n.x, 0) << "the short corner's wall leans back over the plate";
      fits = std::min(fits, k.run / k.cot);
    }
    if (std::find(joined.begin(), joined.end(), i) != joined.end() ||
        std::find(gaps.begin(), gaps.end(), i) != gaps.end())
      continue;
    const auto body = stand_filleted(st, r);
    ASSERT_FALSE(body.has_value());
    EXPECT_NE(body.error().message().find(UNRESTED), std::string::npos) << body.error().display();
    EXPECT_EQ(named_radius(body.error().message()), std::optional<double>(std::floor(fits * 1000) / 1000))
        << body.error().display();
  }
}
void corner_draws_joined(std::span<const StandAt> draws, std::span<const std::size_t> joined) {
  for (const std::size_t i : joined) {
    const auto& [st, r] = draws[i];
    SCOPED_TRACE(st.text() + fmt::format(" r{}", g(r)));
    const auto body = stand_filleted(st, r);
    ASSERT_TRUE(body.has_value()) << body.error().display();
    expect_rolled(st, r, *body);
    expect_rolled_round_uprights(st, r, *body, 2000);
  }
}
TEST(EverydaySurvey, BallPastAShortWallInTheSideCornerJoinedWhereTheWallsPiecesAreBuiltA) {
  corner_draws_joined(SHORT_CORNER_DRAWS, std::span(SHORT_CORNERS_JOINED).subspan(0, 1));
}
TEST(EverydaySurvey, BallPastAShortWallInTheSideCornerJoinedWhereTheWallsPiecesAreBuiltB) {
  corner_draws_joined(SHORT_CORNER_DRAWS, std::span(SHORT_CORNERS_JOINED).subspan(1, 1));
}
TEST(EverydaySurvey, BallPastAShortWallInTheSideCornerJoinedWhereTheWallsPiecesAreBuiltC) {
  corner_draws_joined(SHORT_CORNER_DRAWS, std::span(SHORT_CORNERS_JOINED).subspan(2, 1));
}
TEST(EverydaySurvey, BallPastAShortWallInTheSideCornerJoinedWhereTheWallsPiecesAreBuiltD) {
  corner_draws_joined(SHORT_CORNER_DRAWS, std::span(SHORT_CORNERS_JOINED).subspan(3, 1));
}
TEST(EverydaySurvey, BallPastAShortWallInTheSideCornerJoinedWhereTheWallsPiecesAreBuiltE) {
  corner_draws_joined(SHORT_CORNER_DRAWS, std::span(SHORT_CORNERS_JOINED).subspan(4, 1));
}
TEST(EverydaySurvey, BallPastAShortWallInTheSideCornerJoinedWhereTheWallsPiecesAreBuiltF) {
  corner_draws_joined(SHORT_CORNER_DRAWS, std::span(SHORT_CORNERS_JOINED).subspan(5, 1));
}
TEST(EverydaySurvey, BallPastAShortWallInTheSideCornerJoinedWhereTheWallsPiecesAreBuiltG) {
  corner_draws_joined(SHORT_CORNER_DRAWS, std::span(SHORT_CORNERS_JOINED).subspan(6, 1));
}
TEST(EverydaySurvey, BallPastAShortWallInTheSideCornerJoinedWhereTheWallsPiecesAreBuiltH) {
  corner_draws_joined(SHORT_CORNER_DRAWS, std::span(SHORT_CORNERS_JOINED).subspan(7, 1));
}
TEST(EverydaySurvey, BallPastAShortWallInTheSideCornerJoinedWhereTheWallsPiecesAreBuiltI) {
  corner_draws_joined(SHORT_CORNER_DRAWS, std::span(SHORT_CORNERS_JOINED).subspan(8, 1));
}
TEST(EverydaySurvey, BallPastAShortWallInTheSideCornerJoinedWhereTheWallsPiecesAreBuiltJ) {
  corner_draws_joined(SHORT_CORNER_DRAWS, std::span(SHORT_CORNERS_JOINED).subspan(9, 1));
}
TEST(EverydaySurvey, BallPastAShortWallInTheSideCornerJoinedWhereTheWallsPiecesAreBuiltSecondSeedD) {
  corner_draws_joined(SHORT_CORNER_DRAWS_SECOND, std::span(SHORT_CORNERS_JOINED_SECOND).subspan(3, 1));
}
TEST(EverydaySurvey, BallPastAShortWallInTheSideCornerJoinedWhereTheWallsPiecesAreBuiltSecondSeedE) {
  corner_draws_joined(SHORT_CORNER_DRAWS_SECOND, std::span(SHORT_CORNERS_JOINED_SECOND).subspan(4, 1));
}
TEST(EverydaySurvey, BallPastAShortWallInTheSideCornerJoinedWhereTheWallsPiecesAreBuiltSecondSeedF) {
  corner_draws_joined(SHORT_CORNER_DRAWS_SECOND, std::span(SHORT_CORNERS_JOINED_SECOND).subspan(5, 1));
}
TEST(EverydaySurvey, BallPastAShortWallInTheSideCornerJoinedWhereTheWallsPiecesAreBuiltSecondSeedG) {
  corner_draws_joined(SHORT_CORNER_DRAWS_SECOND, std::span(SHORT_CORNERS_JOINED_SECOND).subspan(6, 1));
}
TEST(EverydaySurvey, BallPastAShortWallInTheSideCornerJoinedWhereTheWallsPiecesAreBuiltK) {
  corner_draws_joined(SHORT_CORNER_DRAWS, std::span(SHORT_CORNERS_JOINED).subspan(10, 1));
}
TEST(EverydaySurvey, BallPastAShortWallInTheSideCornerJoinedWhereTheWallsPiecesAreBuiltSecondSeed) {
  corner_draws_joined(SHORT_CORNER_DRAWS_SECOND, std::span(SHORT_CORNERS_JOINED_SECOND).subspan(1, 1));
}
TEST(EverydaySurvey, BallPastAShortWallInTheSideCornerJoinedWhereTheWallsPiecesAreBuiltSecondSeedB) {
  corner_draws_joined(SHORT_CORNER_DRAWS_SECOND, std::span(SHORT_CORNERS_JOINED_SECOND).subspan(0, 1));
}
TEST(EverydaySurvey, BallPastAShortWallInTheSideCornerJoinedWhereTheWallsPiecesAreBuiltSecondSeedC) {
  corner_draws_joined(SHORT_CORNER_DRAWS_SECOND, std::span(SHORT_CORNERS_JOINED_SECOND).subspan(2, 1));
}
TEST(EverydaySurvey, BallPastAShortWallInTheSideCornerRefusedNamingTheRadiusItFitsA) {
  corner_draws_refused(SHORT_CORNER_DRAWS, 0, 8);
}
TEST(EverydaySurvey, BallPastAShortWallInTheSideCornerRefusedNamingTheRadiusItFitsB) {
  corner_draws_refused(SHORT_CORNER_DRAWS, 8, 15);
}
TEST(EverydaySurvey, BallPastAShortWallInTheSideCornerRefusedNamingTheRadiusItFitsC) {
  corner_draws_refused(SHORT_CORNER_DRAWS, 15, 99);
}
TEST(EverydaySurvey, BallPastAShortWallInTheSideCornerRefusedNamingTheRadiusItFitsSecondSeedA) {
  corner_draws_refused(SHORT_CORNER_DRAWS_SECOND, 0, 8);
}
TEST(EverydaySurvey, BallPastAShortWallInTheSideCornerRefusedNamingTheRadiusItFitsSecondSeedB) {
  corner_draws_refused(SHORT_CORNER_DRAWS_SECOND, 8, 16);
}
TEST(EverydaySurvey, BallPastAShortWallInTheSideCornerRefusedNamingTheRadiusItFitsSecondSeedC) {
  corner_draws_refused(SHORT_CORNER_DRAWS_SECOND, 16, 99);
}

// In four of the draws both contacts of a corner's ball lie off their faces, the side ending short of the reach
// past the crossing, yet the ball touching the side and resting on U touches the side within it: it rests on U. Up at
// the plate's side edge L that ball pivots on L still resting on U, its centre where the cylinders of radius r about L
// and about U meet, and in every draw some such ball's section is cut next to its contact on L (a point just inside
// it lies in another clear ball): the body is creased across that pipe, which no piece builds, so the refusal stands
// wherever the resting section would be found.
void rests_on_the_end_and_is_cut(std::span<const StandAt> draws, int short_sides) {
  int seen = 0;
  for (const auto& [st, r] : draws) {
    const auto corners = short_corners(st, r);
    if (std::none_of(corners.begin(), corners.end(), [&](const ShortCorner& k) { return k.side < r * k.cot; })) continue;
    ++seen;
    SCOPED_TRACE(st.text() + fmt::format(" r{}", g(r)));
    int resting = 0;
    for (const ShortCorner& k : corners) {
      if (!(k.side < r * k.cot)) continue;
      // The ball rolling along the side (r off it) from the side's end towards the crossing: where it first touches
      // the tool, by a scan and halving. It rests there on the side when that lies within the side.
      const double up = k.n.y > 0 ? 1 : -1;
      const auto at = [&](double s) { return Vec3{st.X + r, k.at.y + up * s, (st.z0 + st.T) / 2}; };
      double hi = k.side, lo = -1;
      for (int j = 1000; j >= 0 && lo < 0; --j)
        if (st.tool_sdf(at(k.side * j / 1000)) <= r) lo = k.side * j / 1000;
      if (!(lo > 0) || !(st.tool_sdf(at(hi)) > r)) continue;
      for (int j = 0; j < 60; ++j) (st.tool_sdf(at(0.5 * (lo + hi))) > r ? hi : lo) = 0.5 * (lo + hi);
      EXPECT_NEAR(st.plate_sdf(at(lo)), r, 1e-9);
      ++resting;
    }
    EXPECT_EQ(resting, 1);
  }
  EXPECT_EQ(seen, short_sides);
  for (const auto& [st, r] : draws) {
    SCOPED_TRACE(st.text() + fmt::format(" r{}", g(r)));
    const RollingBall ball(st, r);
    const auto clear = [&](Vec3 c) { return std::min(st.plate_sdf(c), st.tool_sdf(c)) >= r * (1 - 1e-12); };
    int sections = 0, cut = 0;
    for (const ShortCorner& k : short_corners(st, r))
      for (int j = 1; j < 24; ++j) {
        // The centre r from L at angle f down from over it, r from U, clear of both boxes.
        const double f = PI / 2 * j / 24, x = st.X + r * std::sin(f), z = st.T + r * std::cos(f);
        const double across = r * r - (x - k.U.x) * (x - k.U.x);
        if (across < 0) continue;
        for (const double y : {k.U.y - std::sqrt(across), k.U.y + std::sqrt(across)}) {
          const Vec3 c{x, y, z};
          if (!clear(c)) continue;
          ++sections;
          const Vec3 a = (Vec3{st.X, y, st.T} - c).unit(), b = (Vec3{k.U.x, k.U.y, z} - c).unit();
          const double w = std::acos(std::clamp(a.dot(b), -1.0, 1.0));
          const Vec3 p = c + (a * std::sin(0.9 * w) + b * std::sin(0.1 * w)) * (r * 1.002 / std::sin(w));
          if (ball.inside(p) == std::optional<bool>(false)) ++cut;
        }
      }
    EXPECT_GT(sections, 0);
    EXPECT_GT(cut, 0) << "of " << sections << " sections";
  }
}

TEST(EverydaySurvey, BallRestingOnAShortWallsEndIsCutAsItPivotsOverTheSideEdge) {
  rests_on_the_end_and_is_cut(SHORT_CORNER_DRAWS, 4);
}
// So too in the second seed's draws, four of them with the side ending short as well.
TEST(EverydaySurvey, BallRestingOnAShortWallsEndIsCutAsItPivotsOverTheSideEdgeSecondSeed) {
  rests_on_the_end_and_is_cut(SHORT_CORNER_DRAWS_SECOND, 4);
}

// Each short corner's pivot in the draws [from, to), with its draw, radius and rolling ball, traced.
template <class F>
void each_short_pivot(std::span<const StandAt> draws, std::size_t from, std::size_t to, const F& f) {
  for (std::size_t d = from; d < std::min(to, draws.size()); ++d) {
    const auto& [st, r] = draws[d];
    SCOPED_TRACE(st.text() + fmt::format(" r{}", g(r)));
    const RollingBall ball(st, r);
    for (const ShortCorner& k : short_corners(st, r)) {
      const auto pivot = blend::RestPivot::new_({st.X, 0, st.T}, {0, 1, 0}, {1, 0, 0}, {0, 0, 1}, {k.U.x, k.U.y, 0},
                                                {k.n.x, k.n.y, 0}, {0, k.n.y > 0 ? 1.0 : -1.0, 0}, r);
      ASSERT_TRUE(pivot.has_value());
      f(st, r, ball, &*pivot);
    }
  }
}

// In every draw each short corner's ball, touching the side and the box's end (U, or the end face past it), pivots
// over L with its centre's place along L turning back over U: its path is clear of both boxes, and where the pipe
// past that fold crosses the pipe before it (blend::crease) the rolling ball agrees with the crease outside each
// section's ball: filled between the crease and the box, where no ball of the path reaches, and not filled in the
// dip, which the balls before the fold reach. Both pipes fit in sheets holding the crease.
void short_corners_fold_as_the_ball(std::span<const StandAt> draws, std::size_t from, std::size_t to) {
  const auto check = [](const Stand& st, double r, const RollingBall& ball, const blend::RestPivot* pivot) {
    for (int i = 0; i <= 60; ++i) {
      const Vec3 c = pivot->centre(pivot->end() * i / 60);
      EXPECT_NEAR(st.tool_sdf(c), r, 1e-9 * r);
      EXPECT_GE(st.plate_sdf(c), r * (1 - 1e-9));
    }
    constexpr std::size_t samples = 6;
    const auto found = blend::crease(*pivot, samples);
    ASSERT_TRUE(found.has_value());
    int filled = 0, dips = 0;
    for (std::size_t j = 1; j + 1 < samples; ++j) {
      const auto &by_u = found->points[j], &by_l = found->points[2 * samples - 2 - j];
      const double t = by_u.turn, fold = pivot->fold();
      const Vec3 c = pivot->centre(t);
      const auto ray = [&](double across, double off) {
        const Vec3 q = pivot->envelope(t, across);
        return c + (q - c) * ((r + off) / r);
      };
      // Between the crease and the box, a tenth of a radius out: in no ball of the path, and filled.
      const Vec3 kept = ray(0.5 * (by_u.across + 1.0), 0.1 * r);
      if (pivot->gap(kept, 0.0, pivot->end()) > 0.0) {
        const auto in = ball.inside(kept);
        if (in) {
          EXPECT_TRUE(*in) << t;
          ++filled;
        }
      }
      // The dip's deepest point, half as far out as the balls before the fold reach past it: not filled.
      double deepest = 0.0, at = 0.0;
      for (int i = 1; i < 32; ++i) {
        const double across = by_l.across + (by_u.across - by_l.across) * i / 32;
        const double gap = pivot->gap(pivot->envelope(t, across), 0.0, fold);
        if (gap < deepest) deepest = gap, at = across;
      }
      if (deepest < -1e-3 * r) {
        const auto in = ball.inside(ray(at, -0.5 * deepest));
        if (in) {
          EXPECT_FALSE(*in) << t;
          ++dips;
        }
      }
    }
    EXPECT_GT(filled, 0);
    EXPECT_GT(dips, 0);
    // Both pipes fit in sheets within the tolerance and hold the crease.
    const auto sheets = blend::pivot_sheets(*pivot, samples, 1e-6 * r);
    EXPECT_TRUE(sheets.has_value()) << sheets.error().message();
  };
  each_short_pivot(draws, from, to, check);
}
TEST(EverydaySurvey, BallRestingOnAShortWallsEndFoldsAsItPivotsOverTheSideEdgeA) {
  short_corners_fold_as_the_ball(SHORT_CORNER_DRAWS, 0, 8);
}
TEST(EverydaySurvey, BallRestingOnAShortWallsEndFoldsAsItPivotsOverTheSideEdgeB) {
  short_corners_fold_as_the_ball(SHORT_CORNER_DRAWS, 8, 15);
}
TEST(EverydaySurvey, BallRestingOnAShortWallsEndFoldsAsItPivotsOverTheSideEdgeC) {
  short_corners_fold_as_the_ball(SHORT_CORNER_DRAWS, 15, 99);
}
TEST(EverydaySurvey, BallRestingOnAShortWallsEndFoldsAsItPivotsOverTheSideEdgeSecondSeedA) {
  short_corners_fold_as_the_ball(SHORT_CORNER_DRAWS_SECOND, 0, 8);
}
TEST(EverydaySurvey, BallRestingOnAShortWallsEndFoldsAsItPivotsOverTheSideEdgeSecondSeedB) {
  short_corners_fold_as_the_ball(SHORT_CORNER_DRAWS_SECOND, 8, 16);
}
TEST(EverydaySurvey, BallRestingOnAShortWallsEndFoldsAsItPivotsOverTheSideEdgeSecondSeedC) {
  short_corners_fold_as_the_ball(SHORT_CORNER_DRAWS_SECOND, 16, 99);
}

// Where the ball comes onto U over the top, the pipe before the fold crosses itself by the box (blend::own_crossing),
// and the rolling ball agrees on each side of it on the pivot's sections: out from the pipe past the crossing towards
// the box, and out from the crossing itself between both sheets' normals, filled where no ball of the path reaches;
// out from the pipe short of it, half as far as the earlier balls reach past it, not filled. Elsewhere none is
// found: the ball touching the wall comes onto L before it rests on U.
void short_corners_cross_themselves(std::span<const StandAt> draws, std::size_t from, std::size_t to) {
  int crossings = 0, kept = 0, swept = 0;
  const auto check = [&](const Stand&, double r, const RollingBall& ball, const blend::RestPivot* pivot) {
    const auto crossing = blend::own_crossing(*pivot, 1e-6 * r);
    if (pivot->from == -r) {
      EXPECT_FALSE(crossing.has_value());
      return;
    }
    ASSERT_TRUE(crossing.has_value());
    ++crossings;
    const double fold = pivot->fold();
    const auto filled = [&](Vec3 p) {
      if (!(pivot->gap(p, 0.0, pivot->end()) > 0.0)) return;
      if (const auto in = ball.inside(p)) {
        EXPECT_TRUE(*in) << p.debug();
        ++kept;
      }
    };
    const auto& pts = crossing->points;
    for (std::size_t j = 2; j < pts.size(); j += 3) {
      const auto& c = pts[j];
      const Vec3 centre = pivot->centre(c.turn);
      const auto out = [&](double across, double off) {
        const Vec3 q = pivot->envelope(c.turn, across);
        return centre + (q - centre) * ((r + off) / r);
      };
      filled(out(0.5 * (c.across + 1.0), 0.02 * r));
      filled(c.at + ((c.at - centre) + (c.at - pivot->centre(c.earlier))).unit() * (0.02 * r));
      const double short_of = 0.9 * c.across, depth = -pivot->gap(pivot->envelope(c.turn, short_of), 0.0, fold);
      if (depth > 1e-3 * r) {
        if (const auto in = ball.inside(out(short_of, 0.5 * depth))) {
          EXPECT_FALSE(*in) << c.turn;
          ++swept;
        }
      }
    }
  };
  each_short_pivot(draws, from, to, check);
  EXPECT_GT(crossings, 0);
  EXPECT_GT(kept, 0);
  EXPECT_GT(swept, 0);
}
TEST(EverydaySurvey, ShortCornersPipeBeforeTheFoldCrossesItselfAsTheBallRollsA) {
  short_corners_cross_themselves(SHORT_CORNER_DRAWS, 0, 11);
}
TEST(EverydaySurvey, ShortCornersPipeBeforeTheFoldCrossesItselfAsTheBallRollsB) {
  short_corners_cross_themselves(SHORT_CORNER_DRAWS, 11, 99);
}
TEST(EverydaySurvey, ShortCornersPipeBeforeTheFoldCrossesItselfAsTheBallRollsSecondSeedA) {
  short_corners_cross_themselves(SHORT_CORNER_DRAWS_SECOND, 0, 12);
}
TEST(EverydaySurvey, ShortCornersPipeBeforeTheFoldCrossesItselfAsTheBallRollsSecondSeedB) {
  short_corners_cross_themselves(SHORT_CORNER_DRAWS_SECOND, 12, 99);
}

// From the joined solid each short corner of the draws is recognised at one of the meeting edges, its pivot the one
// the draw's corner gives (L along y at the plate's top side edge, U the wall's end past the side); under the radius
// named, where every wall runs past the side for the ball's reach, no meeting edge is such a corner.
void short_corners_recognised(std::span<const StandAt> draws) {
  for (const auto& [st, r] : draws) {
    SCOPED_TRACE(st.text() + fmt::format(" r{}", g(r)));
    const auto joined = cadkernel::ops::boolean::union_(*prim::make_box({0, 0, 0}, {st.X, st.Y, st.T}), st.tool());
    ASSERT_TRUE(joined.has_value());
    const auto edges = meeting_edges(*joined, st);
    const auto corners = short_corners(st, r);
    std::vector<blend::PivotCorner> found;
    for (const std::size_t e : edges)
      if (const auto k = blend::pivot_corner(*joined, e, r)) found.push_back(*k);
    ASSERT_EQ(found.size(), corners.size());
    double fits = INFINITY;
    for (const ShortCorner& k : corners) {
      fits = std::min(fits, k.run / k.cot);
      const auto want = blend::RestPivot::new_({st.X, 0, st.T}, {0, 1, 0}, {1, 0, 0}, {0, 0, 1}, {k.U.x, k.U.y, 0},
                                               {k.n.x, k.n.y, 0}, {0, k.n.y > 0 ? 1.0 : -1.0, 0}, r);
      ASSERT_TRUE(want.has_value());
      const auto same = std::count_if(found.begin(), found.end(), [&](const blend::PivotCorner& c) {
        return c.pivot.o.distance(want->o) < 1e-9 * r && c.pivot.along.distance(want->along) < 1e-12 &&
               std::abs(c.pivot.past - want->past) < 1e-9 * r && std::abs(c.pivot.handover - want->handover) < 1e-9 &&
               std::abs(c.pivot.from - want->from) < 1e-9 * r;
      });
      EXPECT_EQ(same, 1) << "U (" << k.U.x << ", " << k.U.y << ")";
    }
    for (const blend::PivotCorner& c : found) {
      // The faces round the corner: the side x = X, the top z = T, the wall and the end face upright.
      const Vec3 at = c.pivot.o;
      EXPECT_NEAR(joined->faces[c.side].normal_at(at).x, 1.0, 1e-12);
      EXPECT_NEAR(joined->faces[c.top].normal_at(at).z, 1.0, 1e-12);
      EXPECT_NEAR(joined->faces[c.wall].normal_at(at).z, 0.0, 1e-12);
      EXPECT_NEAR(joined->faces[c.end].normal_at(at).z, 0.0, 1e-12);
      EXPECT_NE(c.end, c.wall);
    }
    const double under = std::floor(fits * 1000) / 1000;
    for (const std::size_t e : edges) EXPECT_FALSE(blend::pivot_corner(*joined, e, under).has_value()) << e;
  }
}
TEST(EverydaySurvey, ShortCornersRecognisedFromTheJoinedSolid) { short_corners_recognised(SHORT_CORNER_DRAWS); }
TEST(EverydaySurvey, ShortCornersRecognisedFromTheJoinedSolidSecondSeed) {
  short_corners_recognised(SHORT_CORNER_DRAWS_SECOND);
}

// How far the corner's faces get at each short corner of the survey's draws (both seeds), in draw order: the pipe
// before the fold crossing itself by the box (none where the ball touching the wall comes onto L first), the crease
// fitted, the pipes fitted, the faces by the box made and valid as an open body, the pipe past the fold's other faces
// made and all of them valid, the pipe before the fold's faces over the top made and the whole valid, the caps at the
// path's ends made and the whole with them valid ("capped"), the faces on the body closing it made and the whole a
// valid closed piece ("closed"); then, at points of the pipes' mesh, whether the rolling ball agrees: a fiftieth of a
// radius towards the nearest centre of the path not filled, as far the other way filled (where no ball of the path
// holds it).
const char* pivot_faces_stage(blend::PivotFaces::Stage s) {
  using Stage = blend::PivotFaces::Stage;
  switch (s) {
    case Stage::no_crossing: return "no crossing";
    case Stage::no_crease: return "no crease";
    case Stage::no_sheets: return "no sheets";
    case Stage::no_box_faces: return "no box faces";
    case Stage::box_invalid: return "box invalid";
    case Stage::no_past_faces: return "no past faces";
    case Stage::past_invalid: return "past invalid";
    case Stage::no_before_faces: return "no before faces";
    case Stage::before_invalid: return "before invalid";
    case Stage::valid: return "valid";
    case Stage::no_caps:
      return "no caps";
    case Stage::caps_invalid:
      return "caps invalid";
    case Stage::capped:
      return "capped";
    case Stage::no_closing:
      return "no closing";
    case Stage::closing_invalid:
      return "closing invalid";
    case Stage::closed:
      return "closed";
  }
  return "";
}
// Points drawn about a closed corner's piece.
int pieces_drawn = 600;
// Each corner's stage, and (`loud`) its refusal or the points that agree.
std::string pivot_faces_made(std::span<const StandAt> draws, std::size_t from, std::size_t to, bool loud = false) {
  std::string out;
  const auto corner = [&](const Stand& st, double r, const RollingBall& ball, const blend::RestPivot* pivot) {
    const auto made = blend::pivot_faces(*pivot, 1e-6 * r, 7);
    if (loud && made.stage != blend::PivotFaces::Stage::closed && made.stage != blend::PivotFaces::Stage::no_crossing)
      std::printf("  r %.6f: %s: %s\n", r, pivot_faces_stage(made.stage), made.why.c_str());
    out += fmt::format("{}{}", out.empty() ? "" : ", ", pivot_faces_stage(made.stage));
    // Where the pipe does not cross itself the ball touching the wall comes onto L first and onto U on the pivot
    // (where its centre's offset along the side from L is U's past the side less the wall contact's): what such a
    // corner needs is faces by the box with no crossing, from there on, beside a crease that holds as it does here.
    if (made.stage == blend::PivotFaces::Stage::no_crossing) {
      const double onto = pivot->past + r * std::sin(pivot->handover);
      EXPECT_GE(onto, 0.0);
      const double t = 1.0 + std::asin(std::min(onto / r, 1.0)) / (PI / 2);
      const auto crease = blend::crease_curves(*pivot, 1e-6 * r);
      const bool sheets = blend::pipe_sheets(*pivot, 0.0, pivot->fold(), 1e-6 * r).has_value() &&
                          blend::pipe_sheets(*pivot, pivot->fold(), pivot->end(), 1e-6 * r).has_value();
      // Whether a section on the pivot before the fold lies in the same pipe's earlier balls, a ten-thousandth of a
      // radius deep, between its ends.
      bool hidden = false;
      for (int i = 1; i < 16 && !hidden; ++i) {
        const double at = 1.0 + (pivot->fold() - 1.0) * i / 16.0;
        for (int j = 1; j < 16 && !hidden; ++j)
          hidden = pivot->gap(pivot->envelope(at, j / 16.0), 0.0, at - 1e-3) < -1e-4 * r;
      }
      out += fmt::format(" (onto U {:.2f} of the pivot, the fold {:.2f}; {}; crease {}, sheets {})", t - 1.0,
                         pivot->fold() - 1.0, hidden ? "hidden in itself" : "clear of itself",
                         crease ? "fitted" : "not fitted", sheets ? "fitted" : "not fitted");
    }
    if (!made.open_valid()) return;
    const auto mesh = cadkernel::tess::tessellate(made.sheet, {1e-3 * r, 0.2});
    int agree = 0, differ = 0;
    const std::size_t stride = std::max<std::size_t>(1, mesh.positions.size() / 60);
    for (std::size_t i = 0; i < mesh.positions.size(); i += stride) {
      const Vec3 q = mesh.positions[i];
      double least = INFINITY;
      Vec3 c;
      for (int k = 0; k <= 4000; ++k) {
        const Vec3 at = pivot->centre(pivot->end() * k / 4000);
        if (at.distance(q) < least) least = at.distance(q), c = at;
      }
      const Vec3 in = (c - q).unit() * (0.02 * r);
      for (const auto& [p, filled] : {std::pair{q + in, false}, std::pair{q - in, true}}) {
        if (filled && !(pivot->gap(p, 0.0, pivot->end()) > 0.0)) continue;
        // On the plate's or the box's faces (by U's point, where the centres nearest the point do not tell the way
        // in) neither filled nor clear.
        if (std::min(std::abs(st.plate_sdf(p)), std::abs(st.tool_sdf(p))) < 1e-3 * r) continue;
        if (const auto got = ball.inside(p)) ++(*got == filled ? agree : differ);
      }
    }
    // The caps cut the fill: points across each, a fiftieth of a radius into the piece, filled (held by no clear
    // ball): halfway from the arc's middle to each of its points off the arc.
    int capped = 0, open = 0;
    for (std::size_t i = 0; i < made.caps.size(); ++i) {
      const blend::PivotFace& cap = made.caps[i];
      const auto* plane = cap.surface.as<cadkernel::geom::surface::Surface::Plane>();
      ASSERT_NE(plane, nullptr);
      const double t = i == 0 ? 0.0 : pivot->end();
      const Vec3 mid = pivot->envelope(t, 0.5), c = pivot->centre(t);
      for (const auto& side : cap.loop) {
        const Vec3 k = side.curve.eval(side.t1);
        if (!(k.distance(c) > 1.01 * r)) continue;
        const Vec3 p = (mid + k) / 2 - plane->f.z * (0.02 * r);
        // Where k lies barely off the arc (U's point by the end section) p lies in the path's balls: not the cap's.
        if (!(pivot->gap(p, 0.0, pivot->end()) > 0.0)) continue;
        if (const auto got = ball.inside(p)) ++(*got ? capped : open);
      }
    }
    // And over a grid across each cap's outline, as far into the piece.
    for (std::size_t i = 0; i < made.caps.size(); ++i) {
      const blend::PivotFace& cap = made.caps[i];
      const auto* plane = cap.surface.as<cadkernel::geom::surface::Surface::Plane>();
      const Vec3 c = pivot->centre(i == 0 ? 0.0 : pivot->end());
      std::vector<std::pair<double, double>> ring;
      for (const auto& side : cap.loop)
        for (int j = 0; j < 16; ++j) {
          const Vec3 q = side.curve.eval(side.t0 + (side.t1 - side.t0) * j / 16) - plane->f.o;
          ring.emplace_back(q.dot(plane->f.x), q.dot(plane->f.y));
        }
      double x0 = INFINITY, x1 = -INFINITY, y0 = INFINITY, y1 = -INFINITY;
      for (const auto& [x, y] : ring)
        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
      for (int gi = 1; gi < 30; ++gi)
        for (int j = 1; j < 30; ++j) {
          const double x = x0 + (x1 - x0) * gi / 30, y = y0 + (y1 - y0) * j / 30;
          bool in = false;
          for (std::size_t k = 0, l = ring.size() - 1; k < ring.size(); l = k++)
            if ((ring[k].second > y) != (ring[l].second > y) &&
                x < ring[k].first +
                        (ring[l].first - ring[k].first) * (y - ring[k].second) / (ring[l].second - ring[k].second))
              in = !in;
          // Off the arc, where the path's balls on either side of the cap reach in.
          if (!in || (plane->f.o + plane->f.x * x + plane->f.y * y).distance(c) < 1.1 * r) continue;
          const Vec3 q = plane->f.o + plane->f.x * x + plane->f.y * y - plane->f.z * (0.02 * r);
          if (std::min(st.plate_sdf(q), st.tool_sdf(q)) < 1e-3 * r) continue;
          if (const auto got = ball.inside(q)) ++(*got ? capped : open);
        }
    }
    if (made.stage >= blend::PivotFaces::Stage::capped) {
      EXPECT_GE(capped, 2);
      EXPECT_EQ(open, 0) << "of " << capped + open << " points across the caps";
    }
    if (open) out += fmt::format(" ({} of {} points across the caps clear)", open, capped + open);
    // The piece against the rolling ball, at points drawn in its box grown by a tenth of a radius, clear of the
    // boxes: in the piece just where filled on the path's side of both caps' planes (past them the straight fillets
    // fill).
    // Uncapped, the sheet's rim leaves the body's faces on the end sections: nothing closes it.
    EXPECT_FALSE(blend::pivot_closing(*pivot, made.sheet, 1e-6 * r).has_value());
    if (made.stage == blend::PivotFaces::Stage::closed) {
      if (const auto bad = invalid(made.closed)) ADD_FAILURE() << *bad;
      const auto index = cadkernel::query::SolidIndex::new_(made.closed);
      Rng rng(0x9E5E);
      const auto box = made.closed.bbox();
      int in = 0, miss = 0;
      Vec3 first;
      for (int i = 0; i < pieces_drawn; ++i) {
        const Vec3 p{random_uniform(rng, box.min.x - 0.1 * r, box.max.x + 0.1 * r),
                     random_uniform(rng, box.min.y - 0.1 * r, box.max.y + 0.1 * r),
                     random_uniform(rng, box.min.z - 0.1 * r, box.max.z + 0.1 * r)};
        if (std::min(st.plate_sdf(p), st.tool_sdf(p)) <= 0) continue;
        bool past = false;
        for (const auto& cap : made.caps) {
          const auto* plane = cap.surface.as<cadkernel::geom::surface::Surface::Plane>();
          past = past || (p - plane->f.o).dot(plane->f.z) > 0;
        }
        const auto want = ball.inside(p);
        if (!want) continue;
        const Loc got = index.classify(p);
        if (got == Loc::On) continue;
        in += got == Loc::In;
        if ((got == Loc::In) != (*want && !past) && miss++ == 0) first = p;
      }
      EXPECT_GT(in, 0);
      EXPECT_EQ(miss, 0) << "first at " << first.debug();
      if (loud) std::printf("  r %.6f: the piece holds %d points drawn, %d disagree\n", r, in, miss);
      if (miss) out += fmt::format(" ({} points drawn disagree with the piece)", miss);
    }
    if (loud)
      std::printf(
          "  r %.6f: %d faces; %d points by them agree with the rolling ball, %d not; %d across the caps "
          "filled, %d not\n",
          r, static_cast<int>(made.faces.size()), agree, differ, capped, open);
    EXPECT_GT(agree, 0);
    EXPECT_EQ(differ, 0) << "of " << agree + differ << " points by the faces";
    if (differ) out += fmt::format(" ({} of {} points by the faces disagree)", differ, agree + differ);
  };
  each_short_pivot(draws, from, to, corner);
  return out;
}
// Two of the second seed's draws whose faces are all made, agreeing with the rolling ball: in the second the face
// round the close is cut along the section through a point of the crease by L, as the sheet comes back near it
// across the dip. Down the side their end cap's outline turns round U from the end face onto the wall, and the body's
// face on the end face closes the piece between the rim there and U. A third capped and closed on the body; on all
// three the points across the caps filled and the piece filled just where the rolling ball fills.
TEST(EverydaySurvey, ShortCornersFacesMadeSecondSeed) {
  EXPECT_EQ(pivot_faces_made(SHORT_CORNER_DRAWS_SECOND, 2, 3), "closed");
  EXPECT_EQ(pivot_faces_made(SHORT_CORNER_DRAWS_SECOND, 1, 2), "closed");
  EXPECT_EQ(pivot_faces_made(SHORT_CORNER_DRAWS_SECOND, 3, 4), "closed");
}

// Corners whose crossing is a few thousandths of a radius long, the trims of the faces there nearly touching: the faces
// meet only along the curves they share (second seed's 11, first seed's 14, closed); and one whose faces reach U's
// point, where the points by them on the box's faces are not told (second seed's 15).
TEST(EverydaySurvey, ShortCornersFacesMadeWhereTheCrossingIsShort) {
  EXPECT_EQ(pivot_faces_made(SHORT_CORNER_DRAWS_SECOND, 11, 12), "closed");
  EXPECT_EQ(pivot_faces_made(SHORT_CORNER_DRAWS, 14, 15), "closed");
  EXPECT_EQ(pivot_faces_made(SHORT_CORNER_DRAWS_SECOND, 15, 16), "closed");
}

// By hand (some 20 s in a release build), against the record. Every capped corner is closed on the body ("closed"),
// the piece agreeing with the rolling ball. On 26 corners the end cap's outline turns round U from the end face onto
// the wall; every point across it on a grid is filled (a point halfway from the arc's middle to U's point, just off
// the arc, lies in the path's own balls and is not the cap's: taken as such it once looked like a clear one). The 8
// whose pipe does not cross itself over the top come onto U on the pivot, short of the fold: their crease and sheets
// fit, and the pipe before the fold lies in its own earlier balls there too, but those are the pivot's own sections
// rolling on the wall, not the sections over the top that own_crossing seeks: they need that crossing found on the
// pivot.
TEST(EverydaySurvey, DISABLED_ShortCornersFacesTallied) {
  // Per draw, its short corners in the order short_corners gives them.
  const char* const first[] = {
      "closed, closed",
      "no crossing (onto U 0.13 of the pivot, the fold 0.44; hidden in itself; crease fitted, sheets fitted), closed",
      "no crossing (onto U 0.27 of the pivot, the fold 0.82; hidden in itself; crease fitted, sheets fitted), closed",
      "closed",
      "closed",
      "closed",
      "closed",
      "closed",
      "closed",
      "no crossing (onto U 0.27 of the pivot, the fold 0.78; hidden in itself; crease fitted, sheets fitted)",
      "closed",
      "closed",
      "closed",
      "closed",
      "closed",
      "closed",
      "closed",
      "no crossing (onto U 0.05 of the pivot, the fold 0.57; hidden in itself; crease fitted, sheets fitted)",
      "closed",
      "closed",
      "closed",
      "closed"};
  const char* const second[] = {
      "no crossing (onto U 0.18 of the pivot, the fold 0.63; hidden in itself; crease fitted, sheets fitted)",
      "closed",
      "closed",
      "closed",
      "closed",
      "no crossing (onto U 0.01 of the pivot, the fold 0.71; hidden in itself; crease fitted, sheets fitted)",
      "closed",
      "closed",
      "closed",
      "closed",
      "closed",
      "closed",
      "closed",
      "closed",
      "closed",
      "closed",
      "no crossing (onto U 0.01 of the pivot, the fold 0.56; hidden in itself; crease fitted, sheets fitted)",
      "closed",
      "closed",
      "closed",
      "no crossing (onto U 0.05 of the pivot, the fold 0.86; hidden in itself; crease fitted, sheets fitted)",
      "closed",
      "closed",
      "closed, closed"};
  const std::pair<std::span<const StandAt>, std::span<const char* const>> seeds[] = {
      {SHORT_CORNER_DRAWS, first}, {SHORT_CORNER_DRAWS_SECOND, second}};
  for (const auto& [draws, want] : seeds) {
    ASSERT_EQ(draws.size(), want.size());
    for (std::size_t d = 0; d < draws.size(); ++d) {
      const std::string got = pivot_faces_made(draws, d, d + 1, true);
      std::printf("draw %zu: %s\n", d, got.c_str());
      EXPECT_EQ(got, want[d]) << "draw " << d;
    }
  }
}

// A short corner of a draw: the seed, the draw and the corner in short_corners' order.
struct ShortWallMet {
  bool second;
  std::size_t draw, corner;
};
const ShortWallMet SHORT_WALL_RESTS[] = {{false, 3, 0},  {false, 5, 0},  {false, 6, 0},  {false, 8, 0},
                                         {false, 11, 0}, {false, 14, 0}, {false, 18, 0}, {false, 21, 0},
                                         {true, 3, 0},   {true, 6, 0},   {true, 18, 0}};
std::tuple<Stand, double, ShortCorner> short_wall_corner(const ShortWallMet& c) {
  const auto& [st, r] = (c.second ? std::span<const StandAt>(SHORT_CORNER_DRAWS_SECOND)
                                  : std::span<const StandAt>(SHORT_CORNER_DRAWS))[c.draw];
  const auto corners = short_corners(st, r);
  EXPECT_LT(c.corner, corners.size());
  return std::tuple{st, r, corners.at(c.corner)};
}
// The centre, r off the side at height z, of the ball resting on U's upright line: the first such place met rolling
// along the side towards the crossing.
Vec3 resting_on_u(const Stand& st, double r, const ShortCorner& k, double z) {
  const double x = st.X + r, dx = x - k.U.x;
  const double dy = std::sqrt(std::max(r * r - dx * dx, 0.0));
  const double out = k.n.y > 0 ? 1.0 : -1.0;
  const double y = (k.U.y + dy - k.at.y) * out > (k.U.y - dy - k.at.y) * out ? k.U.y + dy : k.U.y - dy;
  return {x, y, z};
}

// Why the closed corners still go unjoined: the upright edge where the wall crosses the side gets no resting
// section. On 11 of the 16 (below) the ball r off the side, resting on U's upright edge alone, exists across the
// edge's middle, its side contact on the side: what is missing is U's edge over the whole upright edge, whose lower
// end (0.11 to 0.23 r of it) the tool at the chain's foot took before. With the walls joined the foot's piece (the
// ball resting round U's bottom corner, EndRest) takes that stretch and the foot's tool stops short of it: 7 of the
// 11 are made so, the other 4 wait on the top's piece (ShortWallCornersFootIsEndRestsCornerWithinARadiusOfTheSide).
// On 2 (the first seed's draws 0 and 2, their second corners) the side ends short of the reach too, both contacts off
// their faces: the ball rests on two edges, a section not built. The other 3 (the first seed's draw 0 first corner, the
// second seed's 19 and 23's first) are not reached: another edge of the chain is refused first.
TEST(EverydaySurvey, ShortWallCornersRestOnUWhereTheSideReaches) {
  using Met = ShortWallMet;
  const Met both_off[] = {{false, 0, 1}, {false, 2, 1}};
  const auto corner = short_wall_corner;
  for (const Met& c : SHORT_WALL_RESTS) {
    SCOPED_TRACE(fmt::format("{} seed, draw {}", c.second ? "second" : "first", c.draw));
    const auto [st, r, k] = corner(c);
    ASSERT_GE(k.side, r * k.cot) << "the side reaches the contact";
    // The centre r off the side into the air (x past X) and r from U's upright line, the first met rolling along
    // the side towards the crossing: it lies where U alone is nearest of the box (past U along the wall, off it
    // along n), and its side contact lies on the side.
    const Vec2 along = (k.U - k.at) * (1 / k.run);
    ASSERT_LT(std::abs(st.X + r - k.U.x), r);
    const Vec3 c3 = resting_on_u(st, r, k, 0.0);
    const Vec2 c2{c3.x, c3.y};
    EXPECT_GT((c2 - k.U).dot(along), 0.0);
    EXPECT_GT((c2 - k.U).dot(k.n), 0.0);
    const double on_side = (c2.y - k.at.y) * (k.n.y > 0 ? 1.0 : -1.0);
    EXPECT_GT(on_side, 0.0);
    EXPECT_LT(on_side, k.side);
  }
  for (const Met& c : both_off) {
    SCOPED_TRACE(fmt::format("first seed, draw {}", c.draw));
    const auto [st, r, k] = corner(c);
    EXPECT_LT(k.side, r * k.cot) << "the side too ends short of the reach";
  }
}

// Where the wall crosses the side, the lower stretch of that edge over which the tool at the chain's foot took U's
// lower end (0.11 to 0.23 r of it in these corners): there the ball rolling along the side towards the crossing still
// rests on U as given, down to the box's bottom. A brute-force roll at a twentieth of a radius above the bottom meets
// the box first a radius from U, at the place resting on U names, clear of both boxes. The foot's straight tool,
// whose section reaches back a radius into the corner behind its ball, runs on past the box's end face there, and
// what it holds past that face lies in these balls: first seed's draw 3 (below), where the body as that tool leaves
// it held the point, which the ball resting on U at its height reaches 0.59 r deep. That tool now ends where its
// contact on the bottom crosses the end face's edge (next test but one); the piece from U's lost end down to the foot's
// fillet is the foot's EndRest piece, joined where the top's piece is built too.
TEST(EverydaySurvey, ShortWallCornersBallsBelowUsLostEndStillRestOnU) {
  for (const ShortWallMet& c : SHORT_WALL_RESTS) {
    SCOPED_TRACE(fmt::format("{} seed, draw {}", c.second ? "second" : "first", c.draw));
    const auto [st, r, k] = short_wall_corner(c);
    const double z = st.z0 + 0.05 * r, out = k.n.y > 0 ? 1.0 : -1.0;
    const auto at = [&](double s) { return Vec3{st.X + r, k.at.y + out * s, z}; };
    const auto meets = [&](double s) { return std::min(st.plate_sdf(at(s)), st.tool_sdf(at(s))) < r * (1 - 1e-12); };
    // From the side's far end towards the crossing: the last free place before the first that meets the boxes.
    constexpr int STEPS = 20000;
    int j = STEPS;
    while (j > 0 && !meets(k.side * j / STEPS)) --j;
    ASSERT_GT(j, 0);
    ASSERT_LT(j, STEPS);
    double lo = k.side * j / STEPS, hi = k.side * (j + 1) / STEPS;
    for (int i = 0; i < 80; ++i) (meets(0.5 * (lo + hi)) ? lo : hi) = 0.5 * (lo + hi);
    const Vec3 rolled = at(hi), want = resting_on_u(st, r, k, z);
    EXPECT_LT(rolled.distance(want), 1e-9 * r);
    // Held by U alone: a radius from its upright line at the ball's height, clear of the plate.
    EXPECT_NEAR(want.distance({k.U.x, k.U.y, z}), r, 1e-12 * r);
    EXPECT_NEAR(st.tool_sdf(want), r, 1e-9 * r);
    EXPECT_GE(st.plate_sdf(want), r * (1 - 1e-12));
  }
  // The point past the end face under the foot's tool's back face, from its section: above the box's bottom and
  // under the line from the foot ball's contact on the bottom, a radius out from the side, to the section's corner
  // a radius back along the bisector of the side and the bottom.
  const auto& [st, r] = SHORT_CORNER_DRAWS[3];
  const ShortCorner k = short_corners(st, r).at(0);
  const Vec3 p{63.5, 21.6, 13.9};
  const Vec2 along = (k.U - k.at) * (1 / k.run);
  EXPECT_GT((Vec2{p.x, p.y} - k.U).dot(along), 0.0) << "past the end face";
  EXPECT_GT(p.z, st.z0);
  EXPECT_LT(p.z, st.z0 + (st.X + r - p.x) * std::tan(PI / 8));
  const Vec3 c = resting_on_u(st, r, k, p.z);
  EXPECT_LT(p.distance(c), 0.45 * r);
  EXPECT_EQ(RollingBall(st, r).inside(p), std::optional<bool>(false));
}

// The foot's straight tool at a short wall corner, filleted alone (the edge along the side at the box's bottom). Cut
// flush with the wall it ran on past the box's end face beyond U, filling there what the balls resting on U over
// U's lost lower stretch reach (their centres from the box's bottom to a quarter radius above it), on 10 of the 11:
// first seed's draw 3 held (63.5, 21.6, 13.9), 0.53 r deep in such a ball. It ends where its contact on the box's
// bottom crosses the end face's edge. In the first seed's draw 14 the contact is off the bottom before the edge's
// end: the ball rests on the end face's edge there, and the edge is refused.
TEST(EverydaySurvey, ShortWallCornersFootsToolKeepsOutOfTheBallsOnU) {
  for (const ShortWallMet& c : SHORT_WALL_RESTS) {
    SCOPED_TRACE(fmt::format("{} seed, draw {}", c.second ? "second" : "first", c.draw));
    const auto [st, r, k] = short_wall_corner(c);
    const auto joined = cadkernel::ops::boolean::union_(*prim::make_box({0, 0, 0}, {st.X, st.Y, st.T}), st.tool());
    ASSERT_TRUE(joined.has_value());
    const auto foot = edges_where(*joined, [&](Vec3 v, Vec3 m) {
      return std::abs(v.x - st.X) < 1e-7 && std::abs(m.x - st.X) < 1e-7 && std::abs(v.z - st.z0) < 1e-7 &&
             std::abs(m.z - st.z0) < 1e-7;
    });
    ASSERT_EQ(foot.size(), 1u);
    const auto body = blend::fillet(*joined, foot, r);
    if (!c.second && c.draw == 14) {
      ASSERT_FALSE(body.has_value());
      EXPECT_NE(body.error().message().find("blend size exceeds the adjacent face"), std::string::npos)
          << body.error().message();
      continue;
    }
    ASSERT_TRUE(body.has_value()) << body.error().display();
    if (const auto bad = invalid(*body)) ADD_FAILURE() << *bad;
    const auto index = cadkernel::query::SolidIndex::new_(*body);
    Rng rng(11);
    int inside = 0, drawn = 0;
    std::optional<Vec3> first;
    for (int h = 0; h < 12; ++h) {
      const Vec3 o = resting_on_u(st, r, k, st.z0 + 0.25 * r * h / 11);
      for (int i = 0; i < 300; ++i) {
        const Vec3 d{random_uniform(rng, -r, r), random_uniform(rng, -r, r), random_uniform(rng, -r, r)};
        if (d.length() >= r * (1 - 1e-9)) continue;
        ++drawn;
        if (index.classify(o + d) == Loc::In && inside++ == 0) first = o + d;
      }
    }
    EXPECT_EQ(inside, 0) << "of " << drawn << ", first at " << (first ? first->debug() : std::string());
    if (!c.second && c.draw == 3) {
      EXPECT_NE(index.classify({63.5, 21.6, 13.9}), Loc::In);
    }
  }
}

// The foot of a short wall corner, from the rolling ball. The edge along the side at the box's bottom (the foot) and
// the upright edge where the wall crosses the side, each filleted alone, hold nothing the rolling ball clears but
// leave out what it fills under the box's bottom in the corner: below the bottom by up to 0.64 r, within 0.62 r of
// the side, from about W's plane to 0.9 r beyond it, all along the run from the crossing to U. There the balls
// touching the side (their centres a radius off it) come down from resting on U round U's bottom corner P onto the
// bottom's edge along the end face V and then onto the bottom, never onto W's bottom edge: EndRest's corner within a
// radius of the side, the ball pivoting over W's bottom edge from the crossing, its path the brute-force one. Its
// piece is built on all 11 corners, and with it (the foot's tool stopping where the piece takes over, off U's lower
// end) the two edges are filleted as the ball fills them. Refused with the walls' pieces unjoined, the chain is now
// made again with them joined wherever they are all built (SHORT_CORNERS_JOINED).
// The corner's foot and upright edges of the joined solid.
std::pair<std::size_t, std::size_t> short_wall_foot_edges(const Solid& joined, const Stand& st, const ShortCorner& k) {
  const auto foot = edges_where(joined, [&](Vec3 v, Vec3 m) {
    return std::abs(v.x - st.X) < 1e-7 && std::abs(m.x - st.X) < 1e-7 && std::abs(v.z - st.z0) < 1e-7 &&
           std::abs(m.z - st.z0) < 1e-7;
  });
  const auto upright = edges_where(joined, [&](Vec3 v, Vec3 m) {
    return std::abs(v.x - st.X) < 1e-7 && std::abs(m.x - st.X) < 1e-7 && std::abs(m.y - k.at.y) < 1e-7 &&
           m.z > st.z0 + 1e-7 && m.z < st.T - 1e-7;
  });
  EXPECT_EQ(foot.size(), 1u);
  EXPECT_EQ(upright.size(), 1u);
  if (foot.size() != 1 || upright.size() != 1) return {0, 0};
  return {foot[0], upright[0]};
}
TEST(EverydaySurvey, ShortWallCornersFootIsEndRestsCornerWithinARadiusOfTheSide) {
  for (const ShortWallMet& c : SHORT_WALL_RESTS) {
    SCOPED_TRACE(fmt::format("{} seed, draw {}", c.second ? "second" : "first", c.draw));
    const auto [st, r, k] = short_wall_corner(c);
    const Vec2 along = (k.U - k.at) * (1 / k.run);
    // The balls touching the side round P: on each ray in the plane a radius off the side from P's foot there, the
    // centre where the ball first clears the box, and the box's point nearest it.
    const Vec2 ex{std::cos(st.angle), std::sin(st.angle)}, ey{-std::sin(st.angle), std::cos(st.angle)};
    const Vec3 mid{st.c.x, st.c.y, (st.z0 + st.top) / 2};
    const auto nearest = [&](Vec3 p) {
      const Vec3 q = p - mid;
      const double a = std::clamp(q.x * ex.x + q.y * ex.y, -st.w / 2, st.w / 2);
      const double b = std::clamp(q.x * ey.x + q.y * ey.y, -st.d / 2, st.d / 2);
      const double z = std::clamp(q.z, -(st.top - st.z0) / 2, (st.top - st.z0) / 2);
      return Vec3{mid.x + ex.x * a + ey.x * b, mid.y + ex.y * a + ey.y * b, mid.z + z};
    };
    const Vec3 P{k.U.x, k.U.y, st.z0}, hub{st.X + r, k.U.y, st.z0};
    const Vec3 rest = resting_on_u(st, r, k, st.z0);
    const double out = rest.y > hub.y ? 1.0 : -1.0;
    const auto clear_at = [&](double phi) {
      const Vec3 dir{0, out * std::cos(phi), -std::sin(phi)};
      double lo = 0, hi = 4 * r;
      EXPECT_GT(st.tool_sdf(hub + dir * hi), r);
      for (int it = 0; it < 80; ++it) (st.tool_sdf(hub + dir * (0.5 * (lo + hi))) < r ? lo : hi) = 0.5 * (lo + hi);
      return hub + dir * hi;
    };
    EXPECT_LT(clear_at(0.0).distance(rest), 1e-9 * r);
    // U, P, V's bottom edge, W's bottom edge, the bottom.
    enum Feature { ON_U, ON_P, ON_V_EDGE, ON_W_EDGE, ON_BOTTOM };
    std::vector<Feature> seen;
    constexpr int RAYS = 800;
    for (int j = 0; j <= RAYS && (seen.empty() || seen.back() != ON_BOTTOM); ++j) {
      const double phi = (PI - 0.1) * j / RAYS - 0.05;
      const Vec3 centre = clear_at(phi), n = nearest(centre);
      const double eps = 1e-9 * r;
      const bool bottom = std::abs(n.z - st.z0) < eps;
      const Vec2 u{n.x - k.U.x, n.y - k.U.y};
      const bool on_w = std::abs(u.dot(k.n)) < eps, on_v = std::abs(u.dot(along)) < eps;
      const Feature f = !bottom ? ON_U
                        : on_w && on_v ? ON_P
                        : on_v         ? ON_V_EDGE
                        : on_w         ? ON_W_EDGE
                                       : ON_BOTTOM;
      if (!bottom) {
        EXPECT_LT(u.length(), eps) << "off U at " << phi;
        if (phi > 0) ADD_FAILURE() << "resting on U below the bottom at " << phi;
      }
      if (seen.empty() || seen.back() != f) seen.push_back(f);
      EXPECT_NEAR(st.plate_sdf(centre), r, 1e-12 * r);
    }
    EXPECT_EQ(seen, (std::vector<Feature>{ON_U, ON_P, ON_V_EDGE, ON_BOTTOM}));

    // EndRest of the ball pivoting over W's bottom edge from the crossing, the bottom second: resting on U, round P,
    // then pivoting over V's bottom edge, its centres a radius from both boxes all the way.
    const auto ball = blend::OverEdge::new_({st.X, k.at.y, st.z0}, {1, 0, 0}, {k.n.x, k.n.y, 0}, {0, 0, -1}, r);
    ASSERT_TRUE(ball.has_value());
    const auto foot = blend::EndRest::new_(*ball, false, P, {0, 0, 1});
    ASSERT_TRUE(foot.has_value());
    EXPECT_GT(std::abs(foot->pivot.along.dot({k.n.x, k.n.y, 0})), 1 - 1e-12) << "pivots over V's bottom edge";
    EXPECT_LT(foot->rest_centre(0.0).distance(rest), 1e-9 * r);
    double worst = 0;
    for (int i = 0; i <= 100; ++i) {
      const Vec3 q = foot->centre(-0.5 + 2.5 * i / 100.0);
      worst = std::max({worst, std::abs(st.plate_sdf(q) - r), std::abs(st.tool_sdf(q) - r)});
    }
    EXPECT_LT(worst, 1e-12 * r);
    const auto piece = blend::end_rest_piece(*foot, 1e-6 * r);
    EXPECT_TRUE(piece.has_value()) << piece.error().display();
  }
  // The two edges alone and with the foot's piece, against the rolling ball by the corner.
  const ShortWallMet corners[] = {{false, 3, 0}, {false, 21, 0}, {true, 3, 0}};
  for (const ShortWallMet& c : corners) {
    SCOPED_TRACE(fmt::format("{} seed, draw {}", c.second ? "second" : "first", c.draw));
    const auto [st, r, k] = short_wall_corner(c);
    const auto joined = cadkernel::ops::boolean::union_(*prim::make_box({0, 0, 0}, {st.X, st.Y, st.T}), st.tool());
    ASSERT_TRUE(joined.has_value());
    const auto [foot, upright] = short_wall_foot_edges(*joined, st, k);
    ASSERT_NE(foot, upright);
    // With no top a foot's piece is not taken: refused.
    const auto both = blend::fillet(*joined, std::vector<std::size_t>{foot, upright}, r);
    ASSERT_FALSE(both.has_value());
    EXPECT_NE(both.error().message().find(UNRESTED), std::string::npos) << both.error().display();
    const auto foot_body = blend::fillet(*joined, std::vector<std::size_t>{foot}, r);
    const auto up_body = blend::fillet(*joined, std::vector<std::size_t>{upright}, r);
    const auto with_piece = blend::fillet_resting_feet(*joined, std::vector<std::size_t>{foot, upright}, r);
    ASSERT_TRUE(foot_body.has_value()) << foot_body.error().display();
    ASSERT_TRUE(up_body.has_value()) << up_body.error().display();
    ASSERT_TRUE(with_piece.has_value()) << with_piece.error().display();
    for (const Solid* b : {&*foot_body, &*up_body, &*with_piece})
      if (const auto bad = invalid(*b)) ADD_FAILURE() << *bad;
    const auto foot_index = cadkernel::query::SolidIndex::new_(*foot_body);
    const auto up_index = cadkernel::query::SolidIndex::new_(*up_body);
    const auto piece_index = cadkernel::query::SolidIndex::new_(*with_piece);
    const RollingBall ball(st, r);
    const Vec2 along = (k.U - k.at) * (1 / k.run);
    Rng rng(5);
    int over = 0, missed = 0, agree = 0, pieced = 0, filled = 0;
    double deepest = 0, widest = 0, beyond = -INFINITY, behind = INFINITY, first = INFINITY, last = -INFINITY;
    for (int i = 0; i < 3000; ++i) {
      const Vec3 p{random_uniform(rng, st.X, st.X + r), random_uniform(rng, k.at.y - 1.5 * r, k.at.y + 1.5 * r),
                   random_uniform(rng, st.z0 - r, st.z0 + 0.5 * r)};
      const auto want = ball.inside(p);
      if (!want) continue;
      filled += *want && std::min(st.plate_sdf(p), st.tool_sdf(p)) > 0;
      const Loc in_piece = piece_index.classify(p);
      if (in_piece != Loc::On && (in_piece == Loc::In) != *want) ++pieced;
      const bool got = foot_index.classify(p) != Loc::Out || up_index.classify(p) != Loc::Out;
      if (got == *want) {
        ++agree;
        continue;
      }
      if (got) {
        ++over;
        continue;
      }
      ++missed;
      const Vec2 q = Vec2{p.x, p.y} - k.at;
      deepest = std::max(deepest, (st.z0 - p.z) / r);
      widest = std::max(widest, (p.x - st.X) / r);
      beyond = std::max(beyond, q.dot(k.n) / r);
      behind = std::min(behind, q.dot(k.n) / r);
      first = std::min(first, q.dot(along) / k.run);
      last = std::max(last, q.dot(along) / k.run);
      EXPECT_LT(p.z, st.z0) << p.debug();
    }
    EXPECT_EQ(pieced, 0) << "with the foot's piece, of " << agree + over + missed;
    EXPECT_GT(filled, 100);
    EXPECT_EQ(over, 0) << "of " << agree + over + missed;
    EXPECT_GT(missed, 20) << "of " << agree + over + missed;
    EXPECT_LT(deepest, 0.64);
    EXPECT_LT(widest, 0.62);
    EXPECT_LT(beyond, 0.9);
    EXPECT_GT(behind, -0.3);
    EXPECT_LT(behind, 0.1);
    EXPECT_LT(first, 0.1);
    EXPECT_GT(last, 0.8);
  }
}

// At the radius named the chain is filleted as the ball fills it.
void corner_draws_rolled_at_the_radius_named(std::span<const StandAt> draws, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < std::min(to, draws.size()); ++i) {
    const auto& [st, r] = draws[i];
    SCOPED_TRACE(st.text() + fmt::format(" r{}", g(r)));
    double fits = INFINITY;
    for (const ShortCorner& k : short_corners(st, r)) fits = std::min(fits, k.run / k.cot);
    const double named = std::floor(fits * 1000) / 1000;
    const auto under = stand_filleted(st, named);
    ASSERT_TRUE(under.has_value()) << under.error().display();
    expect_rolled(st, named, *under);
  }
}
TEST(EverydaySurvey, BallPastAShortWallInTheSideCornerRolledAtTheRadiusNamedA) {
  corner_draws_rolled_at_the_radius_named(SHORT_CORNER_DRAWS, 0, 2);
}
TEST(EverydaySurvey, BallPastAShortWallInTheSideCornerRolledAtTheRadiusNamedB) {
  corner_draws_rolled_at_the_radius_named(SHORT_CORNER_DRAWS, 2, 4);
}
TEST(EverydaySurvey, BallPastAShortWallInTheSideCornerRolledAtTheRadiusNamedC) {
  corner_draws_rolled_at_the_radius_named(SHORT_CORNER_DRAWS, 4, 6);
}
TEST(EverydaySurvey, BallPastAShortWallInTheSideCornerRolledAtTheRadiusNamedD) {
  corner_draws_rolled_at_the_radius_named(SHORT_CORNER_DRAWS, 6, 8);
}
TEST(EverydaySurvey, BallPastAShortWallInTheSideCornerRolledAtTheRadiusNamedE) {
  corner_draws_rolled_at_the_radius_named(SHORT_CORNER_DRAWS, 8, 10);
}
TEST(EverydaySurvey, BallPastAShortWallInTheSideCornerRolledAtTheRadiusNamedF) {
  corner_draws_rolled_at_the_radius_named(SHORT_CORNER_DRAWS, 10, 12);
}
TEST(EverydaySurvey, BallPastAShortWallInTheSideCornerRolledAtTheRadiusNamedG) {
  corner_draws_rolled_at_the_radius_named(SHORT_CORNER_DRAWS, 12, 14);
}
TEST(EverydaySurvey, BallPastAShortWallInTheSideCornerRolledAtTheRadiusNamedH) {
  corner_draws_rolled_at_the_radius_named(SHORT_CORNER_DRAWS, 14, 16);
}
TEST(EverydaySurvey, BallPastAShortWallInTheSideCornerRolledAtTheRadiusNamedI) {
  corner_draws_rolled_at_the_radius_named(SHORT_CORNER_DRAWS, 16, 18);
}
TEST(EverydaySurvey, BallPastAShortWallInTheSideCornerRolledAtTheRadiusNamedJ) {
  corner_draws_rolled_at_the_radius_named(SHORT_CORNER_DRAWS, 18, 20);
}
TEST(EverydaySurvey, BallPastAShortWallInTheSideCornerRolledAtTheRadiusNamedK) {
  corner_draws_rolled_at_the_radius_named(SHORT_CORNER_DRAWS, 20, 99);
}
TEST(EverydaySurvey, BallPastAShortWallInTheSideCornerRolledAtTheRadiusNamedSecondSeedA) {
  corner_draws_rolled_at_the_radius_named(SHORT_CORNER_DRAWS_SECOND, 0, 2);
}
TEST(EverydaySurvey, BallPastAShortWallInTheSideCornerRolledAtTheRadiusNamedSecondSeedB) {
  corner_draws_rolled_at_the_radius_named(SHORT_CORNER_DRAWS_SECOND, 2, 4);
}
TEST(EverydaySurvey, BallPastAShortWallInTheSideCornerRolledAtTheRadiusNamedSecondSeedC) {
  corner_draws_rolled_at_the_radius_named(SHORT_CORNER_DRAWS_SECOND, 4, 6);
}
TEST(EverydaySurvey, BallPastAShortWallInTheSideCornerRolledAtTheRadiusNamedSecondSeedD) {
  corner_draws_rolled_at_the_radius_named(SHORT_CORNER_DRAWS_SECOND, 6, 8);
}
TEST(EverydaySurvey, BallPastAShortWallInTheSideCornerRolledAtTheRadiusNamedSecondSeedE) {
  corner_draws_rolled_at_the_radius_named(SHORT_CORNER_DRAWS_SECOND, 8, 10);
}
TEST(EverydaySurvey, BallPastAShortWallInTheSideCornerRolledAtTheRadiusNamedSecondSeedF) {
  corner_draws_rolled_at_the_radius_named(SHORT_CORNER_DRAWS_SECOND, 10, 12);
}
TEST(EverydaySurvey, BallPastAShortWallInTheSideCornerRolledAtTheRadiusNamedSecondSeedG) {
  corner_draws_rolled_at_the_radius_named(SHORT_CORNER_DRAWS_SECOND, 12, 14);
}
TEST(EverydaySurvey, BallPastAShortWallInTheSideCornerRolledAtTheRadiusNamedSecondSeedH) {
  corner_draws_rolled_at_the_radius_named(SHORT_CORNER_DRAWS_SECOND, 14, 16);
}
TEST(EverydaySurvey, BallPastAShortWallInTheSideCornerRolledAtTheRadiusNamedSecondSeedI) {
  corner_draws_rolled_at_the_radius_named(SHORT_CORNER_DRAWS_SECOND, 16, 18);
}
TEST(EverydaySurvey, BallPastAShortWallInTheSideCornerRolledAtTheRadiusNamedSecondSeedJ) {
  corner_draws_rolled_at_the_radius_named(SHORT_CORNER_DRAWS_SECOND, 18, 20);
}
TEST(EverydaySurvey, BallPastAShortWallInTheSideCornerRolledAtTheRadiusNamedSecondSeedK) {
  corner_draws_rolled_at_the_radius_named(SHORT_CORNER_DRAWS_SECOND, 20, 22);
}
TEST(EverydaySurvey, BallPastAShortWallInTheSideCornerRolledAtTheRadiusNamedSecondSeedL) {
  corner_draws_rolled_at_the_radius_named(SHORT_CORNER_DRAWS_SECOND, 22, 99);
}

// Where the tool's foot stands less than r above the plate's bottom, the ball along the foot on the side cannot reach
// down the side and rests on the plate's bottom edge. At the end of the foot where the tool's wall leans back over the
// side, the ball pivoting on the tool's bottom edge folds into the round down that wall, and at the turn's other end
// it still rests on the plate's edge: the pipe is fitted in its resting part and the rest, and creased with the round.
// Three of the family's seeded draws so (before, refused as a ball resting where the chain runs on over an edge):
// the chain is built valid, and about each vertex where a wall crosses the side, at the top and at the foot, it holds
// just what no clear ball reaches, point by point.
const StandAt FOOT_DRAWS[] = {
    {{34.644358979087812, 78.660977010176424, 10.64448720299908, 23.062510141711833, 11.366967205731974,
      2.3460671797708104, 37.337077198755935, 0.32201689635522218, {37.553377939636334, 30.224206546451398}},
     2.6629563880575358},
    {{31.004274735673867, 46.584102076312547, 12.805534238031976, 17.697544301758086, 13.279809299538387,
      1.5689405594140076, 36.3773860093522, 1.157518829307262, {31.516526688336398, 24.868973519630433}},
     1.7385705260172537},
    {{42.603845324049118, 57.139383054327041, 15.230792877326053, 8.1194517445345635, 15.345519473240646,
      1.4197460962040065, 23.097805264310672, 1.1820188769268347, {43.062831017937683, 30.330129489109474}},
     1.589362999761293},
};

void foot_pivot_rolled(const StandAt& draw) {
  const auto& [st, r] = draw;
  SCOPED_TRACE(st.text() + fmt::format(" r{}", g(r)));
  ASSERT_LT(st.z0, r);
  const auto body = stand_filleted(st, r);
  ASSERT_TRUE(body.has_value()) << body.error().display();
  if (const auto bad = invalid(*body)) ADD_FAILURE() << *bad;
  const RollingBall ball(st, r);
  Rng rng(0xF007);
  const Vec2 ex{std::cos(st.angle), std::sin(st.angle)}, ey{-std::sin(st.angle), std::cos(st.angle)};
  int walls = 0, leaning = 0;
  for (const auto& [n, along, half, reach] : {std::tuple{ex, ey, st.w / 2, st.d / 2}, std::tuple{ey, ex, st.d / 2, st.w / 2}})
    for (const double s : {-1.0, 1.0}) {
      const Vec2 mid = st.c + n * (s * half), p = mid - along * reach, q = mid + along * reach;
      if (!((p.x - st.X) * (q.x - st.X) < 0)) continue;
      ++walls;
      leaning += s * n.x < 0;
      const double y = (p + (q - p) * ((st.X - p.x) / (q.x - p.x))).y;
      for (const double z : {st.T, st.z0}) {
        const Vec3 v{st.X, y, z};
        const Disagreement miss = monte_carlo(*body, ball, v - Vec3{2, 2, 2} * r, v + Vec3{2, 2, 2} * r, 4000, rng);
        EXPECT_EQ(miss.count, 0) << "about " << v.debug() << ", first at " << miss.first.debug()
                                 << (miss.body_inside ? " inside" : " outside");
      }
    }
  EXPECT_EQ(walls, 2);
  EXPECT_EQ(leaning, 1);
}

TEST(EverydaySurvey, FoldingPivotOverTheFootRestingOnThePlatesBottomEdgeA) { foot_pivot_rolled(FOOT_DRAWS[0]); }
TEST(EverydaySurvey, FoldingPivotOverTheFootRestingOnThePlatesBottomEdgeB) { foot_pivot_rolled(FOOT_DRAWS[1]); }
TEST(EverydaySurvey, FoldingPivotOverTheFootRestingOnThePlatesBottomEdgeC) { foot_pivot_rolled(FOOT_DRAWS[2]); }

// As those, the ball along the foot resting on the plate's edge on into the dip where the pipe creases with the round
// down the wall. Where it leaves the plate's edge its path bends sharply and the pipe there folds into the balls
// beyond the bend, some 4e-4 deep (once built anyway, and passed the checks here, whose slack is a thousandth of a
// radius): refused as a ball resting where the chain runs on over an edge, and at the radius named filleted as the
// ball fills it, its faces on clear balls. Two of the family's seeded draws so.
const StandAt FOOT_DIP_DRAWS[] = {
    {{30.898630657106619, 50.334991841050403, 15.037568291905286, 21.737954849017196, 15.887539937140396,
      2.398909503011728, 25.964486932514752, 0.59902971860997511, {32.577452976821853, 25.253918296632815}},
     3.2762653693007819},
    {{44.064493716622451, 60.996908115952721, 12.147565285288302, 14.488427704326718, 11.079494299869916,
      1.640124532830916, 26.589912737848159, 0.53393933447293906, {44.216243984050919, 27.792356891570197}},
     2.2080218967389946},
};

// Points of the body's curved faces about the foot's vertices where a wall crosses the side, found as the nearest
// boundary points to points drawn in what the fillet fills there: each lies on the sphere of a ball clear of the
// boxes that touches them (its centre a radius out along the outward normal, a radius from the boxes), and inside no
// other clear ball (of centres a hair less than a radius from it, in every one of a spread of directions, none
// stands a radius clear).
void expect_faces_on_clear_balls(const StandAt& draw) {
  const auto& [st, r] = draw;
  SCOPED_TRACE(st.text() + fmt::format(" r{}", g(r)));
  const auto body = stand_filleted(st, r);
  ASSERT_TRUE(body.has_value()) << body.error().display();
  const auto index = cadkernel::query::SolidIndex::new_(*body);
  const auto boxes = [&](Vec3 p) { return std::min(st.plate_sdf(p), st.tool_sdf(p)); };
  std::vector<Vec3> spread;
  for (int i = 0; i < 3000; ++i) {
    const double z = 1 - (2.0 * i + 1) / 3000, rho = std::sqrt(1 - z * z), phi = i * PI * (3 - std::sqrt(5.0));
    spread.push_back({rho * std::cos(phi), rho * std::sin(phi), z});
  }
  Rng rng(0xFACE);
  int vertices = 0, sampled = 0, off = 0, inside = 0;
  for (const Upright& u : uprights(st))
    for (const Upright& w : uprights(st)) {
      // The walls crossing the side: between neighbouring upright edges either side of it.
      const double apart = (u.at - w.at).length();
      if (!(u.at.x < st.X && w.at.x > st.X) || (std::abs(apart - st.w) > 1e-9 && std::abs(apart - st.d) > 1e-9)) continue;
      ++vertices;
      const Vec2 x = u.at + (w.at - u.at) * ((st.X - u.at.x) / (w.at.x - u.at.x));
      const Vec3 v{st.X, x.y, st.z0};
      for (int i = 0; i < 8000; ++i) {
        const Vec3 p = v + Vec3{random_uniform(rng, -1.5, 1.5), random_uniform(rng, -1.5, 1.5), random_uniform(rng, -1.5, 1.5)} * r;
        if (!(boxes(p) > 1e-3 * r) || index.classify(p) != Loc::In) continue;
        const auto near = index.closest_point(p);
        const auto& face = body->faces[near.face];
        if (face.surface.as<cadkernel::geom::surface::Surface::Plane>()) continue;
        const Vec3 q = near.point, n = face.normal_at(q), c = q + n * r;
        ++sampled;
        if (std::abs(boxes(c) - r) > 1e-5 && off++ < 3) ADD_FAILURE() << "at " << q.debug() << ": its ball stands " << boxes(c) - r << " off the boxes";
        for (const Vec3 d : spread)
          if (boxes(q + d * (r * (1 - 1e-3))) > r) {
            if (inside++ < 3) ADD_FAILURE() << "at " << q.debug() << ": inside the clear ball about " << (q + d * r).debug();
            break;
          }
      }
    }
  EXPECT_EQ(vertices, 2);
  EXPECT_GT(sampled, 200);
}

TEST(EverydaySurvey, FoldingPivotOverTheFootRestingIntoTheDipA) {
  resting_fold_refused_at_the_radius_named(FOOT_DIP_DRAWS[0].st, FOOT_DIP_DRAWS[0].r);
}
TEST(EverydaySurvey, FoldingPivotOverTheFootRestingIntoTheDipB) {
  resting_fold_refused_at_the_radius_named(FOOT_DIP_DRAWS[1].st, FOOT_DIP_DRAWS[1].r);
}
TEST(EverydaySurvey, FoldingPivotOverTheFootRestingIntoTheDipFacesOnClearBallsA) {
  expect_faces_on_clear_balls({FOOT_DIP_DRAWS[0].st, 2.398});
}
TEST(EverydaySurvey, FoldingPivotOverTheFootRestingIntoTheDipFacesOnClearBallsB) {
  expect_faces_on_clear_balls({FOOT_DIP_DRAWS[1].st, 1.64});
}

// A wall of the tool crossing the plate's side edge within 15° of square to it, and the crossing point.
std::optional<Vec2> near_square_crossing(const Stand& st) {
  const Vec2 ex{std::cos(st.angle), std::sin(st.angle)}, ey{-std::sin(st.angle), std::cos(st.angle)};
  for (const auto& [n, along, half, reach] : {std::tuple{ex, ey, st.w / 2, st.d / 2}, std::tuple{ey, ex, st.d / 2, st.w / 2}})
    for (const double s : {-1.0, 1.0}) {
      const Vec2 mid = st.c + n * (s * half), p = mid - along * reach, q = mid + along * reach;
      if (!((p.x - st.X) * (q.x - st.X) < 0) || !(std::abs(n.x) <= std::sin(degrees(15)))) continue;
      const double t = (st.X - p.x) / (q.x - p.x);
      return p + (q - p) * t;
    }
  return std::nullopt;
}

// The wall crossing the side 14° off square, r 2.5036 (valid below 2.4): at the top of the upright round where it
// meets the piece pivoting over the side edge, that piece's sheet has its parameters crowding into a corner (its
// side there barely moves at first), and the mesh of its face went round its boundary's second point as if it were
// the corner itself, leaving a hole of one triangle. The body as the fillet builds it, stored (the fillet takes
// seconds): its mesh closes, and round the crossing it holds what the ball fills.
const Stand NEAR_SQUARE_STAND{30.838219605111583, 45.70129610642077, 23.077079406262634, 24.034150919919661,
                              19.185174102770041, 13.59151204641501, 47.541707529395666, 0.24484664338310921,
                              {32.004029596900942, 24.011519061848901}};
constexpr double NEAR_SQUARE_R = 2.5035875339004803;

TEST(EverydaySurvey, NearSquareCrossingOfTheSideMeshesClosedAndFillsTheRollingBall) {
  const auto stored = cadkernel::support::testdata_body("ops/side-crossing-fillet-body.txt");
  ASSERT_TRUE(stored.has_value());
  if (const auto bad = invalid(*stored)) FAIL() << *bad;
  const auto at = near_square_crossing(NEAR_SQUARE_STAND);
  ASSERT_TRUE(at.has_value());
  const double r = NEAR_SQUARE_R, T = NEAR_SQUARE_STAND.T;
  Rng rng(23);
  const Disagreement miss = monte_carlo(*stored, RollingBall(NEAR_SQUARE_STAND, r), {at->x - 2 * r, at->y - 2 * r, T - 2 * r},
                                        {at->x + 2 * r, at->y + 2 * r, T + 2 * r}, 3000, rng);
  EXPECT_EQ(miss.count, 0) << "first at " << miss.first.debug() << (miss.body_inside ? " inside" : " outside");
}

// Seeded draws of the side-edge family with a wall crossing the side within 15° of square and its run on the top
// longer than the radius, the radius drawn over the family's upper range: the chain is filleted as the ball fills
// it round the crossing and round the upright edges, or refused with one of the chain's sentences. The draws taken
// from the `skip`th on, `take` of them.
void near_square_crossings_rolled(int skip, int take) {
  Rng rng(0x5EED0047 + 29);
  int seen = 0, done = 0;
  for (int i = 0; i < 20000 && done < take; ++i) {
    auto [st, r] = draw_side_stand(rng);
    const double most = std::min({st.w / 3, st.d / 3, (st.T - st.z0) / 2, 4.0});
    r = random_uniform(rng, std::min(2.0, most), most);
    const auto at = near_square_crossing(st);
    if (!at || short_run_fits(st, r) || seen++ < skip) continue;
    ++done;
    SCOPED_TRACE(st.text() + fmt::format(" r{}", g(r)));
    const auto body = stand_filleted(st, r);
    if (!body) {
      const std::string message = body.error().message();
      EXPECT_TRUE(message.find(ROLLS_OVER) != std::string::npos || message.find(FOLDS) != std::string::npos ||
                  message.find("blend size exceeds the adjacent face") != std::string::npos)
          << message;
      continue;
    }
    if (const auto bad = invalid(*body)) ADD_FAILURE() << *bad;
    Rng points(31 + static_cast<std::uint64_t>(i));
    const Disagreement miss = monte_carlo(*body, RollingBall(st, r), {at->x - 2 * r, at->y - 2 * r, st.T - 2 * r},
                                          {at->x + 2 * r, at->y + 2 * r, st.T + 2 * r}, 1200, points);
    EXPECT_EQ(miss.count, 0) << "first at " << miss.first.debug() << (miss.body_inside ? " inside" : " outside");
    expect_rolled_round_uprights(st, r, *body, 600);
  }
  EXPECT_EQ(done, take);
}

// The second draw (built at r 3.73) is left out: its fillet alone takes about a minute under the sanitizers.
TEST(EverydaySurvey, NearSquareCrossingOfTheSideRolledInSeededDrawsA) { near_square_crossings_rolled(0, 1); }
TEST(EverydaySurvey, NearSquareCrossingOfTheSideRolledInSeededDrawsB) { near_square_crossings_rolled(2, 1); }

// A draw (default seed) whose tube round the leaning edge creases with the round of the wall leaning back 13.2°.
// Near the end section the two meet almost tangentially, and one ray out of a point the piece's check tries there
// crossed the tube's patch a thousandth of the radius off beside a corner whose sides leave it tangent, where the
// crossing was located out of the face and went uncounted, so the piece was refused as reaching into a ball. Its
// corner now builds: at the drawn radius the body is refused only at the other corner, whose ball rolls over the
// top's edge; at smaller radii it is built and agrees with the rolling ball.
TEST(EverydaySurvey, LeaningFoldPieceBuiltInASeededDraw) {
  const Stand st{57.794640891966949, 60.306648566648107, 12.653377331692255, 23.220593585261803, 8.3114888364595796,
                 1.4789251392078615, 31.323570747034992, 1.3400047288180847, {57.118058210138628, 31.077815632039638}};
  const auto drawn = stand_filleted(st, 2.3981464628176301);
  ASSERT_FALSE(drawn.has_value());
  EXPECT_EQ(drawn.error().message().find("would fold over itself"), std::string::npos) << drawn.error().display();
  EXPECT_NE(drawn.error().message().find(ROLLS_OVER), std::string::npos) << drawn.error().display();
  for (const double r : {0.5, 0.4}) {
    SCOPED_TRACE(fmt::format("r{}", g(r)));
    const auto body = stand_filleted(st, r);
    ASSERT_TRUE(body.has_value()) << body.error().display();
    expect_rolled(st, r, *body);
  }
}

// The side-edge family's draw with a wall resting down the side, as fillet_resting_feet leaves it: the foot's piece
// joined where it is built and the top left as the straight tools leave it. Each resting wall's foot as the test
// finds it (described, creased, its piece built within the plate's side, raised past the crease where creased), and
// the body or the refusal.
struct FootJoin {
  std::string causes;
  bool built = true;
  cadkernel::Result<Solid> body = std::unexpected(cadkernel::Error::failed("not made"));
};
FootJoin foot_join(const Stand& st, double r) {
  FootJoin out;
  for (const RestingWall& w : resting_walls(st, r)) {
    const auto rest = foot_rest(st, r, w);
    const bool creased = rest && blend::crease(*rest, 9);
    const auto piece = rest && !creased ? blend::end_rest_piece(*rest, plate_bottom(st), cadkernel::tol::LINEAR)
                                        : std::unexpected(cadkernel::Error::failed("not built"));
    const auto raised = creased ? blend::raised_end_rest_piece(*rest, plate_bottom(st), cadkernel::tol::LINEAR)
                                : std::unexpected(cadkernel::Error::failed("not creased"));
    // Where the upright edge stands so near the side that the ball meets the other wall first: the gap foot.
    const auto gap = rest ? std::nullopt : gap_rest(st, r, w);
    const auto gapped = gap ? blend::gap_foot_piece(*gap, plate_bottom(st), cadkernel::tol::LINEAR)
                            : std::unexpected(cadkernel::Error::failed("no gap"));
    const char* cause = !rest && gapped                                            ? "gap built"
                        : !rest && gap                                             ? "gap reaches below the plate"
                        : !rest                                                    ? "not described"
                        : raised                                                   ? "raised"
                        : creased                                                  ? "creased, not raised"
                        : piece                                                    ? "built"
                        : piece.error().message().find(RISES) != std::string::npos ? "rises above the corner"
                                                                                   : "reaches below the plate";
    out.built = out.built && (std::string_view(cause) == "built" || std::string_view(cause) == "raised" ||
                              std::string_view(cause) == "gap built");
    out.causes += std::string(out.causes.empty() ? "" : ", ") + cause;
  }
  const auto joined = cadkernel::ops::boolean::union_(*prim::make_box({0, 0, 0}, {st.X, st.Y, st.T}), st.tool());
  if (joined) out.body = blend::fillet_resting_feet(*joined, meeting_edges(*joined, st), r);
  return out;
}

// Two radii under the top, below the planes where the top's piece takes over (a radius and a half under it), over the
// tool's foot: how many of n points the body and the rolling ball disagree at. (Between the two, with the tops left
// as the straight tools leave them, the body leaves out a little of what the balls fill, beside plain feet and raised
// ones alike: some 2 to 35 of 3200 points on the first 60 draws with walls resting down the side.)
int below_the_tops(const Stand& st, double r, const Solid& body, int n, std::uint64_t seed) {
  Rng points(seed);
  const double reach = std::hypot(st.w, st.d) / 2 + 2 * r;
  return monte_carlo(body, RollingBall(st, r), {st.c.x - reach, st.c.y - reach, st.z0 - 2 * r},
                     {st.c.x + reach, st.c.y + reach, st.T - 2 * r}, n, points)
      .count;
}

// Seeded draws whose resting walls' feet all have their pieces built: with the feet joined and the tops left as
// the straight tools leave them, the body is valid and agrees with the rolling ball everywhere two radii under the
// tops, where the whole fillet keeps the resting refusal (the top's piece is not built) or, where the tops' pieces
// are built too, is made valid (draw 9, whose whole fillet is checked against the rolling ball in
// TopsBandSewnWithTheContactsSliverGivenUpJoinsTheBody).
TEST(EverydaySurvey, RestingWallsFeetJoinedAgreeWithTheRollingBallBelowTheTops) {
  Rng rng(0x5EED0047 + 13);
  int checked = 0;
  for (int i = 0; i < 40 && checked < 3; ++i) {
    const auto [st, r] = draw_side_stand(rng);
    random_uniform(rng, 0, 1);
    if (resting_walls(st, r).empty()) continue;
    const FootJoin made = foot_join(st, r);
    if (!made.built || !made.body) continue;
    ++checked;
    EXPECT_EQ(invalid(*made.body), std::nullopt) << st.text() << " r " << r;
    EXPECT_EQ(below_the_tops(st, r, *made.body, 800, static_cast<std::uint64_t>(i)), 0) << st.text() << " r " << r;
    const auto whole = stand_filleted(st, r);
    if (whole) {
      EXPECT_EQ(invalid(*whole), std::nullopt) << st.text() << " r " << r;
      continue;
    }
    EXPECT_NE(whole.error().message().find("such a ball is not supported"), std::string::npos) << whole.error().message();
  }
  EXPECT_EQ(checked, 3);
}

// The ball over the plate's top edge at a resting wall's top where it comes onto the box's upright edge part way
// through its turn (down the side) and rests on it from there.
std::optional<blend::OverEdge> top_resting_part(const Stand& st, double r, const RestingWall& w) {
  const auto ball = blend::OverEdge::new_({st.X, w.y, st.T}, w.normal, {0, 0, 1}, {1, 0, 0}, r);
  if (!ball) return std::nullopt;
  const auto rest = blend::OverEdge::resting_on(*ball, {w.end.x, w.end.y, st.T}, {0, 0, 1});
  if (!rest || !rest->rest->second) return std::nullopt;
  return rest;
}

// Seeded draws with a resting wall whose foot does not crease and whose top rests on the box's upright edge over part
// of the turn: there the pivot's own pipe is not what bounds the body. Its contact on the plate's top edge runs out
// and back along the edge over the turn, so that over_edge_piece refuses it, and halfway through the turn a point
// just outside its section, halfway across, lies in a ball clear of both boxes (the brute-force rolling ball, not the
// kernel's model): no piece bounded by that pipe would be right, and the whole fillet keeps its refusal.
TEST(EverydaySurvey, RestingTopsOverPartOfTheTurnLieInClearBalls) {
  const int checked = check_resting_walls(0x5EED0047 + 13, 3, [](const Stand& st, double r, const RestingWall& w, int) {
    const auto foot = foot_rest(st, r, w);
    const auto top = top_resting_part(st, r, w);
    if (!foot || blend::crease(*foot, 9) || !top) return false;
    SCOPED_TRACE(st.text() + fmt::format(" r{}", g(r)));
    const auto piece = blend::over_edge_piece(*top, cadkernel::tol::LINEAR);
    EXPECT_FALSE(piece);
    if (!piece) {
      EXPECT_NE(piece.error().message().find("runs back along the edge"), std::string::npos) << piece.error().display();
    }
    const double a = 0.5 * top->turn();
    const Vec3 on = top->envelope(a, 0.6), p = on + (on - top->centre(a)).unit() * (0.01 * r);
    EXPECT_GT(std::min(st.plate_sdf(p), st.tool_sdf(p)), 0.0) << p.debug();
    EXPECT_EQ(RollingBall(st, r).inside(p), std::optional<bool>(false)) << p.debug();
    // Refused at the wall, or first at another corner that rolls over its face's edge.
    const auto whole = stand_filleted(st, r);
    EXPECT_FALSE(whole);
    const std::string why = whole ? "" : whole.error().message();
    EXPECT_TRUE(why.find("rests on its end") != std::string::npos || why.find(ROLLS_OVER) != std::string::npos) << why;
    return true;
  });
  EXPECT_EQ(checked, 3);
}

// The same ball described with its path and the bodies near the corner (TopPartRest).
std::optional<blend::TopPartRest> top_part_rest(const Stand& st, double r, const RestingWall& w) {
  const auto ball = blend::OverEdge::new_({st.X, w.y, st.T}, w.normal, {0, 0, 1}, {1, 0, 0}, r);
  return ball ? blend::TopPartRest::new_(*ball, {w.end.x, w.end.y, st.T}, {0, 0, 1}) : std::nullopt;
}

// Whether t lies in one of the stretches, and how far it lies from their ends (and from the section's ends).
std::pair<bool, double> in_stretches(const std::vector<std::pair<double, double>>& kept, double t) {
  bool in = false;
  double gap = std::min(t, 1.0 - t);
  for (const auto& [t0, t1] : kept) {
    in = in || (t >= t0 && t <= t1);
    gap = std::min({gap, std::abs(t - t0), std::abs(t - t1)});
  }
  return {in, gap};
}


// Seeded walls whose top rests on the upright edge over the turn's last part: at sections from the fillet along the
// top through the turn to the fillet down the side, every end of a kept stretch inside a section names what ends it,
// and checked on the stand itself: the point lies a radius from the named ball (the fillets' rounds: the nearest
// centre on their lines, a radius above the top and off the wall, a radius off the side and from the upright edge),
// that ball is clear of the plate and the box, and a little further across, on the side the stretch does not keep, the
// section lies inside it. Over the turn some stretch ends on a ball of the turn further on or further back (the pipe
// folds into itself), and some on the side round.
TEST(EverydaySurvey, PartlyRestingTopsOutlined) {
  std::vector<double> at;
  for (int k = -2; k <= 22; ++k) at.push_back(k < 0 ? 0.05 * k : k > 20 ? 1.0 + 0.05 * (k - 20) : k / 20.0);
  int on_later = 0, on_earlier = 0, on_side = 0, ends = 0, unnamed = 0;
  const int checked = check_resting_walls(0x5EED0047 + 13, 4, [&](const Stand& st, double r, const RestingWall& w, int) {
    const auto top = top_part_rest(st, r, w);
    if (!top) return false;
    SCOPED_TRACE(st.text() + fmt::format(" r{}", g(r)));
    const blend::OverEdge& b = top->ball;
    // The lines the fillets' centres run on: along the top a radius above it and off the wall; down the side a radius
    // off it and from the upright edge, the one of the two such a radius from the box.
    const Vec3 along_top = Vec3{0, 0, 1}.cross(w.normal).unit();
    const Vec3 top_line = Vec3{st.X, w.y, st.T + r} + w.normal * r;
    const double across = std::sqrt(std::max(0.0, r * r - (st.X + r - w.end.x) * (st.X + r - w.end.x)));
    const auto box_off = [&](double y) { return std::abs(st.tool_sdf({st.X + r, y, st.T - 0.5 * r}) - r); };
    const Vec3 side_line{st.X + r, box_off(w.end.y + across) < box_off(w.end.y - across) ? w.end.y + across : w.end.y - across,
                         0};
    const auto nearest_on = [](Vec3 p, Vec3 o, Vec3 d) { return o + d * (p - o).dot(d); };
    for (const auto& section : blend::part_top_outline(*top, at, 1e-6 * r)) {
      for (std::size_t k = 0; k < section.stretches.size(); ++k)
        for (const bool second : {false, true}) {
          const blend::PartTopEnd& end = second ? section.stretches[k].second : section.stretches[k].first;
          if (end.contact) continue;
          ++ends;
          SCOPED_TRACE(fmt::format("section {} at {}", section.w, end.t));
          const bool named = end.top_round || end.side_round || end.ball;
          // Over the turn every end is named.
          if (section.w > 0.0 && section.w < 1.0) {
            EXPECT_TRUE(named);
          }
          unnamed += !named;
          const Vec3 p = top->envelope(section.w, end.t);
          // The stretch keeps the side towards its other end: a little past this end the section is eaten.
          const double next = second ? (k + 1 < section.stretches.size() ? section.stretches[k + 1].first.t : 1.0)
                                     : (k > 0 ? section.stretches[k - 1].second.t : 0.0);
          const Vec3 q = top->envelope(section.w, end.t + std::clamp(0.5 * (next - end.t), -2e-3, 2e-3));
          std::vector<Vec3> centres;
          if (end.top_round) centres.push_back(nearest_on(p, top_line, along_top));
          if (end.side_round) centres.push_back(nearest_on(p, side_line, {0, 0, 1}));
          if (end.ball) centres.push_back(b.centre(b.turn() * *end.ball));
          for (const Vec3 c : centres) {
            EXPECT_NEAR(p.distance(c), r, 1e-5 * r) << c.debug();
            EXPECT_GE(std::min(st.plate_sdf(c), st.tool_sdf(c)), r * (1 - 1e-9)) << c.debug();
          }
          const bool eaten = std::any_of(centres.begin(), centres.end(), [&](Vec3 c) { return q.distance(c) < r; });
          EXPECT_TRUE(eaten) << q.debug() << " ball " << end.ball.value_or(-1.0);
          on_side += end.side_round;
          if (end.ball && section.w > 0.0 && section.w < 1.0) (*end.ball > section.w ? on_later : on_earlier) += 1;
        }
    }
    // A block about the corner between the planes is no piece for it: it holds every clear point the check looks at.
    const Vec3 v{st.X, w.y, st.T}, c{w.end.x, w.end.y, st.T};
    const auto block = prim::make_box({std::min(v.x, c.x) - r, std::min(v.y, c.y) - r, st.T - r},
                                      {std::max(v.x, c.x) + r, std::max(v.y, c.y) + r, st.T + r});
    const auto fill = top->check_fill(*block, {});
    EXPECT_FALSE(fill.agrees());
    EXPECT_GT(fill.filled, 0);
    EXPECT_GT(fill.clear, 0);
    EXPECT_EQ(fill.wrong, fill.clear);
    return true;
  });
  EXPECT_EQ(checked, 4);
  EXPECT_GT(ends, 20);
  EXPECT_GT(on_later, 0);
  EXPECT_GT(on_earlier, 0);
  EXPECT_GT(on_side, 0);
  std::printf("%d ends, %d named none\n", ends, unnamed);
}

// Seeded walls whose top rests on the upright edge over the turn's last part: the prisms of the fillets along the top
// and down the side less the side round (part_top_parts, top_piece_less_round), from a radius and a half back along
// the top and down the side, hold every point about the corner between those planes that the brute-force rolling
// ball fills, and a thin layer that clear balls take (a few hundredths of them at most), all of it in balls over the
// turn: what the band of their pipe is to carve. They alone are refused by the piece's check.
TEST(EverydaySurvey, PartlyRestingTopsFillLiesInThePrisms) {
  Rng points(0x9A27);
  const int checked = check_resting_walls(0x5EED0047 + 13, 3, [&](const Stand& st, double r, const RestingWall& w, int) {
    const auto top = top_part_rest(st, r, w);
    if (!top) return false;
    SCOPED_TRACE(st.text() + fmt::format(" r{}", g(r)));
    const auto parts = blend::part_top_parts(*top, 1.5 * r, 1.5 * r);
    EXPECT_TRUE(parts) << parts.error().display();
    if (!parts) return true;
    const auto less = blend::top_piece_less_round(*parts);
    EXPECT_TRUE(less) << less.error().display();
    if (!less) return true;
    EXPECT_TRUE(cadkernel::topo::validate::check(*less, false).empty());
    const auto index = cadkernel::query::SolidIndex::new_(*less);
    const RollingBall rolling(st, r);
    // Between the planes where the straight tools take over: 1.5 r back along the top from the end edge's foot and
    // 1.5 r down the side.
    Vec3 out = top->foot - top->ball.vertex;
    out = Vec3{out.x, out.y, 0}.unit();
    const Vec3 back = top->foot - out * (1.5 * r), down = top->foot - top->dir * (1.5 * r);
    // Over the prisms' box grown by a fifth of a radius.
    const Vec3 lo = index.bbox.min - Vec3{0.2, 0.2, 0.2} * r, hi = index.bbox.max + Vec3{0.2, 0.2, 0.2} * r;
    int filled = 0;
    for (int k = 0; k < 1500; ++k) {
      const Vec3 p{random_uniform(points, lo.x, hi.x), random_uniform(points, lo.y, hi.y), random_uniform(points, lo.z, hi.z)};
      if (!((p - back).dot(out) > 1e-3 * r) || !((p - down).dot(top->dir) > 1e-3 * r)) continue;
      if (std::min(st.plate_sdf(p), st.tool_sdf(p)) < 1e-3 * r) continue;
      const Loc got = index.classify(p);
      if (got == Loc::On) continue;
      const auto want = rolling.inside(p);
      if (!want || !*want) continue;
      ++filled;
      EXPECT_EQ(got, Loc::In) << p.debug();
    }
    EXPECT_GT(filled, 5);
    // The layer the clear balls take from the prisms is thin, mostly too near the fill for the brute-force ball: there
    // the fill of the bodies near the corner (TopPartRest::filled) tells, over more points.
    int clear_in = 0, in = 0;
    for (int k = 0; k < 8000; ++k) {
      const Vec3 p{random_uniform(points, lo.x, hi.x), random_uniform(points, lo.y, hi.y), random_uniform(points, lo.z, hi.z)};
      if (!((p - back).dot(out) > 1e-3 * r) || !((p - down).dot(top->dir) > 1e-3 * r)) continue;
      if (std::min(st.plate_sdf(p), st.tool_sdf(p)) < 1e-3 * r) continue;
      if (index.classify(p) != Loc::In) continue;
      ++in;
      if (!top->filled(p) && top->clearance(p) < r * (1 - 1e-3)) {
        ++clear_in;
        // Taken by a ball over the turn: the band of its pipe carves the layer.
        double near_turn = INFINITY;
        for (int m = 0; m <= 1000; ++m) near_turn = std::min(near_turn, p.distance(top->ball.centre(top->ball.turn() * m / 1000.0)));
        EXPECT_LT(near_turn, r) << p.debug();
      }
    }
    EXPECT_GT(clear_in, 0);
    EXPECT_LT(clear_in, in / 10);
    // So the prisms less the side round are no piece for the corner, and the piece's check says so.
    const std::array<std::pair<Vec3, Vec3>, 2> planes{std::pair{back, -out}, std::pair{down, -top->dir}};
    const auto check = blend::check_part_top_piece(*top, *less, planes);
    EXPECT_FALSE(check);
    if (!check) {
      EXPECT_NE(check.error().message().find("a ball over the turn eats"), std::string::npos) << check.error().display();
    }
    return true;
  });
  EXPECT_EQ(checked, 3);
}

// Seeded walls whose top rests on the upright edge over the turn's last part: the corner's piece (part_top_piece,
// between the planes a radius and a half back along the top across the upright edge and down the side, square to
// them) is taken only where it is right. Built, it agrees with the brute-force rolling ball at points between the
// planes off both bodies; refused, the sentence names the piece and some ball over the turn (one of a thousand along
// it), clear of both bodies, holds a point of the prisms less the side round between the planes off the bodies (the
// prisms' nearest point to its centre, nearer than a radius): the prisms alone would be wrong.
TEST(EverydaySurvey, PartlyRestingTopsPieceTakenOnlyWhereRight) {
  Rng points(0x9A28);
  const int checked = check_resting_walls(0x5EED0047 + 13, 2, [&](const Stand& st, double r, const RestingWall& w, int) {
    const auto top = top_part_rest(st, r, w);
    if (!top) return false;
    SCOPED_TRACE(st.text() + fmt::format(" r{}", g(r)));
    Vec3 out = top->foot - top->ball.vertex;
    out = Vec3{out.x, out.y, 0}.unit();
    const auto planes = blend::part_top_planes(*top, 1.5 * r, 1.5 * r);
    EXPECT_LT(planes[0].first.distance(top->foot - out * (1.5 * r)), 1e-9 * r);
    EXPECT_GT(planes[0].second.dot(-out), 1 - 1e-12);
    EXPECT_LT(planes[1].first.distance(top->foot - Vec3{0, 0, 1.5 * r}), 1e-9 * r);
    EXPECT_GT(planes[1].second.dot({0, 0, -1}), 1 - 1e-12);
    const auto between = [&](Vec3 p) {
      return std::all_of(planes.begin(), planes.end(), [&](const auto& q) { return (p - q.first).dot(q.second) < -1e-3 * r; });
    };
    const auto off_bodies = [&](Vec3 p) { return std::min(st.plate_sdf(p), st.tool_sdf(p)) > 1e-3 * r; };
    const auto piece = blend::part_top_piece(*top, 1.5 * r, 1.5 * r);
    if (piece) {
      const auto index = cadkernel::query::SolidIndex::new_(*piece);
      const RollingBall rolling(st, r);
      const Vec3 lo = index.bbox.min, hi = index.bbox.max;
      int agreed = 0;
      for (int k = 0; k < 600; ++k) {
        const Vec3 p{random_uniform(points, lo.x, hi.x), random_uniform(points, lo.y, hi.y), random_uniform(points, lo.z, hi.z)};
        if (!between(p) || !off_bodies(p)) continue;
        const Loc got = index.classify(p);
        const auto want = rolling.inside(p);
        if (got == Loc::On || !want) continue;
        EXPECT_EQ(got == Loc::In, *want) << p.debug();
        ++agreed;
      }
      EXPECT_GT(agreed, 50);
      return true;
    }
    EXPECT_NE(piece.error().message().find("the partly resting top's piece"), std::string::npos) << piece.error().display();
    const auto parts = blend::part_top_parts(*top, 1.5 * r, 1.5 * r);
    EXPECT_TRUE(parts) << parts.error().display();
    if (!parts) return true;
    const auto less = blend::top_piece_less_round(*parts);
    EXPECT_TRUE(less) << less.error().display();
    if (!less) return true;
    // The layer may be thinner than a thousandth of a radius: looked for from the balls, each clear of both bodies,
    // as the point of the prisms nearest its centre.
    const auto index = cadkernel::query::SolidIndex::new_(*less);
    int eaten = 0;
    for (int m = 0; m <= 1000; ++m) {
      const Vec3 c = top->ball.centre(top->ball.turn() * m / 1000.0);
      if (std::min(st.plate_sdf(c), st.tool_sdf(c)) < r * (1 - 1e-9) || index.classify(c) != Loc::Out) continue;
      const auto near = index.closest_point(c);
      eaten += near.distance < r * (1 - 1e-6) && between(near.point) && off_bodies(near.point);
    }
    EXPECT_GT(eaten, 0) << piece.error().display();
    return true;
  });
  EXPECT_EQ(checked, 2);
}

// Draw 805 of 0x5EED1234, whose top rests on the upright edge over the turn's last part: a ball over the turn eats
// about a fortieth of a radius into the prisms less the side round, a layer so thin that the points of the piece's
// check (check_part_top_piece) once all missed it and the prisms were taken, the joined body passing the survey's
// checks. The brute-force rolling ball leaves clear a point of that layer well inside the ball, so the prisms are no
// piece: the check refuses them for the ball, naming the depth, and so does part_top_piece; the fillet stays refused.
TEST(EverydaySurvey, PartlyRestingTopsPrismsEatenUnderTheChecksReachRefused) {
  Rng rng(0x5EED1234 + 13);
  for (int i = 0; i <= 805; ++i) {
    const auto [st, r] = draw_side_stand(rng);
    random_uniform(rng, 0, 1);
    if (i < 805) continue;
    SCOPED_TRACE(st.text() + fmt::format(" r{}", g(r)));
    int walls = 0;
    for (const RestingWall& w : resting_walls(st, r)) {
      const auto top = top_part_rest(st, r, w);
      if (!top) continue;
      ++walls;
      const auto parts = blend::part_top_parts(*top, 1.5 * r, 1.5 * r);
      ASSERT_TRUE(parts) << parts.error().display();
      const auto less = blend::top_piece_less_round(*parts);
      ASSERT_TRUE(less) << less.error().display();
      const auto planes = blend::part_top_planes(*top, 1.5 * r, 1.5 * r);
      const auto check = blend::check_part_top_piece(*top, *less, planes);
      ASSERT_FALSE(check);
      EXPECT_NE(check.error().message().find("a ball over the turn eats 0.02"), std::string::npos) << check.error().display();
      // The deepest a ball over the turn, clear of both bodies, comes into the prisms, and the point it comes to.
      const auto index = cadkernel::query::SolidIndex::new_(*less);
      double deepest = 0;
      Vec3 centre, at;
      for (int m = 0; m <= 2000; ++m) {
        const Vec3 c = top->ball.centre(top->ball.turn() * m / 2000.0);
        if (std::min(st.plate_sdf(c), st.tool_sdf(c)) < r * (1 - 1e-9) || index.classify(c) != Loc::Out) continue;
        const auto near = index.closest_point(c);
        if (r - near.distance > deepest) deepest = r - near.distance, centre = c, at = near.point;
      }
      EXPECT_GT(deepest, 0.02 * r);
      // Halfway into the layer, off both bodies: inside the prisms, left clear by the rolling ball.
      const Vec3 p = at + (at - centre).unit() * (0.5 * deepest);
      EXPECT_GT(std::min(st.plate_sdf(p), st.tool_sdf(p)), 0.0);
      EXPECT_EQ(index.classify(p), Loc::In) << p.debug();
      const auto filled = RollingBall(st, r).inside(p);
      ASSERT_TRUE(filled.has_value()) << p.debug();
      EXPECT_FALSE(*filled) << p.debug();
      const auto piece = blend::part_top_piece(*top, 1.5 * r, 1.5 * r);
      ASSERT_FALSE(piece);
      EXPECT_NE(piece.error().message().find("a ball over the turn eats"), std::string::npos) << piece.error().display();
    }
    EXPECT_EQ(walls, 1);
    const auto body = stand_filleted(st, r);
    ASSERT_FALSE(body);
    EXPECT_NE(body.error().message().find("rests on its end"), std::string::npos) << body.error().display();
  }
}

// Seeded walls whose top rests on the upright edge over the turn's last part: what TopPartRest::filled says at points
// about the top (above the box's foot, off both bodies and every clear ball's reach) is what the brute-force rolling
// ball says; the kept stretches of its sections, from the fillet along the top through the turn to the fillet down
// the side, are where a point just outside the pipe is filled by the brute-force ball; and the top fillet's own end
// section at the turn's start lies in clear balls over its middle.
TEST(EverydaySurvey, TopsRestingOverPartOfTheTurnDescribed) {
  Rng points(0x70957);
  bool eaten_start = false;
  int turn_kept = 0;
  const int checked = check_resting_walls(0x5EED0047 + 13, 3, [&](const Stand& st, double r, const RestingWall& w, int) {
    const auto top = top_part_rest(st, r, w);
    if (!top) return false;
    SCOPED_TRACE(st.text() + fmt::format(" r{}", g(r)));
    const RollingBall rolling(st, r);
    // The path runs on without a break.
    for (const double s : {0.0, 1.0})
      EXPECT_LT(top->centre(s - 1e-9).distance(top->centre(s + 1e-9)), 1e-6 * r);
    const Vec3 v{st.X, w.y, st.T}, c{w.end.x, w.end.y, st.T};
    const Vec3 lo{std::min(v.x, c.x) - r, std::min(v.y, c.y) - r, std::max(st.T - 1.5 * r, st.z0)};
    const Vec3 hi{std::max(v.x, c.x) + r, std::max(v.y, c.y) + r, st.T + 1.5 * r};
    int wrong = 0, filled = 0, clear = 0;
    for (int k = 0; k < 400; ++k) {
      const Vec3 p{random_uniform(points, lo.x, hi.x), random_uniform(points, lo.y, hi.y), random_uniform(points, lo.z, hi.z)};
      if (std::min(std::abs(st.plate_sdf(p)), std::abs(st.tool_sdf(p))) < 1e-3 * r) continue;
      if (std::abs(top->clearance(p) - r) < 1e-3 * r) continue;
      const auto want = rolling.inside(p);
      if (!want) continue;
      const bool in_air = std::min(st.plate_sdf(p), st.tool_sdf(p)) > 0;
      if (!in_air) continue;
      const bool got = top->filled(p);
      wrong += got != *want;
      ++(*want ? filled : clear);
      if (got != *want) ADD_FAILURE() << p.debug() << " filled " << got;
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(filled, 5);
    EXPECT_GT(clear, 50);
    int kept_agree = 0, eaten_agree = 0;
    for (const double s : {-0.5 * r, 0.0, 0.2, 0.4, 0.6, 0.8, 1.0, 1.0 + 0.5 * r}) {
      const auto kept = top->kept(s);
      // By the contact on the wall or the end edge a sliver always bounds the body.
      EXPECT_TRUE(!kept.empty() && kept.front().first == 0.0) << "section " << s;
      for (int j = 1; j < 40; ++j) {
        const double t = j / 40.0;
        const auto [in, gap] = in_stretches(kept, t);
        // The brute-force ball tells a filled point only a few hundredths of a radius clear of the boundary: kept
        // stretches are looked at further out, away from their ends.
        const double off = in ? 8e-2 : 2e-2;
        const Vec3 on = top->envelope(s, t), p = on + (on - top->centre(s)).unit() * (off * r);
        if (gap < (in ? 0.1 : 0.03) || std::min(st.plate_sdf(p), st.tool_sdf(p)) < off * r) continue;
        // Where the plain test cannot tell, whether a climb finds p inside a clear ball (it may miss one).
        std::optional<bool> want = rolling.inside(p);
        if (!want && rolling.held(p) > 1e-3 * r) want = false;
        if (!want) continue;
        EXPECT_EQ(in, *want) << "section " << s << " at " << t;
        ++(in ? kept_agree : eaten_agree);
        turn_kept += in && s > 0.0 && s <= 1.0;
      }
    }
    EXPECT_GT(kept_agree, 20);
    EXPECT_GT(eaten_agree, 20);
    // The top fillet's end section at the turn's start: kept whole, or eaten over a middle stretch.
    const auto start = top->kept(0.0);
    if (start.size() > 1) {
      eaten_start = true;
      EXPECT_GT(start[0].second, 0.1);
      EXPECT_LT(start[1].first, 1.0);
    }
    return true;
  });
  EXPECT_TRUE(eaten_start);
  // Some of the points checked where the pipe bounds the body lie over the turn, not only along the fillets.
  EXPECT_GT(turn_kept, 10) << turn_kept;
  EXPECT_EQ(checked, 3);
}

// Over draws of the family's seed with walls resting down the side (the first 15 such and the next 15), each wall's
// foot by cause and the draw's outcome with the feet joined: the foot joins on every draw whose walls' feet all have
// pieces built, raised past the crease where the pipe creases with the resting round, or where the upright edge
// stands so near the side that the ball meets the other wall first, the gap foot's (and no other corner is refused);
// a foot not described, whose ball's contacts reach below the plate's bottom (where it rests on the plate's bottom
// edge instead), creased or not, gap or not, or whose pipes rise above the corner's level keeps the resting refusal.
std::string feet_joined_tally(int skip, int count) {
  Rng rng(0x5EED0047 + 13);
  std::map<std::string, int> tally;
  for (int i = 0, seen = 0; i < 200 && seen < skip + count; ++i) {
    const auto [st, r] = draw_side_stand(rng);
    random_uniform(rng, 0, 1);
    if (resting_walls(st, r).empty() || seen++ < skip) continue;
    const FootJoin made = foot_join(st, r);
    std::string outcome = "joined";
    if (!made.body)
      outcome = made.body.error().message().find("rests on its end") != std::string::npos ? "refused as resting"
                                                                                      : "refused at another corner";
    else if (invalid(*made.body))
      outcome = "invalid";
    if (made.body || !made.built) {
      EXPECT_EQ(made.built, made.body.has_value()) << st.text() << " r " << r << ": " << outcome;
    }
    ++tally[made.causes + ": " + outcome];
  }
  std::string text;
  for (const auto& [k, n] : tally) text += fmt::format("{} x {}\n", n, k);
  return text;
}
TEST(EverydaySurvey, RestingWallsFeetJoinedTalliedA) {
  EXPECT_EQ(feet_joined_tally(0, 15),
            "5 x built: joined\n"
            // Their balls' contacts reach below the plate's bottom.
            "1 x creased, not raised, creased, not raised: refused as resting\n"
            "2 x creased, not raised: refused as resting\n"
            "1 x gap built, built: joined\n"
            "1 x gap built: joined\n"
            "2 x raised: joined\n"
            "1 x raised: refused at another corner\n"
            "1 x reaches below the plate: refused at another corner\n"
            "1 x rises above the corner: refused as resting\n");
}
TEST(EverydaySurvey, RestingWallsFeetJoinedTalliedB) {
  EXPECT_EQ(feet_joined_tally(15, 15),
            "4 x built: joined\n"
            "1 x built: refused at another corner\n"
            "1 x creased, not raised: refused as resting\n"
            // Among them a draw whose rolled corner joins, the fillet's sliver by the upright edge taken.
            "3 x gap built: joined\n"
            "1 x gap reaches below the plate, reaches below the plate: refused as resting\n"
            "1 x raised, built: joined\n"
            "2 x raised: joined\n"
            "1 x reaches below the plate, reaches below the plate: refused as resting\n"
            // Draw 68 of the seed, r 2.1007: by the box's upright edge the piece's pipes (round the corner and over
            // the pivot) rise up to 1.4e-4 above its face at the corner's level, which runs on under them, as the
            // ball's section leaving the corner does short of it, so the piece would be turned inside out over a
            // sliver and is refused; there the pivot's balls clear points just above that level that the resting
            // fillet's tool fills, so a piece stopped where the pipes cross the level would not be right either.
            "1 x rises above the corner: refused as resting\n");
}

// Over the first `count` draws of the family's seed with walls resting down the side, each resting wall's foot:
// each(draw, stand, radius, wall, the foot's pivot resting round the corner where it is described).
template <class Each>
void for_resting_feet(int count, const Each& each) {
  Rng rng(0x5EED0047 + 13);
  for (int i = 0, seen = 0; i < 400 && seen < count; ++i) {
    const auto [st, r] = draw_side_stand(rng);
    random_uniform(rng, 0, 1);
    const auto walls = resting_walls(st, r);
    if (walls.empty()) continue;
    ++seen;
    for (const RestingWall& w : walls) each(i, st, r, w, foot_rest(st, r, w));
  }
}

// Over the first 60 draws of the family's seed with walls resting down the side, each resting wall's foot by what
// keeps its piece from being built, the piece's own refusal by its sentence: the pivot not described as resting round
// the corner (where the ball meets the box's other wall first, the gap foot's piece by gap_foot_piece), its pipe
// creased with the resting fillet's round, or the piece refused by end_rest_piece within the plate's side. The piece is
// refused for its pipes rising above the corner's level just where the ball's envelope round the corner and over the
// pivot does so on a grid (finer close to the corner, where on draws 14, 68 and 124 the ball's section as it leaves the
// corner stands up to 4e-5, 1.4e-4 and 5e-5 above the level short of it). Each creased foot by where its crease lies,
// which is what its piece needs: on all 26 the crease leaves the resting fillet's end arc at the corner's level short
// of the corner (a third to 0.96 across), runs down through the whole pipe round the corner and on over the pivot (a
// fiftieth to two fifths of the rest of its turn), and comes back to the corner itself. Round the corner every section
// passes through the point where the hub's axis meets the end circle again, and the crease stays there; over the pivot
// its tip rises above the corner's level on every one, where the pivot's balls clear part of what the resting fillet's
// tool fills (as the test of creased feet rising above the corner's level checks against the rolling ball), so that no
// piece under that level, the pipes notched along the crease, is right. The piece raised past the crease is built on 20
// of them and refused on 6, whose ball's contacts reach below the plate's bottom.
TEST(EverydaySurvey, RestingWallsFeetRefusedTalliedBySentence) {
  std::map<std::string, int> tally, creased, raised;
  std::string risen;
  for_resting_feet(60, [&](int i, const Stand& st, double r, const RestingWall& w,
                           const std::optional<blend::EndRest>& rest) {
    if (!rest) {
      const auto gap = gap_rest(st, r, w);
      const auto piece = gap ? blend::gap_foot_piece(*gap, plate_bottom(st), cadkernel::tol::LINEAR)
                             : std::unexpected(cadkernel::Error::failed("not described"));
      ++tally[!gap ? "not described" : piece ? "gap foot built" : "gap foot refused: " + piece.error().message()];
      return;
    }
    if (const auto found = blend::crease(*rest, 9)) {
      ++tally["creased"];
      const auto& first = found->points.front();
      const auto& last = found->points.back();
      const bool through = first.turn == 0.0 && last.turn == 0.0 && first.across < 0.97 && last.across > 1.0 - 1e-7;
      const double past = found->reach - 1.0;
      ++creased[!through      ? "elsewhere"
                : past <= 0.0 ? "round the corner alone"
                : past < 0.4  ? "round the corner and over the pivot's first two fifths"
                              : "round the corner and over the pivot further"];
      const auto piece = blend::raised_end_rest_piece(*rest, plate_bottom(st), cadkernel::tol::LINEAR);
      ++raised[piece ? "built" : "refused: " + piece.error().message()];
      return;
    }
    double highest = -INFINITY;
    for (int a = 0; a <= 200; ++a)
      for (int b = 0; b <= 120; ++b) {
        const double t = b <= 20 ? b / 20.0 : 1.0 - (b - 20) / 1000.0;
        highest = std::max(highest, (rest->envelope(a / 100.0, t) - rest->corner).dot(rest->dir));
      }
    const auto piece = blend::end_rest_piece(*rest, plate_bottom(st), cadkernel::tol::LINEAR);
    ++tally[piece ? "built" : "refused: " + piece.error().message()];
    const bool rises = !piece && piece.error().message().find(RISES) != std::string::npos;
    EXPECT_EQ(rises, highest > cadkernel::tol::LINEAR) << "draw " << i << " highest " << highest;
    if (rises) risen += fmt::format(" {}", i);
  });
  EXPECT_EQ(risen, " 14 68 124");
  EXPECT_EQ(creased, (std::map<std::string, int>{{"round the corner and over the pivot's first two fifths", 26}}));
  EXPECT_EQ(raised, (std::map<std::string, int>{
                        {"built", 20},
                        {"refused: the ball's contacts reach past the wall's end, where it rests on the edge", 6}}));
  std::string text;
  for (const auto& [k, n] : tally) text += fmt::format("{} x {}\n", n, k);
  EXPECT_EQ(text,
            "27 x built\n"
            "26 x creased\n"
            // Where the ball meets the other wall first; the one refused stands within a radius of the plate's
            // bottom.
            "9 x gap foot built\n"
            "1 x gap foot refused: the ball's contacts reach past the wall's end, where it rests on the edge\n"
            "5 x refused: the ball's contacts reach past the wall's end, where it rests on the edge\n"
            "3 x refused: the pipes rise above the corner's level, where the piece would turn inside out\n");
}

// The foot walls of the end-rest tests (a wall turned by `turn` off square to the plate's side, its corner
// r (1 + f sin(turn)) past the side) standing as the side-edge family's tool does: a 12 x 12 box from 5 to 30 over a
// plate 40 x 60 x 15, the wall facing back over the side. Fillets of radius r.
std::pair<Stand, double> foot_wall(double turn, double f, double r) {
  Stand st{40, 60, 15, 12, 12, 5, 30, turn, {}};
  const double h = r * (1 + f * std::sin(turn));
  st.c = {st.X + h + std::sin(turn) * st.d / 2 - std::cos(turn) * st.w / 2, 30};
  return {st, r};
}

// On those walls, with the feet joined and the tops left as the straight tools leave them, each wall's outcome: the
// body is valid and agrees with the rolling ball two radii under the tops where each resting wall's foot has its
// piece built, raised past the crease where its pipe creases with the resting round. Most of the walls further out
// than a radius crease so, standing this way.
void expect_foot_walls_joined(std::span<const std::array<double, 3>> walls, const std::string& want) {
  std::string got;
  for (const auto& [turn, f, r] : walls) {
    const auto [st, rr] = foot_wall(turn, f, r);
    const FootJoin made = foot_join(st, rr);
    const std::string name = fmt::format("turn {} f {} r {}", turn, f, r);
    std::string outcome = made.causes + ": ";
    if (!made.body) {
      outcome += made.body.error().message().find("rests on its end") != std::string::npos ? "refused as resting"
                                                                                         : "refused at another corner";
    } else if (const auto bad = invalid(*made.body)) {
      outcome += *bad;
    } else {
      const int wrong = below_the_tops(st, rr, *made.body, 200, 0xF007);
      outcome += wrong == 0 ? "joined" : fmt::format("{} points disagree", wrong);
    }
    got += outcome + "\n";
  }
  EXPECT_EQ(got, want) << got;
}
TEST(EverydaySurvey, FootWallsOfTheEndRestTestsJoinedA) {
  const std::array<double, 3> walls[] = {{0.2, 0.5, 1.0}, {0.5, 0.1, 2.0}, {0.9, 0.9, 0.7}};
  expect_foot_walls_joined(walls,
                           // The first wall's top turns round the tool's upright edge, resting on it past the edge.
                           "raised: refused as resting\n"
                           "raised: joined\n"
                           "raised: joined\n");
}
TEST(EverydaySurvey, FootWallsOfTheEndRestTestsJoinedB) {
  const std::array<double, 3> walls[] = {{1.2, 0.3, 1.5}, {0.35, 0.99, 2.1}, {0.7, 0.01, 1.0}};
  expect_foot_walls_joined(walls,
                           "raised: joined\n"
                           "raised: joined\n"
                           // The ball turning round the tool's upright edge on the top rolls over the side edge, the
                           // turn's first section notched narrower than the arc's samples: that corner's piece is built.
                           "rises above the corner: refused as resting\n");
}
TEST(EverydaySurvey, FootWallsOfTheEndRestTestsJoinedC) {
  const std::array<double, 3> walls[] = {{1.0, 0.6, 3.0}, {1.35, 0.75, 1.0}, {0.5, -0.5, 2.0}};
  expect_foot_walls_joined(walls, "raised: joined\nraised: joined\nbuilt: joined\n");
}
// The corners within a radius of the side, the ball pivoting on over the corner's other bottom edge, join.
TEST(EverydaySurvey, FootWallsOfTheEndRestTestsJoinedD) {
  const std::array<double, 3> walls[] = {{0.9, -0.05, 1.0}, {1.2, -0.2, 1.5}, {0.3, -1.5, 0.8}};
  expect_foot_walls_joined(walls, "built: joined\nbuilt: joined\nbuilt: joined\n");
}

// Over the first 60 draws of the family's seed with walls resting down the side, each creased foot (26 of them) with
// its crease's highest point checked against the rolling ball itself: it lies on the resting fillet's round (a radius
// from the line of centres of the balls resting on the upright edge, found afresh from the plate's side and the edge,
// that ball clear of both boxes), and every point drawn beside it above the corner's level, just outside the round,
// where the resting fillet's tool stopped at that level fills, lies in a clear ball: the pivot's balls reach into the
// resting fillet above the corner's level, so that no piece under it is right, and the piece is refused saying how
// far the crease rises (from 5e-4 to 0.14 radii). On 21 feet no clear ball holds the highest point (it bounds what
// the rolling ball leaves); on the other 5 a clear ball off the path round the corner and over the pivot holds it
// by 2e-4 to 1.7e-2 radii, and more than the crease bounds the body there.
TEST(EverydaySurvey, CreasedRestingFeetRiseAboveTheCornersLevelWhereClearBallsReach) {
  int creased = 0, shown = 0, bounding = 0;
  for_resting_feet(60, [&](int i, const Stand& st, double r, const RestingWall& w,
                         const std::optional<blend::EndRest>& rest) {
    const auto found = rest ? blend::crease(*rest, 17) : std::nullopt;
    if (!found) return;
    ++creased;
    SCOPED_TRACE(fmt::format("draw {}", i));
    Vec3 q = found->points.front().at;
    for (const auto& p : found->points)
      if (p.at.z > q.z) q = p.at;
    const double height = q.z - st.z0;
    EXPECT_GT(height, 1e-5 * r);
    // The centres resting on the upright edge: a radius off the plate's side and from the edge, in the air.
    const double off = st.X + r - w.end.x, run = std::sqrt(std::max(0.0, r * r - off * off));
    Vec2 line{st.X + r, w.end.y + run};
    if (st.tool_sdf({line.x, line.y, st.z0 + r}) < st.tool_sdf({line.x, w.end.y - run, st.z0 + r})) line.y = w.end.y - run;
    const auto from_line = [&](Vec3 p) { return std::hypot(p.x - line.x, p.y - line.y); };
    EXPECT_NEAR(from_line(q), r, 1e-9 * r);
    const Vec3 centre{line.x, line.y, q.z};
    EXPECT_GE(std::min(st.plate_sdf(centre), st.tool_sdf(centre)), r * (1 - 1e-9));
    const RollingBall rolling(st, r);
    bounding += std::abs(rolling.held(q)) < 1e-4 * r;
    Rng points(0xC4EA5E + static_cast<std::uint64_t>(i));
    int beside = 0, cleared = 0;
    for (int m = 0; m < 60; ++m) {
      const Vec3 p = q + Vec3{random_uniform(points, -1, 1), random_uniform(points, -1, 1),
                              random_uniform(points, -1, 1)} * (0.3 * height);
      if (!(p.z > st.z0) || !(from_line(p) > r) || !(from_line(p) < r + 0.3 * height)) continue;
      const auto inside = rolling.inside(p);
      if (!inside) continue;
      ++beside;
      cleared += !*inside;
    }
    EXPECT_EQ(cleared, beside);
    shown += beside > 0;
    const auto piece = blend::end_rest_piece(*rest, plate_bottom(st), cadkernel::tol::LINEAR);
    ASSERT_FALSE(piece);
    EXPECT_NE(piece.error().message().find("its crease rising"), std::string::npos) << piece.error().message();
  });
  EXPECT_EQ(creased, 26);
  EXPECT_EQ(shown, 26);
  EXPECT_EQ(bounding, 21);
}

// Draws 14, 68 and 124 of the family's seed, whose feet are refused for their pipes rising above the corner's level
// (up to 4e-5, 1.4e-4 and 5e-5), checked against the rolling ball: the envelope's highest point (on a grid, finer
// close to the corner) lies where the ball leaves the corner, a hundredth of its section short of the corner, inside
// the resting fillet's round by about as much as it rises (the section dips into the round there, narrowly, between
// the crease search's samples) and inside a clear ball; and the points drawn beside it above the corner's level and
// just outside the round, where the resting fillet's tool stopped at that level fills, lie in clear balls. So these
// pipes cross the round above the level as the creased feet's do, and a piece whose flat face stopped where they
// cross the level would leave that sliver filled: the refusal stands.
TEST(EverydaySurvey, FeetRisingAboveTheCornersLevelCrossTheRoundAboveIt) {
  Rng rng(0x5EED0047 + 13);
  std::string got;
  for (int i = 0; i <= 124; ++i) {
    const auto [st, r] = draw_side_stand(rng);
    random_uniform(rng, 0, 1);
    if (i != 14 && i != 68 && i != 124) continue;
    for (const RestingWall& w : resting_walls(st, r)) {
      const auto rest = foot_rest(st, r, w);
      if (!rest || blend::crease(*rest, 9)) continue;
      const auto piece = blend::end_rest_piece(*rest, plate_bottom(st), cadkernel::tol::LINEAR);
      ASSERT_FALSE(piece);
      ASSERT_NE(piece.error().message().find(RISES), std::string::npos) << piece.error().message();
      double highest = -INFINITY, turn = 0.0;
      Vec3 q;
      for (int a = 0; a <= 400; ++a)
        for (int b = 0; b <= 400; ++b) {
          const double t = b <= 100 ? 0.9 * b / 100.0 : 0.9 + 0.1 * (b - 100) / 300.0;
          const Vec3 p = rest->envelope(a / 200.0, t);
          if (const double h = (p - rest->corner).dot(rest->dir); h > highest) highest = h, q = p, turn = a / 200.0;
        }
      const RollingBall rolling(st, r);
      int beside = 0, cleared = 0;
      Rng points(5 + static_cast<std::uint64_t>(i));
      for (int m = 0; m < 200; ++m) {
        const Vec3 p = q + Vec3{random_uniform(points, -1, 1), random_uniform(points, -1, 1),
                                random_uniform(points, -1, 1)} * (3 * highest);
        if (!(p.z > st.z0) || !(blend::round_gap(*rest, p) > 0)) continue;
        const auto inside = rolling.inside(p);
        if (!inside) continue;
        ++beside;
        cleared += !*inside;
      }
      const double gap = blend::round_gap(*rest, q);
      got += fmt::format("draw {}: turn {}, inside the round {}, held {}, {} of {} beside cleared\n", i, turn,
                         gap < -0.5 * highest && gap > -2.0 * highest, rolling.held(q) > 0.5 * highest, cleared, beside);
    }
  }
  EXPECT_EQ(got,
            "draw 14: turn 1, inside the round true, held true, 15 of 15 beside cleared\n"
            "draw 68: turn 1, inside the round true, held true, 7 of 7 beside cleared\n"
            "draw 124: turn 1, inside the round true, held true, 5 of 5 beside cleared\n");
}

// By hand, over the side-edge family's draws (OMBRIC_SURVEY_CASES, 1000 by default; OMBRIC_SURVEY_SEED as the
// sweep's): the draws refused where a chain edge is too short for the ball round a leaning edge, each with its stand.
TEST(EverydaySurvey, DISABLED_ShortRunsListed) {
  for_survey_draws([](int i, const Stand& st, double r) {
    const auto body = stand_filleted(st, r);
    if (body || body.error().message().find("too short for the radius") == std::string::npos) return;
    std::printf("draw %d: {{%.17g, %.17g, %.17g, %.17g, %.17g, %.17g, %.17g, %.17g, {%.17g, %.17g}}, %.17g} -> %s\n", i,
                st.X, st.Y, st.T, st.w, st.d, st.z0, st.top, st.angle, st.c.x, st.c.y, r, body.error().message().c_str());
    std::fflush(stdout);
  });
}

// ---- the ball's contacts at a leaning turn beside a short edge ----

// What a ball of radius r centred at c touches, each box's nearest point being within eps of r from it: "plate" or
// "tool" with the signs of the box's local axes (x, y along w, d for the tool; z up) along which that point lies on
// the box's boundary, so that one letter is a face, two an edge, three a corner. The names sorted, joined by " & ".
std::string touched(const Stand& st, Vec3 c, double r, double eps) {
  const Vec2 ex{std::cos(st.angle), std::sin(st.angle)}, ey{-std::sin(st.angle), std::cos(st.angle)};
  struct Box {
    const char* name;
    Vec3 o, a0, a1;
    Vec3 half;
  };
  const Box boxes[] = {{"plate", {st.X / 2, st.Y / 2, st.T / 2}, {1, 0, 0}, {0, 1, 0}, {st.X / 2, st.Y / 2, st.T / 2}},
                       {"tool", {st.c.x, st.c.y, (st.z0 + st.top) / 2}, {ex.x, ex.y, 0}, {ey.x, ey.y, 0},
                        {st.w / 2, st.d / 2, (st.top - st.z0) / 2}}};
  std::vector<std::string> names;
  for (const Box& b : boxes) {
    const Vec3 q = c - b.o;
    const double local[3] = {q.dot(b.a0), q.dot(b.a1), q.z}, half[3] = {b.half.x, b.half.y, b.half.z};
    double gap = 0;
    std::string name = b.name;
    name += ' ';
    for (int i = 0; i < 3; ++i) {
      const double out = std::abs(local[i]) - half[i];
      if (!(out > 0)) continue;
      gap += out * out;
      name += "xyz"[i];
      name += local[i] > 0 ? '+' : '-';
    }
    if (std::abs(std::sqrt(gap) - r) <= eps) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "" : " & ") + n;
  return out;
}

// A point near p on the boundary of the centres of balls of radius r clear of both boxes (both distances at least
// r), by Newton's steps on the lesser distance; none where they do not settle.
std::optional<Vec3> clear_centre(const Stand& st, Vec3 p, double r) {
  const auto f = [&](Vec3 q) { return std::min(st.plate_sdf(q), st.tool_sdf(q)) - r; };
  for (int it = 0; it < 40; ++it) {
    const double v = f(p);
    if (std::abs(v) < 1e-12) return p;
    const double h = 1e-7;
    const Vec3 g{(f(p + Vec3{h, 0, 0}) - f(p - Vec3{h, 0, 0})) / (2 * h), (f(p + Vec3{0, h, 0}) - f(p - Vec3{0, h, 0})) / (2 * h),
                 (f(p + Vec3{0, 0, h}) - f(p - Vec3{0, 0, h})) / (2 * h)};
    if (!(g.dot(g) > 1e-12)) return std::nullopt;
    p = p - g * (v / g.dot(g));
  }
  return std::abs(f(p)) < 1e-9 ? std::optional<Vec3>(p) : std::nullopt;
}

// The contacts of the clear balls whose centres lie within reach of `at`, from n points drawn there taken to that
// boundary: each set of two or more features touched within eps with how many of the points touch it and the
// centre of the first.
std::map<std::string, std::pair<int, Vec3>> contacts_near(const Stand& st, double r, Vec3 at, double reach, int n,
                                                          double eps, Rng& rng) {
  std::map<std::string, std::pair<int, Vec3>> out;
  for (int i = 0; i < n; ++i) {
    const Vec3 p = at + Vec3{random_uniform(rng, -1, 1), random_uniform(rng, -1, 1), random_uniform(rng, -1, 1)} * reach;
    const auto c = clear_centre(st, p, r);
    if (!c || c->distance(at) > reach) continue;
    const std::string t = touched(st, *c, r, eps);
    if (t.find('&') == std::string::npos) continue;
    auto& k = out[t];
    if (k.first++ == 0) k.second = *c;
  }
  return out;
}

// By hand: the contacts of the clear balls about the leaning vertex of a stand (OMBRIC_SURVEY_STAND, its eleven
// numbers and the radius) refused as too short a run, within 2.5 radii of it.
TEST(EverydaySurvey, DISABLED_ShortRunContactsTallied) {
  const char* env = std::getenv("OMBRIC_SURVEY_STAND");
  if (!env) return;
  double v[11];
  std::istringstream in(env);
  for (double& x : v) in >> x;
  const Stand st{v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], {v[8], v[9]}};
  const double r = v[10];
  const auto joined = cadkernel::ops::boolean::union_(*prim::make_box({0, 0, 0}, {st.X, st.Y, st.T}), st.tool());
  ASSERT_TRUE(joined.has_value());
  const auto body = blend::fillet(*joined, meeting_edges(*joined, st), r);
  ASSERT_FALSE(body.has_value());
  const std::string text = body.error().message();
  std::printf("%s\n", text.c_str());
  // About the vertex of the two edges named, or about each end of the one edge named.
  std::vector<Vec3> about;
  if (text.find("edges ") != std::string::npos) {
    const std::size_t a = std::stoul(text.substr(text.find("edges ") + 6)), b = std::stoul(text.substr(text.find(" and ") + 5));
    const auto& ea = joined->edges[a];
    const auto& eb = joined->edges[b];
    about.push_back(joined->vertices[ea.v0 == eb.v0 || ea.v0 == eb.v1 ? ea.v0 : ea.v1]);
  } else {
    const auto& edge = joined->edges[std::stoul(text.substr(text.find("edge ") + 5))];
    about = {joined->vertices[edge.v0], joined->vertices[edge.v1]};
  }
  Rng rng(3);
  for (const Vec3 at : about) {
    std::printf("vertex %s\n", at.debug().c_str());
    for (const auto& [set, seen] : contacts_near(st, r, at, 2.5 * r, 200000, 2e-3 * r, rng))
      std::printf("%7d x %s, e.g. %s\n", seen.first, set.c_str(), (seen.second - at).debug().c_str());
  }
}

// Whether a ball of radius r clear of both boxes touches both faces beside the straight meeting edge e of the joined
// body (so that the edge's fillet has a section): its centre r from both faces' planes, on the line along the edge,
// sampled from 2r before one end to 2r past the other, r from the plate and from the tool alike.
bool edge_has_fillet(const Stand& st, const Solid& joined, std::size_t e, double r, int samples = 4000) {
  const auto& edge = joined.edges[e];
  const Vec3 a = joined.vertices[edge.v0], b = joined.vertices[edge.v1];
  const Vec3 mid = (a + b) * 0.5;
  std::vector<Vec3> normals;
  const auto uses = joined.edge_faces();
  for (const auto& use : uses[e]) normals.push_back(joined.faces[use.face].normal_at(mid));
  if (normals.size() != 2) return false;
  const Vec3 off = (normals[0] + normals[1]) * (r / (1 + normals[0].dot(normals[1])));
  const double length = a.distance(b);
  const Vec3 along = (b - a) / length;
  for (int i = 0; i <= samples; ++i) {
    const Vec3 c = a + off + along * (-2 * r + (length + 4 * r) * i / samples);
    if (std::abs(st.plate_sdf(c) - r) < 1e-9 * r && std::abs(st.tool_sdf(c) - r) < 1e-9 * r) return true;
  }
  return false;
}

// The box of draw 131 of the first seed, turned `lean` short of square to the plate's side: its wall of normal
// (cos, sin) of the turn crosses the side within a draft of square and meets the top along a short edge, from the
// side back to the box's upright corner, which stands g inside the side. The ball touching the top, that wall and
// the side's top edge stands above that edge, r cos(turn) from the wall's foot on the side: past the corner, where
// the wall has ended, for r of g / cos(turn) and more.
Stand short_run_stand(double lean, double g) {
  const double a = PI / 2 - lean, w = 20, d = 8.5;
  const Vec2 ex{std::cos(a), std::sin(a)}, ey{-std::sin(a), std::cos(a)};
  const double X = 44;
  const Vec2 corner{X - g, 40.8};
  const Vec2 c = corner - ex * (w / 2) - ey * (d / 2);
  return Stand{X, 74, 10, w, d, 3.4, 21.5, a, c};
}

// The meeting edge of the joined stand along the top from the side back to the upright corner short_run_stand
// places.
std::optional<std::size_t> short_edge(const Solid& joined, const Stand& st) {
  const Vec2 ey{-std::sin(st.angle), std::cos(st.angle)};
  const Vec2 corner = st.c + Vec2{std::cos(st.angle), std::sin(st.angle)} * (st.w / 2) + ey * (st.d / 2);
  const double run = (st.X - corner.x) / ey.x;
  const Vec2 mid = corner + ey * (run / 2);
  return joined.edge_at({mid.x, mid.y, st.T});
}

// Over a table of leans and radii: the short edge's fillet has a section (by the clear balls) just under the radius
// g / cos(turn) at which the ball touching the side's top edge reaches the corner, and none just over it, where the
// ball rounding the corner comes onto the side's top edge before it touches the wall, and sinks over it as the ball
// of a turn rolling over the top's end does. Just under, the body is built; just over, it is built where `rolls`, and
// else refused for the rolled turn's piece not being built (never for the short edge, which that piece takes). Built,
// it is valid and agrees with the rolling ball about the corner.
struct ShortRunRow {
  double lean, fits;
  bool rolls;
};
void short_run_rolled_over_row(const ShortRunRow& row) {
  const Stand st = short_run_stand(row.lean, row.fits * std::sin(row.lean));
  const auto joined = cadkernel::ops::boolean::union_(*prim::make_box({0, 0, 0}, {st.X, st.Y, st.T}), st.tool());
  ASSERT_TRUE(joined.has_value());
  const auto e = short_edge(*joined, st);
  ASSERT_TRUE(e.has_value());
  const auto& edge = joined->edges[*e];
  const Vec3 v = joined->vertices[edge.v0].x > joined->vertices[edge.v1].x ? joined->vertices[edge.v0] : joined->vertices[edge.v1];
  for (const double factor : {0.97, 1.03}) {
    const double r = row.fits * factor;
    const std::string what = fmt::format("lean {}, radius {} of {}", row.lean, factor, row.fits);
    EXPECT_EQ(edge_has_fillet(st, *joined, *e, r), factor < 1) << what;
    const auto body = blend::fillet(*joined, meeting_edges(*joined, st), r);
    if (factor < 1 || row.rolls) {
      ASSERT_TRUE(body.has_value()) << what << ": " << body.error().display();
    } else {
      ASSERT_FALSE(body.has_value()) << what;
      EXPECT_NE(body.error().message().find(ROLLS_OVER), std::string::npos) << what << ": " << body.error().message();
      continue;
    }
    if (const auto bad = invalid(*body)) ADD_FAILURE() << what << ": " << *bad;
    Rng rng(17);
    const Disagreement miss = monte_carlo(*body, RollingBall(st, r), v - Vec3{2, 2, 2} * r, v + Vec3{2, 2, 2} * r, 1000, rng);
    EXPECT_EQ(miss.count, 0) << what << ": first at " << miss.first.debug() << (miss.body_inside ? " inside" : " outside");
  }
}

TEST(EverydaySurvey, ShortRunBesideALeaningEdgeRolledOverPastTheRadiusItsFilletEndsA) {
  short_run_rolled_over_row({0.08, 1.3, false});
}
TEST(EverydaySurvey, ShortRunBesideALeaningEdgeRolledOverPastTheRadiusItsFilletEndsB) {
  short_run_rolled_over_row({0.17, 1.8, false});
}
TEST(EverydaySurvey, ShortRunBesideALeaningEdgeRolledOverPastTheRadiusItsFilletEndsC) {
  short_run_rolled_over_row({0.21, 2.5, true});
}

// The survey's draw (its first seed) refused before where the wall crossing the side within 15° of square meets the
// top along an edge too short for the ball round the side edge (the leaning turn's): the ball rounding the tool's
// upright edge at that edge's far end comes onto the side edge before it touches the wall, pivoting on both edges at
// once, and sinks over the side as the rolled turn's ball does. By the clear balls: no ball touches the top and the
// wall both, and some touch the upright edge and the side edge. The rolled turn's piece takes the corner, and the
// chain is now refused only at the box's far wall, leaning back over the plate, where the ball down the side rests on
// the wall's end; at the radius named there the body is valid and agrees with the rolling ball about the corner and
// near the tool's foot.
const StandAt SHORT_RUN_ROLLED{{44.16781771320867, 74.351080465164628, 10.261290202399678, 20.17366635626027,
                                8.5521728460885456, 3.4413601414590405, 21.566536608407045, 1.3454539252925364,
                                {45.591030975616597, 30.043376165493459}},
                               2.8365383609590844};

TEST(EverydaySurvey, ShortRunRolledOverAtTheUprightEdgeInADrawnStand) {
  const Stand& st = SHORT_RUN_ROLLED.st;
  const double r = SHORT_RUN_ROLLED.r;
  const auto joined = cadkernel::ops::boolean::union_(*prim::make_box({0, 0, 0}, {st.X, st.Y, st.T}), st.tool());
  ASSERT_TRUE(joined.has_value());
  const auto e = short_edge(*joined, st);
  ASSERT_TRUE(e.has_value());
  EXPECT_FALSE(edge_has_fillet(st, *joined, *e, r));
  const auto& edge = joined->edges[*e];
  const Vec3 v = joined->vertices[edge.v0].x > joined->vertices[edge.v1].x ? joined->vertices[edge.v0] : joined->vertices[edge.v1];
  Rng rng(3);
  const auto contacts = contacts_near(st, r, v, 2.5 * r, 20000, 2e-3 * r, rng);
  EXPECT_EQ(contacts.count("plate x+z+ & tool x+y+"), 1u) << "no ball pivots on the side edge and the upright edge at once";
  EXPECT_EQ(contacts.count("plate z+ & tool x+"), 0u) << "a ball touches the top and the wall";
  const auto body = blend::fillet(*joined, meeting_edges(*joined, st), r);
  ASSERT_FALSE(body.has_value());
  const std::string text = body.error().message();
  EXPECT_EQ(text.find(SHORT_RUN), std::string::npos) << text;
  EXPECT_NE(text.find("turns round a leaning edge at this edge's end"), std::string::npos) << text;
  const std::size_t refused = std::stoul(text.substr(text.find("edge ") + 5));
  ASSERT_LT(refused, joined->edges.size());
  const auto& far = joined->edges[refused];
  EXPECT_GT(std::min(joined->vertices[far.v0].distance(v), joined->vertices[far.v1].distance(v)), 5 * r) << text;
  const auto named = named_radius(text);
  ASSERT_TRUE(named.has_value()) << text;
  const auto under = blend::fillet(*joined, meeting_edges(*joined, st), *named);
  ASSERT_TRUE(under.has_value()) << under.error().display();
  if (const auto bad = invalid(*under)) ADD_FAILURE() << *bad;
  Rng points(19);
  const double s = *named;
  const Disagreement miss = monte_carlo(*under, RollingBall(st, s), v - Vec3{2, 2, 2} * s, v + Vec3{2, 2, 2} * s, 1500, points);
  EXPECT_EQ(miss.count, 0) << "about the corner, first at " << miss.first.debug() << (miss.body_inside ? " inside" : " outside");
  const double reach = std::hypot(st.w, st.d) / 2 + 2 * s;
  const Disagreement foot = monte_carlo(*under, RollingBall(st, s), {st.c.x - reach, st.c.y - reach, st.z0 - 2 * s},
                                        {st.c.x + reach, st.c.y + reach, st.T + 2 * s}, 1500, points);
  EXPECT_EQ(foot.count, 0) << "near the foot, first at " << foot.first.debug() << (foot.body_inside ? " inside" : " outside");
}

// The draws of TURNS_PAST_THE_SIDE at the top of the wall's short run on the side, where the chain turns round the
// side edge (a leaning turn on the wall): no clear ball touches the side and the wall both (the run has no fillet),
// and about the top the balls touch the top and the wall, the side edge and the wall (the leaning turn's tube), the
// side edge and the wall's upright end edge at once, and the side and that end edge (the resting ball). Besides the
// torus at the foot, the corner there needs the stretch pivoting on both edges, which no piece holds either.
TEST(EverydaySurvey, TurnReachingPastTheSidePivotsOnBothEdgesAtTheTop) {
  for (const auto& [st, r] : TURNS_PAST_THE_SIDE) {
    SCOPED_TRACE(st.text() + fmt::format(" r{}", g(r)));
    const auto joined = cadkernel::ops::boolean::union_(*prim::make_box({0, 0, 0}, {st.X, st.Y, st.T}), st.tool());
    ASSERT_TRUE(joined.has_value());
    // The run: the meeting edge on the side from the tool's bottom up to the top.
    std::optional<std::size_t> run;
    for (const std::size_t e : meeting_edges(*joined, st)) {
      const Vec3 a = joined->vertices[joined->edges[e].v0], b = joined->vertices[joined->edges[e].v1];
      if (std::abs(a.x - st.X) < 1e-9 && std::abs(b.x - st.X) < 1e-9 && std::abs(a.y - b.y) < 1e-9 && !edge_has_fillet(st, *joined, e, r))
        run = e;
    }
    ASSERT_TRUE(run.has_value());
    const auto& edge = joined->edges[*run];
    const Vec3 top = joined->vertices[edge.v0].z > joined->vertices[edge.v1].z ? joined->vertices[edge.v0] : joined->vertices[edge.v1];
    EXPECT_NEAR(top.z, st.T, 1e-9);
    Rng rng(3);
    // By kind: the plate's feature (its side "x+", top "z+" or side edge "x+z+") and the tool's (a wall, one axis; an
    // upright edge, x and y).
    std::set<std::string> kinds;
    for (const auto& [set, seen] : contacts_near(st, r, top, 2.5 * r, 8000, 2e-3 * r, rng)) {
      const auto amp = set.find(" & ");
      const std::string plate = set.substr(6, amp - 6), tool = set.substr(amp + 8);
      const bool upright = tool.size() == 4 && tool[0] == 'x' && tool[2] == 'y';
      kinds.insert(plate + (upright ? " upright" : tool.size() == 2 ? " wall" : " other"));
    }
    for (const char* want : {"z+ wall", "x+z+ wall", "x+z+ upright", "x+ upright"}) EXPECT_EQ(kinds.count(want), 1u) << want;
    EXPECT_EQ(kinds.count("x+ wall"), 0u);
  }
}

// The centre of the ball touching the side edge and the upright edge through U, at angle a about the side edge (off
// it in x and z) on the branch's side of U: where the cylinders a radius about the two edges cross, none where they
// do not.
std::optional<Vec3> crossing_centre(const Stand& st, double r, Vec2 U, double branch, double a) {
  const double x = st.X + r * std::cos(a), across = r * r - (x - U.x) * (x - U.x);
  if (!(across >= 0)) return std::nullopt;
  return Vec3{x, U.y + branch * std::sqrt(across), st.T + r * std::sin(a)};
}

// The stretch at the top of those draws, found over clear balls one by one. The balls touching both the side edge
// (x = X, z = T) and the upright edge U standing past the side have their centres where the cylinders of a radius
// about the two edges cross; over one arc of that curve (on the branch beside the run's wall) the ball stands clear
// of both boxes. It starts level with the top (the centre a radius out from the side, where the ball touches the side
// at the edge, and the pipe meets tangentially the cylinder of the ball resting on U) and ends where the ball touches
// the run's wall too (there it meets the leaning turn's tube about the side edge). Each ball's arc between its
// contacts on the two edges (both lie on the great circle square to the curve) lies in no clear ball over its part
// towards U, while next to the side edge other clear balls hold it by more than a ten-thousandth of a radius (those
// of the leaning turn's tube, touching the side edge and the wall, and near the arc's far end those resting on U):
// the body there is bounded by the pipe about that curve, creased with those, the piece the chain lacks besides the
// torus at the foot.
TEST(EverydaySurvey, TurnReachingPastTheSidePivotsOnBothEdgesAlongThePipeWhereTheirCylindersCross) {
  for (const auto& [st, r] : TURNS_PAST_THE_SIDE) {
    SCOPED_TRACE(st.text() + fmt::format(" r{}", g(r)));
    const auto boxes = [&](Vec3 p) { return std::min(st.plate_sdf(p), st.tool_sdf(p)); };
    const RollingBall ball(st, r);
    int arcs = 0;
    for (const Upright& u : uprights(st)) {
      if (!(u.at.x > st.X && u.at.x < st.X + 2 * r)) continue;
      for (const double branch : {-1.0, 1.0}) {
        const auto centre = [&](double a) { return crossing_centre(st, r, u.at, branch, a); };
        const auto is_clear = [&](double a) {
          const auto c = centre(a);
          return c && boxes(*c) > r * (1 - 1e-12);
        };
        constexpr int steps = 3600;
        std::vector<double> clear;
        for (int k = 0; k < steps; ++k)
          if (const double a = PI * (2.0 * k / steps - 0.5); is_clear(a)) clear.push_back(a);
        if (clear.empty()) continue;
        ++arcs;
        // One arc, from level with the top upwards: its ends by halving.
        const auto end_between = [&](double a, double b) {
          const bool at_a = is_clear(a);
          for (int it = 0; it < 60; ++it)
            if (const double m = (a + b) / 2; is_clear(m) == at_a)
              a = m;
            else
              b = m;
          return (a + b) / 2;
        };
        const double step = 2 * PI / steps;
        EXPECT_LT(clear.back() - clear.front(), (clear.size() + 1.5) * step) << "more than one clear arc";
        const double lo = end_between(clear.front() - step, clear.front()), hi = end_between(clear.back(), clear.back() + step);
        EXPECT_NEAR(lo, 0.0, 1e-5);
        // At the far end the ball touches a wall at U as well.
        const Vec3 c_hi = *centre(hi);
        double off_walls = INFINITY;
        for (const Vec2 n : {u.na, u.nb}) off_walls = std::min(off_walls, std::abs((c_hi.x - u.at.x) * n.x + (c_hi.y - u.at.y) * n.y - r));
        EXPECT_LT(off_walls, 1e-6 * r);
        // The arcs between the contacts: the part towards U lies in no clear ball, next to the side edge others hold it.
        double far_held = -INFINITY, near_held = INFINITY;
        for (std::size_t k = 0; k < clear.size(); k += std::max<std::size_t>(clear.size() / 6, 1)) {
          const Vec3 c = *centre(clear[k]);
          const Vec3 on_side{st.X, c.y, st.T}, on_u{u.at.x, u.at.y, c.z};
          const Vec3 a = (on_side - c) / r, b = (on_u - c) / r;
          const double w = std::acos(std::clamp(a.dot(b), -1.0, 1.0));
          ASSERT_GT(w, 1e-3);
          const auto arc = [&](double t) { return c + (a * std::sin((1 - t) * w) + b * std::sin(t * w)) * (r / std::sin(w)); };
          for (int j = 5; j <= 7; ++j) far_held = std::max(far_held, ball.held(arc(j / 8.0)));
          near_held = std::min(near_held, ball.held(arc(1 / 8.0)));
        }
        EXPECT_LT(far_held, 1e-9 * r);
        EXPECT_GT(near_held, 1e-4 * r);
      }
    }
    EXPECT_EQ(arcs, 1);
  }
}

// The kernel's faces of that pipe (top_part_band over TopPartRest, the ball over the side edge from the wall resting
// on the upright edge) from a quarter of the way over the resting part of the turn to its end, against the clear
// balls one by one: on each draw a valid face whose points lie on the pipe where the two edges' cylinders cross
// (their distance to the nearest clear centre there, found by a search of its own, a radius within the tolerance)
// and bound what the balls leave: a hundredth of a radius out from the pipe no clear ball holds a point (and the
// boxes do not), turned a fifth of a radian on past the crease about the ball's centre some clear ball does, by over
// a ten-thousandth, and turned back as far none does. It ends on the section that lies on the cylinder of the ball
// resting on the upright edge against the side. (Nearer where the ball comes onto the upright edge the crease
// bends sharply over short stretches and no fit within the tolerance is found.) A band starting before the ball rests
// is refused.
TEST(EverydaySurvey, TurnReachingPastTheSideTopPipeFaceBoundedByItsCrease) {
  for (const auto& [st, r] : TURNS_PAST_THE_SIDE) {
    SCOPED_TRACE(st.text() + fmt::format(" r{}", g(r)));
    const auto boxes = [&](Vec3 p) { return std::min(st.plate_sdf(p), st.tool_sdf(p)); };
    const RollingBall ball(st, r);
    int bands = 0;
    for (const RestingWall& w : resting_walls(st, r, true)) {
      const auto top = top_part_rest(st, r, w);
      if (!top) continue;
      const double a0 = top->ball.rest->turn, T = top->ball.turn();
      const auto band = blend::top_part_band(*top, a0 + 0.25 * (T - a0), cadkernel::tol::LINEAR);
      ASSERT_TRUE(band.has_value()) << band.error().display();
      EXPECT_EQ(band->faces.size(), 1u);
      EXPECT_TRUE(cadkernel::topo::validate::check(*band, true).empty());
      EXPECT_FALSE(blend::top_part_band(*top, a0 - 0.01, cadkernel::tol::LINEAR));
      ++bands;
      // The crossing's centre at angle a about the side edge, and the clear one nearest p.
      const Vec2 U = w.end;
      const auto centre = [&](double a, double branch) { return crossing_centre(st, r, U, branch, a); };
      const auto on_branch = [&](Vec3 p, double branch) {
        const auto d = [&](double a) {
          const auto c = centre(a, branch);
          return c && boxes(*c) > r * (1 - 1e-9) ? p.distance(*c) : INFINITY;
        };
        double best = 0.0;
        for (int k = 0; k <= 2000; ++k)
          if (const double a = -0.25 * PI + 1.0 * PI * k / 2000; d(a) < d(best)) best = a;
        double lo = best - PI / 2000, hi = best + PI / 2000;
        for (int it = 0; it < 80; ++it) {
          const double m1 = lo + (hi - lo) / 3, m2 = hi - (hi - lo) / 3;
          (d(m1) < d(m2) ? hi : lo) = d(m1) < d(m2) ? m2 : m1;
        }
        return *centre(0.5 * (lo + hi), branch);
      };
      // The branch the clear balls' centres lie on: beside the run's wall, away from the box.
      const double branch = (Vec2{st.X + r, U.y} - st.c).dot(Vec2{0, 1}) > 0 ? 1.0 : -1.0;
      const auto nearest = [&](Vec3 p) { return on_branch(p, branch); };
      double off_pipe = 0, out_held = -INFINITY, past_held = INFINITY, short_held = -INFINITY;
      int ends = 0;
      for (const auto& face : band->faces) {
        const auto* nurbs = face.surface.as<cadkernel::geom::surface::Surface::Nurbs>();
        ASSERT_NE(nurbs, nullptr);
        const auto& s = *nurbs->s;
        const Vec3 axis = nearest(s.eval(1.0, 0.5));
        const bool at_end = std::abs(axis.z - st.T) < 1e-6 * r;
        ends += at_end;
        const auto turned = [&](Vec3 c, Vec3 p, Vec3 towards, double angle) {
          const Vec3 x = (p - c).unit(), y = ((towards - c) - x * (towards - c).dot(x)).unit();
          return c + (x * std::cos(angle) + y * std::sin(angle)) * r;
        };
        for (int i = 0; i <= 6; ++i)
          for (int j = 0; j <= 6; ++j) {
            const Vec3 p = s.eval(i / 6.0, j / 6.0), c = nearest(p);
            off_pipe = std::max(off_pipe, std::abs(p.distance(c) - r));
            if (i == 0 || i == 6 || j == 0 || j == 6) continue;
            const Vec3 out = p + (p - c).unit() * (0.01 * r);
            EXPECT_GT(boxes(out), 0.0) << out.debug();
            out_held = std::max(out_held, ball.held(out));
          }
        for (int i = 0; i <= 8; ++i) {
          const Vec3 q = s.eval(i / 8.0, 1.0), c = nearest(q), edge{st.X, c.y, st.T};
          past_held = std::min(past_held, ball.held(turned(c, q, edge, 0.2)));
          short_held = std::max(short_held, ball.held(turned(c, q, edge, -0.2)));
          // The end section on the resting ball's cylinder: its axis upright through the centre level with the top.
          const Vec3 e = s.eval(1.0, i / 8.0);
          if (at_end) {
            EXPECT_NEAR(std::hypot(e.x - axis.x, e.y - axis.y), r, 1e-6 * r);
          }
        }
      }
      EXPECT_EQ(ends, 1);
      EXPECT_LT(off_pipe, 2 * cadkernel::tol::LINEAR);
      EXPECT_LT(out_held, 1e-9 * r);
      EXPECT_GT(past_held, 1e-4 * r);
      EXPECT_LT(short_held, 1e-9 * r);
    }
    EXPECT_EQ(bands, 1);
  }
}

// Over the first 60 draws of the family's seed with walls resting down the side, each creased foot's piece raised
// past the crease within the plate's side (raised_end_rest_piece): built on 20, each valid, its level a fiftieth of
// a radius over the crease's highest point (as crease() finds it, or a little higher between its samples), and
// agreeing with the rolling ball about it up to that level (outside the boxes: it is joined to them); refused on the
// other 6, whose ball's contacts reach below the plate's bottom, where it rests on the plate's bottom edge instead
// (among them the 5 whose crease's highest point a clear ball off the path holds).
TEST(EverydaySurvey, CreasedRestingFeetRaisedPastTheCreaseAgreeWithTheRollingBall) {
  std::map<std::string, int> tally;
  for_resting_feet(60, [&](int i, const Stand& st, double r, const RestingWall&, const std::optional<blend::EndRest>& rest) {
    const auto found = rest ? blend::crease(*rest, 17) : std::nullopt;
    if (!found) return;
    SCOPED_TRACE(fmt::format("draw {}", i));
    const auto raised = blend::raised_end_rest_piece(*rest, plate_bottom(st), cadkernel::tol::LINEAR);
    ++tally[raised ? "built" : "refused: " + raised.error().message()];
    if (!raised) return;
    EXPECT_EQ(invalid(raised->piece), std::nullopt);
    double highest = -INFINITY;
    for (const auto& q : found->points) highest = std::max(highest, q.at.z - st.z0);
    EXPECT_GE(raised->raise, highest + 0.02 * r - 1e-6 * r);
    EXPECT_LT(raised->raise, highest + 0.0205 * r);
    Rng points(static_cast<std::uint64_t>(i));
    const FootMisses miss = foot_piece_misses(st, r, *rest, raised->piece, 150, points, raised->raise);
    EXPECT_EQ(miss.wrong, 0);
    EXPECT_GE(miss.decided, 40);
  });
  std::string text;
  for (const auto& [k, n] : tally) text += fmt::format("{} x {}\n", n, k);
  EXPECT_EQ(text,
            "20 x built\n"
            "6 x refused: the ball's contacts reach past the wall's end, where it rests on the edge\n");
}

// The crease of each of the first 8 raised feet's pieces (their edge between the resting round and the pivot's pipe,
// above the corner's level) checked by brute force against the two boxes: about each of 24 points along it, the
// centres a radius from it and a radius off the plate's side (a circle) searched for those of balls clear of both
// boxes. None stands clear by more than the fit, and just two reach it, each touching the tool: one resting on the
// upright edge at the point's height and one below the corner's level, round the corner or over the pivot.
TEST(EverydaySurvey, RaisedFeetCreasesLieOnTwoClearBallsTouchingBothBoxes) {
  int checked = 0;
  for_resting_feet(60, [&](int i, const Stand& st, double r, const RestingWall&, const std::optional<blend::EndRest>& rest) {
    if (checked == 8 || !rest || !blend::crease(*rest, 9)) return;
    const auto raised = blend::raised_end_rest_piece(*rest, plate_bottom(st), cadkernel::tol::LINEAR);
    if (!raised) return;
    ++checked;
    SCOPED_TRACE(fmt::format("draw {}", i));
    const Solid& piece = raised->piece;
    const auto uses = piece.edge_faces();
    std::optional<std::size_t> found;
    for (std::size_t e = 0; e < piece.edges.size(); ++e) {
      const cadkernel::topo::Edge& edge = piece.edges[e];
      if (uses[e].size() != 2 || edge.curve.eval(0.5 * (edge.t0 + edge.t1)).z < st.z0 + 1e-6 * r) continue;
      int round = 0, pipe = 0;
      for (const auto& u : uses[e]) {
        round += piece.faces[u.face].surface.as<cadkernel::geom::surface::Surface::Cylinder>() != nullptr;
        pipe += piece.faces[u.face].surface.as<cadkernel::geom::surface::Surface::Nurbs>() != nullptr;
      }
      if (round == 1 && pipe == 1) found = e;
    }
    ASSERT_TRUE(found.has_value());
    const cadkernel::topo::Edge& crease = piece.edges[*found];
    const double slack = 1e-5 * r;
    for (int k = 1; k < 24; ++k) {
      const Vec3 q = crease.curve.eval(crease.t0 + (crease.t1 - crease.t0) * k / 24.0);
      const double off = q.x - (st.X + r), rho = std::sqrt(r * r - off * off);
      const auto centre = [&](double a) { return Vec3{st.X + r, q.y + rho * std::cos(a), q.z + rho * std::sin(a)}; };
      const auto clear = [&](double a) { return std::min(st.plate_sdf(centre(a)), st.tool_sdf(centre(a))) - r; };
      constexpr int N = 3600;
      std::vector<double> at(N);
      for (int j = 0; j < N; ++j) at[static_cast<std::size_t>(j)] = clear(2 * PI * j / N);
      std::vector<Vec3> touching;
      for (int j = 0; j < N; ++j) {
        const double here = at[static_cast<std::size_t>(j)], before = at[static_cast<std::size_t>((j + N - 1) % N)],
                     after = at[static_cast<std::size_t>((j + 1) % N)];
        if (!(here >= before && here > after)) continue;
        const auto best = cadkernel::geom::intersect::golden_min([&](double a) { return -clear(a); },
                                                                 2 * PI * (j - 1) / N, 2 * PI * (j + 1) / N);
        EXPECT_LT(-best.second, slack) << "point " << k;
        if (-best.second > -slack) touching.push_back(centre(best.first));
      }
      ASSERT_EQ(touching.size(), 2u) << "point " << k;
      std::sort(touching.begin(), touching.end(), [](Vec3 a, Vec3 b) { return a.z > b.z; });
      EXPECT_NEAR(touching[0].z, q.z, 1e-3 * r) << "point " << k;
      EXPECT_LT(touching[1].z, st.z0 + slack) << "point " << k;
      for (const Vec3 c : touching) EXPECT_NEAR(st.tool_sdf(c), r, slack) << "point " << k;
    }
  });
  EXPECT_EQ(checked, 8);
}

// The first 3 draws of the family's seed whose resting walls' feet are all built, one of them raised past its
// crease, and joined (no other corner refused): with the feet joined and the tops left as the straight tools leave them, the body is valid and agrees with
// the rolling ball below two radii under the top (where the tops' balls do not reach), up past the raised levels.
TEST(EverydaySurvey, RaisedFeetJoinedAgreeWithTheRollingBallUnderTheTops) {
  Rng rng(0x5EED0047 + 13);
  int checked = 0;
  for (int i = 0; i < 60 && checked < 3; ++i) {
    const auto [st, r] = draw_side_stand(rng);
    random_uniform(rng, 0, 1);
    const auto walls = resting_walls(st, r);
    if (std::none_of(walls.begin(), walls.end(), [&](const RestingWall& w) {
          const auto rest = foot_rest(st, r, w);
          return rest && blend::crease(*rest, 9) && blend::raised_end_rest_piece(*rest, plate_bottom(st), cadkernel::tol::LINEAR);
        }))
      continue;
    const FootJoin made = foot_join(st, r);
    if (!made.built || !made.body) continue;
    ++checked;
    SCOPED_TRACE(fmt::format("draw {}: {}", i, made.causes));
    EXPECT_EQ(invalid(*made.body), std::nullopt);
    EXPECT_EQ(below_the_tops(st, r, *made.body, 800, static_cast<std::uint64_t>(i)), 0);
  }
  EXPECT_EQ(checked, 3);
}

// ---- the ball rolling down the side to a wall's foot, by brute force ----

// The ball rolling down the plate's side beside a wall crossing it, met from the wall's outward side: at height z the
// centre r off the side (at x, by default X + r) first at r from the box coming in along y from 6r out on the wall's
// side (marched, then halved to the bit); none where it meets nothing, or where it starts inside.
struct SideMeet {
  bool starts_inside = false;
  std::optional<Vec3> centre;
};
SideMeet met_down_the_side(const Stand& st, double r, const RestingWall& w, double z, std::optional<double> at = {}) {
  const double sy = w.normal.y > 0 ? 1.0 : -1.0, x = at.value_or(st.X + r);
  const auto f = [&](double y) { return st.tool_sdf({x, y, z}) - r; };
  double a = w.y + sy * 6 * r, b = a;
  if (!(f(a) > 0)) return {true, std::nullopt};
  for (int m = 0; m < 1200 && f(b) > 0; ++m) a = b, b -= sy * r / 100;
  if (f(b) > 0) return {};
  for (int m = 0; m < 60; ++m) (f(0.5 * (a + b)) > 0 ? a : b) = 0.5 * (a + b);
  return {false, Vec3{x, a, z}};
}
// At each height from 2r above the box's bottom to r below it, that centre and what it touches (touched, within a
// millionth of r), with whether the box's contact faces as the wall or across it. Each change of contacts with the
// height, over r from the box's bottom, where it starts (the heights halfway between steps of r / 200).
std::string rolled_down_the_side(const Stand& st, double r, const RestingWall& w) {
  std::string out, last;
  for (int k = 0; k < 600; ++k) {
    const double z = st.z0 + 2 * r - (k + 0.5) * (3 * r / 600);
    const SideMeet met = met_down_the_side(st, r, w, z);
    if (met.starts_inside) return out + "; starts inside";
    if (!met.centre) {
      if (last != "none") out += fmt::format("{}none from {:+.4f}", out.empty() ? "" : "; ", 2 - (k + 0.5) * 0.005);
      last = "none";
      continue;
    }
    const Vec3 c = *met.centre;
    const std::string t = touched(st, c, r, 1e-6 * r);
    // Whether the box's contact faces as the wall or across it, to a millionth.
    const double h = 1e-7 * r;
    const Vec3 g{st.tool_sdf(c + Vec3{h, 0, 0}) - st.tool_sdf(c - Vec3{h, 0, 0}),
                 st.tool_sdf(c + Vec3{0, h, 0}) - st.tool_sdf(c - Vec3{0, h, 0}),
                 st.tool_sdf(c + Vec3{0, 0, h}) - st.tool_sdf(c - Vec3{0, 0, h})};
    const double cos = g.unit().dot(w.normal);
    const std::string to = cos > 1 - 1e-6 ? " (along the wall)" : std::abs(cos) < 1e-6 ? " (across the wall)" : "";
    if (t + to != last) out += fmt::format("{}{}{} from {:+.4f}", out.empty() ? "" : "; ", t, to, 2 - (k + 0.5) * 0.005);
    last = t + to;
  }
  return out;
}

// Seeded draws (the sweep's default seed) with a wall resting down the side whose foot and top are not described
// (foot_rest and top_rest refuse) where its upright edge stands less than r (1 - |n.y|) past the side: the contacts
// in turn of the ball coming down the side beside it, found by brute force at each height (rolled_down_the_side).
TEST(EverydaySurvey, WallsNotDescribedAtTheFootMeetTheOtherWallBeforeTheUprightEdge) {
  Rng rng(0x5EED0047 + 13);
  std::vector<std::string> seen;
  for (int i = 0; i < 400 && seen.size() < 3; ++i) {
    const auto [st, r] = draw_side_stand(rng);
    random_uniform(rng, 0, 1);
    for (const RestingWall& w : resting_walls(st, r))
      if (!foot_rest(st, r, w) && !top_rest(st, r, w) && w.end.x - st.X < r * (1 - std::abs(w.normal.y)))
        seen.push_back(fmt::format("draw {}: {}", i, rolled_down_the_side(st, r, w)));
  }
  ASSERT_EQ(seen.size(), 3u);
  // The ball never touches the wall itself: down the side it holds the other wall at the upright edge, across it,
  // and from the box's bottom it pivots over that wall's bottom edge, still on the side.
  for (const std::string& s : seen) {
    std::printf("%s\n", s.c_str());
    EXPECT_EQ(s.find("along"), std::string::npos) << s;
    EXPECT_NE(s.find("(across the wall) from +1.9975; plate x+ & tool "), std::string::npos) << s;
    EXPECT_TRUE(s.ends_with("z- (across the wall) from -0.0025")) << s;
  }
}

// Seeded draws (the sweep's default seed) with walls resting down the side, each wall's foot with its upright edge
// standing less than r (1 - |n.y|) past the side, and more by a millionth of r (none stands nearer the bound): the
// gap foot is described on the first and the resting foot not, and on each of the first 8 gap feet the round's
// centres above the box's bottom and the pivot's below it (over the face beyond's bottom edge) are the centres of the
// ball coming down the side found by brute force (met_down_the_side) at each height, a radius off both boxes.
TEST(EverydaySurvey, GapFeetFollowTheBallRolledDownTheSide) {
  Rng rng(0x5EED0047 + 13);
  int gaps = 0, near = 0;
  for (int i = 0; i < 400 && gaps < 8; ++i) {
    const auto [st, r] = draw_side_stand(rng);
    random_uniform(rng, 0, 1);
    for (const RestingWall& w : resting_walls(st, r)) {
      SCOPED_TRACE(fmt::format("draw {}", i));
      const double spare = r * (1 - std::abs(w.normal.y)) - (w.end.x - st.X);
      const auto gap = gap_rest(st, r, w);
      if (std::abs(spare) < 1e-6 * r) {
        ++near;
        continue;
      }
      EXPECT_EQ(gap.has_value(), spare > 0);
      if (!gap) continue;
      EXPECT_FALSE(foot_rest(st, r, w).has_value());
      ++gaps;
      for (int k = 0; k < 40; ++k) {
        const double z = st.z0 + 2 * r - (k + 0.5) * (2.9 * r / 40);
        const SideMeet met = met_down_the_side(st, r, w, z);
        ASSERT_TRUE(met.centre.has_value()) << "height " << k;
        Vec3 want = gap->round_centre(z - st.z0);
        if (z < st.z0) {
          // Over the pivot the centre comes down as the turn goes on.
          double lo = 0.0, hi = gap->pivot.turn();
          for (int m = 0; m < 100; ++m) (gap->pivot.centre(0.5 * (lo + hi)).z > z ? lo : hi) = 0.5 * (lo + hi);
          want = gap->pivot.centre(0.5 * (lo + hi));
        }
        EXPECT_NEAR(want.x, met.centre->x, 1e-9 * r) << "height " << k;
        EXPECT_NEAR(want.y, met.centre->y, 1e-7 * r) << "height " << k;
        EXPECT_NEAR(want.z, z, 1e-9 * r) << "height " << k;
        EXPECT_NEAR(std::min(st.plate_sdf(want), st.tool_sdf(want)), r, 1e-9 * r) << "height " << k;
      }
    }
  }
  EXPECT_EQ(gaps, 8);
  EXPECT_EQ(near, 0);
}

// The first 3 gap walls of the family's seed at the top: the ball over the plate's top edge, its centre a radius from
// that edge at each of 200 angles from the top down to the side, first at r from the box coming in along y from the
// wall's outward side (met_down_the_side), and what it touches in turn (touched, within a millionth of r). From the
// top it rests on the upright edge, and part way over the turn it comes onto the other wall, which it holds down the
// side: the top is not the one resting on the edge all over the turn (TopRest, not described).
TEST(EverydaySurvey, GapWallsTopsComeOffTheUprightEdgeOntoTheOtherWallOverTheTurn) {
  Rng rng(0x5EED0047 + 13);
  std::vector<std::string> seen;
  for (int i = 0; i < 400 && seen.size() < 3; ++i) {
    const auto [st, r] = draw_side_stand(rng);
    random_uniform(rng, 0, 1);
    for (const RestingWall& w : resting_walls(st, r)) {
      if (!gap_rest(st, r, w)) continue;
      EXPECT_FALSE(top_rest(st, r, w).has_value()) << "draw " << i;
      std::string out, last;
      for (int k = 0; k < 200; ++k) {
        const double a = 0.5 * PI * (1 - (k + 0.5) / 200);
        const SideMeet met = met_down_the_side(st, r, w, st.T + r * std::sin(a), st.X + r * std::cos(a));
        const std::string t = met.centre          ? touched(st, *met.centre, r, 1e-6 * r)
                              : met.starts_inside ? "inside"
                                                  : "none";
        if (t != last) out += fmt::format("{}{} from {:.3f}", out.empty() ? "" : "; ", t, a);
        last = t;
      }
      seen.push_back(fmt::format("draw {}: {}", i, out));
    }
  }
  ASSERT_EQ(seen.size(), 3u);
  // Each: the upright edge (the tool's two axes) from the first angle, then the other wall (one axis) from an angle
  // inside the turn.
  for (const std::string& s : seen) {
    std::printf("%s\n", s.c_str());
    const auto first = s.find(": plate x+z+ & tool "), second = s.find("; plate x+z+ & tool ");
    ASSERT_NE(first, std::string::npos) << s;
    ASSERT_NE(second, std::string::npos) << s;
    EXPECT_EQ(s.substr(first + 20, 15), s.substr(first + 20, 4) + " from 1.567") << s;
    EXPECT_EQ(s.find(";", second + 1), std::string::npos) << s;
    const std::string across = s.substr(second + 20);
    EXPECT_EQ(across.substr(2, 6), " from ") << s;
    const double from = std::stod(across.substr(8));
    EXPECT_GT(from, 0.1) << s;
    EXPECT_LT(from, 1.5) << s;
  }
}

// The ball over the plate's side edge against a gap wall: resting on the upright edge from the top, onto the box's
// other wall part way over the turn (gap_top).
std::optional<blend::TopRest> gap_top_rest(const Stand& st, double r, const RestingWall& w) {
  const auto ball = blend::OverEdge::new_({st.X, w.y, st.T}, w.normal, {0, 0, 1}, {1, 0, 0}, r);
  if (!ball) return std::nullopt;
  return blend::gap_top(*ball, {w.end.x, w.end.y, st.T}, {0, 0, 1});
}

// The tool's share of what a ball touches (touched): its axes' letters, two for an edge, one for a face.
std::string tool_touched(const std::string& t) {
  const auto at = t.find("tool ");
  return at == std::string::npos ? "" : t.substr(at + 5);
}

// The first 8 gap walls of the family's seed, at the top: the ball found by brute force (met_down_the_side) at each
// of 200 angles over the turn, 20 places round the upright edge on the top and 20 heights down the side is the gap
// top's (gap_top), to a ten-millionth of r; over the turn it touches the upright edge up to the switch and the other
// wall past it, and the switch's sine is (the upright edge's stand past the side) / r + |n.y|, where the centre's
// offset from the upright edge points square to the other wall.
TEST(EverydaySurvey, GapTopsFollowTheBallOverTheTurn) {
  Rng rng(0x5EED0047 + 13);
  int walls = 0;
  for (int i = 0; i < 400 && walls < 8; ++i) {
    const auto [st, r] = draw_side_stand(rng);
    random_uniform(rng, 0, 1);
    for (const RestingWall& w : resting_walls(st, r)) {
      if (!gap_rest(st, r, w)) continue;
      SCOPED_TRACE(fmt::format("draw {}", i));
      const auto top = gap_top_rest(st, r, w);
      ASSERT_TRUE(top.has_value());
      ++walls;
      const blend::OverEdge& b = top->ball;
      ASSERT_TRUE(b.rest.has_value());
      const double leaves = b.rest->turn;
      EXPECT_NEAR(std::sin(leaves), (w.end.x - st.X) / r + std::abs(w.normal.y), 1e-12);
      const auto check = [&](Vec3 want, double z, double x, const char* where, int k) {
        const SideMeet met = met_down_the_side(st, r, w, z, x);
        ASSERT_TRUE(met.centre.has_value()) << where << " " << k;
        EXPECT_NEAR(met.centre->y, want.y, 1e-7 * r) << where << " " << k;
        EXPECT_NEAR(std::min(st.plate_sdf(want), st.tool_sdf(want)), r, 1e-9 * r) << where << " " << k;
      };
      for (int k = 0; k < 200; ++k) {
        const double a = 0.5 * PI * (k + 0.5) / 200;
        const Vec3 c = b.centre(a);
        EXPECT_NEAR(c.x, st.X + r * std::sin(a), 1e-12 * st.X);
        EXPECT_NEAR(c.z, st.T + r * std::cos(a), 1e-12 * st.T);
        check(c, c.z, c.x, "turn", k);
        const std::string t = touched(st, c, r, 1e-6 * r);
        if (std::abs(a - leaves) > 1e-3) {
          EXPECT_EQ(tool_touched(t).size(), a < leaves ? 4u : 2u) << t << " at " << a;
        }
        EXPECT_EQ(t.substr(0, 11), "plate x+z+ ") << a;
      }
      for (int k = 0; k <= 20; ++k) {
        const Vec3 c = top->round_centre(k / 20.0);
        check(c, c.z, c.x, "round", k);
        if (k > 0) {
          EXPECT_EQ(tool_touched(touched(st, c, r, 1e-6 * r)).size(), 4u) << k;
        }
      }
      for (int k = 1; k <= 20; ++k) {
        const Vec3 c = top->centre(2.0) - Vec3{0, 0, r * k / 20.0};
        check(c, c.z, c.x, "side", k);
        EXPECT_EQ(tool_touched(touched(st, c, r, 1e-6 * r)).size(), 2u) << k;
      }
    }
  }
  EXPECT_EQ(walls, 8);
}

// The first 3 gap walls of each seed: what the ball leaves filled at the top, from the two quarters there alone
// (gap_top's TopRest::filled), agrees with the rolling ball between the boxes at points off the pipe either way, round
// the upright edge, over the turn both sides of the switch and down the side, filled and not.
void expect_gap_top_fills_rolled(std::uint64_t seed, int wanted) {
  int before = 0, after = 0;
  const int checked = check_resting_walls(seed, wanted, [&](const Stand& st, double r, const RestingWall& w, int i) {
    if (!gap_rest(st, r, w)) return false;
    const auto top = gap_top_rest(st, r, w);
    if (!top) return false;
    const RollingBall rolling(st, r);
    Rng points(static_cast<std::uint64_t>(i));
    const double switch_at = 1.0 + top->ball.rest->turn / top->ball.turn();
    int filled = 0, clear = 0;
    for (int m = 0; m < 240; ++m) {
      const double at = random_uniform(points, 0.0, 2.2);
      const Vec3 c = top->centre(at),
                 p = c + (top->envelope(at, random_uniform(points, 0.0, 1.0)) - c) * random_uniform(points, 0.7, 1.4);
      if (std::min(st.plate_sdf(p), st.tool_sdf(p)) < 1e-3 * r || std::abs(top->clearance(p) - r) < 1e-3 * r) continue;
      const auto want = rolling.inside(p);
      if (!want) continue;
      EXPECT_EQ(top->filled(p), *want) << st.text() << " r " << r << " at " << p.x << " " << p.y << " " << p.z;
      ++(*want ? filled : clear);
      ++(at < switch_at ? before : after);
    }
    EXPECT_GE(filled, 3) << st.text() << " r " << r;
    EXPECT_GE(clear, 10) << st.text() << " r " << r;
    return true;
  });
  EXPECT_EQ(checked, wanted);
  EXPECT_GE(before, 30);
  EXPECT_GE(after, 30);
}
TEST(EverydaySurvey, GapTopFillsAgreeWithTheRollingBallA) { expect_gap_top_fills_rolled(0x5EED0047 + 13, 3); }
TEST(EverydaySurvey, GapTopFillsAgreeWithTheRollingBallB) { expect_gap_top_fills_rolled(0x5EED1234 + 13, 3); }

// The first 12 gap walls of the family's seed, at the top: where the prism along the top ends inside the balls
// taking it (the side round, the balls over the turn, and the plain ball over the wall with its round down the side,
// which touch nothing past the wall's end), top_piece_parts' two prisms are valid and hold every point the ball leaves
// filled (TopRest::filled) between the planes where the straight tools take over, the layer on the face beyond over
// the top with them. With the switch early in the turn (3 walls) the prism runs on out of those balls; with the
// switch by the turn's end (draw 45, its side round passing the upright edge 7e-8 off) the round ends on that edge
// and no sliver of a layer is left to close on itself.
TEST(EverydaySurvey, GapTopPrismsHoldTheFill) {
  Rng rng(0x5EED0047 + 13);
  int walls = 0, built = 0, ahead = 0, closed = 0;
  for (int i = 0; i < 400 && walls < 12; ++i) {
    const auto [st, r] = draw_side_stand(rng);
    random_uniform(rng, 0, 1);
    for (const RestingWall& w : resting_walls(st, r)) {
      if (!gap_rest(st, r, w)) continue;
      const auto top = gap_top_rest(st, r, w);
      ASSERT_TRUE(top.has_value());
      ++walls;
      SCOPED_TRACE(fmt::format("draw {}", i));
      const double reach = 1.5 * r;
      const auto parts = blend::top_piece_parts(*top, reach, reach);
      if (!parts) {
        const std::string why = parts.error().message();
        ahead += why.find("runs on out of the side round") != std::string::npos;
        closed += why.find("touches itself") != std::string::npos;
        continue;
      }
      ++built;
      EXPECT_EQ(invalid(parts->top), std::nullopt);
      EXPECT_EQ(invalid(parts->side), std::nullopt);
      const auto top_in = cadkernel::query::SolidIndex::new_(parts->top), side_in = cadkernel::query::SolidIndex::new_(parts->side);
      Rng points(static_cast<std::uint64_t>(i));
      int fill = 0, out = 0;
      for (int m = 0; m < 3000; ++m) {
        const Vec3 q = top->foot + Vec3{random_uniform(points, -2 * r, 2 * r), random_uniform(points, -2 * r, 2 * r),
                                        random_uniform(points, -1.5 * r, 1.5 * r)};
        if ((q - top->foot).dot(top->e2) < -reach || (q - top->foot).dot(top->dir) < -reach || !top->filled(q)) continue;
        ++fill;
        out += top_in.classify(q) == Loc::Out && side_in.classify(q) == Loc::Out;
      }
      EXPECT_GE(fill, 20);
      EXPECT_EQ(out, 0);
    }
  }
  EXPECT_EQ(walls, 12);
  EXPECT_EQ(built, 9);
  EXPECT_EQ(ahead, 3);
  EXPECT_EQ(closed, 0);
}

// The family's first seed's first draw with a gap wall whose band over the turn is made (draw 24; the earlier gap
// wall's seam is lost).
const StandAt GAP_TOP_BAND_MADE{{66.802072817110954, 77.991578266099054, 10.097779963274185, 14.794294914386095,
                                 16.108648039860597, 3.676795776452404, 17.513752417550492, 0.81989267858731218,
                                 {66.423001366002666, 31.238467416882973}},
                                2.3427118723811127};

// That wall's band (top_band_faces, its pipe fitted either side of the switch and joined): the points of its mesh lie
// on the balls' pipe (a radius from the nearest centre, round the end edge or over the turn) and in no clear ball; a
// fiftieth of a radius either way off it (towards that centre, and away) the rolling ball clears the first and leaves
// the second filled (but by a crease, where the second lies in the clear balls beyond).
TEST(EverydaySurvey, GapTopBandsBoundTheRollingBallsFill) {
  const auto& [st, r] = GAP_TOP_BAND_MADE;
  const auto walls = resting_walls(st, r);
  ASSERT_EQ(walls.size(), 1u);
  ASSERT_TRUE(gap_rest(st, r, walls[0]).has_value());
  const auto top = gap_top_rest(st, r, walls[0]);
  ASSERT_TRUE(top.has_value());
  const auto band = blend::top_band_faces(*top, cadkernel::tol::LINEAR);
  ASSERT_EQ(band.stage, blend::TopBandFaces::Stage::valid) << band.why;
  // Each rim lies on a surface bounding the prisms, the one behind the wall's plane on the face beyond's.
  const auto rims = blend::top_band_rims(*top, *band.sheet, cadkernel::tol::LINEAR);
  ASSERT_TRUE(rims.has_value()) << rims.error().message();
  EXPECT_EQ(std::count_if(rims->begin(), rims->end(), [](const auto& rim) { return rim.on == "the face beyond's plane"; }),
            1);
  const RollingBall rolling(st, r);
  const auto mesh = cadkernel::tess::tessellate(*band.sheet, {1e-3 * r, 0.2});
  int agree = 0, differ = 0;
  const std::size_t stride = std::max<std::size_t>(1, mesh.positions.size() / 80);
  for (std::size_t k = 0; k < mesh.positions.size(); k += stride) {
    const Vec3 q = mesh.positions[k];
    double least = INFINITY;
    Vec3 c;
    for (int j = 0; j <= 4000; ++j)
      if (const Vec3 at = top->centre(j / 2000.0); at.distance(q) < least) least = at.distance(q), c = at;
    EXPECT_NEAR(least, r, 1e-4 * r) << q.x << " " << q.y << " " << q.z;
    EXPECT_GT(top->clearance(q), r * (1 - 1e-5)) << q.x << " " << q.y << " " << q.z;
    const Vec3 in = (c - q).unit() * (0.02 * r);
    for (const auto& [p, filled] : {std::pair{q + in, false}, std::pair{q - in, true}}) {
      if (std::min(std::abs(st.plate_sdf(p)), std::abs(st.tool_sdf(p))) < 1e-3 * r) continue;
      // By a crease the point out of the band may lie in the clear balls beyond it.
      if (filled && top->clearance(p) < r * 1.01) continue;
      if (const auto got = rolling.inside(p)) ++(*got == filled ? agree : differ);
    }
  }
  EXPECT_EQ(differ, 0);
  EXPECT_GE(agree, 60);
}

// Draws whose chain runs from a gap foot up a gap wall whose top's piece is built and checked: refused as resting on
// the end edge until the top was looked for as a gap top, now joined (two of each seed, r 2.75 and 3.19 of the
// default, 1.72 and 3.16 of 0x5EED1234). Against the rolling ball.
const StandAt GAP_TOPS_JOINED[] = {
    {{57.792321719416961, 65.860031811555046, 13.156637370538904, 21.535624249028917, 24.828925577178712,
      7.533557102766113, 33.443716595175836, 0.95675688130983683, {54.276471750290199, 30.038067228220363}},
     2.7498671681465869},
    {{67.827333771580669, 68.109917213245168, 17.165712117569974, 13.003129258878385, 14.34760877119311,
      5.4772656591334208, 25.42976373281445, 0.85868388488488456, {67.169152177192686, 31.003538352194468}},
     3.1869073021422984},
    {{65.038408840894618, 54.538014671792887, 23.50021665586274, 11.668978832898322, 22.696025786378947,
      11.113731065340424, 44.522106447548509, 0.63788794563389617, {63.479058516517902, 27.383555890031186}},
     1.7246945000628775},
    {{69.23870313017575, 57.045584211879607, 22.498284132684365, 14.31722435902673, 10.506543017359501,
      4.0664974948322161, 49.997164360067906, 0.6606877433566789, {67.358286093298744, 30.143408260174475}},
     3.1622314130550451}};
void expect_gap_top_joined(const StandAt& draw) {
  const auto walls = resting_walls(draw.st, draw.r);
  ASSERT_EQ(walls.size(), 1u) << draw.st.text();
  ASSERT_TRUE(gap_rest(draw.st, draw.r, walls[0]).has_value()) << draw.st.text();
  expect_draw_rolled({draw.st, draw.r});
}
TEST(EverydaySurvey, GapTopsJoinTheBodyA) { expect_gap_top_joined(GAP_TOPS_JOINED[0]); }
TEST(EverydaySurvey, GapTopsJoinTheBodyB) { expect_gap_top_joined(GAP_TOPS_JOINED[1]); }
TEST(EverydaySurvey, GapTopsJoinTheBodyC) { expect_gap_top_joined(GAP_TOPS_JOINED[2]); }
TEST(EverydaySurvey, GapTopsJoinTheBodyD) { expect_gap_top_joined(GAP_TOPS_JOINED[3]); }

// At points drawn about a gap top's foot between the planes where the straight tools take over, off both bodies and
// the balls' surface, the rolling ball fills what the top's piece holds and clears the rest; at least `least` of each.
void expect_gap_top_piece_fills(const Stand& st, double r, const blend::TopRest& top, const Solid& piece, double reach,
                                std::uint64_t seed, int count, int least) {
  const auto in = cadkernel::query::SolidIndex::new_(piece);
  const RollingBall rolling(st, r);
  Rng points(seed);
  int filled = 0, clear = 0, differ = 0;
  for (int m = 0; m < count; ++m) {
    const Vec3 q = top.foot + Vec3{random_uniform(points, -r, r), random_uniform(points, -r, r),
                                   random_uniform(points, -r, r)};
    if ((q - top.foot).dot(top.e2) < -reach + 1e-3 * r || (q - top.foot).dot(top.dir) < -reach + 1e-3 * r) continue;
    if (std::min(st.plate_sdf(q), st.tool_sdf(q)) < 1e-3 * r || std::abs(top.clearance(q) - r) < 1e-3 * r) continue;
    const auto want = rolling.inside(q);
    const auto got = in.classify(q);
    if (!want || got == Loc::On) continue;
    ++(*want ? filled : clear);
    differ += *want != (got == Loc::In);
  }
  EXPECT_EQ(differ, 0);
  EXPECT_GE(filled, least);
  EXPECT_GE(clear, least);
}

// The gap wall of draw 24 (GAP_TOP_BAND_MADE), its top piece (top_piece): its band's pipe is split just past the
// turn's start, and the strip from there to the turn's start runs between the upright edge's contact and the crease,
// a few hundred-thousandths apart at the split; the layer over the top on the other wall has the upright edge for an edge, and the strip's crease side lies
// within the tolerance of it. Taken along that edge as the contact's rim is, it left the crease's rims on the
// straight fillet's round starting off that face's outline ("do not cut a face"); it is the crease's, in the round.
// And the pipe's contact, down the upright edge to the switch and on over the other wall's plane, was one rim cutting
// that plane's face along its own edge (a valid body whose mesh did not close there): two rims, meeting at the switch.
// Built, valid, its mesh closed, and at points about the corner between the planes where the straight tools take
// over, off both bodies, the rolling ball fills what the piece holds and clears the rest. Joined, the chain is filleted
// as the rolling ball fills it.
TEST(EverydaySurvey, GapTopPieceSewnWhereItsCreaseLeavesTheUprightEdge) {
  const auto& [st, r] = GAP_TOP_BAND_MADE;
  const auto walls = resting_walls(st, r);
  ASSERT_EQ(walls.size(), 1u);
  const auto top = gap_top_rest(st, r, walls[0]);
  ASSERT_TRUE(top.has_value());
  const double reach = 1.5 * r;
  const auto piece = blend::top_piece(*top, reach, reach);
  ASSERT_TRUE(piece.has_value()) << piece.error().message();
  EXPECT_EQ(invalid(*piece), std::nullopt);
  expect_gap_top_piece_fills(st, r, *top, *piece, reach, 24, 3000, 10);
}
TEST(EverydaySurvey, GapTopPieceSewnWhereItsCreaseLeavesTheUprightEdgeJoinsTheBody) {
  expect_gap_top_joined(GAP_TOP_BAND_MADE);
}

// Gap tops whose crease crosses the switch, where the ball goes onto the face beyond and its path's bend jumps: the
// crease bends there too, and one cubic each side of the seam's start left it over a micrometre off at 513 points
// ("the crease is not fitted"). Fitted in cubics joined at the switch, the band is made and the piece built, valid,
// and where it stands clear of both bodies and of the balls' surface the rolling ball fills what it holds and clears
// the rest. Draws of the sweep's seeds: the draw's index, its switch and r.
TEST(EverydaySurvey, GapTopCreaseCrossingTheSwitchIsFitted) {
  struct Draw {
    std::uint64_t seed;
    int draw;
  };
  // Default seed: switch 1.563, r 2.88; 1.502, r 1.55. Second seed: 1.625, r 1.01.
  for (const Draw c : {Draw{0x5EED0047ull + 13, 224}, Draw{0x5EED0047ull + 13, 393}, Draw{0x5EED1234ull + 13, 148}}) {
    SCOPED_TRACE(fmt::format("seed {:x} draw {}", c.seed, c.draw));
    Rng rng(c.seed);
    for (int i = 0; i < c.draw; ++i) {
      (void)draw_side_stand(rng);
      random_uniform(rng, 0, 1);
    }
    const auto [st, r] = draw_side_stand(rng);
    const auto walls = resting_walls(st, r);
    ASSERT_EQ(walls.size(), 1u);
    ASSERT_TRUE(gap_rest(st, r, walls[0]).has_value());
    const auto top = gap_top_rest(st, r, walls[0]);
    ASSERT_TRUE(top.has_value());
    const auto band = blend::top_band_faces(*top, cadkernel::tol::LINEAR);
    EXPECT_EQ(band.stage, blend::TopBandFaces::Stage::valid) << band.why;
    const double reach = 1.5 * r;
    const auto piece = blend::top_piece(*top, reach, reach);
    ASSERT_TRUE(piece.has_value()) << piece.error().message();
    EXPECT_EQ(invalid(*piece), std::nullopt);
    expect_gap_top_piece_fills(st, r, *top, *piece, reach, static_cast<std::uint64_t>(c.draw), 1500, 5);
  }
}

// By hand: over the sweep's 1000 draws of each seed, the gap walls (gap_rest) and how far their tops get: described
// (gap_top), the prisms made (top_piece_parts), the band made (top_band_faces) and the piece (top_piece), with the
// sentences that stop them. The family's seed: 72 gap walls, all described, 60 prisms, 60 bands, 52 pieces; 0x5EED1234:
// 70, all described, 60, 63, 56. Of the pieces not built, 12 and 10 stop at the prism's end where the switch comes
// early (the fillet along the top "runs on out of the side round", GapTopPrismEndWhenTheSwitchComesEarly); of the bands
// not made, 5 and 3 lose the seam at the turn's start. With the seam followed in one Newton step from the nearest
// section there were 51 and 50 bands, 46 and 46 pieces: 9 and 15 seams "lay in a clear ball" just short of the turn's
// start (GapTopSeamOntoThePivotEdgeByTheTurnsStart).
TEST(EverydaySurvey, DISABLED_GapTopsTally) {
  for (const std::uint64_t seed : {0x5EED0047ull + 13, 0x5EED1234ull + 13}) {
    Rng rng(seed);
    int walls = 0, described = 0, parts = 0, bands = 0, pieces = 0;
    std::map<std::string, int> why;
    for (int i = 0; i < 1000; ++i) {
      const auto [st, r] = draw_side_stand(rng);
      random_uniform(rng, 0, 1);
      for (const RestingWall& w : resting_walls(st, r)) {
        if (!gap_rest(st, r, w)) continue;
        ++walls;
        const auto top = gap_top_rest(st, r, w);
        if (!top) continue;
        ++described;
        const double reach = 1.5 * r;
        if (const auto made = blend::top_piece_parts(*top, reach, reach); made)
          ++parts;
        else
          ++why["parts: " + cause_of(made.error().message())];
        const auto band = blend::top_band_faces(*top, cadkernel::tol::LINEAR);
        if (band.stage == blend::TopBandFaces::Stage::valid)
          ++bands;
        else
          ++why["band: " + cause_of(band.why)];
        if (const auto piece = blend::top_piece(*top, reach, reach); piece)
          ++pieces;
        else
          ++why["piece: " + cause_of(piece.error().message()).substr(0, 120)];
      }
    }
    std::printf("seed %llx: %d gap walls, %d described, %d prisms, %d bands, %d pieces\n",
                static_cast<unsigned long long>(seed), walls, described, parts, bands, pieces);
    for (const auto& [k, n] : why) std::printf("%4d x %s\n", n, k.c_str());
  }
}

// The sweep's draw of the family's seed (`second`: 0x5EED1234's) at an index.
StandAt side_draw(bool second, int index) {
  Rng rng(second ? 0x5EED1234ull + 13 : 0x5EED0047ull + 13);
  for (int i = 0; i < index; ++i) {
    (void)draw_side_stand(rng);
    random_uniform(rng, 0, 1);
  }
  const auto [st, r] = draw_side_stand(rng);
  return {st, r};
}

// Gap tops whose seam round the end edge comes onto the pivot edge's contact at the turn's start while the turn of
// the later ball it lies on runs away fast (from 1.28 to 1.15 over the last hundredth of the path on draw 187): from
// the nearest section followed, Newton's method landed on another root, inside a clear ball, and the seam was refused
// there ("lies in a clear ball", a few thousandths short of the turn's start). Walked there in steps (and, on draws
// 487 and 112, within a hair of the turn's start found by halving), every place of the seam lies on its section's
// pipe, in no clear ball, and over the last hundredth before the turn's start it is where that section's stretch
// kept by the contact starts, as the clear balls' own halving finds it. Draws of the sweep's seeds.
TEST(EverydaySurvey, GapTopSeamOntoThePivotEdgeByTheTurnsStart) {
  struct Draw {
    bool second;
    int index;
  };
  for (const Draw d : {Draw{false, 152}, Draw{false, 187}, Draw{false, 199}, Draw{false, 381}, Draw{false, 487},
                       Draw{true, 102}, Draw{true, 112}, Draw{true, 330}, Draw{true, 755}}) {
    SCOPED_TRACE(fmt::format("{} draw {}", d.second ? "second seed" : "default seed", d.index));
    const auto [st, r] = side_draw(d.second, d.index);
    std::vector<RestingWall> gaps;
    for (const RestingWall& w : resting_walls(st, r))
      if (gap_rest(st, r, w)) gaps.push_back(w);
    ASSERT_EQ(gaps.size(), 1u);
    const auto top = gap_top_rest(st, r, gaps[0]);
    ASSERT_TRUE(top.has_value());
    const auto seam = blend::own_seam(*top, cadkernel::tol::LINEAR);
    ASSERT_TRUE(seam.has_value()) << seam.error().message();
    int near_start = 0;
    for (const auto& q : seam->points) {
      EXPECT_LT(q.at.distance(top->envelope(q.turn, q.across)), 1e-12 * st.X) << q.turn;
      EXPECT_GE(top->clearance(q.at), r * (1 - 1e-7)) << q.turn;
      if (q.turn < 0.99 || q.turn >= 1.0) continue;
      ++near_start;
      const auto kept = top->kept(q.turn, 256);
      ASSERT_FALSE(kept.empty()) << q.turn;
      EXPECT_EQ(kept.back().second, 1.0) << q.turn;
      EXPECT_LT(top->envelope(q.turn, kept.back().first).distance(q.at), 1e-6) << q.turn;
    }
    EXPECT_GE(near_start, 3);
  }
}

// Of those, gap tops whose piece is now built (top_piece): valid, and about the corner between the planes where the
// straight tools take over, off both bodies, the rolling ball fills what it holds and clears the rest.
TEST(EverydaySurvey, GapTopPieceBuiltWhereItsSeamComesOntoThePivotEdge) {
  for (const auto& [second, index] : {std::pair{false, 187}, std::pair{true, 112}}) {
    SCOPED_TRACE(fmt::format("{} draw {}", second ? "second seed" : "default seed", index));
    const auto [st, r] = side_draw(second, index);
    std::optional<blend::TopRest> top;
    for (const RestingWall& w : resting_walls(st, r))
      if (gap_rest(st, r, w)) top = gap_top_rest(st, r, w);
    ASSERT_TRUE(top.has_value());
    const double reach = 1.5 * r;
    const auto piece = blend::top_piece(*top, reach, reach);
    ASSERT_TRUE(piece.has_value()) << piece.error().message();
    EXPECT_EQ(invalid(*piece), std::nullopt);
    expect_gap_top_piece_fills(st, r, *top, *piece, reach, static_cast<std::uint64_t>(index), 1500, 5);
  }
}
// And where the chain is joined with it (draw 199 of the family's seed, joined before with the pivot over the side's
// edge in its place), the chain is filleted as the rolling ball fills it; as is draw 983 of 0x5EED1234, whose wall is
// no gap wall, its top's seam followed the same way, refused before.
TEST(EverydaySurvey, GapTopPieceBuiltWhereItsSeamComesOntoThePivotEdgeJoinsTheBody) {
  const auto [st, r] = side_draw(false, 199);
  expect_gap_top_joined({st, r});
}
TEST(EverydaySurvey, TopSeamWalkedOntoThePivotEdgeJoinsTheBody) {
  const auto [st, r] = side_draw(true, 983);
  expect_draw_rolled({st, r});
}

// By hand: gap tops whose switch comes early (draws 38, 58, 152, 340 and 625 of the family's seed, the ball onto the
// face beyond 0.38 to 0.56 of the way over the turn): the prism along the top finds no end inside the side round, the
// balls over the turn and the plain ball over the wall ("runs on out of the side round"), yet past the end edge the
// rolling ball leaves nothing of its section filled by 0.25 to 0.38 r along the face beyond (from filled(): the clear
// balls resting on the face beyond take it). Measured over the section's round and diagonal, a sixteenth of r apart.
TEST(EverydaySurvey, DISABLED_GapTopPrismEndWhenTheSwitchComesEarly) {
  for (const int index : {38, 58, 152, 340, 625}) {
    SCOPED_TRACE(fmt::format("draw {}", index));
    const auto [st, r] = side_draw(false, index);
    std::optional<blend::TopRest> top;
    for (const RestingWall& w : resting_walls(st, r))
      if (gap_rest(st, r, w)) top = gap_top_rest(st, r, w);
    ASSERT_TRUE(top.has_value());
    const auto parts = blend::top_piece_parts(*top, 1.5 * r, 1.5 * r);
    ASSERT_FALSE(parts.has_value());
    EXPECT_NE(parts.error().message().find("runs on out of the side round"), std::string::npos);
    const Vec3 up = top->dir, n = top->e1, out = top->e2;
    std::optional<double> clear_from;
    for (int k = 0; k <= 64 && !clear_from; ++k) {
      const double v = r * k / 16.0;
      int filled = 0;
      for (int i = 0; i <= 32; ++i) {
        const double a = -0.5 * PI - 0.5 * PI * i / 32.0;
        const Vec3 o = top->foot + out * v;
        for (const Vec3 p : {o + n * (r + r * std::cos(a)) + up * (r + r * std::sin(a)),
                             o + (n + up) * (0.5 * r * i / 32.0)})
          filled += std::min(st.plate_sdf(p), st.tool_sdf(p)) > 0.0 && top->filled(p);
      }
      if (filled == 0) clear_from = v;
    }
    ASSERT_TRUE(clear_from.has_value());
    std::printf("draw %d r %.3f switch %.4f: the section is clear from %.4f r past the end edge\n", index, r,
                top->ball.rest->turn, *clear_from / r);
    EXPECT_LT(*clear_from, r);
  }
}

// By hand: the gap tops whose crease crosses the switch (where the ball goes onto the face beyond), over both seeds:
// the switch on the crease's turn scale, what the band and the piece say, the crease's turns and reach, and the
// sharpest bend between its chords (129 samples) with the turn where it lies. Fitted in one cubic each side of the
// seam's start, 30 of these (15 a seed) left the crease 5e-7 to 3e-6 off at 513 points: the sharpest bend lies just
// past the switch on every one, though it is no corner (the next is as sharp): the bend of the crease jumps there.
TEST(EverydaySurvey, DISABLED_GapTopsCreaseOverTheSwitch) {
  for (const std::uint64_t seed : {0x5EED0047ull + 13, 0x5EED1234ull + 13}) {
    Rng rng(seed);
    for (int i = 0; i < 1000; ++i) {
      const auto [st, r] = draw_side_stand(rng);
      random_uniform(rng, 0, 1);
      for (const RestingWall& w : resting_walls(st, r)) {
        if (!gap_rest(st, r, w)) continue;
        const auto top = gap_top_rest(st, r, w);
        if (!top) continue;
        const double sw = 1.0 + top->ball.rest->turn / top->ball.turn();
        const auto cr = blend::crease(*top, 129);
        if (!cr || !(sw < cr->reach)) continue;
        const auto band = blend::top_band_faces(*top, cadkernel::tol::LINEAR);
        const double reach = 1.5 * r;
        const auto piece = blend::top_piece(*top, reach, reach);
        std::printf("seed %llx draw %d r %.3f switch %.4f: band %s; piece %s\n", static_cast<unsigned long long>(seed),
                    i, r, sw, band.why.empty() ? "made" : band.why.c_str(),
                    piece ? "built" : piece.error().message().substr(0, 100).c_str());
        double lo = INFINITY, hi = -INFINITY, bend = 0, bend_at = 0, second = 0;
        for (const auto& q : cr->points) lo = std::min(lo, q.turn), hi = std::max(hi, q.turn);
        for (std::size_t k = 1; k + 1 < cr->points.size(); ++k) {
          const Vec3 a = cr->points[k].at - cr->points[k - 1].at, b = cr->points[k + 1].at - cr->points[k].at;
          if (a.length() < 1e-12 || b.length() < 1e-12) continue;
          const double ang = std::acos(std::clamp(a.dot(b) / (a.length() * b.length()), -1.0, 1.0));
          if (ang > bend) second = bend, bend = ang, bend_at = cr->points[k].turn;
          else second = std::max(second, ang);
        }
        std::printf("  turns %.4f .. %.4f reach %.4f meets %.4f past %d; sharpest bend %.4f rad at %.4f (next %.4f)\n",
                    lo, hi, cr->reach, cr->meets, static_cast<int>(cr->past_reach), bend, bend_at, second);
      }
    }
  }
}

// By hand: on the first 12 gap walls of the family's seed, what top_piece says of the gap top, and what ends each
// kept stretch of the pipe's sections (TopRest::kept) round the upright edge, over the turn either side of the switch
// ("edge" or "face") and past it: a contact, the balls before the turn, the side round or a ball of the turn.
TEST(EverydaySurvey, DISABLED_GapTopsPiecesAndOutlines) {
  Rng rng(0x5EED0047 + 13);
  int walls = 0;
  for (int i = 0; i < 400 && walls < 12; ++i) {
    const auto [st, r] = draw_side_stand(rng);
    random_uniform(rng, 0, 1);
    for (const RestingWall& w : resting_walls(st, r)) {
      if (!gap_rest(st, r, w)) continue;
      const auto top = gap_top_rest(st, r, w);
      if (!top) continue;
      ++walls;
      const double reach = 1.5 * r;
      const auto piece = blend::top_piece(*top, reach, reach);
      std::printf("draw %d leaves %.4f: %s\n", i, top->ball.rest->turn, piece ? "built" : piece.error().message().c_str());
      const auto band = blend::top_band_faces(*top, cadkernel::tol::LINEAR);
      std::printf("  band stage %d: %s\n", static_cast<int>(band.stage), band.why.c_str());
      // The fill outside both prisms: above the top and behind the wall's plane, or elsewhere.
      if (const auto parts = blend::top_piece_parts(*top, reach, reach)) {
        const auto top_in = cadkernel::query::SolidIndex::new_(parts->top), side_in = cadkernel::query::SolidIndex::new_(parts->side);
        Rng points(static_cast<std::uint64_t>(i));
        int fill = 0, out_b = 0, out_else = 0;
        for (int m = 0; m < 20000; ++m) {
          const Vec3 q = top->foot + Vec3{random_uniform(points, -2 * r, 2 * r), random_uniform(points, -2 * r, 2 * r),
                                          random_uniform(points, -1.5 * r, 1.5 * r)};
          if (!top->filled(q) || (q - top->foot).dot(top->e2) < -reach || (q - top->foot).dot(top->dir) < -reach) continue;
          ++fill;
          if (top_in.classify(q) != Loc::Out || side_in.classify(q) != Loc::Out) continue;
          const bool b = q.z > st.T && (q - top->foot).dot(top->e1) < 0;
          ++(b ? out_b : out_else);
          if (out_b + out_else <= 3)
            std::printf("    out at z-T %.3f, off the wall %.3f, off the face beyond %.3f, x-X %.3f (r %.3f)\n", q.z - st.T,
                        (q - top->foot).dot(top->e1), (q - top->foot).dot(top->e2), q.x - st.X, r);
        }
        std::printf("  fill %d outside the prisms: %d above the top behind the wall, %d else\n", fill, out_b, out_else);
      }
      // What ends each kept stretch of the pipe's sections.
      const double tol = 1e-6 * r, sw = 1.0 + top->ball.rest->turn / top->ball.turn();
      const auto on = [&](double at, double t) {
        if (t < 1e-3) return std::string("contact");
        if (t > 1 - 1e-3) return std::string("face contact");
        const Vec3 p = top->envelope(at, t);
        if (at > 1.0 && std::abs(blend::round_gap(*top, p)) <= tol) return std::string("before");
        if (std::abs(blend::side_gap(*top, p)) <= tol) return std::string("side round");
        double best = INFINITY, where = 0;
        for (int k = 0; k <= 20000; ++k) {
          const double s = 1.0 + k / 20000.0;
          if (std::abs(s - at) < 0.02) continue;
          if (const double d = std::abs(p.distance(top->centre(s)) - r); d < best) best = d, where = s;
        }
        return best <= 1e-4 * r ? fmt::format("ball {:.3f}", where) : fmt::format("? {:.1e}", best / r);
      };
      for (const double at : {0.5, 0.9, 1.02, 1.1, 1.2, 1.3, 1.4, sw - 0.02, sw + 0.02, 1.6, 1.7, 1.8, 1.9, 1.98}) {
        std::string line = fmt::format("  w {:.3f}{}:", at, at < sw ? " edge" : " face");
        for (const auto& [t0, t1] : top->kept(at)) line += fmt::format(" [{:.3f} {} .. {:.3f} {}]", t0, on(at, t0), t1, on(at, t1));
        std::printf("%s\n", line.c_str());
      }
    }
  }
}

// The first 8 gap feet of the family's seed: each piece built within the plate's side (gap_foot_piece), valid, and
// agreeing with the rolling ball about it below the box's bottom (outside the boxes: it is joined to them); and the
// wedge between the side, the wall and the other wall's plane over the box's bottom, which the piece leaves to the
// round's tool, filled by the rolling ball.
TEST(EverydaySurvey, GapFeetPiecesAgreeWithTheRollingBall) {
  Rng rng(0x5EED0047 + 13);
  int built = 0, low = 0;
  for (int i = 0; i < 400 && built < 8; ++i) {
    const auto [st, r] = draw_side_stand(rng);
    random_uniform(rng, 0, 1);
    for (const RestingWall& w : resting_walls(st, r)) {
      const auto gap = gap_rest(st, r, w);
      if (!gap) continue;
      SCOPED_TRACE(fmt::format("draw {}", i));
      const auto piece = blend::gap_foot_piece(*gap, plate_bottom(st), cadkernel::tol::LINEAR);
      // Within a radius of the plate's bottom the ball passes over its bottom edge, off the side.
      if (st.z0 < r) {
        ++low;
        ASSERT_FALSE(piece.has_value());
        EXPECT_EQ(piece.error().message(), "the ball's contacts reach past the wall's end, where it rests on the edge");
        continue;
      }
      ASSERT_TRUE(piece.has_value()) << piece.error().message();
      ++built;
      EXPECT_EQ(invalid(*piece), std::nullopt);
      Rng points(static_cast<std::uint64_t>(i));
      const FootMisses miss =
          piece_misses(st, r, gap->pivot.centre(gap->far_end()), gap->pivot.run(true), *piece, 150, points);
      EXPECT_EQ(miss.wrong, 0);
      EXPECT_GE(miss.decided, 40);
      // The wedge: the triangle of the wall's bottom edge's ends and the point where the other wall's plane meets the
      // side, up to a radius over the box's bottom.
      const RollingBall rolling(st, r);
      const Vec3 a{st.X, w.y, 0}, b{w.end.x, w.end.y, 0}, c{st.X, gap->pivot.vertex.y, 0};
      int filled = 0;
      for (int m = 0; m < 20; ++m) {
        double u = random_uniform(points, 0, 1), v = random_uniform(points, 0, 1);
        if (u + v > 1) u = 1 - u, v = 1 - v;
        const Vec3 p = a + (b - a) * u + (c - a) * v + Vec3{0, 0, st.z0 + random_uniform(points, 0, r)};
        if (!(st.tool_sdf(p) > 0)) continue;
        const auto want = rolling.inside(p);
        EXPECT_NE(want, std::optional<bool>(false)) << p.x << " " << p.y << " " << p.z;
        filled += want == std::optional<bool>(true);
      }
      EXPECT_GE(filled, 10);
    }
  }
  EXPECT_EQ(built, 8);
  EXPECT_EQ(low, 1);
}

// The first 3 draws of the family's seed with a gap foot (GapFoot) whose resting walls' feet are all built, each
// gap foot's piece within the plate's side, and joined (no other corner refused): with the feet joined and the tops
// left as the straight tools leave them, the body is valid and agrees with the rolling ball below two radii under the
// top, and close about each gap foot; the whole fillet keeps the resting refusal where the top is not built.
TEST(EverydaySurvey, GapFeetJoinedAgreeWithTheRollingBallBelowTheTops) {
  Rng rng(0x5EED0047 + 13);
  int checked = 0;
  for (int i = 0; i < 200 && checked < 3; ++i) {
    const auto [st, r] = draw_side_stand(rng);
    random_uniform(rng, 0, 1);
    const auto walls = resting_walls(st, r);
    bool gapped = false, built = !walls.empty();
    for (const RestingWall& w : walls) {
      const auto rest = foot_rest(st, r, w);
      const auto gap = gap_rest(st, r, w);
      gapped = gapped || gap.has_value();
      built = built &&
              (rest ? !blend::crease(*rest, 9) && blend::end_rest_piece(*rest, plate_bottom(st), cadkernel::tol::LINEAR)
                    : gap && blend::gap_foot_piece(*gap, plate_bottom(st), cadkernel::tol::LINEAR));
    }
    if (!gapped || !built) continue;
    const auto joined = cadkernel::ops::boolean::union_(*prim::make_box({0, 0, 0}, {st.X, st.Y, st.T}), st.tool());
    ASSERT_TRUE(joined.has_value());
    const auto body = blend::fillet_resting_feet(*joined, meeting_edges(*joined, st), r);
    SCOPED_TRACE(fmt::format("draw {}: {}", i, st.text()));
    ASSERT_TRUE(body.has_value()) << body.error().message();
    ++checked;
    EXPECT_EQ(invalid(*body), std::nullopt);
    EXPECT_EQ(below_the_tops(st, r, *body, 800, static_cast<std::uint64_t>(i)), 0);
    // Close about each gap foot: from the wall's bottom edge to the pivot's far end section, a radius and a half
    // under the box's bottom to one over it.
    Rng points(static_cast<std::uint64_t>(i) + 1);
    const RollingBall rolling(st, r);
    for (const RestingWall& w : walls)
      if (const auto gap = gap_rest(st, r, w)) {
        const Vec3 far = gap->pivot.centre(gap->far_end());
        const double lo = std::min({w.y, w.end.y, gap->pivot.vertex.y, far.y}) - 0.5 * r,
                     hi = std::max({w.y, w.end.y, gap->pivot.vertex.y, far.y}) + 0.5 * r;
        const Disagreement miss =
            monte_carlo(*body, rolling, {st.X, lo, st.z0 - 1.5 * r}, {st.X + 2 * r, hi, st.z0 + r}, 600, points);
        EXPECT_EQ(miss.count, 0) << miss.first.x << " " << miss.first.y << " " << miss.first.z;
      }
    // The whole chain: refused as resting on the wall's end, or, where the gap top's piece is built too (draw 24,
    // GapTopPieceSewn...), filleted as the rolling ball fills it.
    const auto whole = stand_filleted(st, r);
    if (whole) {
      EXPECT_EQ(i, 24);
      expect_rolled(st, r, *whole);
    } else {
      EXPECT_NE(whole.error().message().find("such a ball is not supported"), std::string::npos)
          << whole.error().message();
    }
  }
  EXPECT_EQ(checked, 3);
}

// Seeded draws with no wall resting down the side whose box's bottom stands less than a radius above the plate's
// bottom, refused as resting on a wall's end: the contacts of the ball rolling down the side beside each wall crossing it, by brute force.
TEST(EverydaySurvey, LowBoxesWithNoRestingWallRolledDownTheSide) {
  Rng rng(0x5EED0047 + 13);
  std::vector<std::string> seen;
  for (int i = 0; i < 400 && seen.size() < 3; ++i) {
    const auto [st, r] = draw_side_stand(rng);
    random_uniform(rng, 0, 1);
    if (!(st.z0 < r) || !resting_walls(st, r).empty()) continue;
    const auto body = stand_filleted(st, r);
    if (body || body.error().message().find("rests on its end") == std::string::npos) continue;
    for (const RestingWall& w : resting_walls(st, r, true))
      seen.push_back(fmt::format("draw {}: {}", i, rolled_down_the_side(st, r, w)));
  }
  ASSERT_GE(seen.size(), 3u);
  // Down the side the ball holds the wall, from the box's bottom it pivots over the wall's bottom edge, and it leaves
  // the side (passing below the plate's bottom, over its bottom edge) before the pivot ends, on the edge alone.
  for (const std::string& s : seen) {
    std::printf("%s\n", s.c_str());
    EXPECT_NE(s.find("(along the wall) from +1.9975; plate x+ & tool "), std::string::npos) << s;
    EXPECT_NE(s.find("z- from -0.0025; "), std::string::npos) << s;
    EXPECT_NE(s.rfind("; tool "), std::string::npos) << s;
  }
}

// A seeded draw as those above (the family's first seed) whose pivot rests on the plate's bottom edge from the dip
// as FOOT_DIP_DRAWS' do, the crease with the round reaching behind the end section of the fillet down the side.
const StandAt LOW_BOX_CREASE_BEHIND{{36.743336107856706, 67.601587120947215, 16.140500379678148, 21.161802190340971,
                                     13.449642646824048, 1.1666766234939365, 45.695878845113405, 0.36360026732687922,
                                     {35.046675262367394, 37.961597222311489}},
                                    1.7895431934847652};

// How deep, by brute force, the section of the pipe where the ball starts to rest on the plane's end (off the round
// of the fillet along the first face) lies inside the path's balls a fiftieth of the turn or more away from it.
double self_fold_at_rest(const blend::OverEdge& ball, const blend::OverEdge& rest) {
  const double from = rest.rest->turn, span = rest.turn();
  double deepest = 0.0;
  for (int j = 0; j <= 10; ++j) {
    const Vec3 p = rest.envelope(from, j / 10.0);
    if (!(blend::round_gap(ball, false, p) > 0.0)) continue;
    for (int k = 0; k <= 2000; ++k) {
      const double b = span * k / 2000;
      if (std::abs(b - from) >= 0.02) deepest = std::max(deepest, rest.r - p.distance(rest.centre(b)));
    }
  }
  return deepest;
}

// How far, in radii, the crease of the pipe with the round of the fillet along the first face reaches behind that
// fillet's end section.
double crease_behind(const blend::OverEdge& ball, const blend::Crease& found) {
  double behind = 0.0;
  for (const auto& q : found.points)
    behind = std::max(behind, -(q.at - ball.centre(0.0)).dot(ball.run(false)) / ball.r);
  return behind;
}

// The low boxes of FOOT_DIP_DRAWS and LOW_BOX_CREASE_BEHIND (`behind`): the fillet down the side, the tool's wall
// leaning back over the side, pivots over the wall's bottom edge (its pipe folding into that fillet's round) and, at
// turn asin(z0 / r), its contact on the side reaches the plate's bottom. Past that turn the ball rests on the plate's
// bottom edge instead (OverEdge::resting_on): by brute force its centre
// stands clear of both boxes touching that edge and the wall's bottom edge alone, its great arc between them bounds
// what the rolling ball fills (RollingBall::held, within the search's reach), and at the turn's end it is the
// resting ball of the fillet along the bottom, touching that edge and the box's bottom. The plain pipe, still on
// the side's plane, lies in those clear balls there: what the folded piece of the plain ball fills past the turn is
// not filled. The ball leaves the side in the dip, short of the crease's reach, and there the pipe folds over
// itself into the balls further on, a crease of its own no piece holds: the resting ball's folded piece is refused
// (so, or for the crease with the round running behind the end section of the fillet down the side), and such draws
// stay refused.
void low_box_pivot_described(const StandAt& draw, bool behind) {
  const auto& [st, r] = draw;
  SCOPED_TRACE(st.text() + fmt::format(" r{}", g(r)));
  const auto walls = resting_walls(st, r, true);
  ASSERT_EQ(walls.size(), 1u);
  const RestingWall& w = walls[0];
  EXPECT_LT(w.normal.x, 0.0);
  const auto ball = blend::OverEdge::new_({st.X, w.y, st.z0}, {1, 0, 0}, w.normal, {0, 0, -1}, r);
  ASSERT_TRUE(ball.has_value());
  EXPECT_TRUE(ball->folds());
  const auto rest = blend::OverEdge::resting_on(*ball, {st.X, 0, 0}, {0, 1, 0});
  ASSERT_TRUE(rest.has_value());
  ASSERT_TRUE(rest->rest->second);
  const double from = rest->rest->turn, span = ball->turn();
  EXPECT_NEAR(from, std::asin(st.z0 / r), 1e-9);
  EXPECT_NEAR(ball->plane_contact(from).z, 0.0, 1e-9 * r);
  const RollingBall rolling(st, r);
  // Before the turn the ball stays on the side.
  for (const double f : {0.25, 0.75}) {
    const Vec3 c = rest->centre(from * f);
    EXPECT_NEAR(std::min(st.plate_sdf(c), st.tool_sdf(c)), r, 1e-9 * r) << f;
    EXPECT_EQ(touched(st, c, r, 1e-6 * r).substr(0, 15), "plate x+ & tool") << f;
  }
  double plain_held = 0.0;
  for (int k = 1; k <= 6; ++k) {
    const double a = from + (span - from) * k / 6.0;
    const Vec3 c = rest->centre(a);
    EXPECT_NEAR(std::min(st.plate_sdf(c), st.tool_sdf(c)), r, 1e-9 * r) << a;
    const std::string t = touched(st, c, r, 1e-6 * r);
    if (k < 6) {
      EXPECT_TRUE(t.starts_with("plate x+z- & tool ") && t.ends_with("z-") && t.size() == 22) << a << ": " << t;
    } else {
      EXPECT_EQ(t, "plate x+z- & tool z-");
    }
    // Between the plate's edge and the middle of the arc, away from the dip by the wall's edge.
    for (const double across : {0.1, 0.5}) EXPECT_LT(std::abs(rolling.held(rest->envelope(a, across))), 3e-3 * r) << a;
    plain_held = std::max(plain_held, rolling.held(ball->envelope(a, 0.5)));
  }
  EXPECT_GT(plain_held, 1e-2 * r);
  const Vec3 end = rest->centre(span);
  EXPECT_NEAR(end.x - st.X, std::sqrt(r * r - (r - st.z0) * (r - st.z0)), 1e-9 * r);
  EXPECT_NEAR(end.z, st.z0 - r, 1e-9 * r);
  const auto found = blend::crease(*rest, 9);
  ASSERT_TRUE(found.has_value());
  EXPECT_FALSE(found->second);
  EXPECT_LT(from, found->reach);
  // Where the ball leaves the side, the pipe's section passes, off the round, into balls of the path further on:
  // the pipe folds over itself there.
  EXPECT_GT(self_fold_at_rest(*ball, *rest), 5e-5 * r);
  if (behind) {
    EXPECT_GT(crease_behind(*rest, *found), 1e-2);
  } else {
    EXPECT_EQ(crease_behind(*rest, *found), 0.0);
  }
  EXPECT_TRUE(blend::folded_pivot_piece(*ball, 0.5 * r, cadkernel::tol::LINEAR).has_value());
  const auto piece = blend::folded_pivot_piece(*rest, 0.5 * r, cadkernel::tol::LINEAR);
  ASSERT_FALSE(piece.has_value());
  EXPECT_EQ(piece.error().message(), behind ? "the crease runs behind the leaning fillet's end section"
                                            : "the pipe folds over itself where the ball leaves the plane's end");
}

TEST(EverydaySurvey, LowBoxesPivotRestingOnThePlatesBottomEdgePastTheSide) {
  for (const StandAt& draw : FOOT_DIP_DRAWS) low_box_pivot_described(draw, false);
  low_box_pivot_described(LOW_BOX_CREASE_BEHIND, true);
}

// A low box whose pivot down the side rests on the plate's bottom edge from outside the dip: the ball leaves the side
// past the crease's reach. About that turn the path bends sharply and the pipe, off the round, runs into the balls
// either side of the bend (by brute force, about a ten-thousandth of a radius deep), where a ball clear of both boxes
// holds it: the piece fitted through those sections folds over itself (its spline's normal turns over near the
// joint with the resting part, and classify reads the body wrong about it). The folded piece is refused so, the
// plain ball's is built, and the fillet is refused with the resting sentence.
TEST(EverydaySurvey, LowBoxesPivotRestingPastTheDipRefusedWhereItsPipeFolds) {
  const Stand st{52.701025985060014, 79.896870093863029, 11.096544501095458, 19.052386029379988, 15.06792280115295,
                 2.2084032812879859, 26.620412651869614, 0.41925560419422769, {51.893508542652107, 28.336910800007988}};
  const double r = 2.809062466968026;
  const auto walls = resting_walls(st, r, true);
  ASSERT_EQ(walls.size(), 1u);
  const auto ball = blend::OverEdge::new_({st.X, walls[0].y, st.z0}, {1, 0, 0}, walls[0].normal, {0, 0, -1}, r);
  ASSERT_TRUE(ball.has_value());
  ASSERT_TRUE(ball->folds());
  const auto rest = blend::OverEdge::resting_on(*ball, {st.X, 0, 0}, {0, 1, 0});
  ASSERT_TRUE(rest.has_value());
  ASSERT_TRUE(rest->rest->second);
  const double from = rest->rest->turn, span = rest->turn();
  EXPECT_NEAR(from, std::asin(st.z0 / r), 1e-9);
  const auto found = blend::crease(*rest, 9);
  ASSERT_TRUE(found.has_value());
  EXPECT_FALSE(found->second);
  EXPECT_GT(from, found->reach + 1e-2);
  // The deepest an envelope point off the round lies inside a ball of the path, over sections about the bend.
  std::vector<Vec3> centres;
  for (int k = 0; k <= 4000; ++k) centres.push_back(rest->centre(span * k / 4000));
  const RollingBall rolling(st, r);
  double deepest = 0.0;
  Vec3 at;
  for (int i = -10; i <= 10; ++i)
    for (int j = 1; j < 40; ++j) {
      const Vec3 p = rest->envelope(from + 0.01 * i, j / 40.0);
      if (!(blend::round_gap(*rest, false, p) > 0.0)) continue;
      double least = INFINITY;
      for (const Vec3 c : centres) least = std::min(least, p.distance(c));
      if (r - least > deepest) deepest = r - least, at = p;
    }
  EXPECT_GT(deepest, 5e-5 * r);
  EXPECT_LT(deepest, 1e-3 * r);
  EXPECT_GT(rolling.held(at), 0.5 * deepest) << at.debug();
  EXPECT_TRUE(blend::folded_pivot_piece(*ball, 0.5 * r, cadkernel::tol::LINEAR).has_value());
  const auto piece = blend::folded_pivot_piece(*rest, 0.5 * r, cadkernel::tol::LINEAR);
  ASSERT_FALSE(piece.has_value());
  EXPECT_EQ(piece.error().message(), "the pipe folds over itself where the ball leaves the plane's end");
  const auto body = stand_filleted(st, r);
  ASSERT_FALSE(body.has_value());
  EXPECT_NE(body.error().message().find("rests on its end"), std::string::npos) << body.error().message();
  EXPECT_NE(body.error().message().find("a radius under 2.208 keeps the balls on the faces"), std::string::npos)
      << body.error().message();
}

// The nearest centre, by brute force, of the resting pivot's path over the turns [a0, a1] to p: its turn and distance.
std::pair<double, double> nearest_centre(const blend::OverEdge& ball, Vec3 p, double a0, double a1) {
  double best = a0, least = INFINITY;
  for (int k = 0; k <= 20000; ++k) {
    const double a = a0 + (a1 - a0) * k / 20000;
    if (const double d = p.distance(ball.centre(a)); d < least) least = d, best = a;
  }
  double lo = std::max(a0, best - (a1 - a0) / 20000), hi = std::min(a1, best + (a1 - a0) / 20000);
  for (int k = 0; k < 200; ++k) {
    const double m0 = lo + (hi - lo) / 3, m1 = hi - (hi - lo) / 3;
    if (p.distance(ball.centre(m0)) < p.distance(ball.centre(m1))) {
      hi = m1;
    } else {
      lo = m0;
    }
  }
  const double a = 0.5 * (lo + hi);
  return {a, std::min(least, p.distance(ball.centre(a)))};
}

// The low boxes' resting pivot of FOOT_DIP_DRAWS: where the ball leaves the side for the plate's bottom edge its pipe
// folds over itself, the sheet past that turn running back into the balls before it. The crease where the two
// sheets cross, by brute force: each point a radius from the ball of its own section past the turn and from the
// nearest ball before it (so on that ball's section), both balls clear of the boxes, and no clear ball holding it;
// the fitted curve within the tolerance of both sheets, and its ends on the turn's section.
TEST(EverydaySurvey, LowBoxesPivotsOwnCreaseWhereTheBallLeavesTheSide) {
  for (const StandAt& draw : FOOT_DIP_DRAWS) {
    const auto& [st, r] = draw;
    SCOPED_TRACE(st.text() + fmt::format(" r{}", g(r)));
    const RestingWall w = resting_walls(st, r, true).at(0);
    const auto ball = blend::OverEdge::new_({st.X, w.y, st.z0}, {1, 0, 0}, w.normal, {0, 0, -1}, r);
    ASSERT_TRUE(ball.has_value());
    const auto rest = blend::OverEdge::resting_on(*ball, {st.X, 0, 0}, {0, 1, 0});
    ASSERT_TRUE(rest.has_value());
    const double from = rest->rest->turn, span = rest->turn();
    const auto own = blend::own_crease(*rest, cadkernel::tol::LINEAR);
    ASSERT_TRUE(own.has_value()) << own.error().display();
    // Back up from the reach it runs onto the round of the fillet down the side, short of the turn's section.
    EXPECT_TRUE(own->meets_round);
    EXPECT_GT(own->points.size(), 9u);
    EXPECT_LT(own->points.size(), 17u);
    EXPECT_GT(own->reach, from + 1e-2);
    EXPECT_LT(own->reach, span);
    const RollingBall rolling(st, r);
    const auto boxes = [&](Vec3 p) { return std::min(st.plate_sdf(p), st.tool_sdf(p)); };
    for (std::size_t k = 0; k < own->points.size(); ++k) {
      const auto& q = own->points[k];
      SCOPED_TRACE(k);
      EXPECT_GE(q.turn, from);
      EXPECT_LE(q.turn, own->reach);
      EXPECT_NEAR(q.at.distance(rest->centre(q.turn)), r, 1e-9 * r);
      EXPECT_NEAR(boxes(rest->centre(q.turn)), r, 1e-9 * r);
      const auto [a1, d1] = nearest_centre(*rest, q.at, 0.0, from);
      // Where it meets the round.
      if (k + 1 == own->points.size()) {
        EXPECT_NEAR(blend::round_gap(*rest, false, q.at), 0.0, 1e-9 * r);
      }
      // The first on the turn's section itself, carried on to it from just past.
      if (k == 0) {
        EXPECT_NEAR(q.turn, from, 1e-12);
        EXPECT_NEAR(d1, r, 1e-7 * r);
        continue;
      }
      // On the earlier ball's section: its centre nearest, inside the turns before.
      EXPECT_NEAR(d1, r, 1e-9 * r);
      EXPECT_LT(a1, from - 1e-9);
      EXPECT_NEAR((q.at - rest->centre(a1)).dot(rest->tangent(a1).unit()), 0.0, 1e-6 * r);
      EXPECT_NEAR(boxes(rest->centre(a1)), r, 1e-9 * r);
      EXPECT_GT(nearest_centre(*rest, q.at, 0.0, span).second, r - 1e-9 * r);
      EXPECT_LT(rolling.held(q.at), 1e-7 * r);
    }
    const auto& c = own->curve;
    EXPECT_LT(c.point(c.t0()).distance(own->points.front().at), 1e-9 * r);
    EXPECT_LT(c.point(c.t1()).distance(own->points.back().at), 1e-9 * r);
    for (int k = 0; k <= 40; ++k) {
      const Vec3 p = c.point(c.t0() + (c.t1() - c.t0()) * k / 40.0);
      EXPECT_NEAR(nearest_centre(*rest, p, 0.0, from).second, r, cadkernel::tol::LINEAR) << k;
      EXPECT_NEAR(nearest_centre(*rest, p, from, span).second, r, cadkernel::tol::LINEAR) << k;
    }
  }
}

// Over the family's draws (OMBRIC_SURVEY_SEED, OMBRIC_SURVEY_CASES): the low boxes (bottom under a radius above the
// plate's bottom) with no resting wall refused as resting on an end, by whether the pivot down the side rests on
// the plate's bottom edge, where it leaves it against the crease's reach, how deep its pipe folds over itself there
// (self_fold_at_rest), how far its crease reaches behind the end section of the fillet down the side, and what its
// folded piece says. At the first seed, 19 draws: every pipe folds over itself there by 5e-5 r or more, 18 rest from
// the dip (12 of them with the crease behind) and one has no crease; at the second, 16 such draws from the dip (14
// with the crease behind) and one where neither wall crossing the side leans back over it.
TEST(EverydaySurvey, DISABLED_LowBoxesTallied) {
  std::map<std::string, int> groups;
  for_survey_draws([&](int, const Stand& st, double r) {
    if (!(st.z0 < r) || !resting_walls(st, r).empty()) return;
    const auto body = stand_filleted(st, r);
    if (body || body.error().message().find("rests on its end") == std::string::npos) return;
    std::string what;
    for (const RestingWall& w : resting_walls(st, r, true)) {
      const auto ball = blend::OverEdge::new_({st.X, w.y, st.z0}, {1, 0, 0}, w.normal, {0, 0, -1}, r);
      const auto rest = ball ? blend::OverEdge::resting_on(*ball, {st.X, 0, 0}, {0, 1, 0}) : std::nullopt;
      if (!rest) {
        what += "[no resting pivot]";
        continue;
      }
      const auto found = blend::crease(*rest, 9);
      const auto piece = blend::folded_pivot_piece(*rest, 0.5 * r, cadkernel::tol::LINEAR);
      const double behind = found ? crease_behind(*rest, *found) : 0.0;
      const double fold = self_fold_at_rest(*ball, *rest) / r;
      what += fmt::format("[{}{}, pipe folds over itself {}, crease {} behind, {}]", ball->folds() ? "folds" : "flat",
                          !found                            ? ", no crease"
                          : rest->rest->turn < found->reach ? ", rests from the dip"
                                                            : ", rests past the dip",
                          fold > 1e-3   ? "over 1e-3 r"
                          : fold > 5e-5 ? "over 5e-5 r"
                                        : "not",
                          behind > 1e-2   ? "over r / 100"
                          : behind > 1e-6 ? "a little"
                                          : "not",
                          piece ? "piece built" : piece.error().display());
    }
    ++groups[what];
  });
  for (const auto& [k, n] : groups) std::printf("%d x %s\n", n, k.c_str());
}

// By hand, over the family's draws (OMBRIC_SURVEY_SEED, OMBRIC_SURVEY_CASES): the low boxes refused with a wall whose
// foot's plain piece is refused as reaching past the plate's bottom: the draw, how low the centres round the foot's
// corner and over the pivot go, the top's piece (resting all over or over part of the turn), the foot resting on the
// plate's bottom edge past the corner (its piece and how it agrees with the rolling ball) or why there is none, and
// the sets of the boxes' features the clear balls about the foot's corner touch (within a radius and a half), with a
// centre of each in radii from the corner.
TEST(EverydaySurvey, DISABLED_LowFeetTallied) {
  int walls = 0, tops = 0;
  for_survey_draws([&](int i, const Stand& st, double r) {
    if (!(st.z0 < r)) return;
    std::vector<std::pair<RestingWall, blend::EndRest>> low;
    for (const RestingWall& w : resting_walls(st, r)) {
      const auto rest = foot_rest(st, r, w);
      if (!rest || blend::crease(*rest, 9)) continue;
      const auto piece = blend::end_rest_piece(*rest, plate_bottom(st), cadkernel::tol::LINEAR);
      if (!piece && piece.error().message().find("past the wall's end") != std::string::npos) low.emplace_back(w, *rest);
    }
    if (low.empty()) return;
    const auto body = stand_filleted(st, r);
    if (body) return;
    std::printf("draw %d r %.17g %s: %s\n", i, r, st.text().c_str(), body.error().message().substr(0, 60).c_str());
    for (const auto& [w, rest] : low) {
      ++walls;
      double lowest = INFINITY, pivot_lowest = INFINITY;
      for (int k = 0; k <= 200; ++k) {
        lowest = std::min(lowest, rest.corner_centre(k / 200.0).z);
        pivot_lowest = std::min(pivot_lowest, rest.centre(1.0 + k / 200.0).z);
      }
      const Vec3 corner{w.end.x, w.end.y, st.T};
      std::string top = "top: no ball";
      if (const auto ball = blend::OverEdge::new_({st.X, w.y, st.T}, w.normal, {0, 0, 1}, {1, 0, 0}, r)) {
        if (const auto all = blend::TopRest::new_(*ball, corner, {0, 0, 1})) {
          const auto piece = blend::top_piece(*all, 1.5 * r, 1.5 * r);
          top = piece ? "top all over, piece built" : "top all over, piece refused: " + piece.error().display();
        } else if (const auto part = top_part_rest(st, r, w)) {
          const auto piece = blend::part_top_piece(*part, 1.5 * r, 1.5 * r);
          top = piece ? "top over part, piece built" : "top over part, piece refused: " + piece.error().display();
        } else {
          top = "top neither";
        }
      }
      tops += top.find("built") != std::string::npos;
      std::string low_foot = "round the corner below the plate";
      if (const auto resting = blend::foot_resting_on_end(rest, plate_bottom(st), cadkernel::tol::LINEAR)) {
        const auto piece = blend::end_rest_piece(*resting, plate_bottom(st), cadkernel::tol::LINEAR);
        if (piece) {
          Rng points(static_cast<std::uint64_t>(i));
          const FootMisses miss = foot_piece_misses(st, r, *resting, *piece, 400, points);
          low_foot = fmt::format("resting piece built, {} of {} decided wrong, {} filled", miss.wrong, miss.decided,
                                 miss.filled);
        } else {
          low_foot = "resting piece refused: " + piece.error().display();
        }
      }
      std::printf("  wall at y %.6f, U (%.6f, %.6f) %.4f r past the side, z0 %.4f r; centres round the corner down to "
                  "%.4f r, over the pivot %.4f r; %s\n",
                  w.y, w.end.x, w.end.y, (w.end.x - st.X) / r, st.z0 / r, lowest / r, pivot_lowest / r, top.c_str());
      std::printf("  %s\n", low_foot.c_str());
      Rng rng(static_cast<std::uint64_t>(i));
      const Vec3 C{w.end.x, w.end.y, st.z0};
      for (const auto& [set, seen] : contacts_near(st, r, C, 1.5 * r, 4000, 2e-3 * r, rng))
        std::printf("    %5d x %s, e.g. at %s\n", seen.first, set.c_str(), ((seen.second - C) * (1 / r)).debug().c_str());
    }
    std::fflush(stdout);
  });
  std::printf("%d walls, %d with the top's piece built\n", walls, tops);
}

// By hand, over the side-edge family's draws: each corner whose ball rolls over the side with the turn's first section
// whole and the pivot's pipe crossing later sections, with where the pivot's crease starts (its turn, its share of the
// section's arc from the pinch, how far it lies off the edge turned round, whether the crossed piece is built), and
// how deep the other balls take that section's arc at shares of the tip's from a quarter to four times it (in r):
// where the pipe only grazes the round by the pinch, deeper as the cube of the share, the crease is met where that
// graze passes the kept stretches' slack, and its tip lies off the edge as the square of its share. Where the piece
// is refused, the crease's points follow, with how deep the other balls take each one's section half way to it.
TEST(EverydaySurvey, DISABLED_CrossedCreaseTipsTallied) {
  using Stage = blend::RollOver::Stage;
  for (const auto& [st, r] : side_draws())
    for (const blend::RollOver& roll : side_rolls(st, r)) {
      const auto first = roll.kept(Stage::turning, 0.0);
      if (first.empty() || first.back().first > 0.0 || !roll.pivot_crossing(9)) continue;
      const auto round = roll.pivot_round(1e-6);
      if (!round) {
        std::printf("r %.4f: no round\n", r);
        continue;
      }
      const auto& tip = round->creases.front().points.front();
      const Vec3 d = tip.at - roll.vertex;
      const auto piece = roll.crossed_piece(0.25 * r, 1e-6);
      const bool built = piece.has_value();
      std::printf("r %.4f: tip at turn %.6f, share %.3e, %.3e off the edge, piece %s; taken at shares x", r, tip.sa, tip.ta,
                  (d - roll.up * d.dot(roll.up)).length(), built ? "built" : piece.error().message().c_str());
      for (const double k : {0.25, 0.5, 1.0, 2.0, 4.0})
        std::printf(" %g: %.2e", k, 1.0 - roll.clearance(roll.arc(Stage::turning, tip.sa, k * tip.ta)) / r);
      std::printf("\n");
      if (built) continue;
      // Where the piece is refused, the crease's points: how far each lies off the edge and how deep the other balls
      // take its section half way from the pinch to it.
      std::printf("  sinks to %.6f of the turn's %.6f\n", roll.sinks(), roll.turn());
      for (const auto& c : round->creases.front().points) {
        const Vec3 e = c.at - roll.vertex;
        std::printf("    turn %.6f share %.4e, %.3e off the edge, %.3e below the pinch, taken half way %.2e\n", c.sa, c.ta,
                    (e - roll.up * e.dot(roll.up)).length(), r - e.dot(roll.up),
                    1.0 - roll.clearance(roll.arc(Stage::turning, c.sa, 0.5 * c.ta)) / r);
      }
    }
}

// By hand (some 25 s in a release build): the short wall corners of the survey's draws (both seeds) still refused as
// unrested, sorted by what the ball does there, from the boxes. Down the side: what the ball rolling along the side (a
// radius off it, halfway up the upright edge where the wall crosses the side) towards the crossing meets first, U's
// upright edge or the end face beyond U (V: the ball touches the side and V, never U, as a gap foot's does at the
// bottom). At the top, pivoting over the plate's top side edge L: resting on U all over the turn (TopRest, with its
// piece built or its refusal), over the turn's last part (TopPartRest), or neither, with how far the ball a radius
// from L and from U's line sinks into the box (where it sinks the ball touches V) and the sets of features the clear
// balls about the vertex touch (contacts_near). At the foot: EndRest or GapFoot.
// Then the chain's refusal: the edge named, and whether it is this corner's upright edge. Tallied by those kinds.
TEST(EverydaySurvey, DISABLED_ShortWallsUnrestedSorted) {
  std::map<std::string, int> groups;
  const std::pair<const char*, std::span<const StandAt>> seeds[] = {{"first", SHORT_CORNER_DRAWS},
                                                                    {"second", SHORT_CORNER_DRAWS_SECOND}};
  for (const auto& [seed, draws] : seeds)
    for (std::size_t d = 0; d < draws.size(); ++d) {
      const auto& [st, r] = draws[d];
      const auto joined = cadkernel::ops::boolean::union_(*prim::make_box({0, 0, 0}, {st.X, st.Y, st.T}), st.tool());
      ASSERT_TRUE(joined.has_value());
      const auto body = blend::fillet(*joined, meeting_edges(*joined, st), r);
      if (body) continue;
      const std::string message = body.error().message();
      const auto named = message.find("edge ");
      const std::size_t refused = named == std::string::npos ? SIZE_MAX : std::stoul(message.substr(named + 5));
      std::printf("%s seed, draw %zu, r %.6f: %s\n", seed, d, r, message.c_str());
      for (const ShortCorner& k : short_corners(st, r)) {
        const double out = k.n.y > 0 ? 1.0 : -1.0, mid = 0.5 * (std::max(st.z0, 0.0) + st.T);
        // Down the side.
        const auto at = [&](double q) { return Vec3{st.X + r, k.at.y + out * q, mid}; };
        const auto meets = [&](double q) {
          return std::min(st.plate_sdf(at(q)), st.tool_sdf(at(q))) < r * (1 - 1e-12);
        };
        constexpr int STEPS = 20000;
        int j = STEPS;
        while (j > 0 && !meets(k.side * j / STEPS)) --j;
        double lo = k.side * j / STEPS, hi = k.side * (j + 1) / STEPS;
        for (int i = 0; i < 80; ++i) (meets(0.5 * (lo + hi)) ? lo : hi) = 0.5 * (lo + hi);
        const std::string first = touched(st, at(hi), r, 1e-6 * r);
        const Vec2 along = (k.U - k.at) * (1 / k.run);
        const auto nearest_u = [&](Vec3 c) { return std::hypot(c.x - k.U.x, c.y - k.U.y) < r * (1 + 1e-6); };
        const std::string side = j == STEPS                             ? "side ends first"
                                 : first.find('&') == std::string::npos ? "meets " + first
                                 : nearest_u(at(hi))                    ? "side meets U"
                                 : std::abs((Vec2{at(hi).x, at(hi).y} - k.U).dot(along) - r) < 1e-6 * r
                                     ? "side meets V"
                                     : "side meets " + first;
        // At the top.
        const Vec3 vertex{st.X, k.at.y, st.T}, corner{k.U.x, k.U.y, st.T};
        std::string top = "top: no ball";
        if (auto ball = blend::OverEdge::new_(vertex, {k.n.x, k.n.y, 0}, {0, 0, 1}, {1, 0, 0}, r)) {
          if (const auto all = blend::TopRest::new_(*ball, corner, {0, 0, 1})) {
            const auto piece = blend::top_piece(*all, 1.5 * r, 1.5 * r);
            top = piece ? "top rests all over, piece built" : "top rests all over, piece refused";
            if (!piece) std::printf("    top's piece: %s\n", piece.error().message().c_str());
          } else if (blend::TopPartRest::new_(*ball, corner, {0, 0, 1})) {
            top = "top rests over the turn's last part";
          } else {
            ball->rest = blend::OverEdge::Rest{corner, {0, 0, 1}, -INFINITY, true};
            double sinks = 0.0;
            for (int i = 0; i <= 40; ++i) sinks = std::max(sinks, r - st.tool_sdf(ball->centre(ball->turn() * i / 40)));
            top = "top neither";
            std::printf("    the ball a radius from L and U's line sinks %.4f r into the box\n", sinks / r);
            // The clear balls' contacts about the vertex, at points a radius and a half about it.
            Rng rng(3);
            for (const auto& [set, seen] : contacts_near(st, r, vertex, 1.5 * r, 40000, 2e-3 * r, rng))
              std::printf("    %5d x %s, e.g. at %s r off the vertex\n", seen.first, set.c_str(),
                          ((seen.second - vertex) * (1 / r)).debug().c_str());
          }
        }
        // At the foot.
        const RestingWall w{k.at.y, k.U, {k.n.x, k.n.y, 0}};
        const std::string foot = foot_rest(st, r, w)  ? "foot EndRest"
                                 : gap_rest(st, r, w) ? "foot gap"
                                                      : "foot neither";
        const auto upright = edges_where(*joined, [&](Vec3 v, Vec3 m) {
          return std::abs(v.x - st.X) < 1e-7 && std::abs(m.x - st.X) < 1e-7 && std::abs(m.y - k.at.y) < 1e-7 &&
                 m.z > st.z0 + 1e-7 && m.z < st.T - 1e-7;
        });
        const bool here = std::find(upright.begin(), upright.end(), refused) != upright.end();
        const std::string kind = side + "; " + top + "; " + foot + (here ? "" : "; another edge refused");
        std::printf("  corner U (%.4f, %.4f) %.4f past the side, run %.4f, reach %.4f, side %.4f: %s\n", k.U.x, k.U.y,
                    k.U.x - st.X, k.run, r * k.cot, k.side, kind.c_str());
        ++groups[kind];
      }
      std::fflush(stdout);
    }
  for (const auto& [kind, n] : groups) std::printf("%3d x %s\n", n, kind.c_str());
}

// At the top of a short wall corner the ball pivoting over the plate's top side edge L rests on U's upright line all
// over the turn (TopRest) only where that ball, a radius from L and from U's line, stays clear of the box: in every
// corner of the draws (both seeds) described so (16), its centres over the turn lie a radius from the box and no
// nearer the plate. In the 26 described neither so nor as resting over the turn's last part, that ball sinks into the
// box (past U it would cut the end face V): there the ball rolling along the side meets V before U, halfway up the
// upright edge (a radius from V's plane and no nearer U's line), and at the foot the ball meets V first too (GapFoot).
// Their top's ball pivots over L resting on U and then touching V: the OverEdge over L against V's plane, resting on
// V's near end (U) before its contact comes onto V, with the rest set so (resting_on takes the face to run from the
// pivot edge to its end, where V starts past the gap beyond U). That path is RestPivot's over its turns 1 to 2, the
// pivot whose pieces DISABLED_ShortCornersFacesTallied finds without caps on just these 26 corners.
TEST(EverydaySurvey, ShortWallTopRestsOnUJustWhereThatBallClearsTheBox) {
  int resting = 0, gaps = 0;
  for (const auto draws :
       {std::span<const StandAt>(SHORT_CORNER_DRAWS), std::span<const StandAt>(SHORT_CORNER_DRAWS_SECOND)})
    for (const auto& [st, r] : draws)
      for (const ShortCorner& k : short_corners(st, r)) {
        SCOPED_TRACE(st.text() + fmt::format(" r{} U ({}, {})", g(r), g(k.U.x), g(k.U.y)));
        const Vec3 vertex{st.X, k.at.y, st.T}, corner{k.U.x, k.U.y, st.T};
        auto ball = blend::OverEdge::new_(vertex, {k.n.x, k.n.y, 0}, {0, 0, 1}, {1, 0, 0}, r);
        ASSERT_TRUE(ball.has_value());
        const auto top = blend::TopRest::new_(*ball, corner, {0, 0, 1});
        if (!top && blend::TopPartRest::new_(*ball, corner, {0, 0, 1})) continue;
        ball->rest = blend::OverEdge::Rest{corner, {0, 0, 1}, -INFINITY, true};
        double sinks = -INFINITY, off = 0.0;
        for (int i = 0; i <= 200; ++i) {
          const Vec3 c = ball->centre(ball->turn() * i / 200);
          EXPECT_NEAR(std::hypot(c.x - k.U.x, c.y - k.U.y), r, 1e-9 * r);
          EXPECT_GE(st.plate_sdf(c), r * (1 - 1e-9));
          sinks = std::max(sinks, r - st.tool_sdf(c));
          off = std::max(off, std::abs(st.tool_sdf(c) - r));
        }
        if (top) {
          ++resting;
          EXPECT_LT(off, 1e-9 * r);
          continue;
        }
        ++gaps;
        EXPECT_GT(sinks, 1e-5 * r);
        // Rolled along the side halfway up towards the crossing: the first place it meets the boxes.
        const double out = k.n.y > 0 ? 1.0 : -1.0, mid = 0.5 * (std::max(st.z0, 0.0) + st.T);
        const auto at = [&](double q) { return Vec3{st.X + r, k.at.y + out * q, mid}; };
        const auto meets = [&](double q) {
          return std::min(st.plate_sdf(at(q)), st.tool_sdf(at(q))) < r * (1 - 1e-12);
        };
        constexpr int STEPS = 4000;
        int j = STEPS;
        while (j > 0 && !meets(k.side * j / STEPS)) --j;
        ASSERT_GT(j, 0);
        ASSERT_LT(j, STEPS);
        double lo = k.side * j / STEPS, hi = k.side * (j + 1) / STEPS;
        for (int i = 0; i < 80; ++i) (meets(0.5 * (lo + hi)) ? lo : hi) = 0.5 * (lo + hi);
        const Vec3 c = at(hi);
        const Vec2 along = (k.U - k.at) * (1 / k.run);
        EXPECT_NEAR((Vec2{c.x, c.y} - k.U).dot(along), r, 1e-9 * r) << "a radius from V's plane";
        EXPECT_GT(std::hypot(c.x - k.U.x, c.y - k.U.y), r * (1 + 1e-9)) << "clear of U's line";
        EXPECT_NEAR(st.tool_sdf(c), r, 1e-9 * r);
        const RestingWall w{k.at.y, k.U, {k.n.x, k.n.y, 0}};
        EXPECT_FALSE(foot_rest(st, r, w).has_value());
        EXPECT_TRUE(gap_rest(st, r, w).has_value());
        // Over L the ball touches V's plane (pivoting where that plane meets L) once its contact there lies on V,
        // past U away from the wall, and before that rests on U: its centres lie a radius from both boxes all over
        // the turn, from the top round to the side.
        const double on_l = k.U.y - (st.X - k.U.x) * along.x / along.y;
        auto past = blend::OverEdge::new_({st.X, on_l, st.T}, {along.x, along.y, 0}, {0, 0, 1}, {1, 0, 0}, r);
        ASSERT_TRUE(past.has_value());
        const auto onto = [&](double a) {
          const Vec3 p = past->plane_contact(a);
          return -(Vec2{p.x, p.y} - k.U).dot(k.n);
        };
        double before = 0.0, after = past->turn();
        ASSERT_LT(onto(before), 0.0);
        ASSERT_GT(onto(after), 0.0);
        for (int i = 0; i < 80; ++i) (onto(0.5 * (before + after)) < 0.0 ? before : after) = 0.5 * (before + after);
        past->rest = blend::OverEdge::Rest{corner, {0, 0, 1}, after, false};
        for (int i = 0; i <= 100; ++i) {
          const Vec3 centre = past->centre(past->turn() * i / 100);
          EXPECT_NEAR(st.plate_sdf(centre), r, 1e-12 * r);
          EXPECT_NEAR(st.tool_sdf(centre), r, 1e-12 * r);
        }
        // The pivot over L of the ball resting on U's end and then on the end face (RestPivot, over its turns 1 to 2)
        // is that path.
        const auto pivot = blend::RestPivot::new_({st.X, 0, st.T}, {0, 1, 0}, {1, 0, 0}, {0, 0, 1}, {k.U.x, k.U.y, 0},
                                                  {k.n.x, k.n.y, 0}, {0, k.n.y > 0 ? 1.0 : -1.0, 0}, r);
        ASSERT_TRUE(pivot.has_value());
        for (int i = 0; i <= 20; ++i) {
          const Vec3 q = past->centre(past->turn() * i / 20);
          const auto apart = [&](double t) { return pivot->centre(t).distance(q); };
          // The nearest of its centres: on a grid, then by thirds about the grid's best.
          double t = 1.0;
          for (int cell = 0; cell <= 400; ++cell)
            if (apart(1.0 + cell / 400.0) < apart(t)) t = 1.0 + cell / 400.0;
          double from = std::max(1.0, t - 1.0 / 400), to = std::min(2.0, t + 1.0 / 400);
          for (int step = 0; step < 100; ++step) {
            const double m0 = from + (to - from) / 3, m1 = to - (to - from) / 3;
            if (apart(m0) < apart(m1))
              to = m1;
            else
              from = m0;
          }
          EXPECT_LT(apart(0.5 * (from + to)), 1e-9 * r) << "at turn " << past->turn() * i / 20;
        }
      }
  EXPECT_EQ(resting, 16);
  EXPECT_EQ(gaps, 26);
}

// A short gap wall (the ball down the side touches the end face V past the wall's end U, never U) whose top the
// pivot over the plate's top side edge describes (RestPivot): the corner's piece is joined between the fillet over the
// top, stopped at the path's first section, and the one down the side, resting on V, stopped at its last, with the gap
// foot's piece below. The family's verdict holds: the body valid, filled as the rolling ball fills it at points drawn
// about the tool and round its upright edges, and no layer missing or too many where balls rest on both boxes.
void expect_gap_top_judged_right(std::span<const StandAt> draws, std::size_t i) {
  const auto& [st, r] = draws[i];
  Rng points(i);
  const Case c = side_edge_judged(st, r, points);
  EXPECT_EQ(c.verdict.outcome, Outcome::Right) << c.text << ": " << c.verdict.reason;
}
TEST(EverydaySurvey, ShortGapWallTopJoinedAsTheRollingBall) { expect_gap_top_judged_right(SHORT_CORNER_DRAWS, 4); }
TEST(EverydaySurvey, ShortGapWallTopJoinedAsTheRollingBallSecondSeed) {
  expect_gap_top_judged_right(SHORT_CORNER_DRAWS_SECOND, 1);
}
// By hand (some 40 s in a release build): every draw so joined, judged so.
TEST(EverydaySurvey, DISABLED_ShortGapWallTopsAllJoinedAsTheRollingBall) {
  for (const std::size_t i : SHORT_GAP_TOPS_JOINED) expect_gap_top_judged_right(SHORT_CORNER_DRAWS, i);
  for (const std::size_t i : SHORT_GAP_TOPS_JOINED_SECOND) expect_gap_top_judged_right(SHORT_CORNER_DRAWS_SECOND, i);
}

// In the second seed's draw 8 (U 0.03 r past the side, the fold 0.02 into the pivot) the sheet past the fold comes
// back near itself beyond the crease it is trimmed at; once point location no longer took that cut-away part for the
// face, the closed piece keeps clear of every ball of its path, as the other short gap walls' pieces do: at each
// vertex of its fine mesh (on the faces within their bounds, whatever the location makes of them) to 3e-5 r here
// (1e-4 r at the most over them, all of it by the box contact where the pivot starts, where the sheet is squeezed
// against U: DISABLED_ShortGapWallTopsMeshedClearOfTheirBalls), and at the nearest points to the centres. The chain
// is joined as the rolling ball leaves it, as are draw 13 of the first seed and draws 11 and 22 of the second, which
// fold as early.
TEST(EverydaySurvey, ShortGapWallTopFoldingEarlyKeepsClearOfItsBalls) {
  const auto& [st, r] = SHORT_CORNER_DRAWS_SECOND[8];
  const auto corners = short_corners(st, r);
  ASSERT_EQ(corners.size(), 1u);
  const ShortCorner& k = corners.front();
  const auto pivot = blend::RestPivot::new_({st.X, 0, st.T}, {0, 1, 0}, {1, 0, 0}, {0, 0, 1}, {k.U.x, k.U.y, 0},
                                            {k.n.x, k.n.y, 0}, {0, k.n.y > 0 ? 1.0 : -1.0, 0}, r);
  ASSERT_TRUE(pivot.has_value());
  const auto made = blend::pivot_faces(*pivot, 1e-6 * r, 7);
  ASSERT_EQ(made.stage, blend::PivotFaces::Stage::closed) << made.why;
  const auto mesh = cadkernel::tess::tessellate(made.closed, {1e-3 * r, 0.2});
  double deepest = 0.0;
  for (const Vec3 q : mesh.positions) deepest = std::min(deepest, pivot->gap(q, 0.0, pivot->end()));
  EXPECT_GT(deepest, -1e-4 * r);
  const auto index = cadkernel::query::SolidIndex::new_(made.closed);
  double nearest = 0.0;
  for (int i = 0; i <= 32; ++i) {
    const auto near = index.closest_point(pivot->centre(1.0 + i / 64.0));
    nearest = std::min(nearest, pivot->gap(near.point, 0.0, pivot->end()));
  }
  EXPECT_GT(nearest, -1e-4 * r);
  expect_gap_top_judged_right(SHORT_CORNER_DRAWS_SECOND, 8);
}

// By hand: the three walls resting all over the top's turn whose crease (crease(TopRest)) is taken to end at its
// deepest point by the turn's end (draws 791 and 195 of the default seed, 588 of 0x5EED1234), measured against the
// clear balls themselves. For each: the crease and the seam over the turn; the kept stretches (TopRest::kept, 256
// cells) of sections over the turn with the dip's sides; along sections near the turn's end, where filled() changes
// just outside the pipe (a ten-millionth of the radius off it), and what the first stretch's end lies on; at turns
// 1.9998 and 2 the stretches found from 64 and 4096 cells and, at points by the pivot edge, how deep they lie in the
// balls before the turn (round_gap), the side round (side_gap) and any clear ball (clearance less the radius).
TEST(EverydaySurvey, DISABLED_TopsCreaseByTheTurnsEndMeasured) {
  for (const auto& [seed, draw] : {std::pair<std::uint64_t, int>{0x5EED0047, 791}, {0x5EED1234, 588}, {0x5EED0047, 195}}) {
    Rng rng(seed + 13);
    for (int i = 0; i <= draw; ++i) {
      const auto [st, r] = draw_side_stand(rng);
      random_uniform(rng, 0, 1);
      if (i < draw) continue;
      for (const RestingWall& w : resting_walls(st, r)) {
        const auto top = top_rest(st, r, w);
        if (!top) continue;
        std::printf("== draw %d of %#llx, r %.6g\n", draw, static_cast<unsigned long long>(seed), r);
        if (const auto cr = blend::crease(*top, 9)) {
          std::printf("crease reach %.9g meets %.9g past the reach %d\n", cr->reach, cr->meets, int(cr->past_reach));
          for (const auto& q : cr->points) std::printf("  crease %.9g %.9g\n", q.turn, q.across);
        } else {
          std::printf("no crease\n");
        }
        if (const auto seam = blend::own_seam(*top, cadkernel::tol::LINEAR)) {
          std::printf("seam to %.9g, %zu curves\n", seam->to, seam->curves.size());
          for (const auto& q : seam->points)
            if (q.turn >= 1.0) std::printf("  seam %.9g %.9g other %.9g side %d\n", q.turn, q.across, q.other, int(q.side));
        } else {
          std::printf("seam: %s\n", seam.error().display().c_str());
        }
        for (const double wv : {1.0, 1.00001, 1.001, 1.01, 1.1, 1.5, 1.9, 1.99, 1.995, 1.999, 2.0}) {
          std::printf("  w %.7g:", wv);
          for (const auto& [a, b] : top->kept(wv, 256)) std::printf(" [%.7g %.7g]", a, b);
          if (const auto ds = blend::dip_sides(*top, wv)) std::printf("  dip %.7g %.7g", ds->first, ds->second);
          std::printf("\n");
        }
        for (const double wv : {1.99, 1.995, 1.999, 1.9995, 1.9998, 1.9999, 2.0}) {
          std::string row;
          bool was = true;
          for (int k = 1; k < 20000; ++k) {
            const double t = k / 20000.0;
            const Vec3 e = top->envelope(wv, t), c = top->centre(wv);
            if (const bool f = top->filled(e + (e - c).unit() * (1e-7 * r)); f != was)
              row += fmt::format(" {} from {:.5f}", f ? "filled" : "clear", t), was = f;
          }
          const double t1 = top->kept(wv, 4096).front().second;
          const Vec3 p = top->envelope(wv, t1);
          std::printf("  w %.6g filled():%s; kept to %.7g, round_gap %.3g side_gap %.3g\n", wv, row.c_str(), t1,
                      blend::round_gap(*top, p), blend::side_gap(*top, p));
        }
        for (const double wv : {1.9998, 2.0}) {
          for (const int cells : {64, 4096}) {
            std::printf("  w %.6g kept(%d):", wv, cells);
            for (const auto& [a, b] : top->kept(wv, cells)) std::printf(" [%.7g %.7g]", a, b);
            std::printf("\n");
          }
          for (const double t : {0.99, 0.995, 0.997, 0.998, 0.999, 0.9995, 0.9999}) {
            const Vec3 e = top->envelope(wv, t), c = top->centre(wv), q = e + (e - c).unit() * (1e-7 * r);
            std::printf("    t %.5g round_gap %.3g side_gap %.3g clearance less r %.3g\n", t, blend::round_gap(*top, q),
                        blend::side_gap(*top, q), top->clearance(q) - r);
          }
        }
        const auto piece = blend::top_piece(*top, 1.5 * r, 1.5 * r);
        std::printf("piece: %s\n", piece ? "built" : piece.error().display().c_str());
      }
    }
  }
}

// The side-edge family's draw number i of a sweep seeded `seed` (the sweep's base seed, as OMBRIC_SURVEY_SEED takes
// it): its stand and radius, and the seed of its judge's points.
struct SeededDraw {
  Stand st;
  double r;
  std::uint64_t points;
};
SeededDraw seeded_side_draw(std::uint64_t seed, int i) {
  Rng rng(seed + 13);
  for (int k = 0;; ++k) {
    const auto [st, r] = draw_side_stand(rng);
    const auto points = static_cast<std::uint64_t>(random_uniform(rng, 0, 1) * 9007199254740992.0);
    if (k == i) return {st, r, points};
  }
}

// The draws of both seeds refused where a fillet of the chain rests on a face's end and the chain turns, at that
// fillet's end, round the box's bottom edge under a wall leaning off the side's normal by no more than a draft (a
// leaning turn): the wall crosses the side all but squarely (its normal within 15 degrees of the side's plane). With
// that turn taken as the wall's foot, the ball pivoting over the bottom edge as at any other foot, the first six are
// joined as the rolling ball leaves them: no wall rests on its end edge there, but the box's bottom stands just under
// a radius over the plate's (0.93 to 1.00 r), so that the ball along the box's bottom rests on the plate's bottom
// edge. Five more (the 7th to 11th) stand lower (0.53 to 0.84 r) and are refused as low feet; in the last twenty the
// leaning wall runs past the side for less than its setback, the ball down the side resting on its end edge, and
// each is refused at its top, which rests over the turn's last part and whose piece a ball over the turn eats into
// (DISABLED_LeaningFeetOfRestingWallsTallied).
const std::pair<std::uint64_t, int> LEANING_FEET[] = {
    {0x5EED0047, 191}, {0x5EED0047, 546}, {0x5EED0047, 575}, {0x5EED0047, 613}, {0x5EED0047, 927}, {0x5EED1234, 203},
    {0x5EED0047, 572}, {0x5EED0047, 599}, {0x5EED0047, 794}, {0x5EED1234, 382}, {0x5EED1234, 556}, {0x5EED0047, 89},
    {0x5EED0047, 131}, {0x5EED0047, 163}, {0x5EED0047, 164}, {0x5EED0047, 208}, {0x5EED0047, 210}, {0x5EED0047, 382},
    {0x5EED0047, 506}, {0x5EED0047, 740}, {0x5EED1234, 97},  {0x5EED1234, 144}, {0x5EED1234, 155}, {0x5EED1234, 186},
    {0x5EED1234, 376}, {0x5EED1234, 394}, {0x5EED1234, 405}, {0x5EED1234, 518}, {0x5EED1234, 630}, {0x5EED1234, 776},
    {0x5EED1234, 821}};

// By hand: each of those draws' walls crossing the side, with the lean of the wall off the side's plane and whether
// its fillet down the side rests; for a resting wall its foot (EndRest or GapFoot, creased, the piece built and
// measured against the rolling ball at points about it) and its top (resting over part of the turn, all over it or
// neither, and whether that piece is built); and the draw's verdict, tallied by what its resting walls need.
TEST(EverydaySurvey, DISABLED_LeaningFeetOfRestingWallsTallied) {
  std::map<std::string, int> groups;
  for (const auto& [seed, i] : LEANING_FEET) {
    const auto [st, r, seed_of_points] = seeded_side_draw(seed, i);
    std::printf("== draw %d of %#llx: angle %.4f r %.4f z0 %.4f (%.2f r) T %.4f\n", i,
                static_cast<unsigned long long>(seed), st.angle, r, st.z0, st.z0 / r, st.T);
    const auto resting = resting_walls(st, r);
    std::string walls;
    for (const RestingWall& w : resting_walls(st, r, true)) {
      const bool rests = std::any_of(resting.begin(), resting.end(), [&](const RestingWall& x) { return x.y == w.y; });
      const double past = std::hypot(w.end.x - st.X, w.end.y - w.y);
      const double theta = PI - std::acos(std::clamp(w.normal.x, -1.0, 1.0));
      std::printf("  wall n (%.4f, %.4f): %s, runs %.4f r past the side, setback %.4f r%s\n", w.normal.x, w.normal.y,
                  std::abs(w.normal.x) <= std::sin(PI / 12) ? "leaning foot" : "square foot", past / r,
                  1 / std::tan(0.5 * theta), rests ? ", rests" : "");
      if (!rests) continue;
      std::string foot = "foot -";
      Rng points(static_cast<std::uint64_t>(i));
      if (const auto rest = foot_rest(st, r, w)) {
        const auto piece = blend::end_rest_piece(*rest, plate_bottom(st), cadkernel::tol::LINEAR);
        foot = blend::crease(*rest, 9) ? "foot creased" : piece ? "foot built" : "foot refused";
        if (!piece) std::printf("    foot: %s\n", piece.error().display().c_str());
        if (piece && !blend::crease(*rest, 9))
          if (const int wrong = foot_piece_misses(st, r, *rest, *piece, 300, points).wrong)
            foot += fmt::format(" ({} of 300 points disagree)", wrong);
      } else if (const auto gap = gap_rest(st, r, w)) {
        const auto piece = blend::gap_foot_piece(*gap, plate_bottom(st), cadkernel::tol::LINEAR);
        foot = piece ? "gap foot built" : "gap foot refused";
        if (!piece) std::printf("    gap foot: %s\n", piece.error().display().c_str());
      }
      if (st.z0 < r) foot += " (low)";
      std::string top = "top -";
      const Vec3 corner{w.end.x, w.end.y, st.T};
      if (const auto ball = blend::OverEdge::new_({st.X, w.y, st.T}, w.normal, {0, 0, 1}, {1, 0, 0}, r)) {
        if (const auto all = blend::TopRest::new_(*ball, corner, {0, 0, 1})) {
          const auto piece = blend::top_piece(*all, 1.5 * r, 1.5 * r);
          top = piece ? "top all over built" : "top all over refused";
          if (!piece) std::printf("    top: %s\n", piece.error().display().c_str());
        } else if (const auto part = top_part_rest(st, r, w)) {
          const auto piece = blend::part_top_piece(*part, 1.5 * r, 1.5 * r);
          top = piece ? "top partly built" : "top partly refused";
          if (!piece) std::printf("    top: %s\n", piece.error().display().c_str());
        } else if (blend::OverEdge::resting_on(*ball, corner, {0, 0, 1})) {
          top = "top rests, not described";
        }
      }
      walls += "[" + foot + ", " + top + "] ";
    }
    Rng points(seed_of_points);
    const Case c = side_edge_judged(st, r, points);
    const std::string verdict = c.verdict.outcome == Outcome::Right   ? "right"
                                : c.verdict.outcome == Outcome::Wrong ? "WRONG: " + c.verdict.reason
                                                                      : "refused";
    std::printf("  %s\n", verdict.c_str());
    if (walls.empty()) walls = st.z0 < r ? "[no resting wall, the foot under a radius] " : "[no resting wall] ";
    ++groups[walls + (c.verdict.outcome == Outcome::Refused ? "refused" : verdict)];
  }
  for (const auto& [kind, n] : groups) std::printf("%3d x %s\n", n, kind.c_str());
}

// A box standing just under a radius over the plate's bottom whose wall crosses the side all but squarely: the
// ball along the box's bottom rests on the plate's bottom edge, and where the chain turns round the leaning bottom
// edge under the wall the ball pivots over that edge as at any other foot. The family's verdict holds: the body
// valid, filled as the rolling ball fills it at points drawn about the tool and round its upright edges, and no
// layer missing or too many where balls rest on both boxes.
void expect_leaning_foot_judged_right(std::size_t k) {
  const auto& [seed, i] = LEANING_FEET[k];
  const auto [st, r, seed_of_points] = seeded_side_draw(seed, i);
  Rng points(seed_of_points);
  const Case c = side_edge_judged(st, r, points);
  EXPECT_EQ(c.verdict.outcome, Outcome::Right) << "draw " << i << ": " << c.text << ": " << c.verdict.reason;
}
TEST(EverydaySurvey, LowFootOverALeaningEdgeJoinedAsTheRollingBall) { expect_leaning_foot_judged_right(0); }
TEST(EverydaySurvey, LowFootOverALeaningEdgeJoinedAsTheRollingBallSecondSeed) { expect_leaning_foot_judged_right(5); }
// By hand: every such draw joined, judged so.
TEST(EverydaySurvey, DISABLED_LowFeetOverLeaningEdgesAllJoinedAsTheRollingBall) {
  for (std::size_t k = 0; k < 6; ++k) expect_leaning_foot_judged_right(k);
}

// By hand (some 40 s in a release build): every short corner of both seeds whose pivot's piece closes, meshed finely,
// each vertex measured against every ball of the path (a brute-force answer: the nearest centre less the radius).
// Away from the box contact where the pivot starts (the ball resting on U at its highest) all lie clear to within the
// linear tolerance. Within 0.05 r of it the sections' ends run down along U (each arc ends tangent to U's line) just
// where the box contact slides down U: points of the sheet a tenth of its u apart lie within 1e-7 r of each other, and
// a side's samples followed from a start there may be placed on the wrong one (up to 1e-5 off, within the body's
// tolerance), the face's polygon then spanning part of the sheet inside the earlier balls: by up to 9e-5 r (draw 16
// of the default seed), mostly on the face by the box over the pivot, whose crossing leaves U there tangentially.
TEST(EverydaySurvey, DISABLED_ShortGapWallTopsMeshedClearOfTheirBalls) {
  double worst = 0.0, worst_away = 0.0;
  for (const auto draws :
       {std::span<const StandAt>(SHORT_CORNER_DRAWS), std::span<const StandAt>(SHORT_CORNER_DRAWS_SECOND)})
    for (const auto& [st, r] : draws)
      for (const ShortCorner& k : short_corners(st, r)) {
        const auto pivot = blend::RestPivot::new_({st.X, 0, st.T}, {0, 1, 0}, {1, 0, 0}, {0, 0, 1}, {k.U.x, k.U.y, 0},
                                                  {k.n.x, k.n.y, 0}, {0, k.n.y > 0 ? 1.0 : -1.0, 0}, r);
        if (!pivot) continue;
        const auto made = blend::pivot_faces(*pivot, cadkernel::tol::LINEAR, 7);
        if (made.stage != blend::PivotFaces::Stage::closed) continue;
        SCOPED_TRACE(st.text() + fmt::format(" r{} U ({}, {})", g(r), g(k.U.x), g(k.U.y)));
        const auto mesh = cadkernel::tess::tessellate(made.closed, {1e-3 * r, 0.2});
        const Vec3 onto = pivot->envelope(1.0, 1.0);
        double deepest = 0.0, away = 0.0;
        for (const Vec3 q : mesh.positions) {
          const double gap = pivot->gap(q, 0.0, pivot->end());
          deepest = std::min(deepest, gap);
          if (q.distance(onto) > 0.05 * r) away = std::min(away, gap);
        }
        std::printf("%s r %.4g: deepest %.3g r, away from the pivot's start on U %.3g r\n", st.text().c_str(), r,
                    deepest / r, away / r);
        EXPECT_GT(deepest, -1e-4 * r);
        EXPECT_GT(away, -cadkernel::tol::LINEAR);
        worst = std::min(worst, deepest / r), worst_away = std::min(worst_away, away / r);
      }
  std::printf("deepest %.3g r; away from the pivot's start on U %.3g r\n", worst, worst_away);
}

}  // namespace survey

}  // namespace

