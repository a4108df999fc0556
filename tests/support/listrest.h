#pragma once

#include "listreader.h"

#include <chrono>

// While the object lives, a list nobody reads on lets its server transaction go after `bound`
// instead of the program's own time.
class ShortListRest
{
public:
    explicit ShortListRest(std::chrono::milliseconds bound)
    {
        ListReader::setIdleTransactionBoundForTests(bound);
    }
    ~ShortListRest()
    {
        ListReader::setIdleTransactionBoundForTests(ListReader::idleTransactionBound);
    }
    ShortListRest(const ShortListRest &) = delete;
    ShortListRest &operator=(const ShortListRest &) = delete;
};
