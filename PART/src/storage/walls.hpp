// Which features make walls whose inside faces are named: the writer marks such designs, the reader moves
// older names of those faces onto the current ones.
#pragma once

#include "ombric_part/feature.hpp"

namespace ombric_part::part::design_writer {

bool makes_walls(const feature::FeatureKind& kind);

}  // namespace ombric_part::part::design_writer

namespace ombric_part::part {
struct Part;
}

namespace ombric_part::storage {

// A part read from a file without "NAMES 2": when it makes walls, its references to their inside faces
// moved to the names those faces carry now, after one full rebuild of a copy.
void migrate_inside_names(part::Part& part);

}  // namespace ombric_part::storage
