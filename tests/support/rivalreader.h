#ifndef RIVALREADER_H
#define RIVALREADER_H

#include <QString>
#include <atomic>
#include <thread>

// Another program that opened the same terminal by its own name and reads it: it waits for bytes
// and takes them at once or a moment later, one or many at a time, so that it races the program
// under test for every arrival and often wins. Runs on a thread of its own until destroyed.
class RivalReader
{
public:
    explicit RivalReader(const QString &device, unsigned seed = 7);
    ~RivalReader();
    RivalReader(const RivalReader &) = delete;
    RivalReader &operator=(const RivalReader &) = delete;

    bool isOpen() const { return m_fd >= 0; }
    // Bytes it took so far.
    int taken() const { return m_taken; }

private:
    int m_fd = -1;
    std::atomic<bool> m_stop { false };
    std::atomic<int> m_taken { 0 };
    std::thread m_thread;
};

#endif
