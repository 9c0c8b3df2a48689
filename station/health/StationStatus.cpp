/*
 * Converts the station's status between its fields, a JSON object and the status file in the data
 * directory, and renders it as text for the owner. takeFaults copies the active faults from a
 * FaultBook, write stores toJson through AtomicFile, and read parses the file back through
 * fromJson. Times become ISO 8601 strings with an offset and are read back from them; an invalid
 * time is a JSON null both ways. Missing values read back as false, zero or an invalid time.
 * describe gives one line per field with a Japanese caption and the JSON key.
 */
#include "station/health/StationStatus.h"

#include "base/AtomicFile.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

// The time is put at a fixed offset from UTC equal to its own, so the ISO string carries that
// offset while the clock time is kept.
QJsonValue timeValue(const QDateTime& time)
{
    return time.isValid()
               ? QJsonValue(time.toOffsetFromUtc(time.offsetFromUtc()).toString(Qt::ISODate))
               : QJsonValue();
}

// A null, missing or unparsable value gives an invalid QDateTime.
QDateTime timeOf(const QJsonValue& value)
{
    return QDateTime::fromString(value.toString(), Qt::ISODate);
}

QString shownTime(const QDateTime& time)
{
    // Shown in the station's local time zone; an unset time shows as "-".
    return time.isValid() ? time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                          : QStringLiteral("-");
}

QString filePath(const QString& dataDirectory)
{
    return dataDirectory + QLatin1Char('/') + StationStatus::FileName;
}

// The captions of the faults as the owner reads them.
QString faultCaption(const QString& key)
{
    // Keys match FaultBook::key; an unknown key is shown as itself.
    static const QHash<QString, QString> captions = {
        {QStringLiteral("camera_lost"), QStringLiteral("カメラから画像が来ない")},
        {QStringLiteral("uploads_failing"), QStringLiteral("アップロード失敗中")},
        {QStringLiteral("remote_failing"), QStringLiteral("リモートコマンド取得失敗中")},
        {QStringLiteral("disk_low"), QStringLiteral("データディスクの空きが少ない")},
        {QStringLiteral("picture_stale"), QStringLiteral("サーバーの画像が古い")},
    };
    return captions.value(key, key);
}

} // namespace

void StationStatus::takeFaults(const FaultBook& book)
{
    // The list is rebuilt on each call, holding only active faults, in the order of the Fault
    // enum.
    faults.clear();
    for (int i = 0; i < FaultBook::FaultCount; ++i) {
        const auto fault = static_cast<FaultBook::Fault>(i);
        const FaultBook::State& state = book.state(fault);
        if (state.active)
            faults << CurrentFault{FaultBook::key(fault), state.since, state.cause, state.tries};
    }
}

QJsonObject StationStatus::toJson() const
{
    QJsonArray faultList;
    for (const CurrentFault& fault : faults) {
        faultList.append(QJsonObject{{QStringLiteral("fault"), fault.key},
                                     {QStringLiteral("since"), timeValue(fault.since)},
                                     {QStringLiteral("cause"), fault.cause},
                                     {QStringLiteral("tries"), fault.tries}});
    }
    // With no planned switch, next_switch is written as null; otherwise it holds the switch time
    // and whether it turns live on.
    QJsonValue next;
    if (nextSwitch.isValid()) {
        next = QJsonObject{{QStringLiteral("at"), timeValue(nextSwitch)},
                           {QStringLiteral("live"), nextSwitchOn}};
    }
    // channel is written as "internet" or "lan" from the bool; the period and the counters are
    // written as plain numbers.
    return QJsonObject{
        {QStringLiteral("updated"), timeValue(updated)},
        {QStringLiteral("started"), timeValue(started)},
        {QStringLiteral("live"), live},
        {QStringLiteral("channel"), internet ? QStringLiteral("internet") : QStringLiteral("lan")},
        {QStringLiteral("period_ms"), periodMs},
        {QStringLiteral("last_shot"), timeValue(lastShot)},
        {QStringLiteral("last_good_upload"), timeValue(lastGoodUpload)},
        {QStringLiteral("next_switch"), next},
        {QStringLiteral("faults"), faultList},
        {QStringLiteral("counters"),
         QJsonObject{{QStringLiteral("shots"), counters.shots},
                     {QStringLiteral("shots_refused"), counters.shotsRefused},
                     {QStringLiteral("uploads"), counters.uploads},
                     {QStringLiteral("uploads_failed"), counters.uploadsFailed},
                     {QStringLiteral("retries"), counters.retries}}},
    };
}

StationStatus StationStatus::fromJson(const QJsonObject& object)
{
    StationStatus status;
    status.updated = timeOf(object.value(QStringLiteral("updated")));
    status.started = timeOf(object.value(QStringLiteral("started")));
    status.live = object.value(QStringLiteral("live")).toBool();
    // Any channel other than "lan", a missing one included, reads as internet.
    status.internet = object.value(QStringLiteral("channel")).toString() != QLatin1String("lan");
    // toInteger keeps a period wider than 32 bits, while the counters below are read with toInt.
    status.periodMs = object.value(QStringLiteral("period_ms")).toInteger();
    status.lastShot = timeOf(object.value(QStringLiteral("last_shot")));
    status.lastGoodUpload = timeOf(object.value(QStringLiteral("last_good_upload")));
    // A null next_switch becomes an empty object, so nextSwitch comes back invalid and
    // nextSwitchOn false, as toJson writes no switch.
    const QJsonObject next = object.value(QStringLiteral("next_switch")).toObject();
    status.nextSwitch = timeOf(next.value(QStringLiteral("at")));
    status.nextSwitchOn = next.value(QStringLiteral("live")).toBool();
    // Faults keep the file's order; a missing field gives an empty key, an invalid start or zero
    // tries.
    for (const QJsonValue& value : object.value(QStringLiteral("faults")).toArray()) {
        const QJsonObject fault = value.toObject();
        status.faults << CurrentFault{fault.value(QStringLiteral("fault")).toString(),
                                      timeOf(fault.value(QStringLiteral("since"))),
                                      fault.value(QStringLiteral("cause")).toString(),
                                      fault.value(QStringLiteral("tries")).toInt()};
    }
    const QJsonObject counters = object.value(QStringLiteral("counters")).toObject();
    status.counters.shots = counters.value(QStringLiteral("shots")).toInt();
    status.counters.shotsRefused = counters.value(QStringLiteral("shots_refused")).toInt();
    status.counters.uploads = counters.value(QStringLiteral("uploads")).toInt();
    status.counters.uploadsFailed = counters.value(QStringLiteral("uploads_failed")).toInt();
    status.counters.retries = counters.value(QStringLiteral("retries")).toInt();
    return status;
}

bool StationStatus::write(const QString& dataDirectory, QString* error) const
{
    const QByteArray bytes = QJsonDocument(toJson()).toJson(QJsonDocument::Indented);
    // Mode 0644 leaves the file readable by every user and writable only by its owner.
    return AtomicFile::write(filePath(dataDirectory), bytes, 0644, error,
                             AtomicFile::Durability::Replaced);
}

bool StationStatus::read(const QString& dataDirectory, StationStatus* status, QString* error)
{
    QFile file(filePath(dataDirectory));
    // The message points the reader at the data directory in use; error may be null here, while
    // write passes it on as given.
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("%1: %2 (is the station running with this data directory?)")
                         .arg(file.fileName(), file.errorString());
        return false;
    }
    QJsonParseError parsed;
    // At most 1 MiB (1048576 bytes) is read; a longer file is cut off and then fails to parse as
    // an object.
    const QJsonDocument document = QJsonDocument::fromJson(file.read(1 << 20), &parsed);
    // A parse error, or valid JSON that is not an object such as an array, ends here; *status is
    // left untouched on any failure.
    if (!document.isObject()) {
        if (error)
            *error = QStringLiteral("%1: not a status file (%2)")
                         .arg(file.fileName(), parsed.errorString());
        return false;
    }
    *status = fromJson(document.object());
    return true;
}

QString StationStatus::describe() const
{
    QStringList lines;
    // Each line is "caption (key): value", as "周期 (period_ms): 1000 ms" for a one-second period.
    const auto line = [&](const QString& caption, const char* key, const QString& value) {
        lines << QStringLiteral("%1 (%2): %3").arg(caption, QLatin1String(key), value);
    };
    line(QStringLiteral("更新"), "updated", shownTime(updated));
    line(QStringLiteral("起動"), "started", shownTime(started));
    line(QStringLiteral("ライブ"), "live",
         live ? QStringLiteral("稼動中") : QStringLiteral("停止"));
    line(QStringLiteral("回線"), "channel",
         internet ? QStringLiteral("インターネット") : QStringLiteral("LAN"));
    line(QStringLiteral("周期"), "period_ms", QStringLiteral("%1 ms").arg(periodMs));
    line(QStringLiteral("最終撮影"), "last_shot", shownTime(lastShot));
    line(QStringLiteral("最終アップロード成功"), "last_good_upload", shownTime(lastGoodUpload));
    // The switch line appears only when a switch is planned, with its time and whether it starts
    // or stops shooting.
    if (nextSwitch.isValid())
        line(QStringLiteral("次回の切替"), "next_switch",
             QStringLiteral("%1 %2").arg(shownTime(nextSwitch), nextSwitchOn
                                                                    ? QStringLiteral("撮影開始")
                                                                    : QStringLiteral("撮影停止")));
    // With no faults a single faults line stands in; otherwise each fault gets its own line with
    // caption, key, start, tries and cause.
    if (faults.isEmpty())
        line(QStringLiteral("障害"), "faults", QStringLiteral("なし"));
    for (const CurrentFault& fault : faults) {
        lines << QStringLiteral("障害 (faults): %1 (%2) %3 から, %4 回: %5")
                     .arg(faultCaption(fault.key), fault.key, shownTime(fault.since))
                     .arg(fault.tries)
                     .arg(fault.cause);
    }
    line(QStringLiteral("撮影"), "counters.shots", QString::number(counters.shots));
    line(QStringLiteral("撮影できず"), "counters.shots_refused",
         QString::number(counters.shotsRefused));
    line(QStringLiteral("アップロード成功"), "counters.uploads", QString::number(counters.uploads));
    line(QStringLiteral("アップロード失敗"), "counters.uploads_failed",
         QString::number(counters.uploadsFailed));
    line(QStringLiteral("再試行"), "counters.retries", QString::number(counters.retries));
    // Lines are joined by newlines and the text ends with one, so it prints as whole lines.
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}
