/*
 * Shows the display settings on four tabs and writes them back when the dialog closes. The
 * constructor builds the pages, installs the key filter on the number and colour boxes, then fills
 * the fields and disables what the user's rights do not allow. Nothing reaches the settings object
 * while the user edits. closeEvent is the one place that checks the fields, applies them and saves
 * them, unless FCancelled is set. FData may be null, which counts as having no rights.
 */
#include "ventiq/settings/Optionen.h"

#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "ventiq/core/ComApi.h"
#include "ventiq/core/GraphicsData.h"
#include "ventiq/core/MessageBoxes.h"
#include "ventiq/core/TolvaData.h"
#include "ventiq/core/VentiqMessages.h"
#include "ventiq/settings/ColorChoice.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QShortcut>
#include <QSlider>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {
const QString kSource = QStringLiteral("TolvaOptionen");

// eventFilter hands these keys on by their code before it looks at the character, so that
// deleting, changing field, confirming and cancelling work in the filtered boxes.
bool isEditKey(int key)
{
    return key == Qt::Key_Backspace || key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_Return ||
           key == Qt::Key_Enter || key == Qt::Key_Escape;
}

QLineEdit *numberBox(int digits)
{
    auto *e = new QLineEdit;
    e->setMaxLength(digits);
    e->setMaximumWidth(digits * 14 + 20);
    // Pasted text is held to digits too.
    e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), e));
    return e;
}

// A row of grid: the label (whose buddy the box is), a number box of
// digits named name, and the note after it over noteSpan columns.
QLineEdit *numberRow(QGridLayout *grid, int row, int digits, const QString &name, const QString &label, const QString &note,
                     int noteSpan = 1)
{
    QLineEdit *e = numberBox(digits);
    e->setObjectName(name);
    auto *l = new QLabel(label);
    // The buddy is more than a keyboard aid: fieldName finds a box's label by it to name the field
    // in an error message.
    l->setBuddy(e);
    grid->addWidget(l, row, 0);
    grid->addWidget(e, row, 1);
    grid->addWidget(new QLabel(note), row, 2, 1, noteSpan);
    return e;
}

// Writes the whole value, top byte included, as "$" and eight digits: 0xFF becomes "$000000FF".
// The unsigned cast keeps a negative value from being written with a minus sign. The nine
// characters just fit the length limit of e_FontColor.
QString hexColor(TColor c) { return QStringLiteral("$%1").arg(uint32_t(c), 8, 16, QLatin1Char('0')).toUpper(); }
} // namespace

// settings must not be null and must outlive the dialog, since closeEvent writes to it. The order
// of the calls matters: numberBoxes() and colorBoxes() read pointers that the page builders set,
// and filling needs every control to exist.
Tf_Optionen::Tf_Optionen(QWidget *owner, TGraphicsData *settings, TData *data)
    : QDialog(owner)
    , FSettings(settings)
    , FData(data)
{
    setObjectName(QStringLiteral("f_Optionen"));
    setWindowTitle(tr("Display settings"));
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);

    pc_Options = new QTabWidget(this);
    buildFanPage();
    buildTextPage();
    buildZoomPage();
    buildMiscPage();
    buildButtons();

    for (QLineEdit *e : numberBoxes())
        e->installEventFilter(this);
    for (QLineEdit *e : colorBoxes())
        e->installEventFilter(this);
    fillAndApplyRights();
}

Tf_Optionen::~Tf_Optionen() = default;

void Tf_Optionen::buildFanPage()
{
    auto *fan = new QWidget;
    auto *fanGrid = new QGridLayout(fan);
    int row = 0;
    e_FanWidth = numberRow(fanGrid, row++, 2, QStringLiteral("e_FanWidth"), tr("Fan width"), tr("Pixel"));
    e_FanHeight = numberRow(fanGrid, row++, 2, QStringLiteral("e_FanHeight"), tr("Fan height"), tr("Pixel"));
    e_FanMargin = numberRow(fanGrid, row++, 2, QStringLiteral("e_FanMargin"), tr("Default spacing"), tr("Pixel"));
    const QString stateTexts[6] = {tr("Status OK"), tr("Failure"), tr("Warning (non critical problem)"), tr("No communication"),
                                   tr("Status unknown"), tr("Fan has been scanned")};
    fanGrid->addWidget(new QLabel(tr("Colour")), row, 1);
    fanGrid->addWidget(new QLabel(tr("Icon file")), row, 3);
    ++row;
    // The index i ties a state to its text, colour box and icon box. The arrays in fill() and the
    // calls in Apply() use the same order (OK, failure, warning, no communication, not
    // initialised, scanned); a change in one place must be made in all, or colours land on the
    // wrong state.
    for (int i = 0; i < 6; ++i) {
        e_StateColor[i] = new QLineEdit;
        e_StateColor[i]->setObjectName(QStringLiteral("e_StateColour%1").arg(i + 1));
        e_StateColor[i]->setMaxLength(20);
        b_StateColor[i] = new QToolButton;
        b_StateColor[i]->setText(QStringLiteral("..."));
        // Counts from 1, and ChooseStateColor takes the one off again: the warning row has i = 2
        // and Tag 3 and opens the picker for e_StateColor[2].
        b_StateColor[i]->setProperty("Tag", i + 1);
        e_StateIcon[i] = new QLineEdit;
        e_StateIcon[i]->setObjectName(QStringLiteral("e_StateIcon%1").arg(i + 1));
        b_StateIcon[i] = new QToolButton;
        b_StateIcon[i]->setText(QStringLiteral("..."));
        auto *l = new QLabel(stateTexts[i]);
        l->setBuddy(e_StateColor[i]);
        fanGrid->addWidget(l, row, 0);
        fanGrid->addWidget(withColorName(e_StateColor[i]), row, 1);
        fanGrid->addWidget(b_StateColor[i], row, 2);
        fanGrid->addWidget(e_StateIcon[i], row, 3);
        fanGrid->addWidget(b_StateIcon[i], row, 4);
        ++row;
        connect(b_StateColor[i], &QToolButton::clicked, this,
                [this, i] { ChooseStateColor(b_StateColor[i]->property("Tag").toInt()); });
        connect(b_StateIcon[i], &QToolButton::clicked, this, [this, i] { ChooseFile(e_StateIcon[i]); });
    }
    cb_SeparateIcons = new QCheckBox(tr("Use separate icons for failures and no communication"));
    cb_ShowScanned = new QCheckBox(tr("Highlight scanned fans"));
    fanGrid->addWidget(cb_SeparateIcons, row++, 0, 1, 5);
    fanGrid->addWidget(cb_ShowScanned, row++, 0, 1, 5);
    fanGrid->setRowStretch(row, 1);
    pc_Options->addTab(fan, tr("Fan appearance"));
}

void Tf_Optionen::buildTextPage()
{
    auto *text = new QWidget;
    auto *textGrid = new QGridLayout(text);
    e_FontColor = new QLineEdit;
    e_FontColor->setObjectName(QStringLiteral("e_FontColour"));
    // Room for "$" and eight digits, the form that both hexColor and the picker write.
    e_FontColor->setMaxLength(9);
    b_FontColor = new QToolButton;
    b_FontColor->setText(QStringLiteral("..."));
    cb_TextBelow = new QCheckBox(tr("Text below fan icon (if text used)"));
    e_ZoneColor = new QLineEdit;
    e_ZoneColor->setObjectName(QStringLiteral("e_ZoneColour"));
    e_ZoneColor->setMaxLength(20);
    b_ZoneColor = new QToolButton;
    b_ZoneColor->setText(QStringLiteral("..."));
    tb_Transparency = new QSlider(Qt::Horizontal);
    tb_Transparency->setRange(0, 100);
    l_Transparency = new QLabel;
    cb_ZoneView = new QCheckBox(tr("Auto highlight lowest level groups"));
    cb_MaximizeGroup = new QCheckBox(tr("Maximize selected group"));
    auto *fontLabel = new QLabel(tr("Text colour"));
    fontLabel->setBuddy(e_FontColor);
    textGrid->addWidget(fontLabel, 0, 0);
    textGrid->addWidget(withColorName(e_FontColor), 0, 1);
    textGrid->addWidget(b_FontColor, 0, 2);
    textGrid->addWidget(cb_TextBelow, 1, 0, 1, 4);
    auto *zoneLabel = new QLabel(tr("Group colour"));
    zoneLabel->setBuddy(e_ZoneColor);
    textGrid->addWidget(zoneLabel, 2, 0);
    textGrid->addWidget(withColorName(e_ZoneColor), 2, 1);
    textGrid->addWidget(b_ZoneColor, 2, 2);
    textGrid->addWidget(new QLabel(tr("Transparency")), 3, 0);
    textGrid->addWidget(tb_Transparency, 3, 1, 1, 2);
    textGrid->addWidget(l_Transparency, 3, 3);
    textGrid->addWidget(cb_ZoneView, 4, 0, 1, 4);
    textGrid->addWidget(cb_MaximizeGroup, 5, 0, 1, 4);
    textGrid->setRowStretch(6, 1);
    pc_Options->addTab(text, tr("&Text and groups"));
    connect(b_FontColor, &QToolButton::clicked, this, [this] { ChooseColor(e_FontColor); });
    connect(b_ZoneColor, &QToolButton::clicked, this, [this] { ChooseColor(e_ZoneColor); });
    // Runs only when the value really changes, so fill() writes the label itself for the case
    // where the slider already stands at the loaded value.
    connect(tb_Transparency, &QSlider::valueChanged, this,
            [this](int v) { l_Transparency->setText(QString::number(v) + QLatin1Char('%')); });
}

void Tf_Optionen::buildZoomPage()
{
    auto *zoom = new QWidget;
    auto *zoomGrid = new QGridLayout(zoom);
    // Index i belongs to ZoomLevel i + 1, in fill() as well as in Apply().
    const QString zoomTexts[4] = {tr("Change from bar to bitmap"), tr("Caption 6 Pt."), tr("Caption 8 Pt."), tr("Caption 10 Pt.")};
    for (int i = 0; i < 4; ++i)
        e_Zoom[i] = numberRow(zoomGrid, i, 4, QStringLiteral("e_Zoom%1").arg(i + 1), tr("Level %1").arg(i + 1), zoomTexts[i]);
    cb_BitmapZoom = new QCheckBox(tr("Adjust fan icon when zooming"));
    zoomGrid->addWidget(cb_BitmapZoom, 4, 0, 1, 3);
    e_StandardZoom = numberRow(zoomGrid, 5, 4, QStringLiteral("e_StandardZoom"), tr("Default zoom %"), tr("(details window)"));
    zoomGrid->setRowStretch(6, 1);
    pc_Options->addTab(zoom, tr("Zoom"));
}

void Tf_Optionen::buildMiscPage()
{
    auto *misc = new QWidget;
    auto *miscGrid = new QGridLayout(misc);
    miscGrid->addWidget(new QLabel(tr("Tooltip")), 0, 0);
    e_TooltipTime =
        numberRow(miscGrid, 1, 4, QStringLiteral("e_TooltipTime"), tr("Display duration"), tr("s   Time = 0 : continuous display"), 2);
    miscGrid->addWidget(new QLabel(tr("Background image for root node if no floor plan is used")), 2, 0, 1, 4);
    e_Background = new QLineEdit;
    e_Background->setObjectName(QStringLiteral("e_Background"));
    b_Background = new QToolButton;
    b_Background->setText(QStringLiteral("..."));
    miscGrid->addWidget(e_Background, 3, 0, 1, 3);
    miscGrid->addWidget(b_Background, 3, 3);
    i_Background = new QLabel;
    i_Background->setObjectName(QStringLiteral("i_Background"));
    i_Background->setFixedSize(160, 100);
    // The picture is stretched to the fixed 160 x 100 pixels, so its proportions may differ from
    // those of the file.
    i_Background->setScaledContents(true);
    i_Background->setFrameShape(QFrame::Box);
    miscGrid->addWidget(i_Background, 4, 0, 1, 4);
    e_LockTime =
        numberRow(miscGrid, 5, 4, QStringLiteral("e_LockTime"), tr("Lock screen after"), tr("min   Time = 0 : lock screen disabled"), 2);
    miscGrid->setRowStretch(6, 1);
    pc_Options->addTab(misc, tr("Miscellaneous settings"));
    // The preview is reloaded after a cancelled choice too; the name is unchanged then, and so is
    // the picture.
    connect(b_Background, &QToolButton::clicked, this, [this] {
        ChooseFile(e_Background);
        ShowBackgroundPreview();
    });
}

void Tf_Optionen::buildButtons()
{
    b_Help = new QPushButton(tr("&Help"));
    b_Cancel = new QPushButton(tr("&Cancel"));
    b_OK = new QPushButton(tr("&OK"));
    b_OK->setDefault(true);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(b_Help);
    buttons->addStretch(1);
    buttons->addWidget(b_Cancel);
    buttons->addWidget(b_OK);
    auto *main = new QVBoxLayout(this);
    main->addWidget(pc_Options);
    main->addLayout(buttons);
    auto showHelp = [this] { ShowHelpContext(60, FData ? FData->AppDir() : QString()); };
    connect(b_Help, &QPushButton::clicked, this, showHelp);
    connect(new QShortcut(QKeySequence(Qt::Key_F1), this), &QShortcut::activated, this, showHelp);
    // The flag must be set before close(), which calls closeEvent directly; otherwise the edits
    // would be applied.
    connect(b_Cancel, &QPushButton::clicked, this, [this] {
        FCancelled = true;
        close();
    });
    // OK has no work of its own: with FCancelled still false, closeEvent checks, applies and
    // saves.
    connect(b_OK, &QPushButton::clicked, this, &QWidget::close);
}

void Tf_Optionen::fillAndApplyRights()
{
    // The first page; OK needs the store right.
    pc_Options->setCurrentIndex(0);
    const TAuthorization *rights = FData ? &FData->Authorization : nullptr;
    // Two rights play together: 2002 allows saving and so OK, 2000 allows changing the fields. A
    // user with 2000 alone can close by the window frame, and closeEvent then applies the values
    // without saving them.
    if (!rights || !rights->HasWritePermission(2002)) {
        b_OK->setEnabled(false);
        b_OK->setToolTip(tr("You have no authorization to save these settings"));
    }
    fill();
    PaintColorBoxes();
    ShowBackgroundPreview();
    if (!rights || !rights->HasWritePermission(2000)) {
        // Disables the controls inside the pages and not the tab widget, so a user without the
        // right can still turn the pages and read the values. Labels are passed over to stay
        // readable.
        for (int i = 0; i < pc_Options->count(); ++i)
            for (QWidget *w : pc_Options->widget(i)->findChildren<QWidget *>())
                if (!qobject_cast<QLabel *>(w))
                    w->setEnabled(false);
    }
}

// Decides which boxes take digits only and are checked for a number on closing. A new number box
// must be added here, or it gets neither. The order is also the order in which firstBadField looks
// for errors.
QList<QLineEdit *> Tf_Optionen::numberBoxes() const
{
    return {e_FanWidth, e_FanHeight, e_FanMargin, e_Zoom[0], e_Zoom[1], e_Zoom[2], e_Zoom[3], e_StandardZoom, e_TooltipTime, e_LockTime};
}

// The boxes that are painted in their colour and whose typed characters are restricted by
// eventFilter. It relies on e_StateColor being completely filled by buildFanPage.
QList<QLineEdit *> Tf_Optionen::colorBoxes() const
{
    QList<QLineEdit *> boxes(std::begin(e_StateColor), std::end(e_StateColor));
    boxes << e_FontColor << e_ZoneColor;
    return boxes;
}

// White goes on dark greys and on colours with some blue and little green. Pure blue (0, 0, 255)
// gets white by the second test, pure red (255, 0, 0) has no blue and gets black, and (80, 80, 80)
// is just dark enough for the first test.
bool Tf_Optionen::WhiteTextOn(const QColor &c)
{
    const int r = c.red(), g = c.green(), b = c.blue();
    return (r <= 0x50 && g <= 0x50 && b <= 0x50) || (b > 0 && g < 80);
}

// Transparency runs against alpha: alpha 255 is 0 %, alpha 0 is 100 %. Alpha 153 gives 100 - 60 =
// 40, and AlphaOfSlider(40) gives 60 x 2.55 = 153 again. The slider has 101 positions for 256
// alpha values, so neighbours merge: alpha 154 also shows as 40 and comes back as 153.
int Tf_Optionen::SliderOfAlpha(int alpha) { return 100 - int(std::lround(alpha / 2.55)); }
int Tf_Optionen::AlphaOfSlider(int slider) { return int(std::lround((100 - slider) * 2.55)); }

void Tf_Optionen::fill()
{
    const TGraphicsData &s = *FSettings;
    const TGraphicsDataColors &c = s.Colors();
    e_FanWidth->setText(QString::number(s.FanBoxWidth));
    e_FanHeight->setText(QString::number(s.FanBoxHeight));
    e_FanMargin->setText(QString::number(s.FanBoxMargin));
    const QString colors[6] = {c.FanColorOK, c.FanColorFailure, c.FanColorWarning, c.FanColorNoCom, c.FanColorNotInit, c.FanColorScanning};
    const QString icons[6] = {s.FanIconOK, s.FanIconFailure, s.FanIconWarning, s.FanIconNoCom, s.FanIconNotInit, s.FanIconScanning};
    for (int i = 0; i < 6; ++i) {
        e_StateColor[i]->setText(colors[i]);
        e_StateIcon[i]->setText(icons[i]);
    }
    cb_SeparateIcons->setChecked(s.SeparateIconsCom == 1);
    cb_ShowScanned->setChecked(s.ShowScanned);
    // The font colour is kept as a number and has to be formatted, while the state and group
    // colours are kept as text and shown as they are.
    e_FontColor->setText(hexColor(c.FontColor));
    cb_TextBelow->setChecked(c.TextPosition == tpBelowIcon);
    e_ZoneColor->setText(c.ZoneColor);
    tb_Transparency->setValue(SliderOfAlpha(c.ZoneColorAlpha));
    // Needed for alpha 255: it gives 0, where a new slider already stands, so valueChanged is not
    // sent and the label would stay empty.
    l_Transparency->setText(QString::number(tb_Transparency->value()) + QLatin1Char('%'));
    cb_ZoneView->setChecked(s.ZoneView);
    cb_MaximizeGroup->setChecked(s.MaximizeGroup);
    const int32_t zooms[4] = {s.ZoomLevel1, s.ZoomLevel2, s.ZoomLevel3, s.ZoomLevel4};
    for (int i = 0; i < 4; ++i)
        e_Zoom[i]->setText(QString::number(zooms[i]));
    cb_BitmapZoom->setChecked(s.BitmapZoom);
    e_StandardZoom->setText(QString::number(s.StandardZoomFact));
    e_TooltipTime->setText(QString::number(s.TooltipTimeSec()));
    e_Background->setText(s.BackgroundImage);
    e_LockTime->setText(QString::number(s.LockScreenTime));
}

QWidget *Tf_Optionen::withColorName(QLineEdit *box)
{
    auto *field = new QWidget;
    auto *row = new QHBoxLayout(field);
    row->setContentsMargins(0, 0, 0, 0);
    auto *name = new QLabel;
    // Built from the name of the box, so the box must have its object name before it is passed in.
    name->setObjectName(box->objectName() + QStringLiteral("Name"));
    name->setTextFormat(Qt::RichText);
    // Room for the swatch, or for the words that the text is no colour.
    name->setMinimumWidth(name->fontMetrics().horizontalAdvance(QStringLiteral("MMMMMM")));
    row->addWidget(box, 1);
    row->addWidget(name);
    FColorNames.insert(box, name);
    // Keeps the swatch in step with each change of the text, typed or set by the picker. The box
    // itself is recoloured only by PaintColorBoxes.
    connect(box, &QLineEdit::textChanged, this, [this, box] { showColorName(box); });
    return field;
}

void Tf_Optionen::showColorName(QLineEdit *box)
{
    QLabel *name = FColorNames.value(box);
    // A box that did not go through withColorName has no label in the map and is left alone.
    if (!name)
        return;
    QColor color;
    if (!ColorChoice::ColorOfText(box->text(), color)) {
        name->setText(tr("no colour"));
        return;
    }
    // The colour alone: the box holds its one notation, the one typed and stored.
    name->setText(QStringLiteral("<span style=\"background-color:%1\">&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;</span>").arg(color.name().toUpper()));
}

void Tf_Optionen::PaintColorBoxes()
{
    for (QLineEdit *box : colorBoxes()) {
        QColor color;
        // Starts from the application's palette each time, so a box whose text is no longer a
        // colour loses its old tint and returns to the normal look.
        QPalette p = QApplication::palette(box);
        if (ColorChoice::ColorOfText(box->text(), color)) {
            p.setColor(QPalette::Base, color);
            p.setColor(QPalette::Text, WhiteTextOn(color) ? Qt::white : Qt::black);
            // The text orders blue, green, red ("$00FF0000" is blue); the
            // box shows the colour itself, the hint how the text is read.
            box->setToolTip(tr("The field shows the colour of its text $00BBGGRR: 00, then blue, green and red, two hexadecimal digits each"));
        } else {
            box->setToolTip(QString());
        }
        box->setPalette(p);
        showColorName(box);
    }
}

void Tf_Optionen::ChooseStateColor(int tag)
{
    // Keeps the index below within the six boxes: tags 1 to 6 become 0 to 5, anything else is
    // logged and ignored.
    if (tag < 1 || tag > 6) {
        Log()->Send(TLogging::LevelError, kSource, QStringLiteral("Unbekannte FArbkategorie: %1").arg(tag));
        return;
    }
    ChooseColor(e_StateColor[tag - 1]);
}

void Tf_Optionen::ChooseColor(QLineEdit *box)
{
    try {
        QString chosen;
        // The picker starts from the text in the box, and a cancel leaves that text alone.
        // Repainting is needed after setText because textChanged updates the swatch only.
        if (ColorChoice::Pick(this, box->text(), chosen))
            box->setText(chosen);
        PaintColorBoxes();
    } catch (const std::exception &e) {
        Log()->Send(TLogging::LevelError, kSource, QStringLiteral("Fehler in Farbe definieren Button: ") + QString::fromUtf8(e.what()));
    }
}

void Tf_Optionen::ChooseFile(QLineEdit *box)
{
    QFileDialog dialog(this, QString(), box->text());
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters({tr("Bitmap file (*.bmp)"), tr("JPEG file (*.jpg)"), tr("Any file (*.*)")});
    if (!box->text().isEmpty())
        dialog.selectFile(box->text());
    // The box changes only on a confirmed choice and then holds an absolute path, as QFileDialog
    // returns it. The text is not applied to the settings until the dialog closes.
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        box->setText(dialog.selectedFiles().constFirst());
}

void Tf_Optionen::ShowBackgroundPreview()
{
    const QString name = e_Background->text();
    if (name.isEmpty()) {
        i_Background->hide();
        return;
    }
    // A relative name is a file of the program folder.
    const QString path = QFileInfo(name).isAbsolute() || !FData ? name : QDir(FData->AppDir()).filePath(name);
    QImageReader reader(path);
    // A file that is missing or no readable image gives a null image. The old picture is then
    // cleared and the label hidden, so that no preview stands beside a name it does not belong to;
    // the reader is kept for its error text.
    const QImage image = reader.read();
    if (image.isNull()) {
        i_Background->clear();
        i_Background->hide();
        Log()->Send(TLogging::LevelError, kSource, QStringLiteral("Fehler bei Bildanzeige von ") + name + QStringLiteral(": ") + reader.errorString());
        return;
    }
    i_Background->setPixmap(QPixmap::fromImage(image));
    i_Background->show();
}

bool Tf_Optionen::eventFilter(QObject *watched, QEvent *event)
{
    auto *box = qobject_cast<QLineEdit *>(watched);
    // The whole set of colour boxes is repainted when one of them loses the focus, so the
    // background follows the finished text and not each keystroke.
    if (box && event->type() == QEvent::FocusOut && colorBoxes().contains(box))
        PaintColorBoxes();
    if (box && event->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(event);
        const QString t = k->text();
        // Keys without a character (arrows, delete) and shortcuts pass.
        if (isEditKey(k->key()) || t.size() != 1 || !t[0].isPrint() || (k->modifiers() & Qt::ControlModifier))
            return QDialog::eventFilter(watched, event);
        const QChar ch = t[0];
        // Returning true swallows the key, false lets the box handle it: "7" goes through, "x" is
        // dropped.
        if (numberBoxes().contains(box))
            return !(ch >= QLatin1Char('0') && ch <= QLatin1Char('9'));
        if (colorBoxes().contains(box)) {
            const QChar up = ch.toUpper();
            const bool allowed = up == QLatin1Char('$') || (up >= QLatin1Char('0') && up <= QLatin1Char('9')) ||
                                 (up >= QLatin1Char('A') && up <= QLatin1Char('F'));
            // Letters are stored in upper case: for "a" the filter inserts "A" itself and then
            // swallows the key, or the small letter would follow. insert() replaces a selection
            // and keeps to the length limit. A "g" is swallowed without effect. Pasted text does
            // not pass through here.
            if (allowed)
                box->insert(QString(up));
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

QString Tf_Optionen::fieldName(QLineEdit *box) const
{
    // Returns the text of the label whose buddy is the box, without the "&" of its keyboard
    // shortcut. A box without such a label is named by its object name.
    for (QLabel *l : findChildren<QLabel *>())
        if (l->buddy() == box)
            return l->text().remove(QLatin1Char('&'));
    return box->objectName();
}

QLineEdit *Tf_Optionen::firstBadField(QString *name) const
{
    // An empty box fails here, since toInt reports an error for an empty text. name is set only
    // when a box is returned; with nullptr it stays untouched.
    for (QLineEdit *e : numberBoxes()) {
        bool ok = false;
        e->text().toInt(&ok);
        if (!ok) {
            *name = fieldName(e);
            return e;
        }
    }
    TColor font = 0;
    // Apply() needs the font colour as a number, so it must be convertible. The state and group
    // colours are handed over as text and are not tested here.
    if (!ColorText::StringToColor(e_FontColor->text(), font)) {
        *name = fieldName(e_FontColor);
        return e_FontColor;
    }
    return nullptr;
}

// Copies the fields into the settings object in memory; storing them is a separate step in
// closeEvent. It must run only after firstBadField() has returned nullptr, because the conversions
// here ignore errors: an empty number box would silently become 0.
void Tf_Optionen::Apply()
{
    TGraphicsData &s = *FSettings;
    TGraphicsDataColors &c = s.Colors();
    auto num = [](QLineEdit *e) { return e->text().toInt(); };
    s.SetFanBoxWidth(num(e_FanWidth));
    s.SetFanBoxHeight(num(e_FanHeight));
    s.SetFanBoxMargin(num(e_FanMargin));
    c.SetFanColorOK(e_StateColor[0]->text());
    c.SetFanColorFailure(e_StateColor[1]->text());
    c.SetFanColorWarning(e_StateColor[2]->text());
    c.SetFanColorNoCom(e_StateColor[3]->text());
    c.SetFanColorNotInit(e_StateColor[4]->text());
    c.SetFanColorScanning(e_StateColor[5]->text());
    // Same order as the icon texts in fill(), so that each box writes back to the field it was
    // filled from.
    QString *icons[6] = {&s.FanIconOK, &s.FanIconFailure, &s.FanIconWarning, &s.FanIconNoCom, &s.FanIconNotInit, &s.FanIconScanning};
    for (int i = 0; i < 6; ++i)
        s.SetIcon(*icons[i], e_StateIcon[i]->text());
    s.SetSeparateIconsCom(cb_SeparateIcons->isChecked() ? 1 : 0);
    s.SetShowScanned(cb_ShowScanned->isChecked());
    TColor font = 0;
    // The result needs no test, as firstBadField has already converted the same text.
    ColorText::StringToColor(e_FontColor->text(), font);
    c.SetFontColor(font);
    c.SetTextPosition(cb_TextBelow->isChecked() ? tpBelowIcon : tpOverIcon);
    c.SetZoneColor(e_ZoneColor->text());
    c.SetZoneColorAlpha(AlphaOfSlider(tb_Transparency->value()));
    s.SetZoneView(cb_ZoneView->isChecked());
    s.SetMaximizeGroup(cb_MaximizeGroup->isChecked());
    s.SetZoomLevel1(num(e_Zoom[0]));
    s.SetZoomLevel2(num(e_Zoom[1]));
    s.SetZoomLevel3(num(e_Zoom[2]));
    s.SetZoomLevel4(num(e_Zoom[3]));
    s.SetBitmapZoom(cb_BitmapZoom->isChecked());
    s.SetStandardZoomFact(num(e_StandardZoom));
    s.SetTooltipTimeSec(num(e_TooltipTime));
    s.SetIcon(s.BackgroundImage, e_Background->text());
    s.SetLockScreenTime(num(e_LockTime));
}

void Tf_Optionen::reject()
{
    // Escape cancels.
    FCancelled = true;
    // Escape goes through close() like the Cancel button, so that closeEvent runs and the owner
    // gets its messages.
    close();
}

void Tf_Optionen::closeEvent(QCloseEvent *e)
{
    const TAuthorization *rights = FData ? &FData->Authorization : nullptr;
    const bool mayApply = rights && rights->HasWritePermission(2000);
    // Reached by OK and by the window frame alike, as neither sets FCancelled. Cancelling or
    // lacking right 2000 skips checking and writing, and the dialog closes.
    if (!FCancelled && mayApply) {
        // Every field is checked before anything is written: a bad one
        // keeps the dialog open with nothing applied.
        QString name;
        if (QLineEdit *bad = firstBadField(&name)) {
            // Brings the page with the bad field to the front first, because a box on a hidden
            // page could not show its focus.
            for (int i = 0; i < pc_Options->count(); ++i)
                if (pc_Options->widget(i)->isAncestorOf(bad))
                    pc_Options->setCurrentIndex(i);
            bad->setFocus();
            // Keeps the dialog open; accepting the event would also delete it because of
            // WA_DeleteOnClose. The return skips the messages below, so the owner does not take
            // the dialog for closed.
            e->ignore();
            MessageBoxes::Error(bad == e_FontColor ? tr("\"%1\" holds no valid colour.").arg(name)
                                                    : tr("\"%1\" holds no number.").arg(name));
            return;
        }
        Apply();
        // Saving needs right 2002 and a connection in addition. If it fails, the values applied
        // above stay in force, the user is told and the dialog still closes.
        if (rights->HasWritePermission(2002) && FData->Com()) {
            try {
                FSettings->SaveData(FData->Com());
            } catch (const std::exception &ex) {
                Log()->Send(TLogging::LevelError, kSource, QStringLiteral("Anzeigeeinstellungen nicht gespeichert: ") + QString::fromUtf8(ex.what()));
                MessageBoxes::Error(tr("The display settings could not be saved."));
            }
        }
    }
    if (QWidget *owner = parentWidget()) {
        // Both messages go out on each close that is carried out, including cancelled ones.
        // Without a parent there is no receiver and nothing is posted.
        VentiqMessage::Post(VentiqMessage::wm_optionschanged, 0, owner);
        VentiqMessage::Post(VentiqMessage::wm_dialogclosed, 0, owner);
    }
    // The event is accepted here instead of calling QDialog's handler, which would call reject()
    // and so close a second time.
    e->accept();
}
