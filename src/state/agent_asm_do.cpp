// The agent's do call on an assembly: its file, the user's work, set, the line kinds and the designs to place
// are checked in that order; then the lines run on the assembly engine as one step or none, and the answer
// names what changed and how free the assembly is.
#include "tarnel_fe/state/agent_asm_do.hpp"

#include <algorithm>
#include <filesystem>

#include "agent_small.hpp"
#include "base/casemap.hpp"
#include "base/decimal.hpp"
#include "tarnel_fe/engine/agent.hpp"
#include "tarnel_fe/engine/agent_sketch.hpp"
#include "tarnel_fe/engine/asm/engine.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/agent_do.hpp"
#include "tarnel_fe/state/agent_look.hpp"
#include "tarnel_fe/state/agent_reads.hpp"
#include "tarnel_fe/state/asm.hpp"
#include "tarnel_fe/state/asm_insert.hpp"
#include "tarnel_fe/state/design.hpp"
#include "tarnel_fe/state/history.hpp"

namespace tarnel_fe::state::agent_asm {

namespace {

namespace am = ombric_assembly::model;
using engine::asm_::Placing;
using engine::asm_::agent::Call;
using ombric_part::interface::Connector;

constexpr std::string_view kDesignNext = "ombric ls (open designs), or a .part path from your folder";

std::string line_of(std::size_t i, std::size_t n) {
  return "line " + std::to_string(i) + " of " + std::to_string(n) + ": ";
}

// The number after the letter, "+" allowed; none for no digits or too many.
std::optional<std::uint64_t> number_after(std::string_view word) {
  // The first character is dropped unread, since resolver switches on it by itself. "c12" gives 12
  // and a bare "c" gives none. The empty test must come first, because substr(1) on an empty view
  // throws.
  return word.empty() ? std::nullopt : base::parse_whole<std::uint64_t>(word.substr(1));
}

std::string joined_by(std::span<const std::string> words, std::string_view by) {
  std::string out;
  for (std::size_t i = 0; i < words.size(); ++i) out += (i > 0 ? std::string(by) : std::string()) + words[i];
  return out;
}

// What a design= value names: an open design by name or id word, else an open document or a file at the
// path joined to the folder.
std::expected<Placing, std::string> placing_for(AppState& state, std::string_view folder, std::string_view value) {
  // One pass over the tabs in order, and the first tab that matches by name or by id word wins. A
  // document with slot 3 answers to "d3".
  std::optional<document::DocId> found;
  for (const auto& tab : state.tabs) {
    if (tab.name == value || value == "d" + tab.id.slot()) {
      found = tab.id;
      break;
    }
  }
  const std::filesystem::path given{std::string(value)};
  // An absolute path stands as given. A relative one hangs on the caller's folder, so "../a.part"
  // from "/w/sub" becomes "/w/a.part" in joined_text. The cleanup there works on the text alone
  // and does not touch the disk.
  const std::filesystem::path joined_path =
      given.is_absolute() || folder.empty() ? given : std::filesystem::path(std::string(folder)) / given;
  const std::string joined_text = joined_path.lexically_normal().string();
  // Paths are tried only when no tab matched by name or id. A document without a saved path cannot
  // match here.
  if (!found) {
    for (const auto& tab : state.tabs) {
      const auto* record = state.files.record(tab.id);
      if (record && record->path && agent::same_file(joined_text, *record->path)) {
        found = tab.id;
        break;
      }
    }
  }
  // A match that is not a design, such as an open assembly, is not refused at once: it falls
  // through to the file test below.
  if (found && design::design_of(state, *found) != nullptr) return asm_insert::placing_of_doc(state, *found);
  std::error_code error;
  // The error_code form keeps a file system error from throwing; it then counts as no such file.
  if (!std::filesystem::is_regular_file(joined_path, error))
    return std::unexpected(std::string("no open design has that name, and no such file"));
  // The file's name without its extension becomes the placing's name, so "/w/bracket.part" is
  // placed as "bracket".
  return asm_insert::file_placing(state, joined_path.stem().string(), joined_text);
}

}  // namespace

// Builds the function that turns an id word from a line into the thing it points at. Both
// arguments are taken by value and moved into the lambda, so the result owns its data and outlives
// the call. It answers from the assembly as it stood when the resolver was made, so a part added
// later is not found through it.
engine::asm_::agent::Resolver resolver(std::optional<ombric_assembly::assembly::State> assembly,
                                       std::vector<agent::Item> minted) {
  return [assembly = std::move(assembly),
          minted = std::move(minted)](std::string_view word) -> std::expected<Call, std::string> {
    const std::string w(word);
    const std::string not_id = w + " is not an id: use c2, m3, r7 (find --of c2), x1 or $1";
    // Words without a number are refused before the letter is looked at, which also covers the
    // empty word and makes front() below valid.
    const auto n = number_after(word);
    if (!n) return std::unexpected(not_id);
    switch (word.front()) {
      case 'c':
        // An id is matched against the id field, not the position in the list: c7 is the instance
        // whose id is 7, wherever it sits. With no assembly state each such word is refused as
        // unknown.
        if (assembly && std::ranges::find(assembly->instances, *n, &am::Instance::id) != assembly->instances.end())
          return Call{Call::Placed{*n}};
        return std::unexpected("no part " + w + " on this assembly \u00b7 ombric tree");
      case 'm':
        if (assembly && std::ranges::find(assembly->mates, *n, &am::Mate::id) != assembly->mates.end())
          return Call{Call::Mate{*n}};
        return std::unexpected("no mate " + w + " on this assembly \u00b7 ombric tree");
      case 'x':
        if (assembly &&
            std::ranges::find(assembly->explode_steps, *n, &am::ExplodeStep::id) != assembly->explode_steps.end())
          return Call{Call::Step{*n}};
        return std::unexpected("no explode step " + w);
      case 'r': {
        // The r numbers count from one into the minted items, so r1 is minted[0]. The lower bound
        // must be tested before the subtraction, because r0 would wrap the unsigned index.
        if (*n >= 1 && *n <= minted.size()) {
          if (const auto* pick = std::get_if<agent::Item::OccurrencePick>(&minted[*n - 1].value)) {
            const auto& kind = pick->connector.kind;
            const bool on_part = std::holds_alternative<Connector::Face>(kind) ||
                                 std::holds_alternative<Connector::Edge>(kind) ||
                                 std::holds_alternative<Connector::Vertex>(kind);
            // Only a face, edge or vertex on a placed occurrence can be picked. Other connector
            // kinds, an empty path and items that are not occurrence picks all end in the refusal
            // below.
            if (on_part && !pick->path.empty())
              return Call{Call::Pick{engine::asm_::mate::Pick{pick->path, pick->connector}}};
          }
        }
        return std::unexpected("no " + w + " on this assembly: r ids come from find --of c2");
      }
      default:
        return std::unexpected(not_id);
    }
  };
}

// Makes a step name from the verbs when the user of the command gave none. Each word is listed
// once, in the order first seen: two asm.insert lines and one asm.mate line give "Insert, Mate".
std::string label_of(std::span<const agent::Line> lines) {
  std::vector<std::string> words;
  for (const auto& line : lines) {
    std::string_view call = line.id;
    if (call.starts_with("asm.")) call.remove_prefix(4);
    std::string word = base::upper_first(call);
    std::ranges::replace(word, '.', ' ');
    if (word.empty() || std::ranges::find(words, word) != words.end()) continue;
    words.push_back(std::move(word));
  }
  return joined_by(words, ", ");
}

// The call must already name a design, as the id is read without a test. Each refusal returns
// before agent_call, so up to that point the assembly has not been touched.
agent::Reply agent_do(AppState& state, const agent::Call& call) {
  const document::DocId id = *call.design;
  if (auto refusal = agent_read::asm_saved(state, id)) return std::move(*refusal);
  const std::string name = state.agent_title(id);
  if (const auto busy = state.busy_on(id))
    return agent::refused("The user is " + *busy + " on " + name, "ombric wait idle, then run this again");
  const auto found = state.assemblies.find(id);
  // A missing entry and a null pointer both mean the engine is not there yet. An engine without a
  // document gives its own words for the wait.
  engine::asm_::AsmDoc* engine = found == state.assemblies.end() ? nullptr : found->second.get();
  if (engine == nullptr || !engine->doc)
    return agent::refused(
        engine == nullptr ? name + " is still opening \u00b7 try again in a moment" : engine->still_opening(),
        "ombric wait idle, then run this again");
  if (engine->staged)
    return agent::refused(engine->title + " has the user's Insert or Mate open",
                          "ombric wait idle, then run this again");
  if (call.args.command == "set")
    return agent::refused(name + " is an assembly: its parameters are its designs'",
                          "ombric set -d <one of its designs> 'Name=\u2026'");
  auto read = agent::lines_of(call.request.cwd, call.args);
  if (!read) return std::move(read.error());
  // The lines live in read, which stays in scope to the end. They are used again for the label,
  // the run and the wording of a refusal.
  const std::vector<agent::Line>& lines = *read;
  const std::size_t n = lines.size();
  // The whole list is checked before anything runs, so a bad fourth line is refused without the
  // first three having had an effect.
  for (std::size_t i = 0; i < n; ++i) {
    const std::string_view word = lines[i].id;
    if (engine::asm_::agent::runs(word)) continue;
    const std::string at = line_of(i + 1, n);
    // A verb that belongs to a design, a look or a sketch gets a reason about the wrong kind of
    // document. Only a word none of them knows is called no verb.
    if (engine::agent::runs(word) || agent_look::runs(word) || engine::agent_sketch::is_sketch(word)) {
      auto [reason, next] = wrong_kind(word, name, true);
      return agent::refused(at + reason, next);
    }
    return agent::refused(at + "no verb " + std::string(word) + " on an assembly", "ombric cmds --mode assembly");
  }

  // Placings are found ahead of the run and handed over with the design= text as their key. The
  // key is the text as written, so two spellings of one design make two entries, while a repeated
  // spelling is looked up once.
  std::vector<std::pair<std::string, Placing>> designs;
  for (std::size_t i = 0; i < n; ++i) {
    if (lines[i].id != "asm.insert" && lines[i].id != "asm.replace") continue;
    const auto value = engine::asm_::agent::arg(lines[i].args, "design");
    // A line without design= is not refused here; it goes on to agent_call as it is.
    if (!value) continue;
    if (std::ranges::find(designs, *value, &std::pair<std::string, Placing>::first) != designs.end()) continue;
    auto placing = placing_for(state, call.request.cwd, *value);
    if (!placing)
      return agent::refused(line_of(i + 1, n) + "design=" + agent::safe(*value) + ": " + placing.error(),
                            std::string(kDesignNext));
    designs.emplace_back(std::string(*value), std::move(*placing));
  }

  const std::string label =
      call.args.flag("-l", "--label").has_value() ? std::string(*call.args.flag("-l", "--label")) : label_of(lines);
  const std::string session = call.request.session;
  const std::string agent_name = state.agent_name(session);
  const auto ids = resolver(engine->doc->assembly.state, state.agent.minted[id]);
  // The revision is taken on both sides of the run, and the two numbers decide whether anything
  // happened. A missing revision counts as 0.
  const std::uint64_t before = engine->revision().value_or(0);
  const auto ran = engine->agent_call(label, agent_name, designs, lines, ids);
  if (!ran) return agent::line_refused(ran.error(), lines);
  const std::uint64_t after = engine->revision().value_or(0);
  // Lines can succeed and still leave the revision alone. Then no toast, no history entry and no
  // agent step is made, so the user gets no empty step to undo.
  if (after == before) return agent::Reply::ok("no change: " + name + " is as it was @" + std::to_string(after));

  const std::string step_text = agent_name + " \u00b7 " + label;
  std::string detail = design::said_with(design::mixed_list(), "Undid", step_text);
  // The selection is pruned only when this assembly is the front document. The notice also depends
  // on it: for an assembly behind another document it must say which one changed.
  const bool in_front = state.front_doc() != nullptr && state.front_doc()->id == id;
  if (in_front) asm_::prune_asm_selection(state);
  const std::string notice = in_front ? step_text : agent_name + " changed " + name + " \u00b7 " + label;
  state.toast_with(notice, std::pair<std::string, action::Action>{"Undo \u2318Z", action::Undo{}});
  state.record_for(id, history::AssemblyStep{true}, step_text, std::move(detail));
  state.agent_stepped(session, id, before, after);
  // The first line carries the new revision, the label and what the run returned; the second gives
  // the tally read after the run. It has the form: ok @12 Gearbox "Insert": c4, then 6 free in
  // Gearbox.
  return agent::Reply::ok("ok @" + std::to_string(after) + " " + name + " \"" + label + "\": " + joined_by(*ran, ", ") +
                          "\n" + std::to_string(engine->facts.tally) + " free in " + name);
}

}  // namespace tarnel_fe::state::agent_asm
