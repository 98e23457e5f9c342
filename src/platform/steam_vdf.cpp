/*
 * Turns Steam's key-value text into a tree of nodes and picks library folders and app manifests
 * out of it. ReadVdfFile loads a bounded amount of a file and hands it to ParseVdf, which runs a
 * recursive-descent parser over the text. Its tokenizer and entry loop share one read position and
 * one node count. The last two functions only look at a finished tree and treat its contents as
 * untrusted, checking block flags, digits and folder names before anything becomes a path.
 */
#include "platform/steam_vdf.h"

#include <fstream>
#include <system_error>

#include "core/encoding.h"

namespace pallax::platform {

namespace {

class VdfParser {
 public:
  // Keeps only a view, so the text must outlive the parser; the nodes copy their strings and do
  // not depend on it.
  explicit VdfParser(std::string_view text) : text_(text) {}

  std::optional<std::vector<VdfNode>> Parse() {
    std::vector<VdfNode> top;
    if (!ParseEntries(top, 0) || pos_ != text_.size()) return std::nullopt;
    return top;
  }

 private:
  enum class Token { End, Text, Open, Close, Bad };

  // Runs before each token, so a condition is dropped wherever it stands between tokens, and the
  // entry it belongs to is kept whatever the condition says.
  void SkipBlanksAndComments() {
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') {
        ++pos_;
      } else if (c == '/' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '/') {
        while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
      } else if (c == '[') {
        // A condition such as [$WIN32] after a value: not needed here.
        const auto close = text_.find(']', pos_);
        // Without a closing bracket the position stays on the '[', and Next then reads it as the
        // start of a bare token.
        if (close == std::string_view::npos) return;
        pos_ = close + 1;
      } else {
        return;
      }
    }
  }

  Token Next(std::string& out) {
    SkipBlanksAndComments();
    if (pos_ >= text_.size()) return Token::End;
    const char c = text_[pos_];
    if (c == '{') {
      ++pos_;
      return Token::Open;
    }
    if (c == '}') {
      ++pos_;
      return Token::Close;
    }
    // Cleared only once a text token begins: after End, Open or Close the caller must go by the
    // token, not by out.
    out.clear();
    if (c == '"') {
      ++pos_;
      while (pos_ < text_.size() && text_[pos_] != '"') {
        char ch = text_[pos_++];
        if (ch == '\\' && pos_ < text_.size()) {
          const char esc = text_[pos_++];
          ch = esc == 'n' ? '\n' : esc == 't' ? '\t' : esc;
          if (esc != 'n' && esc != 't' && esc != '\\' && esc != '"') out.push_back('\\');
        }
        out.push_back(ch);
      }
      if (pos_ >= text_.size()) return Token::Bad;  // unterminated
      ++pos_;
      return Token::Text;
    }
    // A bare token ends at a blank, a brace or a quote, which is left for the next call. A //
    // inside it does not end it: a//b is one token.
    while (pos_ < text_.size()) {
      const char ch = text_[pos_];
      if (ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n' || ch == '{' || ch == '}' || ch == '"') break;
      out.push_back(ch);
      ++pos_;
    }
    return out.empty() ? Token::Bad : Token::Text;
  }

  // Entries until the end of the text (depth 0) or a closing brace.
  bool ParseEntries(std::vector<VdfNode>& into, int depth) {
    std::string key;
    for (;;) {
      const Token t = Next(key);
      // The end of the text is right only at the top level, and a closing brace only inside a
      // block, so both a missing and a surplus brace fail the parse.
      if (t == Token::End) return depth == 0;
      if (t == Token::Close) return depth > 0;
      if (t != Token::Text) return false;
      // The count runs across all depths and is taken before the value is read: entry 20000
      // passes, entry 20001 ends the parse.
      if (++nodes_ > kVdfMaxNodes) return false;
      VdfNode node;
      node.key = key;
      std::string value;
      const Token v = Next(value);
      if (v == Token::Text) {
        node.value = std::move(value);
      } else if (v == Token::Open) {
        // Entries at the top have depth 0, so 16 nested blocks pass and a 17th fails. This also
        // bounds the recursion, and with it the stack a file can use up.
        if (depth + 1 > kVdfMaxDepth) return false;
        node.block = true;
        if (!ParseEntries(node.children, depth + 1)) return false;
      } else {
        return false;
      }
      into.push_back(std::move(node));
    }
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  std::size_t nodes_ = 0;
};

// False for an empty string, so an entry without a key is not taken for a numbered one, nor an
// empty appid for an id.
bool AllDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

std::optional<std::vector<VdfNode>> ParseVdf(std::string_view text) {
  if (text.size() > kVdfMaxBytes) return std::nullopt;
  // A UTF-8 byte order mark is not part of the first key.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  return VdfParser(text).Parse();
}

std::optional<std::vector<VdfNode>> ReadVdfFile(const std::filesystem::path& file) {
  std::error_code ec;
  // Checked before opening, since opening a named pipe could block.
  if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  // One byte more than the limit is asked for: a read that fills all 1048577 bytes shows that the
  // file is too large, without relying on a size asked beforehand. A shorter file sets the
  // stream's fail state, so gcount is what counts.
  std::string text(kVdfMaxBytes + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  if (text.size() > kVdfMaxBytes) return std::nullopt;
  return ParseVdf(text);
}

// The result points into nodes and is valid only while that vector is neither changed nor
// destroyed. With duplicate keys the first one wins.
const VdfNode* FindVdfChild(const std::vector<VdfNode>& nodes, std::string_view key) {
  for (const auto& n : nodes)
    if (EqualsNoCase(n.key, key)) return &n;
  return nullptr;
}

std::vector<std::filesystem::path> SteamLibraryPaths(const std::vector<VdfNode>& file) {
  std::vector<std::filesystem::path> paths;
  const VdfNode* folders = FindVdfChild(file, "libraryfolders");
  if (folders == nullptr || !folders->block) return paths;
  for (const auto& entry : folders->children) {
    std::string path;
    // The entry's own shape decides the layout, so both may occur in one file. A block counts
    // under any key; a plain value only under a number, which keeps other settings in the block
    // out of the list.
    if (entry.block) {
      if (const VdfNode* p = FindVdfChild(entry.children, "path"); p != nullptr && !p->block) path = p->value;
    } else if (AllDigits(entry.key)) {
      path = entry.value;
    }
    if (!path.empty() && path.front() == '/') paths.emplace_back(path);
  }
  return paths;
}

std::optional<SteamAppManifest> SteamManifestOf(const std::vector<VdfNode>& file) {
  const VdfNode* state = FindVdfChild(file, "AppState");
  if (state == nullptr || !state->block) return std::nullopt;
  const VdfNode* id = FindVdfChild(state->children, "appid");
  const VdfNode* dir = FindVdfChild(state->children, "installdir");
  // Both values must be plain text: a block would have an empty value.
  if (id == nullptr || dir == nullptr || id->block || dir->block || !AllDigits(id->value)) return std::nullopt;
  // installdir names one folder below steamapps/common, nothing else.
  const std::string& name = dir->value;
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
      name.find('\\') != std::string::npos) {
    return std::nullopt;
  }
  return SteamAppManifest{id->value, name};
}

}  // namespace pallax::platform
