/*
 * Builds the about box in its constructor: a white panel with a drawn logo and text lines, and an
 * OK button below. The version is read from the file once, during construction, and stays as label
 * text. Size and position are settled last, when the layout is complete.
 */
#include "gemeinsamme_bibliotheken/widgets/InfoForm.h"

#include "gemeinsamme_bibliotheken/versionsinfo/VersionsInfo.h"

#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <exception>

namespace {

// The product mark, drawn rather than loaded so the form needs no files.
QPixmap productLogo()
{
    QPixmap pm(64, 64);
    pm.fill(Qt::white);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0, 82, 147), 4));
    // Set only after the circle is drawn, so the ring stays hollow and just the blades are filled.
    p.drawEllipse(QPointF(32, 32), 26, 26);
    p.setBrush(QColor(0, 82, 147));
    for (int i = 0; i < 3; ++i) {
        // Saving and restoring keeps the shifts and turns from adding up; the three blades stand
        // at 0, 120 and 240 degrees around the centre (32, 32).
        p.save();
        p.translate(32, 32);
        p.rotate(120 * i);
        p.drawEllipse(QRectF(-6, -22, 12, 20));
        p.restore();
    }
    return pm;
}

QString versionText(const QString &file)
{
    try {
        return GetFileVersionText(file.isEmpty() ? OwnExecutablePath() : file);
    } catch (const std::exception &) {
        return QObject::tr("Error during determination");
    }
}

} // namespace

TInfoForm::TInfoForm(QWidget *parent, const QString &versionFile) : QDialog(parent)
{
    setWindowTitle(tr("Info"));
    // Fixed border and only the system menu.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);

    auto *panel = new QFrame(this);
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Raised);
    // Without this the panel would not paint the white Window colour set below.
    panel->setAutoFillBackground(true);
    QPalette pal = panel->palette();
    pal.setColor(QPalette::Window, Qt::white);
    pal.setColor(QPalette::WindowText, Qt::black);
    panel->setPalette(pal);

    auto *logo = new QLabel(panel);
    logo->setPixmap(productLogo());
    // Created without a parent; panelLayout takes ownership when it is added there.
    auto *text = new QVBoxLayout;
    text->addWidget(new QLabel(QStringLiteral("<b>Ventiq</b>"), panel));
    auto *versionLine = new QHBoxLayout;
    versionLine->addWidget(new QLabel(tr("Server version:"), panel));
    l_version = new QLabel(versionText(versionFile), panel);
    l_version->setObjectName(QStringLiteral("l_version"));
    versionLine->addWidget(l_version);
    versionLine->addStretch();
    text->addLayout(versionLine);
    text->addWidget(new QLabel(QStringLiteral("Ruvomarvo"), panel));
    text->addWidget(new QLabel(tr("EC fan commissioning, configuration and monitoring"), panel));
    auto *panelLayout = new QHBoxLayout(panel);
    panelLayout->addWidget(logo, 0, Qt::AlignTop);
    panelLayout->addLayout(text);

    b_Close = new QPushButton(tr("OK"), this);
    b_Close->setObjectName(QStringLiteral("b_Close"));
    b_Close->setDefault(true);
    connect(b_Close, &QPushButton::clicked, this, &QDialog::accept);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(panel);
    layout->addWidget(b_Close, 0, Qt::AlignHCenter);
    // Holds the dialog at the layout's size hint, so the user cannot resize it and it follows its
    // contents.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        // The size must be final before centring, because rect() is used for it. For an available
        // area of 1920 x 1080 at the origin and a 400 x 200 dialog, (959, 539) - (199, 99) puts
        // the corner at (760, 440).
        adjustSize();
        move(screen->availableGeometry().center() - rect().center());
    }
}
