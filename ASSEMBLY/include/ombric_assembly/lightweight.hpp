// Display meshes of parts kept on disk, one binary record file per mesh, and the display list built from
// them, building and meshing only the parts the records lack.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ombric_assembly/display.hpp"
#include "ombric_assembly/resolve/types.hpp"
#include "ombric_part/display.hpp"

namespace ombric_assembly::lightweight {

using ombric_part::display::DisplayMesh;

inline constexpr std::uint32_t RECORD_VERSION = 3;

// The folder of the record files; every access goes through the file-system backend in force.
struct MeshCache {
  std::string folder;

  // The record file of the key: 16 lower-case hex digits and ".mesh", directly in the folder.
  std::string file_of(std::uint64_t key) const;
  // The mesh of a good record; none when the file is missing, unreadable, foreign, of another version,
  // short or inconsistent.
  std::optional<DisplayMesh> get(std::uint64_t key) const;
  // Writes the record, making the folder first; the path and the file layer's sentence on failure.
  std::expected<void, std::string> put(std::uint64_t key, const DisplayMesh& mesh) const;
};

// SipHash-1-3 with zero keys over the document hash, the tolerance's bits and the record version.
std::uint64_t record_key(std::uint64_t doc_hash, double tolerance);

// The record of a mesh: "OMDM", the version, then six counted arrays, little-endian.
std::vector<std::uint8_t> encode(const DisplayMesh& mesh);
// The mesh of a record's bytes; none unless it is a good record (bytes after it are ignored).
std::optional<DisplayMesh> decode(std::span<const std::uint8_t> bytes);

// A cursor over record bytes; every read checks that enough bytes remain.
struct Reader {
  std::span<const std::uint8_t> bytes;
  std::size_t at = 0;

  std::size_t remaining() const { return bytes.size() - at; }
  std::optional<std::uint8_t> u8();
  std::optional<std::uint32_t> u32();
  std::optional<std::uint64_t> u64();
  std::optional<double> f64();
  // A flag byte: 0 false, 1 true, anything else none.
  std::optional<bool> flag();

  // A u32 count, refused when fewer than count × min_size bytes remain, then that many items.
  template <class F>
  auto many(std::size_t min_size, F&& item) -> std::optional<std::vector<typename decltype(item(*this))::value_type>> {
    using T = typename decltype(item(*this))::value_type;
    const auto count = u32();
    if (!count || static_cast<std::uint64_t>(*count) * min_size > remaining()) return std::nullopt;
    std::vector<T> out;
    out.reserve(*count);
    for (std::uint32_t i = 0; i < *count; ++i) {
      auto one = item(*this);
      if (!one) return std::nullopt;
      out.push_back(std::move(*one));
    }
    return out;
  }
};

// The display list of `display`, with part meshes from the cache where it has them; the parts it lacks
// are built, meshed and written back. No face colours; cut leaves get plain meshes of their own. Never fails.
display::AssemblyDisplay display_cached(resolve::Library& library, const resolve::Resolved& resolved,
                                        const MeshCache& cache, double tolerance);

}  // namespace ombric_assembly::lightweight
