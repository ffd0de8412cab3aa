// The Bluetooth LE central over BlueZ's D-Bus interface (org.bluez): adapters, devices and GATT
// characteristics are objects of its object manager; every call here is a blocking D-Bus call.
#include <gio/gio.h>

#include <algorithm>
#include <map>
#include <thread>

#include "brenvik/print_transport/ble.h"

namespace brenvik::print {
namespace {

constexpr const char* kBluez = "org.bluez";

// Each VariantPtr owns one reference and gives it up when destroyed.
struct GVariantDeleter {
  void operator()(GVariant* v) const { g_variant_unref(v); }
};
using VariantPtr = std::unique_ptr<GVariant, GVariantDeleter>;

// Takes ownership of `error` and frees it; null is accepted and gives a general text. Names that
// match none of the cases keep the default kind of BleError.
BleError error_from(GError* error) {
  BleError out;
  out.text = error ? error->message : "unknown D-Bus error";
  if (error) {
    // Null for errors raised on this side of the bus, which leaves the name empty. A local call
    // timeout is therefore recognised by its GIO code further down.
    gchar* remote = g_dbus_error_get_remote_error(error);
    std::string name = remote ? remote : "";
    g_free(remote);
    if (name == "org.bluez.Error.NotPermitted" || name == "org.bluez.Error.NotAuthorized" ||
        name == "org.freedesktop.DBus.Error.AccessDenied") {
      out.kind = BleErrorKind::PermissionDenied;
    } else if (name == "org.bluez.Error.DoesNotExist" || name == "org.freedesktop.DBus.Error.UnknownObject") {
      out.kind = BleErrorKind::DeviceNotFound;
    } else if (name == "org.bluez.Error.NotSupported" ||
               name == "org.freedesktop.DBus.Error.ServiceUnknown" ||
               name == "org.freedesktop.DBus.Error.NameHasNoOwner") {
      // No Bluetooth service on the bus is this computer having no Bluetooth LE to offer.
      out.kind = BleErrorKind::NotSupported;
    } else if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT) ||
               name == "org.freedesktop.DBus.Error.NoReply" || name == "org.freedesktop.DBus.Error.Timeout") {
      out.kind = BleErrorKind::TimedOut;
    }
    g_error_free(error);
  }
  return out;
}

// One lazily opened D-Bus connection, shared by the central and by the adapters and devices it
// hands out. Each holds it through a shared_ptr, so it stays open as long as one of them exists.
class Bus {
 public:
  explicit Bus(std::string address) : address_(std::move(address)) {}
  ~Bus() {
    if (conn_) g_object_unref(conn_);
  }

  // Consumes a floating `args` on both paths, so callers pass a fresh variant and forget it. A
  // timeout of -1 means the D-Bus default.
  BleOutcome<VariantPtr> call(const std::string& path, const char* iface, const char* method, GVariant* args,
                              int timeout_ms = -1) {
    GError* error = nullptr;
    GDBusConnection* c = connection(&error);
    if (!c) {
      // With a connection, the call below would take over the floating arguments. Here nobody
      // does, so they are sunk and released, or they would leak.
      if (args) g_variant_unref(g_variant_ref_sink(args));
      BleError e = error_from(error);
      e.kind = BleErrorKind::NotSupported;  // no bus to find BlueZ on
      return e;
    }
    GVariant* reply = g_dbus_connection_call_sync(c, kBluez, path.c_str(), iface, method, args, nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, timeout_ms, nullptr, &error);
    // A null reply comes with `error` set, and error_from frees it.
    if (!reply) return error_from(error);
    return VariantPtr(reply);
  }

  // Get answers with the value wrapped in a variant. `inner` is a reference of its own, so it
  // outlives the reply it was taken from.
  BleOutcome<VariantPtr> property(const std::string& path, const char* iface, const char* name) {
    auto r = call(path, "org.freedesktop.DBus.Properties", "Get", g_variant_new("(ss)", iface, name));
    if (auto* e = std::get_if<BleError>(&r)) return *e;
    GVariant* inner = nullptr;
    g_variant_get(std::get<0>(r).get(), "(v)", &inner);
    return VariantPtr(inner);
  }

  // path -> interface -> property -> value, for every object BlueZ manages.
  using Objects = std::map<std::string, std::map<std::string, std::map<std::string, VariantPtr>>>;
  // Copies BlueZ's whole object tree into maps with a single call, so callers can follow links
  // between objects, such as from a characteristic to its service, in one consistent snapshot.
  BleOutcome<Objects> objects() {
    auto r = call("/", "org.freedesktop.DBus.ObjectManager", "GetManagedObjects", nullptr);
    if (auto* e = std::get_if<BleError>(&r)) return *e;
    Objects out;
    GVariantIter* paths = nullptr;
    g_variant_get(std::get<0>(r).get(), "(a{oa{sa{sv}}})", &paths);
    const gchar* path = nullptr;
    GVariantIter* ifaces = nullptr;
    // The "&" formats lend pointers into the reply, which `r` keeps alive; the map keys are
    // copies. Each step also allocates a new inner iterator, which has to be freed on every round.
    while (g_variant_iter_next(paths, "{&oa{sa{sv}}}", &path, &ifaces)) {
      const gchar* iface = nullptr;
      GVariantIter* props = nullptr;
      while (g_variant_iter_next(ifaces, "{&sa{sv}}", &iface, &props)) {
        // Creates the interface's entry even when it has no properties, so callers can test for an
        // interface by its key alone.
        auto& slot = out[path][iface];
        const gchar* key = nullptr;
        GVariant* value = nullptr;
        while (g_variant_iter_next(props, "{&sv}", &key, &value)) slot[key] = VariantPtr(value);
        g_variant_iter_free(props);
      }
      g_variant_iter_free(ifaces);
    }
    g_variant_iter_free(paths);
    return out;
  }

 private:
  GDBusConnection* connection(GError** error) {
    // The first callers may come from different threads, and the lock makes them share one
    // connection. A failed attempt leaves `conn_` null, so the next call tries again.
    std::lock_guard lock(mutex_);
    if (!conn_) {
      if (address_.empty()) {
        conn_ = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, error);
      } else {
        // g_bus_get_sync sets these flags by itself; a connection opened by address has to ask for
        // the client handshake and for registration with the message bus.
        conn_ = g_dbus_connection_new_for_address_sync(
            address_.c_str(),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, error);
      }
    }
    // Borrowed: the Bus keeps the reference and drops it in its destructor.
    return conn_;
  }

  std::string address_;
  std::mutex mutex_;
  GDBusConnection* conn_ = nullptr;
};

// Gives empty text for a missing value or another type. Object paths are a type of their own in
// D-Bus and would come back empty too, which is why "Service" and "Adapter" are read directly
// elsewhere.
std::string string_of(const VariantPtr& v) {
  return v && g_variant_is_of_type(v.get(), G_VARIANT_TYPE_STRING) ? g_variant_get_string(v.get(), nullptr)
                                                                   : "";
}

// Calls go to the object path, while the id shown to callers is the Bluetooth address.
// `characteristics()` has to run before `write()` and `mtu()`, since it fills the paths and the
// MTU they use.
class BluezDevice : public BleDevice {
 public:
  BluezDevice(std::shared_ptr<Bus> bus, std::string path, std::string address)
      : bus_(std::move(bus)), path_(std::move(path)), address_(std::move(address)) {}

  std::string id() override { return address_; }

  BleOutcome<std::optional<BleProperties>> properties() override {
    auto objects = bus_->objects();
    if (auto* e = std::get_if<BleError>(&objects)) return *e;
    auto& all = std::get<0>(objects);
    auto it = all.find(path_);
    // A device BlueZ has dropped in the meantime gives an empty optional, not an error.
    if (it == all.end() || !it->second.count("org.bluez.Device1")) return std::optional<BleProperties>();
    auto& props = it->second["org.bluez.Device1"];
    BleProperties out;
    if (props.count("Name")) out.local_name = string_of(props["Name"]);
    // BlueZ leaves RSSI out for devices it is not currently receiving, so the field may stay
    // unset.
    if (props.count("RSSI") && g_variant_is_of_type(props["RSSI"].get(), G_VARIANT_TYPE_INT16))
      out.rssi = g_variant_get_int16(props["RSSI"].get());
    return std::optional<BleProperties>(out);
  }

  std::optional<BleError> connect(milliseconds timeout) override {
    // The limit is that of the D-Bus call itself; when it passes, error_from reports TimedOut.
    auto r = bus_->call(path_, "org.bluez.Device1", "Connect", nullptr, static_cast<int>(timeout.count()));
    if (auto* e = std::get_if<BleError>(&r)) return *e;
    return std::nullopt;
  }

  // BlueZ looks up services by itself after connecting, so this only polls until it says it is
  // done. The property is read before the deadline is checked, so even a timeout of zero gets one
  // look.
  std::optional<BleError> discover_services(milliseconds timeout) override {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      auto r = bus_->property(path_, "org.bluez.Device1", "ServicesResolved");
      if (auto* e = std::get_if<BleError>(&r)) return *e;
      if (g_variant_get_boolean(std::get<0>(r).get())) return std::nullopt;
      if (std::chrono::steady_clock::now() >= deadline)
        return BleError{BleErrorKind::TimedOut, "services not resolved"};
      std::this_thread::sleep_for(milliseconds(20));
    }
  }

  std::vector<BleCharacteristic> characteristics() override {
    // `write()` loops over the size of `chars_`, so if the listing below fails, older entries in
    // `last_` are not used.
    chars_.clear();
    auto objects = bus_->objects();
    // An error gives an empty list, which write_job then reports as an unsupported printer.
    if (std::holds_alternative<BleError>(objects)) return {};
    auto& all = std::get<0>(objects);
    std::vector<BleCharacteristic> out;
    // The closing slash keeps a path such as ".../dev_1" from also matching objects below
    // ".../dev_10".
    std::string prefix = path_ + "/";
    for (auto& [path, ifaces] : all) {
      if (path.compare(0, prefix.size(), prefix) != 0) continue;
      auto c = ifaces.find("org.bluez.GattCharacteristic1");
      if (c == ifaces.end()) continue;
      auto& props = c->second;
      // "Service" holds the path of the parent service. Its UUID is looked up in the same snapshot
      // and stays empty when that object is absent.
      std::string service_path =
          props.count("Service") ? g_variant_get_string(props["Service"].get(), nullptr) : "";
      std::string service_uuid;
      auto s = all.find(service_path);
      if (s != all.end() && s->second.count("org.bluez.GattService1"))
        service_uuid = string_of(s->second["org.bluez.GattService1"]["UUID"]);
      // Turns BlueZ's flag names into the GATT property bits that write_job tests. Other flags are
      // ignored.
      std::uint8_t bits = 0;
      if (props.count("Flags")) {
        GVariantIter iter;
        g_variant_iter_init(&iter, props["Flags"].get());
        const gchar* flag = nullptr;
        while (g_variant_iter_next(&iter, "&s", &flag)) {
          std::string_view f(flag);
          if (f == "read") bits |= 0x02;
          if (f == "write-without-response") bits |= 0x04;
          if (f == "write") bits |= 0x08;
          if (f == "notify") bits |= 0x10;
        }
      }
      // The last characteristic that reports an MTU sets it for the whole device; if none does,
      // the earlier value stays.
      if (props.count("MTU") && g_variant_is_of_type(props["MTU"].get(), G_VARIANT_TYPE_UINT16))
        mtu_ = g_variant_get_uint16(props["MTU"].get());
      out.push_back({service_uuid, string_of(props["UUID"]), bits});
      // Pushed together with the entry in `out`, so an index means the same characteristic in
      // `chars_` and `last_`.
      chars_.push_back(path);
    }
    last_ = out;
    return out;
  }

  std::uint16_t mtu() override { return mtu_; }

  std::optional<BleError> write(const BleCharacteristic& characteristic, const std::uint8_t* data,
                                std::size_t size, bool with_response) override {
    std::string path;
    // When two characteristics share both UUIDs, the first one listed is written.
    for (std::size_t i = 0; i < chars_.size(); ++i) {
      if (last_[i].uuid == characteristic.uuid && last_[i].service == characteristic.service) {
        path = chars_[i];
        break;
      }
    }
    if (path.empty()) return BleError{BleErrorKind::Other, "characteristic not found"};
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE("a{sv}"));
    // "request" asks the device to confirm the write, while "command" is the write without
    // response.
    g_variant_builder_add(&options, "{sv}", "type",
                          g_variant_new_string(with_response ? "request" : "command"));
    // Copies the bytes, so `data` need not outlive the call.
    GVariant* value = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, data, size, 1);
    // "@ay" hands over the finished array and "a{sv}" uses up the builder, so neither is released
    // here.
    auto r = bus_->call(path, "org.bluez.GattCharacteristic1", "WriteValue",
                        g_variant_new("(@aya{sv})", value, &options));
    if (auto* e = std::get_if<BleError>(&r)) return *e;
    return std::nullopt;
  }

  std::optional<BleError> disconnect() override {
    auto r = bus_->call(path_, "org.bluez.Device1", "Disconnect", nullptr);
    if (auto* e = std::get_if<BleError>(&r)) return *e;
    return std::nullopt;
  }

 private:
  std::shared_ptr<Bus> bus_;
  std::string path_, address_;
  std::vector<std::string> chars_;
  std::vector<BleCharacteristic> last_;
  // The smallest ATT MTU in Bluetooth LE, used until a characteristic reports another;
  // ble_chunk_size turns it into 20-byte chunks.
  std::uint16_t mtu_ = 23;
};

class BluezAdapter : public BleAdapter {
 public:
  BluezAdapter(std::shared_ptr<Bus> bus, std::string path) : bus_(std::move(bus)), path_(std::move(path)) {}

  BleOutcome<RadioState> radio_state() override {
    auto r = bus_->property(path_, "org.bluez.Adapter1", "Powered");
    if (auto* e = std::get_if<BleError>(&r)) return *e;
    auto& v = std::get<0>(r);
    // A value of another type becomes Unknown, which BleTransport::adapter accepts and carries on
    // with.
    if (!g_variant_is_of_type(v.get(), G_VARIANT_TYPE_BOOLEAN)) return RadioState::Unknown;
    return g_variant_get_boolean(v.get()) ? RadioState::On : RadioState::Off;
  }

  // Includes devices BlueZ remembers from earlier, not only those in range. Each call creates new
  // device objects, so characteristics read through one are not carried over to the next.
  BleOutcome<std::vector<std::shared_ptr<BleDevice>>> known_devices() override {
    auto objects = bus_->objects();
    if (auto* e = std::get_if<BleError>(&objects)) return *e;
    std::vector<std::shared_ptr<BleDevice>> out;
    for (auto& [path, ifaces] : std::get<0>(objects)) {
      auto d = ifaces.find("org.bluez.Device1");
      if (d == ifaces.end()) continue;
      auto& props = d->second;
      // The object tree covers all adapters, so devices belonging to another one are left out.
      // "Adapter" is an object path and is compared with this adapter's own.
      if (!props.count("Adapter") || g_variant_get_string(props["Adapter"].get(), nullptr) != path_) continue;
      out.push_back(std::make_shared<BluezDevice>(bus_, path, string_of(props["Address"])));
    }
    return out;
  }

  // Returns once discovery has started. BlueZ goes on adding devices to its object tree, where
  // known_devices() finds them, until stop_scan().
  std::optional<BleError> start_scan() override {
    auto r = bus_->call(path_, "org.bluez.Adapter1", "StartDiscovery", nullptr);
    if (auto* e = std::get_if<BleError>(&r)) return *e;
    return std::nullopt;
  }

  std::optional<BleError> stop_scan() override {
    auto r = bus_->call(path_, "org.bluez.Adapter1", "StopDiscovery", nullptr);
    if (auto* e = std::get_if<BleError>(&r)) return *e;
    return std::nullopt;
  }

 private:
  std::shared_ptr<Bus> bus_;
  std::string path_;
};

class BluezCentral : public BleCentral {
 public:
  explicit BluezCentral(std::string address) : bus_(std::make_shared<Bus>(std::move(address))) {}

  // The map is sorted by path, so "/org/bluez/hci0" comes before "/org/bluez/hci1", and
  // BleTransport, which takes the first, chooses the same one for the same set of adapters.
  BleOutcome<std::vector<std::shared_ptr<BleAdapter>>> adapters() override {
    auto objects = bus_->objects();
    if (auto* e = std::get_if<BleError>(&objects)) return *e;
    std::vector<std::shared_ptr<BleAdapter>> out;
    for (auto& [path, ifaces] : std::get<0>(objects)) {
      if (ifaces.count("org.bluez.Adapter1")) out.push_back(std::make_shared<BluezAdapter>(bus_, path));
    }
    return out;
  }

 private:
  std::shared_ptr<Bus> bus_;
};

}  // namespace

// Opens nothing yet. The connection is made at the first call, so a missing bus shows up there as
// NotSupported. An empty address selects the system bus.
std::shared_ptr<BleCentral> bluez_central(std::string bus_address) {
  return std::make_shared<BluezCentral>(std::move(bus_address));
}

}  // namespace brenvik::print
