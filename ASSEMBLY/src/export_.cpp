// Mesh buffers for export.
#include "ombric_assembly/export_.hpp"

#include <cstdint>
#include <iterator>

namespace ombric_assembly::export_ {

// Joins source onto target as one mesh by concatenating the arrays and shifting every point index
// by the number of points target held before. With 8 points in target, the triangle {0, 1, 2}
// arrives as {8, 9, 10}.
void append(cadkernel::tess::Mesh& target, cadkernel::tess::Mesh source) {
  // Taken before the insert below, because afterwards the size would count the new points too.
  const auto n = static_cast<std::uint32_t>(target.positions.size());
  target.positions.insert(target.positions.end(), source.positions.begin(), source.positions.end());
  target.triangles.reserve(target.triangles.size() + source.triangles.size());
  for (const auto& t : source.triangles) target.triangles.push_back({t[0] + n, t[1] + n, t[2] + n});
  target.face_of.insert(target.face_of.end(), source.face_of.begin(), source.face_of.end());
  target.normals.insert(target.normals.end(), source.normals.begin(), source.normals.end());
  target.capped_faces.insert(target.capped_faces.end(), source.capped_faces.begin(), source.capped_faces.end());
  target.edges.reserve(target.edges.size() + source.edges.size());
  // source was passed by value, so its chains can be shifted in place and moved out.
  for (auto& chain : source.edges) {
    for (auto& index : chain) index += n;
    target.edges.push_back(std::move(chain));
  }
}

}  // namespace ombric_assembly::export_
