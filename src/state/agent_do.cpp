// The do command: a call's lines read and checked before anything runs, then run on the live design as
// one undo step (or on a copy for a dry run), with the agent's open sketch between its opening line and
// the line that joins it; a refused line or a panic puts the design back as it was.
#include "tarnel_fe/state/agent_do.hpp"

#include <algorithm>
#include <exception>
#include <filesystem>

#include "agent_small.hpp"
#include "base/casemap.hpp"
#include "base/utf8.hpp"
#include "base/white_space.hpp"
#include "cadkernel/vfs.hpp"
#include "ombric_core/commands/text.hpp"
#include "ombric_core/messages.hpp"
#include "ombric_core/worker.hpp"
#include "tarnel_fe/engine/agent.hpp"
#include "tarnel_fe/engine/agent_sketch.hpp"
#include "tarnel_fe/engine/asm/agent.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/engine/generic.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/agent_asm_do.hpp"
#include "tarnel_fe/state/agent_help.hpp"
#include "tarnel_fe/state/agent_look.hpp"
#include "tarnel_fe/state/agent_reads.hpp"
#include "tarnel_fe/state/design.hpp"
#include "tarnel_fe/state/files.hpp"
#include "tarnel_fe/state/files/saving.hpp"
#include "tarnel_fe/state/guard.hpp"

namespace tarnel_fe::state::agent {

namespace {

using ombric_part::part::Part;
namespace event = ombric_core::commands::event;

// Hint for a call whose quotes were lost: do part.fillet edges=r7 without quotes arrives as two
// words, so two lines, and the second one starts with edges=r7, which can't be a call.
constexpr std::string_view kQuote = "quote each line: ombric do 'part.fillet edges=r7 radius=3 mm'";

// An absolute path, or a call with no folder, keeps the path as typed; otherwise it is put after
// the folder. Nothing is normalised, so a ".." stays in the result.
std::string joined_path(std::string_view folder, std::string_view path) {
  const std::filesystem::path p(path);
  if (p.is_absolute() || folder.empty()) return std::string(path);
  return (std::filesystem::path(folder) / p).string();
}

std::string of(std::size_t i, std::size_t n) { return "line " + std::to_string(i) + " of " + std::to_string(n) + ": "; }

bool is_schema_call(std::string_view call) {
  for (const auto& [key, word] : engine::generic::feature_calls())
    if (word == call) return true;
  return false;
}

// Only these two calls start a sketch. The other sketch calls draw into one that is open already,
// and run_lines refuses them when there is none.
bool opens_sketch(std::string_view call) { return call == "part.sketch" || call == "sketch.edit"; }

// Whether the part as it is gives the call what it needs.
std::optional<std::string> unmet_needs(const Part& part, std::string_view call) {
  // A call with no entry, or one with an empty text, has nothing to check and passes.
  const auto takes = ombric_core::commands::takes(call);
  if (!takes || takes->text.empty()) return std::nullopt;
  // The groups are alternatives and the needs inside a group all hold together: one group met in
  // full is enough. When none is met the text that describes them comes back for the refusal.
  for (const auto& group : takes->needs) {
    const bool met = std::all_of(group.begin(), group.end(), [&](const ombric_core::commands::Need& need) {
      return ombric_core::commands::invoke::part_has(part, need.kind);
    });
    if (met) return std::nullopt;
  }
  return std::string(takes->text);
}

// Works left to right over the original text, so what was put in is not searched again. The from
// text must not be empty: found would equal at and the loop would never move on.
std::string replaced(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  std::size_t at = 0;
  while (true) {
    const std::size_t found = text.find(from, at);
    out.append(text.substr(at, found == std::string_view::npos ? std::string_view::npos : found - at));
    if (found == std::string_view::npos) break;
    out.append(to);
    at = found + from.size();
  }
  return out;
}

// The hint for an unknown call word: the nearest verb's example, else the search's best hit.
std::string suggestion(std::string_view word) {
  std::string_view nearest;
  // Starting at 3 with a strict comparison accepts a verb at distance 2 or less. Between two at
  // the same distance the earlier one in the catalogue wins.
  std::size_t best = 3;
  for (const auto verb : agent_help::catalogue()) {
    const std::size_t d = agent_help::distance(word, verb);
    if (d < best) {
      best = d;
      nearest = verb;
    }
  }
  // A near verb that has no example falls through to the search below, like a word with no near
  // verb.
  if (!nearest.empty())
    if (const auto example = agent_help::example(nearest))
      return "did you mean " + *example + "? ombric help " + std::string(nearest);
  // Cuts the word at dots and underscores and drops empty pieces: "part..fillet_edge" gives part,
  // fillet and edge. The loop goes one past the last character so that the final piece is closed
  // as well.
  std::vector<std::string> pieces;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= word.size(); ++i) {
    if (i == word.size() || word[i] == '.' || word[i] == '_') {
      if (i > start) pieces.emplace_back(word.substr(start, i - start));
      start = i + 1;
    }
  }
  // These views point into pieces, which must not change while they are in use.
  std::vector<std::string_view> views(pieces.begin(), pieces.end());
  const auto hits = agent_help::search(views);
  if (hits.empty()) return "ombric cmds";
  return "did you mean " + std::string(agent_help::hit_verb(hits.front().line)) + "? ombric cmds --find " +
         agent_help::joined(views);
}

// The change words of the results: "+f4 Sketch 1" for a new feature, "~f2 ..." for a changed one, else
// the line's own text.
std::vector<std::string> change_words(const Part& part, std::span<const Line> lines,
                                      std::span<const LineResult> results, std::uint64_t watermark) {
  // Relies on results[i] belonging to lines[i], and on the watermark being the part's next id
  // before the run. With a watermark of 4, a result for feature 4 is written "+f4" and one for
  // feature 2 "~f2". Results with neither a feature nor a readout add nothing.
  std::vector<std::string> out;
  for (std::size_t i = 0; i < results.size(); ++i) {
    const LineResult& r = results[i];
    if (r.feature && *r.feature >= watermark) {
      out.push_back("+f" + std::to_string(*r.feature) + " " + part.feature_label(*r.feature));
    } else if (r.feature) {
      // An edited sketch shows its label here instead of its readout, because landing puts the
      // readout on a line of its own.
      const bool sketch = i < lines.size() && opens_sketch(lines[i].id);
      out.push_back("~f" + std::to_string(*r.feature) + " " + (sketch ? part.feature_label(*r.feature) : r.readout));
    } else if (!r.readout.empty()) {
      out.push_back(r.readout);
    }
  }
  return out;
}

std::string joined(std::span<const std::string> words, std::string_view by) {
  std::string out;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) out += by;
    out += words[i];
  }
  return out;
}

// The lines of a -f file, or the refusal.
std::expected<std::string, Reply> file_text(std::string_view folder, std::string_view value) {
  const std::string path = joined_path(folder, value);
  const auto cant = [&](std::string_view why) {
    return std::unexpected(refused("can't read " + std::string(value) + ": " + std::string(why), "check the path"));
  };
  const auto meta = cadkernel::vfs::backend()->metadata(path);
  // The size comes from the metadata, before the read, so that an oversized file is never loaded
  // into memory. A file of exactly MAX_LINES_FILE bytes still passes.
  if (!meta) return cant(ombric_core::messages::io_why(meta.error()));
  if (meta->len > MAX_LINES_FILE) return cant("it is over 1 MiB, more than do reads");
  auto text = cadkernel::vfs::read_to_string(path);
  // Text that is not UTF-8 is refused by the read itself.
  if (!text) return cant(ombric_core::messages::io_why(text.error()));
  return std::move(*text);
}

}  // namespace

// Turns both spellings into the same Line list. For set, each Name=value becomes a param.set line;
// for do, the text comes from the -f file or the words and goes through the parser. Nothing here
// looks at the design, and the first bad line refuses the whole call.
std::expected<std::vector<Line>, Reply> lines_of(std::string_view folder, const Args& words) {
  std::vector<Line> out;
  if (words.command == "set") {
    std::vector<std::string> joined_words;
    for (const auto w : words.positional) {
      // A word without "=" belongs to the value before it, so that units may be written apart:
      // Width=10 mm Height=5 becomes "Width=10 mm" and "Height=5". When the very first word has no
      // "=" it stands alone and is refused below.
      if (w.find('=') == std::string_view::npos && !joined_words.empty()) joined_words.back() += " " + std::string(w);
      else joined_words.emplace_back(w);
    }
    for (std::size_t i = 0; i < joined_words.size(); ++i) {
      const std::string& w = joined_words[i];
      // Only the first "=" divides name from value, so a later one stays in the value: A=B=2 gives
      // the name A and the value B=2.
      const std::size_t eq = w.find('=');
      if (eq == std::string::npos)
        return std::unexpected(refused("line " + std::to_string(i + 1) + ": \"" + w + "\" is not Name=value", "ombric help do"));
      out.push_back(Line{.id = "param.set",
                         .args = {{"name", std::string(base::trim(std::string_view(w).substr(0, eq)))},
                                  {"value", std::string(base::trim(std::string_view(w).substr(eq + 1)))}},
                         .actor = {}});
    }
    return out;
  }
  // With -f the file is the only source of lines; the positional words are then not read.
  const auto file = words.flag("-f");
  std::string text;
  if (file) {
    auto read = file_text(folder, *file);
    if (!read) return std::unexpected(std::move(read.error()));
    text = std::move(*read);
  } else {
    // Words are joined by newlines and cut again below, so one quoted word may hold several lines.
    for (std::size_t i = 0; i < words.positional.size(); ++i) {
      if (i > 0) text += '\n';
      text += words.positional[i];
    }
  }
  // The kept pieces are views into text, which must stay unchanged until the parsing below is
  // done.
  std::vector<std::string_view> kept;
  std::string_view rest = text;
  while (true) {
    const std::size_t nl = rest.find('\n');
    std::string_view piece = rest.substr(0, nl);
    // Takes off the carriage return left by Windows line ends. When no newline is left, substr
    // with npos yields the whole remainder, so a last line without a line end is read too.
    if (piece.ends_with('\r')) piece.remove_suffix(1);
    piece = base::trim(piece);
    if (!piece.empty() && !piece.starts_with('#')) kept.push_back(piece);
    if (nl == std::string_view::npos) break;
    rest.remove_prefix(nl + 1);
  }
  if (kept.empty()) return std::unexpected(refused("do needs at least one line", "ombric do 'part.fillet edges=r7 radius=3 mm'"));
  for (std::size_t i = 0; i < kept.size(); ++i) {
    auto parsed = ombric_core::commands::text::parse(kept[i]);
    if (!parsed) {
      const std::string_view first = kept[i].substr(0, kept[i].find_first_of(" \t"));
      // The quoting hint is given only for words typed on the command line, since a file's lines
      // are not divided by the shell.
      const bool split = !file && first.find('=') != std::string_view::npos;
      return std::unexpected(refused("line " + std::to_string(i + 1) + ": " + parsed.error(), split ? kQuote : "ombric help do"));
    }
    out.push_back(std::move(*parsed));
  }
  return out;
}

// True for calls that may bring in a feature. check_line uses it to put off the needs check of
// later lines, and landing to choose how the label is made. Any sketch call counts, also one that
// edits an existing sketch.
bool makes_feature(std::string_view call) {
  return engine::agent_sketch::is_sketch(call) || engine::agent::verb_of(call) || is_schema_call(call) ||
         call == "feature.sketch3d";
}

// Judges one line against the part as it stands, changing nothing; an empty result lets the line
// through. The index is 0-based and the earlier lines matter, so the whole call is passed in.
std::optional<Reply> check_line(const Part& part, std::span<const Line> lines, std::size_t index, std::string_view name) {
  const Line& line = lines[index];
  const std::string at = of(index + 1, lines.size());
  const std::string_view call = line.id;
  // Assembly calls are known words, so they get a refusal about the kind of design rather than the
  // "no verb" one below.
  if (engine::asm_::agent::runs(call)) {
    auto [reason, next] = agent_asm::wrong_kind(call, name, false);
    return refused(at + reason, next);
  }
  const bool sketch = engine::agent_sketch::is_sketch(call);
  if (sketch || engine::agent::runs(call) || agent_look::runs(call)) {
    // Sketch lines skip the needs check; whether a sketch is open for them is settled in
    // run_lines.
    if (sketch) return std::nullopt;
    // An earlier line may make what this one needs, which the part can't show yet. A call that
    // sketches and then extrudes on an empty part passes here, and a need still unmet comes up in
    // the run.
    for (std::size_t i = 0; i < index; ++i)
      if (makes_feature(lines[i].id)) return std::nullopt;
    const auto needs = unmet_needs(part, call);
    if (!needs) return std::nullopt;
    return refused(at + engine::agent::agents_words("Needs " + replaced(*needs, " | ", " or ") + " \u00b7 none yet"),
                   "ombric help " + line.id);
  }
  return refused(at + "no verb " + line.id, suggestion(call));
}

// Runs the lines in order and stops at the first error. The part is then left half changed, so
// callers pass a copy they throw away or work inside a step that can be undone. Each line that
// succeeds pushes one entry, which keeps results[i] in step with lines[i].
std::expected<void, std::string> run_lines(Part& part, std::span<const Line> lines, std::span<const Item> minted,
                                           std::vector<LineResult>& results, std::uint64_t watermark,
                                           std::string_view agent) {
  const std::size_t n = lines.size();
  // Holds results by reference, so a word in a later line is looked up against what the earlier
  // lines of this same call have given.
  const engine::agent::Resolver resolve = [&minted, &results](const Part& p, std::string_view word) {
    return look_up(p, minted, results, word);
  };
  std::optional<engine::agent_sketch::Open> open;
  const auto join = [&]() -> std::expected<void, std::string> {
    if (!open) return {};
    // Moved out and reset before closing, so that no sketch counts as open whether or not the
    // close succeeds.
    auto sketch = std::move(*open);
    open.reset();
    return close(part, std::move(sketch), n, results);
  };
  for (std::size_t i = 0; i < n; ++i) {
    const Line& line = lines[i];
    const std::uint64_t number = i + 1;
    const std::string at = of(number, n);
    if (engine::agent_sketch::is_sketch(line.id) && !opens_sketch(line.id)) {
      if (!open)
        return std::unexpected(at + line.id +
                               " needs an open sketch: start the call with 'part.sketch on=Top' (or 'sketch.edit id=f4')");
      if (auto drew = engine::agent_sketch::line(part, *open, line, number, resolve); !drew)
        return std::unexpected(at + drew.error());
      // An empty entry holds this line's place; without it the results after it would slip against
      // their lines.
      results.push_back(LineResult{});
      continue;
    }
    // Any line that doesn't draw ends the open sketch first, including a line that opens another.
    // The part therefore has the finished sketch before the next call is applied.
    if (auto joined_sketch = join(); !joined_sketch) return joined_sketch;
    if (opens_sketch(line.id)) {
      auto opened = engine::agent_sketch::open(part, line, number, resolve);
      if (!opened) return std::unexpected(at + opened.error());
      open = std::move(*opened);
      results.push_back(LineResult{});
      continue;
    }
    if (agent_look::runs(line.id)) {
      auto looked = agent_look::line(part, line, resolve);
      if (!looked) return std::unexpected(at + looked.error());
      results.push_back(LineResult{agent_look::feature_changed(part, line), std::move(*looked)});
      continue;
    }
    auto done = engine::agent::apply(part, line, resolve);
    if (!done) return std::unexpected(at + done.error());
    results.push_back(LineResult{done->feature, std::move(done->reply)});
  }
  // A call may end while still drawing; the last sketch is joined here, as no later line would do
  // it.
  if (auto joined_sketch = join(); !joined_sketch) return joined_sketch;
  // The ids are gathered first so that the feature list is not being walked while set_provenance
  // changes the part. Ids from the watermark up are the ones made by this run.
  std::vector<std::uint64_t> made;
  for (const auto& feature : part.state.features)
    if (feature.id >= watermark) made.push_back(feature.id);
  for (const auto id : made)
    if (auto marked = part.set_provenance(id, std::string(agent), std::nullopt); !marked)
      return std::unexpected(marked.error());
  return {};
}

namespace {

// A picture read and checked for a sketch.insert line, held out of the design until the run.
struct Held {
  // The key add_picture chose. The run's line names it in its picture argument, so the bytes must
  // go back under exactly this key.
  std::string key;
  engine::files::PictureBytes bytes;
};

// The steps of a do call after its lines are read: the design's gates, the line check, the label and the run.
Outcome landing(AppState& state, const Call& call, std::span<const Line> lines, std::span<const Line> run,
                std::span<const Held> pictures, const AfterLines& after_lines);

// Erasing a key that isn't there does nothing, so this may be called at any stage, even twice. A
// design without a record is passed over.
void drop_pictures(AppState& state, document::DocId id, std::span<const Held> held) {
  if (files::Saved* record = state.files.record(id))
    for (const auto& picture : held) record->pictures.erase(picture.key);
}

void add_pictures(AppState& state, document::DocId id, std::span<const Held> held) {
  if (files::Saved* record = state.files.record(id))
    for (const auto& picture : held) record->pictures.insert_or_assign(picture.key, picture.bytes);
}

}  // namespace

Outcome agent_do(AppState& state, const Call& call) { return agent_do(state, call, AfterLines{}); }

// The call must name a design. An assembly goes to its own do, without after_lines. For a part,
// lines stays as the caller wrote it, for checks, labels and refusals, while the run copy gets
// full paths, picture keys and pixel sizes.
Outcome agent_do(AppState& state, const Call& call, const AfterLines& after_lines) {
  const auto answer = [](Reply reply) { return Outcome{Outcome::Answer{std::move(reply)}}; };
  const document::DocId id = *call.design;
  if (state.assemblies.contains(id)) return answer(agent_asm::agent_do(state, call));
  auto read = lines_of(call.request.cwd, call.args);
  if (!read) return answer(std::move(read.error()));
  const std::vector<Line> lines = std::move(*read);
  // Pictures to trace are read and checked now, and join the design only inside the run that lands.
  std::vector<Line> run = lines;
  std::vector<Held> pictures;
  for (std::size_t i = 0; i < run.size(); ++i) {
    if (run[i].id != "sketch.insert") continue;
    auto file = std::find_if(run[i].args.begin(), run[i].args.end(), [](const auto& a) { return a.first == "file"; });
    if (file == run[i].args.end()) continue;
    // The path as typed is kept for messages; the line itself carries the joined path from here
    // on.
    const std::string written = file->second;
    file->second = joined_path(call.request.cwd, written);
    const std::string path = file->second;
    const std::string name = std::filesystem::path(path).filename().string();
    const std::size_t dot = name.find_last_of('.');
    // A name without a real extension is not treated as a picture here: ".png" has its only dot in
    // front, and ".." would otherwise seem to have an empty extension. Such a line goes on to the
    // run without a picture key.
    if (name == ".." || dot == std::string::npos || dot == 0) continue;
    const std::string kind = base::lower(std::string_view(name).substr(dot + 1));
    if (kind != "png" && kind != "jpg" && kind != "jpeg") continue;
    const std::string at = "line " + std::to_string(i + 1) + ": file=" + written + ": ";
    // The size first: an agent's path could name a file far past what a picture may be.
    if (const auto meta = cadkernel::vfs::backend()->metadata(path); meta) {
      if (const auto big = files::picture_too_large(meta->len)) {
        drop_pictures(state, id, pictures);
        return answer(refused(at + *big, "a .png or .jpg up to 8 MB"));
      }
    }
    // Missing metadata is not refused above; the read then fails and gives the reason.
    auto bytes = cadkernel::vfs::read(path);
    if (!bytes) {
      drop_pictures(state, id, pictures);
      return answer(refused(at + ombric_core::messages::io_why(bytes.error()), "a .png or .jpg from your folder"));
    }
    // Added to find it a free key among the design's and the call's pictures, then held out until the run.
    add_pictures(state, id, pictures);
    auto kept = files::add_picture(state, id, base::utf8_lossy(name), std::move(*bytes));
    if (!kept) {
      drop_pictures(state, id, pictures);
      return answer(refused(at + kept.error(), "a .png or .jpg up to 8 MB"));
    }
    // The bytes are taken out of the record before the next line drops them from it. After each
    // turn the design holds none of this call's pictures, so landing can refuse early with nothing
    // to clean up.
    pictures.push_back(Held{kept->key, files::picture_bytes(state, id, kept->key)});
    drop_pictures(state, id, pictures);
    run[i].args.emplace_back("picture", kept->key);
    // Width, then height: a picture of 640 by 480 adds pixels=640,480.
    run[i].args.emplace_back("pixels", std::to_string(kept->width) + "," + std::to_string(kept->height));
  }
  return landing(state, call, lines, run, pictures, after_lines);
}

namespace {

// The order matters: the gates and line checks come before the session is touched, the label
// before the step that carries it, and a dry run leaves before the live part is edited. Only the
// last return hands back Landed; the others answer or park.
Outcome landing(AppState& state, const Call& call, std::span<const Line> lines, std::span<const Line> run,
                std::span<const Held> pictures, const AfterLines& after_lines) {
  const auto answer = [](Reply reply) { return Outcome{Outcome::Answer{std::move(reply)}}; };
  const document::DocId id = *call.design;
  const auto got = state.design_part(id);
  if (!got) return answer(std::move(got.error()));
  const Part& live = **got;
  const std::string name = state.agent_title(id);
  if (const auto busy = state.busy_on(id))
    return answer(refused("The user is " + *busy + " on " + name, "ombric wait idle, then run this again"));
  if (!state.settled(id)) {
    // An unsettled design parks the call until kHeldMost has gone by since it was queued; only
    // then is it refused. A busy user, by contrast, refuses it at once.
    if (state.now - call.queued_at < kHeldMost) return Outcome{Outcome::Park{}};
    return answer(refused(name + "'s rebuild is still running after 30 s", "ombric wait settled"));
  }
  if (const auto wanted = call.args.flag("--if-rev")) {
    // Leading @ signs are dropped and the rest is compared as text: @12 and 12 both match revision
    // 12, 012 does not.
    std::string_view digits = *wanted;
    while (digits.starts_with('@')) digits.remove_prefix(1);
    if (digits != std::to_string(live.revision))
      return answer(refused(name + " is at @" + std::to_string(live.revision) + ", not " + std::string(*wanted),
                            "ombric status, then run this again"));
  }
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (auto refusal = check_line(live, lines, i, name)) return answer(std::move(*refusal));

  // The before copy and the session's record.
  Part before = live.detached();
  // Copied out now because live refers to the part that the run changes; the restore, the
  // new-feature test and the "no change" answer all need the values from before.
  const std::uint64_t revision = live.revision;
  const std::uint64_t watermark = live.next_id;
  const std::string session_name = call.request.session;
  Session& session = state.agent.sessions[session_name];
  // The first write keeps its revision for the rest of the session, while last_write is replaced
  // by each call that gets this far.
  session.first_write.try_emplace(id, revision);
  session.last_write[id] = revision;
  state.agent.keep(id, live);
  const std::string agent = state.agent_name(session_name);
  // A session with no entry for this design counts as not moved, so the closing note goes only to
  // one that has seen another revision.
  const bool moved = session.seen.contains(id) && session.seen.at(id) != revision;
  const bool health = !session.health_off;
  const std::vector<Item> minted = state.agent.minted[id];
  const ombric_core::commands::invoke::Actor actor = std::pair<std::string, std::string>{session_name, agent};

  // The label.
  std::string label;
  if (const auto given = call.args.flag("-l", "--label")) {
    label = std::string(*given);
  } else if (std::any_of(lines.begin(), lines.end(), [](const Line& l) { return makes_feature(l.id); })) {
    label = label_of(lines);
  } else {
    // With no feature to name, the label is built from the readouts, which exist only after a run.
    // The step needs its label beforehand, so the lines run once on a copy. A refusal or a panic
    // here is swallowed; the later run meets it again and reports it.
    Part trial = live.detached();
    std::vector<LineResult> results;
    bool ran = false;
    try {
      ran = run_lines(trial, run, minted, results, watermark, agent).has_value();
    } catch (...) {
      ran = false;
    }
    if (ran) {
      std::vector<std::string> texts;
      for (const auto& r : results) texts.push_back(r.readout);
      label = joined(texts, ", ");
    } else {
      label = label_of(lines);
    }
  }
  const std::string step_text = agent + " \u00b7 " + label;
  // The design's name goes into the notice only when another document is in front, where the user
  // could not tell which one changed.
  const bool in_front = state.front_doc() != nullptr && state.front_doc()->id == id;
  const std::string notice = in_front ? step_text : agent + " changed " + name + " \u00b7 " + label;

  if (call.args.flag("--dry-run")) {
    // The copy takes all the changes and is thrown away, so neither a refusal nor a panic needs
    // any undoing. The pictures are not added to the design either.
    Part copy = live.detached();
    std::vector<LineResult> results;
    try {
      const auto ran = run_lines(copy, run, minted, results, watermark, agent);
      if (!ran) return answer(line_refused(ran.error(), lines));
    } catch (...) {
      return answer(refused(guard::failed(label, ombric_core::worker::panic_message(std::current_exception()).message),
                            "ombric help do"));
    }
    return answer(Reply::ok("would: " + joined(change_words(copy, run, results, watermark), ", ") +
                            "\nnothing changed (dry run)"));
  }

  // The run, as one design step under the panic guard.
  const std::vector<history::Step> undo_saved = state.undo_stack, redo_saved = state.redo_stack;
  // The part's own steps too: the before copy holds none.
  const std::vector<ombric_part::part::Step> part_undo = live.undo, part_redo = live.redo;
  std::vector<LineResult> results;
  std::expected<void, std::string> ran;
  try {
    design::EditStep step{.doc = id, .label = label, .author = agent, .history_label = step_text, .notice = notice};
    ran = design::edit_part(state, step, [&](Part& part) -> std::expected<void, std::string> {
      // Added before the lines run, so that a sketch.insert line finds bytes under the key it
      // carries.
      add_pictures(state, id, pictures);
      auto done = run_lines(part, run, minted, results, watermark, agent);
      // Called only when every line has succeeded, and inside the same step, so what it does to
      // the part is undone together with the lines.
      if (done && after_lines) after_lines(part);
      return done;
    });
  } catch (...) {
    drop_pictures(state, id, pictures);
    if (engine::design::DesignDoc* engine = design::design_of(state, id)) {
      // The restore comes first and the steps and revision are written over it; the other way
      // round the copy's empty lists would replace them. With the old revision back, the part
      // reads as unchanged.
      engine->restore(before.detached());
      engine->doc.part.undo = part_undo;
      engine->doc.part.redo = part_redo;
      engine->doc.part.revision = revision;
    }
    state.undo_stack = undo_saved;
    state.redo_stack = redo_saved;
    // Turning the panic into an ordinary error sends it through the refusal below, with the same
    // event and answer.
    ran = std::unexpected(guard::failed(label, ombric_core::worker::panic_message(std::current_exception()).message));
  }
  if (!ran) {
    // For a refused line only the pictures are taken out here; the part itself is left to
    // edit_part. After a panic they are gone already and this does nothing.
    drop_pictures(state, id, pictures);
    state.agent.events.push(event::CommandEvent{event::CommandEvent::Refused{label, ran.error()}, actor});
    return answer(line_refused(ran.error(), lines));
  }
  const auto after = state.design_part(id);
  if (!after) return answer(Reply::ok(""));
  const Part& part = **after;
  // Lines that ran without moving the revision are answered as no change, with no Landed event and
  // no step recorded for the session.
  if (part.revision == revision)
    return answer(Reply::ok("no change: " + name + " is as it was @" + std::to_string(revision)));

  std::string text = "ok @" + std::to_string(part.revision) + " " + name + " \"" + label +
                     "\": " + joined(change_words(part, run, results, watermark), ", ");
  // Each sketch's readout gets its own line under the summary, where change_words gave only its
  // label.
  for (std::size_t i = 0; i < lines.size() && i < results.size(); ++i)
    if (lines[i].id == "part.sketch" || lines[i].id == "sketch.edit") text += "\n" + results[i].readout;
  if (moved) text += "\nsince you last looked: " + name + " changed";
  state.agent_stepped(session_name, id, revision, part.revision);
  state.agent.events.push(event::CommandEvent{event::CommandEvent::Landed{label}, actor});
  // The copy from before the run leaves with the outcome, so before must not be used after this.
  return Outcome{Outcome::Landed{std::move(before), std::move(text), id, health}};
}

}  // namespace

}  // namespace tarnel_fe::state::agent
