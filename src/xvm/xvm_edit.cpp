/*
 * Finds the file a record names, recognises the value in force there and rewrites its lines for a
 * chosen value. ReadXvmValue and ApplyXvmValue both go through XvmConfigFile before loading, so
 * the same path checks hold for reading and writing. Edits are made on an XcFile in memory, and
 * only the last step of ApplyXvmValue writes to disk.
 */
#include "xvm/xvm_edit.h"

#include <system_error>

#include "core/file_checks.h"
#include "core/line_list.h"
#include "core/paths.h"

namespace pallax {

Result<fs::path> XvmConfigDir(const fs::path& gameDir, const std::string& configSet) {
  if (gameDir.empty()) return MakeError("no game folder");
  return JoinUnderRootNoCase(gameDir, std::string(kXvmConfigsFolder) + "\\" + configSet);
}

bool XvmInstalledIn(const fs::path& configDir) {
  auto carousel = JoinUnderRootNoCase(configDir, kXvmCarouselFile);
  return carousel.ok() && IsFile(*carousel);
}

Result<fs::path> XvmConfigFile(const fs::path& configDir, const std::string& rel) {
  auto path = JoinUnderRootNoCase(configDir, rel);
  if (!path.ok()) return path.error();
  std::error_code ec;
  const auto status = fs::status(*path, ec);
  // The status follows links, so a link to a regular file passes and a folder is refused. A
  // missing file passes as well and fails when it is loaded.
  if (fs::exists(status) && !fs::is_regular_file(status)) {
    return MakeError("Refused path \"" + rel + "\": not a regular file", kXvmNotAFile);
  }
  return path;
}

std::optional<int> ReadXvmValue(const fs::path& configDir, const XvmOptionRecord& record) {
  auto path = XvmConfigFile(configDir, record.File());
  if (!path.ok()) return std::nullopt;
  auto file = XcFile::Load(*path);
  if (!file.ok()) return std::nullopt;
  return XvmRecogniseValue(file->lines(), record);
}

Result<XvmEdit> ApplyXvmValue(const fs::path& configDir, const XvmOptionRecord& record, std::optional<int> value) {
  auto path = XvmConfigFile(configDir, record.File());
  if (!path.ok()) return path.error();
  auto loaded = XcFile::Load(*path);
  if (!loaded.ok()) return loaded.error();
  XcFile& file = loaded.value();
  // Puts the path in front of the message but keeps the code, so a caller can still recognise
  // kXcLossyText.
  auto refused = [&](const Status& s) -> Error {
    return MakeError("Cannot write " + PathText(*path) + ": " + s.error().message, s.error().code);
  };

  if (value && (*value == 1 || *value == 2)) {
    // Done before the main line, whose search then sees this result. If the main replacement is
    // refused, this one is dropped with it, as it exists only in memory.
    if (auto line = XvmFindLine(file.lines(), record.SecondSearch())) {
      if (Status s = file.ReplaceLine(*line, record.SecondReplacement(*value)); !s.ok()) return refused(s);
    }
  }
  if (value) {
    if (auto line = XvmFindLine(file.lines(), record.Search())) {
      if (Status s = file.ReplaceLine(*line, record.Replacement(*value)); !s.ok()) return refused(s);
    }
  }

  XvmEdit edit{*path, false};
  if (!file.Changed()) return edit;
  // A link inside the folder keeps pointing at its file: the file it leads to
  // is replaced, not the link.
  std::error_code ec;
  const fs::path target = fs::canonical(*path, ec);
  if (ec) return MakeError("Cannot write " + PathText(*path) + ": " + ec.message());
  if (Status s = WriteFileAtomically(target, file.ToBytes()); !s.ok()) return s.error();
  edit.written = true;
  return edit;
}

}  // namespace pallax
