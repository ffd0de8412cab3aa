#include "brenvik/printer_commands/printer_commands.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "brenvik/ipc/command_table.h"
#include "brenvik/logging/log.h"
#include "brenvik/print_core/escpos.h"
#include "brenvik/print_core/printer_target.h"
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

// Runs `work` on the blocking pool and answers with what it returns. A failure it did not turn into an
// answer itself (an exception) answers through `on_crash`.
void on_blocking_pool(ipc::Invoke inv, std::function<Json()> work,
                      std::function<void(ipc::Invoke&)> on_crash) {
  if (!inv.app) {
    try {
      inv.respond.resolve(work());
    } catch (const ipc::CommandError& e) {
      inv.respond.reject(e.value);
    } catch (...) {
      on_crash(inv);
    }
    return;
  }
  // No thread but the caller's may drop the application last: its runtime would join itself. So the
  // call leaves this task without the application, and the blocking task lets go of it at once.
  rt::Runtime& runtime = inv.app->runtime();
  runtime.spawn_blocking(
      [inv = std::move(inv), work = std::move(work), on_crash = std::move(on_crash)]() mutable {
        inv.app.reset();
        try {
          inv.respond.resolve(work());
        } catch (const ipc::CommandError& e) {
          inv.respond.reject(e.value);
        } catch (...) {
          on_crash(inv);
        }
      });
}

struct Shared {
  PrinterCommandOptions options;
  std::mutex ble_mutex;
  std::shared_ptr<print::BleTransport> ble() {
    std::lock_guard lock(ble_mutex);
    if (!options.ble) options.ble = print::system_ble_transport();
    return options.ble;
  }
};

Json printer_json(const SystemPrinter& p) {
  Json out = Json::object();
  out["name"] = p.name;
  out["vendor_id"] = nullptr;
  out["product_id"] = nullptr;
  out["port"] = p.port ? Json(*p.port) : Json(nullptr);
  out["offline"] = p.offline;
  return out;
}

// Reads the target and the document before anything is prepared; `target` is checked first.
std::pair<print::PrinterTarget, std::string> print_args(const ipc::Invoke& inv) {
  auto target_json = ipc::arg<Json>(inv, "target");
  auto read = print::printer_target_from_json(nlohmann::json::parse(target_json.dump()));
  if (auto* text = std::get_if<std::string>(&read)) throw ipc::invalid_args(inv.command, "target", *text);
  auto doc = ipc::arg<std::string>(inv, "doc");
  return {std::get<print::PrinterTarget>(std::move(read)), std::move(doc)};
}

Json print_job(Shared& shared, const print::PrinterTarget& target, const std::string& doc) {
  auto prepared = print::prepare_print_document_blocking(doc);
  if (!prepared.ok()) throw ipc::CommandError(error_json(prepared.error()));
  const auto& bytes = prepared.value();

  print::Result<std::monostate> sent = std::monostate{};
  try {
    if (auto* usb = std::get_if<print::UsbTarget>(&target)) {
      sent = spool_raw_print_job_blocking(usb->name, bytes);
    } else if (auto* net = std::get_if<print::NetworkTarget>(&target)) {
      sent = print::send_network_print_job_blocking(net->address, bytes, shared.options.net);
    } else {
      sent = shared.ble()->send_print_job(std::get<print::BleTarget>(target).id, bytes);
    }
  } catch (const std::exception&) {
    sent = internal_error();
  }
  if (!sent.ok()) {
    log::warn(kTarget, "print: " + print::display_text(sent.error()));
    throw ipc::CommandError(error_json(sent.error()));
  }
  return nullptr;
}

void register_all(ipc::CommandTable& table, std::shared_ptr<Shared> shared) {
  auto reject_internal = [](ipc::Invoke& inv) { inv.respond.reject(error_json(internal_error())); };
  auto answer_empty = [](ipc::Invoke& inv) { inv.respond.resolve(Json::array()); };

  table.add_async("printer_print", [shared, reject_internal](ipc::Invoke inv) {
    std::pair<print::PrinterTarget, std::string> args;
    try {
      args = print_args(inv);
    } catch (const ipc::CommandError& e) {
      reject_now(std::move(inv), e.value);
      return;
    }
    on_blocking_pool(
        std::move(inv),
        [shared, args = std::move(args)] { return print_job(*shared, args.first, args.second); },
        reject_internal);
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
          if (!status.ok()) throw ipc::CommandError(error_json(status.error()));
          return Json(std::string(print::printer_status_text(status.value())));
        },
        reject_internal);
  });

  table.add_async("printer_find_ble", [shared, reject_internal](ipc::Invoke inv) {
    on_blocking_pool(
        std::move(inv),
        [shared] {
          auto found = shared->ble()->scan_printers(shared->options.ble_scan_time);
          if (!found.ok()) throw ipc::CommandError(error_json(found.error()));
          Json out = Json::array();
          for (const auto& p : found.value()) {
            Json entry = Json::object();
            entry["id"] = p.id;
            entry["name"] = p.name;
            entry["rssi"] = p.rssi ? Json(*p.rssi) : Json(nullptr);
            out.push_back(std::move(entry));
          }
          return out;
        },
        reject_internal);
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
          return text ? Json(*text) : Json(nullptr);
        },
        [](ipc::Invoke& i) { i.respond.resolve(nullptr); });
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
          try {
            return Json(html_to_pdf(html, shared->options.pdf));
          } catch (const std::runtime_error& e) {
            throw ipc::CommandError(Json(e.what()));
          }
        },
        [](ipc::Invoke& i) { i.respond.reject("html_to_pdf failed"); });
  });
}

}  // namespace

void register_printer_commands(ipc::CommandTable& table) { register_printer_commands(table, {}); }

void register_printer_commands(ipc::CommandTable& table, PrinterCommandOptions options) {
  auto shared = std::make_shared<Shared>();
  shared->options = std::move(options);
  register_all(table, std::move(shared));
}

}  // namespace brenvik::printer_commands
