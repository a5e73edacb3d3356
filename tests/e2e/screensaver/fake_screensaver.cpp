// A stand-in for a desktop's org.freedesktop.ScreenSaver on a test's private session bus. It
// takes Inhibit and UnInhibit as a desktop's service does and tells each on standard output, one
// line each: "ready", "inhibit APP: REASON", "uninhibit", and "released" when the client that
// holds an inhibit leaves the bus without UnInhibit (a desktop drops the inhibit then).
#include <dbus/dbus.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr const char* kName = "org.freedesktop.ScreenSaver";
constexpr const char* kPath = "/org/freedesktop/ScreenSaver";
constexpr dbus_uint32_t kCookie = 7;

void say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

void reply(DBusConnection* bus, DBusMessage* call, int type = DBUS_TYPE_INVALID,
           const void* value = nullptr) {
  DBusMessage* answer = dbus_message_new_method_return(call);
  if (type != DBUS_TYPE_INVALID) dbus_message_append_args(answer, type, value, DBUS_TYPE_INVALID);
  dbus_connection_send(bus, answer, nullptr);
  dbus_message_unref(answer);
}

}  // namespace

int main() {
  DBusError error;
  dbus_error_init(&error);
  DBusConnection* bus = dbus_bus_get(DBUS_BUS_SESSION, &error);
  if (bus == nullptr) {
    std::fprintf(stderr, "fake_screensaver: no session bus: %s\n", error.message);
    return 1;
  }
  if (dbus_bus_request_name(bus, kName, DBUS_NAME_FLAG_DO_NOT_QUEUE, &error) !=
      DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER) {
    std::fprintf(stderr, "fake_screensaver: cannot own %s\n", kName);
    return 1;
  }
  dbus_bus_add_match(
      bus, "type='signal',interface='org.freedesktop.DBus',member='NameOwnerChanged'", nullptr);
  say("ready");
  std::string holder;  // the unique name of the client holding the inhibit
  while (dbus_connection_read_write_dispatch(bus, -1)) {
    while (DBusMessage* m = dbus_connection_pop_message(bus)) {
      if (dbus_message_is_method_call(m, kName, "Inhibit") &&
          std::strcmp(dbus_message_get_path(m), kPath) == 0) {
        const char* app = "";
        const char* reason = "";
        dbus_message_get_args(m, nullptr, DBUS_TYPE_STRING, &app, DBUS_TYPE_STRING, &reason,
                              DBUS_TYPE_INVALID);
        holder = dbus_message_get_sender(m);
        say(std::string("inhibit ") + app + ": " + reason);
        reply(bus, m, DBUS_TYPE_UINT32, &kCookie);
      } else if (dbus_message_is_method_call(m, kName, "UnInhibit")) {
        holder.clear();
        say("uninhibit");
        reply(bus, m);
      } else if (dbus_message_is_method_call(m, kName, "SimulateUserActivity")) {
        reply(bus, m);
      } else if (dbus_message_is_signal(m, "org.freedesktop.DBus", "NameOwnerChanged")) {
        const char* name = "";
        const char* before = "";
        const char* after = "";
        dbus_message_get_args(m, nullptr, DBUS_TYPE_STRING, &name, DBUS_TYPE_STRING, &before,
                              DBUS_TYPE_STRING, &after, DBUS_TYPE_INVALID);
        if (!holder.empty() && holder == name && *after == 0) {
          holder.clear();
          say("released");
        }
      } else if (dbus_message_get_type(m) == DBUS_MESSAGE_TYPE_METHOD_CALL) {
        DBusMessage* e = dbus_message_new_error(m, DBUS_ERROR_UNKNOWN_METHOD, "not offered");
        dbus_connection_send(bus, e, nullptr);
        dbus_message_unref(e);
      }
      dbus_message_unref(m);
    }
  }
  return 0;
}
