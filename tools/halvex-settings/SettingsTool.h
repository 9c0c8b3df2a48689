#pragma once

#include <QString>
#include <QStringList>
#include <QTextStream>

// The halvex-settings command: shows, checks, edits and seeds the settings
// files of a data directory, for people who keep a station by hand or over
// ssh. Output is UTF-8; the files stay Shift-JIS.
class SettingsTool
{
public:
    enum ExitCode
    {
        Success = 0,
        Failure = 1,
        BadUsage = 2
    };

    SettingsTool(QTextStream& out, QTextStream& err);

    // `arguments` without the program name.
    int run(const QStringList& arguments);

    static QString usage();

private:
    int show(const QStringList& arguments);
    int check();
    bool reportUtf8File(const QString& name, const QString& path);
    int set(const QStringList& arguments);
    int seed();
    int testUpload();
    int schedule(const QStringList& arguments);
    int status();
    static QString configKeyList();
    int showConfig(const QString& directory);
    int setConfig(const QString& directory, const QString& key, const QString& value);
    int badUsage(const QString& why);
    // A path, or a file name inside the data directory.
    QString resolve(const QString& file) const;

    QTextStream& m_out;
    QTextStream& m_err;
    QString m_dataDirectory;
};
