// Mass properties of solids, area and centroid of faces, and the faces lying on a plane.
#include <cmath>

#include "cadkernel/geom/surface.hpp"
#include "cadkernel/integrate.hpp"
#include "cadkernel/query.hpp"
#include "cadkernel/topo.hpp"

namespace cadkernel::query {

using math::Vec3;

std::pair<double, Vec3> face_props(const topo::Solid& solid, std::size_t face) {
  const integrate::FaceIntegrals f = integrate::face_integrals_about(solid, face, {0.0, 0.0, 0.0});
  if (f.area > 1e-300) return {f.area, f.area_moment / f.area};
  return {f.area, {0.0, 0.0, 0.0}};
}

MassProps mass_props(const topo::Solid& solid) {
  // About the centre of the face boxes, so that bodies far from the origin keep their digits.
  const math::BBox box = solid.bbox();
  const Vec3 c0 = (box.min + box.max) * 0.5;
  const integrate::FaceIntegrals in = integrate::solid_integrals_about(solid, c0);
  const double v = in.volume;
  MassProps out;
  out.volume = v;
  out.area = in.area;
  out.centroid = c0;
  if (std::abs(v) <= 1e-300) return out;
  const Vec3 d = in.volume_moment / v;
  out.centroid = c0 + d;
  const auto& s = in.second_moment;
  const double sxx = s[0] - v * d.x * d.x, syy = s[1] - v * d.y * d.y, szz = s[2] - v * d.z * d.z;
  const double sxy = s[3] - v * d.x * d.y, syz = s[4] - v * d.y * d.z, szx = s[5] - v * d.z * d.x;
  out.inertia = {{{syy + szz, -sxy, -szx}, {-sxy, sxx + szz, -syz}, {-szx, -syz, sxx + syy}}};
  return out;
}

std::vector<std::size_t> faces_on_plane(const topo::Solid& solid, const math::Frame& frame) {
  const geom::surface::Surface plane = geom::surface::Surface::Plane{frame};
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < solid.faces.size(); ++i)
    if (solid.faces[i].surface.same_as(plane).has_value()) out.push_back(i);
  return out;
}

}  // namespace cadkernel::query
