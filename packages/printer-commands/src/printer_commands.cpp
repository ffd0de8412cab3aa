/*
 * Registers the page-facing printer commands and carries each call from the task thread to the
 * thread that does its work. Handlers read their arguments first and reject bad ones at once; the
 * rest goes to the blocking pool or, for Bluetooth LE, on to the transport's worker. The answer
 * travels through a responder separated from the application, so long work does not keep the
 * application alive. Options and the lazily created Bluetooth transport sit in one Shared object
 * that the handlers hold by shared_ptr.
 */
#include "brenvik/printer_commands/printer_commands.h"

#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "brenvik/ipc/command_table.h"
#include "brenvik/logging/log.h"
#include "brenvik/print_core/escpos.h"
#include "brenvik/print_core/printer_target.h"
#include "brenvik/printer_commands/scan_setting.h"
#include "brenvik/printer_commands/spooler.h"
#include "brenvik/runtime/runtime.h"

namespace brenvik::printer_commands {
namespace {

using ipc::Json;
using print::PrinterError;

constexpr std::string_view kTarget = "brenvik_desktop_core::commands::printer";

// The printer error as the pages receive it: code, message, and detail only when there is one.
Json error_json(const PrinterError& e) {
  Json out = Json::object();
  out["code"] = std::string(print::printer_error_code_text(e.code));
  out["message"] = e.message;
  if (e.detail) out["detail"] = *e.detail;
  return out;
}

PrinterError internal_error() {
  return print::make_printer_error(print::PrinterErrorCode::Internal, print::printer_messages::kInternal);
}

// Answers an argument error on the task thread, having let go of the application first (see below).
void reject_now(ipc::Invoke inv, const Json& value) {
  inv.app.reset();
  inv.respond.reject(value);
}

// Runs `work` on the blocking pool with the call's responder. No thread but the caller's may drop the
// application last: its runtime would join itself. So the call leaves this task without the
// application, and the blocking task lets go of it at once. Without an application (tests) it runs here.
void with_responder_on_blocking_pool(ipc::Invoke inv, std::function<void(const ipc::Responder&)> work) {
  if (!inv.app) {
    work(inv.respond);
    return;
  }
  // Fetched before inv is moved into the closure. The application pointer inside the closure keeps
  // the runtime alive until the blocking task starts.
  rt::Runtime& runtime = inv.app->runtime();
  runtime.spawn_blocking([inv = std::move(inv), work = std::move(work)]() mutable {
    inv.app.reset();
    work(inv.respond);
  });
}

// Runs `work` on the blocking pool and answers with what it returns. A failure it did not turn into an
// answer itself (an exception) answers through `on_crash`.
void on_blocking_pool(ipc::Invoke inv, std::function<Json()> work,
                      std::function<void(const ipc::Responder&)> on_crash) {
  with_responder_on_blocking_pool(std::move(inv), [work = std::move(work), on_crash = std::move(on_crash)](
                                                      const ipc::Responder& respond) {
    try {
      respond.resolve(work());
    } catch (const ipc::CommandError& e) {
      // A CommandError carries an answer chosen by the work itself, so it is passed on unchanged
      // and must be caught ahead of the catch-all.
      respond.reject(e.value);
    } catch (...) {
      on_crash(respond);
    }
  });
}

struct Shared {
  PrinterCommandOptions options;
  std::mutex ble_mutex;
  std::shared_ptr<print::BleTransport> ble() {
    std::lock_guard lock(ble_mutex);
    // Created at first use, so a program that never touches Bluetooth does not start it. If
    // creation throws, nothing is stored and the next call tries again.
    if (!options.ble) options.ble = print::system_ble_transport();
    return options.ble;
  }
};

Json printer_json(const SystemPrinter& p) {
  Json out = Json::object();
  out["name"] = p.name;
  out["vendor_id"] = nullptr;
  out["product_id"] = nullptr;
  // The port is sent as an explicit null when unknown, unlike an error's detail, which is left
  // out.
  out["port"] = p.port ? Json(*p.port) : Json(nullptr);
  out["offline"] = p.offline;
  return out;
}

// Common end of all three kinds of print job; it runs on a pool thread, or on the transport's
// worker for Bluetooth LE.
void answer_print(const ipc::Responder& respond, const print::Result<std::monostate>& sent) {
  if (sent.ok()) {
    respond.resolve(nullptr);
    return;
  }
  log::warn(kTarget, "print: " + print::display_text(sent.error()));
  respond.reject(error_json(sent.error()));
}

// Reads the target and the document before anything is prepared; `target` is checked first.
std::pair<print::PrinterTarget, std::string> print_args(const ipc::Invoke& inv) {
  auto target_json = ipc::arg<Json>(inv, "target");
  // Dumped and parsed again to hand the reader a plain nlohmann::json. The reader returns either a
  // target or a text saying what is wrong with it.
  auto read = print::printer_target_from_json(nlohmann::json::parse(target_json.dump()));
  if (auto* text = std::get_if<std::string>(&read)) throw ipc::invalid_args(inv.command, "target", *text);
  auto doc = ipc::arg<std::string>(inv, "doc");
  return {std::get<print::PrinterTarget>(std::move(read)), std::move(doc)};
}

// Prepares the job, then sends it on the blocking pool's thread, or hands a Bluetooth LE job to the
// transport's own worker, which answers when the job's turn has come and gone.
void print_job(Shared& shared, const print::PrinterTarget& target, const std::string& doc,
               const ipc::Responder& respond) {
  auto prepared = print::prepare_print_document_blocking(doc);
  if (!prepared.ok()) {
    respond.reject(error_json(prepared.error()));
    return;
  }
  if (auto* ble = std::get_if<print::BleTarget>(&target)) {
    // Returns before the job has been sent, so the callback owns a copy of the responder and the
    // job bytes are moved in. This late answer is why print_job takes a responder instead of
    // returning a value through on_blocking_pool.
    shared.ble()->queue_print_job(
        ble->id, std::move(prepared).value(),
        [respond](print::Result<std::monostate> sent) { answer_print(respond, sent); });
    return;
  }
  const auto& bytes = prepared.value();
  // The initial success is only a placeholder: a send overwrites it, and an exception replaces it
  // below.
  print::Result<std::monostate> sent = std::monostate{};
  try {
    if (auto* usb = std::get_if<print::UsbTarget>(&target)) {
      sent = spool_raw_print_job_blocking(usb->name, bytes);
    } else {
      sent = print::send_network_print_job_blocking(std::get<print::NetworkTarget>(target).address, bytes,
                                                    shared.options.net);
    }
  } catch (const std::exception&) {
    // Turned into a result rather than left to the caller's catch-all, so that answer_print logs
    // it too.
    sent = internal_error();
  }
  answer_print(respond, sent);
}

void register_all(ipc::CommandTable& table, std::shared_ptr<Shared> shared) {
  // The two answers for a crash: commands that may fail reject with the Internal error, while the
  // listing commands answer an empty array.
  auto reject_internal = [](const ipc::Responder& r) { r.reject(error_json(internal_error())); };
  auto answer_empty = [](const ipc::Responder& r) { r.resolve(Json::array()); };

  table.add_async("printer_print", [shared, reject_internal](ipc::Invoke inv) {
    std::pair<print::PrinterTarget, std::string> args;
    try {
      // Read on the task thread, so a bad argument is answered without occupying a pool thread.
      // inv may be moved in the catch block because the handler returns right after.
      args = print_args(inv);
    } catch (const ipc::CommandError& e) {
      reject_now(std::move(inv), e.value);
      return;
    }
    with_responder_on_blocking_pool(
        std::move(inv), [shared, args = std::move(args), reject_internal](const ipc::Responder& respond) {
          try {
            print_job(*shared, args.first, args.second, respond);
          } catch (...) {
            // Catches what print_job does not handle itself, such as an exception while preparing
            // the document or queueing the Bluetooth LE job.
            reject_internal(respond);
          }
        });
  });

  table.add_async("list_printers", [answer_empty](ipc::Invoke inv) {
    on_blocking_pool(
        std::move(inv),
        [] {
          Json out = Json::array();
          for (const auto& p : list_system_printers_blocking()) out.push_back(printer_json(p));
          return out;
        },
        answer_empty);
  });

  table.add_async("printer_find_network", [shared, answer_empty](ipc::Invoke inv) {
    on_blocking_pool(
        std::move(inv),
        [shared] {
          Json out = Json::array();
          for (const auto& p : print::discover_network_printers_blocking(shared->options.discovery)) {
            Json entry = Json::object();
            entry["address"] = p.address;
            entry["ip"] = p.ip;
            entry["receiptPrinter"] = p.receipt_printer;
            out.push_back(std::move(entry));
          }
          return out;
        },
        answer_empty);
  });

  table.add_async("printer_check_network", [shared, reject_internal](ipc::Invoke inv) {
    std::string address;
    try {
      address = ipc::arg<std::string>(inv, "address");
    } catch (const ipc::CommandError& e) {
      reject_now(std::move(inv), e.value);
      return;
    }
    on_blocking_pool(
        std::move(inv),
        [shared, address] {
          auto status = print::check_network_printer_blocking(address, shared->options.net);
          // Thrown so that on_blocking_pool rejects with this exact error object; other exceptions
          // become the Internal error.
          if (!status.ok()) throw ipc::CommandError(error_json(status.error()));
          return Json(std::string(print::printer_status_text(status.value())));
        },
        reject_internal);
  });

  // The scan runs on the Bluetooth transport's own worker and answers from there.
  table.add_async("printer_find_ble", [shared](ipc::Invoke inv) {
    // Only the responder is copied into the callback. The application is let go here, on the task
    // thread, before the scan is queued.
    ipc::Responder respond = inv.respond;
    inv.app.reset();
    shared->ble()->queue_scan(shared->options.ble_scan_time, [respond](auto found) {
      if (!found.ok()) {
        respond.reject(error_json(found.error()));
        return;
      }
      Json out = Json::array();
      for (const auto& p : found.value()) {
        Json entry = Json::object();
        entry["id"] = p.id;
        entry["name"] = p.name;
        entry["rssi"] = p.rssi ? Json(*p.rssi) : Json(nullptr);
        out.push_back(std::move(entry));
      }
      respond.resolve(std::move(out));
    });
  });

  table.add_async("printer_load_image", [shared](ipc::Invoke inv) {
    std::string url;
    try {
      url = ipc::arg<std::string>(inv, "url");
    } catch (const ipc::CommandError& e) {
      reject_now(std::move(inv), e.value);
      return;
    }
    on_blocking_pool(
        std::move(inv),
        [shared, url] {
          auto text = load_print_image(url, shared->options.images);
          // A picture that cannot be had and a crash both answer null, so a page sees a rejection
          // only for a bad url argument.
          return text ? Json(*text) : Json(nullptr);
        },
        [](const ipc::Responder& r) { r.resolve(nullptr); });
  });

  table.add_async("html_to_pdf", [shared](ipc::Invoke inv) {
    std::string html;
    try {
      html = ipc::arg<std::string>(inv, "html");
    } catch (const ipc::CommandError& e) {
      reject_now(std::move(inv), e.value);
      return;
    }
    on_blocking_pool(
        std::move(inv),
        [shared, html] {
          // A copy for this call, because filling in load_picture on the shared options would be a
          // write seen by other running calls.
          auto pdf = shared->options.pdf;
          if (!pdf.load_picture) {
            // Gives receipt pictures the same media root, time-out, size limit and CA settings as
            // printer_load_image. Without it, html_to_pdf would load them with default options.
            pdf.load_picture = [images = shared->options.images](const std::string& url) {
              return load_print_image(url, images);
            };
          }
          try {
            return Json(html_to_pdf(html, pdf));
          } catch (const std::runtime_error& e) {
            // Failures such as "Failed to open PDF: ..." reach the page as plain text, not as a
            // printer error object. File system errors derive from runtime_error and take this
            // path too; other exceptions get the fixed text below.
            throw ipc::CommandError(Json(e.what()));
          }
        },
        [](const ipc::Responder& r) { r.reject("html_to_pdf failed"); });
  });
}

}  // namespace

void register_printer_commands(ipc::CommandTable& table) {
  PrinterCommandOptions options;
  // The environment is consulted in this overload alone; options passed to the other one are used
  // as given.
  apply_scan_setting(options.discovery, std::getenv(kPrinterScanVariable));
  register_printer_commands(table, std::move(options));
}

void register_printer_commands(ipc::CommandTable& table, PrinterCommandOptions options) {
  // The handlers that capture this pointer keep the state alive for as long as they or their
  // running work exist.
  auto shared = std::make_shared<Shared>();
  shared->options = std::move(options);
  register_all(table, std::move(shared));
}

}  // namespace brenvik::printer_commands
