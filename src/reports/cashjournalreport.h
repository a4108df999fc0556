#pragma once

#include "reportdeclaration.h"

namespace reports {

// 流水账查询: every money-moving bill of a range with its cash in or out, and the totals of the
// range, brought forward from all earlier days and carried down to today.
Declaration cashJournal();

} // namespace reports
