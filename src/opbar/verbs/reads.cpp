// The front tab as the command surfaces read it.
#include "reads.hpp"

#include <functional>
#include <set>

#include "tarnel_fe/state/design.hpp"

namespace tarnel_fe::opbar::verbs::reads {

// Also null when there is no front tab, so a caller that gets a design may use front_doc() without
// its own check.
const engine::design::DesignDoc* part_design(const state::AppState& state) {
  const auto* doc = state.front_doc();
  if (doc == nullptr || doc->mode != state::document::Mode::Part) return nullptr;
  return state::design::design(state);
}

std::optional<AsmFacts> open_assembly(const state::AppState& state) {
  const auto* doc = state.front_doc();
  if (doc == nullptr || doc->mode != state::document::Mode::Assembly || !state.seams.assembly.asm_facts)
    return std::nullopt;
  return state.seams.assembly.asm_facts(state);
}

// The id is used as an index and checked against the row count first: with 3 rows, id 3 gives
// null. The pointer aims into doc.model.features and holds only while that vector is unchanged.
const model::Feature* model_row(const state::document::Document& doc, const Item& item) {
  const auto* f = std::get_if<Item::Feature>(&item.value);
  return f != nullptr && f->id < doc.model.features.size() ? &doc.model.features[f->id] : nullptr;
}

ItemKind kind_of(const state::document::Document& doc, const Item& item) {
  const auto* row = model_row(doc, item);
  return row != nullptr && row->kind == model::FeatureKind::Sketch ? ItemKind::Sketch : item.kind();
}

// An installed pick_label hook has the last word: its empty answer is returned too, with no second
// try at the design.
std::optional<std::string> label_of(const state::AppState& state, const Item& item) {
  if (state.seams.part.pick_label) return state.seams.part.pick_label(state, item);
  return state::design::pick_label(state, item);
}

// The result views the table's or the set's own string and not the caller's, so a temporary may be
// passed in.
std::string_view lasting(std::string_view text) {
  for (const auto& row : commands::modes()) {
    for (const auto& slot : row.slots) {
      if (slot.label && *slot.label == text) return *slot.label;
      if (slot.twin_label && *slot.twin_label == text) return *slot.twin_label;
    }
    for (const auto& [title, keys] : row.selection_keys) {
      for (const auto& key : keys) {
        if (key.label == text) return key.label;
      }
    }
  }
  // Texts of no table: kept for the program's life (a set of distinct labels, GUI thread only).
  static std::set<std::string, std::less<>> kept;
  // std::less<> lets the set be searched by string_view without building a string. Set nodes don't
  // move when others are added, so views handed out earlier stay valid.
  const auto at = kept.find(text);
  if (at != kept.end()) return *at;
  return *kept.emplace(text).first;
}

}  // namespace tarnel_fe::opbar::verbs::reads
