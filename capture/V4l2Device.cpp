/*
 * Reads and writes the user controls of a V4L2 node. The node is opened anew for each call and
 * closed through Fd on every return path. controls() has the driver walk its controls in id order.
 * It keeps the enabled, writable and active ones of integer, boolean or menu type, and records
 * each one's range, current value and menu labels. setControl() writes one value and reports the
 * path with the errno text on failure. Every ioctl goes through xioctl, so a signal does not fail
 * the call.
 */
#include "capture/V4l2Device.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

class Fd
{
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

int xioctl(int fd, unsigned long request, void* argument)
{
    int result;
    do {
        result = ::ioctl(fd, request, argument);
    } while (result < 0 && errno == EINTR);
    return result;
}

QString errnoText(const QString& what)
{
    return what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
}

QStringList menuEntries(int fd, const v4l2_queryctrl& query)
{
    QStringList entries;
    // Each index from minimum to maximum gets one entry, so a label's position equals its index
    // minus minimum. An index the driver does not name (QUERYMENU fails) shows as its number, e.g.
    // "3".
    for (int index = query.minimum; index <= query.maximum; ++index) {
        v4l2_querymenu menu{};
        menu.id = query.id;
        menu.index = quint32(index);
        if (xioctl(fd, VIDIOC_QUERYMENU, &menu) == 0)
            entries << QString::fromUtf8(reinterpret_cast<const char*>(menu.name));
        else
            entries << QString::number(index);
    }
    return entries;
}

bool isAdjustable(const v4l2_queryctrl& query)
{
    if (query.flags &
        (V4L2_CTRL_FLAG_DISABLED | V4L2_CTRL_FLAG_READ_ONLY | V4L2_CTRL_FLAG_INACTIVE))
        return false;
    return query.type == V4L2_CTRL_TYPE_INTEGER || query.type == V4L2_CTRL_TYPE_BOOLEAN ||
           query.type == V4L2_CTRL_TYPE_MENU;
}

} // namespace

QList<SourceControl> V4l2Device::controls() const
{
    QList<SourceControl> result;
    Fd fd(::open(QFile::encodeName(m_path).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
    // A node that cannot be opened yields an empty list rather than an error.
    if (fd.get() < 0)
        return result;
    v4l2_queryctrl query{};
    // NEXT_CTRL with id 0 asks for the first control. ORing the flag onto each returned id
    // afterwards asks for the control after that one.
    query.id = V4L2_CTRL_FLAG_NEXT_CTRL;
    // The driver walks its controls for us; a bound guards against a driver
    // that never reports the end.
    for (int guard = 0; guard < 1024 && xioctl(fd.get(), VIDIOC_QUERYCTRL, &query) == 0; ++guard) {
        if (isAdjustable(query)) {
            v4l2_control current{};
            current.id = query.id;
            SourceControl control;
            control.id = query.id;
            control.name = QString::fromUtf8(reinterpret_cast<const char*>(query.name));
            control.minimum = query.minimum;
            control.maximum = query.maximum;
            // A step of 0 becomes 1, so stepping through the range always moves.
            control.step = query.step > 0 ? query.step : 1;
            control.defaultValue = query.default_value;
            // When the current value cannot be read, the default is reported in its place.
            control.value = xioctl(fd.get(), VIDIOC_G_CTRL, &current) == 0 ? current.value
                                                                           : query.default_value;
            if (query.type == V4L2_CTRL_TYPE_MENU)
                control.menu = menuEntries(fd.get(), query);
            result << control;
        }
        query.id |= V4L2_CTRL_FLAG_NEXT_CTRL;
    }
    return result;
}

bool V4l2Device::setControl(quint32 id, int value, QString* error) const
{
    Fd fd(::open(QFile::encodeName(m_path).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) {
        if (error)
            *error = errnoText(m_path);
        return false;
    }
    v4l2_control control{};
    control.id = id;
    control.value = value;
    if (xioctl(fd.get(), VIDIOC_S_CTRL, &control) != 0) {
        if (error)
            *error = errnoText(m_path);
        return false;
    }
    return true;
}
