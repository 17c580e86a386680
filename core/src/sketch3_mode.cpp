// Opening a 3D sketch session and committing its sketch into the part.
#include "ombric_core/sketch3_mode.hpp"

#include <cmath>
#include <memory>
#include <utility>

#include "ombric_core/sketch_mode.hpp"
#include "ombric_part/part.hpp"

namespace ombric_core::sketch3_mode {

namespace {

namespace fk = ombric_part::feature;
using ombric_sketch::sketch3d::editor::Editor3;
using ombric_sketch::sketch3d::model::Sketch3;

constexpr double STEP_MM = 5.0;

// Sets the millimetres per unit and a step of about 5 mm expressed in that unit. At 25.4 mm per
// unit, 5 / 25.4 is about 0.197, which nice_step rounds to 0.2.
void set_units(Editor3& editor, fk::LengthUnit unit) {
  if (unit == fk::LengthUnit::Millimeter) {
    editor.unit = 1.0;
    editor.step = STEP_MM;
    return;
  }
  const double f = fk::mm_per_unit(unit);
  editor.unit = f;
  const double step = sketch_mode::nice_step(STEP_MM / f);
  // nice_step hands back zero, negative or non-finite input unchanged, so such a step is dropped
  // and the editor keeps the one it had.
  if (step > 0.0 && std::isfinite(step)) editor.step = step;
}

}  // namespace

// An unknown id and a feature of another kind end in the same error, since both leave the kind
// pointer null.
std::expected<Sketch3Session, std::string> Sketch3Session::begin(const ombric_part::part::Part& part, std::uint64_t id) {
  const auto at = part.state.find(id);
  const auto* kind = at ? part.state.features[*at].kind.as<fk::FeatureKind::Sketch3D>() : nullptr;
  if (kind == nullptr) return std::unexpected(std::string("not a 3D sketch"));
  Editor3 editor = Editor3::new_();
  set_units(editor, part.state.meta.units);
  // A feature that has no sketch yet opens as an empty one. The session also keeps this copy,
  // apart from the one being edited.
  const Sketch3 stored = kind->sketch ? *kind->sketch : Sketch3{};
  if (auto loaded = editor.set_sketch(stored); !loaded) return std::unexpected(std::move(loaded.error()));
  return Sketch3Session{id, std::move(editor), stored};
}

Sketch3Session Sketch3Session::new_in(fk::LengthUnit unit) {
  Editor3 editor = Editor3::new_();
  set_units(editor, unit);
  // The empty id marks a sketch without a feature, the same form in which commit takes a request
  // to add one.
  return Sketch3Session{std::nullopt, std::move(editor), Sketch3{}};
}

// Without an id a new feature is added under the name; with an id the name is not used and the
// existing feature keeps its own.
std::expected<std::uint64_t, std::string> commit(ombric_part::part::Part& part, std::optional<std::uint64_t> feature,
                                                 const std::string& name, Sketch3 sketch) {
  if (!feature) return part.add_bound(name, fk::FeatureKind::Sketch3D{std::move(sketch)}, {});
  const auto at = part.index(*feature);
  if (!at) return std::unexpected("no feature #" + std::to_string(*feature));
  // The change is made on a copy and handed over whole by part.commit, so the part's state is not
  // seen half edited.
  ombric_part::part::State next = part.state;
  if (next.features[*at].kind.as<fk::FeatureKind::Sketch3D>() != nullptr) {
    // A new Sketch3 object takes the place of the old one, which is not written into.
    next.features.edit(*at).kind.as<fk::FeatureKind::Sketch3D>()->sketch = std::make_unique<Sketch3>(std::move(sketch));
  }
  part.commit(std::move(next));
  return *feature;
}

}  // namespace ombric_core::sketch3_mode
