// One row of the model tree as its builders fill it and its painter draws it: the element on its right, what
// it stands for, its title and target, its kind and key, and its look (faded, hidden, disclosure, visibility,
// status mark, indent); and the builder of the whole row list of a tab, from its document, its design and the
// navigator's state of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "ombric_core/selection/item.hpp"
#include "tarnel_fe/fwd.hpp"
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

// A row's visibility in the view: not drawn, drawn, or none of its own (then drawn means not `hidden`).
enum class Visibility : std::uint8_t { NotDrawn = 0, Drawn = 1, None = 2 };
// A row's disclosure triangle: closed, open, or none.
enum class Disclosure : std::uint8_t { Closed = 0, Open = 1, None = 2 };
// A row's mark: fine, failed, warning, stale or muted.
enum class Status : std::uint8_t { Fine = 0, Failed = 1, Warning = 2, Stale = 3 };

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
  Disclosure open = Disclosure::None;
  Visibility shown = Visibility::None;
  Status status = Status::Fine;
  std::uint8_t depth = 0;

  friend bool operator==(const Row&, const Row&) = default;
};

// What the rows read of an assembly engine.
struct AsmSource {
  bool loaded = false;
  std::optional<std::string> error;
  // The label and detail of the background job while it runs and is not called off.
  std::optional<std::pair<std::string, std::string>> job;
  // Read once loaded.
  const engine::asm_::AsmFacts* facts = nullptr;
  // The fixed-part hint is on for this document.
  bool hint = false;
};

// What the rows read of one tab beside its navigator state; the pieces other engines answer are none until
// they are there.
struct Source {
  const state::document::Document* doc = nullptr;
  // The tab's part design; none for a tab over the model record alone.
  const ombric_part::part::Part* part = nullptr;
  // The design engine waits for no rebuild.
  bool idle = true;
  // The sketch feature a 2D sketch session is open on, and the open sketch's remaining degrees of freedom.
  std::optional<std::uint64_t> editing;
  std::optional<std::size_t> dof;
  // The armed command's form starts from a plane.
  bool plane_form = false;
  // The parts the armed New part command's preview makes.
  std::size_t new_parts = 1;
  // An assembly's engine; none for the starter assembly, which has only its model record.
  std::optional<AsmSource> assembly;
};

// The front tab's source; none without a tab.
std::optional<Source> source(const state::AppState& app);

// The tree's rows, in order; the same inputs give the same rows.
std::vector<Row> rows(const Source& source, const actions::DocNav& nav);
// The row of the model record's feature row `i`; none past its rows.
std::optional<Row> feature_row(const state::document::Document& doc, std::size_t i);
// An assembly's rows after its Origin section.
void assembly_rows(const Source& source, const actions::DocNav& nav, bool filtering, std::vector<Row>& out);
// The freedom words of the starter model's part whose first mesh is `part`, from the first live mate that
// links it second; none when no mate answers.
std::optional<std::string_view> freedom(const std::vector<model::Feature>& rows, std::size_t part);
// The provisional row (a new sketch being drawn, else the armed command's feature), then the rollback bar
// when a provisional row was pushed or `always` is set. A degrees-of-freedom chip shows only above zero.
void rollback_rows(const state::document::Document& doc, std::optional<std::size_t> dof, bool always,
                   std::vector<Row>& out);

}  // namespace tarnel_fe::navigator::tree
