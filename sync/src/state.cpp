/*
 * Keeps a replicated state in which each field and each record's presence is settled on its own:
 * the write with the later stamp wins. apply feeds in one stamped op and join a whole other state,
 * both under that rule, so with distinct stamps the order of arrival does not change the result.
 * Whether a deleted record still counts is decided on reading: edits lists what a deletion saw,
 * and live looks for edits outside that list.
 */
#include "ombric_sync/state.hpp"

#include <algorithm>

namespace ombric_sync::state {

namespace {

// An op of whichever kind makes its record, so a Set that arrives ahead of its Create is kept;
// until presence is known, live says no.
Record& state_record(State& s, const std::string& id, Stamp stamp) {
  auto it = s.records.find(id);
  if (it == s.records.end()) {
    it = s.records.emplace(id, Record{}).first;
    // Comes before the min below, so a new record's default stamp does not stay as the smallest.
    it->second.made = stamp;
  }
  it->second.made = std::min(it->second.made, stamp);
  return it->second;
}

// Equal stamps keep the value held, so the same write applied twice changes nothing.
void state_field(Record& r, const std::string& name, Field field) {
  auto it = r.fields.find(name);
  if (it == r.fields.end())
    r.fields.emplace(name, std::move(field));
  else if (it->second.stamp < field.stamp)
    it->second = std::move(field);
}

void state_presence(Record& r, Presence p) {
  if (!r.presence || r.presence->stamp < p.stamp) r.presence = std::move(p);
}

}  // namespace

Edits Record::stamps() const {
  Edits out;
  out.reserve(fields.size());
  for (const auto& [name, f] : fields) out.emplace_back(name, f.stamp);
  return out;
}

const std::string& Op::id() const {
  return std::visit([](const auto& o) -> const std::string& { return o.id; }, kind);
}

void State::apply(const Op& op, Stamp stamp) {
  Record& r = state_record(*this, op.id(), stamp);
  if (std::holds_alternative<Op::Create>(op.kind)) {
    state_presence(r, Presence{{}, stamp, true});
  } else if (const auto* d = std::get_if<Op::Delete>(&op.kind)) {
    // The stamp is tested before the Presence is built, so the seen list is copied only when the
    // deletion wins.
    if (!r.presence || r.presence->stamp < stamp) r.presence = Presence{d->seen, stamp, false};
  } else {
    const auto& s = std::get<Op::Set>(op.kind);
    state_field(r, s.field, Field{s.value, stamp});
  }
}

void State::join(State other) {
  for (auto& [id, in] : other.records) {
    auto it = records.find(id);
    if (it == records.end()) {
      records.emplace(id, std::move(in));
      continue;
    }
    Record& r = it->second;
    r.made = std::min(r.made, in.made);
    if (in.presence) state_presence(r, std::move(*in.presence));
    for (auto& [name, f] : in.fields) state_field(r, name, std::move(f));
  }
}

namespace {

// Calls `own(name, stamp)` for the record's fields, then for each descendant in id order
// `kid_field(id, name, stamp)` per field and `kid_alive(id, stamp)` while it is alive.
template <class Own, class KidField, class KidAlive>
void state_subtree(const State& s, std::string_view id, Own own, KidField kid_field, KidAlive kid_alive) {
  if (auto it = s.records.find(id); it != s.records.end())
    for (const auto& [name, f] : it->second.fields) own(name, f.stamp);
  std::string prefix(id);
  prefix.push_back(child_separator);
  // The prefix ends in the separator, so a sibling whose id merely starts with the same letters is
  // left out. Descendants stand side by side in the ordered map, which lets the loop stop at the
  // first mismatch.
  for (auto it = s.records.lower_bound(prefix); it != s.records.end() && it->first.starts_with(prefix); ++it) {
    for (const auto& [name, f] : it->second.fields) kid_field(it->first, name, f.stamp);
    if (it->second.presence && it->second.presence->alive) kid_alive(it->first, it->second.presence->stamp);
  }
}

}  // namespace

Edits State::edits(std::string_view id) const {
  Edits out;
  state_subtree(
      *this, id, [&](const std::string& name, Stamp st) { out.emplace_back(name, st); },
      [&](const std::string& kid, const std::string& name, Stamp st) {
        std::string key = kid;
        key.push_back(child_separator);
        key += name;
        out.emplace_back(std::move(key), st);
      },
      [&](const std::string& kid, Stamp st) { out.emplace_back(kid, st); });
  return out;
}

// A deletion holds only against the edits it saw. With v written at clock 5 and a deletion that
// saw it, the record is dead; a later write of v at 7 is not in the seen list and brings it back.
// Edits below the record count as well.
bool State::live(std::string_view id) const {
  auto it = records.find(id);
  if (it == records.end() || !it->second.presence) return false;
  const Presence& p = *it->second.presence;
  if (p.alive) return true;
  // The stamps of the edits alone decide; no keys are built.
  std::vector<Stamp> seen;
  seen.reserve(p.seen.size());
  for (const auto& entry : p.seen) seen.push_back(entry.second);
  std::sort(seen.begin(), seen.end());
  bool any = false, unseen = false;
  auto visit = [&](Stamp st) {
    any = true;
    if (!std::binary_search(seen.begin(), seen.end(), st)) unseen = true;
  };
  state_subtree(
      *this, id, [&](const std::string&, Stamp st) { visit(st); },
      [&](const std::string&, const std::string&, Stamp st) { visit(st); }, [&](const std::string&, Stamp st) { visit(st); });
  if (!any) return false;
  return p.seen.empty() || unseen;
}

// An empty state gives the default stamp. Stamps inside a deletion's seen list are not counted.
Stamp State::newest() const {
  Stamp best;
  for (const auto& [id, r] : records) {
    if (r.presence) best = std::max(best, r.presence->stamp);
    for (const auto& [name, f] : r.fields) best = std::max(best, f.stamp);
  }
  return best;
}

}  // namespace ombric_sync::state
