// The 3D frame's view keys, view hints and history, and the canvas furniture: the view row with its Display
// style menu, the mode frame and pill, and the lost pill.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "support/canvas_rig.hpp"
#include "support/painter_fixture.hpp"
#include "tarnel_fe/commands.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/armed.hpp"
#include "tarnel_fe/state/design.hpp"
#include "tarnel_fe/viewport.hpp"
#include "tarnel_fe/viewport/frame.hpp"
#include "tarnel_fe/viewport/furniture.hpp"
#include "tarnel_fe/viewport/renderer.hpp"

namespace view_keys_test {

namespace vp = tarnel_fe::viewport;
namespace nav = tarnel_fe::viewport::nav;
namespace furniture = tarnel_fe::viewport::furniture;
namespace ac = tarnel_fe::state::action;
using tarnel_fe::keys::Event;
using tarnel_fe::keys::Key;
using tarnel_fe::keys::Mods;
using tarnel_fe::layout::Rect;

const Rect KEYS_RECT{0, 0, 1000, 700};

struct KeysRig : vp::canvas_testing::CanvasRig {
  KeysRig() : CanvasRig(vp::painter_testing::block_model()) {}
  bool frame(float dt = 1.0f / 60) { return CanvasRig::frame(KEYS_RECT, dt); }
  void land() {
    for (int i = 0; i < 60 && view().flight; ++i) frame(0.05f);
    ASSERT_FALSE(view().flight);
  }
  // A primary click at (x, y): the press, then the release.
  void click(float x, float y) {
    input.hovered = true;
    input.pointer = std::array<float, 2>{x, y};
    input.down[0] = input.pressed[0] = true;
    frame();
    input.down[0] = false;
    input.released[0] = true;
    input.clicked = true;
    frame();
  }
  std::vector<std::string> flashes() const {
    std::vector<std::string> out;
    for (const auto& a : app.queue)
      if (const auto* f = ac::get_if<ac::FlashPrompt>(&a)) out.push_back(f->text);
    return out;
  }
  void ask(nav::ViewRequest::Value v) { doc().camera.request = nav::ViewRequest{v}; }
};

Mods with(bool shift, bool alt, bool ctrl, bool cmd) {
  Mods m;
  m.shift = shift;
  m.alt = alt;
  m.ctrl = ctrl;
  m.cmd = m.command = cmd;
  return m;
}

TEST(ViewKeys, ArrowsOrbitOrPanAndShiftDigitsPickStandardViews) {
  enum class Expect : std::uint8_t { Turn, Pan, Standard, Left };
  struct KeyRow {
    Key key;
    Mods mods;
    Expect expect;
    float a, b;  // turn degrees, pan points, or the view's angles
  };
  const float step = 0.1f * 700;
  const KeyRow rows[] = {
      {Key::Left, {}, Expect::Turn, -15, 0},
      {Key::Right, {}, Expect::Turn, 15, 0},
      {Key::Up, {}, Expect::Turn, 0, 15},
      {Key::Down, {}, Expect::Turn, 0, -15},
      {Key::Left, with(false, true, false, false), Expect::Turn, -5, 0},
      {Key::Up, with(true, false, false, false), Expect::Turn, 0, 90},
      {Key::Left, with(true, false, true, false), Expect::Pan, step, 0},
      {Key::Right, with(true, false, true, false), Expect::Pan, -step, 0},
      {Key::Up, with(true, false, true, false), Expect::Pan, 0, step},
      {Key::Num1, with(true, false, false, false), Expect::Standard, 0, 0},
      {Key::Num3, with(true, false, false, false), Expect::Standard, -90, 0},
      {Key::Num5, with(true, false, false, false), Expect::Standard, 0, 90},
      {Key::Num7, with(true, false, false, false), Expect::Standard, 45, 35.264389f},
      // Left to other handlers.
      {Key::Left, with(false, false, true, false), Expect::Left, 0, 0},
      {Key::Left, with(false, false, false, true), Expect::Left, 0, 0},
      {Key::Num8, with(true, false, false, false), Expect::Left, 0, 0},
      {Key::Num1, {}, Expect::Left, 0, 0},
  };
  for (const KeyRow& row : rows) {
    KeysRig rig;
    rig.frame();
    const nav::Camera start = rig.doc().camera;
    rig.keys.events.push_back(Event::press(row.key, row.mods));
    rig.frame();
    const bool used = rig.view().flight.has_value();
    if (row.expect == Expect::Left) {
      EXPECT_FALSE(used) << int(row.key);
      EXPECT_EQ(rig.doc().camera, start);
      continue;
    }
    ASSERT_TRUE(used) << int(row.key);
    const nav::Camera to = rig.view().flight->to;
    if (row.expect == Expect::Turn) {
      EXPECT_NEAR(to.azimuth, nav::wrap(start.azimuth + row.a), 1e-3) << int(row.key);
      EXPECT_NEAR(to.elevation, nav::wrap(start.elevation + row.b), 1e-3) << int(row.key);
    } else if (row.expect == Expect::Pan) {
      // The old target moves by the step on screen.
      const vp::renderer::Projector p(to, KEYS_RECT);
      const auto at = p.at(std::array<double, 3>{start.target.x, start.target.y, start.target.z});
      EXPECT_NEAR(at[0] - 500, row.a, 0.05) << int(row.key);
      EXPECT_NEAR(at[1] - 350, row.b, 0.05) << int(row.key);
      EXPECT_EQ(to.azimuth, start.azimuth);
    } else {
      EXPECT_NEAR(to.azimuth, row.a, 1e-3) << int(row.key);
      EXPECT_NEAR(to.elevation, row.b, 1e-3) << int(row.key);
    }
    EXPECT_TRUE(rig.view().user_moved);
  }
  // A text field with the keyboard leaves the keys alone.
  KeysRig rig;
  rig.frame();
  rig.input.keyboard_taken = true;
  rig.keys.events.push_back(Event::press(Key::Left));
  rig.frame();
  EXPECT_FALSE(rig.view().flight);
}

TEST(ViewKeys, HintsNameTheViewUnlessACommandIsArmed) {
  struct HintRow {
    nav::ViewRequest::Value request;
    const char* hint;
  };
  const HintRow rows[] = {
      {nav::ViewRequest::Home{}, "Home view · ⇧0"},
      {nav::ViewRequest::Standard{nav::StandardView::Front}, "Front view · ⇧1"},
      {nav::ViewRequest::Standard{nav::StandardView::Top}, "Top view · ⇧5"},
      {nav::ViewRequest::Standard{nav::StandardView::Isometric}, "Isometric view · ⇧7"},
  };
  for (const HintRow& row : rows) {
    KeysRig rig;
    rig.frame();
    rig.ask(row.request);
    rig.frame();
    EXPECT_EQ(rig.flashes(), std::vector<std::string>{row.hint});
    // Armed, the same request moves the camera without a hint.
    KeysRig armed;
    armed.frame();
    armed.ask(nav::ViewRequest::Standard{nav::StandardView::Right});
    armed.frame();
    armed.land();
    armed.app.queue.clear();
    armed.doc().armed = tarnel_fe::state::document::Armed{};
    armed.ask(row.request);
    armed.frame();
    EXPECT_TRUE(armed.view().flight);
    EXPECT_TRUE(armed.flashes().empty());
  }
  // ⇧9 twice: back to the first projection, saying each in turn.
  KeysRig rig;
  rig.frame();
  const bool ortho = rig.doc().camera.orthographic;
  ASSERT_TRUE(ortho);
  rig.ask(nav::ViewRequest::Projection{});
  rig.frame();
  rig.land();
  rig.ask(nav::ViewRequest::Projection{});
  rig.frame();
  rig.land();
  EXPECT_EQ(rig.doc().camera.orthographic, ortho);
  EXPECT_EQ(rig.flashes(), (std::vector<std::string>{"Perspective · ⇧9", "Orthographic · ⇧9"}));
}

TEST(ViewHistory, PreviousSkipsCopiesSaysWhenEmptyAndKeepsTen) {
  KeysRig rig;
  rig.frame();
  const nav::Camera first = rig.doc().camera;
  // Nothing to go back to: the hint, and the camera stays.
  rig.ask(nav::ViewRequest::Previous{});
  rig.frame();
  EXPECT_FALSE(rig.view().flight);
  EXPECT_EQ(rig.doc().camera, first);
  EXPECT_EQ(rig.flashes(),
            std::vector<std::string>{"No view before this one · ⇧8 goes back once the view has moved"});
  // Copies of the present camera are no view to go back to.
  rig.view().history = {first, first};
  rig.app.queue.clear();
  rig.ask(nav::ViewRequest::Previous{});
  rig.frame();
  EXPECT_TRUE(rig.view().history.empty());
  EXPECT_EQ(rig.flashes().size(), 1u);
  // Twelve changes keep the ten cameras before the last; Previous goes back one at a time.
  std::vector<nav::Camera> seen = {rig.doc().camera};
  for (int i = 0; i < 12; ++i) {
    rig.ask(nav::ViewRequest::Turn{10, 0});
    rig.frame();
    rig.land();
    seen.push_back(rig.doc().camera);
    EXPECT_LE(rig.view().history.size(), 10u);
  }
  EXPECT_EQ(rig.view().history.size(), 10u);
  for (int back = 1; back <= 2; ++back) {
    rig.ask(nav::ViewRequest::Previous{});
    rig.frame();
    rig.land();
    EXPECT_EQ(rig.doc().camera, seen[seen.size() - 1 - back]) << back;
  }
  rig.app.queue.clear();
  rig.ask(nav::ViewRequest::Previous{});
  rig.frame();
  EXPECT_EQ(rig.flashes(), std::vector<std::string>{"Previous view · ⇧8"});
}

TEST(ViewCubeInFrame, ADragOnTheCubeOrbitsTheViewNotTheCanvasAndUpsideDownTurnsTheOtherWay) {
  for (const float elevation : {22.0f, 120.0f}) {
    KeysRig rig;
    rig.frame();
    rig.doc().camera.azimuth = -38;
    rig.doc().camera.elevation = elevation;
    rig.view().user_moved = true;
    rig.frame();
    const vp::cube::CubeView v = vp::cube::CubeView::of(KEYS_RECT, -38, elevation);
    rig.input.hovered = true;
    rig.input.pointer = std::array<float, 2>{v.cx, v.cy};
    rig.input.down[0] = rig.input.pressed[0] = true;
    rig.frame();
    EXPECT_EQ(rig.view().gesture, vp::Gesture::None);
    rig.input.pointer = std::array<float, 2>{v.cx + 10, v.cy};
    rig.input.dx = 10;
    rig.frame();
    EXPECT_TRUE(rig.view().cube.dragging);
    EXPECT_EQ(rig.view().gesture, vp::Gesture::None);
    // −0.6° of azimuth a point, the other way round upside down.
    EXPECT_NEAR(rig.doc().camera.azimuth, elevation > 90 ? -32 : -44, 1e-3) << elevation;
    rig.input.down[0] = false;
    rig.input.released[0] = true;
    rig.frame();
    EXPECT_FALSE(rig.view().cube.dragging);
    for (const auto& a : rig.app.queue) EXPECT_FALSE(ac::holds_alternative<ac::BoxSelect>(a));
  }
}

TEST(ViewRow, PlaceWidthAndButtons) {
  struct RowPlace {
    float width;
    std::size_t buttons;
    Rect want;
  };
  for (const RowPlace& row : {RowPlace{599, 5, {599 - 8 - 145, 104, 599 - 8, 132}},
                              RowPlace{600, 5, {600 - 12 - 145, 140, 600 - 12, 168}},
                              RowPlace{1000, 4, {1000 - 12 - 117, 140, 1000 - 12, 168}}}) {
    const Rect got = furniture::view_row_rect({0, 0, row.width, 600}, row.buttons);
    EXPECT_EQ(got, row.want) << row.width;
  }
  const auto rects = furniture::button_rects({100, 10, 245, 38}, 5);
  ASSERT_EQ(rects.size(), 5u);
  EXPECT_EQ(rects[0], (Rect{102, 12, 130, 36}));
  EXPECT_EQ(rects[2].x0, rects[1].x1 + 1);
  EXPECT_EQ(furniture::row_buttons(false).size(), 4u);
  EXPECT_EQ(furniture::row_buttons(true)[3].label, "Section view");
}

TEST(ViewRow, FitNormalToAndTheDisplayMenu) {
  KeysRig rig;
  rig.frame();
  const bool section = !rig.app.hides_action(ac::Action(ac::Section{}));
  const std::size_t n = furniture::row_buttons(section).size();
  const Rect row = furniture::view_row_rect(KEYS_RECT, n);
  // The row is painted at its place, 117 points wide without Section view.
  EXPECT_NE(std::find(rig.painter.fills.begin(), rig.painter.fills.end(), row), rig.painter.fills.end());
  if (!section) {
    EXPECT_FLOAT_EQ(row.width(), 117);
  }
  const auto rects = furniture::button_rects(row, n);
  const auto middle = [](const Rect& r) { return std::array<float, 2>{(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2}; };

  // Normal to with nothing picked says what it needs.
  rig.click(middle(rects[1])[0], middle(rects[1])[1]);
  std::vector<std::string> toasts;
  for (const auto& a : rig.app.queue)
    if (const auto* t = ac::get_if<ac::Toast>(&a)) toasts.push_back(t->text);
  EXPECT_EQ(toasts, std::vector<std::string>{"Normal to needs a flat face or a plane: select one, then press N"});
  // Standard views opens the cube's menu.
  rig.click(middle(rects[2])[0], middle(rects[2])[1]);
  EXPECT_TRUE(rig.view().cube.menu_open);
  rig.view().cube.menu_open = false;
  // The click on the row selected nothing in the canvas behind it.
  EXPECT_EQ(std::count_if(rig.app.queue.begin(), rig.app.queue.end(),
                          [](const ac::Action& a) { return ac::holds_alternative<ac::ClearSelection>(a); }),
            0);

  // Display style opens the menu; Wireframe sets style 3 and closes it.
  rig.click(middle(rects[n - 1])[0], middle(rects[n - 1])[1]);
  ASSERT_TRUE(rig.view().display.open);
  const auto place = furniture::display_menu_place(rig.painter, row, KEYS_RECT.y1);
  EXPECT_EQ(rig.view().display.box, place.box);
  EXPECT_FLOAT_EQ(place.box.y0, row.y1 + 4);
  rig.click(middle(place.rows[3])[0], middle(place.rows[3])[1]);
  EXPECT_EQ(rig.doc().camera.style, nav::DisplayStyle::Wireframe);
  EXPECT_FALSE(rig.view().display.open);
  // Near the window's bottom it opens above the row.
  const auto up = furniture::display_menu_place(rig.painter, row, row.y1 + 50);
  EXPECT_FLOAT_EQ(up.box.y1, row.y0 - 4);
  // A press elsewhere closes it; "Reference planes" asks to show or hide them.
  rig.click(middle(rects[n - 1])[0], middle(rects[n - 1])[1]);
  rig.click(300, 500);
  EXPECT_FALSE(rig.view().display.open);
  rig.click(middle(rects[n - 1])[0], middle(rects[n - 1])[1]);
  rig.app.queue.clear();
  rig.click(middle(place.rows[5])[0], middle(place.rows[5])[1]);
  ASSERT_EQ(rig.app.queue.size(), 1u);
  EXPECT_TRUE(ac::holds_alternative<ac::ShowOrigin>(rig.app.queue[0]));

  // Fit flies to the fit of the content.
  rig.ask(nav::ViewRequest::Turn{40, 0});
  rig.frame();
  rig.land();
  rig.click(middle(rects[0])[0], middle(rects[0])[1]);
  ASSERT_TRUE(rig.view().flight);
}

TEST(ModeFrame, SketchIsSolidMarkupDashedPartNone) {
  using tarnel_fe::state::document::Mode;
  const Rect inset{KEYS_RECT.x0 + 1, KEYS_RECT.y0 + 1, KEYS_RECT.x1 - 1, KEYS_RECT.y1 - 1};
  {
    KeysRig rig;
    rig.frame();
    EXPECT_EQ(furniture::mode_name(rig.app), "Part");
    EXPECT_EQ(std::count(rig.painter.stroked.begin(), rig.painter.stroked.end(), inset), 0);
  }
  {
    KeysRig rig;
    rig.doc().mode = Mode::Sketch;
    rig.frame();
    EXPECT_EQ(furniture::mode_name(rig.app), "Sketch");
    EXPECT_EQ(tarnel_fe::commands::mode("Sketch")->upper, "SKETCH");
    EXPECT_EQ(std::count(rig.painter.stroked.begin(), rig.painter.stroked.end(), inset), 1);
    // The pill carries the sketch's subject, and its tip names both.
    EXPECT_NE(std::find(rig.painter.texts.begin(), rig.painter.texts.end(), rig.doc().sketch_subject()),
              rig.painter.texts.end());
  }
  {
    KeysRig rig;
    KeysRig plain;
    plain.frame();
    rig.doc().markup.tool = tarnel_fe::state::markup::MarkTool::Pen;
    rig.frame();
    EXPECT_EQ(furniture::mode_name(rig.app), "Markup");
    EXPECT_EQ(std::count(rig.painter.stroked.begin(), rig.painter.stroked.end(), inset), 0);
    // Dashes of 8 with gaps of 6 round the frame: its perimeter over 14 of them, each a feathered line of at
    // least four corners.
    const float perimeter = 2 * (inset.width() + inset.height());
    EXPECT_GE(rig.painter.mesh_vertices - plain.painter.mesh_vertices, 4 * static_cast<std::size_t>(perimeter / 14));
  }
}

TEST(SectionChip, NamesTheSectionAndTakesItOffOrOpensInspect) {
  using tarnel_fe::state::document::Mode;
  KeysRig rig;
  rig.frame();
  EXPECT_FALSE(furniture::section_chip_layout(rig.painter, KEYS_RECT, rig.app));
  tarnel_fe::state::analysis::Section section;
  section.label = "Front plane";
  section.offset = 12.5;
  rig.doc().section = section;
  const auto chip = furniture::section_chip_layout(rig.painter, KEYS_RECT, rig.app);
  ASSERT_TRUE(chip);
  EXPECT_EQ(chip->text, "Section \u00b7 Front plane \u00b7 12.5 mm");
  EXPECT_FLOAT_EQ(chip->chip.x0, KEYS_RECT.x0 + 12);
  EXPECT_FLOAT_EQ(chip->chip.y0, KEYS_RECT.y0 + 12);
  EXPECT_FLOAT_EQ(chip->chip.y1 - chip->chip.y0, 24);
  EXPECT_FLOAT_EQ(chip->close.x1, chip->chip.x1 - 8);
  rig.frame();
  EXPECT_NE(std::find(rig.painter.texts.begin(), rig.painter.texts.end(), chip->text), rig.painter.texts.end());
  // The close button takes the section off; the rest of the chip opens it in Inspect; neither selects.
  struct ChipClick {
    float x, y;
    std::size_t kind;
  };
  const float mid = (chip->chip.y0 + chip->chip.y1) / 2;
  for (const ChipClick c : {ChipClick{(chip->close.x0 + chip->close.x1) / 2, mid, ac::kind_index<ac::SectionOff>},
                            ChipClick{chip->chip.x0 + 10, mid, ac::kind_index<ac::EditSection>}}) {
    rig.app.queue.clear();
    rig.click(c.x, c.y);
    ASSERT_EQ(rig.app.queue.size(), 1u);
    EXPECT_EQ(rig.app.queue[0].index(), c.kind);
  }
  // Below the mode pill in sketch mode; none while Inspect is open.
  rig.doc().mode = Mode::Sketch;
  EXPECT_FLOAT_EQ(furniture::section_chip_layout(rig.painter, KEYS_RECT, rig.app)->chip.y0, KEYS_RECT.y0 + 42);
  rig.doc().mode = tarnel_fe::state::document::Mode::Part;
  rig.doc().inspect = std::make_shared<const tarnel_fe::state::analysis::Inspect>();
  EXPECT_FALSE(furniture::section_chip_layout(rig.painter, KEYS_RECT, rig.app));
}

TEST(SectionHandle, SitsOnTheCutOverTheModelWhileInspectIsOpen) {
  KeysRig rig;
  rig.frame();
  EXPECT_FALSE(vp::section_handle(rig.app));
  tarnel_fe::state::analysis::Section section;
  section.label = "Top plane";
  section.normal = {0, 0, 2};
  section.offset = 5;
  rig.doc().section = section;
  // Inspect closed: no handle.
  EXPECT_FALSE(vp::section_handle(rig.app));
  rig.doc().inspect = std::make_shared<const tarnel_fe::state::analysis::Inspect>();
  const auto handle = vp::section_handle(rig.app);
  ASSERT_TRUE(handle);
  EXPECT_EQ(handle->plane.o, (cadkernel::math::Vec3{0, 0, 5}));
  EXPECT_EQ(handle->plane.z, (cadkernel::math::Vec3{0, 0, 1}));
  EXPECT_EQ(handle->direction, (cadkernel::math::Vec3{0, 0, 1}));
  EXPECT_EQ(handle->sign, 1.0);
  EXPECT_EQ(handle->offset, 5.0);
  EXPECT_NEAR(handle->centre[2], 5.0, 1e-9);
  // The patch lies over the model: its centre over the middle of the model's box.
  const auto box = tarnel_fe::state::design::bounds(rig.app);
  EXPECT_NEAR(handle->centre[0], (box.min[0] + box.max[0]) / 2, 1e-3);
  EXPECT_NEAR(handle->centre[1], (box.min[1] + box.max[1]) / 2, 1e-3);
  // Flipped, the handle points back along the normal.
  section.flipped = true;
  rig.doc().section = section;
  EXPECT_EQ(vp::section_handle(rig.app)->direction, (cadkernel::math::Vec3{0, 0, -1}));
  EXPECT_EQ(vp::section_handle(rig.app)->sign, -1.0);
  // Any normal gives a right-handed orthonormal frame around it; a zero or unreadable one gives none.
  for (const auto& normal : std::vector<std::array<double, 3>>{
           {0, 0, -1}, {1, 0, 0}, {0, -3, 0}, {1, 2, 3}, {-0.2, 0.7, -0.01}, {0.5, -0.5, -0.0}}) {
    section.normal = normal;
    rig.doc().section = section;
    const auto h = vp::section_handle(rig.app);
    ASSERT_TRUE(h);
    const auto& f = h->plane;
    const double len = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
    EXPECT_NEAR(f.z.x, normal[0] / len, 1e-12);
    EXPECT_NEAR(f.x.dot(f.x), 1, 1e-12);
    EXPECT_NEAR(f.y.dot(f.y), 1, 1e-12);
    EXPECT_NEAR(f.x.dot(f.z), 0, 1e-12);
    EXPECT_NEAR(f.y.dot(f.z), 0, 1e-12);
    EXPECT_NEAR((f.x.cross(f.y) - f.z).length(), 0, 1e-12);
  }
  for (const auto& normal : std::vector<std::array<double, 3>>{{0, 0, 0}, {NAN, 0, 1}, {INFINITY, 0, 0}}) {
    section.normal = normal;
    rig.doc().section = section;
    EXPECT_FALSE(vp::section_handle(rig.app));
  }
}

// The section handle's arrow: dragged along it, the offset follows in model units rounded to the step the
// modifiers choose (against the arrow when the section is flipped); the release is no click, Esc puts the
// offset back, and a press away from the handle still orbits.
TEST(SectionHandle, DragsTheOffsetAlongItsArrowByTheStep) {
  using tarnel_fe::viewport::renderer::Projector;
  struct DragCase {
    const char* what;
    bool flipped;
    Mods mods;
    double units;  // model units dragged along the arrow
    double want;
  };
  const DragCase cases[] = {
      {"plain steps of 1", false, {}, 7.3, 12},
      {"shift steps of 10", false, with(true, false, false, false), 7.3, 10},
      {"alt steps of 0.1", false, with(false, true, false, false), 7.34, 12.3},
      {"back past zero, no least value", false, {}, -8.6, -4},
      {"flipped: along the arrow is down the normal", true, {}, 7.3, -2},
  };
  const auto offsets = [](const KeysRig& rig) {
    std::vector<double> out;
    for (const auto& a : rig.app.queue)
      if (const auto* o = ac::get_if<ac::SectionOffset>(&a)) out.push_back(o->value);
    return out;
  };
  for (const DragCase& c : cases) {
    SCOPED_TRACE(c.what);
    KeysRig rig;
    int claims = 0;
    rig.claim_esc = [&] { ++claims; };
    tarnel_fe::state::analysis::Section section;
    section.label = "Top plane";
    section.normal = {0, 0, 1};
    section.offset = 5;
    section.flipped = c.flipped;
    rig.doc().section = section;
    rig.doc().inspect = std::make_shared<const tarnel_fe::state::analysis::Inspect>();
    rig.frame();
    rig.land();
    rig.painter.texts.clear();
    rig.frame();
    // At rest the handle's chip names the offset.
    const auto& texts = rig.painter.texts;
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Offset"), texts.end());
    const auto h = vp::section_handle(rig.app);
    ASSERT_TRUE(h);
    // The arrow on screen, from the camera alone: its base, its unit direction and one model unit's length.
    const Projector view(rig.doc().camera, KEYS_RECT);
    const std::array<double, 3> one{h->centre[0] + h->direction.x, h->centre[1] + h->direction.y,
                                    h->centre[2] + h->direction.z};
    const auto base = view.at(h->centre);
    const auto tip = view.at(one);
    const float len = std::hypot(tip[0] - base[0], tip[1] - base[1]);
    ASSERT_GT(len, 1.0f);
    const std::array<float, 2> u{(tip[0] - base[0]) / len, (tip[1] - base[1]) / len};
    // The pointer resting on the shaft lights the handle in the frame it came and asks for no more.
    rig.app.queue.clear();
    rig.input.hovered = true;
    rig.input.mods = c.mods;
    const std::array<float, 2> press{base[0] + 20 * u[0], base[1] + 20 * u[1]};
    rig.input.pointer = press;
    rig.frame();
    EXPECT_TRUE(rig.view().handle_hot);
    EXPECT_FALSE(rig.frame());
    EXPECT_TRUE(rig.view().handle_hot);
    // Press on the shaft, then drag in two moves.
    rig.input.down[0] = rig.input.pressed[0] = true;
    rig.frame();
    ASSERT_EQ(rig.view().gesture, vp::Gesture::Section);
    for (const double share : {0.5, 1.0}) {
      const float d = static_cast<float>(c.units * share) * len;
      rig.input.pointer = std::array<float, 2>{press[0] + d * u[0], press[1] + d * u[1]};
      rig.frame();
    }
    ASSERT_FALSE(offsets(rig).empty());
    EXPECT_NEAR(offsets(rig).back(), c.want, 1e-9);
    EXPECT_GT(claims, 0);
    // While dragged, a scrub card reads "Offset" and the value.
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const std::string& t) { return t.starts_with("Offset "); }));
    // The release ends the drag without a commit, and no click reaches what lies under the handle.
    rig.app.queue.clear();
    rig.input.down[0] = false;
    rig.input.released[0] = true;
    rig.input.clicked = true;
    rig.frame();
    EXPECT_EQ(rig.view().gesture, vp::Gesture::None);
    for (const auto& a : rig.app.queue) EXPECT_TRUE(ac::get_if<ac::SectionOffset>(&a) != nullptr) << a.index();
  }
  {
    SCOPED_TRACE("Esc puts the offset back; a press away from the handle orbits");
    KeysRig rig;
    bool esc = false;
    rig.esc_taken = [&] { return esc; };
    tarnel_fe::state::analysis::Section section;
    section.normal = {0, 0, 1};
    section.offset = 5;
    rig.doc().section = section;
    rig.doc().inspect = std::make_shared<const tarnel_fe::state::analysis::Inspect>();
    rig.frame();
    rig.land();
    rig.frame();
    const auto h = vp::section_handle(rig.app);
    const auto base = Projector(rig.doc().camera, KEYS_RECT).at(h->centre);
    rig.input.hovered = true;
    rig.input.pointer = base;
    rig.input.down[0] = rig.input.pressed[0] = true;
    rig.frame();
    ASSERT_EQ(rig.view().gesture, vp::Gesture::Section);
    rig.input.pointer = std::array<float, 2>{base[0], base[1] - 80};
    rig.frame();
    ASSERT_FALSE(offsets(rig).empty());
    EXPECT_NE(offsets(rig).back(), 5.0);
    esc = true;
    rig.frame();
    EXPECT_EQ(offsets(rig).back(), 5.0);
    EXPECT_EQ(rig.view().gesture, vp::Gesture::None);
    esc = false;
    const auto release = [&] {
      rig.input.down[0] = false;
      rig.input.released[0] = true;
      rig.frame();
    };
    release();
    // Closing Inspect takes the handle away: its drag ends.
    rig.input.pointer = base;
    rig.input.down[0] = rig.input.pressed[0] = true;
    rig.frame();
    ASSERT_EQ(rig.view().gesture, vp::Gesture::Section);
    rig.doc().inspect.reset();
    rig.frame();
    EXPECT_EQ(rig.view().gesture, vp::Gesture::None);
    release();
    rig.doc().inspect = std::make_shared<const tarnel_fe::state::analysis::Inspect>();
    rig.input.pointer = std::array<float, 2>{KEYS_RECT.x0 + 40, KEYS_RECT.y1 - 40};
    rig.input.down[0] = rig.input.pressed[0] = true;
    rig.frame();
    EXPECT_EQ(rig.view().gesture, vp::Gesture::Orbit);
  }
}

TEST(LostPill, ShowsWhenTheModelLeftTheViewAndItsButtonsBringItBack) {
  KeysRig rig;
  rig.frame();
  // Pan the model far out of view and let the camera rest.
  rig.ask(nav::ViewRequest::Pan{5000, 0});
  rig.frame();
  rig.land();
  rig.frame(1.0f);
  ASSERT_TRUE(rig.view().lost_shown);
  const auto lay = furniture::lost_pill_layout(rig.painter, KEYS_RECT);
  EXPECT_FLOAT_EQ(lay.pill.y1, KEYS_RECT.y1 - 16);
  EXPECT_FLOAT_EQ((lay.pill.x0 + lay.pill.x1) / 2, 500);
  rig.click((lay.fit.x0 + lay.fit.x1) / 2, (lay.fit.y0 + lay.fit.y1) / 2);
  ASSERT_TRUE(rig.view().flight);
  rig.land();
  rig.frame(1.0f);
  EXPECT_FALSE(rig.view().lost_shown);

  // Home from the pill: the home angles.
  rig.ask(nav::ViewRequest::Pan{0, 5000});
  rig.frame();
  rig.land();
  rig.frame(1.0f);
  ASSERT_TRUE(rig.view().lost_shown);
  rig.click((lay.home.x0 + lay.home.x1) / 2, (lay.home.y0 + lay.home.y1) / 2);
  rig.land();
  EXPECT_FLOAT_EQ(rig.doc().camera.azimuth, nav::HOME_AZIMUTH);
  EXPECT_FLOAT_EQ(rig.doc().camera.elevation, nav::HOME_ELEVATION);
}

}  // namespace view_keys_test
