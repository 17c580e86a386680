// The SVG import: the element walk with its frame stack, the root's size and view box, and the shapes
// added to a copy of the sketch.
#include <cmath>
#include <utility>

#include <fmt/core.h>

#include "base/numtext.hpp"
#include "base/try.hpp"
#include "base/utf8.hpp"
#include "dxf/reader.hpp"
#include "ombric_sketch/model.hpp"
#include "svg/reader.hpp"

namespace ombric_sketch::svg {

namespace {

using model::Vec2;

// Elements whose whole content is left out, and elements left out without a count.
bool hidden(std::string_view name) {
  return name == "defs" || name == "mask" || name == "clipPath" || name == "pattern" || name == "symbol" ||
         name == "marker" || name == "metadata";
}
bool quiet(std::string_view name) { return name == "desc" || name == "style" || name == "title"; }
bool group(std::string_view name) { return name == "svg" || name == "g" || name == "a" || name == "switch"; }

double number_of(const Tag& tag, std::string_view key) { return first_number(tag.attribute(key).value_or("")); }

// The scale (mm per user unit) and base transform the root element sets. A size that is not a positive
// length, or a view box without area, is refused: it would flatten or mirror the drawing.
std::expected<std::pair<double, Transform>, std::string> root_frame(const Tag& tag) {
  std::optional<double> size[2];
  const char* names[2] = {"width", "height"};
  for (std::size_t k = 0; k < 2; ++k) {
    const auto text = tag.attribute(names[k]);
    if (!text) continue;
    size[k] = root(*text);
    // The test is written as a negated "greater than" so that NaN, which fails every such
    // comparison, is refused along with zero and negative sizes. An attribute that gives no length
    // at all leaves its slot empty and is no error.
    if (size[k] && !(*size[k] > 0.0 && std::isfinite(*size[k]))) {
      return std::unexpected(fmt::format("SVG: {} {} is not a positive length", names[k], base::utf8_lossy(*text)));
    }
  }
  const std::vector<double> box = numbers(tag.attribute("viewBox").value_or(""));
  // A viewBox that doesn't hold exactly four numbers is ignored, and the default frame at the end
  // applies.
  if (box.size() == 4) {
    if (!(box[2] > 0.0 && box[3] > 0.0 && std::isfinite(box[0]) && std::isfinite(box[1]) && std::isfinite(box[2]) &&
          std::isfinite(box[3]))) {
      return std::unexpected(fmt::format("SVG: viewBox {} has no area", base::utf8_lossy(*tag.attribute("viewBox"))));
    }
    // One scale serves both axes, so shapes keep their proportions. When both sizes are given the
    // smaller ratio wins: 100 by 30 mm over a box of 200 by 100 gives 0.5 and 0.3, hence 0.3.
    double s = size[0] ? *size[0] / box[2] : MM_PER_PX;
    if (size[1]) s = std::min(s, *size[1] / box[3]);
    // SVG's y axis points down, so the y scale is negative, and the offsets bring the box's corner
    // to the origin. With s = 0.5 and a box starting at (10, 20), the point (10, 20) lands on (0,
    // 0) and (30, 60) on (10, -20).
    const Transform base{s, 0.0, 0.0, -s, -s * box[0], s * box[1]};
    // Finite inputs can still divide to zero or multiply to infinity, so the results are tested as
    // well.
    if (!(s > 0.0 && std::isfinite(s) && std::isfinite(base.e) && std::isfinite(base.f)))
      return std::unexpected(std::string("SVG: the size and viewBox give no usable scale"));
    return std::pair{s, base};
  }
  return std::pair{MM_PER_PX, Transform{MM_PER_PX, 0.0, 0.0, -MM_PER_PX, 0.0, 0.0}};
}

// A rect's outline: four lines, or the rounded path.
std::expected<void, std::string> rect(const Tag& tag, const Transform& t, std::vector<dxf::Shape>& out) {
  const double x = number_of(tag, "x"), y = number_of(tag, "y");
  const double w = number_of(tag, "width"), h = number_of(tag, "height");
  const bool has_rx = tag.attribute("rx").has_value(), has_ry = tag.attribute("ry").has_value();
  double rx = number_of(tag, "rx"), ry = number_of(tag, "ry");
  // If only one radius is given it serves for both. This has to come before the clamping, because
  // each radius is limited by its own side.
  if (has_rx && !has_ry) ry = rx;
  if (has_ry && !has_rx) rx = ry;
  // A radius can't exceed half its side, or opposite corners would overlap. With width 10 an rx of
  // 8 becomes 5, and the straight top edge shrinks to zero length.
  rx = std::min(rx, w / 2.0);
  ry = std::min(ry, h / 2.0);
  if (rx > 0.0 && ry > 0.0) {
    // The outline is spelled as path data and sent through path(), so rounded corners use the same
    // arc handling as a path element.
    std::string d;
    const auto put = [&d](std::string_view word, std::initializer_list<double> values) {
      d += word;
      for (const double v : values) {
        base::append_display(d, v);
        d += ' ';
      }
    };
    const auto corner = [&](double px, double py) {
      // After the radii come rotation 0, large-arc flag 0 and sweep flag 1. The sweep fits the
      // direction of the outline, rightwards along the top and then down; reversing either one
      // alone would turn the corners inwards.
      put("A", {rx, ry, 0.0, 0.0, 1.0, px, py});
    };
    put("M", {x + rx, y});
    put("H", {x + w - rx});
    corner(x + w, y + ry);
    put("V", {y + h - ry});
    corner(x + w - rx, y + h);
    put("H", {x + rx});
    corner(x, y + h - ry);
    put("V", {y + ry});
    corner(x + rx, y);
    d += 'Z';
    return path(d, t, out);
  }
  const Vec2 corners[4] = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
  element(corners, true, t, out);
  return {};
}

// The shapes of one shape element, or false when the element is no shape element.
std::expected<bool, std::string> shape(const Tag& tag, const Transform& t, std::vector<dxf::Shape>& out) {
  const std::string_view name = tag.name;
  if (name == "path") {
    BASE_TRY(path(tag.attribute("d").value_or(""), t, out));
  } else if (name == "line") {
    const Vec2 ends[2] = {{number_of(tag, "x1"), number_of(tag, "y1")}, {number_of(tag, "x2"), number_of(tag, "y2")}};
    element(ends, false, t, out);
  } else if (name == "polyline" || name == "polygon") {
    element(point_list(tag.attribute("points").value_or("")), name == "polygon", t, out);
  } else if (name == "rect") {
    BASE_TRY(rect(tag, t, out));
  } else if (name == "circle" || name == "ellipse") {
    const double rx = number_of(tag, name == "circle" ? "r" : "rx"), ry = number_of(tag, name == "circle" ? "r" : "ry");
    const Vec2 c{number_of(tag, "cx"), number_of(tag, "cy")};
    // The centre takes the full transform, but the two half axes take only its linear part,
    // because they are directions and must not be shifted. Passing both axes lets a rotated or
    // skewed ellipse come out right.
    if (auto s = conic(false, t(c), t.linear({rx, 0.0}), t.linear({0.0, ry}), 0.0, 0.0)) out.push_back(std::move(*s));
  } else {
    return false;
  }
  return true;
}

}  // namespace

}  // namespace ombric_sketch::svg

namespace ombric_sketch::model {

// Walks the tags once, collecting transformed shapes, and touches the sketch only in the final
// assignment. An error returned at any earlier point leaves it as it was.
std::expected<dxf::DxfImport, std::string> Sketch::import_svg(std::string_view text) {
  using svg::Transform;
  svg::Scanner scanner(text);
  dxf::DxfImport report;
  std::vector<dxf::Shape> shapes;
  std::vector<Transform> frames;
  // The transform that applies to children of the innermost open element; frames holds the values
  // to return to as elements close.
  Transform current;
  bool rooted = false;
  // Open elements inside left-out content; no frames are kept for them.
  std::size_t hidden_depth = 0;
  for (;;) {
    BASE_ASSIGN_OR_RETURN(const std::optional<svg::Tag> next, scanner.next());
    if (!next) break;
    const svg::Tag& tag = *next;
    if (tag.closing) {
      // Closing tags are matched by depth, not by name. Inside left-out content they only lower
      // the counter, as no frame was pushed there; a surplus closing tag with no open frame is
      // ignored.
      if (hidden_depth > 0) {
        --hidden_depth;
      } else if (!frames.empty()) {
        current = frames.back();
        frames.pop_back();
      }
      continue;
    }
    const bool opens = !tag.self_closing;
    if (opens && frames.size() + hidden_depth >= svg::MAX_OPEN_ELEMENTS)
      return std::unexpected("SVG: elements nested more than " + std::to_string(svg::MAX_OPEN_ELEMENTS) + " deep");
    if (hidden_depth > 0) {
      // Nested openings are counted so that only the hidden element's own end tag brings the depth
      // back to 0. A defs holding a g goes 1, 2, then 1 and 0 as they close.
      hidden_depth += opens ? 1 : 0;
      continue;
    }
    if (svg::hidden(tag.name)) {
      hidden_depth = opens ? 1 : 0;
      continue;
    }
    BASE_ASSIGN_OR_RETURN(const Transform own, svg::parse_transform(tag.attribute("transform").value_or("")));
    Transform full = current * own;
    // Only the first svg element sets the scale, and its base replaces the current transform. A
    // nested svg acts as a plain group: its transform counts, its size and viewBox are not read.
    if (tag.name == "svg" && !rooted) {
      rooted = true;
      BASE_ASSIGN_OR_RETURN(const auto frame, svg::root_frame(tag));
      const auto& [s, base] = frame;
      report.scale = s;
      full = base * own;
    }
    // Groups and quiet elements are neither drawn nor counted, yet they still push a frame below,
    // so their end tags find one to pop.
    if (!svg::group(tag.name) && !svg::quiet(tag.name)) {
      BASE_ASSIGN_OR_RETURN(const bool drawn, svg::shape(tag, full, shapes));
      dxf::count(drawn ? report.imported : report.skipped, tag.name);
      // Tested after each element, so an oversized drawing stops the walk early instead of being
      // collected in full first.
      if (shapes.size() > svg::MAX_SHAPES)
        return std::unexpected("SVG: more than " + std::to_string(svg::MAX_SHAPES) + " shapes");
    }
    if (opens) {
      frames.push_back(current);
      current = full;
    }
  }
  if (!rooted) return std::unexpected(std::string("SVG: no <svg> element"));
  BASE_TRY(dxf::check_shape_count("SVG", shapes.size()));
  // Adding, validating and the size check all work on this copy, because each of them can fail
  // after shapes have already gone in.
  Sketch copy = *this;
  BASE_TRY(copy.add_shapes(std::move(shapes), report, 1.0));
  BASE_TRY(copy.validate());
  BASE_TRY(dxf::check_text_size("SVG", copy));
  *this = std::move(copy);
  return report;
}

}  // namespace ombric_sketch::model
