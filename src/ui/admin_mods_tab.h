// The "Mods Management" page of the admin window TForm4: the mod publishing pipeline, mod editing and deletion (its own
// issue fills it). Until that work lands the page is an empty frame with its title; server writes it adds go through
// remote/server_write.h, its server work through AdminHost (a worker, the window disabled).
#pragma once

#include <QGroupBox>
#include <QWidget>

namespace pallax::ui {

class WindowSet;

class AdminModsTab : public QWidget {
 public:
  static constexpr const char* kTitle = "Mods Management";

  AdminModsTab(WindowSet& windows, QWidget* parent);

  // The page's frame; the page's controls go into it.
  QGroupBox* Frame;

 private:
  WindowSet& windows_;
};

}  // namespace pallax::ui
