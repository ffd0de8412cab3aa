// Folders for their owner's eyes only. The shop's databases, the web view's storage (where signed-in
// people's tokens are kept) and the media cache live in them, and no other local account may read
// them.
//
// `make_private_folder` creates the folder with mode 0700 when it is missing (missing parents get the
// usual mode). When it exists with any group or other permission (an older version created it so),
// those permissions are taken from it and from everything beneath it; symbolic links are not
// followed. An entry that cannot be changed is left as it is: the folder itself, now 0700, already
// keeps others out. Throws std::filesystem::filesystem_error when the folder can be neither created
// nor made private, or is not a folder. Any thread.
#pragma once

#include <filesystem>

namespace brenvik::platform {

void make_private_folder(const std::filesystem::path& folder);

}  // namespace brenvik::platform
