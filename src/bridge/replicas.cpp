// The program's binding of the bridge to the designs' replicas. Design documents hold no replica yet, so no
// design is shared or joined: sharing and joining say so, and nothing has frames to send.
#include "tarnel_fe/bridge/replicas.hpp"

#include "tarnel_fe/bridge/mac.hpp"

namespace tarnel_fe::bridge {

Replicas Replicas::program() {
  Replicas r;
  r.random = mac::random;
  return r;
}

}  // namespace tarnel_fe::bridge
