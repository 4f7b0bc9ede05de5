/*
 * Builds the small widgets that the time switch dialogs have in common, with each widget owned by
 * the parent passed in.
 */
#include "ventiq/timeswitch/TimeSwitchParts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

QLabel *BoldLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    return label;
}

void AddOkCancelHelp(QHBoxLayout *row, QWidget *parent, const QStringList &texts, QPushButton *&ok, QPushButton *&cancel,
                     QPushButton *&help)
{
    row->addStretch(1);
    // A list shorter than three gives the missing captions as empty text instead of failing.
    ok = new QPushButton(texts.value(0), parent);
    cancel = new QPushButton(texts.value(1), parent);
    help = new QPushButton(texts.value(2), parent);
    for (QPushButton *b : {ok, cancel, help})
        row->addWidget(b);
}
