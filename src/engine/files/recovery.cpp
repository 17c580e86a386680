// The crash-recovery store: entry records, part and assembly entries, pictures, listing and the locks.
#include "tarnel_fe/engine/files/recovery.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>

#include <fmt/core.h>

#include "base/hash.hpp"
#include "base/utf8.hpp"
#include "paths.hpp"

namespace tarnel_fe::engine::files {

namespace {

namespace vfs = cadkernel::vfs;

// The owner may list, enter and change the folder; group and others get no access.
constexpr mode_t kPrivateDir = 0700;
constexpr mode_t kPrivateFile = 0600;

// An unsigned decimal number, one leading "+" allowed; nothing for anything else or beyond 64 bits.
std::optional<std::uint64_t> decimal_u64(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, because unsigned overflow would wrap unnoticed. With
    // 1844674407370955161 read so far, a next digit 5 just reaches the 64-bit maximum and passes,
    // while 6 is refused.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// Exactly 16 characters read as hexadecimal, either case; a leading "+" counts as one of them.
std::optional<std::uint64_t> key_digits(std::string_view text) {
  // The length is checked before the sign is taken off, so "+" with 15 digits passes and "+" with
  // 16 doesn't.
  if (text.size() != 16) return std::nullopt;
  if (text.starts_with('+')) text.remove_prefix(1);
  std::uint64_t value = 0;
  for (const char c : text) {
    unsigned digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
    // At most 16 digits of four bits each arrive here, which fills 64 bits without losing any.
    value = value << 4 | digit;
  }
  return value;
}

// The zero padding matters: key_digits refuses text that isn't 16 characters long.
std::string hex16(std::uint64_t value) { return fmt::format("{:016x}", value); }

// The key and the value of a record line: split at its first tab; no tab makes it all key.
std::pair<std::string_view, std::string_view> key_value(std::string_view line) {
  const std::size_t tab = line.find('\t');
  if (tab == std::string_view::npos) return {line, {}};
  // Further tabs stay in the value, so "held", "0" and a path separated by tabs split into "held"
  // and the rest. A second call on that rest then parts number and path.
  return {line.substr(0, tab), line.substr(tab + 1)};
}

// Makes the folder and its parents; the folder itself gets `mode`, parents the usual 0777.
void make_folders(const Path& folder, mode_t mode) {
  std::string prefix;
  const auto parts = components(folder);
  // Works from the top down, since mkdir makes one level at a time. Its result is ignored: a
  // folder that exists already is the normal case, and a real failure shows when a file is written
  // into it.
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (parts[i] == "/") {
      prefix = "/";
      continue;
    }
    if (!prefix.empty() && prefix.back() != '/') prefix += '/';
    prefix += parts[i];
    // ".." stays in the prefix as a step upwards but is no folder to create.
    if (parts[i] == "..") continue;
    (void)::mkdir(prefix.c_str(), i + 1 == parts.size() ? mode : 0777);
  }
}

// "Recovery" and the entry folder, made private even when an older run left them open to others.
void private_entry(const Path& app, std::string_view id) {
  // Each folder is made first and then given its mode, because mkdir leaves the mode of an
  // existing folder alone. The store comes before the entry, so the outer folder is closed first.
  const Path store = child(app, "Recovery");
  make_folders(store, kPrivateDir);
  (void)::chmod(store.c_str(), kPrivateDir);
  const Path entry = child(store, id);
  make_folders(entry, kPrivateDir);
  (void)::chmod(entry.c_str(), kPrivateDir);
}

// A file of the entry, written whole and readable by its owner only.
std::optional<std::string> keep_file(const Path& path, std::string_view text) {
  // write_bytes puts the file in place before its mode is set. The callers run private_entry
  // first, which sets out to close the folders around it beforehand.
  if (auto error = write_bytes(path, bytes_of(text))) return error;
  (void)::chmod(path.c_str(), kPrivateFile);
  return std::nullopt;
}
// The same as keep_file for data that is already bytes, such as pictures and copies.
std::optional<std::string> keep_bytes(const Path& path, const vfs::Bytes& bytes) {
  if (auto error = write_bytes(path, bytes)) return error;
  (void)::chmod(path.c_str(), kPrivateFile);
  return std::nullopt;
}

// A failed existence test counts as absent.
bool file_there(const Path& path) {
  const auto found = vfs::exists(path);
  return found && *found;
}

// "pictures/<one plain name>": the plain name, else nothing.
std::optional<std::string_view> picture_leaf(std::string_view name) {
  constexpr std::string_view kFolder = "pictures/";
  if (!name.starts_with(kFolder)) return std::nullopt;
  const std::string_view leaf = name.substr(kFolder.size());
  // "pictures/a.png" gives "a.png". "pictures/../entry" and "pictures/" give nothing, so a picture
  // name can't point at other files of the entry.
  if (!plain_name(leaf)) return std::nullopt;
  return leaf;
}

// Guards numbers from the index before they become part of a path such as "held0.part". A slash or
// ".." can't get through.
bool all_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

// One line per value: a word, a tab and the value, except "untitled", which stands alone.
// Entry::read takes the lines back by their words. `place`, `disk` and `key` are left out when
// unset.
std::string Entry::text() const {
  std::string out = "title\t" + title + "\n";
  std::visit(
      [&]<class O>(const O& from) {
        if constexpr (std::is_same_v<O, Untitled>) {
          out += "untitled\n";
        } else if constexpr (std::is_same_v<O, Example>) {
          out += "example\t" + from.name + "\n";
        } else {
          // The file, kept and pack origins share this branch, and word() tells them apart in the
          // record.
          out += std::string(origin.word()) + "\t" + base::utf8_lossy(from.path) + "\n";
        }
      },
      origin.from);
  out += "saved\t" + std::to_string(saved) + "\n";
  out += "at\t" + std::to_string(at) + "\n";
  if (place) out += "place\t" + *place + "\n";
  if (disk) out += "disk\t" + std::to_string(*disk) + "\n";
  if (key) out += "key\t" + hex16(key->value) + "\n";
  return out;
}

// Lines with unknown words are skipped, and a repeated word takes its last value. Absent lines
// leave the defaults of Entry in place.
std::optional<Entry> Entry::read(std::string_view text) {
  Entry entry;
  for (const auto line : record_lines(text)) {
    const auto [k, v] = key_value(line);
    if (k == "title") {
      entry.title = std::string(v);
    } else if (k == "place") {
      entry.place = std::string(v);
    } else if (k == "untitled") {
      entry.origin = Origin{Untitled{}};
    } else if (k == "example") {
      entry.origin = Origin{Example{std::string(v)}};
    } else if (k == "file") {
      entry.origin = Origin{FromFile{Path(v)}};
    } else if (k == "kept") {
      entry.origin = Origin{FromKept{Path(v)}};
    } else if (k == "pack") {
      entry.origin = Origin{FromPack{Path(v)}};
    } else if (k == "saved" || k == "at") {
      const auto n = decimal_u64(v);
      // A broken "saved" or "at" number rejects the whole entry, whereas a broken "disk" or "key"
      // merely leaves that field unset.
      if (!n) return std::nullopt;
      (k == "saved" ? entry.saved : entry.at) = *n;
    } else if (k == "disk") {
      entry.disk = decimal_u64(v);
    } else if (k == "key") {
      const auto n = key_digits(v);
      entry.key = n ? std::optional<DesignKey>(DesignKey{*n}) : std::nullopt;
    }
  }
  // A title is the one value an entry must have.
  if (entry.title.empty()) return std::nullopt;
  return entry;
}

// Joins the names without testing them. Callers check `id` with plain_name first, since ".." would
// lead out of the store.
Path entry_folder(const Path& app, std::string_view id) { return child(child(app, "Recovery"), id); }

// Lists entries by their `at` value, lowest first. Equal values are ordered by id, because the
// pairs compare their second half next.
std::vector<std::string> recovery_ids(const Path& app) {
  auto listed = vfs::backend()->read_dir(child(app, "Recovery"));
  if (!listed) return {};
  std::vector<std::pair<std::uint64_t, std::string>> found;
  for (const auto& item : *listed) {
    if (!item.is_dir) continue;
    const auto parts = components(item.full_path);
    if (parts.empty()) continue;
    std::string id = base::utf8_lossy(parts.back());
    // A folder counts only if its record and design can both be read, so half-written entries and
    // stray folders don't appear.
    if (const auto read = read_recovery(app, id)) found.emplace_back(read->entry.at, std::move(id));
  }
  std::sort(found.begin(), found.end());
  std::vector<std::string> ids;
  ids.reserve(found.size());
  for (auto& [at, id] : found) ids.push_back(std::move(id));
  return ids;
}

// Three outcomes: {true, fd} holds the lock, {false, -1} means it is held elsewhere, and {true,
// -1} means locking isn't possible here and the caller may go on without it. The caller owns the
// descriptor; closing it releases the lock.
std::pair<bool, int> hold(const Path& folder, std::string_view name) {
  make_folders(folder, kPrivateDir);
  const Path path = child(folder, name);
  // O_CLOEXEC keeps the descriptor from programs started later, which would otherwise keep the
  // lock alive after this process closes it. The file is created when missing and stays
  // afterwards.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, kPrivateFile);
  if (fd < 0) return {true, -1};
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return {true, fd};
  // Saved at once, because close() may overwrite errno.
  const int why = errno;
  ::close(fd);
  // EWOULDBLOCK is the sign of a lock held through another open of the file, which can also be in
  // this process. Other errors count as no locking.
  return {why != EWOULDBLOCK, -1};
}

// Makes the entry folder if needed, so an entry can be locked before its first write. An id that
// isn't a plain name creates nothing and is reported like a lock that can't be had.
std::pair<bool, int> hold_recovery(const Path& app, std::string_view id) {
  if (!plain_name(id)) return {true, -1};
  private_entry(app, id);
  return hold(entry_folder(app, id), "lock");
}

// Needs both "entry" and "design.part", readable and in UTF-8, and a record that Entry::read
// accepts. It changes nothing on disk.
std::optional<Recovered> read_recovery(const Path& app, std::string_view id) {
  if (!plain_name(id)) return std::nullopt;
  const Path folder = entry_folder(app, id);
  const auto record = utf8_file(child(folder, "entry"));
  if (!record) return std::nullopt;
  auto entry = Entry::read(*record);
  if (!entry) return std::nullopt;
  auto text = utf8_file(child(folder, "design.part"));
  if (!text) return std::nullopt;
  return Recovered{std::move(*entry), std::move(*text)};
}

std::optional<std::string> write_recovery(const Path& app, std::string_view id, const Entry& entry,
                                          std::string_view text) {
  if (!plain_name(id)) return fmt::format("{}: not a recovery entry", id);
  private_entry(app, id);
  const Path folder = entry_folder(app, id);
  // The design goes first and the record last. If the first write of an entry stops in between,
  // there is no "entry" file and the readers pass the folder over.
  if (auto error = keep_file(child(folder, "design.part"), text)) return error;
  return keep_file(child(folder, "entry"), record_file(entry.text()));
}

// Keeps an assembly with the designs, pictures and copies it uses. The index is built in memory
// while the files are written, and goes to disk after them, so it names files that are already
// there.
std::optional<std::string> write_recovery_set(const Path& app, std::string_view id, const Entry& entry,
                                              const ombric_core::assembly_doc::Recovery& recovery,
                                              const std::vector<Path>& copies, const ReadCopy& read_copy,
                                              const KeyOf& key_of) {
  if (!plain_name(id)) return fmt::format("{}: not a recovery entry", id);
  private_entry(app, id);
  const Path folder = entry_folder(app, id);
  if (auto error = keep_file(child(folder, "design.part"), recovery.text)) return error;

  std::string index = "root\t" + base::utf8_lossy(recovery.folder) + "\n";
  if (recovery.file) index += "file\t" + base::utf8_lossy(*recovery.file) + "\n";
  for (std::size_t i = 0; i < recovery.designs.size(); ++i) {
    const auto& held = recovery.designs[i];
    // The position in the list ties the lines together: "held", "held-key" and "picture" lines
    // with the same number belong to one design.
    const std::string n = std::to_string(i);
    if (auto error = keep_file(child(folder, "held" + n + ".part"), held.part.text(true))) return error;
    index += "held\t" + n + "\t" + base::utf8_lossy(held.path) + "\n";
    if (key_of) {
      // `key_of` may be empty or know no key for the path; the design then has no "held-key" line.
      if (const auto key = key_of(held.path)) index += "held-key\t" + n + "\t" + hex16(key->value) + "\n";
    }
    for (const auto& [name, bytes] : held.pictures) {
      static const vfs::Bytes kNone;
      // A picture without bytes is stored as an empty file, so its name is not lost.
      const vfs::Bytes& data = bytes ? *bytes : kNone;
      // The file is named after its content, so a picture used by two designs is stored once under
      // one name.
      const std::string hash =
          hex16(base::hash_bytes(std::string_view(reinterpret_cast<const char*>(data.data()), data.size())));
      const Path file = child(child(folder, "pictures"), hash);
      // Nothing is written again for content that an earlier save already stored.
      if (!file_there(file)) {
        if (auto error = keep_bytes(file, data)) return error;
      }
      // The picture's own name comes last, because key_value cuts at the first tab and leaves
      // whatever follows to the name.
      index += "picture\t" + n + "\t" + hash + "\t" + name + "\n";
    }
  }
  for (std::size_t i = 0; i < copies.size(); ++i) {
    const std::string n = std::to_string(i);
    const std::string name = name_of(copies[i]);
    // The numbered folder keeps two copies with the same file name apart. A path that ends in no
    // name is stored as "copy".
    const Path file = child(child(child(folder, "copies"), n), name.empty() ? "copy" : name);
    if (!file_there(file)) {
      // Without a `read_copy` function the copy fails like an unreadable one, and the error ends
      // the save.
      auto bytes = read_copy ? read_copy(copies[i]) : std::unexpected(std::string("it can't be read"));
      if (!bytes) return name_of(copies[i]) + ": " + bytes.error();
      if (auto error = keep_bytes(file, *bytes)) return error;
    }
    index += "copy\t" + n + "\t" + base::utf8_lossy(copies[i]) + "\n";
  }
  // An earlier failure returns before this line, so "designs" and "entry" keep their former
  // content. record_file protects lines whose last field ends in a carriage return.
  if (auto error = keep_file(child(folder, "designs"), record_file(std::move(index)))) return error;
  return keep_file(child(folder, "entry"), record_file(entry.text()));
}

// Reads what write_recovery_set wrote. It gives nothing when the entry, the index or a held design
// can't be read; pictures and keys that don't read are just left out.
std::optional<RecoveredSet> read_recovery_set(const Path& app, std::string_view id) {
  auto first = read_recovery(app, id);
  if (!first) return std::nullopt;
  const Path folder = entry_folder(app, id);
  const auto index = utf8_file(child(folder, "designs"));
  // An entry folder holding just a single part has no "designs" file and ends here; read_recovery
  // is the way to read it.
  if (!index) return std::nullopt;

  RecoveredSet set{std::move(first->entry), {}, {}, {}};
  set.recovery.text = std::move(first->text);
  // Held designs by their number as written, in the order of their lines.
  std::vector<std::string> held_numbers;
  // Keys are collected by number and matched after the loop, so a "held-key" line may stand before
  // or after its "held" line.
  std::map<std::string, DesignKey, std::less<>> keys;
  for (const auto line : record_lines(*index)) {
    const auto [kind, rest] = key_value(line);
    const auto [field, tail] = key_value(rest);
    // True when the line holds a word and at most one value. "root" and "file" need this form; the
    // other kinds need a number and a further field.
    const bool two_fields = rest.find('\t') == std::string_view::npos;
    if (two_fields && kind == "root") {
      set.recovery.folder = std::string(rest);
    } else if (two_fields && kind == "file") {
      set.recovery.file = std::string(rest);
    } else if (kind == "held" && !two_fields) {
      if (!all_digits(field)) return std::nullopt;
      auto text = utf8_file(child(folder, "held" + std::string(field) + ".part"));
      // A missing or broken held design gives up the whole set rather than returning an assembly
      // with a part absent.
      if (!text) return std::nullopt;
      auto design = ombric_core::picture::read_text(std::move(*text));
      if (!design) return std::nullopt;
      set.recovery.designs.push_back({std::string(tail), std::move(design->part), std::move(design->pictures)});
      // Grows in step with `designs`, so a position found here is also the position of the design.
      // The picture lines and the last loop rely on that.
      held_numbers.emplace_back(field);
    } else if (kind == "held-key" && !two_fields) {
      if (tail.size() == 16) {
        if (const auto n = key_digits(tail)) keys.insert_or_assign(std::string(field), DesignKey{*n});
      }
    } else if (kind == "picture" && !two_fields) {
      const auto [hash, name] = key_value(tail);
      // The hash becomes a file name, so it must be 16 hexadecimal digits. key_digits would accept
      // a leading "+", which hex16 doesn't write, hence the extra test.
      if (tail.find('\t') == std::string_view::npos || !key_digits(hash) || hash.starts_with('+')) continue;
      const auto at = std::find(held_numbers.begin(), held_numbers.end(), field);
      // A picture line counts only after the "held" line with its number, which is the order the
      // writer uses.
      if (at == held_numbers.end()) continue;
      auto bytes = vfs::backend()->read(child(child(folder, "pictures"), hash));
      if (!bytes) continue;
      auto& pictures = set.recovery.designs[static_cast<std::size_t>(at - held_numbers.begin())].pictures;
      // A picture from the store replaces one of the same name that came with the design's text.
      pictures.insert_or_assign(std::string(name), std::make_shared<const vfs::Bytes>(std::move(*bytes)));
    } else if (kind == "copy" && !two_fields) {
      const Path path(tail);
      const std::string name = name_of(path);
      // The file at its own path is preferred while it exists, and the stored copy stands in once
      // it is gone. A malformed number can't lead to a copy, so the path is returned even if
      // nothing is there.
      if (file_there(path) || !all_digits(field)) {
        set.copies.push_back(path);
      } else {
        // Must build the same path as write_recovery_set, including the "copy" name.
        set.copies.push_back(child(child(child(folder, "copies"), field), name.empty() ? "copy" : name));
      }
    }
  }
  // Pairs each path with its key in the order of the designs. Designs without a key add nothing,
  // so `keys` can be shorter than `designs`.
  for (std::size_t i = 0; i < held_numbers.size(); ++i) {
    if (const auto key = keys.find(held_numbers[i]); key != keys.end()) {
      set.keys.emplace_back(set.recovery.designs[i].path, key->second);
    }
  }
  return set;
}

std::optional<std::string> write_recovery_picture(const Path& app, std::string_view id, std::string_view name,
                                                  const vfs::Bytes& bytes) {
  // Both names are checked before a folder is made, so a refused call leaves the disk untouched.
  const auto leaf = picture_leaf(name);
  if (!leaf || !plain_name(id)) return base::utf8_lossy(name) + ": not a picture name OMBRIC keeps";
  private_entry(app, id);
  return keep_bytes(child(child(entry_folder(app, id), "pictures"), *leaf), bytes);
}

// Returns the pictures under the names write_recovery_picture accepts, "pictures/" included. An
// unknown id or unreadable folder gives an empty set, and a file that can't be read is skipped.
ombric_core::picture::Pictures recovery_pictures(const Path& app, std::string_view id) {
  ombric_core::picture::Pictures out;
  if (!plain_name(id)) return out;
  auto listed = vfs::backend()->read_dir(child(entry_folder(app, id), "pictures"));
  if (!listed) return out;
  for (const auto& item : *listed) {
    if (item.is_dir) continue;
    const auto parts = components(item.full_path);
    if (parts.empty() || !plain_name(parts.back())) continue;
    std::string name = "pictures/" + std::string(parts.back());
    if (!picture_leaf(name)) continue;
    auto bytes = vfs::backend()->read(item.full_path);
    if (!bytes) continue;
    out.insert_or_assign(std::move(name), std::make_shared<const vfs::Bytes>(std::move(*bytes)));
  }
  return out;
}

void remove_recovery(const Path& app, std::string_view id) {
  // This test has to come before the recursive removal: an empty id would name the whole
  // "Recovery" folder, and ".." the application folder above it.
  if (!plain_name(id)) return;
  (void)vfs::backend()->remove_dir_all(entry_folder(app, id));
}

}  // namespace tarnel_fe::engine::files
