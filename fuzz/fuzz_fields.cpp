// The field splitter of catalogue lines (mod lists, records) and what is
// built from the fields: the mod line, the optional flag, the mirror paths
// of an id and paths joined below a root.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "catalogue/fields.h"
#include "catalogue/mirror.h"
#include "core/paths.h"
#include "fuzz_support.h"

using namespace pallax;
using pallax::fuzz::IsBelow;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fs::path root = pallax::fuzz::FreshFolder("root");
  const std::string_view line(reinterpret_cast<const char*>(data), size);

  const auto fields = SplitFields(line);
  std::size_t total = 0;
  for (const std::string& f : fields) {
    FUZZ_CHECK(!f.empty());
    FUZZ_CHECK(f.front() != '\r' && f.front() != '\n');
    FUZZ_CHECK(line.find(f) != std::string_view::npos);
    total += f.size();
  }
  FUZZ_CHECK(total <= line.size());

  const auto mod = ParseModLine(line);
  FUZZ_CHECK(mod.has_value() == (fields.size() >= 5));
  if (mod) {
    FUZZ_CHECK(mod->name == fields[0] && mod->id == fields[1] && mod->category == fields[2] &&
               mod->version == fields[3] && mod->optional == fields[4]);
    FUZZ_CHECK(mod->IsNormal() == (fields[4] == kNormalModFlag));
  }

  const auto flag = OptionalFlagByName(fields);
  if (flag) {
    bool found = false;
    for (const std::string& f : fields) found = found || f == "Optional=" + *flag;
    FUZZ_CHECK(found);
  }

  // Every field as a mod id and as a relative path: what is accepted lies below the root.
  for (const std::string& f : fields) {
    auto paths = MirrorPathsFor(root, f);
    FUZZ_CHECK(paths.ok() == IsValidModId(f));
    if (paths.ok()) {
      for (const fs::path& p : {paths->zip, paths->infInfo, paths->infFiles, paths->infActive, paths->package,
                                paths->opt, paths->opt2}) {
        FUZZ_CHECK(IsBelow(p, root));
      }
    }
    if (auto joined = JoinUnderRoot(root, f); joined.ok()) FUZZ_CHECK(IsBelow(*joined, root));
    if (auto joined = JoinUnderRootNoCase(root, f); joined.ok()) FUZZ_CHECK(IsBelow(*joined, root));
  }
  return 0;
}
