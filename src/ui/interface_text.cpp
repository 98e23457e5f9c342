/*
 * Puts translated texts on controls that are found by window and object name. ApplyControlTexts
 * looks up each target and passes it to SetControlText, which picks a helper by slot; the helper
 * tries the widget classes it knows and returns false if none fits. A missing window or control
 * travels through the same path as a null pointer and ends as false, so callers need no checks of
 * their own. Captions, tool tips and labels are made literal on the way.
 */
#include "ui/interface_text.h"

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include "ui/window_set.h"

namespace pallax::ui {

namespace {

bool SetCaption(QObject* target, const QString& text) {
  if (auto* label = qobject_cast<QLabel*>(target)) {
    // The format is set before the text, so the label never interprets the new text as rich text.
    MakePlainLabel(label);
    label->setText(text);
    return true;
  }
  if (auto* button = qobject_cast<QAbstractButton*>(target)) {
    button->setText(LiteralAmpersands(text));
    return true;
  }
  if (auto* group = qobject_cast<QGroupBox*>(target)) {
    group->setTitle(LiteralAmpersands(text));
    return true;
  }
  if (auto* menu = qobject_cast<QMenu*>(target)) {
    menu->setTitle(LiteralAmpersands(text));
    return true;
  }
  if (auto* action = qobject_cast<QAction*>(target)) {
    action->setText(LiteralAmpersands(text));
    return true;
  }
  return false;
}

bool SetPageCaption(QObject* target, const QString& text) {
  auto* page = qobject_cast<QWidget*>(target);
  if (!page) return false;
  // The page sits in the tab widget's stack: look for the tab widget above it.
  for (QWidget* up = page->parentWidget(); up; up = up->parentWidget()) {
    if (auto* tabs = qobject_cast<QTabWidget*>(up)) {
      // The nearest tab widget above decides. A widget nested deeper inside a page is not a page
      // itself, so indexOf gives -1 and nothing is renamed.
      const int index = tabs->indexOf(page);
      if (index < 0) return false;
      tabs->setTabText(index, LiteralAmpersands(text));
      return true;
    }
  }
  return false;
}

// Replaces the former content, unlike AppendLine, which adds below it.
bool SetWholeText(QObject* target, const QString& text) {
  if (auto* memo = qobject_cast<QPlainTextEdit*>(target)) {
    memo->setPlainText(text);
    return true;
  }
  if (auto* memo = qobject_cast<QTextEdit*>(target)) {
    memo->setPlainText(text);
    return true;
  }
  if (auto* label = qobject_cast<QLabel*>(target)) {
    MakePlainLabel(label);
    label->setText(text);
    return true;
  }
  return false;
}

bool AppendLine(QObject* target, const QString& text) {
  if (auto* memo = qobject_cast<QPlainTextEdit*>(target)) {
    memo->appendPlainText(text);
    return true;
  }
  if (auto* memo = qobject_cast<QTextEdit*>(target)) {
    // append() would guess rich text; a cursor inserts the characters as they are.
    QTextCursor cursor(memo->document());
    cursor.movePosition(QTextCursor::End);
    // An empty document already has one block, so the first line goes into it; a new block there
    // would leave a blank line on top.
    if (!memo->document()->isEmpty()) cursor.insertBlock();
    cursor.insertText(text);
    return true;
  }
  if (auto* label = qobject_cast<QLabel*>(target)) {
    MakePlainLabel(label);
    // An empty label takes the text alone, so no line break leads it: "A" and then "B" give two
    // lines.
    label->setText(label->text().isEmpty() ? text : label->text() + "\n" + text);
    return true;
  }
  return false;
}

}  // namespace

QString LiteralAmpersands(const QString& text) {
  QString out = text;
  // replace changes the string in place, hence the copy. "A & B" becomes "A && B", which Qt draws
  // as "A & B".
  return out.replace('&', "&&");
}

QString PlainToolTip(const QString& text) {
  // Text that Qt would show as plain anyway passes unchanged. Other text is escaped and wrapped in
  // a paragraph whose pre setting keeps its spaces and line breaks.
  if (!Qt::mightBeRichText(text)) return text;
  return "<p style='white-space:pre'>" + text.toHtmlEscaped() + "</p>";
}

void MakePlainLabel(QObject* label) {
  if (auto* l = qobject_cast<QLabel*>(label)) l->setTextFormat(Qt::PlainText);
}

QObject* FindControl(QWidget* window, const QString& name) {
  if (!window) return nullptr;
  if (name.isEmpty()) return window;
  // The search covers all descendants, not just direct children, so object names should be unique
  // within a window.
  return window->findChild<QObject*>(name);
}

bool SetControlText(QObject* target, TextSlot slot, const QString& text) {
  if (!target) return false;
  switch (slot) {
    case TextSlot::Caption:
      return SetCaption(target, text);
    case TextSlot::WindowCaption:
      if (auto* window = qobject_cast<QWidget*>(target)) {
        window->setWindowTitle(text);
        return true;
      }
      return false;
    case TextSlot::Hint:
      if (auto* widget = qobject_cast<QWidget*>(target)) {
        widget->setToolTip(PlainToolTip(text));
        return true;
      }
      // A QAction is not a widget, so menu and tool bar entries need their own branch.
      if (auto* action = qobject_cast<QAction*>(target)) {
        action->setToolTip(PlainToolTip(text));
        return true;
      }
      return false;
    case TextSlot::PageCaption:
      return SetPageCaption(target, text);
    case TextSlot::WholeText:
      return SetWholeText(target, text);
    case TextSlot::AppendedLine:
      return AppendLine(target, text);
  }
  return false;
}

int ApplyControlTexts(WindowSet& windows, const std::vector<ControlText>& texts) {
  int applied = 0;
  // The order matters: a whole text followed by appended lines for the same control builds up its
  // content, and the reverse would wipe the lines. The count is of texts applied, so such a
  // control counts several times.
  for (const ControlText& t : texts) {
    QWidget* window = windows.Window(QString::fromStdString(t.window));
    QObject* control = FindControl(window, QString::fromStdString(t.control));
    if (SetControlText(control, t.slot, QString::fromStdString(t.text))) ++applied;
  }
  return applied;
}

}  // namespace pallax::ui
