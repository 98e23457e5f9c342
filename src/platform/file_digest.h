// SHA-256 of a file, for the downloaded programs that run only when their
// digest equals the one fixed in the build. Any thread; reads the file only.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.h"

namespace pallax::platform {

// The file's SHA-256 as 64 lower-case hexadecimal digits. Fails when the file
// cannot be opened or read to its end.
Result<std::string> FileSha256(const std::filesystem::path& file);

// The SHA-256 of bytes, same form.
std::string Sha256Hex(std::string_view bytes);

}  // namespace pallax::platform
