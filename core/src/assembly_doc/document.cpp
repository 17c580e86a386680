// The open assembly document: its state key, the designs it holds in memory and lookups by design path.
#include <algorithm>

#include "base/hash.hpp"
#include "cadkernel/vfs.hpp"
#include "ombric_assembly/files.hpp"
#include "ombric_core/assembly_doc.hpp"

namespace ombric_core::assembly_doc {

// Builds a document with no designs held and no solution yet. open_located and recovered call
// refresh() once their designs are in place.
AssemblyDocument holding(ombric_assembly::assembly::Assembly assembly, std::string folder,
                         std::optional<std::string> file, std::optional<std::string> saved_text) {
  auto library = ombric_assembly::resolve::Library::new_();
  // Copied here because the folder is moved into the document below. Library and document need the
  // same folder, as designs are stored in the library under names relative to it.
  library.folder = folder;
  return AssemblyDocument{.assembly = std::move(assembly),
                          .folder = std::move(folder),
                          .file = std::move(file),
                          .saved_text = std::move(saved_text),
                          .library = std::move(library),
                          .held = {},
                          .resolved = {},
                          .solution = {},
                          .relations = {},
                          .display = std::nullopt,
                          .refreshed_key = std::nullopt,
                          .solved_key = std::nullopt,
                          .save_notes = {}};
}

// A lookup that throws counts as a path that does not exist, so callers need no handling of their
// own.
bool exists(const std::string& path) {
  try {
    return cadkernel::vfs::backend()->metadata(path).has_value();
  } catch (const std::exception&) {
    return false;
  }
}

// Joins a hash of the assembly's text with the library's generation, so the key can tell apart two
// states whose text is equal but whose library has moved on.
StateKey AssemblyDocument::state_key() const {
  const auto text = assembly.to_text();
  base::SipHash13 hash(0, 0);
  hash.bytes(text.data(), text.size());
  hash.u8(0xFF);
  return StateKey{.text = hash.finish(), .generation = library.generation};
}

// A held design lives in two places: its part in the library under the folder-relative name, its
// pictures in `held` under the normalised path. Both must be written together, since held_design
// needs both to find it. A design already held at the path has its pictures replaced.
void AssemblyDocument::hold_design_with(std::string_view path, ombric_part::part::Part part,
                                        picture::Pictures pictures) {
  auto key = normalize(path);
  library.insert_part(relative(folder, key), std::move(part));
  // The key is moved only here, after the line above has read it.
  held.insert_or_assign(std::move(key), std::move(pictures));
}

// Replaces the part but keeps the pictures already held for the path; a path not held before
// starts with none.
void AssemblyDocument::hold_design(std::string_view path, ombric_part::part::Part part) {
  const auto at = held.find(normalize(path));
  hold_design_with(path, std::move(part), at == held.end() ? picture::Pictures{} : at->second);
}

// Gives copies of the part and its pictures, or nothing when the path is not held or the library
// has no part for it.
std::optional<std::pair<ombric_part::part::Part, picture::Pictures>> AssemblyDocument::held_design(
    std::string_view path) const {
  const auto key = normalize(path);
  const auto at = held.find(key);
  if (at == held.end()) return std::nullopt;
  // Builds the same relative name that hold_design_with stored the part under.
  auto part = library.document(library.full("", relative(folder, key)));
  if (!part) return std::nullopt;
  return std::pair{std::move(*part), at->second};
}

// The counterpart of held_design: a held path gives nothing here, so a result is never a design
// from `held`.
std::optional<ombric_part::part::Part> AssemblyDocument::design_as_read(std::string_view path) const {
  const auto key = normalize(path);
  if (held.contains(key)) return std::nullopt;
  return library.document(library.full("", relative(folder, key)));
}

std::optional<std::string> AssemblyDocument::source_file(std::uint64_t instance) const {
  for (const auto& placed : assembly.state.instances)
    if (placed.id == instance) return normalize(ombric_assembly::files::joined(folder, placed.source.path()));
  return std::nullopt;
}

// Lists each file once, in the order of first placement: three instances of one design and one of
// another give two paths.
std::vector<std::string> AssemblyDocument::placed_files() const {
  std::vector<std::string> out;
  for (const auto& placed : assembly.state.instances) {
    auto path = normalize(ombric_assembly::files::joined(folder, placed.source.path()));
    // Normalised paths equal component by component are equal as texts.
    if (std::ranges::find(out, path) == out.end()) out.push_back(std::move(path));
  }
  return out;
}

// True only when the candidate can be read as a part and its document id differs from the one
// recorded by the first instance placing design_path. False therefore also covers a path that is
// not placed and a candidate that gives no part; it does not prove that the designs are the same.
bool AssemblyDocument::other_design(std::string_view design_path, std::string_view candidate) {
  const auto text = relative(folder, canonical(candidate));
  const auto& instances = assembly.state.instances;
  const auto placing =
      std::ranges::find_if(instances, [&](const auto& instance) { return instance.source.path() == design_path; });
  if (placing == instances.end()) return false;
  const auto* doc = library.part_doc(text);
  if (doc == nullptr) return false;
  return doc->state.meta.id != placing->source.id();
}

// Compares the placement stored in the assembly with the one in the last solution. An instance
// missing from either counts as not held elsewhere.
bool AssemblyDocument::held_elsewhere(std::uint64_t instance) const {
  const auto& instances = assembly.state.instances;
  const auto placed = std::ranges::find_if(instances, [&](const auto& each) { return each.id == instance; });
  if (placed == instances.end()) return false;
  const auto solved =
      std::ranges::find_if(solution.placements, [&](const auto& each) { return each.first == instance; });
  if (solved == solution.placements.end()) return false;
  const auto& a = placed->placement;
  const auto& b = solved->second;
  constexpr double kApart = 1e-6;
  // Origin, x and z are enough, because in an orthogonal frame y follows from the other two axes.
  return a.o.distance(b.o) > kApart || a.x.distance(b.x) > kApart || a.z.distance(b.z) > kApart;
}

// True for a design with exactly one part when neither the part's record nor the feature it comes
// from carries a name.
bool named_by_design(const ombric_part::part::Part& part) {
  const auto parts = part.parts();
  if (parts.size() != 1) return false;
  const auto& key = parts.front().key;
  const auto& records = part.state.part_records.get();
  // A name in the part's record settles it before the feature is looked at.
  if (const auto at = records.find(key); at != records.end() && at->second.name) return false;
  const auto index = part.state.find(key.feature);
  // A feature that is not found counts as unnamed.
  return !index || part.state.features[*index].name.empty();
}

}  // namespace ombric_core::assembly_doc
