// Small designs for the mate preview tests and benchmarks: a plate with a through hole, a box, a pin and
// a headed bolt, each one imported body with plane connectors.
#pragma once

#include <cmath>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cadkernel/ops/boolean.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "ombric_part/feature.hpp"
#include "ombric_part/part.hpp"
#include "ombric_sketch/plane.hpp"

namespace ombric_assembly::preview_fixture {

using cadkernel::math::Frame;
using cadkernel::math::Vec3;
using cadkernel::topo::Solid;
using ombric_part::interface::Connector;
using Surf = cadkernel::geom::surface::Surface;
namespace prim = cadkernel::ops::primitives;

// The error of a result, or a text saying there was none.
template <class T>
std::string error_of(const std::expected<T, std::string>& result) {
  return result ? std::string("<no error>") : result.error();
}

inline Frame frame_at(Vec3 o) {
  Frame f;
  f.o = o;
  return f;
}

// A plate across [-half, half]² from z 0 to `thick`, with a through hole of radius r along z at x = y = 0.
inline Solid holed_plate(double half, double thick, double r) {
  const auto block = prim::make_box({-half, -half, 0}, {half, half, thick}).value();
  const auto tool = prim::make_cylinder(frame_at({0, 0, -1}), r, thick + 2).value();
  return cadkernel::ops::boolean::boolean_with(block, tool, cadkernel::ops::boolean::BoolOp::Subtract, {}).value();
}

// A head of radius 5 from z -3 to 0 and a shank of radius 2 from 0 to `length`.
inline Solid headed_bolt(double length) {
  const auto head = prim::make_cylinder(frame_at({0, 0, -3}), 5, 3).value();
  const auto shank = prim::make_cylinder(frame_at({0, 0, -1}), 2, length + 1).value();
  return cadkernel::ops::boolean::boolean_with(head, shank, cadkernel::ops::boolean::BoolOp::Union, {}).value();
}

inline Connector plane_connector(Vec3 o, Vec3 normal, Vec3 x = {1, 0, 0}) {
  if (std::fabs(normal.dot(x)) > 0.9) x = {0, 1, 0};
  auto plane = ombric_sketch::plane::SketchPlane::new_({o.x, o.y, o.z}, {normal.x, normal.y, normal.z}, {x.x, x.y, x.z});
  return Connector::Plane{ombric_part::feature::Placement::Plane{plane.value()}};
}

// Faces of body 0 of a built design.
inline std::optional<ombric_part::feature::FaceRef> face_where(const ombric_part::part::Part& built,
                                                               const std::function<bool(const cadkernel::topo::Face&)>& ok) {
  const auto& solid = (*built.results.back().bodies)[0];
  for (std::size_t f = 0; f < solid.faces.size(); ++f)
    if (ok(solid.faces[f])) return built.face_ref(0, f);
  return std::nullopt;
}

inline std::optional<ombric_part::feature::FaceRef> cylinder_face(const ombric_part::part::Part& built, double radius) {
  return face_where(built, [&](const cadkernel::topo::Face& f) {
    const auto* c = f.surface.as<Surf::Cylinder>();
    return c != nullptr && std::fabs(c->r - radius) < 1e-9;
  });
}

inline std::optional<ombric_part::feature::FaceRef> plane_face(const ombric_part::part::Part& built, Vec3 normal,
                                                               double offset) {
  return face_where(built, [&](const cadkernel::topo::Face& f) {
    const auto* p = f.surface.as<Surf::Plane>();
    if (p == nullptr) return false;
    const Vec3 n = f.reversed ? -p->f.z : p->f.z;
    return n.dot(normal) > 0.999 && std::fabs(p->f.o.dot(normal) - offset) < 1e-9;
  });
}

// A design of one imported body (body key (1, 0)) with plane connectors.
inline ombric_part::part::Part one_body(const std::string& name, Solid body,
                                        const std::vector<std::pair<std::string, Connector>>& connectors = {}) {
  auto part = ombric_part::part::Part::new_();
  part.add("Body", ombric_part::feature::FeatureKind::import("body.step", {std::move(body)}));
  (void)part.transact([&](ombric_part::part::State& s) { s.meta.name = name; });
  for (const auto& [n, c] : connectors) (void)part.set_connector(n, c);
  return part;
}

inline ombric_part::part::Part built_copy(const ombric_part::part::Part& part) {
  auto built = part;
  (void)built.rebuild();
  return built;
}

// The plate "Base" (60 × 60 × 5, hole of radius 3), connectors "top" (away from the hole) and "side".
inline ombric_part::part::Part base_design() {
  return one_body("Base", holed_plate(30, 5, 3),
                  {{"top", plane_connector({15, 15, 5}, {0, 0, 1})}, {"side", plane_connector({30, 0, 2.5}, {1, 0, 0})}});
}

// The box "Bracket" [0, 10]³ with a connector on each of four faces.
inline ombric_part::part::Part bracket_design() {
  return one_body("Bracket", prim::make_box({0, 0, 0}, {10, 10, 10}).value(),
                  {{"bottom", plane_connector({5, 5, 0}, {0, 0, -1})},
                   {"top", plane_connector({5, 5, 10}, {0, 0, 1})},
                   {"side", plane_connector({10, 5, 5}, {1, 0, 0})},
                   {"front", plane_connector({5, 0, 5}, {0, -1, 0})}});
}

// A plain pin of radius 2.5 from z 0 to 12, connector "bottom" on its lower end.
inline ombric_part::part::Part pin_design() {
  return one_body("Pin", prim::make_cylinder(Frame{}, 2.5, 12).value(),
                  {{"bottom", plane_connector({0, 0, 0}, {0, 0, -1})}});
}

}  // namespace ombric_assembly::preview_fixture
