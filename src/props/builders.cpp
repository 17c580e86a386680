// What the card asks of the subsystems that build its panels: the armed command's form; the subject builders
// and the 3D sketch mode's report, the feature panel's broken-feature sentence and the assembly facts'
// problems come with their subsystems; until then the card shows an empty panel and no problem is told.
#include "tarnel_fe/props/card.hpp"
#include "tarnel_fe/props/forms.hpp"
#include "tarnel_fe/state.hpp"

namespace tarnel_fe::props {

Panel subject_panel(const state::AppState&, Mem&) { return {}; }

Panel form_panel(const state::AppState& app, Mem& mem) {
  const auto* doc = app.front_doc();
  if (doc == nullptr || !doc->armed) return {};
  return forms::form(app, *doc->armed, mem);
}

std::optional<Sketch3Report> sketch3_report(const state::AppState&) { return std::nullopt; }

bool insert_here(const state::AppState&) { return false; }

bool mating_here(const state::AppState&) { return false; }

std::optional<std::string> broken_why(const state::AppState&, std::uint64_t) { return std::nullopt; }

std::optional<std::string> asm_problem(const state::AppState&) { return std::nullopt; }

}  // namespace tarnel_fe::props
