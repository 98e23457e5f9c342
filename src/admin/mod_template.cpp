/*
 * Converts a mod template to its positional list of lines and back. The two functions share no
 * table of positions, so a change to the order in one must be made in the other as well.
 */
#include "admin/mod_template.h"

#include "admin/publish_checks.h"

namespace pallax {

LineList ModTemplateLines(const ModTemplate& t) {
  LineList lines({t.name, t.uploader, t.developer, t.link, t.video, t.folder, t.dualFolder, t.id, t.category,
                  t.optional ? "1" : "0", t.pictures[0], t.pictures[1], t.pictures[2],
                  t.openXvm ? "XvmWinON" : "XvmWinOFF", t.notXvmCompatible ? "notxvmcomp" : "xvmpcomp"});
  // The encoding is chosen from the finished lines, so this comes after all of them are filled in.
  lines.set_encoding(RecordEncodingFor(lines.lines()));
  return lines;
}

Result<ModTemplate> ParseModTemplate(const LineList& lines) {
  if (lines.size() < 10) {
    return MakeError("The mod template has " + std::to_string(lines.size()) + " lines; it needs at least 10.");
  }
  if (lines[9] != "0" && lines[9] != "1") {
    return MakeError("Line 9 of the mod template must be 0 (normal mod) or 1 (optional mod), not \"" + lines[9] +
                     "\".");
  }
  auto line = [&](std::size_t i) { return i < lines.size() ? lines[i] : std::string(); };
  ModTemplate t;
  t.name = lines[0];
  t.uploader = lines[1];
  t.developer = lines[2];
  t.link = lines[3];
  t.video = lines[4];
  t.folder = lines[5];
  t.dualFolder = lines[6];
  t.id = lines[7];
  t.category = lines[8];
  t.optional = lines[9] == "1";
  t.pictures = {line(10), line(11), line(12)};
  t.openXvm = line(13) == "XvmWinON";
  t.notXvmCompatible = line(14) == "notxvmcomp";
  return t;
}

}  // namespace pallax
