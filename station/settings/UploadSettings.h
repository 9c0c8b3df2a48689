#pragma once

#include <QString>

// set.txt in memory: upload, proxy, dial-up and remote-control settings, in
// the order of the file's 23 records. Passwords are held in clear text; the
// file keeps them scrambled.
struct UploadSettings
{
    QString CAM1_AVIAddr;
    QString CAM1_bmpAddr;
    QString CAM1_jpgAddr;
    QString ftp1_Addr;
    QString ftp1_id;
    QString ftp1_pwd;
    QString CAM1_Remote_Addr;
    QString Remote1_dir;
    QString Proxy1_Addr;
    QString Proxy1_Port;
    qint16 Proxy1_en = 0;
    QString Cycle_Time1; // milliseconds, held as text
    QString Cycle_Time2; // milliseconds, held as text
    QString WAV1_Addr;
    QString WAV1_Remote_Addr;
    qint16 AVI_up = 0;
    qint16 WAV_up = 0;
    QString DialUpName;
    QString DialUpUser;
    QString DialUpPass;
    qint16 Tx_status = 0;
    qint16 ExcTimeOut = 0; // seconds
    QString OpenURLPass;

    // The period text of a channel: Cycle_Time1 on the LAN (IT_select 1),
    // Cycle_Time2 on the internet.
    const QString& channelPeriod(qint16 IT_select) const;

    // The remote directory as a path: Remote1_dir, with a "/" put before it
    // when it has none ("halvex2" and "/halvex2" name the same folder).
    QString remoteDirectory() const;

    // The upload server as the uploader takes it:
    // "ftp://id :pwd@address/directory". The blank before the colon is the
    // station's own; the uploader trims it. trimmed trims the id, the
    // password and the server address at both ends.
    QString targetAddress(bool trimmed) const;

    // A period text ("1000") as milliseconds; anything that does not start
    // with digits counts as 0, which a window timer takes as "no ticks".
    static int periodMilliseconds(const QString& text);

    bool operator==(const UploadSettings&) const = default;
};
