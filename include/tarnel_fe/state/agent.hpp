// The agent command service's state inside the application state: the token and picture folder the socket
// server hands over, the calls waiting for the interface thread, the parked call, and one record per
// terminal session (its target design, its agent's name, whether saving is refused).
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "ombric_agent/proto.hpp"
#include "tarnel_fe/state/doc_id.hpp"

namespace tarnel_fe::state::agent {

// Delivers a call's answer to its connection thread, once; after the connection has gone it does nothing.
using Answer = std::move_only_function<void(ombric_agent::proto::Reply)>;

struct Queued {
  ombric_agent::proto::Request request;
  Answer answer;
  // The frame time at which the call was queued, in seconds.
  double queued_at = 0;
};

// A call taken from the queue that waits, parked, for what it asked about.
struct Landed {
  Queued call;
};

struct Session {
  std::optional<document::DocId> target;
  std::optional<std::string> name;
  bool saving_refused = false;
};

struct Bridge {
  // A copy of the agent folder's token; empty until the socket server runs. Never shown or logged.
  std::string token;
  // Where this window writes the pictures it hands to agents.
  std::string shots;
  std::deque<Queued> queue;
  std::optional<Landed> parked;
  std::map<std::string, Session, std::less<>> sessions;
};

// The answer the service gives a call before its commands land: a wrong token or another build is refused,
// every other call is refused as not yet served (code 2).
ombric_agent::proto::Reply early_answer(const Bridge& bridge, const ombric_agent::proto::Request& request);

}  // namespace tarnel_fe::state::agent
