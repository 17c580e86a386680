// The interactive 2D sketch editor: one value holding the sketch being edited, its last solve, the tool
// and gesture in progress, the selection, the undo history, the status line, the view and the tool
// settings. It never draws and starts no thread; the host feeds it events and reads its state back.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "base/hash.hpp"
#include "ombric_sketch/check.hpp"
#include "ombric_sketch/drafting.hpp"
#include "ombric_sketch/editor/annotations.hpp"
#include "ombric_sketch/editor/draw_input.hpp"
#include "ombric_sketch/editor/input.hpp"
#include "ombric_sketch/editor/host.hpp"
#include "ombric_sketch/editor/paint.hpp"
#include "ombric_sketch/editor/selection.hpp"
#include "ombric_sketch/editor/selection_info.hpp"
#include "ombric_sketch/editor/settings.hpp"
#include "ombric_sketch/editor/slots.hpp"
#include "ombric_sketch/editor/snaps.hpp"
#include "ombric_sketch/editor/tool.hpp"
#include "ombric_sketch/fully_define.hpp"
#include "ombric_sketch/grid.hpp"
#include "ombric_sketch/idmap.hpp"
#include "ombric_sketch/line_edit.hpp"
#include "ombric_sketch/model.hpp"
#include "ombric_sketch/profile.hpp"
#include "ombric_sketch/relation.hpp"
#include "ombric_sketch/solver.hpp"
#include "ombric_sketch/value.hpp"

namespace ombric_sketch::transform {
struct Transform2;
struct TransformOutcome;
}  // namespace ombric_sketch::transform

namespace ombric_sketch::font {
struct Font;
}

namespace ombric_sketch::editor {

namespace view {
struct SketchView;
struct DimensionPreview;
}  // namespace view
namespace catalog {
struct CommandSpec;
enum class Availability : std::uint8_t;
}  // namespace catalog
namespace pictures {
struct PictureView;
}
struct Button;
struct PanelAction;

// The text with its first character replaced by its full Unicode lower case, for a capitalised sentence
// placed inside another.
std::string lowercase_first(std::string_view text);

// The value a dimension shows, opens its entry with and is ordered by: mm, or absolute degrees for an
// angle; 0 for a relation.
double dimension_value(const model::Constraint& constraint);

// Solve limits of every checked edit and history move.
inline constexpr std::size_t EDIT_ITERATIONS = 100;
inline constexpr double EDIT_TOLERANCE = 1e-7;
// Undo steps kept; the oldest goes first.
inline constexpr std::size_t UNDO_LIMIT = 100;
// Pixels fixed between the view origin's y and the model's y = 0; the editor's top band.
inline constexpr double VIEW_TOP = 102.0;

enum class RefusalKind : std::uint8_t { Conflict = 0, OverDefined = 1, Placement = 2, Setting = 3 };

// The last refused edit: the status text at that moment and the ids to flag.
struct Refusal {
  std::string message;
  std::vector<std::uint64_t> ids;
  RefusalKind kind = RefusalKind::Conflict;

  friend bool operator==(const Refusal&, const Refusal&) = default;
};

// What an edit does to a solved sketch: it cannot be solved (the solver's sentence and the relations it
// blames), it solves without taking a degree of freedom, or it is fine.
struct OverDefinition {
  struct Conflict {
    std::string message;
    std::vector<std::uint64_t> ids;
    friend bool operator==(const Conflict&, const Conflict&) = default;
  };
  struct OverDefined {
    friend bool operator==(const OverDefined&, const OverDefined&) = default;
  };
  struct Fine {
    friend bool operator==(const Fine&, const Fine&) = default;
  };
  using Kind = std::variant<Conflict, OverDefined, Fine>;
  Kind kind = Fine{};

  friend bool operator==(const OverDefinition&, const OverDefinition&) = default;
};

// A line chain in progress.
struct Chain {
  std::uint64_t first = 0;  // first point of the chain
  std::uint64_t last = 0;   // point the next segment starts from
  std::uint64_t segments = 0;

  friend bool operator==(const Chain&, const Chain&) = default;
};

// A press of the Select tool not yet released; positions in screen pixels.
struct Press {
  std::optional<Selection> item;  // none: empty space
  model::Vec2 start;
  model::Vec2 current;
  bool dragged = false;   // moved 4 px or more from `start`
  std::uint8_t mode = 0;  // 2 Command held, else 1 Shift held, else 0

  friend bool operator==(const Press&, const Press&) = default;
};

// Geometry dragged with the Select tool.
struct Drag {
  std::optional<Selection> target;  // the pressed item of a selection of several
  std::optional<model::Sketch> before;
  std::vector<std::uint64_t> moved_points;
  model::Vec2 grab;  // model

  friend bool operator==(const Drag&, const Drag&) = default;
};

struct LabelDrag {
  model::Sketch before;
  std::uint64_t constraint = 0;
  model::Vec2 grab;   // model
  model::Vec2 start;  // label position when grabbed
  bool moved = false;
  bool free = false;  // began with panels shown and without Shift

  friend bool operator==(const LabelDrag&, const LabelDrag&) = default;
};

struct ExtendDrag {
  model::Sketch before;
  model::Vec2 start;  // screen
  std::uint64_t entity = 0;
  bool moved = false;

  friend bool operator==(const ExtendDrag&, const ExtendDrag&) = default;
};

struct PowerTrim {
  model::Sketch before;
  std::vector<model::Vec2> trail;
  model::Vec2 last;  // screen position of the press
  std::uint64_t trimmed = 0;
  bool moved = false;

  friend bool operator==(const PowerTrim&, const PowerTrim&) = default;
};

// A dimension value being typed.
struct ValueEdit {
  std::optional<model::Vec2> label_at;    // stored label of a reopened dimension
  std::optional<std::uint64_t> existing;  // the reopened dimension; none for a new one
  std::optional<host::DimensionFailure> failure;
  std::string text;
  std::vector<std::uint64_t> failure_items;
  std::optional<std::string> committed;  // a new dimension's text as first shown
  double value = 0.0;                    // at opening: mm, or degrees for angles
  model::Constraint constraint = model::Constraint::Distance{};
  bool fresh = true;  // the next typed text replaces the whole text

  friend bool operator==(const ValueEdit&, const ValueEdit&) = default;

  // Forgets the refused value's message, the items it named and the first-shown text.
  void clear_failure();
};

// A grid spacing being typed.
struct GridEntry {
  std::string text;
  bool snap = false;  // sets the snap spacing rather than the grid spacing
  bool fresh = true;  // the next character replaces the text

  friend bool operator==(const GridEntry&, const GridEntry&) = default;
};

// A relation added automatically by the last placement.
struct AutoRelation {
  std::optional<std::uint64_t> constraint;  // none when refused
  std::uint64_t revision = 0;
  bool refused = false;
  std::uint8_t relation = 0;  // relation family
  // A mark on a curve itself rather than on a relation.
  std::optional<std::uint64_t> entity;

  friend bool operator==(const AutoRelation&, const AutoRelation&) = default;
};

// What the drawing gesture in progress would add.
struct Gesture {
  std::vector<model::Vec2> points;
  std::vector<profile::Curve2> curves;
  std::vector<profile::Curve2> guides;  // spline tools only
  bool open = false;
  Tool tool = Tool::Select;

  friend bool operator==(const Gesture&, const Gesture&) = default;
};

// The model box of everything painted and the pixel margins screen-sized labels need beyond it.
struct Framing {
  double min_x = 0.0;
  double min_y = 0.0;
  double max_x = 0.0;
  double max_y = 0.0;
  double left = 0.0;
  double right = 0.0;
  double top = 0.0;
  double bottom = 0.0;

  friend bool operator==(const Framing&, const Framing&) = default;
};

// The framing of converted paint items: model items enlarge the box, screen items their anchors, and
// their pixel extents set the margins; coordinates that are not finite add nothing.
Framing framing_of(std::span<const std::pair<Space, Paint>> items);

enum class BadgeMode : std::uint8_t { All = 0, Selection = 1, Off = 2 };
// "Badges: all", "Badges: selection" or "Badges: off".
std::string_view badge_caption(BadgeMode mode);

// The canvas palette and stroke widths (px).
struct Style {
  Colour defined_colour{0.32, 0.82, 0.48, 1.0};
  Colour one_free_colour{0.72, 0.61, 1.0, 1.0};
  Colour free_colour{0.37, 0.68, 1.0, 1.0};
  Colour unknown_colour{1.0, 0.52, 0.39, 1.0};
  Colour origin_colour{0.32, 0.82, 0.48, 1.0};
  Colour hover_colour{0.55, 0.78, 1.0, 1.0};
  Colour selected_colour{0.34, 0.85, 0.7, 1.0};
  Colour preview_colour{0.34, 0.85, 0.7, 1.0};
  Colour dimension_colour{0.34, 0.85, 0.7, 1.0};
  Colour driven_colour{0.48, 0.55, 0.64, 1.0};
  Colour removal_colour{1.0, 0.52, 0.39, 1.0};
  Colour highlight_colour{1.0, 0.76, 0.35, 1.0};
  Colour handle_colour{0.48, 0.55, 0.64, 1.0};
  Colour snap_colour{0.34, 0.85, 0.7, 1.0};
  double stroke_width = 1.7;
  double selected_width = 2.5;
  double hover_width = 1.7;
  double preview_width = 1.5;

  friend bool operator==(const Style&, const Style&) = default;
};

// The items a box between two sketch points takes, entities in id order then free points: with
// `window`, entities lying wholly inside; otherwise entities touching it.
std::vector<Selection> box_selection(const model::Sketch& sketch, model::Vec2 a, model::Vec2 b, bool window);

class Editor {
 public:
  // Document and solve state.
  model::Sketch sketch;
  std::vector<Selection> selection;  // in picking order, no repeats
  solver::SolveReport report;
  std::deque<model::Sketch> undo_stack;   // oldest first
  std::vector<model::Sketch> redo_stack;  // most recent last
  std::uint64_t revision = 0;
  std::string status = "Choose a tool to begin. Dimensions use millimetres.";
  std::optional<Refusal> refusal;
  std::shared_ptr<const value::Evaluator> evaluator;

  // Tool and gesture state.
  Tool tool = Tool::Select;
  std::vector<snaps::Anchor> clicks;
  std::optional<Chain> chain;
  draw_input::DrawState draw_entry;
  std::vector<std::uint64_t> recent_points;  // newest last, at most 3
  std::vector<AutoRelation> auto_relations;
  std::vector<host::Landing> landings;
  host::HostSnaps host_snaps;
  slots::Slots slots;
  std::optional<std::uint64_t> ordinate_origin;
  std::optional<std::uint64_t> block_insert;
  std::optional<std::uint64_t> dynamic_mirror;
  bool pasting = false;
  std::optional<model::Sketch> clipboard;
  std::set<std::string> missing_pictures;
  bool construction_mode = false;

  // Pointer interaction state; positions in screen pixels.
  model::Vec2 pointer;
  bool pointer_away = false;
  bool shift = false;
  bool cmd = false;  // ⌘
  bool alt = false;
  std::optional<model::Vec2> last_click;
  std::optional<Press> press;
  std::optional<Drag> drag;
  std::optional<LabelDrag> label_drag;
  std::optional<ExtendDrag> extend_drag;
  std::optional<PowerTrim> power_trim;
  std::optional<model::Vec2> pan_from;
  std::optional<std::uint64_t> focus;
  std::optional<ValueEdit> value_edit;
  std::optional<GridEntry> grid_entry;
  bool grid_panel = false;
  std::uint64_t list_scroll = 0;
  std::uint8_t axis_lock = 2;  // 0 vertical, 1 horizontal, 2 none

  // View and display.
  double scale = 4.0;  // pixels per mm
  model::Vec2 origin{160.0, 290.0};
  model::Vec2 canvas{1200.0, 800.0};
  bool panels = true;   // room kept for the editor's own panels
  bool hosted = false;  // drawn inside the host's view: no canvas rectangle, fit does nothing
  bool host_keys = false;
  bool auto_apply = false;
  BadgeMode badges = BadgeMode::All;
  grid::GridSettings grid;
  bool grid_snap = false;
  double dimension_unit = 1.0;  // mm per unit of typed dimension values
  Style style;
  bool show_open_ends = false;
  bool hide_snap_cues = false;
  // The last feature check: the revision it ran at and its problems.
  std::optional<std::pair<std::uint64_t, std::vector<check::Problem>>> feature_check;
  // Caches keyed by the model key; never cleared, a changed key rebuilds them.
  mutable std::optional<std::pair<std::uint64_t, std::shared_ptr<const view::SketchView>>> view_cache;
  mutable std::optional<std::pair<std::uint64_t, std::shared_ptr<const std::vector<view::DimensionPreview>>>>
      suggestion_cache;
  mutable std::optional<std::pair<std::uint64_t, std::shared_ptr<const std::vector<catalog::CommandSpec>>>>
      catalog_cache;
  // Working copies a geometry drag reuses from step to step, so that a step allocates little; no state.
  std::array<model::Sketch, 2> drag_scratch;

  // Tool settings.
  double corner_size = 5.0;  // fillet radius and chamfer distance, mm
  double chamfer_second = 5.0;
  double chamfer_angle = 45.0;    // degrees
  std::uint8_t chamfer_type = 0;  // 0 equal distance, 1 distance–distance, 2 angle–distance
  std::uint64_t pattern_count = 3;
  std::uint64_t polygon_sides = 6;
  bool polygon_circumscribed = false;
  std::uint8_t offset_sides = 0;  // 0 one side, 1 both sides
  std::uint8_t offset_cap = 0;    // 0 none, 1 lines, 2 arcs
  std::uint8_t offset_base = 0;   // 0 keep, 1 construction

  // An empty sketch, solved once; empty history.
  static Editor new_();

  // Everything but the caches and the evaluator.
  friend bool operator==(const Editor& a, const Editor& b);

  std::string_view hint() const { return tool_hint(tool); }
  // Replaces the sketch with the example (a rectangle, a circle and a free arc) as one undo step.
  void load_demo();

  // View transform between model mm and screen pixels.
  model::Vec2 to_screen(model::Vec2 m) const;
  model::Vec2 to_model(model::Vec2 s) const;

  // Checked edits. `f` takes the working copy and answers std::expected<T, std::string>; the edit is
  // refused with that message, the guard's or the solver's, leaving sketch, report and history alone.
  template <class F>
  auto edit(F&& f) {
    using Result = std::remove_cvref_t<std::invoke_result_t<F&, model::Sketch&>>;
    cancel_gesture();
    model::Sketch before = sketch;
    model::Sketch work = before;
    Result result = f(work);
    if (!result) return Result(std::unexpect, std::move(result.error()));
    if (auto settled = settle(std::move(before), std::move(work)); !settled) {
      return Result(std::unexpect, std::move(settled.error()));
    }
    return result;
  }
  // The same transaction, offered to the host for edits of its own.
  template <class F>
  auto edit_internal(F&& f) {
    return edit(std::forward<F>(f));
  }
  // Pushes one undo step; the redo stack empties.
  void record(model::Sketch before);
  // Names the dimensions added since `before`, then records it.
  void checkpoint(model::Sketch before);
  void undo();
  void redo();
  // Stores the status text as the refusal with the ids to flag; answers the status text.
  std::string refuse(RefusalKind kind, std::vector<std::uint64_t> ids);
  // Abandons every unfinished interaction, putting the sketch back where one had changed it; answers
  // whether anything was pending.
  bool cancel_gesture();
  // Forgets transient interaction state; never touches the sketch.
  void reset_interaction();
  // One event from the host; it never fails: outcomes are read back from the status, the refusal, the
  // entries and the selection.
  void input(const InputEvent& event);

  // Solves and takes a sketch from the host as one undo step; the solver's message when it fails.
  std::expected<void, std::string> set_sketch(model::Sketch next);
  // Escape with nothing in progress: back to the Select tool.
  void cancel_tool();

  // Carries out one host command, after clearing the refusal record; the outcome is in the status, the
  // refusal record and the view.
  void command(const host::Command& command);
  // The control strip's rows for the current state, in display order; built afresh on every call.
  std::vector<host::Control> controls() const;

  // The editor's own transactions.
  std::expected<void, std::string> set_picture_opacity(std::uint64_t picture, double opacity);
  std::expected<void, std::string> remove_picture(std::uint64_t picture);
  std::expected<void, std::string> toggle_picture_lock(std::uint64_t picture);
  std::expected<transform::TransformOutcome, std::string> transform_geometry(std::span<const std::uint64_t> ids,
                                                                             const transform::Transform2& t, bool copy);
  std::expected<void, std::string> explode_group(std::uint64_t group);
  std::expected<void, std::string> flip_arcs(std::span<const std::uint64_t> arcs);
  std::expected<void, std::string> toggle_driven(std::uint64_t constraint);
  std::expected<void, std::string> set_group_count(std::uint64_t group, std::size_t count);
  std::expected<void, std::string> make_block(std::span<const std::uint64_t> ids, std::string name);
  // The text follows the line, or stops following it when it already does.
  std::expected<void, std::string> toggle_text_along(std::uint64_t text, std::uint64_t line);
  // Adds the dimension and keeps it as a driven one; answers its id.
  std::expected<std::uint64_t, std::string> add_driven_dimension(model::Constraint dimension);

  // Tools, selection and hit queries; screen positions in canvas pixels.
  void set_tool(Tool next);
  std::optional<Gesture> gesture() const;
  static std::vector<std::uint64_t> selected_points(std::span<const Selection> items);
  static std::vector<std::uint64_t> selected_entities(std::span<const Selection> items);
  std::optional<std::uint64_t> selected_block() const;
  void select_other();
  std::optional<Selection> hovered() const;
  std::optional<Selection> hit(double x, double y) const;
  std::optional<std::uint64_t> curve_at(double x, double y) const;
  static model::Constraint on_curve(const model::Sketch& sketch, std::uint64_t point, std::uint64_t curve);
  model::Constraint on_curve(std::uint64_t point, std::uint64_t curve) const { return on_curve(sketch, point, curve); }
  bool in_canvas(double x, double y) const;
  void fit();
  // Fits the view to the given framing of the painted content.
  void fit_to(const Framing& framing);
  std::vector<model::Vec2> alignment_references() const;

  // Tool settings.
  std::vector<settings::SettingRow> settings() const;
  void set_setting(settings::SettingId id, double value);
  bool step_setting(bool up);

  // What the drawing gesture would add if the next click landed at the pointer: the shape's curves and
  // the spline tools' guide lines; the sketch is never touched.
  std::pair<std::vector<profile::Curve2>, std::vector<profile::Curve2>> gesture_curves() const;

  // The model box of everything painted and the pixel margins its screen-sized items need around their
  // anchors; all zero for an empty paint list.
  Framing framing() const;

  // The points and curves under a position (canvas pixels), nearest first.
  std::vector<Selection> candidates(model::Vec2 at, bool with_origin_caption) const;
  std::optional<SelectionInfo> selection_info() const;

  // Pick slots of the multi-step tools; screen positions in canvas pixels. Every one does nothing while a
  // tool without slots is current.
  // Point for every item that is no entity, Missing for an entity the sketch no longer holds.
  slots::PickKind pick_kind(const Selection& item) const;
  // What lies under the position that the active slot takes, in candidate order.
  std::vector<Selection> allowed_at(double x, double y) const;
  // Empties the slots of the current tool and fills the first from the selection, noting what it leaves
  // out.
  void start_slots();
  // A press while a slot tool is current; `copy` is the Shift state.
  void slot_click(bool copy, double x, double y);
  // Adds the item to the slot (for Offset, the chain through it), or removes it when the slot holds it.
  void toggle_pick(std::size_t slot, Selection item);
  // The curve of another chain under the position while Offset waits for its side and distance.
  std::optional<Selection> offset_repick(double x, double y) const;
  // The selection becomes every pick of the slots; a base point in From becomes the gesture's point.
  void sync_selection();
  // Enter (apply) applies a filled tool; the field key moves to the next empty slot, or cycles.
  void slot_key(bool apply);
  std::vector<slots::PickSlot> pick_slots() const;
  // Whether every slot of the current tool holds something.
  bool slots_filled() const;
  // Carries out the filled tool as one undo step; the outcome is in the status, the note and the selection.
  void apply_slots();
  // Moves, or copies, the selected entities as one undo step; the selection becomes what was moved or
  // made. The outcome is in the status.
  void transform_selection(bool copy, const transform::Transform2& t);

  // The clipboard and blocks; screen positions in canvas pixels.
  // Copies the selected entities as a fragment; false, with the reason in the status, when nothing was.
  bool copy_selection();
  // Arms placing the clipboard at the next press.
  void start_paste();
  // The curves the pending paste would add at the pointer; empty when none is pending or it would fail.
  std::vector<profile::Curve2> paste_preview() const;
  // Pastes the clipboard with its box centre at the snapped position, as one undo step.
  void place_paste(double x, double y);
  // A new instance of the block with its insertion point at the snapped position, as one undo step.
  void place_block(std::uint64_t block, double x, double y);
  // Removes the focused relation, else the selected geometry with the entities on its selected points.
  void delete_selection();

  // Dimensions as drafting graphics and their labels. The label position is in model mm; absent for a
  // relation or geometry that cannot be resolved.
  std::optional<drafting::Graphic> dimension_graphic(const model::Constraint& constraint, bool driven,
                                                     bool ordinate, double label_x, double label_y) const;
  // Every labelled dimension's label in canvas pixels, in constraint id order: where the user put it, or
  // by the geometry, pushed clear of the sketch and stacked apart.
  std::vector<DimensionLabel> dimension_labels() const;

  // Paint lists, in canvas pixels.
  void paint_entity(std::vector<Paint>& paints, const model::Entity& entity, const Colour& colour,
                    double width) const;
  void paint_curve(std::vector<Paint>& paints, const profile::Curve2& curve, const Colour& colour,
                   double width) const;
  // Everything the canvas shows, in paint order, coordinates in canvas pixels: curves coloured by how
  // well they are defined, points, the origin, extension lines, relation badges, dimensions and the box
  // selection. Never changes the editor.
  void paint_canvas(Layers& layers) const;
  // The canvas's paint list with every item converted into the space its mark gives it.
  std::vector<std::pair<Space, Paint>> paint_layers() const;
  // Each item of a paint list in canvas pixels converted into the space in effect for it: the last mark
  // starting at or before it, the model before the first.
  std::vector<std::pair<Space, Paint>> convert_layers(Layers layers) const;
  // Splines, ellipses and texts flattened to a quarter pixel, in model mm; nothing for other kinds.
  std::vector<std::vector<model::Vec2>> curve_polylines(const model::Entity& entity) const;
  // Handle point -> spline: the interior control points of splines of more than two.
  idmap::IdMap<std::uint64_t> spline_handles() const;
  // The spline handles left undrawn: those of splines neither selected nor touched by a selected point.
  std::set<std::uint64_t> hidden_handles() const;

  // Relation badges and highlighting; positions in canvas pixels.
  std::vector<relation::RelationInfo> badge_relations() const;
  std::vector<annotations::RelationshipMarker> relationship_markers() const;
  // The topmost badge containing the point.
  std::optional<std::uint64_t> marker_at(double x, double y) const;
  // The relation or dimension under the pointer, else the focused one, while the sketch holds it.
  std::optional<std::uint64_t> highlighted_constraint() const;
  std::vector<std::uint64_t> constraint_entities(std::uint64_t constraint) const;
  void paint_graphic(Layers& layers, drafting::Graphic graphic, const Colour& colour) const;

  // Smart Dimension: the dimension the selection makes with the pointer (screen pixels), with its
  // measured value; the tool's click; focusing one relation or dimension, whose geometry becomes the
  // selection.
  std::optional<model::Constraint> smart_dimension(double x, double y) const;
  void dimension_click(double x, double y);
  void focus_constraint(std::uint64_t constraint);
  // Opens the value entry for a new dimension, or for the stored one `id` when reopening.
  void start_dimension(const model::Constraint& constraint, bool reopen, std::uint64_t id);
  // Typed or pasted text into the open value entry: refused whole when a character is not accepted or
  // the text would pass 128 bytes; the first text after opening replaces the shown one.
  void insert_dimension_text(std::string_view text);
  // A new distance entry steps to the next of true, horizontal and vertical distance that is not zero;
  // answers whether the entry changed.
  bool switch_dimension_axis_by(bool backwards);
  // A press (canvas pixels) within 25 px of a dimension label grabs it; answers whether one was grabbed.
  bool begin_dimension_drag(model::Vec2 at, bool shift);
  // The ordinate tools' press: sets the zero point, then dimensions each clicked point from it.
  void ordinate_click(model::Vec2 at);

  // The view model: shared and rebuilt only when the key over its inputs changes.
  std::shared_ptr<const view::SketchView> sketch_view() const;
  view::SketchView build_view() const;
  // The hashed state of the sketch, solve, selection, focus and tool; the view and the command
  // catalogue each finish it into a key of their own.
  base::Hasher model_key() const;
  // The dimension the Smart Dimension tool or the open value entry would place, laid out.
  std::optional<view::DimensionPreview> dimension_preview() const;
  // The entity's ordinal label ("Line 3"), or its noun and id when it has none.
  std::string ordinal_label(std::uint64_t entity) const;

  // Relations and dimensions from the selection.
  // The one constraint the relation makes for the selection, a dimension at its measured value; none
  // when the selection does not fit or the constraint would not stand.
  std::optional<model::Constraint> candidate(host::ConstraintKind kind) const;
  // The constraints the relation would add for the selection: none when it does not fit, empty when
  // everything it would add is there.
  std::optional<std::vector<model::Constraint>> relation_constraints(host::ConstraintKind kind) const;
  // What selection the relation needs, given how many items are selected.
  static std::string relation_needs(std::size_t selected, host::ConstraintKind kind);
  // Whether the relation adds, already holds, conflicts or does not apply, tried on a copy.
  catalog::Availability relation_availability(host::ConstraintKind kind) const;
  // The verdict of an edit on a copy of the sketch; an edit that fails is fine.
  using SketchEdit = std::function<std::expected<void, std::string>(model::Sketch&)>;
  static OverDefinition over_definition(const SketchEdit& edit, bool check_freedom, const model::Sketch& sketch);
  // Adds the constraint as one undo step; the id of it or of an equal one already there, or the refusal.
  std::expected<std::uint64_t, std::string> apply_constraint(model::Constraint constraint);
  // Commits the typed dimension value after removing the one constraint in its way, as one undo step.
  void replace_conflicting();
  // The constraint that keeps the refused typed value out, when removing it alone may let it in.
  std::optional<std::uint64_t> replaceable() const;
  // Ends the value entry with the typed value (or, driven, the measured one as a reference dimension).
  void commit_value(bool driven);
  // Ends the value entry without a change.
  void cancel_value();
  // What the host shows of the open value entry; none when no value is being typed.
  std::optional<host::DimensionEntry> dimension_entry() const;

  // Sketch verbs: joining open ends that nearly meet, turning projected geometry into fixed ordinary
  // geometry, and turning selected lines into arcs; each one undo step, reported in the status.
  void close_gaps();
  void unlink_selected();
  void replace_with_arc();
  // How the point (kind 0) or curve (kind 1) can still move after the last solve.
  std::vector<freedom::Motion> free_motions(std::uint8_t kind, std::uint64_t id) const;

  // Adds the constraints in order as one undo step; the outcome is in the status and the refusal.
  void apply_relations(const std::vector<model::Constraint>& constraints);
  // Shows a circle's or an arc's radius dimension as a diameter, or a diameter as a radius, under the
  // same id; the outcome is in the status.
  void toggle_radial(std::uint64_t dimension);
  // Where the distance dimension meets the circle or arc: near edge, far edge, or (absent) the centre.
  std::expected<void, std::string> set_arc_condition_on(std::uint64_t dimension, std::uint64_t round,
                                                        std::optional<model::ArcCondition> condition);
  // The selected arcs and partial ellipses, in selection order.
  std::vector<std::uint64_t> selected_arcs() const;
  // The group every selected entity belongs to; none when they differ or nothing is selected.
  std::optional<std::uint64_t> selected_group() const;

  // Automatic dimensions: each measures the geometry as it lies, so nothing moves.
  // Adds what leaves the chosen entities (the whole sketch when none) unable to move; the outcome is in
  // the status, the selection and the sketch.
  void fully_define_with(const fully_define::DefineOptions& options);
  // The dimensions Fully Define would add to the selection (or the whole sketch), laid out; the sketch
  // stays as it is.
  std::vector<view::DimensionPreview> suggested_dimensions();
  // Adds one suggested dimension when it still takes a degree of freedom; its id.
  std::expected<std::uint64_t, std::string> accept_suggestion(const model::Constraint& dimension);
  // Horizontal (or vertical) distances between consecutive points along the axis, or from the first
  // point to each other one; the new ids.
  std::expected<std::vector<std::uint64_t>, std::string> add_chain_dimensions(std::span<const std::uint64_t> points,
                                                                              bool vertical);
  std::expected<std::vector<std::uint64_t>, std::string> add_baseline_dimensions(
      std::span<const std::uint64_t> points, bool vertical);

  // Text entities, each change one checked undo step; the font as the sketch lays text out with it.
  // The new text becomes the selection.
  std::expected<std::uint64_t, std::string> add_text(std::string_view text, std::string_view font_name,
                                                     const font::Font& font, double x, double y, double angle,
                                                     double height);
  std::expected<void, std::string> set_text(std::uint64_t id, std::string_view text, std::string_view font_name,
                                            const font::Font& font, double height);
  // (text, line) when exactly a text and a line are selected, in either order.
  std::optional<std::pair<std::uint64_t, std::uint64_t>> text_and_line() const;

  // Removing a relation and construction geometry.
  std::expected<void, std::string> remove_constraint(std::uint64_t id);
  // The selected curves all become construction geometry, or all profile geometry when they all were.
  std::expected<void, std::string> toggle_construction();

  // The sketch commands with their states for the tool, selection, focus and sketch; cached.
  std::shared_ptr<const std::vector<catalog::CommandSpec>> catalog() const;

  // Edits at the pointer; pointer positions in canvas pixels, sketch positions in mm.
  // Extend for any tool but Trim; Trim removes an entity that nothing crosses whole, with its relations.
  static std::expected<line_edit::LineEditOutcome, std::string> trim_or_extend(Tool tool, model::Sketch& sketch,
                                                                               std::uint64_t entity, model::Vec2 at);
  // Carries the power trim's path to the pointer, trimming every curve sampled along the visible part.
  void power_trim_to(PowerTrim& record, double x, double y);
  // A Shift-click of the Trim tool: splits an open curve there, or a closed one between two such clicks.
  void split_at(double x, double y);
  // The typed offset distance, else the pointer's distance from the nearest curve of the chain.
  std::optional<double> offset_distance(std::span<const std::uint64_t> entities, double x, double y) const;
  // The points a stretch moves: selected points, then the selected entities' points, each once.
  std::vector<std::uint64_t> stretch_points() const;

  // Reference pictures: the CalibratePicture tool's Enter, and the pictures in id order.
  void calibrate_now();
  std::vector<pictures::PictureView> pictures() const;

  // Typed draw values: the fields the current tool step offers, and per field the value known without
  // the pointer.
  std::vector<draw_input::DrawValue> draw_values() const;
  std::vector<std::optional<double>> held_values(std::span<const draw_input::DrawValue> fields) const;
  // The live value of a field for a target point in mm.
  double live(draw_input::DrawValue kind, double x, double y) const;
  // The point the tool would place for a pointer position: snapped, then sized by the held values.
  Anchor draw_target(double x, double y) const;
  // Whether the text may be typed into the active field; typing it when it may.
  bool draw_accepts(std::string_view text) const;
  void draw_type(std::string_view text);
  // Locks the draw text into the active field; false with the reason in the status.
  bool lock_draw_field();
  // The fields as the host shows them; none when the tool offers none.
  std::optional<draw_input::DrawInput> draw_input() const;

  // Clicks of the drawing and editing tools, screen positions in canvas pixels; outcomes in the status.
  // The next point of a drawing tool, sized by the typed values, or a spline or calibration point.
  void draw_click(double x, double y);
  // Fillet or Chamfer at the corner near the click, one undo step; the new curve becomes the selection.
  void corner_click(double x, double y);
  // Trim or Extend the curve under the click, one undo step.
  void edit_line_at(double x, double y);
  // One pointer move of a curve end drag: the curve from the drag's start extended to the pointer.
  void extend_along(ExtendDrag& drag, double x, double y);
  // Mirrors the entities just placed about the dynamic mirror axis, within the placement's undo step.
  void mirror_drawn(std::span<const std::uint64_t> placed);
  // A drawing tool's click: the anchor joins the gesture, and once the tool has all its clicks the shape
  // is built, tied to what the clicks snapped to, sized by the typed values and solved as one undo step;
  // the outcome is in the status, a refusal leaves the sketch and history as they were.
  void place(const Anchor& at);
  // The multi-curve shape of the current tool built on the sketch from the anchors' positions: the new
  // curve ids, or the builder's sentence.
  std::expected<std::vector<std::uint64_t>, std::string> add_composite(std::span<const Anchor> at);
  // The centre point of a circle or an arc; none for anything else.
  std::optional<std::uint64_t> round_centre(std::uint64_t entity) const;
  // After a line is placed ([start, end]): closes the chain when the end snapped to its first point,
  // else starts the next segment from the end.
  void continue_chain(std::array<std::uint64_t, 2> line, const Anchor& end);
  // Ends the line chain, cancelling the gesture.
  void end_chain();
  // The spline of the positions: through them for the Spline tool, on them as control points for the
  // control point tool; closed repeats the first position at the end.
  spline::Outcome<spline::BSplineN<model::Vec2>> spline_through(std::span<const model::Vec2> positions,
                                                                bool closed) const;
  // Adds the spline of the gesture's clicks as one undo step; fewer than two clicks stay.
  void finish_spline(bool closed);
  // The drawing area in canvas pixels, lowest corner first; a hosted editor's is the whole canvas.
  std::pair<model::Vec2, model::Vec2> drawing_area() const;

  // The editor's own panels, in canvas pixels; only an editor with `panels` set shows them.
  // The buttons a press can hit now: the grid panel when open, else the value dialog while a value is
  // typed, else the dimension list.
  std::vector<Button> panel_buttons() const;
  std::vector<Button> value_dialog_buttons() const;
  std::vector<Button> grid_panel_buttons() const;
  // One row and one remove button per shown constraint, from `list_scroll`.
  std::vector<Button> dimension_list_buttons() const;
  // Runs the first enabled button under the press; answers whether one was hit.
  bool panel_press(model::Vec2 at);
  void run_panel_action(const PanelAction& action);
  // Typed text into the grid spacing being edited; a text with a character no spacing takes is dropped.
  void insert_grid_text(std::string_view text);
  // Reads the typed spacing as a length and stores it when it is in range; the text stays otherwise.
  void commit_grid_value();
  // The wheel over the dimension list scrolls it one row; answers whether the position was over it.
  bool dimension_list_wheel(model::Vec2 at, double delta);

  // Snapping, screen positions in canvas pixels. The anchor of a position; the anchor of the last
  // pointer position, none for the tools that place nothing or a pointer outside the drawing area; the
  // closest point on the curves less than 7 px from the position (nearest first, ties the earlier).
  Anchor anchor(double x, double y) const;
  std::optional<Anchor> snap() const;
  std::optional<model::Vec2> nearest(double x, double y, std::span<const profile::Curve2> curves, model::Vec2 at,
                                     double tolerance) const;
  // Appends a landing for every sketch point placed on host snap geometry by the anchors, but the left-out
  // ids (ascending); hands the landings over, keeping those whose point is still there.
  void record_landings(std::span<const std::uint64_t> leave_out, std::span<const Anchor> anchors);
  std::vector<host::Landing> take_host_landings();

 private:
  // Makes the first empty slot after the active one active; none empty keeps it.
  void advance_slot();
  void set_slot_note(std::size_t slot, std::string text);
  // The handlers `input` hands presses, moves, releases and the keys no entry took to; filled by the
  // press, drag and key-binding code, until then they do nothing.
  void press_input(model::Vec2 at);
  void move_input(model::Vec2 at);
  void release_input();
  void key_binding(const InputEvent::Key& key);
  // The dwell and wheel rules of `input`.
  void dwell_at(model::Vec2 at);
  void wheel(double delta, model::Vec2 at);
  // Keys while the grid panel is open or a value is typed, and the line tools' arrow locks; false when
  // the key goes on to the draw values and bindings.
  bool entry_key(const InputEvent::Key& key);
  // The key the catalogue is cached under: the sketch, the tool, the selection and the focus.
  std::uint64_t catalog_key() const;
  // Steps 4 to 10 of a transaction on the closure's working copy. The linked-geometry guard checks the
  // copy against `guard` when given (a verb that releases linked geometry), else against `before`.
  std::expected<void, std::string> settle(model::Sketch before, model::Sketch work,
                                          const model::Sketch* guard = nullptr);
  // The canvas's tool previews and cues, after the sketch and its annotations.
  void paint_previews(Layers& layers) const;
  using TypedValues = std::vector<std::pair<draw_input::DrawValue, double>>;
  // The placements of `place` once the gesture is complete; `before` is the sketch the gesture began on.
  void place_point(const Anchor& at, const TypedValues& typed);
  void place_composite(model::Sketch before, const std::vector<Anchor>& gesture, const TypedValues& typed);
  void finish_single(std::uint64_t entity, model::Sketch before, const std::vector<Anchor>& gesture,
                     const TypedValues& typed);
  // A sketch as a solve left it and that solve's report: where the next solve of a changed copy starts.
  struct Solved {
    model::Sketch sketch;
    solver::SolveReport report;
  };
  // Keeps the alignments the line's clicks snapped to as relations where they hold without conflict or
  // repetition, recording each in `auto_relations`. `before` is the sketch `report` describes; the last
  // solved copy is handed back when a candidate was tried.
  std::optional<Solved> infer_line_relations(std::uint64_t line, const std::vector<Anchor>& gesture,
                                             const model::Sketch& before);
};

}  // namespace ombric_sketch::editor
