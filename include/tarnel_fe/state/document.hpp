// One tab of the window: the design it shows, the tab's view, its operation-bar mode, the armed command and
// the open sketch; with the small types that travel with it (the sketch plane, the hole centres of the armed
// command, the value targets of the inspector) and the helpers that read and write its values and feature
// rows. The armed command itself is in armed.hpp.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "ombric_core/selection/item.hpp"
#include "ombric_part/feature/named.hpp"
#include "tarnel_fe/box.hpp"
#include "tarnel_fe/fwd.hpp"
#include "tarnel_fe/props/expr.hpp"
#include "tarnel_fe/model/model.hpp"
#include "tarnel_fe/state/doc_id.hpp"
#include "tarnel_fe/state/history.hpp"
#include "tarnel_fe/state/analysis/tab.hpp"
#include "tarnel_fe/state/markup.hpp"
#include "tarnel_fe/state/mode.hpp"
#include "tarnel_fe/viewport/nav.hpp"
#include "tarnel_fe/viewport/ref_plane.hpp"

namespace tarnel_fe::state::document {

using F3 = std::array<float, 3>;
using ombric_core::selection::item::Item;

struct SketchPlane {
  std::string name;
  F3 origin{};
  // Unit.
  F3 normal{};
  // Unit, in the plane; up on screen when the view looks along the normal.
  F3 up{};

  // "Top plane", "Front plane" or "Right plane".
  static SketchPlane reference(viewport::scene::RefPlane plane);
  // The plane of a flat face of one of the model's display parts: its triangles within 1° of their mean
  // normal, the origin at their area-weighted centroid; none for a missing part or face or a curved face.
  static std::optional<SketchPlane> face(const model::Model& model, std::size_t part, std::uint32_t face);
  // The plane an item offers for sketching: a standard plane, or a flat face of a display part picked on a
  // built-in design (its reference's feature is the part index, its tag the face id).
  static std::optional<SketchPlane> of(const model::Model& model, const Item& item);

  friend bool operator==(const SketchPlane&, const SketchPlane&) = default;
};

// The direction up on screen for a view along the normal (f32 throughout).
F3 up_of(F3 normal);

// The feature a `Feature`, `Sketch` or datum `Plane` item names.
std::optional<std::uint64_t> feature_of(const Item& item);

// A hole centre's source: a small tagged value; kind 2 is a centre placed by a click in the view. For a
// hole on a position-sketch point, `index` is the point and `kind` and `second` tell whether the hole may
// move along the plane's first and second axis (1) or not (0).
struct CentreSource {
  std::uint8_t kind = 0;
  std::uint64_t index = 0;
  std::uint8_t second = 0;
  friend bool operator==(const CentreSource&, const CentreSource&) = default;
};
struct Centre {
  std::array<double, 3> at{};
  std::optional<CentreSource> source;
  friend bool operator==(const Centre&, const Centre&) = default;
};
struct CentreMove {
  std::size_t index = 0;
  std::array<double, 3> before{};
  // Centres when the move happened.
  std::size_t count = 0;
  friend bool operator==(const CentreMove&, const CentreMove&) = default;
};
struct CentreRemoval {
  std::size_t index = 0;
  std::array<double, 3> at{};
  std::optional<CentreSource> source;
  std::size_t count = 0;
  friend bool operator==(const CentreRemoval&, const CentreRemoval&) = default;
};
// A centre placed while the command was armed.
struct PlacedCentre {
  Centre centre;
  friend bool operator==(const PlacedCentre&, const PlacedCentre&) = default;
};
// One entry of the armed command's forward log: what an undo inside the command took back, for redo.
using Forward = std::variant<PlacedCentre, CentreMove, CentreRemoval, Item>;

// One entry of an armed command's value history.
struct ValueEntry {
  std::string field;
  std::optional<std::string> formula;
  double value = 0;
  friend bool operator==(const ValueEntry&, const ValueEntry&) = default;
};

// What a sketch value field edits.
struct SketchCount {
  std::string name;
  double value = 0;
  friend bool operator==(const SketchCount&, const SketchCount&) = default;
};
struct SketchRotate {
  friend bool operator==(const SketchRotate&, const SketchRotate&) = default;
};
struct SketchScale {
  friend bool operator==(const SketchScale&, const SketchScale&) = default;
};
struct SketchTextHeight {
  friend bool operator==(const SketchTextHeight&, const SketchTextHeight&) = default;
};
struct SketchPictureOpacity {
  std::uint64_t picture = 0;
  friend bool operator==(const SketchPictureOpacity&, const SketchPictureOpacity&) = default;
};
struct SketchConicRho {
  friend bool operator==(const SketchConicRho&, const SketchConicRho&) = default;
};
using SketchValue =
    std::variant<SketchCount, SketchRotate, SketchScale, SketchTextHeight, SketchPictureOpacity, SketchConicRho>;

// The twelve value targets of the inspector.
namespace target {
struct Param {
  std::string name;
  friend bool operator==(const Param&, const Param&) = default;
};
struct Command {
  std::string field;
  friend bool operator==(const Command&, const Command&) = default;
};
struct Place {
  std::size_t hole = 0;
  std::uint8_t axis = 0;
  friend bool operator==(const Place&, const Place&) = default;
};
struct Position {
  std::uint64_t feature = 0;
  std::size_t hole = 0;
  std::uint8_t axis = 0;
  friend bool operator==(const Position&, const Position&) = default;
};
struct AsmPosition {
  std::uint64_t part = 0;
  std::uint8_t axis = 0;
  friend bool operator==(const AsmPosition&, const AsmPosition&) = default;
};
struct Mate {
  std::uint8_t field = 0;
  bool angle = false;
  friend bool operator==(const Mate&, const Mate&) = default;
};
struct Setting {
  std::string name;
  // The sketch tool's code for the setting.
  std::uint16_t code = 0;
  friend bool operator==(const Setting&, const Setting&) = default;
};
struct SketchDimension {
  std::uint64_t feature = 0;
  std::uint64_t constraint = 0;
  friend bool operator==(const SketchDimension&, const SketchDimension&) = default;
};
struct SectionOffset {
  friend bool operator==(const SectionOffset&, const SectionOffset&) = default;
};
struct DraftAngle {
  friend bool operator==(const DraftAngle&, const DraftAngle&) = default;
};
struct Sketch {
  SketchValue value;
  friend bool operator==(const Sketch&, const Sketch&) = default;
};
struct Cell {
  std::size_t row = 0;
  std::size_t col = 0;
  friend bool operator==(const Cell&, const Cell&) = default;
};
}  // namespace target

struct Target {
  std::variant<target::Param, target::Command, target::Place, target::Position, target::AsmPosition, target::Mate,
               target::Setting, target::SketchDimension, target::SectionOffset, target::DraftAngle, target::Sketch,
               target::Cell>
      what;

  // The field's display name: a fixed word, or the name the target carries.
  static std::string_view name(const Target& target);

  friend bool operator==(const Target&, const Target&) = default;
};

struct Document {
  DocId id;
  std::string name;
  model::Model model;
  Mode mode = Mode::Part;
  viewport::nav::Camera camera;
  // In order of selection.
  std::vector<Item> selection;
  std::optional<Item> hovered;
  // The armed command (armed.hpp).
  Box<Armed> armed;
  // The feature row the open sketch edits; none for a new sketch.
  std::optional<std::size_t> sketch;
  SketchPlane sketch_plane;
  std::optional<std::string> new_sketch_name;
  // The number in a new sketch's default name.
  std::uint64_t sketch_count = 0;
  bool edited = false;
  std::shared_ptr<const analysis::Inspect> inspect;
  std::shared_ptr<const repair::Repairing> repairing;
  std::optional<analysis::Section> section;
  analysis::Print print;
  // The print issue shown last.
  std::optional<std::size_t> print_issue;
  markup::Markup markup;
  // The size of the tab's 3D view in points, as last laid out; zeros before that.
  std::array<float, 2> view_size{0.0f, 0.0f};
  // The view request the viewport takes next, and the view settings: a one-byte flag that showing the origin
  // clears and the origin-shown flag; the display style is the camera's.
  std::optional<viewport::nav::ViewRequest> view_request;
  std::uint8_t view_flag = 0;
  // The design unit the view was last scaled for; none yet.
  std::optional<ombric_part::feature::LengthUnit> unit;
  // The camera was placed from a saved view: the view keeps it rather than fitting the design.
  bool camera_placed = false;
  // Once the design lands: frame the part the feature made, or fit everything (no feature).
  std::optional<std::optional<std::uint64_t>> frame_import;
  bool origin_shown = false;
  // Measure is on in this assembly tab.
  bool measuring = false;

  // A tab over the model: the mode its kind opens in, the home view of its bounds in the viewport of a
  // 1440 × 900 window, the Top plane, the next id.
  static Document new_(std::string name, model::Model model);

  props::expr::Kind value_kind(const Target& target) const;
  // Writes a value: a parameter is kept in its range and the model rebuilt; a command field of the armed
  // command is set or appended. Other targets change nothing.
  void set(const Target& target, double value);
  void bind(const Target& target, std::optional<std::string> formula);
  std::optional<std::string> formula(const Target& target) const;
  // (formula, display name, current value).
  std::tuple<std::optional<std::string>, std::string, double> was(const Target& target) const;
  // "Depth 12 mm": the display name and the value for its kind.
  std::string reads(const Target& target, double value) const;
  std::string reading(const Target& target) const;

  // (icon id, title) of the tree row for the feature the armed command is about to make.
  std::optional<std::pair<std::string, std::string>> provisional() const;

  history::RowsAdded append(model::Feature row);
  // Removes the listed rows that exist (taken last to first); the pairs come back in the order listed.
  history::RowsRemoved remove_rows(const std::vector<std::size_t>& rows, std::size_t rollback);
  // Leaves the Sketch mode; nothing unless the document is in it.
  std::optional<history::SketchClosed> close_sketch();
  std::string sketch_name() const;
  // "Sketch 3 on Base top face".
  std::string sketch_subject() const;
};

}  // namespace tarnel_fe::state::document
