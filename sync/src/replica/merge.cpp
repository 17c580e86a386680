// A replica from a design text, and the merge of a new local design text into one step: records matched by
// natural name, field by field, deletions that name what they saw, and feature positions that move only the
// features outside the longest run still in order.
#include <algorithm>
#include <set>

#include "base/hash.hpp"
#include "ombric_sync/frac.hpp"
#include "ombric_sync/replica.hpp"

namespace ombric_sync::replica {

namespace {

bool mg_feature(bool assembly, const text::Rec& r) {
  return !assembly && r.path.size() == 1 && r.path[0].size() >= 2 && r.path[0].starts_with("F ");
}

// The position of the k-th feature of a new design (from 0): k + 1 in four big-endian bytes, trailing zero bytes
// cut.
std::string mg_start_pos(std::size_t k) {
  const std::uint64_t n = k + 1;
  std::vector<unsigned char> bytes{static_cast<unsigned char>(n >> 24), static_cast<unsigned char>(n >> 16),
                                   static_cast<unsigned char>(n >> 8), static_cast<unsigned char>(n)};
  while (!bytes.empty() && bytes.back() == 0) bytes.pop_back();
  return frac::hex(bytes);
}

struct MgFeature {
  const std::string* id;
  std::optional<std::string_view> pos;  // the live position held, if any
};

// Marks the longest run of features whose positions are in (position, id) order: len(i) is one more than the
// longest run ending at an earlier feature ordered before i, ties going to the later such feature; the run taken
// is the first longest. A Fenwick tree over the order's ranks keeps the best (len, index) of every prefix.
std::vector<bool> mg_kept(const std::vector<MgFeature>& fs) {
  std::vector<std::size_t> placed;
  for (std::size_t i = 0; i < fs.size(); ++i)
    if (fs[i].pos) placed.push_back(i);
  auto less = [&](std::size_t a, std::size_t b) {
    if (*fs[a].pos != *fs[b].pos) return *fs[a].pos < *fs[b].pos;
    return *fs[a].id < *fs[b].id;
  };
  std::vector<std::size_t> sorted = placed;
  std::sort(sorted.begin(), sorted.end(), less);
  // rank[i]: 1 + the number of features strictly before feature i in the order, so equal keys share a rank.
  std::vector<std::size_t> rank(fs.size(), 0);
  for (std::size_t k = 0, r = 0; k < sorted.size(); ++k) {
    if (k == 0 || less(sorted[k - 1], sorted[k])) r = k + 1;
    rank[sorted[k]] = r;
  }
  using Best = std::pair<std::size_t, std::size_t>;  // (len, index + 1); (0, 0) is none
  std::vector<Best> tree(sorted.size() + 1, Best{0, 0});
  std::vector<std::size_t> len(fs.size(), 0), prev(fs.size(), 0);
  for (const std::size_t i : placed) {
    Best best{0, 0};
    for (std::size_t r = rank[i] - 1; r > 0; r -= r & (~r + 1)) best = std::max(best, tree[r]);
    len[i] = best.first + 1;
    prev[i] = best.second;
    for (std::size_t r = rank[i]; r < tree.size(); r += r & (~r + 1)) tree[r] = std::max(tree[r], Best{len[i], i + 1});
  }
  std::vector<bool> kept(fs.size(), false);
  std::size_t top = 0, at = 0;
  for (const std::size_t i : placed)
    if (len[i] > top) top = len[i], at = i + 1;
  for (; at != 0; at = prev[at - 1]) kept[at - 1] = true;
  return kept;
}

}  // namespace

std::expected<Replica, std::string> Replica::new_(std::uint64_t id, std::uint16_t lane, bool assembly,
                                                  std::string_view text) {
  auto parsed = text::parse(assembly, text);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  Replica out;
  out.id = id;
  out.lane = lane;
  out.assembly = assembly;
  out.version = base::hash_bytes(text);
  for (const text::Rec& r : parsed->recs) {
    if (r.path.size() != 1 || r.path[0] != "ID") continue;
    if (const auto v = r.fields.find("v"); v != r.fields.end()) out.design = v->second;
    break;
  }
  // The starting records are written under the oldest stamp: they are no change, and any later write wins.
  const state::Stamp zero{};
  state::State& s = out.state;
  s.apply({state::Op::Create{"~lanes"}}, zero);
  s.apply({state::Op::Set{"~lanes", "header", parsed->head}}, zero);
  s.apply({state::Op::Set{"~lanes", "floor", parsed->next ? std::to_string(*parsed->next) : std::string("1")}}, zero);
  Names ids;
  std::size_t k = 0;
  for (const text::Rec& r : parsed->recs) {
    const std::string rid = mint(r, 0, ids, out.names);
    ids.insert_or_assign(text::join(r.path), rid);
    s.apply({state::Op::Create{rid}}, zero);
    for (const auto& [key, value] : r.fields) s.apply({state::Op::Set{rid, key, value}}, zero);
    if (mg_feature(assembly, r)) s.apply({state::Op::Set{rid, "pos", mg_start_pos(k++)}}, zero);
  }
  out.names = std::move(ids);
  out.doc = std::move(*parsed);
  return out;
}

std::expected<std::optional<Step>, std::string> Replica::absorb(std::string_view who, std::string_view what,
                                                                std::string_view text) {
  auto parsed = text::parse(assembly, text);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  const text::Doc& now = *parsed;
  const auto old = doc.index();
  std::vector<state::Op> ops;
  Names ids;
  std::set<std::string, std::less<>> both;  // ids of the records both texts hold

  // Records in the new text's order: created, or changed field by field.
  for (const text::Rec& r : now.recs) {
    std::string n = text::join(r.path);
    const auto known = names.find(n);
    std::string rid = known != names.end() ? known->second : mint(r, id, ids, names);
    const auto o = old.find(n);
    ids.insert_or_assign(std::move(n), rid);
    if (o != old.end() && o->second < doc.recs.size()) {
      both.insert(rid);
      const auto& was = doc.recs[o->second].fields;
      for (const auto& [key, value] : r.fields) {
        const auto p = was.find(key);
        if (p != was.end() && (p->second == value || key == "SI")) continue;
        ops.push_back({state::Op::Set{rid, key, value}});
      }
      for (const auto& [key, value] : was)
        if (key != "SI" && !r.fields.contains(key)) ops.push_back({state::Op::Set{rid, key, std::nullopt}});
    } else {
      ops.push_back({state::Op::Create{rid}});
      for (const auto& [key, value] : r.fields) ops.push_back({state::Op::Set{rid, key, value}});
    }
  }

  // Deletions in natural-name order; a child goes with its deleted parent.
  const std::size_t first_deletion = ops.size();
  for (const auto& [m, at] : old) {
    if (ids.contains(m)) continue;
    if (const auto sep = m.rfind(state::child_separator); sep != std::string::npos) {
      const std::string_view parent = std::string_view(m).substr(0, sep);
      if (!ids.contains(parent) && old.contains(parent)) continue;
    }
    if (const auto known = names.find(m); known != names.end())
      ops.push_back({state::Op::Delete{known->second, state.edits(known->second)}});
  }

  // A record this side keeps may be alive only through edits that its deletion on another side had not seen,
  // such as a line drawn meanwhile. Deleting those here would end it although the text still holds it, so it is
  // made again.
  const std::size_t deletions = ops.size();
  std::set<std::string, std::less<>> again;
  for (std::size_t k = first_deletion; k < deletions; ++k) {
    const std::string d = ops[k].id();
    for (auto p = d.find(state::child_separator); p != std::string::npos; p = d.find(state::child_separator, p + 1)) {
      const std::string_view a = std::string_view(d).substr(0, p);
      if (!both.contains(a) || again.contains(a)) continue;
      const auto rec = state.records.find(a);
      if (rec == state.records.end() || !rec->second.presence || rec->second.presence->alive || !state.live(a))
        continue;
      again.emplace(a);
      ops.push_back({state::Op::Create{std::string(a)}});
    }
  }

  // Feature positions: the longest run still in order keeps them, the others get new ones between.
  if (!assembly) {
    std::vector<MgFeature> fs;
    for (const text::Rec& r : now.recs) {
      if (!mg_feature(assembly, r)) continue;
      const auto rid = ids.find(r.path[0]);
      if (rid == ids.end()) continue;
      MgFeature f{&rid->second, std::nullopt};
      if (state.live(rid->second)) {
        const auto rec = state.records.find(rid->second);
        if (const auto p = rec->second.fields.find("pos"); p != rec->second.fields.end() && p->second.value)
          f.pos = *p->second.value;
      }
      fs.push_back(f);
    }
    std::vector<bool> kept = mg_kept(fs);
    std::vector<std::size_t> marked;
    for (std::size_t i = 0; i < fs.size(); ++i)
      if (kept[i]) marked.push_back(i);
    std::optional<std::string> prev;
    for (std::size_t i = 0, q = 0; i < fs.size(); ++i) {
      if (kept[i]) {
        prev = std::string(*fs[i].pos);
        continue;
      }
      // The next kept position above the previous one. Two features can share a position (made at once on two
      // replicas); nothing fits between them, so a kept one that ties the previous position gets a new one too.
      while (q < marked.size() && (marked[q] <= i || !kept[marked[q]])) ++q;
      while (q < marked.size() && prev && *fs[marked[q]].pos <= *prev) kept[marked[q++]] = false;
      const std::optional<std::string_view> upper =
          q < marked.size() ? fs[marked[q]].pos : std::optional<std::string_view>();
      std::string pos = frac::between(prev, upper);
      ops.push_back({state::Op::Set{*fs[i].id, "pos", pos}});
      prev = std::move(pos);
    }
  }

  std::optional<Step> step;
  if (!ops.empty()) {
    auto made = apply_local(std::string(who), std::string(what), std::move(ops));
    if (!made) return std::unexpected(std::move(made.error()));
    step = *made;
  }
  for (auto& [n, rid] : ids) names.insert_or_assign(n, std::move(rid));
  doc = std::move(*parsed);
  return step;
}

}  // namespace ombric_sync::replica
