// The command file as the web site writes it, judged before anything acts
// on it, and the status file the station answers with.
#include "station/remote/RemoteCommand.h"

#include "base/Cp932.h"
#include "camera/CameraState.h"
#include "station/remote/CamInfoFile.h"
#include "tests/support/CommandFileWriter.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Parses a visitor's file the way the station does, records first and then the command. On failure
// the error is reported and a default RemoteCommand comes back, so the calling test keeps running.
RemoteCommand parsed(const VisitorCommand& visitor)
{
    QString error;
    const auto command =
        RemoteCommand::fromRecords(SettingsRecordFile::parse(visitor.bytes()), &error);
    EXPECT_TRUE(command.has_value()) << error.toStdString();
    return command.value_or(RemoteCommand{});
}

// Neighbouring records get different values, such as tilt speed 3 and pan speed 14, so a value
// read from the wrong position shows up.
TEST(RemoteCommand, ReadsQuotedAndBareValuesByPosition)
{
    VisitorCommand visitor;
    visitor.user = QStringLiteral("訪問者Ａ");
    visitor.operation = 4;
    visitor.model = QStringLiteral("Sony EVI-G20");
    visitor.address = 7;
    visitor.tiltSpeed = 3;
    visitor.panSpeed = 14;
    visitor.zoom = 10;
    visitor.tilt = -10;
    visitor.pan = -4;
    visitor.ae = 0;
    visitor.power = 0;
    const RemoteCommand command = parsed(visitor);
    EXPECT_EQ(command.userId, visitor.user);
    EXPECT_EQ(command.commandTime, visitor.time);
    EXPECT_EQ(command.operation, 4);
    EXPECT_EQ(command.model, visitor.model);
    EXPECT_EQ(command.address, 7);
    EXPECT_EQ(command.tiltSpeed, 3);
    EXPECT_EQ(command.panSpeed, 14);
    EXPECT_EQ(command.zoom, 10);
    EXPECT_EQ(command.tilt, -10);
    EXPECT_EQ(command.pan, -4);
    EXPECT_EQ(command.ae, 0);
    EXPECT_EQ(command.power, 0);
    // Every value is in range for operation 4, so the range check yields an empty string.
    EXPECT_EQ(command.rangeError(), QString());
}

// Drops the last CR LF-terminated line. The search starts at size - 3, before the closing CR LF,
// so it finds the previous one, and +2 keeps it; for "a\r\nb\r\n" (size 6) the search from 3 finds
// 1, giving "a\r\n".
QByteArray withoutLastLine(const QByteArray& bytes)
{
    return bytes.left(bytes.lastIndexOf("\r\n", bytes.size() - 3) + 2);
}

TEST(RemoteCommand, RefusesFilesItCannotRead)
{
    const struct
    {
        const char* name;
        QByteArray bytes;
        const char* error;
    } cases[] = {
        {"a record short", withoutLastLine(VisitorCommand{}.bytes()),
         "11 records where 12 are needed"},
        {"text for an integer", VisitorCommand{}.bytes().replace("1,\"", "up,\""),
         "record 3 is not an integer: up"},
        {"only No Command", QByteArray("\"No Command\",\"x\"\r\n"),
         "1 records where 12 are needed"},
    };
    // Each file must be refused with an empty optional, and the message must match exactly; the
    // one-record file counts as 1 record.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        EXPECT_FALSE(RemoteCommand::fromRecords(SettingsRecordFile::parse(c.bytes), &error));
        EXPECT_EQ(error, QString::fromUtf8(c.error));
    }
}

// Values the cycle would send to the camera or use as a table index; only
// the records the operation uses are judged.
TEST(RemoteCommand, JudgesTheValuesTheOperationUses)
{
    // Each case changes a default VisitorCommand; an empty error means rangeError() must be empty
    // and the command may run.
    const struct
    {
        const char* name;
        std::function<void(VisitorCommand&)> change;
        const char* error; // empty: the command may run
    } cases[] = {
        {"unknown operation", [](VisitorCommand& c) { c.operation = 12; },
         "record 3 (operation) 12"},
        {"negative operation", [](VisitorCommand& c) { c.operation = -1; },
         "record 3 (operation) -1"},
        {"address 0", [](VisitorCommand& c) { c.address = 0; }, "record 5 (camera address) 0"},
        {"address 8", [](VisitorCommand& c) { c.address = 8; }, "record 5 (camera address) 8"},
        {"tilt speed 15", [](VisitorCommand& c) { c.tiltSpeed = 15; }, "record 6 (tilt speed) 15"},
        {"pan speed 0", [](VisitorCommand& c) { c.panSpeed = 0; }, "record 7 (pan speed) 0"},
        {"time not a date", [](VisitorCommand& c) { c.time = QStringLiteral("soon"); },
         "record 2 (command time) soon"},
        {"zoom 11 for zoom",
         [](VisitorCommand& c) {
             c.operation = 3;
             c.zoom = 11;
         },
         "record 8 (zoom step) 11"},
        {"zoom -1 for zoom",
         [](VisitorCommand& c) {
             c.operation = 3;
             c.zoom = -1;
         },
         "record 8 (zoom step) -1"},
        {"tilt 11 for tilt",
         [](VisitorCommand& c) {
             c.operation = 5;
             c.tilt = 11;
         },
         "record 9 (tilt step) 11"},
        {"pan -11 for pan",
         [](VisitorCommand& c) {
             c.operation = 4;
             c.pan = -11;
         },
         "record 10 (pan step) -11"},
        {"AE 2 for AE",
         [](VisitorCommand& c) {
             c.operation = 6;
             c.ae = 2;
         },
         "record 11 (AE flag) 2"},
        {"power 2 for power",
         [](VisitorCommand& c) {
             c.operation = 0;
             c.power = 2;
         },
         "record 12 (power flag) 2"},
        {"view at the outermost steps",
         [](VisitorCommand& c) {
             // A view judges pan, tilt and zoom together; -10, 10 and 10 are the edges and pass,
             // and AE is not judged for it.
             c.operation = 11;
             c.pan = -10;
             c.tilt = 10;
             c.zoom = 10;
         },
         ""},
        {"pan 11 for a view",
         [](VisitorCommand& c) {
             c.operation = 11;
             c.pan = 11;
         },
         "record 10 (pan step) 11"},
        {"tilt -11 for a view",
         [](VisitorCommand& c) {
             c.operation = 11;
             c.tilt = -11;
         },
         "record 9 (tilt step) -11"},
        {"zoom -1 for a view",
         [](VisitorCommand& c) {
             c.operation = 11;
             c.zoom = -1;
         },
         "record 8 (zoom step) -1"},
        {"AE 2 for a view",
         [](VisitorCommand& c) {
             c.operation = 11;
             c.ae = 2;
         },
         ""},
        {"zoom 99 for a pan",
         [](VisitorCommand& c) {
             // Zoom is not judged for a pan, so even 99 passes; the same holds for pan with home
             // and for the model name.
             c.operation = 4;
             c.zoom = 99;
         },
         ""},
        {"pan 50 for home",
         [](VisitorCommand& c) {
             c.operation = 2;
             c.pan = 50;
         },
         ""},
        {"unknown model", [](VisitorCommand& c) { c.model = QStringLiteral("Other"); }, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VisitorCommand visitor;
        c.change(visitor);
        // Compared as exact text, so the message must carry the record number, its name and the
        // offending value.
        EXPECT_EQ(parsed(visitor).rangeError(), QString::fromUtf8(c.error));
    }
}

TEST(RemoteCommand, AcceptsTheUsualDateFormats)
{
    // Every accepted form below must give this same time: single-digit day and hour, dashes or a
    // T, and extra spaces around and between the parts.
    const QDateTime expected(QDate(2026, 12, 3), QTime(9, 5, 7));
    for (const char* text :
         {"2026/12/03 09:05:07", "2026/12/3 9:05:07", "2026-12-03 09:05:07", "2026-12-03T09:05:07",
          "  2026/12/03   09:05:07 ", "2026/12/03  09:05:07"}) {
        SCOPED_TRACE(text);
        const auto time = RemoteCommand::parseTime(QString::fromUtf8(text));
        ASSERT_TRUE(time.has_value());
        EXPECT_EQ(*time, expected);
    }
    // Refused: empty text, a word, month 13, hour 25, and a time without a date.
    for (const char* text :
         {"", "soon", "2026/13/01 00:00:00", "2026/12/03 25:00:00", "12:00:00"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(RemoteCommand::parseTime(QString::fromUtf8(text)).has_value());
    }
}

TEST(RemoteCommand, UserIdsThatMayStandInTheStatusFile)
{
    EXPECT_TRUE(RemoteCommand::isAcceptableUserId(QStringLiteral("a1b2c3")));
    EXPECT_TRUE(RemoteCommand::isAcceptableUserId(QStringLiteral("訪問者Ａ")));
    EXPECT_TRUE(RemoteCommand::isAcceptableUserId(QString(64, QLatin1Char('x'))));
    // Refused: empty, 65 characters, a double quote, CR, LF, tab and a NUL character, each of
    // which would break a quoted, CR LF-ended record.
    for (const QString& id : {QString(), QString(65, QLatin1Char('x')), QStringLiteral("a\"b"),
                              QStringLiteral("a\rb"), QStringLiteral("a\nb"),
                              QStringLiteral("a\tb"), QString(QChar(0)) + QStringLiteral("a")}) {
        SCOPED_TRACE(id.toStdString());
        EXPECT_FALSE(RemoteCommand::isAcceptableUserId(id));
    }
}

TEST(CamInfoFile, WritesTheTenRecordsByteForByte)
{
    CameraState camera;
    camera.Command_Time = QStringLiteral("2026/12/13 10:00:00");
    camera.Camera_type = QStringLiteral("Sony EVI-D30");
    camera.Camera_Addr = 2;
    camera.Wide_count = 4;
    camera.Up_count = -3;
    camera.Right_count = 10;
    camera.AE_EN = 0;
    camera.POWER = 1;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("caminfo.txt"));
    QString error;
    // The 1 passed here lands in record 5 as quoted text, while the numeric fields stay bare.
    ASSERT_TRUE(CamInfoFile::write(path, QStringLiteral("visitor-a"), camera, 1, &error))
        << error.toStdString();

    // Records follow a fixed order: the address goes to record 4, then the wide, up and right
    // counts, AE and power.
    const QString expected =
        QStringLiteral("\"ユーザーＩＤ=\",\"visitor-a\"\r\n"
                       "\"指令時間=\",\"2026/12/13 10:00:00\"\r\n"
                       "\"カメラ機種=\",\"Sony EVI-D30\"\r\n"
                       "\"カメラアドレス(1-7)=\",2\r\n"
                       "\"受信状態(OK=0/ERROR=1)=\",\"1\"\r\n"
                       "\"Tele/Wide方向への移動カウンタ（0～＋10）=\",4\r\n"
                       "\"Down/Up方向への移動カウンタ（-10～＋10）=\",-3\r\n"
                       "\"Left/Right方向への移動カウンタ（-10～＋10）=\",10\r\n"
                       "\"AEの有効/無効判定フラグ（1=有効/0＝無効）=\",0\r\n"
                       "\"電源のON/OFF状態フラグ(1=ON/0=OFF)=\",1\r\n");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Compared as bytes, so the full-width characters and the CR LF endings must come out exactly
    // as CP932.
    EXPECT_EQ(file.readAll(), Cp932::encode(expected).value());
}

} // namespace
