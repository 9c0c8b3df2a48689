/*
 * Plans a multipart/form-data body before any byte is sent, so its length and every file's offset
 * are known in advance. plan builds the text field parts, then walks the files adding each part
 * head and size to find where each file's bytes start, and writes the file count, total size,
 * offsets and sizes into a leading "magic" part. fileHead and closing give the same bytes the plan
 * counted, which the engine sends later.
 */
#include "uploader/engines/HttpMultipart.h"

namespace {

QByteArray delimiter()
{
    return QByteArray("--") + HttpMultipart::Boundary;
}

QByteArray nineDigits(qint64 value)
{
    // E.g. 1234 becomes "000001234 ", ten bytes: nine digits and a blank.
    return QByteArray::number(value).rightJustified(9, '0') + ' ';
}

QByteArray fieldPart(int number, const QByteArray& value)
{
    return "\r\n" + delimiter() + "\r\nContent-Disposition: form-data; name=\"para" +
           QByteArray::number(number) + "\"\r\n\r\n" + value;
}

} // namespace

std::optional<HttpMultipart> HttpMultipart::plan(const QList<QByteArray>& fieldValues,
                                                 const QList<File>& files)
{
    if (files.size() > MaxFiles)
        return std::nullopt;
    HttpMultipart body;
    body.m_files = files;
    // Fields are numbered by position, so with para2 empty the third value is still named "para3".
    for (int i = 0; i < fieldValues.size(); ++i) {
        if (!fieldValues[i].isEmpty())
            body.m_fieldParts += fieldPart(i + 1, fieldValues[i]);
    }

    const QByteArray magicHead =
        delimiter() + "\r\nContent-Disposition: form-data; name=\"magic\"\r\n\r\n";
    // Twenty bytes per pair of nine-digit fields: count and total, then offset and size per file,
    // e.g. two files give 60 bytes after the head.
    const qint64 magicLength = magicHead.size() + 20 * (files.size() + 1);
    qint64 at = magicLength + body.m_fieldParts.size();
    qint64 total = 0;
    for (int i = 0; i < files.size(); ++i) {
        at += body.fileHead(i).size();
        // The offset is where the file's own bytes begin, just past its part head, counted from
        // the start of the body.
        body.m_offsets.append(at);
        at += files[i].size;
        total += files[i].size;
        // Checked after each file, so the plan fails at the first offset or running total past
        // MagicLimit.
        if (body.m_offsets.last() > MagicLimit || total > MagicLimit)
            return std::nullopt;
    }
    // The closing delimiter follows the last file's bytes and is counted in the length.
    body.m_contentLength = at + closing().size();

    body.m_magicPart = magicHead + nineDigits(files.size()) + nineDigits(total);
    for (int i = 0; i < files.size(); ++i)
        body.m_magicPart += nineDigits(body.m_offsets[i]) + nineDigits(files[i].size);
    return body;
}

QByteArray HttpMultipart::fileHead(int index) const
{
    return "\r\n" + delimiter() + "\r\nContent-Disposition: form-data; name=\"xfile" +
           QByteArray::number(index + 1).rightJustified(3, '0') + "\"; filename=\"" +
           m_files[index].name + "\"\r\nContent-Type: application/octet-stream\r\n\r\n";
}

QByteArray HttpMultipart::closing()
{
    return "\r\n" + delimiter() + "--\r\n";
}
