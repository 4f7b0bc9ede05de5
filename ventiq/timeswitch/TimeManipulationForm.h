#pragma once
// "Manipulation of time and day of week": a test tool for the time switches.
// It sets a simulated date and time, or ends the simulation, in the main
// program's test clock (the global time switch) and in the API library's
// (the IO engine) together. Dates and times go to the library as the common
// date texts, which both sides read alike.

#include <QDialog>

class QCheckBox;
class QDateEdit;
class QPushButton;
class TTimePicker;
class TData;

class Tf_TimeManipulation : public QDialog
{
    Q_OBJECT
public:
    Tf_TimeManipulation(TData *data, QWidget *owner);

    // OK: both clocks set or stopped; false (the error shown) when the typed
    // time is no time of day or the API refused, and the dialog stays open
    // with nothing set.
    bool Apply();

    QDateEdit *dtp_Date = nullptr;
    TTimePicker *dtp_Time = nullptr;
    QCheckBox *cb_Active = nullptr;
    QPushButton *b_Ok = nullptr, *b_Cancel = nullptr;

protected:
    // Escape closes as Cancel does, so the closing message goes out.
    void keyPressEvent(QKeyEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    TData *FData;
    bool FClosed = false;
};
