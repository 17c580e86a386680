// End conditions of an extrusion turned into one tool solid: the depth on each side of the sketch, where the
// solid starts, whether it is one straight extrusion or built region by region up to a target, and the draft
// of its sides.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "base/numtext.hpp"
#include "base/panic.hpp"
#include "cadkernel/geom/surface.hpp"
#include "cadkernel/ops/boolean.hpp"
#include "cadkernel/ops/edit.hpp"
#include "cadkernel/ops/features.hpp"
#include "cadkernel/ops/offset.hpp"
#include "cadkernel/ops/sweep.hpp"
#include "cadkernel/query.hpp"
#include "cadkernel/tess.hpp"
#include "cadkernel/topo/facepoly.hpp"
#include "ombric_part/bridge.hpp"
#include "ombric_part/feature.hpp"
#include "ombric_part/messages.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/part/combine.hpp"
#include "ombric_part/part/eval.hpp"
#include "ombric_part/part/extrude.hpp"
#include "ombric_part/refs.hpp"

namespace ombric_part::part {

namespace {

using cadkernel::math::Vec3;
using cadkernel::topo::Solid;
using feature::Extent;
using feature::Mode;
using Depth = std::expected<double, std::string>;

// Depths and offsets at or below this are no depth at all.
constexpr double ENDS_MIN_DEPTH = 1e-6;
// A direction this close to square to a face's normal runs along the face.
constexpr double ENDS_ALONG_FACE = 1e-9;
// Below this length a cross product counts as zero, which keeps taper_sides from dividing by it.
constexpr double ENDS_ZERO_AXIS = 1e-300;
// A cylinder's axis counts as parallel to the extrusion while the length of their cross product is
// at most this.
constexpr double ENDS_PARALLEL = 1e-9;
// The steepest draft while extruding.
constexpr double ENDS_MAX_DRAFT_DEG = 44.0;
// The far side samples edges at this share of a body's size; curved faces are meshed no coarser.
constexpr double ENDS_FAR_CHORD_SHARE = 1e-4;
// Floor for the mesh chord in far_side, so tiny bodies are not meshed ever finer.
constexpr double ENDS_FAR_MIN_CHORD = 9.999999999999999e-6;
constexpr double ENDS_FAR_ANGLE = 0.35;

// Shared by the builds that go region by region: they return their solid before the step in run()
// that drafts the sides.
const char* const ENDS_NEEDS_SIMPLE_END = "draft while extruding needs a Blind, Through all, Up to vertex or flat Offset end";
const char* const ENDS_NO_REGION = "no sketch region selected";

// The fields both full extrusions hold.
struct EndsView {
  std::uint64_t sketch = 0;
  // This and the two extents below point into the feature kind, so the kind has to outlive the
  // view.
  const feature::FeatureKind::Regions* regions = nullptr;
  Mode mode = Mode::NewBody;
  const Extent* forward = nullptr;
  // Null when there is no second direction.
  const Extent* backward = nullptr;
  bool symmetric = false;
  bool reverse = false;
  std::optional<feature::Taper> taper;
  // Filled from ExtrudeEnds alone; a ThinExtrude leaves it empty and starts on the sketch.
  std::optional<double> start_offset;
};

// Lets the rest of the build read both kinds in one form. The generic lambda relies on the two
// kinds naming their shared fields alike.
EndsView ends_view(const feature::FeatureKind& kind) {
  EndsView v;
  auto fill = [&v](const auto& k) {
    v.sketch = k.sketch;
    v.regions = &k.regions;
    v.mode = k.mode;
    v.forward = &k.forward;
    v.backward = k.backward ? &*k.backward : nullptr;
    v.symmetric = k.symmetric;
    v.reverse = k.reverse;
    v.taper = k.taper;
  };
  if (const auto* e = kind.as<feature::FeatureKind::ExtrudeEnds>()) {
    fill(*e);
    v.start_offset = e->start_offset;
  } else if (const auto* t = kind.as<feature::FeatureKind::ThinExtrude>()) {
    fill(*t);
  } else {
    base::panic("extrude ends asked of a kind without end conditions");
  }
  return v;
}

double ends_degrees(double radians) { return radians * 180.0 / std::numbers::pi; }

// The word names the side and opens the sentence, as in: backward "through all" or "up to next"
// needs an existing body.
std::string body_refusal(std::string_view word) {
  return std::string(word) + " \"through all\" or \"up to next\" needs an existing body; use a distance";
}

// The word of an end that only goes one way, or nothing.
const char* one_way_word(const Extent& end) {
  // These ends are reached region by region towards one target, so run() refuses them with
  // mid-plane or a second direction. An offset from a curved face is one-way too, but that shows
  // after its face is resolved, so depth() refuses it.
  if (std::holds_alternative<Extent::UpToNext>(end.kind)) return "up to next";
  if (std::holds_alternative<Extent::UpToBody>(end.kind)) return "up to body";
  if (std::holds_alternative<Extent::UpToFace>(end.kind)) return "up to face";
  return nullptr;
}

// A face that can't be resolved answers false here, so the caller goes on to depth(), which
// reports why.
bool is_curved_offset(const Extent& end, std::span<const Solid> bodies) {
  const auto* off = std::get_if<Extent::OffsetFrom>(&end.kind);
  if (off == nullptr) return false;
  const auto at = refs::resolve_face(bodies, off->face);
  return at && bodies[at->body].face(at->index).surface.as<cadkernel::geom::surface::Surface::Plane>() == nullptr;
}

// The state of one build. run() settles flip, blind, plane, origin and dir in that order, and the
// const methods read them, so none of those may be called before run() has set the fields.
struct EndsBuild {
  const Part& part;
  std::size_t index;
  std::span<const Solid> bodies;
  const cadkernel::control::Control& control;
  EndsView v;
  // True when the solid goes against the plane's normal, from the reverse setting or from a
  // negative Blind distance, but not from both at once.
  bool flip = false;
  double blind = 0.0;  // the forward Blind distance, by its size
  ombric_sketch::plane::SketchPlane plane{};  // the sketch's plane, moved by the start offset
  Vec3 origin{};
  Vec3 normal{};
  Vec3 xdir{};
  // The way forward: the normal, or its opposite when flipped.
  Vec3 dir{};

  // Depth of one end along dir, or against it for "backward".
  Depth depth(const Extent& end, std::string_view word) const {
    // The word is more than text for messages: "backward" selects the opposite direction here and
    // in far_side, so rewording it would change the geometry. "mid-plane" measures along dir like
    // "forward".
    const Vec3 along = word == "backward" ? -dir : dir;
    return std::visit(
        [&](const auto& e) -> Depth {
          using T = std::remove_cvref_t<decltype(e)>;
          if constexpr (std::is_same_v<T, Extent::Blind>) {
            // The forward end is recognised by its address, because run() has already moved its
            // sign into flip. This works while callers pass the extent itself and not a copy. A
            // second direction keeps its sign, so a negative distance there is refused.
            const double d = (&end == v.forward) ? blind : e.distance;
            if (!(std::isfinite(d) && d > 0.0)) {
              return std::unexpected("the " + std::string(word) + " distance must be positive, not " + base::display(d) +
                                     "; use the other direction instead");
            }
            return d;
          } else if constexpr (std::is_same_v<T, Extent::ThroughAll>) {
            if (bodies.empty()) return std::unexpected(body_refusal(word));
            // A cut or an intersection may overshoot, since the extra length meets no material. An
            // extrusion that adds would leave that length standing, so it has to stop at the far
            // side of the parts.
            if (v.mode == Mode::Cut || v.mode == Mode::Intersect) return through_all(bodies, origin);
            return far_side(bodies, origin, dir, word, control);
          } else if constexpr (std::is_same_v<T, Extent::UpToNext>) {
            if (bodies.empty()) return std::unexpected(body_refusal(word));
            // Merely a length that surely reaches past the parts; up_to_next finds the real end.
            return through_all(bodies, origin);
          } else if constexpr (std::is_same_v<T, Extent::UpToVertex>) {
            const auto at = refs::resolve_vertex(bodies, e.vertex);
            if (!at) return std::unexpected(at.error());
            // Signed distance along the chosen direction. A vertex behind the sketch gives a
            // negative value and is refused below.
            const double d = (bodies[at->body].vertex(at->index) - origin).dot(along);
            if (!(d > ENDS_MIN_DEPTH)) {
              return std::unexpected("the vertex is not " + std::string(word) + " of the sketch; pick another or reverse");
            }
            return d;
          } else if constexpr (std::is_same_v<T, Extent::OffsetFrom>) {
            const auto at = refs::resolve_face(bodies, e.face);
            if (!at) return std::unexpected(at.error());
            const auto* flat = bodies[at->body].face(at->index).surface.template as<cadkernel::geom::surface::Surface::Plane>();
            if (flat == nullptr) {
              return std::unexpected(
                  std::string("an offset from a curved face goes forward only; turn off mid-plane and the second direction"));
            }
            const Vec3 n = flat->f.z;
            const double across = along.dot(n);
            // Refuses a face that runs along the extrusion before its near-zero dot product is
            // used as a divisor.
            if (!(std::fabs(across) > ENDS_ALONG_FACE)) {
              return std::unexpected(std::string("the face runs along the extrusion; pick a face across it"));
            }
            // Distance along the extrusion to the face's plane, less the offset. A plane 30 ahead
            // with an offset of 5 gives 25, and an offset of -5 gives 35. The normal stands above
            // and below the division, so its sign cancels. The offset is taken along the
            // extrusion, also on a slanted face.
            const double d = (flat->f.o - origin).dot(n) / across - e.offset;
            if (!(d > ENDS_MIN_DEPTH)) {
              return std::unexpected("the face, less the offset, is not " + std::string(word) +
                                     " of the sketch; reduce the offset or reverse");
            }
            return d;
          } else {
            // Up to a body or a face: the length only stands in; the target decides the end.
            return through_all(bodies, origin);
          }
        },
        end.kind);
  }

  // The picked regions as profiles on the plane, each mirrored across its x axis when asked.
  std::expected<std::vector<cadkernel::profile::Profile>, std::string> profiles(
      const SketchRegions& sketch, const ombric_sketch::plane::SketchPlane& on, bool mirror) const {
    // Keeps the order of the picked regions. The first one passes true to region::profile, and
    // cap_tags() must follow the same rule or the caps won't be recognised by their tags.
    std::vector<cadkernel::profile::Profile> out;
    out.reserve(v.regions->size());
    for (std::size_t i = 0; i < v.regions->size(); ++i) {
      const auto picked = region::select(sketch.regions(), (*v.regions)[i]);
      if (!picked) return std::unexpected(picked.error());
      auto made = mirror ? kernel(region::profile(region::moved(**picked, true, 0.0, 0.0), on, i == 0))
                         : kernel(region::profile(**picked, on, i == 0));
      if (!made) return std::unexpected(std::move(made.error()));
      out.push_back(std::move(*made));
    }
    return out;
  }

  // The plane through the origin facing along dir, for the builds that go region by region.
  std::expected<ombric_sketch::plane::SketchPlane, std::string> facing_plane() const {
    // The normal is dir but the x axis is kept, so on a flipped build the plane's y axis points
    // the other way.
    return ombric_sketch::plane::SketchPlane::new_(plane.origin, {dir.x, dir.y, dir.z}, plane.x_axis);
  }

  // Ends each region where it next meets or leaves the parts. A cut removes the first run of
  // material from the sketch onwards; other modes grow up to the merged bodies.
  SolidOrSentence up_to_next(const SketchRegions& sketch) const {
    if (v.taper) return std::unexpected(std::string(ENDS_NEEDS_SIMPLE_END));
    // Merged first, so the next face is looked for across all bodies together and not in one at a
    // time.
    auto joined = merge_all(bodies, control);
    if (!joined) return std::unexpected(std::move(joined.error()));
    const auto on = facing_plane();
    if (!on) return std::unexpected(on.error());
    // Mirroring when flipped cancels the reversed y axis of the facing plane: the point (3, 2)
    // becomes (3, -2) and lands at the same place in space. Without it a flipped build would come
    // out mirrored.
    auto made = profiles(sketch, *on, flip);
    if (!made) return std::unexpected(std::move(made.error()));
    const double length = through_all(bodies, origin);
    // The plane the solid starts on, used below to find the lumps that begin at the sketch.
    const cadkernel::geom::surface::Surface start{cadkernel::geom::surface::Surface::Plane{bridge::frame_of(*on)}};
    std::vector<Solid> pieces;
    pieces.reserve(made->size());
    for (const auto& profile : *made) {
      Solid piece;
      // The long tool is cut down to the material it passes through, which leaves a separate lump
      // for each stretch of it. With plates at 0 to 10 and 20 to 30, the lump from 0 to 10 touches
      // the start plane and is kept, and the second plate stays whole.
      if (v.mode == Mode::Cut) {
        auto tool = kernel(cadkernel::ops::sweep::extrude(profile, length));
        if (!tool) return std::unexpected(std::move(tool.error()));
        auto inside = kernel(cadkernel::ops::boolean::boolean_with(*tool, *joined, cadkernel::ops::boolean::BoolOp::Intersect,
                                                                   control));
        if (!inside) return std::unexpected(std::move(inside.error()));
        bool kept = false;
        for (Solid& lump : inside->lumps()) {
          const bool starts = std::any_of(lump.faces.begin(), lump.faces.end(),
                                          [&](const auto& f) { return f.surface.same_as(start).has_value(); });
          if (!starts) continue;
          // The first kept lump is moved in and later ones are merged to it, as one profile can
          // start in several separate places.
          piece = kept ? piece.merged(lump) : std::move(lump);
          kept = true;
        }
        if (!kept) return std::unexpected(std::string("the cut starts outside the part; sketch on a face of it"));
      } else {
        // Taken by all modes but Cut, Intersect among them.
        auto reach = kernel(cadkernel::ops::features::extrude_up_to(profile, *joined));
        if (!reach) return std::unexpected(std::move(reach.error()));
        piece = std::move(*reach);
      }
      pieces.push_back(std::move(piece));
    }
    return joined_pieces(pieces);
  }

  // The solids of the regions in one body.
  SolidOrSentence joined_pieces(std::span<const Solid> pieces) const {
    // Merging needs at least one piece, so an empty pick gets the same sentence as in run().
    if (pieces.empty()) return std::unexpected(std::string(ENDS_NO_REGION));
    return merge_all(pieces, control);
  }

  // Region by region up to a surface or a solid.
  template <class Reach>
  SolidOrSentence up_to_target(const SketchRegions& sketch, const Reach& reach) const {
    // Common path of the face, body and curved-offset ends. Reach takes a profile and returns the
    // kernel's answer for it. Profiles are placed and mirrored as in up_to_next, and the pieces
    // are merged into one solid.
    if (v.taper) return std::unexpected(std::string(ENDS_NEEDS_SIMPLE_END));
    const auto on = facing_plane();
    if (!on) return std::unexpected(on.error());
    auto made = profiles(sketch, *on, flip);
    if (!made) return std::unexpected(std::move(made.error()));
    std::vector<Solid> pieces;
    pieces.reserve(made->size());
    for (const auto& profile : *made) {
      auto piece = kernel(reach(profile));
      if (!piece) return std::unexpected(std::move(piece.error()));
      pieces.push_back(std::move(*piece));
    }
    return joined_pieces(pieces);
  }

  SolidOrSentence up_to_face(const SketchRegions& sketch, const Extent::UpToFace& end) const {
    if (v.taper) return std::unexpected(std::string(ENDS_NEEDS_SIMPLE_END));
    const auto at = refs::resolve_face(bodies, end.face);
    if (!at) return std::unexpected(at.error());
    // The extrusion ends on the surface of the face; its edges are not passed along.
    const auto& surface = bodies[at->body].face(at->index).surface;
    return up_to_target(sketch, [&](const cadkernel::profile::Profile& p) {
      return cadkernel::ops::features::extrude_up_to_surface(p, surface);
    });
  }

  SolidOrSentence up_to_body(const SketchRegions& sketch, const Extent::UpToBody& end) const {
    if (v.taper) return std::unexpected(std::string(ENDS_NEEDS_SIMPLE_END));
    const auto at = refs::resolve_face(bodies, end.face);
    if (!at) return std::unexpected(at.error());
    // The face is just the pick: the target is the whole body that owns it.
    const Solid& target = bodies[at->body];
    return up_to_target(sketch, [&](const cadkernel::profile::Profile& p) {
      return cadkernel::ops::features::extrude_up_to(p, target);
    });
  }

  // Offsets the curved surface itself and extrudes up to the result, as no single depth describes
  // a curved end.
  SolidOrSentence offset_from_curved(const SketchRegions& sketch, const Extent::OffsetFrom& end) const {
    if (v.taper) return std::unexpected(std::string(ENDS_NEEDS_SIMPLE_END));
    const auto at = refs::resolve_face(bodies, end.face);
    if (!at) return std::unexpected(at.error());
    const Solid& body = bodies[at->body];
    const auto& face = body.face(at->index);
    const Vec3 centre = cadkernel::query::face_props(body, at->index).second;
    // The centre of a curved face generally lies off its surface, so it is projected back before a
    // normal is taken there.
    const Vec3 p = face.surface.project(centre);
    const Vec3 n = face.normal_at(p);
    // Chooses the side so that a positive offset stops short of the face. With an offset of 5 and
    // the sketch's origin on the outward side, the surface moves 5 outward, towards the sketch;
    // from the other side it moves 5 inward.
    const double signed_offset = (origin - p).dot(n) > 0.0 ? end.offset : -end.offset;
    auto target = kernel(cadkernel::ops::offset::offset_surface(face.surface, signed_offset, face.reversed ? -1.0 : 1.0));
    if (!target) return std::unexpected(std::move(target.error()));
    return up_to_target(sketch, [&](const cadkernel::profile::Profile& profile) {
      return cadkernel::ops::features::extrude_up_to_surface(profile, *target);
    });
  }

  // Settles direction and start plane, measures the depth on each side, then builds either one
  // straight extrusion or a solid that ends on a target. The order matters: the depths are
  // measured from origin along dir, and both depend on flip and the start offset.
  SolidOrSentence run() {
    const Extent& forward = *v.forward;
    flip = v.reverse;
    if (const auto* b = std::get_if<Extent::Blind>(&forward.kind)) {
      blind = b->distance;
      // A negative distance means the other way, so it toggles the reverse setting: -5 gives flip
      // with a depth of 5, and -5 with reverse on gives 5 along the normal.
      if (b->distance < 0.0) {
        flip = !v.reverse;
        blind = -b->distance;
      }
    }
    // Checked first because taper_sides leans the sides from one start plane in one direction.
    if (v.taper && (v.symmetric || v.backward != nullptr)) {
      return std::unexpected(std::string("draft while extruding goes one way; turn off mid-plane and the second direction"));
    }
    const auto sketch = part.sketch_result(index, v.sketch);
    if (!sketch) return std::unexpected(sketch.error());
    if (v.regions->empty()) return std::unexpected(std::string(ENDS_NO_REGION));
    plane = sketch->plane();
    if (v.start_offset) {
      const double s = *v.start_offset;
      if (!std::isfinite(s)) return std::unexpected("the start offset must be a distance, not " + base::display(s));
      // The offset counts in the direction of the extrusion, so it changes sign with flip. With a
      // normal of +z, an offset of 3 and flip, the solid starts at z = -3 and goes down from
      // there.
      const double by = flip ? -s : s;
      const auto& n = plane.normal;
      const auto moved = ombric_sketch::plane::SketchPlane::new_(
          {plane.origin.x + n.x * by, plane.origin.y + n.y * by, plane.origin.z + n.z * by}, n, plane.x_axis);
      if (!moved) return std::unexpected(moved.error());
      plane = *moved;
    }
    const auto frame = bridge::frame_of(plane);
    // Taken from the plane after the start offset, so depths count from where the solid starts and
    // not from the sketch.
    origin = frame.o;
    normal = frame.z;
    xdir = frame.x;
    dir = flip ? -normal : normal;

    if (v.symmetric || v.backward != nullptr) {
      for (const Extent* end : {v.forward, v.backward}) {
        // A mid-plane build usually has no second extent, and its pointer is then null.
        if (end == nullptr) continue;
        if (const char* word = one_way_word(*end)) {
          return std::unexpected("\"" + std::string(word) + "\" goes one way; turn off mid-plane and the second direction");
        }
      }
    }

    double ahead = 0.0;
    double behind = 0.0;
    // Mid-plane takes the depth as the total and puts half on each side: a distance of 20 gives 10
    // and 10.
    if (v.symmetric) {
      const auto total = depth(forward, "mid-plane");
      if (!total) return std::unexpected(total.error());
      ahead = *total * 0.5;
      behind = *total * 0.5;
    } else if (v.backward != nullptr) {
      const auto f = depth(forward, "forward");
      if (!f) return std::unexpected(f.error());
      const auto b = depth(*v.backward, "backward");
      if (!b) return std::unexpected(b.error());
      ahead = *f;
      behind = *b;
    } else {
      // This end and the curved offset return before depth() is asked: it refuses a curved offset
      // and has no real length for a face.
      if (const auto* face = std::get_if<Extent::UpToFace>(&forward.kind)) return up_to_face(*sketch, *face);
      if (is_curved_offset(forward, bodies)) return offset_from_curved(*sketch, std::get<Extent::OffsetFrom>(forward.kind));
      const auto f = depth(forward, "forward");
      if (!f) return std::unexpected(f.error());
      ahead = *f;
    }

    // The solid runs from -shift to ahead + behind - shift along the unflipped normal.
    const double shift = flip ? ahead : behind;
    const auto base = ombric_sketch::plane::SketchPlane::new_(
        {plane.origin.x - plane.normal.x * shift, plane.origin.y - plane.normal.y * shift,
         plane.origin.z - plane.normal.z * shift},
        plane.normal, plane.x_axis);
    if (!base) return std::unexpected(base.error());
    auto made = profiles(*sketch, *base, false);
    if (!made) return std::unexpected(std::move(made.error()));

    // The check above refused this end and the next with mid-plane or a second direction, so only
    // one-way builds get here with them.
    if (std::holds_alternative<Extent::UpToNext>(forward.kind)) return up_to_next(*sketch);
    if (const auto* body = std::get_if<Extent::UpToBody>(&forward.kind)) return up_to_body(*sketch, *body);
    auto solid = kernel(cadkernel::ops::sweep::extrude_regions(*made, ahead + behind));
    if (!solid) return std::unexpected(std::move(solid.error()));
    if (!v.taper) return solid;
    // The hinge plane passes through origin, which is the start plane on a flipped build too,
    // though the base then lies at the far end. The section at the sketch keeps its size and the
    // far end changes.
    return taper_sides(*solid, dir, origin, v.taper->outward, v.taper->angle, cap_tags(*v.regions));
  }
};

bool is_cap(std::span<const std::uint64_t> caps, std::uint64_t tag) {
  return std::find(caps.begin(), caps.end(), tag) != caps.end();
}

}  // namespace

// A length sure to pass beyond the bodies from the point: four times their box's diagonal plus the
// distance to its centre. A diagonal of 10 with the centre 5 away gives 60. The result is at least
// 4, also with no bodies at all.
double through_all(std::span<const Solid> bodies, Vec3 point) {
  cadkernel::math::BBox box;
  for (const Solid& body : bodies) {
    for (std::size_t f = 0; f < body.faces.size(); ++f) box.grow(cadkernel::topo::facepoly::face_bbox(body, f));
  }
  if (box.is_empty()) return 4.0;
  const double diag = (box.max - box.min).length();
  const Vec3 centre = (box.min + box.max) * 0.5;
  return 4.0 * std::max(1.0, diag + (centre - point).length());
}

// Finds how far the parts reach from the origin along the extrusion, from sampled edges and, where
// a face can bulge beyond its edges, from a mesh of it.
std::expected<double, std::string> far_side(std::span<const Solid> bodies, Vec3 origin, Vec3 dir,
                                            std::string_view word, const cadkernel::control::Control& control) {
  std::vector<Vec3> directions;
  if (word == "backward") {
    directions = {-dir};
  } else if (word == "mid-plane") {
    directions = {dir, -dir};
  } else {
    directions = {dir};
  }
  // Minus infinity means nothing seen yet; zero would be mistaken for a point level with the
  // sketch.
  std::vector<double> far(directions.size(), -INFINITY);
  // One point updates the reach in each direction, so mid-plane needs no second pass over the
  // bodies.
  auto reach = [&](Vec3 p) {
    for (std::size_t d = 0; d < directions.size(); ++d) far[d] = std::max(far[d], (p - origin).dot(directions[d]));
  };
  for (const Solid& body : bodies) {
    const double size = body.size();
    const double chord = ENDS_FAR_CHORD_SHARE * size;
    for (std::size_t e = 0; e < body.edges.size(); ++e) {
      for (const Vec3 p : body.edge_points(e, chord)) reach(p);
    }
    auto curved = [&body](std::size_t f) {
      const auto& s = body.faces[f].surface;
      using S = cadkernel::geom::surface::Surface;
      // These surfaces can have their farthest point inside the face, away from any edge. Planes,
      // cylinders and cones are made of straight lines, so their farthest point is also reached on
      // an edge.
      return s.as<S::Sphere>() != nullptr || s.as<S::Torus>() != nullptr || s.as<S::Nurbs>() != nullptr;
    };
    bool any = false;
    for (std::size_t f = 0; f < body.faces.size() && !any; ++f) any = curved(f);
    // Without such a face the edge points are enough, and the cost of meshing is saved.
    if (!any) continue;
    // A body of size 100 gets a chord of 0.01. One of size 0.05 would get 0.000005 and is raised
    // to the floor, and a body without vertices takes the floor directly.
    const double mesh_chord = body.vertices.empty() ? ENDS_FAR_MIN_CHORD : std::max(chord, ENDS_FAR_MIN_CHORD);
    // Limits the mesh to the curved faces. The test refers to the current body, so it must not be
    // kept past this turn of the loop.
    const auto accept = std::make_shared<const std::function<bool(std::size_t)>>(curved);
    auto mesh = kernel(cadkernel::tess::tessellate_faces_with(body, {mesh_chord, ENDS_FAR_ANGLE}, accept, control));
    if (!mesh) return std::unexpected(std::move(mesh.error()));
    for (const Vec3 p : mesh->positions) reach(p);
  }
  double best = -INFINITY;
  for (const double f : far) {
    // A direction counts only if some part lies beyond the least depth in it, so for mid-plane it
    // is enough that one side has a part.
    if (f > ENDS_MIN_DEPTH) best = std::max(best, f);
  }
  if (best == -INFINITY) {
    return std::unexpected(
        std::string("through all on an extrusion that adds stops at the far side of the parts, and no part lies ") +
        (word == "backward" ? "behind its sketch" : "ahead of its sketch") + "; reverse it, or use a distance");
  }
  // run() halves a mid-plane depth, so the longer side is doubled here. With parts 20 ahead and 8
  // behind this returns 40, and both sides get 20.
  return word == "mid-plane" ? best * 2.0 : best;
}

std::vector<std::uint64_t> cap_tags(std::span<const region::RegionKey> regions) {
  std::vector<std::uint64_t> out;
  out.reserve(2 * regions.size());
  for (std::size_t i = 0; i < regions.size(); ++i) {
    // The flag for the first region has to match the one profiles() gives to region::profile. A
    // mismatch would make thin_wall and taper_sides take the ends for sides.
    const auto caps = region::cap_tags(regions[i], i == 0);
    out.insert(out.end(), caps.begin(), caps.end());
  }
  return out;
}

// Leans the sides by replacing their surfaces: planes are turned about a line at the start plane,
// and cylinders along the extrusion become cones. Faces tagged as caps are left as they are.
SolidOrSentence taper_sides(const Solid& solid, Vec3 dir, Vec3 origin, bool outward, double angle,
                            std::span<const std::uint64_t> caps) {
  const double most = ENDS_MAX_DRAFT_DEG * std::numbers::pi / 180.0;
  // NaN fails both comparisons and is refused as well.
  if (!(angle > 0.0 && angle <= most)) {
    return std::unexpected("the draft angle must be above 0° and at most " + messages::angle_text(ENDS_MAX_DRAFT_DEG) +
                           ", not " + messages::angle_text(ends_degrees(angle)));
  }
  using S = cadkernel::geom::surface::Surface;
  // A positive lean tips the outward normals towards dir, so the solid narrows as it goes; outward
  // drafts take the negative and widen it.
  const double lean = outward ? -angle : angle;
  std::vector<cadkernel::ops::edit::Replacement> sides;
  sides.reserve(solid.faces.size());
  for (std::size_t f = 0; f < solid.faces.size(); ++f) {
    const auto& face = solid.faces[f];
    if (is_cap(caps, face.tag)) continue;
    if (const auto* flat = face.surface.as<S::Plane>()) {
      // Turned to point out of the solid, so the lean means the same on reversed faces.
      const Vec3 n = face.reversed ? -flat->f.z : flat->f.z;
      const Vec3 axis = n.cross(dir);
      const double size = axis.length();
      // The cross product vanishes when the face is square to the extrusion, and such a face has
      // no line to turn about.
      if (!(size > ENDS_ZERO_AXIS)) return std::unexpected(std::string("a side runs across the extrusion"));
      const Vec3 a = axis / size;
      // The hinge: on the face's plane and on the plane through the origin square to dir.
      const Vec3 u = a.cross(dir);
      // With dir +z, origin at zero and a side at x = 5 facing +x, a is -y and u is -x. The
      // division gives 5 / -1 = -5, so the hinge lies at x = 5, on the side and at the level of
      // the start plane.
      const Vec3 hinge = origin + u * ((flat->f.o - origin).dot(n) / u.dot(n));
      sides.push_back({f, face.surface.transform(cadkernel::math::Transform::rotation(hinge, a, lean))});
      continue;
    }
    // A cylinder's axis may point with or against dir, since the cross product is short either
    // way.
    if (const auto* round = face.surface.as<S::Cylinder>(); round != nullptr && round->f.z.cross(dir).length() <= ENDS_PARALLEL) {
      // The point of the axis level with origin. Dividing by the dot product makes this hold for
      // an axis that points against dir too.
      const Vec3 at = round->f.o + round->f.z * ((origin - round->f.o).dot(dir) / round->f.z.dot(dir));
      // The radius stays as it was at the start plane and changes from there on. An outer wall of
      // radius 10 with a lean of 5° is about 8.25 after a length of 20. A reversed face, such as a
      // bore, takes the opposite sign and so widens, which agrees with the flat sides.
      sides.push_back({f, S::Cone{cadkernel::math::Frame::new_(at, dir, round->f.x), round->r, face.reversed ? lean : -lean}});
      continue;
    }
    return std::unexpected(std::string("draft while extruding works on profiles of lines, arcs and circles"));
  }
  // Replacements name faces by index in this solid, so it must not be altered between collecting
  // them and this call.
  auto drafted = cadkernel::ops::edit::replace_faces(solid, sides);
  if (!drafted) {
    return std::unexpected("the drafted sides don't meet; try a smaller draft angle\n" + drafted.error().display());
  }
  return std::move(*drafted);
}

std::expected<Solid, std::string> Part::extrude_ends(std::size_t index, const feature::FeatureKind& kind,
                                                     std::span<const Solid> bodies,
                                                     const cadkernel::control::Control& control) const {
  // The fields are filled by position, so this list has to follow the order of the members in
  // EndsBuild. The ones left at their defaults are set by run().
  EndsBuild build{*this, index, bodies, control, ends_view(kind), false, 0.0, {}, {}, {}, {}, {}};
  return build.run();
}

}  // namespace ombric_part::part
