// Offset surfaces (new radii or a moved frame for analytic kinds, a fresh approximation for NURBS), faces
// moved by a per-face rule and shells: an inner body offset from every face, subtracted from the solid.
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base/numtext.hpp"
#include "cadkernel/control.hpp"
#include "cadkernel/ops/analytic.hpp"
#include "cadkernel/geom/nurbs/surface.hpp"
#include "cadkernel/geom/surface.hpp"
#include "cadkernel/ops/boolean.hpp"
#include "cadkernel/ops/offset.hpp"
#include "cadkernel/query.hpp"
#include "cadkernel/tolerance.hpp"
#include "cadkernel/topo.hpp"
#include "cadkernel/topo/naming.hpp"
#include "openings.hpp"

namespace cadkernel::ops::offset {

using geom::nurbs::surface::NurbsSurface;
using geom::surface::Surface;
using math::Vec3;
using topo::Solid;

namespace {

// Samples per direction of the fold test, the grid of the NURBS offset's iso-curves.
constexpr int FOLD_SAMPLES = 17;
// A shell must take away more than this share of the solid's volume.
constexpr double HOLLOWED = 0.999999999;
// A mesh lies within its chord of the surface; its volume, within this many times the chord over its area.
constexpr double CHORD_SWEEPS = 4.0;
// How far past their ends, in wall thicknesses, ruled freeform sides are carried for a shell's inner body.
constexpr double RULING_REACH = 3.0;
// How many times the move of the open faces is halved where the inner body turns inside out past them.
constexpr int LIFT_HALVINGS = 4;

// An error's sentence without the offset prefix, to quote inside another.
std::string_view reason(const Error& e) {
  constexpr std::string_view prefix = "offset: ";
  std::string_view m = e.message();
  if (m.starts_with(prefix)) m.remove_prefix(prefix.size());
  return m;
}

// A radius after the offset must stay above the linear tolerance (NaN fails too).
Result<double> kept_radius(double r) {
  if (!(r > tol::LINEAR)) return std::unexpected(collapses());
  return r;
}

// Whether moving s by a along its normal turns the surface over somewhere on the sample grid: the exact
// offset's tangents Su + a·Nu and Sv + a·Nv span a normal against N where a passes a radius of curvature.
bool folds(const NurbsSurface& s, double a) {
  const auto dom = s.domain();
  const auto [u0, u1] = dom.u;
  const auto [v0, v1] = dom.v;
  const double step = 1.0 / static_cast<double>(FOLD_SAMPLES - 1);
  for (int i = 0; i < FOLD_SAMPLES; ++i) {
    const double u = u0 + ((u1 - u0) * static_cast<double>(i)) * step;
    for (int j = 0; j < FOLD_SAMPLES; ++j) {
      const double v = v0 + ((v1 - v0) * static_cast<double>(j)) * step;
      const auto d = s.derivs_n(2, u, v);
      const Vec3 su = d[1][0], sv = d[0][1];
      const Vec3 n = su.cross(sv);
      const double len = n.length();
      if (!(len > tol::DIVISOR_FLOOR)) continue;  // no normal at a pole
      const Vec3 unit = n / len;
      const Vec3 nu = d[2][0].cross(sv) + su.cross(d[1][1]);
      const Vec3 nv = d[1][1].cross(sv) + su.cross(d[0][2]);
      const Vec3 unit_u = (nu - unit * unit.dot(nu)) / len;
      const Vec3 unit_v = (nv - unit * unit.dot(nv)) / len;
      if (!((su + unit_u * a).cross(sv + unit_v * a).dot(unit) > 0.0)) return true;
    }
  }
  return false;
}

}  // namespace

Error collapses() { return fail("a curved face collapses at this distance"); }

Result<Surface> offset_surface(const Surface& surface, double distance, double sign) {
  const double a = distance * sign;
  return std::visit(
      [&](const auto& k) -> Result<Surface> {
        using K = std::decay_t<decltype(k)>;
        if constexpr (std::is_same_v<K, Surface::Plane>) {
          math::Frame f = k.f;
          f.o += f.z * a;
          return Surface{Surface::Plane{f}};
        } else if constexpr (std::is_same_v<K, Surface::Cylinder>) {
          const auto r = kept_radius(k.r + a);
          if (!r) return std::unexpected(r.error());
          return Surface{Surface::Cylinder{k.f, *r}};
        } else if constexpr (std::is_same_v<K, Surface::Sphere>) {
          const auto r = kept_radius(k.r + a);
          if (!r) return std::unexpected(r.error());
          return Surface{Surface::Sphere{k.f, *r}};
        } else if constexpr (std::is_same_v<K, Surface::Torus>) {
          const auto r = kept_radius(k.minor + a);
          if (!r) return std::unexpected(r.error());
          return Surface{Surface::Torus{k.f, k.major, *r}};
        } else if constexpr (std::is_same_v<K, Surface::Cone>) {
          math::Frame f = k.f;
          f.o -= f.z * (a * std::sin(k.a));
          return Surface{Surface::Cone{f, k.r + a * std::cos(k.a), k.a}};
        } else {
          if (folds(*k.s, a)) return std::unexpected(collapses());
          if (auto ruled = ruled_offset(*k.s, a))
            return Surface{Surface::Nurbs{std::make_shared<const NurbsSurface>(std::move(*ruled))}};
          if (auto tube = tubular_offset(*k.s, a))
            return Surface{Surface::Nurbs{std::make_shared<const NurbsSurface>(std::move(*tube))}};
          if (auto turned = turned_offset(*k.s, a)) {
            if (!*turned) return std::unexpected(std::move(*turned).error());
            return Surface{Surface::Nurbs{std::make_shared<const NurbsSurface>(std::move(**turned))}};
          }
          auto s = geom::nurbs::surface::offset_nurbs_surface(*k.s, a);
          if (!s) return std::unexpected(std::move(s).error());
          return Surface{Surface::Nurbs{std::make_shared<const NurbsSurface>(std::move(*s))}};
        }
      },
      surface.kind);
}

namespace {

// Every face on its surface moved by its distance.
Result<std::vector<Surface>> moved_surfaces(const Solid& solid, const std::vector<double>& distances) {
  for (double d : distances)
    if (!std::isfinite(d)) return std::unexpected(Error::invalid_input("offset distances must be finite"));
  std::vector<Surface> out;
  out.reserve(solid.faces.size());
  for (std::size_t f = 0; f < solid.faces.size(); ++f) {
    const topo::Face& face = solid.faces[f];
    auto s = offset_surface(face.surface, distances[f], face.reversed ? -1.0 : 1.0);
    if (!s) return std::unexpected(std::move(s).error());
    out.push_back(std::move(*s));
  }
  return out;
}

// The shell with the open faces moved out by halves of the wall in turn, down to LIFT_HALVINGS of them; none
// where no such inner body is built. `solid_volume` is the solid's volume, worked out on first need.
std::optional<Result<Solid>> shell_lifted(const Solid& solid, std::vector<double> distances, double thickness,
                                          std::optional<double>& solid_volume) {
  double lift = thickness;
  for (int k = 0; k < LIFT_HALVINGS; ++k) {
    lift *= 0.5;
    for (double& d : distances)
      if (d > 0) d = lift;
    auto surfaces = moved_surfaces(solid, distances);
    if (!surfaces) continue;
    auto inner = rebuild(solid, *surfaces, distances, std::vector<bool>(solid.edges.size(), false));
    if (!inner) continue;
    auto hollow = boolean::boolean_with(solid, topo::naming::inside_of(std::move(*inner)), boolean::BoolOp::Subtract,
                                        control::Control{});
    if (!hollow || hollow->faces.empty()) continue;
    if (!solid_volume) solid_volume = query::mass_props(solid).volume;
    if (query::mass_props(*hollow).volume < HOLLOWED * *solid_volume) return hollow;
  }
  return std::nullopt;
}

}  // namespace

Result<Solid> offset_faces(const Solid& solid, const DistanceRule& rule) {
  std::vector<double> distances;
  distances.reserve(solid.faces.size());
  for (std::size_t f = 0; f < solid.faces.size(); ++f) distances.push_back(rule(f));
  auto surfaces = moved_surfaces(solid, distances);
  if (!surfaces) return std::unexpected(std::move(surfaces).error());
  return rebuild(solid, *surfaces, distances, std::vector<bool>(solid.edges.size(), false));
}

Result<Solid> shell(const Solid& solid, std::span<const std::size_t> open_faces, double thickness) {
  if (!(thickness > tol::LINEAR && thickness < std::numeric_limits<double>::infinity()))
    return std::unexpected(Error::invalid_input("shell thickness must be positive, got " + base::display(thickness)));
  // A wall within the linear tolerance of a fillet's radius is taken as that radius: the body moves by less
  // than the tolerance, and no sliver of the fillet is left between the inner and outer faces.
  if (const auto radius = radius_near_wall(solid, open_faces, thickness, tol::LINEAR); radius && *radius > tol::LINEAR)
    thickness = *radius;
  // A section swept along a path, open at both caps, takes its inner walls from the section moved in, exactly.
  if (auto swept = swept_shell(solid, open_faces, thickness)) return std::move(*swept);
  std::vector<double> distances(solid.faces.size(), -thickness);
  for (std::size_t f : open_faces)
    if (f < distances.size()) distances[f] = thickness;
  if (!distances.empty() && std::none_of(distances.begin(), distances.end(), [](double d) { return d < 0; }))
    return std::unexpected(fail("every face is open, so no wall would be left"));
  // The inner body offset face by face, or, where that fails, with the open faces pushed out through the walls.
  const auto plain = [&]() -> Result<Solid> {
    auto surfaces = moved_surfaces(solid, distances);
    auto moved = surfaces ? rebuild(solid, *surfaces, distances, std::vector<bool>(solid.edges.size(), false))
                          : Result<Solid>(std::unexpected(std::move(surfaces).error()));
    if (moved) return topo::naming::inside_of(std::move(*moved));
    if (auto opened = opened_inner_body(solid, open_faces, thickness)) return std::move(*opened);
    return moved;
  };
  // Fillets whose inner tubes would be slivers go sharp inside the walls, where that inner body can be built.
  std::optional<Result<Solid>> sharpened;
  if (sliver_fillets(solid, open_faces, thickness)) sharpened = opened_inner_body(solid, open_faces, thickness, true);
  auto inner = sharpened && *sharpened ? std::move(*sharpened) : plain();
  if (!inner) {
    // Freeform faces that are planes, cylinders, cones or spheres (a loft's ruled sides) offset exactly as
    // those; the approximate offset of their NURBS form may not meet its neighbours.
    if (auto exact = analytic::exact_faces(solid)) {
      auto again = shell(*exact, open_faces, thickness);
      if (again) return again;
    }
    // The solid's volume, worked out on first need and shared by the attempts below.
    std::optional<double> solid_volume;
    // Ruled freeform sides (a loft between two sections) carried on along their rulings, and other freeform
    // faces carried on past the ends that meet open faces, so that their offsets still meet the open faces
    // moved out past their old ends.
    const auto hollowed = [&](const Solid& carried, const std::vector<double>& moved) -> Result<Solid> {
      auto carried_moved = moved_surfaces(carried, moved);
      if (!carried_moved) return std::unexpected(std::move(carried_moved).error());
      auto again = rebuild(carried, *carried_moved, moved, std::vector<bool>(solid.edges.size(), false));
      if (!again) return again;
      auto hollow = boolean::boolean_with(solid, topo::naming::inside_of(std::move(*again)), boolean::BoolOp::Subtract,
                                          control::Control{});
      if (!hollow) return hollow;
      const auto mesh = hollow->faces.empty() ? std::nullopt : sound(*hollow);
      if (!mesh) return std::unexpected(fail("its walls do not close up"));
      if (!solid_volume) solid_volume = query::mass_props(solid).volume;
      // The mesh's volume, widened by what its chord may sweep over its area, settles a plain hollow; the
      // exact volume settles the rest.
      const double slack = CHORD_SWEEPS * mesh->chord * mesh->mesh.area();
      if (mesh->mesh.capped_faces.empty() && mesh->mesh.volume() + slack < HOLLOWED * *solid_volume) return hollow;
      if (!(query::mass_props(*hollow).volume < HOLLOWED * *solid_volume))
        return std::unexpected(fail("nothing is left to hollow"));
      return hollow;
    };
    std::vector<std::string> tried;
    const auto attempt = [&](const std::optional<Solid>& carried, std::string_view how,
                             const std::vector<double>& moved) -> std::optional<Result<Solid>> {
      if (!carried) return std::nullopt;
      auto hollow = hollowed(*carried, moved);
      if (hollow) return hollow;
      // A way that fails for the same reason adds nothing to the sentence.
      if (hollow.error().message() != inner.error().message())
        tried.push_back(fmt::format("{}: {}", how, reason(hollow.error())));
      return std::nullopt;
    };
    const auto rulings = carried_rulings(solid, RULING_REACH * thickness);
    if (auto done = attempt(rulings, "with the sides carried along their rulings", distances))
      return std::move(*done);
    // The inner face of a wall of revolution leaning far out over an opening, run on past it, may come to its
    // axis before it is a wall past the open plane: the open faces move out half as far as it gets, or,
    // where it closes up before it gets there at all, no opening is left.
    const auto room = opening_room(solid, open_faces, thickness);
    if (room && !(*room > tol::LINEAR))
      return std::unexpected(fail("the inner face of a wall closes up before it reaches the opening"));
    const double lift = room ? std::min(1.0, *room / (ROOM_WALLS * thickness)) : 1.0;
    std::vector<double> lifted = distances;
    for (double& d : lifted)
      if (d > 0) d = lift * thickness;
    // Tubes square to their open planes run on straight through them, their offsets exact; else, or where that
    // fails, every face runs on by its end spans.
    if (auto done = attempt(carried_past_openings(solid, open_faces, RULING_REACH * thickness, thickness, lift, true),
                            "with the tubes run on straight past the openings", lifted))
      return std::move(*done);
    if (auto done = attempt(carried_past_openings(solid, open_faces, RULING_REACH * thickness, thickness, lift),
                            "with the faces carried on past the openings", lifted))
      return std::move(*done);
    // Walls leaning in over an opening may meet within a wall's thickness past it, so that the inner body with
    // the open faces moved out by the wall turns inside out there; any move past the open faces cuts through.
    if (auto hollow = shell_lifted(solid, distances, thickness, solid_volume)) return std::move(*hollow);
    if (!tried.empty())
      return std::unexpected(
          fail(fmt::format("{} ({})", reason(inner.error()), fmt::join(tried, "; "))));
    return inner;
  }
  auto hollow = boolean::boolean_with(solid, *inner, boolean::BoolOp::Subtract, control::Control{});
  if (!hollow) {
    // Walls a hair off a fillet's radius leave a rim or tube narrower than the boolean resolves.
    const auto radius = radius_near_wall(solid, open_faces, thickness, SLIVER_TUBE);
    if (radius)
      if (auto rounded = rounded_after_hollowing(solid, open_faces, thickness, *radius)) return std::move(*rounded);
    if (radius)
      return std::unexpected(fail(fmt::format(
          "the walls ({}) come within {} of a fillet's radius, leaving a sliver too thin to build; walls as thick "
          "as the fillet's radius, {}, build ({})",
          base::display(thickness), base::display(std::abs(*radius - thickness)), base::display(*radius),
          hollow.error().message())));
    return hollow;
  }
  if (hollow->faces.empty()) return std::unexpected(fail("the openings take away every wall"));
  if (query::mass_props(*hollow).volume < HOLLOWED * query::mass_props(solid).volume) return hollow;
  return std::unexpected(fail("the walls are as thick as the part: nothing is left to hollow"));
}

}  // namespace cadkernel::ops::offset
