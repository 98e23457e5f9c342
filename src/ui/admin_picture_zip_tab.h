// The "Picture ZIP" page of the admin window TForm4: the picture archive
// MAP.zip that users' programs download and unpack in one piece. An archive
// is uploaded only when every entry is a picture below IMG\ (the users' own
// check); server work runs on a worker with the admin window disabled.
#pragma once

#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <optional>

namespace pallax::ui {

class WindowSet;
class QtAdminHost;
class ClickLabel;

class AdminPictureZipTab : public QWidget {
  Q_OBJECT
 public:
  static constexpr const char* kTitle = "Picture ZIP";

  AdminPictureZipTab(WindowSet& windows, QtAdminHost& host, QWidget* parent);

  QGroupBox* Frame;
  QPushButton* Button32;  // "Upload new MAP.zip"
  QPushButton* Button33;  // "Delete MAP.zip (Disable this Function)"
  ClickLabel* Label47;    // "Check Status (Click HERE)"
  QLabel* Label48;        // the status
  QPlainTextEdit* Memo12; // how to build the archive

  // The open dialog for "*.zip"; tests put their own here.
  std::function<std::optional<std::filesystem::path>()> chooseArchive;

  void Upload();
  void Delete();
  void CheckStatus();

 private:
  WindowSet& windows_;
  QtAdminHost& host_;
};

}  // namespace pallax::ui
