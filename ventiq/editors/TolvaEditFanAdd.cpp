/*
 * Collects and checks the input for three dialogs of the structure editor: new zones, new fans and
 * the grid settings. The two add dialogs change no structure themselves; they pass the typed name
 * to the TFanEdit they were given, which splits it, tests it for collisions and inserts. That
 * pointer is set after construction, so it has to be in place before the add button can be
 * clicked. The zone dialog blocks its caller, while the fan dialog stays open beside the other
 * windows, with FrmAddFan holding the one instance. The grid dialog writes straight into the
 * caller's values, and only on OK.
 */
#include "ventiq/editors/TolvaEditFanAdd.h"

#include "ventiq/core/MessageBoxes.h"
#include "ventiq/core/WindowAids.h"
#include "ventiq/core/TolvaData.h"
#include "ventiq/editors/EditorIds.h"
#include "ventiq/editors/UpEditFan.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSlider>
#include <QTreeWidgetItem>
#include <QVBoxLayout>

// The open fan dialog, null while there is none. ShowAddFanDialog relies on it to keep a second
// one from opening.
QPointer<TFrmAddFan> FrmAddFan;

namespace {
using MessageBoxes::AskYes;
QLabel *sunken(QWidget *parent)
{
    auto *l = new QLabel(parent);
    l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    return l;
}
} // namespace

// ---------------------------------------------------------------- zones

TFrmAddZone::TFrmAddZone(QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("FrmAddZone"));
    setWindowTitle(tr("Add group(s)"));
    resize(372, 182);
    auto *form = new QFormLayout;
    St_ParentName = sunken(this);
    E_Name = new QLineEdit(this);
    E_Name->setMaxLength(64);
    e_Anz = new QLineEdit(QStringLiteral("1"), this);
    // The pattern also accepts an empty field, 0 and numbers too large for an int, so b_hinzuClick
    // still has to test the count.
    e_Anz->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), e_Anz));
    form->addRow(tr("Parental group"), St_ParentName);
    form->addRow(tr("Name of group"), E_Name);
    form->addRow(tr("Number of groups"), e_Anz);
    auto *hint = new QLabel(tr("(numbering at end of name * placeholder for leading zeroes)"), this);
    hint->setStyleSheet(QStringLiteral("color: grey"));
    b_hinzu = new QPushButton(tr("&Add groups"), this);
    b_hinzu->setDefault(true);
    b_abbrechen = new QPushButton(tr("&Cancel"), this);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(b_hinzu);
    buttons->addWidget(b_abbrechen);
    auto *v = new QVBoxLayout(this);
    v->addLayout(form);
    v->addWidget(hint);
    v->addLayout(buttons);
    connect(b_hinzu, &QPushButton::clicked, this, &TFrmAddZone::b_hinzuClick);
    connect(b_abbrechen, &QPushButton::clicked, this, &QDialog::reject);
}

// Runs the checks from cheap to costly and leaves the dialog open with its input whenever one
// fails. SplitName has to come before CheckNewNames and NewNames: those two receive only the count
// and work on the name that was split.
void TFrmAddZone::b_hinzuClick()
{
    const QString name = E_Name->text().trimmed();
    if (name.isEmpty()) {
        MessageBoxes::Warning(tr("The zone needs a name."));
        return;
    }
    // The conversion fails for an empty field and for a value beyond int, such as 99999999999.
    // Both end up as 0 and are refused by the next test.
    bool ok = false;
    int count = e_Anz->text().toInt(&ok);
    if (!ok)
        count = 0;
    if (count < 1) {
        MessageBoxes::Warning(tr("The number of zones must be greater or equal 1!"));
        return;
    }
    // An asterisk counts as a digit here because it is the placeholder for leading zeroes: "12"
    // and "1**" bring up the question, "F12" does not. The name is known not to be empty at this
    // point; for an empty one all_of would return true.
    const bool digitsOnly = std::all_of(name.begin(), name.end(), [](QChar c) { return c.isDigit() || c == QLatin1Char('*'); });
    if (digitsOnly && !AskYes(tr("Entered group name only consists of digits.\r\nThis is not recommended. Really add these groups?"),
                              MessageBoxes::Kind::Warning))
        return;
    Edit->SplitName(name);
    if (!Edit->CheckNewNames(count)) {
        MessageBoxes::Error(tr("Name collision: at least one new zone would get the\r\nsame name as an already existing one"));
        return;
    }
    // Read before NewNames builds the list, so that a No to the question below can put the running
    // number back and the next attempt starts from the same state.
    const int32_t remembered = Edit->RunningNumber();
    const QStringList names = Edit->NewNames(count);
    // The first and last name go in through a single arg call, which replaces %2 and %3 in one
    // pass. With chained calls, a "%3" inside the first name would be taken for a placeholder.
    const QString question = (count == 1 ? tr("Zone \"%1\" will be created.").arg(names.first())
                                         : tr("%1 Zones from\r\n\"%2\" to \"%3\" will be created.").arg(count).arg(names.first(), names.last())) +
                             QStringLiteral("\r\n") + tr("Carry out this action now?");
    if (AskYes(question)) {
        Edit->InsertZonen(names);
        raise();
        accept();
    } else {
        Edit->SetRunningNumber(remembered);
    }
}

// The dialog lives on the stack and exec returns only once it is closed, so edit needs to stay
// valid no longer than this call. The node supplies just the title shown as parent; it is not
// passed on to the insertion.
void ShowAddZoneDialog(QWidget *owner, QTreeWidgetItem *node, TFanEdit *edit)
{
    TFrmAddZone dialog(owner);
    if (const TStructureTreeNodeData *d = edit->Data(node))
        dialog.St_ParentName->setText(d->Title);
    dialog.Edit = edit;
    dialog.exec();
}

// ---------------------------------------------------------------- fans

TFrmAddFan::TFrmAddFan(QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("FrmAddFan"));
    setWindowTitle(tr("Add fan(s)"));
    // Closing also deletes the dialog, so it must be created with new, never on the stack.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(369, 243);
    auto *form = new QFormLayout;
    Stt_Vater = sunken(this);
    E_Name = new QLineEdit(this);
    E_Name->setMaxLength(64);
    e_Anz = new QLineEdit(QStringLiteral("1"), this);
    E_XPosition = new QLineEdit(this);
    E_YPosition = new QLineEdit(this);
    cb_Richtung = new QComboBox(this);
    // The index of the chosen entry goes to InsertFan as the direction, 0 for the first and 1 for
    // the second. Reordering the entries would change what existing choices mean.
    cb_Richtung->addItems({tr("waagerecht"), tr("senkrecht")});
    e_Abstand = new QLineEdit(QStringLiteral("10"), this);
    form->addRow(tr("Higher ranking group"), Stt_Vater);
    form->addRow(tr("Fan name(s)"), E_Name);
    form->addRow(tr("Number of fans"), e_Anz);
    form->addRow(QString(), new QLabel(tr("(Numbering at end of name * placeholder for leading zeroes)"), this));
    form->addRow(tr("X - position"), E_XPosition);
    form->addRow(tr("Y - position"), E_YPosition);
    form->addRow(tr("Direction of alignment"), cb_Richtung);
    form->addRow(tr("Spacing"), e_Abstand);
    b_hinzu = new QPushButton(tr("&Add fans"), this);
    b_hinzu->setDefault(true);
    BitBtn2 = new QPushButton(tr("&Cancel"), this);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(b_hinzu);
    buttons->addWidget(BitBtn2);
    auto *v = new QVBoxLayout(this);
    v->addLayout(form);
    v->addLayout(buttons);
    connect(b_hinzu, &QPushButton::clicked, this, &TFrmAddFan::b_hinzuClick);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::close);
}

// Clears the global pointer only if it refers to this dialog, so that destroying another instance
// leaves the registered one in place.
TFrmAddFan::~TFrmAddFan()
{
    if (FrmAddFan == this)
        FrmAddFan = nullptr;
}

// Overwrites both position fields with the given point. b_hinzuClick reads the position back from
// the fields, so a point set here and a typed one take the same path.
void TFrmAddFan::MouseClick(int x, int y)
{
    E_XPosition->setText(QString::number(x));
    E_YPosition->setText(QString::number(y));
}

void TFrmAddFan::b_hinzuClick()
{
    const QString name = E_Name->text().trimmed();
    if (name.isEmpty()) {
        MessageBoxes::Warning(tr("The fan needs a name."));
        return;
    }
    const int32_t count = LeadingInteger(e_Anz->text());
    if (count < 1) {
        MessageBoxes::Warning(tr("The number of fans needs to be greater or equal 1!!"));
        return;
    }
    if (E_XPosition->text().trimmed().isEmpty() || E_YPosition->text().trimmed().isEmpty()) {
        MessageBoxes::Warning(tr("X and Y position for the fab view need to be specified."));
        return;
    }
    // As for zones, the split has to precede the collision test, which receives only the count.
    Edit->SplitName(name);
    if (!Edit->CheckNewNames(count)) {
        MessageBoxes::Error(tr("Name collision: at least one new fan would get the\r\nsame name as an already existing one"));
        return;
    }
    const int32_t x = LeadingInteger(E_XPosition->text()), y = LeadingInteger(E_YPosition->text());
    const int32_t spacing = LeadingInteger(e_Abstand->text());
    if (spacing == 0) {
        MessageBoxes::Warning(tr("Spacing between two fans needs to be greater than 0."));
        return;
    }
    // Without loaded data or display properties the new fans get colour value 0.
    const TGraphicsData *g = TData::Data() ? TData::Data()->DisplayProperties() : nullptr;
    // Unlike the zone dialog, this passes the name as typed together with the count, not a
    // finished list of names, and asks no confirming question.
    Edit->InsertFan(name, x, y, spacing, count, cb_Richtung->currentIndex(), g ? g->Colors().FanColorNotInit32 : 0);
    raise();
    // Has to stay the last step, since closing schedules the deletion of this dialog.
    close();
}

// If a fan dialog is already open it is only raised: it keeps its own node, edit object and input,
// and the arguments of this call are ignored. Because show returns at once, edit must outlive the
// dialog.
void ShowAddFanDialog(QWidget *owner, QTreeWidgetItem *node, TFanEdit *edit)
{
    if (FrmAddFan) {
        FrmAddFan->raise();
        return;
    }
    auto *dialog = new TFrmAddFan(owner);
    FrmAddFan = dialog;
    if (const TStructureTreeNodeData *d = edit->Data(node))
        dialog->Stt_Vater->setText(d->Title);
    dialog->Node = node;
    dialog->Edit = edit;
    dialog->show();
}

// ---------------------------------------------------------------- grid settings

Tf_GridSettings::Tf_GridSettings(QWidget *owner, TEditGridValues *grid, int iconWidth, int iconHeight, int spacing)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint)
    , FGridSettings(grid)
{
    setObjectName(QStringLiteral("f_GridSettings"));
    setWindowTitle(tr("Grid settings"));
    // The dialog deletes itself on closing, so it has to be created with new. The grid values must
    // exist until then, because OK writes to them.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(759, 363);
    auto *form = new QFormLayout;
    tf_XOffset = new QLineEdit(QString::number(grid->FXOffset), this);
    tf_XOffset->setMaxLength(4);
    tf_XOffset->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), tf_XOffset));
    tf_YOffset = new QLineEdit(QString::number(grid->FYOffset), this);
    // Four characters limit the offset to 9999, well inside the 16 bits it is stored in.
    tf_YOffset->setMaxLength(4);
    form->addRow(tr("Grid start X in pixel"), tf_XOffset);
    form->addRow(tr("Grid start Y in pixel"), tf_YOffset);
    form->addRow(new QLabel(tr("Defines only the origin of the grid lines. Useful to match the origin of the automatic placement of fan "
                               "icons done by configuration assistant."),
                            this));
    auto slider = [this](int value) {
        auto *s = new QSlider(Qt::Horizontal, this);
        s->setRange(1, 5);
        // A stored interval outside the slider's range is moved to the nearer end: 0 shows as 1
        // and 8 as 5. Pressing OK then stores the moved value.
        s->setValue(std::clamp(value, 1, 5));
        return s;
    };
    trb_PrimaryHoriz = slider(grid->FPrimaryHorizontalInterval);
    trb_PrimaryVert = slider(grid->FPrimaryVerticalInterval);
    form->addRow(tr("Primary horizontal line every"), trb_PrimaryHoriz);
    form->addRow(tr("Primary vertical line every"), trb_PrimaryVert);
    c_GridLineWidth = new QCheckBox(tr("Line thickness shows default spacing"), this);
    c_GridLineWidth->setChecked(grid->ThicknesShowsSpacing);
    form->addRow(c_GridLineWidth);
    // Icon size and spacing are shown for orientation only; they are plain labels and are not
    // written back.
    l_IconWidth = new QLabel(QString::number(iconWidth), this);
    l_IconHeight = new QLabel(QString::number(iconHeight), this);
    l_FanSpacing = new QLabel(QString::number(spacing), this);
    form->addRow(tr("Fan icon width in pixel"), l_IconWidth);
    form->addRow(tr("Fan icon height in pixel"), l_IconHeight);
    form->addRow(tr("Default fan spacing in pixel"), l_FanSpacing);
    b_OK = new QPushButton(tr("&OK"), this);
    b_Cancel = new QPushButton(tr("&Cancel"), this);
    b_Help = new QPushButton(tr("&Help"), this);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(b_OK);
    buttons->addWidget(b_Cancel);
    buttons->addWidget(b_Help);
    auto *v = new QVBoxLayout(this);
    v->addLayout(form);
    v->addLayout(buttons);
    connect(b_OK, &QPushButton::clicked, this, &Tf_GridSettings::b_OKClick);
    connect(b_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(b_Help, &QPushButton::clicked, this, [] {
        if (TData::Data())
            ShowHelpContext(kHelpGridSettings, TData::Data()->AppDir());
    });
    HelpKey::SetTopic(this, kHelpGridSettings);
}

bool Tf_GridSettings::GridThicknessShowsSpacing() const { return c_GridLineWidth->isChecked(); }

// The only place that changes the caller's grid values, so Cancel leaves them as they were. accept
// comes after the writes, so whoever reacts to it finds the new values.
void Tf_GridSettings::b_OKClick()
{
    if (tf_XOffset->text().isEmpty())
        tf_XOffset->setFocus();
    else if (tf_YOffset->text().isEmpty())
        tf_YOffset->setFocus();
    FGridSettings->FXOffset = uint16_t(std::clamp(tf_XOffset->text().toInt(), 0, 65535));
    // This field has no validator, so the conversion and the clamp keep the value in range: "-5"
    // becomes 0, and text that is no number reads as 0.
    FGridSettings->FYOffset = uint16_t(std::clamp(tf_YOffset->text().toInt(), 0, 65535));
    FGridSettings->FPrimaryHorizontalInterval = uint16_t(trb_PrimaryHoriz->value());
    FGridSettings->FPrimaryVerticalInterval = uint16_t(trb_PrimaryVert->value());
    FGridSettings->ThicknesShowsSpacing = c_GridLineWidth->isChecked();
    accept();
}
