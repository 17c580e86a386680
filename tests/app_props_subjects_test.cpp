// The inspector's subject panels: the dispatch by mode and selection, several picks, the document panel of
// a kernel design and of a light model, parts and feature rows of the light model with their measurements,
// faces, edges and standard planes, the parameter and configuration rows, and the Insert panel.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "ombric_part/part.hpp"
#include "support/command_part.hpp"
#include "support/panel_reads.hpp"
#include "support/design_script.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/props/design.hpp"
#include "tarnel_fe/props/readout.hpp"
#include "tarnel_fe/props/subjects.hpp"
#include "tarnel_fe/state.hpp"

namespace tarnel_fe::subjects_testing {

namespace sj = props::subjects;
namespace ac = state::action;
namespace sel = ombric_core::selection;
using model::geom::Mesh3;
using model::geom::P3;
using props::Panel;
using props::Row;
using sel::item::Item;
using panel_reads::keys_of;
using panel_reads::kv_rows;
using panel_reads::list_of;
using panel_reads::kvs;
using panel_reads::section;

// ---- fixtures ----

// A window state whose front tab shows the model.
state::AppState state_of(model::Model m, std::string name = "Bracket") {
  // Callers fill the model first and move or copy it in. After that the tests reach it through
  // s.tabs[0].model, so later edits must go there and not to the caller's own model.
  state::AppState s = state::AppState::new_();
  // Tabs the new state may open with are dropped, so the pushed document is the one at index 0.
  // The tests use s.tabs[0] and front = 0 side by side and rely on both meaning this document.
  s.tabs.clear();
  s.tabs.push_back(state::document::Document::new_(std::move(name), std::move(m)));
  s.front = 0;
  // Clearing the queue leaves no pending work from the state's setup behind, so a test begins with
  // nothing but the document.
  s.queue.clear();
  return s;
}

// The front tab shows the part through a design engine of its own.
void add_design(state::AppState& s, ombric_part::part::Part part) {
  // Needs a front tab, so it runs after state_of: the design is stored under that tab's id.
  // Assigning through operator[] replaces an engine already stored for the tab, and the part is
  // moved in, so a caller reads what it needs from the part before this call.
  auto script = std::make_shared<testing::DesignScript>();
  s.designs[s.tabs[s.front].id] = std::make_shared<engine::design::DesignDoc>(
      engine::design::DesignDoc::unstarted(std::move(part), testing::design_services(script)));
}

// An axis-aligned box, each side its own face.
Mesh3 box(float w, float d, float h, float x = 0, float y = 0, float z = 0) {
  // The corners run counterclockwise seen from +Z: (x, y), (x + w, y), (x + w, y + d), (x, y + d).
  const std::array<model::geom::P2, 4> outline{{{x, y}, {x + w, y}, {x + w, y + d}, {x, y + d}}};
  // h is a height measured from z, not the coordinate of the top: boxes at random z are later
  // expected to have the volume w·d·h.
  return model::geom::extrude(outline, z, h);
}

// A closed cylinder of radius r along Z whose side is one face (tag 0), the caps tags 1 and 2.
Mesh3 cylinder(float r, float h, std::uint32_t n = 32) {
  // Works for n of 3 or more. Vertices come in pairs, 2i at the bottom and 2i + 1 straight above
  // it, and the triangles below count on that numbering. With n = 32 there are 64 vertices, 64
  // side triangles and 30 triangles in each cap.
  Mesh3 m;
  for (std::uint32_t i = 0; i < n; ++i) {
    const double a = 2 * std::numbers::pi * i / n;
    m.positions.push_back({float(r * std::cos(a)), float(r * std::sin(a)), 0});
    m.positions.push_back({float(r * std::cos(a)), float(r * std::sin(a)), h});
  }
  for (std::uint32_t i = 0; i < n; ++i) {
    // The modulo closes the side: for i = 31 of 32, j is 0 and the last strip joins the first pair
    // of vertices.
    const std::uint32_t j = (i + 1) % n;
    // Both triangles of a strip are wound so that their normals point outward. At i = 0 the first
    // edge runs along +Y and the second climbs along +Z, which gives +X, away from the axis.
    m.triangles.push_back({2 * i, 2 * j, 2 * j + 1});
    m.triangles.push_back({2 * i, 2 * j + 1, 2 * i + 1});
    // One tag per triangle, in the order the triangles were pushed. The two arrays are matched by
    // position, so each push of triangles needs its tags at once.
    m.face_ids.insert(m.face_ids.end(), {0, 0});
  }
  for (std::uint32_t i = 1; i + 1 < n; ++i) {
    // The bottom fan starts from vertex 0 and runs clockwise seen from above, so it faces −Z; the
    // top fan below starts from vertex 1 and runs the other way, facing +Z. Swapping two indices
    // would turn a cap's normal round and change the face name read from it.
    m.triangles.push_back({0, 2 * (i + 1), 2 * i});
    m.triangles.push_back({1, 2 * i + 1, 2 * (i + 1) + 1});
    m.face_ids.insert(m.face_ids.end(), {1, 2});
  }
  m.faces = 3;
  return m;
}

// One flat triangle fan of the polygon at height z, as face 0, facing +Z.
Mesh3 flat(std::span<const P3> ring) {
  Mesh3 m;
  // The ring has to be convex and counterclockwise seen from +Z. The fan from point 0 would
  // overlap itself on a ring with dents, and a clockwise ring would face −Z.
  m.positions.assign(ring.begin(), ring.end());
  // Written as i + 1 < size, not i < size − 1, so that an empty ring gives no triangles: the
  // unsigned subtraction would wrap round to a huge count.
  for (std::uint32_t i = 1; i + 1 < ring.size(); ++i) {
    m.triangles.push_back({0, i, i + 1});
    m.face_ids.push_back(0);
  }
  m.faces = 1;
  return m;
}

// The colour is a plain number cast to the enum with no range check, which lets a test hand in a
// look past the last one, such as 9.
model::Part part_of(std::string name, Mesh3 mesh, std::uint8_t colour = 0) {
  model::Part p;
  p.name = std::move(name);
  p.mesh = std::move(mesh);
  p.colour = static_cast<model::PartColour>(colour);
  return p;
}

// The face tag of the mesh whose normal is nearest the direction.
std::uint32_t face_toward(const Mesh3& m, P3 dir) {
  std::uint32_t best = 0;
  // Starts below −1, the least dot product two unit vectors can have, so the first tag is taken
  // even when it faces straight away. The strict comparison below keeps the lowest tag on a tie,
  // and a mesh with no faces gives 0.
  double most = -2;
  for (std::uint32_t tag = 0; tag < m.faces; ++tag) {
    const auto f = sj::face_of(m, tag);
    const double dot = f.normal[0] * dir[0] + f.normal[1] * dir[1] + f.normal[2] * dir[2];
    // The comma joins both assignments into one statement, so the if governs the tag as well as
    // the dot product.
    if (dot > most) most = dot, best = tag;
  }
  return best;
}

// Picks a face by part index and tag, with the third part of the reference left empty. Neither
// number is checked, so a test can point at a part that does not exist.
Item face_pick(std::size_t part, std::uint32_t tag) {
  return Item{Item::Pick{sel::Pick{sel::Pick::Face{ombric_part::feature::FaceRef{part, tag, std::nullopt}}}}};
}
Item plane_item(ombric_core::form::StandardPlane::Value v) {
  return Item{Item::Plane{sel::item::PlaneItem{sel::item::PlaneItem::Standard{ombric_core::form::StandardPlane{v}}}}};
}


// The range of a million either way is wide enough that no value in these tests meets a limit.
model::Param param(std::string name, double value, bool key = false) {
  model::Param p;
  p.name = std::move(name);
  p.value = value;
  p.min = -1e6;
  p.max = 1e6;
  p.key = key;
  return p;
}

// ---- dispatch ----

TEST(SubjectDispatch, SelectionPicksThePanel) {
  model::Model m;
  // The order matters: h is at index 1, which the lit row of the table is compared with further
  // down.
  m.params = {param("w", 40), param("h", 10)};
  m.features = {model::Feature::new_(model::FeatureKind::Extrude, "Base", {0})};
  // rollback counts the rows that are in effect from the top, so 1 covers the only feature and it
  // does not read as rolled back.
  m.rollback = 1;
  m.parts = {part_of("Base", box(40, 30, 10))};
  state::AppState s = state_of(std::move(m));
  props::Mem mem;
  // A reference into the tabs vector. It stays valid because this test adds and removes no tabs,
  // and setting its selection changes what the next subject call sees.
  auto& doc = s.tabs[0];
  using SP = ombric_core::form::StandardPlane;
  struct Case {
    Item item;
    std::string title;
  };
  // The tag is looked up by direction, so the test does not depend on the order in which extrude
  // numbers the sides.
  const std::uint32_t top = face_toward(doc.model.parts[0].mesh, {0, 0, 1});
  const Case cases[] = {
      {plane_item(SP::Top), "Top plane"},
      {plane_item(SP::Front), "Front plane"},
      {plane_item(SP::Right), "Right plane"},
      {Item{Item::Feature{0}}, "Base"},
      {Item{Item::Body{{std::numeric_limits<std::uint64_t>::max(), 0}}}, "Base"},
      {face_pick(0, top), "Top face"},
      // Past the rows, no design to label it: several, titled by its (missing) pick label.
      {Item{Item::Feature{7}}, ""},
      // A face on a part that is not there.
      {face_pick(3, 0), ""},
  };
  for (const auto& c : cases) {
    doc.selection = {c.item};
    const Panel p = sj::subject(s, mem);
    EXPECT_EQ(p.subject.title, c.title);
    // A pick that cannot be resolved is not dropped: it falls to the panel for several picks, with
    // a list of one row.
    if (c.title.empty()) {
      ASSERT_TRUE(list_of(section(p, "selection")));
      EXPECT_EQ(list_of(section(p, "selection"))->items.size(), 1u);
    }
  }
  // The plane codes: Top 0 (+Z), Front 1 (−Y), Right 2 (+X).
  doc.selection = {plane_item(SP::Front)};
  // The sign is U+2212, the true minus, not the hyphen on the keyboard. A plain "-" here would
  // fail the comparison.
  EXPECT_EQ(kvs(section(sj::subject(s, mem), "plane")), (std::vector<std::string>{"Kind=Origin plane", "Normal=\u2212Y"}));
  EXPECT_EQ(kvs(section(sj::plane_panel(viewport::scene::RefPlane::Top), "plane"))[1], "Normal=+Z");
  EXPECT_EQ(kvs(section(sj::plane_panel(viewport::scene::RefPlane::Right), "plane"))[1], "Normal=+X");

  // A model parameter: the document panel with the table lit there, though the list is closed.
  doc.selection = {Item{Item::Parameter{"h"}}};
  const Panel lit = sj::subject(s, mem);
  EXPECT_EQ(lit.subject.title, "Bracket");
  const auto* params = section(lit, "parameters");
  ASSERT_TRUE(params);
  // at(0) throws on an empty section and get_if gives null for another kind of row, so either case
  // ends in a test failure and not in an undefined read.
  const auto* table = std::get_if<Row::ParamTable>(&params->rows.at(0).kind);
  ASSERT_TRUE(table);
  EXPECT_EQ(table->table.focus, 1u);
  ASSERT_TRUE(params->action);
  // The table is open only because of the pick, so its button clears the selection instead of
  // toggling the list.
  EXPECT_EQ(params->action->act, props::Act::app(ac::ClearSelection{}));
  // Nothing picked: the document panel.
  doc.selection.clear();
  EXPECT_EQ(sj::subject(s, mem).subject.title, "Bracket");
}

TEST(SubjectDispatch, TwoFacesOfOnePartAndMixedPicks) {
  model::Model m;
  m.features = {model::Feature::new_(model::FeatureKind::Extrude, "Base", {0})};
  m.parts = {part_of("Base", box(40, 30, 10))};
  state::AppState s = state_of(std::move(m));
  auto& doc = s.tabs[0];
  const auto& mesh = doc.model.parts[0].mesh;
  // Opposite normals give two different tags on the same part, so the two rows differ in face name
  // and share the part name.
  const std::uint32_t top = face_toward(mesh, {0, 0, 1}), bottom = face_toward(mesh, {0, 0, -1});
  doc.selection = {face_pick(0, top), face_pick(0, bottom)};
  props::Mem mem;
  const Panel p = sj::subject(s, mem);
  EXPECT_EQ(p.subject.title, "2 items");
  EXPECT_EQ(p.subject.hint, "**esc** clears · ⌘-click adds or removes");
  // The panel's icon equals that of the first item picked; the mixed list below leads with an
  // Extrude row and gets its icon instead.
  EXPECT_EQ(p.icon, "i36-plane");
  const auto* list = list_of(section(p, "selection"));
  ASSERT_TRUE(list);
  ASSERT_EQ(list->items.size(), 2u);
  EXPECT_EQ(list->items[0].label, "Top face · Base");
  EXPECT_EQ(list->items[1].label, "Bottom face · Base");
  EXPECT_EQ(list->items[0].icon, "i36-plane");
  // The row's action selects its own item alone, which narrows the selection from two picks to
  // that one.
  EXPECT_EQ(list->items[1].act, props::Act::app(ac::Select{doc.selection[1]}));
  // Every kind of pick gets its label and icon.
  const Item edge{Item::Pick{sel::Pick{sel::Pick::Edge{ombric_part::feature::EdgeRef{
      {ombric_part::feature::FaceRef{0, 2, std::nullopt}, ombric_part::feature::FaceRef{0, 2, std::nullopt}}, std::nullopt}}}}};
  // No parameter "w" and no feature row 3 exist in this model. The parameter still reads as its
  // own name, while the mate has no row to take a label from and comes out empty with the fallback
  // icon.
  const std::vector<Item> mixed{Item{Item::Feature{0}}, Item{Item::Body{{std::numeric_limits<std::uint64_t>::max(), 0}}}, edge,
                                plane_item(ombric_core::form::StandardPlane::Right), Item{Item::Parameter{"w"}}, Item{Item::Mate{3}}};
  // Works on the list it is given, not on the document's selection, which still holds the two
  // faces: the title therefore says 6 items.
  const Panel all = sj::several(s, mixed);
  EXPECT_EQ(all.subject.title, "6 items");
  std::vector<std::pair<std::string, std::string_view>> got;
  for (const auto& it : list_of(section(all, "selection"))->items) got.emplace_back(it.label, it.icon);
  EXPECT_EQ(got, (std::vector<std::pair<std::string, std::string_view>>{{"Extrude · Base", "i17-extrude"},
                                                                        {"Base", "m-part"},
                                                                        {"Edge · Base", "i02-line"},
                                                                        {"Right plane", "i36-plane"},
                                                                        {"w", "n-parameter"},
                                                                        {"", "m-part"}}));
  EXPECT_EQ(all.icon, "i17-extrude");
}

// The flag for adding a parameter is weighed before the sketch mode, so the parameter list
// replaces the sketch panel for as long as it is set.
TEST(SubjectDispatch, SketchModeAddingAParameterShowsOnlyTheParameters) {
  state::AppState s = state_of(model::Model{});
  auto part = ombric_part::part::Part::new_();
  ASSERT_TRUE(part.set_param("w", "40 mm"));
  // The part is finished before it is moved into the engine; the local variable must not be read
  // after this line.
  add_design(s, std::move(part));
  s.tabs[0].mode = state::document::Mode::Sketch;
  s.design_editors.new_param = true;
  props::Mem mem;
  const Panel p = sj::subject(s, mem);
  EXPECT_EQ(keys_of(p), std::vector<std::string>{"parameters"});
  EXPECT_EQ(p.subject.title, "Bracket");
  // Both counts are zero because the part holds just a parameter, which is neither a feature nor a
  // part.
  EXPECT_EQ(p.subject.hint, "0 features · 0 parts");
  // Without the flag: the sketch panel, here of a tab with no session open.
  s.design_editors.new_param = false;
  const Panel sketch = sj::subject(s, mem);
  EXPECT_EQ(keys_of(sketch), (std::vector<std::string>{"sketch", "dimensions"}));
  EXPECT_EQ(sketch.icon, "i01-sketch");
}

TEST(SubjectDispatch, InsertAndMeasureTexts) {
  // The pair is a name and a path. The path "/untitled-3" is read as a document without a file, so
  // Source shows the name and says it is not saved; a path to a real file shows its last component
  // alone.
  const Panel unsaved = sj::insert(std::pair<std::string, std::string>{"Bracket", "/untitled-3"}, "Click to place", {});
  EXPECT_EQ(unsaved.subject.title, "Insert · Bracket");
  EXPECT_EQ(unsaved.subject.hint, "Click to place");
  EXPECT_EQ(kvs(section(unsaved, "part")), (std::vector<std::string>{"Name=Bracket", "Source=Bracket · not saved"}));
  // An empty list still yields a row, whose text is the key and whose value is empty, hence the
  // bare "=" at the end.
  EXPECT_EQ(kvs(section(unsaved, "placed")), std::vector<std::string>{"Nothing yet="});
  const Panel saved = sj::insert(std::pair<std::string, std::string>{"Bracket", "/home/a/Bracket.part"}, "", {});
  EXPECT_EQ(kvs(section(saved, "part"))[1], "Source=Bracket.part");
  // With no part chosen the title loses its suffix and the "part" section goes away, while the
  // list of placed parts stays.
  const Panel idle = sj::insert(std::nullopt, "", {props::Item{props::Act{}, "Lid", std::nullopt, std::nullopt, "m-part"}});
  EXPECT_EQ(idle.subject.title, "Insert");
  EXPECT_EQ(keys_of(idle), std::vector<std::string>{"placed"});
  EXPECT_EQ(idle.icon, "m-assembly");
  EXPECT_EQ(sj::measure_hint(0), "Click a face, an edge or a corner on any part · a second measures between them · **esc** ends");
  EXPECT_EQ(sj::measure_hint(1), "Click another on any part to measure between them · **esc** ends");
  EXPECT_EQ(sj::measure_hint(2), "A click replaces the older pick · **esc** ends");
  // The hint depends on the number of picks, and a count above two reads like two.
  EXPECT_EQ(sj::measure_hint(3), sj::measure_hint(2));
}

// ---- the document ----

TEST(DocumentPanel, DesignCountsKeysUnusedAndConfigurations) {
  state::AppState s = state_of(model::Model{});
  auto part = ombric_part::part::Part::new_();
  // A sketch counts as a feature but makes no solid, which is why the hint below reads "1 feature
  // · 0 parts", with the singular for one.
  part.add_sketch("", command_support::rectangle(0, 0, 10, 10), ombric_core::form::StandardPlane::placement(1));
  ASSERT_TRUE(part.set_param("w", "40 mm"));
  // w is set before d, whose formula names it.
  ASSERT_TRUE(part.set_param("d", "w / 2"));
  add_design(s, std::move(part));
  props::Mem mem;
  // No key parameters: everything shown, no "= all parameters" ending.
  Panel p = sj::document(s, mem, false, 0);
  EXPECT_EQ(p.subject.hint, "1 feature · 0 parts");
  const auto* params = section(p, "parameters");
  ASSERT_TRUE(params);
  // Two parameters and the entry for adding one. The rows go by name and not by the order of
  // setting: d comes first although w was set before it.
  ASSERT_EQ(params->rows.size(), 3u);
  EXPECT_EQ(std::get<Row::Param>(params->rows[0].kind).name, "d");
  EXPECT_TRUE(std::holds_alternative<Row::AddParam>(params->rows[2].kind));
  EXPECT_FALSE(params->action);
  // "d" reads "w": only "d" is unused.
  const auto* unused = list_of(section(p, "unused"));
  ASSERT_TRUE(unused);
  ASSERT_EQ(unused->items.size(), 1u);
  EXPECT_EQ(unused->items[0].label, "d");
  EXPECT_EQ(unused->items[0].note, "nothing uses it");
  EXPECT_EQ(section(p, "unused")->action->act, props::Act::app(ac::DeleteUnusedParams{}));
  // No configurations: count 0, the "+" entry and the design table.
  const auto* configs = section(p, "configurations");
  ASSERT_TRUE(configs);
  // The count covers configurations the design defines. Default is not among them, so two of them
  // later give a count of 2 but four rows: Default, big, small and the "+".
  EXPECT_EQ(configs->count, 0u);
  ASSERT_EQ(configs->rows.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<Row::AddConfig>(configs->rows[0].kind));
  EXPECT_EQ(configs->action->label, "Design table");
  EXPECT_EQ(configs->action->act, props::Act::app(ac::OpenDesignTable{}));
  // The "design" section does not appear when the tab has a design engine; the light model's panel
  // is where it is shown.
  EXPECT_EQ(section(p, "design"), nullptr);

  // A key parameter, nothing picked, the list closed: only the link, and no Unused section.
  auto& engine = *s.designs.begin()->second;
  // Taken as a copy because clearing the designs below lets go of the engine that holds the
  // original. The reference to the engine must not be used after that.
  ombric_part::part::Part keyed = engine.part();
  ASSERT_TRUE(keyed.set_param_key("w", true));
  // "big" overrides w with 80, and "small" overrides nothing, so the two notes further down cover
  // both a list of values and the text for an empty configuration.
  ASSERT_TRUE(keyed.set_config("big", std::vector<std::pair<std::string, std::string>>{{"w", "80"}}));
  ASSERT_TRUE(keyed.set_config("small", {}));
  s.designs.clear();
  add_design(s, std::move(keyed));
  p = sj::document(s, mem, false, 0);
  EXPECT_EQ(p.subject.hint, "1 feature · 0 parts · **=** all parameters");
  params = section(p, "parameters");
  // The closed list gives not even the key parameter a row here; the link's count of 2 still takes
  // in both w and d.
  ASSERT_EQ(params->rows.size(), 1u);
  const auto* link = std::get_if<Row::Link>(&params->rows[0].kind);
  ASSERT_TRUE(link);
  EXPECT_EQ(link->text, "All 2 parameters");
  EXPECT_EQ(link->act, props::Act::app(ac::ToggleParams{}));
  // d is still unused at this point. The section is missing because the list is closed, and it
  // comes back once the list is open.
  EXPECT_EQ(section(p, "unused"), nullptr);
  // Configurations "big" and "small".
  configs = section(p, "configurations");
  EXPECT_EQ(configs->count, 2u);
  std::vector<std::string> lines;
  for (const auto& r : configs->rows) {
    // A configuration row turns into label, note and "|on" if it is the active one; a row of
    // another kind becomes "+". Default is on because no configuration has been activated.
    if (const auto* c = std::get_if<Row::Choice>(&r.kind))
      lines.push_back(c->option.label + "|" + c->option.note.value_or("") + (c->option.selected ? "|on" : ""));
    else
      lines.push_back("+");
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"Default|the design's own values|on", "big|w 80",
                                             "small|sets nothing yet · values typed while it is active are its own", "+"}));
  // A non-key parameter picked with the list open: all rows, "Key only", the pick lit.
  s.tabs[0].selection = {Item{Item::Parameter{"d"}}};
  s.design_editors.params_shown = true;
  p = sj::document(s, mem, false, 0);
  params = section(p, "parameters");
  // Rows 0 and 1 are d and w, again by name, and row 2 adds a parameter. So the pick lights row 0
  // and the key mark sits on row 1.
  EXPECT_EQ(params->rows.size(), 3u);
  EXPECT_TRUE(std::get<Row::Param>(params->rows[0].kind).selected);
  EXPECT_EQ(std::get<Row::Param>(params->rows[1].kind).key_mark, props::KeyMark::Key);
  ASSERT_TRUE(params->action);
  EXPECT_EQ(params->action->label, "Key only");
  EXPECT_TRUE(section(p, "unused"));
}

TEST(DocumentPanel, LightModelForms) {
  model::Model m;
  m.params = {param("w", 40), param("h", 10)};
  m.features = {model::Feature::new_(model::FeatureKind::Extrude, "Base", {0}),
                model::Feature::new_(model::FeatureKind::Mate, "Mate 1", {})};
  // The looks 0, 1 and 4 are chosen so that two numbers share one name and the third has its own.
  m.parts = {part_of("Base", box(10, 10, 10), 0), part_of("Lid", box(10, 10, 2), 1), part_of("Pin", box(1, 1, 1), 4)};
  state::AppState s = state_of(m);
  props::Mem mem;
  Panel p = sj::document(s, mem, false, 0);
  EXPECT_EQ(p.subject.hint, "2 features · 3 parts · **=** all parameters");
  EXPECT_EQ(p.icon, "m-part");
  // None key: all listed under "Key parameters", then the link.
  const auto* keyed = section(p, "key parameters");
  ASSERT_TRUE(keyed);
  // With no key marked, w and h both stand in as key parameters; the third row is the link to the
  // full list. Once h alone is marked, the section shrinks to h and the link.
  ASSERT_EQ(keyed->rows.size(), 3u);
  EXPECT_EQ(std::get<Row::Field>(keyed->rows[1].kind).target,
            (state::document::Target{state::document::target::Param{"h"}}));
  EXPECT_EQ(std::get<Row::Link>(keyed->rows[2].kind).text, "All 2 parameters");
  // Looks 0 and 1 both read "Steel".
  std::vector<std::string> notes;
  for (const auto& it : list_of(section(p, "parts"))->items) notes.push_back(*it.note);
  EXPECT_EQ(notes, (std::vector<std::string>{"Steel", "Steel", "Frost"}));
  // The action points at index 1 of the model's features, not at the mate's place in its own list,
  // which is 0.
  EXPECT_EQ(list_of(section(p, "mates"))->items.at(0).act, props::Act::app(ac::Select{Item{Item::Feature{1}}}));
  const auto* design = section(p, "design");
  ASSERT_EQ(design->rows.size(), 2u);
  EXPECT_EQ(std::get<Row::Menu>(design->rows[1].kind).shown, "ISO, first-angle");
  // The menu's choice lives in the window's memory, not in the model, so the same document reads
  // differently after this line. The value is an index: 1 is the second standard.
  mem.choices["drawings"] = 1;
  EXPECT_EQ(std::get<Row::Menu>(section(sj::document(s, mem, false, 0), "design")->rows[1].kind).shown, "ASME, third-angle");
  // One key parameter: only it.
  s.tabs[0].model.params[1].key = true;
  EXPECT_EQ(section(sj::document(s, mem, false, 0), "key parameters")->rows.size(), 2u);
  // The list open: the table, its "Key only" closing the list.
  s.design_editors.params_shown = true;
  p = sj::document(s, mem, false, 0);
  EXPECT_EQ(section(p, "parameters")->action->act, props::Act::app(ac::ToggleParams{}));
  EXPECT_EQ(section(p, "key parameters"), nullptr);
  s.design_editors.params_shown = false;

  // A drawing: the sheet, views counted alone.
  model::Model d;
  d.kind = model::ModelKind::Drawing;
  // The Extrude row is there to be left out: the hint says 2 views, not 3, and the "views" list
  // has two items.
  d.features = {model::Feature::new_(model::FeatureKind::View, "Front", {}), model::Feature::new_(model::FeatureKind::View, "Top", {}),
                model::Feature::new_(model::FeatureKind::Extrude, "Base", {})};
  d.sheet = model::Sheet{};
  d.sheet->paper = {297, 210};
  d.sheet->title_block = {{"Title", "Bracket"}};
  state::AppState ds = state_of(d, "Sheet");
  p = sj::document(ds, mem, false, 0);
  EXPECT_EQ(p.subject.hint, "2 views · follows the model · **=** all parameters");
  EXPECT_EQ(p.icon, "m-drawing");
  EXPECT_EQ(kvs(section(p, "sheet")), (std::vector<std::string>{"Size=297 × 210[mm]", "Title=Bracket"}));
  EXPECT_EQ(list_of(section(p, "views"))->items.size(), 2u);
  // An assembly's model: "Design" holds only the unit.
  model::Model a;
  a.kind = model::ModelKind::Assembly;
  state::AppState as = state_of(a, "Rig");
  p = sj::document(as, mem, false, 0);
  EXPECT_EQ(kvs(section(p, "design")), std::vector<std::string>{"Unit=mm"});
  // The row count rules out a second row, such as the drawings menu that follows the unit in a
  // part's panel.
  EXPECT_EQ(section(p, "design")->rows.size(), 1u);
  EXPECT_EQ(p.icon, "m-assembly");
}

// ---- parts and feature rows ----

TEST(LightModelPanels, PartAppearanceMadeByAndMeasure) {
  model::Model m;
  // The last number list of a feature names the parts it touches. Outline and Base touch part 0
  // and Round touches part 1, so "made by" for the cube has two rows, in model order.
  m.features = {model::Feature::new_(model::FeatureKind::Sketch, "Outline", {0}),
                model::Feature::new_(model::FeatureKind::Extrude, "Base", {0}),
                model::Feature::new_(model::FeatureKind::Fillet, "Round", {1})};
  m.parts = {part_of("Cube", box(10, 10, 10), 1), part_of("Other", box(1, 2, 3), 9)};
  state::AppState s = state_of(m);
  const Panel p = sj::part(s.tabs[0], 0);
  EXPECT_EQ(p.subject.title, "Cube");
  EXPECT_EQ(p.subject.hint, "Part of Bracket · **Y** hides it");
  // The mesh is in millimetres and the volume is shown in cubic centimetres: 10 · 10 · 10 = 1000
  // mm³ is 1 cm³.
  EXPECT_EQ(kvs(section(p, "measure")), (std::vector<std::string>{"Size=10 × 10 × 10[mm]", "Volume=1[cm³]"}));
  const auto& menu = std::get<Row::Menu>(section(p, "appearance")->rows[0].kind);
  // The cube has look 1, yet the menu's entry is 0: the looks 0 and 1 share the single entry
  // "Steel", so a look's number and its place in the menu are not the same.
  EXPECT_EQ(menu.chosen, 0u);
  EXPECT_EQ(menu.shown, "Steel");
  // The entry already chosen carries an empty action, while picking another one reports that part
  // colours are not available yet.
  EXPECT_EQ(menu.acts[0], props::Act{});
  EXPECT_EQ(menu.acts[3], props::Act::app(ac::NotYet{"Part colours"}));
  const auto* made = list_of(section(p, "made by"));
  ASSERT_EQ(made->items.size(), 2u);
  EXPECT_EQ(made->items[1].label, "Extrude · Base");
  // A look past the six reads the last.
  EXPECT_EQ(std::get<Row::Menu>(section(sj::part(s.tabs[0], 1), "appearance")->rows[0].kind).shown, "Olive");
}

TEST(LightModelPanels, FeatureRowsChipsRowsAndUsers) {
  model::Model m;
  auto sketch = model::Feature::new_(model::FeatureKind::Sketch, "Outline", {0});
  // Part 5 does not exist. The "Changes" row names Cube alone, so an index past the parts is
  // skipped and not shown as a blank.
  auto ext = model::Feature::new_(model::FeatureKind::Extrude, "Base", {0, 5});
  // The values are given without units. The panel is expected to show Depth in mm, Draft angle
  // with a degree sign and Count as a bare number.
  ext.values = {{"Depth", 12.5}, {"Draft angle", 3}, {"Count", 4}};
  ext.options = {"Symmetric", "Thin"};
  ext.note = "from the outline";
  ext.source = "Sketch · Outline";
  auto part_row = model::Feature::new_(model::FeatureKind::Part, "Body", {0});
  auto again = model::Feature::new_(model::FeatureKind::Extrude, "Again", {0});
  m.features = {sketch, ext, part_row, again};
  m.parts = {part_of("Cube", box(10, 10, 10))};
  // Rows 0 and 1 are in effect; rows 2 and 3 come after the rollback.
  m.rollback = 2;
  state::AppState s = state_of(m);
  const auto& doc = s.tabs[0];
  Panel p = sj::feature(doc, 1);
  EXPECT_FALSE(p.subject.chip);
  EXPECT_EQ(p.subject.hint, "**⏎** edits it · **⌫** deletes it");
  EXPECT_EQ(p.icon, "i17-extrude");
  // "Step" counts from one, so index 1 reads 2, and the total of 4 includes the rolled back rows.
  EXPECT_EQ(kvs(section(p, "feature")),
            (std::vector<std::string>{"Kind=Extrude", "Step=2 of 4", "Changes=Cube", "Profile=Sketch · Outline",
                                      "Depth=12.5[mm]", "Draft angle=3°", "Count=4", "Options=Symmetric · Thin",
                                      "Note=from the outline"}));
  EXPECT_EQ(kvs(section(p, "measure"))[0], "Size=10 × 10 × 10[mm]");
  // A part row names its part under "Part"; past the rollback it is rolled back.
  p = sj::feature(doc, 2);
  EXPECT_EQ(kvs(section(p, "feature"))[2], "Part=Cube");
  EXPECT_EQ(p.subject.chip, (std::pair{props::fields::ChipKind::Plain, std::string("Rolled back")}));
  // The sketch: no measure, used by the first later row with its parts, not the second.
  p = sj::feature(doc, 0);
  EXPECT_EQ(section(p, "measure"), nullptr);
  const auto* used = list_of(section(p, "used by"));
  ASSERT_TRUE(used);
  // The sketch touches parts {0}. Row 1 touches {0, 5}, a different list, and is passed over; row
  // 2 touches exactly {0} and is taken; row 3 matches too but comes later and is left out.
  ASSERT_EQ(used->items.size(), 1u);
  EXPECT_EQ(used->items[0].label, "Part · Body");
  // Broken, warning and suppressed rows.
  struct Case {
    model::FeatureState state;
    props::fields::ChipKind kind;
    std::string text;
    bool alarm;
  };
  for (const Case& c : {Case{model::FeatureState::Failed, props::fields::ChipKind::Error, "Broken", true}, Case{model::FeatureState::Warning, props::fields::ChipKind::Warning, "Warning", false},
                        Case{model::FeatureState::Suppressed, props::fields::ChipKind::Plain, "Suppressed", false}}) {
    // Row 1 lies before the rollback and showed no chip earlier, so the chip comes from the state
    // set here. Of the three states, Failed is the one that raises the alarm.
    s.tabs[0].model.features[1].state = c.state;
    p = sj::feature(s.tabs[0], 1);
    EXPECT_EQ(p.subject.chip, (std::pair{c.kind, c.text}));
    EXPECT_EQ(p.alarm, c.alarm);
  }
}

TEST(LightModelPanels, DimensionRows) {
  sketch::props::Dimension d;
  d.name = "Width";
  d.value_text = "12";
  d.unit = "mm";
  d.driven = true;
  // A driven value without a formula stands in parentheses. Once a formula is set, the text
  // becomes "formula = value" and the parentheses go, though the dimension is still driven.
  EXPECT_EQ(kv_rows(std::vector<Row>{sj::dimension_row(d, false, false)}), std::vector<std::string>{"Width=(12)[mm]"});
  d.formula = "w*2";
  EXPECT_EQ(kv_rows(std::vector<Row>{sj::dimension_row(d, false, false)}), std::vector<std::string>{"Width=w*2 = 12[mm]"});
  // The last flag reduces the row to the bare value text: the formula and the unit are both left
  // out.
  EXPECT_EQ(kv_rows(std::vector<Row>{sj::dimension_row(d, false, true)}), std::vector<std::string>{"Width=12"});
  // With both flags set the first one wins, and the row asks for the name instead of the value.
  const Row named = sj::dimension_row(d, true, true);
  ASSERT_TRUE(std::holds_alternative<Row::Name>(named.kind));
  EXPECT_EQ(std::get<Row::Name>(named.kind).name, "Width");
}

// Random boxes and prisms: volumes against w·d·h, face areas against the shoelace formula; a broken
// triangle never counts.
TEST(LightModelPanels, MeasurementsAgainstFormulas) {
  // The fixed seed makes a failure repeatable. The generator's numbers are set by the standard but
  // those of the distributions are not, so another standard library may test other sizes.
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> size(0.5f, 80.0f), at(-50.0f, 50.0f);
  for (int i = 0; i < 40; ++i) {
    const float w = size(rng), d = size(rng), h = size(rng);
    // The order in which the three at(rng) calls run is unspecified, so x, y and z may swap
    // between compilers. That does no harm, because the volume, area and side lengths do not
    // depend on position.
    Mesh3 mesh = box(w, d, h, at(rng), at(rng), at(rng));
    // A triangle with an index past the vertices counts for nothing.
    mesh.triangles.push_back({0, 1, 1000});
    // The tag keeps both arrays the same length, so the bad index alone is what has to exclude
    // this triangle.
    mesh.face_ids.push_back(0);
    // measure_rows takes a span of pointers to meshes; the address of this one pointer serves as a
    // span of length one.
    const Mesh3* one = &mesh;
    const auto rows = sj::measure_rows(std::span(&one, 1));
    const double volume = double(w) * d * h / 1000.0;
    // Compared as text through the same formatter the panel uses, so the measured volume has to
    // agree only to the digits shown.
    EXPECT_EQ(std::get<Row::Kv>(rows[1].kind).value, props::expr::grouped(1, volume)) << w << " " << d << " " << h;
    const auto top = sj::face_of(mesh, face_toward(mesh, {0, 0, 1}));
    // The tolerance grows with the area, because float coordinates lose absolute precision as the
    // box gets larger: for 80 × 80 it is 6.4 mm².
    EXPECT_NEAR(top.area, double(w) * d, 1e-3 * w * d);
    EXPECT_NEAR(top.long_side, std::max(w, d), 1e-3);
    EXPECT_NEAR(top.short_side, std::min(w, d), 1e-3);
  }
  for (int i = 0; i < 20; ++i) {
    // A convex polygon: points on a circle at sorted angles.
    std::vector<double> angles;
    for (int k = 0; k < 7; ++k) angles.push_back(std::uniform_real_distribution<double>(0, 2 * std::numbers::pi)(rng));
    // Sorting puts the points in counterclockwise order round the circle, which makes the polygon
    // convex. Unsorted, its edges would cross and neither the fan nor the formula would give its
    // area.
    std::ranges::sort(angles);
    std::vector<P3> ring;
    const float r = size(rng);
    for (const double a : angles) ring.push_back({float(r * std::cos(a)), float(r * std::sin(a)), 3});
    double shoelace = 0;
    for (std::size_t k = 0; k < ring.size(); ++k) {
      const auto& p = ring[k];
      const auto& q = ring[(k + 1) % ring.size()];
      // Adds up twice the signed area, hence the halving below. For the points (1, 0), (0, 1),
      // (−1, 0), (0, −1) each term is 1, the sum 4 and the area 2.
      shoelace += double(p[0]) * q[1] - double(q[0]) * p[1];
    }
    Mesh3 mesh = flat(ring);
    // Broken triangles: an index past the vertices, and one without a face tag.
    mesh.triangles.push_back({0, 1, 99});
    mesh.face_ids.push_back(0);
    // Its vertices are valid, so just the missing tag keeps it out of the area. It has to be
    // pushed last: tags go by position, and a triangle after it would be matched with the wrong
    // one.
    mesh.triangles.push_back({0, 1, 2});
    const auto f = sj::face_of(mesh, 0);
    EXPECT_NEAR(f.area, std::abs(shoelace) / 2, 1e-4 * r * r);
    EXPECT_TRUE(f.flat);
    EXPECT_EQ(f.name(), "Top face");
  }
}

// ---- faces, edges and planes ----

TEST(FacePanels, NamesAndDirections) {
  struct Case {
    P3 normal;
    std::string name;
    std::string direction;
  };
  // The largest component by size picks the axis and its sign picks the name: for (0.6, −0.8, 0)
  // that is Y and negative, so Front. A direction along an axis is written as the axis, others as
  // components rounded to two places without trailing zeros.
  const Case cases[] = {
      {{0, 0, -1}, "Bottom face", "\u2212Z"},
      {{0, 0, 1}, "Top face", "+Z"},
      {{0.6f, 0.8f, 0}, "Back face", "0.6, 0.8, 0"},
      {{0.6f, -0.8f, 0}, "Front face", "0.6, \u22120.8, 0"},
      {{-1, 0, 0}, "End face", "\u2212X"},
      // |x| = |y|: y wins.
      {{0.7071f, 0.7071f, 0}, "Back face", "0.71, 0.71, 0"},
      {{0.7071f, 0, -0.7071f}, "Bottom face", "0.71, 0, \u22120.71"},
  };
  for (const auto& c : cases) {
    sj::Face f;
    f.normal = c.normal;
    EXPECT_EQ(f.name(), c.name);
    EXPECT_EQ(sj::direction_text(c.normal), c.direction);
  }
  // On a tie the later axis wins, so three equal components give Z, index 2, and equal sizes of X
  // and Y give Y, index 1. The sign plays no part.
  EXPECT_EQ(sj::dominant({0.5f, 0.5f, 0.5f}), 2u);
  EXPECT_EQ(sj::dominant({-0.5f, 0.5f, 0}), 1u);
}

TEST(FacePanels, FaceEdgeAndCurvedPanels) {
  std::vector<model::Part> parts{part_of("Block", box(40, 10, 5)), part_of("Rod", cylinder(5, 20))};
  const std::uint32_t top = face_toward(parts[0].mesh, {0, 0, 1});
  Panel p = sj::face_panel(parts, 0, top);
  EXPECT_EQ(p.subject.title, "Top face");
  EXPECT_EQ(p.subject.hint, "**S** sketches on it · **E** extrudes it");
  EXPECT_EQ(kvs(section(p, "face")), (std::vector<std::string>{"Kind=Planar", "In=Block", "Normal=+Z"}));
  // 40 · 10 = 400 mm² for the top, and the size puts the longer side first.
  EXPECT_EQ(kvs(section(p, "measure")), (std::vector<std::string>{"Area=400[mm²]", "Size=40 mm × 10 mm"}));
  // The cylinder's side: curved, its mean normal near zero.
  p = sj::face_panel(parts, 1, 0);
  // The 32 strips face outward all round, so opposite normals cancel. Naming a direction from what
  // is left would be arbitrary, hence "Curved" and "Varies".
  EXPECT_EQ(p.subject.title, "Curved face");
  EXPECT_EQ(p.subject.hint, "**L** rounds its edges · **⇧E** cuts");
  EXPECT_EQ(kvs(section(p, "face"))[2], "Normal=Varies");
  // Its caps are flat.
  EXPECT_EQ(sj::face_panel(parts, 1, 2).subject.title, "Top face");
  // Edges: a box edge has facts and a length; an id no edge has reads "Edge" with no length.
  const auto geo = viewport::scene::geo(parts[0].mesh);
  // An assertion that stops the test, since edge 0 is read right after it.
  ASSERT_GT(geo->edge_count, 0u);
  p = sj::edge_panel(parts, 0, 0);
  EXPECT_EQ(p.subject.title, "Edge");
  EXPECT_EQ(p.subject.hint, "**L** rounds it · **C** chamfers it");
  EXPECT_EQ(p.icon, "i02-line");
  const auto facts = geo->edge_facts(0);
  ASSERT_TRUE(facts);
  // The expected length comes from the edge's own facts because the test does not assume which
  // side of the box is numbered 0: it could be 40, 10 or 5 mm long.
  EXPECT_EQ(kvs(section(p, "edge"))[1], "Length=" + props::expr::length_digits(facts->length) + "[mm]");
  EXPECT_EQ(kvs(section(sj::edge_panel(parts, 0, 999999), "edge")), (std::vector<std::string>{"Kind=Edge", "In part=Block"}));
  p = sj::plane_panel(viewport::scene::RefPlane::Front);
  EXPECT_EQ(p.subject.title, "Front plane");
  EXPECT_EQ(p.subject.hint, "**S** sketches on it");
}

// ---- parameter rows ----

TEST(ParameterRows, RowPanelAndKeyCheck) {
  state::AppState s = state_of(model::Model{});
  auto part = ombric_part::part::Part::new_();
  // The unit is set so that stored and shown numbers differ: 40 mm has to appear as 4.
  part.state.meta.units = ombric_part::feature::LengthUnit::Centimeter;
  ASSERT_TRUE(part.set_param("w", "40 mm"));
  ASSERT_TRUE(part.set_param("a", "30 deg"));
  ASSERT_TRUE(part.set_param_key("w", true));
  const auto quantities = part.param_quantities();
  const auto row = props::design::param_row(part, s, "w", quantities.at("w"), false, props::KeyMark::Key);
  EXPECT_DOUBLE_EQ(row.number, 4);
  EXPECT_EQ(row.scrub, props::expr::Kind::Length);
  EXPECT_FALSE(row.editing);
  // Editing is matched by name, so from here on the row of "a" is in its editing state and that of
  // "w" is not.
  s.design_editors.editing_param = "a";
  const auto angle = props::design::param_row(part, s, "a", quantities.at("a"), true, props::KeyMark::NotKey);
  EXPECT_EQ(angle.scrub, props::expr::Kind::Angle);
  EXPECT_NEAR(angle.number, 30, 1e-9);
  EXPECT_TRUE(angle.editing);
  EXPECT_TRUE(angle.selected);
  // The panel of a key parameter: its check unmarks it.
  const auto panel = props::design::parameter(part, s, "w");
  ASSERT_TRUE(panel);
  EXPECT_EQ(panel->subject.title, "w");
  EXPECT_EQ(panel->icon, "n-parameter");
  const auto& rows = panel->sections.at(0).rows;
  // The mark in the row is hidden because the check below it already shows, and changes, whether
  // the parameter is a key.
  EXPECT_EQ(std::get<Row::Param>(rows[0].kind).key_mark, props::KeyMark::Hidden);
  const auto& check = std::get<Row::Check>(rows[1].kind);
  EXPECT_TRUE(check.on);
  EXPECT_EQ(check.act, props::Act::app(ac::SetParamKey{"w", false}));
  // An unknown name gives no panel, so a caller has to test the result before using it.
  EXPECT_FALSE(props::design::parameter(part, s, "nope"));
  // Through the dispatch: a design parameter not in the model gives its panel, unless the list is open.
  add_design(s, std::move(part));
  // The light model here has no parameters, so "w" can be found in the design alone.
  s.tabs[0].selection = {Item{Item::Parameter{"w"}}};
  props::Mem mem;
  EXPECT_EQ(sj::subject(s, mem).subject.title, "w");
  s.design_editors.params_shown = true;
  // With the list open the same pick leads to the document panel, where the parameter has its row
  // in the full table.
  EXPECT_EQ(sj::subject(s, mem).subject.title, "Bracket");
}

}  // namespace tarnel_fe::subjects_testing
