// The elements of an assembly: instances and what they place, mates and their ends, component patterns,
// cuts, explode steps, motion studies, groups, display states and configuration overrides. Plain values
// that name one another by 64-bit ids and occurrence paths; == compares every field in order, doubles
// with the floating-point == (0.0 equals -0.0, a NaN equals nothing).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "cadkernel/math.hpp"
#include "ombric_assembly/model/kind.hpp"
#include "ombric_part/feature/refs.hpp"
#include "ombric_part/interface/connector.hpp"
#include "ombric_part/part/rgb.hpp"

namespace ombric_sketch::model {
struct Sketch;
}

namespace ombric_assembly::model {

using cadkernel::math::Frame;
using cadkernel::math::Vec3;
using Color = ombric_part::part::Rgb;
// Instance ids from a top-level instance down through sub-assemblies; through a pattern copy: the
// pattern's id, the copy number (from 1) and the seed's path.
using Path = std::vector<std::uint64_t>;

// What an instance places; `path` is relative to the assembly file's folder and `id` is the document id
// expected in that file.
struct Source {
  // A design placed as one part (file word "part").
  struct Part {
    std::string id;
    std::string path;
    std::optional<std::string> config;
    friend bool operator==(const Part&, const Part&) = default;
  };
  // An assembly placed as a sub-assembly (file word "sub").
  struct Sub {
    std::string id;
    std::string path;
    bool flexible = false;
    friend bool operator==(const Sub&, const Sub&) = default;
  };
  // One body of a multi-body design (file word "design").
  struct DesignPart {
    std::string id;
    std::string path;
    ombric_part::feature::BodyKey part;
    std::optional<std::string> config;
    friend bool operator==(const DesignPart&, const DesignPart&) = default;
  };

  using Kind = std::variant<Part, Sub, DesignPart>;
  Kind kind;

  Source() = default;
  Source(Part v) : kind(std::move(v)) {}        // NOLINT: a source is one of its kinds
  Source(Sub v) : kind(std::move(v)) {}         // NOLINT
  Source(DesignPart v) : kind(std::move(v)) {}  // NOLINT

  // A whole design, without a configuration.
  static Source part(std::string_view id, std::string_view path);

  const std::string& id() const;
  const std::string& path() const;
  bool is_sub() const { return std::holds_alternative<Sub>(kind); }
  // Both parts or both sub-assemblies of one document id, or both bodies of one document id with one key.
  bool same_source(const Source& other) const;

  friend bool operator==(const Source&, const Source&) = default;
};

struct Instance {
  std::uint64_t id = 0;
  std::string name;  // trimmed; empty means the design's file stem
  Source source;
  Frame placement;
  bool fixed = false;
  bool suppressed = false;
  std::optional<Color> color;  // none: the design's own colours
  bool keep_accents = false;   // "Keep face colours"
  bool follow_source = false;  // "Follows its source's colours"
  std::uint32_t ordinal = 0;
  // Positions of the inner instances of a flexible sub-assembly, sorted by path.
  std::vector<std::pair<Path, Frame>> flex;

  friend bool operator==(const Instance&, const Instance&) = default;
};

// What on an occurrence a mate end names.
struct Target {
  // A mate connector the part defines, by name.
  struct Named {
    std::string name;
    friend bool operator==(const Named&, const Named&) = default;
  };
  // A face, edge, vertex or plane of the part.
  struct Adhoc {
    ombric_part::interface::Connector connector;
    friend bool operator==(const Adhoc&, const Adhoc&) = default;
  };
  // Lost when its part was replaced; says what it was.
  struct Lost {
    std::string what;
    friend bool operator==(const Lost&, const Lost&) = default;
  };

  using Kind = std::variant<Named, Adhoc, Lost>;
  Kind kind;

  Target() = default;
  Target(Named v) : kind(std::move(v)) {}  // NOLINT: a target is one of its kinds
  Target(Adhoc v) : kind(std::move(v)) {}  // NOLINT
  Target(Lost v) : kind(std::move(v)) {}   // NOLINT

  friend bool operator==(const Target&, const Target&) = default;
};

struct ConnRef {
  Path path;
  Target target;

  static ConnRef adhoc(const Path& path, Target target);

  friend bool operator==(const ConnRef&, const ConnRef&) = default;
};

// Ends a and b, then c and d: the first and second entries of `extra_ends`.
enum class End : std::uint8_t { A = 0, B = 1, C = 2, D = 3 };
// "a", "b", "c", "d".
std::string_view letter(End end);

struct Mate {
  std::uint64_t id = 0;
  MateKind kind = MateKind::Coincident;
  std::string name;
  ConnRef a;
  ConnRef b;
  std::vector<ConnRef> extra_ends;
  std::optional<double> value;
  std::optional<std::pair<double, double>> range;  // (minimum, maximum)
  bool flip = false;
  bool suppressed = false;
  bool driven = false;
  double clocking = 0.0;  // Fastened mates only

  // The end, or null when the mate has none there.
  const ConnRef* end(End which) const;

  friend bool operator==(const Mate&, const Mate&) = default;
};

struct PatternKind {
  struct Linear {
    Vec3 direction;
    double spacing = 0.0;
    std::uint64_t count = 0;
    friend bool operator==(const Linear&, const Linear&) = default;
  };
  struct Circular {
    Vec3 origin;
    Vec3 axis;
    double angle = 0.0;
    std::uint64_t count = 0;
    friend bool operator==(const Circular&, const Circular&) = default;
  };
  struct Mirror {
    Vec3 origin;
    Vec3 normal;
    friend bool operator==(const Mirror&, const Mirror&) = default;
  };
  // At the points of a sketch feature of an instance's design.
  struct Sketch {
    std::uint64_t instance = 0;
    std::uint64_t feature = 0;
    friend bool operator==(const Sketch&, const Sketch&) = default;
  };
  // Following a pattern feature of an instance's design.
  struct Feature {
    std::uint64_t instance = 0;
    std::uint64_t feature = 0;
    friend bool operator==(const Feature&, const Feature&) = default;
  };
  // Along an edge chain of an instance's part.
  struct Curve {
    std::uint64_t instance = 0;
    ombric_part::feature::EdgeRef edge;
    std::uint64_t count = 0;
    double spacing = 0.0;
    bool align = false;
    friend bool operator==(const Curve&, const Curve&) = default;
  };

  using Kind = std::variant<Linear, Circular, Mirror, Sketch, Feature, Curve>;
  Kind kind;

  PatternKind() = default;
  PatternKind(Linear v) : kind(v) {}            // NOLINT: a pattern kind is one of its variants
  PatternKind(Circular v) : kind(v) {}          // NOLINT
  PatternKind(Mirror v) : kind(v) {}            // NOLINT
  PatternKind(Sketch v) : kind(v) {}            // NOLINT
  PatternKind(Feature v) : kind(v) {}           // NOLINT
  PatternKind(Curve v) : kind(std::move(v)) {}  // NOLINT

  // "linear", "circular", "mirror", "sketch", "feature", "curve".
  std::string_view word() const;

  friend bool operator==(const PatternKind&, const PatternKind&) = default;
};

struct ComponentPattern {
  std::uint64_t id = 0;
  std::string name;
  std::vector<std::uint64_t> seeds;
  PatternKind kind;
  std::vector<std::uint64_t> skip;  // copy numbers from 1, sorted, each once

  friend bool operator==(const ComponentPattern&, const ComponentPattern&) = default;
};

// A cut made in the assembly only. The profile sketch is shared between copies of a state and compared
// by value; a null sketch reads as an empty one.
struct AsmCut {
  std::uint64_t id = 0;
  std::string name;
  std::shared_ptr<const ombric_sketch::model::Sketch> sketch;
  Frame plane;
  double distance = 0.0;
  std::vector<std::uint64_t> targets;
  bool suppressed = false;
  std::optional<std::uint64_t> series;  // the id a cut may hold beside its own

  // The profile; an empty sketch when none is set.
  const ombric_sketch::model::Sketch& profile() const;

  friend bool operator==(const AsmCut& a, const AsmCut& b);
};

struct ExplodeStep {
  std::string name;
  std::vector<std::uint64_t> instances;
  std::uint64_t id = 0;
  Vec3 direction;  // unit length
  double distance = 0.0;

  friend bool operator==(const ExplodeStep&, const ExplodeStep&) = default;
};

struct Track {
  std::vector<std::pair<double, double>> keys;  // (time, value), times increasing within the study
  std::uint64_t mate = 0;

  friend bool operator==(const Track&, const Track&) = default;
};

struct MotionStudy {
  std::string name;
  std::vector<Track> tracks;
  std::uint64_t id = 0;
  double length = 0.0;

  friend bool operator==(const MotionStudy&, const MotionStudy&) = default;
};

struct Group {
  std::string name;
  std::vector<std::uint64_t> members;
  std::uint64_t id = 0;

  friend bool operator==(const Group&, const Group&) = default;
};

struct DisplayState {
  std::set<Path> hidden;
  std::map<std::uint64_t, Color> colors;

  friend bool operator==(const DisplayState&, const DisplayState&) = default;
};

// One entry of a configuration; each names the id of what it changes.
struct Override {
  // An instance, a mate or a cut suppressed or restored (file word "suppress").
  struct Suppress {
    std::uint64_t id = 0;
    bool suppressed = false;
    friend bool operator==(const Suppress&, const Suppress&) = default;
  };
  // Another configuration of an instance's design; none is the design's default (file word "config").
  struct PartConfig {
    std::uint64_t instance = 0;
    std::optional<std::string> config;
    friend bool operator==(const PartConfig&, const PartConfig&) = default;
  };
  // Another value for a mate (file word "value").
  struct Value {
    std::uint64_t mate = 0;
    double value = 0.0;
    friend bool operator==(const Value&, const Value&) = default;
  };
  // Other limits for a mate (file word "range").
  struct Range {
    std::uint64_t mate = 0;
    std::pair<double, double> range;
    friend bool operator==(const Range&, const Range&) = default;
  };

  using Kind = std::variant<Suppress, PartConfig, Value, Range>;
  Kind kind;

  Override() = default;
  Override(Suppress v) : kind(v) {}               // NOLINT: an override is one of its kinds
  Override(PartConfig v) : kind(std::move(v)) {}  // NOLINT
  Override(Value v) : kind(v) {}                  // NOLINT
  Override(Range v) : kind(v) {}                  // NOLINT

  // The id of the instance, mate or cut it changes.
  std::uint64_t target() const;
  // Structural text: "Value { mate: 4, value: 2.5 }", "PartConfig { instance: 7, config: None }".
  std::string debug() const;

  friend bool operator==(const Override&, const Override&) = default;
};

}  // namespace ombric_assembly::model
