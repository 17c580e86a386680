// What every sheet-metal feature shares: the record a sheet-metal feature leaves in its result, the check of
// the sheet numbers, the bend allowance, and the pieces the flanges and bends are built from.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <variant>

#include "cadkernel/math.hpp"
#include "cadkernel/profile.hpp"
#include "cadkernel/topo.hpp"
#include "ombric_part/region.hpp"

namespace ombric_part::sheet_metal {

using cadkernel::math::Vec2;
using cadkernel::math::Vec3;

// An edge flange or hem as later flanges read it.
struct Flange {
  bool on_flange = false;  // stands on the free end of an earlier flange
  bool relief = false;
  double relief_width = 0.0;  // set only when reliefs were cut
  double relief_depth = 0.0;
  Vec3 p0;    // the edge's first vertex
  Vec3 p1;    // and its second
  Vec3 side;  // the sheet's side normal at the edge
  double angle = 0.0;
  double radius = 0.0;  // the bend radius used
  double length = 0.0;  // beyond the bend
  double inset = 0.0;
  Vec3 corner_start;  // the plate's free end, in line with the bend's start
  Vec3 corner_end;    // and with its end
  Vec3 outward;       // normal of the plate's free end face
  Vec3 sheet_normal;  // the sheet normal carried through the bend
  bool toward_normal = false;
  friend bool operator==(const Flange&, const Flange&) = default;
};

struct SheetRecord {
  // The base flange: the sheet's frame (the origin on the face the sheet grows from, the thickness along the
  // normal), its numbers and the region the blank was made from.
  struct Base {
    Vec3 origin;
    Vec3 x_axis;
    Vec3 y_axis;
    Vec3 normal;
    double thickness = 0.0;
    double bend_radius = 0.0;
    double k_factor = 0.0;
    region::Region region;
  };
  // A sketched bend: where its line crosses the sheet outline, in the sheet frame.
  struct Bend {
    bool up = false;
    std::array<Vec2, 2> line;
    double angle = 0.0;
  };
  struct Jog {
    bool up = false;
    std::array<Vec2, 2> first;
    std::array<Vec2, 2> second;
    double angle = 0.0;
  };
  std::variant<Base, Bend, Jog, Flange> value;
};

// "the sheet thickness must be positive, not 0", "the bend radius must be zero or more, not -1", "the
// K-factor is a fraction of the thickness from 0 to 1, not 1.0000001", checked in that order.
std::expected<void, std::string> check_sheet(double thickness, double bend_radius, double k_factor);

// The flat length a bend of the angle (radians) takes up: the neutral axis's arc, angle · (R + K·T).
double bend_allowance(double angle, double bend_radius, double k_factor, double thickness);

// The nearest Base record among the first `position` results, walking back; null when there is none.
template <class Results>
const SheetRecord::Base* base_before(const Results& results, std::size_t position) {
  for (std::size_t i = std::min<std::size_t>(position, results.size()); i-- > 0;) {
    if (!results[i].sheet) continue;
    if (const auto* base = std::get_if<SheetRecord::Base>(&results[i].sheet->value)) return base;
  }
  return nullptr;
}

// The rectangle (0, y0) → (width, y0) → (width, y1) → (0, y1) in the plane through origin spanned by the two
// directions, with the default tags.
std::expected<cadkernel::profile::Profile, std::string> rect(Vec3 origin, Vec3 x_dir, Vec3 y_dir, double width,
                                                             double y0, double y1);

// The solid cut by the plane through origin with this normal: side 1 keeps the part the normal points to,
// side 0 the other part.
std::expected<cadkernel::topo::Solid, std::string> piece(const cadkernel::topo::Solid& solid, Vec3 origin, Vec3 normal,
                                                         Vec3 x_hint, int side);

// A bend of inner radius R turning toward face_normal, along `along` for `length` from origin on the sheet's
// face, and the motion that carries the side face onto its end face.
struct Bent {
  cadkernel::topo::Solid body;
  cadkernel::math::Transform motion;
};
std::expected<Bent, std::string> bend_at(Vec3 origin, Vec3 along, Vec3 side_normal, Vec3 face_normal, double length,
                                         double thickness, double radius, double angle);

// The result, unless its volume falls short of the pieces' summed volume: "the bent side runs into the rest
// of the part; bend the other side or change the angle". `count` is the number of pieces, 3 to 5.
std::expected<cadkernel::topo::Solid, std::string> unless_collides(cadkernel::topo::Solid result,
                                                                   std::span<const cadkernel::topo::Solid> pieces,
                                                                   std::size_t count);

// A sketched bend line located on the sheet: where it crosses the base's outline (sheet frame), its start
// lifted to the flat sheet's face the bend turns toward (the top face when `up`), its direction and length, the direction toward the side that moves and
// the direction the bend turns.
struct BendSite {
  std::array<Vec2, 2> crossing;
  Vec3 start;
  Vec3 along;
  double length = 0.0;
  Vec3 toward_moving;
  Vec3 turn;
};
std::expected<BendSite, std::string> bend_site(const cadkernel::topo::Solid& sheet, const SheetRecord::Base& base,
                                               std::array<Vec2, 2> line, bool up, bool flip);

// One relief slot at p on the bend line of an inset flange: T/2 wide along d, R + 1.5·T into the sheet from
// the edge (s outward), through the thickness (u the face the flange turns toward).
std::expected<cadkernel::topo::Solid, std::string> relief_cutter(Vec3 p, Vec3 d, Vec3 s, Vec3 u, double thickness,
                                                                 double radius);

}  // namespace ombric_part::sheet_metal
