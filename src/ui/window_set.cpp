#include "ui/window_set.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>

#include "ui/catalogue_view.h"
#include "ui/language_host.h"
#include "ui/main_window.h"

namespace pallax::ui {

template <class W, class... Args>
W* WindowSet::Create(Args&&... args) {
  auto window = std::make_unique<W>(std::forward<Args>(args)...);
  W* raw = window.get();
  order_ << raw->objectName();
  owned_.push_back(std::move(window));
  return raw;
}

WindowSet::WindowSet(AppContext& context) : ctx(context), frontEnd(*this) {
  ctx.prompter = &frontEnd;
  ctx.ui = &frontEnd;

  auto main = std::make_unique<TMainForm>(*this);
  MainForm = main.get();
  order_ << MainForm->objectName();
  owned_.push_back(std::move(main));

  LogForm = Create<TLogForm>();
  Form3 = Create<TForm3>(*this);
  Form4 = Create<TForm4>(*this);
  Form13 = Create<TForm13>();
  Form14 = Create<TForm14>();
  Form5 = Create<TForm5>(*this);
  ChangeLog = Create<TChangeLog>();
  Form1 = Create<TForm1>();
  Form2 = Create<TForm2>();
  Form6 = Create<TForm6>(*this);
  Form7 = Create<TForm7>();
  // The picture pop-up belongs to the XVM settings window.
  Form8 = Create<TForm8>(Form6);
  // The support and vote windows open over the main window.
  Form9 = Create<TForm9>(*this, MainForm);
  Form10 = Create<TForm10>();
  Form11 = Create<TForm11>(*this);
  Form12 = Create<TForm12>();
  Form15 = Create<TForm15>(*this, nullptr, MainForm);

  Form2->SetMainWindow(MainForm);
  Form14->SetMainWindow(MainForm);
  Form14->SetGameDirFieldSource([this] { return catalogueHost.GameDirField(); });
  // A blocked start ends the program with the chat window.
  QObject::connect(Form5, &TForm5::closed, MainForm, [this] {
    if (ctx.state.CloseWithChat) MainForm->close();
  });
  // Closing the start message brings the main window to the front.
  QObject::connect(Form12, &TForm12::closed, MainForm, [this] {
    MainForm->raise();
    MainForm->activateWindow();
  });
  LogForm->Attach(ctx.log);
  catalogueView = new CatalogueView(*this);
  languageHost_ = std::make_unique<QtLanguageHost>(*this);
}

QWidget* WindowSet::Window(const QString& className) const {
  for (const auto& window : owned_) {
    if (window->objectName() == className) return window.get();
  }
  return nullptr;
}

WindowSet::~WindowSet() {
  // Workers may still wait for the windows: let them finish first.
  MainForm->CancelPendingStartup();
  catalogueHost.workers().WaitAll();
  // An admin's presence on the server ends with the program.
  Form5->ProgramEnds();
  // The log must not call into a destroyed window.
  ctx.log.SetListener(nullptr);
  if (ctx.prompter == &frontEnd) ctx.prompter = nullptr;
  if (ctx.ui == &frontEnd) ctx.ui = nullptr;
  // Destroy in reverse creation order; the main window last.
  while (!owned_.empty()) owned_.pop_back();
}

namespace {

// Fusion with check boxes and radio buttons drawn for a dark window: Fusion
// draws their frames a shade off the background and the mark in the text
// colour at low contrast, so on a dark palette an unchecked control and the
// selected dot nearly vanish. Here every state has a light frame (the accent
// colour under the mouse), and the mark is drawn in the accent colour.
class DarkStyle : public QProxyStyle {
 public:
  DarkStyle() : QProxyStyle(QStyleFactory::create("Fusion")) {}

  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
    switch (element) {
      case PE_IndicatorRadioButton:
        DrawIndicator(true, *option, *painter);
        return;
      case PE_IndicatorCheckBox:
      case PE_IndicatorItemViewItemCheck:
        DrawIndicator(false, *option, *painter);
        return;
      default:
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
  }

 private:
  static void DrawIndicator(bool radio, const QStyleOption& option, QPainter& painter) {
    const QPalette& pal = option.palette;
    const bool enabled = option.state & State_Enabled;
    const bool hover = enabled && (option.state & State_MouseOver);
    const bool on = option.state & State_On;
    const bool partial = option.state & State_NoChange;
    const QColor accent = pal.color(QPalette::Active, QPalette::Highlight);
    const QColor frame = !enabled ? pal.color(QPalette::Disabled, QPalette::WindowText)
                         : hover  ? accent
                                  : pal.color(QPalette::Active, QPalette::WindowText).darker(125);
    const QColor fill = enabled ? pal.color(QPalette::Active, QPalette::Base) : pal.color(QPalette::Active, QPalette::Window);
    const QColor mark = enabled ? accent : pal.color(QPalette::Disabled, QPalette::WindowText);

    const int side = qMin(option.rect.width(), option.rect.height()) - 1;
    QRectF box(0, 0, side, side);
    box.moveCenter(QRectF(option.rect).center());
    box.adjust(0.75, 0.75, -0.75, -0.75);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(frame, 1.5));
    painter.setBrush(fill);
    if (radio) {
      painter.drawEllipse(box);
      if (on) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(mark);
        const qreal inset = box.width() * 0.26;
        painter.drawEllipse(box.adjusted(inset, inset, -inset, -inset));
      }
    } else {
      painter.drawRoundedRect(box, 2, 2);
      if (partial) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(mark);
        const qreal inset = box.width() * 0.25;
        painter.drawRect(QRectF(box.left() + inset, box.center().y() - 1.25, box.width() - 2 * inset, 2.5));
      } else if (on) {
        painter.setPen(QPen(mark, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        const qreal w = box.width(), h = box.height();
        QPainterPath tick;
        tick.moveTo(box.left() + w * 0.22, box.top() + h * 0.52);
        tick.lineTo(box.left() + w * 0.42, box.top() + h * 0.72);
        tick.lineTo(box.left() + w * 0.78, box.top() + h * 0.30);
        painter.drawPath(tick);
      }
    }
    painter.restore();
  }
};

}  // namespace

void ApplyDarkStyle() {
  QApplication::setStyle(new DarkStyle);
  QPalette p;
  const QColor window(37, 39, 43), base(27, 29, 32), text(222, 224, 228), mid(60, 63, 68);
  const QColor accent(214, 140, 44);
  p.setColor(QPalette::Window, window);
  p.setColor(QPalette::WindowText, text);
  p.setColor(QPalette::Base, base);
  p.setColor(QPalette::AlternateBase, window);
  p.setColor(QPalette::ToolTipBase, base);
  p.setColor(QPalette::ToolTipText, text);
  p.setColor(QPalette::Text, text);
  p.setColor(QPalette::Button, mid);
  p.setColor(QPalette::ButtonText, text);
  p.setColor(QPalette::BrightText, Qt::red);
  p.setColor(QPalette::Link, accent.lighter(120));
  p.setColor(QPalette::Highlight, accent);
  p.setColor(QPalette::HighlightedText, Qt::black);
  p.setColor(QPalette::Disabled, QPalette::Text, QColor(120, 120, 120));
  p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(120, 120, 120));
  p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(120, 120, 120));
  QApplication::setPalette(p);
}

}  // namespace pallax::ui
