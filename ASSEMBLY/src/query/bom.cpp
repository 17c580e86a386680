// Bills of materials: occurrences grouped by item key level by level, numbered and ordered.
#include "ombric_assembly/query/bom.hpp"

#include <algorithm>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "base/utf8.hpp"
#include "base/white_space.hpp"
#include "ombric_assembly/order.hpp"
#include "ombric_assembly/resolve.hpp"

namespace ombric_assembly::query {

namespace {

// One occurrence as a bill counts it: a node, or one listed part of a whole-design node.
struct BomOccurrence {
  // Both pointers borrow from the resolved design, so an occurrence is valid only while the nodes
  // it was taken from stay alive and in place.
  const resolve::Node* node = nullptr;
  // Null when the node counts as a whole; otherwise it points at one entry of that node's own
  // parts.
  const resolve::NodePart* part = nullptr;
};

// Works by code point, so a white space character of several bytes becomes a single underscore:
// "top plate" gives "top_plate".
std::string spaces_as_underscores(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const auto c = base::utf8_decode(text, at);
    if (!c) {
      // A byte that does not decode is copied as it is and passed over alone, so the loop moves on
      // and ends on malformed text too.
      out += text[at++];
      continue;
    }
    if (base::is_white_space(c->cp))
      out += '_';
    else
      out.append(text.substr(at, c->length));
    at += c->length;
  }
  return out;
}

// Returns a view into the argument, so the text behind it must outlive the result. A path without
// a slash comes back whole, and one that ends in a slash gives an empty name.
std::string_view last_name(std::string_view path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::set<std::string> conflicted_ids(const resolve::Resolved& resolved) {
  std::set<std::string> out;
  for (auto& [id, files] : resolved.identity_conflicts()) out.insert(id);
  return out;
}

// A part node with listed parts yields one occurrence per part, all pointing at the same node, so
// that node's path can appear in several rows. Other nodes, and part nodes with an empty list,
// yield one occurrence.
void expanded_into(const resolve::Node& node, std::vector<BomOccurrence>& out) {
  if (!node.parts.empty() && std::holds_alternative<model::Source::Part>(node.source.kind)) {
    for (const auto& part : node.parts) out.push_back({&node, &part});
    return;
  }
  out.push_back({&node, nullptr});
}

// The rows of one set of occurrences; provisional items are the prefix and the position from 1.
std::vector<BomRow> group(const std::vector<BomOccurrence>& set, const std::string& prefix, std::uint64_t level,
                          const std::set<std::string>& conflicted) {
  std::vector<BomRow> rows;
  // Maps a key to its row's index rather than its address, because rows may reallocate as it
  // grows.
  std::map<std::string, std::size_t> at_key;
  for (const auto& occ : set) {
    const auto& node = *occ.node;
    // A copy, since the kind may be rewritten below while the node is const.
    model::Source source = node.source;
    if (occ.part != nullptr) {
      const auto& whole = std::get<model::Source::Part>(node.source.kind);
      // The body becomes part of the source, so item_key tells two parts of one design apart while
      // both keep the design's id, path and config.
      source.kind = model::Source::DesignPart{whole.id, whole.path, occ.part->body, whole.config};
    }
    auto key = node_key(source, node.file, conflicted);
    if (const auto found = at_key.find(key); found != at_key.end()) {
      auto& row = rows[found->second];
      ++row.quantity;
      // One cut occurrence is enough to mark the whole row as cut.
      row.cut = row.cut || node.cut;
      row.occurrences.push_back(node.path);
      continue;
    }
    BomRow row;
    // Read before the row is stored, so the first row gets 1; with prefix "2." the third row
    // becomes "2.3". Name, material, properties and color come from the first occurrence of the
    // key; later ones add to the quantity, the cut flag and the path list.
    row.item = fmt::format("{}{}", prefix, rows.size() + 1);
    row.name = occ.part != nullptr ? occ.part->name : node.title;
    row.occurrences.push_back(node.path);
    row.material = occ.part != nullptr ? occ.part->material : node.material;
    row.source = std::move(source);
    row.level = level;
    row.quantity = 1;
    row.properties = occ.part != nullptr ? occ.part->properties : node.properties;
    row.color = node.color;
    row.cut = node.cut;
    row.key = key;
    // The size before the push is the index the row is about to get. The key can be moved here
    // because the row took its copy on the line above.
    at_key.emplace(std::move(key), rows.size());
    rows.push_back(std::move(row));
  }
  return rows;
}

// Emits each row directly followed by everything below it, an order bom_indented_items relies on
// to form its groups. The level is the length of the parent path, 0 for the top.
void indented_level(const resolve::Resolved& resolved, const resolve::Path& parent, const std::string& prefix,
                    const std::set<std::string>& conflicted, std::vector<BomRow>& out) {
  std::vector<BomOccurrence> set;
  for (const auto& node : resolved.nodes)
    if (node.parent == parent && !node.envelope) expanded_into(node, set);
  for (auto& row : group(set, prefix, parent.size(), conflicted)) {
    const bool sub = row.source.is_sub();
    // Path and prefix are copied out before the row is moved. Only the first occurrence of a
    // subassembly is opened, so quantities below it are per single unit: a subassembly used twice
    // with three bolts inside shows 2 and then 3, not 6.
    const auto below = row.occurrences.front();
    const auto inner_prefix = row.item + ".";
    out.push_back(std::move(row));
    if (sub) indented_level(resolved, below, inner_prefix, conflicted, out);
  }
}

}  // namespace

// The prefix keeps assemblies and parts with equal ids apart. A design part whose id is "p", whose
// body displays as "b" and whose config is "long" gives "part:p.b#long"; an assembly key holds the
// id alone.
std::string item_key(const model::Source& source) {
  return std::visit(
      [](const auto& s) -> std::string {
        using S = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<S, model::Source::Sub>) {
          return "asm:" + s.id;
        } else {
          std::string key = "part:" + s.id;
          if constexpr (std::is_same_v<S, model::Source::DesignPart>) key += "." + s.part.display();
          if (s.config) key += "#" + *s.config;
          return key;
        }
      },
      source.kind);
}

// An id in conflict does not name one item by itself, so the file name is added: "lib/top plate.x"
// appends "@top_plate.x". Fixed item numbers are looked up by this exact text, so changing its
// form detaches the numbers already stored.
std::string node_key(const model::Source& source, const std::string& file, const std::set<std::string>& conflicted) {
  auto key = item_key(source);
  if (conflicted.contains(source.id())) key += "@" + spaces_as_underscores(last_name(file));
  return key;
}

std::map<std::string, std::uint64_t> numbers(const assembly::Assembly& assembly, const std::vector<BomRow>& rows) {
  const auto& fixed = assembly.state.item_numbers;
  std::uint64_t counter = 0;
  // Starts from the highest fixed number, including those of keys absent from these rows, so a new
  // item does not take a number that is reserved. With fixed a=1 and c=5, rows a, b, d get 1, 6
  // and 7.
  for (const auto& [key, n] : fixed) counter = std::max<std::uint64_t>(counter, n);
  std::map<std::string, std::uint64_t> out;
  for (const auto& row : rows) {
    // Leaves before the counter is touched, so a repeated key does not use up a number.
    if (out.contains(row.key)) continue;
    const auto at = fixed.find(row.key);
    out.emplace(row.key, at != fixed.end() ? at->second : ++counter);
  }
  return out;
}

// Nodes of every depth are scanned and subassemblies left out, so quantities here are totals over
// the whole design, unlike the per-unit counts of the indented bill.
std::vector<BomRow> bom_flat(const resolve::Resolved& resolved) {
  std::vector<BomOccurrence> set;
  for (const auto& node : resolved.nodes)
    if (!node.envelope && !node.source.is_sub()) expanded_into(node, set);
  return group(set, "", 0, conflicted_ids(resolved));
}

std::vector<BomRow> bom_indented(const resolve::Resolved& resolved) {
  std::vector<BomRow> out;
  // The empty path is the parent of the top-level nodes.
  indented_level(resolved, {}, "", conflicted_ids(resolved), out);
  return out;
}

std::vector<BomRow> bom_flat_items(const assembly::Assembly& assembly, const resolve::Resolved& resolved) {
  auto rows = bom_flat(resolved);
  const auto numbered = numbers(assembly, rows);
  std::vector<std::uint64_t> keys;
  keys.reserve(rows.size());
  for (auto& row : rows) {
    // The lookup cannot miss, since numbers makes an entry for the key of every row it was given.
    const auto n = numbered.at(row.key);
    row.item = fmt::format("{}", n);
    keys.push_back(n);
  }
  order::reorder(rows, order::order(keys));
  return rows;
}

std::vector<BomRow> bom_indented_items(const assembly::Assembly& assembly, const resolve::Resolved& resolved) {
  auto rows = bom_indented(resolved);
  std::vector<BomRow> top;
  // Copies rather than moves, because the full list is walked again below.
  for (const auto& row : rows)
    if (row.level == 0) top.push_back(row);
  const auto numbered = numbers(assembly, top);
  // Groups: a top-level row and the rows below it, numbered by the top row.
  std::vector<std::vector<BomRow>> groups;
  std::vector<std::uint64_t> keys;
  for (auto& row : rows) {
    if (row.level == 0 || groups.empty()) {
      const auto n = numbered.contains(row.key) ? numbered.at(row.key) : 0;
      row.item = fmt::format("{}", n);
      keys.push_back(n);
      groups.emplace_back();
    } else {
      const auto dot = row.item.find('.');
      // The position of the top row is swapped for its item number and the rest is kept: under a
      // top row numbered 7, "3.2.1" becomes "7.2.1".
      row.item = fmt::format("{}.{}", keys.back(), std::string_view(row.item).substr(dot + 1));
    }
    groups.back().push_back(std::move(row));
  }
  // Whole groups are reordered, so the rows below a top row travel with it and keep their order.
  order::reorder(groups, order::order(keys));
  std::vector<BomRow> out;
  // The rows were moved from but not erased, so the size still gives the full count.
  out.reserve(rows.size());
  for (auto& g : groups)
    for (auto& row : g) out.push_back(std::move(row));
  return out;
}

}  // namespace ombric_assembly::query
