// Design paths of an open assembly: lexical normalisation, absolute and relative forms, and re-pointing
// instances to other paths.
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "base/utf8.hpp"
#include "ombric_core/assembly_doc.hpp"

namespace ombric_core::assembly_doc {
namespace {

// One component of a path: the root "/", ".", ".." or a name.
std::vector<std::string_view> doc_path_components(std::string_view path) {
  // The views point into `path`, so the text behind it must outlive the result. "/a//b/./c/" gives
  // "/", "a", "b", "c", while "./a" gives ".", "a".
  std::vector<std::string_view> out;
  std::size_t i = 0;
  // A run of leading slashes counts as one root, so "//a" and "/a" give the same components.
  if (path.starts_with('/')) {
    out.push_back(path.substr(0, 1));
    while (i < path.size() && path[i] == '/') ++i;
  }
  while (i < path.size()) {
    std::size_t end = path.find('/', i);
    if (end == std::string_view::npos) end = path.size();
    const auto piece = path.substr(i, end - i);
    // A "." inside the path vanishes; a leading one stands for the current folder.
    if (piece != "." || out.empty()) out.push_back(piece);
    i = end;
    while (i < path.size() && path[i] == '/') ++i;
  }
  return out;
}

}  // namespace

bool PathOrder::operator()(std::string_view a, std::string_view b) const {
  // Whole components are compared, not characters: "a/b" sorts before "a-b" because "a" is a
  // prefix of "a-b", though '-' comes before '/' as text. ".." isn't folded here, so "a/../b" and
  // "b" stay different.
  const auto ca = doc_path_components(a);
  const auto cb = doc_path_components(b);
  return std::lexicographical_compare(ca.begin(), ca.end(), cb.begin(), cb.end());
}

std::string normalize(std::string_view path) {
  std::string out;
  // Where each appended name starts in `out`, so ".." can take it away again.
  std::vector<std::size_t> names;
  // Works on the text alone, so links on disk aren't followed. For "/a/b/../c" the names start at
  // 1 and 3; ".." cuts "/a/b" back to "/a/", the slash goes too, and "c" makes "/a/c".
  for (const auto piece : doc_path_components(path)) {
    if (piece == "/") {
      out = "/";
      names.clear();
    } else if (piece == ".") {
      continue;
    } else if (piece == "..") {
      if (!names.empty()) {
        out.resize(names.back());
        names.pop_back();
        if (out.size() > 1 && out.ends_with('/')) out.pop_back();
      } else if (!out.starts_with('/')) {
        // With no name left to remove, a relative path keeps its "..", while "/../a" becomes "/a".
        // The kept ".." isn't entered in `names`, so a later ".." can't cancel it.
        if (!out.empty()) out += '/';
        out += "..";
      }
    } else {
      if (!out.empty() && !out.ends_with('/')) out += '/';
      names.push_back(out.size());
      out += piece;
    }
  }
  // A path that folds away completely, such as "a/..", comes out empty rather than as ".".
  return out;
}

std::string canonical(std::string_view path) {
  // Empty input stays empty instead of turning into the current folder.
  if (path.empty()) return {};
  if (path.starts_with('/')) return normalize(path);
  std::error_code error;
  const auto here = std::filesystem::current_path(error);
  // Without a readable current folder the path is still normalised, but it stays relative.
  if (error) return normalize(path);
  std::string joined = here.string();
  if (!joined.ends_with('/')) joined += '/';
  joined += path;
  return normalize(joined);
}

std::string relative(std::string_view base, std::string_view target) {
  // `base` is taken as a folder, and both paths are compared as given. From "/w/asm" to
  // "/w/parts/p" two components are shared, one is climbed, and the result is "../parts/p"; equal
  // paths give an empty string.
  const auto from = doc_path_components(base);
  const auto to = doc_path_components(target);
  std::size_t common = 0;
  while (common < from.size() && common < to.size() && from[common] == to[common]) ++common;
  std::string out;
  for (std::size_t i = common; i < from.size(); ++i) out += out.empty() ? ".." : "/..";
  for (std::size_t i = common; i < to.size(); ++i) {
    if (!out.empty()) out += '/';
    out += base::utf8_lossy(to[i]);
  }
  return out;
}

std::expected<void, std::string> set_paths(ombric_assembly::assembly::Assembly& assembly,
                                           const std::vector<std::pair<std::uint64_t, std::string>>& pairs) {
  // Edits go straight into `assembly` and earlier ones stay when a later one fails. The callers in
  // this document therefore pass a copy that they drop on error.
  const auto named = [&](std::uint64_t id) {
    return std::ranges::any_of(pairs, [&](const auto& pair) { return pair.first == id; });
  };
  // Whole groups are copied, not just their ids, because the name and members are needed to form
  // them again after the edits.
  std::vector<ombric_assembly::model::Group> dissolved;
  for (const auto& group : assembly.state.groups)
    if (std::ranges::any_of(group.members, named)) dissolved.push_back(group);
  for (const auto& group : dissolved)
    if (auto done = assembly.ungroup(group.id); !done) return std::unexpected(done.error());
  for (const auto& [id, path] : pairs) {
    const auto& instances = assembly.state.instances;
    // Checked up front, since the loop inside the transaction would pass over an unknown id
    // without reporting it.
    if (std::ranges::none_of(instances, [&](const auto& instance) { return instance.id == id; }))
      return std::unexpected("no instance " + std::to_string(id));
    // Only the path changes, whichever kind of source the instance has; the design id it expects
    // stays as it was.
    auto done = assembly.transaction_as(
        std::nullopt, std::nullopt,
        [&](ombric_assembly::assembly::Assembly& scratch) -> std::expected<void, std::string> {
          for (auto& instance : scratch.state.instances)
            if (instance.id == id) std::visit([&](auto& kind) { kind.path = path; }, instance.source.kind);
          return {};
        });
    if (!done) return std::unexpected(done.error());
  }
  // Groups come back only once every path is set, so no re-pointed instance is in one of them
  // while it is edited.
  for (const auto& group : dissolved)
    if (auto made = assembly.group_as_designed(group.name, group.members); !made)
      return std::unexpected(made.error());
  return {};
}

}  // namespace ombric_core::assembly_doc
