// Feature command geometry: the tangent chain round a loop of 400 arcs, a face made after a reopened
// feature carried back onto a 5,000-face body before it by its centroid, and 2,000 hole places put on
// their face and asked which world coordinates they take, as the viewport does each frame; 1,000 edges
// filled into a Fillet, the prompt line of a 300-feature part, and the form and feature of an Extrude and of a
// tangent-chain Fillet on a 300-feature part, built afresh every frame, and each kind the verbs make reopened
// as its command on a 300-feature part; the repair rows of a fillet whose 50 edges lost one face, planned afresh
// each call.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <numbers>

#include "cadkernel/ops/sweep.hpp"
#include "cadkernel/profile.hpp"
#include "ombric_part/feature/kind.hpp"
#include "ombric_part/part.hpp"
#include "ombric_core/form/values.hpp"
#include "ombric_core/slots.hpp"
#include "ombric_part/part/naming.hpp"
#include "ombric_part/refs.hpp"
#include "ombric_sketch/model.hpp"
#include "tarnel_fe/engine/command.hpp"
#include "support/lost_top_face.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/engine/hole.hpp"
#include "tarnel_fe/engine/repair.hpp"

namespace {

namespace command = tarnel_fe::engine::command;
namespace fk = ombric_part::feature;
using cadkernel::math::Vec3;

// A circle of radius 10 in 400 arcs, each meeting the next tangentially.
cadkernel::topo::Solid arc_loop(std::size_t arcs) {
  // Only vertices and edges are filled in, with no faces. Vertex i and the start of edge i are
  // worked out from the same angle, so the topology and the curve parameters agree: with 400 arcs,
  // vertex 100 is at a quarter turn, (0, 10, 0), and edge 100 starts there.
  cadkernel::topo::Solid loop;
  const cadkernel::math::Frame frame;
  for (std::size_t i = 0; i < arcs; ++i) {
    const double t = 2 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(arcs);
    loop.vertices.push_back({10 * std::cos(t), 10 * std::sin(t), 0});
  }
  for (std::size_t i = 0; i < arcs; ++i) {
    const double step = 2 * std::numbers::pi / static_cast<double>(arcs);
    // The parameters are angles that keep rising, so the last arc ends at a full turn and not at
    // 0, which keeps its start below its end. Its end vertex does wrap: edge 399 runs from vertex
    // 399 to vertex 0 and closes the loop.
    loop.edges.push_back(cadkernel::topo::Edge{cadkernel::geom::curve::Curve::Circle{frame, 10.0},
                                               step * static_cast<double>(i), step * static_cast<double>(i + 1), i,
                                               (i + 1) % arcs});
  }
  return loop;
}

void BM_ChainOfTangentLoop(benchmark::State& state) {
  const auto loop = arc_loop(400);
  for (auto _ : state) {
    auto chain = command::chain_of(loop, 0);
    // The walk starts at edge 0 and has to come back with all 400 edges, the starting one
    // included. A shorter chain would time less work, so it is reported as an error.
    if (chain.size() != 400) state.SkipWithError("the loop did not chain");
    benchmark::DoNotOptimize(chain);
  }
}
BENCHMARK(BM_ChainOfTangentLoop);

// A prism on a regular polygon of `sides` sides: sides + 2 faces.
cadkernel::topo::Solid prism(std::size_t sides) {
  std::vector<cadkernel::profile::Seg2> outline;
  const auto corner = [&](std::size_t i) {
    // The index wraps before the angle is taken, so corner(sides) is exactly corner(0). Without
    // the wrap, rounding in the sine of a full turn would leave a tiny gap where the outline
    // closes.
    const double t = 2 * std::numbers::pi * static_cast<double>(i % sides) / static_cast<double>(sides);
    return cadkernel::math::Vec2{50 * std::cos(t), 50 * std::sin(t)};
  };
  for (std::size_t i = 0; i < sides; ++i) outline.push_back(cadkernel::profile::Seg2::line(corner(i), corner(i + 1)));
  auto profile = cadkernel::profile::Profile::new_(cadkernel::math::Frame{}, std::move(outline), {});
  auto solid = cadkernel::ops::sweep::extrude(*profile, 10.0);
  return std::move(*solid);
}

// Two features that each hold the prism as a body of their own: the second's faces lie on the first's.
struct TwinPrisms {
  ombric_part::part::Part part = ombric_part::part::Part::new_();
  std::uint64_t first = 0;
  std::uint64_t second = 0;

  TwinPrisms() {
    // 4,998 sides and two caps make the 5,000 faces of each body.
    const auto solid = prism(4998);
    first = part.add("First", fk::FeatureKind::Import{});
    second = part.add("Second", fk::FeatureKind::Import{});
    std::vector<cadkernel::topo::Solid> bodies;
    // Each pass adds one body and records a result with all the bodies so far: the first result
    // holds one prism, the second holds both. The results are written by hand because the Import
    // features are added empty.
    for (const std::uint64_t id : {first, second}) {
      auto body = solid;
      std::uint64_t tag = 100;
      // The tags start at 100 again for each copy, so matching faces of the two prisms go in with
      // the same tags, 100 to 5099. What differs is the feature id given to stamp_new.
      for (auto& face : body.faces) face.tag = tag++;
      std::vector<std::uint64_t> stamped;
      bodies.push_back(ombric_part::part::stamp_new(id, {}, std::move(body), 0, stamped));
      ombric_part::part::FeatureResult made;
      made.feature_id = id;
      made.stamped = stamped;
      // The keys run parallel to the bodies: body 0 belongs to the first feature and body 1 to the
      // second. Both lists must keep the same length and order.
      for (std::uint32_t b = 0; b < bodies.size(); ++b) made.body_keys.push_back({b == 0 ? first : second, 0});
      // The result gets its own copy of the list, so the body pushed in the next pass does not
      // appear in the first result.
      made.bodies = std::make_shared<const std::vector<cadkernel::topo::Solid>>(bodies);
      part.results.push_back(made);
    }
    part.first_changed = 2;
  }
};

void BM_PickBeforeByCentroid(benchmark::State& state) {
  const TwinPrisms twins;
  // Body 1 of the last result is the second feature's prism, so the pick is on a face that did not
  // exist before that feature. Its twin on the first prism lies in the same place, which gives the
  // carry back something to find.
  const auto face = twins.part.face_ref(1, 2500);
  if (!face) {
    state.SkipWithError("no name for the face");
    return;
  }
  const command::Item pick{command::Item::Pick{ombric_core::selection::Pick{ombric_core::selection::Pick::Face{*face}}}};
  for (auto _ : state) {
    auto carried = command::pick_before(twins.part, twins.second, pick, {});
    if (!carried) state.SkipWithError("the face was not carried back");
    benchmark::DoNotOptimize(carried);
  }
  state.counters["faces"] = static_cast<double>((*twins.part.results.back().bodies)[0].faces.size());
}
BENCHMARK(BM_PickBeforeByCentroid)->Unit(benchmark::kMillisecond);

// 2,000 places in a 40 × 40 grid of 50 rows, 1 mm apart.
std::vector<command::Place> grid_places() {
  std::vector<command::Place> places;
  // The column gives x and the row gives y: place 0 is (0, 0), place 40 is (0, 1) and place 1999
  // is (39, 49). All of them lie within the 60 × 60 face used below.
  for (int i = 0; i < 2000; ++i) places.emplace_back(static_cast<double>(i % 40), static_cast<double>(i / 40));
  return places;
}

// A 60 × 60 × 10 block on the top plane and the Hole command's fill holding its top face.
struct HoleBlock {
  ombric_part::part::Part part = ombric_part::part::Part::new_();
  ombric_core::slots::Fill fill;

  HoleBlock() {
    ombric_sketch::model::Sketch s;
    s.add_line(0, 0, 60, 0);
    s.add_line(60, 0, 60, 60);
    s.add_line(60, 60, 0, 60);
    s.add_line(0, 60, 0, 0);
    const auto sketch = part.add_sketch("", std::move(s), ombric_core::form::StandardPlane::placement(1));
    std::vector<ombric_part::region::RegionKey> regions;
    // Region keys come out of a rebuild, so the sketch has to be built before the Extrude can name
    // them. The sketch is the only feature at this point, so the last result is its own.
    for (const auto& r : part.rebuild().back().regions) regions.push_back(r.key);
    part.add("", fk::FeatureKind::Extrude{sketch, regions, 10.0, fk::Mode::NewBody});
    part.rebuild();
    const auto& body = (*part.results.back().bodies)[0];
    for (std::size_t f = 0; f < body.faces.size(); ++f) {
      const auto ref = part.face_ref(0, f);
      // Picks out the top by height: the side faces have their centres at z = 5 and the bottom at
      // 0, so only the face at 10 gets through. The small tolerance allows for rounding in the
      // centre.
      if (!ref || ombric_part::refs::face_centre(body, f).z < 10 - 1e-9) continue;
      const command::Item top{command::Item::Pick{ombric_core::selection::Pick{ombric_core::selection::Pick::Face{*ref}}}};
      const std::vector<command::Item> items{top};
      fill = ombric_core::slots::fill("part.hole", items, ombric_core::slots::part_accepts(part)).value();
    }
  }
};

void BM_HolePlaces(benchmark::State& state) {
  const HoleBlock block;
  const auto places = grid_places();
  for (auto _ : state) {
    auto points = command::hole_places(block.part, block.fill, places);
    // One point is expected for each place. A different count means that the fill gave no plane to
    // put them on, and the timing would say nothing.
    if (points.size() != places.size()) state.SkipWithError("the places have no plane");
    benchmark::DoNotOptimize(points);
  }
  state.counters["places"] = static_cast<double>(places.size());
}
BENCHMARK(BM_HolePlaces)->Unit(benchmark::kMicrosecond);

// Each of the 2,000 places asked for all three world axes on a tilted plane, half of them held in x.
void BM_TypeableAxes(benchmark::State& state) {
  // The second and third vectors both have length 1 and are perpendicular (0.36 + 0.64 = 1, and
  // their dot product is 0). The tilt is about x, so y and z both vary across the plane.
  const auto plane = *ombric_sketch::plane::SketchPlane::new_({5, -3, 2}, {0, 0.6, 0.8}, {1, 0, 0});
  const auto places = grid_places();
  using ombric_core::form::WorldAxis;
  for (auto _ : state) {
    std::size_t typeable = 0;
    for (std::size_t i = 0; i < places.size(); ++i) {
      // Odd places have the first flag off, which is the half held in x. With three axes for each
      // place, one pass makes 6,000 calls.
      const std::pair<bool, bool> free{i % 2 == 0, true};
      for (const auto axis : {WorldAxis::X, WorldAxis::Y, WorldAxis::Z})
        typeable += tarnel_fe::engine::hole::typeable(plane, axis, free, places[i]) ? 1 : 0;
    }
    // The sum ties the answers together, so the calls cannot be dropped as unused.
    benchmark::DoNotOptimize(typeable);
  }
  state.counters["places"] = static_cast<double>(places.size());
}
BENCHMARK(BM_TypeableAxes)->Unit(benchmark::kMicrosecond);

// A prism of 500 sides held by one imported feature: 1,500 edges.
struct PrismPart {
  ombric_part::part::Part part = ombric_part::part::Part::new_();
  PrismPart() {
    const std::uint64_t id = part.add("Prism", fk::FeatureKind::Import{});
    // 500 edges round each cap and 500 upright ones give the 1,500 edges, well over the 1,000
    // picked from them.
    auto body = prism(500);
    std::uint64_t tag = 100;
    for (auto& face : body.faces) face.tag = tag++;
    std::vector<std::uint64_t> stamped;
    ombric_part::part::FeatureResult made;
    made.feature_id = id;
    made.bodies = std::make_shared<const std::vector<cadkernel::topo::Solid>>(
        std::vector<cadkernel::topo::Solid>{ombric_part::part::stamp_new(id, {}, std::move(body), 0, stamped)});
    // Copied only after stamp_new has been handed the list, as it is in TwinPrisms. Taken any
    // earlier, the copy would be the empty list.
    made.stamped = stamped;
    made.body_keys.push_back({id, 0});
    part.results.push_back(made);
    part.first_changed = 1;
  }
};

// 1,000 edges of the prism filled into a Fillet at once, as arming over a large selection does.
void BM_FillEditThousandEdges(benchmark::State& state) {
  const PrismPart prism_part;
  std::vector<command::Item> edges;
  // The loop counts the edges taken and not the edges seen, so an edge without a name is passed
  // over and the next one makes up for it. It ends only at 1,000, so the prism must have at least
  // that many named edges.
  for (std::size_t e = 0; edges.size() < 1000; ++e) {
    const auto ref = prism_part.part.edge_ref(0, e);
    if (!ref) continue;
    edges.push_back(command::Item{command::Item::Pick{ombric_core::selection::Pick{ombric_core::selection::Pick::Edge{*ref}}}});
  }
  for (auto _ : state) {
    auto fill = command::fill_edit(prism_part.part, "Fillet", edges, std::nullopt);
    // All the edges must land in the first slot. A fill that turned some away would be cheaper and
    // would not be the case meant here.
    if (!fill || fill->slots.empty() || fill->slots.front().items.size() != edges.size())
      state.SkipWithError("the edges were not all taken");
    benchmark::DoNotOptimize(fill);
  }
  state.counters["edges"] = static_cast<double>(edges.size());
}
BENCHMARK(BM_FillEditThousandEdges)->Unit(benchmark::kMillisecond);

// The prompt line of a Shell with nothing picked on a built part of 300 features, asked every frame: it reads
// every feature for an earlier shell.
void BM_AsksOnThreeHundredFeatures(benchmark::State& state) {
  ombric_part::part::Part part = ombric_part::part::Part::new_();
  ombric_sketch::model::Sketch s;
  s.add_line(0, 0, 10, 0);
  s.add_line(10, 0, 10, 10);
  s.add_line(10, 10, 0, 10);
  s.add_line(0, 10, 0, 0);
  const auto sketch = part.add_sketch("", std::move(s), ombric_core::form::StandardPlane::placement(1));
  // Built once here for the region keys and again after the datums are added, so that the prompt
  // is asked of a fully built part.
  part.rebuild();
  std::vector<ombric_part::region::RegionKey> regions;
  for (const auto& r : part.results.back().regions) regions.push_back(r.key);
  part.add("", fk::FeatureKind::Extrude{sketch, regions, 5.0, fk::Mode::NewBody});
  // Datums pad the part to 300 features. Each takes the feature count at that moment as its
  // offset, so no two coincide; the last one gets 299.
  while (part.state.features.size() < 300)
    part.add("", fk::FeatureKind::Datum{ombric_core::form::StandardPlane::placement(0),
                                        static_cast<double>(part.state.features.size())});
  part.rebuild();
  command::Command shell;
  shell.title = "Shell";
  shell.fill = *command::fill_edit(part, "Shell", {}, std::nullopt);
  for (auto _ : state) {
    auto asked = command::asks(shell, part);
    benchmark::DoNotOptimize(asked);
  }
  state.counters["features"] = static_cast<double>(part.state.features.size());
}
BENCHMARK(BM_AsksOnThreeHundredFeatures)->Unit(benchmark::kMicrosecond);

// A sketch of the rectangle from (x0, y0) to (x1, y1).
ombric_sketch::model::Sketch square(double x0, double y0, double x1, double y1) {
  // Each line starts at the very coordinates where the one before it ended, and the last returns
  // to the first corner, so the outline is closed without any constraints.
  ombric_sketch::model::Sketch s;
  s.add_line(x0, y0, x1, y0);
  s.add_line(x1, y0, x1, y1);
  s.add_line(x1, y1, x0, y1);
  s.add_line(x0, y1, x0, y0);
  return s;
}

// A 40 × 30 × 10 box with its vertical edges rounded, a square sketched on its top, then datums up to 300
// features: an Extrude of the square and a Fillet chained round the top, form and feature every frame.
void BM_FormAndFeatureOnThreeHundredFeatures(benchmark::State& state) {
  using ombric_core::selection::Pick;
  using ombric_core::selection::item::Item;
  ombric_part::part::Part part = ombric_part::part::Part::new_();
  const auto base = part.add_sketch("", square(0, 0, 40, 30), ombric_core::form::StandardPlane::placement(1));
  part.rebuild();
  part.add("", fk::FeatureKind::Extrude{base, {part.results.back().regions.front().key}, 10.0, fk::Mode::NewBody});
  part.rebuild();
  // This refers into the current results, and on_edge holds it too, so both are used only before
  // the next rebuild. The rounded body is fetched afresh after that.
  const auto& box = part.results.back().bodies->front();
  // The midpoint is tested as well as the ends, because the ends alone would let a horizontal edge
  // pass as upright. The edge from (0, 0) to (40, 0) has both ends on corners, but its middle is
  // at x = 20 and fails.
  const auto on_edge = [&box](std::size_t e, auto test) {
    const auto& edge = box.edges[e];
    return test(edge.curve.eval(edge.t0)) && test(edge.curve.eval(edge.t1)) &&
           test(edge.curve.eval(0.5 * (edge.t0 + edge.t1)));
  };
  std::vector<fk::EdgeRef> vertical;
  for (std::size_t e = 0; e < box.edges.size(); ++e) {
    const bool upright = on_edge(e, [](Vec3 p) {
      return (std::abs(p.x) < 1e-9 || std::abs(p.x - 40) < 1e-9) && (std::abs(p.y) < 1e-9 || std::abs(p.y - 30) < 1e-9);
    });
    if (upright) vertical.push_back(*part.edge_ref(0, e));
  }
  part.add("", fk::FeatureKind::Blend{fk::BlendKind::Fillet, vertical, 5.0});
  part.rebuild();
  const auto lid = part.add_sketch("", square(10, 10, 20, 20), ombric_core::form::StandardPlane::placement(1));
  while (part.state.features.size() < 300)
    part.add("", fk::FeatureKind::Datum{ombric_core::form::StandardPlane::placement(0),
                                        static_cast<double>(part.state.features.size())});
  part.rebuild();
  const auto& rounded = part.results.back().bodies->front();
  std::optional<Item> top_edge;
  // The first edge with both ends at z = 10 is enough: whichever one it is, the tangent chain is
  // to reach the rest of the rim from it.
  for (std::size_t e = 0; e < rounded.edges.size() && !top_edge; ++e) {
    const auto& edge = rounded.edges[e];
    if (std::abs(edge.curve.eval(edge.t0).z - 10) < 1e-9 && std::abs(edge.curve.eval(edge.t1).z - 10) < 1e-9)
      top_edge = Item{Item::Pick{Pick{Pick::Edge{*part.edge_ref(0, e)}}}};
  }
  std::optional<Item> region;
  // The sketch's result is looked up by id because the datums come after it, so it is no longer
  // the last result.
  for (const auto& result : part.results)
    if (result.feature_id == lid) region = Item{Item::Region{lid, result.regions.front().key}};
  if (!top_edge || !region) {
    state.SkipWithError("the part has no top edge or lid region");
    return;
  }
  command::Command extrude{.title = "Extrude", .values = {{"Depth", 5}}};
  extrude.fill = *command::fill_edit(part, "Extrude", std::vector<Item>{*region}, std::nullopt);
  // With this option on, the single picked edge stands for the whole rim. Rounding the upright
  // edges is what made the rim tangent all the way round.
  command::Command fillet{.title = "Fillet", .options = {"Tangent chain"}};
  fillet.fill = *command::fill_edit(part, "Fillet", std::vector<Item>{*top_edge}, std::nullopt);
  for (auto _ : state) {
    auto extrude_form = extrude.form_in(part);
    auto extruded = extrude.feature(part);
    auto fillet_form = fillet.form_in(part);
    auto rounded_top = fillet.feature(part);
    // The rim has four straight edges and four corner arcs, so a full chain is 8. Fewer means that
    // the chain stopped early, and the run is ended.
    if (!extruded || !rounded_top || !fillet_form || fillet_form->edges.size() != 8) {
      state.SkipWithError(!extruded ? extruded.error().c_str() : !rounded_top ? rounded_top.error().c_str() : "the chain is short");
      break;
    }
    benchmark::DoNotOptimize(extrude_form);
    benchmark::DoNotOptimize(rounded_top);
  }
  state.counters["features"] = static_cast<double>(part.state.features.size());
}
BENCHMARK(BM_FormAndFeatureOnThreeHundredFeatures)->Unit(benchmark::kMicrosecond);

// The same rounded box and datums, then one feature of each kind the verbs make, each reopened as its command.
void BM_EditingAsEachKindOnThreeHundredFeatures(benchmark::State& state) {
  using ombric_core::selection::Pick;
  using ombric_core::selection::item::Item;
  using ombric_core::form::StandardPlane;
  ombric_part::part::Part part = ombric_part::part::Part::new_();
  const auto base = part.add_sketch("", square(0, 0, 40, 30), StandardPlane::placement(1));
  part.rebuild();
  const auto box = part.add("", fk::FeatureKind::Extrude{base, {part.results.back().regions.front().key}, 10.0,
                                                          fk::Mode::NewBody});
  const auto lid = part.add_sketch("", square(10, 10, 20, 20), StandardPlane::placement(1));
  // Stops at 290 to leave room for the eleven commands committed below, which bring the part to
  // about 300 features.
  while (part.state.features.size() < 290)
    part.add("", fk::FeatureKind::Datum{StandardPlane::placement(0), static_cast<double>(part.state.features.size())});
  part.rebuild();
  const auto& body = part.results.back().bodies->front();
  std::vector<Item> top_edges;
  std::optional<Item> top_face;
  for (std::size_t e = 0; e < body.edges.size(); ++e) {
    const auto& edge = body.edges[e];
    if (std::abs(edge.curve.eval(edge.t0).z - 10) < 1e-9 && std::abs(edge.curve.eval(edge.t1).z - 10) < 1e-9)
      top_edges.push_back(Item{Item::Pick{Pick{Pick::Edge{*part.edge_ref(0, e)}}}});
  }
  for (std::size_t f = 0; f < body.faces.size() && !top_face; ++f) {
    const auto ref = part.face_ref(0, f);
    if (!ref) continue;
    const auto plane = ombric_part::refs::face_plane(*part.results.back().bodies, *ref);
    // Height alone is not enough, since the origin of a side face's plane may also lie at z = 10.
    // The normal must run along z too, in either direction.
    if (plane && std::abs(plane->origin.z - 10) < 1e-9 && std::abs(std::abs(plane->normal.z) - 1) < 1e-9)
      top_face = Item{Item::Pick{Pick{Pick::Face{*ref}}}};
  }
  std::optional<Item> region;
  for (const auto& result : part.results)
    if (result.feature_id == lid) region = Item{Item::Region{lid, result.regions.front().key}};
  // Four edges are needed because the Fillet takes edge 0 and the three Chamfers take edges 1 to
  // 3, so no two of them share an edge.
  if (top_edges.size() < 4 || !top_face || !region) {
    state.SkipWithError("the box has no top");
    return;
  }
  // Fills a command from the part as it stands. All the commands are filled before any is
  // committed, so their picks name the plain box and not a body changed by an earlier command.
  const auto verb = [&part](std::string title, std::vector<Item> items) {
    command::Command c{.title = std::move(title)};
    c.fill = *command::fill_edit(part, c.title, items, std::nullopt);
    return c;
  };
  std::vector<command::Command> made;
  made.push_back(verb("Extrude", {*region}));
  made.back().values = {{"Depth", 4}};
  made.push_back(verb("Fillet", {top_edges[0]}));
  for (const std::uint64_t type : {0u, 1u, 2u}) {
    made.push_back(verb("Chamfer", {top_edges[1 + type]}));
    made.back().choices = {{"chamfer type", type}};
  }
  made.push_back(verb("Shell", {*top_face}));
  made.back().options = {"Outward"};
  const Item top_plane{Item::Plane{ombric_core::selection::item::PlaneItem{
      ombric_core::selection::item::PlaneItem::Standard{StandardPlane::Top}}}};
  made.push_back(verb("Plane", {top_plane}));
  made.push_back(verb("Plane", {top_plane}));
  // The two Planes start out alike; the edge set as target makes this one a different case.
  made.back().target = top_edges[0];
  made.push_back(verb("Pattern", {Item{Item::Feature{box}}, Item{Item::Axis{ombric_core::form::WorldAxis::X}}}));
  made.back().values = {{"Count", 2}, {"Spacing", 50}};
  // The copy keeps the fill, the count and the spacing. The lines after it change only the copy,
  // adding a choice and a second axis as its target.
  made.push_back(made.back());
  made.back().choices = {{"pattern", 2}};
  made.back().target = Item{Item::Axis{ombric_core::form::WorldAxis::Y}};
  made.push_back(verb("Hole", {*top_face}));
  made.back().places = {{12, 8}};
  // Runs parallel to places, with one entry for the one hole, left empty here.
  made.back().place_points = {std::nullopt};
  std::vector<std::uint64_t> ids;
  for (const auto& c : made) {
    // A Hole is committed straight from its command, so nothing is built for it and the value held
    // here is an unused default. The other commands build their feature first and commit that.
    const auto built = c.is_hole() ? std::expected<fk::Feature, std::string>{} : c.feature(part);
    const auto id = c.is_hole() ? command::commit_hole(part, c) : command::commit(part, c, *built);
    if (!id) {
      state.SkipWithError(id.error().c_str());
      return;
    }
    ids.push_back(*id);
  }
  // One rebuild after all the commits, outside the timed loop, so that only the reopening is
  // measured.
  part.rebuild();
  for (auto _ : state) {
    for (const std::uint64_t id : ids) {
      auto reopened = command::Command::editing_as(part, id, nullptr);
      if (!reopened) state.SkipWithError("a feature did not reopen");
      benchmark::DoNotOptimize(reopened);
    }
  }
  state.counters["features"] = static_cast<double>(part.state.features.size());
  state.counters["kinds"] = static_cast<double>(ids.size());
}
BENCHMARK(BM_EditingAsEachKindOnThreeHundredFeatures)->Unit(benchmark::kMicrosecond);

// The panel rows of a fillet whose 50 edges all lost the top face: the plan, face keys and labels afresh.
void BM_RepairRowsOfFiftyLostPicks(benchmark::State& state) {
  lost_top_face::LostTopFace lt(50);
  auto design = tarnel_fe::engine::design::DesignDoc::unstarted(lt.current);
  // The design is made from the current part alone, so the healthy one is set by hand before rows
  // is asked.
  design.healthy = lt.healthy;
  for (auto _ : state) {
    auto rows = tarnel_fe::engine::repair::rows(design, lt.fillet);
    benchmark::DoNotOptimize(rows);
  }
}
BENCHMARK(BM_RepairRowsOfFiftyLostPicks)->Unit(benchmark::kMicrosecond);

}  // namespace
