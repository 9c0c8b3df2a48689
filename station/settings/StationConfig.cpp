#include "station/settings/StationConfig.h"

#include <QFileInfo>
#include <QSettings>
#include <optional>

namespace {

const QString kTls = QStringLiteral("upload/ftp_tls");
const QString kInsecure = QStringLiteral("upload/ftp_tls_insecure");
const QString kCaFile = QStringLiteral("upload/ftp_ca_file");
const QString kRename = QStringLiteral("upload/publish_by_rename");
const QString kPassive = QStringLiteral("upload/ftp_passive");
const QString kCreateDirs = QStringLiteral("upload/ftp_create_dirs");

// The keys that hold a flag, and where each lives in the record.
struct FlagKey
{
    const QString& key;
    bool StationConfig::*member;
};

const FlagKey kFlags[] = {
    {kTls, &StationConfig::ftpTls},
    {kInsecure, &StationConfig::ftpTlsInsecure},
    {kRename, &StationConfig::publishByRename},
    {kPassive, &StationConfig::ftpPassive},
    {kCreateDirs, &StationConfig::ftpCreateDirs},
};

const FlagKey* flagKey(const QString& key)
{
    for (const FlagKey& flag : kFlags) {
        if (flag.key == key)
            return &flag;
    }
    return nullptr;
}

std::optional<bool> flag(const QString& text)
{
    const QString word = text.trimmed().toLower();
    if (word == QLatin1String("1") || word == QLatin1String("true") ||
        word == QLatin1String("on") || word == QLatin1String("yes"))
        return true;
    if (word == QLatin1String("0") || word == QLatin1String("false") ||
        word == QLatin1String("off") || word == QLatin1String("no"))
        return false;
    return std::nullopt;
}

QString flagText(bool on)
{
    return on ? QStringLiteral("true") : QStringLiteral("false");
}

QString filePath(const QString& dataDirectory)
{
    return dataDirectory + QLatin1Char('/') + StationConfig::FileName;
}

} // namespace

QStringList StationConfig::keys()
{
    return {kTls, kInsecure, kCaFile, kRename, kPassive, kCreateDirs};
}

QString StationConfig::value(const QString& key) const
{
    if (key == kCaFile)
        return ftpCaFile;
    if (const FlagKey* flag = flagKey(key))
        return flagText(this->*(flag->member));
    return {};
}

bool StationConfig::setValue(const QString& key, const QString& text, QString* error)
{
    if (key == kCaFile) {
        ftpCaFile = text.trimmed();
        return true;
    }
    const FlagKey* target = flagKey(key);
    if (!target) {
        if (error)
            *error =
                QStringLiteral("%1: no such key (%2)").arg(key, keys().join(QStringLiteral(", ")));
        return false;
    }
    const auto on = flag(text);
    if (!on) {
        if (error)
            *error = QStringLiteral("%1: \"%2\" is not true or false").arg(key, text);
        return false;
    }
    this->*(target->member) = *on;
    return true;
}

StationConfig StationConfig::read(const QString& dataDirectory, QString* error)
{
    StationConfig config;
    const QString path = filePath(dataDirectory);
    if (!QFileInfo::exists(path))
        return config;
    QSettings file(path, QSettings::IniFormat);
    QStringList problems;
    if (file.status() != QSettings::NoError)
        problems << QStringLiteral("%1 cannot be read").arg(path);
    for (const QString& key : keys()) {
        if (!file.contains(key))
            continue;
        QString problem;
        if (!config.setValue(key, file.value(key).toString(), &problem))
            problems << QStringLiteral("%1: %2").arg(path, problem);
    }
    if (error)
        *error = problems.join(QLatin1Char('\n'));
    return config;
}

bool StationConfig::write(const QString& dataDirectory, QString* error) const
{
    const QString path = filePath(dataDirectory);
    QSettings file(path, QSettings::IniFormat);
    for (const QString& key : keys())
        file.setValue(key, value(key));
    file.sync();
    if (file.status() == QSettings::NoError)
        return true;
    if (error)
        *error = QStringLiteral("%1 cannot be written").arg(path);
    return false;
}
