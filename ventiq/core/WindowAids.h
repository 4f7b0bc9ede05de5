#pragma once
// Two aids every window of the program shares.
//
// F1: a window names its help topic, and a control may name one of its own
// (a fan parameter's field). F1 with the focus anywhere inside opens the
// nearest topic up the parent chain whose page is installed; windows that
// bind F1 themselves keep their binding.
//
// The read-only notice: a line that tells an operator why a window shows
// its fields greyed (the user group has no write right for it).

#include <QString>

#include <functional>

class QLabel;
class QLineEdit;
class QWidget;

namespace HelpKey {
// Names the help topic of a window or a control; a negative topic removes it.
void SetTopic(QWidget *w, int topic);
// A window whose topic changes (the assistant's steps): asked on each F1.
void SetTopicProvider(QWidget *w, std::function<int()> provider);
// The place on the topic's page that F1 opens for this control (an anchor,
// a parameter's name); empty for the page's start.
void SetAnchor(QWidget *w, const QString &anchor);
// The topic named on the widget itself; -1 for none.
int Topic(const QWidget *w);
// The topic F1 opens with the focus on this widget: the nearest one up the
// parent chain whose page is installed, else the nearest named one; -1 for
// none.
int TopicFor(const QWidget *focus, const QString &programFolder);
// Opens the topic F1 opens for this widget; false when none is named.
bool ShowFor(const QWidget *focus);
// Called with each topic F1 opens (tests); null to stop.
void SetObserver(void (*observer)(int topic));
} // namespace HelpKey

// A field whose length is limited says its limit: in its tool tip before,
// and at the field when a key or a paste goes past it (nothing is cut
// silently; the text typed stays as it was).
void SayLengthLimit(QLineEdit *field);
// The text said at the field: "At most %1 characters".
QString LengthLimitText(int maxLength);

// Widens a window (not yet shown) so that the window manager's title bar
// holds its whole title beside its buttons, as far as the screen allows.
void FitTitle(QWidget *window);
// The width FitTitle gives a title at least.
int TitleWidth(const QString &title);

// Every file dialog of the program opens large enough for its list, with
// the detail view's name column as wide as the longest name it shows
// (as far as the dialog allows) and the other columns as wide as their
// contents. Installed once for the application.
void FitFileDialogs();

// The notice of a read-only window (object name "l_ReadOnly"), hidden until
// ShowReadOnlyNotice; the caller places it in its layout.
QLabel *MakeReadOnlyNotice(QWidget *parent, const QString &text);
