#pragma once

#include <QString>

// Where "COM<n>" lives on this machine: /dev/ttyS<n-1>, unless the user's
// $XDG_CONFIG_HOME/varro6/ports.conf names another device with a line such as
// "COM1=/dev/ttyUSB0". The file is read at each look-up, so a change applies
// at the next PortOpen.
class SerialPortMap
{
public:
    // Empty when the port number can name no device (below 1).
    static QString devicePath(int portNumber);
    static QString configPath();
    // The mapping a ports.conf text gives for one port, if any. Blank lines
    // and lines starting with '#' are skipped; "COM" is matched in any case.
    static QString lookUp(const QByteArray& configText, int portNumber);
};
