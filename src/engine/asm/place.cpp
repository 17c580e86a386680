// Small services around placing parts: the seat smart mating offers under the pointer, a placement rebuilt
// from one typed value, the biggest placed design, and copies of placed parts beside them.
#include <algorithm>
#include <cmath>
#include <limits>

#include "ombric_assembly/smart.hpp"
#include "ombric_assembly/solver.hpp"
#include "tarnel_fe/engine/asm/engine.hpp"

namespace tarnel_fe::engine::asm_ {

namespace ad = ombric_core::assembly_doc;
namespace oa = ombric_assembly::assembly;
using cadkernel::math::Frame;
using cadkernel::math::Transform;
using cadkernel::math::Vec3;

namespace {

constexpr double kDegrees = 57.29577951308232;
constexpr double kRadians = 0.017453292519943295;
// |R31| this close to 1 is a quarter turn about Y: Rx and Rz turn about one axis, so Rz is read as 0.
constexpr double kGimbal = 1e-12;

// Angles read back through asin and atan2 carry rounding noise, so a turn smaller than 1e-9
// degrees becomes exactly 0. Negative zero is caught by the same test.
double snapped(double degrees) { return std::abs(degrees) < 1e-9 ? 0.0 : degrees; }

}  // namespace

// Splits the placement into six values, three offsets and the turns about X, Y and Z in degrees,
// replaces the one at `index` and builds the frame again. Indexes 0 to 2 are the offsets and 3 to
// 5 the turns. A larger index replaces nothing, and the result is then the same placement rebuilt.
Frame with_place(const Frame& placement, std::uint8_t index, double value) {
  // R's columns are the axes: Rij is row i of column j.
  const Vec3& c1 = placement.x;
  const Vec3& c2 = placement.y;
  const Vec3& c3 = placement.z;
  const double r31 = c1.z;
  // With R = Rz·Ry·Rx the entry R31 is -sin(ry). The clamp matters because rounding can push it
  // just past 1, where asin gives NaN.
  double ry = std::asin(std::clamp(-r31, -1.0, 1.0));
  double rx = 0.0;
  double rz = 0.0;
  if (std::abs(r31) >= 1.0 - kGimbal) {
    // With rz taken as 0 and ry at +90°, the second column starts with sin(rx) and the third with
    // cos(rx). At -90° both change sign, hence the negated pair.
    rx = r31 < 0.0 ? std::atan2(c2.x, c3.x) : std::atan2(-c2.x, -c3.x);
  } else {
    rx = std::atan2(c2.z, c3.z);
    rz = std::atan2(c1.y, c1.x);
  }
  std::array<double, 6> values{placement.o.x,          placement.o.y,          placement.o.z,
                               snapped(rx * kDegrees), snapped(ry * kDegrees), snapped(rz * kDegrees)};
  if (index <= 5) values[index] = value;
  const Vec3 origin{};
  const auto turn_x = Transform::rotation(origin, {1, 0, 0}, values[3] * kRadians);
  const auto turn_y = Transform::rotation(origin, {0, 1, 0}, values[4] * kRadians);
  const auto turn_z = Transform::rotation(origin, {0, 0, 1}, values[5] * kRadians);
  // The angles were read for Rz·Ry·Rx, so the turns have to be composed in that same order. In
  // another order, typing one value would also disturb the turns that were not typed.
  const auto turn = turn_z.then_after(turn_y.then_after(turn_x));
  Frame out;
  out.o = {values[0], values[1], values[2]};
  out.x = turn.apply_dir({1, 0, 0});
  out.y = turn.apply_dir({0, 1, 0});
  out.z = turn.apply_dir({0, 0, 1});
  return out;
}

// Asks for the same kind of proposal that seat_snapped() applies, but applies nothing: it only
// reports the first mate's kind, the name of the placed part it meets and how many mates would
// come.
std::optional<Snap> AsmDoc::snap(const Placing& placing, Vec3 origin, Vec3 direction, bool flipped) {
  if (!doc) return std::nullopt;
  doc->hold_design_with(placing.path, placing.part, placing.pictures);
  const auto source =
      ombric_assembly::model::Source::part(placing.part.state.meta.id, ad::relative(doc->folder, placing.path));
  const auto proposal = ombric_assembly::smart::suggest_drop_flipped(doc->assembly, doc->library, source,
                                                                     placing.name, origin, direction, flipped);
  if (!proposal || proposal->mates.empty()) return std::nullopt;
  const auto& mate = proposal->mates.front();
  std::vector<const ombric_assembly::model::ConnRef*> ends{&mate.a, &mate.b};
  // The pointers refer into `proposal`, which outlives them. With at most two extra ends there are
  // never more than four candidates.
  for (std::size_t i = 0; i < mate.extra_ends.size() && i < 2; ++i) ends.push_back(&mate.extra_ends[i]);
  const auto& instances = doc->assembly.state.instances;
  for (const auto* end : ends) {
    if (end->path.empty()) continue;
    const std::uint64_t id = doc->assembly.anchor(*end);
    const auto at = std::ranges::find(instances, id, &ombric_assembly::model::Instance::id);
    // An end anchored to nothing in the current instance list is passed over, so the name comes
    // from the first end that lands on a part already placed.
    if (at == instances.end()) continue;
    const auto& kind = ombric_assembly::model::info(mate.kind).title;
    return Snap{std::string(kind), at->name, proposal->mates.size()};
  }
  return std::nullopt;
}

// Size is the longest side of the axis-aligned box around the vertices of a design's last result:
// a 40 × 10 × 5 box counts as 40. On equal sizes the later design wins, because of the >=.
std::optional<std::pair<std::string, double>> AsmDoc::largest() const {
  if (!doc) return std::nullopt;
  std::optional<std::pair<std::string, double>> best;
  for (const auto& [path, part] : doc->designs()) {
    if (part.results.empty() || !part.results.back().bodies) continue;
    auto box = cadkernel::math::BBox::empty();
    for (const auto& body : *part.results.back().bodies)
      for (const auto& v : body.vertices) box.grow(v);
    if (box.is_empty()) continue;
    const auto side = box.max - box.min;
    const double size = std::max({side.x, side.y, side.z});
    // A NaN kept as best would never be replaced, since comparisons with it are false, and an
    // infinity would beat all finite sizes.
    if (!std::isfinite(size)) continue;
    if (!best || size >= best->second) best = std::pair{part.state.meta.name, size};
  }
  return best;
}

std::expected<oa::Duplicated, std::string> AsmDoc::duplicate(std::span<const std::uint64_t> ids,
                                                             std::string_view label) {
  if (!doc) return std::unexpected(still_opening());
  // Worked out from the document as it stands, before the copies exist.
  const Vec3 offset = doc->beside(ids);
  auto& library = doc->library;
  ombric_assembly::solver::Solution solved;
  auto done = doc->assembly.transaction_as(
      std::string(label), std::nullopt, [&](oa::Assembly& scratch) -> std::expected<oa::Duplicated, std::string> {
        auto copied = scratch.duplicate(ids, offset);
        if (!copied) return copied;
        // Solving inside the transaction puts the copies and the positions the solver gives them
        // into one step. The solution is also kept outside the lambda, because solved_as() needs
        // it afterwards.
        solved = ombric_assembly::solver::solve(scratch, library);
        if (auto applied = scratch.apply(solved); !applied) return std::unexpected(applied.error());
        return copied;
      });
  // A failed copy or apply leaves here, before the solution is handed over and the edit is
  // counted.
  if (!done) return done;
  doc->solved_as(std::move(solved));
  edits += 1;
  redraw();
  return done;
}

}  // namespace tarnel_fe::engine::asm_
