#pragma once
// The failure list's filter: a date range, interfaces, fans (dropped from
// the installation tree), failure kinds and acknowledgement. OK writes the
// process-wide failure filter and asks the failure list to reload; the
// dialog always opens with its defaults, never with the filter in force.

#include "ventiq/core/TolvaData.h"

#include <QDate>
#include <QDialog>

#include <functional>

class QAbstractItemView;
class QCheckBox;
class QDateEdit;
class QGroupBox;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QVBoxLayout;
class TStructureTreeNodeData;

// The FCL failure word an entry of the failure-kind lists stands for.
class TFCLError
{
public:
    explicit TFCLError(const QString &s)
        : FCL(s)
    {
    }
    QString FCL;
};

class TFilter : public QDialog
{
    Q_OBJECT
public:
    TFilter(QWidget *owner, TData *data);
    ~TFilter() override;

    bool FIsAbbruch = false;
    QDate FFromDate, FToDate;
    std::function<void(QObject *)> Callback;

    QDateEdit *DateTimePickervon, *DateTimePickerbis;
    QListWidget *lb_Schnittstellen, *LB_Schnittstellenvis, *lb_Fan, *lb_Fehlerart, *lb_Fehlerartvis;
    QPushButton *b_InterfaceRight, *b_InterfaceLeft, *b_FailureRight, *b_FailureLeft;
    QPushButton *b_DeleteAll, *b_DeleteSelected, *b_SelectAll, *b_OK, *b_Cancel;
    QCheckBox *c_receipted, *c_unreceipted;

    // Moves the selected entry of from to to; warning when there is none.
    void MoveEntry(QListWidget *from, QListWidget *to, const QString &noSelection);
    // A drop from the installation tree (the view whose selection counts).
    void DropFromTree(QAbstractItemView *tree);
    void OKClick();

protected:
    void reject() override { close(); }
    void closeEvent(QCloseEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The dialog's boxes, in the order of the input focus.
    void buildDateBox(QVBoxLayout *top);
    // A box of two lists with buttons between them that move the selected
    // entry across (drags move entries too).
    QGroupBox *listPairBox(const QString &title, const QString &left, const QString &right, const char *leftName, const char *rightName,
                           QListWidget *&l, QListWidget *&r, QPushButton *&toRight, QPushButton *&toLeft);
    void buildFanBox(QVBoxLayout *top);
    void buildAcknowledgementBox(QVBoxLayout *top);
    void connectButtons();
    // The button and a double click on an entry of from move the selected
    // entry to to.
    void connectMove(QPushButton *button, QListWidget *from, QListWidget *to, const QString &noSelection);
    void loadFailureKinds();
    void loadInterfaces();
    void addFan(TStructureTreeNodeData *node);
    TData *FData;
};
