/*
 * Prints to Bluetooth LE printers and lists the ones in range, running the radio calls on two
 * workers, one for jobs and one for scans. A job gets the adapter, finds the device by id,
 * connects, chooses a characteristic to write to, sends the bytes in chunks and disconnects. A
 * scan starts discovery, waits, then lists the named devices. Results travel through a callback,
 * and the blocking variants queue the same work and wait for that callback. Both workers share one
 * cached adapter behind a mutex.
 */
#include "brenvik/print_transport/ble.h"

#include <algorithm>
#include <cctype>
#include <future>
#include <thread>

#include "brenvik/logging/log.h"
#include "serial_worker.h"

namespace brenvik::print {
namespace {

constexpr std::string_view kTarget = "brenvik_print_core::ble";
constexpr std::string_view kBaseSuffix = "-0000-1000-8000-00805f9b34fb";

struct KnownService {
  std::string_view service, characteristic;
};
// The order is the precedence: a device offering several of these services is written through the
// first row that matches and is writable.
constexpr KnownService kKnownServices[] = {
    {"18f0", "2af1"},
    {"e7810a71-73ae-499d-8c15-faa9aef0c3f2", "bef8d6c9-9c21-4c9e-b632-bd58c1009f9f"},
    {"49535343-fe7d-4ae5-8fa9-9fafd205e455", "49535343-8841-43f4-a8d4-ecbe34729bb3"},
    {"ff00", "ff02"},
    {"ffe0", "ffe1"},
    {"fff0", "fff2"},
};
// One of these services on a device rules out the whole device, whatever else it offers.
constexpr std::string_view kUnusableServices[] = {"ae30", "af30"};
// Skipped only in the last-resort search, where the first writable characteristic of another
// service is taken.
constexpr std::string_view kStandardServices[] = {"1800", "1801", "180a",
                                                  "180f", "fe59", "00001530-1212-efde-1523-785feabcd123"};

PrinterError ble_code(PrinterErrorCode code, std::string_view message) {
  return make_printer_error(code, message);
}

// The pointer reaches into `outcome` and is valid only as long as that lives; null means the call
// succeeded.
template <class T>
const BleError* failed(const BleOutcome<T>& outcome) {
  return std::get_if<BleError>(&outcome);
}

PrinterError internal_error() {
  return make_printer_error(PrinterErrorCode::Internal, printer_messages::kInternal);
}

// Runs `step`, turning anything it throws into `internal` for `done`.
template <class T, class Step>
void answer(const std::function<void(Result<T>)>& done, Step step) {
  // Starting from the internal error means a throwing step still leaves something to report.
  // `done` runs outside the try block, so it is called once and its own exceptions are not
  // swallowed.
  Result<T> outcome = internal_error();
  try {
    outcome = step();
  } catch (...) {
  }
  done(std::move(outcome));
}

template <class T, class Queue>
Result<T> wait_for(Queue queue) {
  // The promise is shared because the callback is stored in a std::function, which needs a
  // copyable callable, and a promise can only be moved. The wait has no time limit, so this must
  // not run on the worker that is to do the queued work.
  auto promise = std::make_shared<std::promise<Result<T>>>();
  auto future = promise->get_future();
  queue([promise](Result<T> outcome) { promise->set_value(std::move(outcome)); });
  return future.get();
}

// True for an empty string as well.
bool blank(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)); });
}

}  // namespace

// Brings UUIDs to one lower-case form so they can be compared as text. Four or eight characters
// are taken as a short form: "18F0" becomes "000018f0-0000-1000-8000-00805f9b34fb". Other lengths
// are only trimmed and lower-cased.
std::string normalize_uuid(std::string_view uuid) {
  std::size_t start = 0, end = uuid.size();
  while (start < end && std::isspace(static_cast<unsigned char>(uuid[start]))) ++start;
  while (end > start && std::isspace(static_cast<unsigned char>(uuid[end - 1]))) --end;
  std::string out(uuid.substr(start, end - start));
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (out.size() == 4) return "0000" + out + std::string(kBaseSuffix);
  if (out.size() == 8) return out + std::string(kBaseSuffix);
  return out;
}

// Chooses in three steps: refuse the device for an unusable service, try the known pairs, then
// take the first writable characteristic outside the standard services. The UUIDs in the result
// are normalized, and a characteristic offering both kinds of write is used with response.
std::optional<WriteCandidate> pick_write_characteristic(const std::vector<CharacteristicInfo>& list) {
  auto writable = [](const CharacteristicInfo& c) { return c.write || c.write_without_response; };
  auto candidate = [](const CharacteristicInfo& c) {
    return WriteCandidate{normalize_uuid(c.service), normalize_uuid(c.characteristic), c.write};
  };
  // A complete pass of its own, so an unusable service counts even when it is listed after a good
  // one.
  for (const auto& c : list) {
    for (auto bad : kUnusableServices)
      if (normalize_uuid(c.service) == normalize_uuid(bad)) return std::nullopt;
  }
  for (const auto& row : kKnownServices) {
    std::string service = normalize_uuid(row.service), characteristic = normalize_uuid(row.characteristic);
    auto it = std::find_if(list.begin(), list.end(), [&](const CharacteristicInfo& c) {
      return normalize_uuid(c.service) == service && normalize_uuid(c.characteristic) == characteristic;
    });
    // A known pair that is present but not writable does not end the search; the next row is
    // tried.
    if (it != list.end() && writable(*it)) return candidate(*it);
  }
  for (const auto& c : list) {
    std::string service = normalize_uuid(c.service);
    bool standard = std::any_of(std::begin(kStandardServices), std::end(kStandardServices),
                                [&](std::string_view s) { return normalize_uuid(s) == service; });
    if (!standard && writable(c)) return candidate(c);
  }
  return std::nullopt;
}

// Logs the raw text and also attaches it as detail, so the user-facing message can stay general.
// Timeouts and unclassified errors are both reported as a failed connection.
PrinterError ble_error_message(const BleError& error) {
  log::warn(kTarget, "print: ble error: " + error.text);
  PrinterError out = [&] {
    switch (error.kind) {
      case BleErrorKind::PermissionDenied:
        return ble_code(PrinterErrorCode::BlePermission, printer_messages::kBlePermission);
      case BleErrorKind::DeviceNotFound:
        return ble_code(PrinterErrorCode::BleNotFound, printer_messages::kBleNotFound);
      case BleErrorKind::NotSupported:
        return ble_unavailable_error();
      case BleErrorKind::TimedOut:
      case BleErrorKind::Other:
        break;
    }
    return ble_code(PrinterErrorCode::BleConnectFailed, printer_messages::kBleConnectFailed);
  }();
  return with_detail(std::move(out), error.text);
}

// A write carries 3 bytes of ATT header within the MTU. An MTU of 23 gives 20 and 247 gives 244;
// 517 gives 514, which is cut to 512. Values below 3 would wrap around in the subtraction, so they
// count as 0 and are raised to 20.
std::size_t ble_chunk_size(std::uint16_t mtu) {
  std::size_t size = mtu < 3 ? 0 : mtu - 3u;
  return std::clamp<std::size_t>(size, 20, 512);
}

// Without responses nothing paces the sender, so it waits about 1 ms per 10 bytes, rounded up, and
// at least 5 ms: 244 bytes give 25 ms, and 20 bytes give 2, raised to 5. With responses, each
// write's reply does the pacing.
milliseconds ble_chunk_pause(std::size_t chunk_size, bool with_response) {
  if (with_response) return milliseconds(0);
  return milliseconds(std::max<std::size_t>((chunk_size + 9) / 10, 5));
}

BleTransport::BleTransport(std::shared_ptr<BleCentral> central, BleTimings timings)
    : central_(std::move(central)),
      timings_(std::move(timings)),
      jobs_(std::make_unique<SerialWorker>("ble-jobs")),
      scans_(std::make_unique<SerialWorker>("ble-scan")) {}

BleTransport::~BleTransport() = default;

void BleTransport::queue_print_job(std::string id, std::vector<std::uint8_t> bytes, JobDone done) {
  // The task owns its id and bytes because the caller may be gone by the time it runs.
  jobs_->post([this, id = std::move(id), bytes = std::move(bytes), done = std::move(done)] {
    answer(done, [&] { return run_print_job(id, bytes); });
  });
}

// Starting the scan and listing its results are separate steps, so the wait between them can be a
// delayed task.
void BleTransport::queue_scan(milliseconds scan_time, ScanDone done) {
  scans_->post([this, scan_time, done = std::move(done)]() mutable {
    std::shared_ptr<BleAdapter> adapter;
    std::optional<PrinterError> early;
    try {
      auto found = this->adapter();
      if (!found.ok()) {
        early = found.error();
      } else if (auto e = found.value()->start_scan()) {
        early = ble_error_message(*e);
      } else {
        adapter = found.value();
      }
    } catch (...) {
      early = internal_error();
    }
    // When the scan did not start there is nothing to wait for or stop, so the error is answered
    // at once.
    if (early) return done(*early);
    // Holds its own reference to the adapter, which keeps it alive through the wait.
    auto finish = [this, adapter, done = std::move(done)] {
      answer(done, [&] { return list_after_scan(*adapter); });
    };
    // An injected sleep makes the wait run inline; otherwise the listing is posted back to the
    // scan worker.
    if (timings_.sleep) {
      timings_.sleep(scan_time);
      finish();
    } else {
      scans_->post_after(scan_time, std::move(finish));
    }
  });
}

Result<std::monostate> BleTransport::send_print_job(const std::string& id,
                                                    const std::vector<std::uint8_t>& bytes) {
  return wait_for<std::monostate>([&](JobDone done) { queue_print_job(id, bytes, std::move(done)); });
}

Result<std::vector<BlePrinter>> BleTransport::scan_printers(milliseconds scan_time) {
  return wait_for<std::vector<BlePrinter>>([&](ScanDone done) { queue_scan(scan_time, std::move(done)); });
}

void BleTransport::sleep(milliseconds time) {
  if (timings_.sleep) {
    timings_.sleep(time);
  } else {
    std::this_thread::sleep_for(time);
  }
}

// The first adapter listed is kept for later calls. A failed or empty listing is not kept, so the
// next call asks again. The radio state is read every time, since it can change between calls.
Result<std::shared_ptr<BleAdapter>> BleTransport::adapter() {
  std::shared_ptr<BleAdapter> adapter;
  {
    // Jobs and scans come here from different workers. The lock covers only the cached pointer;
    // the radio is queried on a copy after it is released.
    std::lock_guard lock(adapter_mutex_);
    if (!adapter_) {
      auto listed = central_->adapters();
      if (auto* e = failed(listed)) return ble_error_message(*e);
      auto& list = std::get<0>(listed);
      if (list.empty()) return ble_unavailable_error();
      adapter_ = list.front();
    }
    adapter = adapter_;
  }
  auto radio = adapter->radio_state();
  if (auto* e = failed(radio)) return ble_error_message(*e);
  // Only a definite Off refuses; an Unknown state is let through.
  if (std::get<0>(radio) == RadioState::Off)
    return ble_code(PrinterErrorCode::BleOff, printer_messages::kBleOff);
  return adapter;
}

Result<std::shared_ptr<BleDevice>> BleTransport::find_peripheral(BleAdapter& adapter, const std::string& id) {
  // A null device means "not seen yet", which is kept apart from an error of the listing itself.
  auto look = [&]() -> BleOutcome<std::shared_ptr<BleDevice>> {
    auto known = adapter.known_devices();
    if (auto* e = failed(known)) return *e;
    for (auto& device : std::get<0>(known))
      if (device->id() == id) return device;
    return std::shared_ptr<BleDevice>();
  };
  auto first = look();
  if (auto* e = failed(first)) return ble_error_message(*e);
  // A device that is already known needs no scan.
  if (auto device = std::get<0>(first)) return device;

  if (auto e = adapter.start_scan()) return ble_error_message(*e);
  auto start = std::chrono::steady_clock::now();
  std::shared_ptr<BleDevice> found;
  // The window is checked before each pause, so the search can run over by one pause and one look.
  while (std::chrono::steady_clock::now() - start < timings_.search_window) {
    sleep(timings_.search_look_pause);
    auto again = look();
    if (auto* e = failed(again)) return ble_error_message(*e);  // the scan is left running, as before
    if ((found = std::get<0>(again))) break;
  }
  adapter.stop_scan();
  if (found) return found;
  return ble_code(PrinterErrorCode::BleNotFound, printer_messages::kBleNotFound);
}

// Tries twice, except that a permission refusal ends it at once, since repeating the call would
// not change that.
std::optional<PrinterError> BleTransport::connect_peripheral(BleDevice& device) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto e = device.connect(timings_.connect_timeout);
    if (!e) return std::nullopt;
    if (e->kind == BleErrorKind::PermissionDenied)
      return ble_code(PrinterErrorCode::BlePermission, printer_messages::kBlePermission);
    std::string outcome = e->kind == BleErrorKind::TimedOut ? "timed out" : e->text;
    log::info(kTarget, "print: ble connect attempt " + std::to_string(attempt) + " failed: " + outcome);
    sleep(timings_.connect_retry_pause);
  }
  return ble_code(PrinterErrorCode::BleConnectFailed, printer_messages::kBleConnectFailed);
}

std::optional<PrinterError> BleTransport::write_job(BleDevice& device,
                                                    const std::vector<std::uint8_t>& bytes) {
  if (auto e = device.discover_services(timings_.discovery_timeout)) {
    if (e->kind == BleErrorKind::TimedOut)
      return ble_code(PrinterErrorCode::BleConnectFailed, printer_messages::kBleConnectFailed);
    return ble_error_message(*e);
  }
  auto characteristics = device.characteristics();
  // 0x08 is the GATT property bit for write and 0x04 the one for write without response.
  std::vector<CharacteristicInfo> infos;
  for (const auto& c : characteristics)
    infos.push_back({c.service, c.uuid, (c.properties & 0x08) != 0, (c.properties & 0x04) != 0});
  auto candidate = pick_write_characteristic(infos);
  if (!candidate) return ble_unsupported_error();
  auto target = std::find_if(characteristics.begin(), characteristics.end(), [&](const BleCharacteristic& c) {
    return c.uuid == candidate->characteristic && c.service == candidate->service;
  });
  if (target == characteristics.end()) return ble_unsupported_error();

  std::size_t chunk = ble_chunk_size(device.mtu());
  bool with_response = candidate->with_response;
  milliseconds pause = ble_chunk_pause(chunk, with_response);
  std::size_t written = 0;
  // With an MTU of 23, 50 bytes go out as 20, 20 and 10.
  while (written < bytes.size()) {
    std::size_t len = std::min(chunk, bytes.size() - written);
    if (auto e = device.write(*target, bytes.data() + written, len, with_response)) {
      log::warn(kTarget, "print: ble write failed after " + std::to_string(written) + " bytes: " + e->text);
      // Once a chunk has been accepted, part of the receipt may already be on paper, so the job
      // counts as interrupted. Before that, it counts as a failed connection.
      return written > 0 ? ble_code(PrinterErrorCode::Interrupted, printer_messages::kInterrupted)
                         : ble_code(PrinterErrorCode::BleConnectFailed, printer_messages::kBleConnectFailed);
    }
    written += len;
    if (pause.count() > 0) sleep(pause);
  }
  // The caller disconnects as soon as this returns, so the pause holds the link open after the
  // last chunk.
  sleep(with_response ? timings_.final_pause_with_response : timings_.final_pause_without_response);
  return std::nullopt;
}

// On the job worker, so jobs never overlap: the radio is this job's until its disconnect.
Result<std::monostate> BleTransport::run_print_job(const std::string& id,
                                                   const std::vector<std::uint8_t>& bytes) {
  auto adapter_result = adapter();
  if (!adapter_result.ok()) return adapter_result.error();
  auto found = find_peripheral(*adapter_result.value(), id);
  if (!found.ok()) return found.error();
  auto& device = *found.value();
  if (auto e = connect_peripheral(device)) return *e;
  // The outcome is held back so that the disconnect follows a failed write as well as a successful
  // one.
  auto outcome = write_job(device, bytes);
  device.disconnect();
  if (outcome) return *outcome;
  return std::monostate{};
}

// The second half of a scan, once its time has passed: the named devices, strongest first.
Result<std::vector<BlePrinter>> BleTransport::list_after_scan(BleAdapter& adapter) {
  auto known = adapter.known_devices();
  std::optional<PrinterError> error;
  // The error is kept rather than returned here, so that the scan is stopped first.
  if (auto* e = failed(known)) error = ble_error_message(*e);
  adapter.stop_scan();
  if (error) return *error;

  std::vector<BlePrinter> out;
  for (auto& device : std::get<0>(known)) {
    auto props = device->properties();
    // A device whose properties cannot be read is left out without failing the list.
    if (failed(props)) continue;
    auto& p = std::get<0>(props);
    if (!p || !p->local_name || blank(*p->local_name)) continue;
    out.push_back({device->id(), *p->local_name, p->rssi});
  }
  std::stable_sort(out.begin(), out.end(), [](const BlePrinter& l, const BlePrinter& r) {
    // A missing signal strength counts as the lowest 16-bit value and sorts last: -40 comes before
    // -70, and both before a device without one. Equal strengths keep the order in which they were
    // listed.
    return l.rssi.value_or(-32768) > r.rssi.value_or(-32768);
  });
  return out;
}

std::shared_ptr<BleTransport> system_ble_transport() {
  // Never destroyed: at exit the process must not wait for a job that is still talking to a printer.
  static auto* transport = new std::shared_ptr<BleTransport>(std::make_shared<BleTransport>(bluez_central()));
  return *transport;
}

}  // namespace brenvik::print
