// The assembly engines behind the seams: each answers for its own tab and leaves other tabs to the seam
// installed before it.
#include "tarnel_fe/state/asm_engine.hpp"

#include <utility>

#include "tarnel_fe/engine/asm/engine.hpp"
#include "tarnel_fe/engine/files/recovery.hpp"
#include "tarnel_fe/state.hpp"

namespace tarnel_fe::state::asm_ {

namespace {

using engine::asm_::AsmDoc;

const AsmDoc* asm_engine_of(const AppState& s, DocId id) {
  const auto at = s.assemblies.find(id);
  return at == s.assemblies.end() ? nullptr : at->second.get();
}
AsmDoc* asm_engine_of(AppState& s, DocId id) {
  const auto at = s.assemblies.find(id);
  return at == s.assemblies.end() ? nullptr : at->second.get();
}

}  // namespace

void install(Seams& seams) {
  seams.asm_title = [](const AppState& s, DocId id) {
    const auto* e = asm_engine_of(s, id);
    return e != nullptr ? e->title : std::string();
  };
  seams.asm_path = [](const AppState& s, DocId id) -> std::optional<Path> {
    const auto* e = asm_engine_of(s, id);
    if (e == nullptr || e->doc == nullptr) return std::nullopt;
    return e->doc->file;
  };
  seams.asm_idle = [](const AppState& s, DocId id) {
    const auto* e = asm_engine_of(s, id);
    return e != nullptr && (!e->worker.busy || e->worker.panicked());
  };
  seams.asm_staged = [](const AppState& s, DocId id) {
    const auto* e = asm_engine_of(s, id);
    return e != nullptr && e->staged.has_value();
  };
  seams.asm_running = [](const AppState& s, DocId id) {
    const auto* e = asm_engine_of(s, id);
    return e != nullptr && e->doc == nullptr && e->worker.busy.has_value() && !e->worker.panicked();
  };
  seams.asm_edited = [](AppState& s, DocId id) -> std::optional<std::pair<bool, std::uint64_t>> {
    auto* e = asm_engine_of(s, id);
    if (e == nullptr) return std::nullopt;
    return std::pair{e->edited(), e->edits};
  };
  seams.generation = [before = std::move(seams.generation)](const AppState& s,
                                                            DocId id) -> std::optional<std::uint64_t> {
    if (const auto* e = asm_engine_of(s, id)) return e->edits;
    return before ? before(s, id) : std::nullopt;
  };
  seams.asm_retitle = [](AppState& s, DocId id, const std::string& title) {
    if (auto* e = asm_engine_of(s, id)) e->title = title;
  };
  seams.keep_asm = [](AppState& s, DocId id, const Path& app, const std::string& entry_id,
                      const engine::files::Entry& entry) -> std::optional<std::optional<std::string>> {
    const auto* e = asm_engine_of(s, id);
    if (e == nullptr || e->doc == nullptr) return std::nullopt;
    auto kept = entry;
    kept.saved = e->saved_key;
    const auto recovery = e->doc->recovery_of(e->committed());
    const engine::files::ReadCopy no_copies = [](const Path& path) -> std::expected<cadkernel::vfs::Bytes, std::string> {
      return std::unexpected("no copy of " + path);
    };
    return engine::files::write_recovery_set(app, entry_id, kept, recovery, {}, no_copies,
                                             [e](const Path& path) { return e->key_of(path); });
  };
}

}  // namespace tarnel_fe::state::asm_
