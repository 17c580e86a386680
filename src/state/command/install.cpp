// The command flow's handler of actions and what it hands the shell.
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/armed.hpp"
#include "tarnel_fe/state/command.hpp"
#include "tarnel_fe/state/design.hpp"
#include "tarnel_fe/state/generic.hpp"
#include "tarnel_fe/state/analysis.hpp"
#include "tarnel_fe/state/readout.hpp"
#include "tarnel_fe/state/repair.hpp"
#include "tarnel_fe/viewport/gpu.hpp"

namespace tarnel_fe::state::command {

namespace {

// A hand-built command's choice: offered to the engine on the built command, refused or recorded.
bool choose_on_command(AppState& state, const action::Choose& k) {
  auto* doc = state.front_doc();
  // False reports the action as not taken here. A choice the engine refuses further down still
  // returns true, because it was answered.
  if (doc == nullptr || !doc->armed) return false;
  if (doc->armed->generic) {
    // A schema-driven form keeps its own choices, so this path never touches armed->choices.
    generic::generic_choose(state, k.name, k.index);
    return true;
  }
  const auto* dd = design::design(state);
  if (dd == nullptr) return false;
  // The command is built afresh from the armed record, earlier choices included, so the engine
  // judges the new choice against the current state. There is none while the record has no slots.
  const auto built = armed_command(*doc->armed);
  if (!built) return false;
  // The choices an accepted choice applies come with it, the choice itself first; none: the choice alone.
  if (auto answer = engine::command::choose(*built, k.name, k.index); !answer) {
    // A refusal leaves armed->choices exactly as they were; only the message reaches the user.
    state.refuse(std::move(answer.error()));
  } else if (!answer->choices.empty()) {
    // Choices are appended in the engine's order and earlier entries are not replaced, so a key
    // chosen twice stands in the list twice, the later one last.
    for (auto& choice : answer->choices) doc->armed->choices.push_back(std::move(choice));
  } else {
    doc->armed->choices.emplace_back(k.name, k.index);
  }
  return true;
}

// The payload of the kind the switch picked.
template <class K>
const K& flow_as(const action::Action& a) {
  // K must be the kind that a.index() reported, because the result is dereferenced without a
  // check. The reference points into the action and lives no longer than it does.
  return *action::get_if<K>(&a);
}


}  // namespace

// True means the action was consumed here, even when the called function found nothing to do;
// false leaves it unhandled. Most cases pass their payload on and return true, while Choose,
// ClearSelection and the three select kinds decide from the state.
bool handle(AppState& state, const action::Action& a) {
  using namespace action;
  switch (a.index()) {
    case kind_index<PressSlot>:
      press_slot(state, flow_as<PressSlot>(a).slot);
      return true;
    case kind_index<PressVerb>:
      press_verb(state, flow_as<PressVerb>(a).slot);
      return true;
    case kind_index<Arm>:
      arm(state, flow_as<Arm>(a).verb);
      return true;
    case kind_index<ArmChoosing>: {
      const auto& k = flow_as<ArmChoosing>(a);
      arm(state, k.verb);
      const auto* doc = state.front_doc();
      // The choice runs only if arm really left this verb armed; otherwise it would land on
      // whatever command is armed instead. The tab is read after arm so that the check sees its
      // result.
      if (doc != nullptr && doc->armed && doc->armed->command == k.verb) state.run(Choose{k.choice, k.index});
      return true;
    }
    case kind_index<StartOn>:
      start_on(state, flow_as<StartOn>(a).verb, flow_as<StartOn>(a).item);
      return true;
    case kind_index<Repress>:
      repress(state);
      return true;
    case kind_index<Feature>:
      generic::arm_generic(state, flow_as<Feature>(a).verb);
      return true;
    case kind_index<FeatureSlot>:
      generic::generic_slot(state, flow_as<FeatureSlot>(a).slot);
      return true;
    case kind_index<FeatureUnpick>:
      generic::generic_unpick(state, flow_as<FeatureUnpick>(a).slot, flow_as<FeatureUnpick>(a).pick);
      return true;
    case kind_index<FeatureListed>:
      generic::generic_listed(state, flow_as<FeatureListed>(a).slot, flow_as<FeatureListed>(a).count);
      return true;
    case kind_index<FeatureCell>: {
      const auto& k = flow_as<FeatureCell>(a);
      generic::generic_cell(state, k.row, k.col, k.value);
      return true;
    }
    case kind_index<FeatureRow>:
      generic::generic_row(state, flow_as<FeatureRow>(a).row);
      return true;
    case kind_index<Choose>:
      // The answer is passed through, so a Choose with no armed command stays unhandled.
      return choose_on_command(state, flow_as<Choose>(a));
    case kind_index<Reopen>:
      reopen_aside(state, flow_as<Reopen>(a).aside);
      return true;
    case kind_index<Done>:
      done(state);
      return true;
    case kind_index<Cancel>:
      cancel(state);
      return true;
    case kind_index<DiscardCommand>:
      // The repair is cancelled only when discard_command reports that it had nothing to discard.
      if (!discard_command(state)) repair::repair_cancel(state);
      return true;
    case kind_index<DiscardSketch>:
      discard_sketch(state);
      return true;
    case kind_index<Edit>:
      edit_selection(state);
      return true;
    case kind_index<EditItem>:
      edit_item(state, flow_as<EditItem>(a).item);
      return true;
    case kind_index<Hide>:
      hide_selection(state);
      return true;
    case kind_index<Delete>:
      delete_selection(state);
      return true;
    case kind_index<PlaceHole>:
      place_hole(state, flow_as<PlaceHole>(a).point, flow_as<PlaceHole>(a).dir);
      return true;
    case kind_index<MoveHole>: {
      const auto& k = flow_as<MoveHole>(a);
      move_hole(state, k.index, k.point, k.dir);
      return true;
    }
    case kind_index<DropHole>:
      drop_hole(state);
      return true;
    case kind_index<PutHoleBack>:
      put_hole_back(state);
      return true;
    case kind_index<RemoveHole>:
      remove_hole(state, flow_as<RemoveHole>(a).index);
      return true;
    case kind_index<SetPlace>: {
      const auto& k = flow_as<SetPlace>(a);
      set_place(state, k.hole, k.axis, k.commit, k.value);
      return true;
    }
    case kind_index<SetPosition>: {
      const auto& k = flow_as<SetPosition>(a);
      set_position(state, k.feature, k.hole, k.axis, k.value);
      return true;
    }
    case kind_index<DimensionPositions>:
      dimension_positions(state, flow_as<DimensionPositions>(a).index);
      return true;
    // Outside plane picking this returns false and leaves the selection as it is.
    case kind_index<ClearSelection>:
      // Clearing while Sketch waits for a plane also clears the corner setup's notices.
      if (!picking_plane(state)) return false;
      state.drop_notes();
      state.front_doc()->selection.clear();
      return true;
    case kind_index<BoxSelect>:
      box_select(state, flow_as<BoxSelect>(a).items, flow_as<BoxSelect>(a).add);
      return true;
    case kind_index<Select>:
    case kind_index<ToggleSelect>:
    case kind_index<AddSelect>: {
      // The three kinds carry the same payload, so one reference covers them; it binds to the item
      // inside the action. The kind itself is asked for again below, where the three differ.
      const Item& item = holds_alternative<Select>(a)         ? flow_as<Select>(a).item
                         : holds_alternative<ToggleSelect>(a) ? flow_as<ToggleSelect>(a).item
                                                              : flow_as<AddSelect>(a).item;
      // Order matters: a wait for a sketch plane comes before the armed command, and the analysis
      // tools see the item only when no command takes picks.
      if (take_plane(state, item)) return true;
      if (!takes_picks(state)) {
        if (analysis::section_pick(state, item)) return true;
        // Only a plain Select may set the down face; a toggling or adding click falls through as
        // unhandled.
        return holds_alternative<Select>(a) && analysis::down_face_takes(state, item);
      }
      // An added pick that is already held stays held.
      if (!(holds_alternative<AddSelect>(a) && holds(state, item))) pick_into_command(state, item);
      // A held item that arrives as Select or ToggleSelect also goes through pick_into_command,
      // which takes it out again. AddSelect is the one kind that cannot remove, and it counts as
      // handled even when nothing changed.
      return true;
    }
    default:
      return false;
  }
}

void install(Seams& seams, std::shared_ptr<const Engine> engine) {
  // A null engine is replaced by a default-built one, so the seam's pointer is never null after
  // install.
  seams.command.engine = engine ? std::move(engine) : std::make_shared<const Engine>();
  seams.command.refill_slots = [](AppState& s) { refill(s); };
  // What the canvas asks of a click, a box and the armed Hole.
  seams.command.places_hole = [](const AppState& s, const Item& item) { return places_hole(s, item); };
  seams.command.starts_holes = [](const AppState& s, const Item& item) { return starts_holes(s, item); };
  seams.command.edit_refusal = [](const AppState& s, const Item& item) { return edit_refusal(s, item); };
  seams.command.hole_sketch = [](const AppState& s, std::size_t hole) {
    const auto* doc = s.front_doc();
    // Only an armed Hole with filled slots can have its places on a sketch; anything else answers
    // false.
    if (doc == nullptr || !doc->armed || doc->armed->command != "Hole" || !doc->armed->inputs) return false;
    // The index must name an existing centre: with two centres, index 2 gives false even if a
    // position sketch is picked. The first half of the pair says whether there is such a sketch.
    return hole < doc->armed->centres.size() && engine::command::hole_sketch(*doc->armed->inputs).first;
  };
  // A formula typed into the armed command's field stays only where its feature can follow a parameter.
  seams.command.binds = [](const AppState& s, const std::string& field) {
    const auto* doc = s.front_doc();
    const auto* dd = design::design(s);
    if (doc == nullptr || dd == nullptr || !doc->armed) return false;
    // A schema form keeps a formula in the number it was typed into.
    if (doc->armed->generic) return true;
    const auto built = armed_command(*doc->armed);
    // Without a built command no field binds, so the answer is false before the record has slots.
    return built && built->binds(field);
  };
  seams.command.commit = [](const AppState& s) -> std::optional<CommitControl> {
    auto c = readout::commit(s);
    if (!c) return std::nullopt;
    // The main action is fixed to Done, which handle turns into done(state). The texts, the keys
    // and the second action come from the readout.
    return CommitControl{std::move(c->done), std::move(c->discard), std::move(c->blocked), std::move(c->done_key),
                         action::Action{action::Done{}}, std::move(c->action), std::move(c->discard_key)};
  };
  repair::install(seams);
  analysis::install(seams);
}

}  // namespace tarnel_fe::state::command
