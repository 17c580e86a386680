/*
 * Turns sync frames into bytes and back. encode() puts a four-byte header, the letters A and S,
 * the version and the kind, in front of a body written by W; decode() checks the header and lets
 * wire_body() read the body through R, which moves one position over the bytes. R and W mirror
 * each other, so a change to the order or form of a value has to be made in both. The first
 * failure ends decoding, and its sentence goes back to the caller instead of a frame.
 */
#include "ombric_sync/wire.hpp"

#include <limits>

#include "base/try.hpp"
#include "base/utf8.hpp"

namespace ombric_sync::wire {

namespace {

const char* const wire_early = "The sync frame ended early";
const char* const wire_not_utf8 = "The sync frame holds text that isn't UTF-8";
const char* const wire_too_long = "A number in the sync frame is too long";

std::unexpected<std::string> wire_fail(const char* sentence) { return std::unexpected(std::string(sentence)); }

// These are the fourth byte of a frame. encode() derives the same numbers from the variant's index
// plus 1, so the order of the alternatives in Frame has to match.
constexpr std::uint8_t kind_hello = 1, kind_want = 2, kind_changes = 3, kind_snapshot = 4;

}  // namespace

// For bytes that are there but have no meaning here; a frame that stops short gets wire_early
// instead.
std::string bad() { return "The sync frame isn't one this app reads"; }

// Reading.

R::Got<std::uint64_t> R::u() {
  std::uint64_t value = 0;
  for (int i = 0;; ++i) {
    if (at >= bytes.size()) return wire_fail(wire_early);
    const std::uint8_t b = bytes[at++];
    // Nine bytes have filled 63 bits, so the tenth can add only its lowest bit, and no byte may
    // follow it.
    if (i == 9) {
      if (b & 0x80) return wire_fail(wire_too_long);
      return value | (static_cast<std::uint64_t>(b & 1) << 63);
    }
    // The cast comes before the shift because shifts of up to 56 don't fit an int.
    value |= static_cast<std::uint64_t>(b & 0x7F) << (7 * i);
    if (!(b & 0x80)) return value;
  }
}

R::Got<std::uint8_t> R::byte() {
  if (at >= bytes.size()) return wire_fail(wire_early);
  return bytes[at++];
}

R::Got<std::string> R::s() {
  BASE_ASSIGN_OR_RETURN(const std::uint64_t n, u());
  // Checked against the bytes left before anything is copied, so the casts to size_t below lose
  // nothing and a huge length doesn't lead to a huge allocation.
  if (n > left()) return wire_fail(wire_early);
  std::string text(reinterpret_cast<const char*>(bytes.data() + at), static_cast<std::size_t>(n));
  at += static_cast<std::size_t>(n);
  if (base::utf8_error(text)) return wire_fail(wire_not_utf8);
  return text;
}

// A missing text is the byte 0, an empty one the byte 1 followed by length 0, so the two stay
// distinct.
R::Got<std::optional<std::string>> R::opt() {
  BASE_ASSIGN_OR_RETURN(const std::uint8_t flag, byte());
  if (flag == 0) return std::optional<std::string>{};
  if (flag != 1) return std::unexpected(bad());
  BASE_ASSIGN_OR_RETURN(std::string text, s());
  return std::optional<std::string>(std::move(text));
}

// Every item counted this way takes at least one byte, so a count above the bytes left can't be
// met. Failing here keeps the reserve() calls of the callers in proportion to the frame.
R::Got<std::uint64_t> R::count() {
  BASE_ASSIGN_OR_RETURN(const std::uint64_t n, u());
  if (n > left()) return wire_fail(wire_early);
  return n;
}

// The clock comes first and the replica second, while vector() has the replica first.
R::Got<clock::Stamp> R::stamp() {
  BASE_ASSIGN_OR_RETURN(const std::uint64_t c, u());
  BASE_ASSIGN_OR_RETURN(const std::uint64_t r, u());
  return clock::Stamp{c, r};
}

R::Got<state::Edits> R::seen() {
  BASE_ASSIGN_OR_RETURN(const std::uint64_t n, count());
  state::Edits out;
  out.reserve(static_cast<std::size_t>(n));
  for (std::uint64_t i = 0; i < n; ++i) {
    BASE_ASSIGN_OR_RETURN(std::string key, s());
    BASE_ASSIGN_OR_RETURN(const clock::Stamp st, stamp());
    out.emplace_back(std::move(key), st);
  }
  return out;
}

R::Got<clock::Vector> R::vector() {
  BASE_ASSIGN_OR_RETURN(const std::uint64_t n, count());
  clock::Vector v;
  for (std::uint64_t i = 0; i < n; ++i) {
    BASE_ASSIGN_OR_RETURN(const std::uint64_t r, u());
    BASE_ASSIGN_OR_RETURN(const std::uint64_t c, u());
    v.set(r, c);
  }
  return v;
}

R::Got<state::Op> R::op() {
  BASE_ASSIGN_OR_RETURN(const std::uint8_t tag, byte());
  // Checked before the id is read, so an unknown tag is reported as such and not as a failure in
  // the bytes after it.
  if (tag > 2) return std::unexpected(bad());
  BASE_ASSIGN_OR_RETURN(std::string id, s());
  if (tag == 0) return state::Op{state::Op::Create{std::move(id)}};
  if (tag == 1) {
    BASE_ASSIGN_OR_RETURN(state::Edits list, seen());
    return state::Op{state::Op::Delete{std::move(id), std::move(list)}};
  }
  // Only tag 2 gets here. A Set without a value is valid and differs from one with an empty text.
  BASE_ASSIGN_OR_RETURN(std::string field, s());
  BASE_ASSIGN_OR_RETURN(std::optional<std::string> value, opt());
  return state::Op{state::Op::Set{std::move(id), std::move(field), std::move(value)}};
}

// Reads the members in the order W::change() writes them. A seq of 0 is refused, so sequence
// numbers in accepted changes start at 1.
R::Got<Change> R::change() {
  Change c;
  BASE_ASSIGN_OR_RETURN(c.replica, u());
  BASE_ASSIGN_OR_RETURN(c.seq, u());
  BASE_ASSIGN_OR_RETURN(c.deps, vector());
  BASE_ASSIGN_OR_RETURN(c.clock, u());
  BASE_ASSIGN_OR_RETURN(c.who, s());
  BASE_ASSIGN_OR_RETURN(c.what, s());
  BASE_ASSIGN_OR_RETURN(const std::uint64_t n, count());
  // The stamps of the ops must not run past the clock's range.
  if (c.seq == 0 || n > std::numeric_limits<std::uint64_t>::max() - c.clock) return std::unexpected(bad());
  // n is at most the number of bytes that were left, as count() checked.
  c.ops.reserve(static_cast<std::size_t>(n));
  for (std::uint64_t i = 0; i < n; ++i) {
    BASE_ASSIGN_OR_RETURN(state::Op o, op());
    c.ops.push_back(std::move(o));
  }
  return c;
}

// Rebuilds the records one after the other; if an id or a field name comes twice, the later one
// replaces the earlier.
R::Got<state::State> R::state() {
  BASE_ASSIGN_OR_RETURN(const std::uint64_t n, count());
  state::State st;
  for (std::uint64_t i = 0; i < n; ++i) {
    BASE_ASSIGN_OR_RETURN(std::string id, s());
    state::Record rec;
    BASE_ASSIGN_OR_RETURN(rec.made, stamp());
    BASE_ASSIGN_OR_RETURN(const std::uint8_t presence, byte());
    if (presence > 2) return std::unexpected(bad());
    // 0 means the record has no presence and no more bytes for it; 1 is alive and 2 is not, both
    // followed by a stamp and the seen list.
    if (presence != 0) {
      state::Presence p;
      p.alive = presence == 1;
      BASE_ASSIGN_OR_RETURN(p.stamp, stamp());
      BASE_ASSIGN_OR_RETURN(p.seen, seen());
      rec.presence = std::move(p);
    }
    BASE_ASSIGN_OR_RETURN(const std::uint64_t fields, count());
    for (std::uint64_t k = 0; k < fields; ++k) {
      BASE_ASSIGN_OR_RETURN(std::string name, s());
      state::Field f;
      BASE_ASSIGN_OR_RETURN(f.stamp, stamp());
      BASE_ASSIGN_OR_RETURN(f.value, opt());
      rec.fields.insert_or_assign(std::move(name), std::move(f));
    }
    st.records.insert_or_assign(std::move(id), std::move(rec));
  }
  return st;
}

// Writing.

void W::u(std::uint64_t v) {
  while (v >= 0x80) {
    // The cast keeps the low eight bits, which are the next seven bits of the value with the top
    // bit set to say that more follow.
    out.push_back(static_cast<std::uint8_t>(v | 0x80));
    v >>= 7;
  }
  out.push_back(static_cast<std::uint8_t>(v));
}

// The length counts bytes, not characters. The text isn't checked here, but R::s() refuses
// anything that isn't UTF-8, so callers have to pass UTF-8.
void W::s(std::string_view text) {
  u(text.size());
  out.insert(out.end(), text.begin(), text.end());
}

void W::opt(const std::optional<std::string>& text) {
  out.push_back(text ? 1 : 0);
  if (text) s(*text);
}

void W::stamp(clock::Stamp st) {
  u(st.clock);
  u(st.replica);
}

void W::seen(const state::Edits& list) {
  u(list.size());
  for (const auto& [key, st] : list) {
    s(key);
    stamp(st);
  }
}

void W::vector(const clock::Vector& v) {
  u(v.counts.size());
  for (const auto& [r, c] : v.counts) {
    u(r);
    u(c);
  }
}

// The numbers 0, 1 and 2 are the tags R::op() tells apart; the last branch takes it that anything
// else is a Set.
void W::op(const state::Op& o) {
  if (const auto* c = std::get_if<state::Op::Create>(&o.kind)) {
    out.push_back(0);
    s(c->id);
  } else if (const auto* d = std::get_if<state::Op::Delete>(&o.kind)) {
    out.push_back(1);
    s(d->id);
    seen(d->seen);
  } else {
    const auto& set = std::get<state::Op::Set>(o.kind);
    out.push_back(2);
    s(set.id);
    s(set.field);
    opt(set.value);
  }
}

void W::change(const Change& c) {
  u(c.replica);
  u(c.seq);
  vector(c.deps);
  u(c.clock);
  s(c.who);
  s(c.what);
  // The ops carry no stamps of their own on the wire, just their count and contents.
  u(c.ops.size());
  for (const state::Op& o : c.ops) op(o);
}

void W::state(const state::State& st) {
  u(st.records.size());
  for (const auto& [id, rec] : st.records) {
    s(id);
    stamp(rec.made);
    if (!rec.presence) {
      out.push_back(0);
    } else {
      // Written as 1 or 2 because 0 already stands for no presence at all.
      out.push_back(rec.presence->alive ? 1 : 2);
      stamp(rec.presence->stamp);
      seen(rec.presence->seen);
    }
    u(rec.fields.size());
    for (const auto& [name, f] : rec.fields) {
      s(name);
      stamp(f.stamp);
      opt(f.value);
    }
  }
}

Bytes encode(const Frame& frame) {
  // The third byte is the version that decode() compares with 1.
  Bytes out = {'A', 'S', 1, static_cast<std::uint8_t>(frame.kind.index() + 1)};
  W w{out};
  if (const auto* h = std::get_if<Frame::Hello>(&frame.kind)) {
    w.s(h->design);
    w.u(h->version);
    w.u(h->replica);
    w.u(h->lane);
    w.vector(h->vector);
  } else if (const auto* want = std::get_if<Frame::Want>(&frame.kind)) {
    w.u(want->replica);
    w.vector(want->vector);
  } else if (const auto* cs = std::get_if<Frame::Changes>(&frame.kind)) {
    w.u(cs->changes.size());
    for (const Change& c : cs->changes) w.change(c);
  } else {
    const auto& snap = std::get<Frame::Snapshot>(frame.kind);
    w.u(snap.replica);
    w.vector(snap.vector);
    w.state(snap.state);
  }
  return out;
}

namespace {

// Expects a kind that decode() has already checked to be 1 to 4, which is why the default branch
// can read a snapshot.
R::Got<Frame> wire_body(R& r, std::uint8_t kind) {
  switch (kind) {
    case kind_hello: {
      Frame::Hello h;
      BASE_ASSIGN_OR_RETURN(h.design, r.s());
      BASE_ASSIGN_OR_RETURN(h.version, r.u());
      BASE_ASSIGN_OR_RETURN(h.replica, r.u());
      BASE_ASSIGN_OR_RETURN(const std::uint64_t lane, r.u());
      // Checked before the cast, which would otherwise cut the number: 65536 would turn into lane
      // 0.
      if (lane > std::numeric_limits<std::uint16_t>::max()) return std::unexpected(bad());
      h.lane = static_cast<std::uint16_t>(lane);
      BASE_ASSIGN_OR_RETURN(h.vector, r.vector());
      return Frame{std::move(h)};
    }
    case kind_want: {
      Frame::Want w;
      BASE_ASSIGN_OR_RETURN(w.replica, r.u());
      BASE_ASSIGN_OR_RETURN(w.vector, r.vector());
      return Frame{std::move(w)};
    }
    case kind_changes: {
      Frame::Changes cs;
      BASE_ASSIGN_OR_RETURN(const std::uint64_t n, r.count());
      cs.changes.reserve(static_cast<std::size_t>(n));
      for (std::uint64_t i = 0; i < n; ++i) {
        BASE_ASSIGN_OR_RETURN(Change c, r.change());
        cs.changes.push_back(std::move(c));
      }
      return Frame{std::move(cs)};
    }
    default: {
      Frame::Snapshot snap;
      BASE_ASSIGN_OR_RETURN(snap.replica, r.u());
      BASE_ASSIGN_OR_RETURN(snap.vector, r.vector());
      BASE_ASSIGN_OR_RETURN(snap.state, r.state());
      return Frame{std::move(snap)};
    }
  }
}

}  // namespace

// The checks run in the order of the bytes: letters, version, kind, body. A frame of another
// version thus gets the sentence about versions, even if its kind is unknown here.
std::expected<Frame, std::string> decode(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 2 || bytes[0] != 'A' || bytes[1] != 'S') return std::unexpected(bad());
  if (bytes.size() == 2) return wire_fail(wire_early);
  if (bytes[2] != 1)
    return std::unexpected("The other side syncs with version " + std::to_string(bytes[2]) +
                           " and this app with 1: update the older one");
  if (bytes.size() == 3) return wire_fail(wire_early);
  const std::uint8_t kind = bytes[3];
  if (kind < kind_hello || kind > kind_snapshot) return std::unexpected(bad());
  // Reading starts at 4, right behind the header.
  R r{bytes, 4};
  BASE_ASSIGN_OR_RETURN(Frame frame, wire_body(r, kind));
  // The body has to use up the frame exactly; bytes left over make the whole frame invalid.
  if (r.left() != 0) return std::unexpected(bad());
  return frame;
}

}  // namespace ombric_sync::wire
