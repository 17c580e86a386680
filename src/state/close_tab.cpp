// Closing a tab for good, with everything the window keeps for its document, and whether the inspector card
// is taken by a task.
#include <unistd.h>

#include <algorithm>

#include <fmt/core.h>

#include "base/panic.hpp"
#include "cadkernel/vfs.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/armed.hpp"
#include "tarnel_fe/state/asm_mate.hpp"

namespace tarnel_fe::state {

// Closes one tab and releases what the window holds under its document id, and separately tells
// whether the inspector card is in use. close_tab reads the id first, because the tab entry it
// comes from is erased halfway through. The file record is used for its path and recovery entry
// before files.saved forgets it. The front index is put right last, once the tab list has its new
// length. card_task only reads state and changes nothing.
void AppState::close_tab(std::size_t index) {
  if (index >= tabs.size()) base::panic(fmt::format("close_tab: no tab {} of {}", index, tabs.size()));
  const DocId id = tabs[index].id;
  if (seams.files.keep_view) seams.files.keep_view(*this, index);

  for (auto& [session, bound] : terminal_bindings) {
    if (bound == id) {
      bound.reset();
      break;
    }
  }

  const auto of_tab = [&](const std::pair<DocId, Path>& entry) { return entry.first == id; };
  std::erase_if(held_copies, of_tab);
  std::erase_if(pending_assembly_files, of_tab);
  if (seams.assembly.keep_copy_bytes) seams.assembly.keep_copy_bytes(*this);

  // Only a document with an engine design has its file side cleaned up here. A path that is a
  // handed key is removed through the file backend, and a failure there is ignored so that the tab
  // still closes.
  if (const auto engine = designs.find(id); engine != designs.end()) {
    if (const files::Saved* record = files.record(id)) {
      if (record->path && engine::files::handed_key(*record->path)) {
        (void)cadkernel::vfs::backend()->remove_file(*record->path);
      }
      if (record->recovery) {
        // A recovery entry with a held lock only has its descriptor closed and the lock forgotten;
        // the entry itself is not dropped on this path.
        if (const auto lock = held.find(*record->recovery); lock != held.end()) {
          if (lock->second.fd >= 0) ::close(lock->second.fd);
          held.erase(lock);
        } else if (!record->edited && seams.files.drop_recovery) {
          // An entry of unsaved changes stays on disk: it is the only copy of that work.
          seams.files.drop_recovery(*this, files.app_dir.value_or(""), *record->recovery);
        }
      }
    }
    designs.erase(engine);
  }
  assemblies.erase(id);
  files.saved.erase(id);

  // Compared before front moves, so a name being typed is lost only when the front tab itself
  // closes.
  if (index == front) name_entry.reset();
  tabs.erase(tabs.begin() + static_cast<std::ptrdiff_t>(index));

  const auto step_of_tab = [&](const history::Step& step) { return step.doc == id; };
  std::erase_if(undo_stack, step_of_tab);
  std::erase_if(redo_stack, step_of_tab);
  std::erase_if(notices, [&](const ui::Toast& toast) { return toast.document == id; });
  demo_documents.erase(id);
  sketches.sessions.erase(id);
  sketches.steps.erase(id);
  sketches.relations_shown.erase(id);
  sketches.followed.erase(id);
  if (agent_doc == id) agent_doc.reset();
  if (terminal_doc == id) terminal_doc.reset();
  if (param_work && std::get<0>(*param_work) == id) param_work.reset();
  if (sketches.three_of(id)) sketches.three.reset();
  if (sketches.renaming && sketches.renaming->doc == id) sketches.renaming.reset();

  // Closing tab 1 with front at 3 gives 2, which is the same tab as before. Closing front 2 of
  // three tabs leaves 2, which the clamp lowers to 1. With no tabs left, front is 0.
  if (index < front) --front;
  front = std::min(front, tabs.empty() ? 0 : tabs.size() - 1);
}

bool AppState::card_task() const {
  const document::Document* doc = front_doc();
  if (doc == nullptr) return false;
  const bool sketching = doc->mode == document::Mode::Sketch;
  // The parameter list is open, or a parameter or configuration name is being entered.
  const design::Editors& ed = design_editors;
  const bool sheet = ed.params_shown || ed.new_param || ed.new_config || ed.renaming_config.has_value() ||
                     ui.pending_entry.has_value() || ui.last_text.has_value();
  // Captured by reference in the lambdas below, so it must be set before they are called.
  bool attention = false;

  // The overlays own the card in Part mode with nothing armed; measuring always does.
  const auto overlays = [&] {
    if (asm_mate::measuring(*this)) return true;
    const auto overlay = seams.part.overlay_mode ? seams.part.overlay_mode(*this) : std::nullopt;
    if (!overlay || (*overlay != "Repair" && *overlay != "Print" && *overlay != "Inspect")) return false;
    return doc->mode == document::Mode::Part && !doc->armed;
  };
  const auto sheets_or_overlays = [&] { return sheet || attention || overlays(); };
  const auto sketch3_or_sheets = [&] {
    if (doc->armed && doc->armed->command == "3D Sketch" && sketches.three) {
      if (sheet || attention || sketches.three_of(doc->id)) return true;
    } else if (sheet || attention) {
      return true;
    }
    return overlays();
  };
  const auto sketch_needs = [&] {
    attention = seams.sketch.sketch_attention && seams.sketch.sketch_attention(*this);
    return doc->armed ? sketch3_or_sheets() : sheets_or_overlays();
  };

  if (doc->armed) {
    if (seams.sketch.sketch_task && seams.sketch.sketch_task(*this)) {
      if (!sketching) return true;
      attention = true;
      return sketch3_or_sheets();
    }
    // Outside Sketch mode an armed command takes the card whatever else is open.
    if (!sketching) return true;
    return sketch_needs();
  }
  if (!sketching) return sheets_or_overlays();
  return sketch_needs();
}

}  // namespace tarnel_fe::state
