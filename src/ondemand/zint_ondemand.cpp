// The zint functions the barcode printing calls. The library is loaded at the first barcode
// drawn, not at the start.
#include "ondemandlibrary.h"

#include <zint.h>

namespace {
OnDemandLibrary zint(BRELNO_ZINT_SONAME);
}

// Every barcode starts here: without the library none is made, and the caller says so.
extern "C" zint_symbol *ZBarcode_Create(void)
{
    static const auto real =
        reinterpret_cast<decltype(&ZBarcode_Create)>(zint.function("ZBarcode_Create"));
    return real ? real() : nullptr;
}

BRELNO_ON_DEMAND(zint, void, ZBarcode_Delete, (zint_symbol *symbol), (symbol))
BRELNO_ON_DEMAND(zint, int, ZBarcode_Encode_and_Buffer_Vector,
                 (zint_symbol *symbol, const unsigned char *source, int length, int rotate_angle),
                 (symbol, source, length, rotate_angle))
