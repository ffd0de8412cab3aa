/*
 * Runs a private D-Bus daemon and answers on it as org.bluez from a device list a test fills in,
 * so Bluetooth client code can run without a radio. start launches the bus, takes the name and
 * registers the objects on a thread with its own main loop. Client calls arrive there and use
 * State under its mutex, which the test's thread takes to add devices and read back calls and
 * writes. Add devices before start, because handlers for the paths below a device are registered
 * from the list at that moment. No signals are sent, so clients see changes by asking again.
 */
#include "brenvik/print_transport/testing/fake_bluez.h"

#include <gio/gio.h>
#include <signal.h>
#include <stdlib.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>

namespace brenvik::print::testing {

// The mutex guards powered, discovering, devices, writes and calls. The GLib pointers are set in
// start before the service thread exists, and that thread releases them once its loop ends. The
// two id lists are touched on the service thread alone.
struct FakeBluez::State {
  std::mutex mutex;
  bool powered = true;
  bool discovering = false;
  std::vector<Device> devices;
  std::vector<Write> writes;
  // Adapter calls are logged by bare method name, device calls as method and address, such as
  // "Connect AA:BB:CC:DD:EE:01". GetManagedObjects and property reads are not logged.
  std::vector<std::string> calls;
  GMainContext* context = nullptr;
  GMainLoop* loop = nullptr;
  GDBusConnection* conn = nullptr;
  GDBusNodeInfo* node = nullptr;
  std::vector<guint> registrations;
  std::vector<guint> subtrees;
};

namespace {

// GLib checks incoming calls against this text first, so a method that is not declared here, or is
// called with other argument types, does not reach on_method. ObjectManager has to stay the first
// interface, since start registers interfaces[0] at the root path.
constexpr const char* kIntrospection = R"(<node>
  <interface name="org.freedesktop.DBus.ObjectManager">
    <method name="GetManagedObjects"><arg type="a{oa{sa{sv}}}" direction="out"/></method>
  </interface>
  <interface name="org.bluez.Adapter1">
    <method name="StartDiscovery"/><method name="StopDiscovery"/>
    <property name="Powered" type="b" access="read"/>
  </interface>
  <interface name="org.bluez.Device1">
    <method name="Connect"/><method name="Disconnect"/>
    <property name="Address" type="s" access="read"/>
    <property name="ServicesResolved" type="b" access="read"/>
  </interface>
  <interface name="org.bluez.GattCharacteristic1">
    <method name="WriteValue"><arg type="ay" direction="in"/><arg type="a{sv}" direction="in"/></method>
  </interface>
</node>)";

constexpr const char* kAdapter = "/org/bluez/hci0";

// Object paths may not contain colons, so AA:BB:CC:DD:EE:01 becomes
// /org/bluez/hci0/dev_AA_BB_CC_DD_EE_01. kAdapter has no colon, so replacing over the whole string
// changes the address part alone.
std::string device_path(const std::string& address) {
  std::string p = std::string(kAdapter) + "/dev_" + address;
  for (auto& c : p)
    if (c == ':') c = '_';
  return p;
}

// A device that is not known yet shows up while discovery runs. StartDiscovery marks the devices
// in the list as known, so they stay visible after it stops; one added in the middle of a scan is
// not marked and disappears again at StopDiscovery.
bool visible(const FakeBluez::State& s, const FakeBluez::Device& d) {
  return d.known_before_scan || s.discovering;
}

// Every object with its interfaces and properties, as GetManagedObjects answers.
GVariant* managed_objects(FakeBluez::State& s) {
  GVariantBuilder objects;
  g_variant_builder_init(&objects, G_VARIANT_TYPE("a{oa{sa{sv}}}"));
  // Adding a builder to another one ends and consumes it, so props and ifaces must not be used
  // after this call and each object needs fresh builders. The outer objects builder stays open
  // until the return.
  auto add_object = [&](const std::string& path, const char* iface, GVariantBuilder* props) {
    GVariantBuilder ifaces;
    g_variant_builder_init(&ifaces, G_VARIANT_TYPE("a{sa{sv}}"));
    g_variant_builder_add(&ifaces, "{sa{sv}}", iface, props);
    g_variant_builder_add(&objects, "{oa{sa{sv}}}", path.c_str(), &ifaces);
  };
  GVariantBuilder adapter;
  g_variant_builder_init(&adapter, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&adapter, "{sv}", "Powered", g_variant_new_boolean(s.powered));
  g_variant_builder_add(&adapter, "{sv}", "Discovering", g_variant_new_boolean(s.discovering));
  add_object(kAdapter, "org.bluez.Adapter1", &adapter);
  for (const auto& d : s.devices) {
    // Skipping a hidden device also skips its services and characteristics, so a client cannot
    // learn their paths before a scan.
    if (!visible(s, d)) continue;
    std::string path = device_path(d.address);
    GVariantBuilder dev;
    g_variant_builder_init(&dev, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&dev, "{sv}", "Address", g_variant_new_string(d.address.c_str()));
    g_variant_builder_add(&dev, "{sv}", "Adapter", g_variant_new_object_path(kAdapter));
    // An unset name or signal strength leaves the property out altogether instead of sending an
    // empty or zero value, so a client's handling of missing properties gets exercised.
    if (d.name) g_variant_builder_add(&dev, "{sv}", "Name", g_variant_new_string(d.name->c_str()));
    if (d.rssi) g_variant_builder_add(&dev, "{sv}", "RSSI", g_variant_new_int16(*d.rssi));
    add_object(path, "org.bluez.Device1", &dev);
    for (std::size_t si = 0; si < d.services.size(); ++si) {
      char sname[32];
      // Sixteen numbers are set aside per service: index 0 gives service0001, index 1 gives 17,
      // which prints as service0011. device_at and start build the same names, so the three places
      // must change together.
      std::snprintf(sname, sizeof sname, "/service%04zx", si * 16 + 1);
      std::string spath = path + sname;
      GVariantBuilder svc;
      g_variant_builder_init(&svc, G_VARIANT_TYPE("a{sv}"));
      g_variant_builder_add(&svc, "{sv}", "UUID", g_variant_new_string(d.services[si].uuid.c_str()));
      g_variant_builder_add(&svc, "{sv}", "Device", g_variant_new_object_path(path.c_str()));
      add_object(spath, "org.bluez.GattService1", &svc);
      for (std::size_t ci = 0; ci < d.services[si].characteristics.size(); ++ci) {
        const auto& c = d.services[si].characteristics[ci];
        char cname[32];
        // Characteristics are numbered on from their service: the first one of service 0 is
        // char0002, and the third one of service 1 is 16 + 2 + 2 = 20, printed as char0014.
        std::snprintf(cname, sizeof cname, "/char%04zx", si * 16 + ci + 2);
        GVariantBuilder ch;
        g_variant_builder_init(&ch, G_VARIANT_TYPE("a{sv}"));
        g_variant_builder_add(&ch, "{sv}", "UUID", g_variant_new_string(c.uuid.c_str()));
        g_variant_builder_add(&ch, "{sv}", "Service", g_variant_new_object_path(spath.c_str()));
        GVariantBuilder flags;
        g_variant_builder_init(&flags, G_VARIANT_TYPE("as"));
        for (const auto& f : c.flags) g_variant_builder_add(&flags, "s", f.c_str());
        g_variant_builder_add(&ch, "{sv}", "Flags", g_variant_builder_end(&flags));
        g_variant_builder_add(&ch, "{sv}", "MTU", g_variant_new_uint16(d.mtu));
        add_object(spath + cname, "org.bluez.GattCharacteristic1", &ch);
      }
    }
  }
  // A D-Bus reply body is always a tuple, hence the outer parentheses around the single
  // dictionary.
  return g_variant_new("(@a{oa{sa{sv}}})", g_variant_builder_end(&objects));
}

// The device whose object path starts `path`, and the characteristic it names, if any.
const FakeBluez::Device* device_at(FakeBluez::State& s, const std::string& path, std::string* char_uuid) {
  for (const auto& d : s.devices) {
    std::string p = device_path(d.address);
    // The prefix match lets a path below the device, such as a characteristic, find the device
    // too. A device that is still hidden counts as missing, so connecting to it before a scan gets
    // the DoesNotExist error.
    if (path.compare(0, p.size(), p) != 0 || !visible(s, d)) continue;
    if (char_uuid) {
      for (std::size_t si = 0; si < d.services.size(); ++si)
        for (std::size_t ci = 0; ci < d.services[si].characteristics.size(); ++ci) {
          char name[64];
          std::snprintf(name, sizeof name, "/service%04zx/char%04zx", si * 16 + 1, si * 16 + ci + 2);
          // A path that names the device itself or a service matches nothing here and leaves
          // char_uuid as the caller set it.
          if (path == p + name) *char_uuid = d.services[si].characteristics[ci].uuid;
        }
    }
    // The pointer goes into s.devices, where add_device may move the elements, so it is valid just
    // as long as the caller holds the mutex.
    return &d;
  }
  return nullptr;
}

void on_method(GDBusConnection*, const gchar*, const gchar* path, const gchar* iface, const gchar* method,
               GVariant* params, GDBusMethodInvocation* invocation, gpointer user) {
  auto& s = *static_cast<FakeBluez::State*>(user);
  // Held until the handler returns, because managed_objects and device_at read the model without
  // locking it themselves.
  std::unique_lock lock(s.mutex);
  std::string m = method, p = path;
  if (m == "GetManagedObjects") {
    g_dbus_method_invocation_return_value(invocation, managed_objects(s));
    return;
  }
  if (std::string(iface) == "org.bluez.Adapter1") {
    // Logged before the power check, so a test also sees the calls that a switched-off adapter
    // refused.
    s.calls.push_back(m);
    if (!s.powered) {
      g_dbus_method_invocation_return_dbus_error(invocation, "org.bluez.Error.NotReady",
                                                 "Resource Not Ready");
      return;
    }
    // The adapter interface declares two methods, so whatever is not StartDiscovery is
    // StopDiscovery and ends the scan. Stopping without a scan running succeeds as well.
    s.discovering = m == "StartDiscovery";
    if (s.discovering) {
      for (auto& d : s.devices) d.known_before_scan = true;  // found devices stay known, as in BlueZ
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
    return;
  }
  std::string char_uuid;
  const auto* device = device_at(s, p, &char_uuid);
  if (!device) {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.bluez.Error.DoesNotExist", "Does Not Exist");
    return;
  }
  // Logged before a scripted refusal, so failed connection attempts can be counted. The entry has
  // the device address even when the call went to a characteristic.
  s.calls.push_back(m + " " + device->address);
  // connect_error is sent as the D-Bus error name, and it stays in force: each later Connect to
  // this device fails in the same way. An empty one lets Connect succeed.
  if (m == "Connect" && !device->connect_error.empty()) {
    g_dbus_method_invocation_return_dbus_error(invocation, device->connect_error.c_str(), "Connect refused");
    return;
  }
  if (m == "WriteValue") {
    GVariant* bytes = nullptr;
    GVariant* options = nullptr;
    g_variant_get(params, "(@ay@a{sv})", &bytes, &options);
    gsize n = 0;
    // data points into bytes, and type below may point into options. The write is therefore
    // recorded before both variants are released.
    auto* data = static_cast<const std::uint8_t*>(g_variant_get_fixed_array(bytes, &n, 1));
    // Stays "request" when the caller's options have no "type" string, because a failed lookup
    // leaves the variable alone.
    const gchar* type = "request";
    g_variant_lookup(options, "type", "&s", &type);
    s.writes.push_back({char_uuid, std::vector<std::uint8_t>(data, data + n), type});
    g_variant_unref(bytes);
    g_variant_unref(options);
  }
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

GVariant* on_property(GDBusConnection*, const gchar*, const gchar* path, const gchar* iface,
                      const gchar* name, GError** error, gpointer user) {
  auto& s = *static_cast<FakeBluez::State*>(user);
  std::lock_guard lock(s.mutex);
  std::string n = name;
  // Answered before the device lookup, since the adapter's own path is shorter than any device
  // path and would be reported as unknown.
  if (std::string(iface) == "org.bluez.Adapter1" && n == "Powered") return g_variant_new_boolean(s.powered);
  const auto* device = device_at(s, path, nullptr);
  if (!device) {
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT, "no such object");
    return nullptr;
  }
  if (n == "Address") return g_variant_new_string(device->address.c_str());
  // Services count as resolved from the start, even before Connect, so a client that waits for
  // this property goes on at once.
  if (n == "ServicesResolved") return g_variant_new_boolean(true);
  g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no such property");
  return nullptr;
}

// The empty third entry is the property setter; the properties declared above are read-only.
const GDBusInterfaceVTable kVtable = {on_method, on_property, nullptr, {}};

// Every object answers through one subtree: the paths are computed from the model on each call.
gchar** enumerate(GDBusConnection*, const gchar*, const gchar*, gpointer) {
  // An empty list keeps the children out of introspection data. Calls still reach them because
  // start registers the subtrees with the flag that dispatches to nodes not listed here.
  gchar** none = g_new0(gchar*, 1);
  return none;
}

// Offers the full interface list for any node, whatever its kind; on_method and on_property then
// tell adapter and device apart by interface name and path. GLib takes over the array and its
// references, so each entry gets a reference of its own and the list ends with a null.
GDBusInterfaceInfo** introspect(GDBusConnection*, const gchar*, const gchar*, const gchar*, gpointer user) {
  auto& s = *static_cast<FakeBluez::State*>(user);
  GPtrArray* list = g_ptr_array_new();
  for (GDBusInterfaceInfo** i = s.node->interfaces; *i; ++i)
    g_ptr_array_add(list, g_dbus_interface_info_ref(*i));
  g_ptr_array_add(list, nullptr);
  return reinterpret_cast<GDBusInterfaceInfo**>(g_ptr_array_free(list, FALSE));
}

const GDBusInterfaceVTable* dispatch(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                                     gpointer* out_user, gpointer user) {
  *out_user = user;
  return &kVtable;
}

const GDBusSubtreeVTable kSubtree = {enumerate, introspect, dispatch, {}};

}  // namespace

// Checks the same fixed path that start_bus_only launches. No value means the daemon is present;
// otherwise the text says what is needed.
std::optional<std::string> FakeBluez::why_not_available() {
  if (!std::filesystem::exists("/usr/bin/dbus-daemon"))
    return "dbus-daemon is not installed (package dbus-daemon)";
  return std::nullopt;
}

FakeBluez::FakeBluez() : state_(std::make_shared<State>()) {
  // mkdtemp replaces the X characters in place, so it needs a writable string. A directory per
  // instance gives each fake its own socket and lets several run side by side.
  std::string pattern = (std::filesystem::temp_directory_path() / "fake-bluez-XXXXXX").string();
  dir_ = ::mkdtemp(pattern.data());
  address_ = "unix:path=" + dir_ + "/bus";
}

// The order matters: the service thread ends first and closes its connection while the bus is
// still running, then the daemon goes, and last the directory with the socket and configuration.
// After start_bus_only alone there is no loop or thread to stop.
FakeBluez::~FakeBluez() {
  if (state_->loop) {
    g_main_loop_quit(state_->loop);  // wakes the context itself
  }
  if (loop_.joinable()) loop_.join();
  if (daemon_) {
    daemon_.reset();
  }
  // The overload with an error code keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

void FakeBluez::add_device(Device device) {
  std::lock_guard lock(state_->mutex);
  state_->devices.push_back(std::move(device));
}

void FakeBluez::set_powered(bool on) {
  std::lock_guard lock(state_->mutex);
  state_->powered = on;
}

std::vector<FakeBluez::Write> FakeBluez::writes() {
  std::lock_guard lock(state_->mutex);
  return state_->writes;
}

std::vector<std::string> FakeBluez::calls() {
  std::lock_guard lock(state_->mutex);
  return state_->calls;
}

// Can be used without start to get a bus on which nobody owns org.bluez.
bool FakeBluez::start_bus_only() {
  std::string config = dir_ + "/bus.conf";
  FILE* f = std::fopen(config.c_str(), "w");
  if (!f) return false;
  // The policy lets any client own any name and send to any destination, so an ordinary process
  // can take org.bluez here.
  std::fprintf(f,
               "<busconfig><type>session</type><listen>%s</listen><auth>EXTERNAL</auth>"
               "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
               "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n",
               address_.c_str());
  std::fclose(f);
  // The daemon prints its address once it listens. Its socket file appears before that, and a
  // connection made in between is refused.
  int ready[2];
  if (::pipe2(ready, O_CLOEXEC) != 0) {
    error_ = "cannot make a pipe";
    return false;
  }
  brenvik::test_support::ChildProcess::Options options;
  // The parent's copy of the write end is closed right after the spawn. If it stayed open, a
  // daemon that died early would not produce an end of file, and the loop below would wait out its
  // 30 seconds.
  options.stdout_fd = ready[1];
  daemon_ = brenvik::test_support::ChildProcess::spawn(
      {"/usr/bin/dbus-daemon", "--nofork", "--print-address", "--config-file=" + config}, options);
  ::close(ready[1]);
  if (!daemon_) {
    ::close(ready[0]);
    error_ = "cannot start dbus-daemon";
    return false;
  }
  std::string printed;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // The address line may arrive in pieces, so reading goes on until the newline. Polling in steps
  // of 100 ms lets the deadline be checked while the daemon stays silent.
  while (printed.find('\n') == std::string::npos && std::chrono::steady_clock::now() < end) {
    pollfd p{ready[0], POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    char buf[256];
    ssize_t n = ::read(ready[0], buf, sizeof buf);
    if (n <= 0) break;  // the daemon ended without listening
    printed.append(buf, static_cast<std::size_t>(n));
  }
  ::close(ready[0]);
  if (printed.find('\n') == std::string::npos) {
    error_ = "dbus-daemon did not start";
    return false;
  }
  return true;
}

bool FakeBluez::start() {
  if (!start_bus_only()) return false;
  GError* err = nullptr;
  auto& s = *state_;
  s.node = g_dbus_node_info_new_for_xml(kIntrospection, &err);
  // The message bus flag makes GLib send the opening Hello call, without which the daemon would
  // not accept further messages.
  s.conn = g_dbus_connection_new_for_address_sync(
      address_.c_str(),
      GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                           G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &err);
  if (!s.conn) {
    error_ = err ? err->message : "cannot connect to the private bus";
    g_clear_error(&err);
    return false;
  }
  GVariant* reply = g_dbus_connection_call_sync(
      s.conn, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
      g_variant_new("(su)", "org.bluez", 4u), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &err);
  if (!reply) {
    error_ = err ? err->message : "cannot own org.bluez";
    g_clear_error(&err);
    return false;
  }
  g_variant_unref(reply);
  // The service answers on a thread of its own with a private main context.
  s.context = g_main_context_new();
  s.loop = g_main_loop_new(s.context, FALSE);
  std::mutex ready_mutex;
  std::condition_variable ready;
  bool registered = false;
  loop_ = std::thread([&, state = state_] {
    // GDBus delivers calls in the context that is the thread's default at registration. This push
    // must therefore come before the registrations, or the handlers would not run in this loop.
    g_main_context_push_thread_default(state->context);
    state->registrations.push_back(g_dbus_connection_register_object(
        state->conn, "/", state->node->interfaces[0], &kVtable, state.get(), nullptr, nullptr));
    // A subtree reaches only its direct children, so every level that has children gets one.
    std::vector<std::string> parents = {"/org/bluez", kAdapter};
    {
      std::lock_guard lock(state->mutex);
      // A device with two services adds three parents: its own path for the services, and one path
      // per service for the characteristics.
      for (const auto& d : state->devices) {
        parents.push_back(device_path(d.address));
        for (std::size_t si = 0; si < d.services.size(); ++si) {
          char sname[32];
          std::snprintf(sname, sizeof sname, "/service%04zx", si * 16 + 1);
          parents.push_back(device_path(d.address) + sname);
        }
      }
    }
    for (const auto& parent : parents) {
      state->subtrees.push_back(g_dbus_connection_register_subtree(
          state->conn, parent.c_str(), &kSubtree, G_DBUS_SUBTREE_FLAGS_DISPATCH_TO_UNENUMERATED_NODES,
          state.get(), nullptr, nullptr));
    }
    {
      std::lock_guard lock(ready_mutex);
      registered = true;
    }
    ready.notify_all();
    g_main_loop_run(state->loop);
    // Runs after the destructor has quit the loop. The objects are withdrawn while the connection
    // is still open, and the context goes after the loop that uses it.
    for (guint id : state->registrations) g_dbus_connection_unregister_object(state->conn, id);
    for (guint id : state->subtrees) g_dbus_connection_unregister_subtree(state->conn, id);
    g_dbus_connection_close_sync(state->conn, nullptr, nullptr);
    g_object_unref(state->conn);
    g_main_loop_unref(state->loop);
    g_main_context_pop_thread_default(state->context);
    g_main_context_unref(state->context);
    g_dbus_node_info_unref(state->node);
  });
  std::unique_lock lock(ready_mutex);
  // start returns after the registrations are done, so a client may call straight away.
  ready.wait(lock, [&] { return registered; });
  return true;
}

}  // namespace brenvik::print::testing
