// The one mutable state of the window: the open documents in tab order and the current index, notices, undo
// and redo, the file state and what the window keeps per document. Made once by the application with one
// document per starter design, then started by `launch`. GUI thread only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "tarnel_fe/bridge/bridge.hpp"
#include "tarnel_fe/fwd.hpp"
#include "tarnel_fe/sketch/sessions.hpp"
#include "tarnel_fe/state/action.hpp"
#include "tarnel_fe/state/agent.hpp"
#include "tarnel_fe/state/seams.hpp"
#include "tarnel_fe/terminal.hpp"

namespace tarnel_fe::state {

using document::DocId;
using engine::files::Path;

class AppState;

namespace guard {
// What the guard copies before a queued action, to roll a panicking one back.
struct Snapshot {
  document::Document doc;
  std::shared_ptr<const ombric_part::part::Part> part;
  std::vector<ui::Toast> notices;
  std::vector<history::Step> undo;
  std::vector<history::Step> redo;
};
}  // namespace guard

// A held recovery entry: the lock on it, an open file descriptor (-1 when none).
struct HeldEntry {
  int fd = -1;
};

class AppState {
 public:
  // ---- owned members, in declaration order ----
  std::vector<document::Document> tabs;
  ui::Ui ui;
  std::vector<ui::Toast> notices;
  std::vector<action::Action> queue;
  std::optional<std::string> flash_prompt;
  // One undo and one redo stack for every document, newest last.
  std::vector<history::Step> undo_stack;
  std::vector<history::Step> redo_stack;
  // Window commands for the end of the frame.
  std::vector<action::WindowCommand> window_commands;
  // Part-design engines; an entry may hold no engine yet.
  std::map<DocId, std::shared_ptr<engine::design::DesignDoc>> designs;
  std::map<DocId, std::shared_ptr<engine::asm_::AsmDoc>> assemblies;
  std::vector<std::pair<DocId, Path>> held_copies;
  std::vector<std::pair<DocId, Path>> pending_assembly_files;
  std::map<Path, std::shared_ptr<const std::vector<std::uint8_t>>> imported_bytes;
  // The Insert command and the STEP import sheet; at most one of each.
  std::shared_ptr<asm_insert::Insert> inserting;
  std::shared_ptr<asm_import::Importing> importing;
  // The Mate command's record; at most one.
  std::shared_ptr<asm_mate::Mating> mating;
  // The placed parts last copied: the tab they were copied in and their ids in pick order.
  std::optional<std::pair<DocId, std::vector<std::uint64_t>>> copied_parts;
  // Documents that are demo starters.
  std::set<DocId> demo_documents;
  // The sketch sessions, their histories and the open 3D sketch.
  tarnel_fe::sketch::Sessions sketches;
  // The parameter working state's optional part: a document with two lists of ids.
  std::optional<std::tuple<DocId, std::vector<std::uint64_t>, std::vector<std::uint64_t>>> param_work;
  // Two document references the window keeps (the last document handed to an agent, the last one a
  // terminal command named); both only ever name open tabs.
  std::optional<DocId> agent_doc;
  std::optional<DocId> terminal_doc;
  // The agent command service's calls, token and session records.
  agent::Bridge agent;
  // The relay bridge; taken out while it is polled.
  bridge::Bridge bridge;
  files::Files files;
  // The design registry.
  designs::Designs registry;
  // Places already reported unreadable, in the order they were found.
  std::vector<designs::Unread> unread;
  // Held recovery entries by entry name.
  std::map<std::string, HeldEntry> held;
  // Terminal sessions and the document each is bound to, in session order.
  std::map<std::uint64_t, std::optional<DocId>> terminal_bindings;
  // The terminal sessions themselves.
  tarnel_fe::terminal::Terms terms;
  // The text being typed into the toolbar's document-name field for the current tab.
  std::optional<std::string> name_entry;
  // The status job; none while no job runs.
  std::optional<job::Job> job;
  // The armed Hole command's hole under the pointer in the 3D view.
  std::optional<std::size_t> hovered_hole;
  // What part edits left for the design intake.
  design::Records design_records;
  design::Editors design_editors;
  // The findings of the Inspect analyses.
  analysis::FoundCell found;
  // The navigator's state: its per-document folds and filter, the rename, menu and delete in progress.
  navigator::actions::NavState nav_state;
  Seams seams;

  // ---- plain values ----
  std::size_t front = 0;
  double now = 0;
  std::uint64_t notice_counter = 0;
  // The serial of the last undo step recorded.
  std::uint64_t step_serial = 0;
  // The change counter: advanced by commits and by a commit taken back.
  std::uint64_t changes = 0;
  // The action machinery's: refusals counted, the terminal has the keys, the selection was seen, the card
  // asks for focus and when the first-fix hint showed.
  std::uint64_t refusals = 0;
  bool terminal_focus = false;
  bool selection_seen = false;
  bool card_focus = false;
  std::optional<double> first_fix_hint;
  // The assembly tab whose navigator shows the fixed-part hint (set by Insert's Done, cleared by its close).
  std::optional<DocId> hint_marker;
  // The labs switch: off until the application switches it on at launch.
  bool labs = false;
  // The window started minimised: it shows no file panels, and their asks are parked.
  bool started_minimised = false;
  // Preferences (the terminal dock's live in `ui`).
  prefs::Settings settings;
  // The window's open value editor and open design table (the inspector's).
  std::optional<document::Target> open_value;
  std::optional<std::string> open_design_table;
  // The navigator's segment (its drawer is `nav_state.drawer_open`).
  action::NavSegment nav_segment = action::NavSegment::Model;
  // Key routing's: the modifiers held when routing began this frame, and the layers the hold timers show
  // (⌘ held alone shows the ⌘ layer, ⇧ held alone the ⇧ twins).
  keys::Mods modifiers;
  bool cmd_layer = false;
  bool shift_twins = false;

  // One document per starter design in order, the documents folder from `TNFE_DOCUMENTS`, the application
  // folder the environment forces, and a design engine per starter.
  static AppState new_(Seams seams = {});

  // Start-up, once: the legacy folder's one-time migration, the session, orphaned recovery entries, the
  // recovered notice, or the first launch.
  void launch();

  // Stores the application folder, takes the home folder when not yet known, and reloads the preferences,
  // the recent list and the kept record.
  void set_app_dir(std::optional<Path> folder);

  // Closes the tab for good with everything kept for it, and picks the next current tab. An index past the
  // tabs raises base::InternalError.
  void close_tab(std::size_t index);
  // The card shows a task for the current tab rather than the selection.
  bool card_task() const;

  // A notice: cleaned, replacing notices with the same text, with the front document and the next id.
  void toast(std::string text);
  void toast_with(std::string text, std::optional<std::pair<std::string, action::Action>> button);
  // The notice that an output was written: headline and detail, transient when the detail is empty; it
  // replaces the front document's transient notices.
  void toast_done(std::string headline, std::string_view detail,
                  std::optional<std::pair<std::string, action::Action>> button = std::nullopt);
  // Removes every notice without a button.
  void drop_notes();
  // Closes one level of the open sheets and pop-ups.
  void close_overlay();

  // The frame's intake: the time, notice expiry, the display unit, the status job, worker results, the front
  // document's repair list and parked agent calls.
  void poll(double now);

  // The preferences of the application folder's "prefs" file over the present ones.
  void load_prefs();
  // The present preferences, as the file holds them.
  prefs::Prefs current_prefs() const;
  // Rewrites "prefs" whole (a temporary file renamed over it); nothing without an application folder, and a
  // failed write is silent.
  void save_prefs() const;

  // ---- undo and redo ----
  // Pushes a step of the document, dropping that document's redo steps.
  void record_for(DocId doc, history::Undo payload, std::string label, std::string detail);
  void record(history::Undo payload, std::string label, std::string detail);
  // `record` with a notice of the label carrying a button of the text that runs Undo.
  void record_toast_as(std::string button, history::Undo payload, std::string label, std::string detail);
  // Drops the current document's redo steps.
  void clear_redo();
  // One step back (or forward with `redo`) on the current document, innermost history first.
  void undo(bool redo);
  // Reverts the payload on that document (which becomes the current tab) and gives its inverse; without
  // such a document the payload comes back unchanged.
  history::Undo revert(DocId doc, history::Undo payload);
  // "Undo " and what the step did, for the menu item; none while a sketch or command has its own history.
  std::optional<std::string> undo_label(bool redo) const;
  // Commits a typed value of the inspector and records its history.
  void commit_value(const document::Target& target, std::optional<std::string> formula, double value, double previous);
  // Steps the armed command's typed values; false when there was nothing to step.
  bool step_command_value(bool redo);

  // ---- the action machinery ----
  // Queues an action for the end of the frame.
  void queue_action(action::Action action);
  // Runs the queued actions: a refused field drops what would commit, close, save or start something; value
  // commits first; each under the guard.
  void flush();
  // Runs one action under the panic guard: a panicking action leaves the current tab, notices and history
  // as they were, with a failure notice.
  void run_guarded(action::Action action);
  // Carries out one action now: the labs gate, the flash prompt, the notice bookkeeping, dispatch, the
  // preferences write and the start card.
  void run(action::Action action);
  // The dispatcher: the handlers in their order, the first that takes the action ending it.
  void apply(const action::Action& action);
  // The window's handlers in that list: its own kinds first (false for the kinds it leaves to the modules),
  // and its rules for the selection family, Choose, Undo and Redo when no module took them.
  bool handle_window(const action::Action& action);
  bool handle_window_after(const action::Action& action);
  // Raises the refusal count and shows the sentence: in the flash-prompt line with nothing armed, else as
  // a notice.
  void refuse(std::string text);
  void flash(std::string text);
  // Per tab in order: its id, mode and armed command, hashed.
  std::uint64_t fingerprint() const;

  // The operation bar's row for the front document; none without a tab or when its mode row is missing.
  std::optional<BarRow> bar() const;

  // ---- labs gate ----
  bool hides_slot(const commands::VerbDef& slot) const;
  bool hides_verb(const commands::VerbDef& slot) const;
  bool hides_action(const action::Action& action) const;
  bool hides_verb_of_selection(std::string_view label, const action::Action& action) const;
  // Stores the switch and closes the demo tabs (and drawings, with labs off) while more than one is open.
  void set_labs(bool on);
  std::optional<std::string> not_a_design_of(DocId id) const;
  // The current tab is a demo.
  bool demo() const;
  bool has_design(DocId id) const;

  // ---- agent calls ----
  // The frame's agent intake: the held write answer, then the waiting calls front first, each checked,
  // dispatched and answered, parked or held; parked calls go back to the queue's front.
  void poll_agent();
  // The session's record (made when missing): its agent's name (empty clears it) and its target design.
  void set_agent_name(std::string_view session, std::string_view name);
  void set_agent_target(std::string_view session, DocId doc);
  // The session's target design; none without a record or target.
  std::optional<DocId> agent_target(std::string_view session) const;
  // The session's agent's name; "Agent" without one.
  std::string agent_name(std::string_view session) const;
  // Whether the session's agent may save: true without a record.
  bool agent_may_save(std::string_view session) const;
  // The design a call works on: -d/--design, else the session's pin, else the front tab (then pinned).
  std::expected<DocId, agent::Reply> target(const agent::Request& request, std::span<const agent::Args::Option> options);
  // The open design a word names: its id ("d3", "w1.d3"), its file (against the folder), else its title.
  std::expected<DocId, agent::Reply> design_named(std::string_view folder, std::string_view word) const;
  // The part of a saved part design.
  std::expected<const ombric_part::part::Part*, agent::Reply> design_part(DocId id) const;
  // The design has no rebuild or other work under way and is built up to its rollback bar.
  bool settled(DocId id) const;
  // One own step of the session on the design, from revision `before` to `after`.
  void agent_stepped(std::string_view session, DocId design, std::uint64_t before, std::uint64_t after);
  // The session undid its newest own step; the design is now at `revision`.
  void agent_forget_step(std::string_view session, DocId design, std::uint64_t revision);
  // The mode command: the session's health line on or off.
  agent::Reply agent_mode(std::string_view session, std::span<const agent::Args::Option> options);
  // A selected item as agents read it ("r3 Top face of Base", "f2 Base"); none for what they can't name.
  std::optional<std::string> shown(DocId design, const agent::Item& item);
  // The title of the open document, made safe for a terminal; "" for none.
  std::string agent_title(DocId id) const;
  // The agent's saves: in place, under a new name (`--as`), an assembly with its edited designs, a copy.
  agent::Reply agent_save(std::string_view session, DocId id);
  agent::Reply agent_save_as(std::string_view folder, std::string_view session, DocId id, std::string_view as,
                             bool replace);
  agent::Reply agent_save_all(std::string_view session, DocId assembly);
  agent::Reply agent_save_copy(std::string_view folder, DocId id, std::string_view copy);
  // The agent's pictures: a shot of the design (with the cut planes a section hands in), kept in the
  // window's list and written as PNG; what a pixel of a kept picture shows; the readout of one or two r ids;
  // the cut areas of a plane through the part and its picture.
  agent::Reply shot_cut(DocId design, std::string_view cwd, std::span<const agent::Args::Option> options,
                        std::vector<std::array<double, 4>> cuts);
  agent::Reply keep_shot(std::string_view cwd, std::span<const agent::Args::Option> options, engine::shot::View view,
                         std::string caption);
  agent::Reply agent_at(std::span<const std::string_view> positional, DocId design);
  agent::Reply agent_measure(std::span<const std::string_view> positional, DocId design);
  agent::Reply agent_section(const agent::Args& args, std::string_view cwd, DocId design);
  // Markup for the agent: the front tab's view with its marks sent as a picture, giving the prompt typed
  // into the agent's terminal and the design; or the message shown to the user.
  std::expected<std::pair<std::string, DocId>, std::string> markup_send();
  // Clears the front tab's marks and turns markup off.
  void markup_sent();
  // Esc in markup: clears the marks, else leaves markup; false when markup was off and had no marks.
  bool markup_esc();
  // The last markup text, or why there is none.
  agent::Reply agent_markup() const;
  // Runs the operation with the document's tab in front (when given and open), then brings the tab that
  // was in front back to the front when it is still open.
  void behind(std::optional<DocId> doc, const std::function<void(AppState&)>& operation);
  // The first open tab, in tab order, whose design file is the path's file.
  std::optional<DocId> open_at(std::string_view path) const;
  // The agent's new, open, export and import.
  agent::Reply agent_new(const agent::Request& request, const agent::Args& args);
  agent::Reply agent_open(const agent::Request& request, const agent::Args& args);
  agent::Reply agent_export(const agent::Request& request, DocId id, const agent::Args& args);
  agent::Reply agent_export_sketch(const ombric_part::part::Part& part, std::string_view sketch, std::string_view path);
  agent::Reply agent_import(const agent::Request& request, DocId id, std::span<const std::string_view> words);

  // ---- status glue ----
  // Why the document is busy for an agent; none when it is free.
  std::optional<std::string> busy_on(DocId id) const;
  // Which documents are offered to the relay: the agent's, the front one, or every one.
  enum class ShareScope : std::uint8_t { Agent = 0, Front = 1, All = 2 };
  // The documents offered to the relay, with their tab names.
  std::vector<std::pair<DocId, std::string>> bridge_shared(ShareScope scope) const;
  // ---- design sync ----
  // Starts sharing the design under the replica id, lane and author name; the error sentence when it can't.
  std::optional<std::string> share(DocId id, std::uint64_t replica, std::uint16_t lane, std::string_view author);
  // One sync frame for the design; the sentence for the user, if any.
  std::optional<std::string> sync_receive(DocId id, std::span<const std::uint8_t> bytes);
  // Queues the shared design's Hello frame.
  void sync_hello(DocId id);
  // The window's part of a terminal action, then the terminal's own.
  void run_terminal(const terminal::TermAction& action, double now);
  // Key actions while the terminal has the keyboard: Undo and Redo swallowed, the palette key clears it.
  std::optional<action::Action> keyed(action::Action action) const;
  bool terminal_has_keys() const;
  // A sheet, pop-up or palette is open.
  bool overlay_open() const;

  // ---- the window's questions ----
  // Where the front document lives: "Demo · not saved" without a file record or part design, "not saved"
  // without a file, else the file's place.
  std::string lives() const;
  // Some tab's file record shows unsaved changes.
  bool any_edited() const;
  // Some design engine is not settled.
  bool busy() const;
  // Quits without asking again: a close request then goes through.
  void quit_now();
  // Recovery copies of all unsaved work.
  void keep_recovery();

  // The sentence that a file is not where it was.
  std::string gone(const Path& path) const;

  // The index of the tab showing the document, or none.
  std::optional<std::size_t> tab_of(DocId id) const;
  // The front document, or none with no tab.
  const document::Document* front_doc() const;
  document::Document* front_doc();

 private:
  // The legacy files to open; sets `tell` when the user should hear where the designs are.
  std::vector<Path> migrate(bool& tell);
  // The armed command's own histories (typed values, hole centres, picks).
  void undo_in_command(bool redo);
  void refresh_repair();
  // The Stop and Rebuild branches of `apply` for the front document (none with no tab).
  void stop_job(document::Document* doc);
  void rebuild_front(document::Document* doc);
};

// The action kinds no handler takes yet, by index: each is refused as a later build's.
std::span<const std::size_t> later_kinds();

// A notice's text as shown: backticks removed, "Ø" shown as "⌀".
std::string cleaned_notice(std::string_view text);

namespace guard {
// The label of an action's failure notice: the armed command, else the action's verb or kind in words.
std::string label_of(const AppState& state, const action::Action& action);
// Runs the action, and on a panic restores the snapshot and raises the failure notice.
void run_caught(AppState& state, action::Action action, std::optional<Snapshot> snapshot);
// The queued actions in the order the flush runs them: value commits first, each group in queue order;
// after a refused field, what would commit, close, save or start something is dropped.
std::vector<action::Action> flush_order(std::vector<action::Action> queued);
}  // namespace guard

// "1 design", "2 designs", "1 assembly and 2 designs": the count phrase of recovered documents.
std::string count_phrase(std::size_t assemblies, std::size_t designs);

}  // namespace tarnel_fe::state
