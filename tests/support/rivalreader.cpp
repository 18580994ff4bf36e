/*
 * Opens a terminal device a second time and reads it on its own thread. It waits for bytes,
 * sometimes pauses, then reads 1 or up to 64 bytes and counts what it took. The destructor stops
 * and joins the thread before it closes the descriptor.
 */
#include "rivalreader.h"

#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <random>
#include <unistd.h>

RivalReader::RivalReader(const QString &device, unsigned seed)
{
    // Non-blocking and without becoming the controlling terminal; on failure no thread starts and
    // isOpen is false.
    m_fd = ::open(device.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (m_fd < 0)
        return;
    m_thread = std::thread([this, seed] {
        std::minstd_rand random(seed);
        while (!m_stop) {
            pollfd p { m_fd, POLLIN, 0 };
            // The 20 ms timeout lets the loop see m_stop even when no bytes come.
            if (::poll(&p, 1, 20) <= 0)
                continue;
            if (random() % 2)
                std::this_thread::sleep_for(std::chrono::microseconds(300));
            char buffer[64];
            // A read asks for either 1 byte or the whole buffer, each with an even chance.
            const ssize_t n = ::read(m_fd, buffer, random() % 2 ? sizeof buffer : 1);
            if (n > 0)
                m_taken += int(n);
        }
    });
}

RivalReader::~RivalReader()
{
    m_stop = true;
    // The thread is joined before the descriptor is closed, so it never reads from a closed
    // descriptor.
    if (m_thread.joinable())
        m_thread.join();
    if (m_fd >= 0)
        ::close(m_fd);
}
