/*
 * Builds the code-table editors as EditorWindow instances from EditorConfig values, and holds two
 * direct database writes used by their extra buttons. rowByRow gives the shared per-row setup.
 * make only configures a window, and opened also opens it. Editors that add widgets configure
 * first, add the widgets to extrasLayout, and only then call open. pushCategoryPointsRules and
 * setEmployeePassword each run in a TransactionGuard, commit only on success, and report failures
 * through the error pointer.
 */
#include "codetableeditors.h"

#include "editordeleteguard.h"
#include "editorwindow.h"
#include "setpassworddialog.h"

#include "database.h"
#include "password.h"
#include "prompt.h"
#include "txguard.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

namespace CodeTables {

bool pushCategoryPointsRules(QSqlDatabase db, QString *error)
{
    // An update through a correlated subquery reads the same on SQLite and PostgreSQL; the
    // codes compare as the tables compare them (without case), and only an exact code counts.
    TransactionGuard tx(db);
    // The exists clause keeps goods whose LB matches no category out of the update; otherwise the
    // correlated subquery would set their jfgz to NULL.
    if (!Db::exec(db,
            QStringLiteral(
                "update bm_sp set jfgz = (select l.jfgz from bm_splb l where l.bm = "
                "bm_sp.lb) where exists (select 1 from bm_splb l where l.bm = bm_sp.lb)"),
            {}, error))
        return false;
    if (!tx.commit()) {
        if (error)
            *error = tx.lastError();
        return false;
    }
    return true;
}

bool setEmployeePassword(
    QSqlDatabase db, const QString &employeeCode, const QString &password, QString *error)
{
    // Blank codes and the administrator's code are refused before any write; the check trims and
    // ignores case, so " 000 " is refused too.
    if (employeeCode.trimmed().isEmpty()
        || employeeCode.trimmed().compare(administratorCode, Qt::CaseInsensitive) == 0) {
        if (error)
            *error = QStringLiteral("不能在这里修改该员工的密码");
        return false;
    }
    TransactionGuard tx(db);
    QSqlQuery q = Db::query(db, QStringLiteral("update bm_yg set mm = ? where bm = ?"),
        { password.isEmpty() ? QString() : Password::hash(password), employeeCode });
    if (!q.isActive()) {
        if (error)
            *error = q.lastError().text();
        return false;
    }
    // Any count other than 1 fails before the commit, so an employee not yet saved (0 rows) is
    // reported and nothing is kept.
    if (q.numRowsAffected() != 1) {
        if (error)
            *error = QStringLiteral("员工“%1”不存在，请先保存").arg(employeeCode);
        return false;
    }
    if (!tx.commit()) {
        if (error)
            *error = tx.lastError();
        return false;
    }
    return true;
}

} // namespace CodeTables

namespace {

// Configures without opening, so callers can still add widgets before open reads the data.
EditorWindow *make(const EditorConfig &config)
{
    auto *w = new EditorWindow;
    w->configure(config);
    return w;
}

// An editor with nothing of its own beyond its configuration, read and ready.
EditorWindow *opened(const EditorConfig &config)
{
    EditorWindow *w = make(config);
    w->open();
    return w;
}

// A query with no bound values.
EditorQuery fixedQuery(const char *sql)
{
    return EditorQuery { QString::fromLatin1(sql), {} };
}

// Per-row saving, no close-question flag and no navigator moves. Callers change single fields
// afterwards, as createGiftEditor does with flagPolicy.
EditorConfig rowByRow(const char *objectName, const QString &caption, const char *table)
{
    EditorConfig c;
    c.objectName = QLatin1String(objectName);
    c.caption = caption;
    c.table.table = QLatin1String(table);
    c.table.saveMode = EditorTable::SaveMode::PerRow;
    c.table.flagPolicy = EditorTable::FlagPolicy::Never;
    c.navigatorMoves = false;
    return c;
}

} // namespace

EditorWindow *createCategoryEditor()
{
    EditorConfig c = rowByRow("TBM_SPLB", QStringLiteral("商品类别"), "BM_SPLB");
    c.query = [] { return fixedQuery("select * from bm_splb  order by bm asc"); };
    c.titles = { { QStringLiteral("BM"), QStringLiteral("编码") },
        { QStringLiteral("MC"), QStringLiteral("名称") },
        { QStringLiteral("JFGZ"), QStringLiteral("消费多少元积1分") } };
    EditorWindow *w = make(c);
    auto *push = new QPushButton(QStringLiteral("统一修改积分规则"), w);
    push->setObjectName(QStringLiteral("Button1"));
    w->extrasLayout()->addWidget(push);
    // The window is the connection's context, so the handler goes away with the window.
    QObject::connect(push, &QPushButton::clicked, w, [w] {
        // Rules typed but not yet posted go with the push.
        if (!w->refresh())
            return;
        QString error;
        // The push writes through Db::main() in its own transaction, after refresh has posted the
        // editor's pending rules.
        if (!CodeTables::pushCategoryPointsRules(Db::main(), &error)) {
            ShowMsg(error, QStringLiteral("提示"), Prompt::Icon::Warning);
            return;
        }
        ShowMsg(QStringLiteral("修改成功！"));
    });
    w->open();
    return w;
}

EditorWindow *createPackageNameEditor()
{
    EditorConfig c = rowByRow("TBM_TXLB", QStringLiteral("套系名称"), "BM_TXLB");
    c.query = [] { return fixedQuery("select * from bm_txlb"); };
    c.titles = { { QStringLiteral("BM"), QStringLiteral("编码") },
        { QStringLiteral("MC"), QStringLiteral("名称") } };
    return opened(c);
}

EditorWindow *createWarehouseEditor()
{
    EditorConfig c = rowByRow("TBMCK", QStringLiteral("仓库资料"), "BM_CK");
    c.query = [] { return fixedQuery("select * from bm_ck  order by bm asc"); };
    c.titles = { { QStringLiteral("BM"), QStringLiteral("仓库编码") },
        { QStringLiteral("MC"), QStringLiteral("仓库名称") },
        { QStringLiteral("DM"), QStringLiteral("分店店名") },
        { QStringLiteral("DZ"), QStringLiteral("地址") },
        { QStringLiteral("DH"), QStringLiteral("电话") } };
    return opened(c);
}

EditorWindow *createItemEditor()
{
    // Unlike the rowByRow editors, this one keeps EditorTable's default save mode and flag policy.
    EditorConfig c;
    c.objectName = QStringLiteral("TBMXM");
    c.caption = QStringLiteral("收支项目资料");
    c.table.table = QStringLiteral("BM_XM");
    c.query = [] { return fixedQuery("select * from bm_xm order by bm asc"); };
    c.titles = { { QStringLiteral("BM"), QStringLiteral("编码") },
        { QStringLiteral("MC"), QStringLiteral("名称") },
        { QStringLiteral("SZ"), QStringLiteral("支出") } };
    c.filterFields = { QStringLiteral("bm"), QStringLiteral("mc") };
    c.exportButton = true;
    // A new item is an expense item until the user says otherwise.
    c.hooks.initRow = [](EditorModel &m, int row) { m.setValue(row, QStringLiteral("SZ"), true); };
    return opened(c);
}

EditorConfig giftListConfig()
{
    // Rows are written as they are posted; the gift stock is typed here and moved by the
    // points exchange.
    EditorConfig c = rowByRow("TJFSP", QStringLiteral("积分兑换商品"), "BM_JFSP");
    // Rows are listed in code order.
    c.query = [] { return fixedQuery("select * from bm_jfsp  order by bm asc"); };
    c.columns = { QStringLiteral("BM"), QStringLiteral("MC"), QStringLiteral("XH"),
        QStringLiteral("DW"), QStringLiteral("BZ"), QStringLiteral("KCSL"), QStringLiteral("JF") };
    c.titles = { { QStringLiteral("BM"), QStringLiteral("商品编码") },
        { QStringLiteral("MC"), QStringLiteral("商品名称") },
        { QStringLiteral("XH"), QStringLiteral("型号") }, { QStringLiteral("DW"), QStringLiteral("单位") },
        { QStringLiteral("BZ"), QStringLiteral("备注") },
        { QStringLiteral("KCSL"), QStringLiteral("库存数量") },
        { QStringLiteral("JF"), QStringLiteral("所需积分") } };
    // A gift of negative points would give points for taking it.
    c.pricesNotNegative({ QStringLiteral("JF") });
    // A confirmed exchange must stay cancellable.
    DeleteGuard::install(c, DeleteGuard::gifts());
    return c;
}

EditorWindow *createGiftEditor()
{
    // The close question still asks for the row being edited.
    EditorConfig c = giftListConfig();
    // OnEdits replaces rowByRow's Never for this window only; giftListConfig itself keeps Never,
    // so the exchange's gift picker asks nothing on close.
    c.table.flagPolicy = EditorTable::FlagPolicy::OnEdits;
    return opened(c);
}

EditorWindow *createSupplierEditor()
{
    EditorConfig c;
    c.objectName = QStringLiteral("TBM_GHS");
    c.caption = QStringLiteral("供货商信息");
    c.table.table = QStringLiteral("BM_GHS");
    // The purchase bills and payments post these; the editor only shows them.
    c.table.protectedColumns = DeleteGuard::suppliers().postedColumns;
    c.query = [] { return fixedQuery("select * from bm_ghs order by bm asc"); };
    c.titles = { { QStringLiteral("BM"), QStringLiteral("编码") },
        { QStringLiteral("MC"), QStringLiteral("名称") },
        { QStringLiteral("LXR"), QStringLiteral("联系人") },
        { QStringLiteral("DH"), QStringLiteral("电话") },
        { QStringLiteral("DZ"), QStringLiteral("地址") },
        { QStringLiteral("LJJE"), QStringLiteral("累计金额") },
        { QStringLiteral("ZHQK"), QStringLiteral("合计欠款") },
        { QStringLiteral("BZ"), QStringLiteral("备注") } };
    c.formats = { { QStringLiteral("LJJE"), QStringLiteral("#0.00") },
        { QStringLiteral("ZHQK"), QStringLiteral("#0.00") } };
    c.filterFields = { QStringLiteral("bm"), QStringLiteral("mc") };
    c.exportButton = true;
    DeleteGuard::install(c, DeleteGuard::suppliers());
    // The window is built before configure because the counter needs a line edit parented to it.
    auto *w = new EditorWindow;
    auto *count = new QLineEdit(w);
    count->setObjectName(QStringLiteral("Edit2"));
    count->setReadOnly(true);
    count->setMaximumWidth(90);
    // The QPointer lets the counter return without touching the box once it has been destroyed.
    QPointer<QLineEdit> countBox = count;
    c.counters = [countBox] {
        if (!countBox)
            return;
        countBox->setText(
            Db::scalar(QStringLiteral("select count(bm) as s from bm_ghs")).toString());
    };
    w->configure(c);
    w->extrasLayout()->addSpacing(16);
    w->extrasLayout()->addWidget(new QLabel(QStringLiteral("客户数量："), w));
    w->extrasLayout()->addWidget(count);
    w->open();
    return w;
}

EditorWindow *createEmployeeEditor()
{
    EditorConfig c;
    c.objectName = QStringLiteral("TBM_YG");
    c.caption = QStringLiteral("员工资料");
    c.table.table = QStringLiteral("BM_YG");
    c.table.saveMode = EditorTable::SaveMode::PerRow;
    c.table.flagPolicy = EditorTable::FlagPolicy::OnEdits;
    // Rights belong to the rights editor and the password to "设置密码": never written here.
    c.table.protectedColumns = { QStringLiteral("MM"), QStringLiteral("QX1"), QStringLiteral("QX2"),
        QStringLiteral("QX3"), QStringLiteral("QX4"), QStringLiteral("QXQT") };
    // Protected columns are also hidden, so rights and password are neither shown nor written by
    // this editor.
    c.hiddenFields = c.table.protectedColumns;
    c.navigatorMoves = false;
    // The administrator is filtered out by a bound parameter, not by text in the SQL.
    c.query = [] {
        return EditorQuery { QStringLiteral("select * from bm_yg where bm <> ? order by bm asc"),
            { CodeTables::administratorCode } };
    };
    const QString birthday = QStringLiteral("生日（只能输入任意一个）|");
    c.titles = { { QStringLiteral("BM"), QStringLiteral("编码") },
        { QStringLiteral("MC"), QStringLiteral("姓名") },
        { QStringLiteral("DLMC"), QStringLiteral("登录名称") },
        { QStringLiteral("MRCK"), QStringLiteral("默认仓库编码") },
        { QStringLiteral("ZW"), QStringLiteral("部门") },
        { QStringLiteral("DH"), QStringLiteral("电话") },
        { QStringLiteral("DZ"), QStringLiteral("地址") },
        { QStringLiteral("SR"), birthday + QStringLiteral("公历生日") },
        { QStringLiteral("SRBZ"), birthday + QStringLiteral("农历生日") },
        { QStringLiteral("BZ"), QStringLiteral("备注") } };
    // The administrator is kept out of this list, also under a typed code.
    c.hooks.acceptTypedCode = [](EditorModel &, int, const QString &code) {
        // Compared without case, like the code columns, so a typed "000" is refused before it
        // reaches the table.
        if (code.compare(CodeTables::administratorCode, Qt::CaseInsensitive) == 0) {
            ShowMsg(QStringLiteral("编码“000”是系统管理员的编码，请更改编码!"));
            return false;
        }
        return true;
    };
    auto *w = new EditorWindow;
    w->configure(c);
    auto *setPassword = new QPushButton(QStringLiteral("设置密码"), w);
    setPassword->setObjectName(QStringLiteral("BitBtnMM"));
    w->extrasLayout()->addWidget(setPassword);
    QObject::connect(setPassword, &QPushButton::clicked, w, [w] {
        // With no current row there is no employee to set a password for.
        int row = w->currentRow();
        if (row < 0)
            return;
        // The employee must be in the table before a password can be stored for it.
        if (w->model()->isRowDirty(row)) {
            // Only this row is posted. On failure the save message is shown and no dialog opens.
            const EditorSaveResult r = w->model()->postRow(row);
            if (!r.ok) {
                ShowMsg(EditorMessages::saveFailure(r, QStringLiteral("保存失败！")),
                    QStringLiteral("提示"), Prompt::Icon::Warning);
                return;
            }
        }
        // The code is read after the post, so a code typed just now is the one that gets the
        // password.
        const QString code = w->model()->codeOf(row);
        if (code.trimmed().isEmpty()) {
            ShowMsg(QStringLiteral("请先输入员工编码！"));
            return;
        }
        // The dialog is parented to the window and opened without blocking; the chosen password
        // arrives later through passwordChosen.
        auto *dialog
            = new SetPasswordDialog(w->model()->value(row, QStringLiteral("MC")).toString(), w);
        // The code is captured at click time, so a later change of row does not redirect the
        // password, and the QPointer skips the write if the window has closed.
        QPointer<EditorWindow> window = w;
        QObject::connect(
            dialog, &SetPasswordDialog::passwordChosen, w, [window, code](const QString &password) {
                if (!window)
                    return;
                QString error;
                // Stored through Db::main() in its own transaction, apart from the editor's model.
                if (!CodeTables::setEmployeePassword(Db::main(), code, password, &error))
                    ShowMsg(error, QStringLiteral("提示"), Prompt::Icon::Warning);
                else
                    ShowMsg(QStringLiteral("密码设置成功！"));
            });
        dialog->open();
    });
    w->open();
    return w;
}
