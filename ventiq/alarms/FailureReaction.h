#pragma once
// The failure reactions of the active configuration: whether failures are
// logged and for how long they are kept, whether a report is printed
// automatically and on which printer, whether an alarm mail is sent and
// whether the failure relay of the USB relay box is set; the relay can be
// reset and tested here, and the e-mail settings opened.

#include "ventiq/core/TolvaData.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QAction;

class Tf_FehlerReaktion : public QDialog
{
    Q_OBJECT
public:
    Tf_FehlerReaktion(QWidget *owner, TData *data);
    ~Tf_FehlerReaktion() override;

    bool FIsChange = false;
    QString FDefaultPrinter;
    // The keep time read (kept when no entry of the list is selected).
    int32_t FLoadedKeepTime = 0;

    QCheckBox *c_protokollieren, *c_protokolldruck, *c_email, *c_relais;
    QComboBox *cb_fehlerloeschen, *cb_drucker;
    QLabel *l_loeschen, *l_drucker;
    // Says that the first report after mail or print is switched on lists
    // the failures logged before it.
    QLabel *l_ReportNote;
    QPushButton *b_Reset, *b_Test, *b_OK, *b_Cancel;
    QAction *mi_EmailSettings, *mi_Help;

    void LoadSettings();
    void SelectPrinter(const QString &name);
    void SaveSettings();
    void ResetRelay();
    void TestRelay();
    void OpenEmailSettings();

protected:
    void reject() override { close(); }
    void closeEvent(QCloseEvent *e) override;

private:
    // Sets and resets relay bits of the relay box; a failure is shown, a
    // successful test too.
    void setRelay(int32_t set, int32_t reset, bool test);
    TData *FData;
    bool FClosed = false;
};

// The menu's entry: a new dialog, non-modal, freed on closing.
Tf_FehlerReaktion *ShowFailureReactions(QWidget *owner, TData *data, bool modal);
