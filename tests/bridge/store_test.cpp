// The pairing in the secret store, the kept choices of "relay.txt", the address checks and the small helpers.
#include <gtest/gtest.h>

#include <set>

#include "ombric_bridge/json.hpp"
#include "support/fe_files.hpp"
#include "support/temp_dir.hpp"
#include "tarnel_fe/bridge/bridge.hpp"
#include "tarnel_fe/bridge/secrets.hpp"

namespace {

namespace mac = tarnel_fe::bridge::mac;
namespace sec = tarnel_fe::bridge::secrets;
using tarnel_fe::support::EnvScope;

// Checks what outlives a run: the choices kept as key=value lines in a file, and the pairing kept
// as JSON in the secret store, along with the rules for relay addresses that both rest on. The
// installed secret store and the environment are shared by the whole process, so a test that
// depends on them sets them itself. Tables of cases feed the two parsers, and the store tests
// save, load and forget against a store in memory.
struct KeptCase {
  const char* text;
  mac::Kept kept;
};

// Spaces around key and value and a carriage return are dropped, and the last line needs no line
// break. Unknown words fall back to the defaults: "every" gives share choice 0, and "no" leaves
// web access on, since "off" is the word that turns it off.
TEST(BridgeStore, KeptChoicesReadLineByLine) {
  const KeptCase cases[] = {
      {" relay = https://a.example \r\nweb=off\nshares=front\n", {"https://a.example", true, 1}},
      {"relay=https://a\nweb=on\nshares=every\n", {"https://a", false, 0}},
      {"shares=all\nweb=off", {std::nullopt, true, 2}},
      // An empty value changes nothing; a later line wins; lines without "=" and other keys are skipped.
      {"relay=https://a\nrelay=\nrelay=https://b\nnoise\nother=1\n", {"https://b", false, 0}},
      {"relay=\nweb=no\nshares=agent\n", {std::nullopt, false, 0}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(mac::Kept::parse(c.text), c.kept) << c.text;
}

TEST(BridgeStore, KeptTextRoundTripsAndWritesTheBuiltInRelayAsNothing) {
  // The built-in relay becomes an empty value, which the parser reads as no choice, so the file
  // doesn't tie the user to that address.
  EXPECT_EQ(mac::kept_text(mac::kBuiltInRelay, false, 0), "relay=\nweb=on\nshares=agent\n");
  for (const std::string relay : {"https://r.example", "http://127.0.0.1:9"})
    for (const bool off : {false, true})
      for (const std::uint8_t shares : {0, 1, 2}) {
        // Writes and reads back each of the 2 × 2 × 3 = 12 combinations, so the words of the
        // writer and the parser can't drift apart.
        const mac::Kept back = mac::Kept::parse(mac::kept_text(relay, off, shares));
        EXPECT_EQ(back, (mac::Kept{relay, off, shares}));
      }
  // Any choice above 2 is written as "all".
  EXPECT_EQ(mac::Kept::parse(mac::kept_text("https://r", false, 9)).shares, 2);
}

TEST(BridgeStore, KeptFileInTheApplicationFolder) {
  cadkernel::support::TempDir dir;
  EnvScope env;
  env.set("TNFE_APP_DIR", (dir.path() / "deep" / "app").c_str());
  // A missing file reads as the defaults, not as an error.
  EXPECT_EQ(mac::Kept::load(), mac::Kept{});  // no file yet
  mac::MacSide side;
  side.relay = "https://r.example";
  side.web_off = true;
  // The share choice comes in as an argument, here 1, which the file spells "front"; the relay and
  // the web switch come from the side itself.
  ASSERT_TRUE(side.keep(1).has_value());  // the folder is made
  EXPECT_EQ(tarnel_fe::support::text_in((dir.path() / "deep" / "app" / "relay.txt").string()),
            "relay=https://r.example\nweb=off\nshares=front\n");
  EXPECT_EQ(mac::Kept::load(), (mac::Kept{"https://r.example", true, 1}));
}

TEST(BridgeStore, PairingJsonKeepsItsMemberOrder) {
  const mac::Pairing p{"https://r", "d\"1", "tok", ""};
  // Compares the exact text, so a changed member order fails. The quote inside the device id has
  // to come out escaped, and an empty user name is still written.
  EXPECT_EQ(mac::Pairing::json(p), R"({"relay":"https://r","device_id":"d\"1","refresh_token":"tok","username":""})");
}

class BridgeStoreItems : public ::testing::Test {
 protected:
  // The member below is initialised before this body runs, so the store exists when it is
  // installed.
  BridgeStoreItems() { sec::install(keys); }
  // Takes the store out again, so that later tests don't find this one's items.
  ~BridgeStoreItems() override { sec::install(nullptr); }
  // Shared with the installed store, so a test can look at the raw items or plant broken ones.
  std::shared_ptr<sec::Memory> keys = std::make_shared<sec::Memory>();
};

TEST_F(BridgeStoreItems, PairingLivesOnlyInTheSecretStoreUnderItsHost) {
  const mac::Store user = mac::Store::keyring();
  const mac::Store folder = mac::Store::of_folder("/tmp/somewhere");
  const mac::Pairing a{"https://r.example/a", "d1", "t1", "ann"};
  ASSERT_TRUE(user.save(a).has_value());
  // Same address as the save before, yet it doesn't overwrite it: the folder is part of the
  // account name.
  ASSERT_TRUE(folder.save({"https://r.example/a", "d2", "t2", "bob"}).has_value());
  const auto items = keys->items();
  ASSERT_EQ(items.size(), 2u);
  std::set<std::string> accounts;
  // The key is the pair of service and account. The account holds the host without the path, with
  // the folder added for a folder's store.
  for (const auto& [key, value] : items) {
    EXPECT_EQ(key.first, "OMBRIC relay");
    accounts.insert(key.second);
  }
  EXPECT_EQ(accounts, (std::set<std::string>{"r.example", "r.example in /tmp/somewhere"}));
  EXPECT_EQ(user.load("https://r.example/a"), a);
  EXPECT_EQ(folder.load("https://r.example/a")->device_id, "d2");
  // Same host, other address: not found, and not deleted either.
  EXPECT_EQ(user.load("https://r.example/b"), std::nullopt);
  EXPECT_EQ(user.load("https://r.example/a"), a);
  // Forgetting goes by the host alone and doesn't compare addresses, so naming "/b" removes the
  // pairing of "/a". The folder's item has another account and stays.
  user.forget("https://r.example/b");  // the item of the host goes
  EXPECT_EQ(user.load("https://r.example/a"), std::nullopt);
  EXPECT_TRUE(folder.load("https://r.example/a").has_value());
}

TEST_F(BridgeStoreItems, ABrokenOrIncompleteItemReadsAsNoPairing) {
  const mac::Store store = mac::Store::keyring();
  const char* broken[] = {
      R"({"relay":"https://r","device_id":"d","refresh_token":"","username":"u"})",
      R"({"relay":"https://r","refresh_token":"t"})",
      R"({"relay":"https://r","device_id":"d","refresh_token":7})",
      R"([1,2])",
      "not json",
  };
  for (const char* text : broken) {
    // Written straight to the store, past the save, under the account "r", which is the host of
    // the address loaded next. Each text replaces the one before.
    ASSERT_TRUE(keys->set("OMBRIC relay", "r", text).has_value());
    EXPECT_EQ(store.load("https://r"), std::nullopt) << text;
  }
  // The members may stand in any order, and a missing user name reads as empty; the cases above
  // show that the device id and the token are required.
  ASSERT_TRUE(keys->set("OMBRIC relay", "r", R"({"device_id":"d","refresh_token":"t","relay":"https://r"})").has_value());
  EXPECT_EQ(store.load("https://r"), (mac::Pairing{"https://r", "d", "t", ""}));
}

TEST(BridgeStore, WithoutASecretStoreSavingFailsAndNothingIsFound) {
  // This test doesn't use the fixture, so it makes sure itself that no store is installed.
  sec::install(nullptr);
  const mac::Store store = mac::Store::keyring();
  const auto saved = store.save({"https://r", "d", "t", "u"});
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error(), "there is no keyring on this computer");
  EXPECT_EQ(store.load("https://r"), std::nullopt);
  // Gives no result to compare; it only has to return without a store.
  store.forget("https://r");
}

TEST(BridgeStore, StoreChosenByTheOverriddenFolder) {
  cadkernel::support::TempDir dir;
  EnvScope env;
  // Both variables are cleared first, so that the environment the tests run in can't steer the
  // first expectation.
  env.set("TNFE_DOCUMENTS", nullptr);
  env.set("TNFE_APP_DIR", nullptr);
  mac::MacSide side;
  EXPECT_EQ(side.store(), mac::Store::keyring());
  env.set("TNFE_APP_DIR", dir.path().c_str());
  // The same side now answers differently: the variable is read at the call, not when the side is
  // made.
  EXPECT_EQ(side.store(), mac::Store::of_folder(dir.path().string()));
  side.store_choice = mac::Store::keyring();
  // A store chosen by hand wins, although the variable still names a folder.
  EXPECT_EQ(side.store(), mac::Store::keyring());
}

TEST(BridgeStore, RandomBytes) {
  // The pair is the bytes and whether it worked; asking for none counts as success.
  EXPECT_EQ(mac::random(0), std::make_pair(std::vector<std::uint8_t>{}, true));
  const auto [a, ok_a] = mac::random(64);
  const auto [b, ok_b] = mac::random(64);
  EXPECT_TRUE(ok_a && ok_b);
  EXPECT_EQ(a.size(), 64u);
  EXPECT_NE(a, b);  // 2^-512 to fail by chance
}

struct AddressCase {
  const char* typed;
  const char* accepted;  // nullptr: refused
};

TEST(BridgeAddress, TypedRelayAddresses) {
  const AddressCase cases[] = {
      {"https://relay.example/", "https://relay.example"},
      {"  https://relay.example//  ", "https://relay.example"},
      {"http://localhost:8080", "http://localhost:8080"},
      {"http://127.0.0.1:", "http://127.0.0.1:"},
      {"http://127.0.0.1:5/", "http://127.0.0.1:5"},
      {"https://", nullptr},
      {"https:///", nullptr},
      {"http://localhost", nullptr},
      {"http://localhost/x", nullptr},
      {"http://relay.example", nullptr},
      {"HTTPS://relay.example", nullptr},
      {"ftp://x", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    const auto got = mac::relay_address(c.typed);
    if (c.accepted) {
      EXPECT_EQ(got, std::string(c.accepted)) << c.typed;
    } else {
      // All refusals share this sentence, the one for a local address without a port too.
      EXPECT_EQ(got, std::unexpected(std::string("A relay's address starts with https://"))) << c.typed;
    }
  }
}

TEST(BridgeAddress, StartUpRelayChecksTheEnvironment) {
  cadkernel::support::TempDir dir;
  EnvScope env;
  env.set("TNFE_APP_DIR", dir.path().c_str());
  std::vector<std::string> lines;
  const auto log = [&](std::string line) { lines.push_back(std::move(line)); };
  env.set("TNFE_RELAY", "");
  // An empty variable counts as not set, and with no file yet the built-in relay is what remains.
  EXPECT_EQ(mac::relay(log), mac::kBuiltInRelay);
  tarnel_fe::support::put_text((dir.path() / "relay.txt").string(), "relay=https://kept.example\n");
  EXPECT_EQ(mac::relay(log), "https://kept.example");
  env.set("TNFE_RELAY", "https://env.example/");
  // The environment wins over the file and goes through the same clean-up, which drops the slash
  // at the end.
  EXPECT_EQ(mac::relay(log), "https://env.example");
  // Falling back to the file or to the built-in relay is normal and leaves no log line.
  EXPECT_TRUE(lines.empty());
  // Tokens would go in the clear to another host: refused with a log line, the kept address used.
  env.set("TNFE_RELAY", "http://evil.example");
  EXPECT_EQ(mac::relay(log), "https://kept.example");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "TNFE_RELAY is ignored: A relay's address starts with https://");
}

TEST(BridgeAddress, HostConnectAddressAndLog) {
  // The port belongs to the host, the scheme and the path don't. An address without a scheme works
  // too.
  EXPECT_EQ(mac::host("https://r.example:8443/x/y"), "r.example:8443");
  EXPECT_EQ(mac::host("r.example/x"), "r.example");
  EXPECT_EQ(mac::host("https://r"), "r");
  EXPECT_EQ(tarnel_fe::bridge::connect_url("https://r.example/", "d 1"), "wss://r.example/v1/connect?room=d%201");
  EXPECT_EQ(tarnel_fe::bridge::connect_url("http://127.0.0.1:5//", "a"), "ws://127.0.0.1:5/v1/connect?room=a");
  tarnel_fe::bridge::Bridge b;
  // Counts from 0 to 50, which is 51 lines, so "0" is the one dropped.
  for (int i = 0; i < 51; ++i) tarnel_fe::bridge::log(b, std::to_string(i));
  ASSERT_EQ(b.log.size(), 50u);
  EXPECT_EQ(b.log.front(), "1");
  EXPECT_EQ(b.log.back(), "50");
}

TEST(BridgeAddress, DeviceNameIsTheHostName) {
  char name[256] = {};
  // One byte less than the buffer, which starts as zeros, so the name ends in a zero even if it
  // had to be cut.
  ASSERT_EQ(::gethostname(name, sizeof name - 1), 0);
  // An empty host name is replaced by a fixed word, so the device always has a name to show.
  const std::string expected = *name ? std::string(name) : "computer";
  EXPECT_EQ(mac::device_name(), expected);
}

}  // namespace
