/*
 * Lets an admin list, load, upload and delete the language files on the server, and build a new
 * one from the texts the program shows now. Server actions share one pattern: input is read from
 * the controls first, a worker fills a shared result, and a closing callback updates the page and
 * emits workDone. Building a template needs no worker here; it opens the XVM settings window and
 * polls with a timer until that window has loaded. editorEncoding_ links loading and uploading,
 * since it records the encoding that belongs to the text in the editor.
 */
#include "ui/admin_language_tab.h"

#include <QAbstractButton>
#include <QAction>
#include <QGridLayout>
#include <QGroupBox>
#include <QMenu>
#include <QTabWidget>
#include <QTextEdit>
#include <memory>

#include "admin/admin_work.h"
#include "admin/category_lists.h"
#include "admin/language_publishing.h"
#include "i18n/language_files.h"
#include "session/connections.h"
#include "ui/admin_host.h"
#include "ui/interface_text.h"
#include "ui/main_window.h"
#include "ui/qt_text.h"
#include "ui/radio_group.h"
#include "ui/settings_pages.h"
#include "ui/settings_window.h"
#include "ui/window_set.h"
#include "ui/xvm_window.h"

namespace pallax::ui {

namespace {

template <class W>
W* Named(W* widget, const char* name) {
  widget->setObjectName(name);
  return widget;
}

// A caption as the user reads it: "&&" shown as "&".
QString Shown(const QString& text) {
  // A copy is made because replace edits the string in place. "Save && Exit" becomes "Save &
  // Exit", while a single "&" stays as it is.
  QString out = text;
  return out.replace("&&", "&");
}

// The text of a control as a template takes it.
QString TextOf(QObject* target, TextSlot slot) {
  // A control that was not found gives an empty text, so callers need no check of their own.
  if (!target) return {};
  switch (slot) {
    case TextSlot::Caption:
      // Label text is taken as it stands; the captions of the other types below go through Shown.
      if (auto* label = qobject_cast<QLabel*>(target)) return label->text();
      if (auto* button = qobject_cast<QAbstractButton*>(target)) return Shown(button->text());
      if (auto* group = qobject_cast<QGroupBox*>(target)) return Shown(group->title());
      if (auto* menu = qobject_cast<QMenu*>(target)) return Shown(menu->title());
      if (auto* action = qobject_cast<QAction*>(target)) return Shown(action->text());
      return {};
    case TextSlot::WindowCaption:
      if (auto* window = qobject_cast<QWidget*>(target)) return window->windowTitle();
      return {};
    case TextSlot::Hint:
      if (auto* widget = qobject_cast<QWidget*>(target)) return widget->toolTip();
      if (auto* action = qobject_cast<QAction*>(target)) return action->toolTip();
      return {};
    case TextSlot::PageCaption:
      if (auto* page = qobject_cast<QWidget*>(target)) {
        // A tab page is not a direct child of its QTabWidget, which keeps its pages in an inner
        // stack, so the parents are climbed until a tab widget turns up. If target is only nested
        // inside a page, indexOf gives -1 and tabText an empty string.
        for (QWidget* up = page->parentWidget(); up; up = up->parentWidget()) {
          if (auto* tabs = qobject_cast<QTabWidget*>(up)) return Shown(tabs->tabText(tabs->indexOf(page)));
        }
      }
      return {};
    case TextSlot::WholeText:
      if (auto* memo = qobject_cast<QPlainTextEdit*>(target)) return memo->toPlainText();
      if (auto* memo = qobject_cast<QTextEdit*>(target)) return memo->toPlainText();
      if (auto* label = qobject_cast<QLabel*>(target)) return label->text();
      return {};
    // No control property is read for this slot, so the text is always empty.
    case TextSlot::AppendedLine:
      return {};
  }
  return {};
}

}  // namespace

// Builds the page and connects its controls. The three buttons start disabled and are enabled by
// the first Refresh that succeeds.
AdminLanguageTab::AdminLanguageTab(WindowSet& windows, QtAdminHost& host, QWidget* parent)
    : QWidget(parent), windows_(windows), host_(host) {
  setObjectName("LanguagePage");
  Label44 = Named(new ClickLabel("Language on Server (Click here for refresh)", this), "Label44");
  Label44->setCursor(Qt::PointingHandCursor);
  ListBox3 = Named(new QListWidget(this), "ListBox3");
  Label45 = Named(new QLabel("Language Name (exp: English)", this), "Label45");
  Edit57 = Named(new QLineEdit(this), "Edit57");
  Memo11 = Named(new QPlainTextEdit(this), "Memo11");
  Memo11->setLineWrapMode(QPlainTextEdit::NoWrap);
  Button26 = Named(new QPushButton("Upload/Update", this), "Button26");
  Button27 = Named(new QPushButton("Delete", this), "Button27");
  Button28 = Named(new QPushButton("Create a new Language (Loading used Language)", this), "Button28");
  for (QPushButton* b : {Button26, Button27, Button28}) b->setEnabled(false);

  auto* grid = new QGridLayout(this);
  grid->addWidget(Label44, 0, 0);
  grid->addWidget(ListBox3, 1, 0, 5, 1);
  grid->addWidget(Label45, 0, 1);
  grid->addWidget(Edit57, 1, 1);
  grid->addWidget(Button26, 2, 1);
  grid->addWidget(Button27, 3, 1);
  grid->addWidget(Button28, 4, 1);
  grid->addWidget(Memo11, 0, 2, 6, 1);
  grid->setRowStretch(5, 1);
  grid->setColumnStretch(0, 1);
  grid->setColumnStretch(2, 3);

  // Checks every 50 ms whether the XVM settings window is still loading, which leaves the
  // interface thread free to finish that load. The timer is stopped before FinishTemplate, so one
  // start of the timer builds one template.
  xvmWait_.setInterval(50);
  connect(&xvmWait_, &QTimer::timeout, this, [this] {
    if (windows_.Form6->editor().Loading()) return;
    xvmWait_.stop();
    FinishTemplate();
  });

  connect(Label44, &ClickLabel::clicked, this, &AdminLanguageTab::Refresh);
  // itemClicked reports only clicks by the user. Selecting an item from code, as UploadLanguage
  // does after a success, therefore does not bring up the question of LoadSelected.
  connect(ListBox3, &QListWidget::itemClicked, this, [this] { LoadSelected(); });
  // A typed name always means a language that is not selected in the list.
  connect(Edit57, &QLineEdit::textEdited, this, [this] {
    // textEdited is not emitted by setText, so the name that LoadSelected puts into Edit57 leaves
    // the list selection alone. Both calls are made because Qt tracks the selection and the
    // current item separately.
    ListBox3->clearSelection();
    ListBox3->setCurrentItem(nullptr);
  });
  connect(Button26, &QPushButton::clicked, this, &AdminLanguageTab::UploadLanguage);
  connect(Button27, &QPushButton::clicked, this, &AdminLanguageTab::DeleteSelected);
  connect(Button28, &QPushButton::clicked, this, &AdminLanguageTab::CreateTemplate);
}

// The current item counts only while it is also selected, since a list can have a current item
// that is not highlighted. Without that check an action could use a name the user does not see as
// chosen.
std::optional<std::string> AdminLanguageTab::Selected() const {
  QListWidgetItem* item = ListBox3->currentItem();
  if (item == nullptr || !item->isSelected()) return std::nullopt;
  return item->text().toStdString();
}

std::vector<std::string> AdminLanguageTab::Listed() const {
  std::vector<std::string> names;
  for (int i = 0; i < ListBox3->count(); ++i) names.push_back(ListBox3->item(i)->text().toStdString());
  return names;
}

// Clearing the list also drops the selection, so a caller that wants a language selected must do
// it afterwards.
void AdminLanguageTab::ShowList(const LineList& list) {
  ListBox3->clear();
  for (const auto& name : list) ListBox3->addItem(ToQt(name));
}

void AdminLanguageTab::EditorLines(const LineList& lines) {
  // Remembered here because the editor holds plain text only; UploadLanguage hands this encoding
  // on with the edited lines.
  editorEncoding_ = lines.encoding();
  QStringList text;
  for (const auto& line : lines) text << ToQt(line);
  Memo11->setPlainText(text.join('\n'));
}

void AdminLanguageTab::Refresh() {
  // The result starts as the connection error, so a worker that fails to connect can leave it
  // untouched. It is shared because the worker writes it and the closing callback reads it after
  // this method has returned. A success may still hold no list, which is a different case from an
  // error.
  auto result = std::make_shared<Result<std::optional<LineList>>>(MakeError("No connection to the server."));
  RunAdminWork(
      host_, "adminlanguage",
      [this, result] {
        if (ConnectServer(windows_.ctx)) *result = RefreshLanguageList(windows_.ctx);
      },
      [this, result] {
        AppContext& ctx = windows_.ctx;
        if (!result->ok()) {
          ctx.ShowError(result->error().message);
        } else {
          // An answer without a list empties ListBox3 and tells the user, but it is not a failure:
          // the buttons are still enabled below, so a first language can be uploaded.
          if (result->value()) {
            ShowList(*result->value());
          } else {
            ListBox3->clear();
            ctx.Inform(kNoLanguageList);
          }
          for (QPushButton* b : {Button26, Button27, Button28}) b->setEnabled(true);
        }
        emit workDone();
      });
}

void AdminLanguageTab::LoadSelected() {
  const auto name = Selected();
  // No selection and a refused question end alike: editor and name stay unchanged, and workDone is
  // still emitted for whoever waits for the action's end.
  if (!name || !windows_.ctx.Confirm(kLoadLanguageQuestion)) {
    emit workDone();
    return;
  }
  // The name is set before the download, so it stays in Edit57 even when loading fails.
  Edit57->setText(ToQt(*name));
  auto result = std::make_shared<Result<LineList>>(MakeError("No connection to the server."));
  RunAdminWork(
      host_, "adminlanguage",
      [this, name = *name, result] {
        if (ConnectServer(windows_.ctx)) *result = LoadLanguageForEditing(windows_.ctx, name);
      },
      [this, result] {
        if (result->ok()) {
          // The first star reaches the shared result and the second the LineList inside it, which
          // is valid only after ok().
          EditorLines(**result);
        } else {
          windows_.ctx.ShowError(result->error().message);
        }
        emit workDone();
      });
}

void AdminLanguageTab::UploadLanguage() {
  AppContext& ctx = windows_.ctx;
  // LanguageToPublish gets the selection, the typed name and the listed names together; its error
  // ends the action before any server work.
  const auto name = LanguageToPublish(Selected(), Edit57->text().toStdString(), Listed());
  if (!name.ok()) {
    ctx.Inform(name.error().message);
    emit workDone();
    return;
  }
  // Read on the interface thread before the worker starts, because the worker must not touch
  // Memo11. The callback gets its own copies of the text, name and encoding.
  const std::vector<std::string> text = CategoryLinesOfText(Memo11->toPlainText().toStdString());
  auto result = std::make_shared<Result<LineList>>(MakeError("No connection to the server."));
  RunAdminWork(
      host_, "adminlanguage",
      [this, name = *name, text, encoding = editorEncoding_, result] {
        // The pallax:: prefix picks the free function, which the member of the same name would
        // otherwise hide.
        if (ConnectServer(windows_.ctx)) *result = pallax::UploadLanguage(windows_.ctx, name, text, encoding);
      },
      [this, name = *name, result] {
        AppContext& c = windows_.ctx;
        if (result->ok()) {
          ShowList(**result);
          // ShowList has just rebuilt the items, so the uploaded language must be looked up and
          // selected anew. With several equal names the last one is taken.
          const auto found = ListBox3->findItems(ToQt(name), Qt::MatchExactly);
          if (!found.isEmpty()) ListBox3->setCurrentItem(found.back());
          c.Inform(kLanguageUploaded);
        } else {
          c.log.AddLogLine("ERROR: Upload language " + name + ": " + result->error().message);
          c.ShowError(result->error().message);
        }
        emit workDone();
      });
}

// Works on the list selection alone; a name that was only typed into Edit57 deletes nothing. The
// editor text is kept after a success.
void AdminLanguageTab::DeleteSelected() {
  AppContext& ctx = windows_.ctx;
  const auto name = Selected();
  if (!name) {
    ctx.Inform(kNothingSelected);
    emit workDone();
    return;
  }
  auto result = std::make_shared<Result<LineList>>(MakeError("No connection to the server."));
  RunAdminWork(
      host_, "adminlanguage",
      [this, name = *name, result] {
        if (ConnectServer(windows_.ctx)) *result = DeleteLanguage(windows_.ctx, name);
      },
      [this, name = *name, result] {
        AppContext& c = windows_.ctx;
        if (result->ok()) {
          ShowList(**result);
          Edit57->clear();
          c.Inform(kLanguageDeleted);
        } else {
          c.log.AddLogLine("ERROR: Delete language " + name + ": " + result->error().message);
          c.ShowError(result->error().message);
        }
        emit workDone();
      });
}

LanguageTemplateTexts AdminLanguageTab::TemplateTexts() const {
  LanguageTemplateTexts texts;
  TMainForm& main = *windows_.MainForm;
  // An index below 0 means that no language is chosen in the combo box, and this is treated as
  // English.
  const bool english = windows_.Form3->Language->ComboBox1->currentText() == kEnglish ||
                       windows_.Form3->Language->ComboBox1->currentIndex() < 0;
  const RadioGroup* selector = english ? main.RadioGroup1 : main.RadioGroup2;
  for (const QString& entry : selector->Items()) texts.categories.push_back(entry.toStdString());
  texts.categoryCaption = Shown(selector->title()).toStdString();
  WindowSet& windows = windows_;
  // The function reads a control when it is called, not when it is made, so the windows must still
  // exist at that time. It captures the window set and not this page.
  texts.controlText = [&windows](const TemplateEntry& e) {
    // The length is passed along, so the name needs no terminating zero.
    QWidget* window = windows.Window(QString::fromUtf8(e.window.data(), static_cast<int>(e.window.size())));
    QObject* control = FindControl(window, QString::fromUtf8(e.control.data(), static_cast<int>(e.control.size())));
    return TextOf(control, e.slot).toStdString();
  };
  texts.messageTexts = windows_.ctx.state.MessageTexts;
  // Slots count from 1 while the vector counts from 0, so slot 3 ends up at index 2. A missing
  // group adds an empty string; skipping it would shift the captions after it.
  for (int slot = 1; slot <= kXvmCaptionCategoryCount * kXvmOptionsPerCategory; ++slot) {
    const RadioGroup* group = windows_.Form6->Slot(slot);
    texts.xvmCaptions.push_back(group ? Shown(group->title()).toStdString() : std::string());
  }
  return texts;
}

void AdminLanguageTab::CreateTemplate() {
  if (!windows_.ctx.Confirm(kTemplateQuestion)) {
    emit workDone();
    return;
  }
  // The old editor text is dropped as soon as the question is accepted, before the template is
  // ready.
  Memo11->clear();
  // The XVM settings window loads its captions (and the language's) on a
  // worker; the template is read once that load has ended.
  windows_.Form6->Open();
  // Control returns to the event loop here; the timer's handler calls FinishTemplate, which also
  // emits workDone for this action.
  xvmWait_.start();
}

void AdminLanguageTab::FinishTemplate() {
  TForm6& xvm = *windows_.Form6;
  if (xvm.isVisible()) xvm.close();
  // Read now: the template holds whatever texts are in force, the controls
  // the template does not name keep their texts.
  const LineList lines = BuildLanguageTemplate(TemplateTexts());
  // EditorLines sets editorEncoding_ from the list it is given, so the encoding for a new template
  // must be assigned after this call.
  EditorLines(LineList(lines.lines()));
  editorEncoding_ = TextEncoding::Ansi1252;
  emit workDone();
}

}  // namespace pallax::ui
