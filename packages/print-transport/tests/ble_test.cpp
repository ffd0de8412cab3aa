/*
 * Tests BleTransport and its helper functions against a Bluetooth stack held in memory. A
 * FakeCentral lists adapters and a FakeAdapter holds devices; the adapter and its devices write to
 * one shared call log, so a test can check the order of scanning, connecting, writing and
 * disconnecting. Rig joins these to a transport whose sleeps are recorded instead of waited for,
 * which makes pauses exact values to compare. Tests set up devices and scripted failures first,
 * then call the transport and inspect the log, the writes and the sleeps.
 */
#include "brenvik/print_transport/ble.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

namespace brenvik::print {
namespace {

using namespace std::chrono_literals;

// A Bluetooth stack in memory: devices, their characteristics, scripted failures, and a log of calls.
struct FakeDevice : BleDevice {
  std::string address;
  // Without a value, properties() still succeeds but reports that nothing is known about the
  // device, which is not the same as a failed call.
  std::optional<BleProperties> props = BleProperties{};
  std::vector<BleCharacteristic> chars;
  // The smallest link: 23 leaves 20 bytes per chunk, so a job of 100 bytes takes five writes.
  std::uint16_t link_mtu = 23;
  std::deque<std::optional<BleError>> connect_results;  // empty: connects
  std::optional<BleError> discover_error;
  // Compared with the number of successful writes. As a failed write is not recorded, the count
  // stands still and any later write fails too.
  std::optional<std::size_t> fail_write_at;  // index of the write call that fails
  std::vector<std::pair<std::vector<std::uint8_t>, bool>> writes;
  // Points at the log of the adapter that made the device. FakeAdapter::add sets it, and connect,
  // write and disconnect need it.
  std::vector<std::string>* calls = nullptr;

  std::string id() override { return address; }
  BleOutcome<std::optional<BleProperties>> properties() override { return props; }
  std::optional<BleError> connect(milliseconds) override {
    calls->push_back("connect");
    if (connect_results.empty()) return std::nullopt;
    // Each attempt uses up one scripted result, so a single error followed by an empty queue means
    // that the second attempt connects.
    auto r = connect_results.front();
    connect_results.pop_front();
    return r;
  }
  std::optional<BleError> discover_services(milliseconds) override { return discover_error; }
  std::vector<BleCharacteristic> characteristics() override { return chars; }
  std::uint16_t mtu() override { return link_mtu; }
  std::optional<BleError> write(const BleCharacteristic& c, const std::uint8_t* data, std::size_t size,
                                bool with_response) override {
    // Logged before the scripted failure is checked, so the log has the failed attempt while
    // writes has the successful ones.
    calls->push_back("write " + c.uuid);
    if (fail_write_at && writes.size() == *fail_write_at) return BleError{BleErrorKind::Other, "link lost"};
    writes.push_back({std::vector<std::uint8_t>(data, data + size), with_response});
    return std::nullopt;
  }
  std::optional<BleError> disconnect() override {
    calls->push_back("disconnect");
    return std::nullopt;
  }
};

struct FakeAdapter : BleAdapter {
  RadioState radio = RadioState::On;
  std::vector<std::shared_ptr<FakeDevice>> known;
  std::vector<std::shared_ptr<FakeDevice>> found_by_scan;  // become known once a scan has started
  std::vector<std::string> calls;

  BleOutcome<RadioState> radio_state() override { return radio; }
  BleOutcome<std::vector<std::shared_ptr<BleDevice>>> known_devices() override {
    return std::vector<std::shared_ptr<BleDevice>>(known.begin(), known.end());
  }
  std::optional<BleError> start_scan() override {
    calls.push_back("start scan");
    // Devices move over as soon as the scan starts and stay known after it stops, so a search
    // finds them at its first look.
    known.insert(known.end(), found_by_scan.begin(), found_by_scan.end());
    found_by_scan.clear();
    return std::nullopt;
  }
  std::optional<BleError> stop_scan() override {
    calls.push_back("stop scan");
    return std::nullopt;
  }
  // With known_already false the device stays hidden until a scan starts. The device keeps a
  // pointer to this adapter's log, so the adapter has to outlive its use.
  std::shared_ptr<FakeDevice> add(std::string address, bool known_already = true) {
    auto d = std::make_shared<FakeDevice>();
    d->address = std::move(address);
    d->calls = &calls;
    (known_already ? known : found_by_scan).push_back(d);
    return d;
  }
};

struct FakeCentral : BleCentral {
  std::vector<std::shared_ptr<FakeAdapter>> list;
  // Counts the lookups, which shows whether the transport kept the adapter it found before.
  int listed = 0;
  BleOutcome<std::vector<std::shared_ptr<BleAdapter>>> adapters() override {
    ++listed;
    return std::vector<std::shared_ptr<BleAdapter>>(list.begin(), list.end());
  }
};

// props holds the GATT property bits: 0x04 for write without response, 0x08 for write with
// response, and 0x0C for both.
BleCharacteristic characteristic(std::string service, std::string uuid, std::uint8_t props) {
  return {normalize_uuid(service), normalize_uuid(uuid), props};
}

// The members are built in the order they are declared, so central and sleeps exist before the
// transport that uses them. The sleep function captures this, so a Rig must stay where it was
// built. The adapter joins the list after the transport is made, which works because the transport
// lists adapters when it is first asked.
struct Rig {
  std::shared_ptr<FakeCentral> central = std::make_shared<FakeCentral>();
  std::shared_ptr<FakeAdapter> adapter = std::make_shared<FakeAdapter>();
  std::vector<milliseconds> sleeps;
  BleTransport transport;
  Rig() : transport(central, timings()) { central->list.push_back(adapter); }
  BleTimings timings() {
    BleTimings t;
    t.sleep = [this](milliseconds d) { sleeps.push_back(d); };
    return t;
  }
};

// Four and eight digit forms are filled up to the full 128-bit form, with blanks removed and
// letters in lower case. Text of another length, such as "abc", is not expanded.
TEST(BleUuid, ShortAndFullFormsCompareEqual) {
  EXPECT_EQ(normalize_uuid(" 18F0 "), "000018f0-0000-1000-8000-00805f9b34fb");
  EXPECT_EQ(normalize_uuid("000018F0"), "000018f0-0000-1000-8000-00805f9b34fb");
  EXPECT_EQ(normalize_uuid("000018F0-0000-1000-8000-00805F9B34FB"), "000018f0-0000-1000-8000-00805f9b34fb");
  EXPECT_EQ(normalize_uuid("abc"), "abc");
}

TEST(BleCharacteristicChoice, KnownServicesThenFallback) {
  // The two flags are write with response and write without response, in that order. The last
  // field of the expected candidate says whether the response is asked for, and it is true when
  // both are possible.
  auto info = [](std::string s, std::string c, bool w, bool wnr) { return CharacteristicInfo{s, c, w, wnr}; };
  struct Case {
    std::string name;
    std::vector<CharacteristicInfo> list;
    std::optional<WriteCandidate> expected;
  };
  const std::string base = "-0000-1000-8000-00805f9b34fb";
  // The order of the list does not decide between known services: 18f0 wins although ffe0 stands
  // before it. A device with ae30 is refused even when it has 18f0 as well. In the case with ff00
  // twice, the unwritable entry is passed over, and the second one is taken ahead of 1234.
  const Case cases[] = {
      {"unusable service wins over a known one",
       {info("ae30", "ae01", true, false), info("18f0", "2af1", true, true)},
       std::nullopt},
      {"full upper-case forms match row 1",
       {info("FFE0", "FFE1", false, true), info("000018F0" + base, "00002AF1" + base, false, true)},
       WriteCandidate{"000018f0" + base, "00002af1" + base, false}},
      {"only a standard service is writable", {info("180a", "2a29", true, true)}, std::nullopt},
      {"an unknown service is the fallback",
       {info("180a", "2a29", true, true), info("abcd", "abce", false, true)},
       WriteCandidate{"0000abcd" + base, "0000abce" + base, false}},
      {"a read-only first match drops its row",
       {info("ff00", "ff02", false, false), info("ff00", "ff02", true, false),
        info("1234", "5678", true, false)},
       WriteCandidate{"0000ff00" + base, "0000ff02" + base, true}},
      {"both kinds of write: with response",
       {info("fff0", "fff2", true, true)},
       WriteCandidate{"0000fff0" + base, "0000fff2" + base, true}},
  };
  for (const auto& c : cases) EXPECT_EQ(pick_write_characteristic(c.list), c.expected) << c.name;
}

TEST(BleChunks, SizeAndPaceFollowTheMtu) {
  // Three bytes of the MTU are overhead, so 185 gives 182. At 600 the result is capped at 512
  // instead of 597, and the impossible values 2 and 0 give the minimum of 20. The pauses fit a
  // tenth of a millisecond per byte, rounded up, with 5 ms as the least: 182 bytes give 19 ms.
  const std::tuple<std::uint16_t, std::size_t, long> cases[] = {
      {23, 20, 5}, {185, 182, 19}, {600, 512, 52}, {2, 20, 5}, {0, 20, 5}};
  for (auto [mtu, size, pause] : cases) {
    EXPECT_EQ(ble_chunk_size(mtu), size) << mtu;
    EXPECT_EQ(ble_chunk_pause(size, false).count(), pause) << mtu;
    // A write with response needs no pause, as the answer already sets the pace.
    EXPECT_EQ(ble_chunk_pause(size, true).count(), 0);
  }
}

TEST(BleJob, WritesChunksPacedThenDisconnects) {
  Rig rig;
  auto printer = rig.adapter->add("AA:BB:CC:DD:EE:01");
  // The first characteristic is writable too but belongs to a standard service, so the job has to
  // go to the second.
  printer->chars = {characteristic("180a", "2a29", 0x08), characteristic("18f0", "2af1", 0x04)};
  printer->link_mtu = 185;
  std::vector<std::uint8_t> job(1000);
  // The values repeat after 256 bytes, which is no multiple of the chunk size, so swapped or lost
  // chunks would show in the comparison.
  for (std::size_t i = 0; i < job.size(); ++i) job[i] = static_cast<std::uint8_t>(i);

  ASSERT_TRUE(rig.transport.send_print_job("AA:BB:CC:DD:EE:01", job).ok());
  std::vector<std::uint8_t> joined;
  std::vector<std::size_t> sizes;
  for (auto& [bytes, with_response] : printer->writes) {
    joined.insert(joined.end(), bytes.begin(), bytes.end());
    sizes.push_back(bytes.size());
    EXPECT_FALSE(with_response);
  }
  EXPECT_EQ(joined, job);
  // Five full chunks make 910 bytes, which leaves 90 for the last one.
  EXPECT_EQ(sizes, (std::vector<std::size_t>{182, 182, 182, 182, 182, 90}));
  // The short last chunk is followed by the same 19 ms, as the pause depends on the chunk size of
  // the link and not on the bytes sent. The 500 ms at the end is the final pause for writes
  // without response.
  std::vector<milliseconds> pauses(6, 19ms);
  pauses.push_back(500ms);
  EXPECT_EQ(rig.sleeps, pauses);
  EXPECT_EQ(rig.adapter->calls.front(), "connect");  // known already: no scan
  EXPECT_EQ(rig.adapter->calls.back(), "disconnect");
}

TEST(BleJob, EmptyJobWithResponsePausesOnceAndSucceeds) {
  Rig rig;
  auto printer = rig.adapter->add("AA:BB:CC:DD:EE:02");
  printer->chars = {characteristic("ff00", "ff02", 0x0C)};
  ASSERT_TRUE(rig.transport.send_print_job("AA:BB:CC:DD:EE:02", {}).ok());
  EXPECT_TRUE(printer->writes.empty());
  // There are no chunks, so this is the final pause alone; with response it is 300 ms instead of
  // 500.
  EXPECT_EQ(rig.sleeps, std::vector<milliseconds>{300ms});
  EXPECT_EQ(rig.adapter->calls, (std::vector<std::string>{"connect", "disconnect"}));
}

// Each case starts from a known printer that would accept the job and breaks one stage. The job
// has 100 bytes in chunks of 20, so the failure at index 2 comes after 40 bytes. From then on part
// of the job may be on paper, and the code is Interrupted instead of BleConnectFailed.
TEST(BleJob, ErrorsOfEachStage) {
  using K = BleErrorKind;
  struct Case {
    std::string name;
    std::function<void(Rig&, FakeDevice&)> setup;
    PrinterErrorCode code;
  };
  const Case cases[] = {
      {"radio off", [](Rig& r, FakeDevice&) { r.adapter->radio = RadioState::Off; },
       PrinterErrorCode::BleOff},
      {"no adapter", [](Rig& r, FakeDevice&) { r.central->list.clear(); }, PrinterErrorCode::BleUnavailable},
      {"permission",
       [](Rig&, FakeDevice& d) {
         // One error is queued, so a second attempt would connect and the job would succeed. The
         // case thus also shows that a refused permission is not tried again.
         d.connect_results = {BleError{K::PermissionDenied, "denied"}};
       },
       PrinterErrorCode::BlePermission},
      {"two time-outs",
       [](Rig&, FakeDevice& d) {
         // Two errors are needed, because the first one is followed by a second attempt.
         d.connect_results = {BleError{K::TimedOut, "t"}, BleError{K::TimedOut, "t"}};
       },
       PrinterErrorCode::BleConnectFailed},
      {"discovery time-out",
       [](Rig&, FakeDevice& d) {
         d.discover_error = BleError{K::TimedOut, "t"};
       },
       PrinterErrorCode::BleConnectFailed},
      {"no usable characteristic",
       [](Rig&, FakeDevice& d) { d.chars = {characteristic("180f", "2a19", 0x08)}; },
       PrinterErrorCode::BleUnsupported},
      {"first write fails", [](Rig&, FakeDevice& d) { d.fail_write_at = 0; },
       PrinterErrorCode::BleConnectFailed},
      {"third write fails", [](Rig&, FakeDevice& d) { d.fail_write_at = 2; }, PrinterErrorCode::Interrupted},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    auto printer = rig.adapter->add("AA:BB:CC:DD:EE:03");
    printer->chars = {characteristic("18f0", "2af1", 0x04)};
    c.setup(rig, *printer);
    auto r = rig.transport.send_print_job("AA:BB:CC:DD:EE:03", std::vector<std::uint8_t>(100, 1));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().code, c.code);
    // The stack's own text, such as "denied", does not reach the caller of a print job, although
    // ble_error_message keeps it.
    EXPECT_FALSE(r.error().detail);
    // Disconnect must be the last call exactly when a link was up. The permission and time-out
    // cases log a connect that did not succeed, so they are taken out by hand; with the radio off
    // or no adapter the log is empty.
    bool connected = std::count(rig.adapter->calls.begin(), rig.adapter->calls.end(), "connect") > 0 &&
                     c.code != PrinterErrorCode::BlePermission && c.name != "two time-outs";
    EXPECT_EQ(!rig.adapter->calls.empty() && rig.adapter->calls.back() == "disconnect", connected);
  }
}

TEST(BleJob, ConnectRetriesOnceAfterAPause) {
  Rig rig;
  auto printer = rig.adapter->add("AA:BB:CC:DD:EE:04");
  printer->chars = {characteristic("18f0", "2af1", 0x08)};
  // The second attempt finds the queue empty and connects.
  printer->connect_results = {BleError{BleErrorKind::Other, "busy"}};
  ASSERT_TRUE(rig.transport.send_print_job("AA:BB:CC:DD:EE:04", {1}).ok());
  // The pause before the second attempt is the first sleep of the job, ahead of the final one.
  EXPECT_EQ(rig.sleeps.front(), 600ms);
  EXPECT_EQ(std::count(rig.adapter->calls.begin(), rig.adapter->calls.end(), "connect"), 2);
}

TEST(BleJob, UnknownIdIsSearchedForBySimpleScan) {
  Rig rig;
  auto printer = rig.adapter->add("AA:BB:CC:DD:EE:05", false);
  printer->chars = {characteristic("18f0", "2af1", 0x08)};
  ASSERT_TRUE(rig.transport.send_print_job("AA:BB:CC:DD:EE:05", {1}).ok());
  // The scan is stopped before the transport goes on to connect and print.
  EXPECT_EQ(rig.adapter->calls.at(0), "start scan");
  EXPECT_EQ(rig.adapter->calls.at(1), "stop scan");

  // Ids compare exactly: a lower-case id is never found, and the scan ends after its window.
  Rig other;
  BleTimings timings;
  // A failed search lasts for its whole window, so it is cut to 50 ms with a look every 10 ms.
  timings.search_window = 50ms;
  timings.search_look_pause = 10ms;
  BleTransport quick(other.central, timings);
  other.adapter->add("AA:BB:CC:DD:EE:06");
  auto r = quick.send_print_job("aa:bb:cc:dd:ee:06", {1});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().code, PrinterErrorCode::BleNotFound);
  EXPECT_EQ(other.adapter->calls, (std::vector<std::string>{"start scan", "stop scan"}));
}

TEST(BleAdapter, LookedUpOnceButTheRadioOnEveryCall) {
  Rig rig;
  rig.central->list.clear();
  auto r = rig.transport.adapter();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().code, PrinterErrorCode::BleUnavailable);
  rig.central->list.push_back(rig.adapter);  // the next call lists again
  rig.adapter->radio = RadioState::Off;
  // The adapter is found and kept by this call even though the radio is off. The two calls after
  // it list nothing again, yet they notice that the radio came on.
  EXPECT_EQ(rig.transport.adapter().error().code, PrinterErrorCode::BleOff);
  rig.adapter->radio = RadioState::On;
  EXPECT_TRUE(rig.transport.adapter().ok());
  EXPECT_TRUE(rig.transport.adapter().ok());
  EXPECT_EQ(rig.central->listed, 2);  // the failed lookup and the one kept since
}

// The devices without a name, with a blank name or without properties are left out, even at the
// strongest signal of -10. A missing signal strength sorts last, equal ones appear in the order
// they were added, and a name keeps its outer blanks.
TEST(BleScan, NamedDevicesStrongestFirst) {
  Rig rig;
  auto add = [&](std::string id, std::optional<std::string> name, std::optional<std::int16_t> rssi) {
    rig.adapter->add(id)->props = BleProperties{name, rssi};
  };
  add("00:00:00:00:00:01", "Weak", -70);
  add("00:00:00:00:00:02", "Strong", -40);
  add("00:00:00:00:00:03", "Silent", std::nullopt);
  add("00:00:00:00:00:04", std::nullopt, -10);
  add("00:00:00:00:00:05", "   ", -10);
  add("00:00:00:00:00:06", " Tie A ", -55);
  add("00:00:00:00:00:07", "Tie B", -55);
  rig.adapter->add("00:00:00:00:00:08")->props.reset();
  auto r = rig.transport.scan_printers(5000ms);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.value(), (std::vector<BlePrinter>{{"00:00:00:00:00:02", "Strong", -40},
                                                {"00:00:00:00:00:06", " Tie A ", -55},
                                                {"00:00:00:00:00:07", "Tie B", -55},
                                                {"00:00:00:00:00:01", "Weak", -70},
                                                {"00:00:00:00:00:03", "Silent", std::nullopt}}));
  // The scan waits once for the full time asked for, instead of looking repeatedly as the search
  // for one id does.
  EXPECT_EQ(rig.sleeps, std::vector<milliseconds>{5000ms});
  EXPECT_EQ(rig.adapter->calls, (std::vector<std::string>{"start scan", "stop scan"}));

  rig.adapter->radio = RadioState::Off;
  rig.sleeps.clear();
  EXPECT_EQ(rig.transport.scan_printers(5000ms).error().code, PrinterErrorCode::BleOff);
  // The sleeps were cleared above, so this shows that a radio that is off ends the call before any
  // waiting.
  EXPECT_TRUE(rig.sleeps.empty());
}

TEST(BleErrors, KindsMapToCodesWithTheStackTextAsDetail) {
  const std::pair<BleErrorKind, PrinterErrorCode> cases[] = {
      {BleErrorKind::PermissionDenied, PrinterErrorCode::BlePermission},
      {BleErrorKind::DeviceNotFound, PrinterErrorCode::BleNotFound},
      {BleErrorKind::NotSupported, PrinterErrorCode::BleUnavailable},
      {BleErrorKind::Other, PrinterErrorCode::BleConnectFailed},
  };
  for (auto [kind, code] : cases) {
    auto e = ble_error_message(BleError{kind, "stack says no"});
    EXPECT_EQ(e.code, code);
    EXPECT_EQ(e.detail, "stack says no");
  }
  // A stack without support reads the same to the user as a missing adapter.
  EXPECT_EQ(ble_error_message(BleError{BleErrorKind::NotSupported, "x"}).message,
            ble_unavailable_error().message);
}

}  // namespace
}  // namespace brenvik::print

namespace brenvik::print {
namespace {

TEST(BleJob, JobsRunOneAtATimeInTheOrderTheyAsked) {
  Rig rig;
  auto printer = rig.adapter->add("AA:BB:CC:DD:EE:07");
  printer->chars = {characteristic("18f0", "2af1", 0x08)};
  // The first job holds the worker while it waits in its final pause; the others queue behind it.
  BleTimings timings;
  // The printer takes writes with response, so this is the pause that applies. It keeps each job
  // busy long enough for the later ones to queue up behind it.
  timings.final_pause_with_response = 30ms;
  BleTransport transport(rig.central, timings);
  std::mutex mutex;
  std::condition_variable answered;
  int answers = 0, ok = 0;
  // Each job is asked for from a thread of its own, in turn: 0, 1, 2, 3. A thread has asked once its
  // job is queued, so the next starts after it ends, not after a pause a loaded machine can stretch.
  for (std::uint8_t i = 0; i < 4; ++i) {
    std::thread([&, i] {
      transport.queue_print_job("AA:BB:CC:DD:EE:07", {i}, [&](Result<std::monostate> r) {
        // The callback does not run on the test's own thread, so the counters need the mutex.
        std::lock_guard lock(mutex);
        ++answers;
        if (r.ok()) ++ok;
        answered.notify_all();
      });
    }).join();
  }
  {
    std::unique_lock lock(mutex);
    // The 30 seconds are a limit for a slow machine; the wait ends as soon as the fourth answer is
    // in.
    ASSERT_TRUE(answered.wait_for(lock, 30s, [&] { return answers == 4; }));
    EXPECT_EQ(ok, 4);
  }
  std::vector<std::uint8_t> written;
  // Each job is one byte holding its own number, so the first byte of each write tells which job
  // it came from.
  for (auto& w : printer->writes) written.push_back(w.first.at(0));
  EXPECT_EQ(written, (std::vector<std::uint8_t>{0, 1, 2, 3}));
  // Each job's connect comes after the previous job's disconnect.
  std::vector<std::string> expected;
  // The link is not kept open between jobs, even for the same printer. The log is read after the
  // fourth answer and must already end with a disconnect, so a job is answered after it has
  // disconnected.
  for (int i = 0; i < 4; ++i) {
    expected.push_back("connect");
    expected.push_back("write " + normalize_uuid("2af1"));
    expected.push_back("disconnect");
  }
  EXPECT_EQ(rig.adapter->calls, expected);
}

}  // namespace
}  // namespace brenvik::print
