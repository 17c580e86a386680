// What the tree's rows stand for and what gestures on them mean, apart from the toolkit: items as the rows
// show them, match keys in the 3D view, selection by modifiers, the ↑/↓ step, and where a dragged feature or
// the rollback bar lands.
#include <algorithm>
#include <limits>

#include "ombric_core/browser.hpp"
#include "ombric_part/part.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/navigator/design.hpp"
#include "tarnel_fe/navigator/tree/view.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/design.hpp"

namespace tarnel_fe::navigator::tree {

namespace {

namespace sel = ombric_core::selection::item;
namespace ac = state::action;

// Feature value of a body key that stands for a whole mesh of the model record. The row menus and
// eye_of test for the same value, so all of them must change together.
constexpr std::uint64_t kTiWholeMesh = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint64_t kTiMaxIndex = std::numeric_limits<std::uint32_t>::max();

// The index is narrowed to 32 bits, so callers pass positions in the model's part list.
Item ti_mesh(std::uint64_t i) { return Item{sel::Item::Body{{kTiWholeMesh, static_cast<std::uint32_t>(i)}}}; }

std::optional<std::size_t> ti_position(std::span<const Item> picks, const Item& item) {
  const auto at = std::ranges::find(picks, item);
  if (at == picks.end()) return std::nullopt;
  return static_cast<std::size_t>(at - picks.begin());
}

float ti_centre(const layout::Rect& r) { return (r.y0 + r.y1) / 2; }

}  // namespace

// Translates a selected or hovered item into the item its row carries, so that plain equality can
// light the row. What has no single row of its own comes back unchanged.
Item row_pick(const state::AppState& app, const Item& item) {
  // In an assembly a pick on a placed part, or a part inside it, shows as the top-level part's row.
  if (const auto* doc = app.front_doc(); doc != nullptr && doc->model.kind == model::ModelKind::Assembly) {
    // Points into the caller's item. A path {4, 9} becomes the occurrence {4}; an empty path falls
    // through to the tests below.
    const std::vector<std::uint64_t>* path = nullptr;
    if (const auto* o = std::get_if<sel::Item::OccurrencePick>(&item.value)) path = &o->path;
    if (const auto* o = std::get_if<sel::Item::Occurrence>(&item.value)) path = &o->path;
    if (path != nullptr && !path->empty()) return Item{sel::Item::Occurrence{{path->front()}}};
  }
  const auto* pick = std::get_if<sel::Item::Pick>(&item.value);
  if (pick == nullptr) return item;
  if (const auto* dd = state::design::design(app)) {
    const auto bodies = design::bodies_under(dd->part(), std::span<const Item>(&item, 1));
    // A pick maps to a body row only when exactly one body lies under it; with none or several, no
    // row could stand for it.
    if (bodies.size() == 1) return Item{sel::Item::Body{bodies.front()}};
    return item;
  }
  const auto* doc = app.front_doc();
  if (doc == nullptr) return item;
  const std::size_t meshes = doc->model.parts.size();
  if (const auto* face = std::get_if<ombric_core::selection::Pick::Face>(&pick->pick.value)) {
    // For a mesh pick the face's feature number is the mesh's position. With 3 meshes, feature 1
    // gives body 1, while feature 3 is out of range and leaves the pick as it is.
    if (face->face.tag <= kTiMaxIndex && face->face.feature < meshes) return ti_mesh(face->face.feature);
  } else if (const auto* edge = std::get_if<ombric_core::selection::Pick::Edge>(&pick->pick.value)) {
    const auto& [a, b] = edge->edge.faces;
    // An edge belongs to one mesh only when both of its faces do.
    if (a.feature == b.feature && b.tag <= kTiMaxIndex && a.feature < meshes) return ti_mesh(a.feature);
  }
  return item;
}

// The opposite direction of row_pick: what the 3D view should light for a row. A feature or sketch
// stands for the body it results in, or for its first part in a model record. Nothing is returned
// when there is no such body.
std::optional<Item> match_key(const state::AppState& app, const Item& pick) {
  if (const auto* dd = state::design::design(app)) {
    std::optional<std::uint64_t> feature;
    if (const auto* f = std::get_if<sel::Item::Feature>(&pick.value)) feature = f->id;
    if (const auto* s = std::get_if<sel::Item::Sketch>(&pick.value)) feature = s->id;
    if (!feature) return pick;
    const auto body = ombric_core::browser::result_body(dd->part(), *feature);
    if (!body) return std::nullopt;
    return Item{sel::Item::Body{*body}};
  }
  if (std::holds_alternative<sel::Item::Parameter>(pick.value)) return std::nullopt;
  if (const auto* f = std::get_if<sel::Item::Feature>(&pick.value)) {
    const auto* doc = app.front_doc();
    if (doc == nullptr || f->id >= doc->model.features.size()) return pick;
    const auto& parts = doc->model.features[f->id].parts;
    if (parts.empty()) return std::nullopt;
    return ti_mesh(parts.front());
  }
  return pick;
}

// Command wins over shift. A shift click needs an anchor that is still among the shown picks;
// otherwise it acts as a plain click.
std::vector<ac::Action> select_actions(std::span<const Item> picks, const std::optional<Item>& anchor,
                                       const Item& clicked, bool command, bool shift) {
  std::vector<ac::Action> out;
  const auto clicked_now = [&] { return ac::Action{ac::Nav{actions::NavAction::FocusRow{clicked}}}; };
  if (command) {
    out.emplace_back(ac::ToggleSelect{clicked});
    out.push_back(clicked_now());
    return out;
  }
  const auto a = anchor ? ti_position(picks, *anchor) : std::nullopt;
  if (shift && a) {
    // A clicked item missing from the picks shrinks the range to the anchor. With the anchor at 5
    // and a click at 2, the result is Select for 2, then ToggleSelect for 3, 4 and 5. Select must
    // come first, since the toggles build on it.
    const std::size_t c = ti_position(picks, clicked).value_or(*a);
    const std::size_t lo = std::min(*a, c), hi = std::max(*a, c);
    out.emplace_back(ac::Select{picks[lo]});
    for (std::size_t i = lo + 1; i <= hi; ++i) out.emplace_back(ac::ToggleSelect{picks[i]});
    return out;
  }
  out.emplace_back(ac::Select{clicked});
  out.push_back(clicked_now());
  return out;
}

// Steps from the last selected item, using just the sign of delta. With 4 picks, down from 3 stays
// at 3 and up from 0 stays at 0; without a usable selection, down starts at 0 and up at 3.
std::optional<std::size_t> step_target(std::span<const Item> picks, std::span<const Item> selection, int delta) {
  if (picks.empty() || delta == 0) return std::nullopt;
  const std::size_t n = picks.size();
  const auto i = selection.empty() ? std::nullopt : ti_position(picks, selection.back());
  if (!i) return delta > 0 ? 0 : n - 1;
  if (delta < 0) return *i == 0 ? 0 : *i - 1;
  return std::min(*i + 1, n - 1);
}

std::optional<DropPlace> drop_place(std::span<const DropRecord> records, float y) {
  if (records.empty()) return std::nullopt;
  DropPlace out;
  // Onto a folder row: the end of that folder.
  for (std::size_t k = 0; k < records.size(); ++k) {
    const DropRecord& r = records[k];
    if (!r.folder_row || y < r.band.y0 || y > r.band.y1) continue;
    std::size_t last = k;
    for (std::size_t j = k; j < records.size(); ++j) {
      if (records[j].folder == r.folder) last = j;
    }
    // The index counts features, not rows. One loose feature followed by a closed folder of three
    // gives 1 + 3 = 4, the place right after the folder's last member.
    for (std::size_t j = 0; j <= last; ++j) out.index += records[j].count;
    out.folder = r.folder;
    out.onto = k;
    out.line = r.band.y0;
    return out;
  }
  std::size_t b = 0;
  // Counts the records whose centre is above the pointer, so the drop gap changes halfway down a
  // row.
  for (const DropRecord& r : records) b += ti_centre(r.band) < y ? 1 : 0;
  const std::size_t n = records.size();
  if (b == 0) {
    out.line = records.front().band.y0;
    return out;
  }
  for (std::size_t j = 0; j < std::min(b, n); ++j) out.index += records[j].count;
  if (b >= n) {
    out.line = records.back().band.y1;
    return out;
  }
  const DropRecord& above = records[b - 1];
  const DropRecord& below = records[b];
  // Halfway between the centres is the shared edge of two touching rows of equal height. When the
  // rollback bar sits between them, the line falls inside the bar's band.
  out.line = (ti_centre(above.band) + ti_centre(below.band)) / 2;
  // The drop stays in a folder between two of its members, or between an open folder's header and
  // its first member. At a folder's outer edge it lands outside.
  if (above.folder && below.folder && *above.folder == *below.folder && !below.folder_row &&
      !(above.folder_row && above.count != 0)) {
    out.folder = above.folder;
  }
  return out;
}

// Features above the pointer, with a closed folder weighing as many as it holds: one feature and a
// closed folder of three give 4.
std::size_t bar_position(std::span<const DropRecord> records, float y) {
  std::size_t n = 0;
  for (const DropRecord& r : records) {
    if (ti_centre(r.band) < y) n += r.count;
  }
  return n;
}

}  // namespace tarnel_fe::navigator::tree
