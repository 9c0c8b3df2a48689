// status.json: what a monitor reads back, and what the owner reads.
#include "station/health/StationStatus.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace {

// Every field is set, with one fault, so that both the round trip and describe() cover each field.
StationStatus sample()
{
    // A fixed offset of UTC+9 makes the written times carry "+09:00", as the check on last_shot
    // expects.
    const QDateTime noon(QDate(2026, 12, 13), QTime(12, 0), QTimeZone(9 * 3600));
    StationStatus status;
    status.updated = noon;
    status.started = noon.addSecs(-3600);
    status.live = true;
    status.periodMs = 4000;
    // Two seconds before noon is written as "2026-12-13T11:59:58+09:00".
    status.lastShot = noon.addSecs(-2);
    status.lastGoodUpload = noon.addSecs(-600);
    status.nextSwitch = noon.addSecs(6 * 3600);
    status.nextSwitchOn = false;
    status.faults << StationStatus::CurrentFault{QStringLiteral("uploads_failing"),
                                                 noon.addSecs(-598),
                                                 QStringLiteral("接続エラー 111"), 150};
    // The describe test expects the fifth counter, 120, under counters.retries.
    status.counters = {900, 3, 750, 150, 120};
    return status;
}

TEST(StationStatus, ReadsBackWhatItWrote)
{
    QTemporaryDir dir;
    const StationStatus written = sample();
    QString error;
    ASSERT_TRUE(written.write(dir.path(), &error)) << error.toStdString();
    StationStatus read;
    ASSERT_TRUE(StationStatus::read(dir.path(), &read, &error)) << error.toStdString();
    // Comparing the JSON of both objects checks every field at once, fault list included.
    EXPECT_EQ(read.toJson(), written.toJson());

    QFile file(dir.filePath(StationStatus::FileName));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject json = QJsonDocument::fromJson(file.readAll()).object();
    EXPECT_EQ(json.value("last_shot").toString(), QStringLiteral("2026-12-13T11:59:58+09:00"));
    EXPECT_EQ(json.value("faults").toArray().first().toObject().value("fault").toString(),
              QStringLiteral("uploads_failing"));
    // next_switch is written as an object that holds at least an "at" member.
    EXPECT_TRUE(json.value("next_switch").toObject().contains("at"));
}

TEST(StationStatus, MissingOrForeignFilesAreSaidPlainly)
{
    QTemporaryDir dir;
    StationStatus status;
    QString error;
    // An empty directory has no status file, and the error asks whether the station is running.
    EXPECT_FALSE(StationStatus::read(dir.path(), &status, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("is the station running"))) << error.toStdString();
    QFile file(dir.filePath(StationStatus::FileName));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A file under the right name that is not a status file gets its own error.
    file.write("<html>not ours</html>");
    file.close();
    EXPECT_FALSE(StationStatus::read(dir.path(), &status, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("not a status file"))) << error.toStdString();
}

TEST(StationStatus, DescribesEachFieldWithItsCaptionAndKey)
{
    const QString text = sample().describe();
    for (const char* expected :
         {"最終撮影 (last_shot): ", "最終アップロード成功 (last_good_upload): ",
          "障害 (faults): アップロード失敗中 (uploads_failing) ", "150 回: 接続エラー 111",
          "次回の切替 (next_switch): ", "撮影停止", "再試行 (counters.retries): 120"}) {
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n"
                                                                << text.toStdString();
    }
    // A default status with no faults still gets a faults row, with the wording for none.
    EXPECT_TRUE(StationStatus().describe().contains(QStringLiteral("障害 (faults): なし")));
}

} // namespace
