// The "Chat / Donation / Server Log" page of the admin window TForm4: the
// donor list Donation.txt and the server change log ServerLog.log, each
// loaded and saved whole ("Save changes" only after a "Load", asking when the
// server's copy changed since), and the users' support reports of
// pythoncat.txt: every line is listed, only plain names can be opened or
// deleted. Server work runs on a worker with the admin window disabled.
#pragma once

#include <QGroupBox>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>
#include <functional>
#include <vector>

#include "admin/server_messages.h"
#include "community/user_uploads.h"

namespace pallax::ui {

class WindowSet;
class QtAdminHost;
class ClickLabel;

class AdminChatLogTab : public QWidget {
  Q_OBJECT
 public:
  static constexpr const char* kTitle = "Chat / Donation / Server Log";

  AdminChatLogTab(WindowSet& windows, QtAdminHost& host, QWidget* parent);

  QGroupBox* Frame;
  QPlainTextEdit* Memo6;   // donor list
  QPushButton* Button10;   // "Load" (donor list)
  QPushButton* Button9;    // "Save changes" (donor list)
  QPlainTextEdit* Memo13;  // server change log
  QPushButton* Button34;   // "Load" (server log)
  QPushButton* Button35;   // "Save changes" (server log)
  ClickLabel* Label46;     // "User Uploads (Python.log) click here for load list"
  QListWidget* ListBox4;   // report names
  QPushButton* Button30;   // "delete selected"
  QPushButton* Button31;   // "Open selected Log File"

  // Opens a downloaded report with the system's program; tests put their own here.
  std::function<void(const std::filesystem::path&)> openFile;

  void LoadReports();
  void DeleteSelectedReport();
  void OpenSelectedReport();

 private:
  struct TextFile {
    const char* name;
    QPlainTextEdit* memo;
    ServerText loaded;
  };
  void LoadText(TextFile& file);
  void SaveText(TextFile& file);
  void ShowReports(const std::vector<ReportEntry>& entries);
  void SelectionChanged();

  WindowSet& windows_;
  QtAdminHost& host_;
  TextFile donation_;
  TextFile serverLog_;
};

}  // namespace pallax::ui
