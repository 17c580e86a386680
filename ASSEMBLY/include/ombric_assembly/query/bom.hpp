// Bills of materials from a resolved occurrence tree: a flat list of items with their totals and an
// indented list that follows the sub-assemblies, both numbered by the assembly's fixed item numbers first.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ombric_assembly/assembly.hpp"
#include "ombric_assembly/model.hpp"
#include "ombric_assembly/resolve/types.hpp"

namespace ombric_assembly::query {

// One item of a bill: what its first occurrence shows, how many occurrences it merges, and its number.
struct BomRow {
  std::string item;  // "7"; in the indented list "7.2", "7.2.1" below a top-level row
  std::string name;
  std::vector<resolve::Path> occurrences;
  std::string key;
  std::optional<std::string> material;
  model::Source source;
  std::uint64_t level = 0;
  std::uint64_t quantity = 0;
  std::map<std::string, std::string> properties;
  std::optional<model::Color> color;
  bool cut = false;

  friend bool operator==(const BomRow&, const BomRow&) = default;
};

// "asm:<id>", "part:<id>[#config]" or "part:<id>.<feature>.<index>[#config]".
std::string item_key(const model::Source& source);
// The item key, with "@" and the file's name (white space as "_") for a document id placed from two files.
std::string node_key(const model::Source& source, const std::string& file, const std::set<std::string>& conflicted);
// Key -> number: fixed numbers where the assembly has them, else counting on from the highest fixed one.
std::map<std::string, std::uint64_t> numbers(const assembly::Assembly& assembly, const std::vector<BomRow>& rows);

// Unnumbered lists: provisional items by position.
std::vector<BomRow> bom_flat(const resolve::Resolved& resolved);
std::vector<BomRow> bom_indented(const resolve::Resolved& resolved);
// Numbered, in item-number order.
std::vector<BomRow> bom_flat_items(const assembly::Assembly& assembly, const resolve::Resolved& resolved);
std::vector<BomRow> bom_indented_items(const assembly::Assembly& assembly, const resolve::Resolved& resolved);

}  // namespace ombric_assembly::query
