// The open sketch's pointer: the view cube's square, picks, and one frame of pointer input turned into
// session events, dwell, picks and the frame's outcome.
#include "tarnel_fe/sketch/pointer.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "ombric_core/sketch_mode/session.hpp"
#include "points.hpp"
#include "ombric_sketch/editor.hpp"
#include "tarnel_fe/app/pace.hpp"
#include "tarnel_fe/chrome/memory.hpp"
#include "tarnel_fe/sketch/conflict.hpp"
#include "tarnel_fe/sketch/keys.hpp"
#include "tarnel_fe/viewport/cube.hpp"
#include "tarnel_fe/viewport/frame.hpp"
#include "tarnel_fe/viewport/nav.hpp"

namespace tarnel_fe::sketch::draw {

namespace {

using ombric_sketch::editor::InputEvent;
using ombric_sketch::editor::KeyCode;
using ombric_sketch::editor::RefusalKind;
using ombric_sketch::editor::Tool;
using ombric_sketch::editor::host::Command;
namespace sm = ombric_core::sketch_mode;

// Sent when a Project click finds neither another sketch's curve nor a model edge in the previews.
constexpr std::string_view PROJECT_NOTHING = "Project \u00b7 click a model edge, a face for its edges, or another sketch's curve";
constexpr std::string_view DIMENSION_NOTHING =
    "Pick a curve, two points, a point and a line, or two lines to dimension \u00b7 a model's edge picks too";
constexpr std::string_view SPLIT_OTHER = "Split \u00b7 both points go on the same circle; click its first point again";
constexpr std::string_view PASTE_CANCELLED = "Paste cancelled \u00b7 nothing placed";

// "tn-sketch-press": a primary press in progress; the grab offset, where it went down, the viewport camera
// it went down under.
struct PressRecord {
  // Added to the pointer's position in moves and in the release, so a chip grabbed off its centre
  // doesn't jump to the pointer.
  V2 grab{};
  V2 at{};
  viewport::nav::Camera view;
  // The code tests for 2 or not 2; press() stores 0 for a press that is held.
  std::uint8_t state = 2;  // 2: none
};
// "tn-sketch-dwell" and "tn-sketch-last-click".
struct DwellRecord {
  // Where the rest began, not the last position. Slow creeping therefore adds up and restarts the
  // wait once it passes DWELL_DRIFT.
  V2 at{};
  double start = 0;
  bool fired = false;
};
// `empty` means that the press met neither a chip nor a candidate. Both presses of a double click
// must be empty for it to finish the sketch.
struct LastClick {
  bool empty = false;
  V2 at{};
};
// Kept in the GUI's memory from one frame to the next, since a Handling lives for a single frame.
struct Records {
  PressRecord press;
  std::optional<DwellRecord> dwell;
  std::optional<LastClick> last_click;
};
// The Split tool's first point: the closed curve it went on.
struct SplitFirst {
  // Held apart from Records so that forget_split can drop it without touching a press or dwell
  // under way.
  std::optional<std::uint64_t> curve;
};
// The timed frame asked for this frame.
struct Repaint {
  std::optional<double> after;
};

using points::distance;
using points::centre;

// The first match in list order wins where rectangles overlap.
std::optional<std::uint64_t> hit_of(const std::vector<Hit>& hits, V2 p) {
  for (const Hit& h : hits)
    if (within(h.rect, p)) return h.id;
  return std::nullopt;
}

// The view's framing a held press compares against: target, angles, height, projection, pending request.
bool same_view(const viewport::nav::Camera& a, const viewport::nav::Camera& b) {
  // The comparison is exact, so the smallest change of a field counts as a moved view.
  return a.target == b.target && a.azimuth == b.azimuth && a.elevation == b.elevation && a.height == b.height &&
         a.orthographic == b.orthographic && a.request == b.request;
}

std::optional<std::string> refusal_text(const Editor& editor) {
  if (!editor.refusal) return std::nullopt;
  return editor.refusal->message;
}

// A spline of two points or more, or a chain under way: the gesture ⏎ ends.
bool can_end(const Editor& editor) {
  // A chain can be ended at any length, whereas a spline with a single point cannot.
  if (editor.chain) return true;
  const auto gesture = editor.gesture();
  return gesture && (gesture->tool == Tool::Spline || gesture->tool == Tool::ControlPointSpline) &&
         gesture->points.size() >= 2;
}

// A circle or a full ellipse, on which a Split needs two points.
bool closed_curve(const Editor& editor, std::uint64_t entity) {
  // An entity that is gone counts as open, as does an ellipse that has ends.
  const auto* found = editor.sketch.entities.get(entity);
  if (found == nullptr) return false;
  using E = ombric_sketch::model::Entity;
  if (found->as<E::Circle>() != nullptr) return true;
  const auto* ellipse = found->as<E::Ellipse>();
  return ellipse != nullptr && !ellipse->ends;
}

bool curve_tool(std::string_view verb) { return verb == "Conic" || verb == "Parabola" || verb == "Midpoint line"; }

class Handling {
 public:
  Handling(const PointerFrame& f, Records& records) : f_(f), in_(f.input), session_(f.session), editor_(f.session.editor), records_(records) {}

  // The order matters. The hover position comes first because the later steps use it, then the
  // verbs that own the pointer, then the held press. The press comes before the cube and hover
  // exits so that a release over the cube or outside the canvas still reaches the session.
  Went run() {
    if (in_.pointer && within(f_.canvas, {(*in_.pointer)[0], (*in_.pointer)[1]}))
      hover_ = V2{(*in_.pointer)[0], (*in_.pointer)[1]};
    // Points of an unfinished curve don't outlive their tool: the first frame under another verb
    // drops them.
    if (!curve_tool(f_.verb)) session_.curve_clicks.clear();
    if (modes()) return std::move(went_);
    press_upkeep();
    if (hover_ && over_cube(f_.canvas, *hover_)) {
      // Tells the editor the pointer has left, since over the cube no moves are sent.
      editor_.input({InputEvent::Leave{}});
      return std::move(went_);
    }
    if (!in_.hovered || !hover_) return std::move(went_);
    went_.hover = hover_;
    general();
    return std::move(went_);
  }

 private:
  const PointerFrame& f_;
  const viewport::CanvasInput& in_;
  SketchSession& session_;
  Editor& editor_;
  Records& records_;
  Went went_;
  std::optional<V2> hover_;

  bool primary_press() const { return in_.pressed[0]; }
  // Any count from two up qualifies, so a third quick press is a double press too.
  bool double_press() const { return in_.pressed[0] && in_.click_count >= 2; }
  bool secondary() const { return in_.secondary_clicked; }
  V2 local(V2 p) const { return {p[0] - f_.canvas.x0, p[1] - f_.canvas.y0}; }
  // Takes a point in the canvas rectangle's own coordinates and converts it, so callers must not
  // pass one already made local.
  void send(std::uint32_t kind, V2 p) {
    const V2 at = local(p);
    session_.pointer(f_.camera, kind, at[0], at[1]);
  }
  std::optional<sm::PlanePoint> plane_at(V2 p) const {
    const V2 at = local(p);
    return session_.hit(f_.camera, at[0], at[1]);
  }
  // The Text tool's point: the pick ray, its origin backed off by the eye distance and four scene radii,
  // met with the sketch plane.
  std::optional<sm::PlanePoint> text_at(V2 p) const {
    const V2 at = local(p);
    const auto ray = f_.camera.pick_ray(at[0], at[1]);
    // Empty when the ray doesn't meet the plane, in which case the click places nothing.
    const auto found =
        session_.plane.intersect_ray({ray.origin.x, ray.origin.y, ray.origin.z}, {ray.dir.x, ray.dir.y, ray.dir.z});
    if (!found) return std::nullopt;
    return found->position;
  }
  // A change of the editor's refusal since `before`, worded.
  void refused_since(const std::optional<std::string>& before) {
    // Compares wording, so a refusal that repeats the earlier message is not reported again. If
    // rejected() has no wording of its own, the editor's message is used unchanged.
    const auto after = refusal_text(editor_);
    if (!after || after == before) return;
    went_.refusal = rejected(*after).value_or(*after);
  }

  // The tools that take the pointer for themselves; false for the verbs the general handling serves.
  bool modes() {
    // Returning true means the verb owns this frame, even when nothing was pressed or the pointer
    // is over the cube. run() then stops, so none of these clicks reaches the editor through
    // general().
    const std::string_view verb = f_.verb;
    const bool text = verb == "Text", suggest = verb == "Suggest dimensions", project = verb == "Project";
    if (!text && !suggest && !project && !curve_tool(verb)) return false;
    if (!in_.hovered || !hover_ || over_cube(f_.canvas, *hover_)) return true;
    went_.hover = hover_;
    if (primary_press() || secondary()) went_.clear_note = true;
    if (secondary()) {
      // With points already placed, a secondary click takes them back and keeps the tool; the next
      // one, with none left, ends it.
      if (curve_tool(verb) && !session_.curve_clicks.empty()) {
        session_.curve_clicks.clear();
      } else {
        went_.done = true;
      }
      return true;
    }
    if (!primary_press()) return true;
    if (suggest) {
      // The index into the previews' list is what is reported, so it holds for the list of this
      // same frame.
      for (std::size_t k = 0; k < f_.previews.ghosts.size(); ++k) {
        if (within(f_.previews.ghosts[k].chip, *hover_)) {
          went_.accept = k;
          break;
        }
      }
    } else if (text) {
      if (const auto at = text_at(*hover_)) went_.place_text = *at;
    } else if (project) {
      if (f_.previews.other) {
        went_.copy_other = f_.previews.other->index;
      } else if (f_.previews.model) {
        went_.project = f_.previews.model->source;
      } else {
        went_.message = std::string(PROJECT_NOTHING);
      }
    } else if (const auto at = plane_at(*hover_)) {
      // The point is handed to the caller in the outcome; nothing is added to curve_clicks here.
      went_.curve_click = *at;
    }
    return true;
  }

  // 1. The held press: a view moving under it, and its release.
  void press_upkeep() {
    PressRecord& press = records_.press;
    const bool held = press.state != 2;
    // Once the view moves under a held press the gesture no longer fits what is on screen, so it
    // is abandoned. Storing the new view keeps a view that has come to rest from sending Abandon
    // again on later frames.
    if (held && in_.down[0] && !same_view(press.view, f_.view)) {
      editor_.input({InputEvent::Abandon{}});
      press.view = f_.view;
    }
    // The button simply being up also clears the record, which covers a release that was never
    // reported. The grab is copied out first because the reset wipes it.
    if (in_.released[0] || !in_.down[0]) {
      const V2 grab = press.grab;
      press = PressRecord{};
      // A release without a recorded press sends nothing, as after a press that pick() answered or
      // that went to a badge or the card.
      if (held && in_.released[0] && in_.pointer) {
        const auto before = refusal_text(editor_);
        // The grab offset holds to the end, so a dragged label stays where it was let go.
        const V2 at{(*in_.pointer)[0] + grab[0], (*in_.pointer)[1] + grab[1]};
        // The move goes first so that the session has the final position before the gesture ends
        // there.
        send(sm::POINTER_MOVE, at);
        send(sm::POINTER_RELEASE, at);
        refused_since(before);
      }
    }
  }

  void general() {
    const V2 hover = *hover_;
    // 3. A paste under way is cancelled by a secondary click.
    if (secondary() && editor_.pasting) {
      editor_.cancel_gesture();
      went_.receipt = std::string(PASTE_CANCELLED);
      return;
    }
    // 4. The conflict card.
    if (f_.card != nullptr) {
      // The card swallows whatever happens over it, including presses between its buttons, so the
      // sketch below is not picked.
      if (within(f_.card->rect, hover)) {
        if (primary_press()) {
          for (const auto& [rect, kind] : f_.card->buttons)
            if (within(rect, hover)) went_.chose = choose(session_, kind, f_.sketch_name);
        }
        return;
      }
      // Clicking elsewhere answers the card with LEAVE_OUT. A primary press then carries on as an
      // ordinary press on the sketch, while a secondary click ends here.
      if (primary_press() || secondary()) went_.chose = choose(session_, LEAVE_OUT, f_.sketch_name);
      if (secondary()) return;
    }
    // 5. What lies under the pointer.
    const V2 at = local(hover);
    const auto candidates = session_.candidates_at(f_.camera, at[0], at[1]);
    // Value chips are tried whatever lies beneath them. Named labels count only where no candidate
    // is found, so geometry under a label can still be picked.
    went_.chip = hit_of(f_.hits.values, hover);
    if (!went_.chip && candidates.empty()) went_.chip = hit_of(f_.hits.named, hover);
    // 6. The modifiers of this frame.
    editor_.shift = in_.mods.shift;
    editor_.cmd = double_press();
    editor_.alt = in_.mods.alt;
    const bool selecting = editor_.tool == Tool::Select;
    const bool dimensioning = editor_.tool == Tool::SmartDimension;
    // 7. Relation badges.
    if (selecting && (primary_press() || secondary())) {
      if (const auto badge = hit_of(f_.hits.badges, hover)) {
        editor_.focus_constraint(*badge);
        if (secondary()) went_.menu = hover;
        return;
      }
    }
    // 8.
    const bool empty = !went_.chip && candidates.empty();
    const bool split = f_.verb == "Split";
    // The dimension tool lets a chip take the press only before its first pick; after that the
    // press goes where the pointer is.
    const bool chip_takes = selecting || (dimensioning && editor_.selection.empty());
    if (primary_press()) press(hover, empty, candidates, split, chip_takes);
    // 11. Moves while hovering or dragging.
    if ((!in_.down[0] && !in_.released[0]) || (in_.down[0] && !in_.pressed[0])) {
      const PressRecord& record = records_.press;
      const V2 grab = record.state != 2 && in_.down[0] ? record.grab : V2{0, 0};
      send(sm::POINTER_MOVE, {hover[0] + grab[0], hover[1] + grab[1]});
    }
    dwell(hover);
    // 13, 14. Secondary clicks.
    if (secondary()) {
      // On empty canvas a typed parameter is entered first. Otherwise an idle editor finishes, and
      // one with a gesture, typing or drawing under way gets Enter, so the click ends that step
      // and not the sketch.
      if (empty) {
        if (f_.param_typed) {
          went_.enter_param = true;
        } else {
          const keys::Busy busy = keys::Busy::of(editor_);
          if (!can_end(editor_) && !busy.typing && !busy.drawing) {
            went_.done = true;
          } else {
            editor_.input({InputEvent::Key{{}, KeyCode::named(KeyCode::Named::Enter)}});
          }
        }
      } else {
        // A chip replaces the selection with its focus. A candidate replaces the selection unless
        // it is already part of it, so the menu can be opened on several picked items.
        if (went_.chip) {
          editor_.selection.clear();
          editor_.focus = *went_.chip;
        } else if (std::ranges::find(editor_.selection, candidates.front()) == editor_.selection.end()) {
          editor_.selection = {candidates.front()};
        }
        went_.menu = hover;
      }
    }
    // 15. The last click, and a double click on empty canvas.
    if (primary_press()) {
      // The earlier click is read before this one overwrites it. Finishing needs both to be empty
      // and within DOUBLE_CLICK_REACH, so a click on a line followed by one beside it doesn't
      // close the sketch.
      const auto previous = records_.last_click;
      records_.last_click = LastClick{empty, hover};
      const keys::Busy busy = keys::Busy::of(editor_);
      if (selecting && !busy.typing && !busy.fields && !busy.drawing && double_press() && empty && previous &&
          previous->empty && distance(previous->at, hover) <= DOUBLE_CLICK_REACH)
        went_.done = true;
    }
    // 16. A double click on a value chip reopens its dimension.
    if (double_press() && went_.chip && !editor_.dimension_entry()) editor_.command(Command{Command::EditConstraint{*went_.chip}});
  }

  // 9, 10. A primary press.
  void press(V2 hover, bool empty, const std::vector<Selection>& candidates, bool split, bool chip_takes) {
    went_.clear_note = true;
    const bool selecting = editor_.tool == Tool::Select;
    const bool dimensioning = editor_.tool == Tool::SmartDimension;
    // Read before the press is sent, because the press itself may open an entry.
    const bool open_entry = editor_.dimension_entry().has_value();
    const V2 at_local = local(hover);
    // Near a label the first candidate is picked directly and no pointer event is sent. No press
    // is recorded either, so holding the button from here starts no drag.
    if (((selecting && !split) || (dimensioning && editor_.selection.empty() && !open_entry)) && !candidates.empty() &&
        !went_.chip && session_.near_label(f_.camera, at_local[0], at_local[1])) {
      pick(editor_, candidates.front(), in_.mods);
      return;
    }
    // With nothing of the sketch under the pointer, a model edge is reported for projection and
    // the press itself is not sent.
    if (dimensioning && empty && !open_entry && f_.previews.model) {
      went_.project = f_.previews.model->source;
      return;
    }
    V2 at = hover;
    V2 grab{0, 0};
    // The press is moved to the chip's centre, a label's rectangle being preferred to a value's.
    // With the centre at (120, 40) and the pointer at (112, 43) the grab is (8, -3), so dragging
    // to (150, 60) sends (158, 57).
    if (went_.chip && chip_takes) {
      const auto label = std::ranges::find(f_.hits.named, *went_.chip, &Hit::id);
      const auto value = std::ranges::find(f_.hits.values, *went_.chip, &Hit::id);
      if (label != f_.hits.named.end()) at = centre(label->rect);
      else if (value != f_.hits.values.end()) at = centre(value->rect);
      grab = {at[0] - hover[0], at[1] - hover[1]};
    }
    const bool splitting = split && f_.previews.split.kind != SplitKind::None;
    // The press lands on the marker's point and not under the pointer, so the cut falls where the
    // marker was drawn.
    if (splitting) at = f_.previews.split.point;
    // Selection, refusal and revision are noted before the events go out; the checks below compare
    // against them to learn what this press did.
    const bool picked_before = !editor_.selection.empty();
    const auto before = refusal_text(editor_);
    const std::uint64_t revision = editor_.revision;
    // Packs three flags: bit 0 for shift or a Split, bit 8 for a double press, bit 16 for alt.
    // Shift with alt gives 1 + 65536 = 65537, and a plain double press gives 256.
    const std::uint32_t kind = ((in_.mods.shift || splitting) ? 1U : 0U) | ((double_press() ? 1U : 0U) << 8U) |
                               ((in_.mods.alt ? 1U : 0U) << 16U);
    send(sm::POINTER_MOVE, at);
    send(kind, at);
    const auto after = refusal_text(editor_);
    // A new placement refusal is shown as an ordinary message in the editor's words; other kinds
    // go through refused_since and come out as a refusal.
    if (after && after != before && editor_.refusal->kind == RefusalKind::Placement) {
      went_.message = *after;
    } else {
      refused_since(before);
    }
    // Something was picked already, yet this press on empty canvas opened no entry, so the hint
    // says what can be dimensioned.
    if (dimensioning && picked_before && empty && !editor_.dimension_entry())
      went_.message = std::string(DIMENSION_NOTHING);
    if (splitting) split_second(revision);
    // Stored after the events, with the view it was made under, so that press_upkeep can notice
    // the view moving and finish with the same grab.
    records_.press = PressRecord{grab, hover, f_.view, 0};
  }

  // The Split tool's second point on a circle or full ellipse.
  void split_second(std::uint64_t revision) {
    // The remembered curve is taken and cleared on every call, so an attempt that goes wrong
    // starts afresh. A press on circle A stores A; a press on circle B next gives the message and
    // forgets A.
    auto& first = chrome::memory::kept<SplitFirst>(f_.gui).curve;
    const auto had = first;
    first.reset();
    // A changed revision means the press already edited the sketch, so there is no first point to
    // wait on.
    if (editor_.revision != revision) return;
    const std::uint64_t curve = f_.previews.split.curve;
    if (had && *had != curve) {
      went_.message = std::string(SPLIT_OTHER);
    } else if (!had && closed_curve(editor_, curve)) {
      first = curve;
    }
  }

  // 12. Resting: the dwell fires once, 0.25 s after the pointer came to rest.
  void dwell(V2 hover) {
    // Without a snap from the editor there is nothing to rest on, and the record stays as it was.
    if (!editor_.snap()) return;
    auto& record = records_.dwell;
    if (!record || distance(record->at, hover) > DWELL_DRIFT) record = DwellRecord{hover, f_.now, false};
    if (record->fired) return;
    // With the rest begun at 10.00 and now at 10.10, 0.15 s are left. A frame is asked for after
    // that time, because a still pointer may bring no input to cause one.
    const double left = record->start + DWELL_SECONDS - f_.now;
    if (left <= 0) {
      const V2 at = local(hover);
      session_.dwell(f_.camera, at[0], at[1]);
      record->fired = true;
    } else {
      app::sooner(f_.repaint_after, left);
    }
  }
};

}  // namespace

// All four edges count as inside, so rectangles that touch share the points on their common edge.
bool within(const layout::Rect& rect, V2 point) {
  return rect.x0 <= point[0] && point[0] <= rect.x1 && rect.y0 <= point[1] && point[1] <= rect.y1;
}

layout::Rect cube_square(const layout::Rect& canvas) {
  const viewport::cube::CubeBox box = viewport::cube::box_of(canvas);
  return {box.left, box.top, box.right, box.bottom};
}

bool over_cube(const layout::Rect& canvas, V2 point) { return within(cube_square(canvas), point); }

// A plain click leaves the item as the sole pick. Shift adds it and never removes it; command
// toggles it, and wins when both are held on an item already picked. From {A, B}, command on B
// gives {A}, shift on B keeps {A, B}, and a plain click on B gives {B}. Items are appended only
// when not found, so no duplicate arises, and the focus is dropped in every case.
void pick(Editor& editor, Selection item, const tarnel_fe::keys::Mods& mods) {
  editor.focus.reset();
  const bool command = mods.cmd || mods.command;
  auto& picks = editor.selection;
  const auto found = std::ranges::find(picks, item);
  if (found != picks.end()) {
    if (command) {
      picks.erase(found);
    } else if (!mods.shift) {
      picks = {item};
    }
  } else if (mods.shift || command) {
    picks.push_back(item);
  } else {
    picks = {item};
  }
}

// For use when a Split is left half done, so that a later one doesn't pair with the old first
// point.
void forget_split(ImGuiContext& gui) { chrome::memory::kept<SplitFirst>(gui).curve.reset(); }

void ask_repaint(ImGuiContext& gui, double seconds) {
  app::sooner(chrome::memory::kept<Repaint>(gui).after, seconds);
}

// Reading also clears the request, so one request is answered once; it is empty when none was
// made.
std::optional<double> take_repaint(ImGuiContext& gui) { return std::exchange(chrome::memory::kept<Repaint>(gui).after, std::nullopt); }

// The entry point for one frame: the Handling and its outcome are new on each call, and what must
// last between frames is in Records.
Went pointer(const PointerFrame& frame) {
  Records& records = chrome::memory::kept<Records>(frame.gui);
  return Handling(frame, records).run();
}

}  // namespace tarnel_fe::sketch::draw
