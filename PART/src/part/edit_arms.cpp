// Face edits in place: drafts about a neutral plane or a parting line, offset and moved faces, faces put
// on another surface, and deleted faces with their gaps closed.
#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <numeric>
#include <string>
#include <vector>

#include "cadkernel/integrate.hpp"
#include "cadkernel/ops/delete.hpp"
#include "cadkernel/ops/edit.hpp"
#include "cadkernel/ops/offset.hpp"
#include "cadkernel/topo.hpp"
#include "ombric_expr/format.hpp"
#include "ombric_part/bridge.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/part/modify.hpp"
#include "ombric_part/refs.hpp"
#include "part/arms.hpp"

namespace ombric_part::part {

namespace {

using cadkernel::math::Transform;
using cadkernel::math::Vec3;
using cadkernel::topo::Solid;

// The deletion of one body's picked faces, gap by gap: faces joined through shared edges go together, each
// group found again by tag since a deletion renumbers the faces.
std::expected<Solid, std::string> delete_grouped(const Solid& body, std::span<const std::size_t> picked, bool fill) {
  // Repeated picks are dropped first. A face listed twice would put its tag in a group twice and
  // fail the count check below.
  std::vector<std::size_t> faces;
  for (const std::size_t f : picked) {
    if (std::find(faces.begin(), faces.end(), f) == faces.end()) faces.push_back(f);
  }
  // Each face starts as its own group, labelled by its place in the pick order.
  std::vector<std::size_t> label(faces.size());
  std::iota(label.begin(), label.end(), std::size_t{0});
  // Gives faces.size() for a face that was not picked.
  const auto position = [&](std::size_t face) {
    return static_cast<std::size_t>(std::find(faces.begin(), faces.end(), face) - faces.begin());
  };
  // Merges groups across each edge that two picked faces share, relabelling the whole list each
  // time. With four faces joined 0-1, 2-3 and then 1-2, the labels go 0 1 2 3, 0 0 2 3, 0 0 2 2, 0
  // 0 0 0. The smaller label is kept, so a group is named by its earliest pick.
  for (const auto& uses : body.edge_faces()) {
    // An edge without exactly two uses joins nothing. A seam, where both uses are the same face,
    // falls out below because the labels are equal.
    if (uses.size() != 2) continue;
    const std::size_t i = position(uses[0].face);
    const std::size_t j = position(uses[1].face);
    if (i == faces.size() || j == faces.size() || label[i] == label[j]) continue;
    const std::size_t keep = std::min(label[i], label[j]);
    const std::size_t drop = std::max(label[i], label[j]);
    for (auto& l : label) {
      if (l == drop) l = keep;
    }
  }
  std::map<std::size_t, std::vector<std::uint64_t>> groups;
  // Tags are read from the untouched body, the only one for which the picked indices hold.
  for (std::size_t i = 0; i < faces.size(); ++i) groups[label[i]].push_back(body.face(faces[i]).tag);
  Solid current = body;
  for (const auto& [first, tags] : groups) {
    std::vector<std::size_t> found;
    for (std::size_t f = 0; f < current.faces.size(); ++f) {
      if (std::find(tags.begin(), tags.end(), current.faces[f].tag) != tags.end()) found.push_back(f);
    }
    // More matches than tags means that a face outside the group carries one of its tags and would
    // be deleted as well; fewer means a tag has gone. Either way the deletion stops.
    if (found.size() != tags.size()) {
      return std::unexpected(
          std::string("delete face: a picked face shares its name with another; delete them in separate features"));
    }
    // Each group is removed from the result of the one before. A failure drops the partial result,
    // and the caller's body is unchanged.
    auto next = kernel(cadkernel::ops::delete_::delete_faces(current, found, fill));
    if (!next) return std::unexpected(next.error());
    current = std::move(*next);
  }
  return current;
}

// The picks resolved in order, each on a solid named by `what`; the first failure.
std::expected<void, std::string> edit_picks_on_solids(std::span<const Solid> bodies,
                                                      std::span<const feature::FaceRef> faces, std::string_view what) {
  for (const auto& ref : faces) {
    const auto found = refs::resolve_face(bodies, ref);
    if (!found) return std::unexpected(found.error());
    // The check is made before any body is edited, so a pick on the wrong kind of body is reported
    // by the name of the operation.
    if (auto ok = require_solid(bodies[found->body], what); !ok) return std::unexpected(ok.error());
  }
  return {};
}

// The advice comes first and the underlying failure follows on its own line, so neither is lost.
std::unexpected<std::string> edit_advice(std::string_view advice, const std::string& failure) {
  return std::unexpected(std::string(advice) + "\n" + failure);
}

// The hinges of the body's faces turned about the edges, each face turned towards pull.
BodyOp hinge_rotation(Vec3 pull, double angle) {
  // Pull and angle are captured by value because the function returned outlives this call.
  return [pull, angle](const Solid& body, std::span<const std::size_t> edges) -> std::expected<Solid, std::string> {
    // The hinges are worked out from the body handed in, so their face indices belong to the body
    // being edited.
    const auto hinges = parting_hinges(body, edges, pull);
    if (!hinges) return std::unexpected(hinges.error());
    std::vector<cadkernel::ops::edit::Replacement> moved;
    for (const auto& [face, hinge] : *hinges) {
      const Vec3 a = hinge.direction.unit();
      const auto& f = body.face(face);
      const Vec3 n = f.normal_at(hinge.point);
      // The edge's direction is arbitrary, so a trial turn decides the sign. With pull along z, a
      // normal along x and a hinge along y, a turn of +0.1 tips the normal to about (0.995, 0,
      // -0.1), away from pull, so -0.1 is used.
      const Vec3 turned = Transform::rotation(hinge.point, a, angle).apply_dir(n);
      const double signed_angle = pull.dot(turned) > pull.dot(n) ? angle : -angle;
      moved.push_back({face, f.surface.transform(Transform::rotation(hinge.point, a, signed_angle))});
    }
    // The faces are replaced in one call, since their indices hold for this body and might not for
    // an edited one.
    return kernel(cadkernel::ops::edit::replace_faces(body, moved));
  };
}

}  // namespace

// Finds, for each parting edge, the neighbouring face on the pull side and the line it turns
// about. A face gets a single hinge, so several edges may share a face only if they lie on one
// line.
std::expected<Hinges, std::string> parting_hinges(const Solid& body, std::span<const std::size_t> edges, Vec3 pull) {
  const auto uses = body.edge_faces();
  Hinges out;
  for (const std::size_t e : edges) {
    const auto& edge = body.edge(e);
    const auto* line = edge.curve.as<cadkernel::geom::curve::Curve::Line>();
    if (line == nullptr) {
      return std::unexpected(std::string(
          "a parting line draft hinges on straight edges; draft round faces with Draft and a neutral plane"));
    }
    const Vec3 m = edge.curve.eval((edge.t0 + edge.t1) / 2.0);
    const Vec3 u = line->d.unit();
    std::optional<std::size_t> tilts;
    // An edge index past the table gives an empty list, which ends in the error about neither
    // face.
    for (const auto& use : e < uses.size() ? uses[e] : std::vector<cadkernel::topo::EdgeUse>{}) {
      const auto sums = cadkernel::integrate::face_integrals_about(body, use.face, {});
      // The moments are taken about the world origin, so dividing by the area gives the centroid
      // in the same coordinates as m. The threshold avoids dividing by a zero area.
      const Vec3 c = sums.area > 1e-300 ? sums.area_moment / sums.area : Vec3{};
      // A face is on the pull side if its centroid lies further along pull than the edge's middle.
      // For an edge at z = 5 and pull along z, a centroid at z = 8 gives 3 and is taken, while one
      // at z = 2 gives -3 and is passed over. The first match wins.
      if (pull.dot(c - m) > 1e-6) {
        tilts = use.face;
        break;
      }
    }
    if (!tilts) {
      return std::unexpected(std::string("neither face of a parting edge lies on the pull side; turn on Other side, "
                                         "or pick the edges between the two sides"));
    }
    // The first edge to reach a face sets its hinge; later ones are only compared with it.
    const auto [at, fresh] = out.try_emplace(*tilts, Hinge{m, u});
    if (fresh) continue;
    const Hinge& h = at->second;
    // Both directions are unit vectors, so the first length is the sine of the angle between them,
    // and opposite directions pass. The second is the distance of m from the hinge line: an offset
    // of (3, 0.2, 0) from a hinge along x gives 0.2 and is refused, while (3, 0, 0) gives 0 and
    // passes.
    if (h.direction.cross(u).length() > 1e-9 || (m - h.point).cross(h.direction).length() > 1e-6) {
      return std::unexpected(std::string("a face meets the parting line along edges that aren't in line, so it can't "
                                         "turn about them; split the face first"));
    }
  }
  return out;
}

// The neutral plane supplies both the pull direction, its normal, and the point the draft is
// measured from. It is resolved at this feature's own index.
ArmResult draft_arm(const Part& part, std::size_t index, const feature::Feature& feature,
                    std::span<const Solid> bodies, const feature::FeatureKind::Draft& kind) {
  if (kind.faces.empty()) return std::unexpected(std::string("no face selected"));
  const auto plane = part.plane(index, bodies, kind.neutral);
  if (!plane) return std::unexpected(plane.error());
  const cadkernel::math::Frame frame = bridge::frame_of(*plane);
  const Vec3 pull = frame.z;
  const Vec3 point = frame.o;
  const double angle = kind.angle;
  return modify_bodies(feature.id, bodies, kind.faces, {}, [&](const Solid& body, std::span<const std::size_t> faces) {
    return kernel(cadkernel::ops::edit::draft(body, faces, pull, point, angle));
  });
}

ArmResult parting_draft_arm(const Part& part, std::size_t index, const feature::Feature& feature,
                            std::span<const Solid> bodies, const feature::FeatureKind::PartingDraft& kind) {
  if (kind.edges.empty()) return std::unexpected(std::string("no parting edge selected"));
  // The angle is in radians and both ends are excluded; NaN fails too. It is turned into degrees
  // only for the message.
  if (!(kind.angle > 0.0 && kind.angle < std::numbers::pi / 2.0)) {
    return std::unexpected("the draft angle must be between 0° and 90°, not " +
                           ombric_expr::format::fmt(ombric_expr::format::Kind::Angle, ombric_expr::format::MESSAGE_STYLE,
                                                    0, kind.angle * 180.0 / std::numbers::pi));
  }
  const auto plane = part.plane(index, bodies, kind.pull);
  if (!plane) return std::unexpected(plane.error());
  const Vec3 normal = bridge::frame_of(*plane).z;
  // Other side reverses pull, which changes both the face chosen at each edge and the way it
  // tilts.
  const Vec3 pull = kind.other ? -normal : normal;
  // Edges are gathered by body so that the hinges are checked over all the picks on a body
  // together.
  std::map<std::size_t, std::vector<std::size_t>> groups;
  for (const auto& ref : kind.edges) {
    const auto found = refs::resolve_edge(bodies, ref);
    if (!found) return std::unexpected(found.error());
    groups[found->body].push_back(found->index);
  }
  // The hinges are worked out here only to be checked. Their errors then reach the user as they
  // are, without the advice about a smaller angle that is put before a failed edit below.
  for (const auto& [at, edges] : groups) {
    if (auto ok = require_solid(bodies[at], "a parting line draft"); !ok) return std::unexpected(ok.error());
    if (auto hinges = parting_hinges(bodies[at], edges, pull); !hinges) return std::unexpected(hinges.error());
  }
  auto done = modify_bodies(feature.id, bodies, kind.edges, {}, hinge_rotation(pull, kind.angle));
  if (!done) {
    return edit_advice("the faces beside the drafted ones can't be trimmed to meet them; try a smaller angle",
                       done.error());
  }
  return done;
}

ArmResult offset_arm(const feature::Feature& feature, std::span<const Solid> bodies,
                     const feature::FeatureKind::Offset& kind) {
  if (kind.faces.empty()) return std::unexpected(std::string("no face selected"));
  const double distance = kind.distance;
  return modify_bodies(feature.id, bodies, kind.faces, {}, [distance](const Solid& body, std::span<const std::size_t> faces) {
    // The kernel asks for a distance face by face; the faces not picked get 0 and stay on their
    // surfaces.
    return kernel(cadkernel::ops::offset::offset_faces(body, [faces, distance](std::size_t f) {
      return std::find(faces.begin(), faces.end(), f) != faces.end() ? distance : 0.0;
    }));
  });
}

ArmResult move_face_arm(const feature::Feature& feature, std::span<const Solid> bodies,
                        const feature::FeatureKind::MoveFace& kind) {
  Transform shift;
  // Only the translation is set, so the face is shifted and not turned.
  shift.t = kind.translation;
  // The single pick is passed as a list of one, which is why front() is the face to move.
  return modify_bodies(feature.id, bodies, {&kind.face, 1}, {}, [&shift](const Solid& body, std::span<const std::size_t> faces) {
    return kernel(cadkernel::ops::edit::move_face(body, faces.front(), shift));
  });
}

// The face that gives the surface may lie on a sheet, while the faces being replaced must be on
// solids.
ArmResult replace_face_arm(const feature::Feature& feature, std::span<const Solid> bodies,
                           const feature::FeatureKind::ReplaceFace& kind) {
  if (kind.faces.empty()) return std::unexpected(std::string("no face selected to replace"));
  const auto with = refs::resolve_face(bodies, kind.with);
  if (!with) return std::unexpected(with.error());
  // A reference into the input bodies; it stays good through the edit because that list is only
  // read.
  const auto& surface = bodies[with->body].face(with->index).surface;
  if (auto ok = edit_picks_on_solids(bodies, kind.faces, "replace face"); !ok) return std::unexpected(ok.error());
  auto done = modify_bodies(feature.id, bodies, kind.faces, {}, [&surface](const Solid& body, std::span<const std::size_t> faces) {
    std::vector<cadkernel::ops::edit::Replacement> moved;
    for (const std::size_t f : faces) moved.push_back({f, surface});
    return kernel(cadkernel::ops::edit::replace_faces(body, moved));
  });
  if (!done) {
    return edit_advice("the faces beside those replaced can't be extended to meet the new surface; pick a surface "
                       "that covers the whole face",
                       done.error());
  }
  // A sheet that gave its surface is used up.
  if (bodies[with->body].kind() == cadkernel::topo::BodyKind::Sheet && done->bodies) {
    // The index comes from the input list, so this relies on the edited list keeping its bodies in
    // the same places.
    done->bodies->erase(done->bodies->begin() + static_cast<std::ptrdiff_t>(with->body));
  }
  return done;
}

ArmResult delete_face_arm(const feature::Feature& feature, std::span<const Solid> bodies,
                          const feature::FeatureKind::DeleteFace& kind) {
  if (kind.faces.empty()) return std::unexpected(std::string("no face selected to delete"));
  if (auto ok = edit_picks_on_solids(bodies, kind.faces, "delete face"); !ok) return std::unexpected(ok.error());
  // Wrapped up so that the same deletion can be tried with either way of closing the gap.
  const auto run = [&](bool fill) {
    return modify_bodies(feature.id, bodies, kind.faces, {}, [fill](const Solid& body, std::span<const std::size_t> faces) {
      return delete_grouped(body, faces, fill);
    });
  };
  const bool fill = kind.close == feature::GapClose::Cap;
  auto done = run(fill);
  if (done) return done;
  // A failed flat fill is not retried by extending; the other choice is only suggested.
  if (fill) {
    return edit_advice("the gap isn't flat, so it can't be filled flat; choose Extend the faces around instead",
                       done.error());
  }
  // A trial whose result is thrown away: it shows whether a flat fill would work, so that the
  // advice names it only when it does. The error shown is still that of the first run.
  if (run(true)) {
    return edit_advice("the faces around can't be extended to close the gap; choose Fill flat to close it with a "
                       "flat face",
                       done.error());
  }
  return edit_advice("the faces around can't be extended to close the gap; delete every face of the fillet, "
                     "chamfer, boss or hole together",
                     done.error());
}

}  // namespace ombric_part::part
