/*
 * Carries out the language buttons by moving work between two threads. Both press functions
 * disable the settings window, download on a worker, then return to the user-interface thread to
 * change texts and enable the window. The host hears the outcome last, after any message box.
 */
#include "i18n/language_choice.h"

#include "i18n/language_files.h"

namespace pallax {

void PressDownloadAllLanguages(AppContext& ctx, LanguageHost& host) {
  host.RunOnUiThread([&] { host.SetSettingsWindowEnabled(false); });
  // The worker holds references to ctx and host, so both must outlive it.
  host.StartWorker("languagedownload", [&ctx, &host] {
    const LanguageListDownload result = DownloadAllLanguages(ctx);
    host.RunOnUiThread([&] {
      // Entries can be present after a failed download too; the selector then shows the names
      // reached so far.
      if (result.entries) host.SetLanguageEntries(*result.entries);
      ctx.Ui().SetTransferPosition(0);
      host.SetSettingsWindowEnabled(true);
    });
    Status end = result.status;
    if (!end.ok()) {
      ctx.ShowError(end.error().message);
    } else if (!result.listFound) {
      ctx.Inform(kNoLanguageFile);
      end = MakeError(kNoLanguageFile);
    }
    host.LanguagesDownloaded(end);
  });
}

namespace {

void ApplyEnglish(AppContext& ctx, LanguageHost& host) {
  Status end;
  bool saved = false;
  // saved is read right after this call, so RunOnUiThread must have run the function before it
  // returns.
  host.RunOnUiThread([&] { saved = host.SaveSettings(); });
  if (saved) {
    ctx.Inform(kRestartPallax);
    ctx.Ui().CloseMainWindow();
  } else {
    end = MakeError("the settings were not saved");
  }
  host.RunOnUiThread([&] { ctx.Ui().SetTransferPosition(0); });
  host.LanguageApplied(kEnglish, end);
}

}  // namespace

void PressApplyLanguage(AppContext& ctx, LanguageHost& host, const std::string& name, LanguageApplyOrigin origin) {
  if (name.empty()) {
    host.LanguageApplied(name, MakeError("no language chosen"));
    return;
  }
  if (name == kEnglish) {
    // English at start-up is the built-in interface: nothing to apply.
    if (origin == LanguageApplyOrigin::Chosen) {
      ApplyEnglish(ctx, host);
    } else {
      host.LanguageApplied(name, {});
    }
    return;
  }

  host.RunOnUiThread([&] { host.SetSettingsWindowEnabled(false); });
  // name is copied, since the caller's string may be gone before the worker reads it.
  host.StartWorker("languagedownload", [&ctx, &host, name] {
    const Result<LineList> lines = DownloadLanguageFile(ctx, name);
    host.RunOnUiThread([&] {
      if (lines.ok()) {
        ctx.state.LanguageLines = *lines;
        const InterfaceText text = ReadInterfaceText(*lines, host.CategoryCount());
        ApplyMessageTexts(ctx.state, text);
        host.ShowInterfaceText(text);
      } else {
        host.ShowServerCategories();
      }
      ctx.Ui().SetTransferPosition(0);
      host.SetSettingsWindowEnabled(true);
    });
    if (!lines.ok()) ctx.ShowError(lines.error().message);
    host.LanguageApplied(name, lines.ok() ? Status() : Status(lines.error()));
  });
}

}  // namespace pallax
