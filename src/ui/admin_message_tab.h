// The "Server Message" page of the admin window TForm4: the start message
// every user sees (and that can keep ordinary users out), with its picture.
// "Save Message " works only after the status line loaded the server's copy,
// and asks when that copy changed since; a blocking message is confirmed
// first and needs an http or https page. Server work runs on a worker with
// the admin window disabled.
#pragma once

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <optional>

#include "admin/server_messages.h"

namespace pallax::ui {

class WindowSet;
class QtAdminHost;
class RadioGroup;
class ClickLabel;

class AdminMessageTab : public QWidget {
  Q_OBJECT
 public:
  static constexpr const char* kTitle = "Server Message";

  AdminMessageTab(WindowSet& windows, QtAdminHost& host, QWidget* parent);

  QGroupBox* Frame;
  RadioGroup* RadioGroup5;  // "Message Options"
  QPlainTextEdit* Memo8;    // the message
  QLineEdit* Edit28;        // "Chat Link for blocked server"
  QPlainTextEdit* Memo9;    // status: the server's message
  QLabel* Label31;          // "Start of Pallax allowed: "
  ClickLabel* Label29;      // "Check Message STATUS on SERVER: (Click here for refresh)"
  QPushButton* Button19;    // "Save Message "
  QPushButton* Button20;    // "Remove Message"
  QLabel* Image7;           // the picture
  QPushButton* Button36;    // "Upload Picture"
  QPushButton* Button37;    // "Delete Picture"
  ClickLabel* Label49;      // "Check Picture STATUS on SERVER: (Click here for refresh)"

  // The picture dialog; tests put their own here.
  std::function<std::optional<std::filesystem::path>()> choosePicture;

  void LoadStatus();
  void SaveMessage();
  void RemoveMessage();
  void UploadPicture();
  void DeletePicture();
  void LoadPicture();

 private:
  void ShowStatus(const ServerText& text);

  WindowSet& windows_;
  QtAdminHost& host_;
  ServerText loaded_;  // the server's copy as the last status load found it
};

}  // namespace pallax::ui
