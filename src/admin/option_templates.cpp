/*
 * Converts the two kinds of option templates between their saved lines and what the editor works
 * with, and sets the flag line of a saved one. For line options, OptionTextOfTemplate gives the
 * text, AppendOptionBlock extends it and LineOptionTemplateOfText turns it back into a template;
 * all three rely on WholeBlocks to keep the text at one line plus a multiple of 14. The flag is
 * not part of that text, so it has to be passed in again when a template is composed. File options
 * go through FileOptionTemplateOfForm and FileOptionFormOfTemplate, which share one fixed line
 * layout.
 */
#include "admin/option_templates.h"

#include <system_error>

#include "core/file_checks.h"
#include "install/mod_options.h"

namespace pallax {

namespace {

// A question, its line number and six pairs of label and replacement line: 2 + 6 * 2 = 14.
constexpr std::size_t kBlockLines = 14;
constexpr std::size_t kPadding = 102;

// The text cut after its last block: trailing empty lines go, but a block
// whose last lines are empty (an unused choice) keeps all its 14 lines.
std::vector<std::string> WholeBlocks(const std::vector<std::string>& text) {
  std::vector<std::string> lines = TrimmedOptionText(text);
  if (lines.empty()) return lines;
  const std::size_t blockLines = (lines.size() - 1 + kBlockLines - 1) / kBlockLines * kBlockLines;
  lines.resize(1 + blockLines);
  return lines;
}

}  // namespace

fs::path LineOptionTemplatePath(const fs::path& dataDir, const std::string& id) {
  return dataDir / "Admin" / "Templates" / (id + ".opt");
}

fs::path FileOptionTemplatePath(const fs::path& dataDir, const std::string& id) {
  return dataDir / "Admin" / "Templates" / (id + ".opt2");
}

std::vector<std::string> TrimmedOptionText(std::vector<std::string> lines) {
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

std::vector<std::string> OptionTextOfTemplate(const LineList& opt) {
  std::vector<std::string> text;
  for (std::size_t i = 0; i < opt.size() && i < kOptionFlagLine; ++i) text.push_back(opt[i]);
  text = TrimmedOptionText(std::move(text));
  std::vector<std::string> pushed;
  for (std::size_t i = kOptionFlagLine + 1; i < opt.size(); ++i) pushed.push_back(opt[i]);
  pushed = TrimmedOptionText(std::move(pushed));
  // Empty lines in front of the pushed text are what is left of the padding; keeping them would
  // shift the blocks that follow.
  std::size_t first = 0;
  while (first < pushed.size() && pushed[first].empty()) ++first;
  // Trimming may have cut empty lines off the last block. They are restored before the pushed text
  // is joined on, so that it starts at a block boundary.
  if (first < pushed.size()) text = WholeBlocks(text);
  text.insert(text.end(), pushed.begin() + static_cast<std::ptrdiff_t>(first), pushed.end());
  return WholeBlocks(text);
}

Result<std::vector<std::string>> AppendOptionBlock(const std::vector<std::string>& text, const std::string& configFile,
                                                   const OptionBlock& block) {
  std::vector<std::string> out = WholeBlocks(text);
  if (out.empty()) out.push_back(configFile);
  // Text with only the configuration line gives (0 + 13) / 14 = 0 blocks; a full text of 85 lines
  // gives (84 + 13) / 14 = 6 and is refused below.
  const std::size_t blocks = (out.size() - 1 + kBlockLines - 1) / kBlockLines;
  if (blocks >= static_cast<std::size_t>(kMaxOptionBlocks)) {
    return MakeError("The option file holds " + std::to_string(blocks) +
                     " options already: users are shown six at most.");
  }
  out.push_back(block.question);
  out.push_back(block.lineNumber);
  for (const auto& [label, line] : block.choices) {
    out.push_back(label);
    out.push_back(line);
  }
  return out;
}

Result<std::optional<LineList>> LineOptionTemplateOfText(const std::vector<std::string>& text,
                                                        const std::string& flag) {
  const std::vector<std::string> lines = WholeBlocks(text);
  if (lines.empty()) return std::optional<LineList>();
  const std::size_t blockLines = lines.size() - 1;
  // WholeBlocks returns more lines than it was given only when the last block was incomplete: 10
  // filled lines become 15 and are refused. Trailing empty lines that are present in text count
  // towards the block.
  if (lines.size() > text.size()) {
    return MakeError("The option text must be the configuration file's line and whole blocks of 14 lines; it has " +
                     std::to_string(lines.size()) + " lines.");
  }
  if (blockLines / kBlockLines > static_cast<std::size_t>(kMaxOptionBlocks)) {
    return MakeError("The option text holds " + std::to_string(blockLines / kBlockLines) +
                     " options: users are shown six at most.");
  }
  LineList opt(lines);
  for (std::size_t i = 0; i < kPadding; ++i) opt.Add("");
  opt[kOptionFlagLine] = flag;
  return std::optional<LineList>(std::move(opt));
}

Status WriteTemplateXvmFlag(const fs::path& path, const std::string& flag) {
  LineList opt;
  if (IsFile(path)) {
    if (Status s = opt.Load(path); !s.ok()) return s;
  } else if (flag.empty()) {
    return {};
  } else {
    opt = LineList(std::vector<std::string>(kPadding));
  }
  if (opt.size() <= kOptionFlagLine) {
    if (flag.empty()) return {};
    while (opt.size() < kPadding) opt.Add("");
  }
  if (opt[kOptionFlagLine] == flag) return {};
  opt[kOptionFlagLine] = flag;
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  if (ec) return MakeError("Cannot create " + path.parent_path().string() + ": " + ec.message());
  return opt.Save(path);
}

Result<LineList> FileOptionTemplateOfForm(const FileOptionForm& form) {
  if (form.defaultRow < 0 || form.defaultRow >= kFileOptionCount) return MakeError(kNoDefaultSelectedText);
  if (form.mode == FileOptionForm::Mode::None) return MakeError(kNoFileModeSelectedText);
  LineList lines;
  // The form counts rows from 0, the template from 1. With 20 lines for the rows and the mode word
  // this makes 22 lines.
  lines.Add(std::to_string(form.defaultRow + 1));
  for (const auto& [name, path] : form.rows) {
    lines.Add(name);
    lines.Add(path);
  }
  lines.Add(form.mode == FileOptionForm::Mode::Same ? "SAME" : "DIFFERENT");
  return lines;
}

FileOptionForm FileOptionFormOfTemplate(const LineList& opt2) {
  FileOptionForm form;
  const std::string first = opt2.empty() ? std::string() : opt2[0];
  for (int k = 0; k < kFileOptionCount; ++k) {
    // Compared as text, so "01" or "3 " selects no row and defaultRow stays -1, which
    // FileOptionTemplateOfForm refuses.
    if (first == std::to_string(k + 1)) form.defaultRow = k;
    auto line = [&](std::size_t i) { return i < opt2.size() ? opt2[i] : std::string(); };
    form.rows[k] = {line(1 + 2 * k), line(2 + 2 * k)};
  }
  const std::string last = opt2.empty() ? std::string() : opt2[opt2.size() - 1];
  form.mode = last == "SAME" ? FileOptionForm::Mode::Same : FileOptionForm::Mode::Different;
  return form;
}

}  // namespace pallax
