// The one place TLS sessions to the relay are set up: trust, chain and host-name checks and the server name.
#pragma once

#include <boost/asio/ssl/context.hpp>
#include <expected>
#include <string>

#include <openssl/ssl.h>

namespace ombric_bridge::native {

// A client context that verifies the peer against the given PEM authorities, or the system trust store when
// none is given. There is no way to turn the check off.
std::expected<boost::asio::ssl::context, std::string> tls_context(const std::string& authority);

// Sends the host as the server name (names only, not address literals) and has the handshake check the
// certificate against it. An error text when the session refused either.
std::expected<void, std::string> name_host(SSL* session, const std::string& host);

}  // namespace ombric_bridge::native
