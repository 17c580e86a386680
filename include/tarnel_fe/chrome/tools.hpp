// Tools that are not bar slots, named by tool entries: the added tools of the tall rows (a slot's ⇧ twin, a
// bound action, a sketch tool beyond the bar), the sketch keys, the family offered under each tall cell and
// the all-tools tables of Part, Sketch and Assembly, all from one data file. GUI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "tarnel_fe/fwd.hpp"
#include "tarnel_fe/state/action_type.hpp"
#include "tarnel_fe/state/mode.hpp"

namespace tarnel_fe::chrome::tools {

// A bar name and the name the all-tools tables list the same tool under.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 2> kAliases = {{
    {"Section", "Section View"},
    {"Pattern", "Linear Pattern"},
}};

// The sentence of an added tool that has no twin or no sketch tool behind it.
inline constexpr std::string_view kNotBuilt = "Not built yet \u00b7 comes in a later build";

// A tool that stands in a tall row or a table without being a bar slot.
struct Added {
  enum class Kind : std::uint8_t {
    // The ⇧ twin of the current mode's slot numbered `slot`.
    Twin = 0,
    // The action the chord binding table binds to `chord`.
    Ready = 1,
    // The sketch tool beyond the bar called `name`.
    SketchTool = 2,
  };
  // The data file's id ("part-cut").
  std::string_view id;
  Kind kind = Kind::Twin;
  std::uint8_t slot = 0;
  std::string_view chord;
  std::string_view name;
  // An icon id ("m-inspect", "i15-sketch-mirror").
  std::string_view icon;
  std::string_view key;
  bool collapsible = true;
  // 1 folds first … 5 last.
  std::uint8_t tier = 0;

  // The action a press queues, or the sentence why the tool can't run.
  std::expected<state::action::Action, std::string> action(const state::AppState& state) const;
};

// One tool of a table or a family, in one of four shapes.
struct Entry {
  enum class Shape : std::uint8_t {
    // Found by `name`.
    Plain = 0,
    // Found by `name`, listed as `shown`.
    Titled = 1,
    // The added tool `added`.
    Tool = 2,
    // The sketch key `key` with the name `name`.
    Key = 3,
  };
  Shape shape = Shape::Plain;
  std::string_view name;
  std::string_view shown;
  std::string_view key;
  const Added* added = nullptr;

  // The name the entry is listed under.
  std::string_view listed() const;
  friend bool operator==(const Entry&, const Entry&) = default;
};

// One tool as a surface lists it.
struct Shown {
  std::string name;
  // Why it can't run; none when it can.
  std::optional<std::string> reason;
  // None when it can't run.
  std::optional<state::action::Action> action;
  std::string key;
  // The icon set's canonical name, or an added tool's icon id.
  std::optional<std::string> icon;
  friend bool operator==(const Shown&, const Shown&) = default;
};

// The sketch key's tool under `name`: it runs the sketch verb of the current picks with that key, or says
// why not (the verb's own sentence, else `needs_picked`).
Shown picked(const state::AppState& state, std::string_view key, std::string_view name);
// The sentence for a sketch key whose verb the picks do not offer: "Needs " and the key's pick group, with
// " · none picked" unless the open sketch has a selection.
std::string needs_picked(const state::AppState& state, std::string_view key);

// A tall-bar cell: a mode slot by its number, or an added tool.
using Cell = std::variant<std::uint8_t, const Added*>;
// The family of tools offered under a cell of the mode's tall row (Part, Sketch, Assembly); empty when
// the cell has none.
std::span<const Entry> family(state::document::Mode mode, const Cell& cell);

// Every added tool of the data file, and one by its id (none for an unknown id).
std::span<const Added> added();
const Added* added(std::string_view id);

// One group of an all-tools table.
struct Group {
  std::string_view name;
  std::span<const Entry> entries;
};
// The all-tools table of a document mode (Part, Sketch, Assembly); empty for any other mode.
std::span<const Group> table(state::document::Mode mode);

}  // namespace tarnel_fe::chrome::tools
