#pragma once
// The write-failure window of the parameter dialog: one row per failed SET
// command with the fan's logical and physical address, the interface, the
// parameter and the cause in words; the list can be copied as text.

#include <QDialog>
#include <QString>

class QLabel;
class QTreeWidget;
class QToolButton;
class QPushButton;

// Display text of an FCL error name.
QString FCLErrorText(const QString &value);

class TEditFehlerliste : public QDialog
{
    Q_OBJECT
public:
    explicit TEditFehlerliste(QWidget *owner);
    // interfaceAddress: the address of the interface (the caller looks it up).
    void FehlerAusgeben(const QString &logAdr, const QString &physAdr, const QString &interfaceAddress, const QString &attribut,
                        const QString &reason);
    // The list as text (label, blank line, one line per row).
    QString ListText() const;
    void tb_copyClick();
    void Clear();

    QLabel *l_caption = nullptr;
    QTreeWidget *lv_fehler = nullptr;
    QToolButton *tb_copy = nullptr;
    QPushButton *b_ok = nullptr;

protected:
    void closeEvent(QCloseEvent *e) override;
    void done(int r) override;
};
