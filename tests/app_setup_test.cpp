// The program's set-up: every seam, command-engine service and key hook it leaves empty is listed here with
// the subsystem that fills it; the list shrinks as those land and is empty when the program is done.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>

#include "tarnel_fe/app.hpp"
#include "tarnel_fe/opbar.hpp"
#include "tarnel_fe/state/asm_engine.hpp"
#include "tarnel_fe/state/command.hpp"

namespace {

using tarnel_fe::keys::Hooks;
using tarnel_fe::state::Seams;
using tarnel_fe::state::command::Engine;

// One checked member of T: its name and a test of whether it holds something. C++ gives no way
// here to walk a struct's members, so hand-written tables of these rows stand in for that, and
// setup_gaps reads a table against a live object.
template <class T>
struct SetupMember {
  std::string_view name;
  // A plain function pointer, so the test must capture nothing; the object comes in as an
  // argument, and one constant table serves whichever instance is being checked.
  bool (*filled)(const T&);
};
// The argument is used twice: as text for the name and as a member path for the test, so
// files.recover gives "files.recover" and reads s.files.recover. The lists of what is left must
// therefore use the same spelling, group included. A renamed or removed member stops the build
// here. The explicit cast is needed for callables whose conversion to bool is explicit, as
// std::function's is.
#define SETUP_MEMBER(m) {#m, [](const auto& s) { return static_cast<bool>(s.m); }}

// A seam is checked only if it has a row here, so a new one needs its row added by hand. The
// command engine has none: the test asserts that pointer on its own and then checks what it points
// to against kSetupEngine.
const SetupMember<Seams> kSetupSeams[] = {
    SETUP_MEMBER(files.recover),
    SETUP_MEMBER(files.open_file),
    SETUP_MEMBER(files.keep_view),
    SETUP_MEMBER(files.drop_recovery),
    SETUP_MEMBER(files.recovery_ids),
    SETUP_MEMBER(assembly.placed_keys),
    SETUP_MEMBER(assembly.asm_key_of),
    SETUP_MEMBER(assembly.held_in_memory),
    SETUP_MEMBER(assembly.hold_key),
    SETUP_MEMBER(sketch.drawn_sketch),
    SETUP_MEMBER(sketch.with_drawn_sketch),
    SETUP_MEMBER(assembly.asm_title),
    SETUP_MEMBER(assembly.asm_path),
    SETUP_MEMBER(assembly.asm_idle),
    SETUP_MEMBER(assembly.asm_staged),
    SETUP_MEMBER(assembly.held_design),
    SETUP_MEMBER(assembly.design_as_read),
    SETUP_MEMBER(assembly.asm_read_again),
    SETUP_MEMBER(assembly.held_from_file),
    SETUP_MEMBER(assembly.follow_placed),
    SETUP_MEMBER(assembly.save_asm),
    SETUP_MEMBER(assembly.save_asm_rows),
    SETUP_MEMBER(assembly.read_held_first),
    SETUP_MEMBER(assembly.asm_paths),
    SETUP_MEMBER(assembly.asm_plan),
    SETUP_MEMBER(assembly.asm_saved),
    SETUP_MEMBER(assembly.relink_other),
    SETUP_MEMBER(assembly.record_relink),
    SETUP_MEMBER(assembly.name_kept),
    SETUP_MEMBER(assembly.ask_pack_panel),
    SETUP_MEMBER(assembly.asm_sheet),
    SETUP_MEMBER(assembly.asm_text_for),
    SETUP_MEMBER(assembly.pack_of),
    SETUP_MEMBER(sketch.sketch_export),
    SETUP_MEMBER(sketch.sketch_insert),
    SETUP_MEMBER(sketch.sketch_action),
    SETUP_MEMBER(part.open_designs),
    SETUP_MEMBER(part.overlay_mode),
    SETUP_MEMBER(navigator.nav),
    SETUP_MEMBER(assembly.keep_copy_bytes),
    SETUP_MEMBER(sketch.sketch_task),
    SETUP_MEMBER(sketch.sketch_attention),
    SETUP_MEMBER(sketch.sketch_add_param),
    SETUP_MEMBER(sketch.sketch_history),
    SETUP_MEMBER(sketch.sketch3_run),
    SETUP_MEMBER(part.follow_units),
    SETUP_MEMBER(part.poll_designs),
    SETUP_MEMBER(part.settled),
    SETUP_MEMBER(part.broken),
    SETUP_MEMBER(part.cut_through),
    SETUP_MEMBER(files.print_save),
    SETUP_MEMBER(part.focus),
    SETUP_MEMBER(navigator.cancel_delete),
    SETUP_MEMBER(part.design_history),
    SETUP_MEMBER(part.design_step),
    SETUP_MEMBER(part.health),
    SETUP_MEMBER(part.set_health),
    SETUP_MEMBER(part.prune_selection),
    SETUP_MEMBER(command.refill_slots),
    SETUP_MEMBER(part.pick_label),
    SETUP_MEMBER(command.binds),
    SETUP_MEMBER(part.said_with),
    SETUP_MEMBER(navigator.sync_parts),
    SETUP_MEMBER(assembly.asm_history),
    SETUP_MEMBER(assembly.asm_step),
    SETUP_MEMBER(assembly.mate_open),
    SETUP_MEMBER(files.keep_recovery),
    SETUP_MEMBER(part.generation),
    SETUP_MEMBER(part.up_to_date),
    SETUP_MEMBER(part.rebuild),
    SETUP_MEMBER(part.stop_design),
    SETUP_MEMBER(assembly.asm_running),
    SETUP_MEMBER(bar.bar_slots),
    SETUP_MEMBER(bar.mode_slots),
    SETUP_MEMBER(bar.unavailable),
    SETUP_MEMBER(bar.verb_unavailable),
    SETUP_MEMBER(assembly.part_drag),
    SETUP_MEMBER(inspector.value_drag),
    SETUP_MEMBER(agent.terminal),
    SETUP_MEMBER(agent.markup_send),
    SETUP_MEMBER(agent.markup_sent),
    SETUP_MEMBER(relay.relay_rows),
    SETUP_MEMBER(relay.bridge_events),
    SETUP_MEMBER(relay.bridge_send_state),
    SETUP_MEMBER(relay.bridge_send_sync),
    SETUP_MEMBER(command.places_hole),
    SETUP_MEMBER(command.starts_holes),
    SETUP_MEMBER(command.edit_refusal),
    SETUP_MEMBER(command.commit),
    SETUP_MEMBER(command.hole_sketch),
    SETUP_MEMBER(bar.selection_verbs),
    SETUP_MEMBER(bar.picked),
    SETUP_MEMBER(bar.next_input),
    SETUP_MEMBER(sketch.sketch_facts),
    SETUP_MEMBER(sketch.sketch_more),
    SETUP_MEMBER(sketch.sketch_edit_rows),
    SETUP_MEMBER(sketch.sketch_exported),
    SETUP_MEMBER(assembly.asm_facts),
    SETUP_MEMBER(sketch.sketch_prompt),
    SETUP_MEMBER(sketch.corner_prompt),
    SETUP_MEMBER(sketch.sketch_picked),
    SETUP_MEMBER(inspector.file_problem),
    SETUP_MEMBER(inspector.drive_sentence),
    SETUP_MEMBER(assembly.insert_sentence),
    SETUP_MEMBER(assembly.mate_sentence),
    SETUP_MEMBER(assembly.picks_readout),
    SETUP_MEMBER(assembly.suggested_mate),
    SETUP_MEMBER(assembly.asm_prompt),
};

// These are direct members of the engine, so their names carry no group prefix, unlike the seams
// above.
const SetupMember<Engine> kSetupEngine[] = {
    SETUP_MEMBER(sketch_start),
    SETUP_MEMBER(placement_of),
    SETUP_MEMBER(takes_through_corner),
    SETUP_MEMBER(through_corner),
    SETUP_MEMBER(flat_face),
    SETUP_MEMBER(sketch3_open),
    SETUP_MEMBER(sketch3_slot),
    SETUP_MEMBER(repair_rows),
    SETUP_MEMBER(repair_choose),
    SETUP_MEMBER(repair_replace),
    SETUP_MEMBER(assembly_verb),
    SETUP_MEMBER(open_mate),
    SETUP_MEMBER(mating),
    SETUP_MEMBER(inserting),
    SETUP_MEMBER(mate_action),
    SETUP_MEMBER(insert_flip),
    SETUP_MEMBER(insert_list),
    SETUP_MEMBER(nav_enter),
    SETUP_MEMBER(nav_esc),
    SETUP_MEMBER(sketch3_done),
    SETUP_MEMBER(sketch3_blocked),
    SETUP_MEMBER(sketch_blocked),
    SETUP_MEMBER(sketch_finish),
    SETUP_MEMBER(sketch_verb),
    SETUP_MEMBER(sketch_clear_pending),
    SETUP_MEMBER(sketch_value_open),
    SETUP_MEMBER(corner_ask),
    SETUP_MEMBER(sessions),
    SETUP_MEMBER(asm_esc),
    SETUP_MEMBER(asm_cancel),
    SETUP_MEMBER(asm_blocked),
    SETUP_MEMBER(asm_done),
    SETUP_MEMBER(asm_edit),
    SETUP_MEMBER(nav_hide),
    SETUP_MEMBER(nav_delete),
    SETUP_MEMBER(sketch_edit),
    SETUP_MEMBER(sketch3_edit),
    SETUP_MEMBER(just_finished),
};

// The hooks' selection_verbs is a different member from the seams' bar.selection_verbs; each table
// is compared with its own list, so the two cannot excuse one another.
const SetupMember<Hooks> kSetupHooks[] = {
    SETUP_MEMBER(terminal_keys),
    SETUP_MEMBER(sketch_keys),
    SETUP_MEMBER(selection_verbs),
    SETUP_MEMBER(shift_action),
    SETUP_MEMBER(repress_key),
    SETUP_MEMBER(hovered_centre),
    SETUP_MEMBER(run),
};
#undef SETUP_MEMBER

// Left empty by the program, by member name: the subsystem that fills it.
const std::map<std::string_view, int> kSeamsLeft = {
};
// An entry such as {"nav_esc", 41} would excuse an empty nav_esc; with the map empty, a single
// unfilled engine member fails the test.
const std::map<std::string_view, int> kEngineLeft = {
};
const std::map<std::string_view, int> kHooksLeft = {
};

// Compares the object with the list in both directions and gives one line of text per
// disagreement, so one failed run shows them all and an empty string means they agree. N comes
// from the array itself, so a table can grow without a count to keep in step.
template <class T, std::size_t N>
std::string setup_gaps(const T& value, const SetupMember<T> (&members)[N], const std::map<std::string_view, int>& left) {
  std::string out;
  for (const auto& m : members) {
    const bool filled = m.filled(value);
    const bool listed = left.contains(m.name);
    // A filled member that is still listed also counts as a gap, which forces the entry out of the
    // list when its subsystem lands.
    if (filled && listed) out += "  filled but listed as left: " + std::string(m.name) + "\n";
    if (!filled && !listed) out += "  left empty but not listed: " + std::string(m.name) + "\n";
  }
  // The first pass walks the members, so it cannot notice a listed name that matches none of them.
  // This pass does: listing "nav_escape" for nav_esc is reported here, and nav_esc itself is
  // reported above if it is empty.
  for (const auto& [name, subsystem] : left) {
    bool known = false;
    for (const auto& m : members) known = known || m.name == name;
    if (!known) out += "  listed but no such member: " + std::string(name) + "\n";
    // The accepted numbers are 36 to 50, both ends included: 35 or 51 is reported even when the
    // name is right.
    if (subsystem < 36 || subsystem > 50) out += "  " + std::string(name) + " waits for a built subsystem\n";
  }
  return out;
}

TEST(AppSetup, LeavesEmptyOnlyWhatLaterSubsystemsFill) {
  // As the program's run() sets them up: the program's seams and hooks, with the operation bar's on top.
  Seams seams = tarnel_fe::app::program_seams();
  Hooks hooks = tarnel_fe::app::program_hooks();
  // Both installs change seams in place and the second also changes hooks, so the checks have to
  // come after them to see the finished set-up.
  tarnel_fe::state::asm_::install(seams);
  tarnel_fe::opbar::install(seams, hooks);
  EXPECT_EQ(setup_gaps(seams, kSetupSeams, kSeamsLeft), "");
  // This has to be an ASSERT: the next line dereferences the engine, and an EXPECT would carry on
  // into a null pointer.
  ASSERT_TRUE(seams.command.engine);
  EXPECT_EQ(setup_gaps(*seams.command.engine, kSetupEngine, kEngineLeft), "");
  EXPECT_EQ(setup_gaps(hooks, kSetupHooks, kHooksLeft), "");
}

}  // namespace
