// A part's feature list for the part benchmarks: 1,000 features by default, one in five a sketch of 100
// entities, the rest extrudes, fillets, patterns and shells with references.
#pragma once

#include <string>
#include <vector>

#include "ombric_part/feature.hpp"
#include "ombric_sketch/model.hpp"

namespace part_bench {

using namespace ombric_part::feature;

inline ombric_sketch::model::Sketch sketch_of(std::size_t entities, double shift) {
  ombric_sketch::model::Sketch s;
  for (std::size_t i = 0; i < entities; ++i) {
    const double x = shift + static_cast<double>(i);
    // The fourth of every four entities is a circle, so 100 entities make 75 lines and 25 circles.
    if (i % 4 == 3) {
      s.add_circle(x, 0.5, 0.25);
    } else {
      s.add_line(x, 0, x + 1, 1);
    }
  }
  return s;
}

inline std::vector<Feature> features(std::uint64_t count = 1000, std::size_t entities = 100) {
  std::vector<Feature> list;
  for (std::uint64_t id = 1; id <= count; ++id) {
    Feature f;
    f.id = id;
    f.name = "Feature " + std::to_string(id);
    // Ids count from 1 and the remainder picks the kind, so a run of five goes extrude, fillet,
    // pattern, shell, sketch.
    switch (id % 5) {
      case 0:
        f.kind = FeatureKind::Sketch(sketch_of(entities, static_cast<double>(id)), Placement::Datum{1});
        break;
      case 1: {
        FeatureKind::ExtrudeEnds extrude;
        // Points at the feature just before: extrude 6 uses sketch 5.
        extrude.sketch = id - 1;
        extrude.mode = Mode::Add;
        extrude.forward = Extent::Blind{10.0};
        f.kind = extrude;
        f.bindings["distance"] = "Width / 2";
        break;
      }
      case 2: {
        // One reference carries a point and the other none, and the two edges below name the same
        // faces in opposite order, so copies and comparisons meet both filled and empty optionals.
        const FaceRef a{id - 1, 3, Vec3{1, 2, 3}};
        const FaceRef b{id - 1, 4, std::nullopt};
        f.kind = FeatureKind::Blend{BlendKind::Fillet, {EdgeRef{{a, b}, Vec3{0, 0, 1}}, EdgeRef{{b, a}, {}}}, 1.0};
        break;
      }
      case 3:
        // For id 8 the pattern repeats fillet 7 and extrude 6.
        f.kind = FeatureKind::Pattern{{id - 1, id - 2}, Pattern::Linear{Vec3{1, 0, 0}, 10.0, 4}, {2}};
        break;
      default:
        f.kind = FeatureKind::Shell{{FaceRef{id - 1, 1, std::nullopt}}, 1.5};
        // The only kind here given a scope, naming body 0 of the feature before.
        f.scope = {{id - 1, 0}};
        break;
    }
    list.push_back(std::move(f));
  }
  return list;
}

}  // namespace part_bench
