/*
 * Builds and drives the generic report window from a declaration. The constructor lays out the
 * tool bar, the date row with audit and debt, the warehouse and filter row and the grid, declares
 * the fields on the SQL result model, and shows an empty in-memory table of titles until the first
 * query. runQuery() builds the statement or hands over to the declaration's build hook, runs it
 * under a QueryWait, then settles the count footer and gives one message for a cancel or failure.
 * While m_wait is set a query is under way, so repeated queries and closing are deferred until it
 * returns. followRowsReadAgain() and showRecount() refresh the count after the list is read again,
 * and rowsInMemory() moves the grid onto a ResultTable copy so scaleFigures() can change shown
 * figures without touching the query.
 */
#include "reportwindow.h"

#include "actions.h"
#include "clock.h"
#include "columnlayout.h"
#include "database.h"
#include "datagrid.h"
#include "dataset.h"
#include "dialect.h"
#include "errortext.h"
#include "excelexporter.h"
#include "listreadagainnotice.h"
#include "money.h"
#include "printformats.h"
#include "printformatwindow.h"
#include "prompt.h"
#include "querywait.h"
#include "resulttable.h"
#include "session.h"
#include "sqlresultmodel.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSqlQuery>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <functional>
#include <utility>

using namespace reports;

namespace {

// Right "16" decides both whether the warehouse combo is enabled and whether its choice counts in
// choices(); without a session it is false.
bool mayChooseWarehouse()
{
    return currentSession && currentSession->hasRight(QStringLiteral("16"));
}

QString defaultWarehouse()
{
    return currentSession ? currentSession->DefaultWarehouse : QString();
}

// A query that failed, in words: a server that went away says so as a failed save does.
QString queryFailure(const QString &error)
{
    Db::ensureConnected();
    return QStringLiteral("查询失败，列表保持原样。\n") + ErrorText::reading(error);
}

// The count and sums of the rows listed that could not be added up, in words.
QString figuresFailure(const QString &error)
{
    Db::ensureConnected();
    return QStringLiteral("查询未完成，合计没有算出。\n") + ErrorText::reading(error);
}

QLabel *label(const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    return l;
}

} // namespace

// Order matters: buildUi() must create m_grid before applyFields() sets titles, formats and
// footers on it, and the setUp hook runs last so it sees every control and button.
ReportWindow::ReportWindow(const Declaration &declaration, QWidget *parent)
    : QWidget(parent)
    , m_decl(declaration)
{
    setObjectName(m_decl.objectName);
    setWindowTitle(m_decl.caption);
    m_query = new SqlResultModel(this);
    m_query->setSourceTables(m_decl.sourceTables);
    // Sums added up after the query (a filter, a sort) whose statement failed: the footer
    // shows none, and the user hears why.
    connect(m_query, &SqlResultModel::figuresFailed, this, [this] {
        // Silent while runQuery() waits, because runQuery() reports missing figures itself once
        // the wait is over.
        if (!m_wait)
            ShowMsg(figuresFailure(m_query->figuresError()), QStringLiteral("提示"),
                Prompt::Icon::Warning);
    });
    connect(m_query, &SqlResultModel::listReadAgain, this, &ReportWindow::followRowsReadAgain);
    connect(m_query, &SqlResultModel::aggregatesRead, this, &ReportWindow::showRecount);
    buildUi();
    applyFields();
    // Until the first query the grid shows the fields' titles over no rows.
    m_memory = new ResultTable(this);
    // Every field is a String column in the placeholder table. m_memory stays non-null until the
    // first runQuery() moves the grid to m_query.
    for (const Field &f : m_decl.fields)
        m_memory->addField(f.name, FieldType::String, 0, f.label);
    m_grid->setDataSet(m_memory);
    loadWarehouses();
    if (m_decl.setUp)
        m_decl.setUp(this);
}

ReportWindow::~ReportWindow() = default;

QDateEdit *ReportWindow::newDateEdit(const char *objectName, QWidget *parent)
{
    auto *d = new QDateEdit(Clock::today(), parent);
    d->setObjectName(QString::fromLatin1(objectName));
    d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    d->setCalendarPopup(true);
    return d;
}

// Used by a declaration's own build routine. A failure caused by a cancel in the current wait is
// not told here, since runQuery() reports the cancel.
bool ReportWindow::showStatement(const QString &sql, const QVariantList &values)
{
    if (m_query->setQuery(sql, values))
        return true;
    // Cancelled: runQuery() says so.
    if (!(m_wait && m_wait->cancelled()))
        ShowMsg(queryFailure(m_query->lastError()), QStringLiteral("提示"), Prompt::Icon::Warning);
    return false;
}

// Before the first query, or after rowsInMemory(), this is the ResultTable; otherwise it is the
// live query model.
DataSetModel *ReportWindow::rows() const
{
    if (m_memory)
        return m_memory;
    return m_query;
}

QToolButton *ReportWindow::addButton(const char *name, const QString &text)
{
    auto *b = new QToolButton(this);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(text);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Buttons are indexed by object name; wire(), the hidden rules and button() look them up here.
    m_buttons.insert(b->objectName(), b);
    return b;
}

void ReportWindow::buildUi()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(4, 4, 4, 4);
    outer->setSpacing(4);

    auto *bar = new QHBoxLayout;
    bar->setSpacing(2);
    // Each entry pairs an object name with a caption whose & marks the keyboard accelerator.
    const char *const tools[][2] = {
        { "SpeedButton1", "汇总[&H]" },
        { "SpeedButton4", "导出[&O]" },
        { "SpeedButton5", "设计[&J]" },
        { "SpeedButton3", "打印[&P]" },
        { "SpeedButton2", "退出[&E]" },
    };
    for (const auto &t : tools)
        bar->addWidget(addButton(t[0], QString::fromUtf8(t[1])));
    bar->addStretch(1);
    outer->addLayout(bar);
    // A window's rule for a button (hidden, inert, its own routine) wins over the frame's.
    const auto wire = [this](const QString &name, std::function<void()> own) {
        connect(m_buttons.value(name), &QToolButton::clicked, this, [this, name, own] {
            for (const ButtonRule &rule : m_decl.buttons) {
                if (rule.button != name)
                    continue;
                if (rule.mode == ButtonRule::Mode::Redirect && rule.action)
                    rule.action(this);
                return;
            }
            own();
        });
    };
    wire(QStringLiteral("SpeedButton1"), [this] { runQuery(); });
    wire(QStringLiteral("SpeedButton4"), [this] { exportRows(); });
    wire(QStringLiteral("SpeedButton5"), [this] { design(); });
    wire(QStringLiteral("SpeedButton3"), [this] { printRows(); });
    wire(QStringLiteral("SpeedButton2"), [this] { close(); });
    // Hidden rules are applied after wiring; a rule naming an unknown button finds null and
    // changes nothing.
    for (const ButtonRule &rule : m_decl.buttons) {
        if (rule.mode == ButtonRule::Mode::Hidden)
            if (QToolButton *b = m_buttons.value(rule.button))
                b->hide();
    }

    // Dates, the window's own controls of that row, audit and debt.
    m_dateRow = new QHBoxLayout;
    QLabel *datesLabel = label(m_decl.datesLabel, this);
    m_dateRow->addWidget(datesLabel);
    m_from = newDateEdit("DateTimePicker1", this);
    m_to = newDateEdit("DateTimePicker2", this);
    QLabel *toLabel = label(QStringLiteral("至"), this);
    m_dateRow->addWidget(m_from);
    m_dateRow->addWidget(toLabel);
    m_dateRow->addWidget(m_to);
    // The date pickers are created even when not shown, because choices() always reads m_from and
    // m_to.
    for (QWidget *w : { static_cast<QWidget *>(datesLabel), static_cast<QWidget *>(m_from),
             static_cast<QWidget *>(toLabel), static_cast<QWidget *>(m_to) })
        w->setVisible(m_decl.dates == Presence::Shown);

    auto *filterRow = new QHBoxLayout;
    QTreeWidget *tree = nullptr;
    // Each extra goes on the date row or the filter row; a tree is placed beside the grid instead.
    // Check boxes and trees show their label themselves, so no separate label is added for them.
    for (const ExtraControl &extra : m_decl.extras) {
        QHBoxLayout *row = extra.onDateRow ? m_dateRow : filterRow;
        if (!extra.label.isEmpty() && extra.kind != ExtraControl::Kind::Check
            && extra.kind != ExtraControl::Kind::Tree)
            row->addWidget(label(extra.label, this));
        QWidget *control = nullptr;
        switch (extra.kind) {
        case ExtraControl::Kind::Tree: {
            tree = new QTreeWidget(this);
            tree->setHeaderHidden(true);
            tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
            // The root carries allKey, so the tree starts on everything. Children take column 0 of
            // lookupSql as their key and column 1 as their text.
            auto *root = new QTreeWidgetItem(tree, { extra.label });
            root->setData(0, Qt::UserRole, extra.allKey);
            QSqlQuery q = Db::query(extra.lookupSql);
            while (q.next()) {
                auto *node = new QTreeWidgetItem(root, { q.value(1).toString() });
                node->setData(0, Qt::UserRole, q.value(0).toString());
                node->setToolTip(0, node->text(0));
            }
            root->setExpanded(true);
            tree->setCurrentItem(root);
            // The tree is at most max(width, 160) wide, so a declared width below 160 still allows
            // 160.
            tree->setMaximumWidth(qMax(extra.width, 160));
            control = tree;
            break;
        }
        case ExtraControl::Kind::Text: {
            auto *e = new QLineEdit(extra.initial, this);
            control = e;
            break;
        }
        case ExtraControl::Kind::Choice: {
            auto *c = new QComboBox(this);
            c->addItems(extra.items);
            c->setCurrentText(extra.initial);
            // Only choices that switch filter fields rerun applyFilterFields() when changed.
            if (!extra.filterFields.isEmpty())
                connect(c, &QComboBox::currentTextChanged, this, [this] { applyFilterFields(); });
            control = c;
            break;
        }
        case ExtraControl::Kind::Check: {
            auto *c = new QCheckBox(extra.label, this);
            // The checked state comes from "T", the same text extraValue() returns for a checked
            // box.
            c->setChecked(extra.initial == QLatin1String("T"));
            control = c;
            break;
        }
        case ExtraControl::Kind::Lookup: {
            auto *c = new QComboBox(this);
            // The first item shows 全部 but carries allKey; extraValue() returns item data for
            // Lookup controls, not the visible text.
            c->addItem(QStringLiteral("全部"), extra.allKey);
            QSqlQuery q = Db::query(extra.lookupSql);
            while (q.next())
                c->addItem(q.value(1).toString(), q.value(0).toString());
            control = c;
            break;
        }
        }
        control->setObjectName(extra.objectName);
        control->setMinimumWidth(extra.width);
        // The tree was already taken aside for the body layout, so it is not added to a row.
        if (control != tree)
            row->addWidget(control);
        m_extras.insert(extra.objectName, control);
    }

    // Any presence other than Absent creates the combo, but only Shown makes it visible, so an
    // invisible combo still feeds choices() with its first item, 全部.
    if (m_decl.audit != Presence::Absent) {
        auto *l = label(QStringLiteral("审核状态："), this);
        m_audit = new QComboBox(this);
        m_audit->setObjectName(QStringLiteral("ComboBox1"));
        // Editable, so any typed text is possible; auditChoiceOf() counts everything but its two
        // choices as all.
        m_audit->setEditable(true);
        m_audit->addItems(
            { QStringLiteral("全部"), QStringLiteral("未审核"), QStringLiteral("已审核") });
        m_audit->setMinimumWidth(80);
        m_dateRow->addWidget(l);
        m_dateRow->addWidget(m_audit);
        l->setVisible(m_decl.audit == Presence::Shown);
        m_audit->setVisible(m_decl.audit == Presence::Shown);
    }
    if (m_decl.debt != Presence::Absent) {
        auto *l = label(QStringLiteral("收款状态："), this);
        m_debt = new QComboBox(this);
        m_debt->setObjectName(QStringLiteral("ComboBox2"));
        m_debt->setEditable(true);
        m_debt->addItems(
            { QStringLiteral("全部"), QStringLiteral("欠款单据"), QStringLiteral("未欠款单据") });
        m_debt->setMinimumWidth(100);
        m_dateRow->addWidget(l);
        m_dateRow->addWidget(m_debt);
        l->setVisible(m_decl.debt == Presence::Shown);
        m_debt->setVisible(m_decl.debt == Presence::Shown);
    }
    m_dateRow->addStretch(1);
    outer->addLayout(m_dateRow);

    // Warehouse, then the filter box and the window's own controls of that row.
    auto *second = new QHBoxLayout;
    // As with audit and debt, the warehouse controls exist unless Absent, and are visible only
    // when Shown.
    if (m_decl.warehouse != Presence::Absent) {
        auto *l = label(m_decl.warehouseLabel, this);
        m_warehouse = new QComboBox(this);
        m_warehouse->setObjectName(QStringLiteral("DBLookupComboboxEh_CK"));
        m_warehouse->setMaxVisibleItems(12);
        m_warehouse->setMinimumWidth(90);
        m_warehouseName = new QLineEdit(this);
        m_warehouseName->setObjectName(QStringLiteral("EDIT_CKMC"));
        m_warehouseName->setReadOnly(true);
        m_warehouseName->setMinimumWidth(120);
        second->addWidget(l);
        second->addWidget(m_warehouse);
        second->addWidget(m_warehouseName);
        for (QWidget *w : { static_cast<QWidget *>(l), static_cast<QWidget *>(m_warehouse),
                 static_cast<QWidget *>(m_warehouseName) })
            w->setVisible(m_decl.warehouse == Presence::Shown);
        // Keeps the read-only name box in step with the chosen code. loadWarehouses() blocks this
        // signal while filling and calls showWarehouseName() itself.
        connect(
            m_warehouse, &QComboBox::currentIndexChanged, this, &ReportWindow::showWarehouseName);
    }
    QLabel *filterLabel = label(QStringLiteral("过滤："), this);
    second->addWidget(filterLabel);
    m_filter = new QLineEdit(this);
    m_filter->setObjectName(QStringLiteral("Edit1"));
    m_filter->setMinimumWidth(160);
    second->addWidget(m_filter);
    filterLabel->setVisible(m_decl.filterBox == Presence::Shown);
    m_filter->setVisible(m_decl.filterBox == Presence::Shown);
    second->addLayout(filterRow);
    m_notice = new ListReadAgainNotice(m_query, this);
    second->addWidget(m_notice);
    second->addStretch(1);
    outer->addLayout(second);

    m_grid = new DataGrid(this);
    m_grid->setObjectName(QStringLiteral("DBGridEh1"));
    m_grid->setDataSet(m_query);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setFooterVisible(m_decl.footer);
    if (tree) {
        auto *body = new QHBoxLayout;
        body->addWidget(tree);
        body->addWidget(m_grid, 1);
        outer->addLayout(body, 1);
        // Choosing a category lists it at once and goes to its first row.
        connect(tree, &QTreeWidget::currentItemChanged, this, [this] {
            // runQuery() returns false when the query was deferred, failed or was cancelled, so
            // the first row is selected only after a completed query with rows.
            if (runQuery() && m_grid->dataSet() && m_grid->dataSet()->rowCount() > 0)
                m_grid->setCurrentIndex(m_grid->dataSet()->index(0, 0));
        });
    } else {
        outer->addWidget(m_grid, 1);
    }

    connect(m_filter, &QLineEdit::textChanged, this,
        [this](const QString &text) { m_grid->setFilterText(text); });
    connect(m_grid, &QAbstractItemView::doubleClicked, this, [this] { drillDown(); });
}

void ReportWindow::applyFields()
{
    for (const Field &f : m_decl.fields) {
        FieldDef def;
        def.name = f.name;
        def.label = f.label;
        // priceFormat is a marker rather than a display format; such fields go to
        // setPriceColumns() instead.
        if (f.format != priceFormat)
            def.displayFormat = f.format;
        def.scale = f.scale;
        // SH is matched case-insensitively, so a field named sh or Sh also shows audit text
        // instead of its raw value.
        if (f.name.compare(QLatin1String("SH"), Qt::CaseInsensitive) == 0) {
            // Only "T" is audited; Null and empty are not.
            def.displayText = [](const QVariant &v) {
                return v.toString() == QLatin1String("T") ? QStringLiteral("已审核")
                                                          : QStringLiteral("未审核");
            };
        }
        m_query->declareField(def);
        if (!f.gridTitle.isEmpty())
            m_grid->setColumnTitle(f.name, f.gridTitle);
        if (f.format == priceFormat)
            m_grid->setPriceColumns({ f.name });
        else if (!f.format.isEmpty())
            m_grid->setColumnFormat(f.name, f.format);
        if (f.sum)
            m_grid->setFooter(f.name, DataGrid::Footer::Sum);
        if (f.emphasised)
            m_grid->setFooterEmphasised(f.name);
        if (!f.right.isEmpty())
            m_grid->setColumnRight(f.name, f.right);
        if (!f.inGrid)
            m_grid->setColumnVisible(f.name, false);
    }
    // Run last so the filter fields follow the extras' initial choices, which exist once buildUi()
    // has run.
    applyFilterFields();
}

void ReportWindow::applyFilterFields()
{
    // Starts from the declaration's default list. Each choice control whose current value is a key
    // of its filterFields replaces the list, so with several such controls the last in declaration
    // order wins.
    QStringList fields = m_decl.filterFields;
    for (const ExtraControl &extra : m_decl.extras) {
        if (extra.filterFields.isEmpty())
            continue;
        const QString chosen = extraValue(extra.objectName);
        if (extra.filterFields.contains(chosen))
            fields = extra.filterFields.value(chosen);
    }
    m_grid->setFilterFields(fields);
}

void ReportWindow::loadWarehouses()
{
    if (!m_warehouse)
        return;
    // Signals are blocked while filling, so showWarehouseName() runs once at the end rather than
    // once per item.
    const QSignalBlocker block(m_warehouse);
    QSqlQuery q = Db::query(QStringLiteral("select BM, MC from BM_CK order by BM"));
    while (q.next()) {
        // The code is both text and data; the name is kept in the tooltip role, which
        // showWarehouseName() reads back.
        m_warehouse->addItem(q.value(0).toString(), q.value(0).toString());
        m_warehouse->setItemData(m_warehouse->count() - 1, q.value(1).toString(), Qt::ToolTipRole);
    }
    if (m_decl.warehouseAllRow) {
        // Offered in the list only; BM_CK has no such row.
        m_warehouse->addItem(allWarehouses, allWarehouses);
        m_warehouse->setItemData(m_warehouse->count() - 1, allWarehouses, Qt::ToolTipRole);
    }
    // When the default code is not in the list, findData gives -1 and the combo shows no item;
    // choices() then uses currentText().
    const int mine = m_warehouse->findData(defaultWarehouse());
    m_warehouse->setCurrentIndex(mine);
    // Without right 16 the combo is disabled, and effectiveWarehouse() also ignores the choice.
    m_warehouse->setEnabled(mayChooseWarehouse());
    showWarehouseName();
}

void ReportWindow::showWarehouseName()
{
    if (m_warehouseName && m_warehouse)
        m_warehouseName->setText(m_warehouse->currentIndex() < 0
                ? QString()
                : m_warehouse->itemData(m_warehouse->currentIndex(), Qt::ToolTipRole).toString());
}

QToolButton *ReportWindow::button(const QString &objectName) const
{
    return m_buttons.value(objectName);
}

QWidget *ReportWindow::extraControl(const QString &objectName) const
{
    return m_extras.value(objectName);
}

// The value depends on the widget type: a line edit gives its text, a check box gives T or F, a
// tree gives the current item's key, a Lookup combo gives its item data, and other combos give
// their text. An unknown name gives an empty string.
QString ReportWindow::extraValue(const QString &objectName) const
{
    QWidget *w = m_extras.value(objectName);
    if (auto *e = qobject_cast<QLineEdit *>(w))
        return e->text();
    if (auto *c = qobject_cast<QCheckBox *>(w))
        return c->isChecked() ? QStringLiteral("T") : QStringLiteral("F");
    if (auto *t = qobject_cast<QTreeWidget *>(w))
        return t->currentItem() ? t->currentItem()->data(0, Qt::UserRole).toString() : QString();
    if (auto *c = qobject_cast<QComboBox *>(w)) {
        for (const ExtraControl &extra : m_decl.extras) {
            if (extra.objectName == objectName && extra.kind == ExtraControl::Kind::Lookup)
                return c->currentData().toString();
        }
        return c->currentText();
    }
    return {};
}

Choices ReportWindow::choices() const
{
    Choices c;
    c.from = m_from->date();
    c.to = m_to->date();
    if (m_warehouse) {
        // With no current item, the typed or empty text is used.
        const QString chosen = m_warehouse->currentIndex() < 0
            ? m_warehouse->currentText()
            : m_warehouse->currentData().toString();
        c.warehouse = effectiveWarehouse(chosen, mayChooseWarehouse(), defaultWarehouse());
    }
    if (m_audit)
        c.audit = auditChoiceOf(m_audit->currentText());
    if (m_debt)
        c.debt = debtChoiceOf(m_debt->currentText());
    for (const ExtraControl &extra : m_decl.extras)
        c.extras.insert(extra.objectName, extraValue(extra.objectName));
    return c;
}

bool ReportWindow::runQuery()
{
    if (m_wait) {
        // Asked again while the query runs (a choice's or a timer's work during the wait): it
        // runs again once this one is done.
        m_queryAgain = true;
        return false;
    }
    // The mark, the read-again notice and any pending recount belong to the old result, so they
    // are reset first.
    setFigureMark({});
    m_notice->hide();
    m_recounting = false;
    // The first query, or one after figures were scaled, moves the grid back to the live model.
    // The copy is deleted later, not at once, because it was the grid's data set until the line
    // before.
    if (m_memory) {
        m_grid->setDataSet(m_query);
        m_memory->deleteLater();
        m_memory = nullptr;
    }
    // resultNumber changes when the model takes in a new result; comparing it afterwards tells
    // whether new rows replaced the list even if the query then failed.
    const quint64 before = m_query->resultNumber();
    bool ok = false;
    bool cancelled = false;
    QString error;
    {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // The statements run on the list reader's thread while this window paints: the first
        // rows show before the count and the sums of the whole result are added up (a year's
        // lines take seconds), and after about a third of a second the progress window offers
        // to cancel.
        QueryWait wait(this);
        m_wait = &wait;
        // A build hook reports its own failures, so error stays empty and the message below is not
        // repeated.
        if (m_decl.build) {
            ok = m_decl.build(this);
        } else {
            const Query q = buildQuery(m_decl, choices(), Db::dialect());
            ok = m_query->setQuery(q.sql, q.values);
            if (!ok)
                error = m_query->lastError();
        }
        if (ok) {
            // The count and each sum are read while the wait is still open, so these slower reads
            // can also be cancelled.
            m_grid->shownRowCount();
            for (const Field &f : m_decl.fields) {
                if (f.sum)
                    m_grid->footerSum(f.name);
            }
        }
        // m_wait is cleared before the footer and messages, so a runQuery() started from a
        // message's event loop is not taken for a nested one.
        cancelled = wait.cancelled();
        m_wait = nullptr;
        QApplication::restoreOverrideCursor();
    }
    if (cancelled)
        ok = false;
    // A query that failed before its rows came leaves the list as it was, count included.
    const bool replaced = m_query->resultNumber() != before || m_memory;
    // Rows listed whose count and sums could not be read (cancelled, or their statement
    // failed): the footer says the query is not complete rather than showing the rows read.
    const bool figuresMissing = replaced && !m_memory && m_query->figuresUnavailable();
    // Example: rows arrived and then the user cancelled. ok is false but replaced is true, so
    // m_failed is set and the footer reads 查询未完成 instead of a count.
    if (ok || replaced) {
        m_failed = !ok || figuresMissing;
        setCount();
    }
    // Told once the footer shows what holds now. A cancel the server did not answer dropped
    // the connection: that is told as a lost connection.
    QString lost;
    // A lost connection is looked for first in the figures' error when figures are missing, and
    // otherwise in the query's last error.
    if (figuresMissing && Db::isConnectionLost(m_query->figuresError()))
        lost = m_query->figuresError();
    else if (Db::isConnectionLost(m_query->lastError()))
        lost = m_query->lastError();
    // Only one message is shown: a lost connection after a cancel or missing figures, then a plain
    // cancel, then a query error, then missing figures.
    if (!lost.isEmpty() && (cancelled || figuresMissing))
        ShowMsg(replaced ? figuresFailure(lost) : queryFailure(lost), QStringLiteral("提示"),
            Prompt::Icon::Warning);
    else if (cancelled)
        ShowMsg(replaced ? QStringLiteral("查询已取消，列表未读完。")
                         : QStringLiteral("查询已取消，列表保持原样。"));
    else if (!ok && !error.isEmpty())
        ShowMsg(queryFailure(error), QStringLiteral("提示"), Prompt::Icon::Warning);
    else if (figuresMissing)
        ShowMsg(
            figuresFailure(m_query->figuresError()), QStringLiteral("提示"), Prompt::Icon::Warning);
    // A close requested during the wait wins over a deferred rerun; std::exchange clears each flag
    // as it reads it.
    if (std::exchange(m_closeAfterQuery, false))
        close();
    else if (std::exchange(m_queryAgain, false))
        QTimer::singleShot(0, this, [this] { runQuery(); });
    return ok;
}

// This is the handler for listReadAgain.
void ReportWindow::followRowsReadAgain()
{
    // A query under way sets the count itself.
    if (m_wait)
        return;
    m_recounting = true;
    m_failed = false;
    // A count of -1 with m_failed false makes countText() empty while the new count is pending.
    m_count = -1;
    if (!m_decl.fields.isEmpty())
        m_grid->setFooter(m_decl.fields.first().name, DataGrid::Footer::Text, countText());
    // The aggregates may come later through aggregatesRead, which calls showRecount(); the direct
    // call covers a count that is already there.
    m_query->requestAggregates();
    showRecount();
}

void ReportWindow::showRecount()
{
    if (!m_recounting || m_wait || m_memory)
        return;
    // An empty optional means the count is not in yet, and the next aggregatesRead tries again; a
    // negative count means it could not be read.
    const std::optional<qint64> count = m_grid->shownRowCountOf(false);
    if (!count)
        return;
    m_recounting = false;
    m_failed = *count < 0;
    setCount();
}

void ReportWindow::setCount()
{
    // Example: 12 shown rows give 合计:(12条); a negative count or an earlier failure gives 查询未完成.
    m_count = m_failed ? -1 : m_grid->shownRowCount();
    m_failed = m_count < 0;
    if (!m_decl.fields.isEmpty())
        m_grid->setFooter(m_decl.fields.first().name, DataGrid::Footer::Text, countText());
}

QString ReportWindow::countText() const
{
    if (m_failed)
        return QStringLiteral("查询未完成");
    if (m_count < 0)
        return QString();
    // The mark follows the count, so a mark M with 12 rows reads 合计:(12条)M.
    return QStringLiteral("合计:(%1条)").arg(m_count) + m_mark;
}

void ReportWindow::setFigureMark(const QString &mark)
{
    if (m_mark == mark)
        return;
    m_mark = mark;
    setWindowTitle(titleText());
    // The footer is redrawn only while a count is shown; a pending or failed count does not
    // include the mark.
    if (!m_decl.fields.isEmpty() && m_count >= 0)
        m_grid->setFooter(m_decl.fields.first().name, DataGrid::Footer::Text, countText());
}

QString ReportWindow::titleText() const
{
    return m_decl.caption + m_mark;
}

// Every row is read before the table takes them. If the read fails, the grid stays on the query
// model and null is returned.
ResultTable *ReportWindow::rowsInMemory()
{
    if (m_memory)
        return m_memory;
    auto *table = new ResultTable(this);
    table->setFields(m_query->fields());
    QList<QVariantList> all;
    const bool ok = m_query->forEachRow([&all](const QList<QVariant> &row) {
        all << QVariantList(row.begin(), row.end());
        return true;
    });
    if (!ok) {
        ShowMsg(QStringLiteral("读取查询结果失败：\n") + ErrorText::reading(m_query->lastError()),
            QStringLiteral("提示"), Prompt::Icon::Warning);
        delete table;
        return nullptr;
    }
    table->appendRows(all);
    // From here on, rows() and the grid use the copy until the next runQuery().
    m_memory = table;
    m_grid->setDataSet(m_memory);
    return m_memory;
}

void ReportWindow::scaleFigures(const QStringList &fields, int fromRow, const QString &factor)
{
    // The current index is saved before rowsInMemory() swaps the grid's data set, then restored by
    // row and column on the new one.
    const QModelIndex current = m_grid->currentIndex();
    ResultTable *table = rowsInMemory();
    if (!table)
        return;
    // A factor that does not parse becomes a default-constructed Decimal.
    const Decimal by = Decimal::parse(factor).value_or(Decimal());
    QList<int> sourceRows;
    QAbstractItemModel *shown = m_grid->dataSet();
    // Shown rows are mapped to source rows, so a filter or sort does not scale the wrong records.
    // A negative fromRow starts at 0; fromRow 3 with 10 shown rows scales shown rows 3 to 9.
    for (int r = qMax(0, fromRow); r < shown->rowCount(); ++r)
        sourceRows << m_grid->dataSet()->mapToSource(shown->index(r, 0)).row();
    for (const QString &name : fields) {
        const int c = table->fieldIndex(name);
        if (c < 0)
            continue;
        for (int r : sourceRows) {
            const QVariant v = table->value(r, c);
            if (v.isNull())
                continue;
            bool ok = false;
            const Decimal d = Decimal::fromVariant(v, &ok);
            // Only values read as decimals change; nulls and other values stay. The product is
            // stored as a double taken from its text form.
            if (ok)
                table->setValue(r, c, (d * by).toString().toDouble());
        }
    }
    if (current.isValid())
        m_grid->setCurrentIndex(shown->index(current.row(), current.column()));
}

void ReportWindow::exportRows()
{
    ExportToExcel(m_grid, titleText(), QStringLiteral("黑体"), 18);
}

bool ReportWindow::printRows()
{
    QAbstractItemModel *shown = m_grid->dataSet();
    QList<int> columns;
    // Only columns that both the data set and the grid's layout would show are printed, in grid
    // order.
    for (int c = 0; c < m_grid->columnCountOf(); ++c) {
        if (DataSetInfo::fieldVisible(shown, c) && ColumnLayout::mayShow(m_grid, c))
            columns << c;
    }
    // Titles and figures as the grid shows them. Every row is read first: over a year the
    // progress window shows and may cancel.
    QString error;
    const auto list = report::ModelDataSet::fromGrid(m_grid, columns, &error);
    // When no error text comes back, nothing is told, and printing returns false.
    if (!list) {
        if (!error.isEmpty())
            ShowMsg(report::unreadListText(error), QStringLiteral("提示"), Prompt::Icon::Warning);
        return false;
    }
    // The declaration's variable callback is copied into the lambda; without one, every variable
    // is a null QVariant.
    const auto own = m_decl.printVariables;
    return PrintSteps::printReport(
        m_decl.printKey, titleText(), list,
        [this, own](const QString &name) -> QVariant { return own ? own(this, name) : QVariant(); },
        this);
}

void ReportWindow::design()
{
    // designKey falls back to printKey, so a declaration sets it only when the template to design
    // differs.
    ShowPrintFormatWindow(
        m_decl.designKey.isEmpty() ? m_decl.printKey : m_decl.designKey, {}, this);
}

void ReportWindow::drillDown()
{
    if (m_decl.billItem.isEmpty())
        return;
    QString id;
    const QModelIndex current = m_grid->currentIndex();
    // id stays empty when no row is current or the id field is not in the data set; the bill still
    // opens.
    const int column = DataSetInfo::fieldIndex(m_grid->dataSet(), m_decl.idField);
    if (current.isValid() && column >= 0)
        id = m_grid->dataSet()->index(current.row(), column).data(Qt::EditRole).toString();
    if (!Actions::isRegistered(m_decl.billItem)) {
        ShowMsg(QStringLiteral("此类单据的窗口还不能打开。"));
        return;
    }
    // A false result from clickItem is reported as lacking the right to open this kind of bill.
    if (!Actions::clickItem(m_decl.billItem)) {
        ShowMsg(QStringLiteral("您没有打开此类单据的权限！"));
        return;
    }
    QWidget *bill = Actions::openWindow(m_decl.billItem);
    if (!bill)
        return;
    // The id goes into the first line edit named Edit_id, matched case-insensitively; a bill
    // without one opens with no id set.
    const auto edits = bill->findChildren<QLineEdit *>();
    for (QLineEdit *e : edits) {
        if (e->objectName().compare(QLatin1String("Edit_id"), Qt::CaseInsensitive) == 0) {
            e->setText(id);
            return;
        }
    }
}

void ReportWindow::closeEvent(QCloseEvent *event)
{
    // While a query runs the close is refused and remembered. runQuery() calls close() again after
    // the wait, which then passes through here with m_wait null.
    if (m_wait) {
        // Its query is still on its way: stopped, and the window closes when it is back.
        m_wait->cancel();
        m_closeAfterQuery = true;
        event->ignore();
        return;
    }
    m_query->clear();
    QWidget::closeEvent(event);
}
