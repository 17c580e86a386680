// Failures as readable errors: a message turned into a FeatureError, and the state of a feature another
// one depends on.
#include <array>
#include <cctype>

#include "base/panic.hpp"
#include "ombric_part/part.hpp"

namespace ombric_part::part {

// True when one of the words stands directly before a digit, as in "face 3 is open". A message
// such as "pick a face first" names no numbered piece and stays readable.
bool is_internal(std::string_view message) {
  static constexpr std::array<std::string_view, 5> WORDS{"edge ", "face ", "vertex ", "loop ", "lump "};
  for (const std::string_view word : WORDS) {
    // Each occurrence is tried, since an early one may lack the digit: in "edge loop near edge 4"
    // the second "edge " decides.
    for (std::size_t at = message.find(word); at != std::string_view::npos; at = message.find(word, at + 1)) {
      const std::size_t next = at + word.size();
      if (next < message.size() && message[next] >= '0' && message[next] <= '9') return true;
    }
  }
  return false;
}

namespace {

// The first match wins, so the order of the tests matters: "reference lost: sketch profile" is
// ReferenceLost, not SketchProblem.
FailureKind kind_of(std::string_view line) {
  const auto has = [&](std::string_view w) { return line.find(w) != std::string_view::npos; };
  if (has("sketch dimension")) return FailureKind::BadValue;
  if (has("reference lost")) return FailureKind::ReferenceLost;
  if (has("reference ambiguous")) return FailureKind::ReferenceAmbiguous;
  if (has("sketch profile") || has("sketch does not solve")) return FailureKind::SketchProblem;
  if (has("invalid solid") || has("non-manifold")) return FailureKind::InvalidSolid;
  return FailureKind::Failed;
}

FeatureError upstream_error(std::string message, FailureKind kind, std::uint64_t id) {
  FeatureError e;
  e.message = std::move(message);
  e.kind = kind;
  e.upstream = id;
  return e;
}

}  // namespace

FeatureError FeatureError::from_message(std::string message) {
  FeatureError e;
  const std::size_t brk = message.find('\n');
  // A message with a line break is split there and skips the is_internal test: "cannot round\nedge
  // 4 is short" keeps "cannot round" as the message and the rest as detail.
  if (brk != std::string::npos) {
    e.detail = message.substr(brk + 1);
    message.resize(brk);
    e.kind = kind_of(message);
    e.message = std::move(message);
    return e;
  }
  // The kind is read before the text is moved or replaced; the general sentences below contain
  // none of the words kind_of looks for.
  e.kind = kind_of(message);
  if (is_internal(message)) {
    e.detail = std::move(message);
    e.message = e.kind == FailureKind::InvalidSolid
                    ? "the result would not be a valid solid; change the values so the shapes overlap clearly or "
                      "stay clearly apart"
                    : "this feature cannot be built with these values; try other values or pick other references";
  } else {
    e.message = std::move(message);
  }
  return e;
}

// Looks up feature id on behalf of the feature at position. Success gives a pointer into results,
// not a copy, so it lasts no longer than that entry; each error carries id as its upstream.
std::expected<const FeatureResult*, FeatureError> Part::upstream_detail(std::size_t position,
                                                                        std::uint64_t id) const {
  const auto at = state.find(id);
  if (!at) {
    const auto kept = state.deleted_names.find(id);
    const std::string name = kept != state.deleted_names.end() ? kept->second : "a feature";
    return std::unexpected(upstream_error("reference lost: " + name + " was deleted; pick the reference again",
                                          FailureKind::ReferenceLost, id));
  }
  const std::size_t k = *at;
  // Equality counts too, so a feature that refers to itself is out of order. This test comes
  // before the read of results, which need not reach that far yet.
  if (k >= position) {
    return std::unexpected(upstream_error(feature_label(id) + " comes after this feature; move one of them in the tree",
                                          FailureKind::OutOfOrder, id));
  }
  if (k >= results.size()) base::panic("every feature before the one evaluated has a result");
  const FeatureResult& r = results[k];
  if (std::holds_alternative<Status::Ok>(r.status.value)) return &r;
  if (std::holds_alternative<Status::Suppressed>(r.status.value)) {
    return std::unexpected(
        upstream_error("reference lost: " + feature_label(id) + " is suppressed", FailureKind::UpstreamSuppressed, id));
  }
  return std::unexpected(upstream_error("depends on " + feature_label(id) + ", which failed; fix that first",
                                        FailureKind::UpstreamFailed, id));
}

}  // namespace ombric_part::part
