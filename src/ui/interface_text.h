// Texts from language files on the controls of the windows.
//
// A text is put on the control with the given object name inside the window
// with the given class name; a window or control that does not exist (yet) is
// passed over, so a window gains its translation by having controls with the
// names of the key table. Texts are always shown as plain text: labels never
// guess rich text, tool tips are escaped, and '&' stays a character instead of
// marking a keyboard shortcut. User-interface thread only.
#pragma once

#include <QObject>
#include <QString>
#include <QWidget>
#include <vector>

#include "i18n/interface_keys.h"

namespace pallax::ui {

class WindowSet;

// The control named name in window (the window itself for an empty name);
// nullptr when there is none.
QObject* FindControl(QWidget* window, const QString& name);

// Puts text on target as slot says; false when target has no such text.
bool SetControlText(QObject* target, TextSlot slot, const QString& text);

// Applies each text to its window's control, in order; returns how many found
// their control.
int ApplyControlTexts(WindowSet& windows, const std::vector<ControlText>& texts);

// text as a caption shown literally where '&' marks a shortcut.
QString LiteralAmpersands(const QString& text);
// text as a tool tip shown literally (tool tips guess rich text).
QString PlainToolTip(const QString& text);
// A label that shows its text literally.
void MakePlainLabel(QObject* label);

}  // namespace pallax::ui
