#include "catalogue/package_copy.h"

#include <unistd.h>

#include <algorithm>
#include <system_error>

#include "core/encoding.h"
#include "core/paths.h"
#include "core/temp_file.h"

namespace pallax {

namespace {

Error Refused(const std::string& rel, const Error& why) {
  return MakeError("Path refused: " + rel + " (" + why.message + ")", why.code);
}

}  // namespace

Status CheckPackageFilePath(std::string_view rel) {
  auto parts = SplitRelativePath(rel);
  if (!parts.ok()) return parts.error();
  const std::string& top = parts->front();
  if (parts->size() < 2 || !(EqualsNoCase(top, "mods") || EqualsNoCase(top, "res_mods"))) {
    return MakeError(
        "Refused path \"" + std::string(rel) + "\": not a file below the mod's mods\\ or res_mods\\ folder",
        kPathOutsidePackageFolders);
  }
  return {};
}

Result<PackageCopyPlan> PlanPackageCopy(const fs::path& package, const fs::path& gameDir,
                                        const std::vector<std::string>& fileListRecord) {
  if (gameDir.empty()) return MakeError("no game folder");
  // The plan only reads: one joiner serves every target.
  PathJoiner game(gameDir, PathJoiner::Spelling::kAnyCase);
  for (const std::string& line : fileListRecord) {
    if (line.empty()) continue;
    auto target = game.Join(line);
    if (!target.ok()) return Refused(line, target.error());
  }
  PackageCopyPlan plan;
  std::error_code ec;
  fs::recursive_directory_iterator it(package, fs::directory_options::none, ec);
  if (ec) return MakeError("Cannot read " + PathText(package) + ": " + ec.message());
  for (fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
    if (ec) return MakeError("Cannot read " + PathText(package) + ": " + ec.message());
    const auto status = it->symlink_status(ec);
    if (ec) return MakeError("Cannot read " + PathText(it->path()) + ": " + ec.message());
    if (IsTemporaryFileName(it->path().filename().string())) {
      // A file or a staging folder that something cut off: never part of the package.
      if (fs::is_directory(status)) it.disable_recursion_pending();
      continue;
    }
    if (!fs::is_regular_file(status)) continue;  // folders come with their files; links are not followed
    std::string rel;
    for (const auto& part : it->path().lexically_relative(package)) {
      if (!rel.empty()) rel += '\\';
      rel += part.string();
    }
    if (Status inside = CheckPackageFilePath(rel); !inside.ok()) return Refused(rel, inside.error());
    auto target = game.Join(rel);
    if (!target.ok()) return Refused(rel, target.error());
    plan.files.emplace_back(it->path(), std::move(target).value());
  }
  std::sort(plan.files.begin(), plan.files.end());
  return plan;
}

Status CopyPackage(const PackageCopyPlan& plan, const std::function<void(std::size_t, std::size_t)>& progress) {
  const std::size_t total = plan.files.size();
  std::size_t done = 0;
  std::error_code ec;
  for (const auto& [source, target] : plan.files) {
    fs::create_directories(target.parent_path(), ec);
    if (ec) return MakeError("Cannot create " + PathText(target.parent_path()) + ": " + ec.message());
    Result<TempFile> created = CreateTempBeside(target);
    if (!created.ok()) {
      return MakeError("Cannot copy " + PathText(source) + " to " + PathText(target) + ": " + created.error().message);
    }
    ::close(created->fd);
    const fs::path temp = created->path;
    fs::copy_file(source, temp, fs::copy_options::overwrite_existing, ec);
    if (!ec) fs::rename(temp, target, ec);
    if (ec) {
      std::error_code ignored;
      fs::remove(temp, ignored);
      return MakeError("Cannot copy " + PathText(source) + " to " + PathText(target) + ": " + ec.message());
    }
    ++done;
    if (progress) progress(done, total);
  }
  return {};
}

}  // namespace pallax
