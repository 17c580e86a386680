// The inspector card's sketch panel: everything the open sketch session tells of the sketch, in one fixed
// order (why it does not solve and the fixes offered, the tool or item in hand, the armed tool's settings and
// picks, the picked entities' values, what can still move, the relations, the verbs on offer, the sketch and
// its dimensions). `sketch_facts` gathers what the panel reads; `sketch` only lays it out. Pure reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tarnel_fe/fwd.hpp"
#include "tarnel_fe/props/card.hpp"
#include "tarnel_fe/sketch/io.hpp"
#include "tarnel_fe/sketch/verb.hpp"
#include "tarnel_fe/sketch/slots.hpp"
#include "tarnel_fe/sketch/subject.hpp"
#include "tarnel_fe/sketch/text.hpp"

namespace tarnel_fe::props::subjects {

// One way out offered for an open sketch that does not solve.
struct FixOffer {
  std::string label;
  std::string note;
};

// A value of the picked entities: a group's count by its name ("Instances", "Sides"), the turn, or the scale.
struct SelectionValue {
  enum class Kind : std::uint8_t { Count = 0, Turn = 1, Scale = 2 };
  Kind kind = Kind::Count;
  std::optional<std::uint64_t> group;
  std::string name;
  double value = 0;
};

// How the picked dimension measures to one arc end: 0 the centre, 1 the near edge, 2 the far edge.
struct ArcEnd {
  std::string label;
  std::uint64_t arc = 0;
  std::uint8_t condition = 0;
};
struct ArcConditions {
  std::uint64_t dimension = 0;
  std::vector<ArcEnd> ends;
};

// What the sketch panel reads of the front tab, the window and the open sketch session.
struct SketchFacts {
  std::string title;
  // What the sketch lies on.
  std::string plane;
  // The armed verb; none with nothing armed.
  std::optional<std::string> armed;
  // Why Done cannot finish now, and the seconds since Done was last refused (none when it never was).
  std::optional<std::string> blocked;
  std::optional<double> since_refusal;
  bool session = false;
  std::optional<sketch::props::Subject> subject;
  std::optional<std::string> unsolved;
  std::vector<FixOffer> fixes;
  std::vector<sketch::SlotRow> slots;
  std::vector<SelectionValue> selection;
  std::vector<sketch::SketchVerb> verbs;
  // A dimension is picked on its own.
  bool lone_dimension = false;
  // The dimension whose name is being typed.
  std::optional<std::uint64_t> renaming;
  // ---- the tool or item in hand ----
  sketch::text::Subject text;
  std::uint32_t text_box = 0;
  std::optional<std::string> armed_curve;
  double session_rho = 0.5;
  std::optional<double> picked_rho;
  std::optional<ArcConditions> arcs;
  std::optional<sketch::MirrorCard> mirror;
  std::vector<sketch::io::PictureRow> pictures;
};

// The option a setting's value selects: its whole part (0 for a negative value) when that names one of
// `options`; none for a value that is not finite or lies past the options.
std::optional<std::size_t> option_index(double value, std::size_t options);

// The card's chip of a sketch's definition chip, by its tone.
std::optional<std::pair<fields::ChipKind, std::string>> chip_of(const std::optional<sketch::props::Chip>& chip);

// The facts of the front tab's open sketch; without a session only the tab's own.
SketchFacts sketch_facts(const state::AppState& app);
// The panel: the head and its sections in order, each only when its facts answer.
Panel sketch(const SketchFacts& facts);
// The five sections of the tool or item in hand: "Text", "Conic", "Measure to", "Dynamic mirror", "Pictures".
std::vector<Section> sketch_tools(const SketchFacts& facts);

// The picked entities' values, as sketch mode gives them.
std::vector<SelectionValue> selection_values(const state::AppState& app);
// What sketch mode does not tell yet, each answering none: the fixes of a sketch that does not solve and
// the picked dimension's arc ends.
std::vector<FixOffer> open_fixes(const state::AppState& app);
std::optional<ArcConditions> arc_conditions(const state::AppState& app);

}  // namespace tarnel_fe::props::subjects
