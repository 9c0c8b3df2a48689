#pragma once

// One upload protocol. An engine is made for one upload, with the session
// that describes it and a fresh control connection, and runs it to the end,
// pumping the host's events while it waits; the control picks the engine by
// the scheme of the URL.
class UploadEngine
{
public:
    // What run() returns when every file arrived.
    static constexpr int Succeeded = 1;

    virtual ~UploadEngine() = default;

    // Succeeded; 0 when nothing was sent, the upload failed after connecting
    // or was cancelled; otherwise the error code of the connect (or login).
    // The session's result, status line and progress line are set either way.
    virtual int run() = 0;
};
