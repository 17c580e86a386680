// Parts taken as built without running their features: each result's bodies, keys, stamped faces and
// continued keys set by hand, and a box that a fillet and a shell carry on.
#pragma once

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cadkernel/ops/blend.hpp"
#include "cadkernel/ops/offset.hpp"
#include "cadkernel/tess.hpp"
#include "named_box.hpp"
#include "ombric_part/feature.hpp"
#include "ombric_part/part.hpp"
#include "part_fixture.hpp"
#include "support/python.hpp"

namespace ombric_part::testing {

// Appends the result of the feature at the next position as built.
inline void built_push(part::Part& part, std::vector<Solid> bodies, std::vector<feature::BodyKey> keys,
                       std::vector<std::uint64_t> stamped = {},
                       std::vector<std::pair<feature::BodyKey, feature::BodyKey>> origins = {}) {
  part::FeatureResult r;
  r.feature_id = part.state.features[part.results.size()].id;
  r.bodies = std::make_shared<const std::vector<Solid>>(std::move(bodies));
  r.body_keys = std::move(keys);
  r.stamped = std::move(stamped);
  r.key_origins = std::move(origins);
  part.results.push_back(std::move(r));
  part.first_changed = part.results.size();
}

// The index of the first face of the body carrying the feature's local tag.
inline std::size_t built_face(const Solid& body, const feature::FaceRef& ref) {
  const auto at = refs::resolve_face({&body, 1}, ref);
  if (!at) base::panic(at.error());
  return at->index;
}

// The body finely meshed for a numpy oracle: one line of nine coordinates per triangle.
inline std::string oracle_triangles(const Solid& body) {
  const auto mesh = cadkernel::tess::tessellate(body, {1e-4 * body.size(), 0.1});
  std::ostringstream out;
  for (const auto& t : mesh.triangles) {
    for (const auto c : t) {
      const Vec3 p = mesh.positions[c];
      out << sketch_testing::number(p.x) << ' ' << sketch_testing::number(p.y) << ' ' << sketch_testing::number(p.z)
          << ' ';
    }
    out << '\n';
  }
  return out.str();
}

struct FilletShell {
  part::Part part;
  NamedBox box;
  Solid filleted;
  Solid shelled;
};

// Import 1 of a 20 × 20 × 10 box (key 1.0), shell 2 open at the top (2.0 from 1.0), fillet 3 of its outer
// +x/+z edge (3.0 from 2.0); every face named by the feature that made it.
inline FilletShell fillet_shell() {
  FilletShell f;
  f.box = named_box(1, {0, 0, 0}, {20, 20, 10});
  f.part = part::Part::new_();
  f.part.add("Base", FeatureKind::import("base.step", {f.box.body}));
  f.part.add("Hollow", FeatureKind());
  f.part.add("Round", fillet(1, 1, 3.0));
  built_push(f.part, {f.box.body}, {{1, 0}}, f.box.local);

  const std::size_t top = built_face(f.box.body, f.box.face(PZ));
  auto hollow = cadkernel::ops::offset::shell(f.box.body, {&top, 1}, 1.0);
  if (!hollow) base::panic(hollow.error().display());
  std::vector<std::uint64_t> made;
  f.shelled = part::stamp_new(2, f.box.body.faces, std::move(*hollow), 0, made);
  built_push(f.part, {f.shelled}, {{2, 0}}, made, {{{2, 0}, {1, 0}}});

  const auto edge = refs::resolve_edge({&f.shelled, 1}, f.box.edge(PX, NZ));
  if (!edge) base::panic(edge.error());
  const std::size_t e = edge->index;
  auto rounded = cadkernel::ops::blend::fillet(f.shelled, {&e, 1}, 3.0);
  if (!rounded) base::panic(rounded.error().display());
  made.clear();
  f.filleted = part::stamp_new(3, f.shelled.faces, std::move(*rounded), 0, made);
  built_push(f.part, {f.filleted}, {{3, 0}}, made, {{{3, 0}, {2, 0}}});
  return f;
}

}  // namespace ombric_part::testing
