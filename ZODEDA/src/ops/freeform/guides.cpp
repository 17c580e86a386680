// Loft centreline and guides: seven sections of explicit curves between every two neighbours, blended in the
// moving frame of the centreline, or cut from plain skins and pulled onto the guide curves at one vertex.
#include <algorithm>
#include <array>

#include "base/try.hpp"
#include "cadkernel/geom/nurbs/surface.hpp"
#include "cadkernel/ops/freeform.hpp"
#include "cadkernel/tolerance.hpp"

namespace cadkernel::ops::freeform {

using geom::nurbs::curve::NurbsCurve;
using geom::nurbs::surface::NurbsSurface;
using math::Frame;
using math::Vec3;

namespace {

// Sections inserted between two neighbours sit at the eighths of the interval.
constexpr std::size_t INTERVALS = 8;
// A guide may pass this far from its vertex, relative to the size of the loft (floored like it): a unitless ratio.
constexpr double GUIDE_REL_TOL = 1e-6;

// Linear step from a (k = 0) towards b (k = INTERVALS). b may lie below a, so a falling parameter
// works too: eighth(0.8, 0.4, 2) is 0.8 - 0.4 * 2 / 8 = 0.7.
double eighth(double a, double b, std::size_t k) {
  return a + (b - a) * static_cast<double>(k) / static_cast<double>(INTERVALS);
}

// The curves must already lie in space, because Section::curves returns explicit curves as they
// are and placement does not move them. The segments, with their tags, come from the earlier
// neighbour.
Section between(const Section& before, std::vector<NurbsCurve> curves, const math::Transform& placement) {
  Section s;
  s.segments = before.segments;
  s.explicit_curves = std::move(curves);
  s.placement = placement;
  return s;
}

Result<std::vector<std::vector<NurbsCurve>>> all_curves(const std::vector<Section>& sections) {
  std::vector<std::vector<NurbsCurve>> out;
  out.reserve(sections.size());
  for (const auto& s : sections) {
    auto c = s.curves();
    BASE_TRY(c);
    out.push_back(std::move(*c));
  }
  return out;
}

// Takes each section's curves into the centreline frame nearest its centroid, blends neighbours
// there and places the blends by the frames in between. The given sections come back unchanged
// among the new ones: n grow to n + 7(n - 1), so 3 become 17.
Result<std::vector<Section>> along_centreline(std::vector<Section> sections, const NurbsCurve& centreline) {
  const std::size_t n = sections.size();
  std::vector<double> p;
  p.reserve(n);
  for (const auto& s : sections) p.push_back(centreline.closest_param(s.centroid()));
  // The parameters must rise strictly, so that no interval is empty and the frames march forward.
  // Sections sharing a nearest point are refused, as are sections listed against the curve's
  // direction.
  for (std::size_t i = 0; i + 1 < n; ++i)
    if (!(p[i] < p[i + 1])) return std::unexpected(fail("the sections must lie along the centreline in order"));
  auto frames = centreline_frames(centreline, p);
  BASE_TRY(frames);
  auto curves = all_curves(sections);
  BASE_TRY(curves);
  // Each section's curves in the local coordinates of its own centreline frame.
  for (std::size_t i = 0; i < n; ++i) {
    // Inverse of the frame_transform that places the blends below. Blending in space instead would
    // cut straight across the centreline's bends.
    const auto local = frame_local((*frames)[i]);
    for (auto& c : (*curves)[i]) c = c.transform(local);
  }
  std::vector<Section> out;
  out.reserve(n + (INTERVALS - 1) * (n > 0 ? n - 1 : 0));
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0) {
      const auto& a = (*curves)[i - 1];
      const auto& b = (*curves)[i];
      const std::size_t count = std::min(a.size(), b.size());
      std::vector<std::array<NurbsCurve, 2>> pairs;
      pairs.reserve(count);
      for (std::size_t j = 0; j < count; ++j) {
        const NurbsCurve pair[] = {a[j], b[j]};
        // The blend pairs control points by index and uses ca's degree and knots for the result,
        // so both curves must share them first.
        auto both = NurbsCurve::make_compatible(pair);
        pairs.push_back({std::move(both[0]), std::move(both[1])});
      }
      std::array<double, INTERVALS - 1> q{};
      for (std::size_t k = 1; k < INTERVALS; ++k) q[k - 1] = eighth(p[i - 1], p[i], k);
      // This march starts again at the centreline's first point with the same first frame as the
      // march for the sections, so both sets of frames turn alike and the blends line up with the
      // sections at either end.
      auto stations = centreline_frames(centreline, q);
      BASE_TRY(stations);
      for (std::size_t k = 1; k < INTERVALS; ++k) {
        const double s = static_cast<double>(k) / static_cast<double>(INTERVALS);
        const auto place = frame_transform((*stations)[k - 1]);
        std::vector<NurbsCurve> blended;
        blended.reserve(count);
        for (const auto& [ca, cb] : pairs) {
          const std::size_t len = std::min(ca.ctrl.size(), cb.ctrl.size());
          std::vector<Vec3> pts(len);
          std::vector<double> w(len);
          for (std::size_t l = 0; l < len; ++l) {
            // At k = 2, s is 0.25: three quarters of the earlier section and one quarter of the
            // later one, for points and weights alike.
            pts[l] = (1.0 - s) * ca.ctrl[l] + s * cb.ctrl[l];
            w[l] = (1.0 - s) * ca.weights[l] + s * cb.weights[l];
          }
          auto c = NurbsCurve::new_(ca.degree, ca.knots, std::move(pts), std::move(w));
          if (!c) return std::unexpected(fail(c.error()));
          blended.push_back(c->transform(place));
        }
        out.push_back(between(sections[i - 1], std::move(blended), place));
      }
    }
    out.push_back(sections[i]);
  }
  return out;
}

// Lofts plain skins through the sections, cuts them at the eighths and moves one vertex of each
// cut onto each guide. The given sections are not moved, which is why a guide has to meet them
// already.
Result<std::vector<Section>> along_guides(std::vector<Section> sections, std::span<const NurbsCurve> guides) {
  const std::size_t n = sections.size();
  // Nothing lies between fewer than two sections; the skinning refuses them.
  if (n < 2) return sections;
  auto curves_or = all_curves(sections);
  BASE_TRY(curves_or);
  const auto& curves = *curves_or;
  const std::size_t m = curves[0].size();
  if (m == 0) return std::unexpected(fail("empty section"));
  for (const auto& c : curves)
    if (c.size() != m) return std::unexpected(fail("loft sections need the same number of segments"));
  // Centroid chord lengths scaled to run from 0 to 1. The skins and the cuts share them, so a cut
  // between t[i - 1] and t[i] lies between those two sections.
  auto params = section_params(sections);
  BASE_TRY(params);
  const std::vector<double>& t = *params;

  // Plain skins per segment, u across the sections, so an iso curve is a cross-section.
  std::vector<NurbsSurface> skins;
  skins.reserve(m);
  std::vector<NurbsCurve> across(n);
  for (std::size_t j = 0; j < m; ++j) {
    for (std::size_t i = 0; i < n; ++i) across[i] = curves[i][j];
    auto s = NurbsSurface::loft_with_params(across, t);
    if (!s) return std::unexpected(fail(s.error()));
    skins.push_back(s->transposed());
  }

  math::BBox box;
  for (const auto& s : sections) box.grow(s.centroid());
  // Centroids spanning a box with a diagonal of 50 allow a miss of 5e-5. The floor keeps the
  // tolerance above zero when the centroids nearly coincide.
  const double tolerance = GUIDE_REL_TOL * std::max((box.max - box.min).length(), tol::LINEAR);

  struct Fit {
    std::size_t vertex = 0;
    std::vector<double> at;  // guide parameter per section
  };
  std::vector<Fit> fits;
  fits.reserve(guides.size());
  for (const auto& g : guides) {
    Fit fit;
    fit.at.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
      std::size_t best = 0;
      double best_d = 0.0, best_t = 0.0;
      for (std::size_t j = 0; j < m; ++j) {
        // The candidate vertices are segment starts, so the far end of an open run is not among
        // them.
        const Vec3 v = curves[i][j].point(curves[i][j].t0());
        const double tau = g.closest_param(v);
        const double e = g.point(tau).distance(v);
        if (j == 0 || e < best_d) {
          best = j;
          best_d = e;
          best_t = tau;
        }
      }
      // The negated comparison also refuses a NaN distance. The first section chooses the vertex
      // index and the later ones must find the same index, since the cuts are adjusted by index.
      if (!(best_d <= tolerance) || (i > 0 && best != fit.vertex))
        return std::unexpected(fail("each guide must pass through the same vertex of every section"));
      fit.vertex = best;
      fit.at.push_back(best_t);
    }
    fits.push_back(std::move(fit));
  }

  // An open run (a sheet's chain) has no segment ending at its first vertex.
  const NurbsCurve& first = curves[0].front();
  const NurbsCurve& last = curves[0].back();
  // Judged on the first section and applied to every cut.
  const bool closed = last.point(last.t1()).distance(first.point(first.t0())) < tol::LINEAR;

  std::vector<Section> out;
  out.reserve(n + (INTERVALS - 1) * (n - 1));
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0) {
      for (std::size_t k = 1; k < INTERVALS; ++k) {
        const double v = eighth(t[i - 1], t[i], k);
        std::vector<NurbsCurve> cut;
        cut.reserve(m);
        for (const auto& s : skins) cut.push_back(s.iso_u(v));
        for (std::size_t gi = 0; gi < guides.size(); ++gi) {
          const Fit& fit = fits[gi];
          // The guide is read at the same fraction of its own interval as the skin, so it may run
          // against the sections or be parametrised differently.
          const Vec3 target = guides[gi].point(eighth(fit.at[i - 1], fit.at[i], k));
          NurbsCurve& from = cut[fit.vertex];
          // Measured from where the vertex is now, after earlier guides: if two guides share a
          // vertex, the later one decides. The same shift goes to the end of the preceding
          // segment, which for vertex 0 of a closed loop of 4 is segment 3.
          const Vec3 shift = target - from.point(from.t0());
          from.ctrl.front() += shift;
          // The segment ending there, so the loop stays closed at the vertex.
          if (fit.vertex > 0 || closed) cut[(fit.vertex + m - 1) % m].ctrl.back() += shift;
        }
        out.push_back(between(sections[i - 1], std::move(cut), sections[i - 1].placement));
      }
    }
    out.push_back(sections[i]);
  }
  return out;
}

}  // namespace

// The centreline comes first, so the guides are then fitted to its inserted sections too and must
// pass through the vertex of each of them. With both options, 2 sections become 9 and then 9 + 7 *
// 8 = 65.
Result<std::vector<Section>> with_options(std::vector<Section> sections, const LoftOptions& options) {
  if (options.centreline) {
    auto along = along_centreline(std::move(sections), *options.centreline);
    if (!along) return along;
    sections = std::move(*along);
  }
  if (!options.guides.empty()) return along_guides(std::move(sections), options.guides);
  return sections;
}

}  // namespace cadkernel::ops::freeform
