/*
 * Forwards each UploadTransport call to the TovrasendCore it was given, so the upload driver
 * reaches the uploader only through that interface. The core is held by reference and must outlive
 * this adapter.
 */
#include "station/core/TovrasendTransport.h"

#include "uploader/control/TovrasendCore.h"

void TovrasendTransport::Clear()
{
    m_core.Clear();
}

void TovrasendTransport::setVisible(bool visible)
{
    // Without a show callback the call does nothing, as for a station with no windows.
    if (m_showControl)
        m_showControl(visible);
}

void TovrasendTransport::setURL(const QString& url)
{
    m_core.setURL(url);
}

void TovrasendTransport::setFilePath(const QString& path)
{
    m_core.setFilePath(path);
}

void TovrasendTransport::setFtpOptions(const StationConfig& config)
{
    m_core.setPassive(config.ftpPassive ? 1 : 0);
    m_core.setCreateDirs(config.ftpCreateDirs);
    m_core.setTlsRequired(config.ftpTls);
    m_core.setTlsInsecure(config.ftpTlsInsecure);
    m_core.setTlsCaFile(config.ftpCaFile);
    m_core.setPublishByRename(config.publishByRename);
}

void TovrasendTransport::Start()
{
    m_core.Start();
}

int TovrasendTransport::Result() const
{
    return int(m_core.Result());
}

QString TovrasendTransport::failureReason() const
{
    return m_core.outcomeLine();
}

bool TovrasendTransport::isBusy() const
{
    return m_core.isBusy();
}
