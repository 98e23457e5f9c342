// TForm9 "Send Log Files to Admin for technical Support.": the support report
// form, and QtSupportHost, what sending asks of it (the category list, the
// choice of the game's log, the preview of the report with its question).
//
// Shown by the main menu's "Send Bug Information", the icon bar's "Tech
// Support" and the chat window. The fields keep their text between openings.
// User-interface thread only.
#pragma once

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <optional>

#include "community/support_report.h"

namespace pallax::ui {

class WindowSet;
class TForm9;

// The preview shown before a report is sent: the question, the whole report
// read-only, Yes and No with No as the default button.
class ReportPreviewDialog : public QDialog {
  Q_OBJECT
 public:
  ReportPreviewDialog(const QString& question, const QStringList& report, QWidget* parent);
  QLabel* Question;
  QPlainTextEdit* Report;
  QPushButton* YesButton;
  QPushButton* NoButton;
};

class QtSupportHost : public SupportHost {
 public:
  explicit QtSupportHost(TForm9& form) : form_(form) {}
  void DropCategoryList() override;
  std::optional<std::filesystem::path> ChooseGameLog() override;
  bool ConfirmReportUpload(const std::string& question, const LineList& report) override;
  void CloseSupportWindow() override;

 private:
  TForm9& form_;
};

class TForm9 : public QWidget {
  Q_OBJECT
 public:
  explicit TForm9(WindowSet& windows, QWidget* parent = nullptr);

  QLineEdit* Edit1;         // sender name
  QLineEdit* Edit2;         // remote-support id
  QLineEdit* Edit3;         // remote-support password
  QComboBox* ComboBox1;     // problem category
  QPlainTextEdit* Memo1;    // description
  QLabel* Label4;           // "Download Teamviewer"
  QPushButton* Button1;     // "Send Support.log now"

  // The request the fields describe.
  SupportRequest Request() const;
  // "Send Support.log now".
  Status Send();

  // Outside effects, replaced by tests: the open dialog for the game's log,
  // and opening a web page in the system's browser.
  std::function<std::optional<std::filesystem::path>(QWidget* parent)> chooseGameLog;
  std::function<bool(const std::string& address)> openWebPage;

 signals:
  // A sending ended (whatever its outcome).
  void sendFinished(bool sent);

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  WindowSet& windows_;
  QtSupportHost host_{*this};
  bool placed_ = false;
};

}  // namespace pallax::ui
