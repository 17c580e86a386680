/*
 * Runs a small relay on one io_context served by one thread. An accepted connection becomes a
 * RelayConn, which reads one HTTP request and then either upgrades to a WebSocket session in a
 * room or gets a single HTTP answer. Data frames go from take() through fan_out() to the other
 * members' write queues, while control messages lead to greet() or resume(). Rooms, codes and
 * fault counters belong to the relay's thread, so the public commands are posted to it; only what
 * was seen is shared, under a mutex with a condition variable. Pending handlers keep sessions and
 * relay alive, which is why the destructor closes connections before it joins the thread.
 */
#include "relay.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <condition_variable>
#include <array>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <variant>

#include "ombric_bridge/auth.hpp"
#include "ombric_bridge/json.hpp"
#include "ombric_bridge/wire.hpp"

namespace test_relay {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
namespace websocket = boost::beast::websocket;
using boost::system::error_code;
using ombric_bridge::ctl::Ctl;
using ombric_bridge::ctl::Peer;
using ombric_bridge::json::Json;
using ombric_bridge::wire::Bytes;
using ombric_bridge::wire::Envelope;

// Control messages travel as JSON text in the payload of an ordinary envelope, marked by the
// control flag; take() tests the same flag on the way in.
Bytes relay_ctl_frame(const Ctl& m) {
  const std::string text = Ctl::json(m).write();
  Envelope e;
  e.channel = "ctl";
  e.payload.assign(text.begin(), text.end());
  e.control = true;
  e.priority = true;
  return Envelope::encode(e);
}

Json relay_str(const std::string& s) { return Json{s}; }

}  // namespace

// One WebSocket session in a room, as the room sees it.
struct RoomMember {
  // An abstract base lets one room hold plain TCP and TLS sessions together, since RelayConn is a
  // separate type for each.
  virtual ~RoomMember() = default;
  virtual void push(Bytes frame) = 0;
  virtual void close(std::uint16_t code, const std::string& reason) = 0;
  virtual void ping() = 0;
  virtual void drop() = 0;
  virtual void silence() = 0;
  virtual void hang_up() = 0;
  Peer peer;
  std::string room;
  // Set by greet() on the client's hello. Until then the member receives data frames, but it is in
  // no presence list and nobody is told when it leaves.
  bool greeted = false;
};

struct Room {
  // The last stamp given out per channel. Numbering is separate for each channel and starts at 1.
  std::map<std::string, std::uint64_t> stamps;
  // Encoded frames with their stamps, oldest first, trimmed by fan_out().
  std::map<std::string, std::deque<std::pair<std::uint64_t, Bytes>>> backlog;
  std::vector<std::shared_ptr<RoomMember>> members;
};

struct Relay::Impl : std::enable_shared_from_this<Relay::Impl> {
  Config config;
  asio::io_context io{1};
  asio::ip::tcp::acceptor acceptor{io};
  std::optional<asio::ssl::context> tls;
  std::thread thread;
  // Written before the thread starts and not changed after, so port() reads it without the lock.
  std::uint16_t port = 0;

  mutable std::mutex lock;
  mutable std::condition_variable changed;
  Seen seen;  // under `lock`; everything below belongs to the relay's thread

  std::map<std::string, Room> rooms;
  // Weak, so that this list keeps no session alive. It lets the destructor reach connections that
  // are in no room, such as one still in its TLS handshake.
  std::vector<std::weak_ptr<RoomMember>> conns;  // every connection, upgraded or not
  bool finished = false;                         // under `lock`: the thread's loop has returned
  std::uint32_t next_peer = 0;
  // Counted down once per data frame fanned out, not once per recipient.
  int drop_n = 0, dup_n = 0;
  std::chrono::milliseconds delay{0};
  struct Code {
    std::string challenge, redirect, device, user;
  };
  std::map<std::string, Code> codes;
  std::map<std::string, std::pair<std::string, std::string>> refreshes;  // token -> (device, user)
  int issued = 0;

  template <class F>
  void note(F change) {
    {
      // The change runs with the lock held and the mutex is not recursive, so it must not call
      // note() again.
      std::lock_guard g(lock);
      change(seen);
    }
    changed.notify_all();
  }

  // Takes the whole Authorization value: "Bearer good-token" leaves "good-token" after the seven
  // characters of the prefix. A missing header arrives as an empty string and fails the prefix
  // test.
  bool token_ok(const std::string& authorization) {
    if (authorization.rfind("Bearer ", 0) != 0) return false;
    const std::string token = authorization.substr(7);
    for (const auto& t : config.tokens)
      if (t == token) return true;
    for (const auto& t : config.browser_tokens)
      if (t == token) return true;
    return false;
  }

  void accept();
  void fan_out(RoomMember& from, Envelope e);
  void resume(RoomMember& m, const Ctl::Resume& r);
  void greet(const std::shared_ptr<RoomMember>& m);
  void leave(const std::shared_ptr<RoomMember>& m);
  http::response<http::string_body> answer_http(const http::request<http::string_body>& req);
  std::string issue(const std::string& device, const std::string& user);

  template <class F>
  void each_member(F f) {
    // Works on a copy of the member list, because drop() makes leave() erase from the real one
    // during the loop. The copy also keeps each member alive through its call.
    for (auto& [name, room] : rooms)
      for (auto& m : std::vector<std::shared_ptr<RoomMember>>(room.members)) f(*m);
  }
};

namespace {

template <class Next>
struct RelayConn final : RoomMember, std::enable_shared_from_this<RelayConn<Next>> {
  // Member and relay hold each other while the member is in a room; clearing the rooms or leaving
  // breaks the cycle.
  std::shared_ptr<Relay::Impl> relay;
  websocket::stream<Next> ws;
  beast::flat_buffer buffer;
  http::request<http::string_body> req;
  // Queued writes: a frame, a ping, or a close frame (code, reason).
  using Item = std::variant<Bytes, std::monostate, std::pair<std::uint16_t, std::string>>;
  std::deque<Item> out;
  // `writing` is true while one write is under way. `quiet` is never reset: once set, nothing more
  // is queued and the read loop ends at its next completion.
  bool writing = false, joined = false, quiet = false;

  template <class... Args>
  RelayConn(std::shared_ptr<Relay::Impl> r, Args&&... args) : relay(std::move(r)), ws(std::forward<Args>(args)...) {}

  auto& tcp() { return beast::get_lowest_layer(ws); }

  void start() {
    // Needs a shared_ptr to exist already, so this can't be done in the constructor. Each handler
    // holds `self`, which keeps the connection alive while an operation is pending.
    auto self = this->shared_from_this();
    if constexpr (std::is_same_v<Next, beast::tcp_stream>) {
      read_request();
    } else {
      ws.next_layer().async_handshake(asio::ssl::stream_base::server, [self](error_code ec) {
        // Null when the client sent no name. It is recorded for failed handshakes too, so there is
        // one entry per handshake.
        const char* sni = SSL_get_servername(self->ws.next_layer().native_handle(), TLSEXT_NAMETYPE_host_name);
        self->relay->note([&](Seen& s) {
          s.server_names.push_back(sni ? sni : "");
          if (ec) ++s.handshake_failures;
        });
        if (!ec) self->read_request();
      });
    }
  }

  void read_request() {
    auto self = this->shared_from_this();
    http::async_read(ws.next_layer(), buffer, req, [self](error_code ec, std::size_t) {
      if (ec) return;
      // Recorded before routing, so a request is seen even when it is then refused.
      self->relay->note([&](Seen& s) {
        s.requests.push_back({std::string(self->req.method_string()), std::string(self->req.target()),
                              std::string(self->req[http::field::host]),
                              std::string(self->req[http::field::authorization]),
                              std::string(self->req[http::field::content_type]), self->req.body()});
      });
      self->route();
    });
  }

  void route() {
    auto self = this->shared_from_this();
    const std::string target(req.target());
    // A prefix test, so that "/v1/connect?room=r1" matches with its query.
    if (websocket::is_upgrade(req) && target.rfind("/v1/connect", 0) == 0) {
      if (!relay->token_ok(std::string(req[http::field::authorization]))) {
        relay->note([](Seen& s) { ++s.refused_upgrades; });
        auto res = std::make_shared<http::response<http::string_body>>(http::status::unauthorized, 11);
        res->set(http::field::content_type, "application/json");
        res->body() = R"({"error":"unauthorized"})";
        res->prepare_payload();
        // The handler holds `res` because async_write only refers to it; without that the response
        // would be gone before it is sent.
        http::async_write(ws.next_layer(), *res, [self, res](error_code, std::size_t) { self->hang_up(); });
        return;
      }
      for (const auto& t : relay->config.browser_tokens)
        if (std::string(req[http::field::authorization]) == "Bearer " + t) peer.browser = true;
      // "/v1/connect?room=r1" passes "room=r1" on and gives the room "r1". Without a query or the
      // field, the room's name is empty.
      const auto q = target.find("?");
      room = ombric_bridge::auth::field(q == std::string::npos ? "" : target.substr(q + 1), "room").value_or("");
      // 4 MiB (4194304 bytes); a longer message fails the read, and the member leaves its room.
      ws.read_message_max(4u << 20);
      // The callback is stored inside `ws`, which this object owns, so a shared pointer here would
      // keep the object alive for good. Beast handles control frames during reads, so a deaf relay
      // counts no pongs.
      ws.control_callback([weak = this->weak_from_this()](websocket::frame_type kind, beast::string_view) {
        if (auto me = weak.lock(); me && kind == websocket::frame_type::pong)
          me->relay->note([](Seen& s) { ++s.pongs; });
      });
      ws.async_accept(req, [self](error_code ec) {
        // Hung up while the upgrade finished: it joins no room.
        if (ec || self->quiet) return;
        self->joined = true;
        self->ws.binary(true);
        // Numbers start at 1 and run across all rooms. `since` gets the same number, so it follows
        // the order of joining.
        self->peer.peer = ++self->relay->next_peer;
        self->peer.since = self->peer.peer;
        // The room now owns the session. With `deaf` set no read is pending, and this entry alone
        // keeps an idle session open.
        self->relay->rooms[self->room].members.push_back(self);
        self->relay->note([](Seen& s) { ++s.connections; });
        if (!self->relay->config.deaf) self->read();
      });
      return;
    }
    auto res = std::make_shared<http::response<http::string_body>>(relay->answer_http(req));
    http::async_write(ws.next_layer(), *res, [self, res](error_code, std::size_t) {
      if (self->relay->config.hold_open)
        self->linger();
      else
        self->hang_up();
    });
  }

  // Keeps the connection open until the client goes.
  void linger() {
    auto self = this->shared_from_this();
    auto scrap = std::make_shared<std::array<char, 512>>();
    // Reads below TLS and throws the bytes away; the read is only there to notice the end. On an
    // error the handler drops the last use of the connection, which closes the socket.
    tcp().async_read_some(asio::buffer(*scrap), [self, scrap](error_code ec, std::size_t) {
      if (!ec) self->linger();
    });
  }

  // Closes the TCP connection with no WebSocket close frame or TLS shutdown. `quiet` goes first,
  // so the aborted read returns without calling leave(); a caller that wants the member out of its
  // room must do that itself.
  void hang_up() override {
    quiet = true;
    error_code ignored;
    tcp().socket().shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    tcp().socket().close(ignored);
  }

  void read() {
    auto self = this->shared_from_this();
    ws.async_read(buffer, [self](error_code ec, std::size_t) {
      // Comes before the error check on purpose: a silenced session's read is cancelled, and
      // treating that as an error would remove it from the room and close its socket.
      if (self->quiet) return;
      if (ec) {
        if (ec == websocket::error::closed) self->relay->note([](Seen& s) { ++s.close_frames; });
        return self->relay->leave(self);
      }
      const auto data = self->buffer.data();
      const auto* p = static_cast<const std::uint8_t*>(data.data());
      Bytes bytes(p, p + data.size());
      // async_read appends to the buffer, so the message is copied out and removed before the next
      // read.
      self->buffer.consume(self->buffer.size());
      // Finished before the next read starts, so messages from one client are handled in the order
      // they came.
      self->take(bytes);
      self->read();
    });
  }

  // Bytes that don't decode are ignored, and the session stays open.
  void take(const Bytes& bytes) {
    auto e = Envelope::decode(bytes);
    if (!e) return;
    if (!e->control) {
      // The channel is noted before the envelope is moved away on the next line.
      relay->note([&](Seen& s) { s.channels.push_back(e->channel); });
      relay->fan_out(*this, std::move(*e));
      return;
    }
    auto m = Ctl::decode(std::span<const std::uint8_t>(e->payload));
    if (!m || !*m) return;
    relay->note([&](Seen& s) { s.ctl.push_back(**m); });
    // The peer's details are filled in before greet(), which copies them into the messages for the
    // room. Control messages other than hello and resume are only recorded.
    if (auto* hello = std::get_if<Ctl::Hello>(&(*m)->v)) {
      peer.device_id = hello->client_id;
      peer.name = hello->name;
      peer.client_version = hello->client_version;
      relay->greet(this->shared_from_this());
    } else if (auto* r = std::get_if<Ctl::Resume>(&(*m)->v)) {
      relay->resume(*this, *r);
    }
  }

  void push(Bytes frame) override { queue(Item(std::move(frame))); }
  void ping() override { queue(Item(std::monostate{})); }
  void close(std::uint16_t code, const std::string& reason) override { queue(Item(std::make_pair(code, reason))); }
  void drop() override {
    quiet = true;
    hang_up();
    // Called here because the read loop returns early once `quiet` is set and would not do it.
    relay->leave(this->shared_from_this());
  }
  void silence() override {
    quiet = true;
    // Queued items are discarded and pending operations cancelled, but the socket stays open, so
    // the client sees a connection that no longer answers.
    out.clear();
    tcp().cancel();
  }

  void queue(Item item) {
    if (quiet) return;
    out.push_back(std::move(item));
    write();
  }

  // Sends one item at a time, since a WebSocket stream allows only one write in progress. The
  // completion handler starts the next, which keeps the queue's order, so a close frame goes out
  // after the frames queued before it.
  void write() {
    if (writing || out.empty() || quiet) return;
    // Shared with the handler, because the stream only refers to the frame's bytes until the write
    // is done.
    auto item = std::make_shared<Item>(std::move(out.front()));
    out.pop_front();
    writing = true;
    auto self = this->shared_from_this();
    auto done = [self, item](error_code ec, std::size_t = 0) {
      self->writing = false;
      if (!ec) self->write();
    };
    if (auto* frame = std::get_if<Bytes>(item.get())) {
      ws.async_write(asio::buffer(*frame), done);
    } else if (std::holds_alternative<std::monostate>(*item)) {
      ws.async_ping({}, [done](error_code ec) mutable { done(ec); });
    } else {
      const auto& [code, reason] = std::get<2>(*item);
      websocket::close_reason why;
      // With code 0 the reason stays unset and the close frame has no payload.
      if (code != 0) {
        why.code = code;
        // A control frame carries at most 125 bytes, and the code takes two of them, which leaves
        // 123 for the text.
        why.reason = beast::string_view(reason).substr(0, 123);
      }
      ws.async_close(why, [done](error_code ec) mutable { done(ec); });
    }
  }
};

}  // namespace

void Relay::Impl::accept() {
  auto self = shared_from_this();
  acceptor.async_accept([self](error_code ec, asio::ip::tcp::socket socket) {
    // Closing the acceptor ends here too: no new accept is started, and the handler's hold on the
    // relay goes.
    if (ec) return;
    // Entries of connections that are gone are removed at each accept, so the list doesn't grow
    // with every connection ever made.
    std::erase_if(self->conns, [](const auto& w) { return w.expired(); });
    if (self->tls) {
      auto c = std::make_shared<RelayConn<beast::ssl_stream<beast::tcp_stream>>>(self, std::move(socket), *self->tls);
      self->conns.push_back(c);
      c->start();
    } else {
      auto c = std::make_shared<RelayConn<beast::tcp_stream>>(self, std::move(socket));
      self->conns.push_back(c);
      c->start();
    }
    self->accept();
  });
}

void Relay::Impl::greet(const std::shared_ptr<RoomMember>& m) {
  Room& room = rooms[m->room];
  // Set before the list is built, so the newcomer is in its own presence list. If 1 and 2 are
  // present and 3 says hello, 3 is sent 1, 2 and 3, and the other two are told that 3 joined.
  m->greeted = true;
  Ctl::Presence presence{m->peer.peer, {}};
  for (auto& other : room.members)
    if (other->greeted) presence.peers.push_back(other->peer);
  m->push(relay_ctl_frame(Ctl{presence}));
  for (auto& other : room.members)
    if (other != m && other->greeted) other->push(relay_ctl_frame(Ctl{Ctl::Joined{m->peer}}));
}

void Relay::Impl::leave(const std::shared_ptr<RoomMember>& m) {
  // Looked up with find, since operator[] would create a room that isn't there, for instance after
  // the rooms were cleared.
  auto it = rooms.find(m->room);
  if (it == rooms.end()) return;
  auto& members = it->second.members;
  const auto before = members.size();
  // `m` must not refer to an element of this vector, as erasing moves elements while comparing
  // with it. Both callers pass a pointer of their own.
  std::erase(members, m);
  // An unchanged size means the member had already left, so a second call tells nobody again.
  if (members.size() == before || !m->greeted) return;
  for (auto& other : members)
    if (other->greeted) other->push(relay_ctl_frame(Ctl{Ctl::Left{m->peer.peer, m->peer.device_id}}));
}

void Relay::Impl::resume(RoomMember& m, const Ctl::Resume& r) {
  Room& room = rooms[m.room];
  Ctl::ResumeAnswer answer;
  std::vector<Bytes> replay;
  for (const auto& [channel, after] : r.channels) {
    auto& kept = room.backlog[channel];
    // There is a gap when the frame right after `after` is no longer kept. With stamps 7 to 70
    // kept, a client that has 5 needs 6 and gets a gap starting at 7; one that has 6 gets 7 to 70.
    if (!kept.empty() && kept.front().first > after + 1) {
      answer.gap.emplace_back(channel, kept.front().first);
      continue;
    }
    answer.ok.emplace_back(channel, room.stamps[channel]);
    for (const auto& [stamp, frame] : kept)
      if (stamp > after) replay.push_back(frame);
  }
  // The answer goes first, then the replayed frames channel by channel. They are pushed directly,
  // so the drop, duplicate and delay faults don't touch them.
  m.push(relay_ctl_frame(Ctl{answer}));
  for (auto& f : replay) m.push(std::move(f));
}

void Relay::Impl::fan_out(RoomMember& from, Envelope e) {
  Room& room = rooms[from.room];
  // The relay sets both the stamp and the sender's number, replacing whatever the client sent.
  e.stamp = ++room.stamps[e.channel];
  e.from = from.peer.peer;
  Bytes frame = Envelope::encode(e);
  auto& kept = room.backlog[e.channel];
  // Kept before the drop below, so a dropped frame uses up its stamp and can still be had by
  // resuming.
  kept.emplace_back(e.stamp, frame);
  while (kept.size() > config.backlog) kept.pop_front();
  // Dropping comes before duplicating: a lost frame doesn't use up a duplicate.
  if (drop_n > 0) {
    --drop_n;
    return;
  }
  int copies = 1;
  if (dup_n > 0) {
    --dup_n;
    copies = 2;
  }
  for (auto& m : room.members) {
    if (m.get() == &from) continue;
    for (int i = 0; i < copies; ++i) {
      if (delay.count() == 0) {
        m->push(frame);
        continue;
      }
      // Each copy has its own timer, which the handler keeps alive. The member is held weakly, so
      // a delayed frame doesn't keep a departed session.
      auto timer = std::make_shared<asio::steady_timer>(io, delay);
      std::weak_ptr<RoomMember> to = m;
      timer->async_wait([timer, to, frame](error_code ec) {
        if (auto target = to.lock(); target && !ec) target->push(frame);
      });
    }
  }
}

std::string Relay::Impl::issue(const std::string& device, const std::string& user) {
  ++issued;
  const std::string access = "access-" + std::to_string(issued);
  const std::string refresh = "refresh-" + std::to_string(issued);
  // Makes the token valid at once for upgrades and device deletion. The first call gives
  // "access-1" and "refresh-1"; earlier access tokens stay accepted.
  config.tokens.push_back(access);
  refreshes[refresh] = {device, user};
  return Json{Json::Object{{"access_token", relay_str(access)},
                           {"refresh_token", relay_str(refresh)},
                           {"device_id", relay_str(device)},
                           {"username", relay_str(user)},
                           {"expires_in", Json{ombric_bridge::json::Int{3600}}}}}
      .write();
}

http::response<http::string_body> Relay::Impl::answer_http(const http::request<http::string_body>& req) {
  // Starts as a 404; the branches that recognise the request overwrite the status.
  http::response<http::string_body> res(http::status::not_found, 11);
  res.set(http::field::content_type, "application/json");
  const std::string full(req.target());
  const std::string target = full.substr(0, full.find('?'));
  const auto refuse = [&](http::status status) {
    res.result(status);
    res.body() = R"({"error":"invalid_grant"})";
  };
  if (req.method() == http::verb::post && target == "/v1/device/token") {
    const std::string& form = req.body();
    const auto grant = ombric_bridge::auth::field(form, "grant_type").value_or("");
    if (grant == "authorization_code") {
      const auto code = ombric_bridge::auth::field(form, "code").value_or("");
      const auto verifier = ombric_bridge::auth::field(form, "code_verifier").value_or("");
      const auto redirect = ombric_bridge::auth::field(form, "redirect_uri").value_or("");
      auto it = codes.find(code);
      // The S256 check of PKCE: the verifier's SHA-256 in base64url must equal the challenge
      // stored with the code, and the redirect must be the same text.
      if (it != codes.end() && it->second.redirect == redirect &&
          ombric_bridge::auth::base64url(ombric_bridge::auth::sha256(verifier)) == it->second.challenge) {
        res.result(http::status::ok);
        res.body() = issue(it->second.device, it->second.user);
        codes.erase(it);
      } else {
        if (it != codes.end()) codes.erase(it);  // a code is tried once
        refuse(http::status::bad_request);
      }
    } else if (grant == "refresh_token") {
      auto it = refreshes.find(ombric_bridge::auth::field(form, "refresh_token").value_or(""));
      if (it != refreshes.end()) {
        // Copied, because erasing the entry destroys the strings it holds.
        const auto [device, user] = it->second;
        refreshes.erase(it);  // rotating: each refresh token works once
        res.result(http::status::ok);
        res.body() = issue(device, user);
      } else {
        refuse(http::status::bad_request);
      }
    } else {
      refuse(http::status::bad_request);
    }
  } else if (req.method() == http::verb::delete_ && target.rfind("/v1/devices/", 0) == 0) {
    if (!token_ok(std::string(req[http::field::authorization]))) {
      res.result(http::status::unauthorized);
      res.body() = R"({"error":"unauthorized"})";
    } else {
      // 12 is the length of "/v1/devices/". The id isn't looked up anywhere: any id is recorded
      // and answered with 204.
      const std::string id = ombric_bridge::auth::dec(target.substr(12));
      note([&](Seen& s) { s.deleted.push_back(id); });
      res.result(http::status::no_content);
    }
  } else {
    res.body() = R"({"error":"not_found"})";
  }
  res.prepare_payload();
  return res;
}

Relay::Relay(Config config) : impl_(std::make_shared<Impl>()) {
  impl_->config = std::move(config);
  // The TLS context has to be ready before accept(), whose handler tests it to choose the
  // connection type.
  if (impl_->config.tls) {
    impl_->tls.emplace(asio::ssl::context::tls_server);
    impl_->tls->use_certificate_chain_file(impl_->config.tls->cert);
    impl_->tls->use_private_key_file(impl_->config.tls->key, asio::ssl::context::pem);
  }
  const asio::ip::tcp::endpoint at(asio::ip::make_address("127.0.0.1"), 0);
  impl_->acceptor.open(at.protocol());
  impl_->acceptor.set_option(asio::ip::tcp::acceptor::reuse_address(true));
  impl_->acceptor.bind(at);
  impl_->acceptor.listen();
  // The bind asked for port 0, so the real number is known only now.
  impl_->port = impl_->acceptor.local_endpoint().port();
  // Started before the thread, because run() returns at once when there is no work.
  impl_->accept();
  impl_->thread = std::thread([impl = impl_] {
    impl->io.run();
    // A member that joined a room after the relay began to close holds the relay: let both go.
    impl->rooms.clear();
    {
      std::lock_guard g(impl->lock);
      impl->finished = true;
    }
    impl->changed.notify_all();
  });
}

Relay::~Relay() {
  // Every connection is closed on the relay's thread, so that their pending work ends and lets go of the relay.
  asio::post(impl_->io, [impl = impl_] {
    error_code ignored;
    impl->acceptor.close(ignored);
    // Sessions with nothing pending, such as silenced ones, are destroyed here. The others are
    // found through `conns` and hung up, which aborts their operations.
    impl->rooms.clear();
    for (auto& w : impl->conns)
      if (auto c = w.lock()) c->hang_up();
    impl->conns.clear();
  });
  {
    std::unique_lock g(impl_->lock);
    // Delay timers are not cancelled by the closing, so a long delay can keep the loop running;
    // after ten seconds it is stopped instead.
    if (!impl_->changed.wait_for(g, std::chrono::seconds(10), [&] { return impl_->finished; })) impl_->io.stop();
  }
  impl_->thread.join();
}

std::uint16_t Relay::port() const { return impl_->port; }

std::string Relay::http_address() const {
  // The TLS form uses a name, since SNI carries host names and not addresses.
  return (impl_->tls ? "https://localhost:" : "http://127.0.0.1:") + std::to_string(impl_->port);
}

std::string Relay::ws_address(const std::string& room) const {
  return (impl_->tls ? "wss://localhost:" : "ws://127.0.0.1:") + std::to_string(impl_->port) +
         "/v1/connect?room=" + ombric_bridge::auth::enc(room);
}

Seen Relay::seen() const {
  std::lock_guard g(impl_->lock);
  return impl_->seen;
}

bool Relay::wait(const std::function<bool(const Seen&)>& test, std::chrono::milliseconds limit) const {
  std::unique_lock g(impl_->lock);
  // The test runs first on what was already seen, then again after each change. It is called with
  // the lock held, so it must not call seen() or wait() on the same relay.
  return impl_->changed.wait_for(g, limit, [&] { return test(impl_->seen); });
}

namespace {

// Runs `f` on the relay's thread and waits for it, at most a few seconds.
template <class F>
void relay_on_thread(const std::shared_ptr<Relay::Impl>& impl, F f) {
  // On the heap, because the posted task may still run after the wait below has given up and this
  // function has returned. For the same reason `f` must own what it captures.
  auto done = std::make_shared<std::pair<std::mutex, std::condition_variable>>();
  auto flag = std::make_shared<bool>(false);
  asio::post(impl->io, [impl, f, done, flag]() mutable {
    f(*impl);
    {
      std::lock_guard g(done->first);
      *flag = true;
    }
    done->second.notify_all();
  });
  std::unique_lock g(done->first);
  done->second.wait_for(g, std::chrono::seconds(5), [&] { return *flag; });
}

}  // namespace

void Relay::close_all(std::uint16_t code, const std::string& reason) {
  // Returns once the close frames are queued, not when they are sent.
  relay_on_thread(impl_, [code, reason](Impl& r) { r.each_member([&](RoomMember& m) { m.close(code, reason); }); });
}
void Relay::ping_all() {
  relay_on_thread(impl_, [](Impl& r) { r.each_member([](RoomMember& m) { m.ping(); }); });
}
void Relay::drop_all() {
  relay_on_thread(impl_, [](Impl& r) { r.each_member([](RoomMember& m) { m.drop(); }); });
}
void Relay::go_silent() {
  relay_on_thread(impl_, [](Impl& r) { r.each_member([](RoomMember& m) { m.silence(); }); });
}
void Relay::drop_frames(int n) {
  // Replaces the count left over from an earlier call; it does not add to it.
  relay_on_thread(impl_, [n](Impl& r) { r.drop_n = n; });
}
void Relay::duplicate_frames(int n) {
  relay_on_thread(impl_, [n](Impl& r) { r.dup_n = n; });
}
void Relay::delay_frames(std::chrono::milliseconds d) {
  // Applies to frames fanned out from now on; timers already running keep their time. Zero turns
  // the delay off.
  relay_on_thread(impl_, [d](Impl& r) { r.delay = d; });
}
void Relay::send_raw(const std::vector<std::uint8_t>& bytes) {
  // Bypasses fan_out(), so the bytes get no stamp, are not kept for resumption and are not subject
  // to the faults.
  relay_on_thread(impl_, [bytes](Impl& r) { r.each_member([&](RoomMember& m) { m.push(bytes); }); });
}
void Relay::add_code(const std::string& code, const std::string& challenge, const std::string& redirect,
                     const std::string& device_id, const std::string& username) {
  // Captures copies, as the task can outlive the caller's strings. Adding the same code again
  // replaces the earlier entry.
  relay_on_thread(impl_, [=](Impl& r) { r.codes[code] = {challenge, redirect, device_id, username}; });
}
void Relay::add_refresh(const std::string& refresh_token, const std::string& device_id, const std::string& username) {
  relay_on_thread(impl_, [=](Impl& r) { r.refreshes[refresh_token] = {device_id, username}; });
}

}  // namespace test_relay
