// What changed between two assemblies, for a reader: records added, removed or changed field by field with
// short before and after texts, configurations added, removed or changed, and the other sections that differ.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ombric_assembly/model.hpp"

namespace ombric_assembly::diff {

enum class ItemKind : std::uint8_t { Instance = 0, Mate = 1, Pattern = 2, Cut = 3 };
enum class Change : std::uint8_t { Added = 0, Removed = 1, Changed = 2 };

struct FieldChange {
  std::string before;
  std::string after;
  std::string_view key;
  std::string_view label;

  friend bool operator==(const FieldChange&, const FieldChange&) = default;
};

struct ItemChange {
  struct Added {
    std::string label;
    std::uint64_t id = 0;
    ItemKind kind = ItemKind::Instance;
    friend bool operator==(const Added&, const Added&) = default;
  };
  struct Removed {
    std::string label;
    std::uint64_t id = 0;
    ItemKind kind = ItemKind::Instance;
    friend bool operator==(const Removed&, const Removed&) = default;
  };
  struct Changed {
    std::string label;
    std::vector<FieldChange> fields;
    std::uint64_t id = 0;
    ItemKind kind = ItemKind::Instance;
    friend bool operator==(const Changed&, const Changed&) = default;
  };

  using Kind = std::variant<Added, Removed, Changed>;
  Kind kind;

  friend bool operator==(const ItemChange&, const ItemChange&) = default;
};

struct ConfigChange {
  Change change = Change::Added;
  std::string name;

  friend bool operator==(const ConfigChange&, const ConfigChange&) = default;
};

struct AsmDiff {
  std::vector<ItemChange> items;
  std::vector<ConfigChange> configs;
  std::vector<std::string_view> sections;

  bool empty() const { return items.empty() && configs.empty() && sections.empty(); }
  friend bool operator==(const AsmDiff&, const AsmDiff&) = default;
};

// "(10, 0, 2.5)", each coordinate rounded to two decimals.
std::string point(const model::Vec3& v);
// The rows of a changed instance, from a to b, in table order.
std::vector<FieldChange> component_fields(const model::Instance& a, const model::Instance& b);
// The rows of a changed mate, from a to b, in table order.
std::vector<FieldChange> mate_fields(const model::Mate& a, const model::Mate& b);

}  // namespace ombric_assembly::diff
