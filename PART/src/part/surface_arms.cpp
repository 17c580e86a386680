// The 3D sketch's path, sheets made from sketches (planar regions, extruded, revolved and lofted curves),
// sewing sheets of several bodies into one, thickening a sheet into a solid, and the bodies of a derived part.
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "cadkernel/geom/nurbs/surface.hpp"
#include "cadkernel/ops/bodies.hpp"
#include "cadkernel/ops/freeform.hpp"
#include "cadkernel/ops/sweep/revolve.hpp"
#include "cadkernel/topo.hpp"
#include "cadkernel/topo/naming.hpp"
#include "ombric_part/link3.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/part/on_path.hpp"
#include "ombric_part/path.hpp"
#include "ombric_part/refs.hpp"
#include "ombric_part/region.hpp"
#include "part/arms.hpp"

namespace ombric_part::part {

namespace {

// A surface extrude shorter than this has no length.
constexpr double SURFACE_MIN_DISTANCE = 1e-6;

cadkernel::math::Vec3 surface_kernel_vec(ombric_sketch::plane::Vec3 v) { return {v.x, v.y, v.z}; }

// A sheet the kernel made, as the feature's one new body.
ArmResult surface_one_sheet(cadkernel::Result<cadkernel::topo::Solid> made) {
  // Every surface arm that ends in a single kernel sheet returns through here, so a kernel failure
  // turns into the feature's error in one place.
  auto sheet = kernel(std::move(made));
  if (!sheet) return std::unexpected(std::move(sheet.error()));
  Eval out;
  out.tools.emplace_back(std::move(*sheet), feature::Mode::NewBody);
  return out;
}

}  // namespace

// Solves the sketch with its links against the current bodies, then publishes the path made from
// it. Solver warnings travel with the result, while a failure to solve or to form a path ends the
// feature.
ArmResult sketch3d_arm(const Part& part, std::span<const cadkernel::topo::Solid> bodies,
                       const feature::FeatureKind::Sketch3D& kind) {
  const ombric_sketch::sketch3d::model::Sketch3 empty;
  auto solved = part.solved_sketch3d(kind.sketch ? *kind.sketch : empty, kind.links, bodies);
  if (!solved) return std::unexpected(std::move(solved.error()));
  auto curve = sketch3d_path(solved->sketch);
  if (!curve) return std::unexpected(std::move(curve.error()));
  Eval out;
  out.curve = std::move(*curve);
  out.warnings = std::move(solved->warnings);
  return out;
}

// Each selected region becomes a sheet body of its own; they are not sewn together. A region that
// is listed twice gives two sheets, and one region that can't be found fails the whole feature.
ArmResult planar_surface_arm(const Part& part, std::size_t index, const feature::FeatureKind::PlanarSurface& kind) {
  const auto sketch = part.sketch_result(index, kind.sketch);
  if (!sketch) return std::unexpected(sketch.error());
  if (kind.regions.empty()) return std::unexpected(std::string("no sketch region selected"));
  Eval out;
  for (std::size_t i = 0; i < kind.regions.size(); ++i) {
    const auto picked = region::select(sketch->regions(), kind.regions[i]);
    if (!picked) return std::unexpected(picked.error());
    auto profile = kernel(region::profile(**picked, sketch->plane(), i == 0));
    if (!profile) return std::unexpected(std::move(profile.error()));
    auto sheet = kernel(cadkernel::ops::bodies::sheet_from_profile(*profile));
    if (!sheet) return std::unexpected(std::move(sheet.error()));
    out.tools.emplace_back(std::move(*sheet), feature::Mode::NewBody);
  }
  return out;
}

// Sweeps each sketch curve into its own sheet and sews them into one body. The sketch's edges are
// taken as they are, with no ordering into a chain first.
ArmResult surface_extrude_arm(const Part& part, std::size_t index, const feature::FeatureKind::SurfaceExtrude& kind) {
  const auto sketch = part.sketch(index, kind.sketch);
  if (!sketch) return std::unexpected(sketch.error());
  const auto& edges = sketch->result->profile_edges;
  // The size is tested without its sign, so a negative distance is accepted and sweeps against the
  // normal: -5 gives a vector of 5 units backwards. The negated form also refuses NaN.
  if (edges.empty() || !(std::isfinite(kind.distance) && std::fabs(kind.distance) > SURFACE_MIN_DISTANCE))
    return std::unexpected(std::string("a surface extrude needs curves and a non-zero distance"));
  const auto& plane = sketch->plane;
  const cadkernel::math::Vec3 along = surface_kernel_vec(plane.normal) * kind.distance;
  std::vector<cadkernel::topo::Solid> sheets;
  sheets.reserve(edges.size());
  for (const auto& edge : edges) {
    auto curve = path::nurbs(edge.curve, plane);
    if (!curve) return std::unexpected(std::move(curve.error()));
    auto sheet = kernel(
        cadkernel::ops::bodies::sheet_from_surface(cadkernel::geom::nurbs::surface::NurbsSurface::extrude(*curve, along)));
    if (!sheet) return std::unexpected(std::move(sheet.error()));
    // Faces are tagged from the sketch edge they came from, and this has to happen before sewing,
    // while each sheet still belongs to exactly one edge.
    const std::uint64_t tag = region::side_tag(edge);
    for (auto& face : sheet->faces) face.tag = tag;
    sheets.push_back(std::move(*sheet));
  }
  return surface_one_sheet(cadkernel::ops::bodies::sew(sheets));
}

ArmResult surface_revolve_arm(const Part& part, std::size_t index, const feature::FeatureKind::SurfaceRevolve& kind) {
  const auto chain = part.chain(index, kind.sketch);
  if (!chain) return std::unexpected(chain.error());
  const auto& a = kind.axis;
  // The axis is passed as two-dimensional values, so it is given in sketch coordinates like the
  // chain itself. The angle goes to the kernel as it stands, with no range check here.
  return surface_one_sheet(
      cadkernel::ops::sweep::revolve_sheet(*chain, a.origin.x, a.origin.y, a.dir.x, a.dir.y, kind.angle));
}

ArmResult surface_loft_arm(const Part& part, std::size_t index, const feature::FeatureKind::SurfaceLoft& kind) {
  std::vector<cadkernel::profile::Chain> chains;
  chains.reserve(kind.sections.size());
  // Chains are collected in the order the sections are listed, which is the order the loft
  // receives them in. The number of sections is not checked here.
  for (const std::uint64_t section : kind.sections) {
    auto chain = part.chain(index, section);
    if (!chain) return std::unexpected(std::move(chain.error()));
    chains.push_back(std::move(*chain));
  }
  return surface_one_sheet(cadkernel::ops::freeform::loft_sheet(chains));
}

// Replaces the picked bodies by one sewn body. A face serves just to name its body, so the entire
// body is sewn.
ArmResult sew_arm(std::span<const cadkernel::topo::Solid> bodies, const feature::FeatureKind::Sew& kind) {
  // A set, so several faces on one body count once: three faces on bodies 1, 1 and 3 give two
  // bodies, which passes the check below, while three on body 1 alone do not.
  std::set<std::size_t> picked;
  for (const auto& face : kind.bodies) {
    const auto at = refs::resolve_face(bodies, face);
    if (!at) return std::unexpected(at.error());
    picked.insert(at->body);
  }
  if (picked.size() < 2) return std::unexpected(std::string("sew needs faces on at least two different bodies"));
  std::vector<cadkernel::topo::Solid> sewing;
  sewing.reserve(picked.size());
  for (const std::size_t i : picked) sewing.push_back(bodies[i]);
  auto sewn = kernel(cadkernel::ops::bodies::sew(sewing));
  if (!sewn) return std::unexpected(std::move(sewn.error()));
  std::vector<cadkernel::topo::Solid> out;
  out.reserve(bodies.size() - picked.size() + 1);
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    if (!picked.contains(i)) out.push_back(bodies[i]);
  }
  // The sewn body takes the place of the lowest picked one. With bodies 0 to 4 and picks 1 and 3,
  // the list is 0, 2, 4 and the result goes in at 1, giving 0, sewn, 2, 4. Later bodies move to
  // new indices.
  const std::size_t at = std::min(*picked.begin(), out.size());
  out.insert(out.begin() + static_cast<std::ptrdiff_t>(at), std::move(*sewn));
  return Eval::modified(std::move(out), {});
}

// Turns the sheet body that holds the picked face into a solid, at the same position in the list,
// so the other bodies keep their indices.
ArmResult thicken_arm(const feature::Feature& feature, std::span<const cadkernel::topo::Solid> bodies,
                      const feature::FeatureKind::ThickenSheet& kind) {
  const auto at = refs::resolve_face(bodies, kind.sheet);
  if (!at) return std::unexpected(at.error());
  const auto& sheet = bodies[at->body];
  // Checked before the kernel call, so a face on a solid gets a message that names the reference.
  if (sheet.kind() != cadkernel::topo::BodyKind::Sheet)
    return std::unexpected(kind.sheet.display() + " is not on a sheet body");
  auto thick = kernel(cadkernel::ops::bodies::thicken_sheet(sheet, kind.thickness));
  if (!thick) return std::unexpected(std::move(thick.error()));
  // The tags are collected from the kernel's result before tag_solid produces the stamped body, so
  // the list holds the faces' tags without this feature's id applied.
  std::vector<std::uint64_t> tags;
  tags.reserve(thick->faces.size());
  for (const auto& face : thick->faces) tags.push_back(face.tag);
  std::vector<cadkernel::topo::Solid> out(bodies.begin(), bodies.end());
  out[at->body] = cadkernel::topo::naming::tag_solid(*thick, feature.id);
  return Eval::modified(std::move(out), std::move(tags));
}

// Publishes each stored body as a new body of its own. Nothing here can return an error, and the
// other bodies of the part are not consulted.
ArmResult derived_arm(const feature::FeatureKind::Derived& kind) {
  Eval out;
  out.tools.reserve(kind.bodies.size());
  for (const auto& body : kind.bodies.solids()) out.tools.emplace_back(body, feature::Mode::NewBody);
  return out;
}

}  // namespace ombric_part::part
