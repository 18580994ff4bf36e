#include "leasereply.h"

#include <cstddef>
#include <cstdint>

// What a scan or a download reads while the coupler's pages' late replies come too: the answer
// and the page replies taken aside are the bytes read, nothing lost or made up; each page reply is
// whole, and the answer never starts with one.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray read(reinterpret_cast<const char *>(data), int(size));
    for (bool endMarked : { false, true }) {
        QList<QByteArray> pages;
        const QByteArray own = LeaseReply::own(read, endMarked, &pages);
        int total = own.size();
        for (const QByteArray &page : pages) {
            if (LeaseReply::pageReplyAt(page, 0) != page.size())
                __builtin_trap();
            total += page.size();
        }
        if (total != read.size() || !read.contains(own) || LeaseReply::pageReplyAt(own, 0) != 0)
            __builtin_trap();
        if (!endMarked && !read.endsWith(own))
            __builtin_trap();
    }
    return 0;
}
