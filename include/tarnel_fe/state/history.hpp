// One step of the window's undo history and the ten payloads a step reverts. One undo and one redo stack serve
// every document; each step names the document it belongs to.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "tarnel_fe/fwd.hpp"
#include "tarnel_fe/model/model.hpp"
#include "tarnel_fe/state/doc_id.hpp"

namespace tarnel_fe::state::history {

// Feature rows appended at these indices; the rollback position before.
struct RowsAdded {
  std::vector<std::size_t> rows;
  std::size_t rollback = 0;
  friend bool operator==(const RowsAdded&, const RowsAdded&) = default;
};

// Rows taken out, with the index each had; the rollback position before.
struct RowsRemoved {
  std::vector<std::pair<std::size_t, model::Feature>> rows;
  std::size_t rollback = 0;
  friend bool operator==(const RowsRemoved&, const RowsRemoved&) = default;
};

struct PartsShown {
  std::vector<std::size_t> parts;
  bool shown = false;
  friend bool operator==(const PartsShown&, const PartsShown&) = default;
};

struct RowReplaced {
  model::Feature row;
  std::size_t index = 0;
  friend bool operator==(const RowReplaced&, const RowReplaced&) = default;
};

// A closed sketch: its subject (none for a new sketch, else the feature row edited), the plane's name and
// its placement.
struct SketchClosed {
  std::optional<std::size_t> subject;
  std::string text;
  std::array<float, 3> origin{};
  std::array<float, 3> normal{};
  std::array<float, 3> up{};
  friend bool operator==(const SketchClosed&, const SketchClosed&) = default;
};

struct SketchOpened {
  friend bool operator==(const SketchOpened&, const SketchOpened&) = default;
};

struct ValueSet {
  std::optional<std::string> formula;
  std::string param;
  double value = 0;
  friend bool operator==(const ValueSet&, const ValueSet&) = default;
};

// Direction flags: true steps back.
struct DesignStep {
  bool undo = true;
  friend bool operator==(const DesignStep&, const DesignStep&) = default;
};

struct DesignHealth {
  std::shared_ptr<const engine::design::Health> health;
  bool undo = true;
  // The design's own history steps as well.
  bool step = false;
  friend bool operator==(const DesignHealth&, const DesignHealth&) = default;
};

struct AssemblyStep {
  bool undo = true;
  friend bool operator==(const AssemblyStep&, const AssemblyStep&) = default;
};

// Kept in this order: the index is the payload's kind number.
using Undo = std::variant<RowsAdded, RowsRemoved, PartsShown, RowReplaced, SketchClosed, SketchOpened, ValueSet,
                          DesignStep, DesignHealth, AssemblyStep>;

struct Step {
  // The done state's sentence; names the step in the Undo and Redo menu items.
  std::string label;
  // Shown after the step is undone.
  std::string detail;
  Undo undo;
  document::DocId doc;
  // Tells this step from every other one, whatever its label.
  std::uint64_t serial = 0;
};

}  // namespace tarnel_fe::state::history
