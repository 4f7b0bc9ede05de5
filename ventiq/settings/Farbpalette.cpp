/*
 * Edits the fan colours per modulation level on a working copy, FColors, which the constructor
 * fills from the program's list. The commands change only that copy and redraw the grid from it.
 * OK, Cancel, Escape and the window frame all end in closeEvent, where FCancelled decides whether
 * the copy is stored through the API object and handed to the program's list. Position in FColors
 * stands for the level, so the steps that add entries fill gaps with entries without colour.
 */
#include "ventiq/settings/Farbpalette.h"

#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "ventiq/core/Authorization.h"
#include "ventiq/core/ComApi.h"
#include "ventiq/core/MessageBoxes.h"
#include "ventiq/core/TolvaData.h"
#include "ventiq/core/VentiqMessages.h"
#include "ventiq/settings/ColorChoice.h"

#include <QAction>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace {
const QString kSource = QStringLiteral("TolvaFarbpalette");
constexpr int kRows = 11;

// The program's palette leaves out levels without colour, as the data module
// loads it; the working copy keeps one entry per level so that entry i
// stands for i x 10 % (and is stored at that position).
void copyByLevel(const TPWMColorList &from, TPWMColorList &to)
{
    to.Clear();
    for (uint32_t i = 0; i < from.Count(); ++i) {
        const TPWMColor *c = from.GetPWMColor(i);
        const uint8_t level = c->PercentNum();
        // Fills the gap before a level that is a multiple of ten. With levels 0, 10 and 30 in the
        // source, 30 finds two entries, gets an empty 20 put in front and lands at index 3. This
        // relies on the source being in ascending order; another level is appended without
        // filling.
        if (level % 10 == 0)
            while (to.Count() < uint32_t(level / 10))
                to.AddColor(uint8_t(to.Count() * 10), QString());
        to.AddColor(level, c->ColorABGR());
    }
}
} // namespace

// colors must not be null and must outlive the dialog: it is read here and written again in
// closeEvent. comServer and authorization may be null; then nothing can be stored.
Tf_Farbpalette::Tf_Farbpalette(QWidget *owner, IruvoMarlun *comServer, const IAuthorizationInfo *authorization,
                               TPWMColorList *colors, const QString &appDir)
    : QDialog(owner)
    , FComServer(comServer)
    , FAuthorizationManager(authorization)
    , FOriginalColors(colors)
    , FAppDir(appDir)
{
    setObjectName(QStringLiteral("f_Farbpalette"));
    setWindowTitle(tr("Colour palette"));
    setAttribute(Qt::WA_DeleteOnClose);
    copyByLevel(*FOriginalColors, FColors);
    QMenuBar *menuBar = createEditActions();
    createTable();
    layOutControls(menuBar);
    connectCommands();

    RefreshGrid();
    vst_Colours->setCurrentCell(0, 0);
    vst_Colours->setFocus();
    Log()->Send(TLogging::LevelDetail, kSource, QStringLiteral("PWM-Farbeinstelldialog erzeugt"));
    // Comes last because it switches off controls built above. Help is not in the list and stays
    // usable from the tool bar.
    if (!mayWrite()) {
        vst_Colours->setEnabled(false);
        for (QAction *a : {mi_Restore, mi_DeleteAll, mi_Save})
            a->setEnabled(false);
        mm_Edit->setEnabled(false);
        mm_Edit->menuAction()->setEnabled(false);
        b_OK->setEnabled(false);
        Log()->Send(TLogging::LevelDetail, kSource, QStringLiteral("Menüs mangels Berechtigung deaktiviert"));
    }
}

Tf_Farbpalette::~Tf_Farbpalette() = default;

QMenuBar *Tf_Farbpalette::createEditActions()
{
    auto *menuBar = new QMenuBar(this);
    mm_Edit = menuBar->addMenu(tr("&Edit"));
    mi_Restore = mm_Edit->addAction(tr("&Restore default values"));
    mi_Restore->setToolTip(tr("Restore default values"));
    mi_DeleteAll = mm_Edit->addAction(tr("&Delete all entries"));
    mi_DeleteAll->setToolTip(tr("Delete all colour entries"));
    mi_Save = mm_Edit->addAction(tr("&Save"));
    mi_Save->setToolTip(tr("Save changes"));
    mi_Save->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    mi_Help = mm_Edit->addAction(tr("&Help"));
    mi_Help->setShortcut(QKeySequence(Qt::Key_F1));
    tb_Edit = new QToolBar(this);
    tb_Edit->addAction(mi_Restore);
    tb_Edit->addAction(mi_DeleteAll);
    tb_Edit->addAction(mi_Save);
    tb_Edit->addAction(mi_Help);
    // Registers the two actions with the dialog itself, so that Ctrl+S and F1 work wherever the
    // focus is in it.
    addAction(mi_Save);
    addAction(mi_Help);
    return menuBar;
}

void Tf_Farbpalette::createTable()
{
    vst_Colours = new QTableWidget(kRows, 2, this);
    vst_Colours->setObjectName(QStringLiteral("vst_Colours"));
    vst_Colours->setHorizontalHeaderLabels({QStringLiteral("%"), tr("Colour")});
    vst_Colours->verticalHeader()->hide();
    // A double click is to open the colour picker through EditRow, not a text editor in the cell.
    vst_Colours->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // No selection colour over the palette's colours; the focus shows the row.
    vst_Colours->setSelectionMode(QAbstractItemView::NoSelection);
    vst_Colours->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Fixed);
    vst_Colours->setColumnWidth(0, 50);
    vst_Colours->horizontalHeader()->setStretchLastSection(true);
}

void Tf_Farbpalette::layOutControls(QMenuBar *menuBar)
{
    auto *hint = new QLabel(tr("Double click opens settings dialog"));
    QPalette grey = hint->palette();
    grey.setColor(QPalette::WindowText, Qt::gray);
    hint->setPalette(grey);

    b_OK = new QPushButton(tr("&OK"));
    b_Cancel = new QPushButton(tr("&Cancel"));
    b_OK->setDefault(true);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(b_OK);
    buttons->addWidget(b_Cancel);
    auto *main = new QVBoxLayout(this);
    main->setMenuBar(menuBar);
    main->addWidget(tb_Edit);
    main->addWidget(vst_Colours);
    main->addWidget(hint);
    main->addLayout(buttons);
    resize(420, 460);
}

void Tf_Farbpalette::connectCommands()
{
    connect(vst_Colours, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { EditRow(row); });
    connect(mi_Restore, &QAction::triggered, this, &Tf_Farbpalette::RestoreDefaults);
    connect(mi_DeleteAll, &QAction::triggered, this, &Tf_Farbpalette::DeleteAll);
    // Stores at once and leaves the dialog open; the program's own list changes only in
    // closeEvent. The exception is caught here because it must not travel through Qt's signal
    // delivery.
    connect(mi_Save, &QAction::triggered, this, [this] {
        try {
            StorePalette();
        } catch (const std::exception &e) {
            Log()->Send(TLogging::LevelError, kSource, QString::fromUtf8(e.what()));
            MessageBoxes::Error(tr("Failure during saving!"));
        }
    });
    connect(mi_Help, &QAction::triggered, this, [this] { ShowHelpContext(241, FAppDir); });
    // Only closes: the storing is done by closeEvent, which reads FCancelled. The flag therefore
    // has to be set before close().
    connect(b_OK, &QPushButton::clicked, this, [this] {
        FCancelled = false;
        Log()->Send(TLogging::LevelDetail, kSource, QStringLiteral("Dialog mit OK geschlossen"));
        close();
    });
    connect(b_Cancel, &QPushButton::clicked, this, [this] {
        FCancelled = true;
        Log()->Send(TLogging::LevelDetail, kSource, QStringLiteral("Dialog abgebrochen"));
        close();
    });
}

// A null authorization counts as no right. EditRow and StorePalette ask here themselves, while
// DeleteAll and RestoreDefaults depend on the constructor having disabled their actions.
bool Tf_Farbpalette::mayWrite() const { return FAuthorizationManager && FAuthorizationManager->HasWritePermission(2003); }

void Tf_Farbpalette::RefreshGrid()
{
    for (int r = 0; r < kRows; ++r) {
        // The list may be shorter than the grid. With three entries, rows 3 to 10 have no entry
        // and show 30 to 100 with the hatched field that marks a level without colour.
        const TPWMColor *c = uint32_t(r) < FColors.Count() ? FColors.GetPWMColor(uint32_t(r)) : nullptr;
        auto *percent = new QTableWidgetItem(c ? c->Percent() : QString::number(r * 10));
        percent->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        auto *color = new QTableWidgetItem(c ? c->ColorABGR() : QString());
        if (c && !c->ColorABGR().isEmpty()) {
            color->setBackground(QColor::fromRgb(c->Color32()));
            color->setToolTip(tr("The field shows the colour of its text $00BBGGRR: 00, then blue, green and red, two hexadecimal digits each"));
        }
        else
            color->setBackground(QBrush(QColor(160, 160, 164), Qt::DiagCrossPattern));
        color->setForeground(QColor::fromRgb(c ? c->TextColor32() : 0xFF000000u));
        // The table takes ownership of the items and deletes the ones they replace, so repeated
        // refreshes do not pile up.
        vst_Colours->setItem(r, 0, percent);
        vst_Colours->setItem(r, 1, color);
    }
}

void Tf_Farbpalette::EditRow(int row)
{
    if (row < 0 || !mayWrite())
        return;
    // Adds empty entries until the row has one. On an empty palette, row 4 adds levels 0, 10, 20,
    // 30 and 40, which keeps index and level in step. They remain in the working copy if the
    // picker is cancelled.
    while (FColors.Count() < uint32_t(row) + 1)
        FColors.AddColor(uint8_t(FColors.Count() * 10), QString());
    TPWMColor *c = FColors.GetPWMColor(uint32_t(row));
    RefreshGrid();
    QString chosen;
    // "$" + BBGGRR from the picker; the first pair is the alpha, 00.
    if (ColorChoice::Pick(this, c->ColorABGR(), chosen)) {
        c->SetColorABGR(chosen);
        RefreshGrid();
    }
}

void Tf_Farbpalette::DeleteAll()
{
    // Touches the working copy only. If the dialog is then closed with OK, the stored colours are
    // deleted, none is inserted and the program's list becomes empty.
    FColors.Clear();
    RefreshGrid();
    Log()->Send(TLogging::LevelDetail, kSource, QStringLiteral("Alle PWM-Farben gelöscht"));
}

void Tf_Farbpalette::RestoreDefaults()
{
    FColors.RestoreDefaultColors();
    RefreshGrid();
    Log()->Send(TLogging::LevelDetail, kSource, QStringLiteral("Standardfarben wieder hergestellt"));
}

bool Tf_Farbpalette::StorePalette()
{
    if (!mayWrite() || !FComServer)
        return false;
    int32_t result = 0;
    // The stored palette is replaced as a whole, so the old colours go first. If the deletion
    // reports an error, nothing is inserted, as the new entries would join the old ones.
    OleCheck(FComServer->DeleteColors(result), "DeleteColors");
    if (result != 0) {
        Log()->Send(TLogging::LevelError, kSource, QStringLiteral("Fehler beim Löschen aller Farben"));
        MessageBoxes::Error(tr("Failure during saving!"));
        return false;
    }
    bool all = true;
    // The order carries the levels.
    for (uint32_t i = 0; i < FColors.Count(); ++i) {
        // Entries without colour are sent too. InsertColor is given no level, so leaving one out
        // would move the later colours down by 10 %. A reported error is shown and the loop goes
        // on with the next entry.
        const QString color = FColors.GetPWMColor(i)->ColorABGR();
        OleCheck(FComServer->InsertColor(color, result), "InsertColor");
        if (result != 0) {
            all = false;
            Log()->Send(TLogging::LevelError, kSource, QStringLiteral("Fehler %1 beim Speichern von %2").arg(result).arg(color));
            MessageBoxes::Error(tr("Failure during saving!"));
        }
    }
    return all;
}

// Escape arrives here. It takes the same way as the Cancel button, so that closeEvent still runs
// and tells the owner.
void Tf_Farbpalette::reject()
{
    FCancelled = true;
    Log()->Send(TLogging::LevelDetail, kSource, QStringLiteral("Dialog abgebrochen"));
    close();
}

void Tf_Farbpalette::closeEvent(QCloseEvent *e)
{
    // FCancelled starts as false, so closing by the window frame stores just as OK does.
    if (!FCancelled) {
        try {
            StorePalette();
        } catch (const std::exception &ex) {
            Log()->Send(TLogging::LevelError, kSource, QString::fromUtf8(ex.what()));
            MessageBoxes::Error(tr("Failure during saving!"));
        }
        // The program shows the new colours at once, with the levels a new
        // login would give them.
        TPWMColorList shown;
        // Unlike the stored list, this one leaves out levels without colour; each remaining entry
        // carries its level in PercentNum, so its position no longer matters.
        for (uint32_t i = 0; i < FColors.Count(); ++i)
            if (const TPWMColor *c = FColors.GetPWMColor(i); !c->ColorABGR().isEmpty())
                shown.AddColor(c->PercentNum(), c->ColorABGR());
        FOriginalColors->Assign(&shown);
    }
    if (QWidget *owner = parentWidget()) {
        VentiqMessage::Post(VentiqMessage::wm_bringtofront, 0, owner);
        VentiqMessage::Post(VentiqMessage::wm_dialogclosed, 0, owner);
    }
    // QDialog's own closeEvent is not called: it would call reject(), which here sets FCancelled
    // and closes once more.
    e->accept();
}
