// The agent's part verbs: a line such as "part.fillet edges=r7,r9 radius=3 mm" becomes the feature command
// the user would have armed, filled from its ids, values and options, then built and committed like Done.
#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "base/casemap.hpp"
#include "ombric_core/commands/host.hpp"
#include "ombric_part/part.hpp"
#include "tarnel_fe/commands.hpp"
#include "tarnel_fe/engine/agent.hpp"
#include "tarnel_fe/engine/agent_feature.hpp"
#include "tarnel_fe/engine/command.hpp"
#include "tarnel_fe/engine/files.hpp"
#include "tarnel_fe/engine/hole.hpp"
#include "tarnel_fe/engine/params.hpp"
#include "tarnel_fe/props/expr.hpp"

namespace tarnel_fe::engine::agent {

namespace {

using ombric_core::commands::host::same_name;
using ombric_part::part::Part;

// Links the id an agent writes to the title of the feature command it runs.
struct Verb {
  std::string_view call;
  std::string_view title;
};
// Several ids may share a title. The .cut ones run the same command as their plain form, and
// verb() reads the difference from the end of the id.
constexpr std::array<Verb, 11> kVerbs = {{
    {"part.extrude", "Extrude"},
    {"part.extrude.cut", "Extrude"},
    {"part.revolve", "Revolve"},
    {"part.revolve.cut", "Revolve"},
    {"part.fillet", "Fillet"},
    {"part.chamfer", "Chamfer"},
    {"part.shell", "Shell"},
    {"part.hole", "Hole"},
    {"part.pattern", "Pattern"},
    {"part.pattern.mirror", "Mirror"},
    {"part.plane", "Plane"},
}};

// The typed values a feature command knows, tried in this order.
constexpr std::array<std::string_view, 18> kValueLabels = {
    "Depth",   "Angle",     "Radius", "Distance",  "Thickness",   "Offset",  "Count",          "Spacing",
    "Total angle", "Count 2", "Spacing 2", "Wall", "Draft angle", "Depth 2", "Start distance", "Angle 2",
    "Distance 2",  "Diameter"};

// The mode= words and the option each switches on.
constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kModes = {{
    {"add", "Add"},
    {"cut", "Remove"},
    {"new", "New part"},
    {"intersect", "Intersect"},
}};

// The position in this list is the number stored as the "pattern" choice, so reordering it changes
// what type= means.
constexpr std::array<std::string_view, 3> kPatternTypes = {"Linear", "Circular", "Grid"};

// Looks at the last result alone. A missing body list and an empty one both count as no solid.
bool has_solid(const Part& part) {
  return !part.results.empty() && part.results.back().bodies && !part.results.back().bodies->empty();
}

// Tests the option label and not the typed word: "Remove" is a mode here, "cut" is not.
bool is_mode(std::string_view word) {
  return std::ranges::any_of(kModes, [&](const auto& m) { return m.second == word; });
}

// The option slots of the title's operation-bar row, in slot order.
std::vector<std::string_view> option_slots(std::string_view title) {
  // Slots without a label are left out, and a title with no row gives an empty list, so such a
  // command takes no key=true switches.
  std::vector<std::string_view> out;
  if (const auto* row = commands::command_row(title)) {
    for (const auto& slot : row->slots)
      if (slot.label) out.push_back(*slot.label);
  }
  return out;
}

// A label that is neither a count nor an angle is read as a length.
params::Kind reading_kind(std::string_view label) {
  switch (props::expr::of_name(label)) {
    case props::expr::Kind::Count:
      return params::Kind::Count;
    case props::expr::Kind::Angle:
      return params::Kind::Angle;
    default:
      return params::Kind::Length;
  }
}

}  // namespace

std::optional<std::string_view> verb_of(std::string_view call) {
  for (const auto& v : kVerbs)
    if (v.call == call) return v.title;
  return std::nullopt;
}

// Arguments are sorted into picks, values, formulas, choices and switches, which then fill one
// Command. Reading problems, picks that don't fit and open questions are refused before the
// commit.
Outcome verb(Part& part, const Invocation& line, const Resolver& resolve) {
  const auto titled = verb_of(line.id);
  if (!titled) return std::unexpected("no verb " + line.id);
  const std::string title(*titled);
  agent_feature::up_to_date(part);

  // The switches on by default, then the mode word.
  const std::vector<std::string_view> slots = option_slots(title);
  std::vector<std::string> switches;
  for (const auto label : slots)
    if (commands::on_by_default(title, label)) switches.emplace_back(label);
  const bool removing = line.id.ends_with(".cut");
  // A plain verb adds to an existing solid and starts a new part when there is none. This is the
  // starting mode; a mode= argument replaces it.
  switches.emplace_back(removing ? "Remove" : has_solid(part) ? "Add" : "New part");

  std::vector<Item> picks;
  std::vector<std::pair<std::string, double>> values;
  std::vector<std::pair<std::string, std::string>> formulas;
  std::vector<std::pair<std::string, std::uint64_t>> choices;
  bool typed_type = false, typed_diameter = false;

  // The order of the tests decides what a key means: the special keys first, then value labels,
  // then option slots, and ids last. A misspelt key therefore ends up being read as ids.
  for (const auto& [key, value] : line.args) {
    const std::string said = key + "=" + value;
    if (key == "mode") {
      const auto mode = std::ranges::find_if(kModes, [&](const auto& m) { return same_name(m.first, value); });
      if (mode == kModes.end()) return std::unexpected("mode=" + value + ": use add, cut, new or intersect");
      // Modes exclude one another, so the earlier one goes first. With "part.extrude.cut mode=add"
      // the Remove set above is dropped and Add takes its place.
      std::erase_if(switches, [](const std::string& s) { return is_mode(s); });
      switches.emplace_back(mode->second);
      continue;
    }
    if (key == "type" && title == "Hole") {
      const auto types = hole::types(0);
      const auto at = std::ranges::find_if(types, [&](std::string_view t) { return same_name(t, value); });
      if (at == types.end()) {
        std::string names;
        for (const auto t : types) names += (names.empty() ? "" : ", ") + base::lower(t);
        return std::unexpected("type=" + value + ": use " + names);
      }
      // The choice is the position in the list, so the first type is stored as 0.
      choices.emplace_back("type", static_cast<std::uint64_t>(at - types.begin()));
      typed_type = true;
      continue;
    }
    if (key == "size" && title == "Hole") {
      const auto size = hole::size_typed(0, value);
      if (!size) return std::unexpected("size=" + value + ": " + size.error());
      choices.emplace_back("size", *size);
      continue;
    }
    if (key == "type" && title == "Pattern") {
      const auto at = std::ranges::find_if(kPatternTypes, [&](std::string_view t) { return same_name(t, value); });
      if (at == kPatternTypes.end()) return std::unexpected("type=" + value + ": use linear, circular, grid");
      // type=circular is stored as 1, its position in kPatternTypes.
      choices.emplace_back("pattern", static_cast<std::uint64_t>(at - kPatternTypes.begin()));
      continue;
    }
    const auto label = std::ranges::find_if(kValueLabels, [&](std::string_view l) { return same_name(l, key); });
    if (label != kValueLabels.end()) {
      // The label decides whether the text is read as a count, an angle or a length.
      const auto read = params::field_entry(part, value, reading_kind(*label));
      if (!read) return std::unexpected(read.error());
      values.emplace_back(std::string(*label), read->value);
      // A formula is kept beside its value, not instead of it: values gets the number in either
      // case.
      if (read->formula) formulas.emplace_back(std::string(*label), *read->formula);
      typed_diameter = typed_diameter || *label == "Diameter";
      continue;
    }
    const auto slot = std::ranges::find_if(slots, [&](std::string_view s) { return same_name(s, key); });
    if (slot != slots.end()) {
      if (value == "true") {
        switches.emplace_back(*slot);
      } else if (value == "false") {
        // Erases every copy of the label, so it undoes both a default and an earlier key=true.
        std::erase(switches, std::string(*slot));
      } else {
        return std::unexpected(said + ": use " + key + "=true or " + key + "=false");
      }
      continue;
    }
    // Anything else names ids; the command places each pick in the slot that takes it.
    for (const std::string_view piece : id_pieces(value)) {
      // The first id that can't be resolved refuses the whole line.
      auto picked = item(part, piece, resolve);
      if (!picked) return std::unexpected(picked.error());
      picks.push_back(std::move(*picked));
    }
  }
  // A diameter without a type selects type 0, the first in the list. Testing this after the loop
  // lets a given type win wherever it stands in the line.
  if (title == "Hole" && typed_diameter && !typed_type) choices.emplace_back("type", 0);

  auto fill = command::fill_edit(part, title, picks, std::nullopt);
  if (!fill) return std::unexpected(title + " can't run from ombric");
  // A note means a pick didn't fit. The text of the first one becomes the refusal.
  if (!fill->notes.empty()) return std::unexpected(fill->notes.front().second);

  command::Command c;
  c.title = title;
  // Must run before fill is moved into the command below, because hole_sketch reads it.
  if (const auto [on_sketch, sketch] = command::hole_sketch(*fill); title == "Hole" && on_sketch) {
    auto [places, points] = command::sketch_places(part, sketch);
    c.places = std::move(places);
    c.place_points = std::move(points);
  }
  c.fill = std::move(*fill);
  c.values = std::move(values);
  c.formulas = std::move(formulas);
  c.choices = std::move(choices);
  c.options = std::move(switches);
  // Asked once the command is completely filled. Where the user would be shown a question, the
  // agent gets it as the refusal.
  if (const auto question = command::asks(c, part)) return std::unexpected(*question);

  // Read from the final switches and not from the id, since mode= may have turned a .cut verb into
  // another mode or a plain one into a cut.
  const bool cut = std::ranges::find(c.options, std::string("Remove")) != c.options.end();
  // Taken while the part doesn't hold the new feature yet; the title serves when no name comes
  // back.
  std::string name = command::next_name(part, title, cut).value_or(title);
  std::uint64_t id = 0;
  if (c.is_hole()) {
    const auto made = command::commit_hole(part, c);
    if (!made) return std::unexpected(made.error());
    id = *made;
    // The choices are stored under the new feature's id, such as "hole.12", so this can only
    // follow the commit.
    if (const auto kept = part.set_app_record("hole." + std::to_string(id), files::hole_value(c.choices)); !kept)
      return std::unexpected(kept.error());
  } else {
    // Other features are built first and committed from that result, so a failed build returns
    // before the commit.
    const auto built = c.feature(part);
    if (!built) return std::unexpected(built.error());
    const auto made = command::commit(part, c, *built);
    if (!made) return std::unexpected(made.error());
    id = *made;
  }
  // Needs the id that the commit gave, so it comes last in both cases.
  if (const auto bound = c.bind_after(part, id); !bound) return std::unexpected(bound.error());
  return Done{id, std::move(name)};
}

}  // namespace tarnel_fe::engine::agent
