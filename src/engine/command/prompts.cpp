// What an armed command says and allows: the prompt line, the pick field's label and hint, the hint beside a
// selected sketch, the form's extra options and changed choices.
#include <algorithm>

#include "cadkernel/topo.hpp"
#include "ombric_core/browser.hpp"
#include "ombric_core/hole.hpp"
#include "ombric_part/part.hpp"
#include "reads.hpp"
#include "tarnel_fe/engine/command.hpp"
#include "tarnel_fe/engine/generic.hpp"
#include "tarnel_fe/engine/hole.hpp"

namespace tarnel_fe::engine::command {

namespace command_prompts {

using ombric_core::commands::NeedKind;
using ombric_part::part::Part;
using ombric_part::schema::PickType;

// The answer of more_action for a label it has no choice for.
constexpr std::string_view NOT_BUILT = "Not built yet · comes in a later build";
// How far a body vertex may stand off a sketch plane and still count as lying on it.
constexpr double ON_PLANE = 0.001;

// Need tags as bytes, because well and well_of take the kind of slot as a std::uint8_t marker.
constexpr auto PICK = static_cast<std::uint8_t>(NeedKind::Tag::Pick);
constexpr auto PLANE = static_cast<std::uint8_t>(NeedKind::Tag::Plane);

// Also true for a command with no slots at all, since all_of holds on an empty range.
bool nothing_picked(const Command& command) {
  return std::all_of(command.fill.slots.begin(), command.fill.slots.end(),
                     [](const auto& slot) { return slot.items.empty(); });
}

using reads::satisfied;

// Ok alone counts; every other status is treated as not built.
bool built_well(const ombric_part::part::FeatureResult& result) {
  return std::holds_alternative<ombric_part::part::Status::Ok>(result.status.value);
}

// Writes index as soon as the id is found, even when the feature turns out not to be a sketch, and
// leaves it alone when the id is unknown. Read it only after a true answer.
bool is_sketch(const Part& part, std::uint64_t id, std::size_t* index) {
  const auto at = part.index(id);
  if (!at) return false;
  *index = *at;
  return std::holds_alternative<ombric_part::feature::FeatureKind::Sketch>(part.state.features[*at].kind.value);
}

// The ANSI inch table's refusal of the settings; none when they are in it.
std::optional<std::string_view> ansi_refusal(const ombric_core::hole::HoleSettings& settings) {
  using ombric_core::hole::HoleType;
  // Settings under any other standard are never refused here.
  if (settings.standard != ombric_core::hole::Standard::AnsiInch) return std::nullopt;
  if (settings.kind == HoleType::Countersink)
    return "Hole · The ANSI inch table has no countersinks · choose Counterbore, or ISO metric";
  if (settings.kind == HoleType::Insert)
    return "Hole · Heat-set inserts come in metric sizes (M2 to M10) · choose ISO metric for an insert";
  const bool clearance = settings.kind == HoleType::Clearance || settings.kind == HoleType::Counterbore ||
                         settings.kind == HoleType::Countersink;
  // Fit matters only to the kinds gathered in clearance, so a loose fit left over from an earlier
  // choice does not refuse the other kinds.
  if (clearance && settings.fit == ombric_part::hole_presets::Fit::Loose)
    return "Hole · ANSI inch clearance holes fit close or normal (free), not loose · choose one of those";
  return std::nullopt;
}

}  // namespace command_prompts

using ombric_part::schema::PickType;

// Gives the label and hint of a pick field from the title and the kind of slot, and the first
// match wins. The slot tests stand before the title tests for that reason: a Revolve's axis slot
// must read "Axis", not "Profile". The views point at string literals, so they outlive the call.
std::pair<std::string_view, std::string_view> well(std::string_view title, std::uint8_t marker, PickType pick) {
  using namespace command_prompts;
  if (marker == PICK && pick == PickType::Axis) return {"Axis", "Needs an axis: a sketch line, an edge or an axis"};
  // Must precede the plain Pattern test further down, which would call the direction slot "Seed".
  if (marker == PICK && pick == PickType::Direction && title == "Pattern")
    return {"Direction", "Pick a direction: an edge, a face or an origin axis"};
  if (title == "Hole") return {"Face", "Pick a flat face for the holes"};
  if (title == "Shell")
    return marker == PICK && pick == PickType::Body ? std::pair{"Part", "Pick the part to hollow"}
                                                    : std::pair{"Open faces", "Pick the faces to leave open"};
  if (title == "Plane") return {"Reference", "Pick a face, or points and lines, to place a plane"};
  // The mirror plane may be asked for as a Plane need or as a Pick of a plane; every other Mirror
  // slot is the seed.
  if (title == "Mirror")
    return marker == PLANE || (marker == PICK && pick == PickType::Plane)
               ? std::pair{"Mirror plane", "Pick a mirror plane: a plane or a flat face"}
               : std::pair{"Seed", "Pick what to mirror: parts or features"};
  if (title == "Fillet") return {"Edges", "Pick edges or faces to round"};
  if (title == "Pattern") return {"Seed", "Pick what to repeat: a feature in the tree or on the model"};
  if (title == "Chamfer") return {"Edges", "Pick edges or faces to bevel"};
  if (title == "Revolve") return {"Profile", "Pick a closed profile to revolve"};
  // The fallback for every title not named above, Extrude among them.
  return {"Profile", "Pick a closed profile to extrude"};
}

// Handles the two labels that depend on what has been picked or chosen so far, then leaves the
// rest to well, which knows only the title and the slot.
std::pair<std::string_view, std::string_view> well_of(const Command& command, std::uint8_t marker, PickType pick) {
  if (command.title == "Hole" && hole_sketch(command.fill).first)
    return {"Points", "Pick a sketch with points for the holes"};
  // An unmade choice is an empty optional, which does not equal 1, so the pattern keeps the
  // "Direction" label until choice 1 is made.
  if (command.title == "Pattern" && reads::last_choice(command, "pattern") == 1u &&
      marker == command_prompts::PICK && pick == PickType::Direction)
    return {"Axis", "Pick an axis to turn about: an edge, a face or an origin axis"};
  return well(command.title, marker, pick);
}

// True for a new Shell with nothing picked, on a part of one body that already has a working
// shell. Picking anything or reopening a shell makes it false, and asks then goes on to its other
// prompts.
bool hollow_already(const Command& command, const ombric_part::part::Part& part) {
  using namespace command_prompts;
  if (command.title != "Shell" || command.editing || !nothing_picked(command)) return false;
  if (reads::current_bodies(part).size() != 1) return false;
  for (const auto& feature : part.state.features) {
    const std::string_view key = feature.kind.key();
    if (key != "shell" && key != "shell_multi") continue;
    const auto* result = reads::result_of(part, feature.id);
    // A shell feature that failed to build has hollowed nothing, so the search goes on to the next
    // one.
    if (result != nullptr && built_well(*result)) return true;
  }
  return false;
}

// With a single body there is no doubt which part is meant, so an empty Shell can go ahead without
// picks. asks relies on this to stay silent.
bool hollows_closed(const Command& command, const ombric_part::part::Part& part) {
  return command.title == "Shell" && command_prompts::nothing_picked(command) &&
         reads::current_bodies(part).size() == 1 && !hollow_already(command, part);
}

std::optional<std::string> asks(const Command& command, const ombric_part::part::Part& part) {
  using namespace command_prompts;
  // Once the form is open it decides what is still wanted, and the slots are no longer read.
  if (command.form) return generic::ask(*command.form);
  // Only the first unsatisfied slot is prompted for, so slots are asked for in their order. None
  // open means nothing to ask.
  const auto open = std::find_if(command.fill.slots.begin(), command.fill.slots.end(),
                                 [](const auto& slot) { return !satisfied(slot); });
  if (open == command.fill.slots.end()) return std::nullopt;
  // Comes before the general Shell prompt, which would otherwise offer to hollow the part closed
  // again.
  if (hollow_already(command, part)) return std::string("The part is hollow already: pick the faces to leave open");
  if (command.title == "Shell" && open->items.empty()) {
    if (hollows_closed(command, part)) return std::nullopt;
    return std::string("Pick the faces to leave open, or a part to hollow closed (0 selected)");
  }
  const auto marker = static_cast<std::uint8_t>(open->need.kind.tag);
  const auto [label, hint] = well_of(command, marker, open->need.kind.pick);
  std::string prompt(hint);
  // An axis prompt carries no count. Other slots do, as in "Pick a flat face for the holes (0
  // selected)".
  if (marker == PICK && open->need.kind.pick == PickType::Axis) return prompt;
  return prompt + " (" + std::to_string(open->items.size()) + " selected)";
}

// False for an id that is unknown or not a sketch. Otherwise any of the three broken row states
// counts, including trouble that comes from upstream.
bool unsolved(const ombric_part::part::Part& part, std::uint64_t sketch) {
  std::size_t index = 0;
  if (!command_prompts::is_sketch(part, sketch, &index)) return false;
  using S = ombric_core::browser::RowState;
  const auto state = ombric_core::browser::state(part, index, part.state.active_count());
  return std::holds_alternative<S::Broken>(state.value) || std::holds_alternative<S::AlsoBroken>(state.value) ||
         std::holds_alternative<S::BrokenUpstream>(state.value);
}

// The tests run from most pressing to least. A sketch that does not solve offers only its repair,
// and one with both closed regions and points offers the extrude, not the holes.
std::string_view sketch_offers(const ombric_part::part::Part& part, std::uint64_t sketch) {
  if (unsolved(part, sketch)) return "doesn't solve · ⏎ opens it to fix it";
  const auto* result = reads::result_of(part, sketch);
  if (result != nullptr && !result->regions.empty()) return "⏎ edits it · E extrudes it · ⇧E cuts it";
  if (!sketch_points(part, sketch).empty()) return "⏎ edits it · H drills a hole at each point";
  return "⏎ edits it";
}

// Tells whether all body vertices lie on or behind the sketch plane, with at least one truly
// behind. For a plane at height 0 facing up, a box from -10 to 0 gives true and a box from 0 to 10
// gives false.
bool into_part(const ombric_part::part::Part& part, std::uint64_t sketch) {
  using namespace command_prompts;
  std::size_t index = 0;
  if (!is_sketch(part, sketch, &index)) return false;
  const auto* result = reads::result_of(part, sketch);
  if (result == nullptr || !built_well(*result) || !result->plane) return false;
  const auto& plane = *result->plane;
  bool behind = false;
  for (const auto& body : reads::current_bodies(part))
    for (const auto& vertex : body.vertices) {
      // Signed distance along the plane's normal, positive in front. One vertex in front by more
      // than ON_PLANE settles the answer as false.
      const double along = (vertex - plane.o).dot(plane.z);
      if (along > ON_PLANE) return false;
      behind = behind || along < -ON_PLANE;
    }
  // Still false when there are no bodies or every vertex lies within the tolerance of the plane.
  return behind;
}

// The reason an Extrude option cannot be turned on, or none when it can. An option that is already
// on never gets a reason, so it can still be turned off.
std::optional<std::string_view> extrude_more_why(const Command& command, std::string_view label) {
  // A choice that was never made counts as 0, which is off.
  const auto on = [&](std::string_view name) { return reads::last_choice(command, name).value_or(0) != 0; };
  if (label == "Second side") {
    if (on("second side")) return std::nullopt;
    if (on("draft")) return "A draft runs one way · turn off the draft first";
  } else if (label == "Draft") {
    if (on("draft")) return std::nullopt;
    if (command.on("Mid-plane") || on("second side"))
      return "A draft runs one way · turn off Mid-plane and the second side first";
  }
  return std::nullopt;
}

// Only works out which choice to set and to what index; the command is const and is not changed
// here.
std::expected<std::pair<std::string, std::uint64_t>, std::string> more_action(const Command& command,
                                                                              std::string_view label) {
  using Out = std::expected<std::pair<std::string, std::uint64_t>, std::string>;
  if (command.title == "Hole") return hole::more_action(command, label);
  if (command.title == "Extrude") {
    // The conflict is tested before the label is turned into a choice, so a blocked option returns
    // its reason and no new index.
    if (const auto why = extrude_more_why(command, label)) return Out(std::unexpect, *why);
    std::string name;
    if (label == "Draft") name = "draft";
    else if (label == "Second side") name = "second side";
    else if (label == "Start offset") name = "start";
    else return Out(std::unexpect, command_prompts::NOT_BUILT);
    // A toggle: "Draft" gives draft 1 when it is at 0, and draft 0 when it is at anything else.
    const std::uint64_t index = command.choice(name) == 0 ? 1 : 0;
    return std::pair{std::move(name), index};
  }
  if (command.title == "Fillet" && label == "More")
    return Out(std::unexpect, "Variable radius and setback come later");
  return Out(std::unexpect, command_prompts::NOT_BUILT);
}

// Tries a choice on a copy of the command and returns the choices to apply, or the reason it is
// refused. The command itself stays as it was, so a refusal needs no undoing.
std::expected<Chose, std::string> choose(const Command& command, std::string_view name, std::uint64_t index) {
  Command copy = command;
  copy.choices.emplace_back(std::string(name), index);
  Chose answer;
  answer.choices.emplace_back(std::string(name), index);
  // Only Hole has choices that affect one another here; elsewhere the choice stands alone.
  if (command.title != "Hole") return answer;
  // The table rules read indices only, so the document unit does not matter here.
  const hole::Chosen chosen = copy.hole_in(ombric_part::feature::LengthUnit::Millimeter);
  // A change of standard is never refused. The settings are converted instead, and the changes
  // that follow from it are listed after the choice itself.
  if (name == "standard") {
    auto conversion = hole::to_standard(chosen);
    for (auto& change : conversion.changes) answer.choices.push_back(std::move(change));
    return answer;
  }
  // Judged on the settings with the new choice already in them: under ANSI inch, choosing a
  // countersink is refused here.
  if (const auto why = command_prompts::ansi_refusal(chosen.settings()))
    return std::expected<Chose, std::string>(std::unexpect, *why);
  return answer;
}

// Keeps the two angles within a full turn by shortening "Angle" and leaving "Angle 2" alone.
// Angles of 300 and 100 make 400, so "Angle" becomes 260. A sum of exactly 360 is kept as it is.
std::vector<std::pair<std::string, double>> fit_two_angles(std::vector<std::pair<std::string, double>> values) {
  const auto find = [&](std::string_view label) {
    return std::find_if(values.begin(), values.end(), [&](const auto& v) { return v.first == label; });
  };
  const auto second_at = find("Angle 2");
  const double second = second_at != values.end() ? second_at->second : 90.0;
  const auto first_at = find("Angle");
  // A missing "Angle" is treated like a full turn, so any positive second angle is already too
  // much. With both labels missing, the second counts as 90 and "Angle" is added as 270.
  const bool over = first_at != values.end() ? first_at->second + second > 360.0 : second > 0.0;
  if (!over) return values;
  // Erasing invalidates the iterators found above; second is a copied number, so it can still be
  // used. The new "Angle" goes to the end, so the order of the values may change.
  std::erase_if(values, [](const auto& v) { return v.first == "Angle"; });
  values.emplace_back("Angle", 360.0 - second);
  return values;
}

}  // namespace tarnel_fe::engine::command
