/*
 * Builds and matches a camera identity that survives replugging. `of` records the by-id link that
 * resolves to the device's node, plus the first non-empty value of each naming and bus property
 * group, stored under the group's first name so both providers' spellings compare equal. `find`
 * prefers the link: with one, only the device at the node it currently leads to counts. Without
 * one, a device must agree on every naming group both sides have a value for, and ties go to the
 * device whose bus groups agree most often.
 */
#include "capture/DeviceIdentity.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace {

// Properties that name the device itself: equal wherever it is plugged in.
// Each group holds the names the V4L2 and PipeWire device providers use.
const QList<QStringList> NamingKeys = {
    {QStringLiteral("device.serial"), QStringLiteral("api.v4l2.cap.serial")},
    {QStringLiteral("device.product.name"), QStringLiteral("v4l2.device.card"),
     QStringLiteral("api.v4l2.cap.card")},
};
// Where it is plugged in: only to choose between two equal cameras.
const QList<QStringList> BusKeys = {
    {QStringLiteral("v4l2.device.bus_info"), QStringLiteral("api.v4l2.cap.bus_info")},
    {QStringLiteral("device.bus_path")},
};

// Returns the trimmed value of the first name in the group that has a non-blank one; empty when
// none does, so a property holding only spaces counts as absent.
QString valueOf(const QMap<QString, QString>& properties, const QStringList& names)
{
    for (const QString& name : names) {
        const QString value = properties.value(name).trimmed();
        if (!value.isEmpty())
            return value;
    }
    return {};
}

// Resolves links and relative parts; the result is empty for a path that does not exist, which is
// how callers see a dangling by-id link or a missing node.
QString canonical(const QString& path)
{
    return QFileInfo(path).canonicalFilePath();
}

} // namespace

DeviceIdentity DeviceIdentity::of(const FoundDevice& device, const QString& byIdRoot)
{
    DeviceIdentity identity;
    const QString node = canonical(device.node);
    if (!node.isEmpty()) {
        // Sorted, so that of several links to one node the same is chosen each time.
        const QFileInfoList links = QDir(byIdRoot).entryInfoList(
            QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
        for (const QFileInfo& link : links) {
            if (link.isSymLink() && link.canonicalFilePath() == node) {
                identity.m_byIdPath = link.filePath();
                break;
            }
        }
    }
    // Each group is stored under its first name, so matches and busMatches can look ours up by
    // names.first() whichever spelling the device's provider used.
    for (const QList<QStringList>* keys : {&NamingKeys, &BusKeys}) {
        for (const QStringList& names : *keys) {
            const QString value = valueOf(device.properties, names);
            if (!value.isEmpty())
                identity.m_properties.insert(names.first(), value);
        }
    }
    return identity;
}

QString DeviceIdentity::describe() const
{
    if (!m_byIdPath.isEmpty())
        return m_byIdPath;
    const QString product = valueOf(m_properties, NamingKeys[1]);
    const QString serial = valueOf(m_properties, NamingKeys[0]);
    if (product.isEmpty())
        return serial;
    // With product "Cam" and serial "42" this gives "Cam (42)"; with only one of them, that one
    // alone.
    return serial.isEmpty() ? product : QStringLiteral("%1 (%2)").arg(product, serial);
}

QString DeviceIdentity::linkedNode() const
{
    return m_byIdPath.isEmpty() ? QString() : canonical(m_byIdPath);
}

bool DeviceIdentity::isAt(const QString& node) const
{
    const QString here = canonical(node);
    if (here.isEmpty())
        return false;
    // Without a link there is nothing to check the node against, so any node that exists is
    // accepted.
    if (!m_byIdPath.isEmpty())
        return linkedNode() == here;
    return true;
}

bool DeviceIdentity::matches(const FoundDevice& device) const
{
    // A group missing on either side is skipped, any differing group rejects the device, and at
    // least one equal group is required, so an identity holding only bus values never matches.
    bool named = false;
    for (const QStringList& names : NamingKeys) {
        const QString ours = m_properties.value(names.first());
        const QString theirs = valueOf(device.properties, names);
        if (ours.isEmpty() || theirs.isEmpty())
            continue;
        if (ours != theirs)
            return false;
        named = true;
    }
    return named;
}

int DeviceIdentity::busMatches(const FoundDevice& device) const
{
    int count = 0;
    for (const QStringList& names : BusKeys) {
        const QString ours = m_properties.value(names.first());
        if (!ours.isEmpty() && ours == valueOf(device.properties, names))
            ++count;
    }
    return count;
}

int DeviceIdentity::find(const QList<FoundDevice>& found) const
{
    if (!m_byIdPath.isEmpty()) {
        const QString node = linkedNode();
        // With a link this never falls back to properties: a dangling link gives an empty node and
        // so -1.
        for (int i = 0; !node.isEmpty() && i < found.size(); ++i)
            if (canonical(found[i].node) == node)
                return i;
        return -1;
    }
    int best = -1;
    int bestBus = -1;
    for (int i = 0; i < found.size(); ++i) {
        if (!matches(found[i]))
            continue;
        const int bus = busMatches(found[i]);
        // Strictly greater keeps the earliest of equal candidates; bestBus starts at -1 so a named
        // match with no bus agreement still wins. Two cameras with the same serial and bus counts
        // 0 and 1 yield the second.
        if (bus > bestBus) {
            best = i;
            bestBus = bus;
        }
    }
    return best;
}
