// The display list from the mesh cache: records read in parallel, the parts they lack built and meshed in
// parallel and written back, cut leaves meshed here.
#include <bit>

#include "cadkernel/ops/freeform/section.hpp"
#include "ombric_assembly/lightweight.hpp"
#include "../display/part_mesh.hpp"
#include "ombric_assembly/resolve.hpp"

namespace ombric_assembly::lightweight {

namespace {

// One mesh to make. The part is borrowed from the library, and without a record key the mesh is
// shown but not written to the cache.
struct CachedMeshJob {
  const resolve::Part* part = nullptr;
  std::optional<std::size_t> body;
  std::optional<std::uint64_t> record;
};

}  // namespace

// Cached meshes are read first, then the missing parts are built and meshed, and at the end each
// leaf is pointed at its mesh. The vectors keys, records, meshes and slot share one index
// throughout.
display::AssemblyDisplay display_cached(resolve::Library& library, const resolve::Resolved& resolved,
                                        const MeshCache& cache, double tolerance) {
  // Distinct part keys of the uncut leaves, in order of first use, with their record keys.
  std::vector<resolve::PartKey> keys;
  std::unordered_map<resolve::PartKey, std::size_t, resolve::PartKeyHash> position;
  for (const auto& leaf : resolved.leaves) {
    // A cut leaf has a shape of its own and can't share its part's mesh.
    if (resolved.leaf_cuts.contains(leaf.path)) continue;
    // The insert succeeds only for a new key, and the size before the push is that key's index.
    if (position.emplace(leaf.key, keys.size()).second) keys.push_back(leaf.key);
  }
  std::vector<std::optional<std::uint64_t>> records;
  records.reserve(keys.size());
  for (const auto& key : keys) {
    const auto hash = library.doc_hash(key);
    // Without a document hash there is no record key, so the part counts as a miss.
    records.push_back(hash ? std::optional(record_key(*hash, tolerance)) : std::nullopt);
  }
  auto meshes = resolve::par_map(std::span<const std::optional<std::uint64_t>>(records),
                                 [&cache](const std::optional<std::uint64_t>& record) -> std::optional<DisplayMesh> {
                                   if (!record) return std::nullopt;
                                   return cache.get(*record);
                                 });
  // Build and mesh the misses, writing their records.
  std::vector<resolve::PartKey> missing;
  for (std::size_t i = 0; i < keys.size(); ++i)
    if (!meshes[i]) missing.push_back(keys[i]);
  // Builds all misses together, before the loop below asks for them one at a time.
  if (!missing.empty()) library.build_parallel(missing);
  std::vector<CachedMeshJob> jobs;
  std::vector<std::size_t> job_key;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (meshes[i]) continue;
    const resolve::Part* part = library.part(keys[i]);
    // A part that didn't build gets no mesh, and its uncut leaves are left out at the end.
    if (part == nullptr) continue;
    jobs.push_back({part, display::chosen_body(*part, keys[i]), records[i]});
    // Leads from a job back to its key: misses at keys 1 and 3 give {1, 3}, so the second result
    // goes to meshes[3].
    job_key.push_back(i);
  }
  auto made = resolve::par_map(std::span<const CachedMeshJob>(jobs), [&cache, tolerance](const CachedMeshJob& job) {
    auto mesh = display::unstopped_part_mesh(*job.part, job.body, tolerance);
    // A failed write is ignored, since the mesh is still good for display.
    if (mesh && job.record) (void)cache.put(*job.record, *mesh);
    return mesh;
  });
  for (std::size_t j = 0; j < jobs.size(); ++j) meshes[job_key[j]] = std::move(made[j]);

  display::AssemblyDisplay out;
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(tolerance);
  std::vector<std::optional<std::size_t>> slot(keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (!meshes[i]) continue;
    // The library receives a copy, which must happen before the mesh is moved into the result. An
    // entry already there is kept.
    library.display_meshes.try_emplace(resolve::MeshKey{keys[i], "", bits}, *meshes[i]);
    slot[i] = out.meshes.size();
    out.meshes.emplace_back(keys[i], std::move(*meshes[i]));
  }
  for (const auto& leaf : resolved.leaves) {
    std::size_t mesh = 0;
    if (const auto cut = resolved.leaf_cuts.find(leaf.path); cut != resolved.leaf_cuts.end()) {
      mesh = out.meshes.size();
      out.meshes.emplace_back(leaf.key, display::display_mesh_of(cut->second.second, tolerance));
    } else if (const auto s = slot[position.at(leaf.key)]) {
      mesh = *s;
    } else {
      continue;
    }
    out.items.push_back({leaf.path, mesh, cadkernel::ops::freeform::frame_transform(leaf.placement), leaf.color,
                         leaf.envelope, leaf.visibility});
  }
  return out;
}

}  // namespace ombric_assembly::lightweight
