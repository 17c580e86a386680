// The desktop keyring through the Secret Service: run by fe.keyring inside a D-Bus session of its own with an
// unlocked gnome-keyring; skipped elsewhere, where no keyring of the test's own is running.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tarnel_fe/bridge/mac.hpp"
#include "tarnel_fe/bridge/secrets.hpp"

namespace {

namespace sec = tarnel_fe::bridge::secrets;
namespace mac = tarnel_fe::bridge::mac;

// The error text, empty on success.
std::string failure(const std::expected<void, std::string>& done) { return done ? std::string() : done.error(); }

TEST(BridgeKeyring, PairingsRoundTripThroughTheSecretService) {
  if (std::getenv("OMBRIC_KEYRING_TEST") == nullptr) GTEST_SKIP() << "needs the keyring of fe.keyring";
  const sec::Handle keys = sec::keyring();
  EXPECT_EQ(keys->read(sec::kService, "r.example").value_or("failed"), std::nullopt);
  ASSERT_EQ(failure(keys->set(sec::kService, "r.example", "one")), "");
  ASSERT_EQ(failure(keys->set(sec::kService, "r.example", "two")), "");  // replaced
  ASSERT_EQ(failure(keys->set(sec::kService, "r.example in /x", "three")), "");
  EXPECT_EQ(keys->read(sec::kService, "r.example"), "two");
  EXPECT_EQ(keys->read("another service", "r.example").value_or("failed"), std::nullopt);
  EXPECT_EQ(failure(keys->erase(sec::kService, "r.example")), "");
  EXPECT_EQ(keys->read(sec::kService, "r.example").value_or("failed"), std::nullopt);
  EXPECT_EQ(keys->read(sec::kService, "r.example in /x"), "three");
  EXPECT_EQ(failure(keys->erase(sec::kService, "nothing here")), "");
  // A pairing through the store.
  sec::install(keys);
  const mac::Pairing p{"https://r.example", "d1", "secret-token", "ann \u00e9"};
  ASSERT_TRUE(mac::Store::keyring().save(p).has_value());
  EXPECT_EQ(mac::Store::keyring().load("https://r.example"), p);
  mac::Store::keyring().forget("https://r.example");
  EXPECT_EQ(mac::Store::keyring().load("https://r.example"), std::nullopt);
  sec::install(nullptr);
}

}  // namespace
