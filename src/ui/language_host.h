// The interface language in the windows: the Language tab of the settings
// window (Button12 "Download all Languages", the selector ComboBox1, the
// hidden Button13 that applies the XVM captions), the start-up application
// after the consistency scan, and the texts a language puts on every window.
//
// The downloads run on workers of the window catalogue host, which the window
// set waits for; while one runs the settings window is disabled. Each end is
// also a signal, so a test (or a view) waits for it.
//
// The XVM settings window's signal loadingFinished() presses the hidden
// Button13 while a language other than English is chosen; the captions go to
// its option slots "RadioGroup1" ... "RadioGroup100" by object name.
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
  // Presses Button13 when window announces the end of its loading (its
  // signal loadingFinished()) and a language other than English is chosen.
  // The window set's XVM settings window is bound at construction; a window
  // without that signal is left alone. False when nothing was bound.
  bool BindXvmWindow(QObject* window);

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

 private slots:
  void XvmWindowLoaded();

 private:
  // The selector's chosen entry; empty when none is chosen.
  std::string ChosenLanguage() const;

  WindowSet& windows_;
};

}  // namespace pallax::ui
