// The structure editor and the structure file on the real stack (harness of
// testsupport/ventiq: fixture database, marlun.so, dravik, fan simulator):
// fans added, moved, renamed and deleted, a new zone shown one level deeper,
// discarding, closing with No, group-wide device types, rights, and the CSV
// export and import with its checks.

#include "testsupport/ventiq/VentiqHarness.h"

#include "gemeinsamme_bibliotheken/text/CsvText.h"
#include "ventiq/core/FanStructureWindow.h"
#include "ventiq/core/FanPositionManager.h"
#include "ventiq/core/Grafik.h"
#include "ventiq/core/GraphicsEditGrid.h"
#include "ventiq/core/LanguageSupport.h"
#include "ventiq/core/PlanInteraction.h"
#include "ventiq/core/StructureTreeController.h"
#include "ventiq/core/VirtualTree.h"
#include "ventiq/core/WaitWindow.h"
#include "ventiq/editors/StructureEditorWindows.h"
#include "ventiq/editors/TolvaEditFan.h"
#include "ventiq/editors/TolvaEditFanAdd.h"
#include "ventiq/editors/UpEditFan.h"
#include "ventiq/editors/UpSaveLoadCSV.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSqlQuery>
#include <QStackedWidget>
#include <QStandardItem>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QTreeView>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace {
const QString kAdmin = QString::fromLatin1(TestDatabase::kAdminName);
const QString kAdminPassword = QString::fromLatin1(TestDatabase::kAdminPassword);

QStringList rows(TestDatabase &db, const QString &sql)
{
    QSqlDatabase c = db.Open(QStringLiteral("check"));
    const QStringList r = SqlRows(c, sql);
    c.close();
    return r;
}
bool exec(TestDatabase &db, const QString &sql)
{
    QSqlDatabase c = db.Open(QStringLiteral("change"));
    const bool ok = RunSql(c, sql);
    c.close();
    return ok;
}

// Fans of a zone: name|address|x|y|device type, by name.
QStringList fansOfZone(TestDatabase &db, const QString &zone)
{
    return rows(db, QStringLiteral("select l.standort, l.adresse, zl.position_x, zl.position_y, l.geraeteid from ruvo_luefter l "
                                   "join ruvo_zonenluefter zl on zl.luefterid = l.luefterid and zl.konfigurationid = l.konfigurationid "
                                   "join ruvo_luefterzonen z on z.zonenid = zl.zonenid and z.konfigurationid = zl.konfigurationid "
                                   "where l.konfigurationid = 1 and z.bezeichnung = '%1' order by l.standort, l.luefterid")
                        .arg(zone));
}

// The whole stored structure with names for ids: zones as name|parent name,
// fans as name|zone|x|y|address|type|interface address.
QStringList structure(TestDatabase &db)
{
    QStringList r = rows(db, QStringLiteral("select 'Z', z.bezeichnung, coalesce(p.bezeichnung, '-'), z.raumplan from ruvo_luefterzonen z "
                                            "left join ruvo_luefterzonen p on p.zonenid = z.parentid and p.konfigurationid = z.konfigurationid "
                                            "where z.konfigurationid = 1"));
    r << rows(db, QStringLiteral("select 'F', l.standort, z.bezeichnung, zl.position_x, zl.position_y, l.adresse, l.geraeteid, i.interfaceadresse "
                                 "from ruvo_luefter l join ruvo_zonenluefter zl on zl.luefterid = l.luefterid and zl.konfigurationid = 1 "
                                 "join ruvo_luefterzonen z on z.zonenid = zl.zonenid and z.konfigurationid = 1 "
                                 "left join ruvo_interface i on i.interfaceid = l.interfaceid and i.konfigurationid = 1 "
                                 "where l.konfigurationid = 1"));
    for (QString &row : r) {
        QStringList f = row.split(QLatin1Char('|'));
        f[0] = f[0].trimmed();
        row = f.join(QLatin1Char('|'));
    }
    r.sort();
    return r;
}

QTreeWidgetItem *editItem(TFrmEditFan *e, const QString &title)
{
    for (QTreeWidgetItemIterator it(e->VSTEdt); *it; ++it)
        if (const TStructureTreeNodeData *d = e->Edit()->Data(*it); d && d->Title == title)
            return *it;
    return nullptr;
}

// Selects the items (first focused) and waits for the focus change.
void selectItems(TFrmEditFan *e, const QStringList &titles)
{
    const int before = e->FocusApplied;
    e->VSTEdt->clearSelection();
    QTreeWidgetItem *first = editItem(e, titles.first());
    e->VSTEdt->setCurrentItem(first);
    for (const QString &t : titles)
        if (QTreeWidgetItem *i = editItem(e, t))
            i->setSelected(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return e->FocusApplied > before && !e->TimerFocus->isActive(); }, 10000));
}

QStandardItem *nodeOf(TData *d, int32_t id)
{
    TStructureTreeNodeData *n = d->Tree()->GetNodeDataForID(id);
    return n ? n->Node : nullptr;
}

QString writeFile(const QString &path, const QString &text)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(CsvText::EncodeFile(text));
    return path;
}

// One run of the structure editor on the harness's stack, step by step:
// each step starts where the one before it left the editor and the database.
struct EditorRun
{
    EditorRun(TVentiqHarness &harness, Tf_Struktur *window, TData *data, ReloadWatch &reloadWatch, QTemporaryDir &folder)
        : h(harness), w(window), d(data), reloads(reloadWatch), tmp(folder)
    {
    }

    void EditModeOpensTheEditorOnHalle()
    {
        // The edit-mode switch opens the editor beside the plan.
        w->Action(QStringLiteral("mi_EditMode"))->trigger();
        ASSERT_TRUE(FrmEditFan);
        e = FrmEditFan;
        EXPECT_TRUE(Tf_Struktur::EditModeSlot()());
        EXPECT_EQ(w->dockWidgetArea(e), Qt::RightDockWidgetArea);
        boxW = d->DisplayProperties()->FanBoxWidth;

        // The zone "Halle" (id 2) with the fixture's fans "Nord" (10, 11).
        w->f_FanStruktur->VST->setCurrentIndex(nodeOf(d, 2)->index());
        ASSERT_TRUE(QTest::qWaitFor([&] { return e->Edit()->Root() && e->Edit()->Data(e->Edit()->Root())->ID == 2; }, 5000));
        EXPECT_EQ(e->VSTEdt->topLevelItem(0)->childCount(), 2);
        EXPECT_EQ(e->Edit()->RunningNumber(), 0); // children without numbers start at 0

        // Clicking through nodes within the delay updates the pages once, for the last.
        {
            const int before = e->FocusApplied;
            e->VSTEdt->setCurrentItem(e->VSTEdt->topLevelItem(0)->child(0));
            e->VSTEdt->setCurrentItem(e->VSTEdt->topLevelItem(0)->child(1));
            e->VSTEdt->setCurrentItem(e->VSTEdt->topLevelItem(0));
            ASSERT_TRUE(QTest::qWaitFor([&] { return e->FocusApplied > before; }, 5000));
            // The delay timer stops when it applies; a further application
            // could only come from it running again.
            (void)QTest::qWaitFor([&] { return !e->TimerFocus->isActive(); }, TFrmEditFan::FocusDelayMs + 100);
            EXPECT_EQ(e->FocusApplied, before + 1);
            EXPECT_EQ(e->PageControl->currentIndex(), 0);
            EXPECT_EQ(e->e_Bezeichnung->text(), QStringLiteral("Halle"));
        }
        TFrmEditFan::FocusDelayMs = 20;
    }

    void ANewPlanShowsAtOnce()
    {
        // Halle had no plan when edit mode began: the plan given to it on the
        // zone page shows at once, under the edit grid; taken away again it
        // goes, and nothing is left pending.
        TGrafik *view = w->PlanView->View();
        ASSERT_TRUE(view->FloorPlanMap.isNull());
        QImage picture(640, 480, QImage::Format_RGB32);
        picture.fill(QColor(230, 230, 220));
        const QString file = tmp.filePath(QStringLiteral("halle.png"));
        ASSERT_TRUE(picture.save(file));
        MessageMark boxes;
        e->e_Raumplan->setText(file);
        e->btnChangeZone->click();
        EXPECT_TRUE(view->FloorPlanOK());
        EXPECT_EQ(view->PlanWidth(), 640);
        EXPECT_EQ(view->NodeBitmap, nodeOf(d, 2));
        EXPECT_EQ(view->GrafikMode(), gmEdit);
        e->e_Raumplan->clear();
        e->btnChangeZone->click();
        EXPECT_TRUE(view->FloorPlanMap.isNull()) << "the plan taken away stays";
        // A name changed and typed back is carried out both times.
        TStructureTreeNodeData *halle = e->Edit()->Data(e->VSTEdt->topLevelItem(0));
        e->e_Bezeichnung->setText(QStringLiteral("Halle 2"));
        e->btnChangeZone->click();
        EXPECT_EQ(halle->Title, QStringLiteral("Halle 2"));
        e->e_Bezeichnung->setText(QStringLiteral("Halle"));
        e->btnChangeZone->click();
        EXPECT_EQ(halle->Title, QStringLiteral("Halle"));
        EXPECT_EQ(boxes.Boxes(), QStringList());
        e->SaveChanges();
        EXPECT_EQ(e->Edit()->NumberOfPendingChanges(), 0);
    }

    void AddMoveRenameDeleteAndSave()
    {
        // Add three fans with a mask; a plan double click fills X and Y only.
        e->InsertFans();
        ASSERT_TRUE(FrmAddFan);
        FrmAddFan->MouseClick(100, 50);
        EXPECT_EQ(FrmAddFan->E_XPosition->text(), QStringLiteral("100"));
        EXPECT_EQ(FrmAddFan->E_YPosition->text(), QStringLiteral("50"));
        EXPECT_EQ(e->Edit()->NumberOfPendingChanges(), 0);
        FrmAddFan->E_Name->setText(QStringLiteral("Lx**"));
        FrmAddFan->e_Anz->setText(QStringLiteral("3 fans"));
        FrmAddFan->b_hinzu->click();
        EXPECT_TRUE(QTest::qWaitFor([] { return FrmAddFan.isNull(); }, 5000));
        EXPECT_EQ(e->Edit()->NumberOfPendingChanges(), 3);
        ASSERT_TRUE(editItem(e, QStringLiteral("Lx02")));

        // Move Lx01 right by 30 and give it an address.
        selectItems(e, {QStringLiteral("Lx01")});
        EXPECT_EQ(e->e_Xpos->text(), QString::number(100 + boxW + 10));
        e->e_physAdr->setText(QStringLiteral("5"));
        e->CB_XPos->setCurrentIndex(2);
        e->e_Xpos->setText(QStringLiteral("+30"));
        e->CarryOutChanges();
        EXPECT_EQ(e->Edit()->Data(editItem(e, QStringLiteral("Lx01")))->TopLeftX, 100 + boxW + 10 + 30);

        // Rename the three by mask, then delete the last (inserted and deleted:
        // never written).
        h.Answer(QMessageBox::Yes);
        selectItems(e, {QStringLiteral("Lx00"), QStringLiteral("Lx01"), QStringLiteral("Lx02")});
        EXPECT_EQ(e->LbxFanName->count(), 3);
        e->EdtFanName->setText(QStringLiteral("Ab1"));
        e->CarryOutChanges();
        ASSERT_TRUE(editItem(e, QStringLiteral("Ab3")));
        selectItems(e, {QStringLiteral("Ab3")});
        h.Answer(QMessageBox::Yes);
        e->DeleteNodes();
        EXPECT_FALSE(editItem(e, QStringLiteral("Ab3")));
        EXPECT_EQ(e->Edit()->NumberOfPendingChanges(), 2);
        e->SaveChanges();
        EXPECT_EQ(e->Edit()->NumberOfPendingChanges(), 0);
        EXPECT_EQ(fansOfZone(h.Database(), QStringLiteral("Halle")),
                  (QStringList{QStringLiteral("Ab1||100|50|0"), QStringLiteral("Ab2|5|%1|50|0").arg(100 + boxW + 10 + 30),
                               QStringLiteral("Nord|1|10|10|2"), QStringLiteral("Nord|2|10|10|2")}));
    }

    void DuplicateAddressAndDeletedFan()
    {
        // An address that another fan of the interface holds is refused,
        // naming that fan, and nothing changes.
        ASSERT_EQ(e->Edit()->Data(editItem(e, QStringLiteral("Ab2")))->FanInterfaceID, 1);
        selectItems(e, {QStringLiteral("Ab1")});
        {
            MessageMark boxes;
            e->e_physAdr->setText(QStringLiteral(" 05"));
            e->CarryOutChanges();
            EXPECT_TRUE(boxes.Boxes().join('\n').contains(QStringLiteral("\"05\" is already used by fan \"Ab2\""))) << boxes.Boxes().join('\n').toStdString();
            EXPECT_EQ(e->Edit()->Data(editItem(e, QStringLiteral("Ab1")))->FanAdress, QString());
            EXPECT_EQ(e->e_physAdr->text(), QString());
        }
        // A fan stored, then deleted and saved with Ctrl+S: the export from
        // inside the editor holds what is stored.
        e->Edit()->InsertFan(QStringLiteral("Weg*"), 300, 50, 5, 1, 0, 0);
        e->tb_Save->trigger();
        const QStringList weg = fansOfZone(h.Database(), QStringLiteral("Halle")).filter(QStringLiteral("Weg"));
        ASSERT_EQ(weg.size(), 1);
        selectItems(e, {weg.first().section(QLatin1Char('|'), 0, 0)});
        h.Answer(QMessageBox::Yes);
        e->DeleteNodes();
        e->tb_Save->trigger();
        EXPECT_EQ(e->Edit()->NumberOfPendingChanges(), 0);
        EXPECT_TRUE(fansOfZone(h.Database(), QStringLiteral("Halle")).filter(QStringLiteral("Weg")).isEmpty());
        const QString file = tmp.filePath(QStringLiteral("inside.csv"));
        ASSERT_TRUE(TSaveLoadCSV().SaveToFile(file));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QString text = CsvText::DecodeFile(f.readAll());
        EXPECT_FALSE(text.contains(QStringLiteral("Weg"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("\"Ab2\""))) << text.toStdString();
    }

    void NewZoneOneLevelDeeper()
    {
        // A new zone below the root, shown one level deeper, gets its fans
        // stored under its stored id.
        w->f_FanStruktur->VST->setCurrentIndex(d->Treeview->GetFirstNode()->index());
        ASSERT_TRUE(QTest::qWaitFor([&] { return e->Edit()->Root() && e->Edit()->Data(e->Edit()->Root())->ParentID == 0; }, 5000));
        e->VSTEdt->setCurrentItem(e->VSTEdt->topLevelItem(0));
        e->Edit()->InsertZonen({QStringLiteral("Neu")});
        TStructureTreeNodeData *neu = e->Edit()->Data(editItem(e, QStringLiteral("Neu")));
        ASSERT_TRUE(neu && neu->Node);
        ASSERT_TRUE(e->Edit()->GoToNextDeeperLevel(neu->Node));
        e->Edit()->InsertFan(QStringLiteral("N*"), 10, 20, 5, 2, 1, 0);
        e->SaveChanges();
        EXPECT_EQ(fansOfZone(h.Database(), QStringLiteral("Neu")),
                  (QStringList{QStringLiteral("N0||10|20|0"), QStringLiteral("N1||10|%1|0").arg(20 + d->DisplayProperties()->FanBoxHeight + 5)}));
        EXPECT_EQ(rows(h.Database(), QStringLiteral("select z.zonenid from ruvo_luefterzonen z where z.bezeichnung = 'Neu'")),
                  QStringList{QString::number(neu->ID)});
        // The structure file takes only fans with an address and a device type.
        ASSERT_TRUE(exec(h.Database(), QStringLiteral("update ruvo_luefter set geraeteid = 2, adresse = luefterid where geraeteid = 0")));
    }

    void DiscardingWritesNothing()
    {
        // Discarding writes nothing; the reloaded tree shows the stored state.
        stored = structure(h.Database());
        w->f_FanStruktur->VST->setCurrentIndex(nodeOf(d, 2)->index());
        ASSERT_TRUE(QTest::qWaitFor([&] { return e->Edit()->Root() && e->Edit()->Data(e->Edit()->Root())->ID == 2; }, 5000));
        selectItems(e, {QStringLiteral("Ab1")});
        e->EdtFanName->setText(QStringLiteral("Weg"));
        e->e_physAdr->setText(QStringLiteral("7"));
        e->CarryOutChanges();
        EXPECT_EQ(e->Edit()->NumberOfPendingChanges(), 1);
        h.Answer(QMessageBox::No);
        e->UndoChanges(); // No: the window keeps working
        EXPECT_EQ(e->Edit()->NumberOfPendingChanges(), 1);
        h.Answer(QMessageBox::Yes);
        reloads.Restart();
        e->UndoChanges();
        ASSERT_TRUE(reloads.Reloaded());
        EXPECT_EQ(structure(h.Database()), stored);
        ASSERT_TRUE(QTest::qWaitFor([&] { return e->Edit()->Root() != nullptr; }, 10000));
    }

    void ClosingWithNoWritesNothing()
    {
        // Closing with No writes nothing either.
        w->f_FanStruktur->VST->setCurrentIndex(nodeOf(d, 2)->index());
        ASSERT_TRUE(QTest::qWaitFor([&] { return e->Edit()->Root() && e->Edit()->Data(e->Edit()->Root())->ID == 2; }, 5000));
        selectItems(e, {QStringLiteral("Ab2")});
        e->EdtFanName->setText(QStringLiteral("Weg"));
        e->CarryOutChanges();
        h.Answer(QMessageBox::No);
        reloads.Restart();
        w->Action(QStringLiteral("mi_EditMode"))->trigger();
        EXPECT_TRUE(QTest::qWaitFor([] { return FrmEditFan.isNull(); }, 5000));
        EXPECT_FALSE(Tf_Struktur::EditModeSlot()());
        ASSERT_TRUE(reloads.Reloaded());
        EXPECT_EQ(structure(h.Database()), stored);
        bool weg = false;
        for (QStandardItem *n = d->Treeview->GetFirstNode(); n; n = TVirtualTree::GetNextNode(n))
            weg = weg || d->Treeview->GetTitle(n) == QStringLiteral("Weg");
        EXPECT_FALSE(weg);
    }

    void CsvExportImportExport()
    {
        // CSV: export, import, export gives the same structure.
        first = tmp.filePath(QStringLiteral("a.csv"));
        second = tmp.filePath(QStringLiteral("b.csv"));
        ASSERT_TRUE(TSaveLoadCSV().SaveToFile(first));
        {
            QFile f(first);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            const QByteArray bytes = f.readAll();
            EXPECT_TRUE(bytes.startsWith(QByteArray("S") + CsvText::ListSeparator().toLatin1() + "S\r\n"));
        }
        h.Answer(QMessageBox::Yes);
        TSaveLoadCSV import;
        reloads.Restart();
        ASSERT_TRUE(import.LoadFromFile(first, w));
        ASSERT_TRUE(reloads.Reloaded());
        EXPECT_EQ(structure(h.Database()), stored);
        ASSERT_TRUE(TSaveLoadCSV().SaveToFile(second));
        // A second export to the same name keeps the old file as .BAK.
        h.Answer(QMessageBox::Yes);
        ASSERT_TRUE(TSaveLoadCSV().SaveToFile(second));
        EXPECT_TRUE(QFile::exists(tmp.filePath(QStringLiteral("b.BAK"))));
    }

    void ImportWithIdGaps()
    {
        // A zone whose id is lower than its parent's, interface ids with gaps.
        QString hand = QStringLiteral("S;S\r\nC; 1; 127.0.0.1\r\n");
        itfAddress = rows(h.Database(), QStringLiteral("select interfaceadresse from ruvo_interface where interfaceid = 1")).value(0);
        hand += QStringLiteral("I; 5; 1; 4;\"%1\"; 2\r\nI; 9; 1; 4;\"127.0.0.1:1\"; 1\r\n").arg(itfAddress);
        // The stored root takes id 1, the file's id of its child zone: fans of
        // the root must stay in the root.
        hand += QStringLiteral("Z; 2; 0;\"Werk\";\"\"\r\nZ; 1; 2;\"Unter\";\"\"\r\nZ; 3; 1;\"Tief\";\"\"\r\n"
                               "F; 1; 3; 5; 6;\"1\"; 2; 5;\"Eins\"\r\nF; 2; 1; 8; 9;\"1/2\"; 1; 9;\"Zwei \"\"Q\"\"\"\r\n"
                               "F; 3; 2; 1; 1;\"3\"; 2; 5;\"Null\"\r\nX; 1; 2\r\n"
                               // the address of "Eins" on the other interface
                               "F; 4; 3; 2; 2;\"1\"; 1; 9;\"Vier\"\r\n");
        h.Answer(QMessageBox::Yes);
        TSaveLoadCSV gaps;
        MessageMark gapBoxes;
        reloads.Restart();
        ASSERT_TRUE(gaps.LoadFromFile(writeFile(tmp.filePath(QStringLiteral("gaps.csv")), hand), w));
        ASSERT_TRUE(reloads.Reloaded());
        EXPECT_TRUE(gapBoxes.Boxes().join('\n').contains(QStringLiteral("Unknown CSV line type: X\r\nLine contents: X\r\n 1\r\n 2")))
            << gapBoxes.Boxes().join('\n').toStdString();
        handStored = structure(h.Database());
        EXPECT_EQ(handStored, (QStringList{QStringLiteral("F|Eins|Tief|5|6|1|2|") + itfAddress, QStringLiteral("F|Null|Werk|1|1|3|2|") + itfAddress, QStringLiteral("F|Vier|Tief|2|2|1|1|127.0.0.1:1"), QStringLiteral("F|Zwei \"Q\"|Unter|8|9|1/2|1|127.0.0.1:1"),
                                           QStringLiteral("Z|Tief|Unter|"), QStringLiteral("Z|Unter|Werk|"), QStringLiteral("Z|Werk|-|")}));
        for (const auto &s : gaps.StepResults)
            EXPECT_EQ(s.second, QStringLiteral("Success")) << s.first;
    }

    void FaultyFilesChangeNothing()
    {
        // Faulty files and a missing right leave the stored configuration as it is.
        struct Bad
        {
            const char *name;
            QString text;
            QString message;
            int failedStep;
        };
        const QString good = QStringLiteral("S;S\r\nI; 1; 1; 4;\"%1\"; 2\r\nZ; 1; 0;\"R\";\"\"\r\n").arg(itfAddress);
        const Bad bad[] = {
            {"bad line after good ones", good + QStringLiteral("F; 2; 1; x; 0;\"1\"; 2; 1;\"F\"\r\n"), QStringLiteral("Field 4 of line 4 is not a number"), 6},
            {"missing field", good + QStringLiteral("F; 2; 1; 0; 0;\"1\"; 2; 1\r\n"), QStringLiteral("Line 4 has 8 fields instead of 9: field 9 is missing"), 6},
            {"unknown computer", QStringLiteral("S;S\r\nI; 1; 4; 4;\"x\"; 2\r\nZ; 1; 0;\"R\";\"\"\r\n"), QStringLiteral("Unknown computer id 4 in field 3 of line 2"), 6},
            {"two roots", good + QStringLiteral("Z; 2; 0;\"S\";\"\"\r\n"), QStringLiteral("More than one root group found in file! Field 3 of line 4 gives parent zone 0, as line 3 does"), 6},
            {"fan before its zone", QStringLiteral("S;S\r\nI; 1; 1; 4;\"a\"; 2\r\nF; 2; 1; 0; 0;\"1\"; 2; 1;\"F\"\r\nZ; 1; 0;\"R\";\"\"\r\n"),
             QStringLiteral("Parent node missing for line 3: field 3 names zone 1"), 6},
            {"two fans on one address", good + QStringLiteral("F; 2; 1; 0; 0;\"3\"; 2; 1;\"A\"\r\nF; 3; 1; 0; 0;\"3\"; 2; 1;\"B\"\r\n"),
             QStringLiteral("Field 6 of line 5: bus address \"3\" on interface 1 is already used by the fan in line 4"), 6},
            {"a name longer than the editor takes", good + QStringLiteral("F; 2; 1; 0; 0;\"3\"; 2; 1;\"%1\"\r\n").arg(QString(100, QLatin1Char('n'))),
             QStringLiteral("Field 9 of line 4 is longer than 64 characters"), 6},
        };
        for (const Bad &b : bad) {
            SCOPED_TRACE(b.name);
            MessageMark boxes;
            h.Answer(QMessageBox::Yes);
            TSaveLoadCSV csv;
            EXPECT_FALSE(csv.LoadFromFile(writeFile(tmp.filePath(QStringLiteral("bad.csv")), b.text), w));
            EXPECT_EQ(structure(h.Database()), handStored);
            EXPECT_TRUE(boxes.Boxes().join('\n').contains(b.message)) << boxes.Boxes().join('\n').toStdString();
            // The question before the file was read says that a faulty file deletes nothing.
            EXPECT_TRUE(boxes.Boxes().value(0).contains(QStringLiteral("if it holds an error, nothing is deleted")))
                << boxes.Boxes().value(0).toStdString();
            QStringList steps;
            for (const auto &s : csv.StepResults)
                steps << QStringLiteral("%1 %2").arg(s.first).arg(s.second);
            EXPECT_EQ(steps, (QStringList{"5 Success", "6 Failed", "7 Cancelled", "8 Cancelled", "9 Cancelled"}));
        }
        // A missing file and a No to the warning change nothing either.
        EXPECT_FALSE(TSaveLoadCSV().LoadFromFile(tmp.filePath(QStringLiteral("none.csv")), w));
        h.Answer(QMessageBox::No);
        EXPECT_FALSE(TSaveLoadCSV().LoadFromFile(first, w));
        EXPECT_EQ(structure(h.Database()), handStored);
    }

    void BackToTheFirstStructure()
    {
        // Back to the first structure for the editor.
        h.Answer(QMessageBox::Yes);
        reloads.Restart();
        ASSERT_TRUE(TSaveLoadCSV().LoadFromFile(first, w));
        ASSERT_TRUE(reloads.Reloaded());
        EXPECT_EQ(structure(h.Database()), stored);
    }

    void ZonePageDeviceTypes()
    {
        // The zone page: a real device type goes to every fan of the zone without
        // a question, "keine Gerätekennung" asks twice.
        w->Action(QStringLiteral("mi_EditMode"))->trigger();
        ASSERT_TRUE(FrmEditFan);
        e = FrmEditFan;
        QStandardItem *root = d->Treeview->GetFirstNode();
        w->f_FanStruktur->VST->setCurrentIndex(root->index());
        ASSERT_TRUE(QTest::qWaitFor([&] { return e->Edit()->Root() && e->Edit()->Data(e->Edit()->Root())->ParentID == 0; }, 5000));
        selectItems(e, {QStringLiteral("Halle")});
        {
            MessageMark boxes;
            e->Cb_Devicetype->setCurrentIndex(IndexOfObject(e->Cb_Devicetype, 1));
            e->ZoneSaveChanges();
            EXPECT_TRUE(boxes.Boxes().isEmpty()) << boxes.Boxes().join('\n').toStdString();
            EXPECT_EQ(rows(h.Database(), QStringLiteral("select distinct geraeteid from ruvo_luefter where standort in ('Ab1', 'Ab2', 'Nord')")),
                      QStringList{QStringLiteral("1")});
        }
        {
            MessageMark boxes;
            h.Answer(QMessageBox::Yes);
            h.Answer(QMessageBox::Yes);
            e->Cb_Devicetype->setCurrentIndex(0);
            e->ZoneSaveChanges();
            EXPECT_EQ(boxes.Boxes().size(), 2);
            EXPECT_EQ(rows(h.Database(), QStringLiteral("select distinct geraeteid from ruvo_luefter where standort in ('Ab1', 'Ab2', 'Nord')")),
                      QStringList{QStringLiteral("0")});
        }

        afterZonePage = structure(h.Database());
    }

    void AddZonesAnsweredNo()
    {
        // Add zones answered No: the next try offers the same names.
        e->VSTEdt->setCurrentItem(e->VSTEdt->topLevelItem(0));
        {
            MessageMark boxes;
            TVentiqHarness::WhenShown<TFrmAddZone>([&h = h](TFrmAddZone *dialog) {
                dialog->E_Name->setText(QStringLiteral("Zone"));
                dialog->e_Anz->setText(QStringLiteral("2"));
                h.Answer(QMessageBox::No);
                dialog->b_hinzu->click();
                h.Answer(QMessageBox::Yes);
                dialog->b_hinzu->click();
            });
            e->InsertZones();
            const QStringList asked = boxes.Boxes();
            ASSERT_EQ(asked.size(), 2);
            EXPECT_EQ(asked[0], asked[1]);
            EXPECT_TRUE(asked[0].contains(QStringLiteral("\"Zone0\" to \"Zone1\""))) << asked[0].toStdString();
            EXPECT_TRUE(editItem(e, QStringLiteral("Zone1")));
        }
    }

    void MoveOffThePlanThenDrop()
    {
        // The picture: the editor beside the plan with a selection.
        for (QStandardItem *n = d->Treeview->GetFirstNode(); n; n = TVirtualTree::GetNextNode(n))
            if (d->Treeview->GetTitle(n) == QStringLiteral("Halle"))
                w->f_FanStruktur->VST->setCurrentIndex(n->index());
        ASSERT_TRUE(QTest::qWaitFor([&] { return editItem(e, QStringLiteral("Ab1")) != nullptr; }, 5000));
        // Ab1 at X 100 moved left by 130: asked about the plan, then at 0.
        selectItems(e, {QStringLiteral("Ab1")});
        {
            MessageMark boxes;
            e->CB_XPos->setCurrentIndex(1);
            e->e_Xpos->setText(QStringLiteral("-130"));
            h.Answer(QMessageBox::Yes);
            e->CarryOutChanges();
            EXPECT_TRUE(boxes.Boxes().join('\n').contains(QStringLiteral("off the floor plan"))) << boxes.Boxes().join('\n').toStdString();
            EXPECT_EQ(e->Edit()->Data(editItem(e, QStringLiteral("Ab1")))->TopLeftX, 0);
        }
        selectItems(e, {QStringLiteral("Ab1"), QStringLiteral("Ab2")});
        if (const QString shot = qEnvironmentVariable("VENTIQ_SCREENSHOT"); !shot.isEmpty())
            w->grab().save(shot);
        h.Answer(QMessageBox::No); // the pending zones and the move are dropped
        reloads.Restart();
        w->Action(QStringLiteral("mi_EditMode"))->trigger();
        ASSERT_TRUE(QTest::qWaitFor([] { return FrmEditFan.isNull(); }, 5000));
        ASSERT_TRUE(reloads.Reloaded());
        EXPECT_EQ(structure(h.Database()), afterZonePage);
    }

    void OperatorRights()
    {
        // Rights: an operator with write rights on zones and fans but not on
        // assignments and export; the import needs all of 1002 to 1005.
        ASSERT_TRUE(exec(h.Database(), QStringLiteral("update ruvo_bengruppeberecht set berechtigung = 'LS' where gruppenid = 3 and objektid in (1003, 1005)")));
        TVentiqHarness::LoginWhenShown(QStringLiteral("bediener"), QStringLiteral("Bediener-1"));
        reloads.Restart();
        w->NeuAnmeldenClick();
        ASSERT_EQ(d->FActiveUserName, QStringLiteral("bediener"));
        ASSERT_TRUE(reloads.Reloaded());
        EXPECT_FALSE(w->Action(QStringLiteral("mi_LoadCSV"))->isEnabled());
        {
            MessageMark boxes;
            h.Answer(QMessageBox::Yes);
            TSaveLoadCSV csv;
            EXPECT_FALSE(csv.LoadFromFile(first, w));
            EXPECT_TRUE(boxes.Boxes().join('\n').contains(QStringLiteral("No permission for object 1002")));
            EXPECT_EQ(structure(h.Database()), afterZonePage);
        }
        for (QStandardItem *n = d->Treeview->GetFirstNode(); n; n = TVirtualTree::GetNextNode(n))
            if (d->Treeview->GetTitle(n) == QStringLiteral("Halle"))
                w->f_FanStruktur->VST->setCurrentIndex(n->index());
        w->Action(QStringLiteral("mi_EditMode"))->trigger();
        ASSERT_TRUE(FrmEditFan);
        e = FrmEditFan;
        EXPECT_TRUE(e->e_Bezeichnung->isEnabled());
        EXPECT_TRUE(e->BtnModelltyp->isEnabled());
        EXPECT_FALSE(e->EdtFanName->isEnabled());
        EXPECT_FALSE(e->btnChange->isEnabled());
        EXPECT_FALSE(e->tb_InsFan->isEnabled());
        EXPECT_TRUE(e->tb_Save->isEnabled());
        EXPECT_TRUE(e->tb_DelNode->isEnabled());
        EXPECT_FALSE(e->mi_ExportCSV->isEnabled());
        // Said at once, before any drag is refused.
        EXPECT_TRUE(e->l_ReadOnly->isVisible());
        EXPECT_TRUE(e->l_ReadOnly->text().contains(QStringLiteral("placing fans on the plan"))) << e->l_ReadOnly->text().toStdString();
        EXPECT_FALSE(e->l_ReadOnly->text().contains(QStringLiteral("zones"))) << e->l_ReadOnly->text().toStdString();
        reloads.Restart();
        w->Action(QStringLiteral("mi_EditMode"))->trigger();
        ASSERT_TRUE(QTest::qWaitFor([] { return FrmEditFan.isNull(); }, 5000));
        ASSERT_TRUE(reloads.Reloaded());
    }

    TVentiqHarness &h;
    Tf_Struktur *w;
    TData *d;
    ReloadWatch &reloads;
    QTemporaryDir &tmp;
    TFrmEditFan *e = nullptr;
    int boxW = 0;
    QStringList stored, handStored, afterZonePage;
    QString first, second, itfAddress;
};
} // namespace

TEST(StructEdit, EditSaveDiscardAndCsvOnTheRealStack)
{
    TVentiqHarness::Options o;
    o.Fans = 2;
    TVentiqHarness h(o);
    ASSERT_TRUE(h.Start()) << h.Error().toStdString();
    ASSERT_TRUE(h.AddUser(QStringLiteral("bediener"), QStringLiteral("Bediener-1"), 3));
    RegisterStructureEditorWindows();
    ASSERT_TRUE(h.StartMainWindow(kAdmin, kAdminPassword));
    Tf_Struktur *w = h.Window();
    TData *d = h.Data();
    // A reload whose interface fails ends with a report that waits for a
    // click: the watch closes it.
    ReloadWatch reloads;
    TSaveLoadCSV::FinalWaitMs = 50;
    QTemporaryDir tmp;
    for (const char *entry : {"mi_EditMode", "mi_SaveCSV", "mi_LoadCSV"})
        EXPECT_TRUE(w->Action(QLatin1String(entry))->isEnabled()) << entry;

    EditorRun r(h, w, d, reloads, tmp);
    ASSERT_NO_FATAL_FAILURE(r.EditModeOpensTheEditorOnHalle());
    ASSERT_NO_FATAL_FAILURE(r.ANewPlanShowsAtOnce());
    ASSERT_NO_FATAL_FAILURE(r.AddMoveRenameDeleteAndSave());
    ASSERT_NO_FATAL_FAILURE(r.DuplicateAddressAndDeletedFan());
    ASSERT_NO_FATAL_FAILURE(r.NewZoneOneLevelDeeper());
    ASSERT_NO_FATAL_FAILURE(r.DiscardingWritesNothing());
    ASSERT_NO_FATAL_FAILURE(r.ClosingWithNoWritesNothing());
    ASSERT_NO_FATAL_FAILURE(r.CsvExportImportExport());
    ASSERT_NO_FATAL_FAILURE(r.ImportWithIdGaps());
    ASSERT_NO_FATAL_FAILURE(r.FaultyFilesChangeNothing());
    ASSERT_NO_FATAL_FAILURE(r.BackToTheFirstStructure());
    ASSERT_NO_FATAL_FAILURE(r.ZonePageDeviceTypes());
    ASSERT_NO_FATAL_FAILURE(r.AddZonesAnsweredNo());
    ASSERT_NO_FATAL_FAILURE(r.MoveOffThePlanThenDrop());
    ASSERT_NO_FATAL_FAILURE(r.OperatorRights());
    ASSERT_TRUE(h.Quit());
}

// Edit mode on a zone with a plan and two interfaces: a fan added alone takes
// its name as typed; deleted and saved it leaves the editor's side panel, its
// overlay, the plan's fan marks and the database, and "Save changes" asks
// nothing. A fan renamed in the editor shows its new name in the structure
// window's panel and the status bar at once.
TEST(StructEdit, AFanDeletedAndSavedLeavesThePlan)
{
    TVentiqHarness::Options o;
    o.Fans = 2;
    o.Interfaces = 2;
    TVentiqHarness h(o);
    ASSERT_TRUE(h.Start()) << h.Error().toStdString();
    QTemporaryDir tmp;
    QImage picture(640, 480, QImage::Format_RGB32);
    picture.fill(QColor(230, 230, 220));
    const QString plan = tmp.filePath(QStringLiteral("halle.png"));
    ASSERT_TRUE(picture.save(plan));
    ASSERT_TRUE(exec(h.Database(), QStringLiteral("update ruvo_luefterzonen set raumplan = '%1' where zonenid = 2").arg(plan)));
    RegisterStructureEditorWindows();
    ASSERT_TRUE(h.StartMainWindow(kAdmin, kAdminPassword));
    Tf_Struktur *w = h.Window();
    TData *d = h.Data();
    ReloadWatch reloads;
    TFrmEditFan::FocusDelayMs = 20;
    Tf_FanStruktur *tree = w->f_FanStruktur;
    TGrafik *view = w->PlanView->View();

    // The fan "Nord" (id 10) chosen in the tree: its name in the panel and,
    // alone, in the status bar.
    tree->VST->setCurrentIndex(nodeOf(d, 10)->index());
    ASSERT_TRUE(QTest::qWaitFor([&] { return tree->st_Locat->text() == QStringLiteral("Nord"); }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->FloorPlanOK(); }, 10000));
    EXPECT_EQ(tree->StatusPanel->text(), QStringLiteral("Nord"));

    w->Action(QStringLiteral("mi_EditMode"))->trigger();
    ASSERT_TRUE(FrmEditFan);
    TFrmEditFan *e = FrmEditFan;
    ASSERT_TRUE(QTest::qWaitFor([&] { return e->Edit()->Root() && e->Edit()->Data(e->Edit()->Root())->ID == 2; }, 5000));
    auto focusFan = [&](int32_t id) {
        const int before = e->FocusApplied;
        QTreeWidgetItem *item = e->Edit()->FindFan(id);
        ASSERT_TRUE(item);
        e->VSTEdt->clearSelection();
        e->VSTEdt->setCurrentItem(item);
        item->setSelected(true);
        ASSERT_TRUE(QTest::qWaitFor([&] { return e->FocusApplied > before && !e->TimerFocus->isActive(); }, 10000));
    };

    // Renamed in the editor: the panel and the status bar follow.
    focusFan(10);
    h.Answer(QMessageBox::Yes);
    e->EdtFanName->setText(QStringLiteral("Zuluft Nord 1"));
    e->CarryOutChanges();
    EXPECT_EQ(nodeOf(d, 10)->text(), QStringLiteral("Zuluft Nord 1"));
    EXPECT_EQ(tree->st_Locat->text(), QStringLiteral("Zuluft Nord 1"));
    EXPECT_EQ(tree->StatusPanel->text(), QStringLiteral("Zuluft Nord 1"));

    // One fan added: named as typed, not "Weg0"; a second one of that name collides.
    MessageMark boxes;
    e->InsertFans();
    ASSERT_TRUE(FrmAddFan);
    FrmAddFan->E_Name->setText(QStringLiteral("Weg"));
    FrmAddFan->MouseClick(200, 100);
    FrmAddFan->b_hinzu->click();
    ASSERT_TRUE(QTest::qWaitFor([] { return FrmAddFan.isNull(); }, 5000));
    ASSERT_TRUE(editItem(e, QStringLiteral("Weg")));
    e->InsertFans();
    ASSERT_TRUE(FrmAddFan);
    FrmAddFan->E_Name->setText(QStringLiteral("Weg"));
    FrmAddFan->MouseClick(300, 100);
    FrmAddFan->b_hinzu->click();
    EXPECT_TRUE(boxes.Boxes().join('\n').contains(QStringLiteral("Name collision"))) << boxes.Boxes().join('\n').toStdString();
    FrmAddFan->close();
    e->tb_Save->trigger();
    ASSERT_EQ(fansOfZone(h.Database(), QStringLiteral("Halle")).filter(QStringLiteral("Weg")), QStringList{QStringLiteral("Weg||200|100|0")});
    const int32_t weg = e->Edit()->Data(editItem(e, QStringLiteral("Weg")))->ID;
    auto drawnAt = [&](int x, int y) {
        for (const auto &r : e->Edit()->LastDrawn)
            if (r.first.topLeft() == QPoint(x, y))
                return true;
        return false;
    };
    auto planMarks = [&] {
        QStringList names;
        for (const TStructureTreeNodeData *f : view->Fans()->Fans())
            names << f->Title;
        names.sort();
        return names;
    };
    auto layerPixel = [&](int x, int y) { return view->FanMap.Copy(QRect(x, y, 1, 1)).pixel(0, 0); };
    const QRgb empty = layerPixel(600, 450);
    EXPECT_EQ(planMarks(), (QStringList{QStringLiteral("Nord"), QStringLiteral("Weg"), QStringLiteral("Zuluft Nord 1")}));

    // Deleted and saved: nothing asked but the deletion, nothing drawn.
    focusFan(weg);
    EXPECT_EQ(e->PageControl->currentIndex(), 1);
    EXPECT_EQ(e->EdtFanName->text(), QStringLiteral("Weg"));
    MessageMark afterDelete;
    h.Answer(QMessageBox::Yes);
    e->DeleteNodes();
    EXPECT_EQ(afterDelete.Boxes().size(), 1) << afterDelete.Boxes().join('\n').toStdString();
    EXPECT_EQ(e->PageControl->currentIndex(), 0) << "the side panel still shows the deleted fan";
    EXPECT_EQ(e->e_Bezeichnung->text(), QStringLiteral("Halle"));
    EXPECT_FALSE(planMarks().contains(QStringLiteral("Weg")));
    e->tb_Save->trigger();
    EXPECT_EQ(afterDelete.Boxes().size(), 1) << afterDelete.Boxes().join('\n').toStdString();
    EXPECT_EQ(e->Edit()->NumberOfPendingChanges(), 0);
    EXPECT_TRUE(fansOfZone(h.Database(), QStringLiteral("Halle")).filter(QStringLiteral("Weg")).isEmpty());
    EXPECT_FALSE(drawnAt(200, 100));
    EXPECT_EQ(layerPixel(205, 105), empty);
    EXPECT_EQ(planMarks(), (QStringList{QStringLiteral("Nord"), QStringLiteral("Zuluft Nord 1")}));
    // A fan, then the zone clicked in the editor: it draws what is stored.
    focusFan(10);
    {
        const int before = e->FocusApplied;
        e->ClearSelection();
        ASSERT_TRUE(QTest::qWaitFor([&] { return e->FocusApplied > before && !e->TimerFocus->isActive(); }, 10000));
    }
    EXPECT_FALSE(drawnAt(200, 100));
    EXPECT_EQ(e->Edit()->LastDrawn.size(), 2);

    // Out of edit mode the plan shows the stored fans.
    reloads.Restart();
    w->Action(QStringLiteral("mi_EditMode"))->trigger();
    ASSERT_TRUE(QTest::qWaitFor([] { return FrmEditFan.isNull(); }, 5000));
    ASSERT_TRUE(reloads.Reloaded());
    tree->VST->setCurrentIndex(nodeOf(d, 2)->index());
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->FloorPlanOK() && !view->Fans()->Fans().isEmpty(); }, 10000));
    EXPECT_EQ(planMarks(), (QStringList{QStringLiteral("Nord"), QStringLiteral("Zuluft Nord 1")}));
    EXPECT_EQ(afterDelete.Boxes().size(), 1) << afterDelete.Boxes().join('\n').toStdString();
    ASSERT_TRUE(h.Quit());
}

// The fan counts beside the zones follow every change at once (inserted and
// deleted fans and zones, saving, going one level down and back), and one
// click on a node selects that node alone: its page shows it, no selection
// list, no "Multiselect".
TEST(StructEdit, CountsFollowEveryChangeAndOneClickSelectsOne)
{
    TVentiqHarness::Options o;
    o.Fans = 2;
    TVentiqHarness h(o);
    ASSERT_TRUE(h.Start()) << h.Error().toStdString();
    RegisterStructureEditorWindows();
    ASSERT_TRUE(h.StartMainWindow(kAdmin, kAdminPassword));
    Tf_Struktur *w = h.Window();
    TData *d = h.Data();
    ReloadWatch reloads;
    TFrmEditFan::FocusDelayMs = 20;
    w->Action(QStringLiteral("mi_EditMode"))->trigger();
    ASSERT_TRUE(FrmEditFan);
    TFrmEditFan *e = FrmEditFan;
    auto showLevel = [&](int32_t id) {
        w->f_FanStruktur->VST->setCurrentIndex(nodeOf(d, id)->index());
        ASSERT_TRUE(QTest::qWaitFor([&] { return e->Edit()->Root() && e->Edit()->Data(e->Edit()->Root())->ID == id; }, 5000));
    };
    auto text = [&](const QString &title) {
        QTreeWidgetItem *i = editItem(e, title);
        return i ? i->text(0) : QStringLiteral("(missing)");
    };
    // A click with the mouse, as the operator gives it.
    auto click = [&](const QString &title) {
        QTreeWidgetItem *i = editItem(e, title);
        ASSERT_TRUE(i);
        const int before = e->FocusApplied;
        QTest::mouseClick(e->VSTEdt->viewport(), Qt::LeftButton, {}, e->VSTEdt->visualItemRect(i).center());
        ASSERT_TRUE(QTest::qWaitFor([&] { return e->FocusApplied > before && !e->TimerFocus->isActive(); }, 10000));
    };
    auto selectedAlone = [&](const QString &title) {
        EXPECT_EQ(e->LbxFanName->count(), 0) << title.toStdString();
        EXPECT_FALSE(e->PnlAuswahl->isVisibleTo(e)) << title.toStdString();
        EXPECT_NE(e->StatusPanel0->text(), QStringLiteral("Multiselect")) << title.toStdString();
    };

    // The root level: groups inserted beside "Halle"; a click on any zone
    // shows that zone alone, with its name.
    const int32_t root = d->Tree()->GetNodeData(d->Treeview->GetFirstNode())->ID;
    showLevel(root);
    EXPECT_EQ(text(QStringLiteral("Halle")), QStringLiteral("Halle (2 fans)"));
    e->VSTEdt->setCurrentItem(e->VSTEdt->topLevelItem(0));
    e->Edit()->InsertZonen({QStringLiteral("Neu1"), QStringLiteral("Neu2")});
    for (const QString &zone : {QStringLiteral("Neu2"), QStringLiteral("Halle"), QStringLiteral("Neu1")}) {
        click(zone);
        selectedAlone(zone);
        EXPECT_EQ(e->PageControl->currentIndex(), 0);
        EXPECT_EQ(e->e_Bezeichnung->text(), zone);
        EXPECT_TRUE(e->e_Bezeichnung->isEnabled());
    }
    // Two nodes are a selection list.
    selectItems(e, {QStringLiteral("Halle"), QStringLiteral("Neu1")});
    EXPECT_EQ(e->LbxFanName->count(), 2);
    EXPECT_EQ(e->StatusPanel0->text(), QStringLiteral("Multiselect"));
    e->SaveChanges();
    EXPECT_EQ(e->Edit()->NumberOfPendingChanges(), 0);
    EXPECT_EQ(text(QStringLiteral("Halle")), QStringLiteral("Halle (2 fans)"));
    EXPECT_EQ(text(QStringLiteral("Neu1")), QStringLiteral("Neu1"));

    // One level down: the root counts what it lists after every change.
    showLevel(2);
    EXPECT_EQ(text(QStringLiteral("Halle")), QStringLiteral("Halle (2 fans)"));
    e->Edit()->InsertFan(QStringLiteral("N*"), 200, 20, 5, 3, 0, 0);
    EXPECT_EQ(text(QStringLiteral("Halle")), QStringLiteral("Halle (5 fans)"));
    e->SaveChanges();
    EXPECT_EQ(text(QStringLiteral("Halle")), QStringLiteral("Halle (5 fans)"));
    click(QStringLiteral("N1"));
    selectedAlone(QStringLiteral("N1"));
    EXPECT_EQ(e->PageControl->currentIndex(), 1);
    EXPECT_EQ(e->EdtFanName->text(), QStringLiteral("N1"));
    h.Answer(QMessageBox::Yes);
    e->DeleteNodes();
    EXPECT_FALSE(editItem(e, QStringLiteral("N1")));
    EXPECT_EQ(text(QStringLiteral("Halle")), QStringLiteral("Halle (4 fans)"));
    // Two fans share no address; one clicked after them has its own again.
    selectItems(e, {QStringLiteral("N0"), QStringLiteral("N2")});
    EXPECT_FALSE(e->e_physAdr->isEnabled());
    click(QStringLiteral("N2"));
    selectedAlone(QStringLiteral("N2"));
    EXPECT_TRUE(e->e_physAdr->isEnabled());
    selectItems(e, {QStringLiteral("N0"), QStringLiteral("N2")});
    h.Answer(QMessageBox::Yes);
    e->DeleteNodes();
    EXPECT_EQ(text(QStringLiteral("Halle")), QStringLiteral("Halle (2 fans)"));
    e->SaveChanges();
    EXPECT_EQ(text(QStringLiteral("Halle")), QStringLiteral("Halle (2 fans)"));
    EXPECT_EQ(fansOfZone(h.Database(), QStringLiteral("Halle")).size(), 2);

    // Back at the root level the zone shows the count it holds now.
    e->Edit()->InsertFan(QStringLiteral("M*"), 300, 20, 5, 1, 0, 0);
    showLevel(root);
    EXPECT_EQ(text(QStringLiteral("Halle")), QStringLiteral("Halle (3 fans)"));
    h.Answer(QMessageBox::No);
    reloads.Restart();
    w->Action(QStringLiteral("mi_EditMode"))->trigger();
    EXPECT_TRUE(QTest::qWaitFor([] { return FrmEditFan.isNull(); }, 5000));
    ASSERT_TRUE(reloads.Reloaded());
    ASSERT_TRUE(h.Quit());
}

// An import that fails part way, where the check could not see it coming (the
// database refuses one row through a trigger of the test), leaves every row
// of zones, fans, placements, icon entries and interfaces as it was, ids
// included, names the refused line, and reloads the tree.
TEST(StructEdit, AnImportThatFailsPartWayChangesNothing)
{
    TVentiqHarness::Options o;
    o.Fans = 2;
    TVentiqHarness h(o);
    ASSERT_TRUE(h.Start()) << h.Error().toStdString();
    // The columns the check measures texts against.
    for (const auto &[table, column, limit] : {std::tuple{"RUVO_LUEFTER", "ADRESSE", TSaveLoadCSV::kAddressLength},
                                               {"RUVO_INTERFACE", "INTERFACEADRESSE", TSaveLoadCSV::kAddressLength},
                                               {"RUVO_LUEFTER", "STANDORT", TSaveLoadCSV::kNameLength},
                                               {"RUVO_LUEFTERZONEN", "BEZEICHNUNG", TSaveLoadCSV::kNameLength},
                                               {"RUVO_LUEFTERZONEN", "RAUMPLAN", TSaveLoadCSV::kNameLength}})
        EXPECT_EQ(rows(h.Database(), QStringLiteral("select f.rdb$character_length from rdb$relation_fields r join rdb$fields f "
                                                    "on f.rdb$field_name = r.rdb$field_source where r.rdb$relation_name = '%1' "
                                                    "and r.rdb$field_name = '%2'")
                                         .arg(QLatin1String(table), QLatin1String(column))),
                  QStringList{QString::number(limit)})
            << table << "." << column;
    ASSERT_TRUE(exec(h.Database(), QStringLiteral("create trigger test_refuse_fan for ruvo_luefter before insert as begin "
                                                  "if (new.standort = 'Kaputt') then new.geraeteid = 1 / 0; end")));
    ASSERT_TRUE(exec(h.Database(), QStringLiteral("create trigger test_refuse_interface for ruvo_interface before insert as begin "
                                                  "if (new.interfaceadresse = 'kaputt') then new.stackid = 1 / 0; end")));
    RegisterStructureEditorWindows();
    ASSERT_TRUE(h.StartMainWindow(kAdmin, kAdminPassword));
    Tf_Struktur *w = h.Window();
    TData *d = h.Data();
    // A reload whose interface fails ends with a report that waits for a
    // click: the watch closes it.
    ReloadWatch reloads;
    TSaveLoadCSV::FinalWaitMs = 50;
    QTemporaryDir tmp;

    auto everything = [&h] {
        QStringList r;
        for (const char *sql : {"select * from ruvo_luefterzonen where konfigurationid = 1 order by zonenid",
                                "select * from ruvo_luefter where konfigurationid = 1 order by luefterid",
                                "select * from ruvo_zonenluefter where konfigurationid = 1 order by zonenid, luefterid",
                                "select * from ruvo_interface where konfigurationid = 1 order by interfaceid",
                                "select * from ruvo_luefterdetails where konfigurationid = 1 order by eintragtyp, id"})
            r << QString::fromLatin1(sql).section(QLatin1Char(' '), 3, 3) << rows(h.Database(), QString::fromLatin1(sql));
        return r;
    };
    const QStringList before = everything();
    ASSERT_GT(before.size(), 8) << before.join('\n').toStdString();
    const QStringList treeBefore = [&] {
        QStringList t;
        for (QStandardItem *n = d->Treeview->GetFirstNode(); n; n = TVirtualTree::GetNextNode(n))
            t << d->Treeview->GetTitle(n);
        return t;
    }();
    const QString itfAddress = rows(h.Database(), QStringLiteral("select interfaceadresse from ruvo_interface where interfaceid = 1")).value(0);

    struct Case
    {
        const char *name;
        QString text;
        QString message;
        QStringList steps;
    };
    const QString zones = QStringLiteral("Z; 1; 0;\"Werk\";\"\"\r\nZ; 2; 1;\"Halle A\";\"\"\r\n");
    const Case cases[] = {
        {"a fan in the middle",
         QStringLiteral("S;S\r\nI; 1; 1; 4;\"%1\"; 2\r\n").arg(itfAddress) + zones +
             QStringLiteral("F; 3; 2; 1; 1;\"1\"; 2; 1;\"Gut\"\r\nF; 4; 2; 2; 2;\"2\"; 2; 1;\"Kaputt\"\r\nZ; 5; 1;\"Halle B\";\"\"\r\n"),
         QStringLiteral("Fan \"Kaputt\" in line 6 could not be stored."),
         {"5 Success", "6 Success", "7 Success", "8 Success", "9 Failed"}},
        {"the second interface",
         QStringLiteral("S;S\r\nI; 1; 1; 4;\"%1\"; 2\r\nI; 2; 1; 4;\"kaputt\"; 2\r\n").arg(itfAddress) + zones +
             QStringLiteral("F; 3; 2; 1; 1;\"1\"; 2; 1;\"Gut\"\r\n"),
         QStringLiteral("Interface in line 3 could not be stored."),
         {"5 Success", "6 Success", "7 Success", "8 Failed", "9 Cancelled"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MessageMark boxes;
        h.Answer(QMessageBox::Yes);
        TSaveLoadCSV csv;
        reloads.Restart();
        EXPECT_FALSE(csv.LoadFromFile(writeFile(tmp.filePath(QStringLiteral("fails.csv")), c.text), w));
        ASSERT_TRUE(reloads.Reloaded());
        EXPECT_EQ(everything(), before);
        const QString shown = boxes.Boxes().join('\n');
        EXPECT_TRUE(shown.contains(c.message)) << shown.toStdString();
        EXPECT_TRUE(shown.contains(QStringLiteral("left as it was"))) << shown.toStdString();
        QStringList steps;
        for (const auto &st : csv.StepResults)
            steps << QStringLiteral("%1 %2").arg(st.first).arg(st.second);
        EXPECT_EQ(steps, c.steps);
        QStringList tree;
        for (QStandardItem *n = d->Treeview->GetFirstNode(); n; n = TVirtualTree::GetNextNode(n))
            tree << d->Treeview->GetTitle(n);
        EXPECT_EQ(tree, treeBefore);
    }

    // Without the refused row the same file replaces the structure.
    h.Answer(QMessageBox::Yes);
    reloads.Restart();
    ASSERT_TRUE(TSaveLoadCSV().LoadFromFile(writeFile(tmp.filePath(QStringLiteral("good.csv")), QString(cases[0].text).replace(QStringLiteral("Kaputt"), QStringLiteral("Heil"))), w));
    ASSERT_TRUE(reloads.Reloaded());
    EXPECT_EQ(structure(h.Database()),
              (QStringList{QStringLiteral("F|Gut|Halle A|1|1|1|2|") + itfAddress, QStringLiteral("F|Heil|Halle A|2|2|2|2|") + itfAddress,
                           QStringLiteral("Z|Halle A|Werk|"), QStringLiteral("Z|Halle B|Werk|"), QStringLiteral("Z|Werk|-|")}));
    ASSERT_TRUE(h.Quit());
}

// On a 1024 x 768 window in German the edit panel stays inside the window,
// its pages scrolling where they are wider; a long floor-plan path and the
// interface entries can be read whole (tooltip, entries as wide as their
// text).
TEST(StructEdit, TheEditPanelFitsASmallWindowAndShowsLongEntriesWhole)
{
    TVentiqHarness::Options o;
    o.Interfaces = 2;
    TVentiqHarness h(o);
    ASSERT_TRUE(h.Start()) << h.Error().toStdString();
    QTemporaryDir tmp;
    const QString folder = tmp.filePath(QStringLiteral("Anlagen/Reinraum Nord/Grundrisse/Erdgeschoss"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString plan = folder + QStringLiteral("/Halle 2 Grundriss Stand 2026.png");
    QImage picture(640, 480, QImage::Format_RGB32);
    picture.fill(QColor(230, 230, 220));
    ASSERT_TRUE(picture.save(plan));
    ASSERT_TRUE(exec(h.Database(), QStringLiteral("update ruvo_luefterzonen set raumplan = '%1' where zonenid = 2").arg(plan)));
    RegisterStructureEditorWindows();
    LanguageForTest english;
    ASSERT_TRUE(english.Apply(1031));
    ASSERT_TRUE(h.StartMainWindow(kAdmin, kAdminPassword));
    Tf_Struktur *w = h.Window();
    TFrmEditFan::FocusDelayMs = 20;
    w->showNormal();
    w->resize(1024, 768);
    QApplication::processEvents();
    w->f_FanStruktur->VST->setCurrentIndex(nodeOf(h.Data(), 2)->index());
    w->Action(QStringLiteral("mi_EditMode"))->trigger();
    ASSERT_TRUE(FrmEditFan);
    TFrmEditFan *e = FrmEditFan;
    ASSERT_TRUE(QTest::qWaitFor([&] { return e->Edit()->Root() && e->Edit()->Data(e->Edit()->Root())->ID == 2; }, 5000));
    e->VSTEdt->setCurrentItem(e->VSTEdt->topLevelItem(0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return e->e_Raumplan->text() == plan; }, 5000));
    QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QApplication::processEvents();

    EXPECT_EQ(w->width(), 1024);
    EXPECT_LE(e->mapTo(w, QPoint(e->width() - 1, 0)).x(), w->width() - 1) << "the panel runs past the window's edge";
    EXPECT_EQ(e->e_Raumplan->toolTip(), plan);
    for (QTreeWidget *interfaces : {e->te_ComputerIf1, e->te_Computer}) {
        int entries = 0;
        for (QTreeWidgetItemIterator it(interfaces); *it; ++it)
            if ((*it)->data(0, Qt::UserRole).toInt() > 0) {
                ++entries;
                EXPECT_EQ((*it)->toolTip(0), (*it)->text(0));
                EXPECT_GE(interfaces->visualItemRect(*it).width(), interfaces->fontMetrics().horizontalAdvance((*it)->text(0)))
                    << (*it)->text(0).toStdString();
            }
        EXPECT_EQ(entries, 2);
    }
    if (const QString shots = qEnvironmentVariable("VENTIQ_SCREENSHOT_DIR"); !shots.isEmpty())
        w->grab().save(shots + QStringLiteral("/editpanel-1024x768-german.png"));
}

// The tool bar's buttons keep their places whatever node is selected; new
// fans asked for where a fan lies or off the plan are placed where no fan
// is, and the operator is told; an empty zone of the level takes fans
// at once.
TEST(StructEdit, ToolButtonsStayInPlaceNewFansLieApartAndAnEmptyZoneTakesFans)
{
    TVentiqHarness::Options o;
    o.Fans = 2;
    TVentiqHarness h(o);
    ASSERT_TRUE(h.Start()) << h.Error().toStdString();
    QTemporaryDir tmp;
    const QString plan = tmp.filePath(QStringLiteral("halle.png"));
    QImage picture(640, 480, QImage::Format_RGB32);
    picture.fill(QColor(230, 230, 220));
    ASSERT_TRUE(picture.save(plan));
    ASSERT_TRUE(exec(h.Database(), QStringLiteral("update ruvo_luefterzonen set raumplan = '%1' where zonenid = 2").arg(plan)));
    RegisterStructureEditorWindows();
    ASSERT_TRUE(h.StartMainWindow(kAdmin, kAdminPassword));
    Tf_Struktur *w = h.Window();
    TData *d = h.Data();
    TFrmEditFan::FocusDelayMs = 20;
    w->f_FanStruktur->VST->setCurrentIndex(nodeOf(d, 2)->index());
    w->Action(QStringLiteral("mi_EditMode"))->trigger();
    ASSERT_TRUE(FrmEditFan);
    TFrmEditFan *e = FrmEditFan;
    ASSERT_TRUE(QTest::qWaitFor([&] { return e->Edit()->Root() && e->Edit()->Data(e->Edit()->Root())->ID == 2; }, 5000));

    // The buttons' places with the zone, then with a fan selected.
    QToolBar *tools = e->findChild<QToolBar *>();
    ASSERT_TRUE(tools);
    auto places = [&] {
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QList<QRect> r;
        for (QAction *a : tools->actions())
            if (QWidget *b = tools->widgetForAction(a))
                r << (b->isVisible() ? b->geometry() : QRect());
        return r;
    };
    selectItems(e, {QStringLiteral("Halle")});
    const QList<QRect> withZone = places();
    EXPECT_TRUE(e->tb_InsFan->isEnabled());
    EXPECT_FALSE(e->tb_InsZone->isEnabled());
    selectItems(e, {QStringLiteral("Nord")});
    EXPECT_EQ(places(), withZone) << "a button moved with the selection";
    EXPECT_FALSE(e->tb_InsFan->isEnabled());
    EXPECT_TRUE(e->tb_Save->isEnabled());
    EXPECT_TRUE(e->tb_DelNode->isEnabled());

    // New fans: a row from 0/0, one on the fixture's fans at 10/10, one
    // beyond the plan, one at a free place that stays where it was asked.
    const int boxW = std::max({6, d->DisplayProperties()->FanBoxWidthOrig, d->DisplayProperties()->FanBoxWidth});
    const int boxH = std::max(6, d->DisplayProperties()->FanBoxHeight);
    const struct
    {
        QString mask;
        int x, y, count;
        bool moved;
    } inserts[] = {{QStringLiteral("Null*"), 0, 0, 2, true},
                   {QStringLiteral("Auf"), 10, 10, 1, true},
                   {QStringLiteral("Fern"), 900, 100, 1, true},
                   {QStringLiteral("Frei"), 400, 300, 1, false}};
    for (const auto &in : inserts) {
        MessageMark boxes;
        selectItems(e, {QStringLiteral("Halle")});
        e->InsertFans();
        ASSERT_TRUE(FrmAddFan);
        FrmAddFan->E_Name->setText(in.mask);
        FrmAddFan->e_Anz->setText(QString::number(in.count));
        FrmAddFan->E_XPosition->setText(QString::number(in.x));
        FrmAddFan->E_YPosition->setText(QString::number(in.y));
        FrmAddFan->b_hinzu->click();
        ASSERT_TRUE(QTest::qWaitFor([] { return FrmAddFan.isNull(); }, 5000));
        EXPECT_EQ(boxes.Boxes().join('\n').contains(QStringLiteral("placed where no fan is")), in.moved)
            << in.mask.toStdString() << ": " << boxes.Boxes().join('\n').toStdString();
    }
    QList<const TStructureTreeNodeData *> level;
    for (int i = 0; i < e->VSTEdt->topLevelItem(0)->childCount(); ++i)
        level << e->Edit()->Data(e->VSTEdt->topLevelItem(0)->child(i));
    ASSERT_EQ(level.size(), 2 + 5);
    for (const TStructureTreeNodeData *f : level) {
        if (f->Title == QStringLiteral("Nord"))
            continue; // the fixture's two fans share 10/10
        const QRect mine(f->TopLeftX, f->TopLeftY, boxW, boxH);
        EXPECT_TRUE(QRect(1, 1, 639, 479).contains(mine.topLeft())) << f->Title.toStdString() << " off the plan";
        for (const TStructureTreeNodeData *other : level)
            if (other != f) {
                EXPECT_FALSE(mine.intersects(QRect(other->TopLeftX, other->TopLeftY, boxW, boxH)))
                    << f->Title.toStdString() << " lies on " << other->Title.toStdString();
            }
        if (f->Title == QStringLiteral("Frei")) {
            EXPECT_EQ(QPoint(f->TopLeftX, f->TopLeftY), QPoint(400, 300));
        }
    }
    e->SaveChanges();
    EXPECT_EQ(e->Edit()->NumberOfPendingChanges(), 0);

    // An empty zone made on the root's level offers Insert fan(s) at once
    // and takes the fans.
    w->f_FanStruktur->VST->setCurrentIndex(d->Treeview->GetFirstNode()->index());
    ASSERT_TRUE(QTest::qWaitFor([&] { return e->Edit()->Root() && e->Edit()->Data(e->Edit()->Root())->ParentID == 0; }, 5000));
    e->VSTEdt->setCurrentItem(e->VSTEdt->topLevelItem(0));
    e->Edit()->InsertZonen({QStringLiteral("Leer")});
    selectItems(e, {QStringLiteral("Leer")});
    EXPECT_TRUE(e->tb_InsFan->isEnabled() && e->tb_InsFan->isVisible());
    EXPECT_EQ(places(), withZone);
    e->tb_InsFan->trigger();
    ASSERT_TRUE(FrmAddFan);
    EXPECT_EQ(FrmAddFan->Stt_Vater->text(), QStringLiteral("Leer"));
    EXPECT_EQ(e->Edit()->Data(e->Edit()->Root())->Title, QStringLiteral("Leer"));
    FrmAddFan->close();
    ASSERT_TRUE(QTest::qWaitFor([] { return FrmAddFan.isNull(); }, 5000));
    h.Answer(QMessageBox::No);
    ReloadWatch reloads;
    w->Action(QStringLiteral("mi_EditMode"))->trigger();
    ASSERT_TRUE(QTest::qWaitFor([] { return FrmEditFan.isNull(); }, 5000));
    ASSERT_TRUE(reloads.Reloaded());
    ASSERT_TRUE(h.Quit());
}

int main(int argc, char **argv) { return RunShellTests(argc, argv); }


// In edit mode at 1280×800 the plan keeps half of its room beside the
// editor, a width given to the editor is kept for its next opening, and the
// ruler's labels stay readable over a fan mark.
TEST(StructEdit, InEditModeThePlanKeepsItsRoomAndTheRulerItsLabels)
{
    QTemporaryDir config;
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    const std::shared_ptr<void> restoreConfig(nullptr, [&](void *) { qputenv("XDG_CONFIG_HOME", oldConfig); });
    TVentiqHarness::Options o;
    o.Fans = 2;
    TVentiqHarness h(o);
    ASSERT_TRUE(h.Start()) << h.Error().toStdString();
    QTemporaryDir tmp;
    const QString plan = tmp.filePath(QStringLiteral("halle.png"));
    QImage picture(640, 480, QImage::Format_RGB32);
    picture.fill(QColor(230, 230, 220));
    ASSERT_TRUE(picture.save(plan));
    ASSERT_TRUE(exec(h.Database(), QStringLiteral("update ruvo_luefterzonen set raumplan = '%1' where zonenid = 2").arg(plan)));
    // The fan lies in the plan's top left corner, under the first labels.
    ASSERT_TRUE(exec(h.Database(), QStringLiteral("update ruvo_zonenluefter set position_x = 3, position_y = 3 where luefterid = 10")));
    RegisterStructureEditorWindows();
    ASSERT_TRUE(h.StartMainWindow(kAdmin, kAdminPassword));
    Tf_Struktur *w = h.Window();
    ReloadWatch reloads;
    w->showNormal();
    w->resize(1280, 800);
    QApplication::processEvents();
    TFrmEditFan::FocusDelayMs = 20;
    w->f_FanStruktur->VST->setCurrentIndex(nodeOf(h.Data(), 2)->index());
    TGrafik *view = w->PlanView->View();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->FloorPlanOK(); }, 10000));
    const int planBefore = view->BoxWidth();
    const int treeBefore = w->f_FanStruktur->width();
    auto openEditor = [&] {
        w->Action(QStringLiteral("mi_EditMode"))->trigger();
        TFrmEditFan *e = FrmEditFan;
        if (!e || !QTest::qWaitFor([&] { return e->Edit()->Root() && e->Edit()->Data(e->Edit()->Root())->ID == 2; }, 5000))
            return static_cast<TFrmEditFan *>(nullptr);
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QApplication::processEvents();
        return e;
    };
    TFrmEditFan *e = openEditor();
    ASSERT_TRUE(e);
    EXPECT_GE(view->BoxWidth(), planBefore * 45 / 100) << "plan " << view->BoxWidth() << " of " << planBefore << ", editor " << e->width();
    EXPECT_EQ(w->f_FanStruktur->width(), treeBefore);
    EXPECT_FLOAT_EQ(TGraphicsEditGrid::Instance()->XScale(), float(view->ZoomFaktorH));

    // Every label shows its black text on white: no mark colour, no grid line in it.
    view->Paint();
    const QImage shown = view->Buffer();
    const TGraphicsEditGrid *grid = TGraphicsEditGrid::Instance();
    ASSERT_TRUE(grid);
    const QList<TGraphicsEditGrid::TLabel> labels = grid->Labels(shown.width(), shown.height());
    ASSERT_FALSE(labels.isEmpty());
    const QRect mark = view->GetFanPos(h.Data()->Tree()->GetNodeDataForID(10), view->HPos(), view->VPos(), view->ZoomFaktorH,
                                       view->ZoomFaktorV);
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [&](const auto &l) { return l.Box.intersects(mark); })) << "no label over the fan";
    for (const auto &l : labels)
        for (int y = l.Box.top(); y <= l.Box.bottom(); ++y)
            for (int x = l.Box.left(); x <= l.Box.right(); ++x) {
                const QColor c = shown.pixelColor(x, y);
                const bool grey = std::abs(c.red() - c.green()) <= 40 && std::abs(c.green() - c.blue()) <= 40 && std::abs(c.red() - c.blue()) <= 40;
                ASSERT_TRUE(grey) << "label " << l.Text.toStdString() << " at " << x << "/" << y << " covered by " << c.name().toStdString();
            }
    if (const QString shots = qEnvironmentVariable("VENTIQ_SCREENSHOT_DIR"); !shots.isEmpty())
        w->grab().save(shots + QStringLiteral("/editmode-1280x800.png"));

    // A width the operator gives the editor comes back at its next opening.
    w->resizeDocks({e}, {620}, Qt::Horizontal);
    QApplication::processEvents();
    const int given = e->width();
    ASSERT_NE(given, 760);
    reloads.Restart();
    w->Action(QStringLiteral("mi_EditMode"))->trigger();
    ASSERT_TRUE(QTest::qWaitFor([] { return FrmEditFan.isNull(); }, 5000));
    ASSERT_TRUE(reloads.Reloaded());
    // The login after edit mode puts back the stored window bounds.
    w->resize(1280, 800);
    QApplication::processEvents();
    e = openEditor();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->width(), given);
    // The grid lies on the plan as shown in the room left to it.
    EXPECT_FLOAT_EQ(TGraphicsEditGrid::Instance()->XScale(), float(view->ZoomFaktorH));
    EXPECT_FLOAT_EQ(TGraphicsEditGrid::Instance()->YScale(), float(view->ZoomFaktorV));
    if (const QString shots = qEnvironmentVariable("VENTIQ_SCREENSHOT_DIR"); !shots.isEmpty())
        w->grab().save(shots + QStringLiteral("/editmode-1280x800-given.png"));
    reloads.Restart();
    w->Action(QStringLiteral("mi_EditMode"))->trigger();
    ASSERT_TRUE(QTest::qWaitFor([] { return FrmEditFan.isNull(); }, 5000));
    ASSERT_TRUE(reloads.Reloaded());
    ASSERT_TRUE(h.Quit());
}
