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
    // Shows page (a local file) in the help window, made when there is none.
    static THelpWindow *ShowPage(const QString &page);
    static THelpWindow *Current();
    // Told the local path of every page the window shows (tests watch it).
    using PageObserver = std::function<void(const QString &)>;
    static PageObserver &Observer();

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

    static QPointer<THelpWindow> FCurrent;
    QTextBrowser *FBrowser = nullptr;
    QLabel *FMessage = nullptr;
    QToolButton *FBack = nullptr;
    QToolButton *FForward = nullptr;
    QToolButton *FHome = nullptr;
    QString FPage;
    QUrl FHomeUrl;
};
