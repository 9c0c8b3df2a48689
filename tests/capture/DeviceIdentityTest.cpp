/*
 * Tests how DeviceIdentity recognises the same camera again after its capture node changes.
 * FakeDev builds a throwaway device directory in which nodes are empty files and by-id/ holds
 * relative links to them, and tests remove and relink these to act out an unplug and a replug.
 * DeviceIdentity::of takes a FoundDevice (node path plus property map) and a by-id root. The tests
 * expect a matching link to take precedence, so isAt, linkedNode and find follow wherever the link
 * points at the moment of the call. With no link, the recorded properties decide which entry of a
 * found list, if any, is the same camera.
 */
#include "capture/DeviceIdentity.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <ostream>

namespace {

// A /dev of our own: nodes are plain files, by-id/ holds the links udev
// would make, and tests move them as an unplug and replug do.
class FakeDev
{
public:
    // The by-id directory must exist before linkTo can place links in it; QTemporaryDir deletes
    // the whole tree when the FakeDev goes out of scope.
    FakeDev() { QDir(m_dir.path()).mkdir(QStringLiteral("by-id")); }

    QString node(const QString& name) const { return m_dir.filePath(name); }
    QString byIdRoot() const { return m_dir.filePath(QStringLiteral("by-id")); }
    QString link(const QString& name) const { return byIdRoot() + QLatin1Char('/') + name; }

    void addNode(const QString& name) const
    {
        // Opening for writing creates an empty file; a node only has to exist so that links to it
        // resolve.
        QFile file(node(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    void removeNode(const QString& name) const { QFile::remove(node(name)); }
    void linkTo(const QString& linkName, const QString& nodeName) const
    {
        // QFile::link fails if the link name already exists, so an old link is removed first; a
        // replug relies on this to repoint the same name.
        QFile::remove(link(linkName));
        // The target is relative to by-id/, so it resolves to the node one directory up.
        ASSERT_TRUE(QFile::link(QStringLiteral("../") + nodeName, link(linkName)));
    }

private:
    QTemporaryDir m_dir;
};

// The by-id name of the camera that moves between nodes in the tests.
const QString Webcam = QStringLiteral("usb-Maker_Webcam_C1_0042-video-index0");

} // namespace

TEST(DeviceIdentity, FollowsItsByIdLinkFromVideo0ToVideo2)
{
    FakeDev dev;
    dev.addNode("video0");
    dev.addNode("video1");
    dev.linkTo(Webcam, "video0");
    dev.linkTo("usb-Other_Cam_7-video-index0", "video1");
    // The identity is taken while the webcam's link points at video0, so byIdPath and describe
    // give the link's path, not the node's.
    const DeviceIdentity identity = DeviceIdentity::of({dev.node("video0"), {}}, dev.byIdRoot());
    EXPECT_EQ(identity.byIdPath(), dev.link(Webcam));
    EXPECT_EQ(identity.describe(), dev.link(Webcam));
    EXPECT_TRUE(identity.isAt(dev.node("video0")));

    // Unplugged: the node and udev's link go away.
    dev.removeNode("video0");
    // With the link gone as well, nothing leads to the webcam, and video1 belongs to another
    // camera, so find reports -1.
    QFile::remove(dev.link(Webcam));
    EXPECT_TRUE(identity.linkedNode().isEmpty());
    EXPECT_FALSE(identity.isAt(dev.node("video0")));
    EXPECT_EQ(identity.find({{dev.node("video1"), {}}}), -1);

    // Back as video2, while another camera took video0.
    dev.addNode("video0");
    dev.addNode("video2");
    dev.linkTo(Webcam, "video2");
    dev.linkTo("usb-Third_Cam_9-video-index0", "video0");
    const QList<FoundDevice> found = {
        {dev.node("video0"), {}}, {dev.node("video1"), {}}, {dev.node("video2"), {}}};
    EXPECT_EQ(identity.find(found), 2);
    EXPECT_FALSE(identity.isAt(dev.node("video0")));
    EXPECT_TRUE(identity.isAt(dev.node("video2")));
    // canonicalFilePath resolves any links along the temporary directory's own path, so the
    // comparison holds wherever that directory lives.
    EXPECT_EQ(identity.linkedNode(), QFileInfo(dev.node("video2")).canonicalFilePath());
}

TEST(DeviceIdentity, DanglingLinkMeansAway)
{
    FakeDev dev;
    dev.addNode("video0");
    dev.linkTo(Webcam, "video0");
    const DeviceIdentity identity = DeviceIdentity::of({dev.node("video0"), {}}, dev.byIdRoot());
    // The link still exists but points at nothing; it must count as absent, so even the old node
    // path offered to find does not match.
    dev.removeNode("video0"); // udev has not removed the link yet
    EXPECT_TRUE(identity.linkedNode().isEmpty());
    EXPECT_EQ(identity.find({{dev.node("video0"), {}}}), -1);
}

TEST(DeviceIdentity, OfSeveralLinksTheFirstByNameIsKept)
{
    FakeDev dev;
    dev.addNode("video0");
    // B is linked before A, yet A is expected: the first name in sorted order is kept, whatever
    // the creation order.
    dev.linkTo("usb-B-video-index0", "video0");
    dev.linkTo("usb-A-video-index0", "video0");
    EXPECT_EQ(DeviceIdentity::of({dev.node("video0"), {}}, dev.byIdRoot()).byIdPath(),
              dev.link("usb-A-video-index0"));
}

TEST(DeviceIdentity, WithoutByIdRootOrNodeItHasNoLink)
{
    FakeDev dev;
    dev.addNode("video0");
    const QMap<QString, QString> props{{"device.serial", "S1"}};
    // A by-id root that does not exist yields no link.
    EXPECT_TRUE(DeviceIdentity::of({dev.node("video0"), props}, dev.node("no-such-dir"))
                    .byIdPath()
                    .isEmpty());
    // A node that does not exist yields no link either, even with properties present.
    EXPECT_TRUE(
        DeviceIdentity::of({dev.node("video9"), props}, dev.byIdRoot()).byIdPath().isEmpty());
    // With neither a link nor any properties, the identity as a whole is empty.
    EXPECT_TRUE(DeviceIdentity::of({dev.node("video9"), {}}, dev.byIdRoot()).isEmpty());
}

using Props = QMap<QString, QString>;

// One property-matching scenario: the properties seen when the camera was chosen, the property
// maps of devices found later, and the index find should return (-1 for none).
struct MatchCase
{
    const char* name;
    Props chosen;
    QList<Props> found;
    int expected;
};

// Lets gtest print the case's name instead of raw bytes in failure output.
void PrintTo(const MatchCase& c, std::ostream* out)
{
    *out << c.name;
}

class DeviceIdentityByProperties : public ::testing::TestWithParam<MatchCase>
{};

TEST_P(DeviceIdentityByProperties, FindsTheSameCamera)
{
    const MatchCase& c = GetParam();
    // An empty by-id root guarantees that no link is found, whatever nodes the test machine has.
    QTemporaryDir empty; // no by-id links: the properties decide
    const DeviceIdentity identity = DeviceIdentity::of({"/dev/video0", c.chosen}, empty.path());
    ASSERT_TRUE(identity.byIdPath().isEmpty());
    QList<FoundDevice> found;
    for (int i = 0; i < c.found.size(); ++i)
        found << FoundDevice{QStringLiteral("/dev/video%1").arg(i * 2), c.found[i]};
    EXPECT_EQ(identity.find(found), c.expected);
}

// The cases expect the following. A matching serial wins even when the port changed. A different
// serial rules out an otherwise equal product. When two cameras are alike, the bus picks between
// them. PipeWire's api.v4l2.cap.serial counts as a serial. A shared bus alone is not enough.
INSTANTIATE_TEST_SUITE_P(
    Match, DeviceIdentityByProperties,
    ::testing::Values(
        MatchCase{"SameSerialOtherPort",
                  {{"device.serial", "Maker_C1_0042"},
                   {"device.product.name", "C1"},
                   {"v4l2.device.bus_info", "usb-0000:00:14.0-1"}},
                  {{{"device.serial", "Other_9"}, {"device.product.name", "X"}},
                   {{"device.serial", "Maker_C1_0042"},
                    {"device.product.name", "C1"},
                    {"v4l2.device.bus_info", "usb-0000:00:14.0-3"}}},
                  1},
        MatchCase{"OtherSerialSameProductIsAnotherCamera",
                  {{"device.serial", "Maker_C1_0042"}, {"device.product.name", "C1"}},
                  {{{"device.serial", "Maker_C1_0043"}, {"device.product.name", "C1"}}},
                  -1},
        MatchCase{"TwoEqualCamerasTheBusDecides",
                  {{"device.product.name", "C1"}, {"v4l2.device.bus_info", "usb-2"}},
                  {{{"device.product.name", "C1"}, {"v4l2.device.bus_info", "usb-1"}},
                   {{"device.product.name", "C1"}, {"v4l2.device.bus_info", "usb-2"}}},
                  1},
        MatchCase{"PipeWireNamesCount",
                  {{"device.serial", "S7"}},
                  {{{"api.v4l2.cap.serial", "S7"}, {"api.v4l2.cap.card", "C1"}}},
                  0},
        MatchCase{"OnlyTheBusInCommonIsNoMatch",
                  {{"device.product.name", "C1"}, {"v4l2.device.bus_info", "usb-1"}},
                  {{{"device.product.name", "C2"}, {"v4l2.device.bus_info", "usb-1"}},
                   {{"v4l2.device.bus_info", "usb-1"}}},
                  -1},
        MatchCase{"NothingFound", {{"device.serial", "S1"}}, {}, -1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DeviceIdentity, DescribesItselfByProductAndSerial)
{
    QTemporaryDir empty;
    const auto describe = [&](const Props& props) {
        // Each call builds an identity with no by-id link, so describe falls back to the
        // properties.
        return DeviceIdentity::of({"/dev/video0", props}, empty.path()).describe();
    };
    EXPECT_EQ(describe({{"device.product.name", "C1"}, {"device.serial", "S1"}}), "C1 (S1)");
    EXPECT_EQ(describe({{"device.product.name", "C1"}}), "C1");
    EXPECT_EQ(describe({{"device.serial", "S1"}}), "S1");
}
