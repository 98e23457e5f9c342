/*
 * Carries the XVM editor's calls over to the windows. Each method that touches a form wraps its
 * work in RunOnUiThread; the lambdas capture arguments and locals by reference, which holds only
 * because the call waits until the work is done. StartWorker instead passes its work on to the
 * catalogue host.
 */
#include "ui/xvm_window_host.h"

#include <QImage>
#include <QPixmap>

#include "ui/qt_text.h"
#include "ui/ui_thread.h"
#include "ui/window_set.h"
#include "ui/xvm_picture_window.h"
#include "ui/xvm_window.h"

namespace pallax::ui {

QtXvmHost::QtXvmHost(WindowSet& windows, TForm6& form) : windows_(windows), form_(form) {
  setObjectName("QtXvmHost");
}

// The ui:: is needed because this member function hides the free function of the same name.
void QtXvmHost::RunOnUiThread(const std::function<void()>& work) { ui::RunOnUiThread(this, work); }

void QtXvmHost::StartWorker(const std::string& name, std::function<void()> work) {
  windows_.catalogueHost.StartWorker(name, std::move(work));
}

void QtXvmHost::ShowXvmWindow() {
  RunOnUiThread([&] {
    form_.show();
    form_.raise();
    form_.activateWindow();
  });
}

void QtXvmHost::CloseXvmWindow() {
  RunOnUiThread([&] {
    if (windows_.Form8) windows_.Form8->close();
    // hide() sends no close event, so this way out does not refresh the backup.
    form_.hide();
  });
}

void QtXvmHost::SetXvmStatus(const std::string& text) {
  RunOnUiThread([&] { form_.SetStatus(ToQt(text)); });
}

void QtXvmHost::SetXvmTabs(const XvmTabs& tabs) {
  RunOnUiThread([&] { form_.SetTabs(tabs); });
}

void QtXvmHost::ShowXvmCategory(int category, const XvmSlots& filled) {
  RunOnUiThread([&] { form_.ShowCategory(category, filled); });
}

void QtXvmHost::XvmLoadingFinished() {
  RunOnUiThread([&] { form_.FinishLoading(); });
}

void QtXvmHost::ShowXvmPictures(int category, int option, const std::filesystem::path& picture1,
                                const std::optional<std::filesystem::path>& picture2) {
  // Decoded on the calling worker; only the window work waits for the
  // user-interface thread.
  QImage image1(QString::fromStdString(picture1.string()));
  // Stays null without a second picture or when it cannot be read; ShowPictures then hides the
  // lower label.
  QImage image2;
  if (picture2) image2.load(QString::fromStdString(picture2->string()));
  RunOnUiThread([&] {
    // Checked only now, since the window may have been closed during the decoding.
    if (!windows_.Form8 || !form_.isVisible()) return;
    // An unreadable first picture closes the pop-up, so it does not go on showing an earlier one.
    if (image1.isNull()) {
      windows_.Form8->close();
      return;
    }
    // Converted here because QPixmap belongs to the user-interface thread, unlike QImage.
    windows_.Form8->ShowPictures(QPixmap::fromImage(image1), QPixmap::fromImage(image2),
                                 form_.PicturePlace(category, option));
  });
}

void QtXvmHost::CloseXvmPictures() {
  RunOnUiThread([&] {
    if (windows_.Form8) windows_.Form8->close();
  });
}

}  // namespace pallax::ui
