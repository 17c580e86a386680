// The portal's colour scheme through GIO: read once, then followed through its SettingChanged signal, whose
// messages are dispatched from a main context of our own each time the value is asked for.
#include "tarnel_fe/platform/appearance.hpp"

#include <gio/gio.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace tarnel_fe::platform {
namespace {

constexpr const char* PORTAL_NAME = "org.freedesktop.portal.Desktop";
constexpr const char* PORTAL_PATH = "/org/freedesktop/portal/desktop";
constexpr const char* PORTAL_SETTINGS = "org.freedesktop.portal.Settings";
constexpr const char* PORTAL_NAMESPACE = "org.freedesktop.appearance";
constexpr const char* PORTAL_KEY = "color-scheme";
// How long the first read may wait for the portal, in milliseconds.
constexpr int READ_TIMEOUT_MS = 300;

struct Portal {
  bool tried = false;
  GMainContext* context = nullptr;
  GDBusConnection* bus = nullptr;
  std::optional<bool> dark;
};
Portal portal;

// 1 prefers dark, 2 prefers light, 0 (no preference) and anything else none.
std::optional<bool> scheme_of(GVariant* value) {
  while (value != nullptr && g_variant_is_of_type(value, G_VARIANT_TYPE_VARIANT)) {
    GVariant* inner = g_variant_get_variant(value);
    g_variant_unref(value);
    value = inner;
  }
  std::optional<bool> out;
  if (value != nullptr && g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32)) {
    const guint32 v = g_variant_get_uint32(value);
    if (v == 1) out = true;
    else if (v == 2) out = false;
  }
  if (value != nullptr) g_variant_unref(value);
  return out;
}

void on_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                gpointer) {
  const gchar* ns = nullptr;
  const gchar* key = nullptr;
  GVariant* value = nullptr;
  g_variant_get(parameters, "(&s&sv)", &ns, &key, &value);
  if (ns != nullptr && key != nullptr && std::strcmp(ns, PORTAL_NAMESPACE) == 0 && std::strcmp(key, PORTAL_KEY) == 0)
    portal.dark = scheme_of(value);
  else if (value != nullptr)
    g_variant_unref(value);
}

// A session bus is only asked for when one is announced: GIO would otherwise try to start one.
bool bus_announced() {
  if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address != nullptr && *address != '\0')
    return true;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::error_code ec;
  return runtime != nullptr && *runtime != '\0' && std::filesystem::exists(std::string(runtime) + "/bus", ec);
}

void connect_portal() {
  portal.tried = true;
  if (!bus_announced()) return;
  portal.context = g_main_context_new();
  g_main_context_push_thread_default(portal.context);
  GError* error = nullptr;
  portal.bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (portal.bus != nullptr) {
    g_dbus_connection_signal_subscribe(portal.bus, PORTAL_NAME, PORTAL_SETTINGS, "SettingChanged", PORTAL_PATH, nullptr,
                                       G_DBUS_SIGNAL_FLAGS_NONE, on_changed, nullptr, nullptr);
    GVariant* reply = g_dbus_connection_call_sync(portal.bus, PORTAL_NAME, PORTAL_PATH, PORTAL_SETTINGS, "Read",
                                                  g_variant_new("(ss)", PORTAL_NAMESPACE, PORTAL_KEY), G_VARIANT_TYPE("(v)"),
                                                  G_DBUS_CALL_FLAGS_NONE, READ_TIMEOUT_MS, nullptr, &error);
    if (reply != nullptr) {
      GVariant* value = nullptr;
      g_variant_get(reply, "(v)", &value);
      portal.dark = scheme_of(value);
      g_variant_unref(reply);
    }
  }
  if (error != nullptr) g_error_free(error);
  g_main_context_pop_thread_default(portal.context);
}

}  // namespace

std::optional<bool> system_dark() {
  if (!portal.tried) connect_portal();
  if (portal.context != nullptr)
    while (g_main_context_iteration(portal.context, FALSE)) {
    }
  return portal.dark;
}

}  // namespace tarnel_fe::platform
