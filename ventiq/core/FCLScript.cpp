/*
 * Two independent parts talk FCL here. The local handler keeps a map from fan address to interface
 * and turns it into definition commands for the Com object, but sends nothing while it is switched
 * off. The console splits its script into lines, hands each command line to the answer handler
 * with a callback, and lists the answers in the receive pane as they arrive. A pause line runs a
 * nested event loop inside Send(), so the dialog can be destroyed while a script is running; a
 * QPointer to the dialog is therefore checked before its members are used again. The endurance
 * timer repeats Send() and counts the passes.
 */
#include "ventiq/core/FCLScript.h"

#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "gemeinsamme_bibliotheken/text/DateTexts.h"
#include "ventiq/core/ComApi.h"
#include "ventiq/core/TolvaData.h"
#include "ventiq/core/MessageBoxes.h"
#include "ventiq/core/StructureTreeNodeData.h"
#include "ventiq/core/TickClock.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

// ---------------------------------------------------------------- local

void TLocalHandler::DefineLocal(const QString &physicalFanAddress, int32_t interfaceID)
{
    if (!FLocalFans.contains(physicalFanAddress))
        FLocalFans.insert(physicalFanAddress, interfaceID);
}

void TLocalHandler::ResetAll()
{
    // The map is emptied even when the handler is off; just the command depends on FEnabled and on
    // a Com object being there.
    FLocalFans.clear();
    if (!FEnabled)
        return;
    if (TData *d = TData::Data(); d && d->Com())
        OleCheck(d->Com()->SendFCLCommand(-1, QStringLiteral("UNDEFINE_LOCAL_ALL;")), "SendFCLCommand");
}

void TLocalHandler::SendLocalDefinition()
{
    if (!FEnabled)
        return;
    TData *d = TData::Data();
    if (!d || !d->Com())
        return;
    // One command for each address, in the key order of the map. Address 5 on interface 1 is sent
    // to interface 1 as DEFINE_LOCAL_(1:5);
    for (auto it = FLocalFans.cbegin(); it != FLocalFans.cend(); ++it)
        OleCheck(d->Com()->SendFCLCommand(it.value(), QStringLiteral("DEFINE_LOCAL_(%1:%2);").arg(it.value()).arg(it.key())),
                 "SendFCLCommand");
}

void TLocalHandler::RefreshLocalDefinitions(const QList<TStructureTreeNodeData *> &shownFans)
{
    // The reset has to come first: run after DefineLocal(), it would empty the map that
    // SendLocalDefinition() reads. Null entries and nodes that are not fans are passed over. While
    // the handler is off the map is still filled, but nothing is sent.
    ResetAll();
    for (const TStructureTreeNodeData *f : shownFans)
        if (f && f->NodeType == stFanNode)
            DefineLocal(f->FanAdress, f->FanInterfaceID);
    SendLocalDefinition();
}

// ---------------------------------------------------------------- console

Tf_FCLSkript::Tf_FCLSkript(QWidget *owner)
    : QDialog(owner)
{
    setObjectName(QStringLiteral("f_FCLSkript"));
    setWindowTitle(tr("FCL script processing"));
    setModal(true);
    auto *l = new QVBoxLayout(this);
    auto *menu = new QMenuBar(this);
    menu->setObjectName(QStringLiteral("MainMenu1"));
    auto *tools = new QToolBar(this);
    tools->setObjectName(QStringLiteral("ToolBar1"));
    FSkript = new QPlainTextEdit(this);
    FSkript->setObjectName(QStringLiteral("m_skript"));
    FSkript->setLineWrapMode(QPlainTextEdit::NoWrap);
    FEmpfang = new QPlainTextEdit(this);
    FEmpfang->setObjectName(QStringLiteral("m_empfang"));
    FEmpfang->setReadOnly(true);
    tf_interval = new QLineEdit(QStringLiteral("750"), this);
    tf_interval->setObjectName(QStringLiteral("tf_interval"));
    l_dauertestzaehler = new QLabel(QStringLiteral("0"), this);
    l_dauertestzaehler->setObjectName(QStringLiteral("l_dauertestzaehler"));
    DauertestTimer = new QTimer(this);
    DauertestTimer->setObjectName(QStringLiteral("DauertestTimer"));
    DauertestTimer->setInterval(750);
    connect(DauertestTimer, &QTimer::timeout, this, &Tf_FCLSkript::tickEndurance);

    auto action = [this](const QString &name, const QString &text, const QKeySequence &key, auto slot) {
        auto *a = new QAction(text, this);
        a->setObjectName(name);
        if (!key.isEmpty())
            a->setShortcut(key);
        connect(a, &QAction::triggered, this, slot);
        addAction(a);
        return a;
    };
    QAction *open = action(QStringLiteral("a_oeffnen"), tr("&Open"), QKeySequence(Qt::CTRL | Qt::Key_O), &Tf_FCLSkript::Open);
    QAction *save = action(QStringLiteral("a_speichern"), tr("&Save"), QKeySequence(Qt::CTRL | Qt::Key_S), &Tf_FCLSkript::Save);
    QAction *send = action(QStringLiteral("a_senden"), tr("S&end"), QKeySequence(Qt::CTRL | Qt::Key_F), &Tf_FCLSkript::Send);
    QAction *copy = action(QStringLiteral("a_kopieren"), tr("&Copy"), QKeySequence(Qt::CTRL | Qt::Key_C),
                           [this] { FSkript->copy(); });
    QAction *paste = action(QStringLiteral("a_einfuegen"), tr("&Paste"), QKeySequence(Qt::CTRL | Qt::Key_V),
                            [this] { FSkript->paste(); });
    QAction *clear = action(QStringLiteral("a_empfangloeschen"), tr("Clear received"), QKeySequence(Qt::CTRL | Qt::Key_D),
                            [this] { FEmpfang->clear(); });
    QAction *endurance = action(QStringLiteral("a_dauertest"), tr("Endurance test"), QKeySequence(), &Tf_FCLSkript::ToggleEnduranceTest);
    endurance->setCheckable(true);
    QMenu *file = menu->addMenu(tr("&File"));
    file->setObjectName(QStringLiteral("m_datei"));
    file->addActions({open, save, send});
    QMenu *edit = menu->addMenu(tr("&Edit"));
    edit->setObjectName(QStringLiteral("m_bearbeiten"));
    edit->addActions({copy, paste, clear});
    tools->addActions({open, save, send, copy, paste, clear, endurance});
    tools->addWidget(new QLabel(tr("Interval (ms)"), this));
    tools->addWidget(tf_interval);
    tools->addWidget(l_dauertestzaehler);
    l->setMenuBar(menu);
    l->addWidget(tools);
    l->addWidget(FSkript, 1);
    l->addWidget(FEmpfang, 1);
    resize(640, 480);
}

Tf_FCLSkript::~Tf_FCLSkript()
{
    FAlive = false;
    // No later answer may call a console that is gone.
    if (TFCLAnswerHandler *h = TFCLAnswerHandler::Global())
        h->DeletePendingAdhocQueriesOfOwner(this);
    // Send() takes its handler from TData, which may be a different object from the global one, so
    // its queries are removed as well. If both are the same object, the second call finds nothing
    // left.
    if (TData *d = TData::Data())
        if (auto *h = dynamic_cast<TFCLAnswerHandler *>(d->FCLAnswerHandler))
            h->DeletePendingAdhocQueriesOfOwner(this);
}

// Works on an upper-case copy, so the word may be written in any case, cuts off the first six
// characters and everything from the closing bracket on, and converts the rest. "sleep(250);"
// becomes "250" and gives ms = 250; "SLEEP(x)" returns true with ms = -1, so Send() skips the line
// without waiting.
bool Tf_FCLSkript::PauseLine(const QString &line, int &ms)
{
    ms = -1;
    QString s = line.toUpper();
    if (!s.contains(QLatin1String("SLEEP(")))
        return false;
    s.remove(0, 6);
    const int close = s.indexOf(QLatin1Char(')'));
    if (close >= 0)
        s.truncate(close);
    bool ok = false;
    const int v = s.toInt(&ok);
    if (ok && v >= 0)
        ms = v;
    return true;
}

void Tf_FCLSkript::Send()
{
    TData *d = TData::Data();
    auto *h = d ? dynamic_cast<TFCLAnswerHandler *>(d->FCLAnswerHandler) : nullptr;
    if (!h)
        return;
    QPointer<Tf_FCLSkript> self(this);
    const QStringList lines = FSkript->toPlainText().split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        int ms = -1;
        if (PauseLine(line, ms)) {
            if (ms > 0) {
                // Answers and timer ticks go on during the pause.
                QEventLoop loop;
                QTimer::singleShot(ms, &loop, &QEventLoop::quit);
                loop.exec();
                if (!self)
                    return;
            }
            continue;
        }
        // The lines share one owner and tag, so their queries count as having the same callback.
        // The guard set by For() marks them as ownerless once the dialog is destroyed, and the
        // captured QPointer covers a call that still comes through.
        const TFCLAdhocAnswer cb = TFCLAdhocAnswer::For(this, QStringLiteral("Tf_FCLSkript.AnswerCallback"),
                                                        [self](const QString &raw, TAnswerRecord &rec, int &ownindex) {
                                                            if (self)
                                                                self->AnswerCallback(raw, rec, ownindex);
                                                        });
        try {
            h->SendFCL(0, line, cb);
        } catch (const std::exception &e) {
            // A line that cannot be sent is reported in the log and the receive pane, and the
            // script goes on with the next line.
            Log()->SendException(QStringLiteral("TolvaFCLSkript"), QStringLiteral("Senden: ") + QString::fromUtf8(e.what()), e);
            FEmpfang->appendPlainText(QString::fromUtf8(e.what()));
        }
        if (!self)
            return;
    }
}

void Tf_FCLSkript::AnswerCallback(const QString &raw, TAnswerRecord &, int &)
{
    // The two-argument arg() puts in time and answer in one pass, so a "%1" inside the raw answer
    // is left as it is. Numbering starts at 0 and runs on over repeated sends. ownindex stays
    // untouched, so the query is not kept for further answers.
    FEmpfang->appendPlainText(QStringLiteral("%1 - %2 - %3").arg(FAnswerID).arg(DateTexts::TimeToText(QTime::currentTime()), raw));
    ++FAnswerID;
}

bool Tf_FCLSkript::LoadScript(const QString &fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    QByteArray bytes = f.readAll();
    // Text only: UTF-8 (a byte-order mark is honoured), no NUL bytes.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    if (bytes.contains('\0'))
        return false;
    // Anything that is not valid UTF-8 does not survive the round trip.
    const QString text = QString::fromUtf8(bytes);
    // Invalid bytes decode to the replacement character, which encodes to other bytes than those
    // read. The pane keeps its old text on each failure return, because it is set last.
    if (text.toUtf8() != bytes)
        return false;
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // Takes off the single line break that SaveScript() appends, so loading and saving again does
    // not add an empty line each time.
    if (t.endsWith(QLatin1Char('\n')))
        t.chop(1);
    FSkript->setPlainText(t);
    return true;
}

bool Tf_FCLSkript::SaveScript(const QString &fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray bytes = (FSkript->toPlainText() + QLatin1Char('\n')).toUtf8();
    return f.write(bytes) == bytes.size() && f.flush();
}

void Tf_FCLSkript::Open()
{
    const QString name = QFileDialog::getOpenFileName(this, QString(), TData::DialogStart(QStringLiteral("fclscript")),
                                                      tr("All files (*)") + QStringLiteral(";;") +
                                                          tr("FCL scripts (*.fcl)"));
    TData::RememberDialogFolder(QStringLiteral("fclscript"), name);
    if (!name.isEmpty() && !LoadScript(name))
        MessageBoxes::Error(tr("Error while loading"));
}

void Tf_FCLSkript::Save()
{
    QString selected = tr("FCL script (*.fcl)");
    QString name = QFileDialog::getSaveFileName(this, QString(), TData::DialogStart(QStringLiteral("fclscript")),
                                                tr("All files (*)") + QStringLiteral(";;") + selected, &selected);
    if (name.isEmpty())
        return;
    TData::RememberDialogFolder(QStringLiteral("fclscript"), name);
    // A name without a suffix gets one: "test" is saved as "test.fcl", while "test.txt" stays as
    // it is.
    if (QFileInfo(name).suffix().isEmpty())
        name += QStringLiteral(".fcl");
    if (!SaveScript(name))
        MessageBoxes::Error(tr("Error while saving"));
}

void Tf_FCLSkript::ToggleEnduranceTest()
{
    // The count restarts when the test is started, not when it is stopped, so the last figure
    // stays readable.
    if (!DauertestTimer->isActive())
        FLoopCounter = 0;
    if (!tf_interval->text().isEmpty()) {
        bool ok = false;
        // Empty, non-numeric, zero or negative input leaves the previous interval in place.
        const int v = tf_interval->text().trimmed().toInt(&ok);
        if (ok && v > 0)
            DauertestTimer->setInterval(v);
    }
    if (DauertestTimer->isActive())
        DauertestTimer->stop();
    else
        DauertestTimer->start();
}

void Tf_FCLSkript::tickEndurance()
{
    QPointer<Tf_FCLSkript> self(this);
    Send();
    if (!self)
        return;
    ++FLoopCounter;
    l_dauertestzaehler->setText(QString::number(FLoopCounter));
}
