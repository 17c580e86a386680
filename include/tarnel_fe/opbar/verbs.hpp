// What the current picks offer (the selection verbs), why a verb or a bar slot can't run now, the action a
// ⇧ twin queues, and the prompt and readout texts of the armed command and the picks. Every function only
// reads the application state of the frame. GUI thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ombric_part/feature/refs.hpp"
#include "tarnel_fe/commands.hpp"
#include "tarnel_fe/fwd.hpp"
#include "tarnel_fe/state/action_type.hpp"

namespace tarnel_fe::opbar::verbs {

// One offered verb: the short word the bar shows, the key that runs it, what a press queues and the full
// wording of menus and tooltips.
struct Verb {
  std::string name;
  // None: no key runs it.
  std::optional<std::string> key;
  // None: the verb does nothing here.
  std::optional<state::action::Action> action;
  std::string label;
  friend bool operator==(const Verb&, const Verb&) = default;
};

// What sketch mode tells the command surfaces of the front tab's open sketch.
struct SketchVerb {
  // May be empty.
  std::string key;
  // Static text.
  std::string_view label;
  // Why it can't run; none when it can.
  std::optional<std::string> why;
  friend bool operator==(const SketchVerb&, const SketchVerb&) = default;
};
struct SketchSlot {
  std::string name;
  // The labels of its picks, in order.
  std::vector<std::string> picks;
  bool current = false;
  friend bool operator==(const SketchSlot&, const SketchSlot&) = default;
};
struct SketchFacts {
  // The verbs of the sketch picks, in sketch mode's order.
  std::vector<SketchVerb> verbs;
  // Why Project can't run; none when it can.
  std::optional<std::string> project;
  // The armed sketch tool's pick slots.
  std::vector<SketchSlot> slots;
  friend bool operator==(const SketchFacts&, const SketchFacts&) = default;
};

// What the assembly engine and assembly editing tell the command surfaces of the front tab's open assembly.
struct AsmFacts {
  struct Placed {
    // The occurrence path from the top assembly down.
    std::vector<std::uint64_t> path;
    std::string design;
    bool fixed = false;
    // Degrees of freedom left.
    std::uint8_t free = 0;
    friend bool operator==(const Placed&, const Placed&) = default;
  };
  struct Insert {
    // Parts placed so far by the staged insert.
    std::size_t placed = 0;
    // The part being placed has a snap target.
    bool snap = false;
    friend bool operator==(const Insert&, const Insert&) = default;
  };
  struct Mating {
    std::size_t readings = 0;
    // The proposed reading's name, and whether the readout shows it.
    std::optional<std::string> reading;
    bool shown = false;
    // Filled pick slots of the two.
    std::uint8_t filled = 0;
    // The mate being made has a limit setting; its alignment can flip.
    bool limits = false;
    bool flips = false;
    friend bool operator==(const Mating&, const Mating&) = default;
  };
  std::string name;
  // It has a result yet; its load-failure sentence.
  bool ready = false;
  std::optional<std::string> failure;
  std::vector<Placed> parts;
  std::size_t mates = 0;
  // The name of the group the picked parts form, when they form one.
  std::optional<std::string> group;
  // The mate kind the picks suggest ("Slider").
  std::optional<std::string> suggested;
  // Insert placing and Mate making in this tab.
  std::optional<Insert> insert;
  std::optional<Mating> mate;
  friend bool operator==(const AsmFacts&, const AsmFacts&) = default;
};

// ---- selection verbs ----
// The verbs the front tab's picks offer, in display order; may be empty.
std::vector<Verb> selection_verbs(const state::AppState& state);
// The rows of the first pick group whose title begins with `title`; empty when none does.
std::span<const commands::SelectionKey> rows(
    std::span<const std::pair<std::string, std::vector<commands::SelectionKey>>> groups, std::string_view title);

// ---- why a verb can't run ----
// A mode slot's sentence; none when it can run.
std::optional<std::string> verb_unavailable(const state::AppState& state, const commands::VerbDef& slot);
// A verb label's sentence; none when it can run.
std::optional<std::string> reason(const state::AppState& state, std::string_view label);
// Why Extrude can't use the current picks.
std::optional<std::string_view> profile_reason(const state::AppState& state);
// The face references of the picks when every pick is a model face; none otherwise.
std::optional<std::vector<ombric_part::feature::FaceRef>> design_faces(const state::AppState& state);
// None: not a sketch verb; else the catalogue's answer (none: it can run).
std::optional<std::optional<std::string>> sketch_reason(const state::AppState& state, std::string_view label);

// ---- bar slots and ⇧ twins ----
std::optional<std::string> unavailable(const state::AppState& state, const commands::VerbDef& slot);
std::optional<std::string> unavailable_shift(const state::AppState& state, const commands::VerbDef& slot);
state::action::Action shift_action(const state::AppState& state, const commands::VerbDef& slot);

// ---- prompts and pick readouts ----
std::optional<std::string> next_input(const state::AppState& state);
std::optional<std::string> readout(const state::AppState& state);
std::optional<std::string> well_readout(const state::AppState& state, const state::document::Armed& armed);
std::optional<std::string> short_of(const state::AppState& state, const ombric_core::selection::item::Item& pick);
std::optional<std::string> picked(const state::AppState& state);
std::optional<std::string_view> slot_words(std::string_view label);

}  // namespace tarnel_fe::opbar::verbs
