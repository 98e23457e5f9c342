// The "XVM Options" page of the admin window TForm4: the XVM option files and their categories.
// Until that work lands the page is an empty frame with its title; server
// writes it adds go through remote/server_write.h, its server work through
// AdminHost (a worker, the window disabled).
#pragma once

#include <QGroupBox>
#include <QWidget>

namespace pallax::ui {

class WindowSet;

class AdminXvmTab : public QWidget {
 public:
  static constexpr const char* kTitle = "XVM Options";

  AdminXvmTab(WindowSet& windows, QWidget* parent);

  // The page's frame; the page's controls go into it.
  QGroupBox* Frame;

 private:
  WindowSet& windows_;
};

}  // namespace pallax::ui
