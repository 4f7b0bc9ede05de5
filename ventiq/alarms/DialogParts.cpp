/*
 * Builds a button row whose layout has no parent until the caller adds it to its own, while the
 * buttons belong to parent at once.
 */
#include "ventiq/alarms/DialogParts.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPushButton>

QHBoxLayout *OkCancelRow(QWidget *parent, QPushButton *&ok, QPushButton *&cancel)
{
    auto *row = new QHBoxLayout;
    ok = new QPushButton(QCoreApplication::translate("DialogParts", "&OK"), parent);
    cancel = new QPushButton(QCoreApplication::translate("DialogParts", "&Cancel"), parent);
    row->addStretch();
    row->addWidget(ok);
    row->addWidget(cancel);
    return row;
}
