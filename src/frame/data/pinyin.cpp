#include "seed.h"

// BM_JP rows for characters the GB2312 ranges miss.
QList<seed::Row> seed::pinyinRows()
{
    return {};
}
