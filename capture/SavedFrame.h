#pragma once

#include "capture/BmpWriter.h"
#include "capture/CapturedFrame.h"

#include <QByteArray>
#include <QImage>

// A frame as it was saved as a bitmap: the file's bytes and the frame they
// were made from, so the caller can encode and show it without reading the
// file back.
struct SavedFrame
{
    QByteArray bitmap;
    CapturedFrame frame;

    // The picture for a display, from the bitmap's own pixels.
    QImage picture() const { return BmpWriter::pictureOf(bitmap); }
};
