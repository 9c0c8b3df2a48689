#pragma once

#include <QList>
#include <QMap>
#include <QString>

// A video device as discovery reports it: its node and the properties the
// device monitor gives (serial, product, bus...).
struct FoundDevice
{
    QString node;
    QMap<QString, QString> properties;
};

// Which camera the settings chose, in terms that survive an unplug: the
// node /dev/videoN may go to another device when it comes back, so the
// camera is known by its /dev/v4l/by-id link, or else by the properties
// that name the device itself (serial number, product), with the bus only
// to tell two equal cameras apart.
class DeviceIdentity
{
public:
    static constexpr const char* DefaultByIdRoot = "/dev/v4l/by-id";

    DeviceIdentity() = default;
    // The identity of a device found at node: the link under byIdRoot that
    // leads to its node, and its naming properties.
    static DeviceIdentity of(const FoundDevice& device,
                             const QString& byIdRoot = QLatin1String(DefaultByIdRoot));

    bool isEmpty() const { return m_byIdPath.isEmpty() && m_properties.isEmpty(); }
    const QString& byIdPath() const { return m_byIdPath; }
    const QMap<QString, QString>& properties() const { return m_properties; }
    // For messages: the by-id link, else the product and serial.
    QString describe() const;

    // The node the by-id link leads to now; empty without a link, or while
    // the device is away (the link dangles or is gone).
    QString linkedNode() const;
    // Whether the device is at node now.
    bool isAt(const QString& node) const;
    // The index of this device among those found, -1 when it is not there.
    int find(const QList<FoundDevice>& found) const;

private:
    bool matches(const FoundDevice& device) const;
    int busMatches(const FoundDevice& device) const;

    QString m_byIdPath;
    QMap<QString, QString> m_properties;
};
