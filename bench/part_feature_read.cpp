// Reading feature lines back through the schema: the 75-row corpus, one line per schema row with its
// toggles turned, every shown slot picked and a bound number, read by `keyed_feature`.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ombric_part/form.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/schema.hpp"
#include "ombric_part/storage.hpp"

namespace {

using ombric_part::feature::FeatureKind;
using ombric_part::form::Ref;
using ombric_part::schema::PickType;
namespace feature = ombric_part::feature;

// Gives a pick of the form the slot's type accepts. The number n goes into the reference where the
// form has room for an id, so picks of different slots differ; types not named below get a plain
// feature reference.
Ref corpus_pick(PickType type, std::uint64_t n) {
  // This face carries a point and the next one none, so the corpus holds references written both
  // with and without it.
  const feature::FaceRef face{n, 7, feature::Vec3{1, 2, 3}};
  const feature::FaceRef bare{n, 8, std::nullopt};
  const feature::VertexRef vertex{{bare, bare, bare}, std::nullopt};
  switch (type) {
    case PickType::Region:
      return Ref::Region{ombric_part::region::key_of_entities(std::vector<std::uint64_t>{n, n + 1})};
    case PickType::Section:
      return Ref::Section{n, ombric_part::region::key_of_entities(std::vector<std::uint64_t>{n})};
    case PickType::Face:
    case PickType::CylindricalFace:
    case PickType::Entity:
      return Ref::Face{face};
    case PickType::Body:
      return Ref::Body{face};
    case PickType::FaceThickness:
      return Ref::FaceThickness{face, 1.5};
    case PickType::Edge:
    case PickType::StraightEdge:
    case PickType::CircularEdge:
      return Ref::Edge{feature::EdgeRef{{bare, face}, std::nullopt}};
    case PickType::Vertex:
      return Ref::Vertex{vertex};
    case PickType::Plane:
      return Ref::Placement{feature::Placement::Face{face}};
    case PickType::Axis:
      return Ref::Axis{feature::AxisRef::Points{vertex, vertex}};
    case PickType::SketchAxis:
      return Ref::SketchAxis{feature::Axis{{0, 0}, {0, 1}}};
    case PickType::Direction:
      return Ref::Direction{feature::Vec3{0, 0, 1}};
    case PickType::Line:
      return Ref::Line{feature::Vec3{}, feature::Vec3{0, 0, 1}};
    case PickType::Point:
      return Ref::Point{ombric_part::interface::Connector::Vertex{vertex}};
    default:
      return Ref::Feature{n};
  }
}

// (schema key, fields text) per row.
std::vector<std::pair<std::string, std::string>> corpus() {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& row : ombric_part::schema::rows()) {
    feature::Feature f;
    // The same id appears in the line searched for below and in the call to keyed_feature, so all
    // three must change together.
    f.id = 5;
    f.kind = *FeatureKind::template_(row.key);
    f.name = "Row " + std::string(row.key);
    // Turned before the picks are set, because whether a slot is shown is asked of the kind as it
    // then stands. A toggle the kind gives no value for is left alone.
    for (const auto& t : row.toggles)
      if (const auto on = f.kind.toggle(t.name)) (void)f.kind.set_toggle(t.name, !*on);
    for (std::size_t i = 0; i < row.picks.size(); ++i) {
      const auto& slot = row.picks[i];
      if (!f.kind.shows(slot.shown_when)) continue;
      // The slot's index sets the number: slot 0 refers to 10 and slot 1 to 11, both clear of the
      // feature's own id 5.
      std::vector<Ref> refs{corpus_pick(slot.accepts, 10 + i)};
      // This row gets three picks in its slot, all equal, where the others get one.
      if (row.key == "plane_through") refs.assign(3, refs.front());
      (void)f.kind.set_picks(slot.name, refs);
    }
    const auto numbers = f.kind.fields();
    // Only the first number is bound, so the remaining ones are written as plain values. Sketches
    // are left out of the binding.
    if (!numbers.empty() && f.kind.as<FeatureKind::Sketch>() == nullptr) f.bindings[numbers.front().name] = "W / 2";
    ombric_part::part::State state;
    state.features = std::vector<feature::Feature>{f};
    // The 6 is one above the highest id in use, as the part needs for its next feature.
    const std::string text = ombric_part::part::Part::from_state(std::move(state), 6).text(true);
    const std::string lead = "F 5 " + std::string(f.kind.key());
    const auto at = text.find(lead);
    const auto end = text.find('\n', at);
    // Keeps what follows the key up to the line's end, including any separator after the key. If
    // the text ended without a newline, end would be npos and substr would stop at the end of the
    // text.
    std::string fields = text.substr(at + lead.size(), end - at - lead.size());
    out.emplace_back(std::string(f.kind.key()), std::move(fields));
  }
  return out;
}

void keyed_feature_corpus(benchmark::State& bench) {
  // Built before the loop, so writing the text is not part of the time.
  const auto lines = corpus();
  std::size_t failed = 0;
  for (auto _ : bench) {
    for (const auto& [key, fields] : lines) {
      auto read = ombric_part::storage::keyed_feature(5, key, fields);
      // Summed over all passes, not per pass: one unreadable row over 100 iterations counts 100.
      // Anything but zero means that some lines were refused and the time is not that of full
      // reads.
      failed += read ? 0 : 1;
      benchmark::DoNotOptimize(read);
    }
  }
  bench.counters["rows"] = static_cast<double>(lines.size());
  bench.counters["failed"] = static_cast<double>(failed);
  // One item is one line read, so the rate stays comparable when the schema gains rows.
  bench.SetItemsProcessed(static_cast<std::int64_t>(lines.size()) * static_cast<std::int64_t>(bench.iterations()));
}
BENCHMARK(keyed_feature_corpus)->Unit(benchmark::kMicrosecond);

}  // namespace
