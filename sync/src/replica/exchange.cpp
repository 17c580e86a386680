// The replica's exchange: local changes, landing, Hello, Want, Changes and Snapshot frames, holding changes back
// until they are causally ready, and newcomers from snapshots.
#include <algorithm>
#include <limits>
#include <map>
#include <set>

#include "base/try.hpp"
#include "ombric_sync/replica.hpp"

namespace ombric_sync::replica {

namespace {

constexpr std::uint64_t ex_most = std::numeric_limits<std::uint64_t>::max();

std::uint64_t ex_add(std::uint64_t a, std::uint64_t b) { return a > ex_most - b ? ex_most : a + b; }

// The clock of a change's last op.
std::uint64_t ex_last(const wire::Change& c) { return c.ops.empty() ? c.clock : ex_add(c.clock, c.ops.size() - 1); }

// Frames are encoded from the held values in place, so that answers copy no changes or states.
wire::Bytes ex_frame(std::uint8_t kind) { return wire::Bytes{'A', 'S', 1, kind}; }

wire::Bytes ex_changes(const std::vector<const wire::Change*>& changes) {
  wire::Bytes out = ex_frame(3);
  wire::W w{out};
  w.u(changes.size());
  for (const wire::Change* c : changes) w.change(*c);
  return out;
}

wire::Bytes ex_snapshot(std::uint64_t id, const clock::Vector& vector, const state::State& state) {
  wire::Bytes out = ex_frame(4);
  wire::W w{out};
  w.u(id);
  w.vector(vector);
  w.state(state);
  return out;
}

// Whether a peer's clock is taken: at most 2^40 past the largest clock held, and never above 2^63.
bool ex_taken(std::uint64_t clock, std::uint64_t max) {
  return clock <= ex_add(max, clock_lead) && clock <= clock_ceiling;
}

bool ex_ready(const Replica& r, const wire::Change& c) {
  return c.seq == r.vector.get(c.replica) + 1 && r.vector.covers(c.deps);
}

// Takes pending[k] out, moving the last pending change into its place, lands it and reports it.
void ex_land_at(Replica& r, std::size_t k, Received& out) {
  wire::Change c = std::move(r.pending[k]);
  if (k + 1 != r.pending.size()) r.pending[k] = std::move(r.pending.back());
  r.pending.pop_back();
  r.land(c);
  out.applied.push_back(Applied{std::move(c.who), std::move(c.what), c.replica, c.seq});
}

// The rest of a long run of landings, in the same order as rescanning would give: readiness is tracked, since a
// landing of (r, s) can only make ready the change (r, s + 1) and the changes whose deps wait for exactly
// (r, s). Nothing pending is held here, and landings hold nothing more that is pending.
bool ex_deliver_tracked(Replica& r, Received& out) {
  const std::size_t n = r.pending.size();
  // Entries keep the number they had here; `at` is an entry's position now, `who_at` the entry at a position.
  std::vector<std::size_t> at(n), who_at(n), missing(n, 0);
  std::map<std::pair<std::uint64_t, std::uint64_t>, std::vector<std::size_t>> waiting;
  std::map<std::pair<std::uint64_t, std::uint64_t>, std::size_t> entry_of;
  std::set<std::size_t> ready;  // positions
  const auto is_ready = [&](std::size_t e) {
    const wire::Change& c = r.pending[at[e]];
    return missing[e] == 0 && c.seq == r.vector.get(c.replica) + 1;
  };
  for (std::size_t e = 0; e < n; ++e) {
    at[e] = who_at[e] = e;
    const wire::Change& c = r.pending[e];
    entry_of.emplace(std::pair{c.replica, c.seq}, e);
    for (const auto& [dr, dn] : c.deps.counts)
      if (r.vector.get(dr) < dn) {
        ++missing[e];
        waiting[{dr, dn}].push_back(e);
      }
    if (is_ready(e)) ready.insert(e);
  }
  for (;;) {
    if (r.pending.empty()) return false;
    if (ready.empty()) {
      r.outbox.push_back(wire::encode(wire::Frame{wire::Frame::Want{r.id, r.vector}}));
      return true;
    }
    const std::size_t k = *ready.begin();
    ready.erase(ready.begin());
    const std::uint64_t replica = r.pending[k].replica, seq = r.pending[k].seq;
    entry_of.erase({replica, seq});
    const std::size_t last = r.pending.size() - 1;
    if (k != last) {
      const std::size_t moved = who_at[last];
      at[moved] = k;
      who_at[k] = moved;
      if (ready.erase(last) != 0) ready.insert(k);
    }
    ex_land_at(r, k, out);
    if (const auto w = waiting.find({replica, seq}); w != waiting.end()) {
      for (const std::size_t e : w->second)
        if (--missing[e] == 0 && is_ready(e)) ready.insert(at[e]);
      waiting.erase(w);
    }
    if (seq != ex_most)
      if (const auto e = entry_of.find({replica, seq + 1}); e != entry_of.end() && is_ready(e->second))
        ready.insert(at[e->second]);
  }
}

// Lands every pending change that became ready, first ready first: held changes are dropped, the first ready
// change in `pending` is taken out, the last one moved into its place, and it is landed. One pass finds each of
// the first few; a longer run is tracked instead of rescanned. Returns whether a Want was queued.
bool ex_deliver(Replica& r, Received& out) {
  constexpr int scanned = 4;
  for (int landed = 0;; ++landed) {
    if (landed == scanned) return ex_deliver_tracked(r, out);
    // Held ones out, keeping the order, and the first ready one found, in the same pass.
    std::size_t kept = 0, first = std::numeric_limits<std::size_t>::max();
    for (std::size_t i = 0; i < r.pending.size(); ++i) {
      wire::Change& c = r.pending[i];
      if (r.vector.get(c.replica) >= c.seq) continue;
      if (first == std::numeric_limits<std::size_t>::max() && ex_ready(r, c)) first = kept;
      if (kept != i) r.pending[kept] = std::move(c);
      ++kept;
    }
    r.pending.resize(kept);
    if (r.pending.empty()) return false;
    if (first == std::numeric_limits<std::size_t>::max()) {
      r.outbox.push_back(wire::encode(wire::Frame{wire::Frame::Want{r.id, r.vector}}));
      return true;
    }
    ex_land_at(r, first, out);
  }
}

}  // namespace

std::string refusal() {
  return "Refused a change from another side: its clock runs far ahead of this design's, so the design stays as it "
         "was";
}

std::expected<Step, std::string> Replica::apply_local(std::string who, std::string what, std::vector<state::Op> ops) {
  // Every op takes a fresh stamp above all held ones; a saturated clock or count would repeat one.
  const std::uint64_t own = vector.get(id);
  if (own == ex_most || (!ops.empty() && max > ex_most - ops.size()))
    return std::unexpected(std::string("This design has used up its change numbers, so the change wasn't made"));
  wire::Change change;
  change.seq = own + 1;
  Mine m;
  m.before.reserve(ops.size());
  for (const state::Op& op : ops) {
    std::optional<std::string> was;
    if (const auto* set = std::get_if<state::Op::Set>(&op.kind))
      if (const auto r = state.records.find(set->id); r != state.records.end())
        if (const auto f = r->second.fields.find(set->field); f != r->second.fields.end()) was = f->second.value;
    m.before.push_back(std::move(was));
  }
  change.deps = vector;
  change.clock = ex_add(max, 1);
  change.replica = id;
  change.ops = std::move(ops);
  change.who = std::move(who);
  change.what = std::move(what);
  land(change);
  const wire::Change& landed = log.back();
  m.who = landed.who;
  m.what = landed.what;
  m.ops = landed.ops;
  m.clock = landed.clock;
  mine.put(landed.seq, std::move(m));
  outbox.push_back(ex_changes({&landed}));
  return Step{id, landed.seq};
}

void Replica::land(const wire::Change& change) {
  for (std::size_t i = 0; i < change.ops.size(); ++i) {
    const state::Op& op = change.ops[i];
    if (change.replica != id && op.id() == "~lanes") continue;
    state.apply(op, {ex_add(change.clock, i), change.replica});
  }
  vector.set(change.replica, change.seq);
  max = std::max(max, ex_last(change));
  log.push_back(change);
}

void Replica::hello() {
  outbox.push_back(wire::encode(wire::Frame{wire::Frame::Hello{design, version, id, lane, vector}}));
}

void Replica::answer(const clock::Vector& peer) {
  if (!base.counts.empty() && !vector.counts.empty()) {
    for (const auto& [r, n] : vector.counts) {
      const auto b = base.counts.find(r);
      if (b != base.counts.end() && peer.get(r) < b->second) {
        outbox.push_back(ex_snapshot(id, vector, state));
        return;
      }
    }
  }
  std::vector<const wire::Change*> lacking;
  for (const wire::Change& c : log)
    if (peer.get(c.replica) < c.seq) lacking.push_back(&c);
  if (!lacking.empty()) outbox.push_back(ex_changes(lacking));
}

std::expected<Received, std::string> Replica::receive(std::span<const std::uint8_t> bytes) {
  BASE_ASSIGN_OR_RETURN(wire::Frame frame, wire::decode(bytes));
  Received out;
  bool dropped = false;  // a change left out because `pending` was full
  if (auto* h = std::get_if<wire::Frame::Hello>(&frame.kind)) {
    if (h->design != design) {
      out.mismatch = "another design";
      return out;
    }
    if (h->version != version) {
      out.mismatch = "another version of this design";
      return out;
    }
    answer(h->vector);
    if (!vector.covers(h->vector)) hello();
    peers.put(h->replica, std::move(h->vector));
  } else if (auto* want = std::get_if<wire::Frame::Want>(&frame.kind)) {
    answer(want->vector);
    peers.put(want->replica, std::move(want->vector));
  } else if (auto* snap = std::get_if<wire::Frame::Snapshot>(&frame.kind)) {
    if (!ex_taken(snap->state.newest().clock, max)) {
      out.refused = refusal();
    } else if (!vector.covers(snap->vector)) {
      state.join(std::move(snap->state));
      vector.merge(snap->vector);
      base.merge(snap->vector);
      max = std::max(max, state.newest().clock);
      out.joined = true;
    }
    peers.put(snap->replica, std::move(snap->vector));
  } else {
    auto& changes = std::get<wire::Frame::Changes>(frame.kind).changes;
    // Pending changes are looked up by (replica, seq): by a scan for a frame of a few changes, else in a set.
    const bool few = changes.size() <= 8;
    std::set<std::pair<std::uint64_t, std::uint64_t>> held;
    if (!few)
      for (const wire::Change& p : pending) held.emplace(p.replica, p.seq);
    const auto is_held = [&](const wire::Change& c) {
      if (!few) return held.contains({c.replica, c.seq});
      return std::any_of(pending.begin(), pending.end(),
                         [&](const wire::Change& p) { return p.replica == c.replica && p.seq == c.seq; });
    };
    for (wire::Change& c : changes) {
      if (vector.get(c.replica) >= c.seq || c.replica == id || is_held(c)) continue;
      if (!ex_taken(ex_last(c), max)) {
        out.refused = refusal();
        continue;
      }
      // Once full, only a change that is ready now gets in, so that what the held ones wait for still lands.
      if (pending.size() >= pending_most && !(c.seq == vector.get(c.replica) + 1 && vector.covers(c.deps))) {
        dropped = true;
        continue;
      }
      if (!few) held.emplace(c.replica, c.seq);
      pending.push_back(std::move(c));
    }
  }
  const bool wanted = ex_deliver(*this, out);
  if (dropped && !wanted) outbox.push_back(wire::encode(wire::Frame{wire::Frame::Want{id, vector}}));
  return out;
}

std::expected<std::optional<Step>, std::string> Replica::commit(std::string_view who, std::string_view what,
                                                                std::string_view text) {
  BASE_ASSIGN_OR_RETURN(std::optional<Step> step, absorb(who, what, text));
  if (!step) return step;
  std::erase_if(redo_stack, [&](std::uint64_t seq) {
    const Mine* m = mine.find(seq);
    return m == nullptr || m->who == who;
  });
  undo_stack.push_back(step->seq);
  return step;
}

wire::Bytes Replica::snapshot() const { return ex_snapshot(id, vector, state); }

std::expected<Replica, std::string> Replica::from_snapshot(std::uint64_t id, std::uint16_t lane, bool assembly,
                                                           std::string design, std::uint64_t version,
                                                           std::span<const std::uint8_t> bytes) {
  BASE_ASSIGN_OR_RETURN(wire::Frame frame, wire::decode(bytes));
  auto* snap = std::get_if<wire::Frame::Snapshot>(&frame.kind);
  if (snap == nullptr) return std::unexpected(std::string("That isn't a snapshot"));
  // A newcomer holds no clock yet, so only the ceiling applies.
  if (snap->state.newest().clock > clock_ceiling) return std::unexpected(refusal());
  std::string header = "PART 2";
  if (const auto r = snap->state.records.find("~lanes"); r != snap->state.records.end())
    if (const auto f = r->second.fields.find("header"); f != r->second.fields.end() && f->second.value)
      header = *f->second.value;
  BASE_ASSIGN_OR_RETURN(Replica out, Replica::new_(id, lane, assembly, header));
  out.design = std::move(design);
  out.version = version;
  out.state = std::move(snap->state);
  out.max = out.state.newest().clock;
  out.vector = snap->vector;
  out.base = std::move(snap->vector);
  return out;
}

std::optional<std::string> Replica::installed(const Names& given, std::string_view text) {
  auto parsed = text::parse(assembly, text);
  if (!parsed) return parsed.error();
  doc = std::move(*parsed);
  for (const auto& [name, rid] : given) names.insert_or_assign(name, rid);
  return std::nullopt;
}

std::uint64_t Replica::sketch_next(std::string_view sketch_id) const {
  return replica::sketch_next(state, lane, sketch_id);
}

bool Replica::relane() const { return replica::relane(state, lane, doc, names); }

}  // namespace ombric_sync::replica
