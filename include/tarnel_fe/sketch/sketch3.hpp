// The 3D sketch mode of the front document: opening a session and arming "3D Sketch", running the editor's
// commands by number, the mode's keys, the drawing plane, why Done is held back, the prompt line and
// finishing the sketch into its design; and the layer over the 3D view that draws the sketch and feeds it
// the pointer, with the inspector's summary of it. GUI thread only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ombric_sketch/sketch3d/editor.hpp"
#include "tarnel_fe/fwd.hpp"
#include "tarnel_fe/keys/input.hpp"
#include "tarnel_fe/layout.hpp"

namespace tarnel_fe::sketch::sketch3 {

using ombric_sketch::sketch3d::editor::Editor3;
using ombric_sketch::sketch3d::tools::Command3;

// The armed command's title while a 3D sketch is open.
inline constexpr std::string_view kTitle = "3D Sketch";

// Editor commands by number.
enum Number : std::uint8_t {
  kTool = 0,
  kUndo = 1,
  kRedo = 2,
  kNextPlane = 3,
  kFinish = 4,
  kDelete = 5,
  kConstruction = 6,
  kRelation = 7,
  kDimension = 8,
  kDrawOnPlane = 9,
  kBendRadius = 10,
  kSelectOther = 11,
  kFullyDefine = 12,
};
// The relation arguments of command 7: 0 Coincident, 1 Along X, 2 Along Y, 3 Along Z, 4 Tangent, 5 Fix,
// 6 Parallel, 7 Perpendicular, 8 Equal, 9 Midpoint, 10 On Plane.
inline constexpr std::size_t kRelationCount = 11;

// The editor command of a number and its argument (a tool for 0, a relation for 7); none for numbers past
// 12 and arguments out of range.
std::optional<Command3> command_of(std::uint8_t number, std::uint8_t argument);
// The one-byte code of a command in the panel's actions: number × 16 + argument; and back.
std::uint8_t code(std::uint8_t number, std::uint8_t argument);
std::pair<std::uint8_t, std::uint8_t> decode(std::uint8_t code);

// The front document is in 3D sketch mode: "3D Sketch" armed and the window's 3D session its own.
bool active(const state::AppState& app);
// The open session while the front document is in 3D sketch mode; none otherwise.
const ombric_core::sketch3_mode::Sketch3Session* session(const state::AppState& app);
ombric_core::sketch3_mode::Sketch3Session* session_mut(state::AppState& app);
// The sketch's name: the armed command's, or "3D Sketch".
std::string name(const state::AppState& app);
// "XY", "YZ" or "ZX" for the base plane, or the name of the plane chosen with Draw On Plane.
std::string plane_name(const Editor3& editor);
// The control of the command is present and enabled.
bool enabled(const Editor3& editor, const Command3& command);

// Begins a session on the feature (`edit`) or a new 3D sketch and arms the command; refused with a notice
// while another 3D sketch with changes is open.
void open(state::AppState& app, bool edit, std::optional<std::uint64_t> feature);
// Runs one editor command from the bar, a key, the panel or undo.
void run(state::AppState& app, std::uint8_t number, std::uint8_t argument);
// The mode's own keys, marked used.
void keys(state::AppState& app, tarnel_fe::keys::Input& input);
// Makes XY (0), YZ (1) or ZX (2) the drawing plane, the index taken modulo 3.
void set_plane(state::AppState& app, std::size_t plane);
// Why Done cannot run; none outside the mode or when it can.
std::optional<std::string> blocked(const state::AppState& app);
// The prompt line; none outside the mode.
std::optional<std::string> prompt(const state::AppState& app);
// Finishes the sketch; `dispatched` when the dispatcher's Done calls it, false for the command flow's Done.
// Whether it acted.
bool done(state::AppState& app, bool dispatched);

// The three base planes a 3D sketch draws on, in the order the plane key steps through them.
inline constexpr std::array<std::string_view, 3> kBasePlanes{"XY", "YZ", "ZX"};

// The inspector's summary of the open 3D sketch.
struct Panel {
  struct Button {
    std::string label;
    std::uint8_t number = 0;
    std::uint8_t argument = 0;
    friend bool operator==(const Button&, const Button&) = default;
  };
  std::string name;
  std::string drawing;
  std::vector<Button> relations;
  std::vector<Button> actions;
  std::string drawn;
  // What the path check found, or the one line saying there is nothing or a clean path.
  std::vector<std::string> path;
  bool problems = false;
  std::array<std::string_view, 3> planes = kBasePlanes;
  std::size_t active_plane = 0;
  std::size_t dimensions = 0;
  std::size_t freedom = 0;
  friend bool operator==(const Panel&, const Panel&) = default;
};
// None outside the mode.
std::optional<Panel> panel(const state::AppState& app);

// How the layer strokes a paint style: width and palette slot, dashes (0 none), a halo under it (width 0
// none), a closed filled shape with its outline.
struct Stroke {
  float width = 0;
  std::size_t slot = 0;
  float dash = 0;
  float gap = 0;
  float halo = 0;
  std::size_t halo_slot = 0;
  bool filled = false;
  std::size_t fill_slot = 0;
  friend bool operator==(const Stroke&, const Stroke&) = default;
};
// The style number of an editor paint style: the axis previews 0 to 2, curves 3, construction 4, picked 5,
// hovered 6, linked 7, lost 8, the gesture's preview 9, the drawing plane 11 and sketch planes 12.
std::uint8_t style_number(const ombric_sketch::sketch3d::editor::Style3& style);
Stroke stroke_of(std::uint8_t style);
// The slot of a point marker of that style.
std::size_t point_slot(std::uint8_t style);

// The view-cube square at the view's top-right corner, which the layer leaves to the cube.
layout::Rect cube_square(const layout::Rect& view);

// The view-projection matrix in the editor's row-major form.
using Clip = std::array<double, 16>;
// A polyline's visible runs on the screen of the view rectangle: points with w below `kMinW` are behind the
// eye; a segment crossing there is cut just short of the eye (w a thousandth of its visible end's), a run
// ending or starting at the cut; runs of fewer than two points are left out.
inline constexpr double kMinW = 1e-6;
std::vector<std::vector<std::array<float, 2>>> runs(const Clip& clip, const layout::Rect& rect,
                                                    std::span<const ombric_sketch::plane::Vec3> points);

// The layer over the 3D view, each frame: the editor's view and pointer, then its paint list and the typed
// length. May queue a notice with the editor's message and the Done action.
void layer(viewport::Region& region, const layout::Rect& rect, state::AppState& app);

}  // namespace tarnel_fe::sketch::sketch3
