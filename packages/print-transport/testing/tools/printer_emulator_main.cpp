// The ESC/POS printer emulator as a program of its own, for the screen tests of the real program:
//
//   printer_emulator HOST PORT OUT_DIR [ready|paperOut|coverOpen|fault]
//
// Listens on HOST:PORT (a 127.0.0.x address; PORT 0 picks a free one), prints "listening HOST:PORT" on
// a line of its own once it accepts connections, and writes the bytes of each finished job to
// OUT_DIR/job-N.bin (N from 1, status-only connections included, as empty files). Runs until killed.
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>

#include "brenvik/print_transport/testing/printer_emulator.h"

using brenvik::print::testing::PrinterEmulator;

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: printer_emulator HOST PORT OUT_DIR [ready|paperOut|coverOpen|fault]\n");
    return 2;
  }
  std::string_view state_name = argc > 4 ? argv[4] : "ready";
  PrinterEmulator::State state = PrinterEmulator::State::Ready;
  if (state_name == "paperOut") state = PrinterEmulator::State::PaperOut;
  else if (state_name == "coverOpen") state = PrinterEmulator::State::CoverOpen;
  else if (state_name == "fault") state = PrinterEmulator::State::Fault;
  else if (state_name != "ready") {
    std::fprintf(stderr, "unknown state %s\n", argv[4]);
    return 2;
  }
  PrinterEmulator printer(argv[1], static_cast<std::uint16_t>(std::stoul(argv[2])), state);
  std::printf("listening %s\n", printer.address().c_str());
  std::fflush(stdout);
  std::string out = argv[3];
  for (std::size_t written = 0;;) {
    if (!printer.wait_finished(written + 1, std::chrono::seconds(1))) continue;
    auto sessions = printer.sessions();
    std::size_t before = written;
    for (; written < sessions.size() && sessions[written].finished; ++written) {
      // Written aside and renamed, so that a reader never sees half a job.
      std::string name = out + "/job-" + std::to_string(written + 1) + ".bin";
      {
        std::ofstream file(name + ".part", std::ios::binary);
        const auto& job = sessions[written].job;
        file.write(reinterpret_cast<const char*>(job.data()), static_cast<std::streamsize>(job.size()));
      }
      std::rename((name + ".part").c_str(), name.c_str());
    }
    // A later connection finished before an earlier one: wait for the earlier one.
    if (written == before) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}
