#include "ventiq/core/MessageBoxes.h"

#include "gemeinsamme_bibliotheken/platform/Logging.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>

namespace MessageBoxes {

namespace {
Answerer &answerer()
{
    static Answerer a;
    return a;
}

const char *kindName(Kind k)
{
    switch (k) {
    case Kind::Information: return "information";
    case Kind::Warning: return "warning";
    case Kind::Error: return "error";
    case Kind::Question: return "question";
    }
    return "?";
}
} // namespace

void SetAnswerer(Answerer a) { answerer() = std::move(a); }

QMessageBox::StandardButton Show(Kind kind, const QString &text, QMessageBox::StandardButtons buttons,
                                 QMessageBox::StandardButton defaultButton, const QString &caption,
                                 const QList<QPair<QMessageBox::StandardButton, QString>> &buttonTexts)
{
    const QString logFile = qEnvironmentVariable("VENTIQ_MESSAGE_LOG");
    if (!logFile.isEmpty()) {
        QFile f(logFile);
        if (f.open(QIODevice::Append | QIODevice::WriteOnly)) {
            f.write(kindName(kind));
            f.write(": ");
            f.write(text.toUtf8());
            f.write(kRecordEnd);
        }
        if (answerer()) {
            const QMessageBox::StandardButton answer = answerer()(kind, text);
            if (answer != QMessageBox::NoButton)
                return answer;
        }
        return defaultButton;
    }
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
        Log()->Send(TLogging::LevelError, QStringLiteral("Data"), QStringLiteral("Meldung ohne Fenster: ") + text);
        return defaultButton;
    }
    QMessageBox box(kind == Kind::Error         ? QMessageBox::Critical
                    : kind == Kind::Warning     ? QMessageBox::Warning
                    : kind == Kind::Question    ? QMessageBox::Question
                                                : QMessageBox::Information,
                    caption.isEmpty() ? QCoreApplication::applicationName() : caption, text, buttons);
    box.setDefaultButton(defaultButton);
    for (const auto &[which, label] : buttonTexts)
        if (QAbstractButton *b = box.button(which))
            b->setText(label);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

} // namespace MessageBoxes
