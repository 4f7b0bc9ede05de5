#pragma once
// Pieces the alarm dialogs share.

#include <QDialog>

class QHBoxLayout;
class QPushButton;
class QWidget;

// A row with OK and Cancel at its right end; the buttons are made with
// parent as their owner and handed back in ok and cancel.
QHBoxLayout *OkCancelRow(QWidget *parent, QPushButton *&ok, QPushButton *&cancel);

// Runs a new dialog modally and deletes it (nullptr), or shows it without
// blocking, deleted when it closes (the dialog).
template <class Dialog>
Dialog *ExecOrShow(Dialog *dialog, bool modal)
{
    if (modal) {
        dialog->exec();
        delete dialog;
        return nullptr;
    }
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
    return dialog;
}
