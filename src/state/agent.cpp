// The agent command service's intake before its commands land: each waiting call is checked for the
// window's token and this build's protocol, and every other call is refused as not yet served. The session
// records the terminal keeps with it.
#include "tarnel_fe/state/agent.hpp"

#include <utility>

#include "tarnel_fe/state.hpp"

namespace tarnel_fe::state {

namespace agent {

namespace {

namespace proto = ombric_agent::proto;

// Byte-for-byte equality that takes as long whichever byte differs.
bool same_token(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

}  // namespace

proto::Reply early_answer(const Bridge& bridge, const proto::Request& request) {
  if (bridge.token.empty() || !same_token(bridge.token, request.token))
    return {proto::said("ombric works only in OMBRIC's terminal", "open the terminal in OMBRIC"), 3};
  if (request.version != proto::VERSION)
    return {proto::said("This ombric is from another OMBRIC build", "use the ombric on the terminal's PATH"), 3};
  return {proto::said("`" + proto::call_name(request.args) + "` comes in a later build of OMBRIC", ""), 2};
}

}  // namespace agent

void AppState::poll_agent() {
  while (!agent.queue.empty()) {
    agent::Queued call = std::move(agent.queue.front());
    agent.queue.pop_front();
    if (call.answer) call.answer(agent::early_answer(agent, call.request));
  }
}

void AppState::set_agent_name(std::string_view session, std::string_view name) {
  agent::Session& record = agent.sessions[std::string(session)];
  if (name.empty()) {
    record.name.reset();
  } else {
    record.name = std::string(name);
  }
}

void AppState::set_agent_target(std::string_view session, DocId doc) { agent.sessions[std::string(session)].target = doc; }

std::optional<DocId> AppState::agent_target(std::string_view session) const {
  const auto it = agent.sessions.find(session);
  return it == agent.sessions.end() ? std::nullopt : it->second.target;
}

bool AppState::agent_may_save(std::string_view session) const {
  const auto it = agent.sessions.find(session);
  return it == agent.sessions.end() || !it->second.saving_refused;
}

}  // namespace tarnel_fe::state
