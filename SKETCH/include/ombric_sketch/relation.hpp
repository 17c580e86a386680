// A relation or dimension as people read it: its sentences, name, geometry and symbol.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ombric_sketch/editor/host.hpp"

namespace ombric_sketch::relation {

// How a sentence names geometry: "the left end of the top line (40.00 mm)" or "Point 5", "Line 12".
enum class Naming : std::uint8_t { Readable = 0, Short = 1 };

// One of a constraint's own references.
struct Ref {
  enum class Kind : std::uint8_t { Point = 0, Entity = 1 };
  Kind kind = Kind::Point;
  std::uint64_t id = 0;

  friend bool operator==(const Ref&, const Ref&) = default;
};

struct RelationInfo {
  std::string sentence;                 // readable, first character upper-cased
  std::string short_sentence;           // short names, not re-capitalised
  std::vector<std::uint64_t> points;    // participants, ascending
  std::vector<std::uint64_t> entities;  // participants, ascending
  std::vector<Ref> refs;                // point references, then entity references, in kind order
  std::string_view name;
  std::uint64_t id = 0;
  bool driven = false;
  bool on_extension = false;  // both sentences end " (on its extension)"
  editor::host::RelationSymbol symbol{};

  friend bool operator==(const RelationInfo&, const RelationInfo&) = default;
};

// The symbol a constraint is drawn with, which is also its relation family: 0 coincident to 17 block,
// 18 for every dimension.
editor::host::RelationSymbol symbol_of(const model::Constraint& constraint);

}  // namespace ombric_sketch::relation
