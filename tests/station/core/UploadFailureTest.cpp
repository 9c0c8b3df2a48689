// Which failed transfers may pass when tried again a little later.
#include "station/core/UploadFailure.h"

#include <gtest/gtest.h>

namespace {

TEST(UploadFailure, PassingCausesAreTriedAgainRefusalsAreNot)
{
    const struct
    {
        int result;
        const char* reason;
        int reply;
        bool mayPass;
    } cases[] = {
        {-3, "接続エラー 111", 0, true},                        // refused
        {-3, "接続エラー 110", 0, true},                        // timed out
        {-3, "接続エラー 11001", 0, true},                      // no such host (yet)
        {-3, "接続エラー 2  421 Too many users.", 421, true},   // busy
        {-3, "接続エラー 2  TLS handshake failed", 0, true},    // a handshake
        {-3, "接続エラー 2  530 Login incorrect.", 530, false}, // wrong password
        {-4, "送信エラー  3", 0, true},                         // reset while sending
        {-4, "送信エラー  5  450 Busy, try later", 450, true},
        {-4, "送信エラー  5  552 Disk full", 552, false},
        {-4, "送信エラー  5  550 Permission denied.", 550, false},
        {-5, "サーバエラー", 0, true},
        {-1, "URLエラー", 0, false},
        {-2, "キャンセルされました", 0, false},
        {0, "", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        const QString reason = QString::fromUtf8(c.reason);
        EXPECT_EQ(UploadFailure::replyCode(reason), c.reply);
        EXPECT_EQ(UploadFailure::mayPass(c.result, reason), c.mayPass);
    }
}

} // namespace
