// The crash-recovery store: one folder per kept document under the application folder's "Recovery", with
// the document's text, its record "entry", an advisory "lock" while a running program owns it, and for part
// designs their pictures, for assemblies their held designs, pictures and copies. Folders are made 0700 and
// files 0600: they are copies of the user's designs. Every access but the lock goes through the backend.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ombric_core/assembly_doc.hpp"
#include "ombric_core/picture.hpp"
#include "tarnel_fe/engine/files.hpp"

namespace tarnel_fe::engine::files {

// The record of one entry.
struct Entry {
  // The FNV-1a hash of the document's file as last read or written.
  std::optional<std::uint64_t> disk;
  std::optional<DesignKey> key;
  Origin origin{Untitled{}};
  // Never empty in a readable entry.
  std::string title;
  std::optional<std::string> place;
  // The FNV-1a hash of the document's text as last saved or opened.
  std::uint64_t saved = 0;
  // Seconds since 1970 of the last write.
  std::uint64_t at = 0;

  // "title", the origin line, "saved", "at", then "place", "disk" and "key" when present; a line each.
  std::string text() const;
  // The record of an entry file's text; none when unreadable (bad "saved" or "at", no title).
  static std::optional<Entry> read(std::string_view text);
  friend bool operator==(const Entry&, const Entry&) = default;
};

// The folder of an entry: "<app>/Recovery/<id>". Ids are plain names: every function below treats an id
// with a "/", "." or ".." as an entry that is not there.
Path entry_folder(const Path& app, std::string_view id);

// Every readable entry, oldest "at" first, then by id byte order.
std::vector<std::string> recovery_ids(const Path& app);

// An exclusive, non-blocking lock on the file in the folder (both made on the way): whether it is free
// (false only when another process holds it) and the descriptor holding it, or -1. The descriptor is
// close-on-exec, so that a program started from this one never keeps the lock.
std::pair<bool, int> hold(const Path& folder, std::string_view name);
std::pair<bool, int> hold_recovery(const Path& app, std::string_view id);

struct Recovered {
  Entry entry;
  std::string text;
};
std::optional<Recovered> read_recovery(const Path& app, std::string_view id);
// "design.part", then "entry"; the first failure's sentence.
std::optional<std::string> write_recovery(const Path& app, std::string_view id, const Entry& entry,
                                          std::string_view text);

// Reads a copied file: its bytes, or a sentence.
using ReadCopy = std::function<std::expected<cadkernel::vfs::Bytes, std::string>(const Path&)>;
// The registry key of a held design's path, when it has one.
using KeyOf = std::function<std::optional<DesignKey>(const Path&)>;

// An assembly's entry: its text, held designs, pictures by content hash, copies, the index "designs" and
// last the record.
std::optional<std::string> write_recovery_set(const Path& app, std::string_view id, const Entry& entry,
                                              const ombric_core::assembly_doc::Recovery& recovery,
                                              const std::vector<Path>& copies, const ReadCopy& read_copy,
                                              const KeyOf& key_of);

struct RecoveredSet {
  Entry entry;
  ombric_core::assembly_doc::Recovery recovery;
  std::vector<Path> copies;
  std::vector<std::pair<Path, DesignKey>> keys;
};
std::optional<RecoveredSet> read_recovery_set(const Path& app, std::string_view id);

// One picture of a part design's entry. Only names "pictures/<one plain name>" are kept; any other name is
// refused with a sentence, so that a name from a design file never writes outside the entry.
std::optional<std::string> write_recovery_picture(const Path& app, std::string_view id, std::string_view name,
                                                  const cadkernel::vfs::Bytes& bytes);
// The pictures of a part design's entry under their names "pictures/<name>".
ombric_core::picture::Pictures recovery_pictures(const Path& app, std::string_view id);

// Deletes the entry folder and everything in it; errors are ignored.
void remove_recovery(const Path& app, std::string_view id);

}  // namespace tarnel_fe::engine::files
