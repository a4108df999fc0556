#pragma once

#include <QString>

// Employee passwords are kept as salted PBKDF2 hashes: "pbkdf2-sha256$iterations$salt$hash".
namespace Password {
QString hash(const QString &plain);
bool isHash(const QString &stored);
// True when `plain` matches. A stored value that is not a hash (an older database) is
// compared as plain text; `needsRehash` tells the caller to store a hash in its place. A hash
// whose iteration count lies outside the program's own range (10,000 to 200,000) never matches.
bool verify(const QString &plain, const QString &stored, bool *needsRehash = nullptr);
} // namespace Password
