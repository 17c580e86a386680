// A part whose fillet lost a face: Boss stamps a 10 × 20 × 30 box, Cut may rename its faces, and Fillet
// rounds top edges (top with front, top with right, ...). In the current part Cut gave the top face its own
// name, so every fillet edge lost the top face while the face itself is still there on the same plane.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/topo/naming.hpp"
#include "ombric_part/feature/kind.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/part/naming.hpp"
#include "ombric_part/refs.hpp"

namespace lost_top_face {

namespace fk = ombric_part::feature;
using cadkernel::math::Vec3;
using cadkernel::topo::Solid;
using ombric_part::part::Part;

struct LostTopFace {
  Part healthy = Part::new_();
  Part current;
  std::uint64_t boss = 0, cut = 0, fillet = 0;
  Solid box;
  std::vector<std::uint64_t> local;

  // `edges` alternate top with front and top with right.
  explicit LostTopFace(std::size_t edges = 2) {
    boss = healthy.add("Boss", fk::FeatureKind::Import{});
    cut = healthy.add("Cut", fk::FeatureKind::Import{});
    box = ombric_part::part::stamp_new(boss, {}, *cadkernel::ops::primitives::make_box({0, 0, 0}, {10, 20, 30}), 0,
                                       local);
    const auto top = face({0, 0, 1}), front = face({0, -1, 0}), right = face({1, 0, 0});
    std::vector<fk::EdgeRef> picks;
    for (std::size_t i = 0; i < edges; ++i) picks.push_back(fk::EdgeRef{{top, i % 2 == 0 ? front : right}, std::nullopt});
    fillet = healthy.add("", fk::FeatureKind::Blend{fk::BlendKind::Fillet, std::move(picks), 1.0});
    healthy.results = results(box, {});
    healthy.evaluated = 3;
    current = healthy;
    current.results = results(renamed({0, 0, 1}, 7), {7});
  }
  // Boss's name of the face whose centre lies furthest along the direction.
  fk::FaceRef face(Vec3 direction) const {
    std::size_t best = 0;
    for (std::size_t f = 1; f < box.faces.size(); ++f)
      if (ombric_part::refs::face_centre(box, f).dot(direction) > ombric_part::refs::face_centre(box, best).dot(direction))
        best = f;
    for (const auto tag : local)
      if (cadkernel::topo::naming::salted_tag(tag, boss) == box.faces[best].tag) return fk::FaceRef{boss, tag, {}};
    return fk::FaceRef{boss, box.faces[best].tag, {}};
  }
  // The box with the face furthest along the direction named as Cut's local tag.
  Solid renamed(Vec3 direction, std::uint64_t tag) const {
    Solid out = box;
    const auto old = face(direction);
    for (auto& f : out.faces)
      if (f.tag == cadkernel::topo::naming::salted_tag(old.tag, boss)) f.tag = cadkernel::topo::naming::salted_tag(tag, cut);
    return out;
  }
  std::vector<ombric_part::part::FeatureResult> results(const Solid& after_cut, std::vector<std::uint64_t> cut_tags) const {
    const auto one = [](std::uint64_t id, const Solid& body, std::vector<std::uint64_t> stamped) {
      ombric_part::part::FeatureResult r;
      r.feature_id = id;
      r.bodies = std::make_shared<const std::vector<Solid>>(std::vector<Solid>{body});
      r.stamped = std::move(stamped);
      return r;
    };
    return {one(boss, box, local), one(cut, after_cut, std::move(cut_tags)), one(fillet, after_cut, {})};
  }
};

}  // namespace lost_top_face
