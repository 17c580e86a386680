// The feature command being carried out: what is picked into its slots, the values, formulas, choices and
// options of its form, and the feature it reopens. A short-lived value, built afresh from the armed record
// whenever one is needed and compared field by field to tell whether anything changed. Beside it: the nine
// verbs built directly on the kernel, the verb value table, the rules for picks and slots, the geometry
// read from picks, and the reference planes built from them.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cadkernel/math.hpp"
#include "ombric_core/form.hpp"
#include "ombric_core/selection/item.hpp"
#include "ombric_core/slots.hpp"
#include "ombric_sketch/plane.hpp"
#include "tarnel_fe/fwd.hpp"

namespace tarnel_fe::engine::command {

using ombric_core::selection::item::Item;

// Turns the command's state into a feature; two makers are equal when they hold the same state. The
// design engine builds previews and commits through it.
struct Maker {
  Maker() = default;
  Maker(const Maker&) = default;
  Maker& operator=(const Maker&) = default;
  virtual ~Maker() = default;
  virtual std::expected<ombric_part::feature::Feature, std::string> feature(
      const ombric_part::part::Part& part) const = 0;
  virtual bool same(const Maker& other) const = 0;
};

// The position-sketch point a hole place stands on, with the two free-axis flags the part reports for it.
struct PlacePoint {
  std::uint64_t point = 0;
  std::uint8_t x_free = 0;
  std::uint8_t y_free = 0;
  friend bool operator==(const PlacePoint&, const PlacePoint&) = default;
};

// Whether the line entity is among the wires a sketch offers; empty: no line counts.
using Wires = std::function<bool(const ombric_part::part::Part&, std::uint64_t sketch, std::uint64_t line)>;

struct Command {
  // The verb ("Extrude", "Plane", "Hole", …) or the title of a schema-driven command's kind.
  std::string title{};
  // The pick slots and their items; `fill.alternative` is the way of the command's need.
  ombric_core::slots::Fill fill{};
  // Numbers by field label, read from the front.
  std::vector<std::pair<std::string, double>> values{};
  // Labels of the options switched on.
  std::vector<std::string> options{};
  // The feature being reopened.
  std::optional<std::uint64_t> editing{};
  // (choice name, index) as a history: the last entry of a name wins.
  std::vector<std::pair<std::string, std::uint64_t>> choices{};
  // Hole positions in the placement plane, with the sketch point each stands on (none: set by hand).
  std::vector<std::pair<double, double>> places{};
  std::vector<std::optional<PlacePoint>> place_points{};
  // The extra input beside the slots: an edge to turn about, a direction, the end of an "Up to…".
  std::optional<Item> target{};
  // Formulas typed into fields, by label.
  std::vector<std::pair<std::string, std::string>> formulas{};
  // The form of a schema-driven command; none for a verb.
  std::shared_ptr<const ombric_core::form::Form> form{};
  // The picks of a reopened feature were changed.
  bool repicked = false;
  // Builds the feature in place of the verb rules when set (a caller's own maker).
  std::shared_ptr<const Maker> maker{};

  // The command of a schema-driven form: no slots, way 0, editing what the form edits.
  static Command generic(std::string title, ombric_core::form::Form form,
                         std::vector<std::pair<std::string, double>> values,
                         std::vector<std::pair<std::string, std::string>> formulas);

  // The feature the command would add, or why it cannot: its id the one it has or will have, its name the
  // reopened feature's, empty for a new one. Only reads the command and the part.
  std::expected<ombric_part::feature::Feature, std::string> feature(const ombric_part::part::Part& part) const;
  // The core form the command stands for, rebuilt from scratch on every call, or why none can be made yet.
  std::expected<ombric_core::form::Form, std::string> form_in(const ombric_part::part::Part& part) const;
  // The value of the label when it counts as entered: any typed value of a new command; of a reopened one,
  // a value its feature does not hold, or one that follows a formula; none for a value shown and left.
  std::optional<double> entered(const ombric_part::part::Part& part, std::string_view label) const;
  // The text a form number takes from an entered label: its formula when the field binds one, else the
  // value's shortest decimal that reads back.
  std::string field_text(std::string_view label, double value) const;
  // The draft and second side of an Extrude form; the second angle and thin wall of a Revolve form. Both run
  // after the body mode, direction and end are set.
  void extrude_more(const ombric_part::part::Part& part, ombric_core::form::Form& made) const;
  void revolve_more(const ombric_part::part::Part& part, ombric_core::form::Form& made) const;
  // The two-direction pattern: the linear pattern of the same picks and values with the target's direction,
  // second count and spacing added. The part is only read.
  std::expected<ombric_part::feature::Feature, std::string> grid_feature(const ombric_part::part::Part& part) const;
  // The verb command that reopens the feature, from a kept command of it when given: the kinds no form edits
  // read from their fields, any other through its form, its references filled into the verb's slots as the
  // items that pick them. None when no verb reopens it.
  static std::optional<Command> editing_as(const ombric_part::part::Part& part, std::uint64_t feature,
                                           const Command* kept, const Wires& wires = {});
  // Binds the formulas the feature's form does not carry (the bound field table) to the committed feature;
  // the first refusal ends it, the formulas bound before it staying bound.
  std::expected<void, std::string> bind_after(ombric_part::part::Part& part, std::uint64_t feature) const;
  bool is_hole() const { return title == "Hole"; }
  // The hole a Hole command describes, its lengths in the document unit.
  hole::Chosen hole_in(ombric_part::feature::LengthUnit unit) const;

  // The index of the last entry of the choice; else its default ("fit" 1, "size" 3, "type" 1, "tip" 1
  // after type 2, "seat" 2 after a standard other than 0, 1 before; every other name 0).
  std::uint64_t choice(std::string_view name) const;
  // The first value of the label; none without one.
  std::optional<double> value(std::string_view label) const;
  // Whether the option is switched on.
  bool on(std::string_view option) const;
  // Whether the field of this label takes a formula in this verb's form.
  bool binds(std::string_view label) const;
  // The "Offset" formula, while "Offset" takes one.
  std::optional<std::string> formula() const;
  // The items of the direction slots (marker 0, pick type Direction), in slot and item order.
  static std::vector<Item> held(std::span<const ombric_core::slots::Slot> slots);
  // Every picked item, slot by slot.
  std::vector<Item> picked() const;
  // Sets the start offset of a plain extrude being built from the "start" choice; other kinds untouched.
  void start_at(ombric_part::feature::FeatureKind& kind, const ombric_part::part::Part& part) const;
  // The feature a plane command makes: the edited feature with the new kind, else the kind as the part
  // would add it now (next id, generated name), tried on a detached copy; the message when it is not there.
  static std::expected<ombric_part::feature::Feature, std::string> plane_of(
      std::optional<std::uint64_t> editing, const ombric_part::part::Part& part,
      ombric_part::feature::FeatureKind kind, std::string_view message);

  // Slot contents written into the built feature: a shell's bodies, a fillet's tangent-chain seeds.
  ombric_part::feature::Feature with_picks(ombric_part::feature::Feature built,
                                           const ombric_part::part::Part& part) const;

  // Reference planes from the picks: turned about the target edge, square to an edge at a corner, through
  // three corners, midway between two planes or faces.
  std::expected<ombric_part::feature::Feature, std::string> angled_plane(const ombric_part::part::Part& part) const;
  std::expected<ombric_part::feature::Feature, std::string> square_plane(const ombric_part::part::Part& part) const;
  std::expected<ombric_part::feature::Feature, std::string> three_point_plane(
      const ombric_part::part::Part& part) const;
  std::expected<ombric_part::feature::Feature, std::string> mid_plane(const ombric_part::part::Part& part) const;

  // The end condition of an Extrude "Up to…" its target; writes the form's up-to reference and offset
  // text. The message when the target cannot end it.
  std::expected<ombric_core::form::EndCondition, std::string> up_to_end(const ombric_part::part::Part& part,
                                                                        ombric_core::form::Form& built) const;

  friend bool operator==(const Command& a, const Command& b);
};

// What one way of a verb makes: a form kind (a schema kind by its key), or a refusal sentence.
struct Make {
  ombric_core::form::FormKind::Value kind = ombric_core::form::FormKind::Schema;
  std::string_view key;      // the schema key of a schema kind
  std::string_view refusal;  // not empty: the way refuses with it

  bool refuses() const { return !refusal.empty(); }
  ombric_core::form::FormKind form_kind() const;
};

// A verb built directly on the kernel.
struct OnKernel {
  std::string_view title;
  std::string_view id;                                   // its command id
  std::span<const Make> makes;                           // one per way of its need
  std::span<const ombric_core::form::FormKind::Value> also;  // further kinds it can make

  // `makes[way]`, or `makes[0]` past the list.
  const Make& at_way(std::size_t way) const;
};

// The nine verbs: Extrude, Revolve, Fillet, Chamfer, Shell, Mirror, Plane, Hole, Pattern.
std::span<const OnKernel> on_kernel();
// The verb of exactly this title; none for every other title.
const OnKernel* verb(std::string_view title);
// Whether the row makes the kind: among its ways (never a refusal; a schema kind by its key) or `also`.
bool makes(const OnKernel& row, const ombric_core::form::FormKind& kind);

// One number of a verb with its feature field and default (millimetres, degrees, counts).
struct VerbValue {
  std::string_view verb;
  std::string_view label;
  std::string_view key;
  double default_ = 0.0;
};
std::span<const VerbValue> verb_values();

// A formula bound to the feature after the commit: the verb, the field label and the feature field it binds.
struct BoundField {
  std::string_view verb;
  std::string_view label;
  std::string_view key;
};
std::span<const BoundField> bound_fields();

// Whether a verb command can reopen the feature; false for an id the part does not hold.
bool edits(const ombric_part::part::Part& part, std::uint64_t feature);

// Writes the command's built feature into the part: in place of the feature it reopens, else added at the
// rollback position when its id is still the part's next one (a new feature whose id another feature took
// since it was built is refused); the feature's id, or why not.
std::expected<std::uint64_t, std::string> commit(ombric_part::part::Part& part, const Command& command,
                                                 const ombric_part::feature::Feature& built);
// Commits a Hole command: applied at its position sketch's points, or committed at its clicked places and
// given a position sketch of its own when new; then its modelled threads and teardrops. Each step commits
// on its own; a failing step is the answer and the steps before it stay.
std::expected<std::uint64_t, std::string> commit_hole(ombric_part::part::Part& part, const Command& command);

// How an Extrude or Revolve joins the part, by option label: "Add", "New part", "Remove", "Intersect".
struct ModeOption {
  std::string_view label;
  ombric_part::feature::Mode mode = ombric_part::feature::Mode::Add;
};
std::span<const ModeOption> mode_options();

// The box around a pattern's seeds: a hole seed's centres, else its bodies; none for any other kind or when
// no seed has either.
std::optional<cadkernel::math::BBox> seeds_box(const ombric_part::part::Part& part,
                                               const ombric_part::feature::FeatureKind& kind);
// The number fields of a verb in form order; empty for any other title.
std::vector<std::string_view> value_names(std::string_view title);

// The feature with its kind replaced; bindings of fields the new kind lacks are dropped.
ombric_part::feature::Feature rekinded(const ombric_part::feature::Feature& feature,
                                       ombric_part::feature::FeatureKind kind);

// Picks and slots. Whether the pick may become the command's target instead of a slot item.
bool takes_extra(const ombric_part::part::Part& part, const Command& command, const Item& item);
// A Pattern's direction: the first item of its first direction slot; none otherwise.
const Item* along_of(const Command& command);
// Whether the item gives a direction: an origin axis, or a face or edge the part resolves as a connector.
bool direction(const ombric_part::part::Part& part, const Item& item);
// The pick carried onto the bodies before the reopened feature; a candidate naming the same element
// wins; none when it has no place there.
std::optional<Item> pick_before(const ombric_part::part::Part& part, std::uint64_t feature, const Item& item,
                                std::span<const Item> candidates);
// A face or edge pick that does not resolve on the bodies before the feature.
bool pick_lost(const ombric_part::part::Part& part, std::uint64_t feature, const Item& item);
// What the item stands for in a form of the kind: a body's first face for a body mirror, a face's edges
// for a fillet or chamfer, else itself.
std::vector<Item> routed(const ombric_part::part::Part& part, const ombric_core::form::FormKind& kind,
                         const Item& item, bool editing, std::uint64_t editing_id);

// Geometry of picks. The revolve axis a pick names in the sketch.
std::expected<ombric_core::form::AxisChoice, std::string> axis(const ombric_part::part::Part& part,
                                                               std::optional<std::uint64_t> sketch, const Item& item);
// A line in space as a line in the sketch plane's own coordinates, refused when it leaves the plane by
// more than 1e-6.
std::expected<ombric_core::form::AxisChoice, std::string> in_plane(const cadkernel::math::Frame& sketch,
                                                                   cadkernel::math::Vec3 origin,
                                                                   cadkernel::math::Vec3 direction);
// The face resolves on the current bodies and lies on a plane.
bool flat(const ombric_part::part::Part& part, const ombric_part::feature::FaceRef& face);
// The first edge of the current bodies along the direction (either sense), through the point within 1e-4
// when asked.
std::optional<Item> edge_along(const ombric_part::part::Part& part, cadkernel::math::Vec3 point,
                               cadkernel::math::Vec3 direction, bool through);
// The tangent chain through the seed edge: the seed first, then the edges in the order found.
std::vector<std::size_t> chain_of(const cadkernel::topo::Solid& body, std::size_t edge);
// Whether the stored edges are exactly the tangent chain of the first, on the bodies before the feature.
bool made_as_chain(const ombric_part::part::Part& part, std::uint64_t feature,
                   std::span<const ombric_part::feature::EdgeRef> edges);

// A revolve's axis in space and its angle in degrees.
struct RevolveAxis {
  cadkernel::math::Vec3 origin;
  cadkernel::math::Vec3 direction;  // unit
  double degrees = 0.0;
  friend bool operator==(const RevolveAxis&, const RevolveAxis&) = default;
};
std::optional<RevolveAxis> revolve_axis(const ombric_part::part::Part& part,
                                        const ombric_part::feature::FeatureKind& kind);
// The item that picks a stored placement again: its face, its datum, or a standard plane matched exactly.
std::optional<Item> placement_item(const ombric_part::feature::Placement& placement);

// Hole placement. A place is a point (x, y) in the plane the holes lie on.
using Place = std::pair<double, double>;
// Whether the holes go at the points of a position sketch (the Hole's second way), and which sketch: the
// first sketch point among the picks.
std::pair<bool, std::uint64_t> hole_sketch(const ombric_core::slots::Fill& fill);
// The plane the holes lie on: the picked face's, else the position sketch's; none when neither is there.
std::optional<ombric_sketch::plane::SketchPlane> places_plane(const ombric_part::part::Part& part,
                                                              const ombric_core::slots::Fill& fill);
// The places in model coordinates, in their order; empty without a plane.
std::vector<cadkernel::math::Vec3> hole_places(const ombric_part::part::Part& part,
                                               const ombric_core::slots::Fill& fill, std::span<const Place> places);
// The places a position sketch offers with the points they stand on; both empty when it offers none.
std::pair<std::vector<Place>, std::vector<std::optional<PlacePoint>>> sketch_places(
    const ombric_part::part::Part& part, std::uint64_t sketch);
// One sketch-point item per position of the sketch.
std::vector<Item> sketch_points(const ombric_part::part::Part& part, std::uint64_t sketch);
// Where a click on the picked face puts a new hole, snapped as the hole form snaps it.
std::expected<Place, std::string> hole_centre(const ombric_part::part::Part& part, const Item& face,
                                              cadkernel::math::Vec3 hit, cadkernel::math::Vec3 direction);
// Where a click moves a hole: on the picked face, else where the ray meets the holes' plane.
std::expected<Place, std::string> place_at(const ombric_part::part::Part& part, const ombric_core::slots::Fill& fill,
                                           cadkernel::math::Vec3 hit, cadkernel::math::Vec3 direction);
// Whether the clicked face lies in the plane of the first placement face, facing the same way.
bool coplanar(const ombric_part::part::Part& part, const Item& first, const Item& clicked);

// Filling a command from the selection. The command's slots filled from the items as if they had been
// selected one by one before arming, with the refused items and why; none for a title that is no verb on
// the kernel or a selection the command cannot take. `editing` is the feature being reopened.
std::optional<ombric_core::slots::Fill> fill_edit(const ombric_part::part::Part& part, std::string_view title,
                                                  std::span<const Item> items, std::optional<std::uint64_t> editing);
// "Extrude 3", "Cut 1", "Revolve cut 2": the default name of the verb's next feature; none for no verb.
std::optional<std::string> next_name(const ombric_part::part::Part& part, std::string_view title, bool cut);

// Prompts, choices and options. The (label, hint) of a slot's pick field, by the slot's marker (its need's
// tag) and pick type.
std::pair<std::string_view, std::string_view> well(std::string_view title, std::uint8_t marker,
                                                   ombric_part::schema::PickType pick);
// The same for the command: a Hole on a position sketch and a circular Pattern's axis come first.
std::pair<std::string_view, std::string_view> well_of(const Command& command, std::uint8_t marker,
                                                      ombric_part::schema::PickType pick);
// The prompt line's question for the command's next step; none when there is nothing to ask.
std::optional<std::string> asks(const Command& command, const ombric_part::part::Part& part);
// A new Shell with nothing picked on a single body that already has a working shell.
bool hollow_already(const Command& command, const ombric_part::part::Part& part);
// A Shell with nothing picked that can hollow the part's one body closed.
bool hollows_closed(const Command& command, const ombric_part::part::Part& part);
// The hint shown after a selected sketch's name.
std::string_view sketch_offers(const ombric_part::part::Part& part, std::uint64_t sketch);
// The feature is a sketch that fails to build.
bool unsolved(const ombric_part::part::Part& part, std::uint64_t sketch);
// The sketch is a built 2D sketch with the part's bodies behind its plane, none in front of it.
bool into_part(const ombric_part::part::Part& part, std::uint64_t sketch);
// What switching one of the form's extra options does: (choice name, new index), or why it cannot.
std::expected<std::pair<std::string, std::uint64_t>, std::string> more_action(const Command& command,
                                                                              std::string_view label);
// Why an Extrude option cannot be switched on now; none when it can.
std::optional<std::string_view> extrude_more_why(const Command& command, std::string_view label);
// The choices and values a changed choice applies: the choice first, then what it brings along.
struct Chose {
  std::vector<std::pair<std::string, std::uint64_t>> choices;
  std::vector<std::pair<std::string, double>> values;
  friend bool operator==(const Chose&, const Chose&) = default;
};
std::expected<Chose, std::string> choose(const Command& command, std::string_view name, std::uint64_t index);
// A two-sided revolve's angles kept within one turn.
std::vector<std::pair<std::string, double>> fit_two_angles(std::vector<std::pair<std::string, double>> values);
// The option choices a built extrude reads back as: "draft", "second side", "wall side", "start".
std::vector<std::pair<std::string, std::uint64_t>> extrude_choices(const ombric_core::form::Form& form,
                                                                   const ombric_part::feature::FeatureKind& kind,
                                                                   std::uint64_t start);
// The same for a revolve: "two angles", "revolve thin", "wall side".
std::vector<std::pair<std::string, std::uint64_t>> revolve_choices(const ombric_core::form::Form& form);
// The value a built feature stores for a field label of its verb's form; none when it holds none.
std::optional<double> built(const ombric_part::feature::FeatureKind& kind, std::string_view label);

// End conditions and bounds. The single depth at which every hole of a Hole "Up to…" a flat face reaches
// it; none when the holes would need different depths or the face is parallel or behind.
std::optional<double> up_to_depth(const ombric_part::part::Part& part, const Command& command);
// The formulas bound to a reopened feature's numbers, by the labels of the verb's form fields.
std::vector<std::pair<std::string, std::string>> bound_of(std::string_view title,
                                                          const ombric_part::feature::FeatureKind& kind,
                                                          const std::map<std::string, std::string>* bindings);

}  // namespace tarnel_fe::engine::command
