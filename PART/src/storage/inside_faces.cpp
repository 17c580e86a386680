// Inside-face names of an older design moved onto the current naming: one full rebuild of a copy, then
// every model reference settled against the bodies its feature saw, connectors and face colours against
// the last bodies.
#include <algorithm>
#include <utility>

#include "cadkernel/topo.hpp"
#include "ombric_part/inside_names.hpp"
#include "ombric_part/part.hpp"
#include "storage/walls.hpp"

namespace ombric_part::storage {

namespace inside_faces {

// The bodies after the result; none when it holds none.
std::span<const cadkernel::topo::Solid> bodies_of(const part::FeatureResult& result) {
  // Without this test the dereference below would read an empty optional-like value. The span
  // returned does not own the bodies, so the result has to outlive it.
  if (!result.bodies) return {};
  return *result.bodies;
}

// The entries refer into f itself, so settling one changes f. They hold only while f stays in
// place and its lists are not resized. For a sketch only the placement's references are taken, and
// its directions are not looked at.
refs_mut::RefMuts feature_refs(feature::Feature& f) {
  if (auto* sketch = f.kind.as<feature::FeatureKind::Sketch>()) return sketch->placement.refs_mut();
  auto refs = f.kind.refs_mut();
  for (auto& [slot, axis] : f.directions) {
    const auto more = axis.refs_mut();
    refs.insert(refs.end(), more.begin(), more.end());
  }
  return refs;
}

}  // namespace inside_faces

void migrate_inside_names(part::Part& part) {
  using namespace inside_faces;
  const part::State& read = part.state;
  // Without a feature that makes walls there is nothing to rename, and the full rebuild is spared.
  if (std::ranges::none_of(read.features, [](const feature::Feature& f) {
        return part::design_writer::makes_walls(f.kind);
      }))
    return;
  const auto legacy = inside_names::Legacy::of(read);
  part::State built = read;
  // With the bar in place the rebuild would stop short of the later features, whose references
  // need settling too.
  built.rollback.reset();
  part::Part work = part::Part::from_state(std::move(built), part.next_id);
  (void)work.rebuild_with(part::RebuildOptions{});
  // A view into work, which must therefore stay alive and unchanged until the last use below.
  const std::span<const part::FeatureResult> results = work.results;

  part::State settled = read;
  const std::span<const cadkernel::topo::Solid> none;
  for (std::size_t i = 0; i < settled.features.size(); ++i) {
    // Worked on as a copy and written back only if it changed, so untouched features are not
    // replaced in settled.
    feature::Feature f = settled.features[i];
    const auto refs = feature_refs(f);
    if (refs.empty()) continue;
    // A feature sees what stood before it: feature 3 uses results[2] and the names of results 0 to
    // 2, and feature 0 sees no bodies. The minimum covers a rebuild that gave fewer results than
    // features.
    const std::size_t seen = std::min(i, results.size());
    const auto bodies = seen > 0 ? bodies_of(results[seen - 1]) : none;
    const auto names = part::Part::tag_names(results.first(seen));
    for (const auto& r : refs) legacy.settle(bodies, names, r);
    if (!(f == settled.features[i])) settled.features.set(i, std::move(f));
  }
  const auto last_bodies = results.empty() ? none : bodies_of(results.back());
  const auto names = part::Part::tag_names(results);
  for (auto& [name, connector] : settled.connectors)
    for (const auto& r : connector.refs_mut()) legacy.settle(last_bodies, names, r);
  for (const auto& [face, colour] : read.face_colours) {
    const auto tags = legacy.tags(face.first, face.second);
    for (const auto& body : last_bodies) {
      for (const auto& f : body.faces) {
        if (std::ranges::find(tags, f.tag) == tags.end()) continue;
        const auto current = names.find(f.tag);
        if (current == names.end()) continue;
        const std::pair key{current->second.feature, current->second.tag};
        // The old entry stays and the current name is added beside it. try_emplace keeps a colour
        // the current name already has. The loop walks read, so adding to settled does not disturb
        // it.
        if (key != face) settled.face_colours.try_emplace(key, colour);
      }
    }
  }
  // Leaves the revision and the first changed position alone when nothing moved.
  if (settled == read) return;
  part.first_changed = std::min(part.first_changed, part::first_change(read, settled));
  part.state = std::move(settled);
  ++part.revision;
}

}  // namespace ombric_part::storage
