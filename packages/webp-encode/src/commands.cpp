// The encode_webp command: arguments checked on the calling task, the encoding on the blocking pool.
#include <string>

#include "brenvik/ipc/command_table.h"
#include "brenvik/runtime/runtime.h"
#include "brenvik/webp_encode/webp_encode.h"

namespace brenvik::webp_encode {

void register_webp_commands(ipc::CommandTable& table) {
  table.add_async("encode_webp", [](ipc::Invoke inv) {
    std::uint32_t width = 0, height = 0;
    double quality = 0;
    std::string rgba_text;
    try {
      width = ipc::arg<std::uint32_t>(inv, "width");
      height = ipc::arg<std::uint32_t>(inv, "height");
      quality = ipc::arg<double>(inv, "quality");
      rgba_text = ipc::arg<std::string>(inv, "rgba");
    } catch (const ipc::CommandError& e) {
      inv.respond.reject(e.value);
      return;
    }
    // The limits are inclusive: 8192 × 2048 is exactly kMaxPixels and passes, 8192 × 2049 is
    // refused. A zero side gets the same text.
    if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide ||
        static_cast<std::uint64_t>(width) * height > kMaxPixels) {
      inv.respond.reject(ipc::Json("picture too large to encode"));
      return;
    }
    // The closure owns copies of the arguments because it may run after this handler has returned.
    // The invocation is a parameter, so one closure serves both the direct and the pooled call.
    auto work = [width, height, quality, rgba_text = std::move(rgba_text)](ipc::Invoke& call) {
      auto pixels = base64_decode(rgba_text);
      if (!pixels || pixels->size() != static_cast<std::size_t>(width) * height * 4) {
        call.respond.reject(ipc::Json("pixels do not match the picture's size"));
        return;
      }
      auto file = encode_rgba(*pixels, width, height, quality);
      if (!file) {
        call.respond.reject(ipc::Json("WebP encoding failed"));
        return;
      }
      call.respond.resolve(ipc::Json(base64_encode(*file)));
    };
    // Without an app there is no runtime to hand the work to, so it runs right here.
    if (!inv.app) {
      work(inv);
      return;
    }
    // The runtime is looked up before the argument is built, so inv.app is read before the capture
    // moves inv away. The lambda is mutable because work takes the invocation by non-const
    // reference.
    inv.app->runtime().spawn_blocking([inv = std::move(inv), work = std::move(work)]() mutable { work(inv); });
  });
}

}  // namespace brenvik::webp_encode
