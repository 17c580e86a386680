// The rows of the feature schema, in table order, and the ten families.
#include <array>

#include "cadkernel/math.hpp"
#include "ombric_part/schema.hpp"

namespace ombric_part::schema {
namespace {

using feature::Unit;

// ONE marks a slot that takes a single pick and MANY one that takes a list. Neither gives an exact
// number, so a need for two or three picks can't be expressed in this column.
constexpr PickCount ONE = PickCount::One;
constexpr PickCount MANY = PickCount::Many;

// Angles are given in degrees and stored in radians.
constexpr double deg(double degrees) { return degrees * (cadkernel::math::PI / 180.0); }

// A pick row reads: key, prompt, kind of geometry, ONE or MANY, whether the pick is required, and
// the condition under which the slot applies. Empty braces in the last place mean that it applies
// whatever the other fields hold.
constexpr PickSlot SKETCH_PICKS[] = {
    {"placement", "Pick a plane or a flat face", PickType::Plane, ONE, true, {}},
};
// A condition names another field of the same feature and the value it must have. With the
// defaults, forward = blind and backward = blind, just sketch and regions apply; forward = vertex
// adds the vertex slot. The required flag can therefore count only while the condition holds, or a
// plain blind extrude could never be complete.
constexpr PickSlot EXTRUDE_PICKS[] = {
    {"sketch", "Pick the sketch", PickType::Sketch, ONE, true, {}},
    {"regions", "Pick the regions", PickType::Region, MANY, true, {}},
    {"face", "Pick the face to stop at", PickType::Face, ONE, true, ShownWhen{"forward", "face"}},
    {"vertex", "Pick the vertex to extrude up to", PickType::Vertex, ONE, true, ShownWhen{"forward", "vertex"}},
    {"offset_face", "Pick the flat face to offset from", PickType::Face, ONE, true, ShownWhen{"forward", "offset"}},
    {"vertex2", "Pick the vertex to extrude back to", PickType::Vertex, ONE, true, ShownWhen{"backward", "vertex"}},
    {"offset_face2", "Pick the flat face to offset back from", PickType::Face, ONE, true,
     ShownWhen{"backward", "offset"}},
    {"body", "Pick the body to extrude up to", PickType::Body, ONE, true, ShownWhen{"forward", "body"}},
};
// A number row reads: key, label, unit, default, lower bound, whether the lower bound itself is
// allowed, upper bound, condition. Empty braces mean no bound on that side: distance has none, so
// a negative value passes this table, while thickness has to exceed 0. In a condition,
// blind|mid_plane means either value, and a toggle is matched as the text true. Bounds are in the
// stored unit, so draft_angle starts at about 0.087 and ends at about 0.768 radians.
constexpr NumberField EXTRUDE_NUMBERS[] = {
    {"distance", "Distance", Unit::Length, 10.0, {}, false, {}, ShownWhen{"forward", "blind|mid_plane"}},
    {"offset", "Offset", Unit::Length, 1.0, {}, false, {}, ShownWhen{"forward", "offset"}},
    {"distance2", "Distance 2", Unit::Length, 10.0, 0.0, false, {}, ShownWhen{"direction2", "true"}},
    {"offset2", "Offset 2", Unit::Length, 1.0, {}, false, {}, ShownWhen{"backward", "offset"}},
    {"draft_angle", "Draft angle", Unit::Radians, deg(5.0), deg(0.0), false, deg(44.0), ShownWhen{"draft", "true"}},
    {"thickness", "Wall thickness", Unit::Length, 1.0, 0.0, false, {}, ShownWhen{"shape", "thin"}},
    {"twist", "Twist", Unit::Radians, deg(90.0), {}, false, {}, ShownWhen{"twisted", "true"}},
};
// REVOLVE_CHOICES uses this list too. Conditions in both tools match the key thin, so renaming it
// here alone would leave the wall thickness and the wall side hidden for good.
constexpr ChoiceOption EXTRUDE_SHAPE_OPTIONS[] = {{"solid", "Solid"}, {"thin", "Thin"}};
// Six of these keys occur in conditions: blind and mid_plane bring up distance, while face,
// vertex, offset and body each bring up a pick, and offset a number as well. through and next need
// no further input.
constexpr ChoiceOption EXTRUDE_FORWARD_OPTIONS[] = {
    {"blind", "Blind"},     {"through", "Through All"}, {"mid_plane", "Mid Plane"},        {"next", "Up to Next"},
    {"face", "Up to Face"}, {"vertex", "Up to Vertex"}, {"offset", "Offset from Surface"}, {"body", "Up to Body"}};
// Shorter than the forward list: mid_plane, next, face and body aren't offered for the second
// direction. vertex and offset are the values that the conditions on vertex2, offset_face2 and
// offset2 look for.
constexpr ChoiceOption EXTRUDE_BACKWARD_OPTIONS[] = {
    {"blind", "Blind"}, {"through", "Through All"}, {"vertex", "Up to Vertex"}, {"offset", "Offset from Surface"}};
// Shared with REVOLVE_CHOICES. SWEEP_MODE_OPTIONS has the same four keys but labels cut as Cut
// instead of Remove, so code should compare keys and not labels.
constexpr ChoiceOption EXTRUDE_MODE_OPTIONS[] = {
    {"new", "New part"}, {"add", "Add"}, {"cut", "Remove"}, {"intersect", "Intersect"}};
constexpr ChoiceOption EXTRUDE_THIN_SIDE_OPTIONS[] = {
    {"inside", "Inside"}, {"outside", "Outside"}, {"both", "Both sides"}};
// A choice row reads: key, label, options, default, condition. The default has to be a key from
// the option list and not its label: add, not Add. The backward row applies only while the
// direction2 toggle is on.
constexpr ChoiceField EXTRUDE_CHOICES[] = {
    {"shape", "Shape", EXTRUDE_SHAPE_OPTIONS, "solid", {}},
    {"forward", "End condition", EXTRUDE_FORWARD_OPTIONS, "blind", {}},
    {"backward", "Direction 2", EXTRUDE_BACKWARD_OPTIONS, "blind", ShownWhen{"direction2", "true"}},
    {"mode", "Result", EXTRUDE_MODE_OPTIONS, "add", {}},
    {"thin_side", "Wall", EXTRUDE_THIN_SIDE_OPTIONS, "inside", ShownWhen{"shape", "thin"}},
};
// A toggle row reads: key, label, starting value, condition. All five start off, so an untouched
// extrude is a solid, blind one of 10.0 in one direction. Turning on draft brings up both
// draft_angle and draft_outward; twisted brings up twist, which starts at a quarter turn.
constexpr Toggle EXTRUDE_TOGGLES[] = {
    {"reverse", "Reverse", false, {}}, {"direction2", "Also extrude backwards", false, {}},
    {"draft", "Draft", false, {}},     {"draft_outward", "Draft outward", false, ShownWhen{"draft", "true"}},
    {"twisted", "Twist", false, {}},
};
// region takes a single pick, unlike the list of regions in EXTRUDE_PICKS. The axis has to be a
// line of the sketch itself, hence SketchAxis and not the wider Axis.
constexpr PickSlot REVOLVE_PICKS[] = {
    {"sketch", "Pick the sketch", PickType::Sketch, ONE, true, {}},
    {"region", "Pick the region", PickType::Region, ONE, true, {}},
    {"axis", "Pick the axis line in the sketch", PickType::SketchAxis, ONE, true, {}},
};
// The default of angle equals its upper bound, so the upper bound has to count as allowed. Both
// come from deg(360.0), about 6.283, and are therefore the same double, with no rounding gap
// between them that could make the default fail.
constexpr NumberField REVOLVE_NUMBERS[] = {
    {"angle", "Angle", Unit::Radians, deg(360.0), deg(0.0), false, deg(360.0), {}},
    {"angle2", "Angle 2", Unit::Radians, deg(90.0), deg(0.0), false, deg(360.0), ShownWhen{"direction2", "true"}},
    {"thickness", "Wall thickness", Unit::Length, 1.0, 0.0, false, {}, ShownWhen{"shape", "thin"}},
};
// There is no end condition as in the extrude: angle sets how far the revolve goes, and angle2
// joins it when direction2 is on.
constexpr ChoiceField REVOLVE_CHOICES[] = {
    {"shape", "Shape", EXTRUDE_SHAPE_OPTIONS, "solid", {}},
    {"mode", "Result", EXTRUDE_MODE_OPTIONS, "add", {}},
    {"thin_side", "Wall", EXTRUDE_THIN_SIDE_OPTIONS, "inside", ShownWhen{"shape", "thin"}},
};
// direction2 is the toggle that the condition on angle2 looks for. No field depends on symmetric.
constexpr Toggle REVOLVE_TOGGLES[] = {
    {"symmetric", "Mid plane", false, {}},
    {"direction2", "Second direction", false, {}},
};
// Sweep has neither numbers nor toggles, so these two required picks and the mode are all that its
// schema row asks for.
constexpr PickSlot SWEEP_PICKS[] = {
    {"profile", "Pick the profile region", PickType::Section, ONE, true, {}},
    {"path", "Pick the path", PickType::Path, ONE, true, {}},
};
// Used by both sweeps and both lofts, so an option added here appears in four tools.
// COMBINE_MODE_OPTIONS is a list of its own because it lacks new and has other labels.
constexpr ChoiceOption SWEEP_MODE_OPTIONS[] = {
    {"new", "New part"}, {"add", "Add"}, {"cut", "Cut"}, {"intersect", "Intersect"}};
constexpr ChoiceField SWEEP_CHOICES[] = {
    {"mode", "Operation", SWEEP_MODE_OPTIONS, "add", {}},
};
// The axis is optional because the need for it depends on the path that was picked, and a
// condition can't test that: it compares the values of fields, not geometry.
constexpr PickSlot AXIS_SWEEP_PICKS[] = {
    {"profile", "Pick the profile region", PickType::Section, ONE, true, {}},
    {"path", "Pick the path", PickType::Path, ONE, true, {}},
    {"axis", "Pick the axis (a helix path has its own)", PickType::Axis, ONE, false, {}},
};
// Equal to SWEEP_CHOICES in content but a separate array, so one of the two sweeps can gain a
// field without the other.
constexpr ChoiceField AXIS_SWEEP_CHOICES[] = {
    {"mode", "Operation", SWEEP_MODE_OPTIONS, "add", {}},
};
// The order of the list carries meaning, since the prompt asks for the sections in order; code
// that handles the picks has to keep it. The need for at least two sections is stated in the
// loft's description, as MANY can't express it.
constexpr PickSlot LOFT_PICKS[] = {
    {"sections", "Pick the sections in order", PickType::Section, MANY, true, {}},
};
constexpr ChoiceField LOFT_CHOICES[] = {
    {"mode", "Operation", SWEEP_MODE_OPTIONS, "add", {}},
};
// guides and centreline are optional and carry no condition, so a loft with neither is complete.
// Each direction becomes required only through its own end: with start = along and end = free,
// start_direction is needed and end_direction isn't.
constexpr PickSlot LOFT_GUIDED_PICKS[] = {
    {"sections", "Pick the sections in order", PickType::Section, MANY, true, {}},
    {"guides", "Pick guide curves", PickType::Path, MANY, false, {}},
    {"centreline", "Pick a centreline", PickType::Path, ONE, false, {}},
    {"start_direction", "Pick the start direction", PickType::Direction, ONE, true, ShownWhen{"start", "along"}},
    {"end_direction", "Pick the end direction", PickType::Direction, ONE, true, ShownWhen{"end", "along"}},
};
// A weight applies only to an end set to normal; along has a direction pick in its place. Zero is
// excluded, so leaving an end without influence is asked for with free and not with a weight of 0.
constexpr NumberField LOFT_GUIDED_NUMBERS[] = {
    {"start_weight", "Start weight", Unit::Ratio, 1.0, 0.0, false, {}, ShownWhen{"start", "normal"}},
    {"end_weight", "End weight", Unit::Ratio, 1.0, 0.0, false, {}, ShownWhen{"end", "normal"}},
};
// Serves both ends, in spite of START in the name. The pick conditions look for along and the
// weight conditions for normal, while free brings up nothing.
constexpr ChoiceOption LOFT_GUIDED_START_OPTIONS[] = {
    {"free", "None"}, {"normal", "Normal to profile"}, {"along", "Direction"}};
// With both ends at free, neither weights nor directions apply, and the sections are the only
// required pick, as in the plain loft.
constexpr ChoiceField LOFT_GUIDED_CHOICES[] = {
    {"mode", "Operation", SWEEP_MODE_OPTIONS, "add", {}},
    {"start", "Start", LOFT_GUIDED_START_OPTIONS, "free", {}},
    {"end", "End", LOFT_GUIDED_START_OPTIONS, "free", {}},
};
// Face is the general type, so the demand for a flat, round face stands in the prompt alone.
// Compare TEARDROP_PICKS, where CylindricalFace narrows the pick itself.
constexpr PickSlot DOME_PICKS[] = {
    {"face", "Pick the flat round face", PickType::Face, ONE, true, {}},
};
// The height has to exceed 0, so a hollow dome can't be asked for with a negative number; the
// reverse toggle does that.
constexpr NumberField DOME_NUMBERS[] = {
    {"height", "Height", Unit::Length, 1.0, 0.0, false, {}, {}},
};
constexpr Toggle DOME_TOGGLES[] = {
    {"reverse", "Reverse (concave)", false, {}},
    {"elliptical", "Elliptical", false, {}},
};
// No print direction is assumed: up is a required pick without a fallback in this table.
constexpr PickSlot TEARDROP_PICKS[] = {
    {"faces", "Pick the holes' round walls", PickType::CylindricalFace, MANY, true, {}},
    {"up", "Pick the print's up direction", PickType::Direction, ONE, true, {}},
};
// Measured from vertical, so a smaller angle gives a taller point. Sides tangent to a hole of
// radius r meet at r / sin(angle) above its centre: about 1.41 r at 45 degrees and 1.02 r at 80.
// At 0 the sides would be parallel and never meet, which is why the lower bound is excluded.
constexpr NumberField TEARDROP_NUMBERS[] = {
    {"angle", "Side angle from vertical", Unit::Radians, deg(45.0), deg(0.0), false, deg(80.0), {}},
};
// The sketch holds an open line and not a closed area, so there is no region slot; the width of
// the wall comes from the thickness number.
constexpr PickSlot RIB_PICKS[] = {
    {"sketch", "Pick the rib's sketch (an open line)", PickType::Sketch, ONE, true, {}},
};
// draft starts at 0, which means straight sides, so its lower bound has to be allowed: with the
// flag at false the default would break its own limit. The extrude's draft_angle excludes 0
// because its draft toggle already covers the case without a draft.
constexpr NumberField RIB_NUMBERS[] = {
    {"thickness", "Thickness", Unit::Length, 1.0, 0.0, false, {}, {}},
    {"draft", "Draft", Unit::Radians, deg(0.0), deg(0.0), true, deg(44.0), {}},
};
constexpr Toggle RIB_TOGGLES[] = {
    {"flip", "Flip side", false, {}},
};
// The face is required in each mode and has to be cylindrical, while in the extrude a face is
// asked for only by some end conditions.
constexpr PickSlot WRAP_PICKS[] = {
    {"sketch", "Pick the sketch", PickType::Sketch, ONE, true, {}},
    {"regions", "Pick the regions", PickType::Region, MANY, true, {}},
    {"face", "Pick the round face", PickType::CylindricalFace, ONE, true, {}},
};
// depth carries no condition, so it applies to scribe as well as to emboss and deboss.
constexpr NumberField WRAP_NUMBERS[] = {
    {"depth", "Depth", Unit::Length, 1.0, 0.0, false, {}, {}},
};
// The mode decides whether material is raised or sunk. The depth is a positive number in both
// cases, so its sign can't be used for that.
constexpr ChoiceOption WRAP_MODE_OPTIONS[] = {{"emboss", "Emboss"}, {"deboss", "Deboss"}, {"scribe", "Scribe"}};
constexpr ChoiceField WRAP_CHOICES[] = {
    {"mode", "Mode", WRAP_MODE_OPTIONS, "emboss", {}},
};
// The slot covers just the face. The clicked centres aren't described by any field in this schema,
// so a walk over the fields doesn't meet them.
constexpr PickSlot HOLE_PICKS[] = {
    {"placement", "Pick the face", PickType::Plane, ONE, true, {}},
};
// With the default end = through, diameter is the only number asked for; end = blind adds depth,
// starting at 10.0. The key end belongs to this feature: here it holds blind or through, while in
// loft_guided it holds free, normal or along.
constexpr NumberField HOLE_NUMBERS[] = {
    {"diameter", "Diameter", Unit::Length, 6.6, 0.0, false, {}, {}},
    {"depth", "Depth", Unit::Length, 10.0, 0.0, false, {}, ShownWhen{"end", "blind"}},
};
// Shared by hole and sketch_hole. No condition of these two tools tests the type, so switching
// between simple, counterbore and the rest leaves the same fields in place.
constexpr ChoiceOption HOLE_TYPE_OPTIONS[] = {{"simple", "Simple"},
                                              {"counterbore", "Counterbore"},
                                              {"countersink", "Countersink"},
                                              {"tapped", "Tapped"},
                                              {"pipe", "Pipe tap"}};
// Shared by both hole tools, and the conditions on depth in both match the key blind. The extrude
// has the same two keys in lists of its own.
constexpr ChoiceOption HOLE_END_OPTIONS[] = {{"blind", "Blind"}, {"through", "Through all"}};
constexpr ChoiceField HOLE_CHOICES[] = {
    {"type", "Type", HOLE_TYPE_OPTIONS, "simple", {}},
    {"end", "End condition", HOLE_END_OPTIONS, "through", {}},
};
// The holes sit at the sketch's points, so the tool needs no face slot like the one in HOLE_PICKS.
constexpr PickSlot SKETCH_HOLE_PICKS[] = {
    {"sketch", "Pick the position sketch", PickType::Sketch, ONE, true, {}},
};
// The first two rows match HOLE_NUMBERS; the rest come in groups behind the toggles row and slot.
// count has to exceed 1, so a row has at least 2 holes. The default of 3 holes at a spacing of
// 10.0 measures 20.0 from the first centre to the last, as there is one gap fewer than there are
// holes.
constexpr NumberField SKETCH_HOLE_NUMBERS[] = {
    {"diameter", "Diameter", Unit::Length, 6.6, 0.0, false, {}, {}},
    {"depth", "Depth", Unit::Length, 10.0, 0.0, false, {}, ShownWhen{"end", "blind"}},
    {"count", "Holes in a row", Unit::Count, 3.0, 1.0, false, {}, ShownWhen{"row", "true"}},
    {"spacing", "Spacing", Unit::Length, 10.0, {}, false, {}, ShownWhen{"row", "true"}},
    {"angle", "Row angle", Unit::Radians, deg(0.0), {}, false, {}, ShownWhen{"row", "true"}},
    {"slot_length", "Slot length", Unit::Length, 10.0, 0.0, false, {}, ShownWhen{"slot", "true"}},
    {"slot_angle", "Slot angle", Unit::Radians, deg(0.0), {}, false, {}, ShownWhen{"slot", "true"}},
};
// The same rows as HOLE_CHOICES. Both tools belong to the hole family, so a change to one normally
// belongs in the other.
constexpr ChoiceField SKETCH_HOLE_CHOICES[] = {
    {"type", "Type", HOLE_TYPE_OPTIONS, "simple", {}},
    {"end", "End condition", HOLE_END_OPTIONS, "through", {}},
};
// The two toggles are independent, so a row of slots is possible; all five extra numbers then
// apply together.
constexpr Toggle SKETCH_HOLE_TOGGLES[] = {
    {"row", "Pattern", false, {}},
    {"slot", "Slot", false, {}},
};
// No field of this tool gives a diameter, so the picked rim is the only input that can tell the
// size of the rod or hole.
constexpr PickSlot THREAD_PICKS[] = {
    {"edge", "Pick the rim where the thread starts", PickType::CircularEdge, ONE, true, {}},
};
// Both numbers are overrides. While custom_pitch is off, the 1.0 is just the value that the field
// would start with and not a pitch that the user asked for; the same goes for length.
constexpr NumberField THREAD_NUMBERS[] = {
    {"pitch", "Pitch", Unit::Length, 1.0, 0.0, false, {}, ShownWhen{"custom_pitch", "true"}},
    {"length", "Length", Unit::Length, 10.0, 0.0, false, {}, ShownWhen{"custom_length", "true"}},
};
// chamfer is the one toggle here that starts on. The first two keys are repeated as text in the
// conditions of THREAD_NUMBERS, so they have to be renamed together.
constexpr Toggle THREAD_TOGGLES[] = {
    {"custom_pitch", "Fine pitch", false, {}},
    {"custom_length", "Set length", false, {}},
    {"left_hand", "Left-handed", false, {}},
    {"chamfer", "Chamfer the start", true, {}},
};
// The same key, prompt and type as in THREAD_PICKS, so both members of the thread family ask for
// the same pick.
constexpr PickSlot COSMETIC_THREAD_PICKS[] = {
    {"edge", "Pick the rim where the thread starts", PickType::CircularEdge, ONE, true, {}},
};
// Equal to THREAD_NUMBERS, with the same bounds and the same toggles in charge. Keep the two in
// step if modelled and cosmetic threads are to accept the same values.
constexpr NumberField COSMETIC_THREAD_NUMBERS[] = {
    {"pitch", "Pitch", Unit::Length, 1.0, 0.0, false, {}, ShownWhen{"custom_pitch", "true"}},
    {"length", "Length", Unit::Length, 10.0, 0.0, false, {}, ShownWhen{"custom_length", "true"}},
};
// Only the two overrides are offered. A chamfer toggle would have nothing to act on, since this
// tool leaves the solid unmodelled.
constexpr Toggle COSMETIC_THREAD_TOGGLES[] = {
    {"custom_pitch", "Fine pitch", false, {}},
    {"custom_length", "Set length", false, {}},
};
constexpr PickSlot BLEND_FILLET_PICKS[] = {
    {"edges", "Pick the edges to round", PickType::Edge, MANY, true, {}},
};
// The key is size although the label says Radius. blend.chamfer uses size as well, but face_fillet
// uses radius and chamfer uses distance, so code that reads these values by key has to know which
// tool it is reading.
constexpr NumberField BLEND_FILLET_NUMBERS[] = {
    {"size", "Radius", Unit::Length, 1.0, 0.0, false, {}, {}},
};
// Three lists keep the roles of the faces apart, which one list of faces couldn't. There is no
// radius field: a round that touches both sides and the top gets its size from the geometry.
constexpr PickSlot FULL_ROUND_PICKS[] = {
    {"side1", "Pick the rib's first side", PickType::Face, MANY, true, {}},
    {"centre", "Pick the rib's top", PickType::Face, MANY, true, {}},
    {"side2", "Pick the rib's other side", PickType::Face, MANY, true, {}},
};
// The two lists are the two sides of the round. Picking faces and not edges is what lets the sides
// lie apart, as across a groove where they share no edge.
constexpr PickSlot FACE_FILLET_PICKS[] = {
    {"faces_a", "Pick the first faces", PickType::Face, MANY, true, {}},
    {"faces_b", "Pick the second faces", PickType::Face, MANY, true, {}},
};
constexpr NumberField FACE_FILLET_NUMBERS[] = {
    {"radius", "Radius", Unit::Length, 1.0, 0.0, false, {}, {}},
};
// from settles which end gets which radius: start applies at the picked vertex and end at the
// other one. Without it the two values could be swapped. The edge has to be straight here, while
// blend.fillet takes the general Edge.
constexpr PickSlot VARIABLE_FILLET_PICKS[] = {
    {"edge", "Pick the edge", PickType::StraightEdge, ONE, true, {}},
    {"from", "Pick the end where it starts", PickType::Vertex, ONE, true, {}},
};
// Both radii have to exceed 0, so the round can't run out to a sharp edge. With both defaults at
// 1.0 the radius stays constant until one of them is changed.
constexpr NumberField VARIABLE_FILLET_NUMBERS[] = {
    {"start", "Start radius", Unit::Length, 1.0, 0.0, false, {}, {}},
    {"end", "End radius", Unit::Length, 1.0, 0.0, false, {}, {}},
};
constexpr PickSlot BLEND_CHAMFER_PICKS[] = {
    {"edges", "Pick the edges to bevel", PickType::Edge, MANY, true, {}},
};
constexpr NumberField BLEND_CHAMFER_NUMBERS[] = {
    {"size", "Distance", Unit::Length, 1.0, 0.0, false, {}, {}},
};
// The type is the general Edge, so the limit to straight edges and round rims is carried by the
// prompt.
constexpr PickSlot CHAMFER_PICKS[] = {
    {"edges", "Pick the edges to bevel (straight, or round rims)", PickType::Edge, MANY, true, {}},
};
// distance applies to both types, and the type decides whether distance2 or angle goes with it. By
// default that is 1.0 and 45 degrees, which on a square edge cuts equally from both sides, since
// 1.0 * tan(45°) = 1.0.
constexpr NumberField CHAMFER_NUMBERS[] = {
    {"distance", "Distance", Unit::Length, 1.0, 0.0, false, {}, {}},
    {"distance2", "Distance 2", Unit::Length, 1.0, 0.0, false, {}, ShownWhen{"type", "distances"}},
    {"angle", "Angle", Unit::Radians, deg(45.0), deg(0.0), false, deg(180.0), ShownWhen{"type", "angle"}},
};
// angle is both an option here and the key of a number field. The condition ShownWhen{"type",
// "angle"} means the option. The other option is distances, in the plural, and not the field key
// distance.
constexpr ChoiceOption CHAMFER_TYPE_OPTIONS[] = {{"distances", "Distance-distance"}, {"angle", "Angle-distance"}};
constexpr ChoiceField CHAMFER_CHOICES[] = {
    {"type", "Type", CHAMFER_TYPE_OPTIONS, "angle", {}},
};
constexpr Toggle CHAMFER_TOGGLES[] = {
    {"flip", "Flip direction", false, {}},
};
constexpr PickSlot VERTEX_CHAMFER_PICKS[] = {
    {"vertex", "Pick the corner", PickType::Vertex, ONE, true, {}},
};
// With unequal off, the one distance stands for all three edges. Turning it on adds the other two,
// and with each at 1.0 the cut starts out equal.
constexpr NumberField VERTEX_CHAMFER_NUMBERS[] = {
    {"distance", "Distance", Unit::Length, 1.0, 0.0, false, {}, {}},
    {"distance2", "Distance 2", Unit::Length, 1.0, 0.0, false, {}, ShownWhen{"unequal", "true"}},
    {"distance3", "Distance 3", Unit::Length, 1.0, 0.0, false, {}, ShownWhen{"unequal", "true"}},
};
constexpr Toggle VERTEX_CHAMFER_TOGGLES[] = {
    {"unequal", "Unequal distances", false, {}},
};
// Optional because no pick is a request of its own: a hollow without an opening. An empty list
// here mustn't be taken for an unfinished feature.
constexpr PickSlot SHELL_PICKS[] = {
    {"open", "Pick faces to remove (none: a closed hollow)", PickType::Face, MANY, false, {}},
};
constexpr NumberField SHELL_NUMBERS[] = {
    {"thickness", "Thickness", Unit::Length, 1.0, 0.0, false, {}, {}},
};
// Both lists may be empty. The thickness of a face in the second list isn't among the numbers
// below; FaceThickness is a pick type used for this slot alone.
constexpr PickSlot SHELL_MULTI_PICKS[] = {
    {"open", "Pick faces to remove", PickType::Face, MANY, false, {}},
    {"faces", "Pick faces with their own thickness", PickType::FaceThickness, MANY, false, {}},
};
// The general thickness, for walls that weren't picked with one of their own.
constexpr NumberField SHELL_MULTI_NUMBERS[] = {
    {"thickness", "Thickness", Unit::Length, 1.0, 0.0, false, {}, {}},
};
// The thickness has to exceed 0, so walls that grow outward are asked for with this toggle and not
// with a negative number.
constexpr Toggle SHELL_MULTI_TOGGLES[] = {
    {"outward", "Shell outward", false, {}},
};
// The neutral plane is where the faces keep their place; they tilt about the line in which they
// cross it, so moving it changes the size of the part even at the same angle.
constexpr PickSlot DRAFT_PICKS[] = {
    {"faces", "Pick the faces to tilt", PickType::Face, MANY, true, {}},
    {"neutral", "Pick the neutral plane", PickType::Plane, ONE, true, {}},
};
// At the default of 5 degrees, a point on a face 10.0 away from the neutral plane shifts by 10.0 *
// tan(5°), about 0.87. Zero is excluded, as it would tilt nothing.
constexpr NumberField DRAFT_NUMBERS[] = {
    {"angle", "Angle", Unit::Radians, deg(5.0), deg(0.0), false, {}, {}},
};
// pull takes a plane although it stands for a direction: the pull runs square to the picked plane.
// The faces themselves aren't picked but follow from the edges.
constexpr PickSlot PARTING_DRAFT_PICKS[] = {
    {"edges", "Pick the parting line's edges", PickType::StraightEdge, MANY, true, {}},
    {"pull", "Pick the plane square to the pull", PickType::Plane, ONE, true, {}},
};
// The same default and lower bound as in DRAFT_NUMBERS, so switching between the two members of
// the draft family starts from the same 5 degrees.
constexpr NumberField PARTING_DRAFT_NUMBERS[] = {
    {"angle", "Angle", Unit::Radians, deg(5.0), deg(0.0), false, {}, {}},
};
constexpr Toggle PARTING_DRAFT_TOGGLES[] = {
    {"other", "Other side", false, {}},
};
constexpr PickSlot OFFSET_PICKS[] = {
    {"faces", "Pick the faces", PickType::Face, MANY, true, {}},
};
// No bounds, because the sign has a meaning: the tool moves faces both outward and inward, and
// there is no reverse toggle to choose with.
constexpr NumberField OFFSET_NUMBERS[] = {
    {"distance", "Distance", Unit::Length, 1.0, {}, false, {}, {}},
};
// This tool has no numbers, so the length of the move has to come with the translation pick.
// pattern.linear also takes a Direction, but keeps its length in spacing.
constexpr PickSlot MOVE_FACE_PICKS[] = {
    {"face", "Pick the face", PickType::Face, ONE, true, {}},
    {"translation", "Pick the direction and distance to move it", PickType::Direction, ONE, true, {}},
};
// The two slots aren't interchangeable: the picked faces are given up, and the surface in with
// takes their place, its body being used up on the way.
constexpr PickSlot REPLACE_FACE_PICKS[] = {
    {"faces", "Pick the faces to replace", PickType::Face, MANY, true, {}},
    {"with", "Pick the new surface", PickType::Face, ONE, true, {}},
};
constexpr PickSlot DELETE_FACE_PICKS[] = {
    {"faces", "Pick the faces to delete (every face of a fillet, boss or hole)", PickType::Face, MANY, true, {}},
};
// heal needs neighbouring faces that meet when they are extended. Two parallel walls never do, and
// fill covers such a gap with a flat face.
constexpr ChoiceOption DELETE_FACE_CLOSE_OPTIONS[] = {{"heal", "Extend the faces around"}, {"fill", "Fill flat"}};
constexpr ChoiceField DELETE_FACE_CHOICES[] = {
    {"close", "Close the gap", DELETE_FACE_CLOSE_OPTIONS, "heal", {}},
};
// The seeds are features, so this pattern repeats steps of the model. body_pattern.linear is the
// counterpart that takes whole bodies.
constexpr PickSlot PATTERN_LINEAR_PICKS[] = {
    {"seeds", "Pick the features to repeat", PickType::Feature, MANY, true, {}},
    {"direction", "Pick the direction (an edge or axis)", PickType::Direction, ONE, true, {}},
};
// count has to exceed 1, which fits a count that includes the original, as 1 would add nothing:
// the default of 3 at 10.0 puts copies at 10.0 and 20.0. spacing has no bound, so a negative value
// can run against the picked direction; there is no reverse toggle.
constexpr NumberField PATTERN_LINEAR_NUMBERS[] = {
    {"spacing", "Spacing", Unit::Length, 10.0, {}, false, {}, {}},
    {"count", "Count", Unit::Count, 3.0, 1.0, false, {}, {}},
};
// The slot named axis has the type Line, while helix, move_body and plane_angled use Axis for
// theirs. BODY_PATTERN_CIRCULAR_PICKS follows this one.
constexpr PickSlot PATTERN_CIRCULAR_PICKS[] = {
    {"seeds", "Pick the features to repeat", PickType::Feature, MANY, true, {}},
    {"axis", "Pick the axis", PickType::Line, ONE, true, {}},
};
// A full turn spreads the copies evenly, so the default of 6 over 360 degrees gives steps of 60.
// Dividing by 5 instead would give 72 and drop the sixth copy onto the original.
constexpr NumberField PATTERN_CIRCULAR_NUMBERS[] = {
    {"angle", "Angle", Unit::Radians, deg(360.0), {}, false, {}, {}},
    {"count", "Count", Unit::Count, 6.0, 1.0, false, {}, {}},
};
// The plane settles the single mirrored copy completely, so this tool has no numbers, choices or
// toggles.
constexpr PickSlot PATTERN_MIRROR_PICKS[] = {
    {"seeds", "Pick the features to repeat", PickType::Feature, MANY, true, {}},
    {"plane", "Pick the mirror plane", PickType::Plane, ONE, true, {}},
};
// The first point stands for the original, so the other points count relative to it: with points
// at (0, 0) and (5, 0), one copy appears 5 away from the seeds. There is no count field because
// the number of points gives it.
constexpr PickSlot POINT_PATTERN_PICKS[] = {
    {"seeds", "Pick the features to repeat", PickType::Feature, MANY, true, {}},
    {"sketch", "Pick the sketch of points", PickType::Sketch, ONE, true, {}},
};
// The X, Y positions aren't a field of this schema; the slot only settles the plane on which they
// are measured.
constexpr PickSlot TABLE_PATTERN_PICKS[] = {
    {"seeds", "Pick the features to repeat", PickType::Feature, MANY, true, {}},
    {"plane", "Pick the plane the positions are on", PickType::Plane, ONE, true, {}},
};
// Both directions are required. The suffix 2 pairs direction2 with spacing2 and count2 in the
// numbers.
constexpr PickSlot GRID_PATTERN_PICKS[] = {
    {"seeds", "Pick the features to repeat", PickType::Feature, MANY, true, {}},
    {"direction", "Pick the first direction (an edge or axis)", PickType::Direction, ONE, true, {}},
    {"direction2", "Pick the second direction", PickType::Direction, ONE, true, {}},
};
// The counts only have to exceed 0, so a single row or column is accepted here, while
// pattern.linear asks for at least 2. The defaults give 3 * 2 = 6 positions, one of which is the
// original.
constexpr NumberField GRID_PATTERN_NUMBERS[] = {
    {"spacing", "Spacing", Unit::Length, 10.0, {}, false, {}, {}},
    {"count", "Count", Unit::Count, 3.0, 0.0, false, {}, {}},
    {"spacing2", "Spacing 2", Unit::Length, 10.0, {}, false, {}, {}},
    {"count2", "Count 2", Unit::Count, 2.0, 0.0, false, {}, {}},
};
constexpr PickSlot CURVE_PATTERN_PICKS[] = {
    {"seeds", "Pick the features to repeat", PickType::Feature, MANY, true, {}},
    {"path", "Pick the curve", PickType::Path, ONE, true, {}},
};
// The copies are spread evenly along the curve, so the count alone settles the distance between
// them and there is no spacing field.
constexpr NumberField CURVE_PATTERN_NUMBERS[] = {
    {"count", "Count", Unit::Count, 3.0, 1.0, false, {}, {}},
};
// A region belongs to a sketch, so the sketch is picked as well, as in revolve and base_flange.
// Both are single picks: one area is filled at a time.
constexpr PickSlot FILL_PATTERN_PICKS[] = {
    {"seeds", "Pick the features to repeat", PickType::Feature, MANY, true, {}},
    {"sketch", "Pick the sketch", PickType::Sketch, ONE, true, {}},
    {"region", "Pick the area to fill", PickType::Region, ONE, true, {}},
};
// spacing has to exceed 0 because it is the step of the grid; a step of 0 would never get across
// the area. margin has the same bound but allows it, since no margin is a sensible request.
constexpr NumberField FILL_PATTERN_NUMBERS[] = {
    {"spacing", "Spacing", Unit::Length, 10.0, 0.0, false, {}, {}},
    {"angle", "Angle", Unit::Radians, deg(0.0), {}, false, {}, {}},
    {"margin", "Margin", Unit::Length, 1.0, 0.0, true, {}, {}},
};
// No condition tests the layout, so spacing, angle and margin apply to all three.
constexpr ChoiceOption FILL_PATTERN_LAYOUT_OPTIONS[] = {{"square", "Square"}, {"hex", "Hexagonal"}, {"rings", "Rings"}};
constexpr ChoiceField FILL_PATTERN_CHOICES[] = {
    {"layout", "Layout", FILL_PATTERN_LAYOUT_OPTIONS, "square", {}},
};
// Only the seeds are described here. The table of copies, with the values for each, has no field
// in this schema.
constexpr PickSlot VARIABLE_PATTERN_PICKS[] = {
    {"seeds", "Pick the features to repeat", PickType::Feature, MANY, true, {}},
};
constexpr PickSlot DATUM_PICKS[] = {
    {"base", "Pick a plane or a flat face", PickType::Plane, ONE, true, {}},
};
// No bounds, so a negative offset puts the plane on the other side of its base. This is why the
// tool needs no toggle like the flip in plane_tangent.
constexpr NumberField DATUM_NUMBERS[] = {
    {"offset", "Offset", Unit::Length, 10.0, {}, false, {}, {}},
};
// MANY sets no number, so the three points are asked for by the prompt alone.
constexpr PickSlot PLANE_THROUGH_PICKS[] = {
    {"points", "Pick three points", PickType::Vertex, MANY, true, {}},
};
// The axis is the hinge of the new plane and has to lie in the base. The slot type doesn't express
// that, just the prompt does.
constexpr PickSlot PLANE_ANGLED_PICKS[] = {
    {"base", "Pick the plane or flat face", PickType::Plane, ONE, true, {}},
    {"axis", "Pick an edge or axis in it", PickType::Axis, ONE, true, {}},
};
// Without bounds, a negative angle turns the plane the other way, and angles beyond a full turn
// pass this table too.
constexpr NumberField PLANE_ANGLED_NUMBERS[] = {
    {"angle", "Angle", Unit::Radians, deg(45.0), {}, false, {}, {}},
};
constexpr PickSlot PLANE_MID_PICKS[] = {
    {"first", "Pick the first face or plane", PickType::Plane, ONE, true, {}},
    {"second", "Pick the second, parallel to it", PickType::Plane, ONE, true, {}},
};
constexpr PickSlot PLANE_TANGENT_PICKS[] = {
    {"face", "Pick the round face", PickType::CylindricalFace, ONE, true, {}},
    {"parallel", "Pick a plane along its axis", PickType::Plane, ONE, true, {}},
};
// Two planes parallel to a given one touch a cylinder, one on each side. This toggle chooses
// between them.
constexpr Toggle PLANE_TANGENT_TOGGLES[] = {
    {"flip", "Other side", false, {}},
};
// Only the origin is required. There is no slot for Y, because in a right-angled frame it follows
// from the other two axes.
constexpr PickSlot COORDINATE_SYSTEM_PICKS[] = {
    {"origin", "Pick the origin (a vertex, edge, face or plane)", PickType::Point, ONE, true, {}},
    {"z", "Pick the Z axis", PickType::Axis, ONE, false, {}},
    {"x", "Pick the X axis", PickType::Axis, ONE, false, {}},
};
constexpr PickSlot PATH_PLANE_PICKS[] = {
    {"path", "Pick the path", PickType::Path, ONE, true, {}},
};
// Off means the start of the path. These are the two places on offer, so no position along the
// path is asked for.
constexpr Toggle PATH_PLANE_TOGGLES[] = {
    {"at_end", "At the end", false, {}},
};
// at is needed because a curved edge has a different plane square to it at each of its points.
constexpr PickSlot PLANE_NORMAL_PICKS[] = {
    {"edge", "Pick the edge", PickType::Edge, ONE, true, {}},
    {"at", "Pick the point on it", PickType::Vertex, ONE, true, {}},
};
// A plane to copy the direction from and a point to pass through leave nothing open, so there is
// no distance. datum is the sibling that is placed by a number.
constexpr PickSlot PLANE_PARALLEL_PICKS[] = {
    {"parallel", "Pick the plane or flat face it lies parallel to", PickType::Plane, ONE, true, {}},
    {"through", "Pick the point it passes through", PickType::Vertex, ONE, true, {}},
};
// One slot covers the five ways to define a line that the prompt names. A pair, such as two
// points, counts as a single Axis pick, which is why this is ONE and not MANY.
constexpr PickSlot AXIS_PICKS[] = {
    {"through",
     "Pick an edge, a round face, two points, two planes or flat faces, or a point and a face or plane",
     PickType::Axis,
     ONE,
     true,
     {}},
};
// Point is wider than Vertex: it also accepts an edge, a face or a plane that a point can be taken
// from. coordinate_system uses it for its origin.
constexpr PickSlot POINT_PICKS[] = {
    {"at", "Pick a vertex, edge, face or plane", PickType::Point, ONE, true, {}},
};
constexpr PickSlot HELIX_PICKS[] = {
    {"axis", "Pick the axis", PickType::Axis, ONE, true, {}},
};
// The height of a helix is pitch times turns, so the defaults give 5.0 * 3.0 = 15.0. turns is a
// Ratio and not a Count, which leaves room for part turns such as 2.5. radius and turns have to
// exceed 0, while pitch has no bound.
constexpr NumberField HELIX_NUMBERS[] = {
    {"radius", "Radius", Unit::Length, 10.0, 0.0, false, {}, {}},
    {"pitch", "Pitch", Unit::Length, 5.0, {}, false, {}, {}},
    {"turns", "Turns", Unit::Ratio, 3.0, 0.0, false, {}, {}},
};
constexpr Toggle HELIX_TOGGLES[] = {
    {"left_hand", "Left-handed", false, {}},
};
// The same first two slots as the extrude. The sheet stays flat in the sketch's plane, so no
// number is needed.
constexpr PickSlot SURFACE_PICKS[] = {
    {"sketch", "Pick the sketch", PickType::Sketch, ONE, true, {}},
    {"regions", "Pick the regions", PickType::Region, MANY, true, {}},
};
// There is no regions slot, because the curves themselves are extruded and needn't enclose an
// area.
constexpr PickSlot SURFACE_EXTRUDE_PICKS[] = {
    {"sketch", "Pick the sketch", PickType::Sketch, ONE, true, {}},
};
constexpr NumberField SURFACE_EXTRUDE_NUMBERS[] = {
    {"distance", "Distance", Unit::Length, 10.0, {}, false, {}, {}},
};
constexpr PickSlot SURFACE_REVOLVE_PICKS[] = {
    {"sketch", "Pick the sketch", PickType::Sketch, ONE, true, {}},
    {"axis", "Pick the axis line in the sketch", PickType::SketchAxis, ONE, true, {}},
};
constexpr NumberField SURFACE_REVOLVE_NUMBERS[] = {
    {"angle", "Angle", Unit::Radians, deg(360.0), deg(0.0), false, {}, {}},
};
// The sections are whole sketches and not the Section type of the solid lofts, since a sheet can
// also run through open curves. Their order matters here as well.
constexpr PickSlot SURFACE_LOFT_PICKS[] = {
    {"sections", "Pick the section sketches in order", PickType::Sketch, MANY, true, {}},
};
// The profile has the type Sketch, while the solid sweep takes a Section: here curves are swept
// and not an area.
constexpr PickSlot SURFACE_SWEEP_PICKS[] = {
    {"profile", "Pick the profile sketch", PickType::Sketch, ONE, true, {}},
    {"path", "Pick the path", PickType::Path, ONE, true, {}},
};
// The slot takes bodies but the prompt asks for a face: a picked face stands for the body it
// belongs to. The other Body slots work in the same way.
constexpr PickSlot SEW_PICKS[] = {
    {"bodies", "Pick a face of each sheet", PickType::Body, MANY, true, {}},
};
// The pick is a Face and not a Body, which fits the limit to sheets with a single face.
constexpr PickSlot THICKEN_PICKS[] = {
    {"sheet", "Pick the sheet", PickType::Face, ONE, true, {}},
};
constexpr NumberField THICKEN_NUMBERS[] = {
    {"thickness", "Thickness", Unit::Length, 1.0, 0.0, false, {}, {}},
};
constexpr PickSlot BASE_FLANGE_PICKS[] = {
    {"sketch", "Pick the sketch", PickType::Sketch, ONE, true, {}},
    {"region", "Pick the region", PickType::Region, ONE, true, {}},
};
// bend_radius and k_factor may be 0, thickness may not. The K-factor places the layer that keeps
// its length in a bend, as a fraction of the thickness, hence the range from 0 to 1. By the usual
// formula, angle * (radius + k * thickness), a 90 degree bend with these defaults takes up 1.571 *
// (1.5 + 0.44 * 1.5), about 3.39 of flat sheet.
constexpr NumberField BASE_FLANGE_NUMBERS[] = {
    {"thickness", "Thickness", Unit::Length, 1.5, 0.0, false, {}, {}},
    {"bend_radius", "Bend radius", Unit::Length, 1.5, 0.0, true, {}, {}},
    {"k_factor", "K-factor", Unit::Ratio, 0.44, 0.0, true, 1.0, {}},
};
constexpr Toggle BASE_FLANGE_TOGGLES[] = {
    {"reverse", "Reverse", false, {}},
};
constexpr PickSlot EDGE_FLANGE_PICKS[] = {
    {"edge", "Pick a straight edge along the sheet", PickType::StraightEdge, ONE, true, {}},
};
// inset starts at 0, so its lower bound is allowed. angle excludes 0, which would be no bend, and
// ends at 180 degrees, where the flange is folded right back.
constexpr NumberField EDGE_FLANGE_NUMBERS[] = {
    {"angle", "Angle", Unit::Radians, deg(90.0), deg(0.0), false, deg(180.0), {}},
    {"length", "Length", Unit::Length, 10.0, 0.0, false, {}, {}},
    {"inset", "Inset", Unit::Length, 0.0, 0.0, true, {}, {}},
};
// The outer virtual sharp is where the outer faces would meet without the bend's rounding. At 90
// degrees with a radius and a thickness of 1.5 each, it lies 1.5 + 1.5 = 3.0 from the tangent
// line, so a length of 10.0 leaves 7.0 of flat flange; measured from the tangent it leaves 10.0.
// The key has a hyphen, unlike the underscores used in most other keys.
constexpr ChoiceOption EDGE_FLANGE_MEASURE_OPTIONS[] = {{"outer-sharp", "Outer virtual sharp"}, {"tangent", "Tangent"}};
constexpr ChoiceField EDGE_FLANGE_CHOICES[] = {
    {"measure", "Length from", EDGE_FLANGE_MEASURE_OPTIONS, "outer-sharp", {}},
};
constexpr Toggle EDGE_FLANGE_TOGGLES[] = {
    {"relief", "Bend relief", true, {}},
};
constexpr PickSlot JOG_PICKS[] = {
    {"sketch", "Pick the jog line's sketch", PickType::Sketch, ONE, true, {}},
};
// One angle serves both bends: the sheet bends there and back by the same amount, which keeps the
// far side parallel to the near one.
constexpr NumberField JOG_NUMBERS[] = {
    {"offset", "Offset", Unit::Length, 10.0, 0.0, false, {}, {}},
    {"angle", "Angle", Unit::Radians, deg(90.0), deg(0.0), false, deg(180.0), {}},
};
// up sets which way the sheet steps and flip sets which side of the line moves. offset has to
// exceed 0, so up does the work that its sign could have done.
constexpr Toggle JOG_TOGGLES[] = {
    {"up", "Jog up", true, {}},
    {"flip", "Move the other side", false, {}},
};
constexpr PickSlot HEM_PICKS[] = {
    {"edge", "Pick an edge along the top or bottom of the sheet", PickType::StraightEdge, ONE, true, {}},
};
// There is no angle, since a hem is folded right back. The gap has to exceed 0, so a nearly closed
// hem takes a small value such as 0.1.
constexpr NumberField HEM_NUMBERS[] = {
    {"length", "Length", Unit::Length, 10.0, 0.0, false, {}, {}},
    {"gap", "Gap inside the fold", Unit::Length, 1.0, 0.0, false, {}, {}},
};
constexpr PickSlot SKETCHED_BEND_PICKS[] = {
    {"sketch", "Pick the bend line's sketch", PickType::Sketch, ONE, true, {}},
};
constexpr NumberField SKETCHED_BEND_NUMBERS[] = {
    {"angle", "Angle", Unit::Radians, deg(90.0), deg(0.0), false, deg(180.0), {}},
};
// The same keys and defaults as in JOG_TOGGLES. The angle can't be negative, so the way the sheet
// bends is chosen with up.
constexpr Toggle SKETCHED_BEND_TOGGLES[] = {
    {"up", "Bend up", true, {}},
    {"flip", "Move the other side", false, {}},
};
// target and tools are kept apart because subtracting isn't symmetric: swapping the two gives
// another body. For add and intersect the resulting shape is the same either way.
constexpr PickSlot COMBINE_PICKS[] = {
    {"target", "Pick the body to keep (one face)", PickType::Body, ONE, true, {}},
    {"tools", "Pick the other bodies", PickType::Body, MANY, true, {}},
};
// There is no new as in the extrude and sweep lists, because the tool works on bodies that exist
// already. The keys add, cut and intersect are the same there, under other labels.
constexpr ChoiceOption COMBINE_MODE_OPTIONS[] = {{"add", "Add"}, {"cut", "Subtract"}, {"intersect", "Common"}};
constexpr ChoiceField COMBINE_CHOICES[] = {
    {"mode", "Operation", COMBINE_MODE_OPTIONS, "add", {}},
};
constexpr PickSlot DELETE_BODY_PICKS[] = {
    {"bodies", "Pick the bodies (one face of each)", PickType::Body, MANY, true, {}},
};
// Turns the meaning of the picks round. With three bodies and one of them picked, off leaves the
// other two and on leaves just the picked one.
constexpr Toggle DELETE_BODY_TOGGLES[] = {
    {"keep", "Keep the picked bodies (delete the rest)", false, {}},
};
// One target and one tool per feature. The tool body stays in the model, so the order of the two
// picks decides which body gets the pocket.
constexpr PickSlot INDENT_PICKS[] = {
    {"target", "Pick the body to indent (one face)", PickType::Body, ONE, true, {}},
    {"tool", "Pick the tool body", PickType::Body, ONE, true, {}},
};
// Zero is allowed and gives an exact fit. print_split starts its clearance at 0.2 as well.
constexpr NumberField INDENT_NUMBERS[] = {
    {"clearance", "Clearance", Unit::Length, 0.2, 0.0, true, {}, {}},
};
// No slot asks which bodies to cut; the plane is the only pick.
constexpr PickSlot SPLIT_PICKS[] = {
    {"plane", "Pick the splitting plane", PickType::Plane, ONE, true, {}},
};
// both is the default, so nothing is discarded unless the user chooses a side.
constexpr ChoiceOption SPLIT_KEEP_OPTIONS[] = {{"below", "Below"}, {"above", "Above"}, {"both", "Both"}};
constexpr ChoiceField SPLIT_CHOICES[] = {
    {"keep", "Keep", SPLIT_KEEP_OPTIONS, "both", {}},
};
constexpr PickSlot PRINT_SPLIT_PICKS[] = {
    {"plane", "Pick the first splitting plane", PickType::Plane, ONE, true, {}},
};
// cuts counts planes and not pieces: 1 cut through a plain block makes 2 pieces, and 3 cuts with a
// pitch of 100.0 lie at 0, 100.0 and 200.0 from the picked plane. For a peg, pin_length holds
// twice the peg's length, so 10.0 means a peg of 5.0.
constexpr NumberField PRINT_SPLIT_NUMBERS[] = {
    {"cuts", "Cuts", Unit::Count, 1.0, 0.0, false, {}, {}},
    {"pitch", "Between cuts", Unit::Length, 100.0, 0.0, false, {}, {}},
    {"pin_diameter", "Pin or peg diameter", Unit::Length, 4.0, 0.0, false, {}, {}},
    {"pin_length", "Pin length (peg: twice its length)", Unit::Length, 10.0, 0.0, false, {}, {}},
    {"clearance", "Clearance", Unit::Length, 0.2, 0.0, true, {}, {}},
};
// The option named key is the peg and socket joint; it is sized with the same pin_diameter and
// pin_length as the dowel pins.
constexpr ChoiceOption PRINT_SPLIT_JOINT_OPTIONS[] = {
    {"pins", "Dowel pins"}, {"key", "Peg and socket"}, {"none", "None"}};
constexpr ChoiceField PRINT_SPLIT_CHOICES[] = {
    {"joint", "Joint", PRINT_SPLIT_JOINT_OPTIONS, "pins", {}},
};
// The three conditions test different values of motion, so exactly one of direction, axis and
// plane applies at a time, next to the bodies. By default that is direction.
constexpr PickSlot MOVE_BODY_PICKS[] = {
    {"bodies", "Pick the bodies (one face of each)", PickType::Body, MANY, true, {}},
    {"direction", "Pick the direction", PickType::Direction, ONE, true, ShownWhen{"motion", "translate"}},
    {"axis", "Pick the axis to turn about", PickType::Axis, ONE, true, ShownWhen{"motion", "rotate"}},
    {"plane", "Pick the mirror plane", PickType::Plane, ONE, true, ShownWhen{"motion", "mirror"}},
};
// mirror brings up no number, as its plane settles the result. distance and angle have no bounds,
// so their sign can choose the way.
constexpr NumberField MOVE_BODY_NUMBERS[] = {
    {"distance", "Distance", Unit::Length, 10.0, {}, false, {}, ShownWhen{"motion", "translate"}},
    {"angle", "Angle", Unit::Radians, deg(90.0), {}, false, {}, ShownWhen{"motion", "rotate"}},
};
// The conditions above match the keys translate, rotate and mirror and not the labels Move, Turn
// and Mirror. A label can be reworded freely; a key can't.
constexpr ChoiceOption MOVE_BODY_MOTION_OPTIONS[] = {{"translate", "Move"}, {"rotate", "Turn"}, {"mirror", "Mirror"}};
constexpr ChoiceField MOVE_BODY_CHOICES[] = {
    {"motion", "Motion", MOVE_BODY_MOTION_OPTIONS, "translate", {}},
};
constexpr Toggle MOVE_BODY_TOGGLES[] = {
    {"copy", "Copy", false, {}},
};
constexpr PickSlot BODY_PATTERN_LINEAR_PICKS[] = {
    {"bodies", "Pick the bodies (one face of each)", PickType::Body, MANY, true, {}},
    {"direction", "Pick the direction (an edge or axis)", PickType::Direction, ONE, true, {}},
};
// The same defaults and bounds as in PATTERN_LINEAR_NUMBERS, so at least 2 bodies including the
// original.
constexpr NumberField BODY_PATTERN_LINEAR_NUMBERS[] = {
    {"spacing", "Spacing", Unit::Length, 10.0, {}, false, {}, {}},
    {"count", "Count", Unit::Count, 3.0, 1.0, false, {}, {}},
};
constexpr PickSlot BODY_PATTERN_CIRCULAR_PICKS[] = {
    {"bodies", "Pick the bodies (one face of each)", PickType::Body, MANY, true, {}},
    {"axis", "Pick the axis", PickType::Line, ONE, true, {}},
};
// The same values as in PATTERN_CIRCULAR_NUMBERS: 6 over a full turn, 60 degrees apart.
constexpr NumberField BODY_PATTERN_CIRCULAR_NUMBERS[] = {
    {"angle", "Angle", Unit::Radians, deg(360.0), {}, false, {}, {}},
    {"count", "Count", Unit::Count, 6.0, 1.0, false, {}, {}},
};
// An empty list means all bodies, so it is valid and has the widest effect. In delete_body the
// same key is required.
constexpr PickSlot SCALE_PICKS[] = {
    {"bodies", "Pick the bodies (none: all)", PickType::Body, MANY, false, {}},
};
// The default of 1.0 changes nothing until it is edited. To make up for a shrinkage of 2 percent
// the factor is 1 / 0.98, about 1.0204. Zero is excluded, as it would collapse the body.
constexpr NumberField SCALE_NUMBERS[] = {
    {"factor", "Factor", Unit::Ratio, 1.0, 0.0, false, {}, {}},
};
// The choice matters for where a body ends up. With a factor of 2, a body centred 10 from the
// origin moves to 20 when scaled about the origin, and stays at 10 when scaled about its own
// centre.
constexpr ChoiceOption SCALE_ABOUT_OPTIONS[] = {{"origin", "Origin"}, {"centroid", "Each body's centre"}};
constexpr ChoiceField SCALE_CHOICES[] = {
    {"about", "About", SCALE_ABOUT_OPTIONS, "centroid", {}},
};

// A row reads: key, label, the key with feature. in front, menu group, description, picks,
// numbers, choices, toggles and a flag, which is false for sketch, sketch3d, cosmetic_thread,
// import and derived. feature() scans from the top and returns the first match, so a repeated key
// would hide the later row. The size has to follow the rows: one row too many doesn't compile,
// while one too few leaves a value-initialised row at the end.
constexpr std::array<FeatureInfo, 75> ROWS = {{
    {"sketch",
     "Sketch",
     "feature.sketch",
     MenuGroup::Sketch,
     "A 2D sketch on a plane or a flat face.",
     SKETCH_PICKS,
     {},
     {},
     {},
     false},
    {"sketch3d",
     "3D Sketch",
     "feature.sketch3d",
     MenuGroup::Sketch,
     "Lines, arcs and splines in space, e.g. the path of a bent tube, a handle or a cable run, for Sweep.",
     {},
     {},
     {},
     {},
     false},
    {"extrude", "Extrude", "feature.extrude", MenuGroup::Features,
     "Pull sketch regions straight out into a solid, or remove them: solid or a thin wall, to a distance or up to "
     "geometry, with draft or twist.",
     EXTRUDE_PICKS, EXTRUDE_NUMBERS, EXTRUDE_CHOICES, EXTRUDE_TOGGLES, true},
    {"revolve", "Revolve", "feature.revolve", MenuGroup::Features,
     "Turn a sketch region about an axis in its sketch: solid or a thin wall, one way, both ways or about the sketch "
     "(cups, rings, bushings).",
     REVOLVE_PICKS, REVOLVE_NUMBERS, REVOLVE_CHOICES, REVOLVE_TOGGLES, true},
    {"sweep",
     "Sweep",
     "feature.sweep",
     MenuGroup::Features,
     "Move a profile along a path.",
     SWEEP_PICKS,
     {},
     SWEEP_CHOICES,
     {},
     true},
    {"axis_sweep",
     "Sweep (keep normal to axis)",
     "feature.axis_sweep",
     MenuGroup::Features,
     "Sweep a profile screwing round an axis, e.g. a custom thread form.",
     AXIS_SWEEP_PICKS,
     {},
     AXIS_SWEEP_CHOICES,
     {},
     true},
    {"loft",
     "Loft",
     "feature.loft",
     MenuGroup::Features,
     "Blend between two or more sections.",
     LOFT_PICKS,
     {},
     LOFT_CHOICES,
     {},
     true},
    {"loft_guided",
     "Loft (with options)",
     "feature.loft_guided",
     MenuGroup::Features,
     "A loft following guide curves or a centreline, with start and end directions.",
     LOFT_GUIDED_PICKS,
     LOFT_GUIDED_NUMBERS,
     LOFT_GUIDED_CHOICES,
     {},
     true},
    {"dome",
     "Dome",
     "feature.dome",
     MenuGroup::Features,
     "A rounded cap on a flat round face, e.g. a knob or a rod's end; reverse sinks it in.",
     DOME_PICKS,
     DOME_NUMBERS,
     {},
     DOME_TOGGLES,
     true},
    {"teardrop",
     "Teardrop",
     "feature.teardrop",
     MenuGroup::Features,
     "Give sideways round holes a pointed top so they 3D print without sagging.",
     TEARDROP_PICKS,
     TEARDROP_NUMBERS,
     {},
     {},
     true},
    {"rib",
     "Rib",
     "feature.rib",
     MenuGroup::Modify,
     "Fill from a sketched line out to the part, as a wall.",
     RIB_PICKS,
     RIB_NUMBERS,
     {},
     RIB_TOGGLES,
     true},
    {"wrap",
     "Wrap",
     "feature.wrap",
     MenuGroup::Features,
     "Emboss, deboss or scribe a sketch onto a round face.",
     WRAP_PICKS,
     WRAP_NUMBERS,
     WRAP_CHOICES,
     {},
     true},
    {"hole",
     "Hole (clicked positions)",
     "feature.hole",
     MenuGroup::Features,
     "Holes at clicked centres on a face.",
     HOLE_PICKS,
     HOLE_NUMBERS,
     HOLE_CHOICES,
     {},
     true},
    {"sketch_hole", "Hole", "feature.sketch_hole", MenuGroup::Features,
     "Holes at the points of a position sketch: dimension them, snap them, or space them in a row.", SKETCH_HOLE_PICKS,
     SKETCH_HOLE_NUMBERS, SKETCH_HOLE_CHOICES, SKETCH_HOLE_TOGGLES, true},
    {"thread",
     "Thread",
     "feature.thread",
     MenuGroup::Features,
     "A modelled ISO metric thread on a rod or in a hole.",
     THREAD_PICKS,
     THREAD_NUMBERS,
     {},
     THREAD_TOGGLES,
     true},
    {"cosmetic_thread",
     "Cosmetic Thread",
     "feature.cosmetic_thread",
     MenuGroup::Features,
     "Record an ISO thread on a rod or in a hole for drawings, without modelling it.",
     COSMETIC_THREAD_PICKS,
     COSMETIC_THREAD_NUMBERS,
     {},
     COSMETIC_THREAD_TOGGLES,
     false},
    {"blend.fillet",
     "Fillet",
     "feature.blend.fillet",
     MenuGroup::Modify,
     "Round the picked edges.",
     BLEND_FILLET_PICKS,
     BLEND_FILLET_NUMBERS,
     {},
     {},
     true},
    {"full_round",
     "Full Round Fillet",
     "feature.full_round",
     MenuGroup::Modify,
     "Round a rib's top right over, tangent to both sides, e.g. a rounded stiffener.",
     FULL_ROUND_PICKS,
     {},
     {},
     {},
     true},
    {"face_fillet",
     "Face Fillet",
     "feature.face_fillet",
     MenuGroup::Modify,
     "Round between two sets of faces that needn't share an edge, e.g. across a notch or a groove.",
     FACE_FILLET_PICKS,
     FACE_FILLET_NUMBERS,
     {},
     {},
     true},
    {"variable_fillet",
     "Variable Fillet",
     "feature.variable_fillet",
     MenuGroup::Modify,
     "Round a straight edge with a radius that grows from one end to the other.",
     VARIABLE_FILLET_PICKS,
     VARIABLE_FILLET_NUMBERS,
     {},
     {},
     true},
    {"blend.chamfer",
     "Chamfer",
     "feature.blend.chamfer",
     MenuGroup::Modify,
     "Bevel the picked edges.",
     BLEND_CHAMFER_PICKS,
     BLEND_CHAMFER_NUMBERS,
     {},
     {},
     true},
    {"chamfer", "Chamfer (unequal)", "feature.chamfer", MenuGroup::Modify,
     "Bevel edges with two distances, or a distance and an angle, e.g. 45° under overhangs for printing.",
     CHAMFER_PICKS, CHAMFER_NUMBERS, CHAMFER_CHOICES, CHAMFER_TOGGLES, true},
    {"vertex_chamfer",
     "Vertex Chamfer",
     "feature.vertex_chamfer",
     MenuGroup::Modify,
     "Cut a corner off where three straight edges meet, e.g. so a corner sits flat or doesn't catch.",
     VERTEX_CHAMFER_PICKS,
     VERTEX_CHAMFER_NUMBERS,
     {},
     VERTEX_CHAMFER_TOGGLES,
     true},
    {"shell",
     "Shell",
     "feature.shell",
     MenuGroup::Modify,
     "Hollow the part to a wall thickness, opening the picked faces.",
     SHELL_PICKS,
     SHELL_NUMBERS,
     {},
     {},
     true},
    {"shell_multi",
     "Shell (multi-thickness)",
     "feature.shell_multi",
     MenuGroup::Modify,
     "Hollow the part with walls of their own thickness, inward or grown outward.",
     SHELL_MULTI_PICKS,
     SHELL_MULTI_NUMBERS,
     {},
     SHELL_MULTI_TOGGLES,
     true},
    {"draft",
     "Draft",
     "feature.draft",
     MenuGroup::Modify,
     "Tilt faces about a neutral plane, e.g. for moulding.",
     DRAFT_PICKS,
     DRAFT_NUMBERS,
     {},
     {},
     true},
    {"parting_draft",
     "Draft (parting line)",
     "feature.parting_draft",
     MenuGroup::Modify,
     "Tilt the faces beside a parting line about their edges, e.g. for a two-part mould.",
     PARTING_DRAFT_PICKS,
     PARTING_DRAFT_NUMBERS,
     {},
     PARTING_DRAFT_TOGGLES,
     true},
    {"offset",
     "Offset Face",
     "feature.offset",
     MenuGroup::Modify,
     "Move faces outward or inward by a distance.",
     OFFSET_PICKS,
     OFFSET_NUMBERS,
     {},
     {},
     true},
    {"move_face",
     "Move Face",
     "feature.move_face",
     MenuGroup::Modify,
     "Move one face along a direction.",
     MOVE_FACE_PICKS,
     {},
     {},
     {},
     true},
    {"replace_face",
     "Replace Face",
     "feature.replace_face",
     MenuGroup::Modify,
     "Put faces on a surface, extending or trimming the faces beside them; the surface body is used up.",
     REPLACE_FACE_PICKS,
     {},
     {},
     {},
     true},
    {"delete_face",
     "Delete Face",
     "feature.delete_face",
     MenuGroup::Modify,
     "Remove faces, e.g. a fillet or a boss from an imported model, and close the gap.",
     DELETE_FACE_PICKS,
     {},
     DELETE_FACE_CHOICES,
     {},
     true},
    {"pattern.linear",
     "Linear Pattern",
     "feature.pattern.linear",
     MenuGroup::Patterns,
     "Repeat features in a row.",
     PATTERN_LINEAR_PICKS,
     PATTERN_LINEAR_NUMBERS,
     {},
     {},
     true},
    {"pattern.circular",
     "Circular Pattern",
     "feature.pattern.circular",
     MenuGroup::Patterns,
     "Repeat features round an axis; a full turn spreads them evenly.",
     PATTERN_CIRCULAR_PICKS,
     PATTERN_CIRCULAR_NUMBERS,
     {},
     {},
     true},
    {"pattern.mirror",
     "Mirror",
     "feature.pattern.mirror",
     MenuGroup::Patterns,
     "Mirror features in a plane or a flat face.",
     PATTERN_MIRROR_PICKS,
     {},
     {},
     {},
     true},
    {"point_pattern",
     "Sketch Driven Pattern",
     "feature.point_pattern",
     MenuGroup::Patterns,
     "Repeat features at the points of a sketch; the first point marks the original.",
     POINT_PATTERN_PICKS,
     {},
     {},
     {},
     true},
    {"table_pattern",
     "Table Driven Pattern",
     "feature.table_pattern",
     MenuGroup::Patterns,
     "Repeat features at a table of X, Y positions, e.g. pasted from a spreadsheet; the first row marks the original.",
     TABLE_PATTERN_PICKS,
     {},
     {},
     {},
     true},
    {"grid_pattern",
     "Linear Pattern, Two Directions",
     "feature.grid_pattern",
     MenuGroup::Patterns,
     "Repeat features on a grid: rows along one direction, repeated along a second.",
     GRID_PATTERN_PICKS,
     GRID_PATTERN_NUMBERS,
     {},
     {},
     true},
    {"curve_pattern",
     "Curve Driven Pattern",
     "feature.curve_pattern",
     MenuGroup::Patterns,
     "Repeat features evenly along a curve.",
     CURVE_PATTERN_PICKS,
     CURVE_PATTERN_NUMBERS,
     {},
     {},
     true},
    {"fill_pattern",
     "Fill Pattern",
     "feature.fill_pattern",
     MenuGroup::Patterns,
     "Fill a sketched area with copies on a square or hexagonal grid.",
     FILL_PATTERN_PICKS,
     FILL_PATTERN_NUMBERS,
     FILL_PATTERN_CHOICES,
     {},
     true},
    {"variable_pattern",
     "Variable Pattern",
     "feature.variable_pattern",
     MenuGroup::Patterns,
     "A table of copies, each with its own values for the seed's dimensions.",
     VARIABLE_PATTERN_PICKS,
     {},
     {},
     {},
     true},
    {"datum",
     "Plane",
     "feature.datum",
     MenuGroup::Reference,
     "A plane offset from a plane or a flat face.",
     DATUM_PICKS,
     DATUM_NUMBERS,
     {},
     {},
     true},
    {"plane_through",
     "Plane Through 3 Points",
     "feature.plane_through",
     MenuGroup::Reference,
     "A plane through three vertices.",
     PLANE_THROUGH_PICKS,
     {},
     {},
     {},
     true},
    {"plane_angled",
     "Plane at an Angle",
     "feature.plane_angled",
     MenuGroup::Reference,
     "A plane through an edge or axis of a plane, turned by an angle.",
     PLANE_ANGLED_PICKS,
     PLANE_ANGLED_NUMBERS,
     {},
     {},
     true},
    {"plane_mid",
     "Mid Plane",
     "feature.plane_mid",
     MenuGroup::Reference,
     "The plane halfway between two parallel faces or planes, or bisecting two that meet.",
     PLANE_MID_PICKS,
     {},
     {},
     {},
     true},
    {"plane_tangent",
     "Tangent Plane",
     "feature.plane_tangent",
     MenuGroup::Reference,
     "A plane touching a round face, parallel to a plane along its axis, e.g. to sketch a flat on a rod.",
     PLANE_TANGENT_PICKS,
     {},
     {},
     PLANE_TANGENT_TOGGLES,
     true},
    {"coordinate_system",
     "Coordinate System",
     "feature.coordinate_system",
     MenuGroup::Reference,
     "A frame at a point, with axes you pick; sketch on its XY plane.",
     COORDINATE_SYSTEM_PICKS,
     {},
     {},
     {},
     true},
    {"path_plane",
     "Plane Normal to Path",
     "feature.path_plane",
     MenuGroup::Reference,
     "A plane square to a path at its start or end, e.g. to sketch a sweep profile.",
     PATH_PLANE_PICKS,
     {},
     {},
     PATH_PLANE_TOGGLES,
     true},
    {"plane_normal",
     "Plane Normal to Edge",
     "feature.plane_normal",
     MenuGroup::Reference,
     "A plane through a point, square to an edge there, e.g. to sketch across a rod or a rail.",
     PLANE_NORMAL_PICKS,
     {},
     {},
     {},
     true},
    {"plane_parallel",
     "Plane Parallel Through a Point",
     "feature.plane_parallel",
     MenuGroup::Reference,
     "A plane through a point, parallel to a plane or a flat face, e.g. to sketch through a corner level with a face.",
     PLANE_PARALLEL_PICKS,
     {},
     {},
     {},
     true},
    {"axis",
     "Axis",
     "feature.axis",
     MenuGroup::Reference,
     "An axis along an edge, through a cylinder, through two points, where two planes or flat faces meet, or through a "
     "point square to a face or plane.",
     AXIS_PICKS,
     {},
     {},
     {},
     true},
    {"point",
     "Point",
     "feature.point",
     MenuGroup::Reference,
     "A point at a vertex, an edge's midpoint or a circle's centre.",
     POINT_PICKS,
     {},
     {},
     {},
     true},
    {"helix",
     "Helix/Spiral",
     "feature.helix",
     MenuGroup::Reference,
     "A helix about an axis, e.g. a spring's path.",
     HELIX_PICKS,
     HELIX_NUMBERS,
     {},
     HELIX_TOGGLES,
     true},
    {"surface",
     "Planar Surface",
     "feature.surface",
     MenuGroup::Surfaces,
     "A flat sheet from sketch regions.",
     SURFACE_PICKS,
     {},
     {},
     {},
     true},
    {"surface_extrude",
     "Surface Extrude",
     "feature.surface_extrude",
     MenuGroup::Surfaces,
     "Extrude sketch curves into a sheet.",
     SURFACE_EXTRUDE_PICKS,
     SURFACE_EXTRUDE_NUMBERS,
     {},
     {},
     true},
    {"surface_revolve",
     "Surface Revolve",
     "feature.surface_revolve",
     MenuGroup::Surfaces,
     "Revolve sketch curves into a sheet.",
     SURFACE_REVOLVE_PICKS,
     SURFACE_REVOLVE_NUMBERS,
     {},
     {},
     true},
    {"surface_loft",
     "Surface Loft",
     "feature.surface_loft",
     MenuGroup::Surfaces,
     "A sheet through open or closed sections.",
     SURFACE_LOFT_PICKS,
     {},
     {},
     {},
     true},
    {"surface_sweep",
     "Surface Sweep",
     "feature.surface_sweep",
     MenuGroup::Surfaces,
     "Sweep sketch curves along a path into a sheet.",
     SURFACE_SWEEP_PICKS,
     {},
     {},
     {},
     true},
    {"sew",
     "Sew",
     "feature.sew",
     MenuGroup::Surfaces,
     "Join sheets; a closed result becomes a solid.",
     SEW_PICKS,
     {},
     {},
     {},
     true},
    {"thicken",
     "Thicken",
     "feature.thicken",
     MenuGroup::Surfaces,
     "Turn a one-face sheet into a solid.",
     THICKEN_PICKS,
     THICKEN_NUMBERS,
     {},
     {},
     true},
    {"base_flange",
     "Base Flange",
     "feature.base_flange",
     MenuGroup::SheetMetal,
     "A sheet-metal blank from a sketch; sets thickness, bend radius and K-factor.",
     BASE_FLANGE_PICKS,
     BASE_FLANGE_NUMBERS,
     {},
     BASE_FLANGE_TOGGLES,
     true},
    {"edge_flange", "Edge Flange", "feature.edge_flange", MenuGroup::SheetMetal,
     "A flange bent from an edge of the sheet or of another flange.", EDGE_FLANGE_PICKS, EDGE_FLANGE_NUMBERS,
     EDGE_FLANGE_CHOICES, EDGE_FLANGE_TOGGLES, true},
    {"jog",
     "Jog",
     "feature.jog",
     MenuGroup::SheetMetal,
     "Step the sheet up or down at a sketched line, bending there and back so the rest stays parallel.",
     JOG_PICKS,
     JOG_NUMBERS,
     {},
     JOG_TOGGLES,
     true},
    {"hem",
     "Hem",
     "feature.hem",
     MenuGroup::SheetMetal,
     "Fold the sheet right back at an edge, onto the face beside it: a safe edge, or stiffening.",
     HEM_PICKS,
     HEM_NUMBERS,
     {},
     {},
     true},
    {"sketched_bend",
     "Sketched Bend",
     "feature.sketched_bend",
     MenuGroup::SheetMetal,
     "Bend the sheet along a sketched line.",
     SKETCHED_BEND_PICKS,
     SKETCHED_BEND_NUMBERS,
     {},
     SKETCHED_BEND_TOGGLES,
     true},
    {"combine",
     "Combine",
     "feature.combine",
     MenuGroup::Body,
     "Add, subtract or intersect bodies.",
     COMBINE_PICKS,
     {},
     COMBINE_CHOICES,
     {},
     true},
    {"delete_body",
     "Delete/Keep Body",
     "feature.delete_body",
     MenuGroup::Body,
     "Remove bodies you don't need, e.g. from an import, or keep only the picked ones.",
     DELETE_BODY_PICKS,
     {},
     {},
     DELETE_BODY_TOGGLES,
     true},
    {"indent",
     "Indent",
     "feature.indent",
     MenuGroup::Body,
     "Press one body into another with a clearance all round, e.g. a pocket a printed part fits into; the tool body "
     "stays.",
     INDENT_PICKS,
     INDENT_NUMBERS,
     {},
     {},
     true},
    {"split",
     "Split",
     "feature.split",
     MenuGroup::Body,
     "Cut bodies with a plane; keep one side or both.",
     SPLIT_PICKS,
     {},
     SPLIT_CHOICES,
     {},
     true},
    {"print_split",
     "Split for Printing",
     "feature.print_split",
     MenuGroup::Body,
     "Cut a part too big for the printer into pieces, with pins or keys so they register when glued.",
     PRINT_SPLIT_PICKS,
     PRINT_SPLIT_NUMBERS,
     PRINT_SPLIT_CHOICES,
     {},
     true},
    {"move_body", "Move/Copy Body", "feature.move_body", MenuGroup::Body,
     "Move, turn or mirror whole bodies; copy keeps the originals.", MOVE_BODY_PICKS, MOVE_BODY_NUMBERS,
     MOVE_BODY_CHOICES, MOVE_BODY_TOGGLES, true},
    {"body_pattern.linear",
     "Linear Pattern of Bodies",
     "feature.body_pattern.linear",
     MenuGroup::Body,
     "Copies of whole bodies in a row, each a part of its own.",
     BODY_PATTERN_LINEAR_PICKS,
     BODY_PATTERN_LINEAR_NUMBERS,
     {},
     {},
     true},
    {"body_pattern.circular",
     "Circular Pattern of Bodies",
     "feature.body_pattern.circular",
     MenuGroup::Body,
     "Copies of whole bodies round an axis, each a part of its own; a full turn spreads them evenly.",
     BODY_PATTERN_CIRCULAR_PICKS,
     BODY_PATTERN_CIRCULAR_NUMBERS,
     {},
     {},
     true},
    {"scale",
     "Scale",
     "feature.scale",
     MenuGroup::Body,
     "Resize bodies, e.g. to make up for a print's shrinkage.",
     SCALE_PICKS,
     SCALE_NUMBERS,
     SCALE_CHOICES,
     {},
     true},
    {"import", "Import", "feature.import", MenuGroup::Insert, "Bodies from a STEP file.", {}, {}, {}, {}, false},
    {"derived",
     "Derived Part",
     "feature.derived",
     MenuGroup::Insert,
     "A linked copy, or opposite-hand mirror, of another part.",
     {},
     {},
     {},
     {},
     false},
}};

// Each member key has to equal a row key in ROWS and also appear in MEMBER_OF with this family's
// index. These links are plain text, so the compiler doesn't notice a mismatch.
constexpr FamilyMember SWEEP_MEMBERS[] = {{"sweep", "Follow the path"}, {"axis_sweep", "Keep normal to an axis"}};
constexpr FamilyMember LOFT_MEMBERS[] = {{"loft", "Sections"}, {"loft_guided", "Guides and end conditions"}};
// The order of members is independent of the table: sketch_hole leads here, while ROWS has hole
// first.
constexpr FamilyMember HOLE_MEMBERS[] = {{"sketch_hole", "At positions"}, {"hole", "Clicked on a face"}};
constexpr FamilyMember THREAD_MEMBERS[] = {{"thread", "Modelled"}, {"cosmetic_thread", "Cosmetic (drawings only)"}};
constexpr FamilyMember FILLET_MEMBERS[] = {{"blend.fillet", "Constant size"},
                                           {"variable_fillet", "Variable size"},
                                           {"face_fillet", "Between faces"},
                                           {"full_round", "Full round"}};
constexpr FamilyMember CHAMFER_MEMBERS[] = {
    {"blend.chamfer", "Equal distance"}, {"chamfer", "Two distances or an angle"}, {"vertex_chamfer", "Corner"}};
constexpr FamilyMember SHELL_MEMBERS[] = {{"shell", "Even thickness"}, {"shell_multi", "Per-face thickness"}};
constexpr FamilyMember DRAFT_MEMBERS[] = {{"draft", "Neutral plane"}, {"parting_draft", "Parting line"}};
// The circular, mirror and other patterns belong to no family, so family() returns nullptr for
// their rows.
constexpr FamilyMember LINEAR_PATTERN_MEMBERS[] = {{"pattern.linear", "One direction"},
                                                   {"grid_pattern", "Two directions"}};
// The member keys keep their own forms: the offset plane is datum and the one square to a path is
// path_plane. axis, point, helix and coordinate_system share the Reference menu group but aren't
// members.
constexpr FamilyMember PLANE_MEMBERS[] = {{"datum", "Offset"},
                                          {"plane_through", "Through three points"},
                                          {"plane_angled", "At an angle"},
                                          {"plane_mid", "Midway"},
                                          {"plane_tangent", "Tangent to a round face"},
                                          {"path_plane", "Normal to a path"},
                                          {"plane_normal", "Normal to an edge"},
                                          {"plane_parallel", "Parallel through a point"}};

// The order is fixed by the indices in MEMBER_OF, from 0 for sweep to 9 for plane. A family
// inserted before hole would shift the rest, and thread, with index 3, would then report hole. Add
// new ones at the end and raise the size. A family key needn't be a feature key: fillet,
// linear_pattern and plane have no row, so entry() would panic on them.
constexpr std::array<Family, 10> FAMILIES = {{
    {"sweep", "Sweep", "Move a profile along a path.", SWEEP_MEMBERS},
    {"loft", "Loft", "Blend between sections.", LOFT_MEMBERS},
    {"hole", "Hole", "Holes by standard: simple, counterbored, countersunk or tapped.", HOLE_MEMBERS},
    {"thread", "Thread", "An ISO thread on a rod or in a hole: modelled, or recorded for drawings only.",
     THREAD_MEMBERS},
    {"fillet", "Fillet", "Round edges, or a rib's top right over.", FILLET_MEMBERS},
    {"chamfer", "Chamfer", "Bevel edges or cut a corner off.", CHAMFER_MEMBERS},
    {"shell", "Shell", "Hollow the part to a wall thickness.", SHELL_MEMBERS},
    {"draft", "Draft", "Tilt faces so the part leaves a mould.", DRAFT_MEMBERS},
    {"linear_pattern", "Linear Pattern", "Repeat features in a row, or in rows and columns.", LINEAR_PATTERN_MEMBERS},
    {"plane", "Reference Plane", "A plane from picked geometry.", PLANE_MEMBERS},
}};

}  // namespace

// The span refers to a constant array that lives as long as the program, so the pointers and
// references that feature() and entry() return into it stay valid.
std::span<const FeatureInfo> rows() { return ROWS; }
// family() indexes this span with the numbers from MEMBER_OF, so it has to keep at least ten
// entries.
std::span<const Family> families() { return FAMILIES; }

}  // namespace ombric_part::schema
