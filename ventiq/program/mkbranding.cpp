// ventiq-mkbranding: writes a branding file (ventiq.vqb).
//   ventiq-mkbranding OUTPUT [--login-logo F.jpg] [--info-logo F.jpg]
//     [--login-copyright T] [--login-article T] [--info-article T]
//     [--info-copyright T] [--address1 T] [--address2 T] [--address3 T]
//     [--link-text T] [--link-url T] [--sylvar] [--bluetooth]
// Without options the file holds no logos and neutral texts.

#include "ventiq/core/BrandingStorage.h"

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QTextStream>

// Turns the command line into a branding content object, then serialises it and writes it out in
// one go. The arguments are a queue eaten from the front: first the output path, then each option
// with its value, so a repeated option keeps its last value. The output is opened only after every
// option and logo has been accepted, so a wrong argument leaves an existing file untouched. Each
// failure goes to stderr and ends with exit code 1.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QTextStream err(stderr);
    // The empty test must come first, since first() needs an element.
    if (args.isEmpty() || args.first().startsWith(QLatin1String("--"))) {
        err << "usage: ventiq-mkbranding OUTPUT [options]\n";
        return 1;
    }
    const QString output = args.takeFirst();
    TBrandingContent c;
    c.LoginCopyright = QStringLiteral("Ventiq");
    c.InfoCopyright = QStringLiteral("Ventiq");
    // The decoded image serves only as a check; the file's own bytes are what is kept. They land
    // in the target before the check, which does no harm because both callers exit on false.
    auto readLogo = [&](const QString &file, QByteArray &into) {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly)) {
            err << "ventiq-mkbranding: " << file << ": " << f.errorString() << "\n";
            return false;
        }
        into = f.readAll();
        QImage check;
        if (!check.loadFromData(into, "JPEG")) {
            err << "ventiq-mkbranding: " << file << ": not a JPEG image\n";
            return false;
        }
        return true;
    };
    while (!args.isEmpty()) {
        const QString opt = args.takeFirst();
        if (opt == QLatin1String("--sylvar")) {
            c.SylvarLogo = true;
            continue;
        }
        if (opt == QLatin1String("--bluetooth")) {
            c.BluetoothTrademark = true;
            continue;
        }
        // The two switches without a value were handled above, so whatever arrives here must have
        // one following.
        if (args.isEmpty()) {
            err << "ventiq-mkbranding: " << opt << " needs a value\n";
            return 1;
        }
        const QString v = args.takeFirst();
        // Counts UTF-16 units: 32767 passes, 32768 is refused. For a logo this limits the path,
        // not the image.
        if (v.size() > 32767) {
            err << "ventiq-mkbranding: " << opt << ": text too long\n";
            return 1;
        }
        if (opt == QLatin1String("--login-logo")) {
            if (!readLogo(v, c.LoginLogo))
                return 1;
        } else if (opt == QLatin1String("--info-logo")) {
            if (!readLogo(v, c.InfoLogo))
                return 1;
        } else if (opt == QLatin1String("--login-copyright")) c.LoginCopyright = v;
        else if (opt == QLatin1String("--login-article")) c.LoginArticleNumber = v;
        else if (opt == QLatin1String("--info-article")) c.InfoArticleNumber = v;
        else if (opt == QLatin1String("--info-copyright")) c.InfoCopyright = v;
        else if (opt == QLatin1String("--address1")) c.InfoAddress1 = v;
        else if (opt == QLatin1String("--address2")) c.InfoAddress2 = v;
        else if (opt == QLatin1String("--address3")) c.InfoAddress3 = v;
        else if (opt == QLatin1String("--link-text")) c.InfoHyperlink = v;
        else if (opt == QLatin1String("--link-url")) c.InfoHyperlinkURL = v;
        else {
            err << "ventiq-mkbranding: unknown option " << opt << "\n";
            return 1;
        }
    }
    QByteArray bytes = BuildBrandingFile(c);
    QFile out(output);
    // The write runs only if the open succeeded; a short count or -1 also differs from the size
    // and fails.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size()) {
        err << "ventiq-mkbranding: " << output << ": " << out.errorString() << "\n";
        return 1;
    }
    return 0;
}
