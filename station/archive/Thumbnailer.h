#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <vector>

// The small picture of an archive shot for the page's grid. The JPEG is
// decoded once, straight to the smallest of TurboJPEG's scales that is still
// at least as wide as the thumbnail (1/8 of a 1280-wide shot for 160), and
// the few pixels left are averaged down to the exact width. A shot narrower
// than the width keeps its own size: a thumbnail is never enlarged.
class Thumbnailer
{
public:
    static constexpr int Quality = 75;

    Thumbnailer();
    ~Thumbnailer();
    Thumbnailer(const Thumbnailer&) = delete;
    Thumbnailer& operator=(const Thumbnailer&) = delete;

    // The thumbnail of `jpeg` `width` pixels wide (the height keeps the
    // shot's proportions); false with the reason for a damaged JPEG.
    bool make(const QByteArray& jpeg, int width, QByteArray* thumbnail, QString* error = nullptr);

    // Reads the header alone and looks for the end-of-image marker: a
    // truncated or foreign file fails, damage inside the data does not.
    // Gives the size.
    bool checkQuickly(const QByteArray& jpeg, int* width, int* height, QString* error = nullptr);
    // Decodes the whole picture at 1/8 of its size, which still reads every
    // byte of it: a damaged or truncated JPEG fails here. Gives the full size.
    bool check(const QByteArray& jpeg, int* width, int* height, QString* error = nullptr);

    // The scale denominator make() decodes a picture `sourceWidth` wide with
    // for `width` (1, 2, 4 or 8 of TurboJPEG's scales).
    static int decodeDivisor(int sourceWidth, int width);

private:
    struct Decoded
    {
        int sourceWidth = 0;
        int sourceHeight = 0;
        // The size decoded into m_decoded.
        int width = 0;
        int height = 0;
        bool gray = false;
    };
    bool ensureHandles(QString* error);
    // Decodes at the smallest scale at least `width` wide into m_decoded.
    bool decode(const QByteArray& jpeg, int width, Decoded* decoded, QString* error);
    struct TjDeleter
    {
        void operator()(void* handle) const;
    };
    std::unique_ptr<void, TjDeleter> m_decompressor;
    std::unique_ptr<void, TjDeleter> m_compressor;
    std::vector<unsigned char> m_decoded;
    std::vector<unsigned char> m_resized;
};
