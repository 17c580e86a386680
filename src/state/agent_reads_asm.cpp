// The agent's read commands on an open assembly: tree, find by words and show of placed parts, mates and
// the bill of materials, with the mate row they share.
#include <algorithm>

#include "agent_small.hpp"
#include "base/casemap.hpp"
#include "base/decimal.hpp"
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

constexpr std::size_t kMost = 30;

Reply answer(const std::vector<std::string>& lines) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) out += (i > 0 ? "\n" : "") + lines[i];
  return Reply::ok(ombric_agent::proto::plain(out));
}

std::string called(const PartFact& part) { return part.name.empty() ? part.label : part.name; }

// "c2 Bracket (bracket)".
std::string part_head(const PartFact& part) {
  return "c" + std::to_string(part.id) + " " + called(part) + " (" + part.design + ")";
}

std::string freedom(const PartFact& part) {
  if (part.fixed) return "fixed";
  return engine::asm_::chip_words(part.free, part.can_slide, part.can_rotate).value_or("held");
}

const PartFact* top_part(const AsmDoc& engine, std::uint64_t id) {
  const auto found = std::ranges::find_if(engine.facts.parts, [&](const PartFact& p) {
    return p.path.size() == 1 && p.path.front() == id;
  });
  return found == engine.facts.parts.end() ? nullptr : &*found;
}

// The number after the letter ("c2", "m+3"); none for anything else.
std::optional<std::uint64_t> id_after(std::string_view word, char letter) {
  if (!word.starts_with(letter)) return std::nullopt;
  return base::parse_whole<std::uint64_t>(word.substr(1));
}

bool matches(std::string_view text, const std::vector<std::string>& words) {
  const std::string lower = base::lower(text);
  return std::ranges::all_of(words, [&](const std::string& w) { return lower.find(w) != std::string::npos; });
}

}  // namespace

std::string mate_row(const MateFact& mate) {
  std::string out = "m" + std::to_string(mate.id) + " " + mate.words + " (" + mate.kind_words() + ")";
  if (mate.suppressed) out += " suppressed";
  if (const auto& failure = mate.problem ? mate.problem : mate.broken) out += " FAILING " + *failure;
  return out;
}

Reply tree(const AppState& state, const AsmDoc& engine) {
  std::vector<std::string> lines;
  for (const auto& part : engine.facts.parts) {
    if (part.path.size() != 1) continue;
    std::string line = part_head(part) + " " + freedom(part);
    if (part.suppressed) line += " suppressed";
    if (part.hidden) line += " hidden";
    if (part.waits_on) line += " MISSING " + *part.waits_on;
    if (part.unheld) line += " UNHELD " + *part.unheld;
    lines.push_back(std::move(line));
  }
  for (const auto& mate : engine.facts.mates) lines.push_back(mate_row(mate));
  lines.push_back(std::to_string(engine.facts.tally) + " free \u00b7 @" + std::to_string(engine.revision().value_or(0)));
  return answer(lines);
}

Reply find(const AppState& state, const AsmDoc& engine, const agent::Call& call, const std::vector<std::string>& words) {
  if (const auto of = call.args.flag("--of")) {
    const auto id = id_after(*of, 'c');
    if (!id || top_part(engine, *id) == nullptr)
      return agent::refused("No part " + std::string(*of) + " on " + state.agent_title(*call.design), "ombric tree");
    return agent::refused("find --of a placed part comes in a later build of OMBRIC", "ombric find <words>, or ombric tree");
  }
  if (words.empty()) return agent::refused("find needs words, or --of a part", "ombric find --of c2 hole");
  std::vector<std::string> rows;
  std::size_t matched = 0;
  const auto add = [&](std::string text) {
    if (!matches(text, words)) return;
    if (++matched <= kMost) rows.push_back(std::move(text));
  };
  for (const auto& part : engine.facts.parts) add(part_head(part));
  for (const auto& mate : engine.facts.mates) add(mate_row(mate));
  if (rows.empty()) return answer({"nothing matches"});
  if (matched > kMost)
    rows.push_back("+" + std::to_string(matched - kMost) + " more \u00b7 narrow it with words (face, edge, circular, planar)");
  return answer(rows);
}

Reply show(const AppState& state, const AsmDoc& engine, const agent::Call& call) {
  if (call.args.positional.empty()) return agent::refused("show needs ids", "ombric show c2 m3, or ombric show bom");
  std::vector<std::string> lines;
  for (const std::string_view word : call.args.positional) {
    if (word == "bom") {
      if (engine.doc)
        for (const auto& row : engine.doc->bom(false))
          lines.push_back(row.item + " " + row.name + " x" + std::to_string(row.quantity));
      continue;
    }
    if (const auto id = id_after(word, 'm')) {
      const auto mate = std::ranges::find_if(engine.facts.mates, [&](const MateFact& m) { return m.id == *id; });
      if (mate != engine.facts.mates.end()) {
        lines.push_back(mate_row(*mate));
        if (mate->value) lines.push_back("  driven: " + *mate->value);
        std::string joins = "  joins ";
        for (std::size_t i = 0; i < mate->parts.size(); ++i) joins += (i > 0 ? ",c" : "c") + std::to_string(mate->parts[i]);
        lines.push_back(std::move(joins));
        continue;
      }
    }
    if (const auto id = id_after(word, 'c')) {
      if (const PartFact* part = top_part(engine, *id)) {
        std::string at;
        if (engine.doc) {
          const auto& instances = engine.doc->assembly.state.instances;
          const auto placed = std::ranges::find_if(instances, [&](const auto& i) { return i.id == *id; });
          if (placed != instances.end()) {
            const auto& o = placed->placement.o;
            at = num(o.x) + "," + num(o.y) + "," + num(o.z);
          }
        }
        lines.push_back(part_head(*part) + " at " + at + " \u00b7 " + freedom(*part));
        for (const auto& mate : engine.facts.mates)
          if (std::ranges::find(mate.parts, *id) != mate.parts.end()) lines.push_back("  " + mate_row(mate));
        if (part->unheld) lines.push_back("  unheld: " + *part->unheld);
        continue;
      }
    }
    return agent::refused("No " + std::string(word) + " on " + state.agent_title(*call.design), "ombric tree");
  }
  return answer(lines);
}

}  // namespace tarnel_fe::state::agent_asm
