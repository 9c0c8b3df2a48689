#pragma once

#include <QByteArray>
#include <QList>
#include <optional>

// The layout of the multipart/form-data body of an HTTP upload: the text
// fields, the "magic" field that tells a receiving script where every file
// starts and how long it is, each file's part head, and the length of the
// whole body. Everything is fixed from the sizes taken before connecting, so
// that the file bytes can be streamed from disk after the head is sent.
class HttpMultipart
{
public:
    // The boundary parameter; every delimiter line adds "--" in front.
    static constexpr const char* Boundary = "--KoReTaVu20010124";
    // The magic numbers are written with nine digits: an offset or a total
    // above this would break every number after it.
    static constexpr qint64 MagicLimit = 999'999'999;
    // File parts are named xfile001 .. xfile999.
    static constexpr int MaxFiles = 999;

    struct File
    {
        QByteArray name; // as the server receives it
        qint64 size = 0;
    };

    // Fields para1..para3 in that order; an empty value is left out.
    // Nothing when a number does not fit in nine digits or there are more
    // than MaxFiles files.
    static std::optional<HttpMultipart> plan(const QList<QByteArray>& fieldValues,
                                             const QList<File>& files);

    const QByteArray& fieldParts() const { return m_fieldParts; }
    const QByteArray& magicPart() const { return m_magicPart; }
    // The head of file index (from 0), sent before its bytes.
    QByteArray fileHead(int index) const;
    static QByteArray closing();

    qint64 offset(int index) const { return m_offsets.value(index); }
    qint64 contentLength() const { return m_contentLength; }

private:
    QByteArray m_fieldParts;
    QByteArray m_magicPart;
    QList<File> m_files;
    QList<qint64> m_offsets;
    qint64 m_contentLength = 0;
};
