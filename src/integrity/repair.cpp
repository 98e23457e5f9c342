/*
 * Brings damaged mods back in line with their packages and records one outcome for each finding it
 * handles. Repairer::Run verifies, fetches the packages that are incomplete, verifies those mods
 * again, and only then walks the findings to copy, keep or give up on each file. The fetches come
 * first because the copies read from the packages they renew. A failed fetch or copy is noted in
 * its outcome and the run goes on, whereas a failed verify ends it with an error.
 */
#include "integrity/repair.h"

#include <algorithm>
#include <map>
#include <set>

#include "catalogue/mirror.h"
#include "catalogue/package_copy.h"
#include "core/paths.h"
#include "install/install_run.h"
#include "session/connections.h"

namespace pallax {

namespace {

// With these two kinds the package itself lacks something, so copying from it cannot help until it
// has been fetched.
bool NeedsFetch(const Finding& f) {
  return f.kind == FindingKind::PackageMissing || f.kind == FindingKind::NotInPackage;
}

// Holds the request by reference and counts its steps from zero, so an object serves a single Run
// and must not outlive the request.
class Repairer {
 public:
  Repairer(AppContext& ctx, const RepairRequest& request) : ctx_(ctx), request_(request) {}

  Result<RepairReport> Run() {
    RepairReport report;
    auto verified = Verify(request_.ids);
    if (!verified.ok()) return verified.error();
    report.verify = verified.value();

    std::vector<std::string> damaged;
    for (const Finding& f : report.verify.findings) {
      // One mod can have many such findings, one per absent file, but its archive needs fetching
      // only once.
      if (NeedsFetch(f) && std::find(damaged.begin(), damaged.end(), f.id) == damaged.end()) damaged.push_back(f.id);
    }
    std::size_t copies = 0;
    for (const Finding& f : report.verify.findings) copies += f.kind == FindingKind::Missing || f.kind == FindingKind::Changed;
    // One damaged mod with two missing files gives 1 + 1 + 2 = 4 steps. The number is an estimate,
    // because the verify after a fetch may find more or fewer files to copy.
    total_ = 1 + damaged.size() + copies;
    Step();

    // Worked on as a copy, so that report.verify still shows the state before the repair.
    std::vector<Finding> findings = report.verify.findings;
    std::map<std::string, std::string> fetchFailed;
    if (!damaged.empty()) {
      for (const std::string& id : damaged) {
        if (Status s = Fetch(id); s.ok()) {
          report.refetched.push_back(id);
        } else {
          fetchFailed[id] = s.error().message;
        }
        Step();
      }
      // The check is needed because an empty id list would make Verify look at every installed
      // mod.
      if (!report.refetched.empty()) {
        auto again = Verify(report.refetched);
        if (!again.ok()) return again.error();
        // The old findings of a fetched mod describe its former package, so they give way to the
        // new ones; those of other mods stay.
        std::erase_if(findings, [&](const Finding& f) {
          return std::find(report.refetched.begin(), report.refetched.end(), f.id) != report.refetched.end();
        });
        findings.insert(findings.end(), again->findings.begin(), again->findings.end());
      }
    }

    for (const Finding& f : findings) {
      const bool refetched =
          std::find(report.refetched.begin(), report.refetched.end(), f.id) != report.refetched.end();
      auto failedFetch = fetchFailed.find(f.id);
      RepairOutcome outcome{f, RepairAction::NotRepairable, ""};
      switch (f.kind) {
        case FindingKind::Missing:
        case FindingKind::Changed:
          // The order of these tests matters. The configuration test comes first, so such a file
          // is kept even when it is missing or its mod was just fetched.
          if (f.config && !request_.configs) {
            outcome.action = RepairAction::KeptConfig;
          } else if (f.kind == FindingKind::Changed && refetched) {
            outcome.action = RepairAction::KeptOptions;
            outcome.detail = "install the mod again to choose its options";
          } else if (failedFetch != fetchFailed.end() && f.kind == FindingKind::Missing && !InPackage(f)) {
            // Reports why the fetch failed, which says more than the "not in the package" that
            // CopyBack would return. A missing file that the old package still holds goes on to
            // CopyBack despite the failed fetch.
            outcome.action = RepairAction::Failed;
            outcome.detail = "archive not fetched: " + failedFetch->second;
          } else if (Status s = CopyBack(f); s.ok()) {
            outcome.action = RepairAction::Copied;
          } else {
            outcome.action = RepairAction::Failed;
            outcome.detail = s.error().message;
          }
          Step();
          break;
        case FindingKind::NotInPackage:
        case FindingKind::PackageMissing:
          if (failedFetch != fetchFailed.end()) {
            outcome.action = RepairAction::Failed;
            outcome.detail = "archive not fetched: " + failedFetch->second;
          } else {
            // Every mod with these kinds was queued for fetching, so without a failure entry the
            // fetch succeeded and the finding comes from the second verify: the fresh package
            // lacks the file too.
            outcome.detail = "the server's archive does not have it";
          }
          break;
        default:
          outcome.detail = f.detail;
          break;
      }
      report.outcomes.push_back(std::move(outcome));
    }
    return report;
  }

 private:
  Result<VerifyReport> Verify(const std::vector<std::string>& ids) {
    VerifyRequest verify{request_.dataDir, request_.gameDir, ids, {}};
    return VerifyInstalledMods(verify);
  }

  void Step() {
    // done_ can pass total_ when the second verify adds files to copy, so the reported value is
    // capped; with a total of 4, a fifth step still reports 4 of 4.
    ++done_;
    if (request_.progress) request_.progress(std::min(done_, total_), total_);
  }

  // The id is checked before a connection is tried. The lock lives until the return, so it covers
  // the whole download and unpack.
  Status Fetch(const std::string& id) {
    auto paths = MirrorPathsFor(request_.dataDir, id);
    if (!paths.ok()) return paths.error();
    if (!ctx_.mainConn.Connected() && !ConnectServer(ctx_)) return MakeError("no connection to the server");
    auto lock = ctx_.mainConn.Lock();
    ctx_.log.AddLogLine("INFO: Fetching mod " + id + " again");
    return FetchModIntoMirror(ctx_, ctx_.mainConn, request_.dataDir, *paths);
  }

  bool InPackage(const Finding& f) {
    auto paths = MirrorPathsFor(request_.dataDir, f.id);
    if (!paths.ok()) return false;
    auto source = JoinUnderRootNoCase(paths->package, f.rel);
    std::error_code ec;
    return source.ok() && fs::is_regular_file(*source, ec);
  }

  // One file from the package into the game, through CopyPackage's temporary file and rename.
  Status CopyBack(const Finding& f) {
    auto paths = MirrorPathsFor(request_.dataDir, f.id);
    if (!paths.ok()) return paths.error();
    auto source = JoinUnderRootNoCase(paths->package, f.rel);
    if (!source.ok()) return source.error();
    // Source and target are each resolved below their own root, so a record line that either join
    // refuses ends here with that error and nothing is copied.
    auto target = JoinUnderRootNoCase(request_.gameDir, f.rel);
    if (!target.ok()) return target.error();
    std::error_code ec;
    if (!fs::is_regular_file(*source, ec)) return MakeError("not in the package");
    PackageCopyPlan plan;
    plan.files.emplace_back(std::move(source).value(), std::move(target).value());
    return CopyPackage(plan, {});
  }

  AppContext& ctx_;
  const RepairRequest& request_;
  std::size_t done_ = 0;
  std::size_t total_ = 1;
};

}  // namespace

// Files kept on purpose do not count against the result, and a report without outcomes is ok.
bool RepairReport::ok() const {
  return std::none_of(outcomes.begin(), outcomes.end(), [](const RepairOutcome& o) {
    return o.action == RepairAction::Failed || o.action == RepairAction::NotRepairable;
  });
}

Result<RepairReport> RepairInstalledMods(AppContext& ctx, const RepairRequest& request) {
  return Repairer(ctx, request).Run();
}

const char* RepairActionText(RepairAction action) {
  switch (action) {
    case RepairAction::Copied: return "copied";
    case RepairAction::KeptConfig: return "kept (configuration file)";
    case RepairAction::KeptOptions: return "kept (package fetched again)";
    case RepairAction::Failed: return "failed";
    case RepairAction::NotRepairable: return "cannot repair";
  }
  return "unknown";
}

// A finding for a whole mod has no rel, so its kind stands in that place, as in "12: failed:
// package missing (archive not fetched: ...)".
std::string RepairLine(const RepairOutcome& outcome) {
  std::string line = outcome.finding.id + ": " + RepairActionText(outcome.action);
  if (!outcome.finding.rel.empty()) {
    line += ": " + outcome.finding.rel;
  } else {
    line += std::string(": ") + FindingKindText(outcome.finding.kind);
  }
  if (!outcome.detail.empty()) line += " (" + outcome.detail + ")";
  return line;
}

}  // namespace pallax
