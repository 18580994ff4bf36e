// A program that ends with serial lines still open, as the tool does when it is closed with a
// page linked: it must end with status 0 and say nothing.
#include "serialpeer.h"
#include "seriallink.h"
#include "serialportregistry.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    SerialPeer peer;
    if (!peer.isOpen())
        return 2;
    peer.addReply("A", "a\n");
    // Dies with the application, its line still open.
    auto *page = new SerialLink(&app);
    page->setCutter([](QByteArray &buffer) {
        QList<QByteArray> lines;
        int end;
        while ((end = buffer.indexOf('\n')) >= 0) {
            lines << buffer.left(end);
            buffer.remove(0, end + 1);
        }
        return lines;
    });
    if (!page->open(peer.portName()))
        return 3;
    // A second user of the line, and a lease.
    SerialLink other;
    if (!other.open(peer.portName()))
        return 4;
    SerialPortRegistry::instance().lendOut(peer.portName());
    SerialPortRegistry::instance().takeBack(peer.portName());
    QEventLoop loop;
    QObject::connect(page, &SerialLink::frameReceived, &loop, &QEventLoop::quit);
    QTimer::singleShot(10000, &loop, [&loop] { loop.exit(5); });
    if (!page->write("A"))
        return 6;
    return loop.exec();
}
