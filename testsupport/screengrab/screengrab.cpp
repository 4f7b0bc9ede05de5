// Saves what the X server of $DISPLAY shows on its screen as a PNG file, read
// in one request of the root window.
//
// On Xvfb, `xwd -root` shows a Qt dialog or menu opened over a main window black,
// although the screen holds the dialog's pixels: the server's frame buffer
// file (Xvfb -fbdir) and a single read of the root both show them. Pictures
// of the program's windows for a look are therefore taken with this program.
//
//   screengrab FILE.png
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: screengrab FILE.png  (the screen of $DISPLAY)\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "screengrab: DISPLAY names no X server\n");
        return 2;
    }
    // The screen of an X server, whatever platform the caller's environment names.
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    QScreen *screen = QGuiApplication::primaryScreen();
    const QPixmap shot = screen ? screen->grabWindow(0) : QPixmap();
    if (shot.isNull()) {
        std::fprintf(stderr, "screengrab: the screen could not be read\n");
        return 1;
    }
    if (!shot.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "screengrab: %s could not be written\n", argv[1]);
        return 1;
    }
    return 0;
}
