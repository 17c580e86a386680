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

template <class T>
struct SetupMember {
  std::string_view name;
  bool (*filled)(const T&);
};
#define SETUP_MEMBER(m) {#m, [](const auto& s) { return static_cast<bool>(s.m); }}

const SetupMember<Seams> kSetupSeams[] = {
    SETUP_MEMBER(recover),
    SETUP_MEMBER(open_file),
    SETUP_MEMBER(keep_view),
    SETUP_MEMBER(drop_recovery),
    SETUP_MEMBER(recovery_ids),
    SETUP_MEMBER(reread_records),
    SETUP_MEMBER(placed_keys),
    SETUP_MEMBER(asm_key_of),
    SETUP_MEMBER(held_in_memory),
    SETUP_MEMBER(hold_key),
    SETUP_MEMBER(asm_edited),
    SETUP_MEMBER(keep_asm),
    SETUP_MEMBER(drawn_sketch),
    SETUP_MEMBER(with_drawn_sketch),
    SETUP_MEMBER(asm_title),
    SETUP_MEMBER(asm_path),
    SETUP_MEMBER(asm_idle),
    SETUP_MEMBER(asm_staged),
    SETUP_MEMBER(held_design),
    SETUP_MEMBER(design_as_read),
    SETUP_MEMBER(asm_read_again),
    SETUP_MEMBER(held_from_file),
    SETUP_MEMBER(follow_placed),
    SETUP_MEMBER(asm_retitle),
    SETUP_MEMBER(save_asm),
    SETUP_MEMBER(save_asm_as),
    SETUP_MEMBER(save_asm_rows),
    SETUP_MEMBER(asm_rows),
    SETUP_MEMBER(read_held_first),
    SETUP_MEMBER(asm_paths),
    SETUP_MEMBER(asm_plan),
    SETUP_MEMBER(asm_saved),
    SETUP_MEMBER(relink_other),
    SETUP_MEMBER(record_relink),
    SETUP_MEMBER(name_kept),
    SETUP_MEMBER(ask_pack_panel),
    SETUP_MEMBER(asm_sheet),
    SETUP_MEMBER(asm_text_for),
    SETUP_MEMBER(open_asm_file),
    SETUP_MEMBER(open_pack),
    SETUP_MEMBER(recover_asm),
    SETUP_MEMBER(open_robot),
    SETUP_MEMBER(pack_of),
    SETUP_MEMBER(sketch_export),
    SETUP_MEMBER(sketch_insert),
    SETUP_MEMBER(sketch_action),
    SETUP_MEMBER(open_designs),
    SETUP_MEMBER(overlay_mode),
    SETUP_MEMBER(measuring),
    SETUP_MEMBER(sheet_open),
    SETUP_MEMBER(nav),
    SETUP_MEMBER(keep_copy_bytes),
    SETUP_MEMBER(sketch_task),
    SETUP_MEMBER(sketch_attention),
    SETUP_MEMBER(sketch_add_param),
    SETUP_MEMBER(finish_first),
    SETUP_MEMBER(sketch_history),
    SETUP_MEMBER(sketch3_run),
    SETUP_MEMBER(follow_units),
    SETUP_MEMBER(poll_designs),
    SETUP_MEMBER(settled),
    SETUP_MEMBER(broken),
    SETUP_MEMBER(section_key),
    SETUP_MEMBER(cut_through),
    SETUP_MEMBER(print_slot),
    SETUP_MEMBER(print_save),
    SETUP_MEMBER(focus),
    SETUP_MEMBER(cancel_delete),
    SETUP_MEMBER(design_history),
    SETUP_MEMBER(design_step),
    SETUP_MEMBER(health),
    SETUP_MEMBER(set_health),
    SETUP_MEMBER(prune_selection),
    SETUP_MEMBER(refill_slots),
    SETUP_MEMBER(pick_label),
    SETUP_MEMBER(binds),
    SETUP_MEMBER(said_with),
    SETUP_MEMBER(sync_parts),
    SETUP_MEMBER(asm_history),
    SETUP_MEMBER(asm_step),
    SETUP_MEMBER(mate_open),
    SETUP_MEMBER(poll_agent),
    SETUP_MEMBER(keep_recovery),
    SETUP_MEMBER(part_copy),
    SETUP_MEMBER(restore_part),
    SETUP_MEMBER(generation),
    SETUP_MEMBER(up_to_date),
    SETUP_MEMBER(rebuild),
    SETUP_MEMBER(stop_design),
    SETUP_MEMBER(asm_running),
    SETUP_MEMBER(bar_slots),
    SETUP_MEMBER(mode_slots),
    SETUP_MEMBER(unavailable),
    SETUP_MEMBER(verb_unavailable),
    SETUP_MEMBER(part_drag),
    SETUP_MEMBER(glyph),
    SETUP_MEMBER(file_sheet),
    SETUP_MEMBER(import_sheet),
    SETUP_MEMBER(value_drag),
    SETUP_MEMBER(terminal),
    SETUP_MEMBER(markup_send),
    SETUP_MEMBER(markup_sent),
    SETUP_MEMBER(relay_rows),
    SETUP_MEMBER(bridge_events),
    SETUP_MEMBER(bridge_send_state),
    SETUP_MEMBER(bridge_send_sync),
    SETUP_MEMBER(places_hole),
    SETUP_MEMBER(starts_holes),
    SETUP_MEMBER(edit_refusal),
    SETUP_MEMBER(commit),
    SETUP_MEMBER(hole_sketch),
    SETUP_MEMBER(box_kind),
    SETUP_MEMBER(selection_verbs),
    SETUP_MEMBER(picked),
    SETUP_MEMBER(next_input),
    SETUP_MEMBER(sketch_facts),
    SETUP_MEMBER(sketch_more),
    SETUP_MEMBER(sketch_edit_rows),
    SETUP_MEMBER(sketch_exported),
    SETUP_MEMBER(asm_facts),
    SETUP_MEMBER(sketch_prompt),
    SETUP_MEMBER(corner_prompt),
    SETUP_MEMBER(sketch_picked),
    SETUP_MEMBER(file_problem),
    SETUP_MEMBER(drive_sentence),
    SETUP_MEMBER(insert_sentence),
    SETUP_MEMBER(mate_sentence),
    SETUP_MEMBER(picks_readout),
    SETUP_MEMBER(suggested_mate),
    SETUP_MEMBER(asm_prompt),
};

const SetupMember<Engine> kSetupEngine[] = {
    SETUP_MEMBER(fill_edit),
    SETUP_MEMBER(next_name),
    SETUP_MEMBER(on_design),
    SETUP_MEMBER(choose),
    SETUP_MEMBER(chosen),
    SETUP_MEMBER(more_action),
    SETUP_MEMBER(well_of),
    SETUP_MEMBER(start),
    SETUP_MEMBER(command),
    SETUP_MEMBER(held),
    SETUP_MEMBER(take),
    SETUP_MEMBER(choose_form),
    SETUP_MEMBER(choose_listed),
    SETUP_MEMBER(add_row),
    SETUP_MEMBER(remove_row),
    SETUP_MEMBER(set_cell),
    SETUP_MEMBER(generic_name),
    SETUP_MEMBER(name_for),
    SETUP_MEMBER(refusal),
    SETUP_MEMBER(newest_pick),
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
    SETUP_MEMBER(edits),
    SETUP_MEMBER(asks),
    SETUP_MEMBER(commit),
    SETUP_MEMBER(commit_hole),
    SETUP_MEMBER(bind_after),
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
    SETUP_MEMBER(markup_esc),
    SETUP_MEMBER(sessions),
    SETUP_MEMBER(asm_esc),
    SETUP_MEMBER(asm_cancel),
    SETUP_MEMBER(asm_blocked),
    SETUP_MEMBER(asm_done),
    SETUP_MEMBER(asm_edit),
    SETUP_MEMBER(asm_hide),
    SETUP_MEMBER(asm_delete_parts),
    SETUP_MEMBER(delete_mates),
    SETUP_MEMBER(mate_name),
    SETUP_MEMBER(nav_hide),
    SETUP_MEMBER(nav_delete),
    SETUP_MEMBER(sketch_edit),
    SETUP_MEMBER(sketch3_edit),
    SETUP_MEMBER(just_finished),
};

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
const std::map<std::string_view, int> kEngineLeft = {
};
const std::map<std::string_view, int> kHooksLeft = {
};

template <class T, std::size_t N>
std::string setup_gaps(const T& value, const SetupMember<T> (&members)[N], const std::map<std::string_view, int>& left) {
  std::string out;
  for (const auto& m : members) {
    const bool filled = m.filled(value);
    const bool listed = left.contains(m.name);
    if (filled && listed) out += "  filled but listed as left: " + std::string(m.name) + "\n";
    if (!filled && !listed) out += "  left empty but not listed: " + std::string(m.name) + "\n";
  }
  for (const auto& [name, subsystem] : left) {
    bool known = false;
    for (const auto& m : members) known = known || m.name == name;
    if (!known) out += "  listed but no such member: " + std::string(name) + "\n";
    if (subsystem < 36 || subsystem > 50) out += "  " + std::string(name) + " waits for a built subsystem\n";
  }
  return out;
}

TEST(AppSetup, LeavesEmptyOnlyWhatLaterSubsystemsFill) {
  // As the program's run() sets them up: the program's seams and hooks, with the operation bar's on top.
  Seams seams = tarnel_fe::app::program_seams();
  Hooks hooks = tarnel_fe::app::program_hooks();
  tarnel_fe::state::asm_::install(seams);
  tarnel_fe::opbar::install(seams, hooks);
  EXPECT_EQ(setup_gaps(seams, kSetupSeams, kSeamsLeft), "");
  ASSERT_TRUE(seams.command_engine);
  EXPECT_EQ(setup_gaps(*seams.command_engine, kSetupEngine, kEngineLeft), "");
  EXPECT_EQ(setup_gaps(hooks, kSetupHooks, kHooksLeft), "");
}

}  // namespace
