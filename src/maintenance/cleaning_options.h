// The ten cleaning options: the check boxes of the settings window's Cleaning
// tab, stored in Settings.txt. Plain values; any thread may copy them.
#pragma once

namespace pallax {

// What the cleaning deletes (design values checked as the tab shows them).
struct CleaningOptions {
  bool mods = true;                    // "CleanMODS"             GameDir\mods
  bool resMods = true;                 // "CleanRES_MODS"         GameDir\res_mods
  bool xvmLog = true;                  // "CleanXVMLog"           GameDir\xvm.log
  bool pythonLog = true;               // "CleanPythonLog"        GameDir\python.log
  bool pallaxDownloadContent = false;  // "CleanPallaxDLContent"  the mirror in DataDir (then the program ends)
  bool gameCaches = true;              // "CleanWOTCache"         cache folders of the game's user settings
  bool screenshots = false;            // "CleanScreenshots"      GameDir\screenshots
  bool replays = false;                // "CleanReplays"          GameDir\replays
  bool pictures = false;               // "CleanPictures"         DataDir\IMG and DataDir\MAP.zip
  bool pallaxConfigs = false;          // "CleanPallaxConfigs"    DataDir\XVMconfigREINSTALL and DataDir\configs
  bool operator==(const CleaningOptions&) const = default;

  bool AnyChecked() const {
    return mods || resMods || xvmLog || pythonLog || pallaxDownloadContent || gameCaches || screenshots || replays ||
           pictures || pallaxConfigs;
  }
};

}  // namespace pallax
