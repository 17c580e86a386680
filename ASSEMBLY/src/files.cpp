// Lexical design paths, rebasing an assembly to another folder, last-known paths, free file names and packs.
#include "ombric_assembly/files.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "base/utf8.hpp"
#include "cadkernel/io/zip.hpp"
#include "cadkernel/vfs.hpp"
#include "ombric_assembly/assembly.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/storage.hpp"

namespace ombric_assembly::files {

namespace {

// One path component: the root, ".", ".." or a normal name.
struct PathPiece {
  enum class Kind : std::uint8_t { Root, Here, Up, Name };
  // Equality compares kind and text together, which is how relative finds the common start of two
  // paths. The text is a view into the path that was split.
  Kind kind;
  std::string_view text;
  friend bool operator==(const PathPiece&, const PathPiece&) = default;
};

// The components: the root of an absolute path first, "." only leading a relative path, separators
// repeated or trailing ignored.
std::vector<PathPiece> pieces_of(std::string_view path) {
  // "./a/./b/" gives ".", "a" and "b", while "/./a" gives the root and "a".
  std::vector<PathPiece> out;
  std::size_t at = 0;
  if (path.starts_with('/')) out.push_back({PathPiece::Kind::Root, "/"});
  while (at <= path.size()) {
    // A missing separator becomes path.size(), so at then passes the end and the loop stops.
    const auto end = std::min(path.find('/', at), path.size());
    const auto piece = path.substr(at, end - at);
    at = end + 1;
    if (piece.empty()) continue;
    if (piece == ".") {
      if (out.empty() && !path.starts_with('/')) out.push_back({PathPiece::Kind::Here, piece});
      continue;
    }
    out.push_back({piece == ".." ? PathPiece::Kind::Up : PathPiece::Kind::Name, piece});
  }
  return out;
}

// Writes the pieces back as one path; no pieces give an empty string.
std::string text_of(std::span<const PathPiece> pieces) {
  std::string out;
  for (const auto& p : pieces) {
    // The root's text is itself a slash, so no second one follows it: the root, "a" and "b" make
    // "/a/b".
    if (!out.empty() && !out.ends_with('/')) out += '/';
    out += p.text;
  }
  return out;
}

// The last component when it is a name.
std::optional<std::string_view> file_name(std::string_view path) {
  // A path that is empty, is only the root or ends in ".." has no file name, and each caller picks
  // its own fallback for that.
  const auto pieces = pieces_of(path);
  if (pieces.empty() || pieces.back().kind != PathPiece::Kind::Name) return std::nullopt;
  return pieces.back().text;
}

// (stem, "." + extension or empty) of a file name: a leading dot starts no extension.
std::pair<std::string, std::string> stem_and_ext(std::string_view name) {
  // The last dot splits the name: "a.b.txt" gives "a.b" and ".txt", while ".cfg" is all stem.
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {base::utf8_lossy(name), ""};
  return {base::utf8_lossy(name.substr(0, dot)), base::utf8_lossy(name.substr(dot))};
}

// A reference into whichever alternative the source holds, so a caller can replace the path and
// leave the kind of source as it is.
std::string& path_of(model::Source& source) {
  return std::visit([](auto& k) -> std::string& { return k.path; }, source.kind);
}

std::string text_of(const Bytes& bytes) {
  return base::utf8_lossy(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace

// Works on the text alone and never asks the file system: "/a/./b/../c" becomes "/a/c". Packing
// uses the result as the identity of a file.
std::string normalized(std::string_view path) {
  std::vector<PathPiece> out;
  for (const auto& p : pieces_of(path)) {
    if (p.kind == PathPiece::Kind::Here) continue;
    // A ".." cancels only a name before it. With nothing to cancel it stays, so "../../a" is
    // unchanged.
    if (p.kind == PathPiece::Kind::Up && !out.empty() && out.back().kind == PathPiece::Kind::Name)
      out.pop_back();
    else
      out.push_back(p);
  }
  return text_of(out);
}

// Goes up from folder to the common start and down to path: from "/a/b" to "/a/c/d" is "../c/d".
// Equal paths give an empty string. A ".." in the input is compared like a name, so rebased
// normalizes both paths first.
std::optional<std::string> relative(std::string_view folder, std::string_view path) {
  const bool folder_absolute = folder.starts_with('/');
  const bool path_absolute = path.starts_with('/');
  // An absolute and a relative path share no known start, so there is no route between them.
  if (!folder.empty() && !path.empty() && folder_absolute != path_absolute) return std::nullopt;
  if ((folder.empty() && path_absolute) || (path.empty() && folder_absolute)) return std::nullopt;
  const auto base = pieces_of(folder);
  const auto target = pieces_of(path);
  // The root is the first piece of an absolute path, so two absolute paths have at least that in
  // common.
  std::size_t k = 0;
  while (k < base.size() && k < target.size() && base[k] == target[k]) ++k;
  std::string out;
  for (std::size_t i = k; i < base.size(); ++i) out += out.empty() ? ".." : "/..";
  for (std::size_t i = k; i < target.size(); ++i) {
    if (!out.empty()) out += '/';
    out += base::utf8_lossy(target[i].text);
  }
  return out;
}

std::string joined(std::string_view folder, std::string_view path) {
  // An absolute path ignores the folder. The result isn't normalized, so callers that compare
  // paths do that themselves.
  if (path.starts_with('/') || folder.empty()) return std::string(path);
  std::string out(folder);
  if (!out.ends_with('/')) out += '/';
  out += path;
  return out;
}

// "/a/b.x" gives "/a", a bare "b.x" gives an empty string, and the root is its own parent.
std::string parent(std::string_view path) {
  auto pieces = pieces_of(path);
  if (!pieces.empty() && pieces.back().kind != PathPiece::Kind::Root) pieces.pop_back();
  return text_of(pieces);
}

// Keeps the wanted path if it is free, otherwise numbers the stem from 2: "d/part.x" becomes
// "d/part 2.x", then "d/part 3.x". The loop ends only when taken returns false.
std::string first_free(std::string_view wanted, const std::function<bool(std::string_view)>& taken) {
  if (!taken(wanted)) return std::string(wanted);
  const auto name = file_name(wanted);
  const auto [stem, ext] = name ? stem_and_ext(*name) : std::pair<std::string, std::string>{};
  auto pieces = pieces_of(wanted);
  if (name) pieces.pop_back();
  const auto folder = text_of(pieces);
  for (std::uint64_t n = 2;; ++n) {
    const auto candidate = joined(folder, fmt::format("{} {}{}", stem, n, ext));
    if (!taken(candidate)) return candidate;
  }
}

namespace {

// A name the archive readers take as one plain folder or file name: no backslash (a separator to some of
// them), no drive letter, not empty. Other names are kept as they are.
std::string archive_safe(std::string name) {
  // Backslashes go first, then a colon in second place, so "C:\\x" becomes "C__x" and stays one
  // name.
  std::ranges::replace(name, '\\', '_');
  if (name.size() >= 2 && name[1] == ':') name[1] = '_';
  if (name.empty() || name == "." || name == "..") name = "unnamed";
  return name;
}

}  // namespace

// Puts all entries under one folder named after the main file's stem, so unpacking makes a single
// folder.
std::expected<Bytes, std::string> Pack::to_zip() const {
  const auto name = file_name(main);
  const auto top = archive_safe(name ? stem_and_ext(*name).first : std::string());
  // All names are finished before members is built, and they live until the archive is made, so
  // entries that refer to these strings would stay valid.
  std::vector<std::string> names;
  names.reserve(entries.size());
  for (const auto& [entry, bytes] : entries) names.push_back(top + "/" + entry);
  std::vector<cadkernel::io::zip::WriteEntry> members;
  members.reserve(entries.size());
  for (std::size_t k = 0; k < entries.size(); ++k) members.push_back({names[k], entries[k].second});
  auto archive = cadkernel::io::zip::zip(members);
  if (!archive) return std::unexpected(archive.error().display());
  return std::move(*archive);
}

// Packed files lie side by side without their folders, so equal file names must be told apart.
// Each call reserves the name it returns, and a second "a.x" gets "a_2.x".
std::string Packer::name_for(std::string_view path) {
  const auto name = file_name(path);
  auto [stem, ext] = name ? stem_and_ext(*name) : std::pair<std::string, std::string>{"unnamed", ""};
  std::ranges::replace(stem, '\\', '_');
  std::ranges::replace(ext, '\\', '_');
  auto candidate = options.prefix + stem + options.suffix + ext;
  for (std::uint64_t n = 2; used.contains(candidate); ++n)
    candidate = fmt::format("{}{}{}_{}{}", options.prefix, stem, options.suffix, n, ext);
  used.insert(candidate);
  return candidate;
}

// Checks that the bytes are a design of the expected kind, then names and stores them. On failure
// the file is listed as a problem, remembered as refused, and gets no entry.
std::optional<std::string> Packer::add_bytes(const std::string& full, Bytes bytes, bool sub) {
  // Only designs are packed: a file an assembly names that is anything else stays out of the pack. A design
  // is packed as it is, the reference pictures after its part text included.
  std::optional<assembly::Assembly> inner;
  if (sub) {
    auto read_back = assembly::Assembly::from_text(text_of(bytes));
    if (!read_back) {
      pack.problems.emplace_back(full, "not an assembly: " + read_back.error());
      refused.insert(full);
      return std::nullopt;
    }
    inner = std::move(*read_back);
  } else if (auto part =
                 ombric_part::part::Part::from_text_converting(ombric_part::storage::without_pictures(text_of(bytes)));
             !part) {
    // An older design the program opens through the converter is a design too, packed as it is.
    pack.problems.emplace_back(full, "not a design: " + part.error());
    // The lookup in add_assembly tests this set before reading, so a bad file used many times is
    // reported once.
    refused.insert(full);
    return std::nullopt;
  }
  auto name = name_for(full);
  // Registered before the nested assembly is walked. An assembly that leads back to itself then
  // finds its own name here instead of recursing without end.
  entry_of.emplace(full, name);
  pack.sources.emplace_back(full, name);
  if (inner)
    add_assembly(*inner, parent(full), name);
  else
    pack.entries.emplace_back(name, std::move(bytes));
  return name;
}

// Packs the files the assembly names, depth first, and stores a copy of it whose paths are entry
// names. Its own entry is added last, so nested files come before the assembly that uses them.
void Packer::add_assembly(const assembly::Assembly& a, const std::string& folder, const std::string& name) {
  auto copy = a;
  // set_last_path accepts only absolute paths, which would lead out of the pack.
  copy.last_paths.clear();
  // The entry of a file packed already or packed now; none when it can't be packed.
  const auto entry = [&](const std::string& stored, bool sub, bool record) -> std::optional<std::string> {
    // The normalized full path is the key, so "p.x" and "./p.x" in one folder share an entry.
    const auto full = normalized(joined(folder, stored));
    if (const auto at = entry_of.find(full); at != entry_of.end()) return at->second;
    if (refused.contains(full)) return std::nullopt;
    auto bytes = read(full);
    if (!bytes) {
      // Named designs pass false here, so one that can't be read is skipped without a listed
      // problem.
      if (record) pack.problems.emplace_back(full, bytes.error());
      refused.insert(full);
      return std::nullopt;
    }
    return add_bytes(full, std::move(*bytes), sub);
  };
  // An instance whose file can't be packed keeps its stored path.
  for (auto& i : copy.state.instances)
    if (auto packed = entry(i.source.path(), i.source.is_sub(), true)) path_of(i.source) = std::move(*packed);
  // Read from a, because the instance paths in copy have been rewritten by now while its named
  // designs still hold the old ones.
  const auto placed = assembly::State::placed_designs(a.state.instances);
  for (auto& [design, path] : copy.state.named_designs) {
    if (std::ranges::find(placed, path) != placed.end()) continue;
    if (auto packed = entry(path, false, false)) path = std::move(*packed);
  }
  copy.state.follow_design_files(&a.state);
  // The text is made only after the last path has been rewritten.
  const auto text = copy.to_text();
  pack.entries.emplace_back(name, Bytes(text.begin(), text.end()));
}

Pack pack_with(const assembly::Assembly& a, std::string_view path, const PackOptions& options, const ReadFn& read) {
  Packer packer;
  packer.options = options;
  packer.read = read;
  // The main assembly takes its name first, so it gets the unnumbered one. Registering it under
  // its normalized path lets a nested reference back to it resolve to the main entry.
  const auto main = packer.name_for(path);
  packer.pack.main = main;
  packer.entry_of.emplace(normalized(path), main);
  packer.add_assembly(a, parent(path), main);
  return std::move(packer.pack);
}

ReadFn pack_from(HeldText held) {
  return [held = std::move(held)](const std::string& path) -> std::expected<Bytes, std::string> {
    // Held text wins over the file on disk. The function itself may be empty, and then every read
    // goes to disk.
    if (held) {
      if (const auto text = held(path)) return Bytes(text->begin(), text->end());
    }
    auto bytes = cadkernel::vfs::read(path);
    if (!bytes) return std::unexpected(bytes.error().message);
    return std::move(*bytes);
  };
}

}  // namespace ombric_assembly::files

namespace ombric_assembly::assembly {

// Returns a copy, so set_last_path can compare the old value after erasing or replacing it.
std::optional<std::string> Assembly::last_path(std::uint64_t instance) const {
  const auto at = last_paths.find(instance);
  if (at == last_paths.end()) return std::nullopt;
  return at->second;
}

// No path removes the entry, even for an instance the assembly doesn't have. A failed check
// returns before the map or the revision changes.
std::expected<void, std::string> Assembly::set_last_path(std::uint64_t instance, std::optional<std::string> path) {
  const auto before = last_path(instance);
  if (!path) {
    last_paths.erase(instance);
  } else {
    if (std::ranges::find(state.instances, instance, &model::Instance::id) == state.instances.end())
      return std::unexpected(fmt::format("no instance {}: {}", instance, *path));
    if (!path->starts_with('/') || path->find_first_of("\r\n") != std::string::npos)
      return std::unexpected(fmt::format("\u201c{}\u201d isn't an absolute path on one line", *path));
    last_paths.insert_or_assign(instance, *path);
  }
  // Storing the same path again, or removing one that wasn't there, leaves the revision alone.
  if (last_path(instance) != before) ++revision;
  return {};
}

// Keeps each instance on the same file after a move: "p.x" seen from "/w/a" becomes "../a/p.x"
// seen from "/w/b". The assembly itself isn't changed.
std::pair<Assembly, std::vector<files::RebaseIssue>> Assembly::rebased(std::string_view old_folder,
                                                                       std::string_view new_folder) const {
  const auto from = files::normalized(old_folder);
  const auto to = files::normalized(new_folder);
  auto copy = *this;
  std::vector<files::RebaseIssue> issues;
  const auto backend = cadkernel::vfs::backend();
  for (auto& i : copy.state.instances) {
    const auto full = files::normalized(files::joined(from, i.source.path()));
    auto r = files::relative(to, full);
    if (!r) {
      // With no route to the file, the old path stays and the issue names it.
      issues.push_back({i.source.path(), fmt::format("{} can't be reached relative to {}", base::utf8_lossy(full),
                                                     base::utf8_lossy(to)), i.id});
      continue;
    }
    // The new path is set even when the file is missing; that case only adds an issue. It is
    // copied here because r is moved into the issue.
    files::path_of(i.source) = *r;
    if (!backend->metadata(full))
      issues.push_back({std::move(*r), fmt::format("{} does not exist", base::utf8_lossy(full)), i.id});
  }
  // Taken from the unchanged state, whose paths still match the named designs in copy.
  const auto placed = State::placed_designs(state.instances);
  for (auto& [design, path] : copy.state.named_designs) {
    if (std::ranges::find(placed, path) != placed.end()) continue;
    if (auto r = files::relative(to, files::normalized(files::joined(from, path)))) path = std::move(*r);
  }
  copy.state.follow_design_files(&state);
  return {std::move(copy), std::move(issues)};
}

}  // namespace ombric_assembly::assembly
