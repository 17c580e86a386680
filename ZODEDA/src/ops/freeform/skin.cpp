// Skinning runs of sections into faces: one NURBS face per segment through every section of a run, trimmed
// to the run's core and bounded by two section edges and two side edges, and planar caps at the ends.
#include <cmath>
#include <memory>
#include <optional>
#include <span>
#include <utility>

#include "base/try.hpp"
#include "cadkernel/geom/nurbs/surface.hpp"
#include "cadkernel/geom/surface.hpp"
#include "cadkernel/ops/freeform.hpp"
#include "cadkernel/par.hpp"
#include "cadkernel/tolerance.hpp"
#include "cadkernel/topo.hpp"
#include "cadkernel/topo/builder.hpp"

namespace cadkernel::ops::freeform {

using geom::curve::Curve;
using geom::nurbs::curve::NurbsCurve;
using geom::nurbs::surface::NurbsSurface;
using geom::surface::Surface;
using math::Vec3;
using topo::Coedge;

namespace {

// The surface between the sections at parameters a and b across them (v), unchanged at the ends.
NurbsSurface trimmed_across(const NurbsSurface& s, double a, double b) {
  NurbsSurface t = s.transposed();
  if (auto parts = t.split_u(a)) t = std::move(parts->second);
  if (auto parts = t.split_u(b)) t = std::move(parts->first);
  return t.transposed();
}

Coedge edge_on(topo::builder::Builder& b, const Curve& c, double t0, double t1) {
  const std::size_t v0 = b.vertex(c.eval(t0)), v1 = b.vertex(c.eval(t1));
  return b.edge_between(c, v0, v1, t0, t1);
}

// What the faces of a run are skinned from: the space curves of its sections, their parameters across the
// run, the tangent conditions and the first and last section of its core.
struct RunCore {
  std::vector<std::vector<NurbsCurve>> curves;
  std::vector<double> t;
  std::optional<Vec3> d_start, d_end;
  std::size_t lo = 0, hi = 0;
};

Result<RunCore> prepare_run(const std::vector<Section>& run, std::size_t m, const EndCondition& start,
                            const EndCondition& end, bool one_run) {
  const std::size_t n = run.size();
  if (n < 2) return std::unexpected(fail("loft needs at least two sections"));
  const std::vector<Vec3> centres = centroids(run);
  for (std::size_t i = 0; i + 1 < n; ++i) {
    if (run[i].explicit_curves) continue;
    if (!(run[i].normal().dot(centres[i + 1] - centres[i]) > 0.0))
      return std::unexpected(fail("section planes must face the next section"));
  }
  RunCore core;
  auto params = section_params_of(centres);
  BASE_TRY(params);
  core.t = std::move(*params);
  double chord = 0.0;
  for (std::size_t i = 0; i + 1 < n; ++i) chord += centres[i + 1].distance(centres[i]);
  if (one_run) {
    if (start.on) core.d_start = start.direction * (start.weight * chord);
    if (end.on) core.d_end = end.direction * (end.weight * chord);
  }
  core.curves.reserve(n);
  for (const auto& s : run) {
    auto c = s.curves();
    BASE_TRY(c);
    if (c->size() != m) return std::unexpected(fail("loft sections need the same number of segments"));
    core.curves.push_back(std::move(*c));
  }
  std::size_t lo = 0;
  while (lo < n && run[lo].margin) ++lo;
  std::size_t hi = n;
  while (hi > lo && run[hi - 1].margin) --hi;
  if (lo == n) return std::unexpected(fail("loft needs at least two sections"));
  core.lo = lo;
  core.hi = hi - 1;
  return core;
}

// One segment's face before assembly: the skin trimmed to the run's core, its v range, the segment on the
// first and last core sections and the two side curves along u's ends.
struct Piece {
  std::shared_ptr<const NurbsSurface> surface;
  std::pair<double, double> v;
  profile::PlacedCurve a, b;
  Curve side_lo, side_hi;
};

Result<Piece> skin_piece(const std::vector<Section>& run, const RunCore& core, std::size_t j, std::size_t degree) {
  const std::size_t n = run.size();
  std::vector<NurbsCurve> across(n);
  for (std::size_t i = 0; i < n; ++i) across[i] = core.curves[i][j];
  auto skin = NurbsSurface::loft_with_ends(across, core.t, core.d_start, core.d_end, degree);
  if (!skin) return std::unexpected(fail(skin.error()));
  auto surface = std::make_shared<const NurbsSurface>(trimmed_across(*skin, core.t[core.lo], core.t[core.hi]));
  const auto dom = surface->domain();
  auto a = run[core.lo].edge_curve(j);
  BASE_TRY(a);
  auto bq = run[core.hi].edge_curve(j);
  BASE_TRY(bq);
  Curve side_hi = Curve::Nurbs{std::make_shared<const NurbsCurve>(surface->iso_u(dom.u.second))};
  Curve side_lo = Curve::Nurbs{std::make_shared<const NurbsCurve>(surface->iso_u(dom.u.first))};
  return Piece{std::move(surface), dom.v, std::move(*a), std::move(*bq), std::move(side_lo), std::move(side_hi)};
}

// The skins one after the other along v as one surface: each skin's first row, the section it shares with the
// one before, dropped onto that one's last row, the knots meeting with the degree's multiplicity and each
// skin's parameters moved on to start where the one before ends. None when the skins are not alike across the
// sections or do not meet.
std::optional<NurbsSurface> joined_along_v(std::span<const Piece> pieces) {
  const NurbsSurface& a = *pieces.front().surface;
  const std::size_t q = a.degree_v();
  std::vector<double> knots(a.knots_v().begin(), a.knots_v().end() - 1);
  geom::nurbs::surface::Net ctrl = a.ctrl();
  geom::nurbs::surface::WeightNet weights = a.weights();
  for (const Piece& piece : pieces.subspan(1)) {
    const NurbsSurface& b = *piece.surface;
    if (a.degree_u() != b.degree_u() || q != b.degree_v() || a.knots_u() != b.knots_u() ||
        ctrl.size() != b.ctrl().size())
      return std::nullopt;
    const auto& kb = b.knots_v();
    const double shift = knots.back() - kb.front();
    for (std::size_t i = q + 1; i < kb.size(); ++i) knots.push_back(kb[i] + shift);
    knots.pop_back();
    for (std::size_t i = 0; i < ctrl.size(); ++i) {
      const auto& row = b.ctrl()[i];
      const auto& w = b.weights()[i];
      if (row.empty() || !(row.front().distance(ctrl[i].back()) <= tol::LINEAR) ||
          !(std::fabs(w.front() - weights[i].back()) <= tol::PARAM * weights[i].back()))
        return std::nullopt;
      ctrl[i].insert(ctrl[i].end(), row.begin() + 1, row.end());
      weights[i].insert(weights[i].end(), w.begin() + 1, w.end());
    }
  }
  knots.push_back(knots.back());
  auto s = NurbsSurface::new_(a.degree_u(), q, a.knots_u(), std::move(knots), std::move(ctrl), std::move(weights));
  if (!s) return std::nullopt;
  return std::move(*s);
}

// One face of the pieces one after the other: the joined skin, the first's first section, the last's last and
// the joined sides.
std::optional<Piece> joined_pieces(std::span<const Piece> pieces) {
  if (pieces.size() == 1) return pieces.front();
  auto s = joined_along_v(pieces);
  if (!s) return std::nullopt;
  auto surface = std::make_shared<const NurbsSurface>(std::move(*s));
  const auto dom = surface->domain();
  Curve side_hi = Curve::Nurbs{std::make_shared<const NurbsCurve>(surface->iso_u(dom.u.second))};
  Curve side_lo = Curve::Nurbs{std::make_shared<const NurbsCurve>(surface->iso_u(dom.u.first))};
  return Piece{std::move(surface), dom.v, pieces.front().a, pieces.back().b, std::move(side_lo), std::move(side_hi)};
}

}  // namespace

Result<topo::Solid> loft_pieces_with(std::span<const std::vector<Section>> runs, std::optional<CapTags> caps,
                                     const EndCondition& start, const EndCondition& end, std::size_t degree) {
  const std::size_t m = runs.empty() || runs.front().empty() ? 0 : runs.front().front().segments.size();
  for (const auto& run : runs)
    for (const auto& s : run)
      if (s.segments.size() != m) return std::unexpected(fail("loft sections need the same number of segments"));

  // Each run is prepared and each of its segments skinned side by side; the faces are then assembled run
  // after run, segment after segment, and the first failure in that order is the one returned.
  const bool one_run = runs.size() == 1;
  auto prepared = par::par_map(runs.size(), [&](std::size_t r) { return prepare_run(runs[r], m, start, end, one_run); });
  std::vector<std::pair<std::size_t, std::size_t>> jobs;
  for (std::size_t r = 0; r < runs.size() && prepared[r]; ++r)
    for (std::size_t j = 0; j < m; ++j) jobs.emplace_back(r, j);
  auto pieces = par::par_map(jobs.size(), [&](std::size_t k) {
    const auto [r, j] = jobs[k];
    return skin_piece(runs[r], *prepared[r], j, degree);
  });

  // Runs that carry on the run before them join its faces, segment by segment, when their skins fit together;
  // groups[g] lists the runs of one face per segment, with their pieces by segment.
  struct Group {
    std::vector<std::size_t> runs;
    std::vector<std::vector<Piece>> by_segment;
  };
  std::vector<Group> groups;
  const Section* first_core = nullptr;
  const Section* last_core = nullptr;
  std::size_t k = 0;
  for (std::size_t r = 0; r < runs.size(); ++r) {
    const auto& run = runs[r];
    BASE_TRY(prepared[r]);
    const RunCore& core = *prepared[r];
    if (r == 0) first_core = &run[core.lo];
    if (r + 1 == runs.size()) last_core = &run[core.hi];
    if (groups.empty() || !run[core.lo].continues) groups.push_back({{}, std::vector<std::vector<Piece>>(m)});
    groups.back().runs.push_back(r);
    for (std::size_t j = 0; j < m; ++j, ++k) {
      BASE_TRY(pieces[k]);
      groups.back().by_segment[j].push_back(std::move(*pieces[k]));
    }
  }
  // A group whose skins do not join keeps a face per run.
  std::vector<std::pair<std::size_t, std::vector<Piece>>> faces;
  for (const Group& g : groups) {
    std::vector<Piece> row;
    row.reserve(m);
    for (std::size_t j = 0; j < m; ++j) {
      auto one = joined_pieces(g.by_segment[j]);
      if (!one) break;
      row.push_back(std::move(*one));
    }
    if (row.size() == m) {
      faces.emplace_back(g.runs.front(), std::move(row));
      continue;
    }
    for (std::size_t i = 0; i < g.runs.size(); ++i) {
      std::vector<Piece> apart;
      apart.reserve(m);
      for (std::size_t j = 0; j < m; ++j) apart.push_back(g.by_segment[j][i]);
      faces.emplace_back(g.runs[i], std::move(apart));
    }
  }

  topo::builder::Builder b;
  std::vector<Coedge> start_cap, end_cap;
  for (std::size_t f = 0; f < faces.size(); ++f) {
    const auto& run = runs[faces[f].first];
    const RunCore& core = *prepared[faces[f].first];
    for (std::size_t j = 0; j < m; ++j) {
      const Piece& piece = faces[f].second[j];
      const Coedge e1 = edge_on(b, piece.a.curve, piece.a.t0, piece.a.t1);
      const Coedge e2 = edge_on(b, piece.side_hi, piece.v.first, piece.v.second);
      const Coedge e3 = edge_on(b, piece.b.curve, piece.b.t1, piece.b.t0);
      const Coedge e4 = edge_on(b, piece.side_lo, piece.v.second, piece.v.first);
      b.face(Surface::Nurbs{piece.surface}, false, {{e1, e2, e3, e4}}, run[core.lo].segments[j].second);
      if (f == 0) start_cap.push_back({e1.edge, !e1.fwd});
      if (f + 1 == faces.size()) end_cap.push_back({e3.edge, !e3.fwd});
    }
  }
  if (!caps) return std::move(b).checked();
  if (!first_core || !last_core || !first_core->plane || !last_core->plane)
    return std::unexpected(fail("caps need planar end sections"));
  std::vector<Coedge> start_loop(start_cap.rbegin(), start_cap.rend());
  b.face(Surface::Plane{*first_core->plane}, true, {std::move(start_loop)}, caps->first);
  b.face(Surface::Plane{*last_core->plane}, false, {std::move(end_cap)}, caps->second);
  return std::move(b).checked();
}

}  // namespace cadkernel::ops::freeform
