// The Insert command of an assembly tab: its list of designs, the design that follows the pointer, each
// click keeping a copy, Done keeping them all as one step; and the files handed to it. GUI thread only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "tarnel_fe/engine/asm/placing.hpp"
#include "tarnel_fe/fwd.hpp"
#include "tarnel_fe/state/action_type.hpp"
#include "tarnel_fe/state/doc_id.hpp"

namespace tarnel_fe::state::asm_insert {

using document::DocId;
using engine::asm_::Placing;
using Path = std::string;
using Ray = std::pair<std::array<double, 3>, std::array<double, 3>>;

// The command's state, from `start_insert` to Done, cancel or the next start.
struct Insert {
  // The last pointer ray followed (origin, direction).
  std::optional<Ray> hover;
  std::optional<Placing> placing;
  std::string query;
  // The design of every kept copy, in order.
  std::vector<std::string> placed;
  // The last snap: the mate kind's title, the part it seats on, a flag.
  std::optional<std::tuple<std::string, std::string, bool>> last_snap;
  DocId doc{};
  std::size_t row = 0;
  bool list_shown = true;
  bool flip = false;
  Segment segment = Segment::Designs;
};

// One row of the list: what it shows and what choosing it places.
struct InsertRow {
  std::string title;
  std::string detail;
  std::variant<DocId, Path> source;
  friend bool operator==(const InsertRow&, const InsertRow&) = default;
};

// "Open designs", "Recent", "In <name>'s folder", "Standard parts", "From file…".
std::string label(Segment segment, std::string_view name);
// "Bus" → "Buses", "Bolt" → "Bolts".
std::string plural(std::string_view word);
// "just now", "5 min ago", "2 h ago", "2 days ago".
std::string age(std::uint64_t seconds);
// Whether a STEP solid's name says nothing ("Part 1", "Body_2", "Solid-3").
bool generic_name(std::string_view name);

// ---- the command ----

// The Insert state for the front tab with Insert armed there; null otherwise.
const Insert* active(const AppState& state);
Insert* active_mut(AppState& state);
void start_insert(AppState& state);
std::vector<InsertRow> insert_rows(const AppState& state);
void insert_query(AppState& state, std::string text);
void insert_move(AppState& state, std::int64_t step);
void insert_choose(AppState& state, std::size_t row);
void insert_segment(AppState& state, Segment segment);
std::optional<std::string> insert_segment_why(const AppState& state, Segment segment);
std::optional<std::string> insert_sentence(const AppState& state);
std::optional<std::string> insert_blocked(const AppState& state);
bool insert_esc(AppState& state);
bool insert_cancel(AppState& state);
void insert_done(AppState& state);
// The R option: the other way round, hovering again on the last ray.
void insert_flip(AppState& state);
// The Insert key pressed again: the list from its first row.
void insert_list(AppState& state);
void select_parts(AppState& state, std::span<const std::uint64_t> ids);

// ---- live placement ----

std::expected<Placing, std::string> placing_of_doc(AppState& state, DocId id);
std::expected<Placing, std::string> file_placing(AppState& state, std::string name, const Path& path);
void insert_placing(AppState& state, Placing placing);
void insert_hover(AppState& state, const std::array<double, 3>& origin, const std::array<double, 3>& direction);
void insert_place(AppState& state, const std::array<double, 3>& origin, const std::array<double, 3>& direction);
// A design or STEP file handed to the front assembly.
void insert_file(AppState& state, const Path& path);

// ---- in the window ----

// The Insert kinds, the import sheet's and Insert armed from a menu on an assembly; false for the others.
bool handle(AppState& state, const action::Action& action);
// The prompt seam, the import sheet seam and Insert's share of the command engine.
void install(Seams& seams);

}  // namespace tarnel_fe::state::asm_insert
