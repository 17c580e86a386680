// Built parts for the feature command tests: a 40 × 30 × 10 box on the top plane with its four vertical
// edges filleted r 5, ways to find its edges and faces by where they lie, and verb commands filled from picks.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cadkernel/topo.hpp"
#include "ombric_core/form/values.hpp"
#include "ombric_core/selection.hpp"
#include "ombric_core/selection/item.hpp"
#include "ombric_part/feature/kind.hpp"
#include "ombric_part/part.hpp"
#include "ombric_sketch/model.hpp"
#include "tarnel_fe/engine/command.hpp"

namespace command_support {

namespace fk = ombric_part::feature;
using cadkernel::math::Vec3;
using ombric_core::selection::Pick;
using ombric_core::selection::item::Item;
using ombric_part::part::Part;

inline Item face_item(const fk::FaceRef& ref) { return Item{Item::Pick{Pick{Pick::Face{ref}}}}; }
inline Item edge_item(const fk::EdgeRef& ref) { return Item{Item::Pick{Pick{Pick::Edge{ref}}}}; }
inline Item vertex_item(const fk::VertexRef& ref) { return Item{Item::Pick{Pick{Pick::Vertex{ref}}}}; }

// A sketch of the rectangle from (x0, y0) to (x1, y1).
inline ombric_sketch::model::Sketch rectangle(double x0, double y0, double x1, double y1) {
  ombric_sketch::model::Sketch s;
  s.add_line(x0, y0, x1, y0);
  s.add_line(x1, y0, x1, y1);
  s.add_line(x1, y1, x0, y1);
  s.add_line(x0, y1, x0, y0);
  return s;
}

// A rectangle sketched on the placement, extruded by the depth; the sketch's and the extrude's ids.
inline std::pair<std::uint64_t, std::uint64_t> add_block_at(Part& part, fk::Placement placement, double x0, double y0,
                                                          double x1, double y1, double depth,
                                                          fk::Mode mode = fk::Mode::NewBody) {
  const std::uint64_t sketch = part.add_sketch("", rectangle(x0, y0, x1, y1), std::move(placement));
  const auto& results = part.rebuild();
  std::vector<ombric_part::region::RegionKey> regions;
  for (const auto& r : results.back().regions) regions.push_back(r.key);
  const std::uint64_t block = part.add("", fk::FeatureKind::Extrude{sketch, regions, depth, mode});
  part.rebuild();
  return {sketch, block};
}

// The same on a standard plane (0 front, 1 top, 2 right).
inline std::pair<std::uint64_t, std::uint64_t> add_block(Part& part, double x0, double y0, double x1, double y1,
                                                       double depth, fk::Mode mode = fk::Mode::NewBody,
                                                       std::size_t plane = 1) {
  return add_block_at(part, ombric_core::form::StandardPlane::placement(plane), x0, y0, x1, y1, depth, mode);
}

// Indices of the edges of a body whose ends and middle all satisfy the test.
inline std::vector<std::size_t> edges_where(const cadkernel::topo::Solid& body,
                                            const std::function<bool(Vec3)>& test) {
  std::vector<std::size_t> out;
  for (std::size_t e = 0; e < body.edges.size(); ++e) {
    const auto& edge = body.edges[e];
    if (test(edge.curve.eval(edge.t0)) && test(edge.curve.eval(edge.t1)) &&
        test(edge.curve.eval(0.5 * (edge.t0 + edge.t1))))
      out.push_back(e);
  }
  return out;
}

inline bool near(double a, double b) { return std::abs(a - b) < 1e-9; }

struct FilletedBox {
  Part part = Part::new_();
  std::uint64_t sketch = 0;
  std::uint64_t box = 0;
  std::uint64_t fillet = 0;

  FilletedBox() {
    std::tie(sketch, box) = add_block(part, 0, 0, 40, 30, 10);
    std::vector<fk::EdgeRef> vertical;
    for (const std::size_t e : edges_where(body(), [](Vec3 p) {
           return (near(p.x, 0) || near(p.x, 40)) && (near(p.y, 0) || near(p.y, 30));
         }))
      vertical.push_back(*part.edge_ref(0, e));
    fillet = part.add("", fk::FeatureKind::Blend{fk::BlendKind::Fillet, vertical, 5.0});
    part.rebuild();
  }

  const cadkernel::topo::Solid& body(std::size_t i = 0) const { return (*part.results.back().bodies)[i]; }
  // The edges of the current body lying in the plane z = height.
  std::vector<std::size_t> edges_at(double height, std::size_t b = 0) const {
    return edges_where(body(b), [height](Vec3 p) { return near(p.z, height); });
  }
  // The first face of the current body whose edge middles all pass the test.
  std::optional<std::size_t> face_where(const std::function<bool(Vec3)>& test, std::size_t b = 0) const {
    const auto& solid = body(b);
    for (std::size_t f = 0; f < solid.faces.size(); ++f) {
      bool all = true;
      for (const auto& loop : solid.faces[f].loops)
        for (const auto& co : loop) {
          const auto& edge = solid.edges[co.edge];
          all = all && test(edge.curve.eval(0.5 * (edge.t0 + edge.t1)));
        }
      if (all) return f;
    }
    return std::nullopt;
  }
  Item top_face() const { return face_item(*part.face_ref(0, *face_where([](Vec3 p) { return near(p.z, 10); }))); }
  // One of the eight edges round the top.
  Item top_edge(std::size_t i) const { return edge_item(*part.edge_ref(0, edges_at(10)[i])); }
  // The first region of a built sketch.
  Item region(std::uint64_t drawn) const {
    for (const auto& result : part.results)
      if (result.feature_id == drawn) return Item{Item::Region{drawn, result.regions.front().key}};
    return Item{};
  }
  // A command of the verb with the items filled in as if selected before arming.
  tarnel_fe::engine::command::Command verb(std::string title, std::vector<Item> items) const {
    tarnel_fe::engine::command::Command c{.title = std::move(title)};
    const auto fill = tarnel_fe::engine::command::fill_edit(part, c.title, items, std::nullopt);
    if (fill) c.fill = *fill;
    return c;
  }
};

}  // namespace command_support
