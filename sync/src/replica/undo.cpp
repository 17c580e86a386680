// Shared undo: an own step is undone by a new step that writes back what it overwrote, only where the stamp found
// is still the step's own; what others changed since stays and is named as a conflict.
#include <algorithm>
#include <limits>
#include <set>

#include "ombric_sync/replica.hpp"

namespace ombric_sync::replica {

namespace {

std::uint64_t un_add(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

}  // namespace

Inverse Replica::inverse(std::uint64_t seq) const {
  Inverse out;
  const Mine* m = mine.find(seq);
  if (m == nullptr) return out;
  const std::size_t n = m->ops.size();
  const auto ours = [&](std::size_t i) { return state::Stamp{un_add(m->clock, i), id}; };
  const auto this_step = [&](state::Stamp st) {
    return st.replica == id && st.clock >= m->clock && st.clock - m->clock < n;
  };

  // Records the step created go only together, and only while nobody built on them.
  std::vector<std::pair<std::size_t, const std::string*>> created;
  for (std::size_t i = 0; i < n; ++i)
    if (const auto* c = std::get_if<state::Op::Create>(&m->ops[i].kind)) created.emplace_back(i, &c->id);
  bool untouched = true;
  for (const auto& [i, cid] : created) {
    const auto r = state.records.find(*cid);
    if (r == state.records.end() || !r->second.presence || r->second.presence->stamp != ours(i)) {
      untouched = false;
      break;
    }
    const state::Edits edits = state.edits(*cid);
    if (std::any_of(edits.begin(), edits.end(),
                    [&](const auto& e) { return e.second > ours(i) && !this_step(e.second); })) {
      untouched = false;
      break;
    }
  }
  std::vector<std::string> conflicts;
  for (const auto& [i, cid] : created) {
    if (untouched)
      out.ops.push_back({state::Op::Delete{*cid, state.edits(*cid)}});
    else
      conflicts.push_back(natural(*cid));
  }
  std::set<std::string_view> made;
  for (const auto& c : created) made.insert(*c.second);
  // The id itself or any of its ancestors (each prefix before a separator) was created by the step.
  const auto is_created = [&](std::string_view rid) {
    if (made.empty()) return false;
    for (std::size_t p = rid.find(state::child_separator); p != std::string_view::npos;
         p = rid.find(state::child_separator, p + 1))
      if (made.contains(rid.substr(0, p))) return true;
    return made.contains(rid);
  };

  for (std::size_t i = n; i-- > 0;) {
    const state::Op& op = m->ops[i];
    if (std::holds_alternative<state::Op::Create>(op.kind)) continue;
    const auto r = state.records.find(op.id());
    if (std::holds_alternative<state::Op::Delete>(op.kind)) {
      if (r != state.records.end() && r->second.presence && r->second.presence->stamp == ours(i))
        out.ops.push_back({state::Op::Create{op.id()}});
      else
        conflicts.push_back(natural(op.id()));
      continue;
    }
    const auto& set = std::get<state::Op::Set>(op.kind);
    if (set.field == "line" || is_created(set.id)) continue;
    const state::Field* f = nullptr;
    if (r != state.records.end())
      if (const auto it = r->second.fields.find(set.field); it != r->second.fields.end()) f = &it->second;
    if (f != nullptr && f->stamp == ours(i))
      out.ops.push_back({state::Op::Set{set.id, set.field, i < m->before.size() ? m->before[i] : std::nullopt}});
    else
      conflicts.push_back(natural(set.id));
  }
  std::sort(conflicts.begin(), conflicts.end());
  conflicts.erase(std::unique(conflicts.begin(), conflicts.end()), conflicts.end());
  out.conflicts = std::move(conflicts);
  return out;
}

namespace {

// Undo and redo alike: take the newest matching entry of `from`, write its inverse as a new step and push that
// on `to`. An undo step is labelled "Undo " and the label; its own kept label is the plain one, for redo.
std::expected<std::optional<Undone>, std::string> un_step(Replica& r, std::vector<std::uint64_t>& from,
                                                          std::vector<std::uint64_t>& to,
                                                          std::optional<std::string_view> who, bool undoing) {
  std::size_t at = from.size();
  for (std::size_t k = from.size(); k-- > 0;) {
    const Mine* m = r.mine.find(from[k]);
    if (m == nullptr || (who && m->who != *who)) continue;
    at = k;
    break;
  }
  if (at == from.size()) return std::nullopt;
  const std::uint64_t seq = from[at];
  const Mine m = *r.mine.find(seq);
  Inverse inv = r.inverse(seq);
  Undone out;
  out.what = m.what;
  out.conflicts = std::move(inv.conflicts);
  if (!inv.ops.empty()) {
    auto made = r.apply_local(m.who, undoing ? "Undo " + m.what : m.what, std::move(inv.ops));
    if (!made) return std::unexpected(std::move(made.error()));
    if (undoing) r.mine.find(made->seq)->what = m.what;
    to.push_back(made->seq);
    out.applied = true;
    out.replica = made->replica;
    out.seq = made->seq;
  }
  from.erase(from.begin() + static_cast<std::ptrdiff_t>(at));
  return out;
}

}  // namespace

std::expected<std::optional<Undone>, std::string> Replica::undo(std::optional<std::string_view> who) {
  return un_step(*this, undo_stack, redo_stack, who, true);
}

std::expected<std::optional<Undone>, std::string> Replica::redo(std::optional<std::string_view> who) {
  return un_step(*this, redo_stack, undo_stack, who, false);
}

}  // namespace ombric_sync::replica
