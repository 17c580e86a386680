// The assembly's scene: shared mesh scenes placed by one matrix per shown occurrence.
#include <algorithm>
#include <cmath>

#include "ombric_core/assembly_doc.hpp"

namespace ombric_core::assembly_doc {
namespace {

using camera::Mat4;
using cadkernel::math::Vec3;

// Columns x, y, z and the origin.
Mat4 scene_matrix(Vec3 x, Vec3 y, Vec3 z, Vec3 o) {
  // Storage runs column by column: the entry at row r of column c sits at c * 4 + r, so the origin
  // fills entries 12 to 14.
  return {x.x, x.y, x.z, 0, y.x, y.y, y.z, 0, z.x, z.y, z.z, 0, o.x, o.y, o.z, 1};
}

// The rotation in t.r is indexed row first, so each basis vector gathers one column: r[0][0],
// r[1][0], r[2][0] make x.
Mat4 scene_matrix(const cadkernel::math::Transform& t) {
  return scene_matrix({t.r[0][0], t.r[1][0], t.r[2][0]}, {t.r[0][1], t.r[1][1], t.r[2][1]},
                      {t.r[0][2], t.r[1][2], t.r[2][2]}, t.t);
}

Mat4 scene_matrix(const cadkernel::math::Frame& f) { return scene_matrix(f.x, f.y, f.z, f.o); }

// The product applies b first and then a, so a chain of placements reads from right to left.
Mat4 scene_product(const Mat4& a, const Mat4& b) {
  Mat4 out{};
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) {
      double sum = 0.0;
      for (int k = 0; k < 4; ++k) sum += a[k * 4 + r] * b[c * 4 + k];
      out[c * 4 + r] = sum;
    }
  return out;
}

// The inverse of an affine matrix (last row 0, 0, 0, 1).
Mat4 scene_affine_inverse(const Mat4& m) {
  const auto at = [&](int r, int c) { return m[c * 4 + r]; };
  // These three cofactors serve twice: they expand the determinant along row 0 and form the first
  // column of the inverse.
  const double c00 = at(1, 1) * at(2, 2) - at(1, 2) * at(2, 1);
  const double c01 = at(1, 2) * at(2, 0) - at(1, 0) * at(2, 2);
  const double c02 = at(1, 0) * at(2, 1) - at(1, 1) * at(2, 0);
  const double det = at(0, 0) * c00 + at(0, 1) * c01 + at(0, 2) * c02;
  // The 3 x 3 part must be invertible, so its three axes may not lie in one plane; a rotation has
  // determinant 1.
  const double inv = 1.0 / det;
  // Rows of the inverse 3 x 3 part.
  const double r[3][3] = {
      {c00 * inv, (at(0, 2) * at(2, 1) - at(0, 1) * at(2, 2)) * inv, (at(0, 1) * at(1, 2) - at(0, 2) * at(1, 1)) * inv},
      {c01 * inv, (at(0, 0) * at(2, 2) - at(0, 2) * at(2, 0)) * inv, (at(0, 2) * at(1, 0) - at(0, 0) * at(1, 2)) * inv},
      {c02 * inv, (at(0, 1) * at(2, 0) - at(0, 0) * at(2, 1)) * inv, (at(0, 0) * at(1, 1) - at(0, 1) * at(1, 0)) * inv},
  };
  const Vec3 t{at(0, 3), at(1, 3), at(2, 3)};
  Mat4 out{};
  for (int row = 0; row < 3; ++row) {
    for (int c = 0; c < 3; ++c) out[c * 4 + row] = r[row][c];
    // The inverse origin is the old origin turned by the inverse and negated: a pure shift of (5,
    // 0, 0) becomes (-5, 0, 0).
    out[12 + row] = -(r[row][0] * t.x + r[row][1] * t.y + r[row][2] * t.z);
  }
  out[15] = 1.0;
  return out;
}

// The point counts as having w = 1, and no division follows because the last row of these matrices
// is 0, 0, 0, 1.
Vec3 scene_apply(const Mat4& m, Vec3 p) {
  return {m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
          m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
}

// Decodes an sRGB byte to linear light. Channel 10 is 0.0392 and takes the straight segment,
// giving about 0.003; channel 11 is 0.0431 and takes the power curve.
float scene_linear(std::uint8_t channel) {
  const double v = channel / 255.0;
  return static_cast<float>(v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
}

// The size test must come first, since std::equal reads prefix.size() elements of path. {3, 7}
// lies under {3} but not under {7}, and an empty prefix matches every path.
bool scene_under(std::span<const std::uint64_t> path, std::span<const std::uint64_t> prefix) {
  return path.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), path.begin());
}

}  // namespace

AssemblyScene AssemblyDocument::scene() const {
  // The list is computed here only when none is stored; own keeps that result alive for the
  // reference below.
  const auto own = display ? std::optional<ombric_assembly::display::AssemblyDisplay>()
                           : ombric_assembly::display::display(library, resolved, 0.002);
  const auto& list = display ? *display : *own;
  AssemblyScene out;
  out.meshes.reserve(list.meshes.size());
  for (const auto& [key, mesh] : list.meshes) {
    out.face_coloured.push_back(std::ranges::any_of(mesh.faces, [](const auto& face) { return face.color.has_value(); }));
    const bool referenced = std::ranges::any_of(mesh.faces, [](const auto& face) { return face.face.has_value(); });
    auto made = scene::Scene::from_mesh_at(mesh, std::nullopt);
    if (const auto* part = library.part(key); referenced && part != nullptr) {
      const bool built = !part->results.empty() && part->results.back().bodies != nullptr;
      made.hide_seams(built ? std::span<const cadkernel::topo::Solid>(*part->results.back().bodies)
                            : std::span<const cadkernel::topo::Solid>());
    }
    // Meshes are added in list order without gaps, so item.mesh indexes out.meshes and
    // out.face_coloured alike.
    out.meshes.push_back(std::move(made));
  }
  auto box = cadkernel::math::BBox::empty();
  std::uint32_t faces = 0;
  std::uint32_t edges = 0;
  for (const auto& item : list.items) {
    // Skipped items leave both bases untouched, so the numbering covers drawn items only.
    if (item.visibility != 2 || item.mesh >= out.meshes.size()) continue;
    const auto& mesh = out.meshes[item.mesh];
    const auto& o = mesh.origin;
    // The shift acts before the placement, so the matrix takes positions measured from the mesh's
    // own origin. The box below uses item.transform alone.
    const Mat4 shift = scene_matrix({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, o);
    Item drawn{.path = item.path,
               .color = std::nullopt,
               .mesh = item.mesh,
               .matrix = scene_product(scene_matrix(item.transform), shift),
               .face_base = faces,
               .edge_base = edges,
               .style = static_cast<std::uint8_t>(item.envelope ? 1 : 0)};
    if (const auto local = mesh.bbox()) {
      // Bits of corner choose max or min per axis: 5 is binary 101, so max x, min y, max z. All
      // eight are needed because a turned box can reach furthest at any corner.
      for (int corner = 0; corner < 8; ++corner)
        box.grow(item.transform.apply({corner & 1 ? local->max.x : local->min.x, corner & 2 ? local->max.y : local->min.y,
                                       corner & 4 ? local->max.z : local->min.z}));
    }
    if (item.color) drawn.color = std::array{scene_linear(item.color->r), scene_linear(item.color->g),
                                             scene_linear(item.color->b)};
    // The bases advance after use: items with 6 and 4 faces start at 0 and 6, and the next at 10.
    // A mesh shown twice gets two separate ranges.
    faces += static_cast<std::uint32_t>(mesh.face_ranges.size());
    edges += static_cast<std::uint32_t>(mesh.edge_ranges.size());
    out.items.push_back(std::move(drawn));
  }
  // With nothing grown into the box, max stays below min and the bounds, centre and radius keep
  // their initial values.
  if (!(box.max.x < box.min.x)) {
    out.bounds = box;
    out.centre = (box.min + box.max) * 0.5;
    out.radius = 0.5 * (box.max - box.min).length();
  }
  return out;
}

std::vector<Item> AssemblyScene::old_ghosts(std::span<const std::vector<std::uint64_t>> paths) const {
  std::vector<Item> out;
  for (const auto& item : items) {
    // An item under several of the paths is still copied once, and an empty list of paths gives no
    // ghosts.
    if (std::ranges::none_of(paths, [&](const auto& path) { return scene_under(item.path, path); })) continue;
    out.push_back(item);
    out.back().style = 1;
  }
  return out;
}

std::vector<Mat4> AssemblyScene::carried(const ombric_assembly::assembly::Assembly& assembly,
                                         std::span<const std::pair<std::uint64_t, cadkernel::math::Frame>> moved) const {
  std::vector<Mat4> out;
  out.reserve(items.size());
  const auto& instances = assembly.state.instances;
  for (const auto& item : items) {
    // The first id of a path names the top-level instance, so everything nested below it moves
    // along. An empty path never matches.
    const auto to = item.path.empty() ? moved.end() : std::ranges::find_if(moved, [&](const auto& entry) {
      return entry.first == item.path.front();
    });
    const auto placed = to == moved.end() ? instances.end() : std::ranges::find_if(instances, [&](const auto& each) {
      return each.id == to->first;
    });
    if (placed == instances.end()) {
      // Unmoved items still get an entry, which keeps the result parallel to items.
      out.push_back(item.matrix);
      continue;
    }
    // The step undoes the old placement and then applies the new one. From x = 10 to x = 15 it
    // shifts by 5, so a nested item at 12 lands at 17.
    const auto step = scene_product(scene_matrix(to->second), scene_affine_inverse(scene_matrix(placed->placement)));
    out.push_back(scene_product(step, item.matrix));
  }
  return out;
}

std::vector<std::array<Vec3, 3>> AssemblyScene::triangles(std::span<const std::uint64_t> prefix) const {
  std::vector<std::array<Vec3, 3>> out;
  for (const auto& item : items) {
    if (!scene_under(item.path, prefix)) continue;
    const auto& corners = meshes[item.mesh].corner_positions;
    // Three corners make a triangle and an incomplete tail is dropped: 7 corners give 2 triangles.
    for (std::size_t i = 0; i + 2 < corners.size(); i += 3) {
      std::array<Vec3, 3> triangle;
      for (std::size_t k = 0; k < 3; ++k) {
        const auto& p = corners[i + k];
        triangle[k] = scene_apply(item.matrix, {p[0], p[1], p[2]});
      }
      out.push_back(triangle);
    }
  }
  return out;
}

}  // namespace ombric_core::assembly_doc
