// The system's appearance read from the desktop portal: a private session bus with a stand-in portal that
// answers dark and then announces light, and no bus at all; each in a process of its own, since the reader
// connects once per process.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/temp_dir.hpp"
#include "support/test_process.hpp"
#include "tarnel_fe/platform/appearance.hpp"

namespace appearance_testing {

std::string read_line(FILE* f) {
  char buffer[512];
  if (std::fgets(buffer, sizeof buffer, f) == nullptr) return "";
  std::string s(buffer);
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

// The child takes the first of two settings of a name: this process's own are set aside while it starts.
class BusSettingsAside {
 public:
  BusSettingsAside() {
    for (const char* name : {"DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR"}) {
      if (const char* v = std::getenv(name)) kept_.emplace_back(name, v);
      ::unsetenv(name);
    }
  }
  ~BusSettingsAside() {
    for (const auto& [name, value] : kept_) ::setenv(name.c_str(), value.c_str(), 1);
  }

 private:
  std::vector<std::pair<std::string, std::string>> kept_;
};

int exit_code_of(pid_t pid) {
  int status = 0;
  if (pid <= 0 || ::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(PlatformAppearance, DISABLED_DarkThenLightFromThePortal) {
  ASSERT_EQ(tarnel_fe::platform::system_dark(), std::optional<bool>(true));
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (tarnel_fe::platform::system_dark() != std::optional<bool>(false) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(tarnel_fe::platform::system_dark(), std::optional<bool>(false));
}

TEST(PlatformAppearance, DISABLED_NothingAnswers) { EXPECT_EQ(tarnel_fe::platform::system_dark(), std::nullopt); }

TEST(PlatformAppearance, PortalSchemeIsReadAndFollowed) {
  FILE* daemon = ::popen("dbus-daemon --session --fork --print-address=1 --print-pid=1", "r");
  ASSERT_NE(daemon, nullptr);
  const std::string address = read_line(daemon);
  const std::string pid_text = read_line(daemon);
  ::pclose(daemon);
  ASSERT_FALSE(address.empty());
  const pid_t bus = static_cast<pid_t>(std::stol(pid_text));
  const std::string portal = std::string(OMBRIC_SOURCE_DIR) + "/tests/appearance/fake_portal.py";
  FILE* fake = ::popen(("DBUS_SESSION_BUS_ADDRESS='" + address + "' /usr/bin/python3 " + portal).c_str(), "r");
  ASSERT_NE(fake, nullptr);
  EXPECT_EQ(read_line(fake), "ready");
  pid_t child = -1;
  {
    const BusSettingsAside aside;
    child = tarnel_fe::support::start_test_process("PlatformAppearance.DISABLED_DarkThenLightFromThePortal",
                                                   {"DBUS_SESSION_BUS_ADDRESS=" + address});
  }
  EXPECT_EQ(exit_code_of(child), 0);
  // The stand-in ends with its bus.
  ::kill(bus, SIGTERM);
  ::pclose(fake);
}

TEST(PlatformAppearance, NoBusMeansNoAnswer) {
  cadkernel::support::TempDir runtime;
  pid_t child = -1;
  {
    const BusSettingsAside aside;
    child = tarnel_fe::support::start_test_process("PlatformAppearance.DISABLED_NothingAnswers",
                                                   {"XDG_RUNTIME_DIR=" + runtime.path().string()});
  }
  EXPECT_EQ(exit_code_of(child), 0);
}

}  // namespace appearance_testing
