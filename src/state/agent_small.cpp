// The agent commands the service runs itself: ls, use, status, params, log, undo, close and wait.
#include "agent_small.hpp"

#include <algorithm>
#include <charconv>

#include "base/decimal.hpp"
#include "base/numtext.hpp"
#include "tarnel_fe/engine/asm/engine.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/engine/sync/walk.hpp"
#include "tarnel_fe/state/agent_read.hpp"
#include "tarnel_fe/state/design.hpp"
#include "tarnel_fe/state/designs.hpp"
#include "tarnel_fe/state/files.hpp"
#include "tarnel_fe/state/files/saving.hpp"

namespace tarnel_fe::state::agent {

namespace {

std::string lines_of(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) {
    if (!out.empty()) out += '\n';
    out += line;
  }
  return out;
}

// Null means the document isn't an open assembly. status and undo choose between their assembly
// and part paths by this.
engine::asm_::AsmDoc* assembly_of(AppState& state, document::DocId id) {
  const auto it = state.assemblies.find(id);
  return it == state.assemblies.end() ? nullptr : it->second.get();
}

// A number of seconds: an optional sign, digits, point and exponent, or inf and nan.
std::optional<double> seconds_of(std::string_view text) {
  // from_chars takes a minus sign but no plus, so one plus is removed first; "++5" is refused.
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || text.starts_with('+')) return std::nullopt;
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be a number: "5s" stops early and "1e999" is out of range, and both give
  // nothing.
  if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

// Lists the tabs in their order, with a star on the front one. A document with no path shows
// "(unsaved)" and nothing more; the revision and "edited" appear where design_of finds an engine.
Reply ls(AppState& state, const Call& call) {
  std::vector<std::string> lines{"w1* (this window)"};
  for (std::size_t i = 0; i < state.tabs.size(); ++i) {
    const document::DocId id = state.tabs[i].id;
    std::string line = "  d" + id.slot() + (i == state.front ? "*" : "") + " " + state.agent_title(id) + "  ";
    const auto* record = state.files.record(id);
    if (!record || !record->path) {
      line += "(unsaved)";
    } else {
      line += shown_path(*record->path, call.request.cwd);
      if (const auto* engine = design::design_of(state, id)) {
        line += " @" + std::to_string(engine->part().revision);
        if (state.files.edited(id)) line += " edited";
      }
    }
    lines.push_back(std::move(line));
  }
  return Reply::ok(lines_of(lines));
}

// Sets which design this session's later commands go to. With no word given, the target is worked
// out from the request and its options, and then stored as the session's own.
Reply use(AppState& state, const Call& call) {
  const auto id = call.args.positional.empty() ? state.target(call.request, call.args.options)
                                               : state.design_named(call.request.cwd, call.args.positional.front());
  if (!id) return id.error();
  state.set_agent_target(call.request.session, *id);
  return Reply::ok("using " + state.agent_title(*id) + " d" + id->slot());
}

// call.design must be set, as it is read without a check. An assembly gets a short answer and
// returns early, so neither the kept part nor the seen revision is touched for it.
Reply status(AppState& state, const Call& call) {
  const document::DocId id = *call.design;
  const std::string user = state.busy_on(id).value_or("idle");
  if (const auto* assembly = assembly_of(state, id)) {
    const std::uint64_t revision = assembly->revision().value_or(0);
    return Reply::ok(state.agent_title(id) + " d" + id.slot() + " @" + std::to_string(revision) + " assembly\nuser: " +
                     user);
  }
  const auto part = state.design_part(id);
  if (!part) return part.error();
  const std::uint64_t revision = (*part)->revision;
  // The part is kept and, at the end, its revision is noted as seen by this session. Both belong
  // to the revision printed in the first line.
  state.agent.keep(id, **part);
  std::vector<std::string> lines;
  lines.push_back(state.agent_title(id) + " d" + id.slot() + " @" + std::to_string(revision) +
                  (state.files.edited(id) ? " edited" : ""));
  lines.push_back("user: " + user);
  lines.push_back(std::string("rebuild: ") + (state.settled(id) ? "ok" : "running"));
  std::vector<std::string> picked;
  if (const auto tab = state.tab_of(id)) {
    // The loop runs over a copy, so it doesn't depend on the tab's own list while `shown` is
    // called. Items with no text are left out.
    const std::vector<document::Item> selection = state.tabs[*tab].selection;
    for (const auto& item : selection) {
      if (auto text = state.shown(id, item)) picked.push_back(std::move(*text));
    }
  }
  if (!picked.empty()) {
    std::string line = "selected: ";
    for (std::size_t i = 0; i < picked.size(); ++i) line += (i ? ", " : "") + picked[i];
    lines.push_back(std::move(line));
  }
  state.agent.sessions[call.request.session].seen[id] = revision;
  return Reply::ok(lines_of(lines));
}

// Lines come in the order of the part's own parameter table, not of the words asked for. An
// unknown name beside a known one is passed over; the "no such parameter" answer needs every word
// to miss.
Reply params(AppState& state, const Call& call) {
  const auto part = state.design_part(*call.design);
  if (!part) return part.error();
  const auto& words = call.args.positional;
  std::vector<std::string> lines;
  for (const auto& [name, text] : *(*part)->state.params) {
    if (words.empty() || std::find(words.begin(), words.end(), name) != words.end())
      lines.push_back(agent_read::param_line(**part, name));
  }
  if (lines.empty()) return Reply::ok(words.empty() ? "no parameters" : "no such parameter");
  return Reply::ok(lines_of(lines));
}

Reply log(AppState& state, const Call& call) {
  std::uint64_t count = 10;
  // Text that isn't a whole number falls back to 10, the same as giving no -n.
  if (const auto n = call.args.flag("-n")) count = base::parse_whole<std::uint64_t>(*n).value_or(10);
  const auto part = state.design_part(*call.design);
  if (!part) return part.error();
  const engine::design::DesignDoc* engine = design::design_of(state, *call.design);
  std::span<const ombric_part::part::Part> earlier;
  if (engine != nullptr && engine->shared) earlier = engine->shared->recent;
  engine::sync::Walk walk(**part, earlier);
  std::vector<std::string> lines;
  // The walk starts at the newest step and goes back one for each line, so -1 is the latest. It
  // ends early when the steps run out.
  for (std::uint64_t i = 1; i <= count; ++i, walk.back()) {
    const auto step = walk.step();
    if (!step) break;
    lines.push_back("-" + std::to_string(i) + " " + step->author.value_or("you") + " " +
                    (step->label.empty() ? std::string("(unnamed)") : "\"" + step->label + "\""));
  }
  if (lines.empty()) return Reply::ok("no steps yet");
  return Reply::ok(lines_of(lines));
}

// Undoes this session's last step, provided nothing has changed the design since. All checks come
// first, then the engine undoes, and then the step moves from the undo stack to the redo stack so
// the window's own history agrees.
Reply undo(AppState& state, const Call& call) {
  const document::DocId id = *call.design;
  const std::string title = state.agent_title(id);
  const std::string_view session = call.request.session;
  engine::asm_::AsmDoc* assembly = assembly_of(state, id);
  const ombric_part::part::Part* part = nullptr;
  std::uint64_t current = 0;
  if (assembly != nullptr) {
    // Assemblies are compared by their count of edits and parts by revision. `after` below uses
    // the same measure, as agent_forget_step is given it.
    current = assembly->edits;
  } else {
    const auto got = state.design_part(id);
    if (!got) return got.error();
    part = *got;
    current = part->revision;
  }
  const Reply none = refused("You have no step on " + title + " to undo", "ombric status");
  const auto record = state.agent.sessions.find(session);
  if (record == state.agent.sessions.end() || !record->second.steps.contains(id)) return none;
  const Session::Steps steps = record->second.steps.at(id);

  std::optional<std::size_t> entry;
  // The stack is shared by all documents, so the newest entry for this one may lie under others.
  // With entries for A, B, A, B, an undo on A takes index 2.
  for (std::size_t i = state.undo_stack.size(); i-- > 0;) {
    if (state.undo_stack[i].doc == id) {
      entry = i;
      break;
    }
  }
  const bool kind_fits =
      entry && (assembly != nullptr ? std::holds_alternative<history::AssemblyStep>(state.undo_stack[*entry].undo)
                                    : std::holds_alternative<history::DesignStep>(state.undo_stack[*entry].undo));
  // The recorded revision must still be the current one. If the step left the part at 12 and
  // another change made it 13, the undo is refused, since it would take back the other change.
  if (!kind_fits || steps.revision != current) {
    std::optional<std::string> author;
    if (part != nullptr) {
      engine::sync::Walk walk(*part);
      if (const auto newest = walk.step()) author = newest->author;
    }
    // The author is looked up for parts alone, so an assembly gets the answer that names the user.
    // A step under this session's own name gets that answer too.
    if (!author || *author == "you" || *author == state.agent_name(session)) {
      return refused("Your last step isn't the newest: the user changed " + title + " since",
                     "ask the user to undo it (\u2318Z)");
    }
    return refused("Your last step isn't the newest: " + *author + " changed " + title + " since",
                   *author + " can undo it on their side, or change it back with ombric do");
  }

  std::optional<std::string> label;
  std::uint64_t after = 0;
  if (assembly != nullptr) {
    label = assembly->undo(false);
    after = assembly->edits;
  } else {
    engine::design::DesignDoc* engine = design::design_of(state, id);
    label = engine->undo();
    after = engine->part().revision;
  }
  // The engine had nothing to undo. Returning here leaves both stacks as they were.
  if (!label) return none;

  // `entry` is an index found before the undo ran, so nothing in between may shift the undo stack.
  history::Step step = std::move(state.undo_stack[*entry]);
  state.undo_stack.erase(state.undo_stack.begin() + static_cast<std::ptrdiff_t>(*entry));
  if (assembly != nullptr) {
    step.undo = history::AssemblyStep{false};
  } else {
    step.undo = history::DesignStep{false};
  }
  // Read before the step is moved onto the redo stack; afterwards its strings can't be relied on.
  const std::string said = step.detail.empty() ? step.label : step.detail;
  state.redo_stack.push_back(std::move(step));
  const auto* front = state.front_doc();
  // Undoing a part can remove things that are selected, so the selection is pruned when that part
  // is the one in front.
  if (front != nullptr && front->id == id && assembly == nullptr) design::prune_selection(state);
  state.toast(said);
  state.agent_forget_step(session, id, after);
  const std::uint64_t shown = assembly != nullptr ? assembly->revision().value_or(after) : after;
  return Reply::ok("undid \"" + *label + "\" \u00b7 " + title + " @" + std::to_string(shown));
}

// Closes a tab when nothing would be lost and the user isn't busy on it. Unsaved changes are
// tested first, so that refusal wins when both hold.
Reply close(AppState& state, const Call& call) {
  const document::DocId id = *call.design;
  const std::string title = state.agent_title(id);
  if (state.files.edited(id) || !designs::gone_held(state, id).empty()) {
    return refused(title + " has changes not saved: close never loses them",
                   "ombric save (when the user asked), or ask the user to close it (\u2318W)");
  }
  if (const auto busy = state.busy_on(id)) {
    return refused("The user is " + *busy + " on " + title, "ombric wait idle, then run this again");
  }
  const auto tab = state.tab_of(id);
  if (!tab) return refused(title + " was closed", "ombric ls");
  const auto* front = state.front_doc();
  // Closing shifts the tabs, so the front one is remembered by id and its index looked up again.
  // If the closed tab was itself in front, it isn't found, and the front stays as close_now left
  // it.
  const std::optional<document::DocId> was_front = front ? std::optional(front->id) : std::nullopt;
  files::close_now(state, *tab);
  if (was_front) {
    if (const auto back = state.tab_of(*was_front)) state.front = *back;
  }
  auto& record = state.agent.sessions[call.request.session];
  // A target on the closed design is dropped for this session; one on another design stays.
  if (record.target == id) record.target.reset();
  return Reply::ok("closed " + title);
}

// Answers at once when the state holds or the time is up, and otherwise asks to be parked. The
// state is tested before the clock, so a wait that comes true late still succeeds.
Outcome wait(AppState& state, const Call& call) {
  const document::DocId id = *call.design;
  const std::string_view word = call.args.positional.empty() ? std::string_view("idle") : call.args.positional.front();
  double timeout = 60;
  if (const auto given = call.args.flag("--timeout")) timeout = seconds_of(*given).value_or(60);
  if (word != "idle" && word != "settled") {
    return Outcome{Outcome::Answer{
        refused("wait " + safe(word) + ": wait for idle or settled", "ombric wait idle")}};
  }
  const auto busy = state.busy_on(id);
  const bool holds = word == "idle" ? !busy : state.settled(id);
  const std::string title = state.agent_title(id);
  if (holds) return Outcome{Outcome::Answer{Reply::ok(title + " is " + std::string(word))}};
  // Time runs from when the call was queued: queued at 100 with a timeout of 60, it parks at 130
  // and answers at 160. An infinite timeout parks for as long as the state doesn't hold; NaN fails
  // the comparison and is answered at once.
  if (timeout > state.now - call.queued_at) return Outcome{Outcome::Park{}};
  const std::string still = busy ? "the user is still " + *busy : std::string("still rebuilding");
  return Outcome{Outcome::Answer{refused(title + ": " + still + " after " + base::display(timeout) + " s",
                                         "ombric status, then wait again")}};
}

}  // namespace tarnel_fe::state::agent
