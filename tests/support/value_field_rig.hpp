// A headless toolkit driving one or more value fields frame by frame: keys and modifiers fed to the key
// router's input, the pointer to the toolkit, the owner's memory kept between frames as a card keeps it.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/chrome_rig.hpp"
#include "tarnel_fe/keys.hpp"
#include "tarnel_fe/props/fields/value.hpp"
#include "tarnel_fe/state/document.hpp"

namespace tarnel_fe::value_field_testing {

namespace fl = props::fields;

struct FieldRig {
  // Held apart so that a rig can be returned from the function that sets it up.
  // Each rig has a context of its own, made with none current so that its settings go to it.
  std::unique_ptr<chrome_testing::HeadlessToolkit> toolkit = [] {
    ImGui::SetCurrentContext(nullptr);
    return std::make_unique<chrome_testing::HeadlessToolkit>();
  }();
  chrome_testing::ChromePainter painter;
  keys::Gui gui;
  fl::FieldMem mem;
  float x = 0, y = 0;
  bool down = false;

  // One frame: the events and held modifiers of the frame, then `draw` inside the toolkit's window. The keys
  // drawn become the next frame's Tab order, as an owner keeps them.
  void frame(const std::function<void(fl::Ui&)>& draw, std::vector<keys::Event> events = {}, keys::Mods held = {}) {
    gui.input.events = std::move(events);
    gui.input.held = held;
    gui.memory = {};
    gui.typing = false;
    gui.typed_waits = false;
    painter.clear();
    mem.keys.clear();
    mem.controls.clear();
    toolkit->frame(x, y, down, [&] {
      fl::Ui ui{painter, gui};
      draw(ui);
    });
    mem.last_keys = mem.keys;
  }
  void move(float nx, float ny) { x = nx, y = ny; }
};

// A field at rest or open in a 400-point row: caption 0…120, box 130…300, rows at y 100…124.
struct OneField {
  static constexpr layout::Rect ROW{0, 100, 400, 124};
  static constexpr fl::Cells CELLS{{0, 100, 120, 124}, 130, 100, 300};
  // The box's middle, the up and the down arrow, the caption.
  static constexpr float BOX_X = 200, MID_Y = 112, ARROW_X = 290, UP_Y = 106, DOWN_Y = 118, CAPTION_X = 60;

  FieldRig rig;
  fl::ValueSpec spec;
  fl::Scope scope;
  std::vector<std::optional<fl::FieldOut>> outs;

  std::optional<fl::FieldOut> frame(std::vector<keys::Event> events = {}, keys::Mods held = {}) {
    std::optional<fl::FieldOut> out;
    rig.frame([&](fl::Ui& ui) { out = fl::value_field(ui, ROW, CELLS, spec, scope, rig.mem, theme::LIGHT); },
              std::move(events), held);
    outs.push_back(out);
    return out;
  }
  // Press and release at a point; the report of the release frame.
  std::optional<fl::FieldOut> click(float x, float y, keys::Mods held = {}) {
    rig.move(x, y);
    frame({}, held);
    rig.down = true;
    frame({}, held);
    rig.down = false;
    return frame({}, held);
  }
};

inline keys::Event press(keys::Key key, keys::Mods mods = {}) { return keys::Event::press(key, mods); }

inline keys::Mods shift() {
  keys::Mods m;
  m.shift = true;
  return m;
}
inline keys::Mods alt() {
  keys::Mods m;
  m.alt = true;
  return m;
}
inline keys::Mods cmd() {
  keys::Mods m;
  m.cmd = true;
  m.command = true;
  return m;
}

}  // namespace tarnel_fe::value_field_testing
