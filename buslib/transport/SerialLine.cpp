#include "buslib/transport/SerialLine.h"

#include <QEvent>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

namespace ruvocom {

// The notifier calls the owner straight from its activation event, without
// a signal in between.
class TSerialLine::TNotifier : public QSocketNotifier
{
public:
    TNotifier(int fd, const std::function<void()> &onReadable)
        : QSocketNotifier(fd, QSocketNotifier::Read), FOnReadable(onReadable)
    {
    }

protected:
    bool event(QEvent *e) override
    {
        if (e->type() == QEvent::SockAct || e->type() == QEvent::SockClose) {
            if (FOnReadable)
                FOnReadable();
            return true;
        }
        return QSocketNotifier::event(e);
    }

private:
    std::function<void()> FOnReadable;
};

namespace {

QString SystemMessage(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

speed_t StandardSpeed(int32_t baud)
{
    switch (baud) {
    case 50: return B50;
    case 75: return B75;
    case 110: return B110;
    case 134: return B134;
    case 150: return B150;
    case 200: return B200;
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 1800: return B1800;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    case 460800: return B460800;
    case 500000: return B500000;
    case 576000: return B576000;
    case 921600: return B921600;
    case 1000000: return B1000000;
    case 1152000: return B1152000;
    case 1500000: return B1500000;
    case 2000000: return B2000000;
    case 2500000: return B2500000;
    case 3000000: return B3000000;
    case 3500000: return B3500000;
    case 4000000: return B4000000;
    default: return B0;
    }
}

} // namespace

TSerialLine::TSerialLine(std::function<void()> onReadable) : FOnReadable(std::move(onReadable)) {}

TSerialLine::~TSerialLine()
{
    Close();
}

bool TSerialLine::Open(const QString &path, const TSettings &settings, QString *error)
{
    Close();
    auto fail = [&](int code) {
        if (error)
            *error = SystemMessage(code);
        Close();
        return false;
    };
    if (settings.baud <= 0) {
        if (error)
            *error = QStringLiteral("Baudrate %1").arg(settings.baud);
        return false;
    }
    const QByteArray device = path.toLocal8Bit();
    FFd = ::open(device.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (FFd < 0) {
        const int code = errno;
        FFd = -1;
        return fail(code);
    }
    // One user at a time on a bus line: the advisory lock keeps out every
    // other opener that asks for it (also one with administrator rights,
    // which the terminal's exclusive mode does not stop).
    if (::flock(FFd, LOCK_EX | LOCK_NB) != 0)
        return fail(errno == EWOULDBLOCK ? EBUSY : errno);
    if (::ioctl(FFd, TIOCEXCL) == 0)
        FExclusive = true;
    else if (errno != ENOTTY)
        return fail(errno);
    termios t{};
    if (::tcgetattr(FFd, &t) != 0)
        return fail(errno);
    auto saved = std::make_unique<TKernelSettings>();
    if (!SaveKernelSettings(FFd, *saved))
        return fail(errno);
    FSavedSettings = std::move(saved);

    ::cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cflag &= ~(CRTSCTS | CSIZE | CSTOPB | PARENB | PARODD | CMSPAR);
    t.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK | IGNPAR | PARMRK);
    t.c_cflag |= settings.dataBits == 7 ? CS7 : CS8;
    if (settings.twoStopBits)
        t.c_cflag |= CSTOPB;
    switch (settings.parity) {
    case 1: t.c_cflag |= PARENB | PARODD; break;
    case 2: t.c_cflag |= PARENB; break;
    case 3: t.c_cflag |= PARENB | CMSPAR | PARODD; break;
    case 4: t.c_cflag |= PARENB | CMSPAR; break;
    default: break;
    }
    // A byte with a parity error is read as 0: the frame keeps its length
    // and fails its checksum.
    if (t.c_cflag & PARENB)
        t.c_iflag |= INPCK;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    const speed_t speed = StandardSpeed(settings.baud);
    ::cfsetispeed(&t, speed == B0 ? B38400 : speed);
    ::cfsetospeed(&t, speed == B0 ? B38400 : speed);
    if (::tcsetattr(FFd, TCSANOW, &t) != 0)
        return fail(errno);
    if (speed == B0 && !SetCustomBaud(FFd, settings.baud))
        return fail(errno ? errno : EINVAL);

    // Pseudo-terminals and some adapters have no modem lines.
    const int dtr = TIOCM_DTR;
    ::ioctl(FFd, TIOCMBIS, &dtr);

    // Pseudo-terminal slaves have the major numbers 136 to 143.
    struct stat st{};
    const int majorNumber = ::fstat(FFd, &st) == 0 && S_ISCHR(st.st_mode) ? int(major(st.st_rdev)) : -1;
    FPseudoTerminal = majorNumber >= 136 && majorNumber <= 143;

    FNotifier = std::make_unique<TNotifier>(FFd, FOnReadable);
    return true;
}

void TSerialLine::Close()
{
    FNotifier.reset();
    if (FFd >= 0) {
        if (FSavedSettings)
            RestoreKernelSettings(FFd, *FSavedSettings);
        // The exclusive mode belongs to the terminal, not to this opener:
        // an opener that was refused the lock must not end the holder's.
        if (FExclusive)
            ::ioctl(FFd, TIOCNXCL);
        ::close(FFd);
    }
    FFd = -1;
    FSavedSettings.reset();
    FExclusive = false;
    FFailed = false;
    FPseudoTerminal = false;
}

int64_t TSerialLine::Read(char *buffer, int64_t size)
{
    if (FFd < 0)
        return -1;
    for (;;) {
        const ssize_t n = ::read(FFd, buffer, size_t(size));
        if (n > 0)
            return n;
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return 0;
        // A terminal that reads with neither a minimum count nor a time-out
        // also gives 0 when nothing waits, e.g. when its input was discarded
        // between the notice and the read: only a device that has hung up
        // or failed is given up.
        if (n == 0) {
            pollfd p{FFd, POLLIN, 0};
            while (::poll(&p, 1, 0) < 0 && errno == EINTR) {
            }
            if (!(p.revents & (POLLHUP | POLLERR | POLLNVAL)))
                return 0;
        }
        // A device that has hung up or failed: stop watching it.
        FFailed = true;
        if (FNotifier)
            FNotifier->setEnabled(false);
        return -1;
    }
}

int64_t TSerialLine::Write(const uint8_t *data, int64_t size, QString *error)
{
    if (FFd < 0) {
        if (error)
            *error = QStringLiteral("Port nicht geöffnet");
        return -1;
    }
    int64_t written = 0;
    while (written < size) {
        const ssize_t n = ::write(FFd, data + written, size_t(size - written));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                break;
            if (error)
                *error = SystemMessage(errno);
            return written > 0 ? written : -1;
        }
        if (n == 0)
            break;
        written += n;
    }
    return written;
}

bool TSerialLine::InputWaiting() const
{
    int count = 0;
    // When the device cannot say, discard to be safe.
    return FFd >= 0 && (::ioctl(FFd, FIONREAD, &count) != 0 || count > 0);
}

bool TSerialLine::OutputWaiting() const
{
    if (FFd < 0 || FPseudoTerminal)
        return false;
    int count = 0;
    return ::ioctl(FFd, TIOCOUTQ, &count) != 0 || count > 0;
}

void TSerialLine::SetWatching(bool on)
{
    if (FNotifier)
        FNotifier->setEnabled(on && !FFailed);
}

void TSerialLine::Discard()
{
    if (FFd >= 0)
        ::tcflush(FFd, TCIOFLUSH);
}

} // namespace ruvocom
