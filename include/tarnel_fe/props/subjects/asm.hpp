// The card's panels of an assembly tab: the assembly itself, one or several picked placed parts, the mate
// being made or edited, and one or several picked mates, with the list lines and readouts they share.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cadkernel/math.hpp"
#include "ombric_assembly/model.hpp"
#include "ombric_core/selection/item.hpp"
#include "tarnel_fe/engine/asm.hpp"
#include "tarnel_fe/engine/asm/way_out.hpp"
#include "tarnel_fe/fwd.hpp"
#include "tarnel_fe/props/card.hpp"

namespace tarnel_fe::props::asm_ {

// What the panels read of an assembly tab's engine.
struct Doc {
  std::string_view name;
  // Set when opening failed.
  std::optional<std::string_view> failed;
  bool opened = true;
  // Absent until opened.
  const ombric_core::assembly_doc::AssemblyDocument* doc = nullptr;
  const engine::asm_::AsmFacts* facts = nullptr;

  static Doc of(const engine::asm_::AsmDoc& engine);
  // The placement of the instance; none without a document or for an id it doesn't know.
  const cadkernel::math::Frame* placement(std::uint64_t instance) const;
};

// The mate the Mate command is making or editing, as its panel reads it.
struct MatingFacts {
  struct Pick {
    std::string words;
    bool lost = false;
  };
  // A key length parameter a formula may follow: its "Design.Parameter" name and its value in millimetres.
  struct KeyParam {
    std::string qualified;
    double value = 0;
  };
  std::optional<Pick> moving;
  std::optional<Pick> staying;
  std::vector<std::string> readings;
  std::uint64_t chosen = 0;
  std::optional<std::string> no_reading;
  bool takes_offset = false;
  std::optional<double> offset;
  std::optional<std::string> formula;
  bool mixed_offsets = false;
  // Radians.
  std::optional<double> clocking;
  bool clocking_applies = false;
  std::optional<std::string> alignment;
  bool flipped = false;
  std::optional<std::pair<double, double>> limits;
  enum class Limits : std::uint8_t { Lengths = 0, Angles = 1, None = 2 };
  Limits limits_kind = Limits::Lengths;
  std::optional<std::string> name;
  std::optional<std::string> result;
  bool conflict = false;
  bool done_repeat = false;
  std::vector<std::uint64_t> editing;
  // Present only when the tab has its assembly document.
  std::optional<std::vector<KeyParam>> key_params;

  // The chosen reading's name, when there are readings and the index lies among them.
  std::optional<std::string_view> chosen_name() const;
};

// What else the mating panel reads of the application.
struct MatingContext {
  const Doc* doc = nullptr;
  std::string sentence;
  bool labs = false;
};

// ---- list lines and readouts ----

Item placed_item(const engine::asm_::PartFact& part);
Item mate_item(const engine::asm_::MateFact& mate);
// "Position" (mm) and "Rotation" of the placement.
std::array<Row, 2> place_rows(const cadkernel::math::Frame& placement);
// Rx, Ry, Rz in degrees, each below 1e-9 made 0.
std::array<double, 3> angles_of(const cadkernel::math::Frame& placement);
// The explanation and the Replace and Keep both (driven) controls.
std::vector<Row> ways_out(const std::function<Act(engine::asm_::mate::WayOut)>& act_of);

// ---- panels ----

Panel document(const Doc& doc, std::string_view title);
// With no part it is `document`.
Panel placed_part(const Doc& doc, std::string_view title, const engine::asm_::PartFact* part);
Panel several(const Doc& doc, std::span<const ombric_core::selection::item::Item> selection,
              const ombric_assembly::model::Group* picked_group, std::string title);
Panel mate_panel(const MatingFacts& mating, const MatingContext& context);
// With no mate it is `document`.
Panel one_mate(const Doc& doc, std::string_view title, const engine::asm_::MateFact* mate);
Panel mates(std::span<const engine::asm_::MateFact> all, std::span<const ombric_core::selection::item::Item> items);

// ---- from the running program ----

// The mating panel's facts of the Mate command's record on the front tab; none when Mate is not open there.
std::optional<MatingFacts> mating_facts(const state::AppState& app);
// The panel of the front assembly tab's selection; none when the front tab is no assembly.
std::optional<Panel> subject(const state::AppState& app);

}  // namespace tarnel_fe::props::asm_
