#include "ui/chat_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QUrl>
#include <QVBoxLayout>

#ifdef PALLAX_HAVE_WEBENGINE
#include <QWebEngineView>
#endif

#include "catalogue/server_settings.h"
#include "platform/platform.h"
#include "ui/main_window.h"
#include "ui/main_window_icons.h"
#include "ui/qt_text.h"
#include "ui/window_set.h"

namespace pallax::ui {

namespace {

// Icon bar pictures (hover, normal) used by the chat column.
constexpr int kSupportHover = 12, kSupportNormal = 13;
constexpr int kRefreshHover = 10, kRefreshNormal = 11;
constexpr int kDonateNormal = 15;

ClickLabel* Picture(const QString& name, const QString& hint, int hover, int normal, QWidget* parent) {
  auto* image = new ClickLabel(parent);
  image->setObjectName(name);
  image->setToolTip(hint);
  image->setCursor(Qt::PointingHandCursor);
  image->setPixmap(IconBarPicture(normal));
  if (hover >= 0) {
    QObject::connect(image, &ClickLabel::entered, image, [image, hover] { image->setPixmap(IconBarPicture(hover)); });
    QObject::connect(image, &ClickLabel::left, image, [image, normal] { image->setPixmap(IconBarPicture(normal)); });
  }
  return image;
}

void SetStatus(QLabel& panel, bool online) {
  panel.setText(online ? "Admin: ONLINE" : "Admin: OFFLINE");
  panel.setStyleSheet(online ? "color: rgb(0,255,0); font-weight: bold;" : "color: rgb(255,0,0); font-weight: bold;");
}

#ifdef PALLAX_HAVE_WEBENGINE
// Whether the embedded engine may show pages here: a display to draw on and a
// sandbox that runs.
bool WebViewUsable() {
  if (QGuiApplication::platformName() == QLatin1String("offscreen")) return false;
  return platform::WebSandboxCanRun();
}
#endif

}  // namespace

TForm5::TForm5(WindowSet& windows, QWidget* parent) : QWidget(parent, Qt::Window), windows_(windows) {
  setObjectName("TForm5");
  setWindowTitle("Pallax Chat");
  resize(900, 600);

  auto* h = new QHBoxLayout(this);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(0);
  auto* column = new QWidget(this);
  column->setObjectName("LeftColumn");
  column->setFixedWidth(161);
  auto* v = new QVBoxLayout(column);
  v->setContentsMargins(6, 6, 6, 6);

  Panel3 = new ClickLabel(column);
  Panel3->setObjectName("Panel3");
  Panel3->setToolTip("Click for refresh");
  Panel3->setAlignment(Qt::AlignCenter);
  Panel3->setFrameShape(QFrame::StyledPanel);
  Panel3->setMinimumHeight(26);
  SetStatus(*Panel3, false);
  v->addWidget(Panel3);

  auto* pictures = new QHBoxLayout;
  Image2 = Picture("Image2", "Tech Support", kSupportHover, kSupportNormal, column);
  Image3 = Picture("Image3", "Refresh Chat", kRefreshHover, kRefreshNormal, column);
  pictures->addWidget(Image2);
  pictures->addWidget(Image3);
  v->addLayout(pictures);

  auto* donorsCaption = new QLabel("Donators", column);
  donorsCaption->setTextFormat(Qt::PlainText);
  v->addWidget(donorsCaption);
  Memo1 = new QPlainTextEdit(column);
  Memo1->setObjectName("Memo1");
  Memo1->setReadOnly(true);
  Memo1->setFrameShape(QFrame::NoFrame);
  v->addWidget(Memo1, 1);
  Image1 = Picture("Image1", "Donate", -1, kDonateNormal, column);
  v->addWidget(Image1, 0, Qt::AlignHCenter);

  Button1 = new QPushButton("Reload Chat", column);
  Button1->setObjectName("Button1");
  Button2 = new QPushButton("refresh", column);
  Button2->setObjectName("Button2");
  Button3 = new QPushButton("Technical Support", column);
  Button3->setObjectName("Button3");
  for (QPushButton* b : {Button1, Button2, Button3}) {
    b->hide();
    v->addWidget(b);
  }
  h->addWidget(column);

  pageArea_ = new QWidget(this);
  pageArea_->setObjectName("PageArea");
  pageArea_->setLayout(new QVBoxLayout);
  pageArea_->layout()->setContentsMargins(0, 0, 0, 0);
  h->addWidget(pageArea_, 1);

  // Without the embedded engine: the address and a button for the browser.
  fallback_ = new QWidget(pageArea_);
  fallback_->setObjectName("PageFallback");
  auto* f = new QVBoxLayout(fallback_);
  f->addStretch(1);
  auto* explain = new QLabel("The chat page opens in your web browser:", fallback_);
  explain->setTextFormat(Qt::PlainText);
  explain->setAlignment(Qt::AlignCenter);
  PageAddress = new QLabel(fallback_);
  PageAddress->setObjectName("PageAddress");
  PageAddress->setTextFormat(Qt::PlainText);
  PageAddress->setAlignment(Qt::AlignCenter);
  PageAddress->setTextInteractionFlags(Qt::TextSelectableByMouse);
  PageAddress->setWordWrap(true);
  OpenInBrowser = new QPushButton("Open the chat in the browser", fallback_);
  OpenInBrowser->setObjectName("OpenInBrowser");
#ifdef PALLAX_HAVE_WEBENGINE
  const char* why = "The embedded browser does not run here: its sandbox cannot run for the root user, "
                    "without a display, or when the environment switches it off.";
#else
  const char* why = "This build has no embedded browser (Qt WebEngine).";
#endif
  auto* reason = new QLabel(why, fallback_);
  reason->setObjectName("PageFallbackReason");
  reason->setTextFormat(Qt::PlainText);
  reason->setAlignment(Qt::AlignCenter);
  reason->setWordWrap(true);
  reason->setEnabled(false);
  f->addWidget(explain);
  f->addWidget(PageAddress);
  f->addWidget(OpenInBrowser, 0, Qt::AlignHCenter);
  f->addSpacing(12);
  f->addWidget(reason);
  f->addStretch(1);
  pageArea_->layout()->addWidget(fallback_);

  openWebPage = [](const std::string& address) { return platform::OpenWebPage(address); };
  connect(OpenInBrowser, &QPushButton::clicked, this, [this] {
    if (!openWebPage(shownAddress_.toStdString())) {
      windows_.ctx.log.AddLogLine("ERROR: the page could not be opened in the browser: " + shownAddress_.toStdString());
    }
  });
  connect(Button1, &QPushButton::clicked, this, &TForm5::ReloadPage);
  connect(Image3, &ClickLabel::clicked, this, &TForm5::ReloadPage);
  connect(Button2, &QPushButton::clicked, this, &TForm5::Refresh);
  connect(static_cast<ClickLabel*>(Panel3), &ClickLabel::clicked, this, &TForm5::Refresh);
  auto support = [this] { windows_.MainForm->echnicalSupport1->trigger(); };
  connect(Button3, &QPushButton::clicked, this, support);
  connect(Image2, &ClickLabel::clicked, this, support);
  connect(Image1, &ClickLabel::clicked, this, [this] { windows_.MainForm->withPaypal1->trigger(); });

  // The window sees key strokes before its controls.
  qApp->installEventFilter(this);
  // Until the server settings name the chat page.
  chatPage_ = ToQt(BuiltinChatPage());
  ShowAddress(QString());
}

TForm5::~TForm5() { qApp->removeEventFilter(this); }

void TForm5::EnsurePageView() {
  if (pageViewChosen_) return;
  pageViewChosen_ = true;
#ifdef PALLAX_HAVE_WEBENGINE
  if (!WebViewUsable()) return;
  auto* view = new QWebEngineView(pageArea_);
  view->setObjectName("WebBrowser1");
  fallback_->hide();
  pageArea_->layout()->addWidget(view);
  webView_ = view;
#endif
}

void TForm5::ShowAddress(const QString& address) {
  shownAddress_ = address;
  PageAddress->setText(address.isEmpty() ? QString("(no chat page)") : address);
  OpenInBrowser->setEnabled(platform::IsWebLink(address.toStdString()));
#ifdef PALLAX_HAVE_WEBENGINE
  // The engine loads only web pages; anything else stays blank.
  if (auto* view = qobject_cast<QWebEngineView*>(webView_)) {
    if (platform::IsWebLink(address.toStdString())) view->load(QUrl(address));
  }
#endif
}

void TForm5::SetChatPageAddress(const QString& address) { chatPage_ = address; }

void TForm5::Navigate(const QString& address) {
  EnsurePageView();
  ShowAddress(address);
}

void TForm5::ReloadPage() { Navigate(chatPage_); }

void TForm5::OpenChat() {
  show();
  raise();
  activateWindow();
  ReloadPage();
  (void)presence_.Announce(windows_.ctx);  // a failure was shown
  Refresh();
}

void TForm5::ShowBlocked() {
  EnsurePageView();
  Button1->hide();
  Image3->hide();
  show();
}

void TForm5::Refresh() {
  const ChatSideState state = RefreshChatSide(windows_.ctx);
  if (state.adminOnline) SetStatus(*Panel3, *state.adminOnline);
  if (state.donors) Memo1->setPlainText(ToQt(*state.donors).join('\n'));
  windows_.ctx.Ui().SetTransferPosition(0);
  emit refreshed();
}

void TForm5::ProgramEnds() { presence_.WithdrawAtEnd(windows_.ctx); }

void TForm5::closeEvent(QCloseEvent* e) {
  QWidget::closeEvent(e);
  (void)presence_.Withdraw(windows_.ctx);  // a failure was shown
  emit closed();
}

bool TForm5::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::KeyPress && webView_) {
    auto* key = static_cast<QKeyEvent*>(e);
    auto* widget = qobject_cast<QWidget*>(watched);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    // Once per key stroke: a stroke the focused control ignores travels on to
    // its parents and passes here again.
    if (enter && widget && widget == QApplication::focusWidget() && widget->window() == this) {
      // Ctrl+M right after Enter, to the page only; Enter goes on as usual.
      QWidget* target = webView_->focusProxy() ? webView_->focusProxy() : webView_;
      QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, Qt::Key_M, Qt::ControlModifier, "\r"));
      QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyRelease, Qt::Key_M, Qt::ControlModifier, "\r"));
    }
  }
  return QWidget::eventFilter(watched, e);
}

}  // namespace pallax::ui
