// The armed command's form in the inspector card: the context every form builder reads, the rows they share
// (value fields, chips, popups, option rows bound to the command's tool bar, pick wells), the built-in hole
// sizes, and the dispatch that picks a builder by verb and wraps its sections with title, icon and prompt.
// Everything here only reads the state; rows carry Acts the card applies after the frame.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ombric_core/selection/item.hpp"
#include "tarnel_fe/commands.hpp"
#include "tarnel_fe/fwd.hpp"
#include "tarnel_fe/props/act.hpp"
#include "tarnel_fe/props/card.hpp"
#include "tarnel_fe/props/expr.hpp"
#include "tarnel_fe/props/rows.hpp"
#include "tarnel_fe/state/document.hpp"

namespace tarnel_fe::props::forms {

using ombric_core::selection::item::Item;

// A key letter and an optional function-key text shown beside a row.
struct KeyHint {
  std::optional<std::string_view> key;
  std::optional<std::string_view> fkey;
};

// The form's view of the armed command's options: an option its tool-bar row defines lives in the armed
// command (switched with the slot's press), any other lives in the card's memory under "cmd:" + name.
struct Opts {
  const state::document::Armed& armed;
  const Mem& mem;
  // The armed command's tool-bar row; none for a command without one.
  const commands::CommandRow* spec = nullptr;

  // The tool-bar slot of the name: the first with that label and a key letter.
  static const commands::VerbDef* option(const commands::CommandRow* spec, std::string_view name);
  static bool on(const Opts& opts, std::string_view name);
  static Act flip(const commands::CommandRow* spec, std::string_view name);
  // The local choice stored under "cmd:" + name, unchecked, or the default.
  static std::uint64_t local(const Mem& mem, std::string_view name, std::uint64_t fallback);
  static std::string_view current(const Opts& opts, std::span<const std::string_view> choices,
                                  std::string_view fallback);
  static Act pick(const Opts& opts, std::span<const std::string_view> choices, std::string_view chosen);
  static Row check(const Opts& opts, std::string label, std::string_view name);
  static Row direction(const Opts& opts, std::string_view name, std::string off, std::string on, bool enabled);
  static Row popup(const Opts& opts, std::span<const std::string_view> choices, std::string_view fallback,
                   KeyHint hint);
  static Row local_popup(const Mem& mem, std::span<const std::string_view> choices, std::uint64_t fallback,
                         KeyHint hint);
  static Row result(const Opts& opts, std::string_view fallback, std::array<std::string, 4> notes);
};

// What a form builder returns: its sections in order and its own prompt line.
struct Page {
  std::vector<Section> sections;
  std::optional<std::string> hint;
};

// One built-in metric hole size; diameters by hole type 0 Simple, 1 Clearance, 2 Tapped, 3 Insert (mm).
struct HoleSize {
  std::string_view key;
  std::string_view name;
  std::array<double, 4> diameters{};
  double countersink = 0;
  double counterbore = 0;
  double counterbore_depth = 0;

  // "⌀3.4", or the thread name for "Tapped".
  static std::string cut(const HoleSize& size, std::string_view type);
};
// M3, M4, M5 and M6.
std::span<const HoleSize> hole_sizes();
// "Simple", "Clearance", "Tapped", "Insert", then the seats "None", "Countersink", "Counterbore".
std::span<const std::string_view> hole_words();

// The context of one form build, filled once per frame by `form`.
struct Form {
  std::optional<std::string> blocked;
  // Not constant: naming a pick before the edited feature keeps that rolled-back part in the design.
  engine::design::DesignDoc* design = nullptr;
  const state::document::Document& doc;
  const state::document::Armed& armed;
  const Opts& opts;
  const Mem& mem;
  bool pulse = false;
  bool labs = false;
  // The armed command as the command engine reads it; none without a design or pick slots.
  std::shared_ptr<const engine::command::Command> command;

  // The wells' item sources other than a plain list: the selected features and bodies, the selected faces;
  // each leaves out the excluded item.
  struct Seed {
    std::optional<Item> excluded;
  };
  struct Faces {
    std::optional<Item> excluded;
  };
  enum class Test : std::uint8_t { FeatureOrBody = 0, Face = 1 };

  // The field of the command's value `name`: its first typed value, else the default; not primary.
  static Row::Field val(const state::document::Document& doc, std::span<const std::pair<std::string, double>> values,
                        std::string_view name, expr::Kind kind, double fallback);
  // Whether the selection holds an item passing the test other than the edited feature's.
  static bool has(const Form& form, Test test);
  static std::string chip(const engine::design::DesignDoc* design, const state::document::Document& doc,
                          const Item& item);
  static std::vector<fields::WellChip> extra_chips(const Form& form, const std::optional<Item>& item);
  // A pick taken into a schema form's slot, named as it resolves before the edited feature.
  static std::string picked_chip(engine::design::DesignDoc* design, const state::document::Document& doc,
                                 std::optional<std::uint64_t> edited, const ombric_core::selection::Pick& pick);
  // The item of the feature the command reopens; none for a new feature.
  static std::optional<Item> edited_item(const Form& form);

  static Row well_of(const Form& form, std::string label, std::vector<std::string_view> hints,
                     std::span<const Item> items);
  static Row well_of(const Form& form, const Seed& seed);
  static Row well_of(const Form& form, std::string label, std::vector<std::string_view> hints, const Faces& faces);

  // The "More" row of the extrude and fillet forms; none for a fillet in a design with labs off.
  static std::optional<Row> more(const Form& form, std::span<const std::string_view> names);

  // The notes of the results "Add", "Remove", "Intersect", "New part".
  static std::array<std::string, 4> result_captions(const Form& form);
  // One choice of the revolve end popup: the angle option's press when it must change, then the choice.
  static Act revolve_end(const std::optional<state::action::Action>& press, bool on, bool wanted, std::size_t index);

  static Page new_sketch(const Form& form);
  // The form of a verb with no hand-built form: its value, options, needs and picks.
  static Page generic(const Form& form);

  // The "Profile" well of extrude, cut and revolve, and whether it holds anything.
  static std::pair<Row, bool> profile(const Form& form, std::vector<std::string_view> hints);
  // The "Edges" well of fillet and chamfer, and whether enough is picked.
  static std::pair<Row, bool> edges(const Form& form);
  static Page fillet(const Form& form);
  static Page chamfer(const Form& form);
  // The form of a schema-driven command: Type, Picks, its table and Options; empty without a schema form
  // or a design.
  static Page schema(const Form& form, const ombric_core::form::Form& core);
  // The hole form on the four built-in sizes, its choices kept in the card.
  static Page simple_hole(const Form& form);
  // The hole form on the hole tables, its choices recorded in the command.
  static Page design_hole(const Form& form, engine::command::Command command);
  static Page pattern(const Form& form);
  static Page plane(const Form& form);
  static Page mirror(const Form& form);
  // The mate of two bodies of a part tab: its picks, readings, settings and what it leaves free.
  static Page mate(const Form& form);
};

// The chip of an axis through two points: "P: 3 → 5" when both texts share the owner before ": ".
std::string axis_chip(std::string_view first, std::string_view second);

// The armed command's panel; `armed` is the front tab's armed command.
Panel form(state::AppState& app, const state::document::Armed& armed, Mem& mem);

// The verb of the mode (its label, or its ⇧ twin's label) first in slot order; none without one.
std::optional<commands::VerbDef> slot_of(std::string_view mode, std::string_view verb);
// "Part", "Sketch", "Assembly", "Drawing" by a document's mode; empty past them.
std::string_view mode_name(state::document::Mode mode);

// The names joined as prose ("A, B and C"); none for none.
std::optional<std::string> design_captions(std::span<const std::string> names);

// The text with its first character in full upper case.
std::string capitalise(std::string_view text);
std::vector<std::string> names(std::span<const std::string_view> list, std::size_t count);
// A section of one row, counting the chips of a well.
Section picks(std::string title, Row row);
Row choice_popup(std::string label, std::vector<std::string> options, std::size_t current, std::string_view key,
                 std::optional<std::string_view> keycap);
// The plain text of a selected item from the document's model alone.
std::string pick_text(const state::document::Document& doc, const Item& item);
std::string short_edge(std::string_view label);
std::string short_corner(std::string_view label);

}  // namespace tarnel_fe::props::forms
