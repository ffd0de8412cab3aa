// A stand-in for BlueZ (the org.bluez service) on a private D-Bus of its own, for tests on machines
// without Bluetooth. It starts dbus-daemon, owns org.bluez there and serves one adapter with the
// devices, GATT services and characteristics a test describes; writes to characteristics are recorded.
//
// Describe devices before `start`; afterwards read through the accessors (thread-safe). The destructor
// stops the service thread and the bus daemon.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "brenvik/test_support/child_process.h"

namespace brenvik::print::testing {

class FakeBluez {
 public:
  struct Characteristic {
    std::string uuid;
    std::vector<std::string> flags;  // "read", "write", "write-without-response", ...
  };
  struct Service {
    std::string uuid;
    std::vector<Characteristic> characteristics;
  };
  struct Device {
    std::string address;  // "AA:BB:CC:DD:EE:FF"
    std::optional<std::string> name;
    std::optional<std::int16_t> rssi;
    std::vector<Service> services;
    std::uint16_t mtu = 23;
    bool known_before_scan = true;  // otherwise it appears once discovery has started
    std::string connect_error;      // a D-Bus error name Connect answers with, if any
  };
  struct Write {
    std::string characteristic_uuid;
    std::vector<std::uint8_t> bytes;
    std::string type;  // "request" or "command"
  };

  static std::optional<std::string> why_not_available();

  FakeBluez();
  ~FakeBluez();
  FakeBluez(const FakeBluez&) = delete;
  FakeBluez& operator=(const FakeBluez&) = delete;

  void add_device(Device device);
  void set_powered(bool on);
  // Starts the bus and the service; false (with `error()`) when either fails.
  bool start();
  // Only the private bus, with nobody owning org.bluez on it.
  bool start_bus_only();
  const std::string& bus_address() const { return address_; }
  const std::string& error() const { return error_; }

  std::vector<Write> writes();
  std::vector<std::string> calls();  // "StartDiscovery", "Connect AA:..", ...

  struct State;

 private:
  std::string dir_, address_, error_;
  std::optional<brenvik::test_support::ChildProcess> daemon_;
  std::shared_ptr<State> state_;
  std::thread loop_;
};

}  // namespace brenvik::print::testing
