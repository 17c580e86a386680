// Per-design cache folders: named by the hash of the design's real path, the 200 newest kept by an index,
// holding the view and output records.
#include <algorithm>
#include <fmt/core.h>

#include "base/hash.hpp"
#include "base/utf8.hpp"
#include "ombric_core/messages.hpp"
#include "base/decimal.hpp"
#include "base/white_space.hpp"
#include "ombric_part/part.hpp"
#include "paths.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/engine/files.hpp"

namespace tarnel_fe::engine::files {

namespace vfs = cadkernel::vfs;

namespace {

// Limit on the folders listed in the index; touch deletes those beyond it.
constexpr std::size_t kCacheFolders = 200;

Path files_folder(const Path& folder) { return child(folder, "Files"); }

// A name `touch` writes: 16 lower-case hexadecimal digits. Only such index lines are ever deleted.
bool cache_name(std::string_view line) {
  return line.size() == 16 &&
         std::all_of(line.begin(), line.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace

// The real path is hashed, so different routes to one file, such as through a symbolic link, share
// a folder. Padding to 16 lower-case hexadecimal digits gives the shape cache_name accepts.
Path cache_of(const Path& folder, const Path& design) {
  const std::string real = base::utf8_lossy(real_path(design));
  return child(files_folder(folder), fmt::format("{:016x}", base::hash_bytes(real)));
}

// Moves the design's folder to the front of the index, deletes the folders that fall off its end
// and returns the cache path. The writers here call it first, so writing a record also marks the
// design as recently used.
std::expected<Path, std::string> touch(const Path& folder, const Path& design) {
  const Path cache = cache_of(folder, design);
  if (auto error = write_bytes(child(cache, "path"), bytes_of(base::utf8_lossy(real_path(design))))) {
    return std::unexpected(std::move(*error));
  }
  const std::string name = name_of(cache);
  const Path index_path = child(files_folder(folder), "index");
  const std::string index = record_text(index_path);
  // The current name goes in first and its old line is skipped below, which keeps the index
  // ordered from newest to oldest. The views point into name and index, so both strings must
  // outlive this list.
  std::vector<std::string_view> names{name};
  for (const auto line : record_lines(index)) {
    // Lines that are not cache folder names cannot come from here: they are dropped unread.
    if (line != name && cache_name(line)) names.push_back(line);
  }
  if (names.size() > kCacheFolders) {
    // With 200 valid other names in the index, the new one makes 201, and the entry at position
    // 200, the oldest, loses its folder.
    for (std::size_t i = kCacheFolders; i < names.size(); ++i) {
      (void)vfs::backend()->remove_dir_all(child(files_folder(folder), names[i]));
    }
    names.resize(kCacheFolders);
  }
  std::string text;
  for (const auto n : names) {
    text += n;
    text += '\n';
  }
  if (auto error = write_bytes(index_path, bytes_of(text))) return std::unexpected(std::move(*error));
  return cache;
}

// Copies the records to the folder of the new path; the old ones are left in place. A record that
// cannot be read is skipped, while a failed write stops the copy and is reported under the new
// design's name. "path" is not in the list because touch has just written it for the new design.
std::optional<std::string> move_cache(const Path& folder, const Path& old_design, const Path& new_design) {
  const Path from = cache_of(folder, old_design);
  const auto target = touch(folder, new_design);
  if (!target) return target.error();
  for (const char* record : {"view", "outputs", "healthy", "repaired", "hash", "holes"}) {
    auto bytes = vfs::backend()->read(child(from, record));
    if (!bytes) continue;
    if (auto written = vfs::backend()->write(child(*target, record), *bytes); !written) {
      return name_of(new_design) + ": " + ombric_core::messages::io_why(written.error());
    }
  }
  return std::nullopt;
}

std::optional<std::string> write_view(const Path& folder, const Path& design, std::string_view text) {
  const auto cache = touch(folder, design);
  if (!cache) return cache.error();
  return write_bytes(child(*cache, "view"), bytes_of(text));
}

// Reads without touch, so looking at a view does not change the design's place in the index.
std::optional<std::string> read_view(const Path& folder, const Path& design) {
  return utf8_file(child(cache_of(folder, design), "view"));
}

// Saves the health record together with a key that read_health must be given again to accept it.
std::optional<std::string> write_health(const Path& folder, const Path& design, const design::Health& health,
                                        std::uint64_t key) {
  const auto cache = touch(folder, design);
  if (!cache) return cache.error();
  if (health.healthy) {
    if (auto error = write_bytes(child(*cache, "healthy"), bytes_of(health.healthy->text(true)))) return error;
  }
  std::string lines;
  for (const auto& [feature, name, index] : health.repaired) {
    lines += fmt::format("{}\t{}\t{}\n", feature, name, index);
  }
  if (auto error = write_bytes(child(*cache, "repaired"), bytes_of(lines))) return error;
  // The key is written last: if an earlier write fails, the function returns before the new key is
  // recorded.
  return write_bytes(child(*cache, "hash"), bytes_of(std::to_string(key)));
}

std::optional<design::Health> read_health(const Path& folder, const Path& design, std::uint64_t key) {
  const Path cache = cache_of(folder, design);
  const auto hash = utf8_file(child(cache, "hash"));
  // A number that does not parse gives an empty optional, which never equals the key, so a damaged
  // hash is refused just like a different one.
  if (!hash || base::parse_whole<std::uint64_t>(base::trim(*hash)) != key) return std::nullopt;
  const auto text = utf8_file(child(cache, "healthy"));
  if (!text) return std::nullopt;
  auto part = ombric_part::part::Part::from_text(*text);
  if (!part) return std::nullopt;
  // The part comes from its text alone, so it is rebuilt before it is handed on as the healthy
  // part.
  part->rebuild();
  design::Health health{std::move(*part), {}};
  const std::string repaired = record_text(child(cache, "repaired"));
  for (const auto line : record_lines(repaired)) {
    const auto fields = cut_at(line, '\t');
    // A line with too few fields or an unreadable number is skipped, and the other repairs still
    // load.
    if (fields.size() < 3) continue;
    const auto feature = base::parse_whole<std::uint64_t>(fields[0]);
    const auto index = base::parse_whole<std::size_t>(fields[2]);
    if (feature && index) health.repaired.emplace(*feature, std::string(fields[1]), *index);
  }
  return health;
}

// Writes an exported file and then notes it in the design's list of outputs, one entry per file
// extension. The file comes first, so an error from the later steps concerns the list and not the
// output itself.
std::optional<std::string> write_output(const std::optional<Path>& folder, const std::optional<Path>& design,
                                        const Path& output, const vfs::Bytes& bytes, std::uint64_t stamp,
                                        bool fresh) {
  if (auto error = fresh ? write_fresh(output, bytes) : write_bytes(output, bytes)) return error;
  // Without a cache folder or a design path there is nowhere to keep the note, and the write alone
  // counts as success.
  if (!folder || !design) return std::nullopt;
  const std::string kind = extension_of(name_of(output)).value_or(std::string());
  std::vector<Made> list = made(*folder, *design);
  // A new output replaces the earlier entry of its kind; files without an extension share the
  // empty kind.
  std::erase_if(list, [&](const Made& m) { return m.kind == kind; });
  list.push_back({kind, base::utf8_lossy(output), stamp});
  const auto cache = touch(*folder, *design);
  if (!cache) return cache.error();
  std::string text;
  for (const Made& m : list) text += m.kind + "\t" + std::to_string(m.stamp) + "\t" + m.path + "\n";
  return write_bytes(child(*cache, "outputs"), bytes_of(text));
}

std::vector<Made> made(const Path& folder, const Path& design) {
  const std::string text = record_text(child(cache_of(folder, design), "outputs"));
  std::vector<Made> out;
  for (const auto line : record_lines(text)) {
    const std::size_t first = line.find('\t');
    if (first == std::string_view::npos) continue;
    // Only the first two tabs separate fields. The path comes last and takes the rest of the line,
    // so a tab inside it survives.
    const std::size_t second = line.find('\t', first + 1);
    if (second == std::string_view::npos) continue;
    const auto stamp = base::parse_whole<std::uint64_t>(line.substr(first + 1, second - first - 1));
    const std::string_view path = line.substr(second + 1);
    if (!stamp || path.empty()) continue;
    out.push_back({std::string(line.substr(0, first)), std::string(path), *stamp});
  }
  return out;
}

}  // namespace tarnel_fe::engine::files
