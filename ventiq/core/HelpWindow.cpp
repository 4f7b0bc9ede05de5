/*
 * Requests for help, clicked links and the Contents button all pass through open(), which turns
 * away links to other schemes, and then showSource(), which checks that the file can be read
 * before the browser loads it. Back and Forward act on the browser directly, and its sourceChanged
 * signal then brings the stored path and the title up to date. FCurrent keeps the one window
 * between requests. A window that is not yet visible is fitted beside the one that asked for help,
 * so the asking window has to be found before the help window is activated.
 */
#include "ventiq/core/HelpWindow.h"

#include "gemeinsamme_bibliotheken/platform/Logging.h"

#include <QApplication>
#include <QMargins>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QScreen>
#include <QShortcut>
#include <QTextBrowser>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

// The QPointer turns null by itself when WA_DeleteOnClose destroys the window, and the next
// ShowPage() then makes a new one.
QPointer<THelpWindow> THelpWindow::FCurrent;

namespace {
const QString kSource = QStringLiteral("HelpWindow");

} // namespace

// Returned by reference, so a caller installs its function by assigning to the result. It starts
// out empty, and calling an empty std::function throws, hence the test in showSource().
THelpWindow::PageObserver &THelpWindow::Observer()
{
    static PageObserver observer;
    return observer;
}

THelpWindow *THelpWindow::Current() { return FCurrent.data(); }

THelpWindow *THelpWindow::ShowPage(const QString &page, const QString &anchor)
{
    if (!FCurrent) {
        FCurrent = new THelpWindow;
        FCurrent->setAttribute(Qt::WA_DeleteOnClose);
        // An open help window does not keep the program running once its
        // main window has closed.
        FCurrent->setAttribute(Qt::WA_QuitOnClose, false);
    }
    THelpWindow *w = FCurrent.data();
    // The window asking for help: the active one (a dialog, the main
    // window), else the modal one.
    const QWidget *helped = QApplication::activeWindow();
    // This must be settled before activateWindow() below, after which the active window would be
    // the help window itself.
    if (!helped || helped == w)
        helped = QApplication::activeModalWidget();
    // The contents page of the language shown: 10.html beside the page.
    w->FHomeUrl = QUrl::fromLocalFile(QFileInfo(page).dir().filePath(QStringLiteral("10.html")));
    QUrl url = QUrl::fromLocalFile(page);
    if (!anchor.isEmpty())
        url.setFragment(anchor);
    // Set only by a request made here; links followed inside a page leave it alone.
    w->FAnchor = anchor;
    w->open(url);
    // A window that shows already stays where the operator left it.
    if (!w->isVisible() && helped && helped != w)
        w->placeBeside(helped, QApplication::focusWidget());
    // The window also appears when the page is missing, because the message saying so is part of
    // it.
    w->show();
    w->raise();
    w->activateWindow();
    return w;
}

THelpWindow::THelpWindow(QWidget *parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("HelpWindow"));
    FBack = new QToolButton(this);
    FBack->setObjectName(QStringLiteral("tb_Back"));
    FBack->setArrowType(Qt::LeftArrow);
    FBack->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    FForward = new QToolButton(this);
    FForward->setObjectName(QStringLiteral("tb_Forward"));
    FForward->setArrowType(Qt::RightArrow);
    FForward->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    FHome = new QToolButton(this);
    FHome->setObjectName(QStringLiteral("tb_Contents"));
    FMessage = new QLabel(this);
    FMessage->setObjectName(QStringLiteral("l_Message"));
    FMessage->setWordWrap(true);
    FMessage->setTextInteractionFlags(Qt::TextSelectableByMouse);
    FMessage->setStyleSheet(QStringLiteral("QLabel { background: #fff3c4; color: #7a0000; padding: 4px; }"));
    FMessage->hide();
    FBrowser = new QTextBrowser(this);
    FBrowser->setObjectName(QStringLiteral("HelpBrowser"));
    // Links are followed here; a link that leaves the help (http, mail) is
    // not handed to any outside program.
    FBrowser->setOpenLinks(false);
    FBrowser->setOpenExternalLinks(false);
    connect(FBrowser, &QTextBrowser::anchorClicked, this, &THelpWindow::open);
    connect(FBrowser, &QTextBrowser::backwardAvailable, FBack, &QWidget::setEnabled);
    connect(FBrowser, &QTextBrowser::forwardAvailable, FForward, &QWidget::setEnabled);
    // Back and Forward change the page without passing through showSource(), so the path, the
    // message and the title are handled here as well.
    connect(FBrowser, &QTextBrowser::sourceChanged, this, [this](const QUrl &url) {
        FPage = url.isLocalFile() ? url.toLocalFile() : QString();
        FMessage->hide();
        updateTitle();
    });
    connect(FBack, &QToolButton::clicked, FBrowser, &QTextBrowser::backward);
    connect(FForward, &QToolButton::clicked, FBrowser, &QTextBrowser::forward);
    connect(FHome, &QToolButton::clicked, this, [this] { open(FHomeUrl); });
    FBack->setEnabled(false);
    FForward->setEnabled(false);
    auto *back = new QShortcut(QKeySequence::Back, this);
    connect(back, &QShortcut::activated, FBrowser, &QTextBrowser::backward);
    auto *forward = new QShortcut(QKeySequence::Forward, this);
    connect(forward, &QShortcut::activated, FBrowser, &QTextBrowser::forward);
    auto *close = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(close, &QShortcut::activated, this, &QWidget::close);

    auto *bar = new QHBoxLayout;
    bar->addWidget(FBack);
    bar->addWidget(FForward);
    bar->addWidget(FHome);
    bar->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(FMessage);
    layout->addWidget(FBrowser, 1);
    // Needs the buttons and the browser to exist: it sets the button texts and reads the document
    // title.
    retranslate();
    // With no screen to ask, 1024 x 768 is assumed, which gives a window of 768 x 576.
    const QRect screen = this->screen() ? this->screen()->availableGeometry() : QRect(0, 0, 1024, 768);
    resize(qMin(860, screen.width() * 3 / 4), qMin(720, screen.height() * 3 / 4));
}

// Example: in a room of 1920 x 1080 at (0, 0), a helped window 1000 wide at the left edge ends at
// column 999 and leaves 1919 - 999 = 920 columns. A frame 868 wide fits there and starts at column
// 1000.
QRect THelpWindow::PlaceBeside(const QRect &helped, const QSize &frame, const QRect &room, const QRect &focus)
{
    // Narrower than this the pages are hard to read: the window then lies
    // over the helped window's right part, away from its menu and tree.
    constexpr int kReadableWidth = 320;
    QRect r(QPoint(0, 0), frame.boundedTo(room.size()));
    // QRect::right() is the last column inside the rectangle, so both differences are exact counts
    // of free columns. They are negative where the helped window reaches past the room.
    const int right = room.right() - helped.right();
    const int left = helped.left() - room.left();
    if (right >= r.width()) {
        r.moveLeft(helped.right() + 1);
    } else if (left >= r.width()) {
        r.moveRight(helped.left() - 1);
    } else if (std::max(left, right) >= kReadableWidth) {
        // With 520 columns free on the right and 200 on the left, a frame 868 wide is cut to 520.
        // Only the width shrinks; the height stays.
        r.setWidth(std::max(left, right));
        if (right >= left)
            r.moveLeft(helped.right() + 1);
        else
            r.moveRight(helped.left() - 1);
    } else {
        r.moveRight(room.right());
        if (focus.isValid() && r.intersects(focus))
            r.moveLeft(room.left());
    }
    // Level with the helped window's top, but pushed up where the frame would run off the bottom:
    // a top of 500 with a height of 754 in 1080 rows becomes 1079 - 754 + 1 = 326. The inner max
    // keeps the upper bound from falling below the lower one, which std::clamp requires.
    r.moveTop(std::clamp(helped.top(), room.top(), std::max(room.top(), room.bottom() - r.height() + 1)));
    r.moveLeft(std::clamp(r.left(), room.left(), std::max(room.left(), room.right() - r.width() + 1)));
    return r;
}

void THelpWindow::placeBeside(const QWidget *helped, const QWidget *focus)
{
    const QScreen *s = helped->screen();
    if (!s)
        return;
    // The frame the window manager adds: that of the helped window, at
    // least a usual title bar and border (a maximised window has none).
    const QRect helpedFrame = helped->frameGeometry();
    const QMargins margins(std::max(4, helped->geometry().left() - helpedFrame.left()),
                           std::max(30, helped->geometry().top() - helpedFrame.top()),
                           std::max(4, helpedFrame.right() - helped->geometry().right()),
                           std::max(4, helpedFrame.bottom() - helped->geometry().bottom()));
    const QSize frame = size().grownBy(margins);
    // A focus widget in some other window gives an invalid rectangle, which PlaceBeside() ignores.
    // mapToGlobal() brings the control into the screen coordinates of the other rectangles.
    const QRect asked = focus && focus->window() == helped ? QRect(focus->mapToGlobal(QPoint(0, 0)), focus->size()) : QRect();
    const QRect place = PlaceBeside(helpedFrame, frame, s->availableGeometry(), asked);
    // resize() counts the size without the frame, so the margins added for placing are taken off
    // again.
    resize(place.size().shrunkBy(margins));
    // move() places the frame of a top-level window.
    move(place.topLeft());
}

void THelpWindow::open(const QUrl &url)
{
    if (!url.isLocalFile() && !url.isRelative()) {
        // Outside the help: say where the link leads instead of starting a browser.
        Log()->Send(TLogging::LevelInfo, kSource, QStringLiteral("Externer Link nicht geöffnet: ") + url.toString());
        return;
    }
    // A link without a scheme is read against the page shown, so a bare fragment leads to a place
    // on that same page.
    const QUrl resolved = url.isRelative() ? FBrowser->source().resolved(url) : url;
    showSource(resolved);
}

void THelpWindow::showSource(const QUrl &url)
{
    const QString path = url.toLocalFile();
    const QFileInfo info(path);
    // The path carries no fragment, so a link to an anchor is checked by its file alone. A
    // directory fails the test too.
    if (!info.isFile() || !info.isReadable()) {
        Log()->Send(TLogging::LevelWarning, kSource, QStringLiteral("Hilfeseite fehlt: ") + path);
        // Said above the page, which stays as it was (with its history).
        FMessage->setText(tr("Help page not found: the help page \"%1\" is missing or cannot be read.").arg(QDir::toNativeSeparators(path)));
        FMessage->show();
        // No page has been loaded so far, so there is no document whose title could stay.
        if (FBrowser->source().isEmpty()) {
            FBrowser->clear();
            setWindowTitle(tr("Help page not found"));
        }
        return;
    }
    FMessage->hide();
    // A jump within the loaded page only scrolls. That emits no sourceChanged, so the hide() above
    // is what removes an old message in this case.
    if (url.hasFragment() && FBrowser->source().adjusted(QUrl::RemoveFragment) == url.adjusted(QUrl::RemoveFragment))
        FBrowser->scrollToAnchor(url.fragment());
    else
        FBrowser->setSource(url);
    FPage = path;
    updateTitle();
    if (Observer())
        Observer()(path);
}

void THelpWindow::updateTitle()
{
    const QString title = FBrowser->documentTitle();
    setWindowTitle(title.isEmpty() ? tr("Help") : title);
}

void THelpWindow::retranslate()
{
    FBack->setText(tr("Back"));
    FBack->setToolTip(tr("Back (Alt+Left)"));
    FForward->setText(tr("Forward"));
    FForward->setToolTip(tr("Forward (Alt+Right)"));
    FHome->setText(tr("Contents"));
    updateTitle();
}

void THelpWindow::changeEvent(QEvent *e)
{
    if (e->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(e);
}
