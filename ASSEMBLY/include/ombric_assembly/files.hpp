// Design paths relative to an assembly's folder, and packs: one archive holding an assembly with every
// design it places.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ombric_assembly::assembly {
struct Assembly;
}

namespace ombric_assembly::files {

// Lexical normalisation: "." dropped, ".." removing a normal name before it and kept otherwise (so
// "/a/../.." is "/.."). Nothing is read from disk.
std::string normalized(std::string_view path);
// The path relative to the folder; none when one is absolute and the other is not (an empty folder or
// path counts as neither against an absolute one). Both are taken as given: pass normalised paths.
std::optional<std::string> relative(std::string_view folder, std::string_view path);
// The folder joined with the path; an absolute path stands for itself.
std::string joined(std::string_view folder, std::string_view path);
// The path without its last component ("" for a bare name).
std::string parent(std::string_view path);
// The first of wanted, "stem 2.ext", "stem 3.ext", ... that `taken` says is free.
std::string first_free(std::string_view wanted, const std::function<bool(std::string_view)>& taken);

// A design path of one instance that rebasing could not re-express, or whose file is missing.
struct RebaseIssue {
  std::string path;     // the path as it was, or the new relative path
  std::string message;  // a whole sentence
  std::uint64_t instance = 0;

  friend bool operator==(const RebaseIssue&, const RebaseIssue&) = default;
};

using Bytes = std::vector<std::uint8_t>;
// A file's bytes by absolute path, or the sentence why it can't be read.
using ReadFn = std::function<std::expected<Bytes, std::string>(const std::string& path)>;
// The text of a document held in memory at a path, or none to read it from disk.
using HeldText = std::function<std::optional<std::string>(const std::string& path)>;

struct PackOptions {
  std::string prefix;  // before the stem of every entry name
  std::string suffix;  // after it, before the extension
};

struct Pack {
  std::vector<std::pair<std::string, Bytes>> entries;         // designs in the order added, the main one last
  std::string main;                                           // the main assembly's entry name
  std::vector<std::pair<std::string, std::string>> sources;   // (absolute file, entry name), main not listed
  std::vector<std::pair<std::string, std::string>> problems;  // (absolute file, sentence)

  // The archive: every entry under the folder named after the main entry's stem, in order.
  std::expected<Bytes, std::string> to_zip() const;
};

// The working state of one pack.
struct Packer {
  Pack pack;
  PackOptions options;
  ReadFn read;
  std::map<std::string, std::string> entry_of;  // absolute normalised file -> entry name
  std::set<std::string> used;                   // entry names given out
  std::set<std::string> refused;                // files that did not read as designs

  // prefix + stem + suffix + ext, or with "_2", "_3", ... before the extension when taken.
  std::string name_for(std::string_view path);
  // The assembly with its design paths turned into entry names, after the designs it places.
  void add_assembly(const assembly::Assembly& a, const std::string& folder, const std::string& name);
  // A file read from disk, packed only when it reads as a design (an assembly when `sub`); its entry
  // name, or none with the reason in `problems`.
  std::optional<std::string> add_bytes(const std::string& full, Bytes bytes, bool sub);
};

// The assembly saved at `path` with every design it places, read through `read`. Never fails: what can't
// be read, or doesn't read as a design, is listed in `problems` and keeps its path.
Pack pack_with(const assembly::Assembly& a, std::string_view path, const PackOptions& options, const ReadFn& read);
// The read function that takes held documents' texts first and the file system otherwise.
ReadFn pack_from(HeldText held);

}  // namespace ombric_assembly::files
