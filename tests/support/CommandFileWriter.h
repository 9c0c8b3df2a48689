#pragma once

#include "base/Cp932.h"

#include <QFile>
#include <QString>
#include <QStringList>

// A visitor's command.txt as the web site writes it: twelve records, the
// value first and a remark second, Shift-JIS with CR LF. Integers are
// written bare except the speeds and the address, which stand in quotes, so
// that both forms are read in every test.
struct VisitorCommand
{
    QString user = QStringLiteral("visitor-a");
    QString time = QStringLiteral("2026/12/13 10:00:00");
    int operation = 1;
    QString model = QStringLiteral("Sony EVI-D30");
    int address = 1;
    int tiltSpeed = 5;
    int panSpeed = 5;
    int zoom = 0;
    int tilt = 0;
    int pan = 0;
    int ae = 1;
    int power = 1;

    QByteArray bytes() const
    {
        const QString quoted = QStringLiteral("\"%1\",\"%2\"\r\n");
        const QString bare = QStringLiteral("%1,\"%2\"\r\n");
        QString text;
        text += quoted.arg(user, QStringLiteral("ユーザーＩＤ"));
        text += quoted.arg(time, QStringLiteral("指令時間"));
        text += bare.arg(operation).arg(QStringLiteral("コマンド"));
        text += quoted.arg(model, QStringLiteral("カメラ機種"));
        text += quoted.arg(address).arg(QStringLiteral("アドレス"));
        text += quoted.arg(tiltSpeed).arg(QStringLiteral("チルト速度"));
        text += quoted.arg(panSpeed).arg(QStringLiteral("パン速度"));
        text += bare.arg(zoom).arg(QStringLiteral("ズーム"));
        text += bare.arg(tilt).arg(QStringLiteral("チルト"));
        text += bare.arg(pan).arg(QStringLiteral("パン"));
        text += bare.arg(ae).arg(QStringLiteral("AE"));
        text += bare.arg(power).arg(QStringLiteral("電源"));
        return Cp932::encode(text).value();
    }

    bool writeTo(const QString& path) const
    {
        QFile file(path);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
               file.write(bytes()) == bytes().size();
    }
};

// Record 1 of a command file: its first and second field.
inline QStringList firstRecord(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray line = file.readLine();
    const QString text = Cp932::decode(line.trimmed()).value_or(QString());
    QStringList fields;
    for (const QString& field : text.split(QLatin1Char(',')))
        fields << field.trimmed().remove(QLatin1Char('"'));
    return fields;
}
