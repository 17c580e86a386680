// The 3D viewport's orbit camera: a target, two angles in degrees and the visible height, edited by every
// gesture and view command, and the flights that animate one camera into another. Single-precision
// arithmetic throughout; model space is right-handed with Z up. Nothing here allocates but
// `cube_directions`.
#pragma once

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

namespace tarnel_fe::viewport::nav {

struct Vec3f {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;

  Vec3f operator+(Vec3f o) const { return {x + o.x, y + o.y, z + o.z}; }
  Vec3f operator-(Vec3f o) const { return {x - o.x, y - o.y, z - o.z}; }
  Vec3f operator*(float k) const { return {x * k, y * k, z * k}; }
  float dot(Vec3f o) const { return x * o.x + y * o.y + z * o.z; }
  float length() const;
  bool finite() const;
  friend bool operator==(Vec3f, Vec3f) = default;
};

// Min and max corners.
struct Box3f {
  Vec3f min;
  Vec3f max;
  bool finite() const { return min.finite() && max.finite(); }
  friend bool operator==(Box3f, Box3f) = default;
};

// The standard views, in the order of their ⇧ digit keys (not the camera library's `StandardView` order).
enum class StandardView : std::uint8_t {
  Front = 0,
  Back = 1,
  Left = 2,
  Right = 3,
  Top = 4,
  Bottom = 5,
  Isometric = 6,
};

// A camera change for the viewport to carry out in its frame.
struct ViewRequest {
  struct Fit {
    friend bool operator==(Fit, Fit) = default;
  };
  struct Frame {
    Box3f box;
    friend bool operator==(Frame, Frame) = default;
  };
  struct FrameFrom {
    Box3f box;
    float azimuth = 0.0f;
    float elevation = 0.0f;
    friend bool operator==(FrameFrom, FrameFrom) = default;
  };
  struct Home {
    friend bool operator==(Home, Home) = default;
  };
  struct Standard {
    StandardView view = StandardView::Front;
    friend bool operator==(Standard, Standard) = default;
  };
  struct Look {
    float azimuth = 0.0f;
    float elevation = 0.0f;
    friend bool operator==(Look, Look) = default;
  };
  struct Previous {
    friend bool operator==(Previous, Previous) = default;
  };
  struct Projection {
    friend bool operator==(Projection, Projection) = default;
  };
  // Degrees.
  struct Turn {
    float azimuth = 0.0f;
    float elevation = 0.0f;
    friend bool operator==(Turn, Turn) = default;
  };
  // Points.
  struct Pan {
    float x = 0.0f;
    float y = 0.0f;
    friend bool operator==(Pan, Pan) = default;
  };
  struct Zoom {
    float factor = 1.0f;
    friend bool operator==(Zoom, Zoom) = default;
  };
  struct NormalTo {
    friend bool operator==(NormalTo, NormalTo) = default;
  };
  using Value =
      std::variant<Fit, Frame, FrameFrom, Home, Standard, Look, Previous, Projection, Turn, Pan, Zoom, NormalTo>;
  Value value;
  friend bool operator==(const ViewRequest&, const ViewRequest&) = default;
};

// Right, up and forward (eye towards target): unit length and mutually perpendicular.
struct Basis {
  Vec3f r;
  Vec3f u;
  Vec3f f;
};

struct Ray {
  Vec3f origin;
  // Unit length.
  Vec3f dir;
};

// Screen areas a fit keeps clear, in points: the top-right corner (width, height) and a strip along the right.
struct Reserved {
  float corner_width = 0.0f;
  float corner_height = 0.0f;
  float right_width = 0.0f;
};

struct AzEl {
  float azimuth = 0.0f;
  float elevation = 0.0f;
  friend bool operator==(AzEl, AzEl) = default;
};

// Degrees to radians and back.
inline constexpr float DEG = 0.017453292f;
inline constexpr float RAD = 57.29578f;
// Lengths used as divisors are raised to this first.
inline constexpr float EPS = 1.1920929e-7f;
// tan 15°: the perspective view's 30° vertical field of view.
inline constexpr float TAN_HALF_FOV = 0.2679492f;
inline constexpr float HOME_AZIMUTH = -38.0f;
inline constexpr float HOME_ELEVATION = 22.0f;
// Fit factor that makes a fit in the home orientation match the home scale.
inline constexpr float HOME_FACTOR = 1.1f;

// How the 3D view draws the bodies.
enum class DisplayStyle : std::uint8_t {
  ShadedEdges = 0,
  Shaded = 1,
  HiddenLines = 2,
  Wireframe = 3,
};

// Whether the reference planes show: off, on, or while the design has no features.
enum class PlaneMode : std::uint8_t {
  Off = 0,
  On = 1,
  Auto = 2,
};

// x mapped into [−180, 180).
float wrap(float x);

struct Camera {
  Vec3f target;
  // Degrees about Z; 0 looks at the front of the model (along +Y).
  float azimuth = 0.0f;
  // Degrees above the XY plane; 90 looks straight down.
  float elevation = 0.0f;
  // Model extent filling the view vertically at the target's depth; positive.
  float height = 1.0f;
  std::optional<ViewRequest> request;
  // Bits 0, 1, 2: the XY (Top), XZ (Front) and YZ (Right) planes switched off.
  std::uint8_t hidden_planes = 0;
  DisplayStyle style = DisplayStyle::ShadedEdges;
  PlaneMode plane_mode = PlaneMode::Auto;
  bool orthographic = true;

  // The home view of a box at width / height `aspect`: the box centred and filling 88 % of the limiting
  // dimension. A non-finite box gives the home angles about the origin at height 1; an aspect that is not
  // positive and finite counts as 1.
  static Camera home(const Box3f& box, float aspect);
  // A camera at the given angles fitting the box in a view of w × h points, clear of the reserved areas;
  // the flags come from `current`. Non-finite input returns `current` unchanged.
  static Camera framed(const Camera& current, const Box3f& box, float w, float h, const Reserved& reserved,
                       float azimuth, float elevation, float factor);

  // Divides the height by `factor` (above 1 zooms in) within [view_height_pts × 0.001 mm, largest], keeping
  // the model point under the pointer (offset from the view centre, y down) in place. A factor that is not
  // positive and finite, or other non-finite input, changes nothing.
  void zoom(float x, float y, float factor, float view_height_pts, float largest);
  // Turns the angles by the steps (degrees, no clamp at the poles); with a pivot the target turns about it.
  // Non-finite input changes nothing.
  void orbit(std::optional<Vec3f> pivot, float d_azimuth, float d_elevation);

  Basis basis() const;
  // Eye distance behind the target in perspective.
  float eye_distance() const;
  // The viewing ray through a pointer (points from the view's top-left corner) of a w × h view; orthographic
  // rays start `back` behind the target's plane.
  Ray ray(float px, float py, float w, float h, float back) const;
  // Whether the eye lies within 0.5° of one of the 26 cube directions (never past ±90° of elevation).
  bool on_standard_view() const;

  friend bool operator==(const Camera&, const Camera&) = default;
};

// (−1, −1, −1) … (1, 1, 1) without (0, 0, 0), x slowest: view-from directions, not normalised.
std::vector<Vec3f> cube_directions();
// Angles of a camera whose eye lies on the side of the view-from direction v.
AzEl az_el_of(Vec3f v);
// The azimuth in radians of a direction's x and y: 0 toward -y, turning toward +x; 0 for a direction
// straight up or down.
float azimuth_rad(float x, float y);
// The timing curve through (0, 0), (x1, y1), (x2, y2), (1, 1) at t.
float cubic_bezier(float x1, float y1, float x2, float y2, float t);

// One camera animated into another.
struct Flight {
  // GUI clock seconds.
  double start = 0.0;
  // Seconds; 0 ends at once.
  float duration = 0.0f;
  // Signed azimuth change over the flight, degrees in [−180, 180].
  float turn = 0.0f;
  Camera from;
  Camera to;

  struct Sample {
    Camera camera;
    bool finished = false;
  };

  // A half turn goes the way of `hint`'s sign (the user's last azimuth change), positive for 0.
  static Flight new_(const Camera& from, const Camera& to, double start, float hint);
  // The camera at `now`; `to` exactly once finished.
  Sample sample(double now) const;
};

}  // namespace tarnel_fe::viewport::nav
