// Taking the worker's answer, feeding rebuilt designs and remaking what is drawn and read.
#include <algorithm>
#include <array>
#include <unordered_set>

#include <fmt/format.h>

#include "ombric_assembly/solver.hpp"
#include "tarnel_fe/engine/asm/engine.hpp"

namespace tarnel_fe::engine::asm_ {

namespace ad = ombric_core::assembly_doc;

namespace {

// The newest answer; a job that threw answers nothing, and its thread is replaced with the revival notice.
std::optional<Done> newest_answer(AsmWorker& worker) {
  // Drains the whole queue, so the last entry decides. A finished job after a throw clears the
  // throw, and a throw after a finished job discards that job's result.
  std::optional<Done> kept;
  bool threw = false;
  while (auto answer = worker.take()) {
    if (auto* done = std::get_if<Done>(&*answer)) {
      kept = std::move(*done);
      threw = false;
    } else {
      kept.reset();
      threw = true;
    }
  }
  if (threw) {
    // A job that threw brings no number to compare, so busy is cleared here and not in poll.
    worker.busy.reset();
    worker.shared->panicked.store(true, std::memory_order_release);
  }
  worker.revive();
  return kept;
}

}  // namespace

bool AsmDoc::poll() {
  auto answer = newest_answer(worker);
  if (worker.notice) notice = std::exchange(worker.notice, std::nullopt);
  if (!answer) return false;
  // An answer to an outdated job still frees the worker, but the next line drops its content. Only
  // the answer to the current job may change the document or the failure text.
  if (worker.busy == answer->job) worker.busy.reset();
  if (answer->job != job) return false;
  if (auto* text = std::get_if<std::string>(&answer->outcome)) {
    failed = fmt::format("Couldn't open {}: {}", title, *text);
    return false;
  }
  failed.reset();
  adopt(std::get<Landed>(std::move(answer->outcome)));
  return true;
}

// Installs a finished load in place of the current document. The references are scanned and the
// placements read before the moves below empty the landed value.
void AsmDoc::adopt(Landed landed) {
  const bool elsewhere = std::ranges::any_of(landed.refs, [](const ad::Reference& r) {
    return r.found.has_value() && r.found_by >= 2 && r.found_by <= 4;
  });
  // Taken and cleared in one step, so the stored key counts for one landing only.
  const auto taken = std::exchange(saved_on_land, std::nullopt);
  moved = std::move(landed.moved);
  missing.clear();
  for (const auto& r : landed.refs) {
    if (!r.found) missing.push_back(r);
  }
  placed = placed_of(*landed.doc);
  doc = std::move(landed.doc);
  scene = std::move(landed.scene);
  facts = std::move(landed.facts);
  refs = std::move(landed.refs);
  // A key stored for this landing wins. Otherwise a reference with found_by from 2 to 4 gives 0,
  // and failing that the landed key is used.
  saved_key = taken ? *taken : elsewhere ? 0 : landed.key;
  redraws += 1;
}

std::optional<files::DesignKey> AsmDoc::key_of(std::string_view path) const {
  const auto at = keys.find(ad::normalize(path));
  if (at == keys.end()) return std::nullopt;
  return at->second;
}

namespace {

// Returns the first placed entry whose path maps to the key. The pointer leads into engine.placed,
// so it goes stale once that list is replaced, as redraw does. A path without a key never matches.
const std::pair<std::string, std::string>* placed_with(const AsmDoc& engine, files::DesignKey key) {
  for (const auto& entry : engine.placed) {
    if (engine.key_of(entry.second) == key) return &entry;
  }
  return nullptr;
}

}  // namespace

// Refuses a stamp already fed for this key, a design that is not placed, and a call without a
// document. A different stamp for the same key passes, whether higher or lower.
bool AsmDoc::feeds(files::DesignKey key, std::uint64_t stamp) const {
  if (const auto at = fed.find(key); at != fed.end() && at->second == stamp) return false;
  if (placed_with(*this, key) == nullptr) return false;
  return doc != nullptr;
}

void AsmDoc::feed(files::DesignKey key, std::uint64_t stamp, const ombric_part::part::Part& part,
                  const ombric_core::picture::Pictures& pictures) {
  if (!feeds(key, stamp)) return;
  // Copied, since redraw replaces the list this string lives in.
  const std::string path = placed_with(*this, key)->second;
  fed[key] = stamp;
  doc->hold_design_with(path, part, pictures);
  if (staged) {
    // The staged copy of the earlier assembly must settle against the new design too, because
    // stage_mate starts again from that copy.
    const auto solution = ombric_assembly::solver::solve(staged->before, doc->library);
    if (staged->before.settle(solution)) edited_memo.reset();
  }
  redraw();
}

namespace {

constexpr std::array<float, 3> PROVISIONAL_TINT{0.16F, 0.55F, 0.31F};

// Where the next item's faces and edges are numbered from: after the last item.
std::pair<std::uint32_t, std::uint32_t> next_bases(const ad::AssemblyScene& scene) {
  // Example: a last item with face_base 10 whose mesh has 6 face ranges gives 16. A mesh index out
  // of range adds nothing to the bases.
  if (scene.items.empty()) return {0, 0};
  const auto& last = scene.items.back();
  if (last.mesh >= scene.meshes.size()) return {last.face_base, last.edge_base};
  const auto& mesh = scene.meshes[last.mesh];
  return {last.face_base + static_cast<std::uint32_t>(mesh.face_ranges.size()),
          last.edge_base + static_cast<std::uint32_t>(mesh.edge_ranges.size())};
}

// Compares the staged result with the assembly before staging: ids absent there are flagged new.
// With a hover list, the hovered parts stay in the scene, tinted, but their rows leave the facts.
void mark_staged(const Staging& staging, ad::AssemblyScene& scene, AsmFacts& facts) {
  std::unordered_set<std::uint64_t> before_parts;
  std::unordered_set<std::uint64_t> before_mates;
  for (const auto& i : staging.before.state.instances) before_parts.insert(i.id);
  for (const auto& m : staging.before.state.mates) before_mates.insert(m.id);
  for (auto& p : facts.parts) p.new_ = !before_parts.contains(p.id);
  for (auto& m : facts.mates) m.new_ = !before_mates.contains(m.id);
  if (!staging.hover || staging.hover->empty()) return;
  const std::unordered_set<std::uint64_t> hover(staging.hover->begin(), staging.hover->end());
  for (auto& item : scene.items) {
    // Matches on the first path element, so everything nested under a hovered top-level instance
    // is tinted with it.
    if (!item.path.empty() && hover.contains(item.path.front())) {
      item.color = PROVISIONAL_TINT;
      item.style = 1;
    }
  }
  std::erase_if(facts.parts, [&](const PartFact& p) { return hover.contains(p.id); });
  // A mate goes if even one of its parts is hovered, so no row refers to a part removed above.
  std::erase_if(facts.mates, [&](const MateFact& m) {
    return std::ranges::any_of(m.parts, [&](std::uint64_t id) { return hover.contains(id); });
  });
}

}  // namespace

// Each ghost gets its own stretch of face and edge numbers, so no two items overlap. Example:
// starting at face 16, ghosts with 6 and 4 face ranges get bases 16 and 22.
void append_ghosts(ad::AssemblyScene& scene, const std::vector<ad::Item>& ghosts) {
  auto [face, edge] = next_bases(scene);
  scene.items.reserve(scene.items.size() + ghosts.size());
  for (const auto& ghost : ghosts) {
    auto& item = scene.items.emplace_back(ghost);
    item.style = 1;
    item.face_base = face;
    item.edge_base = edge;
    if (item.mesh < scene.meshes.size()) {
      face += static_cast<std::uint32_t>(scene.meshes[item.mesh].face_ranges.size());
      edge += static_cast<std::uint32_t>(scene.meshes[item.mesh].edge_ranges.size());
    }
  }
}

// Rebuilds scene, facts and placements from the document, then counts the redraw. It reads staged
// and preview, so callers must set both first.
void AsmDoc::redraw() {
  if (!doc) return;
  doc->refresh();
  // While something is staged, settle is not run at all, as the && stops before it.
  if (!staged && !doc->settle().empty()) edited_memo.reset();
  auto fresh = doc->scene();
  auto fresh_facts = facts_of(*doc);
  if (staged) mark_staged(*staged, fresh, fresh_facts);
  // Appended after mark_staged, so ghosts keep their own colour and are not tinted as hovered
  // parts.
  if (preview) append_ghosts(fresh, preview->first);
  placed = placed_of(*doc);
  // A new scene object replaces the old one; the drawn scene is not changed in place.
  scene = std::make_shared<const ad::AssemblyScene>(std::move(fresh));
  facts = std::move(fresh_facts);
  redraws += 1;
}

}  // namespace tarnel_fe::engine::asm_
