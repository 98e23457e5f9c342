/*
 * Builds the change log as a fixed list of lines inside the program, so showing it needs no file,
 * no connection and no error handling by the caller.
 */
#include "community/release_history.h"

namespace pallax {

LineList ProgramReleaseHistory() {
  // One string is one shown line, and an empty string makes the gap between groups. Nothing wraps
  // the text here: an item too long for one line goes on in the next string, indented by two
  // spaces instead of "- ", as the pallax-cli item does. A new release belongs above this one,
  // separated by an empty string.
  return LineList{
      "Version 2.1.7 [15.12.2026]",
      "",
      "Add:",
      "- Linux build: the game runs under Wine or Steam's Proton, and its folder is found in the prefix",
      "- pallax-cli: the catalogue, installs, configurations, cleaning, XVM, languages, admin work,",
      "  support reports and both change logs from the console",
      "- Program update: a new version on the server is announced at start-up",
      "- Mining donation window: the miner installer starts only with the digest fixed in the build,",
      "  after you said Yes, through wine in the game's prefix",
      "- Support report: shows what will be sent and who can read it before anything is sent",
      "- Change log windows for the program and for the server",
      "",
      "Change:",
      "- Every server file is changed through one safe write: a reader never sees half a file",
      "- Archives from the server are checked and staged before anything reaches the game folder",
      "- Saved configurations, settings and downloads replace their files only when complete",
      "- Paths from the server or from records can never leave their folder",
      "",
      "Fix:",
      "- The support report is uploaded before its name is listed, and \"OK\" never follows a cancel",
      "- The vote is marked as sent only after the server has it",
      "- A failed updater download no longer leaves the start-up half done",
      "- A failed install, update or download is never reported as success",
  };
}

}  // namespace pallax
