#pragma once

#include <QString>

// An error on its way to the user: a driver's own words (with whatever Chinese Qt's translation
// appended to them) get their plain-Chinese cause in front (ErrorText); a sentence the program
// wrote stays as it is.
QString errorInWords(const QString &error);
