#pragma once

#include "station/core/video/mVidProcessing.h"
#include "station/settings/SettingsStore.h"

#include <QString>

// The file steps of one shot: the frame's bitmap becomes "jpgconv.jpg", the
// published JPEG of the chosen size, and point.txt with the location and the
// shot time. Each step that fails is logged and skipped; the published files
// are replaced atomically, so a failure leaves the previous ones whole. Each
// step is done once: the bitmap is encoded from the bytes the capture just
// wrote (or the planes it was made from), and the published JPEG is made from
// the encoded one in memory.
class LiveShot
{
public:
    LiveShot(const QString& dataDirectory, SettingsStore& store);

    struct Outcome
    {
        bool encoded = false;
        bool published = false;
        bool pointWritten = false;
    };

    // reduction: the first selected reduction button (0 full size, 1 one half,
    // 2 one quarter, 3 one eighth) or -1 when none is selected (no JPEG).
    // bitmap: the bytes just written to bitmapPath; empty when the frame could
    // not be saved, and the shot then works on the file that is there.
    // planes: the frame's 4:2:0 planes the bitmap was made from, when the
    // capture kept them; the JPEG is then encoded from them.
    Outcome run(const QString& bitmapPath, const QString& jpegPath, int reduction,
                const QString& location, PointInfo& point, const QByteArray& bitmap = {},
                const FramePlanes& planes = {});

    QString workingJpegPath() const;

private:
    QString m_dataDirectory;
    SettingsStore& m_store;
    mVidProcessing m_video;
};
