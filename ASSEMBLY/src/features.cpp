// Pattern copies and derived parts found in a resolved assembly.
#include "ombric_assembly/features.hpp"

#include <algorithm>
#include <string_view>

#include "ombric_assembly/files.hpp"
#include "ombric_assembly/resolve.hpp"
#include "ombric_part/feature.hpp"

namespace ombric_assembly::features {

namespace {

// The path's components; repeated separators and "." drop out, ".." stays as written.
std::vector<std::string_view> components_of(std::string_view path) {
  // The views point into path, so that string must outlive the result. "/a//./b/" gives "/", "a"
  // and "b".
  std::vector<std::string_view> out;
  if (path.starts_with('/')) out.emplace_back("/");
  std::size_t at = 0;
  // A path ending in a separator makes one more pass with an empty piece, which is dropped.
  while (at <= path.size()) {
    const auto slash = path.find('/', at);
    const auto piece = path.substr(at, slash == std::string_view::npos ? std::string_view::npos : slash - at);
    if (!piece.empty() && piece != ".") out.push_back(piece);
    if (slash == std::string_view::npos) break;
    at = slash + 1;
  }
  return out;
}

const ombric_part::feature::FeatureKind::Derived* first_derived(const resolve::Part& part) {
  for (const auto& f : part.state.features)
    if (const auto* d = f.kind.as<ombric_part::feature::FeatureKind::Derived>()) return d;
  return nullptr;
}

}  // namespace

// Looks at nodes for pattern copies first, then at leaves for derived parts, so the copies come
// first in the result.
std::vector<std::pair<model::Path, Relation>> relationships(const assembly::Assembly& assembly,
                                                            resolve::Library& library) {
  const auto resolved = library.resolve(assembly);
  std::vector<std::pair<model::Path, Relation>> out;
  const auto& patterns = assembly.state.patterns;
  for (const auto& node : resolved.nodes) {
    const auto& p = node.path;
    // A copy is known by a path of exactly three ids whose first is the id of a pattern in this
    // assembly.
    if (p.size() != 3 || std::ranges::find(patterns, p[0], &model::ComponentPattern::id) == patterns.end()) continue;
    out.emplace_back(p, Relation{Relation::PatternCopy{p[0], p[1], p[2]}});
  }
  for (const auto& leaf : resolved.leaves) {
    // Only leaves placed directly in this assembly count, both here and as sources below.
    if (leaf.path.size() != 1) continue;
    const auto* part = library.part(leaf.key);
    if (part == nullptr) continue;
    const auto* derived = first_derived(*part);
    if (derived == nullptr) continue;
    // The stored source path is relative to the folder of the derived part's own file. The string
    // stays in a local because wanted holds views into it.
    const std::string joined = files::joined(files::parent(leaf.key.file), derived->source_path);
    const auto wanted = components_of(joined);
    std::vector<std::uint64_t> sources;
    // Several instances of the source file give several ids. With none, the relation is still
    // listed, with an empty list.
    for (const auto& other : resolved.leaves)
      if (other.path.size() == 1 && components_of(other.key.file) == wanted) sources.push_back(other.path[0]);
    if (derived->mirror)
      out.emplace_back(leaf.path, Relation{Relation::DerivedMirror{std::move(sources)}});
    else
      out.emplace_back(leaf.path, Relation{Relation::DerivedCopy{std::move(sources)}});
  }
  return out;
}

}  // namespace ombric_assembly::features
