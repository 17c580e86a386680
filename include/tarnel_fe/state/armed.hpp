// The command armed in a document, kept out of document.hpp so the tab's type does not carry the feature
// forms.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ombric_core/form.hpp"
#include "tarnel_fe/state/document.hpp"

namespace tarnel_fe::state::document {

// The command armed in a document; the command flow and the history own the use of most fields.
struct Armed {
  // The verb ("Extrude", "Hole", …).
  std::string command;
  // Tool-bar slot numbers (1-10) of the switched-on options.
  std::vector<std::uint8_t> options;
  std::vector<std::pair<std::string, double>> values;
  // The frame clock when the command was armed.
  double since = 0;
  // The feature row the command reopens.
  std::optional<std::size_t> edit;
  std::vector<std::pair<std::string, std::string>> bound;
  std::vector<ValueEntry> undo;
  std::vector<ValueEntry> redo;
  std::shared_ptr<const ombric_core::slots::Fill> inputs;
  std::optional<std::string> name;
  // The feature the command made or edits.
  std::optional<std::uint64_t> feature;
  // Selected items when the command was armed.
  std::size_t preselected = 0;
  std::vector<std::pair<std::string, std::uint64_t>> choices;
  std::vector<Centre> centres;
  std::vector<std::array<double, 3>> points;
  std::vector<Item> taken;
  std::vector<CentreMove> moves;
  std::vector<CentreRemoval> removed;
  std::vector<Forward> forward;
  std::optional<Item> extra;
  // The feature form of a verb that works through one, and the form as it was when the command opened.
  std::optional<ombric_core::form::Form> generic;
  std::optional<ombric_core::form::Form> opened;
  // The picks were changed after arming.
  bool repicked = false;
  // The hole being dragged and the centre it had when the drag began.
  std::optional<std::pair<std::size_t, std::array<double, 3>>> dragging;

  // Whether the option of that name is switched on: its slot in the command's tool bar is among `options`;
  // false without such a bar or verb.
  static bool on(const Armed& armed, std::string_view option);
};

}  // namespace tarnel_fe::state::document
