// A 3MF package for printing: the chosen closed bodies of the last rebuild, each meshed at a chord relative
// to its size, turned onto its down face, set out on bed-sized plates side by side along +X, named and
// coloured, in the part's unit.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <utility>

#include "cadkernel/io/threemf.hpp"
#include "cadkernel/tess.hpp"
#include "cadkernel/topo.hpp"
#include "ombric_part/feature/named.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/query.hpp"
#include "ombric_part/refs.hpp"

namespace ombric_part::part {

namespace {

namespace topo = cadkernel::topo;
using PrintRgb = cadkernel::io::threemf::Rgb;
using cadkernel::math::Vec3;
using feature::BodyKey;

// The step below 1e-5: the least chord any body is meshed at.
constexpr double PRINT_CHORD_FLOOR = 9.999999999999999e-06;
constexpr double PRINT_MESH_ANGLE = 0.35;

// The turn laying the outward normal n onto (0, 0, -1), about the origin.
cadkernel::math::Transform laid_down(Vec3 n) {
  // The axis is n crossed with (0, 0, -1) and c the cosine of the angle between them, so n must
  // have unit length. For n = (1, 0, 0) the axis is (0, 1, 0) and c is 0, a quarter turn that
  // sends n to (0, 0, -1).
  const Vec3 axis{-n.y, n.x, 0.0};
  const double s = axis.length();
  const double c = std::clamp(-n.z, -1.0, 1.0);
  cadkernel::math::Transform out;
  // With n exactly along Z the axis has no length to divide by, so that case is left to the lines
  // below. An n that points down to within rounding is not turned either.
  if (s > 1e-300 && c < 0.999999999999) {
    const Vec3 k = axis / s;
    const Vec3 u = k / k.length();
    const double sn = std::sin(std::acos(c));
    const double kk[3] = {u.x, u.y, u.z};
    const double cross[3][3] = {{0.0, -u.z, u.y}, {u.z, 0.0, -u.x}, {-u.y, u.x, 0.0}};
    for (std::size_t r = 0; r < 3; ++r)
      for (std::size_t q = 0; q < 3; ++q)
        out.r[r][q] = (r == q ? c : 0.0) + sn * cross[r][q] + (1.0 - c) * kk[r] * kk[q];
    return out;
  }
  // Pointing down, n needs no turn; pointing up, it gets a half turn about X, which takes (0, 0,
  // 1) to (0, -EPS, -1).
  if (c >= 0.0) return out;
  constexpr double EPS = 1.2246467991473532e-16;
  out.r = {{{1.0, 0.0, 0.0}, {0.0, -1.0, -EPS}, {0.0, EPS, -1.0}}};
  return out;
}

PrintRgb print_rgb(const part::Rgb& c) { return {c.r, c.g, c.b}; }

cadkernel::io::threemf::Unit print_unit(feature::LengthUnit unit) {
  using U = cadkernel::io::threemf::Unit;
  switch (unit) {
    case feature::LengthUnit::Millimeter:
      return U::Millimeter;
    case feature::LengthUnit::Centimeter:
      return U::Centimeter;
    case feature::LengthUnit::Meter:
      return U::Meter;
    case feature::LengthUnit::Inch:
      return U::Inch;
  }
  return U::Millimeter;
}

struct PrintBody {
  std::size_t index = 0;
  cadkernel::tess::Mesh mesh;
  cadkernel::math::Transform turn;
  Vec3 lo;
  Vec3 hi;
  Vec3 at;
  std::string name;
  std::optional<PrintRgb> colour;
  std::vector<std::optional<PrintRgb>> triangles;  // empty: the object's colour says it all
};

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> Part::to_3mf_for_print(std::span<const BodyKey> keys,
                                                                             double tolerance, double bed_width,
                                                                             double bed_depth) const {
  // Written as negations so that a NaN size is refused along with zero and negative ones.
  if (!(bed_width > 0.0) || !(bed_depth > 0.0)) return std::unexpected("the printer's bed needs a size");
  std::span<const topo::Solid> solids;
  std::span<const BodyKey> last_keys;
  if (!results.empty() && results.back().bodies) {
    solids = *results.back().bodies;
    last_keys = results.back().body_keys;
  }
  std::vector<PrintBody> bodies;
  bodies.reserve(keys.size());
  for (const auto& key : keys) {
    const auto at = std::ranges::find(last_keys, key);
    const auto i = static_cast<std::size_t>(at - last_keys.begin());
    // i may serve as an index only once it is known to be in range, hence the order of the tests.
    // One failing key ends the whole export, so bodies[k] still pairs with keys[k] in the next
    // loop.
    if (at == last_keys.end() || i >= solids.size() || !query::is_closed(solids[i]))
      return std::unexpected(part_name(key) + " is not a solid part");
    PrintBody body;
    body.index = i;
    bodies.push_back(std::move(body));
  }
  // A tolerance that is NaN, infinite, zero or negative gives 0.001, and one below 1e-6 is raised
  // to it. It is a share of the body's size: at 0.001 a body of size 50 gets a chord of 0.05.
  const double relative = std::isfinite(tolerance) && tolerance > 0.0 ? std::max(tolerance, 1e-6) : 0.001;
  const auto names = tag_names(results);
  const auto feature_colour = [&](std::uint64_t id) -> std::optional<part::Rgb> {
    const auto at = state.find(id);
    return at ? state.features[*at].colour : std::nullopt;
  };
  for (std::size_t k = 0; k < bodies.size(); ++k) {
    auto& b = bodies[k];
    const auto& solid = solids[b.index];
    const BodyKey& key = keys[k];
    b.mesh = cadkernel::tess::tessellate(solid, {std::max(relative * solid.size(), PRINT_CHORD_FLOOR), PRINT_MESH_ANGLE});
    const auto& records = state.part_records.get();
    if (const auto record = records.find(key); record != records.end() && record->second.down) {
      // If the recorded down face yields no plane in these solids, the body keeps its modelled
      // orientation.
      if (const auto plane = refs::face_plane(solids, *record->second.down)) {
        const Vec3 n{plane->normal.x, plane->normal.y, plane->normal.z};
        const double length = n.length();
        if (length > 0.0 && std::isfinite(length)) b.turn = laid_down(n / length);
      }
    }
    constexpr double INF = std::numeric_limits<double>::infinity();
    // Reversed infinities let the first vertex set both corners. The bounds come from the turned
    // mesh, because the layout places the body as it will be printed.
    b.lo = {INF, INF, INF};
    b.hi = {-INF, -INF, -INF};
    for (const auto& v : b.mesh.positions) {
      const Vec3 q = b.turn.apply(v);
      b.lo = {std::min(b.lo.x, q.x), std::min(b.lo.y, q.y), std::min(b.lo.z, q.z)};
      b.hi = {std::max(b.hi.x, q.x), std::max(b.hi.y, q.y), std::max(b.hi.z, q.z)};
    }
    b.name = part_name(key);
    const auto own = body_color(key);
    if (const auto c = own ? own : feature_colour(key.feature)) b.colour = print_rgb(*c);
    // Face colours: the face's own, else the body's, else its naming feature's.
    std::vector<std::optional<PrintRgb>> faces;
    faces.reserve(solid.faces.size());
    // Triangle colours are filled in just when some face has a colour other than the object's; a
    // red body with red faces keeps the single object colour.
    bool says_more = false;
    for (const auto& face : solid.faces) {
      std::optional<part::Rgb> colour;
      if (const auto named = names.find(face.tag); named != names.end()) {
        const auto set = state.face_colours.find({named->second.feature, named->second.tag});
        if (set != state.face_colours.end()) colour = set->second;
        if (!colour) colour = own;
        if (!colour) colour = feature_colour(named->second.feature);
      } else {
        colour = own;
      }
      const auto rgb = colour ? std::optional<PrintRgb>(print_rgb(*colour)) : std::nullopt;
      if (rgb && (!b.colour || *rgb != *b.colour)) says_more = true;
      faces.push_back(rgb);
    }
    if (says_more) {
      b.triangles.reserve(b.mesh.face_of.size());
      for (const auto f : b.mesh.face_of) b.triangles.push_back(f < faces.size() ? faces[f] : std::nullopt);
    }
  }
  // Layout in the part's unit.
  const double mm = feature::mm_per_unit(state.meta.units);
  // The bed comes in millimetres. In a part measured in inches 254 mm becomes 10 units, and the
  // gaps below are divided the same way.
  const double width = bed_width / mm;
  const double depth = bed_depth / mm;
  // A lone body already inside the bed keeps its X and Y and is just set down on z = 0.
  if (bodies.size() == 1 && bodies[0].lo.x >= 0.0 && bodies[0].lo.y >= 0.0 && bodies[0].hi.x <= width &&
      bodies[0].hi.y <= depth) {
    bodies[0].at = {0.0, 0.0, -bodies[0].lo.z};
  } else {
    const double gap = 5.0 / mm;
    const double pitch = width + 20.0 / mm;
    std::size_t plate = 0;
    double x = gap;
    double y = gap;
    double row = 0.0;
    for (auto& b : bodies) {
      const double w = b.hi.x - b.lo.x;
      const double d = b.hi.y - b.lo.y;
      // x > gap means the row already has a body, so one wider than the bed stays at the row's
      // start. On a 200 mm bed, bodies 90 wide start at 5 and 100; the third would reach 285, past
      // 195, and opens a new row.
      if (x > gap && x + w > width - gap) {
        y += row + gap;
        x = gap;
        row = 0.0;
      }
      // Tested after the row wrap, on the y the body would really get. In the first row no new
      // plate is opened, as it would give the body no more room.
      if (y > gap && y + d > depth - gap) {
        ++plate;
        y = gap;
        x = gap;
        row = 0.0;
      }
      b.at = {static_cast<double>(plate) * pitch + x - b.lo.x, y - b.lo.y, -b.lo.z};
      x += w + gap;
      row = std::max(row, d);
    }
  }
  std::vector<cadkernel::io::threemf::Object3mf> objects;
  std::vector<cadkernel::io::threemf::Item3mf> items;
  objects.reserve(bodies.size());
  items.reserve(bodies.size());
  for (std::size_t k = 0; k < bodies.size(); ++k) {
    // The objects hold spans into b.triangles, so b must be a reference and bodies must stay
    // unchanged until the package is written.
    const auto& b = bodies[k];
    cadkernel::math::Transform move;
    move.t = b.at;
    objects.push_back(
        {.slot = std::nullopt,
         .name = b.name,
         .mesh = b.mesh,
         .triangle_colours = b.triangles.empty() ? std::nullopt
                                                 : std::optional<std::span<const std::optional<PrintRgb>>>(b.triangles),
         .colour = b.colour});
    // The turn has to act before the move, since b.at was worked out from the turned bounds. k
    // ties the item to the object pushed in the same pass.
    items.push_back({b.name, k, move.then_after(b.turn)});
  }
  cadkernel::io::threemf::Model3mf model;
  model.title = state.meta.name.empty() ? std::string("part") : state.meta.name;
  model.application = "OMBRIC";
  model.unit = print_unit(state.meta.units);
  auto package = cadkernel::io::threemf::to_3mf_with(objects, items, model);
  if (!package) return std::unexpected(package.error().display());
  return *std::move(package);
}

}  // namespace ombric_part::part
