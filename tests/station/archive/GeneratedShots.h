#pragma once

#include "station/archive/ArchiveStore.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// A day of archive shots made from GStreamer's test source (a moving ball),
// as a camera would deliver them: JPEG frames of one size, filed by the
// archive's store under the slots 00:00, 00:01, ... of `day`.
inline void addGeneratedShots(ArchiveStore& store, const QDate& day, int count, int width,
                              int height)
{
    QTemporaryDir frames;
    QProcess gst;
    gst.start(QStringLiteral("gst-launch-1.0"),
              {QStringLiteral("-q"), QStringLiteral("videotestsrc"),
               QStringLiteral("num-buffers=%1").arg(count), QStringLiteral("pattern=ball"),
               QStringLiteral("!"),
               QStringLiteral("video/x-raw,width=%1,height=%2").arg(width).arg(height),
               QStringLiteral("!"), QStringLiteral("jpegenc"), QStringLiteral("!"),
               QStringLiteral("multifilesink"),
               QStringLiteral("location=") + frames.path() + QStringLiteral("/%05d.jpg")});
    ASSERT_TRUE(gst.waitForFinished(120000)) << "gst-launch-1.0 did not finish";
    ASSERT_EQ(gst.exitCode(), 0) << gst.readAllStandardError().toStdString();
    for (int i = 0; i < count; ++i) {
        QFile file(frames.filePath(QStringLiteral("%1.jpg").arg(i, 5, 10, QLatin1Char('0'))));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        const ArchiveClock::Slot slot{day, QTime(i / 60 % 24, i % 60)};
        QString error;
        ASSERT_TRUE(store.add(slot, file.readAll(), QStringLiteral("テスト"), 160, nullptr, &error))
            << error.toStdString();
    }
}
