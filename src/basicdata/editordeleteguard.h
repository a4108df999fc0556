#pragma once

#include "deleteguard.h"

struct EditorConfig;

namespace DeleteGuard {

// Guards an editor's deletes by `rule`: a stored row the rule keeps is refused when it is
// deleted (the reason is shown and the row stays), and again inside the transaction that
// deletes it from the table.
void install(EditorConfig &config, const Rule &rule);

} // namespace DeleteGuard
