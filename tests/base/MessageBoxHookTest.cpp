#include "base/MessageBoxHook.h"

#include <gtest/gtest.h>

namespace {

using Answer = MessageBoxHook::Answer;

MessageBoxHook::Handler answering(Answer answer, int* calls)
{
    return [answer, calls](const MessageBoxHook::Box&) {
        ++*calls;
        return answer;
    };
}

// A library's hook starts on the log and gets dialogs once a control with
// windows exists; a handler a test installed before keeps answering, and
// removing it falls back to whatever fallback is in force by then.
TEST(MessageBoxHookTest, FallbackReplacedUnderAnInstalledHandler)
{
    int fallbackCalls = 0;
    int handlerCalls = 0;
    MessageBoxHook hook;
    EXPECT_EQ(hook.show(MessageBoxHook::Icon::Question, QStringLiteral("c"), QStringLiteral("t"),
                        MessageBoxHook::Buttons::YesNo),
              Answer::Yes);

    hook.setHandler(answering(Answer::Cancel, &handlerCalls));
    hook.setFallback(answering(Answer::No, &fallbackCalls));
    EXPECT_EQ(hook.show(MessageBoxHook::Icon::None, QString(), QString()), Answer::Cancel);
    EXPECT_EQ(handlerCalls, 1);
    EXPECT_EQ(fallbackCalls, 0);

    const MessageBoxHook::Handler previous = hook.setHandler({});
    EXPECT_EQ(previous({}), Answer::Cancel);
    EXPECT_EQ(hook.show(MessageBoxHook::Icon::None, QString(), QString()), Answer::No);
    EXPECT_EQ(fallbackCalls, 1);
    // With no handler set, the handler in force is the fallback.
    EXPECT_EQ(hook.setHandler({})({}), Answer::No);
    EXPECT_EQ(fallbackCalls, 2);
}

} // namespace
