// The design library: loading designs once, held designs, one build per (file, configuration), content
// hashes and the search for a design by its document id.
#include <algorithm>
#include <atomic>
#include <bit>
#include <functional>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "base/hash.hpp"
#include "base/utf8.hpp"
#include "cadkernel/vfs.hpp"
#include "ombric_assembly/files.hpp"
#include "ombric_assembly/params.hpp"
#include "ombric_assembly/resolve.hpp"
#include "ombric_part/storage.hpp"

namespace ombric_assembly::resolve {

namespace {

// One counter serves the whole process, so two libraries can never be given the same generation.
std::atomic<std::uint64_t> GENERATIONS{0};

// Counts from 1. Relaxed order is enough because callers only need distinct numbers: the atomic
// add gives each caller its own value, and no other data is published through it.
std::uint64_t take_generation() { return GENERATIONS.fetch_add(1, std::memory_order_relaxed) + 1; }

// Map hashing only (nothing stored depends on it): the standard string hash, words mixed in.
std::size_t text_hash(std::string_view text) { return std::hash<std::string_view>{}(text); }

// A missing configuration mixes in 0 and a present one its text hash plus 1, so that "no
// configuration" and "a configuration with some name" normally land apart. The body is mixed in
// only when the key has one.
std::size_t key_hash(const PartKey& key) {
  std::size_t h = text_hash(key.file);
  h = base::hash_combine(h, key.configuration ? text_hash(*key.configuration) + 1 : 0);
  if (key.body) h = base::hash_combine(h, base::hash_combine(key.body->feature, key.body->index) + 1);
  return h;
}

// The file's design: an assembly when its text begins "ASSEMBLY " and is longer than that word, else a part,
// read without the reference pictures that follow its part text.
Loaded read_design(const std::string& path) {
  // Each way of failing here returns text that begins with the path, so callers can pass the
  // message on without naming the file again.
  auto text = cadkernel::vfs::read_to_string(path);
  if (!text) return std::unexpected(fmt::format("{}: {}", base::utf8_lossy(path), text.error().message));
  if (text->size() > 8 && text->starts_with("ASSEMBLY ")) {
    auto read = Assembly::from_text(*text);
    if (!read) return std::unexpected(fmt::format("{}: {}", base::utf8_lossy(path), read.error()));
    return Doc(std::in_place_index<1>, std::move(*read));
  }
  auto read = Part::from_text(ombric_part::storage::without_pictures(std::move(*text)));
  if (!read) return std::unexpected(fmt::format("{}: {}", base::utf8_lossy(path), read.error()));
  return Doc(std::in_place_index<0>, std::move(*read));
}

std::string not_a_part(const std::string& path) {
  return fmt::format("{} is an assembly, not a part", base::utf8_lossy(path));
}

constexpr std::string_view STOPPED = "stopped before it was built";

// A null flag means that nobody can stop the work, so it counts as not raised.
bool raised(const StopFlag& stop) { return stop && stop->load(std::memory_order_relaxed); }

}  // namespace

std::size_t PartKeyHash::operator()(const PartKey& key) const { return key_hash(key); }

// Hashes the ids as one run of raw bytes, so their order counts as well as their values.
std::size_t PathHash::operator()(const Path& path) const {
  base::Hasher h;
  h.bytes(path.data(), path.size() * sizeof(std::uint64_t));
  return static_cast<std::size_t>(h.finish());
}

std::size_t PartTextHash::operator()(const PartText& key) const {
  return base::hash_combine(key_hash(key.part), text_hash(key.text));
}

std::size_t MeshKeyHash::operator()(const MeshKey& key) const {
  return base::hash_combine(base::hash_combine(key_hash(key.part), text_hash(key.appearance)), key.tolerance);
}

const std::string& doc_id(const Doc& doc) {
  if (const auto* part = std::get_if<Part>(&doc)) return part->state.meta.id;
  return std::get<Assembly>(doc).state.id;
}

// An unnamed design is shown by the stem of its file, and by empty text if the path has no stem.
std::string titled(std::string_view name, std::string_view path) {
  if (!name.empty()) return std::string(name);
  return base::utf8_lossy(params::file_stem(path).value_or(""));
}

// There are three outcomes. No value means the work was stopped or the rebuild did not finish, and
// callers must not store that. A Build holding an error means the configuration could not be
// activated. Otherwise the Build holds the rebuilt part. The loaded design is left untouched
// because all the work happens on a copy, which is also what lets several threads run this at once
// on their own items.
std::optional<Build> configured(const Part& loaded, const PartKey& key, const StopFlag& stop) {
  if (raised(stop)) return std::nullopt;
  Part copy = loaded;
  std::optional<std::string> name;
  // A name the part does not recognise is passed on as it stands, so that activate_config is the
  // one place that rejects it.
  if (key.configuration) name = std::string(copy.config_named(*key.configuration).value_or(*key.configuration));
  if (auto active = copy.activate_config(name); !active) return Build(std::unexpected(std::move(active.error())));
  ombric_part::part::RebuildOptions options;
  options.stop = stop;
  if (!copy.rebuild_with(options).done()) return std::nullopt;
  return Build(std::move(copy));
}

// The path 3, 7, 2 becomes "3/7/2", and an empty path becomes empty text.
std::string path_text(std::span<const std::uint64_t> path) {
  std::string out;
  for (const auto id : path) {
    if (!out.empty()) out += '/';
    out += std::to_string(id);
  }
  return out;
}

Library Library::new_() {
  Library library;
  library.generation = take_generation();
  return library;
}

// An empty base stands for the library's own folder. The result is normalised because docs, builds
// and held compare paths as plain text: two spellings of one file would otherwise be loaded and
// built twice.
std::string Library::full(std::string_view base, std::string_view relative) const {
  return files::normalized(files::joined(base.empty() ? std::string_view(folder) : base, relative));
}

// Failures are remembered like designs, so a file that could not be read keeps returning the same
// error until reload_file or an insert replaces its entry. The pointer leads into docs and must
// not be kept across those calls.
std::expected<const Doc*, std::string> Library::load(const std::string& path) {
  auto at = docs.find(path);
  if (at == docs.end()) at = docs.emplace(path, read_design(path)).first;
  if (!at->second) return std::unexpected(at->second.error());
  return &*at->second;
}

// Looks only at what is already loaded. A remembered read failure matches no id.
bool Library::held_as(const std::string& path, std::string_view id) const {
  const auto at = docs.find(path);
  return at != docs.end() && at->second && doc_id(*at->second) == id;
}

bool Library::holds(const std::string& path, std::string_view id) const {
  if (held_as(path, id)) return true;
  // The path is loaded but held_as refused it, so it has another id or failed to read. What is
  // loaded outranks the disk, and the file is not read again.
  if (docs.contains(path)) return false;
  // This read is not kept in docs, so searching a folder does not fill the library with designs
  // nobody asked for.
  const auto read = read_design(path);
  return read && doc_id(*read) == id;
}

// Never builds anything: null covers both a part that has not been built and one whose build
// failed.
const Part* Library::part(const PartKey& key) const {
  const auto at = builds.find(key.build_key());
  return at != builds.end() && at->second ? &*at->second : nullptr;
}

// The list is worked out once per build and kept in part_lists. Without a finished build the
// shared empty list is returned and nothing is stored, so a later call still sees the parts once
// the build exists.
const std::vector<ombric_part::parts::PartInfo>& Library::parts_of(const PartKey& key) const {
  static const std::vector<ombric_part::parts::PartInfo> NONE;
  auto build_key = key.build_key();
  if (const auto at = part_lists.find(build_key); at != part_lists.end()) return at->second;
  const Part* built = part(build_key);
  if (built == nullptr) return NONE;
  return part_lists.emplace(std::move(build_key), built->parts()).first->second;
}

// Returns a copy of the design as loaded, before any configuration is applied, and does not load
// the file itself.
std::optional<Part> Library::document(const std::string& path) const {
  const auto at = docs.find(path);
  if (at == docs.end() || !at->second) return std::nullopt;
  if (const auto* p = std::get_if<Part>(&*at->second)) return *p;
  return std::nullopt;
}

// Loads the file if need be. Null stands for a failed load and for an assembly alike.
const Part* Library::part_doc(std::string_view relative) {
  const auto doc = load(full("", relative));
  return doc ? std::get_if<Part>(*doc) : nullptr;
}

assembly::PartDocs Library::part_docs() {
  // The function holds a bare pointer to this library, so it must not outlive the library or be
  // used after the library has moved.
  return [this](std::string_view path) { return part_doc(path); };
}

// The given part takes the place of whatever the file holds. Builds made from the old design are
// dropped first, and the path joins held so that files_of finds the design even if it is not on
// disk.
void Library::insert_part(std::string_view relative, Part part) {
  const auto path = full("", relative);
  forget_builds(path);
  held.insert(path);
  docs.insert_or_assign(path, Loaded(Doc(std::in_place_index<0>, std::move(part))));
  generation = take_generation();
}

void Library::insert_assembly(std::string_view relative, Assembly assembly) {
  const auto path = full("", relative);
  held.insert(path);
  docs.insert_or_assign(path, Loaded(Doc(std::in_place_index<1>, std::move(assembly))));
  generation = take_generation();
}

// Nothing is read here. With the entry gone, the next load goes to the disk again, which also
// clears a remembered failure and drops a held design.
void Library::reload_file(std::string_view relative) {
  const auto path = full("", relative);
  forget_builds(path);
  held.erase(path);
  docs.erase(path);
  generation = take_generation();
}

// Every cache derived from a build has to be cleared together with it. parts_of, for example,
// looks in part_lists before builds and would go on returning the old list. A new cache keyed by
// part needs its own line here.
void Library::forget_builds(const std::string& path) {
  // Keys hold normalised paths, so equal components mean equal texts.
  const auto names = [&](const PartKey& key) { return key.file == path; };
  std::erase_if(builds, [&](const auto& entry) { return names(entry.first); });
  std::erase_if(connector_shapes, [&](const auto& entry) { return names(entry.first.part); });
  std::erase_if(box_cache, [&](const auto& entry) { return names(entry.first); });
  std::erase_if(cut_bodies, [&](const auto& entry) { return names(entry.first.part); });
  std::erase_if(display_meshes, [&](const auto& entry) { return names(entry.first.part); });
  std::erase_if(part_lists, [&](const auto& entry) { return names(entry.first); });
  // A result for a pair depends on both parts, so it goes when either of them comes from this
  // file.
  const auto either = [&](const query::PairKey& key) { return names(key.first) || names(key.second); };
  std::erase_if(gaps, [&](const auto& entry) { return either(entry.first); });
  std::erase_if(interference, [&](const auto& entry) { return either(entry.first); });
}

// Covers the loaded design's text, the configuration and the body, and needs no build. There is no
// hash for a file that fails to load or holds an assembly.
std::optional<std::uint64_t> Library::doc_hash(const PartKey& key) {
  const auto doc = load(key.file);
  if (!doc) return std::nullopt;
  const auto* part = std::get_if<Part>(*doc);
  if (part == nullptr) return std::nullopt;
  base::SipHash13 h;
  const auto text = part->text(true);
  h.bytes(text.data(), text.size());
  // The byte 0xff cannot occur in UTF-8 text, so it marks where the text ends. The 1 or 0 before
  // each optional field likewise keeps an absent field apart from a present one.
  h.u8(0xff);
  h.u64(key.configuration ? 1 : 0);
  if (key.configuration) {
    h.bytes(key.configuration->data(), key.configuration->size());
    h.u8(0xff);
  }
  h.u64(key.body ? 1 : 0);
  if (key.body) {
    h.u64(key.body->feature);
    h.u32(key.body->index);
  }
  return h.finish();
}

// Makes sure the key has an entry in builds, then checks the document id. Load failures,
// assemblies and failed configurations are stored as errors, so they are not tried again for the
// next instance of the same file.
std::expected<void, std::string> Library::build(const PartKey& key, std::string_view expected_id) {
  const PartKey build_key = key.build_key();
  auto at = builds.find(build_key);
  if (at == builds.end()) {
    const auto doc = load(build_key.file);
    if (!doc) {
      at = builds.emplace(build_key, std::unexpected(doc.error())).first;
    } else if (!std::holds_alternative<Part>(**doc)) {
      at = builds.emplace(build_key, std::unexpected(not_a_part(build_key.file))).first;
    } else if (collecting) {
      // In a collecting pass the key is only noted, once, and nothing goes into builds. The error
      // returned is a placeholder, which driving() in the pattern code discards.
      if (std::ranges::find(*collecting, build_key) == collecting->end()) collecting->push_back(build_key);
      return std::unexpected(std::string("pending build"));
    } else {
      auto made = configured(std::get<Part>(**doc), build_key, stop);
      // A stopped build is not stored, so a later call starts it afresh.
      if (!made) return std::unexpected(std::string(STOPPED));
      at = builds.emplace(build_key, std::move(*made)).first;
    }
  }
  if (!at->second) return std::unexpected(at->second.error());
  const auto& id = at->second->state.meta.id;
  // Checked on each call and not stored with the build: one instance may expect the right document
  // while another, linked to the same file, expects a different one.
  if (id != expected_id)
    return std::unexpected(fmt::format("{} is document {}, not {}: relink the instance", base::utf8_lossy(build_key.file),
                                       id, expected_id));
  return {};
}

// Unlike build, this checks no document id, ignores the collecting list and reports progress
// before it starts. The pointer leads into builds and is good until forget_builds drops the entry.
std::expected<const Part*, std::string> Library::ensure(const PartKey& key) {
  const PartKey build_key = key.build_key();
  auto at = builds.find(build_key);
  if (at == builds.end()) {
    const auto doc = load(build_key.file);
    if (!doc) return std::unexpected(doc.error());
    if (const auto* loaded = std::get_if<Part>(*doc)) {
      if (progress && *progress && !raised(stop))
        (*progress)(Progress{titled(loaded->state.meta.name, build_key.file), 0, 1});
      auto made = configured(*loaded, build_key, stop);
      if (!made) return std::unexpected(std::string(STOPPED));
      at = builds.emplace(build_key, std::move(*made)).first;
    } else {
      at = builds.emplace(build_key, std::unexpected(not_a_part(build_key.file))).first;
    }
  }
  if (!at->second) return std::unexpected(at->second.error());
  return &*at->second;
}

// Finds the part that drives a pattern and builds it. The instance must exist, be unsuppressed and
// not be a subassembly. Its placement is returned with the key because the caller has to carry
// part coordinates into the level.
std::expected<std::pair<cadkernel::math::Frame, PartKey>, std::string> Library::driver(
    std::span<const model::Instance> instances, std::string_view folder_of, std::uint64_t pattern,
    std::uint64_t instance) {
  const auto found = std::ranges::find(instances, instance, &model::Instance::id);
  if (found == instances.end() || found->suppressed)
    return std::unexpected(fmt::format("pattern {}: instance {} is not active", pattern, instance));
  if (found->source.is_sub())
    return std::unexpected(fmt::format("pattern {}: instance {} is not a part", pattern, instance));
  PartKey key{full(folder_of, found->source.path()), std::nullopt, std::nullopt};
  // An instance of a whole part sets only the configuration. An instance of one part of a design
  // also names the body, which stays in the returned key.
  if (const auto* whole = std::get_if<model::Source::Part>(&found->source.kind)) key.configuration = whole->config;
  if (const auto* one = std::get_if<model::Source::DesignPart>(&found->source.kind)) {
    key.configuration = one->config;
    key.body = one->part;
  }
  if (auto built = build(key, found->source.id()); !built) return std::unexpected(std::move(built.error()));
  return std::pair{found->placement, std::move(key)};
}

std::vector<std::string> Library::files_of(std::string_view id) {
  std::vector<std::string> found;
  const auto listed = [&](const std::string& path) { return std::ranges::find(found, path) != found.end(); };
  for (const auto& path : held)
    if (held_as(path, id)) found.push_back(path);
  // Held paths come out of a hash set: put them in a fixed order before the disk search adds to them.
  std::ranges::sort(found);
  const auto backend = cadkernel::vfs::backend();
  // The library's folder has depth 1 and folders are entered down to depth 3: a/b/x.part is found,
  // a/b/c/x.part is not.
  std::vector<std::pair<std::string, int>> stack{{folder, 1}};
  while (!stack.empty()) {
    auto [dir, depth] = std::move(stack.back());
    stack.pop_back();
    auto entries = backend->read_dir(dir);
    // A folder that cannot be listed is passed over and the search goes on.
    if (!entries) continue;
    for (const auto& entry : *entries) {
      const auto& whole = entry.full_path;
      const auto slash = whole.rfind('/');
      const std::string_view name = slash == std::string::npos ? std::string_view(whole)
                                                               : std::string_view(whole).substr(slash + 1);
      if (name.starts_with('.')) continue;
      if (entry.is_dir) {
        if (depth < 3) stack.emplace_back(whole, depth + 1);
        continue;
      }
      const auto dot = name.rfind('.');
      if (dot == std::string_view::npos) continue;
      const auto ext = name.substr(dot + 1);
      if (ext != "asm" && ext != "part") continue;
      const auto path = files::normalized(whole);
      // Held paths are already in the list, so listed() prevents duplicates and saves reading
      // those files. Otherwise holds() may read the whole file from disk.
      if (!listed(path) && holds(path, id)) found.push_back(path);
    }
  }
  std::vector<std::string> out;
  const auto base = files::normalized(folder);
  for (const auto& path : found) {
    auto rel = files::relative(base, path);
    // Held designs may lie outside the folder. Their relative path would climb out through "..",
    // so they are left out.
    if (!rel || *rel == ".." || rel->starts_with("../")) continue;
    out.push_back(std::move(*rel));
  }
  // Sorted again, so the answer does not depend on the order in which folders were listed.
  std::ranges::sort(out);
  return out;
}

}  // namespace ombric_assembly::resolve
