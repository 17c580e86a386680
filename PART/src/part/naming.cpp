// Stamping new faces: a face whose tag the body before did not carry is named by the feature.
#include "ombric_part/part/naming.hpp"

#include <algorithm>

#include "cadkernel/topo.hpp"
#include "cadkernel/topo/naming.hpp"

namespace ombric_part::part {

cadkernel::topo::Solid stamp_new(std::uint64_t feature_id, std::span<const cadkernel::topo::Face> faces_before,
                                 cadkernel::topo::Solid body, std::uint64_t salt,
                                 std::vector<std::uint64_t>& new_tags) {
  using cadkernel::topo::naming::salted_tag;
  std::vector<std::uint64_t> old;
  old.reserve(faces_before.size());
  for (const auto& f : faces_before) old.push_back(f.tag);
  std::sort(old.begin(), old.end());
  for (auto& face : body.faces) {
    if (std::binary_search(old.begin(), old.end(), face.tag)) continue;
    const std::uint64_t local = salted_tag(face.tag, salt);
    new_tags.push_back(local);
    face.tag = salted_tag(local, feature_id);
  }
  return body;
}

}  // namespace ombric_part::part
