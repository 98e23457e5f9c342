// The check of a server archive (the first step of UnpackServerArchive) on
// any bytes written as a zip file: the central directory as libzip reads it,
// then the layout, name and limit checks for a mod archive and a picture
// bundle. Nothing is extracted. Every entry the check lets through must have
// a portable path that stays below the data folder and belongs to its kind.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>

#include "catalogue/archive_unpack.h"
#include "core/encoding.h"
#include "core/paths.h"
#include "fuzz_support.h"
#include "platform/archive.h"

using namespace pallax;
using pallax::fuzz::IsBelow;

namespace {

bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

void CheckPlan(const std::vector<platform::ArchiveEntryInfo>& entries, std::uint64_t archiveBytes,
               const ArchiveLayout& layout, const fs::path& dataDir) {
  auto plan = CheckArchive(entries, archiveBytes, layout);
  if (!plan.ok()) {
    FUZZ_CHECK(plan.error().code == kArchiveRefused);
    return;
  }
  FUZZ_CHECK(entries.size() <= kMaxArchiveEntries);
  std::uint64_t total = 0;
  for (const UnpackEntry& e : plan.value()) {
    FUZZ_CHECK(e.index < entries.size());
    const auto& info = entries[e.index];
    FUZZ_CHECK(!info.isLink && e.isFolder == info.isFolder);
    if (!info.isFolder) total += info.size;
    FUZZ_CHECK(!e.rel.empty() && e.rel.size() <= kMaxEntryPathBytes && e.rel.find('/') == std::string::npos);
    std::size_t start = 0;
    while (start <= e.rel.size()) {
      const std::size_t end = std::min(e.rel.find('\\', start), e.rel.size());
      FUZZ_CHECK(CheckPortableName(std::string_view(e.rel).substr(start, end - start)).ok());
      start = end + 1;
    }
    auto target = JoinUnderRoot(dataDir, e.rel);
    FUZZ_CHECK(target.ok() && IsBelow(*target, dataDir));
    if (layout.kind == ArchiveLayout::Kind::PictureBundle) {
      FUZZ_CHECK(e.rel == "IMG" || StartsWith(e.rel, "IMG\\"));
    } else if (!e.isFolder) {
      const std::string& id = layout.modId;
      // The package's top folder keeps its spelling: the game folder it lands in ignores letter case.
      const std::string package = "Files\\" + id + "\\";
      bool inPackage = false;
      if (StartsWith(e.rel, package)) {
        const std::string_view rest = std::string_view(e.rel).substr(package.size());
        const std::size_t end = rest.find('\\');
        const std::string_view top = rest.substr(0, end);
        inPackage = end != std::string_view::npos && (EqualsNoCase(top, "mods") || EqualsNoCase(top, "res_mods"));
      }
      const bool own = inPackage || e.rel == "Files\\" + id + ".opt" ||
                       e.rel == "Files\\" + id + ".opt2" || StartsWith(e.rel, "Files\\OPT2\\") ||
                       e.rel == "INF_INFO\\" + id + ".inf" || e.rel == "INF_FILES\\" + id + ".inf";
      FUZZ_CHECK(own);
    }
  }
  FUZZ_CHECK(total <= kMaxArchiveUnpackedBytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fs::path folder = pallax::fuzz::FreshFolder("archive");
  static const fs::path dataDir = pallax::fuzz::FreshFolder("data");
  const fs::path zip = folder / "7.zip";
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::ofstream(zip, std::ios::binary | std::ios::trunc) << bytes;

  auto index = platform::ReadArchiveIndex(zip);
  auto fromMemory = platform::ReadArchiveIndexFromMemory(bytes);
  FUZZ_CHECK(index.ok() == fromMemory.ok());
  if (!index.ok()) return 0;
  FUZZ_CHECK(index->size() == fromMemory->size());

  CheckPlan(index.value(), size, ArchiveLayout::Mod("7"), dataDir);
  CheckPlan(index.value(), size, ArchiveLayout::PictureBundle(), dataDir);
  return 0;
}
