// Bodies and files shared by the STEP export and import tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "cadkernel/io/step.hpp"
#include "cadkernel/io/step_structure.hpp"
#include "cadkernel/topo.hpp"

namespace step_test {

// The body, or an empty one after a test failure naming the error.
inline cadkernel::topo::Solid value(cadkernel::Result<cadkernel::topo::Solid> r) {
  EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().display());
  return r ? std::move(*r) : cadkernel::topo::Solid{};
}

// The same faces turned inside out: every face reversed and its loops run backwards.
inline cadkernel::topo::Solid inside_out(cadkernel::topo::Solid s) {
  for (cadkernel::topo::Face& f : s.faces) {
    f.reversed = !f.reversed;
    for (auto& loop : f.loops) {
      std::reverse(loop.begin(), loop.end());
      for (cadkernel::topo::Coedge& c : loop) c.fwd = !c.fwd;
    }
  }
  return s;
}

inline std::string exported(const cadkernel::io::step::StepAssembly& a) {
  const auto text = cadkernel::io::step::write_assembly_with(a, {});
  EXPECT_TRUE(text.has_value()) << (text ? "" : text.error().display());
  return text ? *text : std::string();
}

inline cadkernel::io::step::StepAssembly imported(const std::string& text, const cadkernel::control::Control& c = {}) {
  auto a = cadkernel::io::step_structure::read_assembly_with(text, c);
  EXPECT_TRUE(a.has_value()) << (a ? "" : a.error().display());
  return a ? std::move(*a) : cadkernel::io::step::StepAssembly{};
}

}  // namespace step_test
