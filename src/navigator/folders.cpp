// Feature folders: the folders that resolve, the entries of folder rows, folder edits as design edit steps,
// and moves of a dragged feature with the folders formed again around the new order.
#include "tarnel_fe/navigator/folders.hpp"

#include <algorithm>
#include <unordered_map>

#include "ombric_part/part.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/navigator/design.hpp"
#include "tarnel_fe/navigator/look.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/design.hpp"

namespace tarnel_fe::navigator::folders {

namespace {

namespace ac = state::action;
using actions::NavAction;
using actions::Target;
using Done = std::expected<void, std::string>;

// Where the feature ends up: one before the slot when it stood before it.
std::size_t final_index(std::size_t current, std::size_t slot) { return current < slot ? slot - 1 : slot; }

// An id that isn't in the part reads as index 0. move_to gets here after move_label has found the
// id, so there the fallback isn't reached.
std::size_t current_index(const Part& part, std::uint64_t id) { return part.state.find(id).value_or(0); }

ac::Action folder_nav(NavAction action) { return ac::Nav{std::move(action)}; }

}  // namespace

// Folders whose features can't be resolved are left out, but k still counts them: if the second of
// three doesn't resolve, the result holds indices 0 and 2. The index therefore refers to the
// part's own folder list, not to this one.
std::vector<Shown> shown(const Part& part) {
  std::vector<Shown> out;
  const auto& folders = part.state.folders.get();
  for (std::size_t k = 0; k < folders.size(); ++k) {
    auto features = part.folder_features(folders[k].name);
    if (features) out.push_back(Shown{folders[k].name, std::move(*features), k});
  }
  return out;
}

// Returns the first and last feature ids of the selection when the features stand next to each
// other in the part. Selected items that belong to no feature, or to one not found in the part,
// are skipped.
std::expected<std::pair<std::uint64_t, std::uint64_t>, std::string> picked_run(const state::AppState& app,
                                                                               const Part& part) {
  std::vector<std::size_t> indices;
  if (const auto* doc = app.front_doc()) {
    for (const auto& item : doc->selection) {
      const auto id = state::document::feature_of(item);
      if (!id) continue;
      if (const auto at = part.state.find(*id)) indices.push_back(*at);
    }
  }
  std::ranges::sort(indices);
  // Several selected items may belong to one feature, and duplicates would spoil the length test
  // below. Indices 3, 5, 4, 4 become 3, 4, 5, and 5 - 3 + 1 equals 3, so they form a run; 3 and 5
  // alone give 3 against 2 and fail.
  indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
  if (indices.empty() || indices.back() - indices.front() + 1 != indices.size()) {
    return std::unexpected(std::string(NOT_A_RUN));
  }
  const auto& features = part.state.features;
  return std::pair{features[indices.front()].id, features[indices.back()].id};
}

menu::Entry new_entry(const state::AppState& app, const Part& part) {
  constexpr std::string_view kLabel = "Add to New Folder";
  auto run = picked_run(app, part);
  if (!run) return menu::Entry::dimmed(kLabel, std::nullopt, std::move(run.error()));
  // The action carries no run; apply works it out again from the selection at that moment.
  return menu::Entry::item(kLabel, std::nullopt, folder_nav(NavAction::Folder{FolderVerb::New{}}));
}

std::vector<menu::Entry> entries(const state::AppState& app, const std::string& name) {
  const auto* engine = state::design::design(app);
  if (engine == nullptr) return {};
  const Part& part = engine->part();
  const auto members = part.folder_features(name);
  // A folder that is empty or doesn't resolve counts as not suppressed, and so does one with a
  // single unsuppressed feature. In each case the entry offers Suppress, which acts on the whole
  // folder.
  bool all_suppressed = members && !members->empty();
  if (all_suppressed) {
    for (const std::uint64_t id : *members) {
      const auto at = part.state.find(id);
      if (!at || !part.state.features[*at].suppressed) {
        all_suppressed = false;
        break;
      }
    }
  }
  menu::Entry remove =
      menu::Entry::item("Remove Folder", std::nullopt, folder_nav(NavAction::Folder{FolderVerb::Remove{name}}));
  // The entry stays live, so this text explains what removing does and isn't a refusal.
  remove.reason = "Its features stay, out of the folder";
  return {
      menu::Entry::item("Rename\u2026", std::nullopt, folder_nav(NavAction::StartRename{Target{Target::Folder{name}}})),
      menu::Entry::item(all_suppressed ? "Unsuppress Folder" : "Suppress Folder", std::nullopt,
                        folder_nav(NavAction::Folder{FolderVerb::Suppress{name, !all_suppressed}})),
      menu::Entry::item("Expand / Collapse", std::nullopt, folder_nav(NavAction::ToggleFolder{name})),
      menu::Entry::separator(), std::move(remove)};
}

std::string suppress_label(std::string_view name, bool on) {
  return std::string(on ? "Suppress" : "Unsuppress") + " folder '" + std::string(name) + "'";
}

// Does nothing without a part being edited. Changes go through the Part handed to each step's
// lambda; the const pointer here just serves for reading.
void apply(state::AppState& app, const FolderVerb& verb) {
  const Part* part = design::edited_part(app);
  if (part == nullptr) return;
  if (std::holds_alternative<FolderVerb::New>(verb.value)) {
    const auto run = picked_run(app, *part);
    if (!run) {
      app.refuse(run.error());
      return;
    }
    const auto& folders = part->state.folders.get();
    std::string name;
    // Takes the lowest free number: with Folder 1 and Folder 3 present the new one is Folder 2.
    // The search covers the part's whole folder list, including folders that don't resolve.
    for (std::size_t n = 1;; ++n) {
      name = "Folder " + std::to_string(n);
      if (std::ranges::none_of(folders, [&](const auto& folder) { return folder.name == name; })) break;
    }
    const auto [first, last] = *run;
    const bool done =
        design::step(app, "Add to new folder '" + name + "'", [&](Part& p) { return p.add_folder(name, first, last); });
    // Renaming starts once the folder exists, so a failed step opens no rename.
    if (done) actions::apply(app, NavAction::StartRename{Target{Target::Folder{name}}});
  } else if (const auto* suppress = std::get_if<FolderVerb::Suppress>(&verb.value)) {
    design::step(app, suppress_label(suppress->name, suppress->on),
                 [&](Part& p) { return p.set_folder_suppressed(suppress->name, suppress->on); });
  } else if (const auto* remove = std::get_if<FolderVerb::Remove>(&verb.value)) {
    design::step(app, "Remove folder '" + remove->name + "'", [&](Part& p) { return p.remove_folder(remove->name); });
  }
}

void rename(state::AppState& app, const std::string& old_name, const std::string& new_name) {
  if (design::edited_part(app) == nullptr) return;
  // Folded folders are remembered by name, so the state must be read under the old name and
  // carried over to the new one.
  const auto& folded = app.nav_state.doc(app.front_doc()->id).folded_folders;
  const bool was_folded = std::ranges::find(folded, old_name) != folded.end();
  const bool done = design::step(app, "Rename folder '" + old_name + "' \u2192 '" + new_name + "'",
                                 [&](Part& p) { return p.rename_folder(old_name, new_name); });
  if (!done || !was_folded) return;
  auto& mine = app.nav_state.doc_mut(app.front_doc()->id);
  // Toggling the old name takes it off the folded list and toggling the new one puts it on. This
  // runs after a successful step, so a failed rename leaves the folding alone.
  mine.toggle_folder(old_name);
  mine.toggle_folder(new_name);
}

// No label means there is nothing to do: the id is missing, or both place and folder stay the
// same. A feature at index 2 dropped at slot 3 ends at 2 again, so it counts as a move just when
// its folder changes.
std::optional<std::string> move_label(const Part& part, std::uint64_t id, const Move& target) {
  const auto at = part.state.find(id);
  if (!at) return std::nullopt;
  const std::optional<std::string> current = part.folder_of(id);
  if (final_index(*at, target.position) == *at && target.folder == current) return std::nullopt;
  std::string step = look::step("Move", design::name_of(part, id));
  if (target.folder && target.folder != current) return step + " into '" + *target.folder + "'";
  if (!target.folder && current) return step + " out of '" + *current + "'";
  return step;
}

// Records folder members by id before the move, then removes the folders and forms them again
// around the new order. Folders that didn't resolve aren't in the list and are left as they are.
std::expected<void, std::string> move_feature(Part& part, std::uint64_t id, const Move& target) {
  const std::size_t final = final_index(current_index(part, id), target.position);
  std::vector<Shown> again = shown(part);
  for (Shown& folder : again) {
    std::erase(folder.features, id);
    // The order of members doesn't matter here, since the new ends come from their positions after
    // the move.
    if (target.folder == folder.name) folder.features.push_back(id);
  }
  return part.transaction([&](Part& p) -> Done {
    if (auto moved = p.move_feature(id, final); !moved) return moved;
    // All old folders go before any is added back, so no new folder meets an old span.
    for (const Shown& folder : again) {
      if (auto removed = p.remove_folder(folder.name); !removed) return removed;
    }
    // Built after the move, because the feature's shift changes the indices of those it passes.
    std::unordered_map<std::uint64_t, std::size_t> at;
    at.reserve(p.state.features.size());
    for (std::size_t i = 0; i < p.state.features.size(); ++i) at.emplace(p.state.features[i].id, i);
    for (const Shown& folder : again) {
      std::optional<std::size_t> low, high;
      for (const std::uint64_t member : folder.features) {
        const auto found = at.find(member);
        if (found == at.end()) continue;
        // The first member found sets both ends and later ones widen them: positions 6 then 4 give
        // 6 to 6, then 4 to 6.
        low = std::min(low.value_or(found->second), found->second);
        high = std::max(high.value_or(found->second), found->second);
      }
      // A folder with no members left isn't added back, so dragging out its last feature makes the
      // folder disappear.
      if (!low) continue;
      const auto& features = p.state.features;
      if (auto added = p.add_folder(folder.name, features[*low].id, features[*high].id); !added) return added;
    }
    return {};
  });
}

void move_to(state::AppState& app, std::uint64_t id, const Move& target) {
  const Part* part = design::edited_part(app);
  if (part == nullptr) return;
  auto label = move_label(*part, id, target);
  if (!label) return;
  const std::size_t final = final_index(current_index(*part, id), target.position);
  // Checked before the step so that a refusal names the feature and the reason. It needs the final
  // index, not the slot: from index 2, slot 5 means 4, while slot 1 stays 1.
  if (auto allowed = part->can_move(id, final); !allowed) {
    app.refuse(design::name_of(*part, id) + " can't go there \u00b7 " + allowed.error());
    return;
  }
  design::step(app, std::move(*label), [&](Part& p) { return move_feature(p, id, target); });
}

}  // namespace tarnel_fe::navigator::folders
