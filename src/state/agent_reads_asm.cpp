// The agent's read commands on an open assembly: tree, find by words and show of placed parts, mates and
// the bill of materials, with the mate row they share.
#include <algorithm>

#include "agent_small.hpp"
#include "base/casemap.hpp"
#include "base/decimal.hpp"
#include "cadkernel/vfs.hpp"
#include "ombric_assembly/diff.hpp"
#include "ombric_core/messages.hpp"
#include "tarnel_fe/engine/asm.hpp"
#include "tarnel_fe/engine/asm/engine.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/agent_asm.hpp"
#include "tarnel_fe/state/agent_reads.hpp"

namespace tarnel_fe::state::agent_asm {

namespace {

using agent::Reply;
using engine::asm_::AsmDoc;
using engine::asm_::MateFact;
using engine::asm_::PartFact;

// Caps the rows find answers with; matches past it are still counted, so the closing row can say
// how many were left out.
constexpr std::size_t kMost = 30;

// Joins the lines with a newline between them and none after the last, then passes the whole text
// through plain, so callers hand over raw names and labels.
Reply answer(const std::vector<std::string>& lines) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) out += (i > 0 ? "\n" : "") + lines[i];
  return Reply::ok(ombric_agent::proto::plain(out));
}

// The given name comes first; a part whose name is empty goes by its label, so a row has a word
// for it whenever the label has one.
std::string called(const PartFact& part) { return part.name.empty() ? part.label : part.name; }

// "c2 Bracket (bracket)".
std::string part_head(const PartFact& part) {
  return "c" + std::to_string(part.id) + " " + called(part) + " (" + part.design + ")";
}

// Fixed wins over the solver's counts. Otherwise chip_words gives the text for the remaining
// freedom, and a part it has no text for reads "held".
std::string freedom(const PartFact& part) {
  if (part.fixed) return "fixed";
  return engine::asm_::chip_words(part.free, part.can_slide, part.can_rotate).value_or("held");
}

// Looks only at paths of length one, so a part nested inside a placed subassembly is not found by
// its own number. The pointer leads into engine.facts and lasts only as long as that list is left
// alone; null means no such part.
const PartFact* top_part(const AsmDoc& engine, std::uint64_t id) {
  const auto found = std::ranges::find_if(
      engine.facts.parts, [&](const PartFact& p) { return p.path.size() == 1 && p.path.front() == id; });
  return found == engine.facts.parts.end() ? nullptr : &*found;
}

// The number after the letter ("c2", "m+3"); none for anything else.
std::optional<std::uint64_t> id_after(std::string_view word, char letter) {
  if (!word.starts_with(letter)) return std::nullopt;
  return base::parse_whole<std::uint64_t>(word.substr(1));
}

// All words must occur, in any order and also inside longer words. Only the text is lowered here,
// so the words have to arrive in lower case. An empty word list matches everything, which find
// relies on to list all the picks of a part.
bool matches(std::string_view text, const std::vector<std::string>& words) {
  const std::string lower = base::lower(text);
  return std::ranges::all_of(words, [&](const std::string& w) { return lower.find(w) != std::string::npos; });
}

}  // namespace

// One mate as one line, shared by tree, find and show so that a mate reads the same in each. As
// find searches this whole text, "suppressed" and "failing" work as search words too.
std::string mate_row(const MateFact& mate) {
  std::string out = "m" + std::to_string(mate.id) + " " + mate.words + " (" + mate.kind_words() + ")";
  if (mate.suppressed) out += " suppressed";
  // The mate's own problem is told before broken; when both are set only the first appears, and
  // when neither is set nothing is added.
  if (const auto& failure = mate.problem ? mate.problem : mate.broken) out += " FAILING " + *failure;
  return out;
}

// Lists parts, then mates, then a closing line such as "2 free · @7", so even an empty assembly
// answers with one line. The marks after a part are independent of each other and can all stand on
// one row.
Reply tree(const AppState& state, const AsmDoc& engine) {
  std::vector<std::string> lines;
  for (const auto& part : engine.facts.parts) {
    // Parts inside subassemblies are left out, in step with top_part: each c number shown here can
    // be handed back to show or to find --of.
    if (part.path.size() != 1) continue;
    std::string line = part_head(part) + " " + freedom(part);
    if (part.suppressed) line += " suppressed";
    if (part.hidden) line += " hidden";
    if (part.waits_on) line += " MISSING " + *part.waits_on;
    if (part.unheld) line += " UNHELD " + *part.unheld;
    lines.push_back(std::move(line));
  }
  for (const auto& mate : engine.facts.mates) lines.push_back(mate_row(mate));
  // An engine without a revision yet reads as @0.
  lines.push_back(std::to_string(engine.facts.tally) + " free \u00b7 @" +
                  std::to_string(engine.revision().value_or(0)));
  return answer(lines);
}

// Has two modes: with --of it searches the pickable geometry of one part and mints an id for each
// row shown; without it, it searches the part and mate rows of the tree. Both share one count, so
// the cap and the closing row work alike. Expects call.design to be set.
Reply find(AppState& state, const AsmDoc& engine, const agent::Call& call, const std::vector<std::string>& words) {
  std::vector<std::string> rows;
  std::size_t matched = 0;
  const auto add = [&](std::string text) {
    if (!matches(text, words)) return;
    // Counts first and stores after: with 34 matches, 30 rows are kept and matched ends at 34,
    // which gives "+4 more" below.
    if (++matched <= kMost) rows.push_back(std::move(text));
  };
  if (const auto of = call.args.flag("--of")) {
    const auto id = id_after(*of, 'c');
    // The number is tested before the lookup, because id is read only when the word parsed. "c2"
    // passes if part 2 is at the top level; "2" or "m2" is refused.
    if (!id || top_part(engine, *id) == nullptr)
      return agent::refused("No part " + std::string(*of) + " on " + state.agent_title(*call.design), "ombric tree");
    const std::uint64_t path[] = {*id};
    for (const auto& found : engine.agent_picks(path)) {
      // The part's number is added before matching, so it can be searched for as well. The minted
      // id comes later and can't be.
      std::string text = found.readout + " \u00b7 c" + std::to_string(*id);
      // The order of the two tests matters: text that doesn't match must not be counted. Rows past
      // the cap leave here too, before mint, so ids are made only for rows the agent gets to see.
      if (!matches(text, words) || ++matched > kMost) continue;
      const agent::Item item{agent::Item::OccurrencePick{{*id}, found.reference}};
      rows.push_back(state.agent.mint(*call.design, item) + " " + text);
    }
  } else {
    // Without words everything would match, so this mode asks for at least one.
    if (words.empty()) return agent::refused("find needs words, or --of a part", "ombric find --of c2 hole");
    for (const auto& part : engine.facts.parts) add(part_head(part));
    for (const auto& mate : engine.facts.mates) add(mate_row(mate));
  }
  if (rows.empty()) return answer({"nothing matches"});
  if (matched > kMost)
    rows.push_back("+" + std::to_string(matched - kMost) +
                   " more \u00b7 narrow it with words (face, edge, circular, planar)");
  return answer(rows);
}

// Answers the asked words in their order, each adding its own lines. One unknown word refuses the
// whole command, and the lines gathered before it are dropped.
Reply show(const AppState& state, const AsmDoc& engine, const agent::Call& call) {
  if (call.args.positional.empty()) return agent::refused("show needs ids", "ombric show c2 m3, or ombric show bom");
  std::vector<std::string> lines;
  for (const std::string_view word : call.args.positional) {
    if (word == "bom") {
      if (engine.doc)
        for (const auto& row : engine.doc->bom(false)) {
          std::string line = row.item + " " + row.name + " x" + std::to_string(row.quantity);
          // The row's one optional text is its material.
          if (row.material) line += " \u00b7 " + *row.material;
          lines.push_back(std::move(line));
        }
      continue;
    }
    // An m word with no such mate falls through to the part test, which it fails on its letter,
    // and so reaches the refusal at the end of the loop.
    if (const auto id = id_after(word, 'm')) {
      const auto mate = std::ranges::find_if(engine.facts.mates, [&](const MateFact& m) { return m.id == *id; });
      if (mate != engine.facts.mates.end()) {
        lines.push_back(mate_row(*mate));
        if (mate->value) lines.push_back("  driven: " + *mate->value);
        // Builds "joins c1,c4" from the part numbers, in the form show takes them back.
        std::string joins = "  joins ";
        for (std::size_t i = 0; i < mate->parts.size(); ++i)
          joins += (i > 0 ? ",c" : "c") + std::to_string(mate->parts[i]);
        lines.push_back(std::move(joins));
        continue;
      }
    }
    if (const auto id = id_after(word, 'c')) {
      if (const PartFact* part = top_part(engine, *id)) {
        std::string at;
        if (engine.doc) {
          // The position is read from the document's instances by the same id, since it is the
          // placement's origin that is shown; the rest of the line comes from the engine's facts.
          const auto& instances = engine.doc->assembly.state.instances;
          const auto placed = std::ranges::find_if(instances, [&](const auto& i) { return i.id == *id; });
          if (placed != instances.end()) {
            const auto& o = placed->placement.o;
            at = num(o.x) + "," + num(o.y) + "," + num(o.z);
          }
        }
        lines.push_back(part_head(*part) + " at " + at + " \u00b7 " + freedom(*part));
        // Lists each mate that names this part, so the agent sees what holds it without asking for
        // the mates one by one.
        for (const auto& mate : engine.facts.mates)
          if (std::ranges::find(mate.parts, *id) != mate.parts.end()) lines.push_back("  " + mate_row(mate));
        if (part->unheld) lines.push_back("  unheld: " + *part->unheld);
        continue;
      }
    }
    return agent::refused("No " + std::string(word) + " on " + state.agent_title(*call.design), "ombric tree");
  }
  // Only an empty bill of materials leaves no line: an answer is never empty.
  if (lines.empty()) return answer({"no parts yet"});
  return answer(lines);
}

// Turns the change from before to after into lines: "+" for added, "-" for removed, "~" for
// changed. Items come first, then configurations, then whole sections. Swapping the arguments
// swaps the signs. The filter in diff depends on the sign, the word and a space opening each item
// line.
std::vector<std::string> asm_diff_lines(const ombric_assembly::assembly::Assembly& before,
                                        const ombric_assembly::assembly::Assembly& after) {
  namespace d = ombric_assembly::diff;
  const auto word = [](d::ItemKind kind, std::uint64_t id) {
    switch (kind) {
      case d::ItemKind::Instance:
        return "c" + std::to_string(id);
      case d::ItemKind::Mate:
        return "m" + std::to_string(id);
      case d::ItemKind::Pattern:
        return "pattern " + std::to_string(id);
      default:
        return "cut " + std::to_string(id);
    }
  };
  const d::AsmDiff changes = before.diff(after);
  std::vector<std::string> out;
  for (const auto& item : changes.items) {
    if (const auto* added = std::get_if<d::ItemChange::Added>(&item.kind)) {
      out.push_back("+" + word(added->kind, added->id) + " " + added->label);
    } else if (const auto* removed = std::get_if<d::ItemChange::Removed>(&item.kind)) {
      out.push_back("-" + word(removed->kind, removed->id) + " " + removed->label);
    } else {
      // Added and Removed are ruled out above, so this get expects Changed and would throw on a
      // further kind. A line reads like "~c2 Bracket: a 1 → 2, b 3 → 4".
      const auto& changed = std::get<d::ItemChange::Changed>(item.kind);
      std::string line = "~" + word(changed.kind, changed.id) + " " + changed.label + ": ";
      for (std::size_t i = 0; i < changed.fields.size(); ++i) {
        const auto& f = changed.fields[i];
        line += (i > 0 ? ", " : "") + std::string(f.label) + " " + f.before + " \u2192 " + f.after;
      }
      out.push_back(std::move(line));
    }
  }
  for (const auto& config : changes.configs) {
    const char* sign = config.change == d::Change::Added ? "+" : config.change == d::Change::Removed ? "-" : "~";
    out.push_back(std::string(sign) + "config " + config.name);
  }
  for (const auto section : changes.sections) out.push_back("~" + std::string(section));
  return out;
}

namespace {

// The assembly n steps back by its own undo steps, or the refusal.
std::expected<ombric_assembly::assembly::Assembly, Reply> back(const AppState& state, document::DocId id,
                                                               const ombric_assembly::assembly::Assembly& now,
                                                               std::uint64_t steps) {
  // Undoing happens on a copy, so the open assembly keeps its state and its steps.
  ombric_assembly::assembly::Assembly copy = now;
  // A failed undo tells how far it got: with two steps to undo and five asked for, the third undo
  // fails while walked is 2, and the refusal says 2 steps. Zero steps returns a plain copy.
  for (std::uint64_t walked = 0; walked < steps; ++walked)
    if (!copy.undo_edit())
      return std::unexpected(
          agent::refused(state.agent_title(id) + " has " + std::to_string(walked) + " steps to go back", "ombric log"));
  return copy;
}

}  // namespace

// Picks the older side from --back or, without it, from the saved file, and compares it with the
// open assembly. A step given as --of -N is answered on its own before that, and any other --of
// value narrows the lines at the end.
Reply diff(const AppState& state, const AsmDoc& engine, const agent::Call& call) {
  const document::DocId id = *call.design;
  const std::string name = state.agent_title(id);
  if (!engine.doc) return agent::refused(name + " is still opening", "ombric wait settled");
  const ombric_assembly::assembly::Assembly& now = engine.doc->assembly;
  const auto answered = [](const std::vector<std::string>& lines) {
    return lines.empty() ? answer({"no changes"}) : answer(lines);
  };
  std::optional<std::string> filter;
  if (const auto of = call.args.flag("--of")) {
    if (of->starts_with('-')) {
      if (const auto n = base::parse_whole<std::uint64_t>(of->substr(1)); n && *n >= 1) {
        // Shows the Nth last step alone: --of -2 compares the assembly two steps back with the one
        // a single step back. N of at least 1 keeps the subtraction from wrapping below zero.
        auto older = back(state, id, now, *n);
        if (!older) return std::move(older.error());
        auto newer = back(state, id, now, *n - 1);
        if (!newer) return std::move(newer.error());
        return answered(asm_diff_lines(*older, *newer));
      }
    }
    filter = std::string(*of);
  }
  std::optional<ombric_assembly::assembly::Assembly> old;
  if (const auto steps = call.args.flag("--back")) {
    const auto n = base::parse_whole<std::uint64_t>(*steps);
    if (!n) return agent::refused("--back " + std::string(*steps) + ": a number of steps", "ombric log");
    auto walked = back(state, id, now, *n);
    if (!walked) return std::move(walked.error());
    old = std::move(*walked);
  } else if (const auto rev = call.args.flag("--rev")) {
    return agent::refused("--rev " + std::string(*rev) + ": an assembly diffs against its file or its steps",
                          "ombric diff --back N (ombric log)");
  } else {
    const auto* record = state.files.record(id);
    const auto text = cadkernel::vfs::read_to_string(record && record->path ? *record->path : std::string());
    if (!text)
      return agent::refused(name + "'s file can't be read: " + ombric_core::messages::io_why(text.error()),
                            "ombric diff --back 1");
    auto read = ombric_assembly::assembly::Assembly::from_text(*text);
    if (!read) return agent::refused(name + "'s file can't be read: " + read.error(), "ombric diff --back 1");
    old = std::move(*read);
  }
  auto lines = asm_diff_lines(*old, now);
  if (filter) {
    const std::string& x = *filter;
    // The space after the word keeps c2 from also matching c21. Since the filter can be several
    // words, "pattern 3" works as well.
    std::erase_if(lines, [&](const std::string& line) {
      return !(line.starts_with("+" + x + " ") || line.starts_with("-" + x + " ") || line.starts_with("~" + x + " "));
    });
  }
  return answered(lines);
}

}  // namespace tarnel_fe::state::agent_asm
