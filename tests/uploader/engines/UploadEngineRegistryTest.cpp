// The choice of an engine by the URL's scheme.
#include "uploader/engines/UploadEngineRegistry.h"

#include "tests/uploader/engines/ListOfOne.h"
#include "uploader/net/PollPump.h"
#include "uploader/net/SocketChannel.h"

#include <gtest/gtest.h>

namespace {

// An engine whose run returns the number it was built with, so a test can tell which factory made
// it.
class FixedEngine : public UploadEngine
{
public:
    explicit FixedEngine(int outcome) : m_outcome(outcome) {}
    int run() override { return m_outcome; }

private:
    int m_outcome;
};

// The factory ignores the session and channel; the outcome is captured by value, so engines
// registered under the same scheme can be told apart by what run returns.
UploadEngineRegistry::Factory fixed(int outcome)
{
    return [outcome](UploadSession&, SocketChannel&) {
        return std::make_unique<FixedEngine>(outcome);
    };
}

} // namespace

TEST(UploadEngineRegistry, BuiltInEnginesBySchemeInAnyCase)
{
    const UploadEngineRegistry registry = UploadEngineRegistry::builtIn();
    EXPECT_TRUE(registry.has(QStringLiteral("ftp")));
    EXPECT_TRUE(registry.has(QStringLiteral("FTP")));
    EXPECT_TRUE(registry.has(QStringLiteral("Http")));
    EXPECT_FALSE(registry.has(QStringLiteral("mailto")));
}

TEST(UploadEngineRegistry, AddingASchemeAgainReplacesItsEngine)
{
    PollPump pump;
    SocketChannel channel(pump);
    ListOfOne session("http://127.0.0.1/", {});
    UploadEngineRegistry registry;
    // A default-built registry has no engines, so create gives null for any scheme.
    EXPECT_EQ(registry.create(QStringLiteral("http"), session, channel), nullptr);
    registry.add(QStringLiteral("http"), fixed(1));
    // Registered again under another case of the same scheme: the test expects this one to replace
    // the first, so run returns 7, not 1.
    registry.add(QStringLiteral("HTTP"), fixed(7));
    const auto engine = registry.create(QStringLiteral("Http"), session, channel);
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(engine->run(), 7);
}
