// Bluetooth LE receipt printers: ESC/POS bytes written to a GATT characteristic, and the scan that lists
// nearby devices for the user to pick from.
//
// The Bluetooth stack is reached through `BleCentral` (BlueZ over D-Bus in the product, a stand-in in
// tests). Its calls block, so the transport has two threads of its own and never takes one of the
// runtime's: print jobs run on the job worker, one at a time in the order they were queued (a job owns
// the radio from the adapter lookup to the disconnect); scans run on the scan worker and do not wait
// for jobs, and their scan time is a timer there, so scans asked together overlap. One `BleTransport`
// lives for the whole process and keeps the first adapter once found. Log target
// `brenvik_print_core::ble`.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "brenvik/print_core/result.h"

namespace brenvik::print {

using std::chrono::milliseconds;

enum class BleErrorKind { PermissionDenied, DeviceNotFound, NotSupported, TimedOut, Other };

// An error of the Bluetooth stack: its kind and its display text.
struct BleError {
  BleErrorKind kind = BleErrorKind::Other;
  std::string text;
};

template <class T>
using BleOutcome = std::variant<T, BleError>;

struct BleCharacteristic {
  std::string service;          // canonical UUID text of the holding service
  std::string uuid;             // canonical UUID text
  std::uint8_t properties = 0;  // GATT property bits: 0x04 write without response, 0x08 write
};

struct BleProperties {
  std::optional<std::string> local_name;
  std::optional<std::int16_t> rssi;
};

class BleDevice {
 public:
  virtual ~BleDevice() = default;
  // "AA:BB:CC:DD:EE:FF": the Bluetooth address in upper-case hexadecimal.
  virtual std::string id() = 0;
  // nullopt inside: nothing known of the device yet.
  virtual BleOutcome<std::optional<BleProperties>> properties() = 0;
  // A connect that has not finished within `timeout` gives an error of kind TimedOut.
  virtual std::optional<BleError> connect(milliseconds timeout) = 0;
  virtual std::optional<BleError> discover_services(milliseconds timeout) = 0;
  virtual std::vector<BleCharacteristic> characteristics() = 0;
  virtual std::uint16_t mtu() = 0;  // 23 until the link reports another
  virtual std::optional<BleError> write(const BleCharacteristic& characteristic, const std::uint8_t* data,
                                        std::size_t size, bool with_response) = 0;
  virtual std::optional<BleError> disconnect() = 0;
};

enum class RadioState { On, Off, Unknown };

class BleAdapter {
 public:
  virtual ~BleAdapter() = default;
  virtual BleOutcome<RadioState> radio_state() = 0;
  virtual BleOutcome<std::vector<std::shared_ptr<BleDevice>>> known_devices() = 0;
  virtual std::optional<BleError> start_scan() = 0;  // every device, no service filter
  virtual std::optional<BleError> stop_scan() = 0;
};

class BleCentral {
 public:
  virtual ~BleCentral() = default;
  virtual BleOutcome<std::vector<std::shared_ptr<BleAdapter>>> adapters() = 0;
};

// BlueZ on the system bus, or on the bus at `bus_address` when one is given (tests).
std::shared_ptr<BleCentral> bluez_central(std::string bus_address = {});

struct CharacteristicInfo {
  std::string service;
  std::string characteristic;
  bool write = false;
  bool write_without_response = false;
};

struct WriteCandidate {
  std::string service;         // normalised
  std::string characteristic;  // normalised
  bool with_response = false;
  bool operator==(const WriteCandidate&) const = default;
};

// Short UUIDs to the full Bluetooth base form, lower case, trimmed.
std::string normalize_uuid(std::string_view uuid);
// The characteristic to print to: known printer services first, then the first writable one outside
// the standard services; none for devices that offer the services of unusable printers (ae30, af30).
std::optional<WriteCandidate> pick_write_characteristic(const std::vector<CharacteristicInfo>& list);
// The printer error for an error of the stack (logged at Warn), with the stack's text as detail.
PrinterError ble_error_message(const BleError& error);
// MTU - 3, kept within 20..512.
std::size_t ble_chunk_size(std::uint16_t mtu);
// The pause after each chunk: none with response, else max(ceil(chunk / 10), 5) ms.
milliseconds ble_chunk_pause(std::size_t chunk_size, bool with_response);

struct BlePrinter {
  std::string id;
  std::string name;
  std::optional<std::int16_t> rssi;
  bool operator==(const BlePrinter&) const = default;
};

struct BleTimings {
  milliseconds search_window{8000};
  milliseconds search_look_pause{250};
  milliseconds connect_timeout{10000};
  milliseconds connect_retry_pause{600};
  milliseconds discovery_timeout{10000};
  milliseconds final_pause_with_response{300};
  milliseconds final_pause_without_response{500};
  // Empty: the worker's thread sleeps, and a scan's wait is a timer. Set (tests): every wait, the
  // scan's included, is this call on the worker's thread.
  std::function<void(milliseconds)> sleep;
};

class SerialWorker;

class BleTransport {
 public:
  using JobDone = std::function<void(Result<std::monostate>)>;
  using ScanDone = std::function<void(Result<std::vector<BlePrinter>>)>;

  explicit BleTransport(std::shared_ptr<BleCentral> central, BleTimings timings = {});
  // Drops queued jobs and scans unanswered and waits for the running job to end.
  ~BleTransport();

  // Queues one print job to the device with this id (exact, case-sensitive) behind every job queued
  // before it. `done` is called once, on the job worker, with the outcome (`internal` if the job
  // threw); it must not wait for another job.
  void queue_print_job(std::string id, std::vector<std::uint8_t> bytes, JobDone done);
  // Scans for `scan_time`, then lists named devices, strongest signal first. `done` is called once,
  // on the scan worker.
  void queue_scan(milliseconds scan_time, ScanDone done);

  // The same, waited for on the calling thread (never one of the transport's own).
  Result<std::monostate> send_print_job(const std::string& id, const std::vector<std::uint8_t>& bytes);
  Result<std::vector<BlePrinter>> scan_printers(milliseconds scan_time);

  // The kept adapter, or ble_off / ble_unavailable / a stack error. Any thread.
  Result<std::shared_ptr<BleAdapter>> adapter();

 private:
  void sleep(milliseconds time);
  Result<std::monostate> run_print_job(const std::string& id, const std::vector<std::uint8_t>& bytes);
  Result<std::shared_ptr<BleDevice>> find_peripheral(BleAdapter& adapter, const std::string& id);
  std::optional<PrinterError> connect_peripheral(BleDevice& device);
  std::optional<PrinterError> write_job(BleDevice& device, const std::vector<std::uint8_t>& bytes);
  Result<std::vector<BlePrinter>> list_after_scan(BleAdapter& adapter);

  std::shared_ptr<BleCentral> central_;
  BleTimings timings_;
  std::mutex adapter_mutex_;  // at most one lookup at a time, from either worker
  std::shared_ptr<BleAdapter> adapter_;
  // Last, so that they stop before anything their work uses goes.
  std::unique_ptr<SerialWorker> jobs_;
  std::unique_ptr<SerialWorker> scans_;
};

// The process's transport over the system's BlueZ, created on first use.
std::shared_ptr<BleTransport> system_ble_transport();

}  // namespace brenvik::print
