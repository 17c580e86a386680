// Tool settings rows of the sketch editor: rows per tool, refused and clamped values, and stepping.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "ombric_expr/format.hpp"
#include "ombric_sketch/editor.hpp"

namespace ombric_sketch::editor {
namespace {

using settings::SettingId;

// The labels keep the order of the rows, so comparing this list checks which rows a tool shows,
// how many and in what order.
std::vector<std::string> setting_labels(const Editor& e) {
  std::vector<std::string> out;
  for (const auto& row : e.settings()) out.emplace_back(row.label);
  return out;
}

// One editor goes through all the tools, so each set_tool must replace the rows of the tool before
// it. The cases show the rows that go with an untouched offset and chamfer choice; the steps after
// the loop change those choices and read the rows again.
TEST(EditorSettings, RowsPerTool) {
  Editor e = Editor::new_();
  struct Case {
    Tool tool;
    std::vector<std::string> labels;
  };
  for (const Case& c : {Case{Tool::Polygon, {"Circle", "Sides"}}, Case{Tool::Offset, {"Sides", "Base geometry"}},
                        Case{Tool::Fillet, {"Radius"}}, Case{Tool::Chamfer, {"Type", "Distance"}},
                        Case{Tool::LinearPattern, {"Instances"}}, Case{Tool::CircularPattern, {"Instances"}},
                        Case{Tool::Line, {}}, Case{Tool::Select, {}}}) {
    e.set_tool(c.tool);
    EXPECT_EQ(setting_labels(e), c.labels) << static_cast<int>(c.tool);
  }
  // The rows depend on values as well as on the tool. With Sides at 1 a "Cap ends" row appears
  // between the two that Offset had, so a row's index is not fixed for a tool.
  e.set_tool(Tool::Offset);
  e.set_setting(SettingId::OffsetSides, 1);
  EXPECT_EQ(e.status, "Sides: Both sides");
  EXPECT_EQ(setting_labels(e), (std::vector<std::string>{"Sides", "Cap ends", "Base geometry"}));
  e.set_tool(Tool::Chamfer);
  e.set_setting(SettingId::ChamferType, 1);
  EXPECT_EQ(e.status, "Type: Distance–distance");
  EXPECT_EQ(setting_labels(e), (std::vector<std::string>{"Type", "Distance", "Distance 2"}));
  e.set_setting(SettingId::ChamferType, 2);
  EXPECT_EQ(setting_labels(e), (std::vector<std::string>{"Type", "Distance", "Angle"}));
  // The chamfer type is still 2 here, so the rows are Type, Distance and Angle. Indexing rows[2]
  // relies on that.
  const auto rows = e.settings();
  EXPECT_EQ(rows[0].options.size(), 3u);
  EXPECT_TRUE(rows[0].stepped);
  EXPECT_FALSE(rows[1].stepped);
  EXPECT_EQ(rows[1].unit, "mm");
  EXPECT_EQ(rows[2].unit, "°");
  EXPECT_EQ(rows[2].min, 1.0);
  EXPECT_EQ(rows[2].max, 179.0);
}

// A value can end in one of several ways: taken as given, taken after clamping (100 instances
// become 64, 2 sides become 3), ignored without a word, answered with a status alone, or refused
// with a status and a refusal. An infinite count gets the "must be a number" answer and is not
// clamped to a bound.
TEST(EditorSettings, SetSetting) {
  // The limits in the expected messages come from the formatter itself, so these cases do not fix
  // how a length or an angle is written.
  const std::string zero = ombric_expr::format::fmt(ombric_expr::format::Kind::Length, 5, 0, 0.0);
  const std::string one = ombric_expr::format::fmt(ombric_expr::format::Kind::Angle, 5, 0, 1.0);
  const std::string most = ombric_expr::format::fmt(ombric_expr::format::Kind::Angle, 5, 0, 179.0);
  struct Case {
    const char* what;
    Tool tool;
    std::uint8_t chamfer_type;
    SettingId id;
    double value;
    std::string status;
    bool refused;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<Case> cases = {
      {"radius 0", Tool::Fillet, 0, SettingId::CornerSize, 0, "Radius rejected: it must be more than " + zero + ".",
       true},
      {"radius -1", Tool::Fillet, 0, SettingId::CornerSize, -1, "Radius rejected: it must be more than " + zero + ".",
       true},
      {"radius NaN", Tool::Fillet, 0, SettingId::CornerSize, nan, "Radius must be a number.", false},
      {"radius 2.5", Tool::Fillet, 0, SettingId::CornerSize, 2.5, "Radius 2.50 mm", false},
      {"angle 179", Tool::Chamfer, 2, SettingId::ChamferAngle, 179, "Angle 179.00 °", false},
      {"angle 180", Tool::Chamfer, 2, SettingId::ChamferAngle, 180,
       "Angle rejected: it must be " + one + " to " + most + ".", true},
      {"angle outside its row", Tool::Chamfer, 0, SettingId::ChamferAngle, 30, "before", false},
      {"instances 100", Tool::LinearPattern, 0, SettingId::PatternCount, 100, "Pattern: 64 instances", false},
      {"instances 2.5", Tool::CircularPattern, 0, SettingId::PatternCount, 2.5, "Pattern: 3 instances", false},
      {"instances -inf", Tool::LinearPattern, 0, SettingId::PatternCount, -std::numeric_limits<double>::infinity(),
       "Instances must be a number.", false},
      {"sides 2", Tool::Polygon, 0, SettingId::PolygonSides, 2, "Polygon: 3 sides", false},
      {"circle 0.6", Tool::Polygon, 0, SettingId::PolygonCircle, 0.6, "Circle: Circumscribed", false},
      {"pattern in polygon", Tool::Polygon, 0, SettingId::PatternCount, 4, "before", false},
      {"cap 7", Tool::Offset, 0, SettingId::OffsetCap, 7, "before", false},
      {"base 1", Tool::Offset, 0, SettingId::OffsetBase, 1, "Base geometry: Construction", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Editor e = Editor::new_();
    e.set_tool(c.tool);
    // The chamfer type is written straight to the field, and the status after it. "before" can
    // then survive only if set_setting writes no status.
    e.chamfer_type = c.chamfer_type;
    e.status = "before";
    const Editor before = e;
    e.set_setting(c.id, c.value);
    EXPECT_EQ(e.status, c.status);
    EXPECT_EQ(e.refusal.has_value(), c.refused);
    if (c.refused) {
      EXPECT_EQ(e.refusal->kind, RefusalKind::Setting);
      EXPECT_EQ(e.refusal->message, c.status);
      EXPECT_TRUE(e.refusal->ids.empty());
    }
    // These are the cases that must store nothing. The snapshot takes over the new status and
    // refusal, the two fields allowed to differ, and then the whole editors are compared, so a
    // change to any other compared field fails too.
    if (c.refused || c.status == "before" || c.status.ends_with("must be a number.")) {
      Editor unchanged = before;
      unchanged.status = e.status;
      unchanged.refusal = e.refusal;
      EXPECT_EQ(e, unchanged) << "the value is kept";
    }
  }
}

TEST(EditorSettings, AcceptedSettingClearsOnlySettingRefusals) {
  Editor e = Editor::new_();
  e.set_tool(Tool::Fillet);
  e.set_setting(SettingId::CornerSize, 0);
  ASSERT_TRUE(e.refusal);
  EXPECT_EQ(e.corner_size, 5.0);
  e.set_setting(SettingId::CornerSize, 3);
  EXPECT_FALSE(e.refusal);
  EXPECT_EQ(e.corner_size, 3.0);
  // A refusal of another kind is raised by hand. The accepted radius of 4 that follows must leave
  // it standing, while the accepted 3 above removed the one left by a refused setting.
  e.status = "Not placed.";
  e.refuse(RefusalKind::Placement, {});
  e.set_setting(SettingId::CornerSize, 4);
  ASSERT_TRUE(e.refusal);
  EXPECT_EQ(e.refusal->kind, RefusalKind::Placement);
  // The chamfer distance is the fillet radius.
  e.set_tool(Tool::Chamfer);
  // Both tools read and write the same corner size: 4 set under Fillet shows in the chamfer's
  // second row, and 6 set under Chamfer shows in the fillet's first.
  EXPECT_EQ(e.settings()[1].value, 4.0);
  e.set_setting(SettingId::CornerSize, 6);
  e.set_tool(Tool::Fillet);
  EXPECT_EQ(e.settings()[0].value, 6.0);
}

TEST(EditorSettings, StepSetting) {
  Editor e = Editor::new_();
  e.set_tool(Tool::Chamfer);
  // The result tells whether the tool took the step. Chamfer answers false although its Type row
  // is marked as stepped.
  EXPECT_FALSE(e.step_setting(true));
  e.set_tool(Tool::Polygon);
  e.polygon_sides = 3;
  // At a bound the step still counts as taken and the value stays: 3 sides stepped down remain 3,
  // and 64 instances stepped up remain 64.
  EXPECT_TRUE(e.step_setting(false));
  EXPECT_EQ(e.polygon_sides, 3u);
  EXPECT_FALSE(e.polygon_circumscribed);
  EXPECT_TRUE(e.step_setting(true));
  EXPECT_EQ(e.polygon_sides, 4u);
  EXPECT_EQ(e.status, "Polygon: 4 sides");
  e.set_tool(Tool::LinearPattern);
  e.pattern_count = 64;
  EXPECT_TRUE(e.step_setting(true));
  EXPECT_EQ(e.pattern_count, 64u);
}

}  // namespace
}  // namespace ombric_sketch::editor
