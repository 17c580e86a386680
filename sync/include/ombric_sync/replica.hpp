// One participant's replica of a shared design: its exchange of sync frames, the merge of local design texts into
// steps, shared undo, and the record ids and numbering lanes that keep records made on different replicas apart.
#pragma once

#include <algorithm>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ombric_sync/clock.hpp"
#include "ombric_sync/state.hpp"
#include "ombric_sync/text.hpp"
#include "ombric_sync/wire.hpp"

namespace ombric_sync::replica {

// Natural name to record id.
using Names = std::map<std::string, std::string, std::less<>>;

// The id with every component's "@" suffix cut off.
std::string natural(std::string_view id);

// The id of a record text: a unique record's last component takes "@" and the counter in hex; a child hangs
// under the id minted for its parent in this pass, else the installed one, else the parent's natural name.
std::string mint(const text::Rec& rec, std::uint64_t counter, const Names& minted, const Names& names);

// The record text of a synced record: its present fields but the position.
text::Rec rec(std::string_view id, const state::Record& record);

// The largest number among the direct children of the prefix made under a unique suffix; 0 when none.
std::uint64_t max_made(const state::State& state, std::string_view prefix);

// The least number from the wanted one on that lies in the lane, counting lane blocks from the floor.
std::uint64_t lane_next(std::uint64_t floor, std::uint64_t lane, std::uint64_t wanted);

// The next entity number the sketch may hand out in the lane.
std::uint64_t sketch_next(const state::State& state, std::uint64_t lane, std::string_view sketch_id);

// Whether some counter of the installed design lies outside the lane.
bool relane(const state::State& state, std::uint64_t lane, const text::Doc& doc, const Names& names);

// A small map kept as an array of (key, value) pairs in insertion order; a key that exists is replaced in place.
// While the keys were appended in increasing order (a replica's own sequence numbers) lookups bisect.
template <class K, class V>
class Small {
 public:
  const std::vector<std::pair<K, V>>& items() const { return items_; }
  const V* find(const K& key) const { return const_cast<Small*>(this)->find(key); }
  V* find(const K& key) {
    if (ascending_) {
      auto it = std::lower_bound(items_.begin(), items_.end(), key,
                                 [](const std::pair<K, V>& item, const K& k) { return item.first < k; });
      return it != items_.end() && it->first == key ? &it->second : nullptr;
    }
    for (auto& item : items_)
      if (item.first == key) return &item.second;
    return nullptr;
  }
  void put(K key, V value) {
    if (V* v = find(key)) {
      *v = std::move(value);
      return;
    }
    if (!items_.empty() && !(items_.back().first < key)) ascending_ = false;
    items_.emplace_back(std::move(key), std::move(value));
  }
  std::size_t size() const { return items_.size(); }

  friend bool operator==(const Small& a, const Small& b) { return a.items_ == b.items_; }

 private:
  std::vector<std::pair<K, V>> items_;
  bool ascending_ = true;
};

// One own step, kept for undo: op i was stamped (clock + i, the replica's id).
struct Mine {
  std::string who;
  std::string what;
  std::vector<state::Op> ops;
  // Per op: for a Set, the field's value just before the step (none when absent or cleared); none otherwise.
  std::vector<std::optional<std::string>> before;
  std::uint64_t clock = 0;
  friend bool operator==(const Mine&, const Mine&) = default;
};

// One peer change that `receive` landed.
struct Applied {
  std::string who;
  std::string what;
  std::uint64_t replica = 0;
  std::uint64_t seq = 0;
  friend bool operator==(const Applied&, const Applied&) = default;
};

struct Received {
  std::vector<Applied> applied;         // in landing order
  std::optional<std::string> mismatch;  // "another design" or "another version of this design"
  std::optional<std::string> refused;
  bool joined = false;  // a snapshot was merged
  friend bool operator==(const Received&, const Received&) = default;
};

// The identity of one change: its author's replica id and sequence number.
struct Step {
  std::uint64_t replica = 0;
  std::uint64_t seq = 0;
  friend bool operator==(const Step&, const Step&) = default;
};

struct Undone {
  bool applied = false;  // a new step was made
  std::uint64_t replica = 0;
  std::uint64_t seq = 0;
  std::string what;                    // the label of the step undone or redone
  std::vector<std::string> conflicts;  // natural names, sorted, without repeats
  friend bool operator==(const Undone&, const Undone&) = default;
};

struct Inverse {
  std::vector<state::Op> ops;
  std::vector<std::string> conflicts;
  friend bool operator==(const Inverse&, const Inverse&) = default;
};

// "Refused a change from another side: its clock runs far ahead of this design's, so the design stays as it was".
std::string refusal();

// How far past the largest clock held a peer's clock may run; and the highest clock taken from a peer at all, so
// that local stamps never run out.
inline constexpr std::uint64_t clock_lead = std::uint64_t{1} << 40;
inline constexpr std::uint64_t clock_ceiling = std::uint64_t{1} << 63;
// Pending changes kept at most; later ones are dropped and asked for again.
inline constexpr std::size_t pending_most = 65536;

// One decision materialising made on the user's behalf, about the record of that natural name.
struct Note {
  enum class Kind { Stayed, KeptPoint, TwoMade, SetAside, Newest };
  std::string name;
  Kind kind = Kind::Stayed;
  std::string error;  // the reason a record was set aside
  friend bool operator==(const Note&, const Note&) = default;
};

// A replica's records written as one design text that reads, with the notes of what it decided and the ids of
// the records written.
struct Materialized {
  std::string text;
  std::vector<Note> notes;
  Names names;
  friend bool operator==(const Materialized&, const Materialized&) = default;
};

// Given (whole design, text): none when the text reads as a part design (true) or as a sketch text (false),
// else the reader's error sentence.
using ReadsCheck = std::function<std::optional<std::string>(bool whole, std::string_view text)>;

// "The design wouldn't read after setting aside what didn't".
inline constexpr std::string_view unreadable = "The design wouldn't read after setting aside what didn't";

// The number N after the first word "line" or "Line" followed by a space and digits; none when there is none.
std::optional<std::uint64_t> line_named(std::string_view error);

struct Replica {
  text::Doc doc;
  std::string design;
  std::uint64_t version = 0;
  std::uint64_t id = 0;
  std::uint16_t lane = 0;
  bool assembly = false;  // the parse flag: assembly texts instead of part texts
  state::State state;
  clock::Vector vector;
  clock::Vector base;  // changes held only inside a joined snapshot
  std::uint64_t max = 0;
  std::vector<wire::Change> log;
  std::vector<wire::Change> pending;
  std::vector<wire::Bytes> outbox;
  Small<std::uint64_t, clock::Vector> peers;
  Small<std::uint64_t, Mine> mine;
  std::vector<std::uint64_t> undo_stack;
  std::vector<std::uint64_t> redo_stack;
  Names names;

  // The first replica of a shared design, from its text; the only error is the text's parse error.
  static std::expected<Replica, std::string> new_(std::uint64_t id, std::uint16_t lane, bool assembly,
                                                  std::string_view text);
  // A newcomer's replica from a peer's Snapshot frame.
  static std::expected<Replica, std::string> from_snapshot(std::uint64_t id, std::uint16_t lane, bool assembly,
                                                           std::string design, std::uint64_t version,
                                                           std::span<const std::uint8_t> bytes);

  // Makes, lands and queues one local change; fails rather than reuse a stamp once the clock runs out.
  std::expected<Step, std::string> apply_local(std::string who, std::string what, std::vector<state::Op> ops);
  // Applies one change to the state and the bookkeeping.
  void land(const wire::Change& change);
  // Queues this replica's Hello.
  void hello();
  // Queues what a peer holding the vector lacks.
  void answer(const clock::Vector& peer);
  std::expected<Received, std::string> receive(std::span<const std::uint8_t> bytes);
  // The difference of a new local design text from the last one as one step; none when nothing changed.
  std::expected<std::optional<Step>, std::string> absorb(std::string_view who, std::string_view what,
                                                         std::string_view text);
  // Absorbs a new local design text and keeps the undo and redo stacks.
  std::expected<std::optional<Step>, std::string> commit(std::string_view who, std::string_view what,
                                                         std::string_view text);
  // The encoded Snapshot frame of this replica (not queued).
  wire::Bytes snapshot() const;
  // The binding installed this design text, whose records have these ids.
  std::optional<std::string> installed(const Names& names, std::string_view text);

  // Undoes the newest own step on the undo stack (with a label: the newest of that author); none: nothing to do.
  std::expected<std::optional<Undone>, std::string> undo(std::optional<std::string_view> who = std::nullopt);
  std::expected<std::optional<Undone>, std::string> redo(std::optional<std::string_view> who = std::nullopt);
  // The ops that write back what the own step overwrote, where nobody wrote since.
  Inverse inverse(std::uint64_t seq) const;

  // The next entity number the sketch may hand out in this replica's lane.
  std::uint64_t sketch_next(std::string_view sketch_id) const;
  // Whether some counter of the installed design lies outside this replica's lane.
  bool relane() const;
  // The records written back as a design text that passes the check, repaired where it does not; the replica
  // is not changed.
  std::expected<Materialized, std::string> materialize(const ReadsCheck& reads) const;
};

}  // namespace ombric_sync::replica
