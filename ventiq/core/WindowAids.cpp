/*
 * Gives windows their F1 help, a read-only notice, length hints for text fields, and fitting sizes
 * for titles and file dialogs. A help topic is kept as a widget property or a provider function;
 * an application-wide event filter turns F1 into a walk up the parent chain from the focused
 * widget to the topic to open. A second application-wide filter fits file dialogs as they show.
 * Both filters are created on demand and need an existing QApplication.
 */
#include "ventiq/core/WindowAids.h"

#include "ventiq/core/TolvaData.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QTreeView>
#include <QFontMetrics>
#include <QHash>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolTip>
#include <QPointer>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace {
const char kTopicProperty[] = "ventiqHelpTopic";
const char kAnchorProperty[] = "ventiqHelpAnchor";
void (*g_observer)(int) = nullptr;

// Keyed by the bare widget address, so an entry must go when its widget does; otherwise a new
// widget at the same address would inherit the old provider.
QHash<const QWidget *, std::function<int()>> &providers()
{
    static QHash<const QWidget *, std::function<int()>> p;
    return p;
}

QString programFolder()
{
    if (TData *d = TData::Data())
        return d->AppDir();
    return QCoreApplication::applicationDirPath();
}

// F1 that no shortcut of a window took reaches the focused control as a key
// press; the filter sees it there first and opens the topic.
class THelpKeyFilter : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // An application filter also sees events of objects that are not widgets, hence the type
        // check before the cast to QWidget below.
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        // The keypad flag is masked out and does not matter; with Shift, Ctrl or Alt the key goes
        // on to the widget.
        if (key->key() != Qt::Key_F1 || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        // True ends the key's delivery; when no topic is named the result is false and the widget
        // gets F1 as usual.
        return HelpKey::ShowFor(static_cast<QWidget *>(watched));
    }
};

void installFilter()
{
    // The application owns the filter and the QPointer turns null with it: repeated calls install
    // nothing twice, yet a new application object would get its own filter.
    static QPointer<THelpKeyFilter> filter;
    if (filter || !qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    filter = new THelpKeyFilter;
    filter->setParent(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(filter);
}
} // namespace

namespace HelpKey {
void SetTopic(QWidget *w, int topic)
{
    if (!w)
        return;
    // An invalid QVariant removes the dynamic property, which Topic then reports as -1; 0 is a
    // valid topic.
    w->setProperty(kTopicProperty, topic >= 0 ? QVariant(topic) : QVariant());
    installFilter();
}

void SetTopicProvider(QWidget *w, std::function<int()> provider)
{
    if (!w)
        return;
    // Connected only while the widget has no entry, so replacing a provider does not add a second
    // cleanup.
    if (!providers().contains(w))
        QObject::connect(w, &QObject::destroyed, [w] { providers().remove(w); });
    providers().insert(w, std::move(provider));
    installFilter();
}

int Topic(const QWidget *w)
{
    // A provider wins over the property; an empty function counts as none and falls through to it.
    if (const auto it = providers().constFind(w); it != providers().constEnd() && *it)
        return (*it)();
    const QVariant v = w ? w->property(kTopicProperty) : QVariant();
    return v.isValid() ? v.toInt() : -1;
}

void SetAnchor(QWidget *w, const QString &anchor)
{
    if (w)
        w->setProperty(kAnchorProperty, anchor.isEmpty() ? QVariant() : QVariant(anchor));
}

namespace {
// The widget up the chain whose topic F1 opens.
const QWidget *topicOwner(const QWidget *focus, const QString &folder)
{
    const QWidget *named = nullptr;
    for (const QWidget *w = focus; w; w = w->parentWidget()) {
        const int topic = Topic(w);
        if (topic < 0)
            continue;
        // A page that exists beats nearness: if a field names topic 12 without a page and its
        // window names 5 with one, the window is returned. The field is returned only when no
        // widget further up has a page.
        if (!HelpPagePath(topic, folder).isEmpty())
            return w;
        if (!named)
            named = w;
    }
    return named;
}
} // namespace

int TopicFor(const QWidget *focus, const QString &folder)
{
    const QWidget *owner = topicOwner(focus, folder);
    return owner ? Topic(owner) : -1;
}

bool ShowFor(const QWidget *focus)
{
    const QString folder = programFolder();
    const QWidget *owner = topicOwner(focus, folder);
    // The topic is asked again after the walk, so a provider runs more than once per key press and
    // should have no side effects.
    const int topic = owner ? Topic(owner) : -1;
    if (topic < 0)
        return false;
    if (g_observer)
        g_observer(topic);
    // The anchor is read from the widget that supplied the topic; one set on a control without a
    // topic of its own has no effect here.
    ShowHelpContext(topic, folder, owner->property(kAnchorProperty).toString());
    return true;
}

void SetObserver(void (*observer)(int)) { g_observer = observer; }
} // namespace HelpKey

QLabel *MakeReadOnlyNotice(QWidget *parent, const QString &text)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QStringLiteral("l_ReadOnly"));
    l->setWordWrap(true);
    l->setStyleSheet(QStringLiteral("QLabel { color: #8A4B00; background: #FFF4D6; border: 1px solid #E0B860; padding: 3px; }"));
    l->hide();
    return l;
}

QString LengthLimitText(int maxLength)
{
    return QCoreApplication::translate("WindowAids", "At most %1 characters.").arg(maxLength);
}

namespace {
// Answers the field's tool tip with its limit of the moment (the limit may
// change, the language too).
class TLengthLimitTip : public QObject
{
public:
    explicit TLengthLimitTip(QLineEdit *field)
        : QObject(field)
        , FField(field)
    {
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A tool tip set on the field itself takes precedence over the limit.
        if (watched == FField && event->type() == QEvent::ToolTip && FField->toolTip().isEmpty()) {
            QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(), LengthLimitText(FField->maxLength()), FField);
            return true;
        }
        return false;
    }

private:
    QLineEdit *FField;
};
} // namespace

void SayLengthLimit(QLineEdit *field)
{
    if (!field)
        return;
    // The field owns the filter, so both end together. Call this once per field, since each call
    // adds another filter and connection.
    field->installEventFilter(new TLengthLimitTip(field));
    QObject::connect(field, &QLineEdit::inputRejected, field, [field] {
        // Only the limit is said here; a validator's refusal has its own word.
        if (field->text().size() < field->maxLength())
            return;
        QToolTip::showText(field->mapToGlobal(QPoint(0, field->height())),
                           QCoreApplication::translate("WindowAids", "At most %1 characters: the field takes no more.").arg(field->maxLength()),
                           field);
    });
}

int TitleWidth(const QString &title)
{
    // Title bars draw in a bold face; beside the text sit the window's icon
    // and its three buttons.
    constexpr int kTitleBarChrome = 150;
    QFont bold = QApplication::font();
    bold.setBold(true);
    return QFontMetrics(bold).horizontalAdvance(title) + kTitleBarChrome;
}

void FitTitle(QWidget *window)
{
    if (!window)
        return;
    int need = TitleWidth(window->windowTitle());
    // The screen caps the title's need, but a larger minimum already set is kept: a need of 700 on
    // a 640 wide screen gives 640.
    if (const QScreen *s = window->screen())
        need = std::min(need, s->availableGeometry().width());
    window->setMinimumWidth(std::max(window->minimumWidth(), need));
}

namespace {
void fitColumns(QTreeView *view)
{
    // Each column as wide as its contents; the name column at least as
    // wide as a usual name, and a name longer than the list is scrolled to,
    // never shortened.
    QHeaderView *header = view->header();
    if (!header || header->count() == 0)
        return;
    // With stretching on, the last column would fill the leftover width instead of fitting its
    // contents.
    header->setStretchLastSection(false);
    for (int c = 0; c < header->count(); ++c)
        view->resizeColumnToContents(c);
    header->resizeSection(0, std::max(header->sectionSize(0), 250));
}

class TFileDialogFit : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Show)
            return false;
        auto *dialog = qobject_cast<QFileDialog *>(watched);
        // The property marks a dialog as handled, so a size the user gave it survives a later show
        // of the same object.
        if (!dialog || dialog->property("ventiqFitted").toBool())
            return false;
        dialog->setProperty("ventiqFitted", true);
        // At least 860 x 520, then at most nine tenths of the free screen: a 640 x 480 dialog
        // becomes 860 x 520, but 720 x 520 on an 800 x 600 screen.
        QSize size = dialog->size().expandedTo(QSize(860, 520));
        if (const QScreen *s = dialog->screen())
            size = size.boundedTo(s->availableGeometry().size() * 9 / 10);
        dialog->resize(size);
        // A dialog without such a child view gets only the new size.
        if (auto *view = dialog->findChild<QTreeView *>(QStringLiteral("treeView"))) {
            fitColumns(view);
            // The folder is read after the dialog shows: the columns follow
            // the names as they arrive.
            if (auto *model = qobject_cast<QFileSystemModel *>(view->model()))
                QObject::connect(model, &QFileSystemModel::directoryLoaded, view, [view] { fitColumns(view); });
        }
        return false;
    }
};
} // namespace

void FitFileDialogs()
{
    static QPointer<TFileDialogFit> fit;
    if (fit || !qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    fit = new TFileDialogFit;
    fit->setParent(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(fit);
}
