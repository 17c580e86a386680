// Structural relations of an assembly: pattern copies first, then top-level parts derived from placed
// designs, mirrored or copied, with their source instances.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ombric_assembly/features.hpp"
#include "ombric_assembly/resolve.hpp"
#include "resolve_fixture.hpp"

namespace ombric_assembly {
namespace {

using namespace resolve_fixture;
using features::Relation;
using resolve::Path;
namespace pf = ombric_part::feature;

// Adds a right-hand bracket design and a builder for designs derived from it. `right` belongs to
// the fixture, so the derived designs carry the same source id that the placed instances of
// `right` have.
struct DerivedFiles : OnMemFiles {
  ombric_part::part::Part right = boxes_design("Right bracket", 1);

  // A design whose first Derived Part feature names `source`; mirrored when asked.
  ombric_part::part::Part derived_from(const std::string& name, const std::string& source, bool mirror) {
    auto part = ombric_part::part::Part::new_();
    (void)part.transact([&](ombric_part::part::State& s) { s.meta.name = name; });
    pf::FeatureKind::Derived d;
    d.source_id = right.state.meta.id;
    d.source_path = source;
    if (mirror) d.mirror = ombric_sketch::plane::SketchPlane{};
    part.add("Derived", d);
    // The second feature differs in both mirror and path. If it were read instead of the first,
    // the left bracket would come out as a plain copy with no source instances.
    d.mirror.reset();
    d.source_path = "other.part";
    part.add("Derived 2", d);  // only the first one counts
    return part;
  }
};

TEST_F(DerivedFiles, MirrorsAndCopiesNameTheTopLevelInstancesOfTheirSource) {
  const auto left = derived_from("Left bracket", "right.part", true);
  const auto copy = derived_from("Copy", "../right.part", false);
  const auto orphan = derived_from("Orphan", "gone.part", false);
  files->put("/w/right.part", right.text(true));
  files->put("/w/left.part", left.text(true));
  files->put("/w/parts/copy.part", copy.text(true));
  files->put("/w/orphan.part", orphan.text(true));

  // Instance 20 is a mirrored left bracket one level down. It gets no entry in `want`, since
  // relations are reported for top-level parts alone.
  auto sub = assembly::Assembly::new_();
  sub.state.instances.push_back(part_instance(20, left, "left.part"));
  lib.insert_assembly("frame.asm", sub);

  auto a = assembly::Assembly::new_();
  a.state.instances.push_back(part_instance(1, right, "right.part", 1));
  a.state.instances.push_back(part_instance(2, left, "left.part"));
  a.state.instances.push_back(part_instance(3, right, "right.part", 2));
  a.state.instances.push_back(part_instance(5, copy, "parts/copy.part"));
  a.state.instances.push_back(part_instance(6, orphan, "orphan.part"));
  a.state.instances.push_back(sub_instance(7, sub, "frame.asm"));
  // Three in the row counts the seed itself, so instance 1 yields two copies, numbered 1 and 2.
  a.state.patterns.push_back({9, "", {1}, model::PatternKind::Linear{{1, 0, 0}, 10.0, 3}, {}});

  // Order matters in this comparison: pattern copies, then derived parts in instance order. The
  // mirror lists both placements of right.part, 1 and 3, but not the pattern copies of 1. The copy
  // and the orphan carry the id of `right` too, yet list no sources, so a matching id alone is not
  // enough.
  const std::vector<std::pair<Path, Relation>> want{
      {{9, 1, 1}, {Relation::PatternCopy{9, 1, 1}}},
      {{9, 2, 1}, {Relation::PatternCopy{9, 2, 1}}},
      {{2}, {Relation::DerivedMirror{{1, 3}}}},
      // ".." is compared as written, so /w/parts/../right.part is not /w/right.part.
      {{5}, {Relation::DerivedCopy{}}},
      {{6}, {Relation::DerivedCopy{}}},
  };
  EXPECT_EQ(features::relationships(a, lib), want);
}

TEST_F(DerivedFiles, PlainAssembliesHaveNoRelations) {
  files->put("/w/right.part", right.text(true));
  auto a = assembly::Assembly::new_();
  // A placed part with neither a Derived feature nor a pattern must give an empty list, not an
  // entry without a relation.
  a.state.instances.push_back(part_instance(1, right, "right.part", 1));
  EXPECT_TRUE(features::relationships(a, lib).empty());
}

}  // namespace
}  // namespace ombric_assembly
