// The "Picture ZIP" page of the admin window TForm4: the picture archive MAP.zip that users download in one piece.
// Until that work lands the page is an empty frame with its title; server
// writes it adds go through remote/server_write.h, its server work through
// AdminHost (a worker, the window disabled).
#pragma once

#include <QGroupBox>
#include <QWidget>

namespace pallax::ui {

class WindowSet;

class AdminPictureZipTab : public QWidget {
 public:
  static constexpr const char* kTitle = "Picture ZIP";

  AdminPictureZipTab(WindowSet& windows, QWidget* parent);

  // The page's frame; the page's controls go into it.
  QGroupBox* Frame;

 private:
  WindowSet& windows_;
};

}  // namespace pallax::ui
