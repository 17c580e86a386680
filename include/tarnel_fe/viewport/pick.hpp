// Picking on the CPU against the viewport scene with the orbit camera: the face, edge or reference plane under
// a screen point, hidden points and the orbit pivot.
#pragma once

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "tarnel_fe/layout.hpp"
#include "tarnel_fe/viewport/nav.hpp"
#include "tarnel_fe/viewport/scene.hpp"

namespace tarnel_fe::viewport::pick {

using scene::F3;

struct Hit {
  struct Face {
    std::uint32_t face = 0;
    F3 point{};
    std::uint64_t part = 0;
    friend bool operator==(const Face&, const Face&) = default;
  };
  struct Edge {
    std::uint32_t id = 0;
    F3 point{};
    std::uint64_t part = 0;
    friend bool operator==(const Edge&, const Edge&) = default;
  };
  struct Plane {
    scene::RefPlane plane = scene::RefPlane::Top;
    F3 point{};
    friend bool operator==(const Plane&, const Plane&) = default;
  };
  struct Nothing {
    friend bool operator==(Nothing, Nothing) = default;
  };
  std::variant<Face, Edge, Plane, Nothing> value = Nothing{};
  friend bool operator==(const Hit&, const Hit&) = default;
};

struct FaceHit {
  std::uint32_t face = 0;
  F3 point{};
  std::uint64_t part = 0;
  float t = 0.0f;
};

// An edge near the pointer.
struct Near {
  float distance = 0.0f;
  std::vector<std::uint32_t> faces;
  std::uint64_t part = 0;
  std::uint32_t id = 0;
  // The point of the edge nearest the pointer on screen.
  F3 point{};
};

struct PlaneHit {
  float t = 0.0f;
  scene::RefPlane plane = scene::RefPlane::Top;
  F3 point{};
};

// Pointers and rectangles in GUI points.
Hit pick(const scene::Scene& s, const nav::Camera& camera, const layout::Rect& rect, float x, float y);
// The nearest triangle under the pointer; equal distances keep the first in part, then triangle order.
std::optional<FaceHit> face_at(const scene::Scene& s, const nav::Camera& camera, const layout::Rect& rect, float x,
                               float y);
// Edges with an id within 4 points that show (sharp and facing, or smooth on the silhouette), nearest first.
std::vector<Near> edge_near(const scene::Scene& s, const nav::Camera& camera, const layout::Rect& rect, float x,
                            float y);
// Whether a face lies in front of the point by more than 0.2 % of the view height.
bool hidden(const scene::Scene& s, const nav::Camera& camera, const layout::Rect& rect, F3 point);
// The face point under the pointer, else the previous pivot while it is on screen, else the view axis at the
// depth of the bounds' centre.
F3 pivot(const scene::Scene& s, const nav::Camera& camera, const layout::Rect& rect, std::optional<F3> previous,
         float x, float y);
// Möller–Trumbore in single precision: the ray parameter of a hit in front of the origin.
std::optional<float> ray_triangle(F3 origin, F3 dir, F3 a, F3 b, F3 c);
std::optional<PlaneHit> plane_at(F3 origin, F3 dir, const scene::PlaneRect& rect);

}  // namespace tarnel_fe::viewport::pick
