#include "station/core/TovrasendTransport.h"

#include "uploader/control/Tovrasend.h"
#include "uploader/control/TovrasendCore.h"

void TovrasendTransport::Clear()
{
    m_control.Clear();
}

void TovrasendTransport::setVisible(bool visible)
{
    m_control.setVisible(visible);
}

void TovrasendTransport::setURL(const QString& url)
{
    m_control.setURL(url);
}

void TovrasendTransport::setFilePath(const QString& path)
{
    m_control.setFilePath(path);
}

void TovrasendTransport::setSecurity(const StationConfig& config)
{
    TovrasendCore& core = m_control.core();
    core.setTlsRequired(config.ftpTls);
    core.setTlsInsecure(config.ftpTlsInsecure);
    core.setTlsCaFile(config.ftpCaFile);
    core.setPublishByRename(config.publishByRename);
}

void TovrasendTransport::Start()
{
    m_control.Start();
}

int TovrasendTransport::Result() const
{
    return int(m_control.Result());
}

bool TovrasendTransport::isBusy() const
{
    return m_control.isBusy();
}
