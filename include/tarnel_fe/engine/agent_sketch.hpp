// The agent's open sketch inside one do call: the session record, the id words that name its geometry,
// the checked change every sketch line goes through, opening and closing it, the sketch readouts, the
// dimension line, and the small readers and helpers of the sketch, feature and parameter calls.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ombric_core/commands/invoke.hpp"
#include "ombric_core/sketch_mode/session.hpp"
#include "ombric_expr/quantity.hpp"
#include "ombric_sketch/model.hpp"
#include "ombric_sketch/solver.hpp"
#include "tarnel_fe/engine/agent.hpp"
#include "tarnel_fe/engine/params.hpp"
#include "tarnel_fe/fwd.hpp"

namespace tarnel_fe::engine::agent_sketch {

using Sketch = ombric_sketch::model::Sketch;
using Invocation = ombric_core::commands::invoke::Invocation;
using Args = std::vector<std::pair<std::string, std::string>>;

// Solve limits of every agent sketch change.
inline constexpr std::size_t ITERATIONS = 100;
inline constexpr double TOLERANCE = 1e-7;

// The part's evaluated parameters by name, in its length unit, and that unit.
struct Values {
  std::map<std::string, ombric_expr::quantity::Quantity, std::less<>> params;
  ombric_part::feature::LengthUnit unit = ombric_part::feature::LengthUnit::Millimeter;
  friend bool operator==(const Values&, const Values&) = default;
};

// What one do line made in the sketch: ids new after it, each list ascending, and the line's number.
struct Drew {
  std::vector<std::uint64_t> curves;
  std::vector<std::uint64_t> points;
  std::vector<std::uint64_t> constraints;
  std::uint64_t line = 0;
  friend bool operator==(const Drew&, const Drew&) = default;
};

// One thing named in the open sketch.
struct Target {
  enum class Kind : std::uint8_t { Point = 0, Curve = 1, Constraint = 2 };
  Kind kind = Kind::Point;
  std::uint64_t id = 0;
  friend bool operator==(const Target&, const Target&) = default;
};
using Targets = std::expected<std::vector<Target>, std::string>;

// An edit of a sketch change: changes the working copy, or refuses with a sentence.
using Edit = std::function<std::expected<void, std::string>(Sketch&, const Values&)>;

// The open sketch of one do call.
struct Open {
  // Its editor's sketch is the open sketch, its editor's report the sketch's last solve.
  ombric_core::sketch_mode::SketchSession session;
  // 0 a new sketch, 1 a reopened sketch feature.
  std::uint64_t mode = 0;
  // The reopened feature; 0 for a new sketch.
  std::uint64_t feature = 0;
  bool reopened = false;
  std::string name;
  // What it stands on, as the close answer shows it.
  std::string on;
  std::vector<Drew> drawn;
  Values values;
  // The do line that opened it.
  std::uint64_t line = 0;

  const Sketch& sketch() const { return session.editor.sketch; }
  const ombric_sketch::solver::SolveReport& report() const { return session.editor.report; }

  // The targets of the line's "ids" argument, resolved in `copy` (the open sketch as the line started).
  Targets ids(const Sketch& copy, const Invocation& line) const;
  // The targets one id word names: o, $n, $n.k, $n.d, $n.dK, e7, p9, d12, each with .s, .e or .c.
  Targets targets(const Sketch& copy, std::string_view word) const;
  // Applies the edit to a copy, marks the curves it made construction when asked, solves, then keeps the
  // copy with a new Drew, or refuses naming what it conflicts with; on a refusal nothing changes.
  std::expected<void, std::string> change(std::uint64_t line, const Edit& edit, bool construction = false);
};

// ---- the session ----

// Whether a do line is a sketch line ("part.sketch" and "sketch.edit" among them).
bool is_sketch(std::string_view call);

// A sketch call's usage and example; none for other calls.
std::optional<agent::Usage> described(std::string_view call);

// The value of the first argument named `key`, or "<call> needs <key>=".
std::expected<std::string, std::string> need(const Invocation& line, std::string_view key);

// The argument read as a value of the kind (document units, or degrees): none when absent, else the value
// with its formula, or "<key>=<text>: <reason>".
std::expected<std::optional<params::FieldValue>, std::string> size(const ombric_part::part::Part& part,
                                                                   const Args& args, std::string_view key,
                                                                   params::Kind kind);

// The part's parameters that evaluate and its unit code.
Values values(const ombric_part::part::Part& part);

// Opens the sketch of a "part.sketch" or "sketch.edit" line; `resolve` reads the id words the part calls
// don't read themselves. An offset plane made on the way stays in the part when a later step refuses.
std::expected<Open, std::string> open(ombric_part::part::Part& part, const Invocation& line, std::uint64_t number,
                                      const agent::Resolver& resolve);

// Joins the sketch into the part as one step: the feature's id and the answer line, or the refusal.
struct Closed {
  std::uint64_t feature = 0;
  std::string text;
  friend bool operator==(const Closed&, const Closed&) = default;
};
std::expected<Closed, std::string> close(ombric_part::part::Part& part, Open open);

// "file=<path>: <why>" for a file a sketch call couldn't read.
std::string file_refused(std::string_view path, const cadkernel::vfs::IoError& error);

// ---- readouts and readers ----

// "e3 line 0,0 -> 60,0 len 60" and the like; none when the curve or a point it names is missing.
std::optional<std::string> curve_text(const Sketch& sketch, std::uint64_t entity);
// "p9 point 5,5"; none when the point is missing.
std::optional<std::string> point_text(const Sketch& sketch, std::uint64_t point);
// The definition of the sketch as a solved copy has it, lower case: "under defined · 2 dof".
std::string definition_text(const Sketch& sketch);
// The text in double quotes with \" \\ \t \r \n and \u{hex} for other characters that don't print.
std::string quoted(std::string_view text);
// The value of the first argument named `name`.
std::optional<std::string_view> arg(const Args& args, std::string_view name);
// The "close" switch: exactly "true".
bool on(const Args& args);
// "10,5" as (10, 5): two finite plain numbers around the first comma.
std::expected<std::pair<double, double>, std::string> xy(std::string_view text);

// ---- sketch geometry ----

// The start ('s') or end ('e') point of a line or arc, the centre ('c') of a circle, arc or ellipse.
std::optional<std::uint64_t> end_point(const Sketch& sketch, std::uint64_t entity, char letter);
bool line_of(const Sketch& sketch, std::uint64_t entity);
// A circle or an arc.
bool round(const Sketch& sketch, std::uint64_t entity);
// Two lines whose directions d1, d2 meet |d1 × d2| ≤ |d1| · 1e-9 · |d2|.
bool parallel(const Sketch& sketch, std::uint64_t a, std::uint64_t b);

// A typed dimension size: the number (document units, or degrees) and the formula it was written as.
struct Size {
  double value = 0.0;
  std::optional<std::string> formula;
  friend bool operator==(const Size&, const Size&) = default;
};
// Adds the dimension to the sketch copy with the size (none: as drawn), formula, name and driven flag;
// its id, or the refusal.
std::expected<std::uint64_t, std::string> dimension(const Values& values, Sketch& sketch,
                                                    const ombric_sketch::model::Constraint& requested,
                                                    const std::optional<Size>& size,
                                                    const std::optional<std::string>& name, bool driven);
// Runs one "sketch.dimension" line on the open sketch.
std::expected<void, std::string> dimension_line(const ombric_part::part::Part& part, Open& open,
                                                const Invocation& line, std::uint64_t number, const Sketch& copy);

// ---- sketch lines ----

// Runs one sketch line (every sketch call but "part.sketch" and "sketch.edit") on the open sketch; a
// refusal leaves it as it was. `resolve` reads the model ids of "sketch.project".
std::expected<void, std::string> line(ombric_part::part::Part& part, Open& open, const Invocation& call,
                                      std::uint64_t number, const agent::Resolver& resolve);
// The x,y value of the argument: "<call> needs <key>=" when absent, "<key>=" and the x,y sentence when bad.
std::expected<ombric_sketch::model::Vec2, std::string> point_arg(const Invocation& call, std::string_view key);
// "a point", "a relation", "a line", "a circle", "an arc" or "a curve".
std::string noun(const Sketch& sketch, const Target& target);
// The relation a two-id call makes of the targets, or "<call> doesn't take <noun> and <noun>".
std::expected<ombric_sketch::model::Constraint, std::string> relation(const Sketch& sketch, std::string_view call,
                                                                      const Target& a, const Target& b);
// "sketch.project": the faces and edges of "from" projected in as linked curves, one checked change.
std::expected<void, std::string> project(const ombric_part::part::Part& part, Open& open, const Invocation& call,
                                         std::uint64_t number, const agent::Resolver& resolve);
// "sketch.insert": a DXF or SVG drawing in the design's unit, or a picture the do command has stored.
std::expected<void, std::string> insert(const ombric_part::part::Part& part, Open& open, const Invocation& call,
                                        std::uint64_t number);
// "sketch.tool": one of the 47 sketch editor tools run as the user runs it: the ids picked, the tool armed,
// each point clicked, the value typed, Return and Escape pressed; the result kept through the checked change.
std::expected<void, std::string> run_tool(Open& open, const Sketch& copy, const Invocation& call, std::uint64_t number);
// The 47 tool names "sketch.tool" takes, in the order its refusal lists them.
std::span<const std::string_view> tool_names();
// "0,0 10,5" as points, read piece by piece with `xy`; the first bad piece's refusal.
std::expected<std::vector<ombric_sketch::model::Vec2>, std::string> xy_list(std::string_view text);

// ---- helpers of the feature, parameter and sketch calls ----

struct Xyz {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
  friend bool operator==(const Xyz&, const Xyz&) = default;
};
// The pieces of a text between runs of Unicode white space.
std::vector<std::string_view> pieces(std::string_view text);
// "0,0,0 10,0,0" as points; the first bad piece quoted with " is not x,y,z".
std::expected<std::vector<Xyz>, std::string> xyz_list(std::string_view text);
// A Horizontal (or Vertical) relation per line id, in order; "<call> takes lines or two points" at the
// first id that isn't a line.
std::expected<std::vector<ombric_sketch::model::Constraint>, std::string> hv_relations(
    const Sketch& sketch, std::span<const std::uint64_t> ids, bool horizontal, std::string_view call);
// The sketch features, in feature order, with a current field value of that exact name.
std::vector<std::uint64_t> sketches_with_dimension(const ombric_part::part::Part& part, std::string_view name);
// A point's position: the origin for id 0 or an id the sketch does not hold.
ombric_sketch::model::Vec2 position(const Sketch& sketch, std::uint64_t id);
// "$2=e1,e2,e3,e4" per record with ids still in the final sketch: curves (or, with none, points), then
// dimensions.
std::vector<std::string> drawn_ids(std::span<const Drew> drawn, const Sketch& sketch);

}  // namespace tarnel_fe::engine::agent_sketch
