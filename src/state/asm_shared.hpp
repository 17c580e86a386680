// Small helpers shared by the assembly tabs' file actions (save list, saves, packs) and the Insert command.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "tarnel_fe/engine/asm/engine.hpp"
#include "tarnel_fe/engine/files.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/asm_files.hpp"
#include "tarnel_fe/state/designs.hpp"
#include "tarnel_fe/state/files/opening.hpp"

namespace tarnel_fe::state::asm_files::shared {

// The locked reason of a save-list row for a design that has never been saved.
inline constexpr std::string_view kNoFileDesign = "can't point at a design that has no file";

inline engine::asm_::AsmDoc* engine_of(AppState& state, DocId id) {
  const auto at = state.assemblies.find(id);
  return at == state.assemblies.end() ? nullptr : at->second.get();
}
inline const engine::asm_::AsmDoc* engine_of(const AppState& state, DocId id) {
  const auto at = state.assemblies.find(id);
  return at == state.assemblies.end() ? nullptr : at->second.get();
}

// An opening under way that has not landed yet.
inline bool opening(const engine::asm_::AsmDoc& e) {
  return e.doc == nullptr && e.worker.busy.has_value() && !e.worker.panicked();
}

inline bool claimed_path(const std::vector<Path>& claimed, std::string_view path) {
  return std::any_of(claimed.begin(), claimed.end(), [&](const Path& p) { return engine::files::same_path(p, path); });
}

// The designs that changed on disk read again now; false when one could not be (it says why).
inline bool read_behind(AppState& state, DocId assembly) {
  const bool read = designs::read_behind_now(state, assembly, true);
  designs::forget_unread(state, assembly);
  return read;
}

}  // namespace tarnel_fe::state::asm_files::shared

namespace tarnel_fe::state::asm_insert::shared {

// The text after the file name's last dot, empty for none.
inline std::string_view extension_text(std::string_view name) {
  return files::extension_of(name).value_or(std::string_view());
}

inline void say(AppState& state, std::string text) { state.run(action::Refuse{std::move(text)}); }

}  // namespace tarnel_fe::state::asm_insert::shared
