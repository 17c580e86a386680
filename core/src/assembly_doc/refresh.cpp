// Keeping the open assembly's derived data in step with its model, and what is answered from it.
#include <algorithm>

#include "base/utf8.hpp"
#include "ombric_assembly/solver.hpp"
#include "ombric_core/assembly_doc.hpp"
#include "ombric_part/storage.hpp"

namespace ombric_core::assembly_doc {

// The text is taken before the assembly is moved away, and the refresh fills the derived data
// before the caller sees the document.
AssemblyDocument AssemblyDocument::new_(std::string folder) {
  auto assembly = ombric_assembly::assembly::Assembly::new_();
  auto text = assembly.to_text();
  auto doc = holding(std::move(assembly), std::move(folder), std::nullopt, std::move(text));
  doc.refresh();
  return doc;
}

// Rebuilds the derived data only when the state key has changed. Designs are followed first, so
// that anything this alters in the assembly happens before the key is taken.
void AssemblyDocument::refresh() {
  (void)assembly.follow_designs(library.part_docs());
  const auto key = state_key();
  if (refreshed_key == key) return;
  resolved = library.resolve(assembly);
  relations = ombric_assembly::features::relationships(assembly, library);
  // The solution has a key of its own, so one handed over through solved_as for this same state is
  // kept, while resolving and relationships are still redone.
  if (solved_key != key) {
    solution = ombric_assembly::solver::solve(assembly, library);
    solved_key = key;
  }
  // Set last, once all the derived data belongs to this key.
  refreshed_key = key;
}

// Takes over a solution computed elsewhere and marks it as belonging to the present state. The
// next refresh skips the solver as long as the key still matches; otherwise it solves again and
// replaces this solution.
void AssemblyDocument::solved_as(ombric_assembly::solver::Solution solved) {
  const auto key = state_key();
  solution = std::move(solved);
  solved_key = key;
}

std::vector<std::pair<std::uint64_t, double>> AssemblyDocument::settle() {
  // Placements are copied by id before settling, because the old frames are needed for the
  // comparison afterwards.
  std::vector<std::pair<std::uint64_t, cadkernel::math::Frame>> before;
  before.reserve(assembly.state.instances.size());
  for (const auto& instance : assembly.state.instances) before.emplace_back(instance.id, instance.placement);
  // When settling reports no change there is nothing to list, and the refresh is skipped.
  if (!assembly.settle(solution)) return {};
  refresh();
  // The same tolerance serves for the origin and for the tips of the x and z directions. An
  // instance that only turns is therefore listed too, with a distance near zero.
  constexpr double kMoved = 1e-6;
  std::vector<std::pair<std::uint64_t, double>> moved;
  for (const auto& [id, was] : before) {
    const auto& now = assembly.state.instances;
    const auto at = std::ranges::find_if(now, [&](const auto& instance) { return instance.id == id; });
    if (at == now.end()) continue;
    const auto& is = at->placement;
    const double distance = was.o.distance(is.o);
    if (distance > kMoved || was.x.distance(is.x) > kMoved || was.z.distance(is.z) > kMoved)
      moved.emplace_back(id, distance);
  }
  // Largest move first; the stable sort keeps instances with equal distances in assembly order.
  std::ranges::stable_sort(moved, [](const auto& a, const auto& b) { return a.second > b.second; });
  return moved;
}

std::vector<std::pair<std::string, ombric_part::part::Part>> AssemblyDocument::designs() const {
  std::vector<std::pair<std::string, ombric_part::part::Part>> out;
  // The path is moved out only after the lookup has read it. Placed files that the library can't
  // give as a part are left out.
  for (auto& path : placed_files())
    if (auto part = library.document(path)) out.emplace_back(std::move(path), std::move(*part));
  return out;
}

std::expected<std::pair<ombric_assembly::assembly::Assembly, std::vector<ombric_assembly::files::RebaseIssue>>,
              std::string>
AssemblyDocument::expressed(const ombric_assembly::assembly::Assembly& from, std::string_view target,
                            const std::vector<std::pair<std::string, std::string>>& renames, bool remember) const {
  // Gives a copy of `from` with its links rewritten for the folder `target`, plus the issues met
  // on the way. Links in `from` must be relative to the document's present folder, and the
  // document itself isn't changed.
  const PathOrder less;
  const auto same_path = [&](std::string_view a, std::string_view b) { return !less(a, b) && !less(b, a); };
  // For the same folder the assembly is copied with its links untouched and no issues; only
  // another folder needs a rebase.
  auto [out, issues] = same_path(target, folder)
                           ? std::pair{from, std::vector<ombric_assembly::files::RebaseIssue>{}}
                           : from.rebased(folder, target);
  std::vector<std::pair<std::uint64_t, std::string>> new_paths;
  // Full paths to remember for instances whose design was located. An instance that isn't entered
  // here keeps the last path it had.
  std::vector<std::pair<std::uint64_t, std::string>> found;
  for (const auto& instance : from.state.instances) {
    // The stored link is made a full normalised path first, since the renames are keyed by full
    // paths.
    const auto path = normalize(ombric_assembly::files::joined(folder, instance.source.path()));
    const auto rename =
        std::ranges::find_if(renames, [&](const auto& pair) { return same_path(pair.first, path); });
    if (rename != renames.end()) {
      // A rename overrides whatever the rebase made of this link, so the issues the rebase raised
      // for the instance no longer apply and are removed.
      new_paths.emplace_back(instance.id, relative(target, rename->second));
      std::erase_if(issues, [&](const auto& issue) { return issue.instance == instance.id; });
      found.emplace_back(instance.id, rename->second);
    } else if (instance.source.is_sub()) {
      // A subassembly only has to exist on disk, while a part must also load and carry the id the
      // instance expects. Another design at the same path is thus not remembered.
      if (exists(path)) found.emplace_back(instance.id, path);
    } else if (const auto part = library.document(path); part && part->state.meta.id == instance.source.id()) {
      found.emplace_back(instance.id, path);
    }
  }
  if (auto done = set_paths(out, new_paths); !done) return std::unexpected(done.error());
  if (remember)
    for (const auto& [id, path] : found) (void)out.set_last_path(id, base::utf8_lossy(path));
  return std::pair{std::move(out), std::move(issues)};
}

std::vector<ombric_assembly::query::BomRow> AssemblyDocument::bom(bool indented) const {
  auto rows = indented ? ombric_assembly::query::bom_indented_items(assembly, resolved)
                       : ombric_assembly::query::bom_flat_items(assembly, resolved);
  for (auto& row : rows) {
    if (row.occurrences.empty()) continue;
    // The first occurrence stands for the whole row. A row whose leaf or part can't be found keeps
    // the name the query gave it.
    const auto* leaf = resolved.leaf(row.occurrences.front());
    if (leaf == nullptr) continue;
    const auto* part = library.part(leaf->key);
    if (part != nullptr && named_by_design(*part)) row.name = ombric_assembly::resolve::titled("", leaf->key.file);
  }
  return rows;
}

std::map<std::string, std::string> AssemblyDocument::part_props(std::span<const std::uint64_t> occurrence) const {
  const auto* leaf = resolved.leaf(occurrence);
  if (leaf == nullptr) return {};
  const auto* part = library.part(leaf->key);
  if (part == nullptr) return {};
  auto body = leaf->key.body;
  // A leaf that names no body falls back to the first part of the design; a design without parts
  // has no properties.
  if (!body) {
    const auto parts = part->parts();
    if (parts.empty()) return {};
    body = parts.front().key;
  }
  const auto& records = part->state.part_records.get();
  const auto at = records.find(*body);
  // A body without a record is normal and gives an empty map, not an error.
  return at == records.end() ? std::map<std::string, std::string>{} : at->second.props;
}

// Compares a design's newly read text with the design as it was last read and reloads it only when
// the content differs. The derived data isn't refreshed here, so the caller does that after
// `Reloaded`.
std::expected<ReadAgain, std::string> AssemblyDocument::read_again(std::string_view path, std::string_view text) {
  const auto current = design_as_read(path);
  if (!current) return NothingToDo{};
  auto fresh = ombric_part::part::Part::from_text(ombric_part::storage::without_pictures(std::string(text)));
  if (!fresh) return std::unexpected(fresh.error());
  // A different id means the file now holds another design. It is handed to the caller and the
  // library is left as it is.
  if (fresh->state.meta.id != current->state.meta.id) return AnotherDesign{std::move(*fresh)};
  // Both sides are written out again before comparing, so differences that parsing drops, such as
  // layout, don't count as a change.
  if (fresh->text(true) == current->text(true)) return NothingToDo{};
  // The library is addressed by the path relative to the folder, as the instances' links are.
  library.reload_file(relative(folder, normalize(path)));
  return Reloaded{};
}

}  // namespace ombric_core::assembly_doc
