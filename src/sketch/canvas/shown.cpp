// The sketches shown in the model: what a screen point takes, which clicks the layer keeps from the view,
// and the drawing with its pointer actions.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <variant>

#include "ombric_core/scene.hpp"
#include "ombric_core/sketch_mode.hpp"
#include "ombric_core/sketch_mode/session.hpp"
#include "ombric_part/feature/named.hpp"
#include "ombric_part/part.hpp"
#include "ombric_sketch/check.hpp"
#include "tarnel_fe/chrome/memory.hpp"
#include "tarnel_fe/opbar/verbs.hpp"
#include "tarnel_fe/props/fields.hpp"
#include "tarnel_fe/sketch/sketch3.hpp"
#include "tarnel_fe/sketch/readings.hpp"
#include "tarnel_fe/sketch/sessions.hpp"
#include "tarnel_fe/sketch/summary.hpp"
#include "tarnel_fe/widgets.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/sketch/canvas.hpp"
#include "tarnel_fe/sketch/paint.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/command.hpp"
#include "tarnel_fe/state/design.hpp"
#include "tarnel_fe/status/tooltip.hpp"
#include "tarnel_fe/theme.hpp"
#include "tarnel_fe/viewport/clicks.hpp"

namespace tarnel_fe::sketch::canvas {

namespace {

using cadkernel::math::Vec3;
namespace vr = viewport::renderer;
namespace ac = state::action;
namespace fields = tarnel_fe::props::fields;
using ombric_core::selection::item::SketchItem;
using ombric_core::selection::item::SketchWhat;

// Screen points within which a wire is taken.
constexpr double WIRE_REACH = 4.0;
// How far behind the model's nearest face a shown item still counts as on it, per unit of view height.
constexpr double ON_FACE = static_cast<double>(0.002f);

// Palette slots of the shown sketches.
constexpr std::size_t HIGHLIGHT = 75, SELECTED_FILL = 77, HOT_FILL = 78, CURVE_INK = 80, DASHED_INK = 84,
                      RESTING_FILL = 85;
constexpr float WIDE = 1.5f, THIN = 1.0f;

// A wire of a 3D sketch stands for the whole feature, which is what lets holds_3d recognise a pick
// on it. A wire of a flat sketch stands for its own entity.
Item wire_item(const Shown& sketch, const ombric_core::regions::Wire& wire) {
  if (sketch.is_3d) return Item{Item::Feature{sketch.sketch}};
  return Item{Item::SketchEntity{SketchItem{sketch.sketch, SketchWhat::Entity{wire.entity}}}};
}

// False without a front document, so code behind a true result may dereference front_doc().
bool in_part_mode(const state::AppState& app) {
  const auto* doc = app.front_doc();
  return doc != nullptr && doc->mode == state::document::Mode::Part;
}

// The kind alone isn't enough, as a Feature item can name something other than a sketch; the id
// must match a shown 3D one.
bool holds_3d(const std::vector<Shown>& shown, const Item& item) {
  const auto* feature = std::get_if<Item::Feature>(&item.value);
  return feature != nullptr &&
         std::ranges::any_of(shown, [&](const Shown& s) { return s.is_3d && s.sketch == feature->id; });
}

// The item a click at (x, y) takes, for the view's questions.
std::optional<Item> asked(const viewport::Region& region, const layout::Rect& rect, const state::AppState& app,
                          float x, float y, ShownList& list) {
  // The list is handed out through the parameter so that opens_at can look the item up in the same
  // list. It may still be null when no item is returned.
  if (!in_part_mode(app) || region.context == nullptr) return std::nullopt;
  list = shown_sketches(*region.context, app);
  if (!list) return std::nullopt;
  return taken_at(app, *list, camera(region, app, rect), {rect.x0, rect.y0}, {x, y});
}

bool contains(const std::vector<Item>& items, const Item& item) {
  return std::ranges::find(items, item) != items.end();
}


// ---- the finished-sketch card ----

constexpr float CARD_PAD = 4, CHIP_GAP = 4, DEFINITION_GAP = 8, ROW_STEP = 28, CHIP_HEIGHT = 24, CARD_EDGE = 8,
                CARD_BELOW = 16, CARD_RADIUS = 10, CAP_MIN = 16;
constexpr int CARD_ELEVATION = 2;
constexpr theme::TypeStyle OFFER_TEXT = theme::SANS_12_15_500;
constexpr theme::TypeStyle DEFINITION_TEXT = theme::NUM_11_14_500;
constexpr std::string_view RETURN_CAP = "\u23ce";

// The open-end check of a sketch: no gaps, gaps, or not checkable.
enum class Ends : std::uint8_t { NoGaps = 0, Gaps = 1, Unchecked = 2 };
// One cached check_ends result, valid while its revision equals the part's. The count of open ends
// is kept apart from the gaps because a sketch can have open ends and still no gap to close.
struct EndsEntry {
  std::uint64_t revision = 0;
  Ends state = Ends::Unchecked;
  double largest = 0;
  std::uint64_t feature = 0;
  std::size_t open = 0;
};
// A missing text is a cached answer as well: it means no definition chip, and the summary isn't
// asked again until the part's revision changes.
struct DefinitionEntry {
  std::uint64_t revision = 0;
  props::Tone state = props::Tone::Defined;
  std::optional<std::string> text;
};
// The card's records in the GUI memory: the two per-sketch caches, and where the card stood last frame per
// document (a click there is the card's, not the model's).
struct CardMemory {
  std::unordered_map<ImGuiID, EndsEntry> ends;
  std::unordered_map<ImGuiID, DefinitionEntry> definitions;
  // Keyed by document alone, whereas the two caches above are keyed by document and feature.
  std::unordered_map<ImGuiID, layout::Rect> placed;
};

// Chains the hashes, each seeding the next. The name keeps the two caches' keys apart, and the
// document keeps equal feature ids of two documents apart.
ImGuiID keyed(std::string_view name, state::document::DocId doc, std::uint64_t feature) {
  const ImGuiID by_doc = ImHashData(&doc.value, sizeof doc.value, ImHashStr(name.data(), name.size()));
  return ImHashData(&feature, sizeof feature, by_doc);
}
ImGuiID placed_id(state::document::DocId doc) {
  return ImHashData(&doc.value, sizeof doc.value, ImHashStr("tn-sketch-card"));
}

// All four borders count as inside.
bool inside(const layout::Rect& r, V2 p) { return r.x0 <= p[0] && p[0] <= r.x1 && r.y0 <= p[1] && p[1] <= r.y1; }

// Begins a whole sketch session to measure the ends, which is why finished_card caches the result
// per revision. A feature in error, or one whose session doesn't begin, comes back as Unchecked
// with zero counts.
EndsEntry check_ends(const ombric_part::part::Part& part, std::uint64_t feature) {
  EndsEntry entry{part.revision, Ends::Unchecked, 0, feature, 0};
  const auto result = std::ranges::find_if(part.results, [&](const auto& r) { return r.feature_id == feature; });
  if (result != part.results.end() && std::holds_alternative<ombric_part::part::Status::Error>(result->status.value))
    return entry;
  const auto session = ombric_core::sketch_mode::SketchSession::begin(part, feature);
  if (!session) return entry;
  const auto& sketch = session->editor.sketch;
  entry.open = sketch.open_ends().size();
  const auto gaps = sketch.gaps_in(ombric_part::feature::mm_per_unit(ombric_core::sketch_mode::LENGTH));
  entry.state = gaps.empty() ? Ends::NoGaps : Ends::Gaps;
  // Stays 0 when there are no gaps; offers_for reads it just in the Gaps state.
  for (const auto& gap : gaps) entry.largest = std::max(entry.largest, gap.distance);
  return entry;
}

// The offers of the card for the sketch.
std::vector<Offer> offers_for(const state::AppState& app, const EndsEntry& ends, std::uint64_t sketch) {
  std::vector<Offer> out;
  // Open ends replace the modelling offers altogether: the function returns before looking at the
  // bar. An Unchecked sketch takes the other path and gets the bar's verbs.
  if (ends.state != Ends::Unchecked && ends.open > 0) {
    out.push_back({"Show open ends", std::nullopt, ac::SketchOpenEnds{sketch}, std::nullopt});
    if (ends.state == Ends::Gaps) {
      const double unit = ombric_part::feature::mm_per_unit(ombric_core::sketch_mode::LENGTH);
      // The label names the largest gap, while the action carries the sketch and no particular
      // gap.
      out.push_back({"Close gap (" + reading("mm", ends.largest / unit) + ")", std::nullopt,
                     ac::SketchCloseGaps{sketch}, std::nullopt});
    }
    return out;
  }
  const auto bar = app.bar();
  if (!bar) return out;
  const bool fkeys = app.settings.keys == commands::KeysMode::FKeys;
  const auto offered = [](const std::optional<std::string>& label) {
    return label && (*label == "Extrude" || *label == "Cut" || *label == "Revolve");
  };
  // A slot and its twin are tested separately, so one slot can add two offers. An unavailable verb
  // is still added with its reason, which finished_card uses to grey the chip and explain it; one
  // without a key is left out.
  for (const auto& slot : bar->slots) {
    if (offered(slot.label) && slot.key) {
      out.push_back({*slot.label, opbar::verbs::unavailable(app, slot), ac::PressSlot{slot.slot},
                     std::pair{*slot.key, fkeys ? std::optional<std::string>(slot.fkey) : std::nullopt}});
    }
    if (offered(slot.twin_label) && slot.twin_key) {
      out.push_back({*slot.twin_label, opbar::verbs::unavailable_shift(app, slot), opbar::verbs::shift_action(app, slot),
                     std::pair{*slot.twin_key, fkeys ? slot.twin_fkey : std::nullopt}});
    }
  }
  return out;
}

// Needs offer.keys to be set, which both callers test first. The view points into the offer, so
// the offer must outlive it.
std::string_view cap_text(const Offer& offer) {
  return offer.keys->second ? std::string_view(*offer.keys->second) : std::string_view(offer.keys->first);
}

float cap_width(vr::Painter& painter, std::string_view text) {
  // Measures at the origin with the same cap kind and minimum width that finished_card paints with
  // when the chip is available.
  return widgets::keycap_rect(painter, {std::string(text)}, widgets::CapKind::Small, 0, 0, CAP_MIN).width();
}

// Must add up the same steps that finished_card paints, or text and caps leave their chip. With a
// text 50 wide, no key gives 4 + 4 + 50 = 58; a key cap of 16 gives 4 + 4 + 16 + 4 + 50 = 78;
// Extrude's return cap of 16 adds 20 more, giving 98.
float offer_width(vr::Painter& painter, const Offer& offer) {
  float w = CARD_PAD + (offer.keys ? CARD_PAD + cap_width(painter, cap_text(offer)) + CARD_PAD : CARD_PAD) +
            painter.text_size(offer.label, OFFER_TEXT)[0];
  if (offer.label == "Extrude") w += CARD_PAD + cap_width(painter, RETURN_CAP);
  return w;
}

fields::ChipKind chip_kind(props::Tone tone) {
  using K = fields::ChipKind;
  switch (tone) {
    case props::Tone::Defined: return K::Ok;
    case props::Tone::Under: return K::Under;
    case props::Tone::Drawing: return K::Plain;
    // Leaves the switch for the error kind, which a tone outside the enumerators would get too.
    case props::Tone::Over: break;
  }
  return K::Error;
}

// The card under the sketch just finished, while it is the one pick and nothing was done since.
void finished_card(viewport::Region& region, const layout::Rect& rect, state::AppState& app,
                   const std::vector<Shown>& list, const Camera& cam) {
  auto& memory = chrome::memory::kept<CardMemory>(*region.context);
  const state::document::Document* doc = app.front_doc();
  // Forgotten before the first early return, so a frame that shows no card leaves no rectangle
  // behind to swallow clicks. It is stored again once the new place is known.
  memory.placed.erase(placed_id(doc->id));
  const auto& finished = app.sketches.finished;
  // A change in the undo stack's length since the sketch was finished, longer or shorter, retires
  // the card.
  if (!finished || finished->doc != doc->id || app.undo_stack.size() != finished->undo_length) return;
  if (doc->mode != state::document::Mode::Part || doc->armed || doc->selection.size() != 1) return;
  const std::uint64_t feature = finished->feature;
  const Item& only = doc->selection.front();
  const auto* as_region = std::get_if<Item::Region>(&only.value);
  // The pick may be the sketch itself or one of its regions; a picked curve of the sketch doesn't
  // keep the card.
  if (!(only == Item{Item::Sketch{feature}}) && !(as_region != nullptr && as_region->sketch == feature)) return;
  const auto sketch = std::ranges::find_if(list, [&](const Shown& s) { return s.sketch == feature; });
  const auto* engine = state::design::design(app);
  if (sketch == list.end() || engine == nullptr) return;
  const auto& part = engine->part();
  // 1. Anchor.
  float left = INFINITY, right = -INFINITY, bottom = -INFINITY;
  for (const auto& wire : sketch->wires) {
    for (const auto& p : wire.points) {
      const auto at = cam.project(p);
      left = std::min(left, rect.x0 + static_cast<float>(at.x));
      right = std::max(right, rect.x0 + static_cast<float>(at.x));
      bottom = std::max(bottom, rect.y0 + static_cast<float>(at.y));
    }
  }
  // The bounds start at infinities, so a sketch without wire points is caught here before an
  // anchor is computed from them.
  if (!std::isfinite(left) || !std::isfinite(right) || !std::isfinite(bottom)) return;
  // Centred under the sketch's screen bounds: x from 100 to 300 with the lowest point at y = 240
  // gives (200, 256).
  const V2 anchor{(left + right) / 2, bottom + CARD_BELOW};
  // 2. Open ends.
  const ImGuiID ends_id = keyed("tn-sketch-ends", doc->id, feature);
  auto ends = memory.ends.find(ends_id);
  // A new revision overwrites the entry under the same key, so a sketch holds one record however
  // often the part changes.
  if (ends == memory.ends.end() || ends->second.revision != part.revision)
    ends = memory.ends.insert_or_assign(ends_id, check_ends(part, feature)).first;
  // 3. Offers.
  const std::vector<Offer> offers = offers_for(app, ends->second, feature);
  // 4. Definition.
  const ImGuiID definition_id = keyed("tn-sketch-definition", doc->id, feature);
  auto definition = memory.definitions.find(definition_id);
  if (definition == memory.definitions.end() || definition->second.revision != part.revision) {
    DefinitionEntry made{part.revision, props::Tone::Defined, std::nullopt};
    if (const auto summary = sketch::props::finished(app, feature); summary && summary->chip) {
      made.state = summary->chip->tone;
      made.text = summary->chip->text;
    }
    definition = memory.definitions.insert_or_assign(definition_id, std::move(made)).first;
  }
  // 5. Layout.
  vr::Painter& painter = region.painter;
  std::vector<float> widths;
  widths.reserve(offers.size() + 1);
  for (const Offer& offer : offers) widths.push_back(offer_width(painter, offer));
  const bool has_definition = definition->second.text.has_value();
  const auto kind = chip_kind(definition->second.state);
  if (has_definition) {
    // The definition's width must go in last: card_layout gives the wider gap to the last entry,
    // and the painting below finds the chip through chips.back().
    widths.push_back(painter.text_size(*definition->second.text, DEFINITION_TEXT)[0] + 14 +
                     (kind == fields::ChipKind::Plain ? 0.0f : 16.0f));
  }
  if (widths.empty()) return;
  const CardLayout laid = card_layout(widths, has_definition, rect.width());
  const V2 at = card_place(anchor, laid.width, laid.height, rect);
  const layout::Rect card{at[0], at[1], at[0] + laid.width, at[1] + laid.height};
  // takes_click and the next call of shown test the pointer against this rectangle, so the card
  // shields the sketches from the frame after it appears.
  memory.placed[placed_id(doc->id)] = card;
  // 6. Paint.
  const theme::Palette& colours = region.palette.theme != nullptr ? *region.palette.theme : theme::LIGHT;
  painter.elevation(card, CARD_ELEVATION, CARD_RADIUS);
  painter.fill_rect(card, CARD_RADIUS, colours[theme::Role::card]);
  const auto& in = region.input;
  const std::optional<V2> pointer =
      in.pointer && in.hovered ? std::optional<V2>(V2{(*in.pointer)[0], (*in.pointer)[1]}) : std::nullopt;
  for (std::size_t k = 0; k < offers.size(); ++k) {
    const Offer& offer = offers[k];
    const layout::Rect& r = laid.chips[k];
    // The layout is relative to the card's corner; this moves the chip to its place on screen.
    const layout::Rect chip{at[0] + r.x0, at[1] + r.y0, at[0] + r.x1, at[1] + r.y1};
    const bool available = !offer.reason;
    const bool over = pointer && inside(chip, *pointer);
    if (available && over) painter.fill_rect(chip, 6, colours[theme::Role::field]);
    if (available && offer.label == "Extrude") {
      const layout::Rect ring{chip.x0 - 1, chip.y0 - 1, chip.x1 + 1, chip.y1 + 1};
      painter.stroke_rect(ring, 7, 1, colours[theme::Role::faint]);
      painter.stroke_rect(ring, 7, 2, colours[theme::Role::accent]);
    }
    const float middle = (chip.y0 + chip.y1) / 2;
    const widgets::CapKind cap = available ? widgets::CapKind::Small : widgets::CapKind::Empty;
    float x = chip.x0 + CARD_PAD;
    if (offer.keys) {
      x = widgets::keycap_min(painter, {std::string(cap_text(offer))}, cap, colours, x, middle, CAP_MIN).x1 + CARD_PAD;
    }
    const vr::Rgba8 ink = available ? colours[theme::Role::text] : colours[theme::Role::text_faint];
    const V2 size = painter.text_size(offer.label, OFFER_TEXT);
    painter.text(x, middle - size[1] / 2, offer.label, OFFER_TEXT, ink);
    if (offer.label == "Extrude")
      widgets::keycap_min(painter, {std::string(RETURN_CAP)}, cap, colours, x + size[0] + CARD_PAD, middle, CAP_MIN);
    // The count test keeps the second click of a double click from queuing the action again.
    if (over && in.clicked && in.click_count == 1) app.queue_action(offer.action);
    // Why an unavailable chip can't run, while the pointer rests on it.
    if (!available && over && region.context->WithinFrameScope && ImGui::GetCurrentContext() == region.context) {
      status::tooltip::Response response;
      // The label tells the chips' tooltips apart, and setting the low bit keeps the id from being
      // 0, which ImGui reads as no item.
      response.id = ImHashStr(offer.label.data(), offer.label.size(), ImHashStr("tn-sketch-card-chip")) | 1u;
      response.rect = chip;
      response.hovered = true;
      response.clicked = in.clicked;
      response.press_began = in.pressed[0];
      const theme::Palette& tip_colours = region.colours != nullptr ? *region.colours : colours;
      status::tooltip::show(response, {*offer.reason, "", std::nullopt}, tip_colours);
    }
  }
  if (has_definition) {
    const layout::Rect& r = laid.chips.back();
    const float left_edge = at[0] + r.x0, middle = at[1] + (r.y0 + r.y1) / 2;
    // The first chip of a row starts exactly at CARD_PAD, so this draws the divider just when
    // another chip stands to the left. It begins in the middle of the 8-unit gap.
    if (r.x0 > CARD_PAD) {
      painter.fill_rect({left_edge - 4, at[1] + r.y0, left_edge - 3, at[1] + r.y1}, 0, colours[theme::Role::line]);
    }
    fields::chip(painter, kind, *definition->second.text, region.palette, left_edge, middle);
  }
}

}  // namespace

// Finds a wire near the point, else a region under it, then drops the result if the model hides it
// or the armed command refuses it. Hovering, clicking and the view's questions all come through
// here, so they agree on what is under the pointer.
std::optional<Item> taken_at(const state::AppState& app, const std::vector<Shown>& shown, const Camera& camera,
                             V2 corner, V2 point) {
  // 1. The ray, started on the viewer's side of everything the scene holds.
  const auto ray = camera.ray(point[0] - corner[0], point[1] - corner[1]);
  // The first term is the distance at which view_height fills the field of view; four scene radii
  // are added to clear the scene. With a height of 2, a field of 90 degrees and a radius of 10,
  // that is 1 + 40 = 41.
  const double back = (camera.view_height / 2) / std::tan(camera.fov_y / 2) + 4 * camera.scene_radius;
  const Vec3 origin = ray.origin - back * ray.dir;
  // 2. The nearest wire on screen; the model is asked along the ray through the point of the wire seen
  // there, so that a curve on a slanted face is as near to it from either side.
  const Projection projection(camera, corner);
  std::optional<Item> hit;
  double best = 0, depth = 0;
  // These start as the pointer's own ray, which the region case keeps; a wire replaces them with
  // the ray through its nearest point.
  Vec3 along_origin = origin, along = ray.dir;
  for (const Shown& sketch : shown) {
    for (const auto& wire : sketch.wires) {
      for (std::size_t k = 0; k + 1 < wire.points.size(); ++k) {
        const auto piece = projection.segment(wire.points[k], wire.points[k + 1]);
        if (!piece) continue;
        const double ax = piece->a[0], ay = piece->a[1];
        const double ux = piece->b[0] - ax, uy = piece->b[1] - ay;
        const double len2 = ux * ux + uy * uy;
        // A piece seen end-on has no length on screen, so t stays 0 and its start point is
        // measured.
        double t = len2 > 0 ? ((point[0] - ax) * ux + (point[1] - ay) * uy) / len2 : 0;
        t = std::clamp(t, 0.0, 1.0);
        const double d = std::hypot(ax + t * ux - point[0], ay + t * uy - point[1]);
        // Exactly WIRE_REACH still counts, and on equal distances the earlier wire stays. Nearness
        // on screen decides here, not depth.
        if (!(d <= WIRE_REACH) || (hit && !(d < best))) continue;
        const Vec3& a = wire.points[k];
        const Vec3& b = wire.points[k + 1];
        // t is a share of the visible screen piece; along turns it into a share of the 3D segment.
        // The two differ when the segment is clipped or seen in perspective.
        const Vec3 x = a + piece->along(t) * (b - a);
        const auto seen = camera.ray(ax + t * ux - corner[0], ay + t * uy - corner[1]);
        hit = wire_item(sketch, wire);
        best = d;
        along = seen.dir;
        along_origin = seen.origin - back * seen.dir;
        // Measured from the set-back origin of the same ray that hits_along is given below; depths
        // from different origins couldn't be compared.
        depth = along.dot(x - along_origin);
      }
    }
  }
  // 3. Else the region under the point.
  if (!hit) {
    // Tried when no wire is in reach, so a wire wins over a region even where the region is nearer
    // to the viewer.
    auto region = ombric_core::regions::pick_shown(shown, origin, ray.dir);
    if (!region) return std::nullopt;
    depth = region->first;
    hit = std::move(region->second);
  }
  // 4. Hidden behind the model.
  if (const auto* engine = state::design::design(app); engine != nullptr && engine->scene != nullptr) {
    const auto hits = engine->scene->hits_along(along_origin, along);
    // An item drawn on a face lies at the face's own depth, where rounding could hide it at
    // random. The slack grows with the view: a height of 100 allows 0.2. A wire hidden here ends
    // the search, and the region under the point isn't tried in its place.
    if (!hits.empty() && depth > hits.front().distance + ON_FACE * camera.view_height) return std::nullopt;
  }
  // 5. What the armed command takes.
  if (state::command::command_takes(app, *hit) == state::command::Takes::No) return std::nullopt;
  return hit;
}

// The card is tested first because it lies over the sketches, and its whole rectangle counts,
// including the space between chips. Otherwise the click is kept when a sketch item would be
// taken.
bool takes_click(const viewport::Region& region, const layout::Rect& rect, const state::AppState& app, float x,
                 float y) {
  if (in_part_mode(app) && region.context != nullptr) {
    const auto& placed = chrome::memory::kept<CardMemory>(*region.context).placed;
    const auto card = placed.find(placed_id(app.front_doc()->id));
    if (card != placed.end() && inside(card->second, {x, y})) return true;
  }
  ShownList list;
  return asked(region, rect, app, x, y, list).has_value();
}

bool opens_at(const viewport::Region& region, const layout::Rect& rect, const state::AppState& app, float x,
              float y) {
  ShownList list;
  const auto item = asked(region, rect, app, x, y, list);
  // An item comes with a non-null list, so testing it first makes the dereference valid.
  return item && holds_3d(*list, *item);
}

void shown(viewport::Region& region, const layout::Rect& rect, state::AppState& app) {
  // 1.
  if (region.context == nullptr) return;
  const ShownList list = shown_sketches(*region.context, app);
  if (!list || list->empty()) {
    // finished_card, which normally forgets the old place, isn't reached on this path, so a card's
    // rectangle from an earlier frame must be dropped here.
    chrome::memory::kept<CardMemory>(*region.context).placed.erase(placed_id(app.front_doc()->id));
    return;
  }
  // 2.
  const Camera cam = camera(region, app, rect);
  const V2 corner{rect.x0, rect.y0};
  const Projection projection(cam, corner);
  // 3. The pointer item, with its hover, pick and open actions.
  const auto& in = region.input;
  std::optional<Item> under;
  // An open 3D sketch takes the pointer.
  if (in.pointer && in.hovered && inside(rect, {(*in.pointer)[0], (*in.pointer)[1]}) && !sketch3::active(app)) {
    const V2 at{(*in.pointer)[0], (*in.pointer)[1]};
    // The card of last frame lies over the sketches.
    const auto& placed = chrome::memory::kept<CardMemory>(*region.context).placed;
    const auto card = placed.find(placed_id(app.front_doc()->id));
    // Under the card no item is found, so the sketches below it get neither hover nor pick.
    if (card == placed.end() || !inside(card->second, at)) under = taken_at(app, *list, cam, corner, at);
  }
  const state::document::Document* doc = app.front_doc();
  if (under) {
    // Queued after the view's own hover of the model under it, so the sketch's item wins.
    if (region.hover) region.hover(under);
    app.queue_action(ac::Hover{under});
    const viewport::ClickKind kind = viewport::classify_click(in);
    // A double click selects as well, before the opening below is considered. Cmd is tested before
    // Shift, so with both held the item is toggled.
    if (kind == viewport::ClickKind::Primary || kind == viewport::ClickKind::Double) {
      if (in.mods.cmd || in.mods.command) {
        app.queue_action(ac::ToggleSelect{*under});
      } else if (in.mods.shift) {
        app.queue_action(ac::AddSelect{*under});
      } else {
        app.queue_action(ac::select(*under));
      }
    }
    if (kind == viewport::ClickKind::Double && !doc->armed && holds_3d(*list, *under)) {
      // Without the seam there is no refusal and the edit is queued. A refusal is itself an action
      // and is queued in place of the edit.
      auto refusal = app.seams.command.edit_refusal ? app.seams.command.edit_refusal(app, *under) : std::nullopt;
      app.queue_action(refusal ? std::move(*refusal) : ac::Action(ac::EditItem{*under}));
    }
    // What the click queued lands at the frame's end: the next frame shows it.
    if (kind != viewport::ClickKind::None) region.repaint = true;
  }
  doc = app.front_doc();
  // 4.
  const auto picked = [&](const Item& item) { return contains(doc->selection, item); };
  // The item just found counts too, since the queued hover hasn't reached the document yet; the
  // highlight would otherwise lag a frame.
  const auto hot = [&](const Item& item) {
    return (doc->hovered && *doc->hovered == item) || (under && *under == item);
  };
  // 5.
  const theme::Palette& colours = region.palette.theme != nullptr ? *region.palette.theme : theme::LIGHT;
  const vr::Rgba8 highlight = colours.slot(HIGHLIGHT);
  std::vector<V2> points;
  vr::Mesh mesh;
  // Clipping a triangle can leave four corners, so the buffer holds one more than the triangle
  // has.
  std::array<V2, 4> corners{};
  for (const Shown& sketch : *list) {
    // 5.1 Region fills.
    for (const auto& shape : sketch.shapes) {
      const Item item{Item::Region{sketch.sketch, shape.key}};
      // Being picked outranks being hot, so hovering a selected region doesn't change its fill.
      const vr::Rgba8 fill = picked(item) ? colours.slot(SELECTED_FILL)
                             : hot(item)  ? colours.slot(HOT_FILL)
                                          : colours.slot(RESTING_FILL);
      mesh.clear();
      mesh.begin_piece();
      for (const auto& triangle : shape.triangles) {
        const std::size_t n = projection.triangle(triangle, corners);
        if (n < 3) continue;
        const auto first = static_cast<std::uint32_t>(mesh.vertices.size());
        for (std::size_t k = 0; k < n; ++k) mesh.vertices.push_back({corners[k][0], corners[k][1], 0, 0, fill});
        // Splits the clipped shape into a fan around its first corner: four corners starting at
        // vertex 8 give 8, 9, 10 and 8, 10, 11. Three corners give a single triangle.
        for (std::uint32_t k = 1; k + 1 < n; ++k) {
          mesh.indices.push_back(first);
          mesh.indices.push_back(first + k);
          mesh.indices.push_back(first + k + 1);
        }
      }
      if (!mesh.indices.empty()) region.painter.mesh(mesh);
    }
    // 5.2 Wires.
    const Item whole{Item::Sketch{sketch.sketch}};
    // Tested apart from the wires' own items, so that picking or hovering the sketch as a whole
    // lights up its wires together.
    const bool sketch_picked = picked(whole), sketch_hot = hot(whole);
    for (const auto& wire : sketch.wires) {
      const Item item = wire_item(sketch, wire);
      draw::Stroke stroke;
      // The order sets the precedence: picked, hot, construction, plain. A highlighted
      // construction wire loses its ink but still passes its construction flag to the curve
      // drawing.
      if (sketch_picked || picked(item)) {
        stroke = {WIDE, highlight};
      } else if (sketch_hot || hot(item)) {
        stroke = {THIN, highlight};
      } else if (wire.construction) {
        stroke = {THIN, colours.slot(DASHED_INK)};
      } else {
        stroke = {WIDE, colours.slot(CURVE_INK)};
      }
      points.clear();
      projection.polyline(wire.points, points);
      draw::curve(region.painter, points, stroke, wire.construction);
    }
    // 5.3 Outlines of the regions picked or hot.
    for (const auto& shape : sketch.shapes) {
      const Item item{Item::Region{sketch.sketch, shape.key}};
      // A separate pass after the wires, so the outline lies over them.
      if (!picked(item) && !hot(item)) continue;
      for (const auto& loop : shape.outlines) {
        if (loop.empty()) continue;
        points.clear();
        projection.polyline(loop, points);
        // Closed: the last point back to the first.
        const auto closing = projection.segment(loop.back(), loop.front());
        // The closing point is added when the last segment is wholly visible and the line so far
        // ends in a finite point. Otherwise it would draw a stroke from a wrong place, so the
        // outline stays open there.
        if (closing && closing->t0 <= 0 && closing->t1 >= 1 && !points.empty() && std::isfinite(points.back()[0])) {
          points.push_back(closing->b);
        }
        draw::curve(region.painter, points, {WIDE, highlight}, false);
      }
    }
  }
  // 6.
  finished_card(region, rect, app, *list, cam);
}

// Fills rows from the left and wraps when the next chip would pass the room. For widths 60, 60 and
// a definition of 50 in a view 174 wide, the room is 150: the first two end at 124, and 124 + 8 +
// 50 = 182 wraps the definition. The card becomes 132 by 60.
CardLayout card_layout(std::span<const float> widths, bool definition, float view_width) {
  CardLayout out;
  const float room = view_width - 24;
  float x = 0, widest = 0;
  std::size_t row = 0, in_row = 0;
  for (std::size_t k = 0; k < widths.size(); ++k) {
    const bool last_definition = definition && k + 1 == widths.size();
    const float gap = in_row == 0 ? 0 : last_definition ? DEFINITION_GAP : CHIP_GAP;
    // A row's first chip isn't tested, so one wider than the room stays on its row instead of
    // leaving an empty row above it. The card then grows wider than the room.
    if (in_row > 0 && x + gap + widths[k] > room) {
      ++row;
      in_row = 0;
      x = 0;
    }
    const float start = in_row == 0 ? 0 : x + gap;
    const float top = CARD_PAD + static_cast<float>(row) * ROW_STEP;
    out.chips.push_back({CARD_PAD + start, top, CARD_PAD + start + widths[k], top + CHIP_HEIGHT});
    x = start + widths[k];
    widest = std::max(widest, x);
    ++in_row;
  }
  out.rows = widths.empty() ? 0 : row + 1;
  const auto rows = static_cast<float>(out.rows);
  out.width = widest + 2 * CARD_PAD;
  // The 4 between rows must stay equal to ROW_STEP less CHIP_HEIGHT, or the card's bottom no
  // longer fits its last row. Two rows give 48 + 4 + 8 = 60. The zero case keeps an empty card
  // from getting a height out of rows - 1.
  out.height = out.rows == 0 ? 0 : rows * CHIP_HEIGHT + (rows - 1) * 4 + 2 * CARD_PAD;
  return out;
}

V2 card_place(V2 anchor, float width, float height, const layout::Rect& rect) {
  // The left limit is applied last, so it wins when the card doesn't fit. In a view from 0 to 400,
  // a card 100 wide anchored at 380 moves from 330 to 292; a card 132 wide in a view of 100 starts
  // at 8 and runs over the right side.
  const float left = std::max(std::min(anchor[0] - width / 2, rect.x1 - width - CARD_EDGE), rect.x0 + CARD_EDGE);
  // Near the bottom the card moves up over the sketch: with the view ending at 300 and a height of
  // 60, an anchor at 256 becomes 232. The top isn't limited.
  const float top = std::min(anchor[1], rect.y1 - height - CARD_EDGE);
  return {left, top};
}

}  // namespace tarnel_fe::sketch::canvas
