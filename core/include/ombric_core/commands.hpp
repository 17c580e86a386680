// The command table: one constant row per command of the application, keyed by its dotted id, with what
// the command takes as words and as data.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "ombric_part/schema.hpp"

namespace ombric_core::commands {

// Numbers are stored: never reorder.
enum class Area : std::uint8_t {
  App = 0,
  File = 1,
  Edit = 2,
  View = 3,
  Sketch = 4,
  Part = 5,
  Assembly = 6,
  Drawing = 7,
  Inspect = 8,
  Review = 9,
  Window = 10,
  Help = 11,
  Options = 12,
};

// A kind of input a command takes; two kinds carry the pick type they mean.
struct NeedKind {
  enum class Tag : std::uint8_t {
    Pick = 0,  // picks in the model
    Plane = 1,
    FeatureRow = 2,
    SketchPoint = 3,
    SketchEntity = 4,
    SketchLoop = 5,
    ArmedTool = 6,
    HoleFeature = 7,
    Part = 8,
    Occurrence = 9,
    OccurrencePick = 10,
    MateRow = 11,
    HoleSet = 12,
    Design = 13,
    View = 14,
    ViewEdge = 15,  // edges in a drawing view
    CutLine = 16,
    ModelSection = 17,
    Dimension = 18,
    ActiveSection = 19,
    InspectResult = 20,
    Card = 21,
    AllCardsShown = 22,
    BrokenReference = 23,
    AllBrokenReferencesFocused = 24,
    AmbiguousMark = 25,
    AnchorChip = 26,
    ExplodeStep = 27,
    OversizePart = 28,
    TappedHole = 29,
    GhostOnRoundEdge = 30,
    ReplacingSection = 31,
  };
  Tag tag = Tag::Pick;
  ombric_part::schema::PickType pick = ombric_part::schema::PickType::Sketch;  // read for Pick and ViewEdge only

  friend constexpr bool operator==(const NeedKind& a, const NeedKind& b) {
    const bool typed = a.tag == Tag::Pick || a.tag == Tag::ViewEdge;
    return a.tag == b.tag && (!typed || a.pick == b.pick);
  }
};

struct Count {
  std::uint8_t min = 1;
  std::optional<std::uint8_t> max;  // none: no upper bound
  friend constexpr bool operator==(const Count&, const Count&) = default;
};

struct Need {
  NeedKind kind;
  Count count;
  friend constexpr bool operator==(const Need&, const Need&) = default;
};

// Needs met together; empty: the command runs with nothing selected.
using Alternative = std::span<const Need>;
// The command runs when every need of one alternative is met.
using Needs = std::span<const Alternative>;

struct Command {
  std::optional<std::string_view> group;  // submenu group
  Area area = Area::App;
  std::string_view id;
  std::string_view title;
  std::optional<std::string_view> short_label;
  std::optional<std::string_view> icon;
  std::optional<std::string_view> takes_text;  // alternatives separated by " | ", for reading
  Needs needs;                                 // empty exactly when there is no takes text
  std::optional<std::string_view> prompt;
  std::optional<std::string_view> cycle;
  std::optional<std::string_view> toggle_note;
  bool marked = false;
};

// Every row, strictly ascending by the bytes of the id.
std::span<const Command> table();

// The row with exactly this id (byte for byte); the reference lives as long as the program.
const Command* command(std::string_view id);

struct Takes {
  std::string_view text;
  Needs needs;
};

// What the command with this id takes; a mirror pattern, which has no row text, takes features or bodies
// and then a plane.
std::optional<Takes> takes(std::string_view id);

}  // namespace ombric_core::commands
