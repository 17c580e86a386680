// The agent's readouts: their number text and the parameter line; the verb list of cmds.
#include "tarnel_fe/state/agent_read.hpp"

#include <algorithm>
#include <array>

#include "base/white_space.hpp"
#include "ombric_core/commands.hpp"
#include "tarnel_fe/engine/agent_feature.hpp"
#include "tarnel_fe/engine/asm/agent.hpp"
#include "tarnel_fe/engine/params.hpp"
#include "tarnel_fe/state/agent.hpp"
#include "tarnel_fe/state/agent_help.hpp"

namespace tarnel_fe::state::agent_read {

namespace {

// Writes numbers, parameters and the verb list as text for the agent. cmds walks the catalogue and
// keeps the verbs of one mode, describing each from its help row if it has one, else from the
// feature lines or the command's own arguments. These hints close the plain list and point to the
// verbs it leaves out.
constexpr std::array<std::string_view, 4> kHints = {
    "(hide, show, isolate, colour, material, rename parts; hide sketches and planes; tree order, folders, "
    "configurations: ombric cmds --mode look \u00b7 the user's view: ombric help view \u00b7 by words: ombric cmds "
    "--find hide planes)",
    "(sketch.* lines draw in a part.sketch: ombric cmds --mode sketch)",
    "(feature.<key> lines: sweep, loft, draft, rib, split, combine, axis, ...: ombric cmds --mode features)",
    "(asm.* lines change an assembly: ombric cmds --mode assembly)"};

}  // namespace

std::string num(double value) { return agent::fixed_trimmed(value, 4); }

std::string param_line(const ombric_part::part::Part& part, std::string_view name) {
  std::string out = std::string(name) + " = " + engine::params::value_text(part, name).value_or("");
  const auto& params = *part.state.params;
  const auto stored = params.find(name);
  // The stored text is added only when it names another parameter: a Wall stored as Base / 2 shows
  // its value and then = Base / 2, while a plain number isn't repeated.
  if (stored != params.end()) {
    const std::vector<std::string> read = ombric_part::params::names(stored->second);
    const bool other = std::any_of(read.begin(), read.end(), [&](const std::string& n) { return n != name; });
    if (other) out += " = " + stored->second;
  }
  return out;
}

agent::Reply cmds(std::optional<std::string_view> mode_word) {
  constexpr std::array<std::string_view, 4> kModes = {"look", "features", "assembly", "sketch"};
  std::optional<std::string_view> wanted;
  // An unknown word leaves wanted empty, so the verbs without a mode are listed as for no word,
  // but without the hints.
  if (mode_word && std::ranges::find(kModes, *mode_word) != kModes.end()) wanted = *mode_word;
  std::string out;
  const auto add = [&](std::string_view line) {
    if (!out.empty()) out += '\n';
    out += line;
  };
  for (const std::string_view verb : agent_help::catalogue()) {
    // Both sides may be none: with no mode wanted, the verbs that belong to no mode pass.
    if (agent_help::mode(verb) != wanted) continue;
    if (const auto row = agent_help::described(verb)) {
      add(std::string(verb) + " " + std::string(row->usage));
    } else if (mode_word == std::optional<std::string_view>("features")) {
      add(engine::agent_feature::line(verb).value_or(std::string(verb)));
    } else {
      std::string line(verb);
      if (const auto takes = ombric_core::commands::takes(verb)) line += " " + std::string(takes->text);
      // An empty takes text would leave the line ending in a space, hence the trim.
      add(base::trim_end(line));
    }
  }
  if (!mode_word) {
    for (const std::string_view hint : kHints) add(hint);
  } else if (*mode_word == "assembly") {
    std::string kinds;
    for (const auto& k : engine::asm_::agent::kinds()) kinds += (kinds.empty() ? "" : "|") + k;
    add("(asm.mate kind= " + kinds + ")");
  }
  return agent::Reply::ok(std::move(out));
}

}  // namespace tarnel_fe::state::agent_read
