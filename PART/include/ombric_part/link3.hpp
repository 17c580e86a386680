// 3D sketch links to the model: the geometry each linked vertex, edge or face has in the bodies now, a
// copy of the 3D sketch with every link moved onto it (links that cannot be followed keep their geometry
// and are marked lost, with a warning each), and curved model faces lent to the 3D solver.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cadkernel/geom/surface.hpp"
#include "ombric_part/feature/values.hpp"
#include "ombric_sketch/sketch3d/linked/geometry.hpp"
#include "ombric_sketch/sketch3d/linked/surface.hpp"
#include "ombric_sketch/sketch3d/model.hpp"

namespace cadkernel::topo {
struct Solid;
}
namespace ombric_part::part {
struct Part;
}

namespace ombric_part::link3 {

// A curved model face as the 3D solver sees it: the nearest surface point and the outward normal there.
class ModelSurface final : public ombric_sketch::sketch3d::linked::SurfaceRef {
 public:
  ModelSurface(cadkernel::geom::surface::Surface surface, bool reversed)
      : surface_(std::move(surface)), reversed_(reversed) {}
  ModelSurface(const ModelSurface&) = default;
  ModelSurface& operator=(const ModelSurface&) = default;

  ombric_sketch::sketch3d::linked::SurfacePoint closest(ombric_sketch::plane::Vec3 p) const override;
  const cadkernel::geom::surface::Surface& surface() const { return surface_; }
  bool reversed() const { return reversed_; }

 private:
  cadkernel::geom::surface::Surface surface_;
  bool reversed_ = false;
};

// What a link target is in the bodies now: its linked geometry, and for a curved face its surface.
struct TargetGeometry {
  ombric_sketch::sketch3d::linked::LinkedGeometry3 geometry;
  std::optional<ModelSurface> surface;
};

// The target resolved in the bodies, or the reason it cannot be linked (a resolution failure, a whole
// circle, an edge that is not straight, circular or a spline, a spline the sketch cannot hold). A plane
// takes the face's label from the part.
std::expected<TargetGeometry, std::string> target_geometry(const part::Part& part,
                                                           std::span<const cadkernel::topo::Solid> bodies,
                                                           const feature::Link3Source& source);

struct Relinked {
  ombric_sketch::sketch3d::model::Sketch3 sketch;
  std::vector<std::string> warnings;                // in link order
  std::map<std::uint64_t, ModelSurface> surfaces;  // by the curved face's id in the sketch
};

// A copy of the sketch with each link moved onto its target; a link that cannot be followed warns "a
// linked edge is gone (…); the sketch keeps where it was: link it again" and is marked lost. Fails only
// when a followed link cannot be set on the sketch at all.
// The 3D sketch solved with its links followed, and one warning per link it could not follow.
struct Solved3 {
  ombric_sketch::sketch3d::model::Sketch3 sketch;
  std::vector<std::string> warnings;  // in link order
};

std::expected<Relinked, std::string> relink(const part::Part& part, const ombric_sketch::sketch3d::model::Sketch3& sketch,
                                            std::span<const feature::Link3> links,
                                            std::span<const cadkernel::topo::Solid> bodies);

}  // namespace ombric_part::link3
