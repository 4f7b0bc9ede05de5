#pragma once
// The fixture of the parameter dialog's tests on the real stack: harness,
// answer handler, view mode, the write-failure window answered at once.

#include "testsupport/ventiq/VentiqHarness.h"

#include "gemeinsamme_bibliotheken/platform/Settings.h"
#include "ventiq/core/FCLAnswerHandler.h"
#include "ventiq/core/FanStructureWindow.h"
#include "ventiq/core/StructureTreeController.h"
#include "ventiq/core/StructureTreeNodeData.h"
#include "ventiq/core/VentiqMessages.h"
#include "ventiq/editors/EditFanParams.h"
#include "ventiq/editors/ParameterWindows.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSqlQuery>
#include <QStandardItem>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>

namespace paramtest {
inline const QString kAdmin = QString::fromLatin1(TestDatabase::kAdminName);
inline const QString kAdminPassword = QString::fromLatin1(TestDatabase::kAdminPassword);

inline QStringList sqlRows(TestDatabase &db, const QString &sql)
{
    QSqlDatabase c = db.Open(QStringLiteral("check"));
    const QStringList rows = SqlRows(c, sql);
    c.close();
    return rows;
}

template <class T>
inline T *child(QWidget *w, const QString &name)
{
    return w->findChild<T *>(name);
}

inline bool sim(fansim::TFanSimulator &f, std::initializer_list<const char *> lines)
{
    for (const char *l : lines)
        if (!f.Command(l))
            return false;
    return true;
}

// The message boxes shown since the mark (recorded by the harness).
inline QString messagesSince(qint64 mark)
{
    QFile f(qEnvironmentVariable("VENTIQ_MESSAGE_LOG"));
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    f.seek(mark);
    return QString::fromUtf8(f.readAll());
}
inline qint64 messageMark() { return QFileInfo(qEnvironmentVariable("VENTIQ_MESSAGE_LOG")).size(); }
} // namespace paramtest
using namespace paramtest;

class ParameterDialog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterParameterWindows();
        // The program's one answer handler, as main() makes it.
        TFCLAnswerHandler::CreateGlobal();
        ASSERT_TRUE(h.Start()) << h.Error().toStdString();
        BeforeLogin();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(h.StartMainWindow(kAdmin, kAdminPassword));
        tree = h.Window()->f_FanStruktur;
        // The plant view (another window) stands in view mode: answers are
        // processed.
        h.Data()->ViewState = TData::TViewState::View;
        // The write-failure window is modal: its rows are recorded and it is
        // closed as soon as it shows.
        QObject::connect(&failureWatch, &QTimer::timeout, [this] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *f = qobject_cast<TEditFehlerliste *>(w); f && f->isVisible()) {
                    for (int i = 0; i < f->lv_fehler->topLevelItemCount(); ++i)
                        failureRows << f->lv_fehler->topLevelItem(i)->text(3) + QLatin1Char('|') + f->lv_fehler->topLevelItem(i)->text(4);
                    f->b_ok->click();
                }
        });
        failureWatch.start(20);
    }
    // Database rows and lines of a fixture beside the harness's, before the
    // login loads the tree and starts the communication.
    virtual void BeforeLogin() {}
    QTimer failureWatch;
    QStringList failureRows;
    void TearDown() override
    {
        h.Quit();
        h.EndData();
        TFCLAnswerHandler::FreeGlobal();
        if (HasFailure() && qEnvironmentVariableIsSet("VENTIQ_KEEP_LOG"))
        {
            QFile::copy(qEnvironmentVariable("VENTIQ_TEST_LOG"), qEnvironmentVariable("VENTIQ_KEEP_LOG"));
            QFile::copy(qEnvironmentVariable("VENTIQ_MESSAGE_LOG"), qEnvironmentVariable("VENTIQ_KEEP_LOG") + QStringLiteral(".messages"));
        }
    }
    TStructureTreeNodeData *fan(int id) { return h.Data()->Tree()->GetNodeDataForID(id); }
    // The editor opened on the fans selected in the tree, the first current.
    Tf_EditFanParams *open(std::initializer_list<int> ids)
    {
        for (int id : ids)
            fan(id)->SetFailureStatus(8);
        tree->VST->setCurrentIndex(fan(*ids.begin())->Node->index());
        tree->VST->selectionModel()->clearSelection();
        for (int id : ids)
            tree->VST->selectionModel()->select(fan(id)->Node->index(), QItemSelectionModel::Select);
        EXPECT_TRUE(tree->OpenParameterEditor(false));
        Tf_EditFanParams *d = FanParamsDialog(h.Data());
        EXPECT_NE(d, nullptr);
        if (d) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return d->isVisible() && !d->FFirstRead; }, 30000)) << "first read";
        }
        return d;
    }
    Tf_EditFanParams *open(int id) { return open({id}); }
    // A second simulated fan at address 2: the default model once more.
    void addSecondFan()
    {
        QFile model(qEnvironmentVariable("VENTIQ_SOURCE_DIR") + QStringLiteral("/marlun/model/sql/default-modbus.model"));
        ASSERT_TRUE(model.open(QIODevice::ReadOnly));
        for (QByteArray line : model.readAll().split('\n')) {
            line = line.trimmed();
            if (line.isEmpty() || line.startsWith('#'))
                continue;
            if (line == "modbus 01")
                line = "modbus 02";
            ASSERT_TRUE(h.Fan().Command(line.toStdString())) << line.constData();
        }
    }
    QLineEdit *edit(Tf_EditFanParams *d, const char *name) { return d->findChild<QLineEdit *>(QLatin1String(name)); }
    static QString emptyFields(Tf_EditFanParams *d)
    {
        QStringList names;
        for (QObject *o : d->ActivePage()->children())
            if (auto *e = qobject_cast<QLineEdit *>(o); e && e->isVisible() && e->text().isEmpty())
                names << e->objectName();
        return names.join(QLatin1Char(' '));
    }
    // The page is read: the actions are on and every field shows a value.
    static bool pageRead(Tf_EditFanParams *d)
    {
        if (!d->b_setzen->isEnabled())
            return false;
        for (QObject *o : d->ActivePage()->children()) {
            if (auto *e = qobject_cast<QLineEdit *>(o); e && e->isVisible() && e->text().isEmpty())
                return false;
            if (auto *c = qobject_cast<QComboBox *>(o); c && c->isVisible() && c->isEnabled() && c->currentIndex() < 0)
                return false;
        }
        return true;
    }
    TVentiqHarness::Options options()
    {
        TVentiqHarness::Options o;
        o.Fans = 2;
        return o;
    }
    TVentiqHarness h{options()};
    Tf_FanStruktur *tree = nullptr;
};

