#pragma once

#include "uploader/engines/UploadSession.h"

// A session of one file and the given URL, as tests of the engines drive
// them without a control; it keeps the result and the status line.
class ListOfOne : public UploadSession
{
public:
    ListOfOne(QByteArray url, Entry entry) : m_url(std::move(url)), m_entry(std::move(entry)) {}
    QByteArray url() const override { return m_url; }
    QByteArray auth() const override { return {}; }
    QByteArray proxyFtp() const override { return {}; }
    QByteArray ascExt() const override { return {}; }
    bool passive() const override { return true; }
    QList<Entry> entries() const override { return {m_entry}; }
    qint64 totalSize() const override { return 4; }
    bool isCancelled() const override { return false; }
    void clearCancel() override {}
    void setResult(int result) override { this->result = result; }
    void setStatus(const QString& status) override { this->status = status; }
    void setProgressLine(const QString&) override {}
    void logLine(const QString&) override {}
    void setListEnabled(bool) override {}
    void selectEntry(int) override {}
    void sendingStarted() override {}
    void bytesSent(qint64) override {}
    void sendingEnded(bool, const QString&, const QString&) override {}
    void processEvents() override {}

    int result = 0;
    QString status;

private:
    QByteArray m_url;
    Entry m_entry;
};
