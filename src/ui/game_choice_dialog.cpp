/*
 * Offers the found game folders as a list to choose from, and runs the folder search behind a
 * progress dialog. The search works on its own thread and shares one SearchState with the calling
 * thread: progress and result pass under the mutex, the cancel and done flags as atomics. The
 * calling thread polls that state from a timer inside a local event loop, so the worker touches no
 * widget. The list dialog answers with a row number that is also the index into the vector it was
 * built from.
 */
#include "ui/game_choice_dialog.h"

#include <QDialogButtonBox>
#include <QEventLoop>
#include <QLabel>
#include <QProgressDialog>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include "core/paths.h"

namespace pallax::ui {

namespace {

constexpr const char* kChoiceCaption = "Auto Detect";
constexpr const char* kChoiceText = "World of Tanks was found in several places. Choose the one to use:";
constexpr const char* kSearchText = "Searching for World of Tanks in Wine, Lutris, Steam and Bottles folders...";

// What the worker shares with the user-interface thread.
struct SearchState {
  // Guards progress and result; the two flags below are read and written without it.
  std::mutex mu;
  platform::GameSearchProgress progress;
  platform::GameSearchResult result;
  std::atomic<bool> cancel{false};
  // Set after result is stored, so whoever sees it true finds the result complete.
  std::atomic<bool> done{false};
};

}  // namespace

GameChoiceDialog::GameChoiceDialog(const std::vector<platform::GameInstall>& found, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint) {
  setObjectName("GameChoice");
  setWindowTitle(kChoiceCaption);
  auto* label = new QLabel(kChoiceText, this);
  GameList = new QListWidget(this);
  GameList->setObjectName("GameList");
  int widest = 0;
  // Rows keep the order of found, so row n stands for found[n]; sorting the list would break
  // chosen_.
  for (const auto& install : found) {
    const QString folder = QString::fromStdString(PathText(install.gameDir));
    auto* item = new QListWidgetItem(QString::fromUtf8(platform::GameInstallKindText(install.kind)) + "    " + folder);
    item->setToolTip(folder);
    GameList->addItem(item);
    widest = std::max(widest, GameList->fontMetrics().horizontalAdvance(item->text()));
  }
  GameList->setCurrentRow(0);
  auto* buttons = new QDialogButtonBox(this);
  UseButton = buttons->addButton("Use this folder", QDialogButtonBox::AcceptRole);
  UseButton->setObjectName("UseButton");
  CancelButton = buttons->addButton("Cancel", QDialogButtonBox::RejectRole);
  CancelButton->setObjectName("CancelButton");
  auto* v = new QVBoxLayout(this);
  v->addWidget(label);
  v->addWidget(GameList);
  v->addWidget(buttons);
  // Wide enough for the longest folder, within the screen.
  int width = widest + 80;
  if (const QScreen* screen = parent != nullptr ? parent->screen() : nullptr) {
    width = std::min(width, screen->availableGeometry().width() * 9 / 10);
  }
  resize(std::max(width, 720), 260);

  auto take = [this] {
    const int row = GameList->currentRow();
    // Without a current row, as in an empty list, the dialog stays open and chosen_ stays unset.
    if (row < 0) return;
    chosen_ = static_cast<std::size_t>(row);
    accept();
  };
  connect(buttons, &QDialogButtonBox::accepted, this, take);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(GameList, &QListWidget::itemDoubleClicked, this, take);
}

platform::GameSearchResult SearchGameInstallsWithProgress(QWidget* parent) {
  auto state = std::make_shared<SearchState>();
  std::thread worker([state] {
    platform::GameSearchOptions options;
    options.progress = [state](const platform::GameSearchProgress& p) {
      {
        std::lock_guard<std::mutex> lock(state->mu);
        state->progress = p;
      }
      // Returning false is how a pressed Cancel reaches the search, so it takes effect at the next
      // progress call.
      return !state->cancel.load();
    };
    platform::GameSearchResult result = platform::FindGameInstalls(options);
    {
      std::lock_guard<std::mutex> lock(state->mu);
      state->result = std::move(result);
    }
    state->done = true;
  });

  QProgressDialog dialog(kSearchText, "Cancel", 0, 0, parent, Qt::Dialog | Qt::WindowStaysOnTopHint);
  dialog.setObjectName("GameSearchProgress");
  dialog.setWindowTitle(kChoiceCaption);
  dialog.setWindowModality(Qt::WindowModal);
  dialog.setMinimumDuration(400);
  // Otherwise reaching the maximum would reset and hide the dialog while the worker is still
  // running.
  dialog.setAutoReset(false);
  dialog.setAutoClose(false);
  QObject::connect(&dialog, &QProgressDialog::canceled, [state] { state->cancel = true; });

  QEventLoop loop;
  QTimer tick;
  tick.setInterval(25);
  QObject::connect(&tick, &QTimer::timeout, [&] {
    platform::GameSearchProgress p;
    {
      // Copied out so that the lock is free before the dialog calls: setValue on a modal progress
      // dialog can process events, and the worker must not wait for them.
      std::lock_guard<std::mutex> lock(state->mu);
      p = state->progress;
    }
    if (p.total > 0) {
      dialog.setMaximum(p.total);
      dialog.setValue(p.done);
      if (!p.place.empty()) {
        dialog.setLabelText(QString(kSearchText) + "\n" + QString::fromStdString(PathText(p.place)));
      }
    }
    // Cancel does not end the loop by itself; the wait lasts until the worker has stored its
    // result.
    if (state->done) loop.quit();
  });
  tick.start();
  loop.exec();
  worker.join();
  dialog.reset();
  std::lock_guard<std::mutex> lock(state->mu);
  return std::move(state->result);
}

}  // namespace pallax::ui
