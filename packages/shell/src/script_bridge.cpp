/*
 * Carries messages from a page to the core and events back. handle_message checks the page's
 * origin, parses the text and either emits an event or passes a command to dispatch, which applies
 * the grants, holds calls until setup is done and then calls the dispatcher. The answer travels in
 * a ReplySlot shared by the responder's callbacks, and is sent on the main thread whichever thread
 * produced it. deliver goes the other way, running a script in a page that passes the same origin
 * check.
 */
#include "brenvik/ipc/native_events.h"
#include "brenvik/logging/log.h"
#include "brenvik/shell/bridge.h"
#include "shell_impl.h"

namespace brenvik::shell {
namespace {

// A page's pending reply. WebKit objects must be released on the main thread, while the last owner
// may be a worker that answered the call, hence the deleter.
struct ReplySlot {
  WebKitScriptMessageReply* reply = nullptr;
  JSCContext* context = nullptr;
};

void release(ReplySlot* slot) {
  webkit_script_message_reply_unref(slot->reply);
  g_object_unref(slot->context);
  delete slot;
}

std::shared_ptr<ReplySlot> make_slot(Shell& shell, WebKitScriptMessageReply* reply, JSCContext* context) {
  auto* slot = new ReplySlot{webkit_script_message_reply_ref(reply), JSC_CONTEXT(g_object_ref(context))};
  std::weak_ptr<Shell> weak = shell.weak_from_this();
  // The weak pointer keeps the deleter from holding the shell alive; once the shell is gone there
  // is no queue to post to, and the slot is released on the spot.
  return std::shared_ptr<ReplySlot>(slot, [weak](ReplySlot* s) {
    auto owner = weak.lock();
    if (!owner || owner->on_main_thread()) return release(s);
    owner->post([s] { release(s); });
  });
}

void send_envelope(ReplySlot& slot, const std::string& envelope) {
  JSCValue* text = jsc_value_new_string(slot.context, envelope.c_str());
  webkit_script_message_reply_return_value(slot.reply, text);
  g_object_unref(text);
}

void send(ReplySlot& slot, bool ok, const Json& value) { send_envelope(slot, reply_envelope(ok, value)); }

bool same_origin(std::string_view uri, std::string_view origin) {
  return uri.substr(0, origin.size()) == origin;
}

}  // namespace

void Shell::Impl::handle_message(Window& w, WebKitScriptMessageReply* reply, JSCValue* value) {
  // Made before the checks so that each refusal below can answer the page.
  auto slot = make_slot(*self, reply, jsc_value_get_context(value));
  // Commands are for the application's own pages; a page from anywhere else that the window was
  // navigated to gets nothing from the core.
  const char* uri = webkit_web_view_get_uri(w.view);
  if (!uri || !same_origin(uri, config.app_scheme + "://localhost/")) {
    log::warn(kLogTarget, std::string("refused a bridge message from ") + (uri ? uri : "an unknown page"));
    return send(*slot, false, "commands are only available to the application's pages");
  }
  if (!jsc_value_is_string(value)) return send(*slot, false, "malformed bridge message");
  char* raw = jsc_value_to_string(value);
  std::string text = raw ? raw : "";
  g_free(raw);

  auto message = parse_bridge_message(text);
  if (auto* bad = std::get_if<BadMessage>(&message))
    return send(*slot, false, "malformed bridge message: " + bad->reason);
  if (auto* emitted = std::get_if<EmitMessage>(&message)) {
    // Native events come from the application, so a page cannot send one in its name.
    if (ipc::is_native_event(emitted->event))
      return send(*slot, false, "Event " + emitted->event + " is sent by the application only");
    if (emitted->target)
      self->emit_to(*emitted->target, emitted->event, emitted->payload);
    else
      self->emit(emitted->event, emitted->payload);
    return send(*slot, true, nullptr);
  }
  auto& call = std::get<InvokeMessage>(message);
  auto shell = self->shared_from_this();
  // Holding the shell here keeps it alive as long as the responder exists; a worker's answer is
  // posted, and the posted function keeps the slot.
  ipc::Responder respond(
      [shell, slot](bool ok, ipc::Json result) {
        if (shell->on_main_thread()) return send(*slot, ok, result);
        shell->post([slot, ok, result = std::move(result)] { send(*slot, ok, result); });
      },
      [shell, slot](ipc::JsonText result) {
        // Wrapped where it was written, so the main thread only hands the text to the page.
        std::string envelope = resolved_envelope(result.text);
        if (shell->on_main_thread()) return send_envelope(*slot, envelope);
        shell->post([slot, envelope = std::move(envelope)] { send_envelope(*slot, envelope); });
      });
  dispatch(w.label, std::move(call.command), std::move(call.args), std::move(respond));
}

void Shell::Impl::dispatch(const std::string& label, std::string command, ipc::Json args,
                           ipc::Responder respond) {
  // Grants come before the hold, so a refused command is answered even during setup; a held one is
  // checked again when it is replayed.
  if (grants) {
    if (auto refused = grants->refusal(label, command)) {
      log::warn(kLogTarget, *refused);
      respond.reject(ipc::Json(std::move(*refused)));
      return;
    }
  }
  if (!setup_done) {
    held_until_setup.push_back([this, label, command = std::move(command), args = std::move(args),
                                respond = std::move(respond)]() mutable {
      dispatch(label, std::move(command), std::move(args), std::move(respond));
    });
    return;
  }
  ipc::Invoke inv;
  inv.command = command;
  inv.args = std::move(args);
  inv.window = label;
  inv.app = self->shared_from_this();
  // Copied, not moved: respond is still needed to reject when the dispatcher throws or does not
  // know the command.
  inv.respond = respond;
  bool known = false;
  try {
    // An empty dispatcher counts as knowing no command.
    known = dispatcher && dispatcher(std::move(inv));
  } catch (const std::exception& e) {
    log::error(kLogTarget, "command " + command + " failed in dispatch: " + e.what());
    respond.reject(ipc::Json(e.what()));
    return;
  }
  if (!known) respond.reject(ipc::Json("Command " + command + " not found"));
}

void Shell::Impl::deliver(Window& w, std::string_view event, const ipc::Json& payload) {
  // Events carry the shop's data: only the application's own pages hear them.
  const char* uri = webkit_web_view_get_uri(w.view);
  if (!uri || !same_origin(uri, config.app_scheme + "://localhost/")) return;
  std::string script = event_script(event, payload);
  // No callback is passed, so a script error in the page goes unnoticed here.
  webkit_web_view_evaluate_javascript(w.view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                      nullptr, nullptr, nullptr, nullptr);
}

}  // namespace brenvik::shell
