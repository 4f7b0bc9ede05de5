#pragma once
// The about box: product name, the version of the running program file and
// the maker's details, closed with OK.

#include <QDialog>

class QLabel;
class QPushButton;

class TInfoForm : public QDialog
{
    Q_OBJECT
public:
    // versionFile: the module whose version is shown (default: the running
    // program's own file).
    explicit TInfoForm(QWidget *parent = nullptr, const QString &versionFile = QString());

    QLabel *l_version = nullptr;
    QPushButton *b_Close = nullptr;
};
