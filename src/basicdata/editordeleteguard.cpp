/*
 * Defines DeleteGuard::install: it wraps an editor's existing beforeDelete hook with the rule's
 * refusal check and sets refuseDelete to run that check again on the deleting transaction's
 * database, with the key's first value as the code.
 */
#include "editordeleteguard.h"

#include "editorwindow.h"
#include "prompt.h"

namespace DeleteGuard {

void install(EditorConfig &config, const Rule &rule)
{
    const auto earlier = config.hooks.beforeDelete;
    config.hooks.beforeDelete = [earlier, rule](EditorModel &model, int row) {
        if (earlier && !earlier(model, row))
            return false;
        if (model.isRowNew(row))
            return true;
        const QString why = refusal(model.database(), rule, model.codeOf(row));
        if (why.isEmpty())
            return true;
        ShowMsg(why, QStringLiteral("提示："), Prompt::Icon::Warning);
        return false;
    };
    config.hooks.refuseDelete = [rule](QSqlDatabase db, const QVariantList &key) {
        return refusal(db, rule, key.value(0).toString());
    };
}

} // namespace DeleteGuard
