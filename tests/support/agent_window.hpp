// A window for the agent intake's tests: one saved part design the kernel builds, in front, and calls sent
// through the intake as the socket server sends them, answered once the design has rebuilt.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/design_script.hpp"
#include "support/part_tab.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/agent.hpp"
#include "tarnel_fe/state/design.hpp"

namespace agent_support {

struct Folder {
  std::filesystem::path path;
  Folder() {
    std::string pattern = "/tmp/odo-XXXXXX";
    path = ::mkdtemp(pattern.data()) ? std::filesystem::canonical(std::filesystem::path(pattern))
                                     : std::filesystem::path();
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  ~Folder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

struct AgentWindow {
  tarnel_fe::state::AppState s = tarnel_fe::state::AppState::new_();
  Folder dir;
  tarnel_fe::state::DocId id{};
  std::vector<tarnel_fe::state::agent::Reply> answers;

  explicit AgentWindow(std::string title = "Bracket") {
    s.tabs.clear();
    s.files.saved.clear();
    s.agent.token = std::string(64, 'a');
    tarnel_fe::state::design::install(s.seams);
    id = tarnel_fe::support::add_part_tab(s, std::make_shared<tarnel_fe::testing::DesignScript>(), std::move(title),
                                          ombric_part::part::Part::new_(), (dir.path / "bracket.part").string());
    // An engine that builds with the kernel.
    s.designs[id] = std::make_shared<tarnel_fe::engine::design::DesignDoc>(
        tarnel_fe::engine::design::DesignDoc::unstarted(ombric_part::part::Part::new_()));
    s.front = 0;
    engine().rebuild();
    settle();
  }
  tarnel_fe::engine::design::DesignDoc& engine() { return *tarnel_fe::state::design::design_of(s, id); }
  const ombric_part::part::Part& part() { return engine().part(); }
  void settle() {
    ASSERT_TRUE(tarnel_fe::testing::poll_until(engine(), [&] { return s.settled(id); }));
  }

  // One call through the intake, answered once its design has rebuilt.
  tarnel_fe::state::agent::Reply call(std::vector<std::string> words, std::string agent_name = "claude",
                                      std::string session = "t1") {
    answers.clear();
    tarnel_fe::state::agent::Request r;
    r.version = "2";
    r.token = s.agent.token;
    r.session = std::move(session);
    r.agent = std::move(agent_name);
    r.cwd = dir.path.string();
    r.args = std::move(words);
    s.agent.queue.push_back(tarnel_fe::state::agent::Queued{
        std::move(r), [this](tarnel_fe::state::agent::Reply reply) { answers.push_back(std::move(reply)); }, s.now});
    s.poll_agent();
    // A held answer, or a call parked behind a rebuild, is answered once the design has settled.
    for (int i = 0; i < 3 && answers.empty(); ++i) {
      settle();
      s.poll_agent();
    }
    EXPECT_EQ(answers.size(), 1u);
    return answers.empty() ? tarnel_fe::state::agent::Reply{"(none)", -1} : answers.back();
  }
};

}  // namespace agent_support
