// Relinking: re-pointing the instances that place a design to another file, on a working copy of the
// assembly committed as one labelled undo step.
#include <algorithm>

#include "base/utf8.hpp"
#include "ombric_assembly/files.hpp"
#include "ombric_assembly/params.hpp"
#include "ombric_core/assembly_doc.hpp"

namespace ombric_core::assembly_doc {
namespace {

using ombric_assembly::assembly::Assembly;
using RelinkDone = std::expected<void, std::string>;

// The working copy's state re-derived against the document's as one step with the label.
RelinkDone relink_commit(Assembly& assembly, Assembly& work, std::string_view label) {
  // However many steps `work` took, `assembly` gains one undo step. The state is moved out of
  // `work`, which mustn't be used for anything afterwards.
  return assembly.transaction_as(std::string(label), std::nullopt, [&](Assembly& scratch) -> RelinkDone {
    scratch.state = std::move(work.state);
    scratch.next = work.next;
    scratch.check_results = std::move(work.check_results);
    return {};
  });
}

// A resolved path of a design made inside the assembly that has no file yet.
bool relink_untitled(std::string_view path) {
  // Expects a normalised path. "/untitled" and "/untitled/a" match but "/untitled2" doesn't; the
  // size test comes first, so the character read after it is in range.
  constexpr std::string_view kUntitled = "/untitled";
  return path.starts_with(kUntitled) && (path.size() == kUntitled.size() || path[kUntitled.size()] == '/');
}

std::string relink_stem(std::string_view path) {
  return base::utf8_lossy(ombric_assembly::params::file_stem(path).value_or(""));
}

}  // namespace

std::expected<std::size_t, std::string> AssemblyDocument::relink(std::string_view design_path,
                                                                 std::string_view new_path, std::string_view label) {
  // The link is compared exactly as stored, with no normalising. Each pair keeps the id the
  // instance expects, which relink_ids checks against the new file.
  std::vector<RelinkPair> pairs;
  for (const auto& instance : assembly.state.instances)
    if (instance.source.path() == design_path) pairs.emplace_back(instance.id, instance.source.id());
  if (pairs.empty()) return std::unexpected("nothing here places " + base::utf8_lossy(design_path));
  return relink_ids(pairs, new_path, label);
}

std::expected<std::size_t, std::string> AssemblyDocument::relink_file(std::string_view missing,
                                                                      std::string_view new_path,
                                                                      std::string_view label) {
  // Here full paths are compared, so links spelled differently, such as "p" and "./p", both match
  // the same file.
  const auto key = normalize(missing);
  std::vector<RelinkPair> pairs;
  // Normalised paths equal component by component are equal as texts.
  for (const auto& instance : assembly.state.instances)
    if (normalize(ombric_assembly::files::joined(folder, instance.source.path())) == key)
      pairs.emplace_back(instance.id, instance.source.id());
  if (pairs.empty()) return std::unexpected("nothing here places " + base::utf8_lossy(key));
  return relink_ids(pairs, new_path, label);
}

std::expected<std::size_t, std::string> AssemblyDocument::relink_ids(std::span<const RelinkPair> pairs,
                                                                     std::string_view new_path,
                                                                     std::string_view label) {
  // With nothing to relink, the call ends without adding an undo step.
  if (pairs.empty()) return 0;
  // `new_path` may be relative to the current folder; it is made absolute first and then expressed
  // from the assembly's folder, the form links are stored in.
  const auto link = relative(folder, canonical(new_path));
  // This path is for the same design in another place, so a file with a different id is refused
  // before anything is copied or changed. Placing another design is the work of relink_other.
  if (!library.holds(library.full("", link), pairs.front().second))
    return std::unexpected(base::utf8_lossy(new_path) + " is another design");

  // Gathered before the links change, because the test reads the old path. An instance of
  // "/untitled/Bracket" still named "Bracket" takes the new file's stem, while one renamed to
  // "Left" keeps its name.
  std::vector<std::uint64_t> renamed;
  for (const auto& [id, expected_id] : pairs) {
    const auto& instances = assembly.state.instances;
    const auto at = std::ranges::find_if(instances, [&](const auto& instance) { return instance.id == id; });
    // An unknown id is only skipped for the renaming; set_paths reports it as an error below.
    if (at == instances.end()) continue;
    const auto placed = normalize(ombric_assembly::files::joined(folder, at->source.path()));
    if (relink_untitled(placed) && at->name == relink_stem(placed)) renamed.push_back(id);
  }
  const auto new_name = relink_stem(new_path);

  // Every edit up to the commit is made on this copy, so an early return leaves the document and
  // its history untouched.
  auto work = assembly.without_history();
  std::vector<std::pair<std::uint64_t, std::string>> paths;
  paths.reserve(pairs.size());
  for (const auto& pair : pairs) paths.emplace_back(pair.first, link);
  if (auto done = set_paths(work, paths); !done) return std::unexpected(done.error());
  for (const auto id : renamed) {
    auto done = work.transaction_as(std::nullopt, std::nullopt, [&](Assembly& scratch) -> RelinkDone {
      // The index is looked up in `scratch`, the state being edited, and not carried over from the
      // document's own list.
      const auto index = ombric_assembly::assembly::instance_index(scratch.state, id);
      if (!index) return std::unexpected(index.error());
      scratch.state.instances[*index].name = new_name;
      return {};
    });
    if (!done) return std::unexpected(done.error());
  }
  if (auto done = relink_commit(assembly, work, label); !done) return std::unexpected(done.error());
  // The derived data follows only after the commit, when the document holds the new links.
  refresh();
  return pairs.size();
}

std::expected<std::size_t, std::string> AssemblyDocument::relink_other(std::string_view design_path,
                                                                       std::string_view new_path,
                                                                       std::string_view label) {
  const auto link = relative(folder, canonical(new_path));
  // Ids are gathered before any link changes, since afterwards the old path no longer finds these
  // instances.
  std::vector<std::uint64_t> ids;
  for (const auto& instance : assembly.state.instances)
    if (instance.source.path() == design_path) ids.push_back(instance.id);
  const auto* design = library.part_doc(link);
  if (design == nullptr) return std::unexpected(base::utf8_lossy(new_path) + " isn't a design");
  // Copied out, so the pointer into the library isn't needed during the edits.
  const auto new_id = design->state.meta.id;

  auto work = assembly.without_history();
  const auto relinked = [&](std::uint64_t id) { return std::ranges::find(ids, id) != ids.end(); };
  // Group ids are listed first so that ungrouping doesn't change the list while it is walked.
  // Unlike set_paths, these groups aren't formed again.
  std::vector<std::uint64_t> groups;
  for (const auto& group : work.state.groups)
    if (std::ranges::any_of(group.members, relinked)) groups.push_back(group.id);
  for (const auto group : groups)
    if (auto done = work.ungroup(group); !done) return std::unexpected(done.error());

  for (const auto id : ids) {
    // The number follows the highest one among instances of the new design and is worked out again
    // on each pass, so instances relinked earlier count. With 1 and 3 present, two relinked ones
    // get 4 and 5; with none present, the first gets 1.
    std::uint32_t ordinal = 0;
    for (const auto& instance : work.state.instances)
      if (instance.source.path() == link && instance.source.id() == new_id)
        ordinal = std::max(ordinal, instance.ordinal);
    ++ordinal;
    auto done = work.transaction_as(std::nullopt, std::nullopt, [&](Assembly& scratch) -> RelinkDone {
      const auto index = ombric_assembly::assembly::instance_index(scratch.state, id);
      if (!index) return std::unexpected(index.error());
      auto& instance = scratch.state.instances[*index];
      std::visit(
          [&](auto& kind) {
            kind.path = link;
            // The new id is written only for kinds other than `Sub`; the check is made at compile
            // time for each kind.
            if constexpr (!std::is_same_v<std::decay_t<decltype(kind)>, ombric_assembly::model::Source::Sub>)
              kind.id = new_id;
          },
          instance.source.kind);
      instance.ordinal = ordinal;
      return {};
    });
    if (!done) return std::unexpected(done.error());
  }
  // Ungrouping, relinking and numbering all reach the document as this one labelled step.
  if (auto done = relink_commit(assembly, work, label); !done) return std::unexpected(done.error());
  refresh();
  return ids.size();
}

}  // namespace ombric_core::assembly_doc
