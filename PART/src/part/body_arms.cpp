// Features that act on whole bodies: combining, deleting, indenting, moving or copying, patterning, scaling,
// splitting them by a plane and cutting them into printable pieces. Each returns the complete new body list.
#include <algorithm>
#include <cmath>
#include <set>

#include <fmt/format.h>

#include "base/numtext.hpp"
#include "cadkernel/control.hpp"
#include "cadkernel/ops/boolean.hpp"
#include "cadkernel/integrate.hpp"
#include "cadkernel/ops/features.hpp"
#include "cadkernel/ops/offset.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/ops/transform.hpp"
#include "cadkernel/query.hpp"
#include "cadkernel/topo/naming.hpp"
#include "ombric_part/bridge.hpp"
#include "ombric_part/feature.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/refs.hpp"
#include "ombric_part/schema.hpp"
#include "part/arms.hpp"

namespace ombric_part::part {

namespace {

using cadkernel::topo::Solid;
using BodyKind = feature::FeatureKind;

// The bodies the face picks lie on, ascending without repeats; the first failing pick's sentence.
std::expected<std::vector<std::size_t>, std::string> picked_bodies(std::span<const Solid> bodies,
                                                                   std::span<const feature::FaceRef> picks) {
  // The set both sorts and drops repeats: picks on bodies 3, 1 and 3 give 1, 3. No picks give an
  // empty list rather than an error, and each caller decides what that means.
  std::set<std::size_t> out;
  for (const auto& pick : picks) {
    const auto at = refs::resolve_face(bodies, pick);
    if (!at) return std::unexpected(at.error());
    out.insert(at->body);
  }
  return std::vector<std::size_t>(out.begin(), out.end());
}

// Folds the tools into a copy of the target one after another, in body order rather than pick
// order. The result takes the target's place, the tools leave the list, and the sources tell which
// old body each remaining one came from.
ArmResult combine_bodies(std::span<const Solid> bodies, const BodyKind::Combine& c) {
  const auto target = refs::resolve_face(bodies, c.target);
  if (!target) return std::unexpected(target.error());
  const auto tools = picked_bodies(bodies, c.tools);
  if (!tools) return std::unexpected(tools.error());
  const std::size_t t = target->body;
  // A target that is also a tool would be combined with itself and then dropped by the loop that
  // leaves out the tools, so the result would be lost.
  if (tools->empty() || std::ranges::find(*tools, t) != tools->end())
    return std::unexpected(std::string("combine needs a target body and at least one other body"));
  // This has to be refused here, because the choice of operation below treats every mode other
  // than Add and Cut as an intersection.
  if (c.mode == feature::Mode::NewBody) return std::unexpected(std::string("combine adds, cuts or intersects bodies"));
  // All inputs are checked before the first boolean, so an unsuitable tool fails the feature
  // before any geometry work is spent.
  if (auto ok = require_solid(bodies[t], "combine"); !ok) return std::unexpected(ok.error());
  for (const std::size_t i : *tools)
    if (auto ok = require_solid(bodies[i], "combine"); !ok) return std::unexpected(ok.error());
  Solid result = bodies[t];
  // Each step works on the result of the one before: with tools 1 and 4 in Cut mode, body 4 is
  // subtracted from what body 1 left.
  for (const std::size_t i : *tools) {
    auto next = c.mode == feature::Mode::Add   ? cadkernel::ops::boolean::union_(result, bodies[i])
                : c.mode == feature::Mode::Cut ? cadkernel::ops::boolean::subtract(result, bodies[i])
                                               : cadkernel::ops::boolean::intersect(result, bodies[i]);
    if (!next) return std::unexpected(next.error().display());
    result = std::move(*next);
  }
  // A cut can remove the whole target and an intersection can find no overlap; both may end as a
  // solid with no faces instead of as a kernel error.
  if (result.faces.empty()) return std::unexpected(std::string("combine leaves nothing of the target body"));
  Eval out;
  std::vector<Solid> list;
  std::vector<std::optional<std::size_t>> sources;
  // The list and the sources grow in step, one entry each per surviving body. With four bodies,
  // target 2 and tools 0 and 3, the list is body 1 then the result, and the sources are 1, 2.
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    if (std::ranges::find(*tools, i) != tools->end()) continue;
    list.push_back(i == t ? std::move(result) : bodies[i]);
    sources.emplace_back(i);
  }
  out.bodies = std::move(list);
  out.body_sources = std::move(sources);
  return out;
}

// The same picks serve two opposite requests: remove the picked bodies, or with keep set, remove
// all the others.
ArmResult delete_bodies(std::span<const Solid> bodies, const BodyKind::DeleteBody& d) {
  const auto picked = picked_bodies(bodies, d.bodies);
  if (!picked) return std::unexpected(picked.error());
  if (picked->empty()) return std::unexpected(std::string("no body selected"));
  Eval out;
  std::vector<Solid> list;
  std::vector<std::optional<std::size_t>> sources;
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    // A body is skipped when being picked differs from keep. With body 1 picked out of 0, 1 and 2,
    // keep off leaves 0 and 2, and keep on leaves only 1.
    if ((std::ranges::find(*picked, i) != picked->end()) != d.keep) continue;
    list.push_back(bodies[i]);
    sources.emplace_back(i);
  }
  // Happens when every body is picked and keep is off; with keep on, at least one picked body
  // survives.
  if (list.empty()) return std::unexpected(std::string("that would delete every body; keep at least one"));
  out.bodies = std::move(list);
  out.body_sources = std::move(sources);
  return out;
}

// Works out the motion once and applies it to each picked body. A move replaces the body in place;
// a copy is added at the end of the list, so the originals keep their positions.
ArmResult move_bodies(const Part& part, std::size_t index, const feature::Feature& feature,
                      std::span<const Solid> bodies, const BodyKind::MoveBody& m) {
  const auto picked = picked_bodies(bodies, m.bodies);
  if (!picked) return std::unexpected(picked.error());
  if (picked->empty()) return std::unexpected(std::string("pick the bodies to move"));
  const auto motion = part.motion(index, bodies, m.motion);
  if (!motion) return std::unexpected(motion.error());
  std::vector<Solid> list(bodies.begin(), bodies.end());
  std::vector<std::uint64_t> tags;
  std::vector<std::pair<std::size_t, std::size_t>> pairs;
  for (std::size_t n = 0; n < picked->size(); ++n) {
    const std::size_t i = (*picked)[n];
    Solid moved;
    // A motion is either rigid or a mirror. The std::get in the other branch throws for anything
    // else, so a third kind of motion would need its own branch here.
    if (const auto* rigid = std::get_if<MotionResult::Rigid>(&motion->value)) {
      moved = bodies[i].transformed(rigid->transform);
    } else {
      // The frame's origin is a point on the mirror plane and its z axis is the plane's normal.
      const auto frame = bridge::frame_of(std::get<MotionResult::Mirror>(motion->value).plane);
      auto image = cadkernel::ops::transform::mirror(bodies[i], frame.o, frame.z);
      if (!image) return std::unexpected(image.error().display());
      moved = std::move(*image);
    }
    if (m.copy) {
      // The size is read before the push, so it is the index the copy is about to take; the pair
      // reads copy, then source. Swapping these two statements would make every pair point one
      // place too far.
      pairs.emplace_back(list.size(), i);
      // The position among the picked bodies is passed along, 0 for the first copy and 1 for the
      // second, to tell the copies' faces apart. The old-face list is empty because the copy
      // replaces no body.
      list.push_back(stamp_new(feature.id, {}, std::move(moved), n, tags));
    } else {
      // A plain move stamps nothing and records no pair, so the body stays the same one in a new
      // place.
      list[i] = std::move(moved);
    }
  }
  auto out = Eval::modified(std::move(list), std::move(tags));
  if (out) out->copy_pairs = std::move(pairs);
  return out;
}

ArmResult scale_bodies(std::span<const Solid> bodies, const BodyKind::Scale& s) {
  // Written as a negated test so that NaN, which fails every comparison, is refused along with
  // zero, negatives and infinity.
  if (!(std::isfinite(s.factor) && s.factor > 0.0)) {
    return std::unexpected("the scale factor must be positive, e.g. 1.02 for 2% larger, not " +
                           base::display(s.factor));
  }
  auto picked = picked_bodies(bodies, s.bodies);
  if (!picked) return std::unexpected(picked.error());
  // No picks means every closed body; open sheets and empty bodies are then left unscaled. Bodies
  // picked by hand don't go through the closedness test.
  if (s.bodies.empty()) {
    for (std::size_t i = 0; i < bodies.size(); ++i) {
      const auto& b = bodies[i];
      // A body without faces has no edge uses either, and none_of over nothing is true, so it
      // would otherwise count as closed.
      if (b.faces.empty()) continue;
      const auto uses = b.edge_faces();
      // An edge used by just one face is a free border, which marks the body as an open sheet.
      const bool closed = std::ranges::none_of(uses, [](const auto& u) { return u.size() == 1; });
      if (closed) picked->push_back(i);
    }
  }
  std::vector<Solid> list(bodies.begin(), bodies.end());
  for (const std::size_t i : *picked) {
    // With factor 2, a box spanning x from 10 to 20 ends at 20 to 40 about the origin, but at 5 to
    // 25 about its own centroid. The centroid is taken per body, so several bodies each grow in
    // place instead of moving apart.
    const auto centre = s.about == feature::ScaleCentre::Origin ? cadkernel::math::Vec3{}
                                                                : cadkernel::query::mass_props(bodies[i]).centroid;
    auto scaled = cadkernel::ops::transform::scale(bodies[i], centre, s.factor);
    if (!scaled) return std::unexpected(scaled.error().display());
    list[i] = std::move(*scaled);
  }
  return Eval::modified(std::move(list), {});
}

// Splits every body in the list, without picks. A body the plane crosses is replaced by the halves
// to keep; one it misses is kept or left out whole. If nothing was crossed, the outcome is an
// error or a note, depending on whether any body remains.
ArmResult split_bodies(const Part& part, std::size_t index, const feature::Feature& feature,
                       std::span<const Solid> bodies, const BodyKind::Split& s) {
  const auto plane = part.plane(index, bodies, s.plane);
  if (!plane) return std::unexpected(plane.error());
  const auto frame = bridge::frame_of(*plane);
  std::vector<Solid> list;
  std::vector<std::uint64_t> tags;
  std::vector<std::string> left_out;
  bool cut = false;
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    auto halves = cadkernel::ops::features::split(bodies[i], frame);
    if (!halves) return std::unexpected(halves.error().display());
    // The kernel returns the half below the plane first and the half above second; a half without
    // faces means the body has nothing on that side.
    const bool below = !halves->first.faces.empty();
    const bool above = !halves->second.faces.empty();
    if (below && above) {
      cut = true;
      // The halves are stamped with 0 for below and 1 for above, so their new faces stay distinct.
      // When both are kept they sit side by side, and later bodies move up one place: A and B with
      // A cut become A below, A above, B.
      if (s.keep != feature::Keep::Above) list.push_back(stamp_new(feature.id, bodies[i].faces, std::move(halves->first), 0, tags));
      if (s.keep != feature::Keep::Below) list.push_back(stamp_new(feature.id, bodies[i].faces, std::move(halves->second), 1, tags));
      continue;
    }
    // A missed body lies on one side only, so it stays if that side is the one kept. Keeping both
    // sides retains it in any case.
    const bool kept = s.keep == feature::Keep::Both || (below && s.keep == feature::Keep::Below) ||
                      (above && s.keep == feature::Keep::Above);
    if (kept) {
      list.push_back(bodies[i]);
    } else {
      // The bodies coming in are those the previous feature left, so their keys are found in its
      // results. The first feature has no predecessor, and then, or when the keys run short, the
      // label falls back to a number counted from 1.
      const auto& keys = index > 0 && index - 1 < part.results.size() ? part.results[index - 1].body_keys
                                                                      : std::vector<feature::BodyKey>{};
      left_out.push_back(i < keys.size() ? part.body_label(keys[i]) : fmt::format("body {}", i + 1));
    }
  }
  if (cut) return Eval::modified(std::move(list), std::move(tags));
  // Keeping both sides never drops a body, so a part with bodies gets here only when a single side
  // is kept and everything lies on the other.
  if (list.empty()) {
    return std::unexpected(std::string("its plane misses the part, which lies wholly on the side it doesn't keep; "
                                       "keep the other side or both, or move the plane"));
  }
  // Missing the part is not a failure: the remaining bodies go on as they are, with a note that
  // names any body left out.
  Eval out;
  out.bodies = std::move(list);
  std::string note = part.subject(feature) + " splits nothing: its plane misses ";
  if (left_out.empty()) {
    note += "the part";
  } else {
    note += "every part, and the side it keeps leaves out ";
    for (std::size_t k = 0; k < left_out.size(); ++k) note += (k == 0 ? "" : ", ") + left_out[k];
  }
  out.notes.push_back(std::move(note));
  return out;
}


// Subtracts the tool, first grown by the clearance, from the target. Only the target changes; the
// tool body keeps its place and its size, since the growth is done on a copy.
ArmResult indent_body(const feature::Feature& feature, std::span<const Solid> bodies, const BodyKind::Indent& k,
                      const cadkernel::control::Control& control) {
  const auto target = refs::resolve_face(bodies, k.target);
  if (!target) return std::unexpected(target.error());
  const auto tool = refs::resolve_face(bodies, k.tool);
  if (!tool) return std::unexpected(tool.error());
  if (target->body == tool->body)
    return std::unexpected(std::string("pick a tool body other than the body to indent"));
  const Solid& body = bodies[target->body];
  if (auto ok = require_solid(body, "indent"); !ok) return std::unexpected(ok.error());
  if (auto ok = require_solid(bodies[tool->body], "indent"); !ok) return std::unexpected(ok.error());
  const double c = k.clearance;
  // Zero is allowed and means an exact fit; NaN, infinity and negative values are refused.
  if (!(std::isfinite(c) && c >= 0.0))
    return std::unexpected("the clearance must be zero or more, not " + base::display(c));
  Solid grown = bodies[tool->body];
  // With zero clearance the tool is used as it is, which avoids an offset that could fail for no
  // gain. Otherwise the callback gives every face the same distance.
  if (c != 0.0) {
    auto offset = cadkernel::ops::offset::offset_faces(grown, [c](std::size_t) { return c; });
    if (!offset) {
      return std::unexpected("the tool can't be grown by the clearance (" + base::display(c) +
                             "); try a smaller clearance\n" + offset.error().display());
    }
    grown = std::move(*offset);
  }
  auto result = cadkernel::ops::boolean::boolean_with(body, grown, cadkernel::ops::boolean::BoolOp::Subtract, control);
  if (!result) return std::unexpected(result.error().display());
  if (result->faces.empty())
    return std::unexpected(std::string("the indent leaves nothing of the body; use a smaller tool or clearance"));
  const double before = cadkernel::query::mass_props(body).volume;
  const double after = cadkernel::query::mass_props(*result).volume;
  // Subtracting a tool that doesn't touch the body succeeds and returns it whole, so only the
  // volume shows that nothing happened. The limit is relative: a body of volume 1000 must change
  // by more than 0.001.
  if (std::abs(after - before) <= 1e-6 * before)
    return std::unexpected(std::string("the tool doesn't reach into the body; move it so they overlap"));
  std::vector<std::uint64_t> tags;
  std::vector<Solid> list(bodies.begin(), bodies.end());
  list[target->body] = stamp_new(feature.id, body.faces, std::move(*result), 0, tags);
  return Eval::modified(std::move(list), std::move(tags));
}

// The largest count accepted, itself included; print_split_bodies checks it before any cutting
// starts.
constexpr std::uint64_t MAX_PRINT_CUTS = 10000;
// Compared with the length of the cross product of two normals, which for unit vectors is the sine
// of the angle between them.
constexpr double CUT_FACE_PARALLEL = 1e-9;
// The largest gap, measured along the cut's normal, at which a parallel face still counts as lying
// in the cut plane.
constexpr double CUT_FACE_DISTANCE = 1e-6;

// Centroids of the piece's planar faces that lie in the cut plane, in face order.
std::vector<cadkernel::math::Vec3> cut_face_centroids(const Solid& piece, const cadkernel::math::Frame& cut) {
  std::vector<cadkernel::math::Vec3> out;
  for (std::size_t f = 0; f < piece.faces.size(); ++f) {
    const auto* flat = std::get_if<cadkernel::geom::surface::Surface::Plane>(&piece.faces[f].surface.kind);
    if (flat == nullptr) continue;
    // The cross product's length is the same for opposite normals, so a face may point either way
    // along the cut's normal.
    if (flat->f.z.cross(cut.z).length() > CUT_FACE_PARALLEL) continue;
    // A plane's origin can be anywhere on it, so only the part of the difference along the normal
    // counts. For a cut at (0,0,10) facing z, a face with origin (5,3,10) is at distance 0.
    if (std::abs((flat->f.o - cut.o).dot(cut.z)) > CUT_FACE_DISTANCE) continue;
    const auto moments = cadkernel::integrate::face_integrals_about(piece, f, {});
    // Area moment divided by area gives the centroid: area 4 with moment (8,4,40) gives (2,1,10).
    // A face of practically no area would divide by zero, so it yields the zero vector instead.
    out.push_back(moments.area > 1e-300 ? moments.area_moment * (1.0 / moments.area) : cadkernel::math::Vec3{});
  }
  return out;
}

// A cylinder of the radius from `from` to `to` along the cut's normal at the position, its face tags salted
// with the position's number.
cadkernel::Result<Solid> joint_cylinder(const cadkernel::math::Frame& cut, cadkernel::math::Vec3 at, double radius,
                                        double from, double to, std::uint64_t number) {
  cadkernel::math::Frame frame = cut;
  // `from` and `to` are signed distances from the cut plane, so a negative `from` starts the
  // cylinder below it. From -10 to 10, the base sits 10 under the plane and the height is 20.
  frame.o = at + cut.z * from;
  auto cylinder = cadkernel::ops::primitives::make_cylinder(frame, radius, to - from);
  if (cylinder) {
    // Without the salt, cylinders made for different positions could carry the same face tags and
    // be mixed up once they are part of one piece.
    for (auto& face : cylinder->faces) face.tag = cadkernel::topo::naming::salted_tag(face.tag, number);
  }
  return cylinder;
}

// The two pieces of a cut joined at the positions: dowel holes through both, or a peg on the piece below and a
// socket in the piece above; unchanged without a joint.
std::expected<std::pair<Solid, Solid>, std::string> split_joint(Solid below, Solid above,
                                                                const cadkernel::math::Frame& cut,
                                                                std::span<const cadkernel::math::Vec3> positions,
                                                                feature::Joint joint, double diameter, double length,
                                                                double clearance) {
  using cadkernel::ops::boolean::subtract;
  if (joint == feature::Joint::None) return std::pair{std::move(below), std::move(above)};
  // Stores a boolean's result in the piece only if it succeeded, and otherwise returns the error
  // text; an empty optional means all went well. The callers' boolean has already finished reading
  // the piece by the time it is overwritten.
  const auto apply = [](Solid& piece, cadkernel::Result<Solid> next) -> std::optional<std::string> {
    if (!next) return next.error().display();
    piece = std::move(*next);
    return std::nullopt;
  };
  for (std::size_t k = 0; k < positions.size(); ++k) {
    const std::uint64_t number = k + 1;
    if (joint == feature::Joint::Pins) {
      // The hole is centred on the cut and half the dowel goes into each piece. Diameter 5, length
      // 20 and clearance 0.2 give a radius of 2.6 and a depth of 10.2 on either side.
      const double half = length / 2.0 + clearance;
      auto hole = joint_cylinder(cut, positions[k], (diameter + clearance) / 2.0, -half, half, number);
      if (!hole) return std::unexpected(hole.error().display());
      // The same cylinder is taken from both pieces, so the two halves of the hole line up.
      if (auto bad = apply(below, subtract(below, *hole))) return std::unexpected(std::move(*bad));
      if (auto bad = apply(above, subtract(above, *hole))) return std::unexpected(std::move(*bad));
    } else {
      // The peg keeps its nominal size and only the socket grows. With diameter 5, length 20 and
      // clearance 0.2, the peg has radius 2.5 and height 10, the socket radius 2.6 and depth 10.2:
      // a gap of 0.1 all round and 0.2 at the tip. Both start at the plane, so the peg stands on
      // the lower piece's cut face.
      auto peg = joint_cylinder(cut, positions[k], diameter / 2.0, 0.0, length / 2.0, number);
      if (!peg) return std::unexpected(peg.error().display());
      auto socket =
          joint_cylinder(cut, positions[k], (diameter + clearance) / 2.0, 0.0, length / 2.0 + clearance, number);
      if (!socket) return std::unexpected(socket.error().display());
      if (auto bad = apply(below, cadkernel::ops::boolean::union_(below, *peg))) return std::unexpected(std::move(*bad));
      if (auto bad = apply(above, subtract(above, *socket))) return std::unexpected(std::move(*bad));
    }
  }
  return std::pair{std::move(below), std::move(above)};
}

// Cuts each body by a row of parallel planes. Every plane is applied to all the pieces the earlier
// ones left, and each piece it divides gets its joints at once, before the next plane.
ArmResult print_split_bodies(const Part& part, std::size_t index, const feature::Feature& feature,
                             std::span<const Solid> bodies, const BodyKind::PrintSplit& p,
                             const cadkernel::control::Control& control) {
  // One sum tests all three values for being finite, since a NaN or infinity in any of them
  // carries through the addition. The test applies whatever joint is chosen.
  if (!(p.pin_diameter > 0.0 && p.pin_length > 0.0 && p.clearance >= 0.0 &&
        std::isfinite(p.pin_diameter + p.pin_length + p.clearance))) {
    return std::unexpected(std::string("pins need a positive diameter and length, and a clearance of zero or more"));
  }
  // From two cuts up, the pitch must be positive, or the planes would coincide or step backwards.
  if (p.cuts == 0 || (p.cuts > 1 && !(std::isfinite(p.pitch) && p.pitch > 0.0)))
    return std::unexpected(std::string("make at least one cut, and set a positive distance between cuts"));
  if (p.cuts > MAX_PRINT_CUTS) {
    return std::unexpected(
        fmt::format("a print split makes at most {} cuts, not {}; lower the count", MAX_PRINT_CUTS, p.cuts));
  }
  const auto plane = part.plane(index, bodies, p.plane);
  if (!plane) return std::unexpected(plane.error());
  const auto first = bridge::frame_of(*plane);
  std::vector<Solid> list;
  std::vector<std::uint64_t> tags;
  std::vector<std::optional<std::size_t>> sources;
  std::vector<cadkernel::math::Vec3> positions;
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    std::vector<Solid> pieces{bodies[i]};
    bool divided = false;
    for (std::uint64_t k = 0; k < p.cuts; ++k) {
      // Asked once per plane for each body, so a stop takes effect between cuts and returns no
      // partial list.
      if (control.cancelled()) return std::unexpected(std::string("stopped"));
      cadkernel::math::Frame cut = first;
      // Each plane is measured from the first one rather than from its neighbour, so rounding
      // doesn't add up. A pitch of 50 with three cuts puts them at 0, 50 and 100 along the normal.
      cut.o = first.o + first.z * (static_cast<double>(k) * p.pitch);
      std::vector<Solid> next;
      next.reserve(pieces.size() + 1);
      for (Solid& piece : pieces) {
        auto halves = cadkernel::ops::features::split(piece, cut);
        if (!halves) return std::unexpected(halves.error().display());
        // An empty half means the plane misses this piece, so it goes on whole and without joints.
        if (halves->first.faces.empty() || halves->second.faces.empty()) {
          next.push_back(std::move(piece));
          continue;
        }
        divided = true;
        positions.clear();
        // Without given pins, each face of the section gets one joint at its centroid, so a cut
        // through two legs makes two. The lower half is enough to ask, as both halves share the
        // section.
        if (p.pins.empty()) {
          positions = cut_face_centroids(halves->first, cut);
        } else {
          // Given pins are coordinates in the cut plane and are reused at every cut. They are
          // tested against the piece before it was divided: a point on the plane can be inside the
          // whole piece, but would lie on the surface of either half. Pins outside this piece's
          // material are skipped.
          const auto inside = cadkernel::query::SolidIndex::new_(piece);
          for (const auto& pin : p.pins) {
            const auto at = cut.o + cut.x * pin.x + cut.y * pin.y;
            if (inside.classify(at) == cadkernel::topo::facepoly::Loc::In) positions.push_back(at);
          }
        }
        // The halves are moved away here, so the positions have to be worked out before this call.
        auto joined = split_joint(std::move(halves->first), std::move(halves->second), cut, positions, p.joint,
                                  p.pin_diameter, p.pin_length, p.clearance);
        if (!joined) return std::unexpected(std::move(joined.error()));
        next.push_back(std::move(joined->first));
        next.push_back(std::move(joined->second));
      }
      pieces = std::move(next);
    }
    // A body that no plane divided is passed on from the input and keeps its source, so it remains
    // the same body.
    if (!divided) {
      list.push_back(bodies[i]);
      sources.emplace_back(i);
      continue;
    }
    for (Solid& piece : pieces) {
      list.push_back(stamp_new(feature.id, bodies[i].faces, std::move(piece), 0, tags));
      // A piece gets an empty source because it isn't any one old body carried on. There must be
      // one source per list entry, in the same order.
      sources.emplace_back(std::nullopt);
    }
  }
  auto out = Eval::modified(std::move(list), std::move(tags));
  if (out) out->body_sources = std::move(sources);
  return out;
}
}  // namespace

// Adds copies of each picked body to the end of the list, leaving the originals in place. Mirror
// patterns are turned away here, with a pointer to the feature that does them.
std::expected<Eval, std::string> Part::body_pattern(std::size_t index, std::uint64_t feature_id,
                                                    std::span<const Solid> bodies,
                                                    std::span<const feature::FaceRef> picks,
                                                    const feature::Pattern& pattern,
                                                    std::span<const std::uint64_t> skip,
                                                    const cadkernel::control::Control& control) const {
  if (std::holds_alternative<feature::Pattern::Mirror>(pattern.kind))
    return std::unexpected(std::string("a body's mirror image is Move/Copy Body's Mirror, with Copy on"));
  const auto picked = picked_bodies(bodies, picks);
  if (!picked) return std::unexpected(picked.error());
  if (picked->empty()) return std::unexpected(std::string("pick the bodies to pattern"));
  // The copier is built once from the pattern and then called for each body, so a bad pattern
  // fails before any body is copied.
  const auto copies_of = copier(index, bodies, pattern);
  if (!copies_of) return std::unexpected(copies_of.error());
  std::vector<Solid> list(bodies.begin(), bodies.end());
  std::vector<std::uint64_t> tags;
  std::vector<std::pair<std::size_t, std::size_t>> pairs;
  for (const std::size_t i : *picked) {
    auto copies = (*copies_of)(bodies[i]);
    if (!copies) return std::unexpected(std::move(copies.error()));
    for (std::size_t c = 0; c < copies->size(); ++c) {
      // Copies are numbered from 1, and skip holds these numbers: with three copies, skipping 2
      // adds the first and third. The others keep their numbers, so their salts don't change when
      // one is skipped.
      const std::uint64_t k = c + 1;
      if (std::find(skip.begin(), skip.end(), k) != skip.end()) continue;
      if (control.cancelled()) return std::unexpected(std::string("stopped"));
      // The salt mixes the copy's number with the body's index; the number alone would be the same
      // for the first copy of every picked body.
      const std::uint64_t salt = cadkernel::topo::naming::salted_tag(k, i);
      // Recorded before the push, while the list's size is still the index the copy will get.
      pairs.emplace_back(list.size(), i);
      list.push_back(stamp_new(feature_id, {}, std::move((*copies)[c]), salt, tags));
    }
  }
  auto out = Eval::modified(std::move(list), std::move(tags));
  if (out) out->copy_pairs = std::move(pairs);
  return out;
}

// Picks the builder by the kind the feature holds; get_if gives null for all the other kinds, so
// one branch at most runs. The builders that need a plane, a motion or a pattern also get the part
// and the feature's index.
ArmResult body_arm(const Part& part, std::size_t index, const feature::Feature& feature,
                   std::span<const Solid> bodies, const cadkernel::control::Control& control) {
  const auto& kind = feature.kind.value;
  if (const auto* k = std::get_if<BodyKind::Combine>(&kind)) return combine_bodies(bodies, *k);
  if (const auto* k = std::get_if<BodyKind::DeleteBody>(&kind)) return delete_bodies(bodies, *k);
  if (const auto* k = std::get_if<BodyKind::MoveBody>(&kind)) return move_bodies(part, index, feature, bodies, *k);
  if (const auto* k = std::get_if<BodyKind::Scale>(&kind)) return scale_bodies(bodies, *k);
  if (const auto* k = std::get_if<BodyKind::Split>(&kind)) return split_bodies(part, index, feature, bodies, *k);
  if (const auto* k = std::get_if<BodyKind::Indent>(&kind)) return indent_body(feature, bodies, *k, control);
  if (const auto* k = std::get_if<BodyKind::PrintSplit>(&kind))
    return print_split_bodies(part, index, feature, bodies, *k, control);
  if (const auto* k = std::get_if<BodyKind::BodyPattern>(&kind))
    return part.body_pattern(index, feature.id, bodies, k->bodies, k->pattern, k->skip, control);
  // Reached by a kind that none of the branches above takes; it becomes an error that names the
  // feature, not a silent pass.
  return std::unexpected(fmt::format("{} features cannot be built by this version yet", feature.kind.info().label));
}

}  // namespace ombric_part::part
