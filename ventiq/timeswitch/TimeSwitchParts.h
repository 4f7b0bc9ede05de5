#pragma once
// Pieces the time switch dialogs share.

#include <QStringList>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QString;
class QWidget;

// A label in bold type, made for parent.
QLabel *BoldLabel(const QString &text, QWidget *parent);

// OK, Cancel and Help after a stretch at the end of row, made for parent;
// texts holds their captions in that order (each dialog's own catalogue
// entries). The buttons are handed back in ok, cancel and help.
void AddOkCancelHelp(QHBoxLayout *row, QWidget *parent, const QStringList &texts, QPushButton *&ok, QPushButton *&cancel,
                     QPushButton *&help);
