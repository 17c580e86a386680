// The assembly engines behind the seams: each answers for its own tab and leaves other tabs to the seam
// installed before it.
#include "tarnel_fe/state/asm_engine.hpp"

#include <utility>

#include "ombric_core/assembly_doc.hpp"

#include "tarnel_fe/engine/asm/engine.hpp"
#include "tarnel_fe/engine/files/recovery.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/asm.hpp"
#include "tarnel_fe/state/asm_files.hpp"
#include "tarnel_fe/state/asm_insert.hpp"
#include "tarnel_fe/state/asm_mate.hpp"
#include "tarnel_fe/state/asm_open.hpp"
#include "tarnel_fe/state/asm_save.hpp"

namespace tarnel_fe::state::asm_ {

namespace {

namespace ad = ombric_core::assembly_doc;
using engine::asm_::AsmDoc;

// Null when the tab has no assembly engine. Every seam below depends on that to give its neutral
// answer.
const AsmDoc* asm_engine_of(const AppState& s, DocId id) {
  const auto at = s.assemblies.find(id);
  return at == s.assemblies.end() ? nullptr : at->second.get();
}
AsmDoc* asm_engine_of(AppState& s, DocId id) {
  const auto at = s.assemblies.find(id);
  return at == s.assemblies.end() ? nullptr : at->second.get();
}

// Puts the part behind a shared const pointer, so the copy can be passed around without copying
// the part again.
designs::HeldCopy copy_of(ombric_part::part::Part part, engine::files::PictureMap pictures) {
  return designs::HeldCopy{std::make_shared<const ombric_part::part::Part>(std::move(part)), std::move(pictures)};
}

// The designs the engines place and hold, reading them again, relinking and saving.
void install_files(Seams& seams) {
  // These seams look the engine up by tab id on each call and keep no pointer, so they stay valid
  // when tabs open and close. An engine can also exist before its document does, which is why many
  // of them test `doc` as well.
  seams.assembly.placed_keys = [](const AppState& s, DocId id) {
    const auto* e = asm_engine_of(s, id);
    return e != nullptr ? e->placed_keys() : std::vector<std::pair<Path, std::optional<engine::files::DesignKey>>>{};
  };
  seams.assembly.asm_key_of = [](const AppState& s, DocId id,
                                 const Path& path) -> std::optional<engine::files::DesignKey> {
    const auto* e = asm_engine_of(s, id);
    return e != nullptr ? e->key_of(path) : std::nullopt;
  };
  seams.assembly.held_in_memory = [](const AppState& s, DocId id, const Path& path) {
    const auto* e = asm_engine_of(s, id);
    // The path is normalized before the lookup, since `held` is searched by exact key and two
    // spellings of one path would otherwise miss each other.
    return e != nullptr && e->doc != nullptr && e->doc->held.contains(ad::normalize(path));
  };
  seams.assembly.hold_key = [](AppState& s, DocId id, engine::files::DesignKey key, const ombric_part::part::Part& part,
                               const engine::files::PictureMap& pictures) {
    if (auto* e = asm_engine_of(s, id)) e->hold_key(key, part, pictures);
  };
  // The design as the assembly holds it, pictures included. design_as_read below gives the design
  // as it was read, with an empty picture map.
  seams.assembly.held_design = [](const AppState& s, DocId id, const Path& path) -> std::optional<designs::HeldCopy> {
    const auto* e = asm_engine_of(s, id);
    if (e == nullptr || e->doc == nullptr) return std::nullopt;
    auto held = e->doc->held_design(path);
    if (!held) return std::nullopt;
    return copy_of(std::move(held->first), std::move(held->second));
  };
  seams.assembly.design_as_read = [](const AppState& s, DocId id,
                                     const Path& path) -> std::optional<designs::HeldCopy> {
    const auto* e = asm_engine_of(s, id);
    if (e == nullptr || e->doc == nullptr) return std::nullopt;
    auto read = e->doc->design_as_read(path);
    if (!read) return std::nullopt;
    return copy_of(std::move(*read), {});
  };
  seams.assembly.asm_read_again = [](AppState& s, DocId id, const Path& path,
                                     const std::string& text) -> designs::AsmRead {
    auto* e = asm_engine_of(s, id);
    if (e == nullptr) return designs::asm_read::Unchanged{};
    // Taken before read_again, which may replace the design; afterwards the earlier one could no
    // longer be handed back as Another.
    auto before = e->doc != nullptr ? e->doc->design_as_read(path) : std::nullopt;
    auto answer = e->read_again(path, text);
    if (!answer) return designs::asm_read::Unreadable{std::move(answer.error())};
    if (std::holds_alternative<ad::Reloaded>(*answer)) return designs::asm_read::ReadAgain{};
    // Another is reported only together with the earlier design. When there was none, the answer
    // falls through to Unchanged.
    if (std::holds_alternative<ad::AnotherDesign>(*answer) && before)
      return designs::asm_read::Another{copy_of(std::move(*before), {})};
    return designs::asm_read::Unchanged{};
  };
  seams.assembly.asm_paths = [](const AppState& s, DocId id) {
    const auto* e = asm_engine_of(s, id);
    return e != nullptr ? e->placed : std::vector<std::pair<Path, Path>>{};
  };
  seams.assembly.asm_plan =
      [](AppState& s, DocId id, const Path& path,
         const std::vector<std::pair<Path, Path>>& moves) -> std::expected<ad::SavePlan, std::string> {
    auto* e = asm_engine_of(s, id);
    // The two failures read differently on purpose: no engine for this tab, and an engine whose
    // document hasn't arrived. Both texts end up in the notice of a failed save.
    if (e == nullptr) return std::unexpected(std::string("no assembly is open there"));
    if (e->doc == nullptr) return std::unexpected(e->still_opening());
    return ad::save_plan_of(*e->doc, e->committed(), path, moves, true);
  };
  seams.assembly.asm_saved = [](AppState& s, DocId id, ad::SavePlan plan, std::optional<std::uint64_t> since) {
    auto* e = asm_engine_of(s, id);
    if (e == nullptr) return;
    // `since` is the edit count noted before the plan was made. With it the engine is told which
    // edits the save covers, so work done in the meantime can be told apart from what was written.
    if (since) {
      e->saved_since(std::move(plan), *since);
    } else {
      e->saved(std::move(plan));
    }
  };
  seams.assembly.asm_text_for = [](AppState& s, DocId id, const Path& path,
                                   bool remember) -> std::pair<AsmText, std::string> {
    const auto* e = asm_engine_of(s, id);
    if (e == nullptr) return {AsmText::Opening, {}};
    auto text = e->text_for(path, remember);
    // The answer has two layers: an empty outer one means the assembly is still opening, and an
    // error inside means it refused to give its text. Only when both hold is there text to return.
    if (!text) return {AsmText::Opening, e->still_opening()};
    if (!*text) return {AsmText::Refused, std::move(text->error())};
    return {AsmText::Text, std::move(**text)};
  };
  seams.assembly.relink_other = [](AppState& s, DocId id, const std::string& name,
                                   const Path& path) -> std::optional<std::string> {
    auto* e = asm_engine_of(s, id);
    if (e == nullptr) return std::nullopt;
    // The string returned is the reason for a failure. No value stands for success, and also for a
    // tab without an engine, so relink_to checks that the assembly exists first.
    if (auto done = e->relink_other(name, path); !done) return std::move(done.error());
    return std::nullopt;
  };
}

}  // namespace

// The smaller installers and the tab questions go in together, before any of the seams is called.
// Code that uses a seam still tests whether it is set.
void install(Seams& seams) {
  install_files(seams);
  asm_files::install_save(seams);
  install_editing(seams);
  install_open(seams);
  seams.assembly.asm_title = [](const AppState& s, DocId id) {
    const auto* e = asm_engine_of(s, id);
    return e != nullptr ? e->title : std::string();
  };
  seams.assembly.asm_path = [](const AppState& s, DocId id) -> std::optional<Path> {
    const auto* e = asm_engine_of(s, id);
    if (e == nullptr || e->doc == nullptr) return std::nullopt;
    return e->doc->file;
  };
  seams.assembly.asm_idle = [](const AppState& s, DocId id) {
    const auto* e = asm_engine_of(s, id);
    // A worker that panicked counts as idle even if `busy` is still set, so waiting for the tab to
    // settle can end.
    return e != nullptr && (!e->worker.busy || e->worker.panicked());
  };
  seams.assembly.asm_staged = [](const AppState& s, DocId id) {
    const auto* e = asm_engine_of(s, id);
    return e != nullptr && e->staged.has_value();
  };
  seams.assembly.asm_running = [](const AppState& s, DocId id) {
    const auto* e = asm_engine_of(s, id);
    // True only while the document is still being opened: no document yet, and a live worker on
    // the job. Later work on an open assembly doesn't count.
    return e != nullptr && e->doc == nullptr && e->worker.busy.has_value() && !e->worker.panicked();
  };
  // The seam already installed is moved into the new one before being replaced, so tabs without an
  // assembly engine still reach it. Assemblies answer with their edit count.
  seams.part.generation = [before = std::move(seams.part.generation)](const AppState& s,
                                                                      DocId id) -> std::optional<std::uint64_t> {
    if (const auto* e = asm_engine_of(s, id)) return e->edits;
    return before ? before(s, id) : std::nullopt;
  };
  asm_mate::install(seams);
  asm_insert::install(seams);
}

// Whether there are unsaved changes, with the edit count next to it. No value means the tab has no
// assembly engine, which isn't the same as an unedited assembly.
std::optional<std::pair<bool, std::uint64_t>> asm_edited(AppState& state, DocId id) {
  auto* e = asm_engine_of(state, id);
  if (e == nullptr) return std::nullopt;
  return std::pair{e->edited(), e->edits};
}

void asm_retitle(AppState& state, DocId id, const std::string& title) {
  if (auto* e = asm_engine_of(state, id)) e->title = title;
}

// The outer value is empty when there is no open document to keep; the inner one is whatever
// write_recovery_set answers. Callers have to look at both layers.
std::optional<std::optional<std::string>> keep_asm(AppState& state, DocId id, const Path& app,
                                                   const std::string& entry_id, const engine::files::Entry& entry) {
  const auto* e = asm_engine_of(state, id);
  if (e == nullptr || e->doc == nullptr) return std::nullopt;
  // The entry is copied because its `saved` key has to come from the engine, while the caller's
  // entry stays untouched.
  auto kept = entry;
  kept.saved = e->saved_key;
  const auto recovery = e->doc->recovery_of(e->committed());
  // Comes before the list of held copies is taken below, the same order write_asm_saving uses.
  leave_out_unread(state, id);
  const engine::files::ReadCopy read_copy = [&state](const Path& path) { return asm_files::copy_bytes(state, path); };
  return engine::files::write_recovery_set(app, entry_id, kept, recovery, copies_of(state.held_copies, id), read_copy,
                                           [e](const Path& path) { return e->key_of(path); });
}

}  // namespace tarnel_fe::state::asm_
