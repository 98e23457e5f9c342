#include "ui/language_host.h"

#include <QComboBox>
#include <QPushButton>

#include "i18n/language_files.h"
#include "ui/catalogue_view.h"
#include "ui/interface_text.h"
#include "ui/main_window.h"
#include "ui/qt_text.h"
#include "ui/settings_window.h"
#include "ui/ui_thread.h"
#include "ui/window_set.h"

namespace pallax::ui {

QtLanguageHost::QtLanguageHost(WindowSet& windows) : windows_(windows) {
  setObjectName("QtLanguageHost");
  LanguageTab* tab = windows_.Form3->Language;
  connect(tab->Button12, &QPushButton::clicked, this, &QtLanguageHost::DownloadAllLanguages);
  // Only a choice the user made runs the handler, not the fills of the list.
  connect(tab->ComboBox1, &QComboBox::activated, this, [this](int) { LanguageChosen(); });
  connect(tab->Button13, &QPushButton::clicked, this, [this] { ApplyXvmCaptions(); });
  BindXvmWindow(windows_.Window(QString::fromUtf8(kXvmWindow.data(), static_cast<qsizetype>(kXvmWindow.size()))));
}

bool QtLanguageHost::BindXvmWindow(QObject* window) {
  // Bound by the signal's name, so the XVM settings window needs no
  // knowledge of languages and this side none of that window's class.
  if (!window || window->metaObject()->indexOfSignal("loadingFinished()") < 0) return false;
  return static_cast<bool>(connect(window, SIGNAL(loadingFinished()), this, SLOT(XvmWindowLoaded())));
}

void QtLanguageHost::XvmWindowLoaded() {
  const std::string chosen = ChosenLanguage();
  if (chosen.empty() || chosen == kEnglish) return;
  windows_.Form3->Language->Button13->click();
}

void QtLanguageHost::DownloadAllLanguages() { PressDownloadAllLanguages(windows_.ctx, *this); }

void QtLanguageHost::LanguageChosen() {
  ShowServerCategories();
  PressApplyLanguage(windows_.ctx, *this, ChosenLanguage(), LanguageApplyOrigin::Chosen);
}

void QtLanguageHost::ApplyLanguageAtStartup() {
  PressApplyLanguage(windows_.ctx, *this, ChosenLanguage(), LanguageApplyOrigin::Startup);
}

int QtLanguageHost::ApplyXvmCaptions() {
  QWidget* window = windows_.Window(QString::fromUtf8(kXvmWindow.data(), static_cast<qsizetype>(kXvmWindow.size())));
  int applied = 0;
  for (const XvmCaption& caption : ReadXvmCaptions(windows_.ctx.state.LanguageLines)) {
    QObject* slot = FindControl(window, ToQt(XvmSlotControl(caption.slot)));
    if (SetControlText(slot, TextSlot::Caption, ToQt(caption.text))) ++applied;
  }
  return applied;
}

std::string QtLanguageHost::ChosenLanguage() const {
  const QComboBox* box = windows_.Form3->Language->ComboBox1;
  return box->currentIndex() >= 0 ? box->currentText().toStdString() : std::string();
}

void QtLanguageHost::RunOnUiThread(const std::function<void()>& work) { ui::RunOnUiThread(this, work); }

void QtLanguageHost::StartWorker(const std::string& name, std::function<void()> work) {
  windows_.catalogueHost.StartWorker(name, std::move(work));
}

void QtLanguageHost::SetSettingsWindowEnabled(bool enabled) { windows_.Form3->setEnabled(enabled); }

void QtLanguageHost::SetLanguageEntries(const std::vector<std::string>& entries) {
  QComboBox* box = windows_.Form3->Language->ComboBox1;
  const QSignalBlocker block(box);
  box->clear();
  for (const std::string& entry : entries) box->addItem(ToQt(entry));
  // No entry is chosen until the user picks one.
  box->setCurrentIndex(-1);
  box->setEnabled(true);
}

std::size_t QtLanguageHost::CategoryCount() {
  return static_cast<std::size_t>(windows_.MainForm->RadioGroup1->Count());
}

void QtLanguageHost::ShowServerCategories() {
  windows_.MainForm->RadioGroup2->hide();
  windows_.MainForm->RadioGroup1->show();
}

void QtLanguageHost::ShowInterfaceText(const InterfaceText& text) {
  TMainForm& main = *windows_.MainForm;
  // The translated category selector takes the place of the server's one,
  // with as many entries and columns, showing the same category.
  QStringList categories;
  for (const std::string& name : text.categories) categories << ToQt(name);
  while (categories.size() < main.RadioGroup1->Count()) categories << QString();
  main.RadioGroup2->SetColumns(main.RadioGroup1->Columns());
  main.RadioGroup2->SetItems(categories);
  {
    const QSignalBlocker block(main.RadioGroup2);
    main.RadioGroup2->SetItemIndex(main.RadioGroup1->ItemIndex());
  }
  main.RadioGroup1->hide();
  main.RadioGroup2->show();

  ApplyControlTexts(windows_, text.controls);

  // The content label and the information panel show their texts with the
  // values they belong to, now in the new language.
  if (CatalogueView* view = windows_.catalogueView) {
    view->UpdateContentLabel();
    if (main.CheckListBox1->currentItem()) view->ShowDetails();
  }
  // The tool bar mirrors the main menu: bind it again to show the new captions.
  main.ToolBar1->clear();
  main.ToolBar1->addActions(main.MainMenu1->actions());
  // After the database update has ended the status label would keep the
  // English end text: it shows the translated one, or nothing.
  if (main.ProgressBar3->value() == main.ProgressBar3->maximum()) {
    main.Label7->setText(ToQt(windows_.ctx.state.UpToDateText));
  }
}

bool QtLanguageHost::SaveSettings() { return windows_.Form3->SaveSettings(); }

void QtLanguageHost::LanguagesDownloaded(const Status& result) {
  const bool ok = result.ok();
  PostToUiThread(this, [this, ok] { emit languagesDownloaded(ok); });
}

void QtLanguageHost::LanguageApplied(const std::string& name, const Status& result) {
  const bool ok = result.ok();
  const QString shown = ToQt(name);
  PostToUiThread(this, [this, shown, ok] { emit languageApplied(shown, ok); });
}

}  // namespace pallax::ui
