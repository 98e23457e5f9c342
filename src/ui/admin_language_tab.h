// The "Language" page of the admin window TForm4: the languages on the server
// (Langcat.txt) in ListBox3, a language file in the editor Memo11, and the
// buttons that upload, delete and build a template from the texts in force
// (admin/language_publishing.h, i18n/language_template.h).
//
// Server work runs on a worker with the admin window disabled (RunAdminWork).
// The template is read from the windows on the user-interface thread; it
// opens the XVM settings window and closes it again once loaded, so the
// option captions are those the settings window shows. The signal workDone
// follows every action's last message.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <optional>
#include <string>
#include <vector>

#include "core/line_list.h"
#include "i18n/language_template.h"

namespace pallax::ui {

class WindowSet;
class QtAdminHost;
class ClickLabel;

class AdminLanguageTab : public QWidget {
  Q_OBJECT
 public:
  static constexpr const char* kTitle = "Language";

  AdminLanguageTab(WindowSet& windows, QtAdminHost& host, QWidget* parent);

  ClickLabel* Label44;     // "Language on Server (Click here for refresh)"
  QListWidget* ListBox3;   // the languages of Langcat.txt
  QLabel* Label45;         // "Language Name (exp: English)"
  QLineEdit* Edit57;       // the name typed
  QPlainTextEdit* Memo11;  // the language file
  QPushButton* Button26;   // "Upload/Update"
  QPushButton* Button27;   // "Delete"
  QPushButton* Button28;   // "Create a new Language (Loading used Language)"

  // The handlers, callable by tests as the controls call them.
  void Refresh();         // Label44Click
  void LoadSelected();    // ListBox3Click
  void UploadLanguage();  // Button26Click
  void DeleteSelected();  // Button27Click
  void CreateTemplate();  // Button28Click

  // The texts the template takes from the windows now (the XVM captions as
  // the settings window shows them).
  LanguageTemplateTexts TemplateTexts() const;

 signals:
  void workDone();

 private:
  std::optional<std::string> Selected() const;
  std::vector<std::string> Listed() const;
  void ShowList(const LineList& list);
  void EditorLines(const LineList& lines);
  void FinishTemplate();

  WindowSet& windows_;
  QtAdminHost& host_;
  TextEncoding editorEncoding_ = TextEncoding::Ansi1252;
  QTimer xvmWait_;
};

}  // namespace pallax::ui
