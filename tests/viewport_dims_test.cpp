// Dimension overlays: the 60-point threshold, end-on dimensions, records naming missing parameters, the first
// chip's brief highlight, scrubbing and what the chips explain.
#include <gtest/gtest.h>

#include "support/chrome_rig.hpp"
#include "support/painter_fixture.hpp"
#include "tarnel_fe/keys.hpp"
#include "tarnel_fe/state/document.hpp"
#include "tarnel_fe/viewport/dims.hpp"
#include "tarnel_fe/viewport/nav.hpp"

namespace dims_test {

namespace vd = tarnel_fe::viewport::dims;
namespace vr = tarnel_fe::viewport::renderer;
namespace tm = tarnel_fe::model;
using tarnel_fe::layout::Rect;
using vr::V2;

std::vector<tm::Dim3> dims_rows;
std::vector<tm::Dim3> rows_of(const tm::Model&) { return dims_rows; }

using DimPainter = tarnel_fe::viewport::painter_testing::RecordingPainter;

class FakeHooks final : public vd::DimHooks {
 public:
  std::size_t repaints = 0;
  std::size_t drives_asked = 0;
  std::optional<std::string> last_explanation;
  // The key that is hot, and the value it scrubs to.
  std::optional<std::string> hot_key;
  std::optional<double> scrub_to;
  vd::ScrubOut scrub_handle(const Rect&, const vd::ValueSpec& spec, vd::FieldMem&, float) override {
    if (spec.scrub_note) last_explanation = spec.scrub_note;
    const bool hot = hot_key == spec.key;
    return {hot, hot ? scrub_to : std::nullopt, std::nullopt};
  }
  std::optional<std::string> drives(const tm::Model&, std::size_t param) override {
    ++drives_asked;
    return "drives " + std::to_string(param);
  }
  std::string step_line(tarnel_fe::props::expr::Kind) override { return "step"; }
  void repaint() override { ++repaints; }
};

tm::Model dims_model() {
  tm::Model m;
  tm::Param w;
  w.name = "Width";
  w.value = 60;
  tm::Param d = w;
  d.name = "Depth";
  m.params = {w, d};
  m.dims = rows_of;
  return m;
}

// Looking along +Y at 1 point per millimetre: (x, 0, z) lands at (400 + x, 300 − z).
tarnel_fe::viewport::nav::Camera front_camera() {
  tarnel_fe::viewport::nav::Camera c;
  c.azimuth = 0;
  c.elevation = 0;
  c.height = 600;
  return c;
}

tm::Dim3 dim_of(std::string name, float length, std::array<float, 3> dir, std::size_t part = 0) {
  return {std::move(name), part, {0, 0, 0}, {length, 0, 0}, dir, 10};
}

struct DimsRun {
  std::vector<vd::ParamChange> changes;
  std::vector<vd::DrawnDim> drawn;
};

const Rect CANVAS{0, 0, 800, 600};

DimsRun run(const tm::Model& m, vd::DimState& state, FakeHooks& hooks, double clock,
            std::optional<V2> pointer = std::nullopt) {
  DimPainter p;
  const bool parts[] = {true, false};
  const auto cam = front_camera();
  const vd::DimFrame f{CANVAS, cam, parts, m, vr::palette_of(false), clock, pointer};
  DimsRun r;
  r.changes = vd::show(p, f, state, hooks, &r.drawn);
  return r;
}

TEST(DimensionOverlay, WhatIsDrawn) {
  const tm::Model m = dims_model();
  struct DimRow {
    const char* what;
    tm::Dim3 dim;
    bool drawn;
    bool extensions;
  };
  const DimRow rows[] = {
      {"59 points", dim_of("Width", 59, {0, 0, 1}), false, false},
      {"60 points", dim_of("Width", 60, {0, 0, 1}), true, true},
      {"end-on", dim_of("Width", 80, {0, -1, 0}), true, false},
      {"missing part", dim_of("Width", 80, {0, 0, 1}, 1), false, false},
      {"part past the list", dim_of("Width", 80, {0, 0, 1}, 7), false, false},
      {"unknown parameter", dim_of("Height", 80, {0, 0, 1}), false, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    dims_rows = {row.dim};
    vd::DimState state;
    FakeHooks hooks;
    const DimsRun r = run(m, state, hooks, 5.0);
    ASSERT_EQ(r.drawn.size(), row.drawn ? 1u : 0u);
    if (row.drawn) {
      EXPECT_EQ(r.drawn[0].extensions, row.extensions);
    }
  }
  // With nothing kept the state is left alone.
  dims_rows = {};
  vd::DimState state;
  FakeHooks hooks;
  run(m, state, hooks, 1.0);
  EXPECT_FALSE(state.first_shown);
  EXPECT_EQ(hooks.repaints, 0u);
}

TEST(DimensionOverlay, FirstChipLitBrieflyAndCountingSkippedRecords) {
  const tm::Model m = dims_model();
  dims_rows = {dim_of("Missing", 80, {0, 0, 1}), dim_of("Width", 80, {0, 0, 1}), dim_of("Depth", 90, {0, 0, -1})};
  vd::DimState state;
  FakeHooks hooks;
  DimsRun r = run(m, state, hooks, 10.0);
  ASSERT_EQ(r.drawn.size(), 2u);
  EXPECT_EQ(r.drawn[0].index, 1u);
  // The record at position 0 names no parameter, so no drawn chip is the first: none lit.
  EXPECT_FALSE(r.drawn[0].lit);
  EXPECT_EQ(hooks.repaints, 1u);

  dims_rows = {dim_of("Width", 80, {0, 0, 1}), dim_of("Depth", 90, {0, 0, -1})};
  vd::DimState fresh;
  for (const auto& [clock, lit, repaint] : {std::tuple{20.0, true, true}, std::tuple{20.59, true, true},
                                             std::tuple{20.6, false, false}}) {
    FakeHooks h;
    r = run(m, fresh, h, clock);
    ASSERT_EQ(r.drawn.size(), 2u);
    EXPECT_EQ(r.drawn[0].lit, lit) << clock;
    EXPECT_FALSE(r.drawn[1].lit);
    EXPECT_EQ(h.repaints, repaint ? 1u : 0u);
  }
  EXPECT_EQ(*fresh.first_shown, 20.0);
}

TEST(DimensionOverlay, ScrubbingAndExplanations) {
  const tm::Model m = dims_model();
  dims_rows = {dim_of("Width", 80, {0, 0, 1}), dim_of("Depth", 90, {0, 0, -1})};
  vd::DimState state;
  state.first_shown = 0;
  FakeHooks hooks;
  hooks.hot_key = "dim:Depth";
  hooks.scrub_to = 72.5;
  DimsRun r = run(m, state, hooks, 10.0);
  EXPECT_EQ(r.changes, (std::vector<vd::ParamChange>{{"Depth", 72.5, std::nullopt}}));
  EXPECT_FALSE(r.drawn[0].lit);
  EXPECT_TRUE(r.drawn[1].lit);
  // The chip is centred on the dimension line pushed clear of the part: the line is 10 above, so the push
  // is 80/2·0 + 10·1 + 8 − 10 = 8 points further up.
  const Rect chip = r.drawn[0].chip;
  EXPECT_FLOAT_EQ((chip.y0 + chip.y1) / 2, 300 - 10 - 8);
  EXPECT_FLOAT_EQ((chip.x0 + chip.x1) / 2, 440);
  // The pointer on the chip asks what the parameter drives; not while a field is active.
  hooks.hot_key.reset();
  r = run(m, state, hooks, 10.0, V2{440, 282});
  EXPECT_EQ(hooks.last_explanation, "drives 0");
  state.field.scrub = tarnel_fe::props::fields::Scrub{};
  state.field.scrub->key = "dim:Width";
  state.field.scrub->moved = true;
  state.field.scrub->value = 33;
  hooks.drives_asked = 0;
  r = run(m, state, hooks, 10.0, V2{440, 282});
  EXPECT_EQ(hooks.drives_asked, 0u);
}

TEST(DimensionOverlay, FieldHooksScrubAChip) {
  const tm::Model m = dims_model();
  dims_rows = {dim_of("Width", 80, {0, 0, 1})};
  vd::DimState state;
  state.first_shown = 0;
  tarnel_fe::chrome_testing::HeadlessToolkit toolkit;
  tarnel_fe::keys::Gui gui;
  std::vector<vd::ParamChange> changes;
  const auto frame = [&](float x, float y, bool down) {
    toolkit.frame(x, y, down, [&] {
      DimPainter p;
      tarnel_fe::props::fields::Ui ui{p, gui};
      vd::FieldHooks hooks(ui);
      const bool parts[] = {true};
      const auto cam = front_camera();
      const vd::DimFrame f{CANVAS, cam, parts, m, vr::palette_of(false), 10.0, V2{x, y}};
      for (auto& c : vd::show(p, f, state, hooks)) changes.push_back(c);
    });
  };
  // The chip of Width is centred at (440, 282): a 4-point drag steps it once, the release commits that step
  // from where the scrub started.
  frame(440, 282, false);
  frame(440, 282, true);
  frame(442, 282, true);
  frame(444, 282, true);
  frame(444, 282, true);
  frame(444, 282, false);
  EXPECT_EQ(changes, (std::vector<vd::ParamChange>{{"Width", 61, std::nullopt}, {"Width", 61, 60.0}}));
  EXPECT_FALSE(state.field.scrub);
}

}  // namespace dims_test
