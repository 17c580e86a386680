// The outcome of one feature in a rebuild: status, the part's bodies after it with their keys, what the
// feature made and, when it cannot be built, a readable failure.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "cadkernel/geom/nurbs/curve.hpp"
#include "cadkernel/math.hpp"
#include "ombric_part/feature/named.hpp"
#include "ombric_part/feature/refs.hpp"
#include "ombric_part/refs.hpp"
#include "ombric_part/region.hpp"
#include "ombric_part/sheet_metal.hpp"
#include "ombric_sketch/profile.hpp"

namespace cadkernel::topo {
struct Solid;
}

namespace ombric_part::part {

// Numbers are stored: never reorder.
enum class FailureKind : std::uint8_t {
  ReferenceLost = 0,
  ReferenceAmbiguous = 1,
  UpstreamSuppressed = 2,
  UpstreamFailed = 3,
  OutOfOrder = 4,
  BadValue = 5,
  SketchProblem = 6,
  InvalidSolid = 7,
  Failed = 8,
};

struct FeatureError {
  std::string message;                     // the readable sentence
  std::optional<std::string> note;         // slot name of a failing bound number
  std::vector<std::uint64_t> dependents;   // features depending on the failed one
  std::optional<std::string> detail;       // the technical text behind the sentence
  std::vector<feature::FaceRef> culprits;  // two faces per edge at fault of a too-large blend
  std::optional<std::uint64_t> upstream;   // the feature that caused the failure
  std::optional<double> largest;           // largest blend size found to fit
  FailureKind kind = FailureKind::Failed;

  // The first line is the message, what follows the first line break the detail; the kind follows from
  // the words of the message; a one-line internal kernel text is replaced by a plain sentence.
  static FeatureError from_message(std::string message);

  friend bool operator==(const FeatureError&, const FeatureError&) = default;
};

// True when the text names raw kernel element numbers ("edge 12", "face 3", ...).
bool is_internal(std::string_view message);

struct Status {
  struct Ok {
    friend bool operator==(const Ok&, const Ok&) = default;
  };
  struct Error {
    std::string message;
    friend bool operator==(const Error&, const Error&) = default;
  };
  struct Suppressed {
    friend bool operator==(const Suppressed&, const Suppressed&) = default;
  };
  std::variant<Ok, Error, Suppressed> value;

  Status() = default;
  Status(Ok v) : value(v) {}                // NOLINT: a status is one of its cases
  Status(Error v) : value(std::move(v)) {}  // NOLINT
  Status(Suppressed v) : value(v) {}        // NOLINT
  Status(const Status&);
  Status(Status&&) noexcept;
  Status& operator=(const Status&);
  Status& operator=(Status&&) noexcept;
  ~Status();
  friend bool operator==(const Status&, const Status&);
};

struct BodyStore;
struct BodyView;

// The part's bodies after a feature: an immutable list shared by every copy of the handle. A list made by
// appending bodies to another shares that list's bodies in place, so a row of features that each add a
// body never copies the bodies before it. Reads give the bodies as a span.
// The bodies of a list in order; `at` refuses a position past the end as a vector's does.
struct BodySpan : std::span<const cadkernel::topo::Solid> {
  using std::span<const cadkernel::topo::Solid>::span;
  BodySpan(std::span<const cadkernel::topo::Solid> s) : std::span<const cadkernel::topo::Solid>(s) {}  // NOLINT
  const cadkernel::topo::Solid& at(std::size_t i) const;
};

class Bodies {
 public:
  using List = BodySpan;

  Bodies() = default;
  Bodies(std::nullptr_t) {}  // NOLINT: no list, as a null pointer reads
  // Shares the list as it is.
  Bodies(std::shared_ptr<const std::vector<cadkernel::topo::Solid>> list);  // NOLINT: a list is a body list
  static Bodies of(std::vector<cadkernel::topo::Solid> list);

  explicit operator bool() const { return view_ != nullptr; }
  const List& operator*() const;
  const List* operator->() const { return get(); }
  // The same address for every copy of this handle; null without a list.
  const List* get() const;
  friend bool operator==(const Bodies& a, std::nullptr_t) { return a.view_ == nullptr; }

  // This list followed by `more`, and whether the whole list keeps to the rule that lets a feature which
  // only adds bodies follow them without matching: every body before `more` has faces, and no face tag
  // is carried by two bodies.
  struct Appended;
  Appended appended(std::vector<cadkernel::topo::Solid> more) const;

  // Each body's kernel warnings, worked out once when it joined a list made by `appended`; none for
  // other lists.
  std::optional<std::span<const std::vector<std::string>>> warnings() const;

  // Body i, keeping the whole list alive.
  std::shared_ptr<const cadkernel::topo::Solid> share(std::size_t i) const;

  // Which bodies carry each face tag, built on first use and kept with the list.
  const refs::TagIndex& tag_index() const;

 private:
  explicit Bodies(std::shared_ptr<const BodyView> view) : view_(std::move(view)) {}
  std::shared_ptr<const BodyView> view_;
};

struct Bodies::Appended {
  Bodies bodies;
  bool distinct = false;
};
using Tools = std::shared_ptr<const std::vector<std::pair<cadkernel::topo::Solid, feature::Mode>>>;

// A clone shares the bodies and the tools.
struct FeatureResult {
  Status status;
  Bodies bodies;  // the part's bodies after this feature
  std::vector<region::Region> regions;
  Tools tools;
  std::vector<std::uint64_t> stamped;  // local tags of the faces this feature made, ascending, no repeats
  std::vector<ombric_sketch::profile::ProfileEdge> profile_edges;
  std::optional<std::string> profile_problem;
  std::vector<std::string> warnings;
  std::vector<std::string> notes;
  std::optional<FeatureError> error;        // present exactly when the status is an error
  std::vector<feature::BodyKey> body_keys;  // one per body
  std::vector<feature::BodyKey> new_keys;
  std::vector<feature::BodyKey> changed_keys;
  std::vector<std::string> body_notes;
  std::vector<std::pair<feature::BodyKey, feature::BodyKey>> key_origins;  // (new key, key it came from)
  std::vector<std::pair<feature::BodyKey, feature::BodyKey>> copies;       // (copy, original)
  std::optional<cadkernel::geom::nurbs::curve::NurbsCurve> path;
  std::vector<ombric_sketch::profile::Vec2> free_points;
  std::optional<sheet_metal::SheetRecord> sheet;
  std::vector<region::Region> rebound_regions;
  std::uint64_t feature_id = 0;
  std::optional<cadkernel::math::Frame> plane;
  std::optional<cadkernel::math::Frame> axis;
  std::optional<cadkernel::math::Vec3> point;
  std::chrono::nanoseconds elapsed{0};
  std::optional<std::uint64_t> suppressed_by;
  double import_gap = 0.0;

  // Made, copied and destroyed in the library: every includer would emit them again.
  FeatureResult();
  FeatureResult(const FeatureResult&);
  FeatureResult(FeatureResult&&) noexcept;
  FeatureResult& operator=(const FeatureResult&);
  FeatureResult& operator=(FeatureResult&&) noexcept;
  ~FeatureResult();
};

}  // namespace ombric_part::part
