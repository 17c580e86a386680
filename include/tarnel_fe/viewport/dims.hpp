// The driving dimensions of a front-end model over the 3D view: extension lines, a dimension line with two
// arrowheads and a chip with the parameter's name and value that scrubs it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tarnel_fe/model/model.hpp"
#include "tarnel_fe/props/expr.hpp"
#include "tarnel_fe/props/fields/value.hpp"
#include "tarnel_fe/props/table.hpp"
#include "tarnel_fe/viewport/nav.hpp"
#include "tarnel_fe/viewport/painter.hpp"

namespace tarnel_fe::viewport::dims {

// The chips' fields: what each shows and the memory of a scrub in progress.
using props::fields::FieldMem;
using props::fields::ValueSpec;

struct DimState {
  // Seconds of the application clock.
  std::optional<double> first_shown;
  FieldMem field;
  // What each parameter drives, for the chips' explanations.
  props::table::DrivesCache drives;
};

struct ScrubOut {
  // Hovered or dragged.
  bool hot = false;
  // A value the user scrubbed to this frame.
  std::optional<double> value;
  // On the release that ends a scrub: the value it started from (the change is then one undo step).
  std::optional<double> from;
};

// The toolkit's side of a chip: the scrub handle, what a parameter drives, the kind's step line.
class DimHooks {
 public:
  virtual ~DimHooks() = default;
  virtual ScrubOut scrub_handle(const layout::Rect& chip, const ValueSpec& spec, FieldMem& mem, float centre_y) = 0;
  // The sentence of what the parameter at this index drives; none when it drives nothing.
  virtual std::optional<std::string> drives(const model::Model& model, std::size_t param) = 0;
  virtual std::string step_line(props::expr::Kind kind) = 0;
  virtual void repaint() = 0;
};

// The hooks over the value field's scrub handle and the kinds' step lines; `drives` is the owner's sentence of
// what a parameter drives (none: nothing is said).
class FieldHooks final : public DimHooks {
 public:
  using Drives = std::function<std::optional<std::string>(const model::Model&, std::size_t)>;
  explicit FieldHooks(props::fields::Ui& ui, Drives drives = {}) : ui_(ui), drives_(std::move(drives)) {}
  // The drive sentences of the parameter table, counted for the tab in `cache` (the owner's, kept between
  // frames).
  FieldHooks(props::fields::Ui& ui, props::table::DrivesCache& cache, std::string tab);
  ScrubOut scrub_handle(const layout::Rect& chip, const ValueSpec& spec, FieldMem& mem, float centre_y) override;
  std::optional<std::string> drives(const model::Model& model, std::size_t param) override;
  std::string step_line(props::expr::Kind kind) override;
  void repaint() override;

 private:
  props::fields::Ui& ui_;
  Drives drives_;
};

struct DimFrame {
  const layout::Rect& canvas;
  const nav::Camera& camera;
  // Present parts by index.
  std::span<const bool> parts;
  const model::Model& model;
  const renderer::Palette& palette;
  double clock = 0;
  // The pointer's latest position, if any.
  std::optional<renderer::V2> pointer;
  // The records drawn in place of the model's dimension function's, when given.
  const std::vector<model::Dim3>* records = nullptr;
};

// A parameter set by scrubbing, for the caller to queue: a live step, or with `from` the release that commits
// the scrub as one undo step from that value.
struct ParamChange {
  std::string name;
  double value = 0;
  std::optional<double> from;
  friend bool operator==(const ParamChange&, const ParamChange&) = default;
};

// One kept dimension as drawn: the projected points, and the chip when drawn.
struct DrawnDim {
  std::size_t index = 0;
  renderer::V2 a1{}, b1{}, a2{}, b2{};
  bool extensions = false;
  bool lit = false;
  layout::Rect chip{};
};

// Paints the dimensions; returns the changes in order. `drawn` (when given) receives what was drawn.
std::vector<ParamChange> show(renderer::Painter& painter, const DimFrame& frame, DimState& state, DimHooks& hooks,
                              std::vector<DrawnDim>* drawn = nullptr);

}  // namespace tarnel_fe::viewport::dims
