/*
 * Turns record ids into names and back, and picks numbers so that replicas in different lanes stay
 * apart. An id is a path whose components may carry @ and a hex suffix; natural drops the
 * suffixes, mint makes ids and rec rebuilds a text record from one. max_made finds the largest
 * number held, sketch_next and lane_next go on from there, and relane tells whether a text's
 * numbers would have to move.
 */
#include "ombric_sync/replica.hpp"

#include <algorithm>
#include <charconv>
#include <limits>

#include "base/decimal.hpp"

namespace ombric_sync::replica {

namespace {

constexpr std::uint64_t lane_most = std::numeric_limits<std::uint64_t>::max();

// A decimal number field of a synced record; 1 when it is missing or does not read.
std::uint64_t replica_number(const state::State& state, std::string_view id, std::string_view field) {
  const auto r = state.records.find(id);
  if (r == state.records.end()) return 1;
  const auto f = r->second.fields.find(field);
  if (f == r->second.fields.end() || !f->second.value) return 1;
  return base::parse_whole<std::uint64_t>(*f->second.value).value_or(1);
}

}  // namespace

std::string natural(std::string_view id) {
  std::string out;
  out.reserve(id.size());
  bool cut = false;
  // The cut ends at the next separator, so each component loses its own suffix: F 12@1a, U+0001, P
  // 3@2 becomes F 12, U+0001, P 3.
  for (const char c : id) {
    if (c == state::child_separator) {
      cut = false;
      out += c;
    } else if (c == '@') {
      cut = true;
    } else if (!cut) {
      out += c;
    }
  }
  return out;
}

std::string mint(const text::Rec& rec, std::uint64_t counter, const Names& minted, const Names& names) {
  std::string last = rec.path.empty() ? std::string() : rec.path.back();
  if (rec.unique) {
    char hex[16];
    const auto end = std::to_chars(hex, hex + sizeof hex, counter, 16).ptr;
    last += '@';
    last.append(hex, end);
  }
  if (rec.path.size() <= 1) return last;
  const std::string parent = text::join({rec.path.begin(), rec.path.end() - 1});
  std::string id = parent;
  // Ids in minted come before those in names, and a parent in neither keeps its plain path as id.
  if (const auto m = minted.find(parent); m != minted.end())
    id = m->second;
  else if (const auto n = names.find(parent); n != names.end())
    id = n->second;
  id += state::child_separator;
  id += last;
  return id;
}

text::Rec rec(std::string_view id, const state::Record& record) {
  text::Rec out;
  const std::string name = natural(id);
  std::string_view rest = name;
  for (;;) {
    const auto sep = rest.find(state::child_separator);
    out.path.emplace_back(rest.substr(0, sep));
    if (sep == std::string_view::npos) break;
    rest.remove_prefix(sep + 1);
  }
  // A cleared field counts as absent, and pos stays out because it only orders records.
  for (const auto& [key, field] : record.fields)
    if (field.value && key != "pos") out.fields.emplace(key, *field.value);
  const auto sep = id.rfind(state::child_separator);
  const std::string_view last = sep == std::string_view::npos ? id : id.substr(sep + 1);
  out.unique = last.find('@') != std::string_view::npos ? 1 : 0;
  return out;
}

std::uint64_t max_made(const state::State& state, std::string_view prefix) {
  std::uint64_t most = 0;
  for (auto it = state.records.lower_bound(prefix); it != state.records.end(); ++it) {
    const std::string_view id = it->first;
    if (!id.starts_with(prefix)) break;
    const std::string_view rest = id.substr(prefix.size());
    // Only direct children with a suffix count. Deleted ones count too, so their numbers aren't
    // given out again.
    if (rest.find(state::child_separator) != std::string_view::npos) continue;
    if (rest.find('@') == std::string_view::npos) continue;
    if (const auto n = text::seg_id(natural(rest))) most = std::max(most, *n);
  }
  return most;
}

std::uint64_t lane_next(std::uint64_t floor, std::uint64_t lane, std::uint64_t wanted) {
  lane &= 15;
  const std::uint64_t f = std::max<std::uint64_t>(floor, 1);
  const std::uint64_t x = std::max(wanted, f);
  const std::uint64_t d = x - f;
  const std::uint64_t block = d / 64;
  // Blocks hold 64 numbers and each lane owns every 16th block; a number stays if it is in an own
  // block and at most 56 past its start. With floor 1 and lane 2, wanted 5 is in block 0 and moves
  // to block 2, giving 129.
  if (d % 64 <= 56 && block % 16 == lane) return x;
  std::uint64_t k = block + 1;
  k += (lane + 16 - k % 16) % 16;
  // Saturates rather than wrapping around.
  if (k > (lane_most - f) / 64) return lane_most;
  return f + 64 * k;
}

std::uint64_t sketch_next(const state::State& state, std::uint64_t lane, std::string_view sketch_id) {
  const std::uint64_t floor = replica_number(state, sketch_id, "SI");
  std::string prefix(sketch_id);
  prefix += state::child_separator;
  const std::uint64_t made = max_made(state, prefix);
  return lane_next(floor, lane, made == lane_most ? made : made + 1);
}

bool relane(const state::State& state, std::uint64_t lane, const text::Doc& doc, const Names& names) {
  const std::uint64_t floor = replica_number(state, "~lanes", "floor");
  // A number that lane_next would change is below the floor, in another lane or too near its
  // block's end; zero is skipped.
  if (doc.next && *doc.next != 0 && *doc.next != lane_next(floor, lane, *doc.next)) return true;
  for (const text::Rec& r : doc.recs) {
    const auto si = r.fields.find("SI");
    if (si == r.fields.end()) continue;
    const auto v = base::parse_whole<std::uint64_t>(si->second);
    if (!v) continue;
    const auto id = names.find(text::join(r.path));
    if (id == names.end()) continue;
    const std::uint64_t s = replica_number(state, id->second, "SI");
    if (*v != 0 && *v != lane_next(s, lane, *v)) return true;
  }
  return false;
}

}  // namespace ombric_sync::replica
