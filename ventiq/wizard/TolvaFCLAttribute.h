#pragma once
// A development tool: the FCL attribute names that the API library offers
// for one device type to the logged-in user's group.

#include <QDialog>

class IruvoMarlun;
class QComboBox;
class QPlainTextEdit;
class QPushButton;

class Tf_fclattribute : public QDialog
{
    Q_OBJECT
public:
    Tf_fclattribute(QWidget *owner, IruvoMarlun *com);
    // Lists the attributes of the selected device type (nothing without a selection).
    void b_sucheClick();

    QComboBox *cb_geraet = nullptr;
    QPlainTextEdit *FAttribute = nullptr;
    QPushButton *b_suche = nullptr;

private:
    IruvoMarlun *FCom;
};
