/*
 * Converts between QString and code page 932 bytes through iconv, with UTF-8 in between on either
 * side. Each conversion opens its own descriptor, held by IconvHandle so that every return path
 * closes it. Any failure, from opening the descriptor to a sequence that cannot be converted,
 * yields nothing rather than a partial text.
 */
#include "base/Cp932.h"

#include <cerrno>
#include <iconv.h>

namespace {

class IconvHandle
{
public:
    IconvHandle(const char* to, const char* from) : m_cd(::iconv_open(to, from)) {}
    ~IconvHandle()
    {
        if (valid())
            ::iconv_close(m_cd);
    }
    IconvHandle(const IconvHandle&) = delete;
    IconvHandle& operator=(const IconvHandle&) = delete;
    // iconv_open reports failure as (iconv_t)-1, not as a null handle.
    bool valid() const { return m_cd != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return m_cd; }

private:
    iconv_t m_cd;
};

std::optional<QByteArray> convert(const char* to, const char* from, const QByteArray& input)
{
    IconvHandle cd(to, from);
    if (!cd.valid())
        return std::nullopt;
    // Room for twice the input plus 16 (10 bytes start with 36); on E2BIG it doubles, and the
    // offset written so far is kept because resizing may move the data.
    QByteArray output(input.size() * 2 + 16, Qt::Uninitialized);
    char* in = const_cast<char*>(input.constData());
    size_t inLeft = static_cast<size_t>(input.size());
    char* out = output.data();
    size_t outLeft = static_cast<size_t>(output.size());
    while (inLeft > 0) {
        if (::iconv(cd.get(), &in, &inLeft, &out, &outLeft) != static_cast<size_t>(-1))
            break;
        if (errno != E2BIG)
            return std::nullopt;
        const qsizetype used = out - output.data();
        output.resize(output.size() * 2);
        out = output.data() + used;
        outLeft = static_cast<size_t>(output.size() - used);
    }
    output.resize(out - output.data());
    return output;
}

} // namespace

std::optional<QByteArray> Cp932::encode(const QString& text)
{
    return convert("CP932", "UTF-8", text.toUtf8());
}

std::optional<QString> Cp932::decode(const QByteArray& bytes)
{
    const auto utf8 = convert("UTF-8", "CP932", bytes);
    if (!utf8)
        return std::nullopt;
    return QString::fromUtf8(*utf8);
}
