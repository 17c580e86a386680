// The relay socket: one thread running an I/O context for one WebSocket connection, with async reads, commands
// posted from the user-interface thread and a timer bounding the wait for the relay's close answer.
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http/status.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <chrono>
#include <deque>
#include <fmt/format.h>

#include "ombric_bridge/native.hpp"
#include "ombric_core/channel.hpp"
#include "seconds.hpp"
#include "tls.hpp"

namespace ombric_bridge::native {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;
using boost::system::error_code;
using drive::SockEvent;

struct SocketTarget {
  bool tls = false;
  std::string host;       // for the resolver, the server name and the certificate check
  std::string port;
  std::string authority;  // the Host header
  std::string target;     // path and query
};

std::expected<SocketTarget, std::string> socket_split(std::string_view address) {
  const auto sep = address.find("://");
  const std::string_view scheme = sep == std::string_view::npos ? std::string_view() : address.substr(0, sep);
  if (scheme != "ws" && scheme != "wss") return std::unexpected(fmt::format("{} isn't a ws or wss address", address));
  SocketTarget t;
  t.tls = scheme == "wss";
  const std::string_view rest = address.substr(sep + 3);
  const auto end = rest.find_first_of("/?");
  t.authority = std::string(rest.substr(0, end));
  t.target = end == std::string_view::npos ? "/" : std::string(rest.substr(end));
  if (t.target[0] == '?') t.target.insert(0, "/");
  std::string_view host = t.authority;
  const auto bracket = host.rfind(']');
  const auto colon = host.rfind(':');
  if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
    t.port = std::string(host.substr(colon + 1));
    host = host.substr(0, colon);
  } else {
    t.port = t.tls ? "443" : "80";
  }
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  t.host = std::string(host);
  if (t.host.empty() || t.port.empty()) return std::unexpected(fmt::format("{} names no host", address));
  return t;
}

bool socket_header_name(std::string_view name) {
  if (name.empty()) return false;
  for (unsigned char c : name) {
    const bool token = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
    if (!token) return false;
  }
  return true;
}

bool socket_header_value(std::string_view value) {
  for (unsigned char c : value)
    if ((c < 0x20 && c != '\t') || c == 0x7F) return false;
  return true;
}

}  // namespace

// What the thread and the user-interface end share: the context commands are posted to, and the channels.
struct Session {
  virtual ~Session() = default;
  virtual void run() = 0;
  virtual void drain() = 0;
};

struct Socket::Ends {
  std::shared_ptr<asio::io_context> io;
  std::weak_ptr<Session> session;
  ombric_core::channel::Sender<Cmd> commands;
  ombric_core::channel::Receiver<SockEvent> events;
};

namespace {

struct SocketCore {
  std::shared_ptr<asio::io_context> io;  // first, so that it outlives every object bound to it
  ombric_core::channel::Sender<SockEvent> events;
  ombric_core::channel::Receiver<Cmd> commands;
  Socket::Wake wake;
  Options options;
  bool done = false;

  SocketCore(std::shared_ptr<asio::io_context> context, ombric_core::channel::Sender<SockEvent> out,
             ombric_core::channel::Receiver<Cmd> in, Socket::Wake w, Options o)
      : io(std::move(context)), events(std::move(out)), commands(std::move(in)), wake(std::move(w)),
        options(std::move(o)) {}

  void deliver(SockEvent e) {
    events.send(std::move(e));  // discarded when the Socket is gone
    if (wake) wake();
  }
};

// A socket whose address or TLS setup failed before any connection: it only reports that.
struct FailedSession final : Session, SocketCore {
  std::string error;
  FailedSession(SocketCore&& core, std::string why) : SocketCore(std::move(core)), error(std::move(why)) {}
  void run() override { deliver({SockEvent::Closed{error, std::nullopt}}); }
  void drain() override {}
};

template <class Next>
struct WsSession final : Session, SocketCore, std::enable_shared_from_this<WsSession<Next>> {
  using Ws = websocket::stream<Next>;
  SocketTarget target;
  std::vector<Header> headers;
  std::optional<asio::ssl::context> tls;
  asio::ip::tcp::resolver resolver;
  std::optional<Ws> ws;
  asio::steady_timer close_timer;
  websocket::response_type answer;
  beast::flat_buffer buffer;
  // Queued writes: a message, or nothing for the close frame.
  std::deque<std::optional<wire::Bytes>> out;
  bool opened = false;
  bool writing = false;
  bool close_asked = false;
  bool close_sent = false;

  WsSession(SocketCore&& core, SocketTarget t, std::vector<Header> h, std::optional<asio::ssl::context> ctx)
      : SocketCore(std::move(core)), target(std::move(t)), headers(std::move(h)), tls(std::move(ctx)),
        resolver(*io), close_timer(*io) {
    if constexpr (std::is_same_v<Next, beast::tcp_stream>)
      ws.emplace(*io);
    else
      ws.emplace(*io, *tls);
  }

  auto& tcp() { return beast::get_lowest_layer(*ws); }

  void finish(SockEvent e) {
    if (done) return;
    done = true;
    deliver(std::move(e));
    close_timer.cancel();
    resolver.cancel();
    error_code ignored;
    tcp().socket().shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    tcp().socket().close(ignored);
  }
  void fail(const error_code& ec) { finish({SockEvent::Closed{ec.message(), std::nullopt}}); }
  void broke() { finish({SockEvent::Closed{"the connection broke", std::nullopt}}); }

  void run() override {
    auto self = this->shared_from_this();
    resolver.async_resolve(target.host, target.port, [self](error_code ec, asio::ip::tcp::resolver::results_type r) {
      if (self->done) return;
      if (ec) return self->fail(ec);
      self->tcp().expires_after(seconds(CONNECT_LIMIT));
      self->tcp().async_connect(r, [self](error_code ec2, const asio::ip::tcp::endpoint&) { self->connected(ec2); });
    });
    io->run();
  }

  void connected(error_code ec) {
    if (done) return;
    if (ec) return fail(ec);
    auto self = this->shared_from_this();
    if constexpr (std::is_same_v<Next, beast::tcp_stream>) {
      upgrade();
    } else {
      if (auto named = name_host(ws->next_layer().native_handle(), target.host); !named)
        return finish({SockEvent::Closed{named.error(), std::nullopt}});
      tcp().expires_after(seconds(HANDSHAKE_LIMIT));
      ws->next_layer().async_handshake(asio::ssl::stream_base::client, [self](error_code e) {
        if (self->done) return;
        if (e) return self->fail(e);
        self->upgrade();
      });
    }
  }

  void upgrade() {
    tcp().expires_never();
    websocket::stream_base::timeout limits{seconds(HANDSHAKE_LIMIT), websocket::stream_base::none(), false};
    ws->set_option(limits);
    ws->set_option(websocket::stream_base::decorator([h = headers](websocket::request_type& req) {
      for (const auto& [name, value] : h) req.insert(name, value);
    }));
    ws->read_message_max(MESSAGE_LIMIT);
    auto self = this->shared_from_this();
    ws->async_handshake(answer, target.authority, target.target, [self](error_code ec) {
      if (self->done) return;
      if (ec) {
        const unsigned status = self->answer.result_int();
        if (status != 0 && status != 101) {
          std::string phrase(self->answer.reason());
          if (phrase.empty()) phrase = std::string(beast::http::obsolete_reason(self->answer.result()));
          return self->finish({SockEvent::Closed{fmt::format("the relay answered {} {}", status, phrase), std::nullopt}});
        }
        return self->fail(ec);
      }
      self->start();
    });
  }

  void start() {
    opened = true;
    ws->binary(true);
    auto weak = this->weak_from_this();
    ws->control_callback([weak](websocket::frame_type kind, beast::string_view) {
      auto self = weak.lock();
      if (self && !self->done && kind == websocket::frame_type::ping) self->deliver({SockEvent::Pinged{}});
    });
    deliver({SockEvent::Opened{}});
    read();
    drain();
  }

  void read() {
    auto self = this->shared_from_this();
    ws->async_read(buffer, [self](error_code ec, std::size_t) {
      if (self->done) return;
      // With our close frame out, the close operation reads the relay's answer and reports it.
      if (self->close_sent && ec == asio::error::operation_aborted) return;
      if (ec == websocket::error::closed) return self->closed_by_relay(std::nullopt);
      if (ec) return self->fail(ec);
      if (self->ws->got_binary()) {
        const auto data = self->buffer.data();
        const auto* p = static_cast<const std::uint8_t*>(data.data());
        self->deliver({SockEvent::Message{wire::Bytes(p, p + data.size())}});
      }
      self->buffer.consume(self->buffer.size());
      self->read();
    });
  }

  // The relay's close frame: its reason and code; an empty frame, or 1005, carries no code.
  void closed_by_relay(std::optional<std::uint16_t> otherwise) {
    const auto& why = ws->reason();
    std::optional<std::uint16_t> code = otherwise;
    if (why.code != websocket::close_code::none && why.code != websocket::close_code::no_status)
      code = static_cast<std::uint16_t>(why.code);
    finish({SockEvent::Closed{std::string(why.reason.data(), why.reason.size()), code}});
  }

  void drain() override {
    if (done || !opened) return;
    while (auto cmd = commands.try_recv()) {
      if (auto* send = std::get_if<Cmd::Send>(&cmd->v)) {
        if (close_sent) return broke();
        out.emplace_back(std::move(send->bytes));
      } else if (!close_asked) {
        close_asked = true;
        out.emplace_back(std::nullopt);
        close_timer.expires_after(seconds(options.close_wait));
        auto self = this->shared_from_this();
        close_timer.async_wait([self](error_code ec) {
          if (!ec) self->finish({SockEvent::Closed{"", 1000}});
        });
      }
      if (done) return;
    }
    write();
  }

  void write() {
    if (writing || out.empty() || done) return;
    auto next = std::move(out.front());
    out.pop_front();
    writing = true;
    auto self = this->shared_from_this();
    if (!next) {
      close_sent = true;
      ws->async_close(websocket::close_reason{}, [self](error_code ec) {
        self->writing = false;
        if (self->done) return;
        if (ec && ec != websocket::error::closed) return self->broke();
        self->closed_by_relay(std::uint16_t{1000});  // the close handshake completed
      });
      return;
    }
    auto bytes = std::make_shared<wire::Bytes>(std::move(*next));
    ws->async_write(asio::buffer(*bytes), [self, bytes](error_code ec, std::size_t) {
      self->writing = false;
      if (self->done) return;
      if (ec) return self->broke();
      self->write();
    });
  }
};

}  // namespace

std::optional<Socket> Socket::open(std::string address, std::vector<Header> headers, Wake wake,
                                   const Options& options) {
  auto io = std::make_shared<asio::io_context>(1);
  auto [cmd_tx, cmd_rx] = ombric_core::channel::open<Cmd>();
  auto [ev_tx, ev_rx] = ombric_core::channel::open<SockEvent>();
  SocketCore core(io, std::move(ev_tx), std::move(cmd_rx), std::move(wake), options);
  std::erase_if(headers, [](const Header& h) { return !socket_header_name(h.first) || !socket_header_value(h.second); });
  std::shared_ptr<Session> session;
  auto target = socket_split(address);
  if (!target) {
    session = std::make_shared<FailedSession>(std::move(core), target.error());
  } else if (!target->tls) {
    session = std::make_shared<WsSession<beast::tcp_stream>>(std::move(core), std::move(*target), std::move(headers),
                                                             std::nullopt);
  } else if (auto ctx = tls_context(options.authority); !ctx) {
    session = std::make_shared<FailedSession>(std::move(core), ctx.error());
  } else {
    session = std::make_shared<WsSession<beast::ssl_stream<beast::tcp_stream>>>(
        std::move(core), std::move(*target), std::move(headers), std::move(*ctx));
  }
  auto ends = std::make_unique<Ends>(Ends{io, session, std::move(cmd_tx), std::move(ev_rx)});
  if (!options.start("relay socket", [session]() mutable { session->run(); })) return std::nullopt;
  return Socket(std::move(ends));
}

Socket::Socket(std::unique_ptr<Ends> ends) : ends_(std::move(ends)) {}
Socket::Socket(Socket&&) noexcept = default;
Socket& Socket::operator=(Socket&& other) noexcept {
  if (this != &other) {
    close();
    ends_ = std::move(other.ends_);
  }
  return *this;
}
Socket::~Socket() { close(); }

void Socket::command(Cmd cmd) {
  if (!ends_) return;
  if (ends_->commands.send(std::move(cmd))) return;  // the thread has ended
  asio::post(*ends_->io, [weak = ends_->session] {
    if (auto s = weak.lock()) s->drain();
  });
}

void Socket::close() { command({Cmd::Close{}}); }

std::vector<SockEvent> Socket::poll() {
  std::vector<SockEvent> got;
  if (!ends_) return got;
  while (auto e = ends_->events.try_recv()) got.push_back(std::move(*e));
  return got;
}

}  // namespace ombric_bridge::native
