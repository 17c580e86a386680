// The calls the window makes into the subsystems that build on it (`Seams`), with what an assembly engine
// gives back to them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tarnel_fe/commands.hpp"
#include "tarnel_fe/fwd.hpp"
#include "tarnel_fe/navigator/actions.hpp"
#include "tarnel_fe/opbar/verbs.hpp"
#include "tarnel_fe/state/action_type.hpp"
#include "tarnel_fe/state/bar.hpp"
#include "tarnel_fe/state/commit_control.hpp"
#include "tarnel_fe/state/designs.hpp"
#include "tarnel_fe/state/document.hpp"
#include "tarnel_fe/state/files.hpp"
#include "tarnel_fe/state/history.hpp"
#include "tarnel_fe/state/analysis.hpp"
#include "tarnel_fe/state/job.hpp"
#include "tarnel_fe/state/prefs.hpp"
#include "tarnel_fe/state/design/records.hpp"
#include "tarnel_fe/state/repair.hpp"
#include "tarnel_fe/state/term_action.hpp"
#include "tarnel_fe/state/ui.hpp"

namespace tarnel_fe::state {

using document::DocId;
using engine::files::Path;

// What an assembly engine can give back.
struct AsmHistory {
  // The assembly's name while it is still opening.
  std::optional<std::string> opening;
  // Its undo (or redo) list is not empty.
  bool any = false;
};

// One of the open sketch's Edit rows: its key ("Cut", "Copy", "Paste", "Delete", "Select all") and why it
// can't run now.
struct EditRow {
  std::string key;
  std::optional<std::string> reason;
  friend bool operator==(const EditRow&, const EditRow&) = default;
};

// A sketch tool beyond the bar, as sketch mode answers for it: the action that runs it, or why it can't run.
struct SketchTool {
  std::optional<action::Action> action;
  std::optional<std::string> reason;
  friend bool operator==(const SketchTool&, const SketchTool&) = default;
};

// What stopping a design's work did.
enum class Stopped : std::uint8_t { Nothing = 0, Engine = 1, Preview = 2 };

// What the assembly engine answers for the text of a copy: the text, why there is none, or that it is still
// opening.
enum class AsmText : std::uint8_t { Text = 0, Refused = 1, Opening = 2 };

// What waits on an assembly's held designs being read back: closing it, the save that waited on a panel, or the
// close after its save-all sheet.
enum class HeldReason : std::uint8_t { Close = 1, Save = 2, SaveAllClose = 4 };

// What the prompt line reads of the front assembly.
struct AsmPrompt {
  // It has a scene yet.
  bool drawn = false;
  // Its failure sentence, else its stage word and name while it opens.
  std::optional<std::string> status;
  std::size_t placed = 0;
  // A staged edit is under way.
  bool staged = false;
  // Whether each placed part among the picks is fixed.
  std::vector<bool> picked_fixed;
};

// One row the relay shows in the settings sheet: choices with the action of each, or a text field whose
// edited text becomes an action; an optional note.
struct SettingsRow {
  std::string label{};
  std::vector<std::string> choices{};
  std::vector<action::Action> actions{};
  std::optional<std::pair<std::string, std::function<std::optional<action::Action>(std::string_view)>>> value{};
  std::optional<std::string> note{};
  std::size_t chosen = 0;
};

// Document files: recovery entries, opening, the cached view, recovery copies and the save for printing.
struct FileSeams {
  // Brings a document back from a recovery entry of the folder; its id, or none.
  std::function<std::optional<DocId>(AppState&, const Path& folder, const std::string& entry)> recover;
  // Opens a file in a new tab (or brings its tab to the front) and records it in the file state.
  std::function<void(AppState&, const Path& path)> open_file;
  // Writes the view of the tab's design into its cache record.
  std::function<void(AppState&, std::size_t tab)> keep_view;
  // Removes a document's recovery entry from the application folder ("" when the folder is unknown).
  std::function<void(AppState&, const Path& folder, const std::string& entry)> drop_recovery;
  // The ids of the entries in the folder's recovery store.
  std::function<std::vector<std::string>(const Path& folder)> recovery_ids;
  // The file action saving the front part for printing.
  std::function<void(AppState&)> print_save;
  // Keeps recovery copies of unsaved work.
  std::function<void(AppState&)> keep_recovery;
};

// The assembly engine and assembly editing: what open assemblies answer for files, saves, relinks and
// packs, their histories and the prompt's readings of Insert and Mate.
struct AssemblySeams {
  // The design files an open assembly places, each with its registry key when it has one.
  std::function<std::vector<std::pair<Path, std::optional<engine::files::DesignKey>>>(const AppState&, DocId)>
      placed_keys;
  // The assembly's key of a placed path.
  std::function<std::optional<engine::files::DesignKey>(const AppState&, DocId, const Path&)> asm_key_of;
  // The assembly document holds the design of the placed path in memory.
  std::function<bool(const AppState&, DocId, const Path&)> held_in_memory;
  // Hands a design and its pictures to the assembly; one that does not place the key ignores it.
  std::function<void(AppState&, DocId, engine::files::DesignKey, const ombric_part::part::Part&,
                     const engine::files::PictureMap&)>
      hold_key;
  // The assembly's title and the file path its document knows (none while it has none).
  std::function<std::string(const AppState&, DocId)> asm_title;
  std::function<std::optional<Path>(const AppState&, DocId)> asm_path;
  // Its worker is idle (not busy, or stopped on a panic), and it has a staged edit.
  std::function<bool(const AppState&, DocId)> asm_idle;
  std::function<bool(const AppState&, DocId)> asm_staged;
  // The design the assembly holds for the placed path, and its copy as read from the file; none without a
  // copy or while the assembly document is not there.
  std::function<std::optional<designs::HeldCopy>(const AppState&, DocId, const Path&)> held_design;
  std::function<std::optional<designs::HeldCopy>(const AppState&, DocId, const Path&)> design_as_read;
  // Hands a placed design's new file text to the assembly.
  std::function<designs::AsmRead(AppState&, DocId, const Path&, const std::string&)> asm_read_again;
  // A design file read for placing (rebuilt, hole choices applied), or why not.
  std::function<std::expected<designs::HeldCopy, std::string>(AppState&, const Path&)> held_from_file;
  // The assembly's placements of the design now name the new file; false when it does not place it.
  std::function<bool(AppState&, DocId, engine::files::DesignKey, const Path&)> follow_placed;
  std::function<void(AppState&, DocId)> save_asm;
  // Saves the assembly with the designs of the rows (the flag passed on from the sheet's answer).
  std::function<void(AppState&, DocId, const std::vector<files::SheetRow>&, bool)> save_asm_rows;
  // True when designs the assembly holds must be read back first (it asks, and continues later).
  std::function<bool(AppState&, DocId, HeldReason reason)> read_held_first;
  // The engine's (path as named, path of the file) pairs of its placed designs.
  std::function<std::vector<std::pair<Path, Path>>(const AppState&, DocId)> asm_paths;
  // The plan of a save of the assembly, as edited, at the path (its designs first, the moved ones in the
  // order of `moves`, itself last); or the sentence why it cannot be saved.
  std::function<std::expected<ombric_core::assembly_doc::SavePlan, std::string>(
      AppState&, DocId, const Path&, const std::vector<std::pair<Path, Path>>& moves)>
      asm_plan;
  // The plan's files are written: the engine's document takes them. `since`: the engine's change count when
  // the save began (later edits stay marked as edited).
  std::function<void(AppState&, DocId, ombric_core::assembly_doc::SavePlan, std::optional<std::uint64_t> since)>
      asm_saved;
  // Relinks the assembly's instances of the named design to the file; none, or why not.
  std::function<std::optional<std::string>(AppState&, DocId, const std::string& name, const Path&)> relink_other;
  // The assembly counts as changed after a relink.
  std::function<void(AppState&, DocId)> record_relink;
  // Names a held design that no tab shows.
  std::function<void(AppState&, DocId, const Path&, const std::optional<std::string>& typed)> name_kept;
  // The save panel of the assembly's pack.
  std::function<void(AppState&, DocId)> ask_pack_panel;
  // The save-changes sheet of an assembly, with rows for its edited designs.
  std::function<files::Sheet(const AppState&, DocId, bool)> asm_sheet;
  // The assembly's text for writing at the path (the flag: the platform has no download queue), or why not.
  std::function<std::pair<AsmText, std::string>(AppState&, DocId, const Path&, bool)> asm_text_for;
  // The assembly packed with its designs (zip bytes), or why not; for a browser's download instead.
  std::function<std::expected<std::string, std::string>(AppState&, DocId)> pack_of;
  // Keeps only the imported bytes that open assemblies still need.
  std::function<void(AppState&)> keep_copy_bytes;
  // The assembly engine's history: none without an engine.
  std::function<std::optional<AsmHistory>(const AppState&, DocId, bool undo)> asm_history;
  // The assembly engine's undo, told to redo when the flag is false; then the assembly selection is pruned.
  std::function<void(AppState&, DocId, bool undo)> asm_step;
  // The open Mate command's tab and the ids of the mates it edits; none while no Mate command is open.
  std::function<std::optional<std::pair<DocId, std::vector<std::uint64_t>>>(const AppState&)> mate_open;
  // The assembly's open is still running.
  std::function<bool(const AppState&, DocId)> asm_running;
  // The assembly engine of the document has a part drag in progress.
  std::function<bool(const AppState&, DocId)> part_drag;
  std::function<std::optional<opbar::verbs::AsmFacts>(const AppState&)> asm_facts;
  // Assembly editing: the Insert and Mate sentences, the picks readout and the mate the two picks suggest.
  std::function<std::optional<std::string>(const AppState&)> insert_sentence;
  std::function<std::optional<std::string>(const AppState&)> mate_sentence;
  std::function<std::optional<std::string>(const AppState&)> picks_readout;
  std::function<std::optional<std::string>(const AppState&)> suggested_mate;
  // The front assembly as the prompt reads it; none without one.
  std::function<std::optional<AsmPrompt>(const AppState&)> asm_prompt;
};

// Sketch mode: the drawn sketch, its files, menus, histories and prompts.
struct SketchSeams {
  // The change stamp of the sketch being drawn in the tab; none when none is drawn.
  std::function<std::optional<std::uint64_t>(const AppState&, DocId)> drawn_sketch;
  // The tab's part with the drawn sketch joined in; none when nothing joins or the join fails.
  std::function<std::shared_ptr<const ombric_part::part::Part>(const AppState&, DocId)> with_drawn_sketch;
  std::function<std::expected<std::pair<std::string, std::vector<std::uint8_t>>, std::string>(const AppState&,
                                                                                              files::SketchFile)>
      sketch_export;
  // Brings the file at the path into the open sketch as that kind, saying how it went.
  std::function<void(AppState&, files::SketchFile, const Path&)> sketch_insert;
  // Runs a sketch-mode action (text, pictures); false for the kinds it leaves to others.
  std::function<bool(AppState&, const action::Action&)> sketch_action;
  // The armed sketch tool has settings, pick slots, a text subject or a conic to edit.
  std::function<bool(const AppState&)> sketch_task;
  // The open sketch needs the card: selected entities, an item to edit, an unsolved sketch, a dynamic mirror.
  std::function<bool(const AppState&)> sketch_attention;
  // The open sketch's own parameter entry: true when it took the parameter.
  std::function<bool(AppState&, const std::string& name, const std::string& text)> sketch_add_param;
  // The sketch tool of that name beyond the bar; none when the name is not one of them.
  std::function<std::optional<SketchTool>(const AppState&, std::string_view name)> sketch_more;
  // The open sketch's five Edit rows; none unless the front tab is sketching.
  std::function<std::optional<std::vector<EditRow>>(const AppState&)> sketch_edit_rows;
  // The name of the sketch an export would be made from (the open one, or the one picked in the tree), or
  // the refusal.
  std::function<std::expected<std::string, std::string>(const AppState&)> sketch_exported;
  // Steps the open 2D sketch session's own history (redo when true).
  std::function<void(AppState&, bool redo)> sketch_history;
  // Runs the 3D sketch mode's undo or redo.
  enum class Sketch3Step : std::uint8_t { Undo = 1, Redo = 2 };
  std::function<void(AppState&, Sketch3Step step)> sketch3_run;
  // What sketch mode tells of the front tab's open sketch, and assembly editing of its open assembly; none
  // without one.
  std::function<std::optional<opbar::verbs::SketchFacts>(const AppState&)> sketch_facts;
  // Sketch mode's prompt, its prompt while a sketch through a corner waits for its plane, and its readout of
  // what is picked.
  std::function<std::optional<std::string>(const AppState&)> sketch_prompt;
  std::function<std::optional<std::string>(const AppState&)> corner_prompt;
  std::function<std::optional<std::string>(const AppState&)> sketch_picked;
};

// The part design engines: the per-frame intake, overlays, health, undo and the agent's part services.
struct PartSeams {
  // Gives every part tab without a kernel design one made by the example engine.
  std::function<void(AppState&)> open_designs;
  // The overlay open on the front tab ("Print", "Repair", "Inspect"), or none.
  std::function<std::optional<std::string>(const AppState&)> overlay_mode;
  // Makes the front design's unit the display unit, rescaling the view when it changed.
  std::function<void(AppState&)> follow_units;
  // Adopts what the part-design workers delivered, then the assembly engines' results.
  std::function<void(AppState&)> poll_designs;
  // The revision and health generation of the document's design when it is settled and built to its end;
  // none without an engine or while it works.
  std::function<std::optional<repair::Stamp>(const AppState&, DocId)> settled;
  // The design's broken references, feature by feature, with nothing staged.
  std::function<std::vector<repair::Broken>(const AppState&, DocId)> broken;
  // The plane a pick cuts through (origin, normal); none when it offers none.
  std::function<std::optional<std::pair<std::array<double, 3>, std::array<double, 3>>>(const AppState&,
                                                                                       const document::Item&)>
      cut_through;
  // Focuses a row of the front document's repair list.
  std::function<void(AppState&, std::size_t row)> focus;
  // Whether the document's part design has something to undo (or redo); none when there is no engine or
  // the engine does not hold its design.
  std::function<std::optional<bool>(const AppState&, DocId, bool undo)> design_history;
  // The part design's own undo (or redo); the notices it queued during the step.
  std::function<std::vector<std::string>(AppState&, DocId, bool undo)> design_step;
  // The design's health record; none when no part design is open.
  std::function<std::optional<std::shared_ptr<const engine::design::Health>>(AppState&, DocId)> health;
  std::function<void(AppState&, DocId, std::shared_ptr<const engine::design::Health>)> set_health;
  // Drops selected items of the current document that no longer resolve.
  std::function<void(AppState&)> prune_selection;
  // The label of a picked item, when it has one.
  std::function<std::optional<std::string>(const AppState&, const document::Item&)> pick_label;
  // The done sentence reworded to begin with the verb ("Redid …") by the design words, or by the design and
  // assembly words.
  std::function<std::string(std::string_view verb, std::string_view label, bool assembly)> said_with;
  // The change generation of the document's part design, or the change count of its assembly.
  std::function<std::optional<std::uint64_t>(const AppState&, DocId)> generation;
  // The current part design's last build is current; none without an engine.
  std::function<std::optional<bool>(const AppState&, DocId)> up_to_date;
  // Sends a rebuild to the design engine.
  std::function<void(AppState&, DocId)> rebuild;
  // Stops the design's work: a busy engine, a preview nothing waits on, or nothing that ran.
  std::function<Stopped(AppState&, DocId)> stop_design;
};

// The part command flow: slot refills, formulas, the canvas's questions and the engine services it calls.
struct CommandSeams {
  // Refills the armed command's pick slots from the selection.
  std::function<void(AppState&)> refill_slots;
  // Whether the armed command can bind the field to a parameter formula.
  std::function<bool(const AppState&, const std::string& field)> binds;
  std::shared_ptr<const command::Engine> engine;
  // The armed Hole command places a hole on the item; the item starts the Hole command's holes.
  std::function<bool(const AppState&, const document::Item&)> places_hole;
  std::function<bool(const AppState&, const document::Item&)> starts_holes;
  // The action that says why the feature item cannot be edited now; none when it can.
  std::function<std::optional<action::Action>(const AppState&, const document::Item&)> edit_refusal;
  // The commit control of the active command or mode, when there is one.
  std::function<std::optional<CommitControl>(const AppState&)> commit;
  // The armed Hole command's hole of that index is a point of its sketch.
  std::function<bool(const AppState&, std::size_t hole)> hole_sketch;
};

// The navigator.
struct NavigatorSeams {
  // Runs a navigator action now; false when nothing handled it.
  std::function<bool(AppState&, navigator::actions::NavAction)> nav;
  // Drops a deletion awaiting confirmation; false when there was none.
  std::function<bool(AppState&)> cancel_delete;
  // Brings the navigator's part rows in line with the document's model.
  std::function<void(AppState&, DocId)> sync_parts;
};

// The operation bar and its labs: slots, availability, glyphs and the selection's verbs.
struct BarSeams {
  // The slots of the current operation-bar row, and of the mode row of that name.
  std::function<std::vector<commands::VerbDef>(const AppState&)> bar_slots;
  std::function<std::vector<commands::VerbDef>(const AppState&, std::string_view mode)> mode_slots;
  // Why a bar slot (or a slot reached by key) is unavailable now.
  std::function<std::optional<std::string>(const AppState&, const commands::VerbDef&)> unavailable;
  std::function<std::optional<std::string>(const AppState&, const commands::VerbDef&)> verb_unavailable;
  // The verbs the current selection offers, in bar order.
  std::function<std::vector<opbar::verbs::Verb>(const AppState&)> selection_verbs;
  // What is selected, counted by kind; the next input the armed command needs.
  std::function<std::optional<std::string>(const AppState&)> picked;
  std::function<std::optional<std::string>(const AppState&)> next_input;
};

// The inspector's answers for the prompt line and value drags.
struct InspectorSeams {
  // The design engine reports a value drag in progress.
  std::function<bool(const AppState&, DocId)> value_drag;
  // The open document's file problem, for the prompt.
  std::function<std::optional<std::string>(const AppState&)> file_problem;
  // What the named parameter of the tab's own model drives, as the inspector says it.
  std::function<std::optional<std::string>(const AppState&, const std::string& name)> drive_sentence;
};

// The terminal and the agent service.
struct AgentSeams {
  // The terminal's own handling of a terminal action.
  std::function<void(AppState&, const terminal::TermAction&, double now)> terminal;
  // The agent service's markup message: the text to type into the agent's terminal and the design it
  // concerns, or the sentence why it could not be made; then, once typed, the front design's markup cleared.
  std::function<std::expected<std::pair<std::string, DocId>, std::string>(AppState&)> markup_send;
  std::function<void(AppState&)> markup_sent;
};

// The relay and its bridge.
struct RelaySeams {
  // The relay's rows of the settings sheet ("Web access"); none until the relay runs in the window.
  std::function<std::vector<SettingsRow>(const AppState&)> relay_rows;
  // The relay bridge's, during its poll (the bridge is out of the state then): the relay's messages handed on,
  // the state sent to peers, and the designs' queued sync frames sent on an open link.
  std::function<void(bridge::Bridge&, AppState&, std::vector<ombric_bridge::link::Event>)> bridge_events;
  std::function<void(bridge::Bridge&, AppState&)> bridge_send_state;
  std::function<void(bridge::Bridge&, AppState&)> bridge_send_sync;
};

// Calls into the subsystems that build on the shell, one struct each: the state and the layers under them call
// through these where the subsystem sits above them. Each starts empty, and an empty one does nothing and answers
// "nothing happened".
struct Seams {
  FileSeams files;
  AssemblySeams assembly;
  SketchSeams sketch;
  PartSeams part;
  CommandSeams command;
  NavigatorSeams navigator;
  BarSeams bar;
  InspectorSeams inspector;
  AgentSeams agent;
  RelaySeams relay;
};

}  // namespace tarnel_fe::state
