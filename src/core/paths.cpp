#include "core/paths.h"

#include <algorithm>
#include <deque>
#include <optional>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "core/encoding.h"
#include "core/folder_names.h"

namespace pallax {

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

Error PathError(PathErrorCode code, std::string_view rel, const char* why) {
  return MakeError("Refused path \"" + std::string(rel) + "\": " + why, code);
}

// Splits rel into its components and checks each one. On success the
// components are what is left after dropping empty ones and ".".
Result<std::vector<std::string>> SplitRelative(std::string_view rel) {
  if (rel.empty()) return PathError(kPathEmpty, rel, "empty");
  if (IsSeparator(rel.front())) {
    const bool unc = rel.size() > 1 && IsSeparator(rel[1]);
    return PathError(kPathAbsolute, rel, unc ? "network path" : "absolute");
  }
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= rel.size()) {
    std::size_t end = start;
    while (end < rel.size() && !IsSeparator(rel[end])) ++end;
    std::string_view part = rel.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") return PathError(kPathDotDot, rel, "\"..\" component");
    if (part.size() >= 2 && IsAsciiLetter(part[0]) && part[1] == ':') {
      return PathError(kPathDrive, rel, "drive letter");
    }
    for (char c : part) {
      const auto b = static_cast<unsigned char>(c);
      if (b < 0x20) return PathError(kPathBadName, rel, "control character in a name");
      if (c == ':') return PathError(kPathBadName, rel, "':' in a name");
    }
    // Windows drops trailing dots and blanks from names, so a name made only of
    // them would mean "." or ".." there.
    if (part.find_first_not_of(". ") == std::string_view::npos) {
      return PathError(kPathDotDot, rel, "name made only of dots and blanks");
    }
    parts.emplace_back(part);
  }
  if (parts.empty()) return PathError(kPathEmpty, rel, "names nothing");
  return parts;
}

// Resolves every symbolic link in p (made absolute), following dangling links
// and chains as far as their targets are spelled out, and treats the missing
// rest lexically. Returns nullopt for a link loop.
std::optional<fs::path> ResolveLinks(const fs::path& p) {
  std::error_code ec;
  const fs::path absolute = fs::absolute(p, ec);
  if (ec) return std::nullopt;
  std::deque<fs::path> pending;
  for (const auto& part : absolute.relative_path()) pending.push_back(part);
  fs::path resolved = absolute.root_path();
  int links_followed = 0;
  while (!pending.empty()) {
    const fs::path part = pending.front();
    pending.pop_front();
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      resolved = resolved.parent_path();
      continue;
    }
    fs::path next = resolved / part;
    const auto st = fs::symlink_status(next, ec);
    if (!ec && fs::is_symlink(st)) {
      if (++links_followed > 40) return std::nullopt;
      const fs::path target = fs::read_symlink(next, ec);
      if (ec) return std::nullopt;
      const fs::path target_rel = target.relative_path();
      std::vector<fs::path> target_parts(target_rel.begin(), target_rel.end());
      pending.insert(pending.begin(), target_parts.begin(), target_parts.end());
      if (target.is_absolute()) resolved = target.root_path();
      continue;
    }
    resolved = std::move(next);
  }
  return resolved;
}

bool IsWithin(const fs::path& p, const fs::path& root) {
  auto pi = p.begin();
  for (auto ri = root.begin(); ri != root.end(); ++ri, ++pi) {
    if (ri->empty()) continue;  // trailing separator of root
    if (pi == p.end() || *pi != *ri) return false;
  }
  return true;
}

Result<fs::path> JoinChecked(const fs::path& root, const std::vector<std::string>& parts, std::string_view rel) {
  const auto real_root = ResolveLinks(root);
  if (!real_root) return PathError(kPathEscapesViaLink, rel, "the root cannot be resolved");
  fs::path joined = root;
  std::error_code ec;
  for (const auto& part : parts) {
    joined /= part;
    if (!fs::is_symlink(fs::symlink_status(joined, ec))) continue;
    const auto real = ResolveLinks(joined);
    if (!real || !IsWithin(*real, *real_root)) {
      return PathError(kPathEscapesViaLink, rel, "a link leads outside the folder");
    }
  }
  return joined;
}

// The entry of folder whose name equals name without regard to letter case;
// the first in name order when there are several. Empty when there is none.
std::string FindEntryNoCase(const fs::path& folder, const std::string& name) {
  const std::u32string wanted = FoldCaseToCodePoints(name);
  std::string best;
  ForEachFolderName(folder, [&](std::string_view candidate, fs::file_type) {
    if ((best.empty() || candidate < best) && FoldCaseToCodePoints(candidate) == wanted) best = std::string(candidate);
  });
  return best;
}

}  // namespace

Result<std::vector<std::string>> SplitRelativePath(std::string_view rel) { return SplitRelative(rel); }

Result<fs::path> JoinUnderRoot(const fs::path& root, std::string_view rel) {
  auto parts = SplitRelative(rel);
  if (!parts.ok()) return parts.error();
  return JoinChecked(root, parts.value(), rel);
}

Result<fs::path> JoinUnderRootNoCase(const fs::path& root, std::string_view rel) {
  auto parts = SplitRelative(rel);
  if (!parts.ok()) return parts.error();
  fs::path folder = root;
  std::error_code ec;
  for (auto& part : parts.value()) {
    const fs::path exact = folder / part;
    if (!fs::exists(fs::symlink_status(exact, ec))) {
      std::string found = FindEntryNoCase(folder, part);
      if (found.empty()) break;  // nothing further down can exist; keep the rest as given
      part = std::move(found);
    }
    folder /= part;
  }
  // The real spellings can name other entries (links among them), so the
  // result goes through the same checks as any other path.
  return JoinChecked(root, parts.value(), rel);
}

Result<fs::path> JoinUnderRootForRemoval(const fs::path& root, std::string_view rel) {
  auto parts = SplitRelative(rel);
  if (!parts.ok()) return parts.error();
  std::vector<std::string>& names = parts.value();
  const std::string last = names.back();
  names.pop_back();
  fs::path folder = root;
  if (!names.empty()) {
    std::string folderRel;
    for (const auto& name : names) folderRel += (folderRel.empty() ? "" : "\\") + name;
    auto checked = JoinUnderRootNoCase(root, folderRel);
    if (!checked.ok()) return checked.error();
    folder = std::move(checked).value();
  } else if (!ResolveLinks(root)) {
    return PathError(kPathEscapesViaLink, rel, "the root cannot be resolved");
  }
  std::error_code ec;
  if (fs::exists(fs::symlink_status(folder / last, ec))) return folder / last;
  const std::string found = FindEntryNoCase(folder, last);
  return folder / (found.empty() ? last : found);
}

struct PathJoiner::State {
  // A folder (or, for a last name, any entry) as a join reaches it: its path
  // with the spellings found on disk, whether nothing is there, and the
  // reason when a link on the way leads outside the root. Paths are kept as
  // native text: a joiner makes thousands of them, and a path object splits
  // its text into components each time one is made.
  struct Entry {
    std::string path;
    bool missing = false;
    const char* refused = nullptr;
    fs::file_type type = fs::file_type::none;  // as lstat saw it
  };

  // A folder's entries as one read of it saw them (kListings): exact name ->
  // the type without following links (none when the listing did not tell).
  struct Names {
    bool read = false;
    bool readable = false;
    int lookups = 0;
    std::unordered_map<std::string, fs::file_type> types;
  };
  // Folders with fewer lookups than this are not worth a listing: reading
  // a small one costs about as much as looking at four names.
  static constexpr int kListAfterLookups = 8;

  fs::path root;
  Spelling spelling;
  Lookup lookup = Lookup::kEachName;
  bool rootResolved = false;
  std::optional<fs::path> realRoot;
  // Folders by their components as given, joined with '/'; "" is the root.
  std::unordered_map<std::string, Entry> folders;
  // Per folder path: folded name -> the first spelling in name order.
  std::unordered_map<std::string, std::unordered_map<std::u32string, std::string>> listings;
  // Per folder path (kListings).
  std::unordered_map<std::string, Names> names;

  // folder / name for a name without separators, as path's operator/ makes it.
  static std::string Child(const std::string& folder, const std::string& name) {
    std::string p = folder;
    if (!p.empty() && p.back() != fs::path::preferred_separator) p += fs::path::preferred_separator;
    p += name;
    return p;
  }

  // Adds name under its folded form, keeping the first spelling in name order.
  static void AddFolded(std::unordered_map<std::u32string, std::string>& folded, std::string_view name) {
    auto [slot, fresh] = folded.try_emplace(FoldCaseToCodePoints(name), name);
    if (!fresh && name < slot->second) slot->second = std::string(name);
  }

  // Reads folder once into n (the types) and, when folded is given, into the
  // folded names as well. False when the folder cannot be read to its end.
  static bool ReadNames(const std::string& folder, Names& n, std::unordered_map<std::u32string, std::string>* folded) {
    n.read = true;
    const bool complete = ForEachFolderName(fs::path(folder), [&](std::string_view name, fs::file_type type) {
      n.types.emplace(std::string(name), type);
      if (folded != nullptr) AddFolded(*folded, name);
    });
    if (!complete) n.types.clear();
    n.readable = complete;
    return complete;
  }

  // The listing of folder when kListings pays for it; nullptr otherwise.
  const Names* NamesIn(const std::string& folder) {
    if (lookup != Lookup::kListings) return nullptr;
    Names& n = names[folder];
    if (!n.read) {
      if (++n.lookups < kListAfterLookups) return nullptr;
      // One read of the folder; the entries' types come from the listing.
      ReadNames(folder, n, nullptr);
    }
    return n.readable ? &n : nullptr;
  }

  // What is at path (an entry of folder named name), without following it.
  fs::file_status LookAt(const std::string& folder, const std::string& name, const std::string& path) {
    std::error_code ec;
    if (const Names* n = NamesIn(folder)) {
      auto it = n->types.find(name);
      if (it == n->types.end()) return fs::file_status(fs::file_type::not_found);
      if (it->second == fs::file_type::regular || it->second == fs::file_type::directory) {
        return fs::file_status(it->second);
      }
    }
    return fs::symlink_status(fs::path(path), ec);
  }

  const std::unordered_map<std::u32string, std::string>& Listing(const std::string& folder) {
    const auto slot = listings.try_emplace(folder);
    auto& folded = slot.first->second;
    if (!slot.second) return folded;
    if (lookup == Lookup::kListings) {
      Names& n = names[folder];
      // A folder whose names are needed in any letter case is read once for
      // both lookups.
      if (!n.read) {
        ReadNames(folder, n, &folded);
        return folded;
      }
      if (n.readable) {
        for (const auto& [name, type] : n.types) AddFolded(folded, name);
        return folded;
      }
    }
    // The lambda captures a plain reference: clang before 16 cannot capture
    // a structured binding.
    ForEachFolderName(fs::path(folder), [&folded](std::string_view name, fs::file_type) { AddFolded(folded, name); });
    return folded;
  }

  // The entry for name inside parent, as JoinUnderRootNoCase's lookup and
  // JoinChecked's link check see it.
  Entry Step(const Entry& parent, const std::string& name) {
    if (parent.refused != nullptr) return parent;
    Entry e{Child(parent.path, name), parent.missing, nullptr};
    if (parent.missing) return e;  // nothing below a missing name: the rest stays as given
    auto st = LookAt(parent.path, name, e.path);
    if (!fs::exists(st)) {
      if (spelling == Spelling::kExact) {
        e.missing = true;
        return e;
      }
      const auto& listing = Listing(parent.path);
      auto found = listing.find(FoldCaseToCodePoints(name));
      if (found == listing.end()) {
        e.missing = true;
        return e;
      }
      e.path = Child(parent.path, found->second);
      st = LookAt(parent.path, found->second, e.path);
      if (!fs::exists(st)) {
        e.missing = true;
        return e;
      }
    }
    e.type = st.type();
    if (fs::is_symlink(st)) {
      const auto real = ResolveLinks(fs::path(e.path));
      if (!real || !IsWithin(*real, *realRoot)) e.refused = "a link leads outside the folder";
    }
    return e;
  }

  // The entry rel leads to, or the refusal of rel.
  Result<Entry> Reach(std::string_view rel) {
    auto parts = SplitRelative(rel);
    if (!parts.ok()) return parts.error();
    if (!rootResolved) {
      realRoot = ResolveLinks(root);
      rootResolved = true;
      folders.emplace(std::string(), Entry{root.native(), false, nullptr});
    }
    if (!realRoot) return PathError(kPathEscapesViaLink, rel, "the root cannot be resolved");

    const std::vector<std::string>& parts_ = parts.value();
    const Entry* folder = &folders.at(std::string());
    std::string key;
    for (std::size_t i = 0; i + 1 < parts_.size(); ++i) {
      key += '/';
      key += parts_[i];
      auto it = folders.find(key);
      if (it == folders.end()) it = folders.emplace(key, Step(*folder, parts_[i])).first;
      folder = &it->second;
    }
    Entry last = Step(*folder, parts_.back());
    if (last.refused != nullptr) return PathError(kPathEscapesViaLink, rel, last.refused);
    return last;
  }

  static Seen SeenAt(const Entry& e) {
    return e.missing ? Seen::kNothing : e.type == fs::file_type::regular ? Seen::kRegularFile : Seen::kOther;
  }
};

PathJoiner::PathJoiner(fs::path root, Spelling spelling, Lookup lookup) : state_(std::make_unique<State>()) {
  state_->root = std::move(root);
  state_->spelling = spelling;
  state_->lookup = lookup;
}

PathJoiner::~PathJoiner() = default;
PathJoiner::PathJoiner(PathJoiner&&) noexcept = default;
PathJoiner& PathJoiner::operator=(PathJoiner&&) noexcept = default;

const fs::path& PathJoiner::root() const { return state_->root; }

Result<fs::path> PathJoiner::Join(std::string_view rel) {
  Seen unused;
  return Join(rel, unused);
}

Result<fs::path> PathJoiner::Join(std::string_view rel, Seen& seen) {
  seen = Seen::kNothing;
  auto last = state_->Reach(rel);
  if (!last.ok()) return last.error();
  seen = State::SeenAt(last.value());
  return fs::path(std::move(last.value().path));
}

bool PathJoiner::HoldsFile(std::string_view rel) {
  auto last = state_->Reach(rel);
  if (!last.ok()) return false;
  switch (State::SeenAt(last.value())) {
    case Seen::kNothing:
      return false;
    case Seen::kRegularFile:
      return true;
    case Seen::kOther:
      break;
  }
  std::error_code ec;  // a link inside the root, or not a file at all
  return fs::is_regular_file(fs::status(fs::path(last.value().path), ec));
}

bool IsValidModId(std::string_view id) {
  return !id.empty() && std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; });
}

namespace {
bool IsHex(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  });
}
}  // namespace

bool IsTemporaryFileName(std::string_view name) {
  if (name.rfind(".pallax-unpack-", 0) == 0) return true;
  // "." + name + ".part-" + 16 hex digits: a file being written.
  constexpr std::size_t kSuffix = 6 + 16;
  return name.size() > kSuffix + 1 && name.front() == '.' &&
         name.compare(name.size() - kSuffix, 6, ".part-") == 0 && IsHex(name.substr(name.size() - 16));
}

std::string PathText(const fs::path& p) { return p.string(); }

}  // namespace pallax
