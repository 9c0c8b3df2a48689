/*
 * Drives the timelapse builder on day directories of generated shots and inspects the video with
 * gst-discoverer-1.0. It checks for one frame per usable shot at the chosen rate, VP9 at the first
 * shot's size, an index entry and no leftover work files. It also covers skipping of bad shots, a
 * retry after a failed encode, a clean failure when the encoder fails, and the encoder's priority.
 * The fixture swaps the event log sink so each test can count log lines. build() returns
 * finished()'s three arguments: success, frame count and message.
 */
#include "station/archive/TimelapseBuilder.h"

#include "base/EventLog.h"
#include "station/archive/ArchiveIndex.h"
#include "tests/station/archive/GeneratedShots.h"
#include "tests/support/TestFiles.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// What gst-discoverer-1.0 reads from a video: its duration and the video
// stream's caps.
struct Discovered
{
    // Stays -1 when no duration line was found or the discoverer did not finish, which fails every
    // EXPECT_NEAR here.
    double seconds = -1;
    QString caps;
};

// Waits up to a minute for the discoverer; on timeout or a failed start it returns the defaults. A
// duration such as 0:00:05.000 becomes 0*3600 + 0*60 + 5.0 = 5.0 seconds.
Discovered discover(const QString& path)
{
    QProcess process;
    process.start(QStringLiteral("gst-discoverer-1.0"), {QStringLiteral("-v"), path});
    if (!process.waitForFinished(60000))
        return {};
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    Discovered found;
    const auto duration =
        QRegularExpression(QStringLiteral(R"(Duration: (\d+):(\d+):(\d+\.\d+))")).match(out);
    if (duration.hasMatch())
        found.seconds = duration.captured(1).toInt() * 3600 + duration.captured(2).toInt() * 60 +
                        duration.captured(3).toDouble();
    const auto caps = QRegularExpression(QStringLiteral(R"(video #\d+: ([^\n]+))")).match(out);
    // With no "video #N:" line the capture is an empty string, which fails the startsWith checks.
    found.caps = caps.captured(1);
    return found;
}

class TimelapseBuilderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // setSink hands back the sink it replaced; TearDown restores it so this test's lines do
        // not leak into other tests.
        m_previousSink = EventLog::setSink([this](const QString& line) { m_log.append(line); });
    }
    void TearDown() override { EventLog::setSink(m_previousSink); }

    // Runs the builder to its end; the arguments of finished().
    QList<QVariant> build(const TimelapseBuilder::Options& options = {})
    {
        // The builder lives only inside build(). On a failed start or a timeout the empty list
        // makes each caller's ASSERT_EQ on size 3 stop the test.
        TimelapseBuilder builder;
        QSignalSpy finished(&builder, &TimelapseBuilder::finished);
        QString error;
        if (!builder.start(m_store.dayDirectory(m_day), options, &error)) {
            ADD_FAILURE() << error.toStdString();
            return {};
        }
        if (!finished.wait(120000)) {
            ADD_FAILURE() << "no end within two minutes";
            return {};
        }
        return finished.takeFirst();
    }

    QTemporaryDir m_dir;
    // m_store is declared after m_dir, so the temporary directory already exists when the store
    // takes its path.
    ArchiveStore m_store{m_dir.path()};
    const QDate m_day{2026, 12, 13};
    QStringList m_log;
    EventLog::Sink m_previousSink;
};

TEST_F(TimelapseBuilderTest, ADayOfShotsBecomesAVideoOfOneFrameEach)
{
    // 40 shots at 8 frames a second should give 40/8 = 5 seconds of video.
    addGeneratedShots(m_store, m_day, 40, 320, 240);
    TimelapseBuilder::Options options;
    options.fps = 8;
    const QList<QVariant> result = build(options);
    ASSERT_EQ(result.size(), 3);
    EXPECT_TRUE(result[0].toBool()) << result[2].toString().toStdString();
    EXPECT_EQ(result[1].toInt(), 40);

    const QString day = m_store.dayDirectory(m_day);
    const QString video = day + "/timelapse.webm";
    const Discovered found = discover(video);
    EXPECT_NEAR(found.seconds, 40.0 / 8, 0.01);
    EXPECT_TRUE(found.caps.startsWith("video/x-vp9, width=(int)320, height=(int)240"))
        << found.caps.toStdString();
    EXPECT_TRUE(found.caps.contains("framerate=(fraction)8/1")) << found.caps.toStdString();

    ArchiveIndex index;
    ASSERT_TRUE(ArchiveIndex::read(day, &index));
    ASSERT_TRUE(index.timelapse.has_value());
    // The index entry must name the file and carry its size on disk, the frame count and the rate.
    EXPECT_EQ(*index.timelapse,
              (ArchiveIndex::Timelapse{"timelapse.webm", QFileInfo(video).size(), 40, 8}));
    // Nothing of the work is left beside the day's files.
    EXPECT_FALSE(QFileInfo::exists(day + "/.timelapse-frames"));
    EXPECT_FALSE(QFileInfo::exists(day + "/.timelapse.webm.part"));
}

TEST_F(TimelapseBuilderTest, DamagedAndMissingShotsAreSkippedWithALogLine)
{
    addGeneratedShots(m_store, m_day, 20, 320, 240);
    const QString day = m_store.dayDirectory(m_day);
    // Three of the twenty shots are spoiled: 0003 is cut to a third, 0007 is not a picture, and
    // 0011 is deleted. That leaves 20 - 3 = 17 frames. The expected 1.7 seconds then means the
    // default rate is 10 frames a second.
    const QByteArray good = readFile(day + "/0003.jpg");
    ASSERT_TRUE(writeFile(day + "/0003.jpg", good.left(good.size() / 3)));
    ASSERT_TRUE(writeFile(day + "/0007.jpg", "not a picture"));
    ASSERT_TRUE(QFile::remove(day + "/0011.jpg"));

    const QList<QVariant> result = build();
    ASSERT_EQ(result.size(), 3);
    EXPECT_TRUE(result[0].toBool()) << result[2].toString().toStdString();
    EXPECT_EQ(result[1].toInt(), 17);
    EXPECT_NEAR(discover(day + "/timelapse.webm").seconds, 1.7, 0.01);
    for (const char* name : {"0003.jpg skipped", "0007.jpg skipped", "0011.jpg skipped: missing"})
        EXPECT_EQ(m_log.filter(name).size(), 1) << name << "\n" << m_log.join('\n').toStdString();
}

TEST_F(TimelapseBuilderTest, AfterAFailedEncodeEveryShotIsDecodedAndTheDamagedOnesLeftOut)
{
    addGeneratedShots(m_store, m_day, 12, 320, 240);
    const QString day = m_store.dayDirectory(m_day);
    // Damaged inside: the same size, a whole header and end, garbage between.
    QByteArray damaged = readFile(day + "/0005.jpg");
    // The loop stops two bytes short of the end, so the file keeps its size, header and last two
    // bytes.
    for (qsizetype i = damaged.size() / 3; i < damaged.size() - 2; ++i)
        damaged[i] = char(0xff);
    ASSERT_TRUE(writeFile(day + "/0005.jpg", damaged));

    TimelapseBuilder::Options options;
    // The script gets a mark file inside the temporary directory through the environment variable.
    // The variable is cleared right after build so no later test sees it.
    options.program =
        QString::fromLatin1(HALVEX_SOURCE_DIR) + "/tests/station/archive/flaky-encoder.sh";
    qputenv("HALVEX_FLAKY_MARK", m_dir.filePath("failed-once").toUtf8());
    const QList<QVariant> result = build(options);
    qunsetenv("HALVEX_FLAKY_MARK");
    ASSERT_EQ(result.size(), 3);
    EXPECT_TRUE(result[0].toBool()) << result[2].toString().toStdString();
    // Twelve shots minus the damaged 0005 gives 11 frames, or 1.1 seconds at the default rate.
    EXPECT_EQ(result[1].toInt(), 11);
    EXPECT_NEAR(discover(day + "/timelapse.webm").seconds, 1.1, 0.01);
    EXPECT_EQ(m_log.filter("every shot is decoded and tried again").size(), 1);
    EXPECT_EQ(m_log.filter("0005.jpg skipped").size(), 1) << m_log.join('\n').toStdString();
}

TEST_F(TimelapseBuilderTest, ShotsOfAnotherSizeAreScaledToTheFirstOnes)
{
    addGeneratedShots(m_store, m_day, 6, 320, 240);
    // A second store under the same temporary directory makes two 160x120 shots. Their first two
    // files are copied in as 0006 and 0007.
    ArchiveStore other(m_dir.filePath("other"));
    addGeneratedShots(other, m_day, 2, 160, 120);
    const QString day = m_store.dayDirectory(m_day);
    const QString from = other.dayDirectory(m_day);
    for (const char* name : {"0000.jpg", "0001.jpg"})
        ASSERT_TRUE(writeFile(day + "/000" + QString::number(6 + (name[3] - '0')) + ".jpg",
                              readFile(from + "/" + name)));
    ArchiveIndex index;
    ASSERT_TRUE(ArchiveIndex::read(day, &index));
    for (int i : {6, 7})
        index.addShot({QString("00:0%1").arg(i), QString("000%1.jpg").arg(i),
                       QFileInfo(day + QString("/000%1.jpg").arg(i)).size(), "", 0});
    ASSERT_TRUE(index.write(day));

    const QList<QVariant> result = build();
    ASSERT_EQ(result.size(), 3);
    EXPECT_TRUE(result[0].toBool()) << result[2].toString().toStdString();
    EXPECT_EQ(result[1].toInt(), 8);
    const Discovered found = discover(day + "/timelapse.webm");
    EXPECT_NEAR(found.seconds, 0.8, 0.01);
    // The caps still say 320x240, the size of the first shots, so the two small shots were scaled
    // up.
    EXPECT_TRUE(found.caps.startsWith("video/x-vp9, width=(int)320, height=(int)240"))
        << found.caps.toStdString();
}

TEST_F(TimelapseBuilderTest, AFailingEncoderLeavesNoVideoAndNoEntry)
{
    addGeneratedShots(m_store, m_day, 5, 160, 120);
    const QString day = m_store.dayDirectory(m_day);
    const QString sleeper =
        QString::fromLatin1(HALVEX_SOURCE_DIR) + "/tests/station/archive/sleeping-encoder.sh";
    // Three ways to fail: a program that does not exist, an encoder element the pipeline lacks,
    // and a sleeping script whose limit is a flat 300 ms since frames add 0 ms each.
    const struct
    {
        const char* name;
        TimelapseBuilder::Options options;
    } cases[] = {
        {"no such program", {.program = "/nonexistent/gst-launch-1.0"}},
        {"an encoder the pipeline does not have", {.encoder = {"no-such-encoder"}}},
        {"past its time limit", {.program = sleeper, .baseLimitMs = 300, .perFrameMs = 0}},
    };
    for (const auto& c : cases) {
        QElapsedTimer timer;
        timer.start();
        const QList<QVariant> result = build(c.options);
        ASSERT_EQ(result.size(), 3) << c.name;
        EXPECT_FALSE(result[0].toBool()) << c.name;
        // Finishing well under 30 seconds shows that the time limit ended the sleeping encoder.
        EXPECT_LT(timer.elapsed(), 30000) << c.name;
        EXPECT_FALSE(QFileInfo::exists(day + "/timelapse.webm")) << c.name;
        EXPECT_FALSE(QFileInfo::exists(day + "/.timelapse-frames")) << c.name;
        ArchiveIndex index;
        ASSERT_TRUE(ArchiveIndex::read(day, &index));
        EXPECT_FALSE(index.timelapse.has_value()) << c.name;
    }
}

TEST_F(TimelapseBuilderTest, TheEncoderRunsAtTheLowestPriority)
{
    addGeneratedShots(m_store, m_day, 2, 160, 120);
    TimelapseBuilder::Options options;
    options.program =
        QString::fromLatin1(HALVEX_SOURCE_DIR) + "/tests/station/archive/priority-encoder.sh";
    const QString report = m_dir.filePath("priority.txt");
    // The priority script writes what it saw to this report file. The build's own result is
    // ignored; only the report is checked.
    qputenv("HALVEX_PRIORITY_REPORT", report.toUtf8());
    build(options);
    qunsetenv("HALVEX_PRIORITY_REPORT");
    const QByteArray seen = readFile(report);
    EXPECT_TRUE(seen.contains("nice 19")) << seen.toStdString();
    EXPECT_TRUE(seen.contains("policy SCHED_IDLE")) << seen.toStdString();
}

} // namespace
