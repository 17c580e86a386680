// Clicks in the 3D view: the click handler's table, double and secondary clicks, the pending press answered
// a frame late, hover while the answer waits, plane chips, design faces picked back to their references, box
// selection on the GPU, and the canvas menu's entries, choice and closing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "support/canvas_rig.hpp"
#include "support/gl.hpp"
#include "support/painter_fixture.hpp"
#include "support/viewport_fixture.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/armed.hpp"
#include "tarnel_fe/state/asm_insert.hpp"
#include "tarnel_fe/state/design.hpp"
#include "tarnel_fe/viewport.hpp"
#include "tarnel_fe/viewport/clicks.hpp"
#include "tarnel_fe/viewport/datum.hpp"
#include "tarnel_fe/viewport/frame.hpp"
#include "tarnel_fe/viewport/lists.hpp"
#include "tarnel_fe/viewport/menu.hpp"
#include "tarnel_fe/viewport/pick.hpp"
#include "tarnel_fe/viewport/renderer.hpp"

namespace clicks_test {

namespace vp = tarnel_fe::viewport;
namespace ac = tarnel_fe::state::action;
namespace sel = ombric_core::selection;
namespace pf = ombric_part::feature;
using sel::item::Item;
using tarnel_fe::keys::Mods;
using tarnel_fe::layout::Rect;
using vp::ClickKind;
using vp::menu::Entry;

// The rectangle starts at (0, 0), so canvas positions and pointer positions are the same numbers.
// Several tests depend on this size: (450, 300) is the middle, x = 450 splits LateIdBuffer's two
// halves, and (890, 590) sits just inside the bottom right corner.
const Rect CLICKS_RECT{0, 0, 900, 600};

// Two results differ only in the face number, so comparing items in these tests comes down to
// comparing that number.
Item block_face(std::uint32_t face) { return Item::Pick{sel::Pick{sel::Pick::Face{pf::FaceRef{0, face, {}}}}}; }

// Short names of the queued actions, with the item's kind where it matters.
std::vector<std::string> queued(const tarnel_fe::state::AppState& app) {
  // Order is kept, because several tests expect a certain sequence, such as Select before
  // PlaceHole or EditItem before OpenCard. Only the kinds are listed; payloads are checked
  // separately.
  std::vector<std::string> out;
  for (const auto& a : app.queue) out.emplace_back(ac::kind_name(a));
  return out;
}

// An entry without a label is a separator and shows up as a dash, so one comparison checks the
// entries, their order and where the dividers fall.
std::vector<std::string> labels(const std::vector<Entry>& list) {
  std::vector<std::string> out;
  for (const auto& e : list) out.push_back(e.label.value_or("—"));
  return out;
}

// Every test gets its own application, view memory and input, and ClicksRig fixes the canvas
// rectangle so that frame() takes no arguments. This frame() hides the base class's overloads; a
// caller who needs another time step has to name CanvasRig::frame explicitly.
struct ClicksRig : vp::canvas_testing::CanvasRig {
  ClicksRig() : CanvasRig(vp::painter_testing::block_model()) {}
  bool frame() { return CanvasRig::frame(CLICKS_RECT); }
  // Answers whether the frame asked for another.
  bool click_at(float x, float y, Mods mods = {}) {
    // The click and the release are set directly for one frame, with no earlier frame holding the
    // button down. The queue is not emptied first, so a test that clicks twice must clear or flush
    // it in between.
    input.hovered = true;
    input.pointer = std::array<float, 2>{x, y};
    input.mods = mods;
    input.clicked = true;
    input.released[0] = true;
    return frame();
  }
  // Index 1 is the secondary button and index 0 the primary one. The modifiers stay as the last
  // input left them.
  void right_click_at(float x, float y) {
    input.hovered = true;
    input.pointer = std::array<float, 2>{x, y};
    input.secondary_clicked = true;
    input.released[1] = true;
    frame();
  }
};

// The cases call pressed() directly, with no frame or picking, so each one states exactly what lay
// under the pointer. A hole being placed wins over the modifiers, but only if there is an item to
// place it on; starting a hole needs a face and no shift or alt.
TEST(ViewportClicks, PrimaryClicksFollowTheModifiersAndTheHoleCommand) {
  const Item face = block_face(5);
  struct PrimaryCase {
    const char* what;
    bool on_item;
    Mods mods;
    bool starts_holes;
    bool places_hole;
    std::vector<std::string> want;
  };
  // Mods is filled by position: alt comes first, shift third and cmd fourth.
  const Mods shift{false, false, true, false, false}, cmd{false, false, false, true, false};
  const Mods cmd_shift{false, false, true, true, false}, alt{true, false, false, false, false};
  // The "wants" are the whole queue in order. A face that starts holes gives two actions, the
  // selection and then the hole, while a placing command gives PlaceHole alone and leaves the
  // selection untouched even with shift held.
  const std::vector<PrimaryCase> cases = {
      {"plain on empty canvas", false, {}, false, false, {"ClearSelection"}},
      {"shift on empty canvas", false, shift, false, false, {}},
      {"cmd on empty canvas", false, cmd, false, false, {}},
      {"plain on a face", true, {}, false, false, {"Select"}},
      {"shift on a face", true, shift, false, false, {"AddSelect"}},
      {"cmd on a face", true, cmd, false, false, {"ToggleSelect"}},
      {"cmd shift on a face: cmd wins", true, cmd_shift, false, false, {"ToggleSelect"}},
      {"a face that starts holes", true, {}, true, false, {"Select", "PlaceHole"}},
      {"a face that starts holes, with alt", true, alt, true, false, {"Select"}},
      {"a face that starts holes, with shift", true, shift, true, false, {"AddSelect"}},
      {"the armed Hole places", true, shift, true, true, {"PlaceHole"}},
      {"nothing to place on", false, {}, true, true, {"ClearSelection"}},
  };
  for (const auto& c : cases) {
    // A new rig for each case means an empty queue and no menu left over from the case before.
    ClicksRig rig;
    // The seams capture the case by reference, which holds because the rig dies at the end of the
    // same loop pass.
    rig.app.seams.command.starts_holes = [&](const auto&, const auto&) { return c.starts_holes; };
    rig.app.seams.command.places_hole = [&](const auto&, const auto&) { return c.places_hole; };
    // The ray's origin and direction are unequal in every component that matters, so swapping them
    // or dropping one on the way into PlaceHole would show in the payload checks below.
    const vp::PickRay ray{{1, 2, 3}, {0, 0, -1}};
    vp::pressed(rig.app, rig.view(), c.on_item ? std::optional<Item>(face) : std::nullopt, c.mods,
                ClickKind::Primary, ray, 10, 10);
    EXPECT_EQ(queued(rig.app), c.want) << c.what;
    // The names alone would pass with the wrong face or ray. This loop checks what each action
    // carries and skips kinds that have no payload of interest.
    for (const auto& a : rig.app.queue) {
      if (const auto* s = ac::get_if<ac::Select>(&a)) {
        EXPECT_EQ(s->item, face) << c.what;
      }
      if (const auto* h = ac::get_if<ac::PlaceHole>(&a)) {
        EXPECT_EQ(h->point, (ac::P3{1, 2, 3})) << c.what;
        EXPECT_EQ(h->dir, (ac::P3{0, 0, -1})) << c.what;
      }
    }
    EXPECT_FALSE(rig.view().menu) << c.what;
  }
}

// Placing needs three things together: Insert as the armed command, a design chosen for placing,
// and a ray. Each of the other cases takes away one of them and must fall back to an ordinary
// selection of the face.
TEST(ViewportClicks, InsertPlacesTheDesignFollowingThePointerWhereTheRayGoes) {
  const Item face = block_face(5);
  const vp::PickRay ray{{1, 2, 3}, {0, 0, -1}};
  struct InsertCase {
    const char* what;
    bool armed;
    bool placing;
    bool with_ray;
    std::vector<std::string> want;
  };
  const InsertCase cases[] = {
      {"a placement under way", true, true, true, {"InsertPlace"}},
      {"no ray to place along", true, true, false, {"Select"}},
      {"Insert armed, nothing chosen yet", true, false, true, {"Select"}},
      {"another command armed", false, true, true, {"Select"}},
  };
  for (const auto& c : cases) {
    ClicksRig rig;
    auto& doc = *rig.app.front_doc();
    tarnel_fe::state::document::Armed armed;
    // Both branches arm some command, so the last case shows that it is the command's name that
    // counts and not merely that something is armed.
    armed.command = c.armed ? "Insert" : "Fillet";
    doc.armed = armed;
    rig.app.inserting = std::make_shared<tarnel_fe::state::asm_insert::Insert>();
    // The insert belongs to one document, so it carries the id of the front one, where the click
    // lands.
    rig.app.inserting->doc = doc.id;
    if (c.placing) rig.app.inserting->placing = tarnel_fe::engine::asm_::Placing{};
    vp::pressed(rig.app, rig.view(), face, {}, ClickKind::Primary,
                c.with_ray ? std::optional<vp::PickRay>(ray) : std::nullopt, 10, 10);
    EXPECT_EQ(queued(rig.app), c.want) << c.what;
    // The comparison above does not stop the test when it fails, so the queue may be empty here.
    // For the cases that end in Select the pointer is null and the payload checks are skipped.
    if (const auto* p = rig.app.queue.empty() ? nullptr : ac::get_if<ac::InsertPlace>(&rig.app.queue[0])) {
      EXPECT_EQ(p->point, (ac::P3{1, 2, 3}));
      EXPECT_EQ(p->dir, (ac::P3{0, 0, -1}));
    }
  }
}

// A design tab whose box body was made by feature 7, "Box".
struct DesignClicks {
  // The constructor adds the feature to parts before opening the design from them, and the tests
  // later ask the same parts for faces and centres to compare with what the canvas picked.
  vp::testing::NamedParts parts = vp::testing::one_box();
  ClicksRig rig;
  std::shared_ptr<tarnel_fe::engine::design::DesignDoc> engine;

  DesignClicks() {
    pf::Feature box;
    // The kind is Datum although the body is a box. What the tests read from this feature is its
    // name, as in the menu's "Edit Box", and its id, which made_by() returns.
    box.kind = pf::FeatureKind::Datum{};
    box.name = "Box";
    box.id = vp::testing::BOX_FEATURE;
    parts.part.state.features.push_back(box);
    engine = vp::canvas_testing::open_shown_design(rig.app, parts.part, parts.scene);
  }
};

TEST(ViewportClicks, ADoubleClickOpensTheFeatureOrSelectsThePartAndShowsTheCard) {
  // A face that feature 7 made is opened for editing.
  DesignClicks d;
  // The face is looked up by the direction it points in, here +Z, so the test does not depend on
  // how the box's faces are numbered.
  const Item top = d.parts.face(0, {0, 0, 1});
  // The double click below can only open a feature if made_by() finds one, so this is settled
  // first to tell a lookup failure from a click failure.
  ASSERT_EQ(vp::menu::made_by(d.rig.app, top), (Item{Item::Feature{vp::testing::BOX_FEATURE}}));
  vp::pressed(d.rig.app, d.rig.view(), top, {}, ClickKind::Double, std::nullopt, 0, 0);
  EXPECT_EQ(queued(d.rig.app), (std::vector<std::string>{"EditItem", "OpenCard"}));
  EXPECT_EQ(ac::get_if<ac::EditItem>(&d.rig.app.queue[0])->item, (Item{Item::Feature{vp::testing::BOX_FEATURE}}));

  // While a command is open, the refusal runs instead.
  d.rig.app.queue.clear();
  // The refusal supplies a complete action that takes the place of EditItem. The card is asked for
  // either way, so OpenCard still follows it.
  d.rig.app.seams.command.edit_refusal = [](const auto&, const auto&) -> std::optional<ac::Action> {
    return ac::Refuse{"Finish Extrude first"};
  };
  vp::pressed(d.rig.app, d.rig.view(), top, {}, ClickKind::Double, std::nullopt, 0, 0);
  EXPECT_EQ(queued(d.rig.app), (std::vector<std::string>{"Refuse", "OpenCard"}));

  // A model part that no feature made: its whole body is selected. Nothing under the pointer: nothing.
  ClicksRig m;
  // The block model has no features, so the face falls back to the body that holds it, which the
  // payload check below names as BodyKey{0, 0}.
  vp::pressed(m.app, m.view(), block_face(2), {}, ClickKind::Double, std::nullopt, 0, 0);
  EXPECT_EQ(queued(m.app), (std::vector<std::string>{"Select", "OpenCard"}));
  EXPECT_EQ(ac::get_if<ac::Select>(&m.app.queue[0])->item, (Item{Item::Body{pf::BodyKey{0, 0}}}));
  m.app.queue.clear();
  vp::pressed(m.app, m.view(), std::nullopt, {}, ClickKind::Double, std::nullopt, 0, 0);
  EXPECT_TRUE(m.app.queue.empty());
  // A part index past the model's parts has no fallback.
  vp::pressed(m.app, m.view(), Item{Item::Body{pf::BodyKey{9, 0}}}, {}, ClickKind::Double, std::nullopt, 0, 0);
  // The previous click on nothing left the queue empty, so the one entry here comes from this
  // click: neither an edit nor a selection, but the card is still opened.
  EXPECT_EQ(queued(m.app), (std::vector<std::string>{"OpenCard"}));
}

// The third field is the note. Left empty, the command can finish; filled in, it blocks Done and
// gives the reason, which both the right click and the menu's Done entry respect.
tarnel_fe::state::CommitControl control(std::optional<std::string> note) {
  return {"Extrude", "Pick a profile", std::move(note), "\u23ce", ac::Done{}, ac::Cancel{}, "esc"};
}

TEST(ViewportClicks, SecondaryClicksFinishTheCommandOrOpenTheMenu) {
  // Empty canvas with a commit control: Done unless it carries a note; never a menu.
  for (const bool blocked : {false, true}) {
    ClicksRig rig;
    // The seam captures the loop variable by reference and is called while pressed() runs, within
    // the same pass. With a note nothing is queued at all, not even a refusal; without one the
    // queue is exactly Done.
    rig.app.seams.command.commit = [&](const auto&) {
      return control(blocked ? std::optional<std::string>("Pick a profile") : std::nullopt);
    };
    vp::pressed(rig.app, rig.view(), std::nullopt, {}, ClickKind::Secondary, std::nullopt, 40, 50);
    EXPECT_EQ(queued(rig.app), blocked ? std::vector<std::string>{} : std::vector<std::string>{"Done"});
    EXPECT_FALSE(rig.view().menu);
  }
  // Without a control: the menu opens with no subject, at the pointer.
  ClicksRig rig;
  // This rig is reused for the remaining steps, so each later right click finds the menu of the
  // previous one still open and has to replace it.
  vp::pressed(rig.app, rig.view(), std::nullopt, {}, ClickKind::Secondary, std::nullopt, 40, 50);
  EXPECT_TRUE(rig.app.queue.empty());
  ASSERT_TRUE(rig.view().menu);
  EXPECT_FALSE(rig.view().menu->subject);
  EXPECT_EQ(rig.view().menu->at, (std::array<float, 2>{40, 50}));

  // On an unselected face with nothing armed: selected, and the menu is about it; a selected one stays put.
  const Item face = block_face(5);
  vp::pressed(rig.app, rig.view(), face, {}, ClickKind::Secondary, std::nullopt, 60, 70);
  EXPECT_EQ(queued(rig.app), (std::vector<std::string>{"Select"}));
  ASSERT_TRUE(rig.view().menu);
  EXPECT_EQ(rig.view().menu->subject, face);
  rig.app.queue.clear();
  // Nothing here applies the queue, and the Select was thrown away with it, so the selection is
  // set by hand to reach the state of an already selected face.
  rig.doc().selection = {face};
  vp::pressed(rig.app, rig.view(), face, {}, ClickKind::Secondary, std::nullopt, 60, 70);
  EXPECT_TRUE(rig.app.queue.empty());
  // With a command armed the selection is left alone, and the menu keeps the command's title.
  rig.doc().selection.clear();
  // The selection is emptied again first. Otherwise the empty queue below could be explained by
  // the face being selected already and not by the armed command.
  rig.doc().armed = tarnel_fe::state::document::Armed{};
  rig.doc().armed->command = "Fillet";
  vp::pressed(rig.app, rig.view(), face, {}, ClickKind::Secondary, std::nullopt, 60, 70);
  EXPECT_TRUE(rig.app.queue.empty());
  ASSERT_TRUE(rig.view().menu);
  EXPECT_EQ(rig.view().menu->command, "Fillet");
}

TEST(ViewportClicks, ClickKindsFromTheCanvasInput) {
  vp::CanvasInput in;
  EXPECT_EQ(vp::classify_click(in), ClickKind::None);
  in.clicked = true;
  EXPECT_EQ(vp::classify_click(in), ClickKind::Primary);
  // The clicked flag is still set, so this shows that a count of 2 turns the same click from
  // Primary into Double.
  in.click_count = 2;
  EXPECT_EQ(vp::classify_click(in), ClickKind::Double);
  in = {};
  // The input was reset just before, so the secondary click stands alone; which button wins when
  // both are set is not fixed by this test.
  in.secondary_clicked = true;
  EXPECT_EQ(vp::classify_click(in), ClickKind::Secondary);
}

// An id buffer that answers a point one frame after it was first asked, with what lies there then: the left
// half of the canvas holds face 5, the right half nothing.
struct LateIdBuffer {
  // Only the last point asked for in a frame is remembered. Asking for two points in one frame is
  // fine for the answers of that frame, since asked_before changes only in next_frame(), but the
  // earlier of the two is lost for the next one.
  std::optional<std::array<float, 2>> asked_before, asked_now;
  int frames = 0;
  std::vector<std::array<float, 2>> seen;
  vp::PickAnswer operator()(float x, float y) {
    seen.push_back({x, y});
    const std::array<float, 2> p{x, y};
    asked_now = p;
    // An empty asked_before differs from every point, so the very first question is answered "not
    // ready". The flag matters: not ready with no item means wait, while ready with no item means
    // there is nothing here.
    if (asked_before != p) return vp::PickAnswer{false, std::nullopt};
    // For example, (300, 300) asked in two frames running gives face 5 in the second, and (800,
    // 300) gives a ready answer with no item.
    return vp::PickAnswer{true, x < 450 ? std::optional<Item>(block_face(5)) : std::nullopt};
  }
  // Call this between frames, never within one. Clearing asked_now means that a frame without
  // questions leaves nothing to answer in the next.
  void next_frame() {
    asked_before = asked_now;
    asked_now.reset();
  }
};

TEST(ViewportClicks, AClickWhileThePickIsNotReadySelectsWhatWasUnderIt) {
  ClicksRig rig;
  auto buffer = std::make_shared<LateIdBuffer>();
  // The hook holds the shared pointer by value, so the rig and the test work on one buffer. A copy
  // of the struct inside the hook would never see the test's calls to next_frame().
  rig.point_pick = [buffer](float x, float y) { return (*buffer)(x, y); };
  // Hover over the face for two frames: the second frame's answer lights it.
  rig.input.hovered = true;
  rig.input.pointer = std::array<float, 2>{200, 300};
  rig.frame();
  EXPECT_FALSE(rig.hovered);
  buffer->next_frame();
  rig.frame();
  EXPECT_EQ(rig.hovered, block_face(5));
  buffer->next_frame();
  // Click over the face and move on to empty canvas at once: the answer for the click's point comes a frame
  // late, while the new point's hover answer is not ready, so the highlight stays.
  rig.input.pointer = std::array<float, 2>{300, 300};
  rig.input.clicked = true;
  rig.frame();
  EXPECT_TRUE(rig.app.queue.empty());
  // The press is kept with the view and no action is guessed at; clearing the selection now would
  // be wrong, because the missing answer may still turn out to be a face.
  ASSERT_TRUE(rig.view().pending);
  buffer->next_frame();
  // The pointer moves to the empty half, so the two possible outcomes differ: answering for the
  // click's own point gives Select with face 5, while using the new position could not select that
  // face.
  rig.input.pointer = std::array<float, 2>{800, 300};
  rig.frame();
  EXPECT_EQ(rig.hovered, block_face(5)) << "the pending hover keeps the last highlight";
  EXPECT_EQ(queued(rig.app), (std::vector<std::string>{"Select"}));
  EXPECT_EQ(ac::get_if<ac::Select>(&rig.app.queue[0])->item, block_face(5));
  // The pending press is dropped once answered, so later frames cannot queue the same selection
  // again.
  EXPECT_FALSE(rig.view().pending);
}

TEST(ViewportClicks, APlaneChipPicksItsPlaneWithTheModelBehind) {
  ClicksRig rig;
  rig.doc().camera.plane_mode = tarnel_fe::viewport::nav::PlaneMode::On;
  rig.frame();
  // From above the −X, +Y corner the Right plane's chip lies over the block.
  rig.doc().camera.azimuth = -135;
  rig.doc().camera.elevation = 35;
  // The new angles alone may leave the model off centre or too small, so the view is fitted again
  // from this direction before any chip is located.
  rig.doc().camera.request = vp::nav::ViewRequest{vp::nav::ViewRequest::Fit{}};
  rig.frame();
  // The fit is a flight over several frames. The chips are located from the camera below, so it
  // must have come to rest first; 60 steps of 0.05 s allow at most 3 s, and the loop ends sooner
  // when the flight does.
  for (int i = 0; i < 60 && rig.view().flight; ++i) rig.CanvasRig::frame(CLICKS_RECT, 0.05f);
  const auto& planes = rig.view().scene->planes;
  ASSERT_EQ(planes.size(), 3u);
  const vp::renderer::Projector view(rig.doc().camera, CLICKS_RECT);
  // Counts the chips that have a model face under their middle. Without at least one such chip,
  // the test would pass even if the model always won over the chips.
  int over_model = 0;
  for (const auto& pr : planes) {
    const Rect chip = vp::renderer::plane_chip(rig.painter, CLICKS_RECT, view, pr);
    const float x = (chip.x0 + chip.x1) / 2, y = (chip.y0 + chip.y1) / 2;
    if (vp::pick::face_at(*rig.view().scene, rig.doc().camera, CLICKS_RECT, x, y)) ++over_model;
    // Each chip needs its own empty queue, because the check below expects exactly one action and
    // then reads the first.
    rig.app.queue.clear();
    rig.click_at(x, y);
    ASSERT_EQ(queued(rig.app), (std::vector<std::string>{"Select"}));
    const auto* plane = std::get_if<Item::Plane>(&ac::get_if<ac::Select>(&rig.app.queue[0])->item.value);
    ASSERT_NE(plane, nullptr);
    const auto& standard = std::get<sel::item::PlaneItem::Standard>(plane->plane.value);
    // Selection planes: Front 0, Top 1, Right 2; rectangle kinds: Top 0, Front 1, Right 2.
    EXPECT_EQ(static_cast<int>(standard.plane.value), static_cast<int>(vp::scene::item_plane_of(pr.kind)));
  }
  EXPECT_GT(over_model, 0) << "a chip should lie over the block";
}

TEST(ViewportClicks, AClickOnADesignFaceSelectsItsReferenceAndPaintsIt) {
  DesignClicks d;
  // One frame runs before the projector is built, so the screen positions worked out here use the
  // camera as the canvas leaves it.
  d.rig.frame();
  const vp::renderer::Projector view(d.rig.doc().camera, CLICKS_RECT);
  // The top face's centre, on screen.
  const auto c = d.parts.centre(0, {0, 0, 1});
  const auto at = view.at(std::array<double, 3>{c.x, c.y, c.z});
  d.rig.click_at(at[0], at[1]);
  ASSERT_EQ(queued(d.rig.app), (std::vector<std::string>{"Select"}));
  // The item must be the design's own named reference and not just a face number, so it is
  // compared with the one the fixture gives for the top face.
  EXPECT_EQ(ac::get_if<ac::Select>(&d.rig.app.queue[0])->item, d.parts.face(0, {0, 0, 1}));
  EXPECT_EQ(d.rig.hovered, d.parts.face(0, {0, 0, 1}));
  // Clicks only queue actions; the document's selection changes when the queue is flushed. That is
  // why the queue is read before this line and the selection after it.
  d.rig.app.flush();
  EXPECT_EQ(d.rig.doc().selection, (std::vector<Item>{d.parts.face(0, {0, 0, 1})}));
  // Empty canvas clears it, and the frame asks for the next one to show it.
  EXPECT_TRUE(d.rig.click_at(890, 590));
  d.rig.app.flush();
  EXPECT_TRUE(d.rig.doc().selection.empty());
}

TEST(ViewportClicks, ABoxTakesWhatItTouchesRightToLeftAndWhatLiesInsideLeftToRight) {
  DesignClicks d;
  vp::gpu::View cache;
  vp::testing::SpyPanel panel;
  vp::GpuState state{cache, panel, ombric_render::gltest::device()};
  // The rig keeps a plain pointer, so the state and the cache and panel it refers to must live as
  // long as frames are drawn. They are locals of the test for that reason.
  d.rig.gpu = &state;
  d.rig.frame();
  const vp::renderer::Projector view(d.rig.doc().camera, CLICKS_RECT);
  // The box's screen bounds.
  float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
  // The three low bits of i choose the corner, one bit per axis: i = 5 is binary 101 and gives
  // (10, 0, 30). Projecting all eight corners of the 10 by 20 by 30 box bounds it from any camera
  // angle.
  for (int i = 0; i < 8; ++i) {
    const auto p = view.at(std::array<double, 3>{(i & 1) ? 10.0 : 0.0, (i & 2) ? 20.0 : 0.0, (i & 4) ? 30.0 : 0.0});
    x0 = std::min(x0, p[0]), y0 = std::min(y0, p[1]), x1 = std::max(x1, p[0]), y1 = std::max(y1, p[1]);
  }
  // Performs one whole drag, from press to answer, and returns the single BoxSelect it caused. The
  // corner order matters: the direction from the first point to the second decides between
  // containing and touching.
  const auto drag = [&](std::array<float, 2> from, std::array<float, 2> to, Mods mods) {
    d.rig.app.queue.clear();
    d.rig.input.hovered = true;
    d.rig.input.mods = mods;
    d.rig.input.pointer = from;
    d.rig.input.down[0] = d.rig.input.pressed[0] = true;
    d.rig.frame();
    // The press alone already starts the box gesture, before the pointer has moved.
    EXPECT_EQ(d.rig.view().gesture, vp::Gesture::Box);
    d.rig.input.pointer = to;
    d.rig.input.down[0] = false;
    d.rig.input.released[0] = true;
    // The answer comes with the id read-back, in this frame or a later one, once.
    std::vector<ac::BoxSelect> boxes;
    for (int frame = 0; frame < 6; ++frame) {
      d.rig.frame();
      // The release belongs to the first of these frames only. The others merely give the
      // read-back time to arrive, so the button must no longer report a release in them.
      d.rig.input.released[0] = false;
      for (const auto& a : d.rig.app.queue)
        if (const auto* b = ac::get_if<ac::BoxSelect>(&a)) boxes.push_back(*b);
      // Cleared after each frame so that one action is not counted again in the next; two entries
      // in boxes therefore mean that the selection was really queued twice.
      d.rig.app.queue.clear();
    }
    // ASSERT macros cannot be used in a lambda that returns a value, so the failure is recorded by
    // hand and an empty selection is returned for the test to carry on with.
    if (boxes.size() != 1) {
      ADD_FAILURE() << boxes.size() << " box selections";
      return ac::BoxSelect{};
    }
    return boxes.front();
  };
  const float mx = (x0 + x1) / 2;
  // Around the whole box, left to right: every face shown.
  const auto whole = drag({x0 - 10, y0 - 10}, {x1 + 10, y1 + 10}, {});
  EXPECT_GE(whole.items.size(), 3u);
  EXPECT_FALSE(whole.add);
  // Over its left half: left to right holds no whole face; right to left touches some.
  const auto inside = drag({x0 - 10, y0 - 10}, {mx, y1 + 10}, {});
  // Shift is the third modifier and makes the box add to the selection. The drag covers the same
  // area as the one before with its corners swapped, so the direction is what separates the two
  // rules.
  const auto touching = drag({mx, y1 + 10}, {x0 - 10, y0 - 10}, {false, false, true, false, false});
  EXPECT_LT(inside.items.size(), whole.items.size());
  EXPECT_GE(touching.items.size(), 1u);
  EXPECT_TRUE(touching.add);
  // A smaller count could still hide a wrong face, so every item found in the half box must also
  // be among those of the whole one.
  for (const auto& item : inside.items)
    EXPECT_NE(std::find(whole.items.begin(), whole.items.end(), item), whole.items.end());
}

TEST(ViewportClicks, WhereTheGpuHitsNothingADatumPlaneIsPicked) {
  vp::testing::NamedParts parts = vp::testing::one_box();
  // Read before the plane's result joins (the fixture's bodies live in the last result).
  const Item top = parts.face(0, {0, 0, 1});
  const auto c = parts.centre(0, {0, 0, 1});
  pf::Feature box;
  box.kind = pf::FeatureKind::Datum{};
  box.name = "Box";
  box.id = vp::testing::BOX_FEATURE;
  pf::Feature plane = box;
  plane.name = "Plane 1";
  // The id differs from the box's, so the selected plane can be told from the box feature, which
  // also has the Datum kind.
  plane.id = 20;
  ombric_part::part::FeatureResult at_15;
  // The plane lies level through the middle of the box, at z = 15 of 30, facing +Z.
  at_15.plane = cadkernel::math::Frame{{5, 10, 15}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  parts.part.state.features = {box, plane};
  // The plane's result is appended last, in the same order as its feature in the list above, so
  // that the two belong together.
  parts.part.results.push_back(at_15);
  ClicksRig rig;
  const auto engine = vp::canvas_testing::open_shown_design(rig.app, parts.part, parts.scene);
  vp::gpu::View cache;
  vp::testing::SpyPanel panel;
  vp::GpuState state{cache, panel, ombric_render::gltest::device()};
  rig.gpu = &state;
  rig.frame();
  const vp::renderer::Projector view(rig.doc().camera, CLICKS_RECT);
  const auto on_top = view.at(std::array<double, 3>{c.x, c.y, c.z});
  // The plane's patch is sized from the bounds of the shown content, so they are read from the
  // scene after a frame has built it.
  const auto& content = rig.view().scene->box();
  const auto datums = vp::datum::of(engine->part(), {content.min[0], content.min[1], content.min[2], content.max[0],
                                                     content.max[1], content.max[2]});
  // Both features have the Datum kind, but only one has a result that this test gave a plane, so
  // exactly one patch is expected.
  ASSERT_EQ(datums.size(), 1u);
  // Inside the plane's patch, near its (−X, −Y) corner, clear of the box.
  const auto& k = datums[0].corners;
  // Corners 0 and 2 are opposite each other, so the weights 0.9 and 0.1 give a point one tenth of
  // the way along the diagonal. The height stays at the plane's own 15.
  const auto near_corner = view.at(std::array<double, 3>{0.9 * k[0][0] + 0.1 * k[2][0], 0.9 * k[0][1] + 0.1 * k[2][1], 15});
  rig.click_at(near_corner[0], near_corner[1]);
  ASSERT_EQ(queued(rig.app), (std::vector<std::string>{"Select"}));
  EXPECT_EQ(ac::get_if<ac::Select>(&rig.app.queue[0])->item,
            (Item{Item::Plane{sel::item::PlaneItem{sel::item::PlaneItem::Datum{20}}}}));
  // The model wins over the plane behind or in front of it.
  rig.app.queue.clear();
  rig.click_at(on_top[0], on_top[1]);
  ASSERT_EQ(queued(rig.app), (std::vector<std::string>{"Select"}));
  EXPECT_EQ(ac::get_if<ac::Select>(&rig.app.queue[0])->item, top);
}

// ---- the canvas menu ----

TEST(CanvasMenu, EmptyCanvasOffersTheViewEntriesAndTheOriginSwitch) {
  ClicksRig rig;
  rig.doc().camera.plane_mode = tarnel_fe::viewport::nav::PlaneMode::Auto;
  // With no subject, no command and no extra entries, the menu consists of the view entries alone.
  // The origin switch sits at index 3, after the separator at index 2.
  const auto list = vp::menu::entries(rig.app, std::nullopt, {});
  EXPECT_EQ(labels(list), (std::vector<std::string>{"Fit All", "Home View", "—", "Hide Origin"}));
  EXPECT_EQ(list[0].key, "F");
  EXPECT_EQ(list[1].key, "\u21e70");
  EXPECT_EQ(list[1].action, ac::Action(ac::View{vp::nav::ViewRequest{vp::nav::ViewRequest::Home{}}}));
  // Hide Origin hides the planes even when they only showed automatically.
  rig.app.apply(list[3].action);
  EXPECT_EQ(rig.doc().camera.plane_mode, tarnel_fe::viewport::nav::PlaneMode::Off);
  EXPECT_EQ(labels(vp::menu::entries(rig.app, std::nullopt, {})).back(), "Show Origin");
  // One plane is marked as hidden while the mode is Off. Showing the origin must clear that mark
  // as well, or the switch would bring back only some of the planes.
  rig.doc().camera.hidden_planes = 1;
  rig.app.apply(vp::menu::entries(rig.app, std::nullopt, {}).back().action);
  EXPECT_EQ(rig.doc().camera.plane_mode, tarnel_fe::viewport::nav::PlaneMode::On);
  EXPECT_EQ(rig.doc().camera.hidden_planes, 0);
}

TEST(CanvasMenu, ACommandPutsDoneAndCancelFirstAndABlockedDoneTellsWhy) {
  ClicksRig rig;
  rig.app.seams.command.commit = [](const auto&) { return control(std::nullopt); };
  // The action is never run here; the entry only has to be recognisable by its label. With a
  // commit control, extra entries follow Done, Cancel and a separator, and the view entries are
  // left out.
  const std::vector<Entry> extra = {Entry{"Trim", std::nullopt, ac::Fit{}, std::nullopt, true}};
  auto list = vp::menu::entries(rig.app, std::nullopt, extra);
  EXPECT_EQ(labels(list), (std::vector<std::string>{"Done", "Cancel", "—", "Trim"}));
  EXPECT_TRUE(list[0].enabled);
  EXPECT_EQ(list[0].key, "\u23ce");
  EXPECT_EQ(list[1].action, ac::Action(ac::Cancel{}));
  rig.app.seams.command.commit = [](const auto&) { return control("Pick a profile · then Done"); };
  list = vp::menu::entries(rig.app, std::nullopt, {});
  EXPECT_FALSE(list[0].enabled);
  EXPECT_EQ(list[0].reason, "Pick a profile · then Done");
  // A blocked Done does not simply lose its action. It becomes a refusal carrying the note, so
  // choosing it can tell the user what is missing.
  EXPECT_EQ(list[0].action, ac::Action(ac::Refuse{"Pick a profile · then Done"}));
}

TEST(CanvasMenu, AFaceOffersVerbsItsFeatureAndAppearance) {
  DesignClicks d;
  const Item top = d.parts.face(0, {0, 0, 1});
  std::vector<tarnel_fe::opbar::verbs::Verb> verbs = {{"Hide", "H", ac::Fit{}, "Hide"}, {"Nothing", std::nullopt, std::nullopt, "Nothing"}};
  // The seam captures verbs by reference, so the entries pushed and popped below change what the
  // next call to entries() sees. The verb with no action, "Nothing", never becomes an entry.
  d.rig.app.seams.bar.selection_verbs = [&](const auto&) { return verbs; };
  EXPECT_EQ(labels(vp::menu::entries(d.rig.app, top, {})),
            (std::vector<std::string>{"Hide", "—", "Edit Box", "—", "Appearance\u2026"}));
  // An "Edit" verb takes the feature's label instead of a second entry.
  verbs.push_back({"Edit", "E", ac::Edit{7}, "Edit"});
  // The verb keeps its own action, Edit{7}, and takes only the label "Edit Box". The separate
  // group for the feature disappears together with its separator.
  auto list = vp::menu::entries(d.rig.app, top, {});
  EXPECT_EQ(labels(list), (std::vector<std::string>{"Hide", "Edit Box", "—", "Appearance\u2026"}));
  EXPECT_EQ(list[1].action, ac::Action(ac::Edit{7}));
  // While the application refuses the edit there is no Edit entry at all... except the verb's own.
  verbs.pop_back();
  d.rig.app.seams.command.edit_refusal = [](const auto&, const auto&) -> std::optional<ac::Action> {
    return ac::Refuse{"no"};
  };
  // When the edit group drops out, its separator must go with it, leaving one dash and not two
  // between Hide and Appearance.
  EXPECT_EQ(labels(vp::menu::entries(d.rig.app, top, {})),
            (std::vector<std::string>{"Hide", "—", "Appearance\u2026"}));
}

TEST(CanvasMenu, VerbsNamedByAHeldEntryAreNotRepeatedAndRefusedOnesAreDimmed) {
  ClicksRig rig;
  const auto held = [](const char* label) { return Entry{label, std::nullopt, ac::Fit{}, std::nullopt, true}; };
  // The trailing separator has no label, so the comparison with verb names must cope with entries
  // that have none.
  const std::vector<Entry> extra = {held("Delete Hole 1"), held("Mirror"), held("Trimmed"), Entry::separator()};
  const std::vector<tarnel_fe::opbar::verbs::Verb> verbs = {
      {"Delete", "⌫", ac::Fit{}, ""},     // begins "Delete Hole 1" and a blank: left out
      {"Mirror", "M", ac::Fit{}, ""},     // equal: left out
      {"Trim", "T", ac::Fit{}, ""},     // "Trimmed" has no blank after it: kept
      {"Split", "S", ac::Refuse{"Split needs a body"}, ""},
      {"Shell", "L", ac::PressSlot{4}, ""},
      {"Draft", "D", ac::PressSlot{9}, ""},
  };
  // The bar offers slots 4 and 5. A verb that presses a slot is looked up here, and only a slot
  // that is found can be asked whether it is available.
  rig.app.seams.bar.bar_slots = [](const auto&) {
    std::vector<tarnel_fe::commands::VerbDef> defs(2);
    defs[0].slot = 4;
    defs[1].slot = 5;
    return defs;
  };
  rig.app.seams.bar.unavailable = [](const auto&, const tarnel_fe::commands::VerbDef& d) -> std::optional<std::string> {
    if (d.slot == 4) return std::string("Shell needs a solid");
    return std::nullopt;
  };
  const auto list = vp::menu::verb_entries(rig.app, verbs, extra);
  EXPECT_EQ(labels(list), (std::vector<std::string>{"Trim", "Split", "Shell", "Draft"}));
  EXPECT_TRUE(list[0].enabled);
  EXPECT_FALSE(list[1].enabled);
  EXPECT_EQ(list[1].reason, "Split needs a body");
  EXPECT_EQ(list[1].action, ac::Action(ac::Refuse{"Split needs a body"}));
  EXPECT_FALSE(list[2].enabled);
  // The verb's own PressSlot{4} is replaced by a refusal with the bar's reason, so a dimmed entry
  // explains itself in the same way whether the refusal came from the verb or from the bar.
  EXPECT_EQ(list[2].action, ac::Action(ac::Refuse{"Shell needs a solid"}));
  // Slot 9 is missing from the bar: the verb stays enabled.
  EXPECT_TRUE(list[3].enabled);
  EXPECT_EQ(list[3].action, ac::Action(ac::PressSlot{9}));
  // Without a commit control, extra entries come first, then a separator.
  rig.app.seams.bar.selection_verbs = [&](const auto&) { return verbs; };
  // Only the first extra entry is passed this time. "Delete" is still left out because of "Delete
  // Hole 1", but "Mirror" comes back, since no held entry names it any more.
  const auto all = vp::menu::entries(rig.app, block_face(5), {extra.begin(), extra.begin() + 1});
  EXPECT_EQ(labels(all), (std::vector<std::string>{"Delete Hole 1", "—", "Mirror", "Trim", "Split", "Shell", "Draft"}));
}

TEST(CanvasMenu, AnEntryChosenAfterItsSubjectWentAwayRunsNothing) {
  DesignClicks d;
  const Item top = d.parts.face(0, {0, 0, 1});
  // The menu's state and the entry are both taken while the feature exists. The last check uses
  // the same two values again, so the changed document is the only difference.
  const vp::menu::Open open = vp::menu::open_at(d.rig.app, top, {}, {10, 10});
  const auto list = vp::menu::entries(d.rig.app, top, {});
  const auto edit = std::find_if(list.begin(), list.end(), [](const Entry& e) { return e.label == "Edit Box"; });
  ASSERT_NE(edit, list.end());
  EXPECT_EQ(vp::menu::chosen(d.rig.app, open, *edit), ac::Action(ac::EditItem{Item{Item::Feature{7}}}));
  EXPECT_FALSE(vp::menu::chosen(d.rig.app, open, Entry::separator()));
  // The feature is deleted while the menu is open: its entry is gone, and choosing it does nothing.
  auto part = d.engine->part();
  part.state.features.clear();
  *d.engine = tarnel_fe::engine::design::DesignDoc::unstarted(part);
  // The assignment above replaced the whole document in place, including its scene. Putting the
  // scene back keeps the subject's body shown and leaves the missing feature as the one change.
  d.engine->scene = d.parts.scene;
  EXPECT_FALSE(vp::menu::chosen(d.rig.app, open, *edit));
}

TEST(CanvasMenu, ItClosesOnAPressOutsideEscATabSwitchOrANewCommand) {
  ClicksRig rig;
  rig.frame();
  const auto open_menu = [&] {
    rig.right_click_at(700, 100);
    ASSERT_TRUE(rig.view().menu);
    rig.frame();  // laid out once
    ASSERT_TRUE(rig.view().menu);
    ASSERT_TRUE(rig.view().menu->shown);
  };
  open_menu();
  // A press inside keeps it, and the canvas under it does not see the press.
  const Rect box = *rig.view().menu->shown;
  // Six pixels above the bottom edge falls in the last row, so the release below chooses the
  // origin switch without the test knowing the height of a row.
  rig.input.pointer = std::array<float, 2>{box.x0 + 5, box.y1 - 6};
  rig.input.down[0] = rig.input.pressed[0] = true;
  rig.frame();
  EXPECT_TRUE(rig.view().menu);
  EXPECT_EQ(rig.view().gesture, vp::Gesture::None);
  // Releasing on the last row (Hide Origin / Show Origin) queues it and closes.
  rig.app.queue.clear();
  // Press and release come in separate frames: the press must leave the menu open, and only the
  // release on a row chooses it.
  rig.input.down[0] = false;
  rig.input.released[0] = true;
  rig.frame();
  EXPECT_FALSE(rig.view().menu);
  EXPECT_EQ(queued(rig.app), (std::vector<std::string>{"ShowOrigin"}));

  open_menu();
  rig.input.pointer = std::array<float, 2>{20, 500};
  // The secondary button is used, so closing is not limited to primary presses. The point (20,
  // 500) is far from the menu, which opened at (700, 100).
  rig.input.pressed[1] = true;
  rig.frame();
  EXPECT_FALSE(rig.view().menu) << "a press outside";

  open_menu();
  rig.keys.events.push_back(tarnel_fe::keys::Event::press(tarnel_fe::keys::Key::Escape));
  rig.frame();
  EXPECT_FALSE(rig.view().menu) << "Esc";

  open_menu();
  // The menu was opened with nothing armed, so its entries no longer fit once a command is; it has
  // to close and not offer actions for the earlier state.
  rig.doc().armed = tarnel_fe::state::document::Armed{};
  rig.doc().armed->command = "Extrude";
  rig.frame();
  EXPECT_FALSE(rig.view().menu) << "a new arming";
  rig.doc().armed.reset();

  open_menu();
  // The views are stored by document id. The id is copied now so that this document's view can
  // still be looked up after the tabs have changed.
  const auto first = rig.doc().id;
  rig.app.tabs.push_back(tarnel_fe::state::document::Document::new_("Other", vp::painter_testing::block_model()));
  rig.app.front = 1;
  // A frame must run with the other tab in front, since the switch is noticed while drawing. Going
  // back afterwards shows that the menu does not reappear.
  rig.frame();
  rig.app.front = 0;
  rig.frame();
  EXPECT_FALSE(rig.memory.views[first].menu) << "a tab switch";
}

TEST(CanvasMenu, ARightClickOnAHoleOffersToDeleteIt) {
  for (const bool of_sketch : {false, true}) {
    // Two holes on the box's top face, placed in the face's plane.
    DesignClicks d;
    ClicksRig& rig = d.rig;
    rig.frame();
    const Item top = d.parts.face(0, {0, 0, 1});
    // The face is turned into the Hole command's filled inputs, which give the centres below their
    // plane: a centre such as (2, 3) means nothing until the face is known.
    const auto fill = tarnel_fe::engine::command::fill_edit(d.parts.part, "Hole", std::vector<Item>{top}, std::nullopt);
    ASSERT_TRUE(fill.has_value());
    rig.doc().armed = tarnel_fe::state::document::Armed{};
    rig.doc().armed->command = "Hole";
    rig.doc().armed->inputs = std::make_shared<const ombric_core::slots::Fill>(*fill);
    rig.doc().armed->centres = {{{2, 3, 0}, std::nullopt}, {{-1, 4, 0}, std::nullopt}};
    // The same two centres as the armed command holds, without the third coordinate, so the
    // positions computed here match what the canvas draws.
    const std::vector<tarnel_fe::engine::command::Place> places{{2, 3}, {-1, 4}};
    const auto holes = tarnel_fe::engine::command::hole_places(d.parts.part, *fill, places);
    ASSERT_EQ(holes.size(), 2u);
    // The holes lie on the top of the box, at z = 30. This confirms that the face's plane was used
    // before a screen position is derived from it.
    EXPECT_NEAR(holes[1].z, 30, 1e-9);
    // Only the second hole can belong to a sketch, so the lookup must be made with the index of
    // the hole that was clicked.
    rig.app.seams.command.hole_sketch = [&](const auto&, std::size_t i) { return of_sketch && i == 1; };
    const auto at = vp::screen_at(rig.doc().camera, CLICKS_RECT,
                                  {float(holes[1].x), float(holes[1].y), float(holes[1].z)});
    // The click is a few pixels off the centre, about 3.6 in all, since a hole has to be found
    // near its point and not only exactly on it.
    rig.right_click_at(at[0] + 3, at[1] - 2);
    // The hole under the pointer is the hovered one, which ⌫ removes.
    EXPECT_EQ(rig.app.hovered_hole, std::optional<std::size_t>(1));
    ASSERT_TRUE(rig.view().menu);
    // The face under the hole is not taken as the subject: the hole takes the click first, which
    // is also why nothing is selected.
    EXPECT_FALSE(rig.view().menu->subject);
    ASSERT_EQ(rig.view().menu->extra.size(), 1u);
    const Entry& e = rig.view().menu->extra[0];
    // Indexes start at 0 and labels at 1, so the hole at index 1 reads "Delete Hole 2" while its
    // action is RemoveHole{1}.
    EXPECT_EQ(e.label, "Delete Hole 2");
    EXPECT_EQ(e.key, "⌫");
    EXPECT_EQ(e.enabled, !of_sketch);
    EXPECT_EQ(e.action, of_sketch ? ac::Action(ac::Refuse{std::string(vp::menu::HOLE_OF_SKETCH)})
                                  : ac::Action(ac::RemoveHole{1}));
    // The click went no further: no selection.
    EXPECT_TRUE(rig.app.queue.empty());
  }
}

TEST(CanvasMenu, ALayerOverTheCanvasAsksForItWithItsEntries) {
  ClicksRig rig;
  rig.frame();
  const Entry trim{"Trim", std::nullopt, ac::Fit{}, std::nullopt, true};
  // The request is only stored here. The next frame opens the menu from it and clears it,
  // otherwise the menu would open again every frame.
  vp::menu::request_with(rig.memory, {trim}, 300, 200);
  rig.frame();
  ASSERT_TRUE(rig.view().menu);
  EXPECT_EQ(rig.view().menu->at, (std::array<float, 2>{300, 200}));
  EXPECT_EQ(rig.view().menu->extra, (std::vector<Entry>{trim}));
  EXPECT_FALSE(rig.memory.menu_request);
  EXPECT_EQ(labels(vp::menu::entries(rig.app, std::nullopt, rig.view().menu->extra)).front(), "Trim");
}

TEST(ViewportClicks, AMiddleDoubleClickFitsAndADrawingToolsClickIsTheSketchCanvass) {
  ClicksRig rig;
  rig.frame();
  rig.doc().camera.height *= 5;
  // Read after the view is pulled out fivefold and before the fit, as the measure for the result.
  // A fit should bring the height back to about a fifth, so half leaves a wide margin.
  const float far = rig.doc().camera.height;
  rig.input.hovered = true;
  rig.input.pointer = std::array<float, 2>{450, 300};
  rig.input.middle_double = true;
  rig.frame();
  // The double click starts a flight and does not jump, so the target height is checked and not
  // the camera's current one.
  ASSERT_TRUE(rig.view().flight);
  EXPECT_LT(rig.view().flight->to.height, far / 2);

  rig.doc().mode = tarnel_fe::state::document::Mode::Sketch;
  rig.doc().armed = tarnel_fe::state::document::Armed{};
  rig.doc().armed->command = "Line";
  rig.app.queue.clear();
  rig.click_at(450, 300);
  // The sketch canvas draws; the view no longer says drawing comes later.
  const auto names = queued(rig.app);
  EXPECT_EQ(std::find(names.begin(), names.end(), "Toast"), names.end());
}

TEST(CubeMenu, RowsInOrderWithOrthographicTicked) {
  for (const bool ortho : {false, true}) {
    // Rows 3 and 11 are separators, so the seven standard views take rows 4 to 10 and the check
    // row is the last, at index 12.
    const auto rows = vp::cube::menu_rows(ortho);
    ASSERT_EQ(rows.size(), 13u);
    std::vector<std::string> names;
    for (const auto& r : rows) names.push_back(r.kind == vp::cube::MenuRow::Kind::Separator ? "—" : r.label + " " + r.key);
    EXPECT_EQ(names, (std::vector<std::string>{"Home ⇧0", "Fit All F", "Previous View ⇧8", "—", "Front ⇧1",
                                               "Back ⇧2", "Left ⇧3", "Right ⇧4", "Top ⇧5", "Bottom ⇧6",
                                               "Isometric ⇧7", "—", "Orthographic ⇧9"}));
    EXPECT_EQ(rows[12].kind, vp::cube::MenuRow::Kind::Check);
    EXPECT_EQ(rows[12].ticked, ortho);
    // The views' rows must follow the order of the StandardView values, from Front at 0 to
    // Isometric at 6. Reordering one without the other would make a row turn to the wrong side.
    for (std::uint8_t i = 0; i < 7; ++i)
      EXPECT_EQ(rows[4 + i].request,
                (vp::nav::ViewRequest{vp::nav::ViewRequest::Standard{static_cast<vp::nav::StandardView>(i)}}));
  }
}

// ---- lists ----

TEST(CanvasLists, PictureKeysNameTheirDocument) {
  // The document's id is part of the key, so pictures with the same name in two documents do not
  // replace each other.
  EXPECT_EQ(vp::picture_key({3}, "Photo"), "DocId(3)/Photo");
  EXPECT_NE(vp::picture_key({3}, "Photo"), vp::picture_key({4}, "Photo"));
}

TEST(CanvasLists, StrokePointsLandOnTheAnchorPlaneFacingTheViewer) {
  ombric_core::camera::Camera cam = ombric_core::camera::Camera::default_();
  // The camera's size equals the rectangle's 800 by 600, while the rectangle itself starts at
  // (100, 50). A stroke point must therefore lose that offset before a ray is cast: (500, 350)
  // becomes (400, 300), the middle.
  cam.size_px = {800, 600};
  // In perspective the rays spread from the eye, so points away from the middle meet the plane at
  // different distances, which parallel rays would not test.
  cam.orthographic = false;
  const Rect rect{100, 50, 900, 650};
  const std::array<double, 3> anchor{3, -2, 5};
  const std::vector<std::array<float, 2>> stroke = {{500, 350}, {130, 90}, {880, 640}};
  const auto pts = vp::markup::on_model(cam, rect, stroke, anchor);
  ASSERT_EQ(pts.size(), 3u);
  // The ray through the middle of the view gives the plane's normal. One normal serves all points,
  // although each point has a ray of its own.
  const auto n = cam.ray(400, 300).dir;
  for (std::size_t i = 0; i < pts.size(); ++i) {
    const cadkernel::math::Vec3 p{pts[i][0], pts[i][1], pts[i][2]};
    // On the plane through the anchor, and back on the stroke point when projected.
    EXPECT_NEAR((p - cadkernel::math::Vec3{anchor[0], anchor[1], anchor[2]}).dot(n), 0.0, 1e-9);
    // project() answers in the camera's own pixels, so the rectangle's corner is added back before
    // comparing with the stroke.
    const auto s = cam.project(p);
    EXPECT_NEAR(s.x + rect.x0, stroke[i][0], 1e-6);
    EXPECT_NEAR(s.y + rect.y0, stroke[i][1], 1e-6);
  }
  EXPECT_TRUE(vp::markup::on_model(cam, rect, {}, anchor).empty());
}

}  // namespace clicks_test
