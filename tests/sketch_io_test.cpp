// Sketch file exchange on a window with a sketch open: scaling between the session unit and millimetres,
// exports read back by ezdxf and rendered by rsvg-convert, DXF, SVG and picture inserts with every refusal
// leaving the sketch as it was, the checked edit's points put back, named commands and the picture rows.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "ombric_core/png.hpp"
#include "ombric_part/feature/kind.hpp"
#include "ombric_sketch/editor.hpp"
#include "ombric_sketch/editor/host.hpp"
#include "ombric_sketch/font.hpp"
#include "ombric_sketch/solver.hpp"
#include "support/command.hpp"
#include "support/counting_backend.hpp"
#include "support/sketch_tab.hpp"
#include "support/temp_dir.hpp"
#include "tarnel_fe/sketch/history.hpp"
#include "tarnel_fe/sketch/io.hpp"
#include "tarnel_fe/state/files/act.hpp"

namespace sketch_io_test {

namespace io = tarnel_fe::sketch::io;
namespace ac = tarnel_fe::state::action;
namespace files = tarnel_fe::state::files;
using C = ombric_sketch::model::Constraint;
using cadkernel::support::TempDir;
using ombric_part::feature::LengthUnit;
using ombric_sketch::editor::Selection;
using ombric_sketch::model::Entity;
using ombric_sketch::model::Sketch;
using tarnel_fe::testing::SketchTab;

// Binary mode keeps the bytes as given, which the PNG cases with their NUL and line-end bytes rely
// on. The stream closes when the function returns, so the file is complete before an insert or an
// outside program opens it.
void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// An ASCII DXF in millimetres of the entities given as (name, group pairs) records.
std::string dxf_of(const std::vector<std::string>& records) {
  // There is no header section, so the text itself names no unit. The insert test below shows how
  // the numbers are taken: 100 arrives as 10 in a centimetre session.
  std::string out = "0\nSECTION\n2\nENTITIES\n";
  for (const auto& r : records) out += r;
  return out + "0\nENDSEC\n0\nEOF\n";
}
// The stream prints up to six significant digits, which is enough for the short whole coordinates
// used here. A longer value would be rounded before the reader sees it.
std::string dxf_line(double x1, double y1, double x2, double y2) {
  std::ostringstream s;
  s << "0\nLINE\n8\n0\n10\n" << x1 << "\n20\n" << y1 << "\n11\n" << x2 << "\n21\n" << y2 << "\n";
  return s.str();
}
std::string dxf_circle(double x, double y, double r) {
  std::ostringstream s;
  s << "0\nCIRCLE\n8\n0\n10\n" << x << "\n20\n" << y << "\n40\n" << r << "\n";
  return s.str();
}
// The hatch has a type and a layer but no boundary, since the tests expect it to be counted as
// skipped by its type and not read.
const std::string kHatch = "0\nHATCH\n8\n0\n";
const std::string kMtext = "0\nMTEXT\n8\n0\n10\n0\n20\n0\n1\nnote\n";

// What a refusal must leave alone.
struct Kept {
  // These are copies, so a later change in the tab can't reach them and hide a difference.
  Sketch sketch;
  // The depth of the undo stack is enough to show a stray undo step, because the sketch itself is
  // compared as a whole.
  std::size_t undo = 0;
  ombric_sketch::solver::SolveReport report;
  std::vector<std::string> steps;

  // Take it after the set-up and just before the call under test. Anything the set-up changes
  // later would look like damage done by the refusal.
  static Kept of(SketchTab& t) { return {t.sketch(), t.editor().undo_stack.size(), t.editor().report, t.steps()}; }
  // The defaulted comparison takes in all the members, so a field added to this struct becomes
  // part of the refusal checks at once.
  friend bool operator==(const Kept&, const Kept&) = default;
};

// ---- scaling ----

TEST(SketchScale, EveryPointOfTheEntitiesOnceAndTheirSizes) {
  // Random chains of lines sharing end points, with circles, an ellipse and a text among them; a random
  // subset is scaled and compared with the points each entity names, worked out here from the entities.
  std::mt19937_64 rng(231);
  // The generator starts from a fixed seed, so a failing round comes back with the same numbers on
  // the next run.
  std::uniform_real_distribution<double> at(-50.0, 50.0);
  for (int round = 0; round < 40; ++round) {
    Sketch s;
    std::vector<std::uint64_t> ids;
    // The last point is carried from line to line. When two neighbouring lines are both chosen,
    // their common point is named twice but must be scaled once: with a factor of 2, x = 10 has to
    // become 20 and not 40.
    std::uint64_t last = s.add_point(at(rng), at(rng));
    for (int i = 0; i < 6; ++i) {
      const std::uint64_t next = s.add_point(at(rng), at(rng));
      const std::uint64_t line = s.id();
      // The line is inserted with point ids in place of coordinates, so that neighbours really
      // hold the same point.
      s.entities.insert(line, Entity(Entity::Line{.start = last, .end = next}));
      ids.push_back(line);
      last = next;
    }
    ids.push_back(s.add_circle(at(rng), at(rng), 3.0));
    ids.push_back(*s.add_ellipse({1.0, 2.0}, {9.0, 2.0}, 4.0));
    ids.push_back(*s.add_text("Ab", "Inter", ombric_sketch::font::fallback(), 2.0, 3.0, 0.0, 5.0));
    // No entity uses this point, so it must stay at (7, 7) even though its id is put in the chosen
    // list below.
    const std::uint64_t free_point = s.add_point(7.0, 7.0);
    std::vector<std::uint64_t> chosen;
    for (const std::uint64_t id : ids) {
      if (rng() % 2 == 0) chosen.push_back(id);
    }
    chosen.push_back(free_point);  // a point id is no entity: skipped
    // The factor runs from 0.1 to 0.1 + 49/7 = 7.1, so drawings both shrink and grow. It is never
    // exactly 1, which would make a scaling that does nothing pass.
    const double by = 0.1 + static_cast<double>(rng() % 50) / 7.0;
    const Sketch before = s;
    io::scale(s, chosen, by);
    // A set folds the points that neighbouring lines share into one, which is what makes the
    // expected factor apply once.
    std::set<std::uint64_t> moved;
    for (const std::uint64_t id : chosen) {
      if (const auto* e = before.entities.get(id)) {
        for (const std::uint64_t p : e->points()) moved.insert(p);
      }
    }
    for (const auto& [id, p] : before.points) {
      const double f = moved.contains(id) ? by : 1.0;
      // The comparison is exact on purpose. The expected value is a single multiplication, so
      // scaling a shared point twice shows up as a plain mismatch.
      EXPECT_EQ(s.points[id].x, p.x * f) << "round " << round << " point " << id;
      EXPECT_EQ(s.points[id].y, p.y * f) << "round " << round << " point " << id;
    }
    for (const auto& [id, e] : before.entities) {
      // Sizes follow the entity's own id and not its points, so this looks in the chosen list and
      // not in the moved set. A circle that was not chosen keeps its radius.
      const double f = std::ranges::find(chosen, id) != chosen.end() ? by : 1.0;
      if (const auto* c = e.as<Entity::Circle>()) {
        EXPECT_EQ(s.entities[id].as<Entity::Circle>()->radius, c->radius * f);
      }
      if (const auto* el = e.as<Entity::Ellipse>()) {
        EXPECT_EQ(s.entities[id].as<Entity::Ellipse>()->minor, el->minor * f);
      }
      if (const auto* t = e.as<Entity::Text>()) {
        EXPECT_EQ(s.entities[id].as<Entity::Text>()->height, t->height * f);
      }
    }
    // A factor that is not finite (an agent's call) changes nothing.
    for (const double bad : {std::nan(""), double{INFINITY}, -double{INFINITY}}) {
      // A fresh copy for each factor keeps one bad value's effect from being blamed on the next.
      Sketch again = before;
      io::scale(again, chosen, bad);
      EXPECT_EQ(again, before);
    }
  }
}

TEST(SketchScale, RoundNumbersAndUnitFactors) {
  // The last two pairs pin where 5 gives way to 10. The middle by difference would be 7.5, but 7.2
  // already goes up: it is 1.44 times 5, while 10 is 1.39 times 7.2. For 6.9 the ratios are 1.38
  // and 1.45, so it goes down to 5.
  const std::pair<double, double> cases[] = {{100.0, 100.0}, {10.0, 10.0}, {0.1, 0.1}, {100.0 / 25.4, 5.0},
                                             {5.0 / 25.4, 0.2}, {0.5, 0.5},  {0.005, 0.005}, {3.0, 2.5},
                                             {6.9, 5.0},     {7.2, 10.0}};
  for (const auto& [value, rounded] : cases) EXPECT_DOUBLE_EQ(io::round_number(value), rounded) << value;
  // The factor is the number of millimetres in one session unit, so an export multiplies by it and
  // an insert divides.
  const std::pair<LengthUnit, double> units[] = {
      {LengthUnit::Millimeter, 1.0}, {LengthUnit::Centimeter, 10.0}, {LengthUnit::Meter, 1000.0}, {LengthUnit::Inch, 25.4}};
  for (const auto& [unit, mm] : units) {
    // The factor takes no argument and reads this shared setting, so the unit has to be set before
    // the call.
    ombric_core::sketch_mode::LENGTH = unit;
    EXPECT_EQ(io::factor(), mm);
  }
  // The setting outlives this test, so it goes back to millimetres for whatever runs later in the
  // same process.
  ombric_core::sketch_mode::LENGTH = LengthUnit::Millimeter;
}

// ---- export ----

TEST(SketchExport, InchesAreWrittenAsMillimetresThatPeersRead) {
  SketchTab t(LengthUnit::Inch);
  t.change([](Sketch& s) {
    s.add_line(0, 0, 1, 0);
    s.add_circle(2, 0, 0.5);
  });
  // This copy shows that the export scales something other than the live sketch. Otherwise a
  // second export would come out 25.4 times larger again.
  const Sketch kept = t.sketch();
  auto dxf = io::export_(t.s(), io::Kind::Dxf);
  ASSERT_TRUE(dxf) << dxf.error();
  EXPECT_EQ(dxf->first, "Sketch 2.dxf");
  EXPECT_EQ(t.sketch(), kept);  // the open sketch is not scaled

  TempDir dir;
  write_file(dir / "a.dxf", dxf->second);
  // The script prints one line per entity, rounded to nine places to hide floating-point noise.
  // Error output is joined in, so a missing module or a file that can't be read appears in the
  // failed comparison.
  const std::string read = cadkernel::support::command_output(
      "/usr/bin/python3 -c \"import ezdxf,sys\n"
      "d=ezdxf.readfile(sys.argv[1])\n"
      "for e in d.modelspace():\n"
      "  if e.dxftype()=='LINE': print('LINE', round(e.dxf.start.distance(e.dxf.end), 9))\n"
      "  if e.dxftype()=='CIRCLE': print('CIRCLE', round(e.dxf.center.x, 9), round(e.dxf.radius, 9))\n\" " +
      (dir / "a.dxf") + " 2>&1");
  // One inch of line is 25.4 mm, the centre at 2 inches is 50.8 and the radius of half an inch is
  // 12.7, so both positions and sizes have been scaled.
  EXPECT_EQ(read, "LINE 25.4\nCIRCLE 50.8 12.7\n");

  auto svg = io::export_(t.s(), io::Kind::Svg);
  ASSERT_TRUE(svg) << svg.error();
  EXPECT_EQ(svg->first, "Sketch 2.svg");
  write_file(dir / "a.svg", svg->second);
  // The word is echoed when the converter succeeds. Its error output is joined in as well, so a
  // warning also breaks the exact match below.
  const std::string rendered =
      cadkernel::support::command_output("/usr/bin/rsvg-convert " + (dir / "a.svg") + " -o " + (dir / "a.png") +
                                         " 2>&1 && echo rendered");
  EXPECT_EQ(rendered, "rendered\n");

  // The seams the file actions and menus use give the same.
  const auto made = t.s().seams.sketch.sketch_export(t.s(), files::SketchFile::Dxf);
  ASSERT_TRUE(made);
  EXPECT_EQ(made->first, "Sketch 2.dxf");
  // The seam hands back bytes and the direct call a string, so the bytes are copied into a string
  // to compare them one for one.
  EXPECT_EQ(std::string(made->second.begin(), made->second.end()), dxf->second);
  // Here the name comes without an extension, unlike the file name returned with the export.
  EXPECT_EQ(t.s().seams.sketch.sketch_exported(t.s()).value_or(""), "Sketch 2");
}

TEST(SketchExport, APickedSketchOrNothing) {
  // A sketch named with "/" and ":" picked in the tree of a design with no sketch open.
  ombric_part::part::Part part = ombric_part::part::Part::new_();
  Sketch drawn;
  drawn.add_line(0, 0, 10, 0);
  const std::uint64_t id = part.add("Plan/A:1", ombric_part::feature::FeatureKind(ombric_part::feature::FeatureKind::Sketch(drawn)));
  // Adding the sketch is set-up, so its undo history is dropped before the window takes the part
  // over.
  part.undo.clear();
  tarnel_fe::testing::OverlayWindow w(std::move(part));
  // The seam called two lines down is filled in by this, so it has to come first.
  tarnel_fe::sketch::install(w.s.seams);
  EXPECT_EQ(io::export_(w.s, io::Kind::Dxf).error(), "Open a sketch, or pick one in the tree");
  EXPECT_EQ(w.s.seams.sketch.sketch_exported(w.s).error(), "Open a sketch, or pick one in the tree");
  // With no session open, the sketch can be found through the tree selection alone, which is why
  // the same call failed before this line.
  w.doc().selection = {tarnel_fe::state::document::Item{tarnel_fe::state::document::Item::Feature{id}}};
  const auto made = io::export_(w.s, io::Kind::Svg);
  ASSERT_TRUE(made) << made.error();
  // A slash left in the name would be taken as a folder when the file is saved. The title checked
  // below keeps its slash and colon, so the name is changed for the file and not in the design.
  EXPECT_EQ(made->first.find('/'), std::string::npos) << made->first;
  EXPECT_TRUE(made->first.ends_with(".svg")) << made->first;
  EXPECT_EQ(made->second, drawn.export_svg(false));
  EXPECT_EQ(w.s.seams.sketch.sketch_exported(w.s).value_or(""), "Plan/A:1");
  // Two picks are not one sketch.
  w.doc().selection.push_back(w.doc().selection.front());
  EXPECT_FALSE(io::exported(w.s));
}

// ---- DXF and SVG ----

TEST(SketchInsert, MillimetreDrawingIntoCentimetres) {
  SketchTab t(LengthUnit::Centimeter);
  TempDir dir;
  const std::string path = dir / "a.dxf";
  write_file(path, dxf_of({dxf_line(0, 0, 100, 0), dxf_circle(50, 50, 20), kHatch, kHatch, kHatch, kMtext}));
  // The insert goes through the window's action here and not through a direct call, so the route
  // from action to sketch is tested too.
  t.s().run(ac::Action{ac::File{files::act::SketchInFrom{path, files::SketchFile::Dxf}}});

  // Three hatches and one text make the count of 4, while the brackets name each type once.
  EXPECT_EQ(t.note(), "Inserted a.dxf \u00b7 2 curves \u00b7 4 skipped (HATCH, MTEXT)");
  ASSERT_EQ(t.sketch().entities.size(), 2u);
  std::vector<Selection> picked;
  for (const auto& [id, e] : t.sketch().entities) {
    // The expected picks are gathered in the order the sketch holds its entities, so the
    // comparison below checks the order of the selection as well as its content.
    picked.push_back(Selection::entity(id));
    if (e.as<Entity::Line>() != nullptr) {
      EXPECT_NEAR(*t.sketch().measure(id), 10.0, 1e-12);
    }
    if (e.as<Entity::Circle>() != nullptr) {
      EXPECT_NEAR(e.as<Entity::Circle>()->radius, 2.0, 1e-12);
      // The centre moves with the size: 50 mm becomes 5 cm, just as the radius of 20 mm becomes 2
      // cm.
      EXPECT_NEAR(t.sketch().round(id)->first.x, 5.0, 1e-12);
    }
  }
  EXPECT_EQ(t.editor().selection, picked);
  // Two curves arrive but the history gets one step, which is what lets a single undo remove them
  // both.
  EXPECT_EQ(t.steps(), std::vector<std::string>{"Insert a.dxf"});
  // One undo step takes it all back.
  t.editor().undo();
  EXPECT_TRUE(t.sketch().entities.empty());
}

TEST(SketchInsert, NothingSkippedSaysNoSkipped) {
  // The list pairs a skipped type with its count. When it is empty, the whole skipped part goes,
  // separator included.
  EXPECT_EQ(io::inserted_note("b.svg", 3, {}), "Inserted b.svg \u00b7 3 curves");
  EXPECT_EQ(io::inserted_note("b.svg", 1, {{"text", 2}}), "Inserted b.svg \u00b7 1 curves \u00b7 2 skipped (text)");
  EXPECT_EQ(io::shown_name("/x/y/plan.dxf"), "plan.dxf");
  // A path that ends in a slash or in two dots has no last file name, so the result is empty and
  // not the folder's name.
  EXPECT_EQ(io::shown_name("/x/y/"), "");
  EXPECT_EQ(io::shown_name("/x/.."), "");
  // The byte 0xff can't occur in UTF-8, so it is replaced by U+FFFD and the notice stays valid
  // text.
  EXPECT_EQ(io::shown_name("/x/a\xff.dxf"), "a\ufffd.dxf");
}

TEST(SketchInsert, RefusalsLeaveTheSketchAsItWas) {
  TempDir dir;
  write_file(dir / "a.dxf", dxf_of({kHatch, kMtext}));
  // The length is given because the data holds a NUL: without it the string would stop after 10 of
  // the 12 bytes.
  write_file(dir / "b.svg", std::string("\x89PNG\r\n\x1a\n\xff\xfe\x00\x01", 12));
  write_file(dir / "c.svg", "just some words\n");
  write_file(dir / "d.dxf", dxf_of({dxf_line(0, 0, 5, 0)}));
  // An empty toast marks a reason worded by the file system or the solver. Those rows are checked
  // in parts further down and not against a fixed sentence.
  struct Case {
    std::string file;
    io::Kind kind;
    bool conflicted;
    std::string toast;
  };
  // The file of plain words is tried as both kinds. The message follows the kind that was asked
  // for and not the file's extension.
  const Case cases[] = {
      {"a.dxf", io::Kind::Dxf, false, "Couldn't insert a.dxf \u00b7 it holds no curves to bring in"},
      {"b.svg", io::Kind::Svg, false, "Couldn't insert b.svg \u00b7 it doesn't look like an SVG file"},
      {"c.svg", io::Kind::Svg, false, "Couldn't insert c.svg \u00b7 it doesn't look like an SVG file"},
      {"c.svg", io::Kind::Dxf, false, "Couldn't insert c.svg \u00b7 it doesn't look like a DXF file"},
      {"gone.dxf", io::Kind::Dxf, false, ""},
      // A sketch that cannot be solved refuses every insert with the solver's sentence.
      {"d.dxf", io::Kind::Dxf, true, ""},
  };
  for (const Case& c : cases) {
    // A new tab for each row keeps notices and steps of one refusal out of the next row's
    // comparison.
    SketchTab t;
    t.change([](Sketch& s) { s.add_line(0, 0, 10, 0); });
    if (c.conflicted) {
      const std::uint64_t p = t.sketch().entities.values.front().points().front();
      // The two constraints fix the same point at x = 0 and at x = 1, which no solution can meet.
      // They go straight into the map, and the solve below then reports the conflict.
      t.sketch().constraints.insert(t.sketch().id(), C(C::Fixed{.point = p, .x = 0, .y = 0}));
      t.sketch().constraints.insert(t.sketch().id(), C(C::Fixed{.point = p, .x = 1, .y = 0}));
      // The report is stored in the editor because it is part of what must survive, and its
      // message is the reason expected in the notice.
      t.editor().report = ombric_sketch::solver::solve(t.sketch(), 100, 1e-7);
      ASSERT_FALSE(t.editor().report.solved());
    }
    tarnel_fe::sketch::note(t.s());  // the line is a step of its own
    const Kept before = Kept::of(t);
    io::insert(t.s(), c.kind, dir / c.file);
    EXPECT_EQ(Kept::of(t), before) << c.file;
    ASSERT_FALSE(t.s().notices.empty()) << c.file;
    const std::string said = t.s().notices.back().text;
    if (!c.toast.empty()) {
      EXPECT_EQ(said, c.toast);
    } else if (c.conflicted) {
      EXPECT_EQ(said, "Couldn't insert d.dxf \u00b7 " + before.report.message);
    } else {
      EXPECT_TRUE(said.starts_with("Couldn't insert " + c.file + " \u00b7 ")) << said;
      // The prefix alone would pass with nothing after the dot, so the length check asks for some
      // reason to follow it.
      EXPECT_GT(said.size(), std::string("Couldn't insert gone.dxf \u00b7 ").size()) << said;
    }
    EXPECT_TRUE(t.s().notices.back().button == std::nullopt) << c.file;
  }
  // No sketch open: said once, nothing read.
  SketchTab t;
  // The window stays but has no sketch open. The file itself is good, so the missing sketch is
  // what causes the refusal.
  t.s().sketches.sessions.clear();
  io::insert(t.s(), io::Kind::Dxf, dir / "d.dxf");
  EXPECT_EQ(t.note(), "Insert d.dxf \u00b7 Open a sketch first (S)");
}

// ---- pictures ----

std::string png_of(std::uint32_t w, std::uint32_t h) {
  // The width is widened before the multiplication, so the byte count of four per pixel is worked
  // out in the larger type and can't wrap at 32 bits.
  const auto bytes = ombric_core::png::encode_rgba(w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 4, 90));
  return {bytes.begin(), bytes.end()};
}

TEST(SketchInsert, PicturesAreSizedByUnitAndView) {
  TempDir dir;
  write_file(dir / "p.png", png_of(2000, 1000));
  // With no view known, the width starts from 100 mm in the session's unit and is rounded: 100 /
  // 25.4 is 3.94 inches, which becomes 5. With a view 200 wide the picture takes 0.6 of it, 120,
  // and is centred on the middle of the view at (100, 10).
  struct Case {
    LengthUnit unit;
    std::optional<ombric_core::sketch_mode::PlaneBounds> visible;
    double width;
    double cx;
    double cy;
  };
  const Case cases[] = {
      {LengthUnit::Millimeter, std::nullopt, 100.0, 0.0, 0.0},
      {LengthUnit::Inch, std::nullopt, 5.0, 0.0, 0.0},
      {LengthUnit::Centimeter, std::nullopt, 10.0, 0.0, 0.0},
      {LengthUnit::Meter, std::nullopt, 0.1, 0.0, 0.0},
      {LengthUnit::Millimeter, ombric_core::sketch_mode::PlaneBounds{0, -10, 200, 30}, 120.0, 100.0, 10.0},
  };
  for (const Case& c : cases) {
    SketchTab t(c.unit);
    // The view has to be set before the insert runs, because the size is settled at that moment.
    t.session().visible = c.visible;
    t.s().run(ac::Action{ac::File{files::act::SketchInFrom{dir / "p.png", files::SketchFile::Picture}}});
    ASSERT_EQ(t.sketch().pictures.size(), 1u) << t.last_notice();
    const auto& picture = t.sketch().pictures.values.front();
    EXPECT_NEAR(picture.width, c.width, 1e-12);
    EXPECT_NEAR(picture.origin.x, c.cx - c.width / 2, 1e-12);
    // The origin is the corner with the lowest coordinates. The picture is twice as wide as it is
    // high, so half its height is a quarter of its width: 5 inches wide gives an origin of (-2.5,
    // -1.25).
    EXPECT_NEAR(picture.origin.y, c.cy - c.width / 4, 1e-12);
    EXPECT_EQ(std::pair(picture.pixel_width, picture.pixel_height), std::pair(2000U, 1000U));
    EXPECT_EQ(t.note(), "Inserted p.png \u00b7 Calibrate picture scales it to a known distance");
    EXPECT_EQ(t.steps(), std::vector<std::string>{"Insert p.png"});
    EXPECT_EQ(io::pictures(t.s()), (std::vector<io::PictureRow>{io::PictureRow{.name = "p.png", .id = t.sketch().pictures.ids.front(), .opacity = picture.opacity}}));
  }
}

TEST(SketchInsert, APictureTooLargeIsRefusedUnread) {
  TempDir dir;
  const std::string path = dir / "p.png";
  // The image is 4 by 4 pixels, so the padding is what makes it too large. Its 9,000,000 bytes are
  // over the limit whether a megabyte means 1,000,000 or 1,048,576 bytes.
  write_file(path, png_of(4, 4) + std::string(9'000'000, '\0'));
  SketchTab t;
  // Reading it would fail: the size alone must refuse it.
  auto backend = std::make_shared<tarnel_fe::support::CountingBackend>();
  backend->fail_reads_of = {path};
  // If the insert read the file before looking at its size, the notice would carry the read
  // failure and the next check would not match.
  cadkernel::vfs::with_backend(backend, [&] { io::insert(t.s(), io::Kind::Picture, path); });
  EXPECT_EQ(t.note(), "Insert p.png \u00b7 it's 9 MB \u00b7 pictures up to 8 MB can be traced; a smaller copy will do");
  EXPECT_TRUE(t.sketch().pictures.empty());
  // The document's saved pictures are checked as well as the sketch, since a refused picture must
  // not be left behind in either.
  EXPECT_TRUE(t.s().files.saved.at(t.w->doc().id).pictures.empty());
  // A file that is no picture is refused by the store, one that is not there by the file system.
  write_file(path, "not a picture");
  io::insert(t.s(), io::Kind::Picture, path);
  EXPECT_TRUE(t.note().starts_with("Insert p.png \u00b7 ")) << t.note();
  io::insert(t.s(), io::Kind::Picture, dir / "none.png");
  EXPECT_TRUE(t.note().starts_with("Insert none.png \u00b7 ")) << t.note();
  EXPECT_TRUE(t.sketch().pictures.empty());
}

// ---- named commands ----

// A 20 × 10 picture inserted into the tab's sketch as "p.png"; its id, 0 when it did not arrive.
std::uint64_t picture_in(SketchTab& t) {
  // The folder goes out of scope on return, so callers work with the inserted picture and must not
  // count on its file.
  TempDir dir;
  write_file(dir / "p.png", png_of(20, 10));
  io::insert(t.s(), io::Kind::Picture, dir / "p.png");
  return t.sketch().pictures.size() == 1 ? t.sketch().pictures.ids.front() : 0;
}

TEST(SketchRun, NamesTheStepOrSaysTheMessage) {
  SketchTab t;
  const std::uint64_t picture = picture_in(t);
  ASSERT_NE(picture, 0u);
  using Command = ombric_sketch::editor::host::Command;
  // A refused opacity leaves its message and names nothing.
  t.editor().status = "earlier words";
  io::run(t.s(), Command{Command::SetPictureOpacity{.picture = picture, .opacity = 2.0}}, "Opacity");
  EXPECT_EQ(t.note(), "Opacity \u00b7 Opacity runs from 0 to 1");
  EXPECT_EQ(t.editor().status, "earlier words");
  // The refused command adds nothing to the history, so the insert is still its one step.
  EXPECT_EQ(t.steps(), std::vector<std::string>{"Insert p.png"});
  // The remove-picture action runs the command under its name.
  t.s().run(ac::Action{ac::RemovePicture{picture}});
  EXPECT_TRUE(t.sketch().pictures.empty());
  EXPECT_EQ(t.steps(), (std::vector<std::string>{"Insert p.png", "Remove picture"}));
  EXPECT_TRUE(io::pictures(t.s()).empty());
}

TEST(SketchRun, TheCardsOpacityFieldSetsThePicturesOpacity) {
  SketchTab t;
  const std::uint64_t picture = picture_in(t);
  ASSERT_NE(picture, 0u);
  // The value is read through the rows the card shows. The lookup throws on an empty list, so this
  // is used while the picture is still there.
  const auto opacity = [&] { return io::pictures(t.s()).at(0).opacity; };
  const auto field = [&](double value) {
    t.s().run(ac::Action{ac::SketchValue{tarnel_fe::state::document::SketchPictureOpacity{picture}, value}});
  };
  // Both ends of the range are taken; each value is one step named after the field.
  for (const double value : {0.25, 0.0, 1.0}) {
    field(value);
    EXPECT_EQ(opacity(), value);
  }
  // Three settings in a row with the same name stay three steps and are not merged into one.
  EXPECT_EQ(t.steps(), (std::vector<std::string>{"Insert p.png", "Opacity", "Opacity", "Opacity"}));
  // Out of range, or not a number: the editor's refusal, the picture and its steps as they were.
  for (const double value : {1.5, -0.1, std::nan("")}) {
    field(value);
    EXPECT_EQ(t.note(), "Opacity \u00b7 Opacity runs from 0 to 1") << value;
    // The value 1 is the last one accepted above, so any other number means that a refused value
    // got in.
    EXPECT_EQ(opacity(), 1.0);
  }
  EXPECT_EQ(t.steps().size(), 4u);
  // A picture the sketch no longer has.
  t.s().run(ac::Action{ac::RemovePicture{picture}});
  field(0.5);
  EXPECT_EQ(t.note(), "Opacity \u00b7 Unknown picture");
}

// ---- the checked edit ----

TEST(SketchTransact, MovedPointsGoBackWhereTheChangePutThem) {
  // The same edit runs both ways, so the two outcomes differ through this flag alone.
  for (const bool put_back : {false, true}) {
    SketchTab t;
    t.change([](Sketch& s) {
      const std::uint64_t line = s.add_line(0, 0, 10, 0);
      s.constraints.insert(s.id(), C(C::Horizontal{.line = line}));
    });
    const std::uint64_t end = t.sketch().entities.values.front().points()[1];
    const std::size_t undo = t.editor().undo_stack.size();
    const auto done = io::transact(
        t.editor(),
        [&](Sketch& s) -> std::expected<void, std::string> {
          *s.points.get_mut(end) = {10, 4};
          return {};
        },
        put_back);
    ASSERT_TRUE(done) << done.error();
    EXPECT_EQ(t.editor().undo_stack.size(), undo + 1);
    const auto at = *t.sketch().point(end);
    if (put_back) {
      // The point stays at (10, 4) although the line is no longer level: the place the change gave
      // it wins over the solver's.
      EXPECT_EQ(at.x, 10.0);
      EXPECT_EQ(at.y, 4.0);
    } else {
      // The solver settled the line level again.
      const auto start = *t.sketch().point(t.sketch().entities.values.front().points()[0]);
      // The two ends are compared with each other and not with zero, since the solver may level
      // the line by moving either one.
      EXPECT_NEAR(at.y, start.y, 1e-6);
    }
  }
  // No change: no undo step, the report is the solve's.
  SketchTab t;
  const std::size_t undo = t.editor().undo_stack.size();
  ASSERT_TRUE(io::transact(t.editor(), [](Sketch&) -> std::expected<void, std::string> { return {}; }, true));
  // A change that alters nothing succeeds but must not leave an undo step that would appear to do
  // nothing.
  EXPECT_EQ(t.editor().undo_stack.size(), undo);
  // A refused change keeps the editor as it was.
  const Sketch before = t.sketch();
  const auto refused = io::transact(
      t.editor(),
      [](Sketch& s) -> std::expected<void, std::string> {
        // The line is added before the failure is returned, so this shows that a half-made change
        // is dropped and not just that an early refusal does no harm.
        s.add_line(0, 0, 1, 1);
        return std::unexpected(std::string("no"));
      },
      true);
  EXPECT_EQ(refused.error(), "no");
  EXPECT_EQ(t.sketch(), before);
}

}  // namespace sketch_io_test
