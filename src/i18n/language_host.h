// What choosing and applying a language asks of the windows.
//
// Every call has a harmless default. The operations call the window effects
// on the user-interface thread (inside RunOnUiThread); the downloads run in a
// worker started through StartWorker. The defaults run both at once on the
// calling thread, which is what the console front end and the tests use.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "core/result.h"
#include "i18n/interface_keys.h"

namespace pallax {

class LanguageHost {
 public:
  virtual ~LanguageHost() = default;

  virtual void RunOnUiThread(const std::function<void()>& work) { work(); }
  // Starts a worker thread named name ("languagedownload").
  virtual void StartWorker(const std::string& /*name*/, std::function<void()> work) { work(); }

  // The settings window: disabled while a language download runs.
  virtual void SetSettingsWindowEnabled(bool /*enabled*/) {}
  // The language selector ComboBox1: these entries, none selected, enabled.
  virtual void SetLanguageEntries(const std::vector<std::string>& /*entries*/) {}

  // Entries of the main window's category selector RadioGroup1.
  virtual std::size_t CategoryCount() { return 0; }
  // The main window shows RadioGroup1 (the server's category names) and hides
  // the translated RadioGroup2.
  virtual void ShowServerCategories() {}
  // Shows a language's texts: RadioGroup2 (entries, columns and caption)
  // instead of RadioGroup1, every control text in order, the tool bar menu
  // again, and the database status label when the update has ended.
  virtual void ShowInterfaceText(const InterfaceText& /*text*/) {}

  // "English": saves the settings as "Ok, save" of the settings window does;
  // false when they were not written (the host has shown why).
  virtual bool SaveSettings() { return false; }

  // The ends of the two operations, after every window effect.
  virtual void LanguagesDownloaded(const Status& /*result*/) {}
  virtual void LanguageApplied(const std::string& /*name*/, const Status& /*result*/) {}
};

}  // namespace pallax
