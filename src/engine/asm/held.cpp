// The designs an open assembly holds and places under registry keys: new versions taken in, files read
// again, relinks to found files, other designs and private copies, and the record of finished saves.
#include <algorithm>
#include <cctype>

#include <fmt/format.h>

#include "base/hash.hpp"
#include "ombric_assembly/files.hpp"
#include "ombric_assembly/solver.hpp"
#include "tarnel_fe/engine/asm/engine.hpp"

namespace tarnel_fe::engine::asm_ {

namespace ad = ombric_core::assembly_doc;

namespace {

// The staging's `before` solved again against the library, after a design it places changed.
void settle_before(AsmDoc& engine) {
  // Without a staging there is no separate `before` to keep in step. The memo is dropped only when
  // settling reports a change.
  if (!engine.staged || !engine.doc) return;
  const auto solution = ombric_assembly::solver::solve(engine.staged->before, engine.doc->library);
  if (engine.staged->before.settle(solution)) engine.edited_memo.reset();
}

// The common end of every successful relink. Raising `edits` is what lets saved_since notice that
// the document changed while a save was being written.
void relinked(AsmDoc& engine) {
  engine.edits += 1;
  engine.edited_memo.reset();
  engine.redraw();
}

void drop_missing(AsmDoc& engine, std::string_view path) {
  std::erase_if(engine.missing, [&](const ad::Reference& r) { return r.path_text == path; });
}

// The hash of the assembly text a plan writes last; 0 when its last item is no text.
std::uint64_t written_key(const ad::SavePlan& plan) {
  // Only the last write is looked at, so the assembly's text has to come after any designs in the
  // plan.
  if (plan.writes.empty()) return 0;
  const auto* text = std::get_if<ad::Saving::Text>(&plan.writes.back().second.kind);
  return text == nullptr ? 0 : text_key_of(text->text);
}

void retitle(AsmDoc& engine) {
  // An assembly that has no file yet keeps the title it had.
  if (engine.doc && engine.doc->file) engine.title = title_of(*engine.doc->file);
}

}  // namespace

std::string relink_label(std::string_view path) { return fmt::format("Use '{}'", files::name_of(path)); }

// Moves a registry key from one path to another, both normalized so that they match the form used
// in `keys`. An unknown old path changes nothing, and a key already under the new path is
// replaced.
void AsmDoc::move_key(std::string_view old_path, std::string_view new_path) {
  const auto at = keys.find(ad::normalize(old_path));
  if (at == keys.end()) return;
  // Copied before the erase, which invalidates the iterator.
  const auto key = at->second;
  keys.erase(at);
  keys.insert_or_assign(ad::normalize(new_path), key);
}

std::vector<std::pair<std::string, std::optional<files::DesignKey>>> AsmDoc::placed_keys() const {
  std::vector<std::pair<std::string, std::optional<files::DesignKey>>> out;
  out.reserve(placed.size());
  for (const auto& [real, at] : placed) out.emplace_back(at, key_of(at));
  return out;
}

// Takes in a new version of a design by its registry key. A key that no placed design carries is
// ignored, as is a call before the document is open.
void AsmDoc::hold_key(files::DesignKey key, const ombric_part::part::Part& part,
                      const ombric_core::picture::Pictures& pictures) {
  if (!doc) return;
  const auto entry = std::ranges::find_if(placed, [&](const auto& p) { return key_of(p.second) == key; });
  if (entry == placed.end()) return;
  const std::string path = entry->second;
  fed.erase(key);
  doc->hold_design_with(path, part, pictures);
  // Comes after the design is held, because it solves against the library that now contains the
  // new version.
  settle_before(*this);
  redraw();
}

std::expected<ad::ReadAgain, std::string> AsmDoc::read_again(std::string_view path, std::string_view text) {
  // With no document there is nothing to refresh, which is an answer and not an error.
  if (!doc) return ad::NothingToDo{};
  auto answer = doc->read_again(path, text);
  // Only a real reload changes what is drawn; other answers and errors leave the memo, the staging
  // and the picture alone.
  if (answer && std::holds_alternative<ad::Reloaded>(*answer)) {
    edited_memo.reset();
    settle_before(*this);
    redraw();
  }
  return answer;
}

void AsmDoc::skip(std::string_view path) { drop_missing(*this, path); }

std::expected<void, std::string> AsmDoc::relink(std::string_view missing_path, std::string_view found_path) {
  const auto label = relink_label(found_path);
  if (!doc) return std::unexpected(still_opening());
  if (auto done = doc->relink(missing_path, found_path, label); !done) return std::unexpected(done.error());
  // The path leaves the missing list only after the document accepts the relink, so a failed
  // attempt can be tried again.
  drop_missing(*this, missing_path);
  relinked(*this);
  return {};
}

std::expected<void, std::string> AsmDoc::relink_other(std::string_view path, std::string_view other) {
  const auto label = relink_label(other);
  if (!doc) return std::unexpected(still_opening());
  if (auto done = doc->relink_other(path, other, label); !done) return std::unexpected(done.error());
  drop_missing(*this, path);
  relinked(*this);
  return {};
}

std::expected<void, std::string> AsmDoc::relink_own(std::string_view old_path, std::string_view new_path) {
  const auto label = relink_label(new_path);
  if (!doc) return std::unexpected(still_opening());
  if (auto done = doc->relink_file(old_path, new_path, label); !done) return std::unexpected(done.error());
  // The registry key follows the file to its new path, but only once the relink has succeeded;
  // otherwise the design would still be placed under a path with no key.
  move_key(old_path, new_path);
  relinked(*this);
  return {};
}

std::expected<void, std::string> AsmDoc::keep_own_copy(std::string_view held_path, std::string_view copy_path) {
  if (!doc) return std::unexpected(still_opening());
  auto held = doc->held_design(held_path);
  if (!held) return std::unexpected(fmt::format("{} holds no copy of {}", title, files::name_of(held_path)));
  // The copy must be held under its own path before the relink, so the relinked parts find a
  // design there without a file being read.
  doc->hold_design_with(copy_path, std::move(held->first), std::move(held->second));
  return relink_own(held_path, copy_path);
}

std::vector<ad::NewDesign> AsmDoc::new_designs(std::string_view path) const {
  if (!doc) return {};
  return ad::new_designs_of(*doc, committed(), path);
}

// The outer none means the document isn't open yet; an error inside means it is open but the text
// couldn't be made.
std::optional<std::expected<std::string, std::string>> AsmDoc::text_for(std::string_view path, bool remember) const {
  if (!doc) return std::nullopt;
  auto text = ad::text_for_of(*doc, committed(), path, remember);
  if (!text) return std::unexpected(std::move(text.error()));
  return std::move(text->first);
}

std::string AsmDoc::save_name() const {
  if (doc) {
    const auto& name = doc->assembly.state.name;
    // An empty name counts as blank too, since all_of is true for an empty range. The unsigned
    // char matters because isspace is undefined for negative values, which bytes of UTF-8 text can
    // have.
    const bool blank = std::ranges::all_of(name, [](unsigned char c) { return std::isspace(c) != 0; });
    if (!blank) return name;
  }
  return title;
}

// Records a save that matches the current edits. Key renames are applied even when no document is
// open.
void AsmDoc::saved(ad::SavePlan plan) {
  take_back();
  for (const auto& [from, to] : plan.renames) move_key(from, to);
  if (!doc) return;
  if (!staged) {
    ad::saved(*doc, std::move(plan));
  } else {
    // The document holds the committed assembly while the save is recorded, and the live one is
    // carried over separately. If it can't be carried over, the document stays at the committed
    // state and the staging and its preview are dropped.
    auto live = std::exchange(doc->assembly, staged->before);
    auto again = ad::saved_under(*doc, std::move(plan), live);
    staged->before = doc->assembly;
    if (again) {
      doc->assembly = std::move(*again);
    } else {
      staged.reset();
      preview.reset();
    }
  }
  // Taken after the save is recorded, so the key matches the committed assembly as it now stands.
  saved_key = text_key(committed());
  retitle(*this);
  edited_memo.reset();
  redraw();
}

// `since` is the value of `edits` from when the save began. If it still matches, this is an
// ordinary save.
void AsmDoc::saved_since(ad::SavePlan plan, std::uint64_t since) {
  // Read before the plan is moved away in any of the branches below.
  const std::uint64_t key = written_key(plan);
  if (edits == since) {
    saved(std::move(plan));
    return;
  }
  // Edited while the files were written: the record follows the save, the mark stays on the later edits.
  take_back();
  for (const auto& [from, to] : plan.renames) move_key(from, to);
  if (!doc) return;
  if (!staged) {
    auto again = ad::saved_under(*doc, std::move(plan), doc->assembly);
    if (again) doc->assembly = std::move(*again);
  } else {
    // Both the committed and the live assembly keep the edits the file lacks.
    const auto live = doc->assembly;
    const auto folder = plan.writes.empty() ? doc->folder : ombric_assembly::files::parent(plan.writes.back().first);
    // Must run before saved_under, which takes the plan and with it the renames needed here.
    auto live_again = doc->expressed(live, folder, plan.renames, plan.remember);
    auto committed_again = ad::saved_under(*doc, std::move(plan), staged->before);
    staged->before = committed_again ? std::move(*committed_again) : doc->assembly;
    if (live_again) {
      doc->assembly = std::move(live_again->first);
    } else {
      // Copies `before` out of the staging before the reset destroys it.
      doc->assembly = staged->before;
      staged.reset();
      preview.reset();
    }
  }
  // The hash of what was written, not of the committed assembly. With later edits the two differ,
  // and that difference is how the unsaved changes still show.
  saved_key = key;
  retitle(*this);
  edited_memo.reset();
  redraw();
}

}  // namespace tarnel_fe::engine::asm_
