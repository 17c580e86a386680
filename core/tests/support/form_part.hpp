// A built part for the form tests: the parameter a = 5, a 10 × 20 rectangle sketched on the front plane,
// and the keys of its regions.
#pragma once

#include <cstdint>
#include <vector>

#include "ombric_core/form.hpp"
#include "ombric_part/feature/kind.hpp"
#include "ombric_part/part.hpp"
#include "ombric_sketch/model.hpp"

namespace ombric_core::testing {

struct FormPart {
  ombric_part::part::Part part = ombric_part::part::Part::new_();
  std::uint64_t sketch = 0;
  std::vector<ombric_part::region::RegionKey> regions;

  FormPart() {
    (void)part.set_param("a", "5");
    ombric_sketch::model::Sketch s;
    s.add_line(0, 0, 10, 0);
    s.add_line(10, 0, 10, 20);
    s.add_line(10, 20, 0, 20);
    s.add_line(0, 20, 0, 0);
    sketch = part.add_sketch("Sketch 1", std::move(s), form::StandardPlane::placement(0));
    const auto& results = part.rebuild();
    for (const auto& r : results.back().regions) regions.push_back(r.key);
  }

  // A form of the kind on the rectangle, all its regions picked.
  form::Form on_sketch(form::FormKind kind) const {
    form::Form f = form::Form::blank(std::move(kind));
    f.sketch = sketch;
    f.regions = regions;
    return f;
  }
};

}  // namespace ombric_core::testing
