// Sketched bends and jogs: the flat sheet cut along the sketched line, a strip of the bend allowance taken
// out, and the far side turned about one bend, or about two opposite bends with a straight web between.
#include <cmath>
#include <numbers>

#include "base/numtext.hpp"
#include "cadkernel/control.hpp"
#include "cadkernel/ops/boolean.hpp"
#include "cadkernel/ops/sweep.hpp"
#include "cadkernel/topo/naming.hpp"
#include "ombric_part/bridge.hpp"
#include "ombric_part/callout.hpp"
#include "ombric_part/messages.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/part/eval.hpp"
#include "ombric_part/part/naming.hpp"
#include "ombric_part/sheet_metal.hpp"

namespace ombric_part::part {

namespace {

using cadkernel::math::Transform;
using cadkernel::math::Vec2;
using cadkernel::math::Vec3;
using cadkernel::topo::Solid;

// Pure translation: only the offset is set, and the rest keeps the default `Transform`, taken here
// as no rotation.
Transform bend_moved_by(Vec3 v) {
  Transform t;
  t.t = v;
  return t;
}

// The union of the pieces in order.
std::expected<Solid, std::string> bend_united(std::span<const Solid> pieces,
                                              const cadkernel::control::Control& control) {
  // Needs at least one piece, since `front()` is read unconditionally; a single piece comes back
  // unchanged. The first failed union ends the loop and its error is returned.
  Solid out = pieces.front();
  for (std::size_t i = 1; i < pieces.size(); ++i) {
    auto next = kernel(cadkernel::ops::boolean::boolean_with(out, pieces[i], cadkernel::ops::boolean::BoolOp::Union,
                                                             control));
    if (!next) return std::unexpected(std::move(next.error()));
    out = std::move(*next);
  }
  return out;
}

// Expects a number already formatted by the caller and only appends the name of the part's unit.
std::string bend_length_text(const Part& part, std::string number) {
  return number + " " + std::string(feature::name(part.state.meta.units));
}

}  // namespace

// Works in three stages: validate the inputs and locate the bend on the flat sheet, build each
// piece in its folded position, then unite them and replace the last body. Every failure returns
// before a result is made, and the input bodies are never altered.
std::expected<Eval, std::string> Part::bend_sheet(std::size_t position, std::uint64_t feature_id,
                                                  std::span<const Solid> bodies, std::uint64_t sketch_id,
                                                  const BendFields& fields,
                                                  const cadkernel::control::Control& control) const {
  // Clamping `position` keeps `first()` within the results, and the base flange is looked up only
  // among features ahead of this one.
  const std::span<const FeatureResult> earlier =
      std::span<const FeatureResult>(results).first(std::min(position, results.size()));
  const auto* base = sheet_metal::base_before(earlier, earlier.size());
  if (base == nullptr) return std::unexpected(std::string("a bend needs a base flange before it"));
  const auto drawn = sketch(position, sketch_id);
  if (!drawn) return std::unexpected(drawn.error());
  const auto& edges = drawn->result->profile_edges;
  const auto* drawn_line =
      edges.size() == 1 ? edges.front().curve.as<ombric_sketch::profile::Curve2::Line>() : nullptr;
  if (drawn_line == nullptr) return std::unexpected(std::string("sketch a single line across the sheet for the bend"));
  if (bodies.empty()) return std::unexpected(std::string("a bend needs the sheet body"));
  const auto& plane = drawn->plane;
  // Carries a sketch point through world space into the base flange's own 2D axes. Any distance
  // along the flange's normal is dropped, so the line is projected onto it.
  const auto on_sheet = [&](ombric_sketch::profile::Vec2 p) {
    const Vec3 at = bridge::kernel_vec(plane.origin) + p.x * bridge::kernel_vec(plane.x_axis) +
                    p.y * bridge::kernel_vec(plane.y_axis);
    return Vec2{(at - base->origin).dot(base->x_axis), (at - base->origin).dot(base->y_axis)};
  };
  const std::array<Vec2, 2> line{on_sheet(drawn_line->start), on_sheet(drawn_line->end)};
  const double angle = fields.angle;
  // Written as a negated range so that a NaN angle is refused too. Exactly 180° passes here, but
  // not for a jog.
  if (!(angle > 0.0 && angle <= std::numbers::pi)) {
    return std::unexpected("a bend is between 0° and 180°, not " +
                           messages::angle_text(angle * 180.0 / std::numbers::pi));
  }
  // The web length below is divided by sin(angle), which vanishes at 180°.
  if (fields.jog && angle >= std::numbers::pi)
    return std::unexpected(std::string("a jog's bends are under 180°; use a hem to fold right back"));

  // The last body is the one bent; the ones before it pass through untouched.
  const Solid& sheet = bodies.back();
  const double t = base->thickness;
  const double r = base->bend_radius;
  const double ba = sheet_metal::bend_allowance(angle, r, base->k_factor, t);
  const auto site = sheet_metal::bend_site(sheet, *base, line, fields.up, fields.flip);
  if (!site) return std::unexpected(site.error());
  const Vec3 w = site->start;
  const Vec3 m = site->toward_moving;
  const Vec3 d = site->along;
  const Vec3 u = site->turn;
  const double l = site->length;
  // The allowance is centred on the drawn line, so the bend starts half of it back on the fixed
  // side.
  const Vec3 bend_start = w - m * (ba / 2.0);

  double web = 0.0;
  std::optional<sheet_metal::BendSite> second_site;
  if (fields.jog) {
    // Height the two bends give with no web between them. With t = 1, r = 2 and 90° it is 5, so an
    // offset of 12 leaves a web of 7. An offset equal to this minimum gives a zero web, which is
    // allowed.
    const double least = (t + 2.0 * r) * (1.0 - std::cos(angle));
    web = (fields.offset - least) / std::sin(angle);
    if (!std::isfinite(fields.offset) || !std::isfinite(web) || web < 0.0) {
      return std::unexpected("a jog of " + bend_length_text(*this, base::display(fields.offset)) +
                             " is too small for this bend radius and angle; make it at least " +
                             bend_length_text(*this, callout::shown(least)));
    }
    // Distance between the two bend centres on the flat sheet: half an allowance, the web, then
    // another half.
    const Vec2 shift = (ba + web) * Vec2{m.dot(base->x_axis), m.dot(base->y_axis)};
    auto second_line = sheet_metal::bend_site(sheet, *base, {line[0] + shift, line[1] + shift}, fields.up, fields.flip);
    if (second_line) second_site = std::move(*second_line);
    if (!second_site)
      return std::unexpected(std::string("the second bend doesn't cross the sheet; move the jog line or make the jog smaller"));
  }

  auto fixed = sheet_metal::piece(sheet, bend_start, m, d, 0);
  if (!fixed) return std::unexpected(std::move(fixed.error()));
  // Measured from the drawn line. A jog uses up half of the first allowance, the web and the whole
  // second allowance before the far side begins.
  const double far_from = fields.jog ? 1.5 * ba + web : ba / 2.0;
  auto far = sheet_metal::piece(sheet, w + m * far_from, m, d, 1);
  if (!far) return std::unexpected(std::move(far.error()));
  auto first = sheet_metal::bend_at(bend_start, d, m, u, l, t, r, angle);
  if (!first) return std::unexpected(std::move(first.error()));
  const Transform& m1 = first->motion;

  std::vector<Solid> pieces{*fixed, cadkernel::topo::naming::tag_solid(first->body, 0)};
  // The far side first slides back over the flat length removed, so its cut edge meets the bend
  // start, and then turns with the bend. For a jog that length is 2 × `ba` + `web`.
  Transform far_motion = m1.then_after(bend_moved_by(-m * (fields.jog ? 2.0 * ba + web : ba)));
  if (fields.jog) {
    // The bend's start point and directions after the first turn, from which the web and second
    // bend are built.
    const Vec3 web_start = m1.apply(bend_start);
    const Vec3 mu = m1.apply_dir(u);
    const Vec3 mm = m1.apply_dir(m);
    std::optional<Solid> web_body;
    if (web > 0.0) {
      auto strip = sheet_metal::rect(web_start, d, mu, l, -t, 0.0);
      if (!strip) return std::unexpected(std::move(strip.error()));
      // The strip's frame normal may point either way along the web, so the sign of the length is
      // chosen to extrude away from the first bend.
      auto made = kernel(cadkernel::ops::sweep::extrude(*strip, mm.dot(strip->frame.z) >= 0.0 ? web : -web));
      if (!made) return std::unexpected(std::move(made.error()));
      web_body = std::move(*made);
    }
    // The second bend turns the opposite way, so it starts at the web's far end and on the
    // opposite face, one thickness across.
    auto second = sheet_metal::bend_at(web_start + web * mm - t * mu, d, mm, -mu, l, t, r, angle);
    if (!second) return std::unexpected(std::move(second.error()));
    // Applied right to left: the first bend's placement, then the shift along the web, then the
    // second turn.
    far_motion = second->motion.then_after(bend_moved_by(web * mm).then_after(far_motion));
    // A zero web adds no body, yet the later pieces keep tags 2 and 3, so the numbering doesn't
    // depend on the web length.
    if (web_body) pieces.push_back(cadkernel::topo::naming::tag_solid(*web_body, 1));
    pieces.push_back(cadkernel::topo::naming::tag_solid(second->body, 2));
    pieces.push_back(cadkernel::topo::naming::tag_solid(far->transformed(far_motion), 3));
  } else {
    // The moved side joins the fixed side before the bend body does.
    pieces.insert(pieces.begin() + 1, cadkernel::topo::naming::tag_solid(far->transformed(far_motion), 1));
  }

  auto joined = bend_united(pieces, control);
  if (!joined) return std::unexpected(std::move(joined.error()));
  // The separate pieces are passed along with the union, so they must stay intact until this check
  // is done.
  auto checked = sheet_metal::unless_collides(std::move(*joined), pieces, pieces.size());
  if (!checked) return std::unexpected(std::move(checked.error()));

  std::vector<std::uint64_t> tags;
  std::vector<Solid> out(bodies.begin(), bodies.end());
  out.back() = stamp_new(feature_id, sheet.faces, std::move(*checked), 0, tags);
  auto made = Eval::modified(std::move(out), std::move(tags));
  if (!made) return made;
  if (fields.jog) {
    // `second_site` is certain to be set here, because a jog without one has already returned.
    // Both crossings were found on the sheet before folding.
    made->sheet = sheet_metal::SheetRecord{
        sheet_metal::SheetRecord::Jog{fields.up, site->crossing, second_site->crossing, angle}};
  } else {
    made->sheet = sheet_metal::SheetRecord{sheet_metal::SheetRecord::Bend{fields.up, site->crossing, angle}};
  }
  return made;
}

}  // namespace ombric_part::part
