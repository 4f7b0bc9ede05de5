/*
 * Holds a fixed catalogue of permission objects, fills in the user's rights on request and shows
 * such catalogues as a tree. TAuthorization builds its entries once from the table;
 * SetComserverInstance has to come before LoadPermissions, or every right stays denied. The
 * permission queries then read the stored flags without calling the API object. GetPermissionList
 * hands the same entries to TTolvaTreeview, which writes its node pointers into them, so entries
 * and tree share state and the entries must outlive their display. The delegate reads the tree's
 * public colour fields at each paint.
 */
#include "ventiq/core/Authorization.h"

#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "ventiq/core/ComApi.h"

#include <QApplication>
#include <QPainter>
#include <QSignalBlocker>
#include <QStyledItemDelegate>

namespace {
// One permission object: id is the number the API object is asked with, group the id of the
// heading it belongs to, 0 for a heading itself. A heading has to stand before its members,
// because the tree attaches children in a single pass. The entries of group 5 have no heading row
// here, so a tree filled from this list shows no node for them, yet their rights are loaded and
// can be queried like the others.
struct CatalogueEntry
{
    int32_t id;
    int32_t group;
    const char *title;
    const char *description;
};
// clang-format off
const CatalogueEntry kCatalogue[] = {
    {1, 0, QT_TRANSLATE_NOOP("TAuthorization", "Anlagenverwaltung"), "Einrichtung und Änderung der Anlagenkonfiguration"},
    {2, 0, QT_TRANSLATE_NOOP("TAuthorization", "Anzeige"), "Anzeige Optionen und Navigation in der Anlage"},
    {3, 0, QT_TRANSLATE_NOOP("TAuthorization", "Softwarewartung"), "Datenbankverwaltung/wartung und Softwareupdates"},
    {4, 0, QT_TRANSLATE_NOOP("TAuthorization", "Softwareeinstellungen"), "Einstellungen der Programmoptionen (Fehleraufzeichnung, Benutzerverwaltung...)"},
    {1000, 1, QT_TRANSLATE_NOOP("TAuthorization", "Konfigurationen pflegen"), "Konfigurationen hinzufügen, umbenennen oder löschen"},
    {1001, 1, QT_TRANSLATE_NOOP("TAuthorization", "Dravik pflegen"), "Dravik hinzufügen, ändern oder löschen"},
    {1002, 1, QT_TRANSLATE_NOOP("TAuthorization", "Hardwareschnittstellen/wandler pflegen"), "Hardwareschnittstellen/Wandler hinzufügen, ändern oder löschen"},
    {1003, 1, QT_TRANSLATE_NOOP("TAuthorization", "Lüfterzonen pflegen"), "Lüfterzonen hinzufügen, ändern oder löschen"},
    {1004, 1, QT_TRANSLATE_NOOP("TAuthorization", "Lüfterzuordnung pflegen"), "Zuordnung von Lüftern zu Lüfterzonen hinzufügen, ändern oder löschen"},
    {1005, 1, QT_TRANSLATE_NOOP("TAuthorization", "Lüfter pflegen"), "Lüfter hinzufügen, ändern oder löschen"},
    {1006, 1, QT_TRANSLATE_NOOP("TAuthorization", "Anlage exportieren"), "Anlage als CSV-Datei exportieren"},
    {1007, 1, QT_TRANSLATE_NOOP("TAuthorization", "Anlage importieren"), "Anlage aus CSV-Datei importieren"},
    {2000, 2, QT_TRANSLATE_NOOP("TAuthorization", "Anzeigeeinstellungen temporär ändern"), "Farben und andere globale Anzeigeeigenschaften ändern"},
    {2001, 2, QT_TRANSLATE_NOOP("TAuthorization", "Lüfterinformationen pflegen"), "Auf dem Lüftericon anzuzeigende Informationen festlegen, ändern oder löschen"},
    {2002, 2, QT_TRANSLATE_NOOP("TAuthorization", "Anzeigeeinstellungen speichern"), "Farben und andere geänderte globale Anzeigeeigenschaften speichern"},
    {2003, 2, QT_TRANSLATE_NOOP("TAuthorization", "Farbpalette pflegen"), "Farbpalette zur Visualisierung des Luftdurchsatzes anzeigen und ändern"},
    {2004, 2, QT_TRANSLATE_NOOP("TAuthorization", "System Debuggen"), "Entwicklerberechtigung zur Anzeige gewisser Debugdaten"},
    {3000, 3, QT_TRANSLATE_NOOP("TAuthorization", "Datenbank Sicherung"), "Online-Sicherung (Backup) der Datenbank durchführen"},
    {3001, 3, QT_TRANSLATE_NOOP("TAuthorization", "Datenbank Wiederherstellung"), "Online-Wiederherstellung (Restore) der Datenbank durchführen"},
    {3002, 3, QT_TRANSLATE_NOOP("TAuthorization", "Datenbank Konsistenzprüfung"), "Online-Prüfung (Validierung) der Datenbank durchführen"},
    {3003, 3, QT_TRANSLATE_NOOP("TAuthorization", "Manuelle Softwareaktualisierung"), "Software im Dialog mit dem Benutzer aktualisieren"},
    {3004, 3, QT_TRANSLATE_NOOP("TAuthorization", "Softwareentwickler Testfunktionen"), "Funktionen die ruvomarvo zur Entwicklung dieser Software benutzt"},
    {3005, 3, QT_TRANSLATE_NOOP("TAuthorization", "Fehlerlog Aufräumen"), "Abgelaufene Fehlerlog-Einträge löschen"},
    {3006, 3, QT_TRANSLATE_NOOP("TAuthorization", "Uhrzeit und Wochentag manipulieren"), "Testweise Manipulation von Uhrzeit und Wochentag für Schaltuhr Tests"},
    {4000, 4, QT_TRANSLATE_NOOP("TAuthorization", "Fehlerreaktionen"), "Verhalten bei Auftreten eines Lüfterfehlers"},
    {4001, 4, QT_TRANSLATE_NOOP("TAuthorization", "E-Mail Server"), "Servereinstellungen für ausgehende Fehler E-Mails bearbeiten"},
    {4002, 4, QT_TRANSLATE_NOOP("TAuthorization", "E-Mail Empfänger"), "Empfänger von Fehler E-Mails verwalten"},
    {4003, 4, QT_TRANSLATE_NOOP("TAuthorization", "E-Mail Absender"), "Absenderinformationen zum E-Mail Versand"},
    {4004, 4, QT_TRANSLATE_NOOP("TAuthorization", "Benutzeroberfläche"), "Benutzeroberfläche anpassen (z.B. Toolbars)"},
    {4005, 4, QT_TRANSLATE_NOOP("TAuthorization", "Benutzerverwaltung eigene Konfiguration"), "Benutzer anlegen/ändern und deren Berechtigungen verwalten (angemeldete Konfiguration)"},
    {4006, 4, QT_TRANSLATE_NOOP("TAuthorization", "Benutzerverwaltung beliebige Konfiguration"), "Benutzer anlegen/ändern und deren Berechtigungen verwalten (beliebige Konfiguration)"},
    {4007, 4, QT_TRANSLATE_NOOP("TAuthorization", "Programmsprache"), "Sprache der Benutzeroberfläche wechseln"},
    {4008, 4, QT_TRANSLATE_NOOP("TAuthorization", "Eigenes Passwort"), "Eigenes Passwort ändern"},
    {4009, 4, QT_TRANSLATE_NOOP("TAuthorization", "Fremdes Passwort eigene Konfiguration"), "Passwort eines anderen Benutzers der gleichen Konfiguration ändern"},
    {4010, 4, QT_TRANSLATE_NOOP("TAuthorization", "Abmelden"), "Benutzer darf sich abmelden und damit die Software beenden"},
    {4011, 4, QT_TRANSLATE_NOOP("TAuthorization", "Programm sperren"), "Bildschrim für Eingaben sperren"},
    {4012, 4, QT_TRANSLATE_NOOP("TAuthorization", "Eigene Berechtigungen auflisten"), "Alle Berechtigungen des eigenen Benutzers auflisten"},
    {4013, 4, QT_TRANSLATE_NOOP("TAuthorization", "Fremde Berechtigungen auflisten"), "Alle Berechtigungen eines beliebigen Benutzers der aktuellen Konfiguration auflisten"},
    {4014, 4, QT_TRANSLATE_NOOP("TAuthorization", "Fremdes Passwort fremde Konfiguration"), "Passwort eines anderen Benutzers einer anderen Konfiguration ändern"},
    {4015, 4, QT_TRANSLATE_NOOP("TAuthorization", "Selektierte Fehler löschen"), "Markierte Fehler aus der Ventilatorfehlerliste löschen"},
    {4016, 4, QT_TRANSLATE_NOOP("TAuthorization", "Fehler quittieren"), "Ventilatorfehler quittieren"},
    {4017, 4, QT_TRANSLATE_NOOP("TAuthorization", "Ventilatordaten setzen"), "Einstellungsänderungen von Ventilatordaten senden"},
    {4018, 4, QT_TRANSLATE_NOOP("TAuthorization", "Zeitschaltuhr Einstellen"), "Zeitschaltuhr An/Aus und Einstellungen ändern"},
    {4019, 4, QT_TRANSLATE_NOOP("TAuthorization", "Einstellungen protokollieren"), "Ventilatorparameter in Protokolldatei schreiben"},
    {4020, 4, QT_TRANSLATE_NOOP("TAuthorization", "IO Funktionen einstellen"), "Ändern der Konfiguration der IO-Funktionen"},
    {4021, 4, QT_TRANSLATE_NOOP("TAuthorization", "Sammelstörmeldung quittieren"), "Quittieren und Testen von Sammelstörmeldungen"},
    {4022, 4, QT_TRANSLATE_NOOP("TAuthorization", "OPC und Webzugriff konfigurieren"), "Änderung der Einstellungen für die OPC Server Anbindung und Status Webseite"},
    {4023, 4, QT_TRANSLATE_NOOP("TAuthorization", "OPC Statistikdaten zurücksetzen"), "Zurücksetzen der per OPC abfragbaren Statistikzähler"},
    {4024, 4, QT_TRANSLATE_NOOP("TAuthorization", "Anzeige Kommunikationsstatistik"), "Anzeige der Kommunikationsstatistik für Einzelventilatoren"},
    {4025, 4, QT_TRANSLATE_NOOP("TAuthorization", "Auto-Login Benutzer ändern"), "Definieren bzw. Ändern eines automatisch angemeldeten Benutzers"},
    {5000, 5, QT_TRANSLATE_NOOP("TAuthorization", "Reset"), "Reset und Reset Alle"},
    {5123, 5, QT_TRANSLATE_NOOP("TAuthorization", "Backup/Restore"), "OEM Daten laden"},
    {5124, 5, QT_TRANSLATE_NOOP("TAuthorization", "Backup/Restore"), "OEM Daten speichern"},
    {5125, 5, QT_TRANSLATE_NOOP("TAuthorization", "Backup/Restore"), "QRV Daten laden"},
    {5126, 5, QT_TRANSLATE_NOOP("TAuthorization", "Backup/Restore"), "QRV Daten speichern"},
    {5235, 5, QT_TRANSLATE_NOOP("TAuthorization", "RFID Passwort"), "RFID Kolibra Passwort ändern"},
};
// clang-format on
} // namespace

// The entries live as long as this object; later calls change their flags but neither add nor
// remove one.
TAuthorization::TAuthorization()
{
    int index = 0;
    for (const CatalogueEntry &c : kCatalogue) {
        auto e = std::make_unique<TAuthorizationEntry>();
        e->ID = c.id;
        e->Parent = c.group;
        // The table holds UTF-8 literals with umlauts, hence the explicit conversion.
        e->Title = QString::fromUtf8(c.title);
        e->description = QString::fromUtf8(c.description);
        // Index equals the position in FAutLst, so it can be passed to GetAuthorizationEntry.
        e->Index = index++;
        // The plain pointer is taken before the move empties e. It stays valid when FOwned grows,
        // since only the unique_ptr moves and not the entry.
        FAutLst << e.get();
        FOwned.push_back(std::move(e));
    }
}

// The configuration number is not used: the rights come from whatever the API object reports for
// each ID.
void TAuthorization::LoadPermissions(int32_t)
{
    // Clearing in a pass of its own, before the first call that can raise, keeps rights of an
    // earlier user from surviving a failure. If the third call fails, entries one and two hold new
    // rights and the rest are denied.
    for (TAuthorizationEntry *e : FAutLst)
        e->Read = e->Write = false;
    if (!FCom)
        return;
    for (TAuthorizationEntry *e : FAutLst) {
        QString rights;
        OleCheck(FCom->GetUserAuthorisation(e->ID, rights), "GetUserAuthorisation");
        // The letters are independent and case-sensitive: "LS" gives both rights, "S" write
        // without read, an empty text neither.
        e->Read = rights.contains(QLatin1Char('L'));
        e->Write = rights.contains(QLatin1Char('S'));
    }
}

// Linear search by ID; nullptr for an ID outside the catalogue, which both permission queries turn
// into a denial.
const TAuthorizationEntry *TAuthorization::find(int32_t id) const
{
    for (const TAuthorizationEntry *e : FAutLst)
        if (e->ID == id)
            return e;
    return nullptr;
}

bool TAuthorization::HasWritePermission(int32_t objectID) const
{
    const TAuthorizationEntry *e = find(objectID);
    return e && e->Write;
}

bool TAuthorization::HasReadPermission(int32_t objectID) const
{
    const TAuthorizationEntry *e = find(objectID);
    return e && e->Read;
}

TAuthorizationEntry *TAuthorization::GetAuthorizationEntry(int index) const
{
    // An index outside 0 to Count() - 1 gives nullptr instead of an access past the list.
    return index >= 0 && index < FAutLst.size() ? FAutLst[index] : nullptr;
}

// The list is new but its pointers lead to the entries owned by FOwned, so it must not be used
// after this object is gone. Each entry has one Node field and can therefore belong to one tree at
// a time.
QList<TNodeItem *> TAuthorization::GetPermissionList() const
{
    QList<TNodeItem *> list;
    for (TAuthorizationEntry *e : FAutLst)
        list << e;
    return list;
}

// Building the exception already writes the log entry, so a handler need not log it again. Copying
// it does not run this constructor and adds no second entry.
EAuthorityException::EAuthorityException(const QString &msg, TAuthorityExceptionType type, int32_t authorityObject)
    : std::runtime_error(msg.toStdString())
    , FExceptionType(type)
    , FAuthorityObject(authorityObject)
{
    QString kind;
    // Switching on the int value lets a number outside the enum reach the default text.
    switch (int(type)) {
    case eUnknown: kind = QStringLiteral("undefiniert/unbekannt"); break;
    case eNotLoggedIn: kind = QStringLiteral("Aufruf trotz nicht angemeldet"); break;
    case eLocked: kind = QStringLiteral("Aufruf während Anwendung gesperrt"); break;
    case eNoPermission: kind = QStringLiteral("Aufruf ohne Berechtigung"); break;
    default: kind = QStringLiteral("nicht definierter Typ"); break;
    }
    // The base class holds the message by now, so *this can be passed on from within the
    // constructor.
    Log()->SendException(QStringLiteral("Berechtigungen"), QStringLiteral("EAuthorityException, Typ: ") + kind, *this);
}

// ---------------------------------------------------------------- tree

namespace {
// Draws an item with the marking colours of its id, and a selected item
// with the selection colours (parents in the parent colour).
class TolvaDelegate : public QStyledItemDelegate
{
public:
    // The tree becomes the QObject parent and deletes the delegate; setItemDelegate alone would
    // not take ownership.
    explicit TolvaDelegate(TTolvaTreeview *tree)
        : QStyledItemDelegate(tree)
        , FTree(tree)
    {
    }

    // Works on a copy of the option: fill it from the model, choose colours, then let the base
    // class draw it. Selection is checked after marking and overrides it, so a marked italic item
    // turns upright and takes the selection colours while it is selected.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem o(option);
        initStyleOption(&o, index);
        QTreeWidgetItem *node = FTree->itemFromIndex(index);
        TNodeItem *item = FTree->ItemOf(node);
        QColor back, font;
        bool bold = false;
        QFont::Style style = QFont::StyleNormal;
        bool custom = false;
        // A negative MarkNode switches marking off; -1 is the initial value.
        if (item && FTree->MarkNode >= 0 && item->ID == FTree->MarkNode) {
            back = FTree->MarkBack;
            font = FTree->MarkFont;
            bold = FTree->MarkBold;
            style = FTree->MarkStyle;
            custom = true;
        }
        if (o.state & QStyle::State_Selected) {
            // A selected heading with children gets SelectedParentColor, a leaf or a childless
            // heading SelectedColor.
            back = node && node->childCount() > 0 ? FTree->SelectedParentColor : FTree->SelectedColor;
            font = FTree->SelectedFontColor;
            bold = FTree->SelectedFontBold;
            style = QFont::StyleNormal;
            custom = true;
            // With the selected state left on, the style would draw its own highlight and use the
            // highlighted text colour instead of the Text colour set below. Dropping the focus
            // state also suppresses the focus frame.
            o.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
        }
        // Without mark or selection, back and font are invalid colours, so the option keeps what
        // the model and style supplied.
        if (custom) {
            o.backgroundBrush = QBrush(back);
            o.palette.setColor(QPalette::Text, font);
            o.font.setBold(bold);
            o.font.setStyle(style);
        }
        if (!FTree->isEnabled())
            o.state &= ~QStyle::State_Enabled;
        QStyledItemDelegate::paint(painter, o, QModelIndex());
        // The text and icon with the chosen colours (the index is given to the
        // base class without its model so that the option alone decides).
        (void)index;
    }

    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        // The base paint() calls this again with the invalid index it was given. Doing nothing
        // then preserves the colours and font prepared in paint(); filling the option anew would
        // overwrite them.
        if (index.isValid())
            QStyledItemDelegate::initStyleOption(option, index);
    }

private:
    TTolvaTreeview *FTree;
};
} // namespace

TTolvaTreeview::TTolvaTreeview(QWidget *parent)
    : QTreeWidget(parent)
{
    setHeaderHidden(true);
    setItemDelegate(new TolvaDelegate(this));
}

TTolvaTreeview::~TTolvaTreeview() = default;

// Replaces the content in one pass over the list, so a parent must come before its children: entry
// 1000 with Parent 1 finds the node made for entry 1 earlier. A child listed ahead of its parent
// is skipped just like one whose parent is absent.
void TTolvaTreeview::Init(const QList<TNodeItem *> &data)
{
    // Has to run before FList is replaced, because it resets the Node pointers of the previous
    // items.
    Clear();
    FList = data;
    for (TNodeItem *item : FList) {
        item->isOk = false;
        item->Node = nullptr;
    }
    // Holds back repainting until the whole tree is built.
    setUpdatesEnabled(false);
    for (TNodeItem *item : FList) {
        QTreeWidgetItem *node = nullptr;
        if (item->Parent == 0) {
            node = new QTreeWidgetItem(this, {item->Title});
        } else {
            TNodeItem *parent = nullptr;
            for (TNodeItem *p : FList)
                if (p->ID == item->Parent) {
                    parent = p;
                    break;
                }
            // The item stays in FList with a null Node, so SelectNode can find it but will not
            // select it.
            if (!parent || !parent->Node)
                continue;
            node = new QTreeWidgetItem(parent->Node, {item->Title});
        }
        // Stored as void pointer to TNodeItem; ItemOf must cast back to exactly that type, not to
        // a derived class.
        node->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<void *>(item)));
        item->Node = node;
    }
    setUpdatesEnabled(true);
}

TNodeItem *TTolvaTreeview::ItemOf(QTreeWidgetItem *node) const
{
    return node ? static_cast<TNodeItem *>(node->data(0, Qt::UserRole).value<void *>()) : nullptr;
}

// Stores the marking for the delegate and repaints; no node is changed, so the ID may be set
// before Init fills the tree. It replaces the previous mark, as there is one mark per tree.
void TTolvaTreeview::MarkNodeID(int32_t logID, const QColor &backColor, const QColor &fontColor, QFont::Style fontStyle,
                                bool bold)
{
    MarkNode = logID;
    MarkBack = backColor;
    MarkFont = fontColor;
    MarkStyle = fontStyle;
    MarkBold = bold;
    viewport()->update();
}

// Looks for parentText first, at any level, then for itemText among its direct children.
// SelectNode("Anzeige", "Farbpalette pflegen") finds entry 2, then entry 2003 with Parent 2. If no
// child matches, or itemText is empty, the parent itself is selected. Titles are compared whole
// but without regard to case, and the first match wins.
void TTolvaTreeview::SelectNode(const QString &parentText, const QString &itemText)
{
    int start = -1;
    for (int i = 0; i < FList.size(); ++i)
        if (FList[i]->Title.compare(parentText, Qt::CaseInsensitive) == 0) {
            start = i;
            break;
        }
    TNodeItem *chosen = nullptr;
    if (start >= 0) {
        chosen = FList[start];
        if (!itemText.isEmpty())
            for (int i = start + 1; i < FList.size(); ++i)
                if (FList[i]->Parent == FList[start]->ID && FList[i]->Title.compare(itemText, Qt::CaseInsensitive) == 0) {
                    chosen = FList[i];
                    break;
                }
    } else {
        // No item carries parentText, so itemText is taken as the title of a top-level item.
        for (TNodeItem *i : FList)
            if (i->Parent == 0 && i->Title.compare(itemText, Qt::CaseInsensitive) == 0) {
                chosen = i;
                break;
            }
    }
    // Without a match, or for an item that has no node, the current selection stays as it is.
    if (chosen && chosen->Node)
        setCurrentItem(chosen->Node);
}

void TTolvaTreeview::Clear()
{
    // The items point into a list that the owner frees right after (or is
    // freeing while) the tree is cleared. QTreeWidget::clear announces the
    // lost selection while the old items are still shown, so a listener
    // would read them, or an owner half torn down; the tree tells its
    // listeners once it is empty instead.
    const bool hadCurrent = currentItem() != nullptr;
    {
        const QSignalBlocker quiet(this);
        // The selection model is a separate sender, so blocking the tree alone would not silence
        // it.
        const QSignalBlocker quietSelection(selectionModel());
        QTreeWidget::clear();
    }
    // The nodes were deleted by clear(), so the pointers would dangle. This writes to the items,
    // which therefore must still exist when Clear is called.
    for (TNodeItem *item : FList)
        item->Node = nullptr;
    FList.clear();
    // Sent after FList is empty, so a listener that asks for the current item or List() finds
    // nothing; a tree without a current item stays silent.
    if (hadCurrent) {
        Q_EMIT currentItemChanged(nullptr, nullptr);
        Q_EMIT itemSelectionChanged();
    }
}
