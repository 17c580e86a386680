// Mate ends worded for people, the ends of an assembly that no longer resolve, and the face colours a
// placed part shows.
#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>
#include <unordered_map>
#include <utility>

#include <fmt/format.h>

#include "base/casemap.hpp"
#include "base/numtext.hpp"
#include "cadkernel/topo/naming.hpp"
#include "final_bodies.hpp"
#include "ombric_assembly/files.hpp"
#include "ombric_assembly/resolve.hpp"
#include "ombric_part/refs.hpp"

namespace ombric_assembly::resolve {

namespace {

using cadkernel::math::Vec3;
using ombric_part::interface::Connector;

struct FacingRow {
  Vec3 direction;
  std::string_view facing;
  std::string_view text;
};

constexpr std::array<FacingRow, 6> FACINGS{{
    {{0, 0, 1}, "Top", "+Z"},
    {{0, 0, -1}, "Bottom", "\u2212Z"},
    {{0, -1, 0}, "Front", "\u2212Y"},
    {{0, 1, 0}, "Back", "+Y"},
    {{-1, 0, 0}, "Left", "\u2212X"},
    {{1, 0, 0}, "Right", "+X"},
}};

// The direction must have unit length: the test has no upper limit, so (0, 0, 5) would pass as Top
// as well. For a unit vector it allows a tilt of about 0.08 degrees.
const FacingRow* facing_row(Vec3 v) {
  for (const auto& row : FACINGS)
    if (1.0 - v.dot(row.direction) < 1e-6) return &row;
  return nullptr;
}

// Two decimals, half away from zero, without a negative zero, in shortest form.
std::string two_decimals(double v) {
  double r = std::round(100.0 * v) / 100.0;
  // A value of -0.001 rounds to -0.0, which compares equal to 0.0, and the assignment drops its
  // sign.
  if (r == 0.0) r = 0.0;
  return base::display(r);
}

std::string quoted(std::string_view name) { return fmt::format("Mate connector \"{}\"", name); }

// The feature a reference names: that of its first face.
std::uint64_t named_feature(const Connector& def) {
  if (const auto* f = std::get_if<Connector::Face>(&def.kind)) return f->face.feature;
  if (const auto* e = std::get_if<Connector::Edge>(&def.kind)) return e->edge.faces[0].feature;
  if (const auto* v = std::get_if<Connector::Vertex>(&def.kind)) return v->vertex.faces[0].feature;
  if (const auto* face = std::get_if<ombric_part::feature::Placement::Face>(&std::get<Connector::Plane>(def.kind).plane.kind))
    return face->face.feature;
  // A plane that is not placed on a face names no feature. unresolved_words tests for that case
  // itself and does not ask for one.
  return 0;
}

std::string missing_feature(const Part& part, std::uint64_t feature) {
  // When the feature is still in the part, the feature itself was not deleted, so the message
  // blames the face alone.
  if (part.state.find(feature)) return "missing: its face is gone from " + part.feature_label(feature);
  const auto label = part.feature_label(feature);
  constexpr std::string_view DELETED = "deleted ";
  // The label "deleted Boss" becomes "missing: Boss was deleted"; a label without that prefix
  // falls through to the general wording below.
  if (label.size() >= 8 && label.starts_with(DELETED)) return "missing: " + label.substr(DELETED.size()) + " was deleted";
  return "missing: the feature it was on was deleted";
}

// Why a found end does not resolve, and what to call it.
std::pair<std::string, std::string> unresolved_words(const model::ConnRef& end, const ConnectorDef& def) {
  // Reached when the connector's definition was found but its shape was not. A face or edge that
  // still exists is therefore reported as unfit for mating, not as missing.
  const auto bodies = final_bodies(*def.part, def.leaf->key);
  const auto& c = def.connector;
  const auto* named = std::get_if<model::Target::Named>(&end.target.kind);
  std::string what;
  std::string reason;
  if (const auto* face = std::get_if<Connector::Face>(&c.kind)) {
    const bool there = ombric_part::refs::resolve_face(bodies, face->face).has_value();
    what = there ? capitalised(def.part->face_label(face->face)) : "Face";
    reason = there ? "can't be mated" : missing_feature(*def.part, named_feature(c));
  } else if (const auto* edge = std::get_if<Connector::Edge>(&c.kind)) {
    const bool there = ombric_part::refs::resolve_edge(bodies, edge->edge).has_value();
    what = "Edge";
    reason = there ? "can't be mated" : missing_feature(*def.part, named_feature(c));
  } else {
    what = "Reference";
    const auto* plane = std::get_if<Connector::Plane>(&c.kind);
    const bool from_face = plane != nullptr && std::holds_alternative<ombric_part::feature::Placement::Face>(plane->plane.kind);
    // A vertex, or a plane placed on a face, can point at the feature it was on; a plane placed in
    // another way gets the general wording.
    reason = plane == nullptr || from_face ? missing_feature(*def.part, named_feature(c))
                                           : "missing: its geometry was deleted or changed";
  }
  // A named connector goes by its name, whatever it was set on, while the reason worked out above
  // stays.
  if (named != nullptr) what = quoted(named->name);
  return {what, reason};
}

// Shape::Round holds a radius for cylinders, cones and circles alike, so the surface has to be
// looked up again to tell a cone from the rest.
bool on_cone(const ConnectorDef& def, const ombric_part::feature::FaceRef& ref) {
  const auto bodies = final_bodies(*def.part, def.leaf->key);
  const auto at = ombric_part::refs::resolve_face(bodies, ref);
  return at && bodies[at->body].faces[at->index].surface.as<cadkernel::geom::surface::Surface::Cone>() != nullptr;
}

std::string found_words(const model::ConnRef& end, const ConnectorDef& def, const EndShape& shape) {
  // connector_shape has already applied the placement, so this is the direction in the assembly:
  // the top face of a part turned upside down is worded as its bottom face.
  const Vec3 z = shape.first.z;
  // Kept as a lambda because std::get throws unless the shape is Round; the branches that call it
  // have checked that. A radius of 1.234 gives 2.468, shown as 2.47.
  const auto diameter = [&] { return two_decimals(2.0 * std::get<Shape::Round>(shape.second.kind).radius); };
  const auto& c = def.connector;
  const auto& kind = shape.second.kind;
  if (const auto* face = std::get_if<Connector::Face>(&c.kind)) {
    const auto feature = def.part->feature_label(face->face.feature);
    if (std::holds_alternative<Shape::Flat>(kind))
      return fmt::format("{}: {} face (planar, {})", feature, base::lower(facing(z)), direction_text(z));
    if (std::holds_alternative<Shape::Round>(kind))
      return on_cone(def, face->face) ? fmt::format("{}: conical face (\u00d8{} mid-height)", feature, diameter())
                                      : fmt::format("{}: round face \u00d8{}", feature, diameter());
    if (std::holds_alternative<Shape::Straight>(kind)) return "Straight edge";
    if (std::holds_alternative<Shape::Point>(kind)) return capitalised(def.part->face_label(face->face)) + " (its centre)";
    return capitalised(def.part->face_label(face->face));
  }
  if (std::holds_alternative<Connector::Plane>(c.kind)) {
    if (const auto* named = std::get_if<model::Target::Named>(&end.target.kind))
      return fmt::format("{} ({})", quoted(named->name), direction_text(z));
    return fmt::format("Plane ({})", direction_text(z));
  }
  if (std::holds_alternative<Shape::Flat>(kind)) return fmt::format("{} face (planar, {})", facing(z), direction_text(z));
  if (std::holds_alternative<Shape::Straight>(kind)) return "Straight edge";
  if (std::holds_alternative<Shape::Round>(kind) && std::holds_alternative<Connector::Edge>(c.kind))
    return "Circular edge \u00d8" + diameter();
  return "Vertex";
}

// A face's own colour in its part: its stored face colour, its body's, its feature's.
std::optional<Color> own_color(const Part& part, const std::optional<ombric_part::feature::FaceRef>& ref,
                               const std::optional<BodyKey>& body) {
  if (ref) {
    const auto at = part.state.face_colours.find({ref->feature, ref->tag});
    if (at != part.state.face_colours.end()) return at->second;
  }
  // A body without a colour of its own falls through to the feature instead of ending the search.
  if (body)
    if (auto c = part.body_color(*body)) return c;
  if (ref)
    if (const auto at = part.state.find(ref->feature)) return part.state.features[*at].colour;
  return std::nullopt;
}

// The part must have at least one result, because back() on an empty list is undefined;
// face_appearances checks this before it calls. A key list shorter than the body list gives no
// key.
std::optional<BodyKey> key_of_body(const Part& part, std::size_t body) {
  const auto& keys = part.results.back().body_keys;
  if (body < keys.size()) return keys[body];
  return std::nullopt;
}

}  // namespace

// The direction is expected to have unit length. One that is off the axes is written by its
// components, where 0.7071 appears as 0.71.
std::string direction_text(Vec3 direction) {
  if (const auto* row = facing_row(direction)) return std::string(row->text);
  return fmt::format("({}, {}, {})", two_decimals(direction.x), two_decimals(direction.y), two_decimals(direction.z));
}

std::string facing(Vec3 direction) {
  const auto* row = facing_row(direction);
  return std::string(row != nullptr ? row->facing : "Slanted");
}

std::string capitalised(std::string_view text) { return base::upper_first(text); }

// Without a definition there is nothing to describe but the occurrence. When the definition is
// found and its shape is not, the definition still tells what the end was and why it no longer
// resolves.
std::string Library::reference_label(const Resolved& resolved, const model::ConnRef& end) const {
  const auto occurrence = resolved.occurrence_label(end.path);
  const auto def = connector_def(resolved, end);
  if (!def) return "Missing reference on " + occurrence;
  const auto shape = connector_shape(resolved, end);
  if (shape) return found_words(end, *def, *shape) + " of " + occurrence;
  const auto [what, reason] = unresolved_words(end, *def);
  return fmt::format("{} of {} ({})", what, occurrence, reason);
}

std::vector<Broken> Library::broken(const Assembly& assembly, const Resolved& resolved) const {
  std::vector<Broken> out;
  const auto& instances = assembly.state.instances;
  // The first element of the path is the top-level instance. An end with an empty path, or whose
  // instance is gone or suppressed, counts as inactive.
  const auto active = [&](const model::ConnRef& ref) {
    if (ref.path.empty()) return false;
    const auto at = std::ranges::find(instances, ref.path.front(), &model::Instance::id);
    return at != instances.end() && !at->suppressed;
  };
  for (const auto& mate : assembly.state.mates) {
    // One inactive end drops the whole mate, so suppressing an instance does not make its mates
    // show up as broken.
    if (mate.suppressed || !active(mate.a) || !active(mate.b) || !std::ranges::all_of(mate.extra_ends, active)) continue;
    std::vector<model::End> ends{model::End::A, model::End::B};
    // C and D are listed when the mate has those extra ends, because mate.end(which) is
    // dereferenced below without a check.
    if (!mate.extra_ends.empty()) ends.push_back(model::End::C);
    if (mate.extra_ends.size() >= 2) ends.push_back(model::End::D);
    for (const auto which : ends) {
      const auto shape = end_shape(resolved, mate, which);
      if (shape) continue;
      out.push_back({shape.error(), reference_label(resolved, *mate.end(which)), mate.id, which});
    }
  }
  return out;
}

// The table is indexed by body, then by face, of the part's last result; a part without built
// bodies gives an empty table. The occurrence's colour comes first, then the source's colours
// where the leaf follows its source, then the part's own.
FaceColors face_appearances(const Library& library, const Leaf& leaf) {
  const Part* part = library.part(leaf.key);
  if (part == nullptr || part->results.empty() || !part->results.back().bodies) return {};
  const auto& bodies = *part->results.back().bodies;
  FaceColors rows(bodies.size());
  // A colour on the occurrence paints all faces. With keep_accents, faces that have a stored
  // colour of their own keep it, while body and feature colours stay overridden.
  if (leaf.color) {
    for (std::size_t b = 0; b < bodies.size(); ++b) {
      rows[b].assign(bodies[b].faces.size(), leaf.color);
      if (!leaf.keep_accents) continue;
      for (std::size_t f = 0; f < bodies[b].faces.size(); ++f) {
        const auto ref = part->face_ref(b, f);
        if (!ref) continue;
        const auto own = part->state.face_colours.find({ref->feature, ref->tag});
        if (own != part->state.face_colours.end()) rows[b][f] = own->second;
      }
    }
    return rows;
  }
  // The source a derived part follows, with its faces by the tag they carry in the derived part.
  const Part* source = nullptr;
  // Maps the tag a face carries in the derived part to its body index and reference in the source,
  // both of which own_color needs.
  std::unordered_map<std::uint64_t, std::pair<std::size_t, ombric_part::feature::FaceRef>> from_source;
  if (leaf.follow_source) {
    const auto sources = part->derived_sources();
    if (!sources.empty()) {
      // The source path is resolved from the folder of the leaf's own file, and the first source
      // is the one followed. The recorded configuration, when there is one, becomes part of the
      // key.
      PartKey key{library.full(files::parent(leaf.key.file), sources.front().path), std::nullopt, std::nullopt};
      if (const auto at = part->state.app_records.find("derived_config"); at != part->state.app_records.end())
        key.configuration = *at->second;
      source = library.part(key);
    }
    // If the source has no built bodies, the map stays empty and the faces take the derived part's
    // own colours.
    if (source != nullptr && !source->results.empty() && source->results.back().bodies) {
      const auto& source_bodies = *source->results.back().bodies;
      for (std::size_t b = 0; b < source_bodies.size(); ++b)
        for (std::size_t f = 0; f < source_bodies[b].faces.size(); ++f)
          if (const auto ref = source->face_ref(b, f))
            from_source.emplace(cadkernel::topo::naming::salted_tag(ref->tag, ref->feature), std::pair{b, *ref});
    }
  }
  for (std::size_t b = 0; b < bodies.size(); ++b) {
    rows[b].reserve(bodies[b].faces.size());
    const auto body_key = key_of_body(*part, b);
    for (std::size_t f = 0; f < bodies[b].faces.size(); ++f) {
      const auto ref = part->face_ref(b, f);
      if (ref && !from_source.empty()) {
        if (const auto at = from_source.find(ref->tag); at != from_source.end()) {
          // A matched face takes the source's answer as it is: when the source has no colour for
          // it, the entry stays empty and the derived part's colours are not consulted.
          rows[b].push_back(own_color(*source, at->second.second, key_of_body(*source, at->second.first)));
          continue;
        }
      }
      // Faces without a match in the source, such as ones the derived part added, use the part's
      // own colours.
      rows[b].push_back(own_color(*part, ref, body_key));
    }
  }
  return rows;
}

}  // namespace ombric_assembly::resolve
