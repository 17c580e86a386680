// Boolean entry points: refusal of bodies without an inside, the cancel check, gap scaling, face merging,
// and the diagnosis and validation of the result.
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "cadkernel/ops/boolean.hpp"
#include "cadkernel/ops/simplify.hpp"
#include "cadkernel/ops/transform.hpp"
#include "cadkernel/tolerance.hpp"
#include "cadkernel/topo/validate.hpp"

namespace cadkernel::ops::boolean {

using math::Vec3;
using topo::Solid;

namespace {

// Bodies whose gap exceeds this are worked on scaled down so that the gap becomes it.
constexpr double GAP_TARGET = 0.5 * tol::LINEAR;

// The first reason the raw boolean cannot take the body, or none.
std::optional<std::string> unusable(const Solid& s) {
  if (const auto bad = s.check_indices(); !bad) return "is broken: " + bad.error().message();
  for (std::size_t i = 0; i < s.vertices.size(); ++i) {
    const Vec3 p = s.vertices[i];
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
      return fmt::format("has a vertex that is not finite (vertex {})", i);
    }
  }
  for (std::size_t i = 0; i < s.edges.size(); ++i) {
    const topo::Edge& e = s.edges[i];
    if (!std::isfinite(e.t0) || !std::isfinite(e.t1)) return fmt::format("has an edge range that is not finite (edge {})", i);
    if (e.t0 > e.t1) return fmt::format("has an edge whose range runs backwards (edge {})", i);
    const Vec3 m = e.curve.eval(0.5 * (e.t0 + e.t1));
    if (!std::isfinite(m.x) || !std::isfinite(m.y) || !std::isfinite(m.z)) {
      return fmt::format("has an edge curve that is not finite (edge {})", i);
    }
    if (e.v0 == e.v1) return fmt::format("has a closed edge (edge {}); split it", i);
  }
  switch (s.kind()) {
    case topo::BodyKind::Sheet:
      return std::string("is a sheet, not a closed solid");
    case topo::BodyKind::Wire:
      return std::string("is a wire, not a closed solid");
    case topo::BodyKind::Empty:
    case topo::BodyKind::Solid:
      break;
  }
  return std::nullopt;
}

// The larger gap, a gap that is not a number giving way to the other.
double larger_gap(double a, double b) {
  if (std::isnan(a)) return b;
  if (std::isnan(b)) return a;
  return std::fmax(a, b);
}

Vec3 middle(const topo::Edge& e, double s) { return e.curve.eval(0.5 * (e.t0 + e.t1)) * (1.0 / s); }

}  // namespace

// The raw result's faces merged, then its diagnosis and validation; s the scale the bodies were worked at.
Result<Solid> exact_boolean(Result<Solid> raw, BoolOp op, double s) {
  if (!raw) return std::unexpected(raw.error());
  Solid m = simplify::simplify(*raw);
  const auto uses = m.edge_faces();
  std::vector<std::size_t> crowded;
  for (std::size_t i = 0; i < uses.size(); ++i)
    if (uses[i].size() >= 3) crowded.push_back(i);
  if (!crowded.empty()) {
    std::size_t lost = 0;
    std::optional<std::size_t> first_lost;
    for (std::size_t e : crowded) {
      std::size_t fwd = 0;
      std::vector<std::size_t> faces;
      for (const auto& u : uses[e]) {
        fwd += u.fwd ? 1 : 0;
        faces.push_back(u.face);
      }
      std::sort(faces.begin(), faces.end());
      const bool contact = 2 * fwd == uses[e].size() && std::adjacent_find(faces.begin(), faces.end()) == faces.end();
      if (!contact) {
        ++lost;
        if (!first_lost) first_lost = e;
      }
    }
    if (first_lost) {
      const Vec3 p = middle(m.edges[*first_lost], s);
      return std::unexpected(Error::failed(fmt::format(
          "boolean {} produced an invalid solid: a section was lost ({} of {} edges bounding more than two faces are "
          "not a contact, e.g. at ({:.6f}, {:.6f}, {:.6f}))",
          op_name(op), lost, crowded.size(), p.x, p.y, p.z)));
    }
    const Vec3 p = middle(m.edges[crowded.front()], s);
    return std::unexpected(Error::non_manifold(fmt::format(
        "boolean {}: the solids touch only along {} edge(s), e.g. at ({:.6f}, {:.6f}, {:.6f}) (zero-thickness "
        "geometry); move or resize one so they overlap or separate",
        op_name(op), crowded.size(), p.x, p.y, p.z)));
  }
  const auto problems = topo::validate::check(m, false);
  if (!problems.empty()) {
    std::string joined;
    for (const auto& p : problems) joined += (joined.empty() ? "" : "; ") + p;
    return std::unexpected(Error::failed(fmt::format("boolean {} produced an invalid solid: {}", op_name(op), joined)));
  }
  return m;
}

// The error for bodies the boolean cannot take, or none.
std::optional<Error> refusal(const Solid& a, const Solid& b, BoolOp op, const control::Control& options) {
  if (options.cancelled()) return Error::cancelled();
  for (int side = 0; side < 2; ++side) {
    if (const auto why = unusable(side == 0 ? a : b)) {
      return Error::invalid_input(
          fmt::format("boolean {}: the {} body {}", op_name(op), side == 0 ? "first" : "second", *why));
    }
  }
  return std::nullopt;
}

Result<Solid> boolean_with(const Solid& a, const Solid& b, BoolOp op, const control::Control& options) {
  if (auto refused = refusal(a, b, op, options)) return std::unexpected(std::move(*refused));
  const double c = GAP_TARGET / larger_gap(a.gap, b.gap);
  if (!(c < 1.0)) return exact_boolean(boolean_raw_with(a, b, op, options), op, 1.0);
  auto sa = transform::scale(a, {}, c);
  if (!sa) return std::unexpected(sa.error());
  auto sb = transform::scale(b, {}, c);
  if (!sb) return std::unexpected(sb.error());
  auto r = exact_boolean(boolean_raw_with(*sa, *sb, op, options), op, c);
  if (!r) return std::unexpected(r.error());
  auto back = transform::scale(*r, {}, 1.0 / c);
  if (!back) return std::unexpected(back.error());
  const double g = topo::validate::measure_gap(*back);
  back->gap = g > tol::SECOND ? g : 0.0;
  return back;
}

Result<Solid> boolean_with(query::SolidIndex a, const Solid& b, BoolOp op, const control::Control& options) {
  const Solid& body = *a.solid;
  if (auto refused = refusal(body, b, op, options)) return std::unexpected(std::move(*refused));
  // Bodies worked on scaled copies are indexed afresh.
  if (GAP_TARGET / larger_gap(body.gap, b.gap) < 1.0) return boolean_with(body, b, op, options);
  return exact_boolean(boolean_raw_with(std::move(a), b, op, options), op, 1.0);
}

Result<Solid> union_(const Solid& a, const Solid& b) { return boolean_with(a, b, BoolOp::Union, {}); }
Result<Solid> intersect(const Solid& a, const Solid& b) { return boolean_with(a, b, BoolOp::Intersect, {}); }
Result<Solid> subtract(const Solid& a, const Solid& b) { return boolean_with(a, b, BoolOp::Subtract, {}); }

}  // namespace cadkernel::ops::boolean
