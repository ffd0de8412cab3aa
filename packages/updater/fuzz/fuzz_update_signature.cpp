// The update endpoint's answer names the signature of a package; whatever its bytes, reading it either
// gives a signature whose trusted comment came from the file or refuses it with an UpdateError.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "brenvik/updater/signature.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace brenvik::updater;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // As given (Base64 text of the file) and as the file's own lines.
  for (const std::string& text : {std::string(bytes), base64_encode(bytes)}) {
    try {
      Signature sig = parse_signature(text);
      if (sig.trusted_comment.find('\n') != std::string::npos) std::abort();
      if (auto v = trusted_version(sig.trusted_comment); v && v->find(' ') != std::string::npos) std::abort();
    } catch (const UpdateError&) {
    }
    try {
      parse_public_key(text);
    } catch (const UpdateError&) {
    }
  }
  return 0;
}
