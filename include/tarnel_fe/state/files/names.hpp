// The names the file vocabularies share: document ids, paths, body keys, export formats and what a sketch
// is exchanged as.
#pragma once

#include <cstdint>

#include "ombric_part/feature/refs.hpp"
#include "tarnel_fe/engine/files.hpp"
#include "tarnel_fe/state/doc_id.hpp"

namespace tarnel_fe::state::files {

using document::DocId;
using engine::files::Path;
using ombric_part::feature::BodyKey;

// Export formats, numbered as the exporter's.
enum class Format : std::uint8_t { Stl = 0, ThreeMf = 1, Step = 2, Obj = 3 };
// What an outputs row makes: an export format, by its number, or a drawing's PDF.
enum class OutputKind : std::uint8_t { Stl = 0, ThreeMf = 1, Step = 2, Obj = 3, Pdf = 4 };
// Where an outputs row's file stands.
enum class OutputState : std::uint8_t { UpToDate = 0, Stale = 1, NotMade = 2 };
// What a sketch is exchanged as.
enum class SketchFile : std::uint8_t { Dxf = 0, Svg = 1, Picture = 2 };

}  // namespace tarnel_fe::state::files
