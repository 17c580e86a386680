// The pick slots of the hand-made forms, as far as prompts need them: per kind, in table order, the field
// each slot fills, how many picks it needs and what it asks for.
#include <array>
#include <optional>
#include <span>
#include <string_view>

#include "ombric_core/form.hpp"

namespace ombric_core::form {
namespace {

// One pick slot as prompt() sees it. The order of slots in an array is the order in which the user
// is asked, so reordering them changes the dialogue.
struct SlotAsk {
  SlotField field;
  std::size_t minimum;          // 0: an optional slot, never asked for
  std::string_view prompt;
  std::string_view sketch_prompt;  // asked instead while the form has no sketch; empty for none
};

using F = SlotField;
constexpr std::string_view PLANE = "Choose a plane or a planar face";
constexpr std::string_view REGION = "Choose a region: click it in the view";
constexpr std::string_view SEEDS = "Choose the features to pattern";
constexpr std::string_view BODIES = "Click a face of each body";

constexpr std::array SKETCH_SLOTS{SlotAsk{F::Plane, 1, PLANE, {}}};
// The two texts cover two stages of one slot: without a sketch the user is asked for a sketch, and
// once there is one without chosen regions, for a region.
constexpr std::array PROFILE_SLOTS{SlotAsk{F::Regions, 1, REGION, "Choose a sketch"}};
constexpr std::array BLEND_SLOTS{SlotAsk{F::Edges, 1, "Pick the edges to round or bevel", {}}};
constexpr std::array SHELL_SLOTS{SlotAsk{F::Faces, 0, {}, {}}};
// The axis is optional because the form also holds a world axis, which fit_spacing falls back on
// when none is picked.
constexpr std::array PATTERN_SLOTS{SlotAsk{F::Ids, 1, SEEDS, {}}, SlotAsk{F::Axis, 0, {}, {}}};
constexpr std::array DRAFT_SLOTS{SlotAsk{F::Plane, 1, PLANE, {}}, SlotAsk{F::Faces, 1, "Pick the faces to draft", {}}};
// A first click handled by Form::add_hole_at sets the plane and adds a position, so it can satisfy
// both slots at once.
constexpr std::array HOLE_SLOTS{SlotAsk{F::DrillFace, 1, "Click the flat face to drill into", {}},
                                SlotAsk{F::Positions, 1, "Click where each hole goes", {}}};
constexpr std::array MIRROR_SLOTS{SlotAsk{F::Plane, 1, PLANE, {}},
                                  SlotAsk{F::Ids, 1, "Choose the features to mirror", {}}};
constexpr std::array UP_TO_SLOTS{SlotAsk{F::Regions, 1, REGION, "Choose the profile sketch"},
                                 SlotAsk{F::Face, 1, "Click the face to extrude up to", {}}};
constexpr std::array OFFSET_SLOTS{SlotAsk{F::Faces, 1, "Pick the faces to move", {}}};
// The same order as in take_face, where the first face goes to the body to keep and later ones to
// the tools.
constexpr std::array COMBINE_SLOTS{SlotAsk{F::Face, 1, "Click a face of the body to keep", {}},
                                   SlotAsk{F::Faces, 1, "Click a face of each tool body", {}}};
// With one section chosen the same prompt stays, since 1 is below the minimum of 2.
constexpr std::array LOFT_SLOTS{SlotAsk{F::Sections, 2, "Choose at least two section sketches, in order", {}}};
constexpr std::array SWEEP_SLOTS{SlotAsk{F::Regions, 1, REGION, "Choose the profile sketch"},
                                 SlotAsk{F::Path, 1, "Choose the sketch holding the path", {}},
                                 SlotAsk{F::Axis, 0, {}, {}}};
constexpr std::array AXIS_SLOTS{SlotAsk{F::Axis, 0, {}, {}}};
constexpr std::array RIB_SLOTS{SlotAsk{F::Sketch, 1, "Choose the sketch with the rib's open line", {}}};
constexpr std::array POINT_PATTERN_SLOTS{SlotAsk{F::Ids, 1, SEEDS, {}},
                                         SlotAsk{F::Sketch, 1, "Choose the sketch whose points place the copies", {}}};
constexpr std::array CURVE_PATTERN_SLOTS{SlotAsk{F::Ids, 1, SEEDS, {}},
                                         SlotAsk{F::Path, 1, "Choose the curve (a sketch or a helix) to follow", {}}};
// No separate sketch text, so this one prompt stays until the sketch and at least one region are
// set.
constexpr std::array FILL_PATTERN_SLOTS{SlotAsk{F::Ids, 1, SEEDS, {}},
                                        SlotAsk{F::SketchAndRegions, 1, "Choose the sketch region to fill", {}}};
constexpr std::array THREAD_SLOTS{SlotAsk{
    F::Edges, 1, "Click the round edge where the thread starts: a rod's end or a hole's rim", {}}};
constexpr std::array MOVE_BODY_SLOTS{SlotAsk{F::Faces, 1, BODIES, {}}, SlotAsk{F::Axis, 0, {}, {}}};
constexpr std::array MIRROR_BODY_SLOTS{SlotAsk{F::Plane, 1, PLANE, {}}, SlotAsk{F::Faces, 1, BODIES, {}}};
constexpr std::array PLANAR_SLOTS{
    SlotAsk{F::SketchAndRegions, 1, "Choose regions: click them in the view", "Choose the sketch"}};
constexpr std::array SURFACE_SLOTS{SlotAsk{F::Sketch, 1, "Choose the sketch", {}}};
// The section sketches are held as feature ids here, unlike in LOFT_SLOTS, where a section pairs a
// sketch with a region.
constexpr std::array SURFACE_LOFT_SLOTS{SlotAsk{F::Ids, 2, "Tick two or more section sketches", {}}};
constexpr std::array SURFACE_SWEEP_SLOTS{SlotAsk{F::Sketch, 1, "Choose the sketch", {}},
                                         SlotAsk{F::Path, 1, "Choose the path sketch", {}}};
constexpr std::array THICKEN_SLOTS{SlotAsk{F::Face, 1, "Click the surface body to thicken", {}}};
// Counts faces after toggling: clicking the same face twice removes it again and brings the prompt
// back.
constexpr std::array SEW_SLOTS{SlotAsk{F::Faces, 2, "Click a face of each body to sew", {}}};
constexpr std::array MOVE_FACE_SLOTS{SlotAsk{F::Face, 1, "Click the face to move", {}}, SlotAsk{F::Axis, 0, {}, {}}};
constexpr std::array POINT_SLOTS{SlotAsk{F::At, 1, "Click a vertex, an edge or a face", {}}};
constexpr std::array WRAP_SLOTS{SlotAsk{F::Regions, 1, "Choose the sketch regions to wrap", {}},
                                SlotAsk{F::Face, 1, "Click the round face to wrap onto", {}}};

// The spans point into the constexpr arrays above, which live as long as the program, so callers
// may keep them. A span is needed because the arrays differ in length.
std::span<const SlotAsk> slots_of(FormKind::Value kind) {
  using K = FormKind;
  switch (kind) {
    case K::Sketch: return SKETCH_SLOTS;
    case K::Extrude:
    case K::Revolve: return PROFILE_SLOTS;
    case K::Fillet:
    case K::Chamfer: return BLEND_SLOTS;
    case K::Shell: return SHELL_SLOTS;
    // Shares the sketch's slots, as a plane is the one thing asked for; Split does the same.
    case K::Datum: return SKETCH_SLOTS;
    case K::LinearPattern:
    case K::CircularPattern: return PATTERN_SLOTS;
    case K::Draft: return DRAFT_SLOTS;
    case K::Hole: return HOLE_SLOTS;
    case K::Mirror: return MIRROR_SLOTS;
    case K::ExtrudeUpTo: return UP_TO_SLOTS;
    case K::Split: return SKETCH_SLOTS;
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
    // No slots here, because prompt() hands over to the schema form before it looks at this table.
    case K::Schema: return {};
  }
  // Reached only by a value outside the listed kinds. The switch has no default, so compilers that
  // warn about unhandled enumerators can point out a newly added kind.
  return {};
}

// How many picks the field holds.
std::size_t filled(const Form& form, SlotField field) {
  // Optional fields count as 0 or 1 and lists by their length, so one comparison with the minimum
  // serves both.
  switch (field) {
    case F::Plane:
    // The drilled face is stored as the form's plane, so both slots read the same field.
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
    // Region keys mean something only together with their sketch. Three keys left over without a
    // sketch count as 0, and the prompt goes back to the sketch.
    case F::SketchAndRegions: return form.sketch ? form.regions.size() : 0;
    case F::None: return 0;
  }
  return 0;
}

}  // namespace

std::optional<std::string_view> Form::prompt() const {
  if (schema) return schema->prompt();
  for (const SlotAsk& slot : slots_of(kind.value)) {
    // Finds the first unfilled slot. For a sweep with a sketch and one region but no path, the
    // first slot passes with 1 >= 1 and the second stops with 0 < 1, so the path is asked for. A
    // minimum of 0 passes even when empty.
    if (filled(*this, slot.field) >= slot.minimum) continue;
    if (!slot.sketch_prompt.empty() && !sketch) return slot.sketch_prompt;
    return slot.prompt;
  }
  // No prompt means that the required picks are there; it says nothing about the numbers or other
  // settings of the form.
  return std::nullopt;
}

}  // namespace ombric_core::form
