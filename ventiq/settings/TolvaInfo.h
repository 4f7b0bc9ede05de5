#pragma once
// The about box (product name, version of the program file, the maker's
// texts and logo from the branding file, fading out after OK) and the view
// of the logged-in user's write rights. Both are modal.

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTimer;
class TData;
class TLoadBranding;

class Tf_TolvaInfo : public QDialog
{
    Q_OBJECT
public:
    // programFile: the file whose version is shown (the running program);
    // branding: the data module's branding file, null when there is none.
    Tf_TolvaInfo(QWidget *owner, const TLoadBranding *branding, const QString &programFile);

    // One tick of the fade: opacity FAlpha, then one less; the tick that
    // used 1 ends the fade and closes the box.
    void FadeTick();

    QLabel *l_Product1, *l_Product2, *l_Version, *l_Beta;
    QLabel *i_Logo, *l_Copyright, *l_Address1, *l_Address2, *l_Address3, *l_ArticleNumber, *l_Link;
    QLabel *i_sylvar, *i_Bluetooth, *l_BluetoothNotice;
    QPushButton *b_OK;
    QTimer *t_Fade;
    int FAlpha = 255;
    // The URL of the link label.
    QString FLinkURL;

    // The fade timer's interval; tests shorten it.
    static int FadeTickMs;

protected:
    void reject() override;

private:
    void createLabels();
    void layOutLabels();
    // The maker's texts, logo and marks of the branding file (none: the
    // program's own), and the link.
    void showBranding(const TLoadBranding *branding);
};

// Shows the about box modally and frees it.
void ShowAboutBox(TData *data, const QString &programFile = QString());

class Tf_ViewRechte : public QDialog
{
    Q_OBJECT
public:
    Tf_ViewRechte(QWidget *owner, TData *data);

    QLineEdit *e_ConfigID, *e_ConfigName, *e_UserID, *e_UserName;
    QListWidget *clb_Rights;
    QPushButton *b_Close;
};
