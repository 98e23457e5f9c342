#include "catalogue/package_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "core/encoding.h"
#include "core/paths.h"
#include "core/stop_point.h"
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

namespace {

Error CopyError(const fs::path& source, const fs::path& target, int err) {
  const std::string reason = err == ENOSPC || err == EDQUOT ? std::string(std::strerror(err)) + " (the disk is full)"
                                                            : std::string(std::strerror(err));
  return MakeError("Cannot copy " + PathText(source) + " to " + PathText(target) + ": " + reason, err);
}

// Writes the bytes of source into the open file fd, with source's
// permissions; 0 or the errno of the step that failed (a full disk shows
// as ENOSPC, which a whole-file copy of the library would report as an
// input/output error).
int CopyInto(const fs::path& source, int fd) {
  const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return errno;
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{in};
  struct stat info {};
  if (::fstat(in, &info) != 0) return errno;
  if (::fchmod(fd, info.st_mode & 07777) != 0) return errno;
  std::vector<char> buffer(256 * 1024);
  for (;;) {
    const ssize_t got = ::read(in, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno;
    if (got == 0) return 0;
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = ::write(fd, buffer.data() + done, static_cast<std::size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) return errno;
      done += put;
    }
  }
}

// One package copy in progress: what it has made and moved so far, so that a
// failure can take the game folder back to how it was before the copy.
class PackageCopy {
 public:
  PackageCopy() = default;
  PackageCopy(const PackageCopy&) = delete;
  PackageCopy& operator=(const PackageCopy&) = delete;
  ~PackageCopy() {
    if (!committed_) RollBack();
  }

  // Makes the folders on the way to target that are missing, remembering
  // each one it made.
  Status MakeFolders(const fs::path& folder) {
    std::vector<fs::path> missing;
    std::error_code ec;
    for (fs::path p = folder; !p.empty() && !fs::exists(fs::symlink_status(p, ec)); p = p.parent_path()) {
      missing.push_back(p);
      if (p == p.parent_path()) break;
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
      const bool made = fs::create_directory(*it, ec);
      if (ec) return MakeError("Cannot create " + PathText(*it) + ": " + ec.message());
      if (made) madeFolders_.push_back(*it);
    }
    if (!fs::is_directory(folder, ec)) return MakeError("Cannot create " + PathText(folder) + ": not a folder");
    return {};
  }

  // Writes source into a new temporary file beside target.
  Status Stage(const fs::path& source, const fs::path& target) {
    if (Status s = MakeFolders(target.parent_path()); !s.ok()) return s;
    Result<TempFile> created = CreateTempBeside(target);
    if (!created.ok()) {
      return MakeError("Cannot copy " + PathText(source) + " to " + PathText(target) + ": " + created.error().message);
    }
    staged_.push_back({.temp = created->path, .target = target, .aside = {}, .promoted = false});
    const int err = CopyInto(source, created->fd);
    if (::close(created->fd) != 0 && err == 0) return CopyError(source, target, errno);
    if (err != 0) return CopyError(source, target, err);
    return {};
  }

  // Puts every staged file under its target's name; a file it replaces is
  // moved aside first and stays there until Commit or the roll back.
  Status Promote() {
    std::error_code ec;
    for (Staged& s : staged_) {
      const auto status = fs::symlink_status(s.target, ec);
      if (fs::is_directory(status)) {
        return MakeError("Cannot copy to " + PathText(s.target) + ": a folder has that name");
      }
      if (fs::exists(status)) {
        const fs::path aside = AsideName(s.target);
        fs::rename(s.target, aside, ec);
        if (ec) return MakeError("Cannot replace " + PathText(s.target) + ": " + ec.message());
        s.aside = aside;
      }
      fs::rename(s.temp, s.target, ec);
      if (ec) return MakeError("Cannot replace " + PathText(s.target) + ": " + ec.message());
      s.promoted = true;
      if (!s.aside.empty()) StopPoint("copy:replaced");
    }
    return {};
  }

  // The copy is whole: what was moved aside goes.
  void Commit() {
    committed_ = true;
    std::error_code ec;
    for (const Staged& s : staged_) {
      if (!s.aside.empty()) fs::remove(s.aside, ec);
    }
  }

 private:
  struct Staged {
    fs::path temp;
    fs::path target;
    fs::path aside;  // the file target replaced, under a hidden name beside it
    bool promoted = false;
  };

  static fs::path AsideName(const fs::path& target) {
    std::string base = target.filename().string();
    if (base.size() > 200) base.resize(200);
    return target.parent_path() / ("." + base + ".aside-" + RandomHex());
  }

  // In the reverse order of the work: the copied files go, what they replaced
  // comes back, the temporary files and the folders the copy made go.
  void RollBack() {
    std::error_code ec;
    for (auto it = staged_.rbegin(); it != staged_.rend(); ++it) {
      if (it->promoted) {
        fs::remove(it->target, ec);
        it->promoted = false;
      }
      if (!it->aside.empty()) fs::rename(it->aside, it->target, ec);
      fs::remove(it->temp, ec);
    }
    for (auto it = madeFolders_.rbegin(); it != madeFolders_.rend(); ++it) fs::remove(*it, ec);
  }

  std::vector<Staged> staged_;
  std::vector<fs::path> madeFolders_;
  bool committed_ = false;
};

}  // namespace

Status CopyPackage(const PackageCopyPlan& plan, const std::function<void(std::size_t, std::size_t)>& progress) {
  const std::size_t total = plan.files.size();
  std::size_t done = 0;
  PackageCopy copy;
  for (const auto& [source, target] : plan.files) {
    if (Status s = copy.Stage(source, target); !s.ok()) return s;
    ++done;
    if (progress) progress(done, total);
  }
  if (Status s = copy.Promote(); !s.ok()) return s;
  copy.Commit();
  return {};
}

}  // namespace pallax
