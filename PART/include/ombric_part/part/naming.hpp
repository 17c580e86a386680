// Stamping the faces an operation made with the name of the feature that made them.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace cadkernel::topo {
struct Face;
struct Solid;
}  // namespace cadkernel::topo

namespace ombric_part::part {

// Every face of body whose tag none of faces_before carries is new: its local tag salted_tag(tag, salt)
// is appended to new_tags and its tag becomes salted_tag(local, feature_id). Carried-over faces keep theirs.
cadkernel::topo::Solid stamp_new(std::uint64_t feature_id, std::span<const cadkernel::topo::Face> faces_before,
                                 cadkernel::topo::Solid body, std::uint64_t salt, std::vector<std::uint64_t>& new_tags);

}  // namespace ombric_part::part
