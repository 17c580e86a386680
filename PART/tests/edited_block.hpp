// Parts whose first bodies come from a blind extrude of a rectangle (or from imported solids), with picks
// found by where the faces, edges and vertices lie, and the features that edit them added one by one.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "cadkernel/integrate.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/query.hpp"
#include "cadkernel/topo.hpp"
#include "ombric_part/feature.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/part/eval.hpp"
#include "ombric_sketch/model.hpp"

namespace ombric_part::testing {

using cadkernel::math::Vec3;
using cadkernel::topo::Solid;
using feature::FeatureKind;

inline Solid box_between(Vec3 low, Vec3 high) { return *cadkernel::ops::primitives::make_box(low, high); }

struct EditedBlock {
  part::Part part = part::Part::new_();
  std::uint64_t sketch = 0;
  std::uint64_t block = 0;

  // A w by h rectangle on z = 0 extruded by depth.
  EditedBlock(double w, double h, double depth) {
    ombric_sketch::model::Sketch s;
    s.add_line(0, 0, w, 0);
    s.add_line(w, 0, w, h);
    s.add_line(w, h, 0, h);
    s.add_line(0, h, 0, 0);
    sketch = part.add_sketch("", std::move(s), {});
    const auto regions = part.rebuild().back().regions;
    feature::FeatureKind::ExtrudeEnds e;
    e.sketch = sketch;
    for (const auto& r : regions) e.regions.push_back(r.key);
    e.forward = feature::Extent::Blind{depth};
    block = part.add("", e);
    const auto& built = part.rebuild().back();
    EXPECT_FALSE(built.error) << built.error->message;
  }
  // The solids imported as one feature.
  explicit EditedBlock(std::vector<cadkernel::topo::Solid> bodies) {
    block = part.add("", feature::FeatureKind::import("bodies.step", std::move(bodies)));
    const auto& built = part.rebuild().back();
    EXPECT_FALSE(built.error) << built.error->message;
  }

  std::span<const cadkernel::topo::Solid> bodies() const { return *part.results.back().bodies; }

  // Among the faces of the last result whose surface holds the point, the one with its centroid nearest.
  feature::FaceRef face_near(cadkernel::math::Vec3 p) const {
    std::optional<std::pair<std::size_t, std::size_t>> best;
    double d = INFINITY;
    for (std::size_t b = 0; b < bodies().size(); ++b) {
      for (std::size_t f = 0; f < bodies()[b].faces.size(); ++f) {
        if ((bodies()[b].faces[f].surface.project(p) - p).length() > 1e-9) continue;
        const auto sums = cadkernel::integrate::face_integrals_about(bodies()[b], f, {});
        const double gap = (sums.area_moment / sums.area - p).length();
        if (gap < d) d = gap, best = {b, f};
      }
    }
    if (!best) {
      ADD_FAILURE() << "no face there";
      return {};
    }
    return *part.face_ref(best->first, best->second);
  }
  // The edge of the last result nearest the point.
  feature::EdgeRef edge_near(cadkernel::math::Vec3 p) const {
    std::optional<std::pair<std::size_t, std::size_t>> best;
    double d = INFINITY;
    for (std::size_t b = 0; b < bodies().size(); ++b) {
      for (std::size_t e = 0; e < bodies()[b].edges.size(); ++e) {
        const double gap = bodies()[b].edges[e].dist(p);
        if (gap < d) d = gap, best = {b, e};
      }
    }
    return *part.edge_ref(best->first, best->second);
  }
  feature::VertexRef vertex_at(cadkernel::math::Vec3 p) const {
    for (std::size_t b = 0; b < bodies().size(); ++b) {
      for (std::size_t v = 0; v < bodies()[b].vertices.size(); ++v) {
        if (bodies()[b].vertices[v].distance(p) < 1e-9) return *part.vertex_ref(b, v);
      }
    }
    ADD_FAILURE() << "no vertex there";
    return {};
  }

  // The kind added after the features there and the part rebuilt; the new feature's result.
  part::FeatureResult add(feature::FeatureKind kind) {
    last = part.add("", std::move(kind));
    return part.rebuild().back();
  }
  std::uint64_t last = 0;

  // The kind evaluated on its own on the last bodies, as feature 900 at the end.
  std::expected<part::Eval, std::string> compute(feature::FeatureKind kind) const {
    feature::Feature f;
    f.id = 900;
    f.kind = std::move(kind);
    return part.compute(part.state.features.size(), f, bodies(), {}, {});
  }
};

inline std::string failure_of(const part::FeatureResult& r) {
  return r.error ? r.error->message : std::string("(built)");
}

inline double volume_after(const part::FeatureResult& r) {
  if (r.error || !r.bodies) return NAN;
  double sum = 0.0;
  for (const auto& b : *r.bodies) sum += cadkernel::query::mass_props(b).volume;
  return sum;
}

}  // namespace ombric_part::testing
