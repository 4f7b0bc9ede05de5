#pragma once
// The structure editor's small dialogs: zones in series below a zone, fans
// in a row or column of the floor plan (modeless, takes plan double clicks),
// and the origin and primary lines of the plant view's edit grid.

#include <QDialog>
#include <QPointer>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QTreeWidgetItem;
class TFanEdit;

class TFrmAddZone : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmAddZone(QWidget *owner);
    QLabel *St_ParentName = nullptr;
    QLineEdit *E_Name = nullptr, *e_Anz = nullptr;
    QPushButton *b_hinzu = nullptr, *b_abbrechen = nullptr;
    TFanEdit *Edit = nullptr;
    void b_hinzuClick();
};

class TFrmAddFan : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmAddFan(QWidget *owner);
    ~TFrmAddFan() override;
    QLabel *Stt_Vater = nullptr;
    QLineEdit *E_Name = nullptr, *e_Anz = nullptr, *E_XPosition = nullptr, *E_YPosition = nullptr, *e_Abstand = nullptr;
    QComboBox *cb_Richtung = nullptr;
    QPushButton *b_hinzu = nullptr, *BitBtn2 = nullptr;
    QTreeWidgetItem *Node = nullptr;
    TFanEdit *Edit = nullptr;
    void b_hinzuClick();
    // A double click on the floor plan at this plan position.
    void MouseClick(int x, int y);
};

// The open add-fan dialog (null while none is open).
extern QPointer<TFrmAddFan> FrmAddFan;

void ShowAddZoneDialog(QWidget *owner, QTreeWidgetItem *node, TFanEdit *edit);
void ShowAddFanDialog(QWidget *owner, QTreeWidgetItem *node, TFanEdit *edit);

// The values of the plant view's edit grid.
struct TEditGridValues
{
    uint16_t FXOffset = 0, FYOffset = 0, FPrimaryHorizontalInterval = 1, FPrimaryVerticalInterval = 1;
    bool ThicknesShowsSpacing = false;
};

class Tf_GridSettings : public QDialog
{
    Q_OBJECT
public:
    Tf_GridSettings(QWidget *owner, TEditGridValues *grid, int iconWidth, int iconHeight, int spacing);
    bool GridThicknessShowsSpacing() const;
    QLineEdit *tf_XOffset = nullptr, *tf_YOffset = nullptr;
    QSlider *trb_PrimaryHoriz = nullptr, *trb_PrimaryVert = nullptr;
    QCheckBox *c_GridLineWidth = nullptr;
    QLabel *l_IconWidth = nullptr, *l_IconHeight = nullptr, *l_FanSpacing = nullptr;
    QPushButton *b_OK = nullptr, *b_Cancel = nullptr, *b_Help = nullptr;
    void b_OKClick();

private:
    TEditGridValues *FGridSettings;
};
