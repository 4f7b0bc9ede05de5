/*
 * Shows how far loading has come and how the control computers and their interfaces start up, as a
 * tree with a line per computer and its interfaces below. AddComputer and AddInterface build the
 * tree; results then arrive through OnInterfaceInitDone and OnServerStartupFailed, which bring
 * status, picture, text and counts into line. The window's totals count an interface when it
 * leaves sInArbeit, by success or failure, so status and totals must change together.
 * InitErrorState turns the dialog into a failure report that the user closes, and closing() then
 * tells the rest of the program. A second, frameless window only shows a notice during a reload.
 */
#include "ventiq/core/WaitWindow.h"

#include "ventiq/core/TickClock.h"
#include "ventiq/core/VentiqMessages.h"

#include "gemeinsamme_bibliotheken/database/DatabaseTools.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// A computer line carries kComputerRole and kNameRole, an interface line kInterfaceRole, and both
// kPictureRole. Asking a line for the other kind's info therefore gives null.
constexpr int kComputerRole = Qt::UserRole + 1;
constexpr int kInterfaceRole = Qt::UserRole + 2;
constexpr int kPictureRole = Qt::UserRole + 3;
constexpr int kNameRole = Qt::UserRole + 4;

} // namespace

TInitStatus TComputerInfo::GetStatus() const
{
    // The order of the tests decides: no interfaces counts as done, and a failure outranks work
    // still open. With three interfaces, one failed and none done gives sFehler at once; two done
    // and none failed gives sInArbeit.
    if (InterfaceCount == 0)
        return sFertig;
    if (FailureInterfacesCount > 0)
        return sFehler;
    if (InitializedInterfacesCount < InterfaceCount)
        return sInArbeit;
    return sFertig;
}

bool TComputerInfo::IsNewError(int32_t code)
{
    // The list is created with the first code, and its mere existence marks the computer as failed
    // as a whole: SetInterfaceStatus and InterfaceFailed test the pointer, not the contents. It
    // must therefore not be created for any other purpose.
    const QString text = QString::number(code);
    if (FailureList && FailureList->contains(text))
        return false;
    if (!FailureList)
        FailureList = std::make_unique<QStringList>();
    FailureList->append(text);
    return true;
}

Tf_Wait::Tf_Wait(QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    // The window flags leave out a close button while loading runs; InitErrorState adds it later.
    setObjectName(QStringLiteral("f_Wait"));
    setWindowTitle(tr("Loading configuration data"));
    auto *l = new QVBoxLayout(this);
    Label1 = new QLabel(tr("The data of your configuration is being read. Please wait a moment."), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);
    l_Struktur = new QLabel(tr("Loading configuration"), this);
    l_Struktur->setObjectName(QStringLiteral("l_Struktur"));
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    Label3 = new QLabel(tr("Initializing control computer"), this);
    Label3->setObjectName(QStringLiteral("Label3"));
    pb_schnittstellen = new QProgressBar(this);
    pb_schnittstellen->setObjectName(QStringLiteral("pb_schnittstellen"));
    // A range of 0 to 0 makes Qt show a busy bar; the first AddInterface raises the maximum and
    // turns it into a counting one.
    pb_schnittstellen->setRange(0, 0);
    pb_schnittstellen->setValue(0);
    tv_schnittstellen = new QTreeWidget(this);
    tv_schnittstellen->setObjectName(QStringLiteral("tv_schnittstellen"));
    tv_schnittstellen->setHeaderHidden(true);
    tv_schnittstellen->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The tree is for reading only until InitErrorState enables it, so that long failure lines can
    // be scrolled.
    tv_schnittstellen->setEnabled(false);
    // A failure line is as long as its text: the tree scrolls sideways
    // instead of cutting the reason off.
    tv_schnittstellen->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    tv_schnittstellen->header()->setStretchLastSection(false);
    // How to go on, shown with the failure report.
    l_Hinweis = new QLabel(tr("The lines marked red are not in operation; their fans are shown as failed, all others work "
                              "normally. Check the power supply, the cable and the address of the converter concerned "
                              "(Options > Computer and interfaces). Close this window to go on working."),
                           this);
    l_Hinweis->setObjectName(QStringLiteral("l_Hinweis"));
    l_Hinweis->setWordWrap(true);
    l_Hinweis->setVisible(false);
    b_schliessen = new QPushButton(tr("&Close"), this);
    b_schliessen->setObjectName(QStringLiteral("b_schliessen"));
    b_schliessen->setVisible(false);
    b_hilfe = new QPushButton(tr("&Help"), this);
    b_hilfe->setObjectName(QStringLiteral("b_hilfe"));
    b_hilfe->setVisible(false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(b_schliessen);
    buttons->addWidget(b_hilfe);
    l->addWidget(Label1);
    l->addWidget(l_Struktur);
    l->addWidget(ProgressBar1);
    l->addWidget(Label3);
    l->addWidget(pb_schnittstellen);
    l->addWidget(tv_schnittstellen, 1);
    l->addWidget(l_Hinweis);
    l->addLayout(buttons);
    setMinimumSize(396, 350);
    resize(390, 325);
    Timer1 = new QTimer(this);
    Timer1->setInterval(20);
    connect(Timer1, &QTimer::timeout, this, &Tf_Wait::tick);
    connect(b_schliessen, &QPushButton::clicked, this, &QDialog::close);
    connect(b_hilfe, &QPushButton::clicked, this, [this] {
        if (TData *d = TData::Data())
            ShowHelpContext(331, d->AppDir());
    });
}

Tf_Wait::~Tf_Wait()
{
    // Cleared only while it still points to this window, so that another window registered there
    // in the meantime keeps its entry.
    if (TData *d = TData::Data(); d && d->ProgressWindow == this)
        d->ProgressWindow = nullptr;
}

int Tf_Wait::Picture(const QTreeWidgetItem *item) { return item ? item->data(0, kPictureRole).toInt() : -1; }

TComputerInfo *Tf_Wait::ComputerInfo(QTreeWidgetItem *item) const
{
    return item ? static_cast<TComputerInfo *>(item->data(0, kComputerRole).value<void *>()) : nullptr;
}

TInterfaceInfo *Tf_Wait::InterfaceInfo(QTreeWidgetItem *item) const
{
    return item ? static_cast<TInterfaceInfo *>(item->data(0, kInterfaceRole).value<void *>()) : nullptr;
}

void Tf_Wait::setPicture(QTreeWidgetItem *item, int picture)
{
    // 0 is failed, 1 in progress, and other values are shown as done. The number is kept in the
    // item because Picture cannot read it back from the icon.
    item->setData(0, kPictureRole, picture);
    const QStyle::StandardPixmap p = picture == 0   ? QStyle::SP_MessageBoxCritical
                                     : picture == 1 ? QStyle::SP_BrowserReload
                                                    : QStyle::SP_DialogApplyButton;
    item->setIcon(0, style()->standardIcon(p));
}

QTreeWidgetItem *Tf_Wait::AddComputer(int32_t computerID, const QString &name, int32_t interfaceCount)
{
    auto info = std::make_unique<TComputerInfo>();
    info->ComputerID = computerID;
    // This is only the starting value, since AddInterface adds one for each line: 0 followed by
    // three interfaces gives 3.
    info->InterfaceCount = interfaceCount;
    auto *item = new QTreeWidgetItem(tv_schnittstellen, QStringList{name});
    // The bare name is kept apart from the text, which later gets status notes; lines that must be
    // replaced rather than extended are rebuilt from it.
    item->setData(0, kNameRole, name);
    // The item only borrows the info. FComputers owns it through a unique_ptr, so the address
    // stays valid when the vector grows.
    item->setData(0, kComputerRole, QVariant::fromValue(static_cast<void *>(info.get())));
    const TInitStatus s = info->GetStatus();
    setPicture(item, s == sFertig ? 2 : s == sFehler ? 0 : 1);
    FComputers.push_back(std::move(info));
    return item;
}

QTreeWidgetItem *Tf_Wait::AddInterface(QTreeWidgetItem *parentNode, int32_t interfaceID, const QString &name)
{
    if (!parentNode)
        return nullptr;
    auto info = std::make_unique<TInterfaceInfo>();
    info->interfaceid = interfaceID;
    auto *item = new QTreeWidgetItem(parentNode, QStringList{name});
    item->setData(0, kInterfaceRole, QVariant::fromValue(static_cast<void *>(info.get())));
    setPicture(item, 1);
    FInterfaces.push_back(std::move(info));
    // The computer's picture is not refreshed here; one added with a count of 0 shows as done
    // until the next UpdateTreeViewStatus.
    if (TComputerInfo *c = ComputerInfo(parentNode))
        ++c->InterfaceCount;
    // One step of the bar per interface, taken by stepInterfaceBar when the interface leaves
    // sInArbeit.
    pb_schnittstellen->setMaximum(pb_schnittstellen->maximum() + 1);
    ++FInterfaceCount;
    return item;
}

void Tf_Wait::InitializeProgressBar(int maximum)
{
    // The maximum is a time in ticks of TickClock, because UpdateProgressBar sets the bar to the
    // time elapsed; a negative one is taken as 0.
    ProgressBar1->setRange(0, std::max(maximum, 0));
    ProgressBar1->setValue(0);
}

void Tf_Wait::Start()
{
    // Set before the timer starts, since each tick measures from this moment.
    FStartTimeTicks = TickClock::Now();
    ProgressBar1->setValue(0);
    Timer1->start();
}

void Tf_Wait::UpdateProgressBar()
{
    const int64_t elapsed = TickClock::Now() - FStartTimeTicks;
    // The bar shows time, not work done: with a maximum of 3000, 1200 ticks after Start give 1200,
    // while 3500 are held at 3000 and the timer stops. The limit is applied in 64 bits, before the
    // cast to int.
    ProgressBar1->setValue(int(std::min<int64_t>(elapsed, ProgressBar1->maximum())));
    if (ProgressBar1->value() >= ProgressBar1->maximum())
        Timer1->stop();
}

void Tf_Wait::tick() { UpdateProgressBar(); }

void Tf_Wait::SetProgressbarToMax()
{
    // A short last load time: the bar is filled when loading ends; a longer
    // one stays where the time reached.
    if (ProgressBar1->maximum() <= 100) {
        ProgressBar1->setValue(ProgressBar1->maximum());
        // The full bar is drawn at once, without waiting for the caller to return to the event
        // loop. processEvents also runs other waiting events, so reports and timer ticks can
        // arrive inside this call.
        ProgressBar1->repaint();
        QCoreApplication::processEvents();
    }
}

void Tf_Wait::UpdateTreeViewStatus()
{
    for (int i = 0; i < tv_schnittstellen->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = tv_schnittstellen->topLevelItem(i);
        // Only computer lines get a picture from their counts; interface lines keep the one their
        // own report set.
        if (const TComputerInfo *c = ComputerInfo(item)) {
            const TInitStatus s = c->GetStatus();
            setPicture(item, s == sFertig ? 2 : s == sFehler ? 0 : 1);
        }
        // The whole line also as its tooltip.
        item->setToolTip(0, item->text(0));
        for (int j = 0; j < item->childCount(); ++j)
            item->child(j)->setToolTip(0, item->child(j)->text(0));
    }
    // This runs on every refresh, so a computer line that the user has folded opens again.
    tv_schnittstellen->expandAll();
}

// Held at the maximum, as QProgressBar ignores a value outside its range.
void Tf_Wait::stepInterfaceBar() { pb_schnittstellen->setValue(std::min(pb_schnittstellen->value() + 1, pb_schnittstellen->maximum())); }

QString Tf_Wait::InterfaceErrorText(int32_t code)
{
    // A code without a text of its own keeps its number visible: 6 gives "Unknown failure(6)".
    switch (code) {
    case 1: return tr("Connection already exists");
    case 2: return tr("Memory is full");
    case 3: return tr("Max number of handles reached");
    case 4: return tr("Max number of RS232 connections reached");
    case 5: return tr("Unknown interface type");
    case 7: return tr("Invalid handle");
    case 8: return tr("Timeout");
    case 9: return tr("Error during creation of connection");
    case 12: return tr("Wrong connection type for operation");
    case 13: return tr("Wrong parameter(s)");
    default: return tr("Unknown failure") + QStringLiteral("(%1)").arg(code);
    }
}

QString Tf_Wait::ServerFailureText(int32_t code, const QString &message)
{
    // The text of the code says what failed; a message the computer sent
    // along (a database error, a file name) follows it as the detail.
    QString text;
    // Cases that break get the message appended after a colon, while 305 to 307, 314 and 315
    // return a fixed text and drop it. An unknown code shows the message alone, or its number if
    // the message is blank.
    switch (code) {
    case 302:
        text = tr("Error during establishment of database connection");
        // The detail of 302 is a database reason, so it is translated first where it is
        // recognised.
        return message.trimmed().isEmpty() ? text : text + QStringLiteral(": ") + DatabaseReasonText(message.trimmed());
    case 303: text = tr("Server does not contain any interfaces"); break;
    case 304: text = tr("Failure during loading of interface information"); break;
    case 308: text = tr("Failure while loading a DLL"); break;
    case 309: text = tr("Failure during establishment of a communication connection"); break;
    case 313: text = tr("dravik software too old?"); break;
    case 305: return tr("Database type not supported");
    case 306: return tr("No path to database file specified");
    case 307:
    case 314:
    case 315: return tr("Failure during connection establishment");
    default: return message.trimmed().isEmpty() ? tr("Unknown failure") + QStringLiteral("(%1)").arg(code) : message;
    }
    return message.trimmed().isEmpty() ? text : text + QStringLiteral(": ") + message.trimmed();
}

QString Tf_Wait::DatabaseReasonText(const QString &reason)
{
    using DatabaseTools::Reason;
    const std::optional<DatabaseTools::RecognisedReason> known = DatabaseTools::RecogniseReason(reason);
    // An unrecognised reason is passed on unchanged, so the user still sees what was reported.
    if (!known)
        return reason;
    QString pattern;
    // There is no default: a new Reason needs a case here, or the pattern stays empty. The places
    // %1 to %3 are filled by FillReason from the recognised parts, so a translation must keep
    // them.
    switch (known->reason) {
    case Reason::NoDatabaseGiven: pattern = tr("no database given"); break;
    case Reason::InvalidDatabaseText: pattern = tr("database text not valid: %1"); break;
    case Reason::ServerNotAllowed: pattern = tr("database server not allowed for this computer: %1"); break;
    case Reason::FileMissing: pattern = tr("database file missing: %1"); break;
    case Reason::FileDamaged: pattern = tr("database file damaged or not a database: %1"); break;
    case Reason::CredentialsOpen: pattern = tr("database credentials file open to others (its mode must be 0600): %1"); break;
    case Reason::CredentialsUnreadable: pattern = tr("database credentials file not readable: %1"); break;
    case Reason::CredentialsDamaged: pattern = tr("database credentials file damaged: %1"); break;
    case Reason::CredentialsMissing:
        pattern = tr("database credentials file missing (the database server needs it, mode 0600): %1");
        break;
    case Reason::NoSchemaVersion: pattern = tr("database without a version (RUVO_DBVERSION): %1"); break;
    case Reason::UnknownSchemaVersion: pattern = tr("unknown database version %1 (expected %2): %3"); break;
    case Reason::DriverMissing: pattern = tr("database driver QIBASE not available"); break;
    case Reason::NotOpened: pattern = tr("database not opened"); break;
    }
    return DatabaseTools::FillReason(pattern, known->parts);
}

bool Tf_Wait::SetInterfaceStatus(int32_t interfaceID, TInitStatus status, int32_t errorCode)
{
    // The interface id is looked up under all computers and the first match is taken. The result
    // is true when the interface was still at sInArbeit, which tells OnInterfaceInitDone to raise
    // its totals; an unknown id gives false.
    for (int i = 0; i < tv_schnittstellen->topLevelItemCount(); ++i) {
        QTreeWidgetItem *computer = tv_schnittstellen->topLevelItem(i);
        TComputerInfo *c = ComputerInfo(computer);
        for (int j = 0; j < computer->childCount(); ++j) {
            QTreeWidgetItem *item = computer->child(j);
            TInterfaceInfo *info = InterfaceInfo(item);
            if (!info || info->interfaceid != interfaceID)
                continue;
            // An interface already marked failed with its computer stays so
            // and keeps its line; it was counted then.
            if (info->status == sFehler)
                return false;
            // Must be read before the status is overwritten below, or a first report could no
            // longer be told from a later one.
            const bool firstReport = info->status == sInArbeit;
            // A computer that failed as a whole does not serve its
            // interfaces, whatever they report.
            const bool computerFailed = c && c->FailureList;
            info->status = computerFailed ? sFehler : status;
            if (info->status == sFertig || info->status == sFehler) {
                setPicture(item, info->status == sFertig ? 2 : 0);
                if (firstReport)
                    stepInterfaceBar();
            } else {
                setPicture(item, 1);
            }
            // Tested before the reported status, so that a success reported under a failed
            // computer does not put "OK" on the line.
            if (computerFailed)
                item->setText(0, item->text(0) + QStringLiteral(" - ") + tr("not in operation, its control computer failed"));
            else if (status == sFehler)
                item->setText(0, item->text(0) + QStringLiteral(" - ") + InterfaceErrorText(errorCode));
            else if (status == sFertig)
                item->setText(0, item->text(0) + QStringLiteral(" - OK"));
            // The computer's counts must be raised before UpdateTreeViewStatus, which derives the
            // computer's picture from them.
            if (c) {
                if (info->status == sFertig)
                    ++c->InitializedInterfacesCount;
                else if (info->status == sFehler)
                    ++c->FailureInterfacesCount;
            }
            UpdateTreeViewStatus();
            return firstReport;
        }
    }
    return false;
}

void Tf_Wait::OnInterfaceInitDone(int32_t computerID, int32_t interfaceID, int32_t errorCode)
{
    Q_UNUSED(computerID);
    // A report of an interface that is not in the tree, or of one counted
    // already, changes no count.
    const bool counted = SetInterfaceStatus(interfaceID, errorCode == 0 ? sFertig : sFehler, errorCode);
    if (counted) {
        // The status is read back instead of testing errorCode: under a failed computer, code 0
        // still ends as sFehler and must not count as a success. The lookup finds an entry,
        // because a counted interface was found in the tree.
        if (InterfaceInfoFor(interfaceID)->status == sFertig)
            ++FSuccessInitInterfacesCount;
        ++FInitializedInterfacesCount;
    }
    // Sent even when nothing was counted, so a listener cannot take each signal as one more
    // finished interface.
    Q_EMIT Reported();
}

TInterfaceInfo *Tf_Wait::InterfaceInfoFor(int32_t interfaceID) const
{
    for (const auto &info : FInterfaces)
        if (info->interfaceid == interfaceID)
            return info.get();
    return nullptr;
}

// The interface a computer's code 304 names: its text is the interface id,
// a slash and a fan count when one interface could not be opened.
QTreeWidgetItem *Tf_Wait::NamedInterface(QTreeWidgetItem *computer, int32_t errorCode, const QString &message) const
{
    // "12/3" and "12/" both name interface 12; a plain "12" or a text with other words does not
    // match.
    static const QRegularExpression idAndFans(QStringLiteral("^\\s*(\\d+)\\s*/\\s*\\d*\\s*$"));
    const QRegularExpressionMatch m = idAndFans.match(message);
    // Null makes OnServerStartupFailed treat the report as one about the computer itself, and so
    // does an id that is not below this computer.
    if (errorCode != 304 || !m.hasMatch())
        return nullptr;
    const int32_t id = m.captured(1).toInt();
    for (int j = 0; j < computer->childCount(); ++j)
        if (const TInterfaceInfo *info = InterfaceInfo(computer->child(j)); info && info->interfaceid == id)
            return computer->child(j);
    return nullptr;
}

// One interface of the computer could not be opened: that interface fails
// with the code's text; the others keep their own reports.
void Tf_Wait::InterfaceFailed(QTreeWidgetItem *computer, QTreeWidgetItem *item, int32_t errorCode)
{
    // Both infos are used without a null check, so the item must be an interface line directly
    // below this computer, as NamedInterface returns it.
    TComputerInfo *c = ComputerInfo(computer);
    TInterfaceInfo *info = InterfaceInfo(item);
    if (info->status == sFehler)
        return;
    // An interface still open is counted as finished now. One that had succeeded was counted
    // before, so only its success is taken back: 3 finished with 3 successes becomes 3 with 2.
    if (info->status == sInArbeit) {
        stepInterfaceBar();
        ++FInitializedInterfacesCount;
    } else {
        --FSuccessInitInterfacesCount;
        --c->InitializedInterfacesCount;
        // Removes the earlier result before the failure is added: "COM1 - OK" becomes "COM1".
        item->setText(0, item->text(0).section(QStringLiteral(" - "), 0, 0));
    }
    info->status = sFehler;
    ++c->FailureInterfacesCount;
    // Rebuilt from the bare name, so "1 of 4" is replaced by "2 of 4" instead of being followed by
    // it. If the computer has failed as a whole, its line keeps that reason.
    if (!c->FailureList)
        computer->setText(0, computer->data(0, kNameRole).toString() + QStringLiteral(" - ")
                                 + tr("%1 of %2 interfaces not in operation").arg(c->FailureInterfacesCount).arg(c->InterfaceCount));
    setPicture(item, 0);
    // The message is left out on purpose: here it holds only the id and the fan count, not a
    // reason to show.
    item->setText(0, item->text(0) + QStringLiteral(" - ") + tr("no connection to the interface") + QStringLiteral(" (%1: %2)").arg(errorCode).arg(ServerFailureText(errorCode, QString())));
    UpdateTreeViewStatus();
}

void Tf_Wait::OnServerStartupFailed(int32_t computerID, int32_t errorCode, const QString &message)
{
    QTreeWidgetItem *computer = nullptr;
    TComputerInfo *c = nullptr;
    for (int i = 0; i < tv_schnittstellen->topLevelItemCount() && !computer; ++i)
        if (TComputerInfo *info = ComputerInfo(tv_schnittstellen->topLevelItem(i)); info && info->ComputerID == computerID) {
            computer = tv_schnittstellen->topLevelItem(i);
            c = info;
        }
    // A report for a computer that is not in the tree is dropped without a signal.
    if (!computer)
        return;
    // This case and the one for a computer without interfaces come before IsNewError, because that
    // call marks the whole computer as failed.
    if (QTreeWidgetItem *item = NamedInterface(computer, errorCode, message)) {
        InterfaceFailed(computer, item, errorCode);
        Q_EMIT Reported();
        return;
    }
    // A computer that has no interfaces in this configuration serves none:
    // that is its set-up, not a fault. Its line says so and stays done. The
    // same code for a computer with interfaces here is a fault: they would
    // not be served.
    if (errorCode == 303 && computer->childCount() == 0) {
        if (!c->NoInterfacesShown) {
            c->NoInterfacesShown = true;
            computer->setText(0, computer->data(0, kNameRole).toString() + QStringLiteral(" - ") + tr("no interfaces of its own"));
        }
        setPicture(computer, 2);
        Q_EMIT Reported();
        return;
    }
    // A repeated code changes nothing and sends no signal. A different code goes on and adds its
    // number and text to the line, after the reasons already there.
    if (!c->IsNewError(errorCode))
        return;
    // Raised once for the computer itself, not for each interface below; a single failure is
    // enough for GetStatus to give sFehler when the computer has interfaces.
    ++c->FailureInterfacesCount;
    computer->setText(0, computer->text(0) + QStringLiteral(" (%1) ").arg(errorCode) + ServerFailureText(errorCode, message));
    setPicture(computer, 0);
    for (int j = 0; j < computer->childCount(); ++j) {
        QTreeWidgetItem *item = computer->child(j);
        TInterfaceInfo *info = InterfaceInfo(item);
        if (!info || info->status == sFehler)
            continue;
        // Open interfaces are counted now, because SetInterfaceStatus turns away their later
        // reports once they are sFehler. With two open and one successful, the finished total
        // rises by 2 and the successes fall by 1.
        if (info->status == sInArbeit) {
            stepInterfaceBar();
            ++FInitializedInterfacesCount;
        } else {
            --FSuccessInitInterfacesCount;
        }
        info->status = sFehler;
        setPicture(item, 0);
        // Cuts off an earlier " - OK", so the line does not claim success and failure together.
        item->setText(0, item->text(0).section(QStringLiteral(" - "), 0, 0) + QStringLiteral(" - ")
                             + tr("not in operation, its control computer failed"));
    }
    Q_EMIT Reported();
}

void Tf_Wait::InitErrorState()
{
    Label1->setText(tr("Failure during initialization of the communication connections."));
    QPalette p = Label1->palette();
    p.setColor(QPalette::WindowText, Qt::red);
    Label1->setPalette(p);
    l_Hinweis->setVisible(true);
    b_schliessen->setVisible(true);
    b_hilfe->setVisible(true);
    tv_schnittstellen->setEnabled(true);
    setSizeGripEnabled(true);
    // Room for the failure texts and the advice.
    resize(std::max(width(), 640), std::max(height(), 460));
    // Qt hides a window when its flags are set, so it has to be shown again after this call;
    // showEvent then moves the focus.
    setWindowFlags(windowFlags() | Qt::WindowCloseButtonHint);
    // Makes closing() work again: if the window was closed once during loading, closing the report
    // would otherwise tell nobody.
    FClosedOnce = false;
}

// isHidden() looks at the button's own state. isVisible() would also be false whenever the dialog
// itself is not on screen, as after InitErrorState.
bool Tf_Wait::ShowsFailureReport() const { return !b_schliessen->isHidden(); }

void Tf_Wait::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // The report opens with the focus on Close, ready for the keyboard; during loading the button
    // is hidden and the focus is left alone.
    if (b_schliessen->isVisible())
        b_schliessen->setFocus();
}

void Tf_Wait::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_F1 && b_hilfe->isVisible()) {
        // Goes through the button, so key and mouse share one handler. Other keys are left to
        // QDialog, where Escape rejects the dialog and so reaches done().
        b_hilfe->click();
        return;
    }
    QDialog::keyPressEvent(e);
}

void Tf_Wait::closing()
{
    // closeEvent and done both come here, and QDialog's own closeEvent leads on to done, so one
    // click on Close arrives twice. The flag, set before the work starts, lets only the first call
    // through.
    if (FClosedOnce)
        return;
    FClosedOnce = true;
    Timer1->stop();
    TData *d = TData::Data();
    // Without the shared data there is no one to tell; the timer has been stopped by then in
    // either case.
    if (!d)
        return;
    if (d->ReloadNotice)
        delete d->ReloadNotice.data();
    if (IMainWindowLink *w = d->MainWindowLink())
        w->ChangeMenuStatus(true);
    // Posted rather than sent, so it is handled only after control is back in the event loop. The
    // target is the main window's anchor, not the dialog; without a main window, Post uses the
    // hub.
    if (d->ParameterDialog && d->ParameterDialog->isVisible())
        VentiqMessage::Post(VentiqMessage::wm_refreshfanparams, 0, d->MainWindowLink() ? d->MainWindowLink()->BalloonAnchor() : nullptr);
    if (d->StructureEditor && d->StructureEditor->isVisible())
        VentiqMessage::Post(VentiqMessage::wm_reloadcompleted, 0, d->StructureEditor);
}

void Tf_Wait::closeEvent(QCloseEvent *e)
{
    closing();
    QDialog::closeEvent(e);
}

void Tf_Wait::done(int r)
{
    // accept() and reject() end here without a close event, so closing() has to be called from
    // this path too.
    closing();
    QDialog::done(r);
}

// ---------------------------------------------------------------- Tf_WaitDlg

Tf_WaitDlg::Tf_WaitDlg(QWidget *owner)
    : QWidget(owner ? owner->window() : nullptr, Qt::Tool | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("f_WaitDlg"));
    auto *l = new QHBoxLayout(this);
    auto *picture = new QLabel(this);
    picture->setPixmap(style()->standardIcon(QStyle::SP_BrowserReload).pixmap(24));
    auto *text = new QLabel(QCoreApplication::translate("Tf_WaitDlg", "Please wait while configuration data will be reloaded..."), this);
    text->setObjectName(QStringLiteral("Label1"));
    QFont f = text->font();
    f.setBold(true);
    f.setPixelSize(13);
    text->setFont(f);
    l->addWidget(picture);
    l->addWidget(text, 1);
    // The size must be fixed before the window is centred below, because the position is worked
    // out from width() and height().
    setFixedSize(605, 40);
    if (owner) {
        const QPoint c = owner->window()->geometry().center();
        // With the owner's centre at (1000, 500) the corner goes to (1000 - 302, 500 - 20) = (698,
        // 480).
        move(c.x() - width() / 2, c.y() - height() / 2);
    }
    // The window shows itself, so creating it is enough.
    show();
}

void Tf_WaitDlg::paintEvent(QPaintEvent *e)
{
    QWidget::paintEvent(e);
    QPainter p(this);
    p.setPen(QPen(Qt::black, 3));
    p.setBrush(Qt::NoBrush);
    // The pen is 3 pixels wide and centred on the line. At a width of 605 the edges run at x = 1
    // and x = 603 and cover 0 to 2 and 602 to 604, so the frame is not cut off.
    p.drawRect(rect().adjusted(1, 1, -2, -2));
}
