/*
 * Builds two modal boxes: an about box, and a read-only list of the write rights of the logged-in
 * user. The about box creates its labels, lays them out and then lets the branding replace texts,
 * logo and marks; OK starts a timer whose ticks lower the window opacity until the box accepts
 * itself. The rights view takes its content once, in its constructor, and does not follow later
 * changes. Without a data module the about box keeps its built-in texts and the rights view stays
 * empty.
 */
#include "ventiq/settings/TolvaInfo.h"

#include "gemeinsamme_bibliotheken/versionsinfo/VersionsInfo.h"
#include "ventiq/core/Authorization.h"
#include "ventiq/core/BrandingStorage.h"
#include "ventiq/core/TolvaData.h"
#include "ventiq/core/UpTools.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace {
// The brand word and the Bluetooth mark, drawn (no picture files ship).
QPixmap wordPicture(const QString &word, const QColor &color)
{
    // The canvas has a fixed size and the font is not fitted to it, so a word too long for 90 x 28
    // pixels at 14 points bold is cut off.
    QPixmap pm(90, 28);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    QFont f = QApplication::font();
    f.setBold(true);
    f.setPointSize(14);
    p.setFont(f);
    p.setPen(color);
    p.drawText(pm.rect(), Qt::AlignCenter, word);
    return pm;
}

QPixmap bluetoothPicture()
{
    QPixmap pm(24, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0, 130, 252));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(pm.rect(), 10, 12);
    p.setPen(QPen(Qt::white, 2));
    // One stroke draws the whole sign, so the order of the points matters: down to the right, in
    // to the foot of the vertical at (12, 25), up it to (12, 7), then out to (17, 12) and back
    // across to (7, 22). The 6 passed below must stay equal to the length of this array.
    const QPointF pts[] = {{7, 10}, {17, 20}, {12, 25}, {12, 7}, {17, 12}, {7, 22}};
    p.drawPolyline(pts, 6);
    return pm;
}
} // namespace

// Read when the box is built and again when OK is clicked, so a value set while the box is open
// still counts for its fade.
int Tf_TolvaInfo::FadeTickMs = 20;

Tf_TolvaInfo::Tf_TolvaInfo(QWidget *owner, const TLoadBranding *b, const QString &programFile)
    : QDialog(owner)
{
    setObjectName(QStringLiteral("f_TolvaInfo"));
    setWindowTitle(tr("About Ventiq"));
    setModal(true);
    createLabels();
    layOutLabels();

    t_Fade = new QTimer(this);
    t_Fade->setInterval(FadeTickMs);
    connect(t_Fade, &QTimer::timeout, this, &Tf_TolvaInfo::FadeTick);
    connect(b_OK, &QPushButton::clicked, this, [this] {
        // From here on the box closes by itself. The disabled button keeps a second click from
        // starting the timer anew.
        b_OK->setEnabled(false);
        t_Fade->setInterval(FadeTickMs);
        t_Fade->start();
    });
    connect(l_Link, &QLabel::linkActivated, this, [](const QString &url) { QDesktopServices::openUrl(QUrl(url)); });

    // Opening.
    l_Version->setText(GetVersionText(programFile.isEmpty() ? OwnExecutablePath() : programFile));
    FAlpha = 255;
    l_Beta->hide();
    // Comes last because it overwrites labels that createLabels must have made and filled with the
    // default texts.
    showBranding(b);
}

// The widgets are made without a parent. They get one, and with it an owner, only when
// layOutLabels puts them into the grid of the dialog, so a label added here must be placed there
// too.
void Tf_TolvaInfo::createLabels()
{
    l_Product1 = new QLabel(QStringLiteral("Ven"));
    l_Product2 = new QLabel(QStringLiteral("tiq"));
    QFont big = font();
    big.setPointSize(big.pointSize() + 10);
    big.setBold(true);
    l_Product1->setFont(big);
    QPalette teal = l_Product1->palette();
    teal.setColor(QPalette::WindowText, QColor(0, 128, 128));
    l_Product1->setPalette(teal);
    big.setItalic(true);
    l_Product2->setFont(big);
    l_Version = new QLabel;
    l_Beta = new QLabel(tr("Beta %s"));
    i_Logo = new QLabel;
    i_Logo->setObjectName(QStringLiteral("i_Logo"));
    // The maker's own texts; a branding file replaces them.
    l_Copyright = new QLabel(QStringLiteral("Ruvomarvo"));
    l_Address1 = new QLabel;
    l_Address2 = new QLabel;
    l_Address3 = new QLabel;
    l_ArticleNumber = new QLabel;
    l_Link = new QLabel;
    l_Link->setObjectName(QStringLiteral("l_Link"));
    QPalette blue = l_Link->palette();
    blue.setColor(QPalette::WindowText, Qt::blue);
    l_Link->setPalette(blue);
    QFont underline = l_Link->font();
    underline.setUnderline(true);
    l_Link->setFont(underline);
    l_Link->setCursor(Qt::PointingHandCursor);
    l_Link->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    // With external opening off, QLabel emits linkActivated instead of opening the address itself;
    // the constructor connects that signal to the browser call.
    l_Link->setOpenExternalLinks(false);
    i_sylvar = new QLabel;
    i_sylvar->setObjectName(QStringLiteral("i_sylvar"));
    i_sylvar->setPixmap(wordPicture(QStringLiteral("sylvar"), QColor(0, 128, 128)));
    i_Bluetooth = new QLabel;
    i_Bluetooth->setObjectName(QStringLiteral("i_Bluetooth"));
    i_Bluetooth->setPixmap(bluetoothPicture());
    l_BluetoothNotice = new QLabel(tr("The Bluetooth® word mark and logos are registered trademarks owned by Bluetooth SIG, Inc."));
    l_BluetoothNotice->setWordWrap(true);
    b_OK = new QPushButton(tr("&OK"));
    b_OK->setDefault(true);
}

void Tf_TolvaInfo::layOutLabels()
{
    auto *name = new QHBoxLayout;
    name->setSpacing(0);
    name->addWidget(l_Product1);
    name->addWidget(l_Product2);
    name->addStretch(1);
    auto *grid = new QGridLayout(this);
    grid->addWidget(i_Logo, 0, 0, 4, 1, Qt::AlignTop);
    grid->addLayout(name, 0, 1);
    grid->addWidget(l_Version, 1, 1);
    grid->addWidget(l_Beta, 2, 1);
    grid->addWidget(i_sylvar, 3, 1, Qt::AlignLeft);
    grid->addWidget(l_Copyright, 4, 0, 1, 2);
    grid->addWidget(l_Address1, 5, 0, 1, 2);
    grid->addWidget(l_Address2, 6, 0, 1, 2);
    grid->addWidget(l_Address3, 7, 0, 1, 2);
    grid->addWidget(l_Link, 8, 0, 1, 2);
    grid->addWidget(l_ArticleNumber, 9, 0, 1, 2);
    auto *bt = new QHBoxLayout;
    bt->addWidget(i_Bluetooth);
    bt->addWidget(l_BluetoothNotice, 1);
    grid->addLayout(bt, 10, 0, 1, 2);
    grid->addWidget(b_OK, 11, 1, Qt::AlignRight);
}

void Tf_TolvaInfo::showBranding(const TLoadBranding *b)
{
    if (b) {
        l_ArticleNumber->setText(b->InfoArticleNumber());
        l_Copyright->setText(b->InfoCopyright());
        l_Address1->setText(b->InfoAddress1());
        l_Address2->setText(b->InfoAddress2());
        l_Address3->setText(b->InfoAddress3());
        FLinkURL = b->InfoHyperlinkURL();
        l_Link->setText(b->InfoHyperlink());
        // The logo label keeps its state unless the branding both announces a logo and holds a
        // readable image.
        if (b->InfoLogoPresent() && !b->InfoLogo().isNull())
            i_Logo->setPixmap(QPixmap::fromImage(b->InfoLogo()));
        i_sylvar->setVisible(b->SylvarLogo());
        i_Bluetooth->setVisible(b->BluetoothTrademark());
        l_BluetoothNotice->setVisible(b->BluetoothTrademark());
    }
    // The link opens its address in the browser; its text stays as given.
    if (!FLinkURL.isEmpty())
        l_Link->setText(QStringLiteral("<a href=\"%1\" style=\"color: blue\">%2</a>")
                            .arg(FLinkURL.toHtmlEscaped(), l_Link->text().toHtmlEscaped()));
    // The link above is built as HTML, which is why address and text are escaped there: a quote or
    // an ampersand in either would otherwise break the anchor.
    l_Link->setTextFormat(Qt::RichText);
    l_Link->setVisible(!l_Link->text().isEmpty());
}

void Tf_TolvaInfo::FadeTick()
{
    // FAlpha runs from 255 down, so the first tick still shows the full opacity of 255 / 255 and
    // the last one shows 1 / 255. That makes 255 ticks, or about 5.1 seconds at 20 ms each.
    setWindowOpacity(FAlpha / 255.0);
    // The old value decides about the end: the tick that used 1 leaves FAlpha at 0, stops the
    // timer and accepts.
    const int used = FAlpha--;
    if (used <= 1) {
        t_Fade->stop();
        accept();
    }
}

void Tf_TolvaInfo::reject()
{
    // Escape and the close box end the box at once unless it is fading.
    if (!t_Fade->isActive())
        QDialog::reject();
}

void ShowAboutBox(TData *data, const QString &programFile)
{
    // The box lives on the stack and exec blocks until it is closed, so the branding pointer is
    // needed only during this call.
    Tf_TolvaInfo box(nullptr, data ? data->Branding() : nullptr, programFile);
    box.exec();
}

Tf_ViewRechte::Tf_ViewRechte(QWidget *owner, TData *data)
    : QDialog(owner)
{
    setObjectName(QStringLiteral("f_ViewRechte"));
    setWindowTitle(tr("View User-Rechte"));
    setModal(true);
    auto readOnly = [] {
        auto *e = new QLineEdit;
        e->setReadOnly(true);
        return e;
    };
    e_ConfigID = readOnly();
    e_ConfigName = readOnly();
    e_UserID = readOnly();
    e_UserName = readOnly();
    e_ConfigID->setMaximumWidth(60);
    e_UserID->setMaximumWidth(60);
    clb_Rights = new QListWidget;
    clb_Rights->setObjectName(QStringLiteral("clb_Rights"));
    auto *grid = new QGridLayout(this);
    grid->addWidget(new QLabel(tr("Konfiguration")), 0, 0);
    grid->addWidget(e_ConfigID, 0, 1);
    grid->addWidget(e_ConfigName, 0, 2);
    grid->addWidget(new QLabel(tr("Anwender")), 1, 0);
    grid->addWidget(e_UserID, 1, 1);
    grid->addWidget(e_UserName, 1, 2);
    grid->addWidget(new QLabel(tr("Schreibrechte")), 2, 0, 1, 3);
    grid->addWidget(clb_Rights, 3, 0, 1, 3);
    // A view only: one button to leave it, besides Escape and the title bar.
    b_Close = new QPushButton(tr("&Close"));
    b_Close->setObjectName(QStringLiteral("b_Close"));
    b_Close->setDefault(true);
    connect(b_Close, &QPushButton::clicked, this, &QDialog::accept);
    grid->addWidget(b_Close, 4, 2, Qt::AlignRight);
    resize(420, 520);

    // All widgets exist by now, so without data the window still opens and closes normally, with
    // empty fields and an empty list.
    if (!data)
        return;
    e_ConfigID->setText(QString::number(data->FActiveConfigurationID));
    e_ConfigName->setText(data->FActiveConfigName);
    e_UserID->setText(QString::number(data->FActiveUserID));
    e_UserName->setText(data->FActiveUserName);
    // The catalogue's category headings (below 1000) are not listed. The
    // check marks only show: the operator cannot change them.
    const TAuthorization &a = data->Authorization;
    for (int i = 0; i < a.Count(); ++i) {
        const TAuthorizationEntry *e = a.GetAuthorizationEntry(i);
        if (!e || e->ID < 1000)
            continue;
        // The title serves as the translation key, passed as UTF-8. Passing the list as parent
        // appends the item and hands over its ownership.
        auto *item = new QListWidgetItem(
            QStringLiteral("%1  %2").arg(e->ID).arg(QCoreApplication::translate("TAuthorization", e->Title.toUtf8().constData())), clb_Rights);
        // Enabled is the only flag: the row can be neither selected nor checked by the user, while
        // the check state set next is still drawn.
        item->setFlags(Qt::ItemIsEnabled);
        item->setCheckState(e->Write ? Qt::Checked : Qt::Unchecked);
    }
}
