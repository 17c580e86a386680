// The agent command service's intake: the held write answer resolved once its design has rebuilt, then
// each waiting call checked for the window's token and this build's protocol, its words split, its command
// word resolved (command, alias, near miss), its design resolved, and its command run: answered, parked for
// the next frame, or held as a write. The session records and the design a call works on.
#include "tarnel_fe/state/agent.hpp"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <utility>

#include "agent_small.hpp"
#include "tarnel_fe/engine/asm/engine.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/agent_check.hpp"
#include "tarnel_fe/state/agent_do.hpp"
#include "tarnel_fe/state/agent_files.hpp"
#include "tarnel_fe/state/agent_help.hpp"
#include "tarnel_fe/state/agent_read.hpp"
#include "tarnel_fe/state/agent_reads.hpp"
#include "tarnel_fe/state/design.hpp"
#include "tarnel_fe/state/files.hpp"
#include "tarnel_fe/state/guard.hpp"

namespace tarnel_fe::state {

namespace agent {

namespace {

namespace proto = ombric_agent::proto;

Outcome answered(Reply reply) { return Outcome{Outcome::Answer{std::move(reply)}}; }

Reply later(std::string_view word) { return refused("`" + std::string(word) + "` comes in a later build of OMBRIC", ""); }



bool is_command(std::string_view word) {
  const auto table = commands();
  return std::any_of(table.begin(), table.end(), [&](const Command& c) { return c.name == word; });
}

// The commands whose design is resolved before they run.
bool design_first(std::string_view word) {
  // These words run without a resolved design. "close" is among them because run first insists on
  // an explicit design for it and then resolves that one itself.
  return !(word == "new" || word == "open" || word == "ls" || word == "use" || word == "cmds" || word == "markup" ||
           word == "mode" || word == "close");
}

// Tries the likeliest help first: a near miss of the command word, then a help search over the
// command and its plain words together, then a pointer to the general help. The word is refused in
// all three cases; nothing is run on a guess.
Outcome unknown(const Args& args) {
  const std::string word(args.command);
  if (const auto near = near_miss(word)) {
    return answered(refused("No command " + word + ": did you mean " + std::string(*near) + "?",
                            "ombric " + std::string(*near)));
  }
  std::vector<std::string_view> words{args.command};
  words.insert(words.end(), args.positional.begin(), args.positional.end());
  const std::vector<agent_help::HelpHit> hits = agent_help::search(words);
  if (!hits.empty()) {
    // Only the first hit's verb is suggested; the help command given beside it leads to the rest.
    return answered(refused("No command " + word, "did you mean " + std::string(agent_help::hit_verb(hits.front().line)) +
                                                      "? (ombric help " + agent_help::joined(words) + ")"));
  }
  return answered(refused("No command " + word, "ombric help"));
}

// The verb list, or with --find the search's lines for its words.
Reply cmds(const Args& args) {
  const auto find = args.flag("--find");
  // A bare --find with no word gives the ordinary list, as if the flag were absent.
  if (!find || find->empty()) return agent_read::cmds(args.flag("--mode"));
  // The flag takes just one word, so the rest of the search phrase arrives as positional words and
  // is joined on here.
  std::vector<std::string_view> words{*find};
  words.insert(words.end(), args.positional.begin(), args.positional.end());
  if (auto hits = agent_help::found(words)) return std::move(*hits);
  return refused("No verb for " + agent_help::joined(words), "ombric cmds, or ombric help <other words>");
}

// Settles one call in stages: help, command word, design, then the command. Built-in commands come
// first, then file commands and edits, then services, with the remaining built-ins used when no
// service is registered for the word.
Outcome run(AppState& state, const Queued& queued, const Args& args) {
  const Request& request = queued.request;
  const std::string_view word = args.command;
  if (word.empty()) return answered(agent_help::help({}));
  if (word == "help") return answered(agent_help::help(args.positional));
  if (!is_command(word)) {
    const auto table = aliases();
    const auto alias = std::find_if(table.begin(), table.end(), [&](const auto& a) { return a.first == word; });
    // An alias is answered with the command to type and isn't run in its place.
    if (alias != table.end()) {
      return answered(refused("No command " + std::string(word), "ombric " + std::string(alias->second)));
    }
    return unknown(args);
  }
  std::optional<document::DocId> design;
  // Closing never falls back to the session's current design, so leaving out the name can't close
  // whichever one that happens to be.
  if (word == "close") {
    if (!args.flag("-d", "--design"))
      return answered(refused("close needs the design: -d <name>", "ombric ls, then ombric close -d <its name>"));
  }
  // The branches below that read `*design` rely on this having filled it, so a command that needs
  // a design must not be added to the exceptions in design_first.
  if (design_first(word) || word == "close") {
    auto resolved = state.target(request, args.options);
    if (!resolved) return answered(std::move(resolved.error()));
    design = *resolved;
  }
  const Call call{request, args, design, queued.queued_at};
  // These two wait for the rebuild by being parked and tried again on the next poll. The limit
  // counts from when the call was queued, so once kHeldMost has passed the command goes ahead even
  // if the design is still unsettled.
  if ((word == "export" || word == "import") && !state.settled(*design) &&
      state.now - queued.queued_at < kHeldMost) {
    return Outcome{Outcome::Park{}};
  }
  if (word == "cmds") return answered(cmds(args));
  if (word == "ls") return answered(ls(state, call));
  if (word == "use") return answered(use(state, call));
  if (word == "mode") return answered(state.agent_mode(request.session, args.options));
  if (word == "status") return answered(status(state, call));
  if (word == "params") return answered(params(state, call));
  if (word == "log") return answered(log(state, call));
  if (word == "undo") return answered(undo(state, call));
  if (word == "close") return answered(close(state, call));
  if (word == "wait") return wait(state, call);
  // A service given for a command (a test's stand-in) runs in its place.
  if (!state.agent.services.commands.contains(word)) {
    // An empty result means the word isn't a file command, and the search goes on below.
    if (auto files = agent_files::command(state, call)) return std::move(*files);
  }
  if ((word == "do" || word == "set") && !state.agent.services.commands.contains(word)) return agent_do(state, call);
  const auto handler = state.agent.services.commands.find(word);
  // A registered service takes precedence over the built-ins in this block, which are reached only
  // when the lookup finds nothing.
  if (handler == state.agent.services.commands.end()) {
    if (word == "check") return answered(agent_check::check(state, call));
    if (word == "shot") return answered(state.shot_cut(*design, request.cwd, args.options, {}));
    if (word == "at") return answered(state.agent_at(args.positional, *design));
    if (word == "measure") return answered(state.agent_measure(args.positional, *design));
    if (word == "section") return answered(state.agent_section(args, request.cwd, *design));
    if (word == "markup") return answered(state.agent_markup());
    if (auto read = agent_read::run(state, call)) return answered(std::move(*read));
  }
  // Also covers a service registered with an empty function, which can't be called.
  if (handler == state.agent.services.commands.end() || !handler->second) return answered(later(word));
  return handler->second(state, call);
}

// One call from the queue: checked, then run.
Outcome dispatch(AppState& state, const Queued& queued) {
  const Request& request = queued.request;
  // An empty window token refuses every call, so a request that also carries an empty token
  // doesn't match. This comes before the version check, the session's name and the parsing, so a
  // refused call leaves no session record.
  if (state.agent.token.empty() || !same_token(state.agent.token, request.token))
    return answered(Reply{proto::said("ombric works only in OMBRIC's terminal", "open the terminal in OMBRIC"), 3});
  if (request.version != proto::VERSION) {
    return answered(
        Reply{proto::said("This ombric is from another OMBRIC build", "use the ombric on the terminal's PATH"), 3});
  }
  // Other agent values leave the session's name as it was.
  if (request.agent == "claude") state.set_agent_name(request.session, "Claude");
  if (request.agent == "codex") state.set_agent_name(request.session, "Codex");
  const Args args = Args::of(request.args);
  // Looks at the raw words, so a help flag anywhere in the call turns it into a help request and
  // the command itself doesn't run.
  const bool asks_help = std::any_of(request.args.begin(), request.args.end(),
                                     [](const std::string& w) { return w == "-h" || w == "--help"; });
  if (asks_help) {
    std::vector<std::string_view> topics;
    // The command word is a topic only if it is a real word: not a flag, not "help" itself and not
    // empty.
    if (!args.command.starts_with('-') && args.command != "help" && !args.command.empty())
      topics.push_back(args.command);
    topics.insert(topics.end(), args.positional.begin(), args.positional.end());
    return answered(agent_help::help(topics));
  }
  // A command that throws is answered with a refusal, so poll_agent can carry on with the calls
  // behind it.
  try {
    return run(state, queued, args);
  } catch (const std::exception& e) {
    return answered(refused(guard::failed(proto::call_name(request.args), e.what()), ""));
  }
}

}  // namespace

}  // namespace agent

// Runs in two parts: answer the held write if its time has come, then work through the queue until
// it is empty or another write lands. At most one write is held at a time, and while it is held no
// queued call is started.
void AppState::poll_agent() {
  if (agent.landed) {
    const bool done = settled(agent.landed->design);
    // Leaves the queue untouched, so later calls see the design after the write has rebuilt or the
    // wait has run out.
    if (!done && now - agent.landed->at < agent::kHeldMost) return;
    // Taken out and cleared before the services and the answer run, so they find no write held and
    // the slot is free for the next one.
    agent::Landed write = std::move(*agent.landed);
    agent.landed.reset();
    std::string text = std::move(write.text);
    // The design may have been closed during the wait. The write is then answered with its plain
    // text, without a health line.
    const engine::design::DesignDoc* engine = tab_of(write.design) ? design::design_of(*this, write.design) : nullptr;
    if (engine != nullptr) {
      if (done) {
        std::optional<std::string> line;
        if (write.health)
          line = agent.services.health_delta ? agent.services.health_delta(*this, write.before, engine->part())
                                             : agent_check::health_delta(write.before, engine->part());
        if (line) {
          text += "\n" + *line;
          // A ": +" in the line marks a count that went up, and only then is the next step
          // suggested.
          if (line->find(": +") != std::string::npos) text += "\nnext: ombric undo, or fix it (ombric check -v)";
        }
      } else {
        text += " \u00b7 still rebuilding\nnext: ombric wait settled";
      }
      // Stores the part as it stands now, also when the wait ran out and the rebuild is
      // unfinished.
      agent.keep(write.design, engine->part());
    }
    if (write.answer) write.answer(agent::Reply::ok(std::move(text)));
  }
  // The queue is emptied into a local one first, because a call being run may add new calls to
  // agent.queue. Those are collected after the loop and wait for the next poll.
  std::deque<agent::Queued> waiting = std::move(agent.queue);
  agent.queue.clear();
  std::deque<agent::Queued> parked;
  while (!waiting.empty()) {
    agent::Queued call = std::move(waiting.front());
    waiting.pop_front();
    agent::Outcome out = agent::dispatch(*this, call);
    if (auto* answer = std::get_if<agent::Outcome::Answer>(&out.value)) {
      if (call.answer) call.answer(std::move(answer->reply));
    } else if (std::holds_alternative<agent::Outcome::Park>(out.value)) {
      // The call keeps its queued_at, so its time limit goes on counting across polls.
      parked.push_back(std::move(call));
    } else {
      auto& wrote = std::get<agent::Outcome::Landed>(out.value);
      // The caller's answer moves into the held write and is called by a later poll, which
      // measures the wait from `now`.
      agent.landed = agent::Landed{std::move(wrote.before), std::move(wrote.text), std::move(call.answer),
                                   wrote.design,        now,                     wrote.health};
      // Calls behind a write must not run before it has settled.
      break;
    }
  }
  // Parked calls go first, then those not reached, then new arrivals. If A parks, B writes, C is
  // waiting and D arrives meanwhile, the next poll sees A, C, D.
  for (auto& call : waiting) parked.push_back(std::move(call));
  for (auto& call : agent.queue) parked.push_back(std::move(call));
  agent.queue = std::move(parked);
}

// ---- sessions ----

void AppState::set_agent_name(std::string_view session, std::string_view name) {
  // Indexing creates the record on first use. An empty name clears the stored one, after which
  // agent_name gives "Agent".
  agent::Session& record = agent.sessions[std::string(session)];
  if (name.empty()) {
    record.name.reset();
  } else {
    record.name = std::string(name);
  }
}

void AppState::set_agent_target(std::string_view session, DocId doc) { agent.sessions[std::string(session)].target = doc; }

// Only reads, so asking about an unknown session creates no record. The design it returns may have
// been closed since; `target` is where that is checked.
std::optional<DocId> AppState::agent_target(std::string_view session) const {
  const auto it = agent.sessions.find(session);
  return it == agent.sessions.end() ? std::nullopt : it->second.target;
}

std::string AppState::agent_name(std::string_view session) const {
  const auto it = agent.sessions.find(session);
  return it == agent.sessions.end() || !it->second.name ? std::string("Agent") : *it->second.name;
}

// Saving is allowed unless it was turned off, so a session without a record may save.
bool AppState::agent_may_save(std::string_view session) const {
  const auto it = agent.sessions.find(session);
  return it == agent.sessions.end() || !it->second.saving_off;
}

// Counts how many steps in a row this session made on a design. A step from revision 4 to 5 has
// run 1, and one from 5 to 6 makes it 2. If something else then moves the design to 7, the next
// step starts from 7, not 6, and the run is 1 again.
void AppState::agent_stepped(std::string_view session, DocId design, std::uint64_t before, std::uint64_t after) {
  agent::Session& record = agent.sessions[std::string(session)];
  const auto was = record.steps.find(design);
  const std::uint64_t run = was != record.steps.end() && was->second.revision == before ? was->second.run + 1 : 1;
  record.steps[design] = agent::Session::Steps{after, run};
  record.seen[design] = after;
}

// Takes one step off the run after an undo and moves it to the new revision, so the steps still
// left count as unbroken. From run 2 it leaves run 1 at `revision`; from run 1 the record is
// erased, as no step is left to undo.
void AppState::agent_forget_step(std::string_view session, DocId design, std::uint64_t revision) {
  const auto it = agent.sessions.find(session);
  if (it == agent.sessions.end()) return;
  agent::Session& record = it->second;
  const auto was = record.steps.find(design);
  if (was != record.steps.end() && was->second.run >= 2) {
    was->second = agent::Session::Steps{revision, was->second.run - 1};
  } else {
    record.steps.erase(design);
  }
  record.seen[design] = revision;
}

agent::Reply AppState::agent_mode(std::string_view session, std::span<const agent::Args::Option> options) {
  agent::Session& record = agent.sessions[std::string(session)];
  // Values other than "on" and "off" change nothing, and without the flag the command just reports
  // the current setting.
  if (const auto health = agent::Args::flag(options, "--health")) {
    if (*health == "on") record.health_off = false;
    if (*health == "off") record.health_off = true;
  }
  return agent::Reply::ok(std::string("live \u00b7 health line ") + (record.health_off ? "off" : "on"));
}

// ---- the design of a call ----

std::string AppState::agent_title(DocId id) const {
  const auto tab = tab_of(id);
  return tab ? agent::safe(tabs[*tab].name) : std::string();
}

std::expected<DocId, agent::Reply> AppState::target(const agent::Request& request,
                                                    std::span<const agent::Args::Option> options) {
  // A named design serves this call alone; the session's own target isn't changed.
  if (const auto named = agent::Args::flag(options, "-d", "--design")) return design_named(request.cwd, *named);
  agent::Session& record = agent.sessions[request.session];
  // The first call without a target takes the front document and keeps it, so switching tabs later
  // doesn't move the session to another design.
  if (!record.target) {
    if (const auto* doc = front_doc()) record.target = doc->id;
  }
  // Reached both when the target's tab is gone and when no document was open to take. The old
  // target stays in the record, so later calls are refused as well until one is chosen.
  if (!record.target || !tab_of(*record.target)) {
    return std::unexpected(
        agent::refused("The design this session worked on was closed", "ombric ls, then ombric use <design>"));
  }
  return *record.target;
}

// Tries the word as an id, then as a path, then as a title, and the first kind that fits wins. A
// design titled "d3" is therefore passed over if another open tab has the id d3.
std::expected<DocId, agent::Reply> AppState::design_named(std::string_view folder, std::string_view word) const {
  const std::size_t dot = word.rfind('.');
  // Only the part after the last dot is compared with the ids, so "bracket.d3" finds d3, while
  // "bracket.part" gives "part" and goes on to the path test.
  const std::string_view id_word = dot == std::string_view::npos ? word : word.substr(dot + 1);
  for (const auto& tab : tabs) {
    if (id_word == "d" + tab.id.slot()) return tab.id;
  }
  const std::filesystem::path given{std::string(word)};
  // A relative path is taken from the caller's folder, not from the program's own working
  // directory.
  const std::string joined = given.is_absolute() ? given.string() : (std::filesystem::path(std::string(folder)) / given).string();
  for (const auto& tab : tabs) {
    const auto* record = files.record(tab.id);
    if (record && record->path && agent::same_file(joined, *record->path)) return tab.id;
  }
  std::vector<DocId> titled;
  for (const auto& tab : tabs) {
    if (tab.name == word) titled.push_back(tab.id);
  }
  const std::string quoted = "\"" + agent::safe(word) + "\"";
  // A title counts only when exactly one open tab has it. Two tabs with the same name are refused
  // with their number, since choosing one could act on the wrong design.
  if (titled.size() == 1) return titled.front();
  if (titled.empty()) return std::unexpected(agent::refused("No open design matches " + quoted, "ombric ls"));
  return std::unexpected(agent::refused(quoted + " names " + std::to_string(titled.size()) + " open designs",
                                        "use its path or id from ombric ls"));
}

// Gives the part only for a design that has a part engine and a saved path, and otherwise a
// refusal saying which is lacking. The pointer leads into the engine's own part, so it must not be
// kept after the design closes.
std::expected<const ombric_part::part::Part*, agent::Reply> AppState::design_part(DocId id) const {
  const auto* engine = design::design_of(*this, id);
  const std::string title = agent_title(id);
  if (engine != nullptr) {
    const auto* record = files.record(id);
    if (record && record->path) return &engine->part();
    return std::unexpected(agent::refused(
        title + " isn't saved yet. Save the part to get started",
        "ask the user to save it (\u2318S), or when they ask you to save it: ombric save --as <name>.part"));
  }
  return std::unexpected(
      agent::refused(title + " isn't a part: agents work on parts in this build", "ombric ls, then ombric use <a part>"));
}

bool AppState::settled(DocId id) const {
  const auto* engine = design::design_of(*this, id);
  // A design without a part engine counts as settled, so nothing waits on a rebuild that can't
  // come. Otherwise the engine must be idle and also fully built.
  return engine == nullptr || (!design::working(*engine) && design::fully_built(*engine));
}

// Writes an item as its id followed by its label where it has one, or gives nothing if the item
// doesn't fit the design. Part designs are tried first, and an item they don't recognise ends
// there without trying the assemblies.
std::optional<std::string> AppState::shown(DocId design, const agent::Item& item) {
  using agent::Item;
  using ombric_core::selection::Pick;
  if (const auto* engine = design::design_of(*this, design)) {
    const auto& part = engine->part();
    if (const auto* pick = std::get_if<Item::Pick>(&item.value)) {
      const std::string label = std::visit(
          [&](const auto& p) {
            using P = std::decay_t<decltype(p)>;
            if constexpr (std::is_same_v<P, Pick::Face>) {
              return part.face_label(p.face);
            } else if constexpr (std::is_same_v<P, Pick::Edge>) {
              return part.edge_label(p.edge);
            } else {
              return part.vertex_label(p.vertex);
            }
          },
          pick->pick.value);
      // Faces, edges and vertices get an id minted for this design, while features, bodies and
      // mates are written from the ids they already carry.
      return agent.mint(design, item) + " " + label;
    }
    if (const auto* f = std::get_if<Item::Feature>(&item.value)) {
      return "f" + std::to_string(f->id) + " " + part.feature_label(f->id);
    }
    // A sketch is written with the same "f" prefix and label lookup as a feature, so both read
    // alike.
    if (const auto* s = std::get_if<Item::Sketch>(&item.value)) {
      return "f" + std::to_string(s->id) + " " + part.feature_label(s->id);
    }
    if (const auto* b = std::get_if<Item::Body>(&item.value)) return "b" + b->key.display() + " " + part.body_label(b->key);
    if (const auto* p = std::get_if<Item::Parameter>(&item.value)) return p->name;
    return std::nullopt;
  }
  const auto assembly = assemblies.find(design);
  if (assembly != assemblies.end() && assembly->second) {
    if (const auto* o = std::get_if<Item::Occurrence>(&item.value)) {
      // An empty path names no component, and front() below needs at least one step.
      if (o->path.empty()) return std::nullopt;
      // The id uses only the first step of the path, but the label is looked up with the whole
      // path. For the path 4, 2 the text is "c4" followed by the label of the part at 4, 2.
      std::string out = "c" + std::to_string(o->path.front());
      if (const auto* fact = assembly->second->facts.part(o->path)) out += " " + fact->label;
      return out;
    }
    if (const auto* m = std::get_if<Item::Mate>(&item.value)) return "m" + std::to_string(m->id);
    const auto kind = item.kind();
    // A pick inside a component gets an id only if it is a face, an edge or a vertex; other kinds
    // fall through to no text.
    const bool on_part = kind == ombric_core::selection::item::ItemKind::Face ||
                         kind == ombric_core::selection::item::ItemKind::Edge ||
                         kind == ombric_core::selection::item::ItemKind::Vertex;
    if (std::holds_alternative<Item::OccurrencePick>(item.value) && on_part) return agent.mint(design, item);
  }
  return std::nullopt;
}

}  // namespace tarnel_fe::state
