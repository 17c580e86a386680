// The actions panels queue, keys and menus raise and notice buttons carry: one kind per user intent, with its
// payload. The dispatcher runs them at the end of the frame (or at once, through `AppState::run`).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <new>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "ombric_part/part/rgb.hpp"
#include "ombric_part/parts.hpp"
#include "tarnel_fe/bridge/action.hpp"
#include "tarnel_fe/commands.hpp"
#include "tarnel_fe/engine/asm/way_out.hpp"
#include "tarnel_fe/fwd.hpp"
#include "tarnel_fe/navigator/actions.hpp"
#include "tarnel_fe/state/action_type.hpp"
#include "tarnel_fe/state/document.hpp"
#include "tarnel_fe/state/files/act.hpp"
#include "tarnel_fe/state/markup.hpp"
#include "tarnel_fe/state/part_action.hpp"
#include "tarnel_fe/state/term_action.hpp"
#include "tarnel_fe/state/terminal.hpp"
#include "tarnel_fe/theme.hpp"
#include "tarnel_fe/viewport/nav.hpp"

namespace tarnel_fe::state::ui {
// Both presets are declared with their underlying type, which makes them complete one-byte types
// here. That lets `SetMouse` and `SetTrackpad` hold them by value and `sizeof` work below. The
// full definitions must keep `std::uint8_t`, or the declarations conflict.
enum class MousePreset : std::uint8_t;
enum class TrackpadPreset : std::uint8_t;
}  // namespace tarnel_fe::state::ui
namespace tarnel_fe::state::prefs {
// Declared opaquely for the same reason: `SetBadges` stores one by value. The enumerators can't be
// named from this declaration, so the field there starts from `{}`, the value 0.
enum class Badges : std::uint8_t;
}  // namespace tarnel_fe::state::prefs

namespace tarnel_fe::state::command {
// A command set aside while another ran, to be reopened (the command flow's); shared, compared by identity.
struct Aside {
  // `==` on a shared_ptr compares the pointers, not the records: two asides made separately with
  // equal contents differ, two copies of one aside are equal, and two null ones are equal. Holding
  // a copy keeps the record alive, and the const stops a holder from changing it for the others.
  std::shared_ptr<const AsideRecord> record;
  friend bool operator==(const Aside&, const Aside&) = default;
};
}  // namespace tarnel_fe::state::command

namespace tarnel_fe::state::asm_import {
// The import sheet's steps: a typed text for the first three, a switch for SetKeepCopy and SetBought.
enum class ImportStep : std::uint8_t {
  SetName = 0,
  SetVendor = 1,
  SetPartNumber = 2,
  NextUnit = 3,
  KeepUnit = 4,
  KeepDeclared = 5,
  SetKeepCopy = 6,
  SetBought = 7,
  Confirm = 8,
  ImportNow = 9,
  Close = 10,
};
// A step of the import sheet.
struct ImportAction {
  // The default is a real step, not a "nothing" value: `ImportAction{}` sets the name to an empty
  // text. Set the code explicitly for any other step.
  ImportStep code = ImportStep::SetName;
  // All three fields travel with every step and all three take part in `==`, even where the step
  // has no use for them. `Close` with a leftover text is therefore unequal to a plain `Close`.
  std::string text;
  bool on = false;
  friend bool operator==(const ImportAction&, const ImportAction&) = default;
};
}  // namespace tarnel_fe::state::asm_import

namespace tarnel_fe::state::asm_mate {
// A step of the Mate command.
struct MateAction {
  // An item picked while Mate is open.
  struct Pick {
    ombric_core::selection::item::Item item;
    friend bool operator==(const Pick&, const Pick&) = default;
  };
  // Which pick: the first (the part that moves) or the second.
  enum class Side : std::uint8_t { First = 0, Second = 1 };
  // Clears one of the two picks.
  struct ClearPick {
    // Left unset, this clears the first pick, the part that moves, so a button for the second pick
    // has to say so.
    Side which = Side::First;
    friend bool operator==(const ClearPick&, const ClearPick&) = default;
  };
  // Moves on without naming a reading, whereas `UseReading` names one by number.
  struct NextReading {
    friend bool operator==(const NextReading&, const NextReading&) = default;
  };
  struct UseReading {
    std::uint64_t reading = 0;
    friend bool operator==(const UseReading&, const UseReading&) = default;
  };
  // Carries no direction: it says to turn the mate over, not which way it should end up, so
  // raising it twice is not the same as raising it once.
  struct Flip {
    friend bool operator==(const Flip&, const Flip&) = default;
  };
  struct ToggleLimits {
    friend bool operator==(const ToggleLimits&, const ToggleLimits&) = default;
  };
  // The fields of the Mate command: the offset, the low limit, the high limit, the angle in degrees.
  enum class Field : std::uint8_t { Offset = 0, Low = 1, High = 2, Angle = 3 };
  // A field's value.
  struct SetValue {
    // The unit follows from `which`: the same 90 is an angle in degrees with `Field::Angle` and a
    // length with `Field::Offset`. Changing one field without the other changes what the number
    // means.
    double value = 0;
    Field which = Field::Offset;
    friend bool operator==(const SetValue&, const SetValue&) = default;
  };
  // The offset as typed (a number with its unit or a formula) and its value in mm.
  struct TypeOffset {
    // The text is kept beside its value and compared with it, so "10 mm" and "1 cm" are different
    // actions although both carry 10. The two must be filled from the same typed input, as nothing
    // here derives one from the other.
    std::string text;
    double value = 0;
    friend bool operator==(const TypeOffset&, const TypeOffset&) = default;
  };
  // The answer to a fight: 1 replace, 2 keep both; then Done.
  struct Choose {
    // `None` is neither of the two answers, so a default `Choose` has not decided the fight.
    engine::asm_::mate::WayOut choice = engine::asm_::mate::WayOut::None;
    friend bool operator==(const Choose&, const Choose&) = default;
  };
  // Separate from `Choose`, which carries the answer to a fight; this one has no payload.
  struct DoneRepeat {
    friend bool operator==(const DoneRepeat&, const DoneRepeat&) = default;
  };
  struct EditMates {
    // Mate ids, compared in order: {3, 7} and {7, 3} are unequal. An empty list is a valid value
    // and equals another empty list.
    std::vector<std::uint64_t> mates;
    friend bool operator==(const EditMates&, const EditMates&) = default;
  };
  // Settles a fight of a mate already in the assembly: replace the mates it fights, or make it driven.
  struct Resolve {
    // The id of the mate whose fight is settled, not of the ones it fights; those are not carried.
    std::uint64_t mate = 0;
    // False is the default and means making the mate driven, so replacing the others has to be
    // asked for.
    bool replace = false;
    friend bool operator==(const Resolve&, const Resolve&) = default;
  };
  // Two steps are equal only if they hold the same alternative and its payloads match, so
  // `NextReading` never equals `Flip` although both are empty. The first alternative is what a
  // default `MateAction` holds, an empty `Pick`. Reordering the list changes that default and
  // every `index()`.
  std::variant<Pick, ClearPick, NextReading, UseReading, Flip, ToggleLimits, SetValue, TypeOffset, Choose, DoneRepeat,
               EditMates, Resolve>
      what;
  friend bool operator==(const MateAction&, const MateAction&) = default;
};
}  // namespace tarnel_fe::state::asm_mate

namespace tarnel_fe::state::action {

// A step of dragging an assembly part (assembly editing's).
struct PartDragStep {
  // Begins the drag and is the one step that carries the part's id. `To`, `Drop` and `Cancel` name
  // no part, so they have meaning only after a `Start`.
  struct Start {
    std::uint64_t id = 0;
    P3 grab{};
    P3 toward{};
    friend bool operator==(const Start&, const Start&) = default;
  };
  // Sent as the drag goes on, with an origin and a direction rather than a finished position:
  // where the part lands has to be worked out from these by whoever runs the step.
  struct To {
    P3 origin{};
    P3 dir{};
    friend bool operator==(const To&, const To&) = default;
  };
  // Ends the drag without a point of its own, so the last `To` has to come first for its position
  // to count.
  struct Drop {
    friend bool operator==(const Drop&, const Drop&) = default;
  };
  // Inside `PartDragStep` the plain name `Cancel` means this struct and not the `Cancel` action
  // further down, which is a separate type.
  struct Cancel {
    friend bool operator==(const Cancel&, const Cancel&) = default;
  };
  // `Start` comes first, so a default step is a `Start` with id 0. Construct the wanted
  // alternative explicitly.
  std::variant<Start, To, Drop, Cancel> what;
  friend bool operator==(const PartDragStep&, const PartDragStep&) = default;
};

// One byte holds the slot, so a wider index has to be checked against 255 before it is narrowed
// into this field. `PressVerb` has the same shape; the type alone tells the two presses apart.
struct PressSlot {
  std::uint8_t slot = 0;
  friend bool operator==(const PressSlot&, const PressSlot&) = default;
};
struct PressVerb {
  std::uint8_t slot = 0;
  friend bool operator==(const PressVerb&, const PressVerb&) = default;
};
struct Arm {
  Verb verb;
  friend bool operator==(const Arm&, const Arm&) = default;
};
// Carries the item along with the verb, where `Arm` has the verb alone, so the command does not
// depend on what is selected by the time the action runs.
struct StartOn {
  Verb verb;
  Item item;
  friend bool operator==(const StartOn&, const StartOn&) = default;
};
// Arms a verb and makes a choice in one action. `choice` and `index` are the same pair as `name`
// and `index` in `Choose`, with the verb added.
struct ArmChoosing {
  Verb verb;
  std::string choice;
  std::size_t index = 0;
  friend bool operator==(const ArmChoosing&, const ArmChoosing&) = default;
};
struct SketchSlot {
  std::size_t slot = 0;
  friend bool operator==(const SketchSlot&, const SketchSlot&) = default;
};
// `slot` picks the slot and `pick` the entry inside it. Both are `std::size_t`, so swapping them
// compiles without complaint.
struct SketchUnpick {
  std::size_t slot = 0;
  std::size_t pick = 0;
  friend bool operator==(const SketchUnpick&, const SketchUnpick&) = default;
};
// For a kind with no fields the type is the whole message. Any two values are equal, and each
// still has size 1, so it counts in the size check at the end of the file.
struct Done {
  friend bool operator==(const Done&, const Done&) = default;
};
struct Finish {
  friend bool operator==(const Finish&, const Finish&) = default;
};
struct Cancel {
  friend bool operator==(const Cancel&, const Cancel&) = default;
};
struct DiscardSketch {
  friend bool operator==(const DiscardSketch&, const DiscardSketch&) = default;
};
struct DiscardCommand {
  friend bool operator==(const DiscardCommand&, const DiscardCommand&) = default;
};
// Inherits the identity comparison of `Aside`, and keeps the set-aside record alive for as long as
// the action waits in the queue.
struct Reopen {
  command::Aside aside;
  friend bool operator==(const Reopen&, const Reopen&) = default;
};
// The new value goes as text, not as a number, so it has to be read before it can be used. `name`
// and `text` are both strings, so keep to this order when building one with braces.
struct SetPartParam {
  std::string name;
  std::string text;
  friend bool operator==(const SetPartParam&, const SetPartParam&) = default;
};
// No name and an empty name are different values: `EditParam{}` holds none, `EditParam{""}` holds
// a name with no characters. Test the optional, not the string.
struct EditParam {
  std::optional<std::string> name;
  friend bool operator==(const EditParam&, const EditParam&) = default;
};
struct OpenValue {
  std::optional<document::Target> target;
  friend bool operator==(const OpenValue&, const OpenValue&) = default;
};
struct DeletePartParam {
  std::string name;
  friend bool operator==(const DeletePartParam&, const DeletePartParam&) = default;
};
struct DeleteUnusedParams {
  friend bool operator==(const DeleteUnusedParams&, const DeleteUnusedParams&) = default;
};
// None is a request in its own right and not a missing argument, so a handler has to cover it as
// well as a named configuration.
struct ActivateConfig {
  std::optional<std::string> name;
  friend bool operator==(const ActivateConfig&, const ActivateConfig&) = default;
};
// States the wanted result and does not flip it, so running it twice with `on` true ends the same
// as running it once. The name comes separately, in `AddConfig`.
struct NewConfig {
  bool on = false;
  friend bool operator==(const NewConfig&, const NewConfig&) = default;
};
struct AddConfig {
  std::string name;
  friend bool operator==(const AddConfig&, const AddConfig&) = default;
};
struct EditConfigName {
  std::optional<std::string> name;
  friend bool operator==(const EditConfigName&, const EditConfigName&) = default;
};
// The old name first, then the new one. Both are strings, so a swapped pair still compiles and
// would rename the wrong way round.
struct RenameConfig {
  std::string from;
  std::string to;
  friend bool operator==(const RenameConfig&, const RenameConfig&) = default;
};
struct OpenDesignTable {
  friend bool operator==(const OpenDesignTable&, const OpenDesignTable&) = default;
};
// The whole table goes as one string, so it is parsed when the action runs and not when it is
// raised.
struct ApplyDesignTable {
  std::string table;
  friend bool operator==(const ApplyDesignTable&, const ApplyDesignTable&) = default;
};
struct NewParam {
  bool on = false;
  friend bool operator==(const NewParam&, const NewParam&) = default;
};
// Same fields as `SetPartParam` but a type of its own, which keeps adding a parameter apart from
// changing one that exists.
struct AddPartParam {
  std::string name;
  std::string text;
  friend bool operator==(const AddPartParam&, const AddPartParam&) = default;
};
// Sets the flag to `on` and does not toggle it, so a stale or repeated press can't turn it the
// wrong way.
struct SetParamKey {
  std::string name;
  bool on = false;
  friend bool operator==(const SetParamKey&, const SetParamKey&) = default;
};
struct Repair {
  friend bool operator==(const Repair&, const Repair&) = default;
};
// One candidate for one broken reference: the feature, the reference's slot, item and lost-face hint, and
// the candidate's index.
struct RepairUse {
  std::uint64_t feature = 0;
  std::uint64_t slot = 0;
  std::uint64_t item = 0;
  // None means there is no hint, which differs from a hint at {0, 0, 0}. The three numbers are
  // compared exactly, so a hint worked out again with a tiny rounding difference makes the action
  // unequal.
  std::optional<std::array<double, 3>> face;
  // Counts within the candidates of this one reference, so it is only meaningful with the four
  // fields above and while that list keeps its order.
  std::size_t index = 0;
  friend bool operator==(const RepairUse&, const RepairUse&) = default;
};
// The likeliest candidates for every broken reference of the feature.
struct RepairAll {
  std::uint64_t feature = 0;
  friend bool operator==(const RepairAll&, const RepairAll&) = default;
};
// Applies the choices staged in Repair.
struct RepairDone {
  friend bool operator==(const RepairDone&, const RepairDone&) = default;
};
struct ToggleParams {
  friend bool operator==(const ToggleParams&, const ToggleParams&) = default;
};
// Unlike `SetPartParam` this carries a number and not text. None is separate from 0: scrubbing to
// zero holds a value, an empty optional holds nothing.
struct ScrubPartParam {
  std::string name;
  std::optional<double> value;
  friend bool operator==(const ScrubPartParam&, const ScrubPartParam&) = default;
};
struct Choose {
  std::string name;
  std::size_t index = 0;
  friend bool operator==(const Choose&, const Choose&) = default;
};
struct Repress {
  friend bool operator==(const Repress&, const Repress&) = default;
};
struct Feature {
  Verb verb;
  friend bool operator==(const Feature&, const Feature&) = default;
};
struct FeatureSlot {
  std::size_t slot = 0;
  friend bool operator==(const FeatureSlot&, const FeatureSlot&) = default;
};
struct FeatureUnpick {
  std::size_t slot = 0;
  std::size_t pick = 0;
  friend bool operator==(const FeatureUnpick&, const FeatureUnpick&) = default;
};
// `count` is a number of entries and not a position, so unlike `pick` in `FeatureUnpick` it can't
// be used to index the slot.
struct FeatureListed {
  std::size_t slot = 0;
  std::size_t count = 0;
  friend bool operator==(const FeatureListed&, const FeatureListed&) = default;
};
// Row and column both start at 0 by default, and the value is a plain number: a cell edit carries
// no formula or unit text.
struct FeatureCell {
  std::size_t row = 0;
  std::size_t col = 0;
  double value = 0;
  friend bool operator==(const FeatureCell&, const FeatureCell&) = default;
};
// Row 0 is a row. Only the empty optional means no row is named, so check `has_value()` and not
// whether the number is zero.
struct FeatureRow {
  std::optional<std::size_t> row;
  friend bool operator==(const FeatureRow&, const FeatureRow&) = default;
};
// A point and a direction, not a finished hole: the spot on the model has to be found from the
// two. Nothing here makes `dir` unit length.
struct PlaceHole {
  P3 point{};
  P3 dir{};
  friend bool operator==(const PlaceHole&, const PlaceHole&) = default;
};
struct RemoveHole {
  std::size_t index = 0;
  friend bool operator==(const RemoveHole&, const RemoveHole&) = default;
};
// Names the hole by its place in the list and then gives a point and direction as `PlaceHole`
// does. `DropHole` and `PutHoleBack` carry no index, so they refer to the hole already being
// moved.
struct MoveHole {
  std::size_t index = 0;
  P3 point{};
  P3 dir{};
  friend bool operator==(const MoveHole&, const MoveHole&) = default;
};
struct DropHole {
  friend bool operator==(const DropHole&, const DropHole&) = default;
};
struct PutHoleBack {
  friend bool operator==(const PutHoleBack&, const PutHoleBack&) = default;
};
// One coordinate of one hole. `commit` separates a value still being changed from a final one, and
// it is false by default, so a final entry has to set it.
struct SetPlace {
  std::size_t hole = 0;
  std::uint8_t axis = 0;
  double value = 0;
  bool commit = false;
  friend bool operator==(const SetPlace&, const SetPlace&) = default;
};
// Adds the feature's id to what `SetPlace` carries, so it can address a hole of a named feature.
// It has no `commit` flag.
struct SetPosition {
  std::uint64_t feature = 0;
  std::size_t hole = 0;
  std::uint8_t axis = 0;
  double value = 0;
  friend bool operator==(const SetPosition&, const SetPosition&) = default;
};
// `axis` is a bare byte that admits 0 to 255, so the range has to be checked where it is used as
// an index. The same goes for `SetPlace` and `SetPosition`.
struct PlacePart {
  std::uint64_t part = 0;
  std::uint8_t axis = 0;
  double value = 0;
  friend bool operator==(const PlacePart&, const PlacePart&) = default;
};
struct DimensionPositions {
  std::size_t index = 0;
  friend bool operator==(const DimensionPositions&, const DimensionPositions&) = default;
};
struct SketchCommand {
  Verb verb;
  friend bool operator==(const SketchCommand&, const SketchCommand&) = default;
};
// The sketch editor's own edit: "Cut", "Copy", "Paste", "Delete" or "Select all".
struct SketchEdit {
  Verb verb;
  friend bool operator==(const SketchEdit&, const SketchEdit&) = default;
};
struct SketchRelation {
  std::uint64_t id = 0;
  friend bool operator==(const SketchRelation&, const SketchRelation&) = default;
};
struct SketchCurve {
  std::uint64_t id = 0;
  friend bool operator==(const SketchCurve&, const SketchCurve&) = default;
};
// The dimension itself is not carried, only its new name or none, so the action relies on the
// dimension that is current when it runs.
struct RenameDimension {
  std::optional<std::string> name;
  friend bool operator==(const RenameDimension&, const RenameDimension&) = default;
};
struct Inspect {
  std::optional<std::string> overlay;
  friend bool operator==(const Inspect&, const Inspect&) = default;
};
struct Section {
  friend bool operator==(const Section&, const Section&) = default;
};
// The plane has no initialiser here, so give one whenever a `CutBy` is built.
struct CutBy {
  ombric_core::form::StandardPlane plane;
  friend bool operator==(const CutBy&, const CutBy&) = default;
};
struct ArmSectionPick {
  friend bool operator==(const ArmSectionPick&, const ArmSectionPick&) = default;
};
struct EditSection {
  friend bool operator==(const EditSection&, const EditSection&) = default;
};
struct SectionOff {
  friend bool operator==(const SectionOff&, const SectionOff&) = default;
};
struct SectionOffset {
  double value = 0;
  friend bool operator==(const SectionOffset&, const SectionOffset&) = default;
};
struct DraftAngle {
  double degrees = 0;
  friend bool operator==(const DraftAngle&, const DraftAngle&) = default;
};
struct Print {
  friend bool operator==(const Print&, const Print&) = default;
};
// A part-level change: rename (none gives the default name back), colour, material or how it is made.
struct PartSet {
  struct Rename {
    std::optional<std::string> name;
    friend bool operator==(const Rename&, const Rename&) = default;
  };
  struct Colour {
    // None is kept apart from any real colour, black included, so it can stand for having no
    // colour set.
    std::optional<ombric_part::part::Rgb> colour;
    friend bool operator==(const Colour&, const Colour&) = default;
  };
  struct Material {
    std::optional<ombric_part::parts::Material> material;
    friend bool operator==(const Material&, const Material&) = default;
  };
  struct Make {
    // The default is the `Print` enumerator of `Make`, not the `Print` action declared above.
    ombric_part::parts::Make make = ombric_part::parts::Make::Print;
    friend bool operator==(const Make&, const Make&) = default;
  };
  using Kind = std::variant<Rename, Colour, Material, Make>;
  // Holds one change at a time: a new name and a new colour take two actions. A default `PartSet`
  // is a `Rename` with no name, which gives the default name back, so it is not a no-op.
  Kind kind;
  friend bool operator==(const PartSet&, const PartSet&) = default;
};
// Adds the body to the change. `PartSet` has no idea which body it is for, so the two must stay
// together.
struct SetPart {
  ombric_part::feature::BodyKey body;
  PartSet change;
  friend bool operator==(const SetPart&, const SetPart&) = default;
};
// The model face (its outline) or edge to project into the open sketch.
struct SketchProject {
  // A face and an edge are separate alternatives, so a handler has to cover both. The default is a
  // `FaceRef`.
  std::variant<ombric_part::feature::FaceRef, ombric_part::feature::EdgeRef> what;
  friend bool operator==(const SketchProject&, const SketchProject&) = default;
};
struct RefineMesh {
  std::array<float, 2> size{};
  friend bool operator==(const RefineMesh&, const RefineMesh&) = default;
};
// The curve's position in the open session's list of other sketches' curves.
struct SketchCopy {
  // A position and not a feature id, although `SketchOpenEnds` and `FixSketch` use the same field
  // name. It is valid only while that list keeps its order.
  std::uint64_t sketch = 0;
  friend bool operator==(const SketchCopy&, const SketchCopy&) = default;
};
struct SketchSetting {
  std::uint16_t setting = 0;
  double value = 0;
  friend bool operator==(const SketchSetting&, const SketchSetting&) = default;
};
struct SketchValue {
  // The qualifier is needed: inside this struct the plain name `SketchValue` means the struct
  // itself.
  document::SketchValue kind{};
  double value = 0;
  friend bool operator==(const SketchValue&, const SketchValue&) = default;
};
struct SketchText {
  std::string text;
  friend bool operator==(const SketchText&, const SketchText&) = default;
};
// Two coordinates and no plane, whereas `PlaceHole` takes a point and a direction in space.
struct PlaceText {
  std::array<double, 2> point{};
  friend bool operator==(const PlaceText&, const PlaceText&) = default;
};
struct Sketch3 {
  std::uint8_t verb = 0;
  friend bool operator==(const Sketch3&, const Sketch3&) = default;
};
struct Sketch3Plane {
  std::size_t plane = 0;
  friend bool operator==(const Sketch3Plane&, const Sketch3Plane&) = default;
};
struct RemovePicture {
  std::size_t picture = 0;
  friend bool operator==(const RemovePicture&, const RemovePicture&) = default;
};
// Names the feature by id, while `SetFaceColour` needs a face reference. None differs from a fully
// transparent colour, which is still a colour.
struct SetFeatureColour {
  std::uint64_t feature = 0;
  std::optional<Rgba> colour;
  friend bool operator==(const SetFeatureColour&, const SetFeatureColour&) = default;
};
struct SetFaceColour {
  ombric_part::feature::FaceRef face;
  std::optional<Rgba> colour;
  friend bool operator==(const SetFaceColour&, const SetFaceColour&) = default;
};
struct Appearance {
  Item item;
  friend bool operator==(const Appearance&, const Appearance&) = default;
};
struct AcceptSuggestion {
  std::size_t index = 0;
  friend bool operator==(const AcceptSuggestion&, const AcceptSuggestion&) = default;
};
struct SketchCurveClick {
  std::array<double, 2> point{};
  friend bool operator==(const SketchCurveClick&, const SketchCurveClick&) = default;
};
struct SketchArcCondition {
  std::uint64_t a = 0;
  std::uint64_t b = 0;
  std::uint8_t condition = 0;
  friend bool operator==(const SketchArcCondition&, const SketchArcCondition&) = default;
};
struct SketchOpenEnds {
  std::uint64_t sketch = 0;
  friend bool operator==(const SketchOpenEnds&, const SketchOpenEnds&) = default;
};
struct SketchCloseGaps {
  std::uint64_t sketch = 0;
  friend bool operator==(const SketchCloseGaps&, const SketchCloseGaps&) = default;
};
// `fix` chooses among the fixes of the sketch named by `sketch`. `FixOpenSketch` leaves that id
// out, as the open sketch is implied.
struct FixSketch {
  std::uint64_t sketch = 0;
  std::size_t fix = 0;
  friend bool operator==(const FixSketch&, const FixSketch&) = default;
};
struct FixOpenSketch {
  std::size_t fix = 0;
  friend bool operator==(const FixOpenSketch&, const FixOpenSketch&) = default;
};
struct ShowConstraints {
  friend bool operator==(const ShowConstraints&, const ShowConstraints&) = default;
};
// The dimension's id is paired with that of the feature it belongs to. With a formula, `value`
// still travels beside it; without one, the number stands alone.
struct SetSketchDimension {
  std::uint64_t feature = 0;
  std::uint64_t dimension = 0;
  double value = 0;
  std::optional<std::string> formula;
  friend bool operator==(const SetSketchDimension&, const SetSketchDimension&) = default;
};
// A position and not a lasting id, so it refers to the tab order at the moment the action is
// raised.
struct SelectTab {
  std::size_t index = 0;
  friend bool operator==(const SelectTab&, const SelectTab&) = default;
};
struct CloseTab {
  std::size_t index = 0;
  friend bool operator==(const CloseTab&, const CloseTab&) = default;
};
struct Quit {
  friend bool operator==(const Quit&, const Quit&) = default;
};
struct CameToFront {
  friend bool operator==(const CameToFront&, const CameToFront&) = default;
};
struct NextTab {
  friend bool operator==(const NextTab&, const NextTab&) = default;
};
struct PreviousTab {
  friend bool operator==(const PreviousTab&, const PreviousTab&) = default;
};
struct Select {
  Item item;
  friend bool operator==(const Select&, const Select&) = default;
};
struct ToggleSelect {
  Item item;
  friend bool operator==(const ToggleSelect&, const ToggleSelect&) = default;
};
struct AddSelect {
  Item item;
  friend bool operator==(const AddSelect&, const AddSelect&) = default;
};
// `add` is false by default, so the box replaces the selection unless told to extend it. The items
// are compared in order, and an empty list is a valid value for a box that caught nothing.
struct BoxSelect {
  std::vector<Item> items;
  bool add = false;
  friend bool operator==(const BoxSelect&, const BoxSelect&) = default;
};
struct ClearSelection {
  friend bool operator==(const ClearSelection&, const ClearSelection&) = default;
};
// None says the pointer is over nothing. It has to be sent as well, or the last hovered item would
// stay lit.
struct Hover {
  std::optional<Item> item;
  friend bool operator==(const Hover&, const Hover&) = default;
};
// A value that is not a number never equals itself, so with one in `value` even a copy of this
// action compares unequal. The same holds for the other kinds that carry a double.
struct SetParam {
  std::string name;
  double value = 0;
  friend bool operator==(const SetParam&, const SetParam&) = default;
};
struct SetValue {
  std::string name;
  double value = 0;
  friend bool operator==(const SetValue&, const SetValue&) = default;
};
// Carries where the value came from as well as where it goes. Dragging from 12 to 15 gives `value`
// 15 and `previous` 12, so the old number is still known after the field has already moved. Both
// numbers and the formula take part in `==`.
struct CommitValue {
  document::Target target;
  double value = 0;
  std::optional<std::string> formula;
  double previous = 0;
  friend bool operator==(const CommitValue&, const CommitValue&) = default;
};
struct SetSketchPlane {
  document::SketchPlane plane;
  friend bool operator==(const SetSketchPlane&, const SetSketchPlane&) = default;
};
struct OpenPalette {
  friend bool operator==(const OpenPalette&, const OpenPalette&) = default;
};
struct OpenMore {
  friend bool operator==(const OpenMore&, const OpenMore&) = default;
};
struct ToggleAllTools {
  friend bool operator==(const ToggleAllTools&, const ToggleAllTools&) = default;
};
struct CloseAllTools {
  friend bool operator==(const CloseAllTools&, const CloseAllTools&) = default;
};
struct OpenList {
  ui::PaletteList list = ui::PaletteList::Features;
  friend bool operator==(const OpenList&, const OpenList&) = default;
};
struct ClosePalette {
  friend bool operator==(const ClosePalette&, const ClosePalette&) = default;
};
struct ToggleKeySheet {
  friend bool operator==(const ToggleKeySheet&, const ToggleKeySheet&) = default;
};
struct ToggleSettings {
  friend bool operator==(const ToggleSettings&, const ToggleSettings&) = default;
};
struct DocProps {
  bool on = false;
  friend bool operator==(const DocProps&, const DocProps&) = default;
};
struct SetUnits {
  ombric_part::feature::LengthUnit unit = ombric_part::feature::LengthUnit::Millimeter;
  friend bool operator==(const SetUnits&, const SetUnits&) = default;
};
struct ShowLicences {
  friend bool operator==(const ShowLicences&, const ShowLicences&) = default;
};
struct ShowAbout {
  friend bool operator==(const ShowAbout&, const ShowAbout&) = default;
};
struct ToggleAppMenu {
  friend bool operator==(const ToggleAppMenu&, const ToggleAppMenu&) = default;
};
struct CloseOverlay {
  friend bool operator==(const CloseOverlay&, const CloseOverlay&) = default;
};
struct ToggleNavigator {
  friend bool operator==(const ToggleNavigator&, const ToggleNavigator&) = default;
};
struct FocusCard {
  friend bool operator==(const FocusCard&, const FocusCard&) = default;
};
struct OpenCard {
  friend bool operator==(const OpenCard&, const OpenCard&) = default;
};
struct CloseCard {
  friend bool operator==(const CloseCard&, const CloseCard&) = default;
};
struct ToggleToolbar {
  friend bool operator==(const ToggleToolbar&, const ToggleToolbar&) = default;
};
// One kind wraps the whole family of terminal actions, so a new terminal action needs no new entry
// among the kinds here. `Bridge`, `File`, `Mate`, `Import` and `Nav` do the same for theirs. A
// wrapper grows with its payload, which can move the size checked at the end of the file.
struct Terminal {
  terminal::TermAction action;
  friend bool operator==(const Terminal&, const Terminal&) = default;
};
struct Bridge {
  bridge::BridgeAction action;
  friend bool operator==(const Bridge&, const Bridge&) = default;
};
struct SetNavSegment {
  NavSegment segment = NavSegment::Model;
  friend bool operator==(const SetNavSegment&, const SetNavSegment&) = default;
};
struct SetTheme {
  theme::ThemeChoice theme{};
  friend bool operator==(const SetTheme&, const SetTheme&) = default;
};
struct SetKeys {
  commands::KeysMode keys{};
  friend bool operator==(const SetKeys&, const SetKeys&) = default;
};
struct SetMouse {
  ui::MousePreset mouse{};
  friend bool operator==(const SetMouse&, const SetMouse&) = default;
};
struct SetTrackpad {
  ui::TrackpadPreset trackpad{};
  friend bool operator==(const SetTrackpad&, const SetTrackpad&) = default;
};
// Both flags are set at once, so changing one means passing the current state of the other:
// `SetGrid{true}` shows the grid but also sends `snap` as false.
struct SetGrid {
  bool shown = false;
  bool snap = false;
  friend bool operator==(const SetGrid&, const SetGrid&) = default;
};
struct SetBadges {
  prefs::Badges badges{};
  friend bool operator==(const SetBadges&, const SetBadges&) = default;
};
struct ColourByComponent {
  bool on = false;
  friend bool operator==(const ColourByComponent&, const ColourByComponent&) = default;
};
struct AsmMeasure {
  bool on = false;
  friend bool operator==(const AsmMeasure&, const AsmMeasure&) = default;
};
struct DismissStartCard {
  friend bool operator==(const DismissStartCard&, const DismissStartCard&) = default;
};
struct StartDemoJob {
  friend bool operator==(const StartDemoJob&, const StartDemoJob&) = default;
};
struct StopJob {
  friend bool operator==(const StopJob&, const StopJob&) = default;
};
struct Toast {
  std::string text;
  friend bool operator==(const Toast&, const Toast&) = default;
};
// Goes by id and not by position, so the right toast is meant even if others have come or gone
// since.
struct DismissToast {
  std::uint64_t id = 0;
  friend bool operator==(const DismissToast&, const DismissToast&) = default;
};
struct Fit {
  friend bool operator==(const Fit&, const Fit&) = default;
};
struct Undo {
  friend bool operator==(const Undo&, const Undo&) = default;
};
struct Redo {
  friend bool operator==(const Redo&, const Redo&) = default;
};
struct Save {
  friend bool operator==(const Save&, const Save&) = default;
};
struct File {
  files::FileAction action;
  friend bool operator==(const File&, const File&) = default;
};
struct NotYet {
  Verb verb;
  friend bool operator==(const NotYet&, const NotYet&) = default;
};
struct Delete {
  friend bool operator==(const Delete&, const Delete&) = default;
};
struct Hide {
  friend bool operator==(const Hide&, const Hide&) = default;
};
// Shows the body of the front design and hides every other body.
struct ShowOnlyBody {
  ombric_part::feature::BodyKey key;
  friend bool operator==(const ShowOnlyBody&, const ShowOnlyBody&) = default;
};
struct Edit {
  std::uint64_t feature = 0;
  friend bool operator==(const Edit&, const Edit&) = default;
};
// Takes an item of any kind, where `Edit` already has the feature's id.
struct EditItem {
  Item item;
  friend bool operator==(const EditItem&, const EditItem&) = default;
};
struct Rebuild {
  friend bool operator==(const Rebuild&, const Rebuild&) = default;
};
// The part is named here and not inside the action, so the same `PartAction` value can be used for
// any part.
struct AsmPart {
  std::uint64_t part = 0;
  asm_::PartAction action;
  friend bool operator==(const AsmPart&, const AsmPart&) = default;
};
struct PartDrag {
  action::PartDragStep step;
  friend bool operator==(const PartDrag&, const PartDrag&) = default;
};
struct Ungroup {
  std::size_t group = 0;
  friend bool operator==(const Ungroup&, const Ungroup&) = default;
};
struct Duplicate {
  friend bool operator==(const Duplicate&, const Duplicate&) = default;
};
struct CopyParts {
  friend bool operator==(const CopyParts&, const CopyParts&) = default;
};
struct PasteParts {
  friend bool operator==(const PasteParts&, const PasteParts&) = default;
};
struct DismissFirstFix {
  friend bool operator==(const DismissFirstFix&, const DismissFirstFix&) = default;
};
struct NewAssembly {
  friend bool operator==(const NewAssembly&, const NewAssembly&) = default;
};
struct InsertSegment {
  asm_insert::Segment segment{};
  friend bool operator==(const InsertSegment&, const InsertSegment&) = default;
};
struct InsertQuery {
  std::string text;
  friend bool operator==(const InsertQuery&, const InsertQuery&) = default;
};
// Signed, so that it can go both ways: -1 steps back and 1 steps forward. `InsertChoose` gives a
// row outright.
struct InsertMove {
  std::int64_t step = 0;
  friend bool operator==(const InsertMove&, const InsertMove&) = default;
};
struct InsertChoose {
  std::size_t row = 0;
  friend bool operator==(const InsertChoose&, const InsertChoose&) = default;
};
struct InsertHover {
  P3 point{};
  P3 dir{};
  friend bool operator==(const InsertHover&, const InsertHover&) = default;
};
// Has the same payload as `InsertHover`, and only the type separates showing the part at a spot
// from putting it there. Keep them apart when handling both.
struct InsertPlace {
  P3 point{};
  P3 dir{};
  friend bool operator==(const InsertPlace&, const InsertPlace&) = default;
};
struct Mate {
  asm_mate::MateAction action;
  friend bool operator==(const Mate&, const Mate&) = default;
};
struct Import {
  asm_import::ImportAction action;
  friend bool operator==(const Import&, const Import&) = default;
};
// `FlashPrompt`, `Refuse`, `FieldRefused` and `Toast` all hold one string, so the compiler can't
// catch the wrong one being chosen if only the text is looked at.
struct FlashPrompt {
  std::string text;
  friend bool operator==(const FlashPrompt&, const FlashPrompt&) = default;
};
struct Refuse {
  std::string text;
  friend bool operator==(const Refuse&, const Refuse&) = default;
};
struct FieldRefused {
  std::string text;
  friend bool operator==(const FieldRefused&, const FieldRefused&) = default;
};
struct Nav {
  navigator::actions::NavAction action{};
  friend bool operator==(const Nav&, const Nav&) = default;
};
struct View {
  viewport::nav::ViewRequest request;
  friend bool operator==(const View&, const View&) = default;
};
struct SetStyle {
  viewport::nav::DisplayStyle style = viewport::nav::DisplayStyle::ShadedEdges;
  friend bool operator==(const SetStyle&, const SetStyle&) = default;
};
struct ShowOrigin {
  bool on = false;
  friend bool operator==(const ShowOrigin&, const ShowOrigin&) = default;
};
// Sets one plane per action, chosen by number, and states the result instead of flipping it.
struct ShowPlane {
  std::uint8_t plane = 0;
  bool on = false;
  friend bool operator==(const ShowPlane&, const ShowPlane&) = default;
};
// What the window does at the end of the frame.
enum class WindowCommand : std::uint8_t { FullScreen = 0, Zoom = 1, Close = 2 };
struct Window {
  // There is no "nothing" command, so a default `Window` asks for full screen.
  WindowCommand request = WindowCommand::FullScreen;
  friend bool operator==(const Window&, const Window&) = default;
};

// Keeps the largest number seen, starting from 0: for {8, 40, 16} `out` goes 8, 40 and stays 40.
// An empty list gives 0. It must stay constexpr, as the assertions below need the result at
// compile time.
constexpr std::size_t action_largest(std::initializer_list<std::size_t> sizes) {
  std::size_t out = 0;
  for (const std::size_t s : sizes) out = s > out ? s : out;
  return out;
}
// Declared without a body on purpose of matching: only the `KindList` form below is defined, so
// using any other type fails to compile.
template <class L>
struct ActionLayout;
// Unpacks the list of kinds into a count, a size and an alignment. `sizeof` needs complete types,
// so this can only be used on the list after all the kinds in it have been defined, which is why
// it stands at the end.
template <class... Ts>
struct ActionLayout<KindList<Ts...>> {
  static constexpr std::size_t count = sizeof...(Ts);
  // Size and alignment are taken separately and may come from different kinds. With one kind of 40
  // bytes aligned to 8 and one of 16 bytes aligned to 16, the results are 40 and 16.
  static constexpr std::size_t size = action_largest({sizeof(Ts)...});
  static constexpr std::size_t align = action_largest({alignof(Ts)...});
};

// The storage `Action` sets aside holds every kind exactly.
static_assert(ActionLayout<ActionKinds>::count == kind_count);
// Tests for equality, so a largest kind that shrinks stops the build just as one that grows does.
// The size of types such as `std::string` differs between standard libraries, so the right number
// can differ by platform too. A change to a smaller kind passes unnoticed until it becomes the
// largest.
static_assert(ActionLayout<ActionKinds>::size == kActionBytes, "update kActionBytes to the largest kind's size");
// Alignment needs its own check, because a new field can raise it while the largest size stays the
// same.
static_assert(ActionLayout<ActionKinds>::align == kActionAlign, "update kActionAlign to the largest kind's alignment");

}  // namespace tarnel_fe::state::action
