// One row of the model tree as its builders fill it and its painter draws it: the element on its right, what
// it stands for, its title and target, its kind and key, and its look (faded, hidden, disclosure, visibility,
// status mark, indent).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "ombric_core/selection/item.hpp"
#include "tarnel_fe/navigator/actions.hpp"

namespace tarnel_fe::navigator::tree {

// The element on the right of a row.
struct Meta {
  struct None {
    friend bool operator==(const None&, const None&) = default;
  };
  // A short secondary text: a value, a count.
  struct Readout {
    std::string text;
    friend bool operator==(const Readout&, const Readout&) = default;
  };
  // A pill: a sketch's degrees of freedom, a part's freedom words.
  struct Chip {
    std::string text;
    friend bool operator==(const Chip&, const Chip&) = default;
  };
  // The assembly document row's "more" button.
  struct More {
    friend bool operator==(const More&, const More&) = default;
  };
  using Value = std::variant<None, Readout, Chip, More>;
  Value value;
  friend bool operator==(const Meta&, const Meta&) = default;
};

enum class RowKind : std::uint8_t {
  Document = 0,
  Section = 1,
  Parameter = 2,
  Plane = 3,
  ModelFeature = 4,
  ModelPart = 5,
  Feature = 6,
  Part = 7,
  Folder = 8,
  Instance = 9,
  Mate = 10,
  HeldBy = 11,
  Group = 12,
  Pending = 13,
  NewPart = 14,
  RollbackBar = 15,
  Message = 16,
  Hint = 17,
};

// `shown` values: not drawn, drawn, no visibility of its own.
inline constexpr std::uint8_t NOT_DRAWN = 0;
inline constexpr std::uint8_t DRAWN = 1;
inline constexpr std::uint8_t NO_VISIBILITY = 2;

struct Row {
  Meta meta;
  std::optional<ombric_core::selection::item::Item> pick;
  std::string title;
  std::optional<actions::Target> target;
  RowKind kind = RowKind::Message;
  // The section a section row heads.
  std::uint8_t section = 0;
  // The row's key: a feature id, an ordinal, an index, or the feature of a body key (whose index is `sub`).
  std::uint64_t id = 0;
  std::uint64_t sub = 0;
  std::optional<std::string_view> icon;
  // "(editing)" or "(new)" after the title.
  std::optional<std::string_view> note;
  bool bare = false;
  // Drawn faded: rolled back, suppressed or not built.
  bool dim = false;
  bool editing = false;
  bool fresh = false;
  // Hidden in the view by the user: drawn greyed.
  bool hidden = false;
  // Disclosure: 0 closed, 1 open, 2 none.
  std::uint8_t open = 2;
  std::uint8_t shown = NO_VISIBILITY;
  // 0 fine, 1 failed, 2 warning, 3 stale or muted.
  std::uint8_t status = 0;
  std::uint8_t depth = 0;

  friend bool operator==(const Row&, const Row&) = default;
};

}  // namespace tarnel_fe::navigator::tree
