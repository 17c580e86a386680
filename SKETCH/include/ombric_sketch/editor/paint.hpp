// The editor's flat paint list: coloured lines, circles, filled rectangles and texts, with marks telling
// the coordinate space each run of items lives in.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "ombric_sketch/model/vec2.hpp"

namespace ombric_sketch::editor {

// Red, green, blue and alpha, each 0 to 1.
using Colour = std::array<double, 4>;

// Widths and text sizes are canvas pixels.
struct Paint {
  struct Rect {
    Colour colour{};
    model::Vec2 min;
    model::Vec2 size;
    friend bool operator==(const Rect&, const Rect&) = default;
  };
  struct Line {
    Colour colour{};
    model::Vec2 from;
    model::Vec2 to;
    double width = 1.0;
    friend bool operator==(const Line&, const Line&) = default;
  };
  // An outline of the stroke width, or a disc when filled.
  struct Circle {
    model::Vec2 centre;
    double radius = 0.0;
    Colour colour{};
    double width = 1.0;
    bool filled = false;
    friend bool operator==(const Circle&, const Circle&) = default;
  };
  // One line of text; `pos` is its top-left corner and `size` the font size.
  struct Text {
    std::string text;
    model::Vec2 pos;
    double size = 0.0;
    Colour colour{};
    friend bool operator==(const Text&, const Text&) = default;
  };

  using Kind = std::variant<Rect, Line, Circle, Text>;
  Kind kind;

  Paint(Rect v) : kind(v) {}               // NOLINT: a paint item is one of its kinds
  Paint(Line v) : kind(v) {}               // NOLINT
  Paint(Circle v) : kind(v) {}             // NOLINT
  Paint(Text v) : kind(std::move(v)) {}    // NOLINT

  friend bool operator==(const Paint&, const Paint&) = default;

  template <class K>
  const K* as() const {
    return std::get_if<K>(&kind);
  }
};

// Where a run of paint items lives: model millimetres (y up), or pixel offsets (y down) from the canvas
// position of a model anchor, for items that keep their size at every zoom.
struct Space {
  struct Model {
    friend bool operator==(const Model&, const Model&) = default;
  };
  struct Screen {
    model::Vec2 anchor;
    friend bool operator==(const Screen&, const Screen&) = default;
  };
  using Kind = std::variant<Model, Screen>;
  Kind kind = Model{};

  friend bool operator==(const Space&, const Space&) = default;
};

// A paint list being built, every coordinate still a canvas pixel. Items from a mark's start up to the
// next mark belong to its space (of marks sharing a start the last counts); items before the first mark
// to the model.
struct Layers {
  std::vector<Paint> paints;
  std::vector<std::pair<std::size_t, Space>> marks;

  friend bool operator==(const Layers&, const Layers&) = default;

  void model() { marks.emplace_back(paints.size(), Space{Space::Model{}}); }
  void screen(double x, double y) { marks.emplace_back(paints.size(), Space{Space::Screen{{x, y}}}); }
};

// Appends a line dashed about every 10 px (60 % drawn) or a dashed circle; other items unchanged.
void paint_construction(std::vector<Paint>& paints, Paint item);
// The standard canvas label: 11 px text at (x, y).
void text(std::vector<Paint>& paints, std::string text, double x, double y);

}  // namespace ombric_sketch::editor
