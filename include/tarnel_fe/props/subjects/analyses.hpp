// The inspector card's Inspect panel: one section per analysis the tab's Inspect overlay has switched on
// (the section view, the measurement, mass and centre, the fit check, the draft analysis, the entity check
// and the twins). `inspect_facts` computes only the analyses switched on; `inspect` only lays them out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "tarnel_fe/fwd.hpp"
#include "tarnel_fe/props/card.hpp"
#include "tarnel_fe/state/analysis.hpp"

namespace tarnel_fe::props::subjects {

// What Inspect measured: nothing, the sentence why not, or readout lines "key: value".
using Measured = std::variant<std::monostate, std::string, std::vector<std::string>>;

struct InspectFacts {
  std::optional<state::analysis::Section> section;
  bool section_pick = false;
  // The standard plane the section is, if it is one.
  std::optional<ombric_core::form::StandardPlane> cut;
  // Each analysis's result, read only while it is switched on.
  bool measure_on = false;
  Measured measured;
  bool mass_on = false;
  std::optional<state::analysis::Mass> mass;
  bool fit_on = false;
  std::variant<std::vector<state::analysis::Overlap>, std::string> overlaps;
  std::optional<state::analysis::Draft> draft;
  bool entity_on = false;
  std::vector<std::pair<std::string, std::vector<std::string>>> entities;
  bool twins_on = false;
  std::vector<std::string> twins;
};

// The facts of the front tab's Inspect overlay; the analyses' results come from the window's findings cache.
InspectFacts inspect_facts(state::AppState& app);
// The panel, titled "Inspect", with its sections in their fixed order and the hint.
Panel inspect(const InspectFacts& facts);

// A problem sentence of the entity check as the panel shows it: no backquotes, "⌀" for "Ø", the first
// letter raised.
std::string problem_words(std::string_view sentence);

}  // namespace tarnel_fe::props::subjects
