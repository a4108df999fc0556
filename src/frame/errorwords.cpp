#include "errorwords.h"

#include "errortext.h"

QString errorInWords(const QString &error)
{
    for (QChar c : error) {
        if (c.script() == QChar::Script_Han)
            return error;
    }
    return ErrorText::database(error);
}
