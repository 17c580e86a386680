// A scripted stand-in for feature evaluation: each feature id builds, fails with a message or is
// suppressed as the script says, and every call is counted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <latch>
#include <mutex>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "ombric_part/part.hpp"
#include "ombric_part/part/memos.hpp"

namespace ombric_part::testing {

struct Script {
  std::map<std::uint64_t, std::string> failures;  // feature id to its failure message
  std::vector<std::size_t> calls;                 // indices evaluated, in order
  std::function<void(std::size_t)> during;        // run inside each evaluation

  part::Part::Evaluate evaluate() {
    return [this](const part::Part& p, std::size_t index, const feature::Feature& f, const params::Quantities&,
                  const cadkernel::control::Control&) {
      calls.push_back(index);
      if (during) during(index);
      part::FeatureResult r;
      r.feature_id = f.id;
      if (index > 0) r.bodies = p.results.at(index - 1).bodies;
      if (p.state.is_suppressed(f.id, f.suppressed)) {
        r.status = part::Status::Suppressed{};
      } else if (const auto it = failures.find(f.id); it != failures.end()) {
        r.error = part::FeatureError::from_message(it->second);
        r.status = part::Status::Error{r.error->message};
      }
      return r;
    };
  }
};

inline std::vector<std::uint64_t> result_ids(const part::Part& p) {
  std::vector<std::uint64_t> out;
  for (const auto& r : p.results) out.push_back(r.feature_id);
  return out;
}

// Holds the store's lock on another thread for as long as the object lives.
class LockedElsewhere {
 public:
  explicit LockedElsewhere(part::MemoStore& store) {
    thread_ = std::thread([this, &store] {
      std::lock_guard hold(store.mutex);
      locked_.count_down();
      release_.wait();
    });
    locked_.wait();
  }
  ~LockedElsewhere() {
    release_.count_down();
    thread_.join();
  }

 private:
  std::latch locked_{1};
  std::latch release_{1};
  std::thread thread_;
};

}  // namespace ombric_part::testing
