#include "errorwords.h"

#include "errortext.h"

QString errorInWords(const QString &error)
{
    // A sentence of the program comes back as it is; a driver's text gets its cause in front.
    return ErrorText::database(error);
}
