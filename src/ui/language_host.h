// The interface language in the windows: the Language tab of the settings
// window (Button12 "Download all Languages", the selector ComboBox1, the
// hidden Button13 that applies the XVM captions), the start-up application
// after the consistency scan, and the texts a language puts on every window.
//
// The downloads run on workers of the window catalogue host, which the window
// set waits for; while one runs the settings window is disabled. Each end is
// also a signal, so a test (or a view) waits for it.
//
// The XVM settings window calls ApplyXvmCaptions (or clicks Button13) once it
// has finished loading; the captions go to its option slots "RadioGroup1" ...
// "RadioGroup100" by object name.
#pragma once

#include <QObject>
#include <QString>

#include "i18n/language_choice.h"
#include "i18n/language_host.h"

namespace pallax::ui {

class WindowSet;

class QtLanguageHost : public QObject, public LanguageHost {
  Q_OBJECT
 public:
  // Binds the Language tab of windows.Form3; the windows must exist.
  explicit QtLanguageHost(WindowSet& windows);

  // Button12.
  void DownloadAllLanguages();
  // The selector's change handler: shows the server's category selector, then
  // applies the chosen entry.
  void LanguageChosen();
  // The start-up application (LanguagePending after the consistency scan):
  // the selector's entry, never "English"'s save and close.
  void ApplyLanguageAtStartup();
  // The XVM captions from LanguageLines onto the XVM settings window's slots;
  // nothing while the interface is English. Returns how many were set.
  int ApplyXvmCaptions();

  // LanguageHost
  void RunOnUiThread(const std::function<void()>& work) override;
  void StartWorker(const std::string& name, std::function<void()> work) override;
  void SetSettingsWindowEnabled(bool enabled) override;
  void SetLanguageEntries(const std::vector<std::string>& entries) override;
  std::size_t CategoryCount() override;
  void ShowServerCategories() override;
  void ShowInterfaceText(const InterfaceText& text) override;
  bool SaveSettings() override;
  void LanguagesDownloaded(const Status& result) override;
  void LanguageApplied(const std::string& name, const Status& result) override;

 signals:
  void languagesDownloaded(bool ok);
  void languageApplied(const QString& name, bool ok);

 private:
  // The selector's chosen entry; empty when none is chosen.
  std::string ChosenLanguage() const;

  WindowSet& windows_;
};

}  // namespace pallax::ui
