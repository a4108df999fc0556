#pragma once

#include <QString>

// Secrets that a settings file must keep but never show in the clear (the network edition's
// database password, a remembered login password, the SMS gateway password). They are kept
// in a reversible scrambled form: "~1~" followed by base64 of a random salt and the text
// mixed with a key stream derived from the salt. This hides them from a glance at the file
// or a screen share; it is no protection against someone who has the program.
namespace SecretText {
// The scrambled form of `plain` (a new salt each time). An empty text stays empty.
QString scramble(const QString &plain);
// The clear text of a stored value. A value without the mark is a clear value an older file
// holds and is returned as it is; `wasClear` tells the caller to write it back scrambled.
// A marked value that cannot be read gives an empty text.
QString unscramble(const QString &stored, bool *wasClear = nullptr);
bool isScrambled(const QString &stored);
} // namespace SecretText
