// The teardrop feature for every sideways hole one feature cut, one face per distinct hole.
#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "cadkernel/geom/surface.hpp"
#include "cadkernel/topo.hpp"
#include "ombric_part/feature.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/print_check.hpp"
#include "ombric_part/refs.hpp"

namespace ombric_part::part {

// Gathers the level holes that one feature cut into a single teardrop feature, or returns nothing
// when there are none. It walks the faces of every body in the last result, keeps reversed
// cylinders that carry the feature's id and lie nearly level, and refreshes each reference's hint
// from the face itself. The overhang option is not checked here, so callers must pass a sensible
// one.
std::optional<feature::FeatureKind> Part::teardrop_for_printing(std::uint64_t id,
                                                                const print_check::PrintOptions& options) const {
  using Cylinder = cadkernel::geom::surface::Surface::Cylinder;
  const double length = options.build_direction.length();
  if (!(length > 1e-300)) return std::nullopt;
  if (results.empty() || !results.back().bodies) return std::nullopt;
  const cadkernel::math::Vec3 u = options.build_direction / length;
  const NameMap names = tag_names(results);
  std::vector<Cylinder> taken;
  feature::FeatureKind::Teardrop out;
  for (const auto& body : *results.back().bodies) {
    for (std::size_t f = 0; f < body.faces.size(); ++f) {
      const auto& face = body.faces[f];
      const auto* c = face.surface.as<Cylinder>();
      if (c == nullptr) continue;
      // The list is shared by all bodies, so a hole split into several faces, or running through
      // several bodies on one axis, is taken once.
      const bool same = std::any_of(taken.begin(), taken.end(), [c](const Cylinder& t) {
        return std::abs(t.r - c->r) <= 1e-6 && t.f.z.cross(c->f.z).length() <= 1e-6 &&
               t.f.z.cross(c->f.o - t.f.o).length() <= 1e-6;
      });
      if (same) continue;
      const auto name = names.find(face.tag);
      if (name == names.end() || name->second.feature != id) continue;
      if (!face.reversed || !(std::abs(u.dot(c->f.z)) < 0.17)) continue;
      feature::FaceRef ref = name->second;
      ref.hint = refs::face_hint(body, f);
      out.faces.push_back(std::move(ref));
      // Only accepted faces are remembered; a rejected one must not hide a matching face that
      // comes later.
      taken.push_back(*c);
    }
  }
  if (out.faces.empty()) return std::nullopt;
  out.up = options.build_direction;
  out.angle = std::min(cadkernel::math::PI / 2 - options.overhang, 1.3962634015954636);
  return feature::FeatureKind(std::move(out));
}

}  // namespace ombric_part::part
