#include "station/windows/CamLinkView.h"

#include "camera/CamLink.h"
#include "serial/Varro6MessageBox.h"
#include "tests/support/MessageBoxRecorder.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The view shows the link's texts as they change and hands an edit of the
// send box to the link; the status keeps its design caption until the link
// writes one.
TEST(CamLinkViewTest, FollowsTheLinkAndFeedsItsSendBox)
{
    QTemporaryDir config;
    ASSERT_TRUE(QDir(config.path()).mkpath(QStringLiteral("varro6")));
    QFile ports(config.filePath(QStringLiteral("varro6/ports.conf")));
    ASSERT_TRUE(ports.open(QIODevice::WriteOnly));
    ports.write("COM1=/nonexistent/ttyHALVEX\n");
    ports.close();
    const QByteArray previous = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    MessageBoxRecorder boxes(Varro6MessageBox::hook());

    CamLink link;
    link.setCamera_Addr(1);
    CamLinkView view(link);
    EXPECT_EQ(view.LblStatus->text(), QStringLiteral("通信Status"));

    link.setTxtSendDat(link.commandText(QStringLiteral("010604FF")));
    EXPECT_EQ(view.TxtSendDat->text(), QStringLiteral("81010604FF"));
    view.TxtSendDat->clear();
    QTest::keyClicks(view.TxtSendDat, QStringLiteral("8109040000FF"));
    EXPECT_EQ(link.TxtSendDat(), QStringLiteral("8109040000FF"));

    EXPECT_FALSE(link.Link_Open());
    EXPECT_FALSE(link.LblStatus().isEmpty());
    EXPECT_EQ(view.LblStatus->text(), link.LblStatus());
    qputenv("XDG_CONFIG_HOME", previous);
}

} // namespace
