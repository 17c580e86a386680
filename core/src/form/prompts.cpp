// The pick slots of the hand-made forms: per kind, in table order, what each slot is called, what it takes,
// where it is shown, how many picks it needs and what it asks for; and the prompt they make.
#include <array>
#include <optional>
#include <span>
#include <string_view>

#include "ombric_core/form.hpp"

namespace ombric_core::form {
namespace {

using F = SlotField;
using PT = ombric_part::schema::PickType;

constexpr Accept takes(PT type) { return Accept{Accept::Kind{type}}; }
constexpr Accept PLANE_ITEM{Accept::PlaneItem{}};

constexpr std::array PLANE_ACCEPTS{PLANE_ITEM, takes(PT::Plane)};
constexpr std::array PROFILE_ACCEPTS{takes(PT::Region), takes(PT::Sketch)};
constexpr std::array EDGE_ACCEPTS{takes(PT::Edge)};
constexpr std::array FACE_ACCEPTS{takes(PT::Face)};
constexpr std::array FEATURE_ACCEPTS{takes(PT::Feature)};
constexpr std::array DIRECTION_ACCEPTS{takes(PT::Direction), takes(PT::Edge), takes(PT::Face)};
constexpr std::array AXIS_ACCEPTS{takes(PT::Edge), takes(PT::Face)};
constexpr std::array SKETCH_ACCEPTS{takes(PT::Sketch)};
constexpr std::array PATH_ACCEPTS{takes(PT::Path)};
constexpr std::array REGION_ACCEPTS{takes(PT::Region)};
constexpr std::array ROUND_EDGE_ACCEPTS{takes(PT::CircularEdge)};
constexpr std::array ROUND_FACE_ACCEPTS{takes(PT::CylindricalFace)};
constexpr std::array POINT_ACCEPTS{takes(PT::Vertex), takes(PT::Edge), takes(PT::Face)};
constexpr std::span<const Accept> NOTHING{};

constexpr std::string_view PLANE = "Choose a plane or a planar face";
constexpr std::string_view REGION = "Choose a region: click it in the view";
constexpr std::string_view SEEDS = "Choose the features to pattern";
constexpr std::string_view BODIES = "Click a face of each body";
constexpr std::string_view PROFILE_SKETCH = "Choose the profile sketch";

constexpr SlotSpec row(std::string_view label, std::span<const Accept> accepts, std::string_view prompt,
                       std::uint32_t order, std::size_t minimum, SlotField field,
                       std::string_view sketch_prompt = {}) {
  return SlotSpec{sketch_prompt, label, accepts, prompt, order, minimum, field};
}

constexpr std::array SKETCH_SLOTS{row("Plane or planar face", PLANE_ACCEPTS, PLANE, 1, 1, F::Plane)};
constexpr std::array PROFILE_SLOTS{row("Profile", PROFILE_ACCEPTS, REGION, 1, 1, F::Regions, "Choose a sketch")};
constexpr std::array BLEND_SLOTS{row("Edges", EDGE_ACCEPTS, "Pick the edges to round or bevel", 1, 1, F::Edges)};
constexpr std::array SHELL_SLOTS{row("Faces to remove", FACE_ACCEPTS, {}, 1, 0, F::Faces)};
constexpr std::array DATUM_SLOTS{row("Offset from", PLANE_ACCEPTS, PLANE, 1, 1, F::Plane)};
constexpr std::array LINEAR_SLOTS{row("Features", FEATURE_ACCEPTS, SEEDS, 1, 1, F::Ids),
                                  row("Direction", DIRECTION_ACCEPTS, {}, 2, 0, F::Axis)};
constexpr std::array CIRCULAR_SLOTS{row("Features", FEATURE_ACCEPTS, SEEDS, 1, 1, F::Ids),
                                    row("Axis", AXIS_ACCEPTS, {}, 2, 0, F::Axis)};
constexpr std::array DRAFT_SLOTS{row("Neutral plane", PLANE_ACCEPTS, PLANE, 2, 1, F::Plane),
                                 row("Faces to tilt", FACE_ACCEPTS, "Pick the faces to draft", 1, 1, F::Faces)};
constexpr std::array HOLE_SLOTS{row("Face", PLANE_ACCEPTS, "Click the flat face to drill into", 1, 1, F::DrillFace),
                                row("Positions", NOTHING, "Click where each hole goes", 2, 1, F::Positions)};
constexpr std::array MIRROR_SLOTS{row("Mirror plane", PLANE_ACCEPTS, PLANE, 2, 1, F::Plane),
                                  row("Features", FEATURE_ACCEPTS, "Choose the features to mirror", 1, 1, F::Ids)};
constexpr std::array UP_TO_SLOTS{row("Profile", PROFILE_ACCEPTS, REGION, 1, 1, F::Regions, PROFILE_SKETCH),
                                 row("Up to face", FACE_ACCEPTS, "Click the face to extrude up to", 2, 1, F::Face)};
constexpr std::array SPLIT_SLOTS{row("Split plane", PLANE_ACCEPTS, PLANE, 1, 1, F::Plane)};
constexpr std::array OFFSET_SLOTS{row("Faces to move", FACE_ACCEPTS, "Pick the faces to move", 1, 1, F::Faces)};
constexpr std::array COMBINE_SLOTS{
    row("Body to keep", FACE_ACCEPTS, "Click a face of the body to keep", 1, 1, F::Face),
    row("Tool bodies", FACE_ACCEPTS, "Click a face of each tool body", 2, 1, F::Faces)};
constexpr std::array LOFT_SLOTS{row("Sections, in order", SKETCH_ACCEPTS,
                                    "Choose at least two section sketches, in order", 1, 2, F::Sections)};
constexpr std::array SWEEP_SLOTS{row("Profile", PROFILE_ACCEPTS, REGION, 1, 1, F::Regions, PROFILE_SKETCH),
                                 row("Path", PATH_ACCEPTS, "Choose the sketch holding the path", 2, 1, F::Path),
                                 row("Keep normal to", AXIS_ACCEPTS, {}, 3, 0, F::Axis)};
constexpr std::array AXIS_SLOTS{row("Axis", AXIS_ACCEPTS, {}, 1, 0, F::Axis)};
constexpr std::array RIB_SLOTS{
    row("Open line", SKETCH_ACCEPTS, "Choose the sketch with the rib's open line", 1, 1, F::Sketch)};
constexpr std::array POINT_PATTERN_SLOTS{
    row("Features", FEATURE_ACCEPTS, SEEDS, 1, 1, F::Ids),
    row("Points sketch", SKETCH_ACCEPTS, "Choose the sketch whose points place the copies", 2, 1, F::Sketch)};
constexpr std::array CURVE_PATTERN_SLOTS{
    row("Features", FEATURE_ACCEPTS, SEEDS, 1, 1, F::Ids),
    row("Curve", PATH_ACCEPTS, "Choose the curve (a sketch or a helix) to follow", 2, 1, F::Path)};
constexpr std::array FILL_PATTERN_SLOTS{
    row("Features", FEATURE_ACCEPTS, SEEDS, 1, 1, F::Ids),
    row("Region", REGION_ACCEPTS, "Choose the sketch region to fill", 2, 1, F::SketchAndRegions)};
constexpr std::array THREAD_SLOTS{
    row("Start edge", ROUND_EDGE_ACCEPTS,
        "Click the round edge where the thread starts: a rod's end or a hole's rim", 1, 1, F::Edges)};
constexpr std::array MOVE_BODY_SLOTS{row("Bodies", FACE_ACCEPTS, BODIES, 1, 1, F::Faces),
                                     row("Direction", AXIS_ACCEPTS, {}, 2, 0, F::Axis)};
constexpr std::array MIRROR_BODY_SLOTS{row("Mirror plane", PLANE_ACCEPTS, PLANE, 2, 1, F::Plane),
                                       row("Bodies", FACE_ACCEPTS, BODIES, 1, 1, F::Faces)};
constexpr std::array PLANAR_SLOTS{row("Sketch", PROFILE_ACCEPTS, "Choose regions: click them in the view", 1, 1,
                                      F::SketchAndRegions, "Choose the sketch")};
constexpr std::array SURFACE_SLOTS{row("Sketch", SKETCH_ACCEPTS, "Choose the sketch", 1, 1, F::Sketch)};
constexpr std::array SURFACE_LOFT_SLOTS{
    row("Sections, in order", SKETCH_ACCEPTS, "Tick two or more section sketches", 1, 2, F::Ids)};
constexpr std::array SURFACE_SWEEP_SLOTS{row("Profile", SKETCH_ACCEPTS, "Choose the sketch", 1, 1, F::Sketch),
                                         row("Path", PATH_ACCEPTS, "Choose the path sketch", 2, 1, F::Path)};
constexpr std::array THICKEN_SLOTS{
    row("Surface body", FACE_ACCEPTS, "Click the surface body to thicken", 1, 1, F::Face)};
constexpr std::array SEW_SLOTS{row("Bodies to sew", FACE_ACCEPTS, "Click a face of each body to sew", 1, 2, F::Faces)};
constexpr std::array MOVE_FACE_SLOTS{row("Face", FACE_ACCEPTS, "Click the face to move", 1, 1, F::Face),
                                     row("Direction", AXIS_ACCEPTS, {}, 2, 0, F::Axis)};
constexpr std::array POINT_SLOTS{row("At", POINT_ACCEPTS, "Click a vertex, an edge or a face", 1, 1, F::At)};
constexpr std::array WRAP_SLOTS{
    row("Sketch regions", REGION_ACCEPTS, "Choose the sketch regions to wrap", 1, 1, F::Regions),
    row("Round face", ROUND_FACE_ACCEPTS, "Click the round face to wrap onto", 2, 1, F::Face)};

// How many picks the field holds.
std::size_t filled(const Form& form, SlotField field) {
  switch (field) {
    case F::Plane:
    case F::DrillFace: return form.plane ? 1 : 0;
    case F::Positions: return form.positions.size();
    case F::Faces: return form.faces.size();
    case F::Edges: return form.edges.size();
    case F::Face: return form.face ? 1 : 0;
    case F::Ids: return form.features.size();
    case F::Sections: return form.sections.size();
    case F::Path: return form.path ? 1 : 0;
    case F::Axis: return form.picked_axis ? 1 : 0;
    case F::At: return form.at ? 1 : 0;
    case F::Sketch: return form.sketch ? 1 : 0;
    case F::Regions:
    case F::SketchAndRegions: return form.sketch ? form.regions.size() : 0;
    case F::None: return 0;
  }
  return 0;
}

}  // namespace

std::span<const SlotSpec> slot_table(const FormKind& kind) {
  using K = FormKind;
  switch (kind.value) {
    case K::Sketch: return SKETCH_SLOTS;
    case K::Extrude:
    case K::Revolve: return PROFILE_SLOTS;
    case K::Fillet:
    case K::Chamfer: return BLEND_SLOTS;
    case K::Shell: return SHELL_SLOTS;
    case K::Datum: return DATUM_SLOTS;
    case K::LinearPattern: return LINEAR_SLOTS;
    case K::CircularPattern: return CIRCULAR_SLOTS;
    case K::Draft: return DRAFT_SLOTS;
    case K::Hole: return HOLE_SLOTS;
    case K::Mirror: return MIRROR_SLOTS;
    case K::ExtrudeUpTo: return UP_TO_SLOTS;
    case K::Split: return SPLIT_SLOTS;
    case K::OffsetFace: return OFFSET_SLOTS;
    case K::Combine: return COMBINE_SLOTS;
    case K::Loft: return LOFT_SLOTS;
    case K::Sweep: return SWEEP_SLOTS;
    case K::Helix:
    case K::RefAxis: return AXIS_SLOTS;
    case K::Rib: return RIB_SLOTS;
    case K::PointPattern: return POINT_PATTERN_SLOTS;
    case K::CurvePattern: return CURVE_PATTERN_SLOTS;
    case K::FillPattern: return FILL_PATTERN_SLOTS;
    case K::Thread: return THREAD_SLOTS;
    case K::MoveBody: return MOVE_BODY_SLOTS;
    case K::MirrorBody: return MIRROR_BODY_SLOTS;
    case K::PlanarSurface: return PLANAR_SLOTS;
    case K::SurfaceExtrude:
    case K::SurfaceRevolve: return SURFACE_SLOTS;
    case K::SurfaceLoft: return SURFACE_LOFT_SLOTS;
    case K::SurfaceSweep: return SURFACE_SWEEP_SLOTS;
    case K::Thicken: return THICKEN_SLOTS;
    case K::Sew: return SEW_SLOTS;
    case K::MoveFace: return MOVE_FACE_SLOTS;
    case K::RefPoint: return POINT_SLOTS;
    case K::Wrap: return WRAP_SLOTS;
    case K::Schema: return {};
  }
  return {};
}

std::optional<std::string_view> Form::prompt() const {
  if (schema) return schema->prompt();
  for (const SlotSpec& slot : slot_table(kind)) {
    if (filled(*this, slot.field) >= slot.minimum) continue;
    if (!slot.sketch_prompt.empty() && !sketch) return slot.sketch_prompt;
    return slot.prompt;
  }
  return std::nullopt;
}

}  // namespace ombric_core::form
