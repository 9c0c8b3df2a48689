#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

// Growable byte buffer for pending sends, received bytes and the engines'
// request and response texts. The byte after the last one is always 0, so the
// contents can be read as a C text.
class GrowBuffer
{
public:
    using Size = std::ptrdiff_t;

    // Least extra room allocated beyond what an append needs, so that a run of
    // small appends into a small buffer does not reallocate each time.
    static constexpr Size GrowthSlack = 2048;

    GrowBuffer();

    // Appends n bytes; n < 1 is ignored. A full block is replaced by one at
    // least twice its size, so a buffer that grows to n bytes copies O(n)
    // bytes in all, not O(n * n / step).
    void append(const char* bytes, Size n);
    void append(std::string_view text) { append(text.data(), static_cast<Size>(text.size())); }

    // Drops the first k bytes; k < 0 or k at or past the length changes nothing.
    void removeFront(Size k);

    // Length 0, the block is kept.
    void reset();

    const char* data() const { return m_data.get(); }
    char* data() { return m_data.get(); }
    Size length() const { return m_length; }
    Size capacity() const { return m_capacity; }
    bool isEmpty() const { return m_length == 0; }
    std::string_view view() const { return {m_data.get(), static_cast<std::size_t>(m_length)}; }

private:
    std::unique_ptr<char[]> m_data;
    Size m_capacity = 0;
    Size m_length = 0;
};
