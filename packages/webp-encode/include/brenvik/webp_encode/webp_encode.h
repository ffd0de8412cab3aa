// WebP encoding of pictures the page has drawn: this web view's canvas writes PNG when asked for WebP,
// so the page hands its pixels to the core instead.
//
//   encode_webp  task  ({width, height, quality, rgba}) -> base64 text of the WebP file
//
// `rgba` is the base64 text of width × height × 4 bytes (straight alpha, rows top to bottom), as a
// canvas's getImageData gives them; `quality` is from 0 to 1. The encoding runs on the runtime's
// blocking pool. A picture larger than kMaxSide on a side or kMaxPixels in all, or pixels that are not
// exactly width × height × 4 bytes, is refused with a text before anything is decoded. Stateless;
// register once at start-up, before the first dispatch. Granted to the till's main window only.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brenvik::ipc {
class CommandTable;
}

namespace brenvik::webp_encode {

inline constexpr std::uint32_t kMaxSide = 8192;
inline constexpr std::uint64_t kMaxPixels = 4096ull * 4096ull;

// The lossy WebP file of the pixels at `quality` (0 to 1, clamped); nullopt when the encoder fails.
// Any thread.
std::optional<std::vector<std::uint8_t>> encode_rgba(std::span<const std::uint8_t> rgba, std::uint32_t width,
                                                     std::uint32_t height, double quality);

// Standard base64 (with padding); decode refuses any other character or a wrong length.
std::string base64_encode(std::span<const std::uint8_t> bytes);
std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text);

void register_webp_commands(ipc::CommandTable& table);

}  // namespace brenvik::webp_encode
