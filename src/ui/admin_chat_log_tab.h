// The "Chat / Donation / Server Log" page of the admin window TForm4: the donor list, the server change log and the
// users' support reports. Until that work lands the page is an empty frame with its title; server writes it adds go
// through remote/server_write.h, its server work through AdminHost (a worker, the window disabled).
#pragma once

#include <QGroupBox>
#include <QWidget>

namespace pallax::ui {

class WindowSet;

class AdminChatLogTab : public QWidget {
 public:
  static constexpr const char* kTitle = "Chat / Donation / Server Log";

  AdminChatLogTab(WindowSet& windows, QWidget* parent);

  // The page's frame; the page's controls go into it.
  QGroupBox* Frame;

 private:
  WindowSet& windows_;
};

}  // namespace pallax::ui
