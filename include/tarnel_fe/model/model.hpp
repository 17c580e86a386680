// The front end's light record of one open design: parameters with ranges, feature rows with titles, the
// display parts made by the design's builder and an optional drawing sheet. Plain data, copied freely;
// features and parts are addressed by index, parameters by name.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tarnel_fe/model/colour.hpp"
#include "tarnel_fe/model/geom.hpp"

namespace tarnel_fe::model {

// Kind of document; a new document opens in the matching mode.
enum class ModelKind : std::uint8_t { Design = 0, Assembly = 1, Drawing = 2 };

enum class ParamMeasure : std::uint8_t { Length = 0, Angle = 1, Count = 2 };

enum class FeatureKind : std::uint8_t {
  Sketch = 0,
  Extrude = 1,
  Cut = 2,
  Revolve = 3,
  RevolveCut = 4,
  Fillet = 5,
  Chamfer = 6,
  Shell = 7,
  Hole = 8,
  Mirror = 9,
  Pattern = 10,
  Plane = 11,
  Part = 12,
  Mate = 13,
  View = 14,
  FrontPlane = 15,
  TopPlane = 16,
  RightPlane = 17,
};

// "Sketch", "Revolve cut", "Front plane", …: the word of titles and default names.
std::string_view word(FeatureKind kind);

struct Param {
  // The expression the value follows, shown beside it; none for a free parameter.
  std::optional<std::string> formula;
  // Looked up by exact, case-sensitive name.
  std::string name;
  // Indices of the feature rows it drives.
  std::vector<std::size_t> drives;
  // Millimetres, degrees or a count, by `measure`.
  double value = 0;
  // Allowed range, inclusive.
  double min = 0;
  double max = 0;
  // Listed first among the few numbers worth changing.
  bool key = false;
  ParamMeasure measure = ParamMeasure::Length;

  friend bool operator==(const Param&, const Param&) = default;
};

// A model tree row's state, numbered as the tree's marks.
enum class FeatureState : std::uint8_t { Fine = 0, Failed = 1, Warning = 2, Suppressed = 3 };

// One row of the model tree.
struct Feature {
  std::string name;
  // Indices of the parts it makes or changes.
  std::vector<std::size_t> parts;
  // Extra text of the row; empty for none.
  std::string note;
  std::vector<std::pair<std::string, double>> values;
  std::vector<std::string> options;
  // Title of the sketch (or other pick) it was made from.
  std::optional<std::string> source;
  FeatureState state = FeatureState::Fine;
  FeatureKind kind = FeatureKind::Sketch;

  static Feature new_(FeatureKind kind, std::string name, std::vector<std::size_t> parts);
  // The name itself when it is the kind word, a space and an unsigned 32-bit number ("Extrude 3"); else
  // the word, " · " and the name ("Sketch · Board outline").
  std::string title() const;

  // Values compare as doubles with ==.
  friend bool operator==(const Feature&, const Feature&) = default;
};

// One display part.
struct Part {
  std::string name;
  // Millimetres, model coordinates, Z up.
  geom::Mesh3 mesh;
  // Process and material ("PLA · Print"); may be empty.
  std::string label;
  // Hidden parts take no part in bounds.
  bool shown = true;
  PartColour colour = PartColour::Default;

  friend bool operator==(const Part&, const Part&) = default;
};

// A dimension drawn on the design: the line runs from `from` + offset·dir to `to` + offset·dir.
struct Dim3 {
  std::string param;
  std::size_t index = 0;
  std::array<float, 3> from{};
  std::array<float, 3> to{};
  std::array<float, 3> dir{};
  float offset = 0;

  friend bool operator==(const Dim3&, const Dim3&) = default;
};

// A view of a drawing sheet, in view millimetres: a point p lands on the sheet at `at` + scale·p.
struct View2d {
  std::string name;
  // Segments x0, y0, x1, y1.
  std::vector<std::array<float, 4>> lines;
  std::vector<std::array<float, 4>> hidden;
  // Centre x, centre y, radius.
  std::vector<std::array<float, 3>> circles;
  std::array<float, 2> at{};
  float scale = 1;

  friend bool operator==(const View2d&, const View2d&) = default;
};

// A linear dimension of a sheet, sheet millimetres.
struct Dim2d {
  std::string text;
  std::array<float, 2> from{};
  std::array<float, 2> to{};
  // Signed distance of the dimension line from the measured points.
  float offset = 0;

  friend bool operator==(const Dim2d&, const Dim2d&) = default;
};

struct Sheet {
  std::vector<View2d> views;
  std::vector<Dim2d> dims;
  std::vector<std::pair<std::string, std::string>> title_block;
  // Width and height, millimetres.
  std::array<float, 2> paper{};

  friend bool operator==(const Sheet&, const Sheet&) = default;
};

struct Model;

// What a builder makes.
struct Built {
  std::vector<Part> parts;
  std::optional<Sheet> sheet;
};

// A design's builder: a plain function of the model reading only its parameters, features and rollback
// position; it keeps no state and cannot fail.
using Builder = Built (*)(const Model&);
// The dimensions the viewport draws on a design.
using DimsFn = std::vector<Dim3> (*)(const Model&);

// Makes nothing: the builder of kernel designs and assemblies.
Built build_nothing(const Model& model);
// No dimensions.
std::vector<Dim3> no_dims(const Model& model);

// Min and max corners.
struct Box {
  std::array<float, 3> min{};
  std::array<float, 3> max{};
  friend bool operator==(const Box&, const Box&) = default;
};

struct Model {
  std::vector<Param> params;
  std::vector<Feature> features;
  // Made by the last rebuild.
  std::vector<Part> parts;
  std::optional<Sheet> sheet;
  Builder builder = build_nothing;
  DimsFn dims = no_dims;
  // Features at this index or later count as not built.
  std::size_t rollback = 0;
  ModelKind kind = ModelKind::Design;

  // Takes the lists, gives part-making rows without a source the title of the nearest earlier sketch with
  // the same parts list, sets rollback after the last feature and rebuilds once.
  static Model new_(ModelKind kind, std::vector<Param> params, std::vector<Feature> features, Builder builder);

  // Runs the builder and installs its parts and sheet; names and shown flags of the parts there were carry
  // over by index.
  void rebuild();
  // Around every vertex of the shown parts; all zero when there is none.
  Box bounds() const;
  // Indices of the features the parameter drives (those past the feature list left out).
  std::vector<std::size_t> drives(std::string_view name) const;
  // Indices of the parts whose geometry changes when the parameter is stepped by one (down at its maximum).
  std::vector<std::size_t> moved_by(std::string_view name) const;
  // A parameter's value as builders read it: single precision, 0 when there is no such parameter.
  float value(std::string_view name) const;
};

// The default name of a new feature: the kind word and one more than the features of that kind.
std::string next_name(const std::vector<Feature>& features, FeatureKind kind);

}  // namespace tarnel_fe::model
