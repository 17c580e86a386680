// The mate two picks mean: the draft the Mate command keeps and the view staging answers, the engine's rules
// by mate kind, the candidate list stepped through, and the words of picks, mate ends and measurements.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ombric_assembly/assembly.hpp"
#include "ombric_assembly/model.hpp"
#include "ombric_assembly/preview.hpp"
#include "ombric_assembly/readings.hpp"
#include "ombric_assembly/resolve.hpp"
#include "ombric_assembly/solver/solution.hpp"
#include "ombric_part/interface/connector.hpp"
#include "ombric_part/measure.hpp"
#include "tarnel_fe/engine/asm.hpp"
#include "tarnel_fe/engine/asm/way_out.hpp"

namespace tarnel_fe::engine::asm_::mate {

// Something picked on a placed part: its occurrence path and the face, edge, point or plane picked.
struct Pick {
  Occurrence path;
  ombric_part::interface::Connector reference;

  // The ad-hoc mate end of the pick.
  ombric_assembly::model::ConnRef end() const;

  friend bool operator==(const Pick&, const Pick&) = default;
};

// The mate the Mate command is making or editing.
struct MateDraft {
  // Millimetres or radians by kind.
  std::optional<double> value;
  std::optional<double> clocking;
  std::optional<std::pair<double, double>> limits;
  std::vector<Pick> picks;
  // The mates being edited; empty for a new mate.
  std::vector<std::uint64_t> mates;
  std::optional<std::string> binding;
  std::uint64_t cycle = 0;
  bool flip = false;
  // When the mate fights others.
  WayOut way_out = WayOut::None;

  friend bool operator==(const MateDraft&, const MateDraft&) = default;
};

// What staging a draft answers.
struct MateView {
  std::optional<double> clocking;
  std::optional<double> value;
  std::vector<std::string> readings;
  std::vector<ombric_assembly::solver::Axis> axes;
  std::vector<std::string> removed;
  std::optional<std::string> moving_words;
  std::optional<std::string> staying_words;
  std::optional<std::string> kind_title;
  std::optional<std::string> alignment;
  std::optional<std::string> words;
  std::optional<std::string> freedom;
  std::optional<std::string> chip;
  std::optional<std::vector<std::uint64_t>> moving;
  std::optional<ombric_assembly::preview::Diagnosis> conflict;
  std::optional<std::string> refusal;
  std::uint64_t reading = 0;
  bool moving_lost = false;
  bool staying_lost = false;
  bool takes_value = false;
  bool fastened = false;
  bool mixed = false;
  bool staged = false;
  std::optional<bool> angle_limits;

  friend bool operator==(const MateView&, const MateView&) = default;
};

// ---- kinds ----

// Whether the typed value goes onto a mate of the kind.
bool takes_value(ombric_assembly::model::MateKind kind);
// "Rack and pinion".
std::string_view title(ombric_assembly::model::MateKind kind);

// ---- the candidate list ----

struct CandidateList {
  // Per entry: the index of its candidate, or none for the entry standing for the edited mate's kind.
  std::vector<std::optional<std::size_t>> entries;
  std::vector<std::string> names;
  std::uint64_t chosen = 0;
};

// The candidates in order, the one `cycle` steps from the first chosen; at least one candidate is given.
CandidateList new_list(std::span<const ombric_assembly::readings::Reading> candidates, std::uint64_t cycle);
// The list for an edited mate of the kind: the kind itself in front when no candidate has it, stepping from
// the first entry of that kind.
CandidateList edited_list(std::span<const ombric_assembly::readings::Reading> candidates,
                          ombric_assembly::model::MateKind edited, std::uint64_t cycle);

// The draft's value, clocking and limits put onto the mate as its kind takes them; the view's kind fields.
void shaped(ombric_assembly::model::Mate& mate, const MateDraft& draft, MateView& view);
// The preview as the way out of a fight takes it: kept, fighting mates removed or made driven; none when that
// way is refused.
std::optional<ombric_assembly::preview::Preview> way_out(const ombric_assembly::assembly::Assembly& base,
                                                         ombric_assembly::resolve::Library& library,
                                                         WayOut way, ombric_assembly::preview::Preview preview);

// ---- words ----

// 2·r with two decimals, trailing zeros and point dropped: "12.5", "10", "0".
std::string diameter_text(double radius);
// "Edge ⌀12.5", "Point", "Face".
std::string pick_words(const ombric_assembly::resolve::Library& library,
                       const ombric_assembly::resolve::Resolved& resolved, const ombric_assembly::model::ConnRef& end);
// The pick's words and its part's label: "Face · Bracket · 1".
std::string end_words(const ombric_assembly::resolve::Resolved& resolved,
                      const ombric_assembly::assembly::Assembly& assembly,
                      const ombric_assembly::resolve::Library& library, const ombric_assembly::model::ConnRef& end);
// The same for an end of an existing mate, "Lost · Bracket · 1" once its geometry is gone.
std::string edited_end_words(const ombric_assembly::resolve::Resolved& resolved,
                             const ombric_assembly::assembly::Assembly& assembly,
                             const ombric_assembly::resolve::Library& library,
                             const ombric_assembly::model::ConnRef& end);
// The sentence with the display name of the instance at its start replaced by the instance's label; none
// when it does not start with that name and a space.
std::optional<std::string> relabelled(std::string_view sentence, std::uint64_t id,
                                      const ombric_assembly::resolve::Resolved& resolved,
                                      std::span<const ombric_assembly::model::Instance> instances);

// The inspector's rows of a measurement: the distance ("Centre to centre" before "Distance") and the angle
// between axes.
std::vector<std::pair<std::string, std::string>> measure_rows(const ombric_part::measure::Measurement& measurement);

}  // namespace tarnel_fe::engine::asm_::mate
