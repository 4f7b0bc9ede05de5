#pragma once
// The modulation colour palette dialog: the colours with which the plant
// view shows a fan's modulation level, one per 10 % from 0 % to 100 %, in a
// grid of 11 rows over a working copy. A double click picks the colour of a
// level; the palette can be cleared, reset to the defaults and stored
// (right 2003). Closing stores and hands the copy to the program's palette
// unless cancelled. Non-modal; frees itself on closing.

#include "ventiq/core/ColorManager.h"

#include <QDialog>

class IAuthorizationInfo;
class IruvoMarlun;
class QAction;
class QMenu;
class QMenuBar;
class QPushButton;
class QTableWidget;
class QToolBar;

class Tf_Farbpalette : public QDialog
{
    Q_OBJECT
public:
    Tf_Farbpalette(QWidget *owner, IruvoMarlun *comServer, const IAuthorizationInfo *authorization, TPWMColorList *colors,
                   const QString &appDir = QString());
    ~Tf_Farbpalette() override;

    // The grid from the working copy.
    void RefreshGrid();
    // A double click on row r: entries up to level r x 10, then the picker.
    void EditRow(int row);
    void DeleteAll();
    void RestoreDefaults();
    // Stores the working copy through the API object (right 2003); true
    // when every entry was stored.
    bool StorePalette();

    const TPWMColorList &WorkingCopy() const { return FColors; }

    QTableWidget *vst_Colours;
    QToolBar *tb_Edit;
    QMenu *mm_Edit;
    QAction *mi_Restore, *mi_DeleteAll, *mi_Save, *mi_Help;
    QPushButton *b_OK, *b_Cancel;
    bool FCancelled = false;

protected:
    void closeEvent(QCloseEvent *e) override;
    void reject() override;

private:
    // The menu Edit with its actions and their tool bar; hands back the menu bar.
    QMenuBar *createEditActions();
    void createTable();
    // The tool bar, the table, its hint and the buttons under the menu bar.
    void layOutControls(QMenuBar *menuBar);
    void connectCommands();
    bool mayWrite() const;

    IruvoMarlun *FComServer;
    const IAuthorizationInfo *FAuthorizationManager;
    TPWMColorList *FOriginalColors;
    TPWMColorList FColors;
    QString FAppDir;
};
