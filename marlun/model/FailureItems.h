#pragma once
// Splitting of the texts around the failure log (QtCore only, so that the
// fuzz target needs nothing else).
//
// Failure words of an answer: FailureItemList takes the text after the first
// ")" and then after the first ","; TakeFailureItem hands out one word after
// the other: up to the next comma (when it is not the first character), else
// up to the ")" and the list is done. A word is trimmed and cut at a ")";
// "ERR_ATTRIBUTE_NOT_AVAILABLE" becomes "ERR_UNKNOWN". False when the part
// taken was empty (the walk ends). The list shrinks with every call.
//
// Filter lists: SplitListText splits like a comma text: commas and
// characters up to the blank separate items, "..." keeps them ("" inside is
// one quote), a comma right before the end adds an empty item; every item is
// trimmed.

#include <QString>
#include <QStringList>

QString FailureItemList(const QString &fcl);
bool TakeFailureItem(QString &List, QString &item);
QStringList SplitListText(const QString &text);
