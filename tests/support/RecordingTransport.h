/*
 * Test double for UploadTransport that logs each call as a short entry in calls and keeps every
 * URL and file path it is given. Each Start takes the next scripted value from results, or 0 once
 * the list is empty. Result returns the value of the last Start, and failureReason returns
 * whatever the test put in reason.
 */
#pragma once

#include "station/core/UploadTransport.h"

#include <QList>
#include <QStringList>

// Records the calls an upload run makes and answers Start with scripted results.
class RecordingTransport : public UploadTransport
{
public:
    void Clear() override { calls << QStringLiteral("Clear"); }
    void setVisible(bool visible) override { calls << QStringLiteral("Visible=%1").arg(visible); }
    void setURL(const QString& url) override
    {
        urls << url;
        calls << QStringLiteral("URL");
    }
    void setFilePath(const QString& path) override
    {
        files << path;
        calls << QStringLiteral("FilePath");
    }
    void Start() override
    {
        calls << QStringLiteral("Start");
        // Results are consumed in order, one per Start: scripting {1, 0} makes the first transfer
        // report 1 and the second 0.
        m_result = results.isEmpty() ? 0 : results.takeFirst();
    }
    int Result() const override { return m_result; }
    QString failureReason() const override { return reason; }
    void setFtpOptions(const StationConfig& config) override
    {
        // The four flags go into one entry in a fixed order, so a test compares them as a single
        // string.
        calls << QStringLiteral("Options=%1,%2,%3,%4")
                     .arg(config.ftpTls)
                     .arg(config.publishByRename)
                     .arg(config.ftpPassive)
                     .arg(config.ftpCreateDirs);
    }

    QList<int> results;
    // What a failed transfer says, as the uploader's outcome line would.
    QString reason;
    QStringList calls;
    QStringList urls;
    QStringList files;

private:
    int m_result = 0;
};
