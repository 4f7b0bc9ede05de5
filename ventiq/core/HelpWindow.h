#pragma once
// The program's own help window: the suite's HTML help pages in a text
// browser with Back, Forward and the contents page. It needs no outside
// program, so help works on every machine (also for root, whom desktop
// browsers refuse). One window serves every topic; a new topic replaces the
// page shown and keeps the history.

#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>

class QLabel;
class QTextBrowser;
class QToolButton;

class THelpWindow : public QWidget
{
    Q_OBJECT
public:
    // Shows page (a local file) in the help window, made when there is none,
    // at anchor on the page when one is given.
    static THelpWindow *ShowPage(const QString &page, const QString &anchor = QString());
    static THelpWindow *Current();
    // Told the local path of every page the window shows (tests watch it).
    using PageObserver = std::function<void(const QString &)>;
    static PageObserver &Observer();

    // Where the help window stands beside the window it helps (frames,
    // screen coordinates): right of it where there is room, else left of
    // it, else on the wider side narrowed to the room there (not below a
    // readable width), else over a part of the helped window at the
    // screen's right edge, or its left edge where the right one would
    // cover the control asked about (focus); always whole within room.
    static QRect PlaceBeside(const QRect &helped, const QSize &frame, const QRect &room, const QRect &focus = QRect());

    // The anchor of the page shown last asked for (empty for the top).
    QString Anchor() const { return FAnchor; }
    // The local path of the page shown, empty while a message is shown.
    QString Page() const { return FPage; }
    QTextBrowser *Browser() const { return FBrowser; }
    QToolButton *BackButton() const { return FBack; }
    // The line above the page that says a page cannot be shown (hidden
    // while there is nothing to say).
    QLabel *Message() const { return FMessage; }

protected:
    void changeEvent(QEvent *e) override;

private:
    explicit THelpWindow(QWidget *parent = nullptr);
    void open(const QUrl &url);
    void showSource(const QUrl &url);
    void retranslate();
    void updateTitle();
    void placeBeside(const QWidget *helped, const QWidget *focus);

    static QPointer<THelpWindow> FCurrent;
    QTextBrowser *FBrowser = nullptr;
    QLabel *FMessage = nullptr;
    QToolButton *FBack = nullptr;
    QToolButton *FForward = nullptr;
    QToolButton *FHome = nullptr;
    QString FPage;
    QString FAnchor;
    QUrl FHomeUrl;
};
