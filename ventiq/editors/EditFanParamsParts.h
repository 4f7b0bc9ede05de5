#pragma once
// What the source files of the parameter dialog share (the window in
// EditFanParams.cpp, its form, its controller and its pages): the fan a row
// of the fan list stands for, the log source, the dialog's own messages,
// the help hint of the status bar and the colours of edit fields.

#include "ventiq/core/StructureTreeNodeData.h"

#include <QApplication>
#include <QColor>
#include <QListWidgetItem>
#include <QPalette>
#include <QString>
#include <QWidget>

namespace EditFanParamsParts {
// The fan node a row of the fan list stands for.
inline TStructureTreeNodeData *fanOfRow(const QListWidgetItem *item)
{
    return reinterpret_cast<TStructureTreeNodeData *>(item->data(Qt::UserRole).value<quintptr>());
}

inline const QString kSource = QStringLiteral("Ventilatorparameterdialog");
// The dialog's own posted messages: focus back to the field a check
// refused; the page changed.
inline constexpr int wm_setvalidationfocus = 1034;
inline constexpr int wm_changetab = 1035;
inline const QString kHelpHint = QT_TRANSLATE_NOOP("Tf_EditFanParams", "Press F1 to get help on the currently selected fan parameter");

inline void setBase(QWidget *w, const QColor &c)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Base, c);
    w->setPalette(p);
}

inline QColor buttonFace() { return QApplication::palette().color(QPalette::Button); }
inline QColor windowColor() { return QApplication::palette().color(QPalette::Base); }
} // namespace EditFanParamsParts
