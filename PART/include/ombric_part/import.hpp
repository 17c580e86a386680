// A STEP file read for import before a design is made from it: its solids placed by the file's assembly
// tree, their names, the declared unit, the model's size and the record of the check passes that make the
// freeform faces exact in the background.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "cadkernel/topo.hpp"

namespace cadkernel {
class Error;
}
namespace cadkernel::control {
struct Control;
}

namespace ombric_part::import {

// The failure of reading or checking: the stop flag was raised, or a sentence saying why.
struct ImportError {
  struct Stopped {
    friend bool operator==(const Stopped&, const Stopped&) = default;
  };
  struct Failed {
    std::string sentence;
    friend bool operator==(const Failed&, const Failed&) = default;
  };
  std::variant<Stopped, Failed> value;

  // Cancelled becomes Stopped, any other error Failed with its display text.
  static ImportError from(const cadkernel::Error& error);
  static ImportError failed(std::string sentence) { return {Failed{std::move(sentence)}}; }
  bool stopped() const { return std::holds_alternative<Stopped>(value); }
  // "stopped", or the sentence.
  std::string text() const;
  friend bool operator==(const ImportError&, const ImportError&) = default;
};

// The faces a check pass makes exact; the numbers are stable.
enum class CheckPass : std::uint8_t { Cylinders = 0, FlatFaces = 1 };

// What the passes run so far did.
struct Checked {
  std::vector<CheckPass> passes;   // in the order they ran
  std::vector<std::string> notes;  // the recognition's notes, solid by solid, pass after pass
  // Faces made exact with fit codes 1 to 3, with fit code 0, edges given exact curves, faces left as they were.
  std::array<std::uint64_t, 4> counts{};
  friend bool operator==(const Checked&, const Checked&) = default;
};

// Millimetres per unit of a STEP unit code: 0 mm, 1 cm, 2 µm, 3 m, 4 inch, 5 foot; 6 (none) and anything
// else count as millimetres.
double step_unit_mm(std::uint8_t code);

struct StepRead {
  std::vector<cadkernel::topo::Solid> solids;   // placed, in millimetres as read
  std::vector<std::optional<std::string>> names;  // one per solid
  Checked checked;
  std::array<double, 3> size{};  // extents of the whole model along x, y and z
  std::uint8_t unit = 6;         // the unit code the file declares

  // `read_with` without progress or stop flag; Stopped reads "stopped".
  static std::expected<StepRead, std::string> read(std::string_view bytes);
  static std::expected<StepRead, ImportError> read_with(std::string_view bytes,
                                                        const cadkernel::control::Control& control);

  // The unit code (0 to 5) that brings the model's size nearest to the reference size in millimetres, when
  // the declared reading is implausible next to it; 6 for no suggestion.
  std::uint8_t suggested_unit(double reference) const;

  // One pass over every solid; the read itself is not changed.
  std::expected<StepRead, ImportError> check_with(CheckPass pass, const cadkernel::control::Control& control) const;
  // This read with other solids and the record of more passes appended.
  StepRead with_checked(std::vector<cadkernel::topo::Solid> next, const Checked& more) const;
};

// The read's solids paired with their names, rescaled as if the file had declared the unit code (0 to 5):
// a file read as millimetres and asked for in inches comes out 25.4 times as large.
std::vector<std::pair<cadkernel::topo::Solid, std::optional<std::string>>> solids(const StepRead& read,
                                                                                   std::uint8_t code);

// The extents of a list of solids: boundary polygons of every face, and samples inside the sphere, torus and
// freeform faces.
std::array<double, 3> model_size(std::span<const cadkernel::topo::Solid> solids);

// The faces of a solid that a pass works on.
std::size_t candidate_faces(const cadkernel::topo::Solid& solid, CheckPass pass);

// One pass over the solids with progress offset by the faces already done, out of the total.
std::expected<std::pair<std::vector<cadkernel::topo::Solid>, Checked>, ImportError> check_solids_counted(
    std::span<const cadkernel::topo::Solid> solids, CheckPass pass, const cadkernel::control::Control& control,
    std::uint64_t offset, std::uint64_t total);

}  // namespace ombric_part::import
