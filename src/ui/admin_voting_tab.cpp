/*
 * Counts the votes of a chosen folder and shows them as nine bars with numbers and a list of
 * texts. LoadFolder asks chooseFolder for the folder and gives the host two callbacks: the first
 * counts into a shared VoteCounts, the second passes it to ShowCounts. The spin box only sets the
 * scale of the bars and does not touch the counts.
 */
#include "ui/admin_voting_tab.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QVBoxLayout>
#include <memory>

#include "ui/admin_host.h"
#include "ui/qt_text.h"
#include "ui/window_set.h"

namespace pallax::ui {

AdminVotingTab::AdminVotingTab(WindowSet& windows, QtAdminHost& host, QWidget* parent)
    : QWidget(parent), windows_(windows), host_(host) {
  setObjectName("VotingPage");
  Frame = new QGroupBox(kTitle, this);
  Frame->setObjectName("VotingPageFrame");
  auto* grid = new QGridLayout(Frame);
  for (int i = 0; i < 9; ++i) {
    bars[i] = new QProgressBar(Frame);
    bars[i]->setObjectName("ProgressBar" + QString::number(i + 1));
    // This maximum has to match the start value of SpinEdit1 by hand, because that value is set
    // before valueChanged is connected.
    bars[i]->setRange(0, 300);
    bars[i]->setValue(0);
    bars[i]->setTextVisible(false);
    counts[i] = new QLabel("XX", Frame);
    // Widget names count on from fixed numbers: i = 8 gives ProgressBar9 and Label60.
    counts[i]->setObjectName("Label" + QString::number(52 + i));
    grid->addWidget(new QLabel("Vote " + QString::number(i + 1), Frame), i, 0);
    grid->addWidget(bars[i], i, 1);
    grid->addWidget(counts[i], i, 2);
  }
  SpinEdit1 = new QSpinBox(Frame);
  SpinEdit1->setObjectName("SpinEdit1");
  // The lower limit of 1 keeps the bars' range from becoming 0 to 0, which Qt draws as a busy
  // indicator.
  SpinEdit1->setRange(1, 1000000);
  SpinEdit1->setValue(300);
  Button29 = new QPushButton("Load Local Vote Folder", Frame);
  Button29->setObjectName("Button29");
  Memo14 = new QPlainTextEdit(Frame);
  Memo14->setObjectName("Memo14");
  Memo14->setReadOnly(true);
  grid->addWidget(new QLabel("Max of Progressbar", Frame), 9, 0);
  grid->addWidget(SpinEdit1, 9, 1);
  grid->addWidget(Button29, 10, 0, 1, 3);
  grid->addWidget(Memo14, 0, 3, 11, 1);
  grid->setColumnStretch(1, 1);
  grid->setColumnStretch(3, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Frame);

  chooseFolder = [this]() -> std::optional<std::filesystem::path> {
    const QString dir = QFileDialog::getExistingDirectory(this, kVoteFolderDialogTitle,
                                                          QCoreApplication::applicationDirPath());
    if (dir.isEmpty()) return std::nullopt;
    return std::filesystem::path(dir.toStdString());
  };
  connect(SpinEdit1, &QSpinBox::valueChanged, this, [this](int max) {
    for (auto* bar : bars) bar->setMaximum(max);
  });
  connect(Button29, &QPushButton::clicked, this, &AdminVotingTab::LoadFolder);
}

// A cancelled dialog and an unset chooseFolder end the same way: nothing is counted, and the host
// is still told that the work is finished.
void AdminVotingTab::LoadFolder() {
  const auto folder = chooseFolder ? chooseFolder() : std::nullopt;
  if (!folder) {
    host_.AdminWorkFinished();
    return;
  }
  // Both callbacks share ownership, so the counts stay alive until the second one has shown them,
  // even after this method has returned.
  auto result = std::make_shared<VoteCounts>();
  const std::filesystem::path dir = *folder;
  AppContext& ctx = windows_.ctx;
  host_.RunServerWork(
      "votecount",
      [result, dir, &ctx] {
        *result = CountVoteFolder(dir);
        std::string text = "ok: " + std::to_string(result->files) + " vote files";
        if (!result->uncounted.empty()) {
          text += "\n\nNot counted (no valid vote at their end):";
          for (const auto& f : result->uncounted) text += "\n" + f;
        }
        ctx.Inform(text);
      },
      [this, result] { ShowCounts(*result); });
}

void AdminVotingTab::ShowCounts(const VoteCounts& result) {
  for (std::size_t i = 0; i < 9; ++i) {
    // QProgressBar ignores a value above its maximum and would keep the old one, hence the cap.
    // With a maximum of 300, a count of 450 fills the bar at 300 while the label says 450.
    bars[i]->setValue(std::min(result.counts[i], bars[i]->maximum()));
    counts[i]->setText(QString::number(result.counts[i]));
  }
  QStringList lines;
  for (const auto& l : result.texts) lines << ToQt(l);
  Memo14->setPlainText(lines.join('\n'));
}

}  // namespace pallax::ui
