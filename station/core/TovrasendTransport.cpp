#include "station/core/TovrasendTransport.h"

#include "uploader/control/Tovrasend.h"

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
