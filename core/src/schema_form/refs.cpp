// Schema form references: viewport picks turned into the references slots take and back, references in
// words, the candidates of list-chosen slots, sketch axes and regions, slot rows and direction links.
#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "../form/internal.hpp"
#include "base/numtext.hpp"
#include "ombric_core/form.hpp"
#include "ombric_core/schema_form.hpp"
#include "ombric_part/feature/kind.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/refs.hpp"
#include "ombric_sketch/model.hpp"

namespace ombric_core::schema_form {
namespace {

namespace fk = ombric_part::feature;
namespace pp = ombric_part::part;
using PT = ombric_part::schema::PickType;
using Ref = ombric_part::form::Ref;
using Connector = ombric_part::interface::Connector;
using selection::Pick;

// The frame of a face or edge connector in the part's last bodies.
std::optional<cadkernel::math::Frame> frame_of(const pp::Part& part, const Connector& connector) {
  auto frame = part.resolve_connector(form::detail::final_bodies(part), connector);
  if (!frame) return std::nullopt;
  return *frame;
}

// False says only that no plane was found for the face, so callers that need a frame still check
// for one.
bool planar(const pp::Part& part, const fk::FaceRef& face) {
  return ombric_part::refs::face_plane(form::detail::final_bodies(part), face).has_value();
}

// The key of the last built body holding the face.
std::optional<fk::BodyKey> body_of(const pp::Part& part, const fk::FaceRef& face) {
  // The search gives a position in the body list, and the key at the same position in the last
  // result is the lasting name. The range check covers a key list shorter than the body list.
  const auto found = ombric_part::refs::resolve_face(form::detail::final_bodies(part), face);
  if (!found) return std::nullopt;
  const auto& keys = part.results.back().body_keys;
  if (found->body >= keys.size()) return std::nullopt;
  return keys[found->body];
}

// Gives the reference a slot of this type makes from a face. None means that the type does not
// take this face, and take_pick() then leaves the slot alone.
std::optional<Ref> face_ref_for(const pp::Part& part, PT type, const fk::FaceRef& face, double thickness) {
  switch (type) {
    case PT::Face:
    case PT::CylindricalFace:
      return Ref(Ref::Face{face});
    case PT::Plane:
      return Ref(Ref::Placement{fk::Placement::Face{face}});
    case PT::Axis:
      // A flat face has no axis of its own to run along. The axis made from other faces keeps the
      // connector, so it still names the face.
      if (planar(part, face)) return std::nullopt;
      return Ref(Ref::Axis{fk::AxisRef::Along{Connector::Face{face}}});
    case PT::Body: {
      // Named by the body's first face, so that any face of one body gives the same reference.
      if (const auto key = body_of(part, face))
        if (const auto index = part.body_index(*key))
          if (auto first = part.face_ref(*index, 0)) return Ref(Ref::Body{std::move(*first)});
      // Used when the body, its index or its first face cannot be found. The picked face then
      // names the body, and two faces of one body may give different references. In the usual case
      // they are equal, so in a slot taking many bodies a second pick on the same body removes it.
      return Ref(Ref::Body{face});
    }
    case PT::FaceThickness:
      // The thickness is stored in the reference as it is at the time of the pick; a later change
      // of the field does not reach it.
      return Ref(Ref::FaceThickness{face, thickness});
    case PT::Direction: {
      const auto frame = frame_of(part, Connector::Face{face});
      if (!frame) return std::nullopt;
      // Only the vector is kept, taken from the frame as the face stands now. The face itself is
      // remembered through note_source().
      return Ref(Ref::Direction{frame->z});
    }
    case PT::Line: {
      // Same rule as for an axis, but the result is a fixed origin and direction and no link to
      // the face, so the frame must be found now.
      if (planar(part, face)) return std::nullopt;
      const auto frame = frame_of(part, Connector::Face{face});
      if (!frame) return std::nullopt;
      return Ref(Ref::Line{frame->o, frame->z});
    }
    case PT::Point:
      return Ref(Ref::Point{Connector::Face{face}});
    default:
      return std::nullopt;
  }
}

// The counterpart for edges. Axis and point references keep the connector, while directions and
// lines copy numbers out of its frame and fail when the edge gives none.
std::optional<Ref> edge_ref_for(const pp::Part& part, PT type, const fk::EdgeRef& edge) {
  switch (type) {
    case PT::Edge:
    case PT::StraightEdge:
    case PT::CircularEdge:
      return Ref(Ref::Edge{edge});
    case PT::Axis:
      return Ref(Ref::Axis{fk::AxisRef::Along{Connector::Edge{edge}}});
    case PT::Direction:
    case PT::Line: {
      const auto frame = frame_of(part, Connector::Edge{edge});
      if (!frame) return std::nullopt;
      // Both types use the frame's z as the direction; a line also needs the origin to fix where
      // it runs.
      if (type == PT::Direction) return Ref(Ref::Direction{frame->z});
      return Ref(Ref::Line{frame->o, frame->z});
    }
    case PT::Point:
      return Ref(Ref::Point{Connector::Edge{edge}});
    default:
      return std::nullopt;
  }
}

// The face, edge or vertex pick of a connector; none for a plane.
std::optional<Pick> pick_of(const Connector& connector) {
  if (const auto* face = std::get_if<Connector::Face>(&connector.kind)) return Pick(Pick::Face{face->face});
  if (const auto* edge = std::get_if<Connector::Edge>(&connector.kind)) return Pick(Pick::Edge{edge->edge});
  if (const auto* vertex = std::get_if<Connector::Vertex>(&connector.kind)) return Pick(Pick::Vertex{vertex->vertex});
  return std::nullopt;
}

// The pick a reference names by itself, without the remembered sources.
std::optional<Pick> own_pick(const Ref& ref) {
  // Covers the references that still carry a face, edge or vertex. Directions and lines end in the
  // last branch, so source() has to look in the remembered picks for them.
  return std::visit(
      [](const auto& r) -> std::optional<Pick> {
        using R = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<R, Ref::Face> || std::is_same_v<R, Ref::FaceThickness> ||
                      std::is_same_v<R, Ref::Body>) {
          // For a body this is the face stored as its name, normally the body's first face and not
          // the one that was clicked.
          return Pick(Pick::Face{r.face});
        } else if constexpr (std::is_same_v<R, Ref::Placement>) {
          // A placement that is not on a face has nothing in the viewport to point back to.
          if (const auto* face = std::get_if<fk::Placement::Face>(&r.placement.kind)) return Pick(Pick::Face{face->face});
          return std::nullopt;
        } else if constexpr (std::is_same_v<R, Ref::Edge>) {
          return Pick(Pick::Edge{r.edge});
        } else if constexpr (std::is_same_v<R, Ref::Vertex>) {
          return Pick(Pick::Vertex{r.vertex});
        } else if constexpr (std::is_same_v<R, Ref::Axis>) {
          // Only an axis along a connector leads back to one pick; axes from two planes, two
          // points or a datum do not.
          if (const auto* along = std::get_if<fk::AxisRef::Along>(&r.axis.kind)) return pick_of(along->connector);
          return std::nullopt;
        } else if constexpr (std::is_same_v<R, Ref::Point>) {
          return pick_of(r.point);
        } else {
          return std::nullopt;
        }
      },
      ref.kind);
}

std::string connector_label(const pp::Part& part, const Connector& connector) {
  // The last branch stands for a plane connector. A further alternative without a plane member
  // would fail to compile here rather than get a wrong label.
  return std::visit(
      [&part](const auto& c) {
        using C = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<C, Connector::Face>)
          return part.face_label(c.face);
        else if constexpr (std::is_same_v<C, Connector::Edge>)
          return part.edge_label(c.edge);
        else if constexpr (std::is_same_v<C, Connector::Vertex>)
          return part.vertex_label(c.vertex);
        else
          return part.placement_label(c.plane);
      },
      connector.kind);
}

// "+X", "−Z" for a vector along a world axis; else its three components in parentheses.
std::string direction_label(const cadkernel::math::Vec3& v) {
  const double length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  // A zero vector must skip the axis test: each component would match the length 0 and the label
  // would wrongly read "+X".
  if (length > 0.0) {
    const double parts[3] = {v.x, v.y, v.z};
    for (int i = 0; i < 3; ++i) {
      // A component as long as the whole vector means that the others are practically zero. For
      // (0, 0, −2) the length is 2 and z matches, giving "−Z"; for (1, 1, 0) the length is about
      // 1.414, nothing matches and the components are written out. The tolerance grows with the
      // length, so the scale of the vector does not matter.
      if (std::abs(std::abs(parts[i]) - length) > 1e-9 * length) continue;
      std::string text = parts[i] < 0.0 ? "\u2212" : "+";
      text += "XYZ"[i];
      return text;
    }
  }
  std::string text = "(";
  base::append_display(text, v.x);
  text += ", ";
  base::append_display(text, v.y);
  text += ", ";
  base::append_display(text, v.z);
  text += ')';
  return text;
}

// Axes made from two parts name both: two planes joined by a cross, two points by an arrow. Kinds
// not handled here fall through to the part's own axis label.
std::string axis_ref_label(const pp::Part& part, const fk::AxisRef& axis) {
  if (const auto* planes = std::get_if<fk::AxisRef::Planes>(&axis.kind))
    return part.placement_label(planes->first) + " \u00d7 " + part.placement_label(planes->second);
  if (const auto* points = std::get_if<fk::AxisRef::Points>(&axis.kind))
    return "2 points \u00b7 " + part.vertex_label(points->first) + " \u2192 " + part.vertex_label(points->second);
  if (const auto* datum = std::get_if<fk::AxisRef::Datum>(&axis.kind)) return part.feature_label(datum->feature);
  if (const auto* along = std::get_if<fk::AxisRef::Along>(&axis.kind)) return connector_label(part, along->connector);
  return part.axis_label(axis);
}

// The types answered with false are the ones candidates() can list, and slots() leaves them out of
// its rows. A type added to the enum counts as picked in the viewport until it is named here.
bool viewport_picked(PT type) {
  switch (type) {
    case PT::Sketch:
    case PT::Region:
    case PT::Path:
    case PT::Feature:
    case PT::Section:
    case PT::SketchAxis:
      return false;
    default:
      return true;
  }
}

}  // namespace

// Sends the pick to the face or edge rules by what it holds. A vertex fits just vertex and point
// slots. The thickness matters for faces only, and an empty result means the slot type cannot use
// the pick.
std::optional<Ref> to_ref(const pp::Part& part, PT type, const Pick& pick, double thickness) {
  if (const auto* face = std::get_if<Pick::Face>(&pick.value)) return face_ref_for(part, type, face->face, thickness);
  if (const auto* edge = std::get_if<Pick::Edge>(&pick.value)) return edge_ref_for(part, type, edge->edge);
  const auto& vertex = std::get<Pick::Vertex>(pick.value).vertex;
  if (type == PT::Vertex) return Ref(Ref::Vertex{vertex});
  if (type == PT::Point) return Ref(Ref::Point{Connector::Vertex{vertex}});
  return std::nullopt;
}

// A reference that names its own geometry answers for itself. The remembered picks are needed for
// directions and lines, the two kinds note_source() records.
std::optional<Pick> SchemaForm::source(const Ref& ref) const {
  if (auto own = own_pick(ref)) return own;
  for (const auto& [known, pick] : sources)
    if (known == ref) return pick;
  return std::nullopt;
}

// The remembered picks are tried before label(), so a direction taken from a face reads as that
// face and not as "+Z". Without a remembered pick the reference describes itself.
std::string SchemaForm::words(const pp::Part& part, const Ref& ref) const {
  for (const auto& [known, pick] : sources) {
    if (!(known == ref)) continue;
    if (const auto* face = std::get_if<Pick::Face>(&pick.value)) return part.face_label(face->face);
    if (const auto* edge = std::get_if<Pick::Edge>(&pick.value)) return part.edge_label(edge->edge);
    return part.vertex_label(std::get<Pick::Vertex>(pick.value).vertex);
  }
  return label(part, ref);
}

std::string label(const pp::Part& part, const Ref& ref) {
  return std::visit(
      [&part](const auto& r) -> std::string {
        using R = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<R, Ref::Feature>) {
          return part.feature_label(r.id);
        } else if constexpr (std::is_same_v<R, Ref::Face>) {
          return part.face_label(r.face);
        } else if constexpr (std::is_same_v<R, Ref::FaceThickness>) {
          return part.face_label(r.face) + " \u00b7 " + base::display(r.thickness) + " " +
                 std::string(fk::name(part.state.meta.units));
        } else if constexpr (std::is_same_v<R, Ref::Edge>) {
          return part.edge_label(r.edge);
        } else if constexpr (std::is_same_v<R, Ref::Vertex>) {
          return part.vertex_label(r.vertex);
        } else if constexpr (std::is_same_v<R, Ref::Placement>) {
          return part.placement_label(r.placement);
        } else if constexpr (std::is_same_v<R, Ref::Axis>) {
          return axis_ref_label(part, r.axis);
        } else if constexpr (std::is_same_v<R, Ref::Point>) {
          return connector_label(part, r.point);
        } else if constexpr (std::is_same_v<R, Ref::Direction> || std::is_same_v<R, Ref::Line>) {
          // A line is named by its direction alone, so two parallel lines through different points
          // read the same.
          return direction_label(r.direction);
        } else if constexpr (std::is_same_v<R, Ref::Body>) {
          // When the body can no longer be found, the label falls back to the face that names it.
          if (const auto key = body_of(part, r.face)) return part.body_label(*key);
          return part.face_label(r.face);
        } else {
          // Reached by references without a label of their own here, such as regions, sections and
          // sketch axes; candidates() gives those their texts.
          return "picked";
        }
      },
      ref.kind);
}

// Lists the axes a sketch offers, in sketch coordinates: first the two axes through its origin,
// then one for each line entity whose ends are both known. The list is empty when the feature is
// not found as a sketch.
std::vector<std::pair<fk::Axis, std::string>> sketch_axes(const pp::Part& part, std::uint64_t sketch) {
  std::vector<std::pair<fk::Axis, std::string>> axes;
  const auto* model = form::detail::sketch_named(part.state.features, sketch);
  if (model == nullptr) return axes;
  axes.emplace_back(fk::Axis{{0.0, 0.0}, {1.0, 0.0}}, "Sketch X axis");
  axes.emplace_back(fk::Axis{{0.0, 0.0}, {0.0, 1.0}}, "Sketch Y axis");
  const auto& entities = model->entities;
  for (std::size_t i = 0; i < entities.ids.size(); ++i) {
    const auto* line = entities.values[i].as<ombric_sketch::model::Entity::Line>();
    // Entities other than lines offer no axis.
    if (line == nullptr) continue;
    const auto* start = model->points.get(line->start);
    const auto* end = model->points.get(line->end);
    // Both ends are looked up by id, and a line with a missing end is left out instead of failing
    // the whole list.
    if (start == nullptr || end == nullptr) continue;
    // The direction is the step from start to end, not scaled to length 1. A line from (1, 2) to
    // (4, 6) gives origin (1, 2) and direction (3, 4).
    axes.emplace_back(fk::Axis{*start, *end - *start}, "Line " + std::to_string(entities.ids[i]));
  }
  return axes;
}

// Regions and sketch axes come from the sketch the form holds and ignore the limit. The other
// types come from the feature list, up to but not including the feature given as the limit, so an
// edited feature is not offered itself or anything after it.
std::vector<Candidate> SchemaForm::candidates(const pp::Part& part, std::optional<std::uint64_t> before,
                                              PT type) const {
  std::vector<Candidate> found;
  // The sketch the form holds, for its regions and axes.
  const auto held_sketch = [this]() -> std::optional<std::uint64_t> {
    // Depends on the slot being called "sketch". A kind without such picks gets an empty list of
    // regions and axes.
    const auto held = kind.picks("sketch");
    if (held.empty()) return std::nullopt;
    return held.front().id();
  };
  if (type == PT::Region) {
    if (const auto sketch = held_sketch())
      for (auto& [key, text] : form::Form::sketch_regions(part, *sketch)) found.emplace_back(Ref::Region{key}, std::move(text));
    return found;
  }
  if (type == PT::SketchAxis) {
    if (const auto sketch = held_sketch())
      for (auto& [axis, text] : sketch_axes(part, *sketch)) found.emplace_back(Ref::SketchAxis{axis}, std::move(text));
    return found;
  }
  for (const auto& feature : part.state.features) {
    // Features stand in list order, so stopping here leaves out the limit and all that follows.
    if (before && feature.id == *before) break;
    const bool is_sketch = feature.kind.as<fk::FeatureKind::Sketch>() != nullptr;
    switch (type) {
      case PT::Sketch:
        if (is_sketch) found.emplace_back(Ref::Feature{feature.id}, part.feature_label(feature.id));
        break;
      case PT::Path:
        // A path can be a sketch, a helix or a 3D sketch; other features are not offered.
        if (is_sketch || feature.kind.as<fk::FeatureKind::Helix>() != nullptr ||
            feature.kind.as<fk::FeatureKind::Sketch3D>() != nullptr)
          found.emplace_back(Ref::Feature{feature.id}, part.feature_label(feature.id));
        break;
      case PT::Feature:
        if (!is_sketch) found.emplace_back(Ref::Feature{feature.id}, part.feature_label(feature.id));
        break;
      case PT::Section:
        // A section names its sketch and region together, so all sketches before the limit are
        // searched and not just the one the form holds.
        if (!is_sketch) break;
        for (auto& [key, text] : form::Form::sketch_regions(part, feature.id))
          found.emplace_back(Ref::Section{feature.id, key}, part.feature_label(feature.id) + " \u00b7 " + text);
        break;
      default:
        // The remaining types are not chosen from a list, so the first feature already ends the
        // search with nothing found.
        return found;
    }
  }
  return found;
}

// Makes one row for each shown slot that is filled from the viewport.
std::vector<command::Slot> SchemaForm::slots(const pp::Part& part) const {
  std::vector<command::Slot> rows;
  for (const auto& slot : info->picks) {
    if (!shown(slot.shown_when) || !viewport_picked(slot.accepts)) continue;
    command::Slot row;
    row.label = slot.name;
    // Counts the rows made so far, not the position in the schema. If a sketch slot comes first
    // and a face slot second, the face row gets order 1, because the sketch makes no row.
    row.order = static_cast<std::uint32_t>(rows.size() + 1);
    // A guessed slot shows as unfilled, although the kind still holds its default.
    if (std::ranges::find(guessed, slot.name) == guessed.end()) {
      for (const auto& ref : kind.picks(slot.name)) {
        row.fills.push_back(words(part, ref));
        // Each reference adds a text, but a pick only when one is known, so the two lists can
        // differ in length and must not be matched by index.
        if (auto pick = source(ref)) row.picks.push_back(std::move(*pick));
      }
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

// Tells for each shown direction or line slot which face or edge its value came from. A slot
// without a usable origin still gets an entry, with no connector.
std::vector<Link> SchemaForm::links() const {
  std::vector<Link> found;
  for (const auto& slot : info->picks) {
    if (!shown(slot.shown_when) || (slot.accepts != PT::Direction && slot.accepts != PT::Line)) continue;
    std::optional<Connector> connector;
    const auto refs = kind.picks(slot.name);
    // A link needs one definite reference, so a guess, an empty slot or several references leave
    // the connector empty.
    if (std::ranges::find(guessed, slot.name) == guessed.end() && refs.size() == 1) {
      if (const auto pick = source(refs.front())) {
        if (const auto* face = std::get_if<Pick::Face>(&pick->value))
          connector = Connector::Face{face->face};
        else if (const auto* edge = std::get_if<Pick::Edge>(&pick->value))
          connector = Connector::Edge{edge->edge};
      }
    }
    found.emplace_back(slot.name, std::move(connector));
  }
  return found;
}

}  // namespace ombric_core::schema_form

namespace ombric_core::form {

// Gives the regions of the sketch's result with a readable text for each, or nothing when the
// sketch has no result.
std::vector<std::pair<ombric_part::region::RegionKey, std::string>> Form::sketch_regions(const ombric_part::part::Part& part,
                                                                                 std::uint64_t sketch) {
  std::vector<std::pair<ombric_part::region::RegionKey, std::string>> listed;
  const auto* result = detail::result_of(part, sketch);
  if (result == nullptr) return listed;
  for (const auto& region : result->regions) {
    // Numbers follow the order in the result and start at 1. They are for reading only; the key
    // beside the text is what a reference keeps.
    std::string text = "Region " + std::to_string(listed.size() + 1);
    const std::size_t holes = region.holes.size();
    if (holes == 1)
      text += " with 1 hole";
    else if (holes > 1)
      text += " with " + std::to_string(holes) + " holes";
    listed.emplace_back(region.key, std::move(text));
  }
  return listed;
}

}  // namespace ombric_core::form
