// The 3MF reader fed arbitrary model text packed alone into a package: a refusal with a "3MF" sentence, or
// objects whose meshes are whole and whose colour lists have one entry per triangle.
#include <cmath>
#include <string>
#include <string_view>

#include "base/utf8.hpp"
#include "cadkernel/io/threemf.hpp"
#include "cadkernel/io/zip.hpp"
#include "drivers.hpp"

namespace fuzz {

std::string threemf_model(std::span<const std::uint8_t> data) {
  namespace tm = cadkernel::io::threemf;
  const cadkernel::io::zip::WriteEntry entry[] = {{"3D/3dmodel.model", data}};
  const auto package = cadkernel::io::zip::zip(entry);
  if (!package) return "the package could not be made: " + package.error().message();
  const auto read = tm::read_3mf(*package);
  if (!read) {
    const std::string& m = read.error().message();
    if (m.rfind("3MF", 0) != 0) return "refusal without the format's prefix: " + m;
    if (base::utf8_error(m)) return "refusal that is not UTF-8";
    return {};
  }
  for (const tm::ReadObject3mf& o : read->objects) {
    const auto& mesh = o.mesh;
    if (mesh.face_of.size() != mesh.triangles.size()) return "face numbers and triangles differ in count";
    for (const auto& p : mesh.positions)
      if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return "position not finite";
    for (const auto& t : mesh.triangles)
      for (const std::uint32_t v : t)
        if (v >= mesh.positions.size()) return "triangle names a missing position";
    if (o.triangle_colours && o.triangle_colours->size() != mesh.triangles.size())
      return "colour entries and triangles differ in count";
  }
  for (const tm::Item3mf& item : read->items)
    if (item.object >= read->objects.size()) return "item names a missing object";
  return {};
}

}  // namespace fuzz
