// Shared by the front end's model tests: the edge-use check of a closed mesh, areas of the polygons the
// toolkit makes of circles and rounded corners, edits of a model's parameters and rows by name, and the
// comparison of a starter's rows and parts with its tables.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <numbers>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <string_view>

#include "tarnel_fe/model/model.hpp"

namespace tarnel_fe::support {

// Welded by position, each directed edge is used once and its reverse once; the signed volume.
struct Closure {
  std::size_t open_edges = 0;
  double volume = 0;
};

inline Closure closure_of(const model::geom::Mesh3& m) {
  using model::geom::P3;
  std::map<P3, std::uint32_t> ids;
  std::vector<std::uint32_t> weld(m.positions.size());
  for (std::size_t i = 0; i < m.positions.size(); ++i)
    weld[i] = ids.emplace(m.positions[i], static_cast<std::uint32_t>(ids.size())).first->second;
  std::map<std::pair<std::uint32_t, std::uint32_t>, int> uses;
  Closure c;
  for (const model::geom::Tri& t : m.triangles) {
    for (int k = 0; k < 3; ++k) ++uses[{weld[t[k]], weld[t[(k + 1) % 3]]}];
    const P3 a = m.positions[t[0]], b = m.positions[t[1]], d = m.positions[t[2]];
    c.volume += (static_cast<double>(a[0]) * (static_cast<double>(b[1]) * d[2] - static_cast<double>(b[2]) * d[1]) +
                 static_cast<double>(a[1]) * (static_cast<double>(b[2]) * d[0] - static_cast<double>(b[0]) * d[2]) +
                 static_cast<double>(a[2]) * (static_cast<double>(b[0]) * d[1] - static_cast<double>(b[1]) * d[0])) /
                6;
  }
  for (const auto& [edge, n] : uses) {
    const auto back = uses.find({edge.second, edge.first});
    if (n != 1 || back == uses.end() || back->second != 1) ++c.open_edges;
  }
  return c;
}

// Every part of the model closed, enclosing the given volume to a hundred-thousandth.
inline void expect_closed(const model::Model& m, std::initializer_list<double> volumes, std::string_view what = "") {
  ASSERT_EQ(m.parts.size(), volumes.size()) << what;
  std::size_t i = 0;
  for (const double want : volumes) {
    const Closure k = closure_of(m.parts[i].mesh);
    EXPECT_EQ(k.open_edges, 0u) << what << ", part " << i;
    EXPECT_NEAR(k.volume, want, 1e-5 * want) << what << ", part " << i;
    ++i;
  }
}

// A regular n-gon of circumradius r.
inline double gon_area(int n, double r) { return 0.5 * n * r * r * std::sin(2 * std::numbers::pi / n); }

// A w × h rectangle whose corners are rounded by radius r, each quarter turn in 12 straight segments.
inline double rounded_rect_area(double w, double h, double r) {
  return w * h - 4 * r * r + 24 * r * r * std::sin(std::numbers::pi / 24);
}

// Vertices at height z (in the mesh's up direction `axis`: 0, 1 or 2) lying on the circle of radius r round
// the centre, to a thousandth.
inline std::size_t on_circle(const model::geom::Mesh3& m, int axis, float z, float cu, float cv, float r) {
  const int u = axis == 0 ? 1 : 0, v = axis == 2 ? 1 : 2;
  return static_cast<std::size_t>(std::count_if(m.positions.begin(), m.positions.end(), [&](const auto& p) {
    return std::abs(p[axis] - z) < 1e-3f && std::abs(std::hypot(p[u] - cu, p[v] - cv) - r) < 1e-3f;
  }));
}

// The box round one mesh, as the model's bounds give it.
inline model::Box bounds_of(const model::geom::Mesh3& mesh) {
  model::Model one;
  one.parts.push_back(model::Part{"", mesh, "", true, model::PartColour::Default});
  return one.bounds();
}

// Sets every parameter of that name, without rebuilding.
inline void set_param(model::Model& m, std::string_view name, double v) {
  for (model::Param& p : m.params)
    if (p.name == name) p.value = v;
}

// Suppresses every row of that name, without rebuilding.
inline void suppress_row(model::Model& m, std::string_view name) {
  for (model::Feature& f : m.features)
    if (f.name == name) f.state = tarnel_fe::model::FeatureState::Suppressed;
}

// A feature row as a starter's table gives it: one part, display values and options, and its source title.
struct RowWant {
  const char* name;
  model::FeatureKind kind;
  std::size_t part;
  std::vector<std::pair<std::string, double>> values;
  std::vector<std::string> options;
  std::optional<std::string> source;
};

inline void expect_rows(const model::Model& m, std::initializer_list<RowWant> rows) {
  ASSERT_EQ(m.features.size(), rows.size());
  std::size_t i = 0;
  for (const RowWant& r : rows) {
    model::Feature want = model::Feature::new_(r.kind, r.name, {r.part});
    want.values = r.values;
    want.options = r.options;
    want.source = r.source;
    EXPECT_EQ(m.features[i], want) << i;
    ++i;
  }
}

// A display part as a starter's table gives it; every one is shown.
struct PartWant {
  const char* name;
  const char* label;
  std::uint8_t colour;
};

inline void expect_parts(const model::Model& m, std::initializer_list<PartWant> parts) {
  ASSERT_EQ(m.parts.size(), parts.size());
  std::size_t i = 0;
  for (const PartWant& p : parts) {
    EXPECT_EQ(m.parts[i].name, p.name) << i;
    EXPECT_EQ(m.parts[i].label, p.label) << i;
    EXPECT_TRUE(m.parts[i].shown) << i;
    EXPECT_EQ(static_cast<int>(m.parts[i].colour), p.colour) << i;
    ++i;
  }
}

}  // namespace tarnel_fe::support
