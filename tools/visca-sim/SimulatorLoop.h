#pragma once

#include "tools/visca-sim/PacketAssembler.h"
#include "tools/visca-sim/SimOptions.h"
#include "tools/visca-sim/ViscaCamera.h"

#include <deque>

// The simulator's event loop: reads packets from the terminal's master side,
// lets the camera answer, and sends the replies when they are due (with the
// delays, splitting and junk the options ask for). Logs every packet in hex.
class SimulatorLoop
{
public:
    explicit SimulatorLoop(const SimOptions& options) : m_options(options), m_camera(options) {}

    // Runs until a byte arrives on stopFd (the signal pipe) or, with
    // --stdin-exit, standard input closes. Returns the exit status.
    int run(int master, int stopFd);

private:
    // One chunk of bytes due on the line at a time; logged as one packet.
    struct Outgoing
    {
        long long dueMs;
        ViscaCamera::Bytes bytes;
        bool logIt;
        ViscaCamera::Bytes logBytes;
    };

    int timeoutMs() const;
    void receive();
    void schedule(long long dueMs, const ViscaCamera::Bytes& reply);
    void sendDue();

    SimOptions m_options;
    ViscaCamera m_camera;
    PacketAssembler m_assembler;
    std::deque<Outgoing> m_queue;
    long long m_lastDueMs = 0;
    int m_master = -1;
};
