// The interactive editor of one 3D sketch: the sketch being edited, its last solve, the undo history, the
// tool and gesture in progress, the selection, the commands of its toolbar, the controls and relations the
// selection allows, the paint list, picking in view pixels and the drawing planes. It draws nothing; the
// host loads a sketch into it, runs commands and reads its state back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "ombric_sketch/editor/input.hpp"
#include "ombric_sketch/editor/selection.hpp"
#include "ombric_sketch/sketch3d/linked/surface.hpp"
#include "ombric_sketch/sketch3d/model.hpp"
#include "ombric_sketch/sketch3d/tools.hpp"
#include "ombric_sketch/sketch3d/view.hpp"
#include "ombric_sketch/solver.hpp"

namespace ombric_sketch::sketch3d::editor {

using model::Axis3;
using model::Constraint3;
using model::Sketch3;
using model::Vec3;
using ombric_sketch::editor::Selection;
using tools::Command3;
using tools::Relation3;
using tools::Shortcut3;
using tools::Tool3;
using view::View3;

// Solve limits of every change and load.
inline constexpr std::size_t EDIT3_ITERATIONS = 100;
inline constexpr double EDIT3_TOLERANCE = 1e-7;
// Half the side of a plane's outline square, in mm whatever the display unit.
inline constexpr double PLANE_HALF_MM = 50.0;
// Flattening tolerance of drawn and picked curves, mm.
inline constexpr double FLATTEN3_MM = 0.01;
// Pick radii in view pixels, inclusive.
inline constexpr double POINT_PICK_PX = 9.0;
inline constexpr double CURVE_PICK_PX = 7.0;
inline constexpr double AXIS_PICK_PX = 6.0;
// A press turns into a box past this many pixels.
inline constexpr double BOX_START_PX = 4.0;

// Selection order: points before entities, then by id.
struct SelectionOrder {
  bool operator()(const Selection& a, const Selection& b) const {
    return a.kind != b.kind ? a.kind < b.kind : a.id < b.id;
  }
};
using SelectionSet = std::set<Selection, SelectionOrder>;

// A pick of a drawing tool: an existing sketch point, or a position where a new point will be made.
struct Target3 {
  struct Point {
    std::uint64_t id = 0;
    friend bool operator==(const Point&, const Point&) = default;
  };
  struct Position {
    Vec3 at;
    friend bool operator==(const Position&, const Position&) = default;
  };
  using Kind = std::variant<Point, Position>;
  Kind kind;

  Target3(Point v) : kind(v) {}     // NOLINT: a target is one of its kinds
  Target3(Position v) : kind(v) {}  // NOLINT
  friend bool operator==(const Target3&, const Target3&) = default;
};

// A point being dragged with the Select tool.
struct PointDrag3 {
  Sketch3 before;  // as it was at the press
  std::uint64_t point = 0;
  bool moved = false;
  friend bool operator==(const PointDrag3&, const PointDrag3&) = default;
};

// A box selection in progress; view pixels. Mode 0 replace, 1 add (shift), 2 toggle (command).
struct BoxSelect3 {
  std::pair<double, double> from;
  std::pair<double, double> to;
  std::uint8_t mode = 0;
  bool dragged = false;
  friend bool operator==(const BoxSelect3&, const BoxSelect3&) = default;
};

// A value being typed for a new dimension or a bend radius.
struct DimensionEntry3 {
  std::string text;
  std::expected<double, std::string> value;  // the evaluation of `text`: mm, or degrees when `angle`
  std::optional<std::string> error;          // why the last Enter was refused
  Constraint3 dimension;                     // its value is replaced by the typed one on commit
  Vec3 at;                                   // where the value sits, or the bend corner
  bool bend = false;
  bool fresh = true;  // the next character replaces the text
  bool angle = false;
  friend bool operator==(const DimensionEntry3&, const DimensionEntry3&) = default;
};

// Typed text to a number: mm for a length, degrees when `angle`; or the sentence why not.
using Evaluator3 = std::function<std::expected<double, std::string>(std::string_view text, bool angle)>;

// The default evaluation: no parameter names, bare lengths in the display unit (mm per unit).
std::expected<double, std::string> evaluate_in(std::string_view text, bool angle, double unit);

// The plane new geometry goes on.
struct DrawingPlane3 {
  std::optional<std::uint64_t> sketch_plane;  // the Draw On Plane plane, none for a base plane
  Vec3 origin;
  Vec3 normal;
  Vec3 u;  // unit, in the plane: the first edge direction of its outline
  std::uint8_t base_plane = 0;
  friend bool operator==(const DrawingPlane3&, const DrawingPlane3&) = default;
};

struct Style3 {
  enum class Kind : std::uint8_t {
    Curve = 0,
    Construction = 1,
    Selected = 2,
    Hovered = 3,
    Linked = 4,
    Lost = 5,
    Preview = 6,
    Axis = 7,  // a preview line along `axis`
    DrawingPlane = 8,
    Plane = 9,
  };
  Kind kind = Kind::Curve;
  Axis3 axis = Axis3::X;  // X unless the kind is Axis

  static constexpr Style3 of(Kind k) { return Style3{k, Axis3::X}; }
  static constexpr Style3 along(Axis3 a) { return Style3{Kind::Axis, a}; }
  friend bool operator==(const Style3&, const Style3&) = default;
};

struct Polyline3 {
  std::vector<Vec3> points;  // model space, mm
  Style3 style;
  friend bool operator==(const Polyline3&, const Polyline3&) = default;
};

struct Label3 {
  std::optional<std::string> text;  // none: a point marker
  Vec3 at;
  Style3 style;
  friend bool operator==(const Label3&, const Label3&) = default;
};

struct Paint3 {
  std::vector<Polyline3> polylines;
  std::vector<Label3> labels;
  friend bool operator==(const Paint3&, const Paint3&) = default;
};

enum class ControlSection3 : std::uint8_t { Tools = 0, Relations = 1, Actions = 2 };

// A control's kind: the Command3 variants with Relation in second place.
struct ControlKind3 {
  using Kind = std::variant<Command3::Tool, Command3::Relation, Command3::Undo, Command3::Redo, Command3::NextPlane,
                            Command3::Finish, Command3::Delete, Command3::Construction, Command3::SmartDimension,
                            Command3::DrawOnPlane, Command3::BendRadius, Command3::SelectOther,
                            Command3::FullyDefine>;
  Kind kind;
  friend bool operator==(const ControlKind3&, const ControlKind3&) = default;
};

struct Control3 {
  std::optional<Shortcut3> key;
  std::string_view label;
  Command3 command;
  ControlKind3 kind;
  bool active = false;
  bool enabled = false;
  ControlSection3 section = ControlSection3::Tools;
  friend bool operator==(const Control3&, const Control3&) = default;
};

// The closed outline square of a plane: with v = normal × u, the corners −u−v, u−v, u+v, v−u and −u−v again,
// scaled by `half` about the origin.
std::vector<Vec3> plane_outline(Vec3 origin, Vec3 normal, Vec3 u, double half);
// The value with three decimals, trailing zeros and point dropped: "90", "12.5", "0".
std::string format_degrees(double value);
// A unit vector perpendicular to n, from the world axis least aligned with it; (1, 0, 0) when there is none.
Vec3 perpendicular_to(Vec3 n);
// The circle through the three points, and the normal about which the arc from start to end passes through
// `through`; none when they are collinear or coincide.
std::optional<std::pair<Vec3, Vec3>> three_point_arc(Vec3 start, Vec3 end, Vec3 through);

struct Editor3 {
  model::Sketch3 sketch;
  solver::SolveReport report;
  std::vector<model::Sketch3> undo;  // oldest first, no depth limit
  std::vector<model::Sketch3> redo;  // most recently undone last
  // Curved model faces the sketch's links follow, by link id; handed to every solve.
  std::map<std::uint64_t, std::shared_ptr<const linked::SurfaceRef>> surfaces;
  // Model points new points snap to.
  std::vector<model::Vec3> snap_points;
  // Why the last command could not be carried out.
  std::optional<std::string> message;
  double unit = 1.0;  // millimetres per display unit
  double step = 5.0;  // length step, millimetres
  // The base drawing plane: 0 XY, 1 YZ, 2 ZX.
  std::uint8_t base_plane = 0;

  std::optional<View3> view;                // the camera last given by the host
  std::optional<std::uint64_t> drawing_plane;  // chosen with Draw On Plane; none: the base plane
  // The line or arc placed last by a drawing tool and its free end point.
  std::optional<std::pair<std::uint64_t, std::uint64_t>> last_curve;
  std::optional<std::pair<double, double>> pointer;  // view pixels
  std::optional<std::pair<double, double>> click;    // the last Select press
  std::optional<Target3> start;                      // first pick of the line gesture
  std::optional<Selection> hover;
  std::vector<Target3> points;  // picks of the multi-click gestures
  std::vector<Polyline3> polylines;  // of the last paint list
  std::optional<PointDrag3> drag;
  std::optional<DimensionEntry3> dimension_entry;
  std::optional<BoxSelect3> box_select;
  // Replaces the default evaluation (`evaluate_in` in `unit`) when set.
  std::shared_ptr<const Evaluator3> evaluator;
  SelectionSet selection;
  double bend_radius = 5.0;  // mm
  std::uint64_t revision = 0;  // grows whenever `polylines` changes
  Tool3 tool = Tool3::Select;

  // An empty sketch, solved once.
  static Editor3 new_();

  // State and history.
  // Checks, solves and loads the sketch with an empty history and no gesture or selection; the check's
  // sentence leaves the editor as it was.
  std::expected<void, std::string> set_sketch(model::Sketch3 next);
  // Solves the sketch in place against the lent faces; the report replaces `report`.
  void solve();
  // One undo step when the sketch changed since `before`; the redo stack empties.
  void checkpoint(model::Sketch3 before);
  // Runs one command, then `refresh`.
  void command(const Command3& command);
  // Keeps the paint list's polylines, counting a change in `revision`.
  void refresh();
  // Drops the gesture: start, picks, chain end, drag and entry.
  void reset_gesture();
  // A target's position: its point, or the sketch point's (the origin for 0 and unknown ids).
  Vec3 position(const Target3& target) const;
  // The Spline tool's picks as a spline through them; the picks are gone afterwards.
  void finish_spline();
  // Opens the bend radius entry at the first bend target, if any.
  void open_bend_radius();
  // The evaluator's answer, or the default evaluation in `unit`.
  std::expected<double, std::string> evaluate(std::string_view text, bool angle) const;

  // Input. Handles one pointer or key event of the host's view, then `refresh`.
  void input(ombric_sketch::editor::InputEvent event);
  // One typed character for the open dimension entry; nothing without one.
  void type_char(char32_t c);

  // The selection, relations and dimensions.
  std::vector<std::uint64_t> selected_points() const;
  std::vector<std::uint64_t> selected_entities() const;  // curves only
  std::vector<std::uint64_t> selected_planes() const;
  // The new constraints the relation would add for the selection; empty when it does not apply.
  std::vector<Constraint3> relations(const Relation3& relation) const;
  // The dimension Smart Dimension would add with its measured value, and where its value sits.
  std::optional<std::pair<Constraint3, Vec3>> dimension_for_selection() const;
  // Adds the constraints as one undo step, or answers the sentence refusing them with nothing changed.
  std::optional<std::string> try_add(std::span<const Constraint3> constraints);
  // Tools, relations and actions in display order.
  std::vector<Control3> controls() const;

  // The paint list.
  Paint3 paint_layers() const;
  static std::vector<Vec3> arc_polyline(Vec3 centre, Vec3 start, Vec3 end, Vec3 normal);
  // Smallest view-pixel distance from (x, y) to the polyline as shown; none without a view or with fewer
  // than two points in front of the camera.
  static std::optional<double> polyline_distance(const std::optional<View3>& view, std::span<const Vec3> points,
                                                 double x, double y);

  // Picking at (x, y) in view pixels.
  std::vector<std::uint64_t> points_near(double x, double y) const;
  std::vector<std::uint64_t> curves_near(double x, double y) const;
  // Points, then curves, then planes under the pointer, each nearest first.
  std::vector<Selection> candidates_at(double x, double y) const;
  std::optional<Target3> snap(double x, double y) const;
  std::optional<Target3> target(double x, double y) const;
  // The Line tool's pick with the world axis the new line follows, if any.
  std::optional<std::pair<Target3, std::optional<Axis3>>> line_target(double x, double y) const;
  // The model point of the flattened curve under (x, y): the nearest shown segment's point.
  std::optional<Vec3> nearest_curve_point(std::span<const Vec3> polyline, double x, double y) const;

  // Drawing planes and arc constructions.
  DrawingPlane3 active_plane() const;
  // The end moved onto the circle through `from` (the start), and the normal of the arc of at most half a turn.
  std::optional<std::pair<Vec3, Vec3>> centered_arc(Vec3 centre, Vec3 from, Vec3 end) const;
  // Centre and normal of the arc leaving the curve at its end point tangentially towards `to`.
  std::optional<std::pair<Vec3, Vec3>> tangent_arc(std::uint64_t curve, std::uint64_t point, Vec3 to) const;
  // The sharp path corners Bend Radius would round.
  std::vector<Vec3> bend_targets() const;
  // The report of solving `s` (a copy or the sketch) with the lent faces.
  solver::SolveReport solve_copy(model::Sketch3& s) const;
};

}  // namespace ombric_sketch::sketch3d::editor
