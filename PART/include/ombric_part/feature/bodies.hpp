// A shared, immutable list of kernel solids held by a feature (an import's or a derived part's bodies):
// copies share the list, so copying a feature, a state or an undo step never copies solids.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace cadkernel::topo {
struct Solid;
}

namespace ombric_part::feature {

class Bodies {
 public:
  // The shared empty list.
  Bodies();
  // Takes the solids and shares them.
  static Bodies from(std::vector<cadkernel::topo::Solid> solids);

  const std::vector<cadkernel::topo::Solid>& solids() const { return *list_; }
  std::size_t size() const;
  // Whether both hold the very same list.
  bool shares(const Bodies& other) const { return list_ == other.list_; }

  // True at once for one shared list; otherwise the same count and, pair by pair in order, the same text
  // from `text`, stopping at the first pair that differs.
  static bool same(const Bodies& a, const Bodies& b, std::string (*text)(const cadkernel::topo::Solid&));

  // `same` by the solids' kernel native texts.
  friend bool operator==(const Bodies& a, const Bodies& b);

 private:
  std::shared_ptr<const std::vector<cadkernel::topo::Solid>> list_;
};

}  // namespace ombric_part::feature
