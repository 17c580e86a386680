// The synced state of a shared design: records with stamped fields and a stamped presence, the three
// operations that change it, and the merge rules that make replicas converge.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "ombric_sync/clock.hpp"

namespace ombric_sync::state {

using clock::Stamp;

// (key, stamp) pairs: the edits in a record's subtree.
using Edits = std::vector<std::pair<std::string, Stamp>>;

struct Field {
  std::optional<std::string> value;  // none: cleared
  Stamp stamp;
  friend bool operator==(const Field&, const Field&) = default;
};

struct Presence {
  Edits seen;  // what a deletion had seen
  Stamp stamp;
  bool alive = false;
  friend bool operator==(const Presence&, const Presence&) = default;
};

struct Record {
  std::optional<Presence> presence;  // none while no Create or Delete has reached it
  Stamp made;                        // the smallest stamp written under
  std::map<std::string, Field, std::less<>> fields;

  // (field name, stamp) of every field, cleared ones included, in name order.
  Edits stamps() const;

  friend bool operator==(const Record&, const Record&) = default;
};

struct Op {
  struct Create {
    std::string id;
    friend bool operator==(const Create&, const Create&) = default;
  };
  struct Delete {
    std::string id;
    Edits seen;
    friend bool operator==(const Delete&, const Delete&) = default;
  };
  struct Set {
    std::string id;
    std::string field;
    std::optional<std::string> value;  // none clears the field
    friend bool operator==(const Set&, const Set&) = default;
  };
  std::variant<Create, Delete, Set> kind;

  const std::string& id() const;
  friend bool operator==(const Op&, const Op&) = default;
};

// A child's id is its parent's id, U+0001 and further text.
inline constexpr char child_separator = '\x01';

struct State {
  std::map<std::string, Record, std::less<>> records;

  // A write wins only under a strictly newer stamp, so applying one op twice changes nothing.
  void apply(const Op& op, Stamp stamp);
  void join(State other);
  bool live(std::string_view id) const;
  // The record's own fields, then each descendant's fields and (while alive) its presence, in id order.
  Edits edits(std::string_view id) const;
  // The newest field or presence stamp; (0, 0) when there is none.
  Stamp newest() const;

  friend bool operator==(const State&, const State&) = default;
};

}  // namespace ombric_sync::state
