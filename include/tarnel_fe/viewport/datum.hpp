// Datum planes and reference features of a part design as the 3D view draws them: patches sized to the
// model, axis, point, curve and frame forms, their name chips kept clear of each other and of the view's edge,
// and the pointer test against a form's segments.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cadkernel/math.hpp"
#include "tarnel_fe/fwd.hpp"
#include "tarnel_fe/viewport/painter.hpp"

namespace tarnel_fe::viewport::datum {

using P3 = std::array<double, 3>;
using renderer::V2;
// Min x, y, z, then max x, y, z.
using ModelBox = std::array<float, 6>;

struct Datum {
  std::string name;
  std::uint64_t feature = 0;
  // (−X, −Y), (+X, −Y), (+X, +Y), (−X, +Y) of the plane's axes.
  std::array<P3, 4> corners{};
};

struct RefForm {
  struct Axis {
    P3 a{}, b{};
  };
  struct Point {
    P3 p{};
  };
  struct Curve {
    std::vector<P3> points;
  };
  struct Frame {
    P3 origin{}, x{}, y{}, z{};
  };
  struct None {};
  std::variant<Axis, Point, Curve, Frame, None> value = None{};
};

struct Reference {
  RefForm form;
  std::string name;
  std::uint64_t feature = 0;
};

// Model to screen, and the model length of one screen point at a model point.
struct Projector {
  std::function<V2(const P3&)> screen;
  std::function<double(const P3&)> point_length;
};

// 20 mm in the thread's length unit, as a 32-bit float.
float twenty_mm();

std::array<P3, 4> patch(const cadkernel::math::Frame& plane, const ModelBox& box);
// Shown, built datum planes with a name, in feature order.
std::vector<Datum> of(const ombric_part::part::Part& part, const ModelBox& box);
RefForm form_of(std::string_view kind_key, const std::optional<cadkernel::math::Frame>& axis,
                const std::optional<cadkernel::math::Vec3>& point,
                const cadkernel::geom::nurbs::curve::NurbsCurve* curve, const ModelBox& box);
// Shown, built coordinate systems, points, helices and axes with a drawable form and a name.
std::vector<Reference> references(const ombric_part::part::Part& part, const ModelBox& box);

// The rectangles a frame's arrows and letters cover; none for other forms.
std::vector<layout::Rect> marks(const RefForm& form, const Projector& projector);

// How a form is drawn: as it stands, picked or hovered, or being made.
enum class Role : std::uint8_t { Normal = 0, Lit = 1, Made = 2 };

void paint_form(renderer::Painter& painter, const layout::Rect& clip, const RefForm& form, std::string_view name,
                Role role, const Projector& projector, std::vector<layout::Rect>& placed, V2 origin,
                const renderer::Palette& palette);
// The chip at the first candidate (its bottom-left corner) clear of the placed chips, else the first.
layout::Rect first_clear(renderer::Painter& painter, const layout::Rect& clip, std::span<const V2> candidates,
                         std::string_view name, std::span<const layout::Rect> placed,
                         const renderer::Palette& palette);
// The chip at the topmost point 16 points inside the clip clear of the placed chips (or the topmost; the last
// point when none is inside); the empty rectangle for no points.
layout::Rect name_chip_clear(renderer::Painter& painter, const layout::Rect& clip, std::span<const V2> points,
                             std::string_view name, std::span<const layout::Rect> placed,
                             const renderer::Palette& palette);
// A plane being made, through the renderer's camera.
void paint_one(renderer::Painter& painter, const layout::Rect& clip, const std::array<P3, 4>& corners,
               std::string_view name, const ombric_core::camera::Camera& camera, const renderer::Palette& palette,
               V2 offset);

struct SegmentHit {
  float distance = 0;
  P3 point{};
};
// The pointer against the projected segment ab within the tolerance; the model point is the segment's point
// nearest the pick ray.
std::optional<SegmentHit> segment_at(const Projector& projector, V2 pointer, float tolerance, const P3& ray_origin,
                                     const P3& ray_dir, const P3& a, const P3& b);

}  // namespace tarnel_fe::viewport::datum
