// The editable state of one part feature while it is created or reopened: its kind, the numbers as typed,
// the references picked, and the options chosen. A plain value, compared field by field.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "ombric_core/command.hpp"
#include "ombric_core/form/values.hpp"
#include "ombric_core/hole.hpp"
#include "ombric_core/schema_form.hpp"
#include "ombric_core/selection.hpp"
#include "ombric_core/selection/item.hpp"
#include "ombric_part/feature/named.hpp"
#include "ombric_part/feature/placement.hpp"
#include "ombric_part/feature/refs.hpp"
#include "ombric_part/feature/values.hpp"
#include "ombric_part/region.hpp"

namespace ombric_part::feature {
struct AxisRef;
struct Axis;
struct FeatureKind;
}  // namespace ombric_part::feature
namespace ombric_part::part {
struct Part;
class FeatureList;
}  // namespace ombric_part::part
namespace ombric_part::form {
struct Ref;
}
namespace ombric_part::interface {
struct Connector;
}
namespace ombric_sketch::plane {
struct SketchPlane;
}

namespace ombric_core::form {

// A feature's bound expressions: number name to expression text.
using Bindings = std::map<std::string, std::string>;

// ") * 0.017453292519943295": what follows the typed text of a bound angle after its "(".
inline constexpr std::string_view ANGLE_SUFFIX = ") * 0.017453292519943295";
// Radians per degree, the factor of every angle typed in degrees.
inline constexpr double RADIANS_PER_DEGREE = 0.017453292519943295;

// A typed text turned into a value: the number, and the trimmed text when it was an expression.
struct Evaluated {
  double value = 0.0;
  std::optional<std::string> expression;
  friend bool operator==(const Evaluated&, const Evaluated&) = default;
};

// A length as people read it, and whether the text only approximates the value.
struct Said {
  std::string text;
  bool approximate = false;
  friend bool operator==(const Said&, const Said&) = default;
};

struct Form;

// One thing a pick slot takes: a pick of the type, or a plane from the list of planes.
struct Accept {
  struct Kind {
    ombric_part::schema::PickType type;
  };
  struct PlaneItem {};
  std::variant<Kind, PlaneItem> value;
};

// One row of the slot table: a pick slot of a form kind.
struct SlotSpec {
  std::string_view sketch_prompt;  // asked instead of `prompt` while the form has no sketch; empty for none
  std::string_view label;
  std::span<const Accept> accepts;
  std::string_view prompt;  // empty for an optional slot
  std::uint32_t order = 0;  // display order
  std::size_t minimum = 0;  // picks needed before the prompt moves on; 0: optional
  SlotField field = SlotField::None;
};

// The pick slots of a hand-made form kind in table order; none for Schema.
std::span<const SlotSpec> slot_table(const FormKind& kind);

// The pick a stored point place stands for: a face, an edge or a vertex; none for anything else.
std::optional<selection::Pick> pick_of(const ombric_part::interface::Connector& at);

// A feature kind built from a form, with the bound expressions of its numbers.
using Built = std::pair<ombric_part::feature::FeatureKind, Bindings>;

// One standalone point of a hole's position sketch: its id, sketch coordinates and free axes.
struct SketchPosition {
  std::uint64_t point = 0;
  double x = 0.0;
  double y = 0.0;
  bool x_free = false;
  bool y_free = false;
  friend bool operator==(const SketchPosition&, const SketchPosition&) = default;
};

// How holes live in position sketches: the part library's conversion of a clicked hole, the listing of a
// position sketch and the writing of a form's positions into it. Empty members are not available: a
// clicked hole then stays a plain hole, a position sketch lists nothing and its points are left as they are.
struct HoleSketches {
  std::function<std::expected<std::uint64_t, std::string>(ombric_part::part::Part&, std::uint64_t hole)> to_sketch;
  std::function<std::expected<std::vector<SketchPosition>, std::string>(const ombric_part::part::Part&,
                                                                         std::uint64_t sketch)>
      positions;
  std::function<std::expected<void, std::string>(const Form&, ombric_part::part::Part&, std::uint64_t sketch)>
      write_positions;
};

struct Form {
  bool flip = false;          // reverses the direction or axis made (a rib's side, a thread's hand, ...)
  bool rotate = false;        // a Move/Copy Body turns about the axis instead of moving along a direction
  bool copy = false;          // keeps the source body and adds the moved or mirrored one
  bool pattern_flag = false;  // the per-feature flag pattern features use, carried from reopening to applying
  FormKind kind;
  std::optional<std::uint64_t> editing;  // the feature being edited; none while creating
  std::optional<std::pair<std::uint64_t, std::uint64_t>> id_pair;
  std::string name;  // as typed; empty: a name is made
  std::optional<ombric_part::feature::Placement> plane;
  std::optional<std::uint64_t> sketch;
  std::vector<ombric_part::region::RegionKey> regions;
  std::string distance = "10";
  EndCondition end = EndCondition::Blind;
  std::optional<SecondDirection> second;
  std::optional<Thin> thin;
  ThreadSettings thread;
  ombric_part::feature::Mode mode = ombric_part::feature::Mode::NewBody;
  AxisChoice axis;
  std::string angle = "360";  // degrees
  std::optional<std::string> angle2;
  std::vector<Number> numbers;
  std::vector<ombric_part::feature::EdgeRef> edges;
  std::vector<ombric_part::feature::FaceRef> faces;
  std::vector<std::uint64_t> features;
  WorldAxis world_axis;
  std::optional<PickedAxis> picked_axis;
  std::optional<std::uint64_t> axis_feature;
  SweepOrient orient = SweepOrient::FollowPath;
  std::optional<selection::Pick> at;
  ombric_part::feature::WrapKind wrap = ombric_part::feature::WrapKind::Emboss;
  std::vector<std::uint64_t> skip;
  hole::HoleSettings hole;
  std::vector<std::pair<double, double>> positions;
  // Per position: none before it is in the position sketch, else (point id, x free, y free).
  std::vector<std::optional<std::tuple<std::uint64_t, bool, bool>>> position_keys;
  std::optional<std::uint64_t> position_sketch;
  std::optional<ombric_part::feature::HoleRow> row;
  ombric_part::feature::Keep keep = ombric_part::feature::Keep::Below;
  std::optional<ombric_part::feature::FaceRef> face;
  std::optional<ombric_part::feature::VertexRef> vertex;
  std::vector<std::pair<std::uint64_t, ombric_part::region::RegionKey>> sections;
  std::optional<std::uint64_t> path;
  std::optional<schema_form::SchemaForm> schema;
  std::optional<std::pair<double, bool>> taper;  // radians, outward
  ombric_part::feature::FillLayout layout = ombric_part::feature::FillLayout::Square;
  std::optional<std::string> fitted_spacing;
  std::optional<std::string> twist;
  std::optional<double> teardrop_angle;  // radians; none: the teardrop's default

  // Made, copied, compared and destroyed in the library: every includer would emit them again.
  Form();
  Form(const Form&);
  Form(Form&&) noexcept;
  Form& operator=(const Form&);
  Form& operator=(Form&&) noexcept;
  ~Form();
  friend bool operator==(const Form&, const Form&);

  // The blank form of a kind: every field at its default, `copy` set for a Mirror Body.
  static Form blank(FormKind kind);

  // Starting a form. The blank form for the part: joining existing bodies when there are any, hole
  // settings in the part's unit.
  static Form fresh(FormKind kind, const ombric_part::part::Part& part);
  // A Schema form carrying the schema form.
  static Form of_schema(schema_form::SchemaForm schema, std::optional<std::uint64_t> editing, std::string name);
  // The feature the form makes with its kind's fixed starting values (millimetres), or why it has none.
  std::expected<ombric_part::feature::FeatureKind, std::string> template_() const;
  // The numbers of the template's feature; none when the kind has no template.
  void default_numbers();
  // The distance and every length number rewritten from millimetres into the units (0 mm, 1 cm, 2 m, 3 in).
  void start_in_units(std::uint8_t units);
  // (id, name) of the extrudes and revolves the form may repeat: those before the edited feature.
  std::vector<std::pair<std::uint64_t, std::string>> seed_candidates(const ombric_part::part::Part& part) const;
  // "Fillet 3": the kind's name and one more than the part's features of that form kind.
  static std::string next_name(const FormKind& kind, const ombric_part::part::Part& part);
  // The name the applied feature gets: the typed name trimmed, else the kind's display name.
  std::string applied_name() const;

  // Numbers. One per numeric field of the kind, its bound expression when there is one (an angle's
  // unwrapped), else the value written out (angles in degrees).
  static std::vector<Number> numbers_of(const ombric_part::feature::FeatureKind& kind, const Bindings* bound);
  // The first number of the name takes the value written out, or the text as it is; false when none has it.
  bool set_number(std::string_view number_name, double value);
  bool set_expr(std::string_view number_name, std::string_view text);
  // The kind with the form's twist turned on and set, the twist's expression bound; or why not.
  std::expected<ombric_part::feature::FeatureKind, std::string> twisted(ombric_part::feature::FeatureKind made,
                                                                        const ombric_part::part::Part& part,
                                                                        Bindings& bound) const;

  // (key, "Region 2 with 1 hole") of each region of the sketch's result, in its order; none without one.
  static std::vector<std::pair<ombric_part::region::RegionKey, std::string>> sketch_regions(
      const ombric_part::part::Part& part, std::uint64_t sketch);

  // Ids of the line entities of the form's sketch, in the sketch's order.
  std::vector<std::uint64_t> lines(const ombric_part::part::Part& part) const;

  // Axes. The form's axis as a line in its sketch, or why not.
  std::expected<ombric_part::feature::Axis, std::string> axis_line(
      const ombric_part::part::FeatureList& part_features) const;
  // The first of SketchX, SketchY and the sketch's lines that gives exactly this line; else Custom.
  AxisChoice axis_choice(const ombric_part::part::Part& part, const ombric_part::feature::Axis& line) const;
  // The same, trying the line reversed second (reported as true).
  std::pair<AxisChoice, bool> axis_choice_way(const ombric_part::part::Part& part,
                                              const ombric_part::feature::Axis& line) const;
  // Reads a feature's axis along a connector back into the form; any other axis leaves it unchanged.
  void read_axis(const ombric_part::part::Part& part, const ombric_part::feature::AxisRef& axis);
  // The axis the form stands for: along the picked face or edge, else normal to its world axis's plane.
  ombric_part::feature::AxisRef axis_ref() const;

  // Pick slots. What to ask for next: the prompt of the first slot of the kind, in table order, holding
  // fewer picks than it needs; none when every slot is filled.
  std::optional<std::string_view> prompt() const;
  // The value when present; else the prompt, or "pick its inputs first" when nothing is asked.
  template <class T>
  std::expected<T, std::string> asked(const std::optional<T>& present) const {
    if (present) return *present;
    const auto asking = prompt();
    return std::unexpected(asking ? std::string(*asking) : std::string("pick its inputs first"));
  }

  // Routing picks and selected items into the pick slots. Items no slot takes are skipped.
  void route(const ombric_part::part::Part& part, std::span<const selection::item::Item> items);
  // Every slot but the positions emptied, then the items routed.
  void repick(const ombric_part::part::Part& part, std::span<const selection::item::Item> items);
  // True when the item was taken; false leaves the form unchanged.
  bool take_item(const ombric_part::part::Part& part, const selection::item::Item& item);
  bool take_pick(const ombric_part::part::Part& part, const selection::Pick& pick);
  // Removes an equal face reference (the others keep their order), else appends the face.
  static void toggle(std::vector<ombric_part::feature::FaceRef>& faces, const ombric_part::feature::FaceRef& face);
  // Empties what one slot filled.
  void clear_field(SlotField field);

  // Starting from picks. A form of the kind named "Fillet3", on the newest sketch and all its regions, with
  // the items routed.
  static Form with_selection(const FormKind& kind, const ombric_part::part::Part& part,
                             std::span<const selection::item::Item> items);
  // The same from viewport picks.
  static Form new_(const FormKind& kind, const ombric_part::part::Part& part, std::span<const selection::Pick> picks);
  // The starting form of a new feature, named "Fillet 3", with the selection routed.
  static Form for_selection(const FormKind& kind, const ombric_part::part::Part& part,
                            std::span<const selection::item::Item> selection);

  // (id, name) of the part's sketches before the edited feature (all when creating).
  std::vector<std::pair<std::uint64_t, std::string>> sketches(const ombric_part::part::Part& part) const;
  // The field of the kind's first slot taking a sketch; None when no slot does.
  static SlotField sketch_field(const FormKind& kind);

  // The slot rows as shown, in display order, with the states of their picks when editing.
  std::vector<command::Slot> slots(const ombric_part::part::Part& part) const;
  // A form of another method of the same command, carrying the picks, sketch, regions and distance over.
  Form switch_method(const ombric_part::part::Part& part, const FormKind& target) const;

  // Hole positions. A click on the part (ray in model space, the reference hit) added as a position on the
  // hole's face, snapped to its centre or an edge's middle; the first click on a face sets the face.
  std::expected<void, std::string> add_hole_at(const ombric_part::part::Part& part, cadkernel::math::Vec3 origin,
                                               cadkernel::math::Vec3 direction,
                                               const ombric_part::form::Ref& clicked);
  // A new linear pattern's spacing text set from the seeds' extent, unless the user typed one.
  void fit_spacing(const ombric_part::part::Part& part);

  // The clicked-position hole of the form at the centres; the prompt without a plane.
  std::expected<ombric_part::feature::FeatureKind, std::string> clicked_hole(
      std::vector<std::pair<double, double>> centres) const;

  // Building: the feature kind the form makes, with the bound expressions of its numbers, or the first
  // sentence of refusal. The part is only read.
  std::expected<Built, std::string> build(const ombric_part::part::Part& part) const;
  // Applying: the form's feature added to the part, or put in place of the edited one, with its axis
  // source, links, hole positions, threads and teardrops, as one undo step; the feature's id. A refusal,
  // or an exception, leaves the part as it was.
  std::expected<std::uint64_t, std::string> apply(ombric_part::part::Part& part,
                                                  const HoleSketches& holes = {}) const;
  // Reopening: the form that makes the feature with the id, editing it. The part is only read.
  static std::expected<Form, std::string> edit(const ombric_part::part::Part& part, std::uint64_t id,
                                               const HoleSketches& holes = {});
};

// The position sketches of the part library: clicked holes converted by `Part::hole_to_sketch`, sketches
// listed by `Part::hole_positions`, and a form's positions written into its sketch (points no key names
// removed, new ones added, moved ones set or moved by their dimensions). The writing is one part
// transaction, and `Form::apply` runs it inside its own: a refusal keeps none of its changes.
HoleSketches part_hole_sketches();

// The value of a typed text: a finite plain number as it is, else the expression evaluated in the part's
// length unit over its parameters; or the evaluator's sentence.
std::expected<Evaluated, std::string> value(std::string_view text, const ombric_part::part::Part& part);

// "Front Plane", "Top Plane", "Right Plane", else the part's label of the placement.
std::string plane_name(const ombric_part::part::Part& part, const ombric_part::feature::Placement& placement);
// The sketch plane of a placement in the part's final bodies; none when it cannot be found.
std::optional<ombric_sketch::plane::SketchPlane> placement_plane(const ombric_part::part::Part& part,
                                                                 const ombric_part::feature::Placement& placement);

// Each position expanded into a row of `count` holes centred on it, when a row of two or more is given;
// else the positions unchanged.
std::vector<std::pair<double, double>> row_positions(const std::vector<std::pair<double, double>>& positions,
                                                     const std::optional<ombric_part::feature::HoleRow>& row);

// Lengths for people. A starting text of millimetres in the units, rounded to a 1-2-2.5-5 step; none for a
// text that is not a plain number.
std::optional<std::string> starting_text(std::string_view text, std::uint8_t units);
// The value rounded to the unit's display step (0.001 mm, 0.001 cm, 0.00001 m, 0.0001 in), never "-0".
std::string display_length(std::uint8_t units, double value);
// The value with the unit's decimals (2, 3, 5, 4), trailing zeros dropped, U+2212 for a minus and U+202F
// between thousands from five digits on.
Said said_length(std::uint8_t units, double value);

}  // namespace ombric_core::form
