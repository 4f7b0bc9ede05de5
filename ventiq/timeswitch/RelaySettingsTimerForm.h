#pragma once
// The week program of one IO whose input function is the timer ("Time switch
// settings"): the week grid with lime '1' cells and rows of 30 pixels, the
// two set values as legend, and the templates of the time switch dialog.

#include <QDialog>

class QAction;
class QLabel;
class QPushButton;
class TWeekGrid;
class TWeekRuler;

class TIOSettingsTimerForm : public QDialog
{
    Q_OBJECT
public:
    // A Times text that is not exactly 672 '0' or '1' opens as an empty week.
    TIOSettingsTimerForm(QWidget *owner, uint16_t setValue1, uint16_t setValue2, const QString &times, bool mayWrite);
    // The 7 rows joined (672 characters).
    QString GetSwitchTimes() const;
    bool LoadTemplate(const QString &fileName);
    bool SaveTemplate(const QString &fileName, bool firstFilter);

    TWeekGrid *Grid = nullptr;
    TWeekRuler *Ruler = nullptr;
    QLabel *l_SetValue1 = nullptr, *l_SetValue2 = nullptr;
    QPushButton *b_Ok = nullptr, *b_Cancel = nullptr, *b_Help = nullptr;
    // Says why the grid is greyed for a user without the write right.
    QLabel *l_ReadOnly = nullptr;
    QAction *a_DeleteAllTimes = nullptr, *a_LoadTemplate = nullptr, *a_SaveTemplate = nullptr;
};
