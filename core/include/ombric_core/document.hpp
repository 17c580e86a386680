// The core part design document: the part, its generation stamp, which moves on with every change, and
// the identity that tells its rebuilds from those of other documents.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "ombric_core/rebuild.hpp"
#include "ombric_part/part.hpp"

namespace ombric_core::document {

// For tests: generations and identities count from 0 again, untitled numbers from 1.
void reset_counters();
// Takes the next generation from the process-wide counter (for a rebuild of a copy that is not the document).
std::uint64_t next_generation();

struct Adopted {
  std::optional<std::size_t> stopped_at;
  std::optional<rebuild::Shown> shown;
  // Fully built now, for the current generation, with a scene.
  bool adopted = false;
};

struct Document {
  ombric_part::part::Part part;
  std::optional<std::string> path;
  std::optional<std::string> saved_text;  // the part's design text when the document was made
  std::uint64_t generation = 0;
  std::uint64_t identity = 0;
  std::uint64_t untitled = 0;

  // Made, copied and destroyed in the library: every includer would emit them again.
  Document() noexcept;
  Document(const Document&);
  Document(Document&&) noexcept;
  Document& operator=(const Document&);
  Document& operator=(Document&&) noexcept;
  ~Document();

  // A fresh identity, with the generation equal to it, and an untitled number.
  static Document new_(ombric_part::part::Part part);
  // A fresh generation, after every change of the part.
  void changed();
  // The rebuild's results taken back when it was made for this document, even for an older generation;
  // nothing, and the document untouched, for another document's rebuild.
  std::optional<Adopted> adopt(rebuild::Rebuilt rebuilt);
};

}  // namespace ombric_core::document
