// An open assembly document in /p/asm reading its designs from in-memory files, and small part designs.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "cadkernel/ops/primitives.hpp"
#include "ombric_core/assembly_doc.hpp"
#include "resolve_fixture.hpp"

namespace ombric_core::assembly_doc::doc_fixture {

// A design of one box from the origin to `size`, its feature named "Box".
inline ombric_part::part::Part box_design(cadkernel::math::Vec3 size) {
  auto part = ombric_part::part::Part::new_();
  std::vector<cadkernel::topo::Solid> solids{cadkernel::ops::primitives::make_box({0, 0, 0}, size).value()};
  part.add("Box", ombric_part::feature::FeatureKind::import("box.step", std::move(solids)));
  return part;
}

// A new document with the design "A" (one 5 mm box) in /p/asm/a.part.
struct OnDocFiles : ::testing::Test {
  std::shared_ptr<ombric_assembly::resolve_fixture::MemFiles> files =
      std::make_shared<ombric_assembly::resolve_fixture::MemFiles>();
  cadkernel::vfs::Restore guard{files};
  ombric_part::part::Part design = ombric_assembly::resolve_fixture::boxes_design("A", 1);
  AssemblyDocument doc = AssemblyDocument::new_("/p/asm");

  void SetUp() override { files->put("/p/asm/a.part", design.text(true)); }
  // Places the design by its path at a point; the first placed is fixed.
  std::uint64_t place(const char* path, const ombric_part::part::Part& placed, cadkernel::math::Vec3 at = {}) {
    cadkernel::math::Frame frame;
    frame.o = at;
    auto id = doc.assembly.insert("", ombric_assembly::model::Source::part(placed.state.meta.id, path), frame);
    EXPECT_TRUE(id);
    return id.value_or(0);
  }
};

}  // namespace ombric_core::assembly_doc::doc_fixture
