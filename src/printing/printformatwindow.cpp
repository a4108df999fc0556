/*
 * Lists the gg_dj rows (name, file, hidden key) of one print key, or of every key, in a modal
 * dialog where the user picks a template file, saves names back, opens the designer or restores a
 * built-in template. Rows are reloaded from the database each time the window is shown, and
 * m_loading keeps that reload from counting as an edit. Each action first commits an open cell
 * editor, so text still being typed is part of what is saved or designed. printFormatWindow keeps
 * one instance while it exists, and ShowPrintFormatWindow sets its key and preview data before
 * exec. Closing asks about unsaved edits and then empties the model.
 */
#include "printformatwindow.h"

#include "apppaths.h"
#include "database.h"
#include "printformats.h"
#include "prompt.h"
#include "reportdesigner.h"
#include "txguard.h"

#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Draws an always-visible "..." button at the right end of a cell and reports its clicks.
class EllipsisDelegate : public QStyledItemDelegate
{
public:
    explicit EllipsisDelegate(std::function<void(int)> clicked, QObject *parent)
        : QStyledItemDelegate(parent), m_clicked(std::move(clicked))
    {
    }

    // The button takes the right end of the cell, 24 pixels wide or half the cell when the cell is
    // narrower than 48: a cell at x 0..99 gives a button at x 76..99, and a cell 30 wide gives a
    // button 15 wide.
    static QRect buttonRect(const QRect &cell)
    {
        const int w = std::min(24, cell.width() / 2);
        return QRect(cell.right() - w + 1, cell.top(), w, cell.height());
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        // The text is painted in the cell narrowed to end one pixel left of the button, so a long
        // file name is cut off before the button instead of being drawn under it.
        QStyleOptionViewItem text = option;
        text.rect.setRight(buttonRect(option.rect).left() - 1);
        QStyledItemDelegate::paint(painter, text, index);
        QStyleOptionButton button;
        button.rect = buttonRect(option.rect);
        button.text = QStringLiteral("...");
        button.state = QStyle::State_Enabled | QStyle::State_Raised;
        QApplication::style()->drawControl(QStyle::CE_PushButton, &button, painter);
    }

    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override
    {
        // Only a mouse release inside the button area counts as a click; returning true marks the
        // event handled, and any other event in the cell goes to the default handling.
        if (event->type() == QEvent::MouseButtonRelease) {
            auto *me = static_cast<QMouseEvent *>(event);
            if (buttonRect(option.rect).contains(me->position().toPoint())) {
                m_clicked(index.row());
                return true;
            }
        }
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    }

private:
    std::function<void(int)> m_clicked;
};

} // namespace

// The grid of the window: knows whether a cell is being edited and can hand its text in.
class PrintFormatGrid : public QTableView
{
public:
    using QTableView::QTableView;
    bool editing() const { return state() == EditingState; }
    // Writes the current cell's open editor into the model and closes it, so save, design and
    // restoreDefault read the text just typed; with no editor open nothing happens.
    void commitOpenEditor()
    {
        if (!editing())
            return;
        if (QWidget *editor = indexWidget(currentIndex())) {
            commitData(editor);
            closeEditor(editor, QAbstractItemDelegate::NoHint);
        }
    }
};

PrintFormatWindow::PrintFormatWindow(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("GG_DJ"));
    setWindowTitle(QStringLiteral("打印格式设置"));
    resize(560, 320);

    // Columns are name, file and key, in the order of ColMC, ColDZ and ColDM; the key column is
    // hidden because save matches rows on it and the user must not change it.
    m_model = new QStandardItemModel(0, 3, this);
    m_model->setHorizontalHeaderLabels(
        {QStringLiteral("名称"), QStringLiteral("位置"), QStringLiteral("DM")});
    m_grid = new PrintFormatGrid(this);
    m_grid->setObjectName(QStringLiteral("DBGrid1"));
    m_grid->setModel(m_model);
    m_grid->setColumnHidden(ColDM, true);
    m_grid->setColumnWidth(ColMC, 200);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    // The delegate is owned by the grid and calls chooseFile with the row whose button was
    // clicked.
    m_grid->setItemDelegateForColumn(
        ColDZ, new EllipsisDelegate([this](int row) { chooseFile(row); }, m_grid));

    auto *saveButton = new QPushButton(QStringLiteral("保存"), this);
    saveButton->setObjectName(QStringLiteral("BitBtn1"));
    auto *designButton = new QPushButton(QStringLiteral("设计"), this);
    designButton->setObjectName(QStringLiteral("BitBtn2"));
    auto *defaultButton = new QPushButton(QStringLiteral("恢复默认"), this);
    defaultButton->setObjectName(QStringLiteral("BtnRestoreDefault"));
    defaultButton->setToolTip(QStringLiteral("当前行恢复为系统自带的打印格式"));
    auto *closeButton = new QPushButton(QStringLiteral("退出"), this);
    closeButton->setObjectName(QStringLiteral("BitBtn3"));
    // With autoDefault off no button is pressed by Return; keyPressEvent uses Return to move focus
    // instead.
    for (QPushButton *b : {saveButton, designButton, defaultButton, closeButton})
        b->setAutoDefault(false);
    connect(defaultButton, &QPushButton::clicked, this, &PrintFormatWindow::restoreDefault);
    connect(saveButton, &QPushButton::clicked, this, [this] { save(true); });
    connect(designButton, &QPushButton::clicked, this, &PrintFormatWindow::design);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::close);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(saveButton);
    buttons->addWidget(designButton);
    buttons->addWidget(defaultButton);
    buttons->addWidget(closeButton);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_grid);
    layout->addLayout(buttons);

    // Changes made while openQuery fills the model are not counted as edits.
    connect(m_model, &QStandardItemModel::itemChanged, this, [this] {
        if (!m_loading)
            m_modified = true;
    });
}

QTableView *PrintFormatWindow::grid() const
{
    return m_grid;
}

void PrintFormatWindow::setKey(const QString &key)
{
    m_key = key;
}

void PrintFormatWindow::openQuery()
{
    m_loading = true;
    m_model->removeRows(0, m_model->rowCount());
    // With no key every row is listed in DM order; with a key both sides are lowered, so "czd"
    // finds "CZD", and the key is passed as a bound value.
    QSqlQuery q = m_key.isEmpty()
                      ? Db::query(QStringLiteral("select DM, MC, DZ from gg_dj order by DM"))
                      : Db::query(QStringLiteral("select DM, MC, DZ from gg_dj where lower(DM) = lower(?)"),
                                  {m_key});
    while (q.next()) {
        auto *dm = new QStandardItem(q.value(0).toString());
        auto *mc = new QStandardItem(q.value(1).toString());
        auto *dz = new QStandardItem(q.value(2).toString());
        dm->setEditable(false);
        // Items go in name, file, key order to match the Column enum; only the key item is
        // read-only.
        m_model->appendRow({mc, dz, dm});
    }
    m_loading = false;
    // A freshly loaded window always starts unmodified.
    m_modified = false;
    // The first row's name becomes current, so design and restoreDefault work without the user
    // clicking a row.
    if (m_model->rowCount() > 0)
        m_grid->setCurrentIndex(m_model->index(0, ColMC));
}

void PrintFormatWindow::chooseFile(int row)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    // The clicked row becomes current first, so a following design or restore acts on that row.
    m_grid->setCurrentIndex(m_model->index(row, ColDZ));
    const QString chosen = Prompt::instance().openFile(
        QStringLiteral("选择打印格式"), AppPaths::printFormatDir(), QStringLiteral("*.frf (*.frf)"));
    // A cancelled dialog leaves the cell as it was.
    if (chosen.isEmpty())
        return;
    // Only the name is kept: printing always looks in PrintFormat.
    m_model->item(row, ColDZ)->setText(QFileInfo(AppPaths::normalized(chosen)).fileName());
}

bool PrintFormatWindow::save(bool showMessages)
{
    m_grid->commitOpenEditor();
    bool ok = true;
    QString error;
    {
        // Every row is updated inside one transaction; the loop stops at the first failed update,
        // and commit is not attempted after a failure.
        TransactionGuard tx;
        for (int r = 0; r < m_model->rowCount() && ok; ++r) {
            // Rows are matched on DM exactly as loaded, while MC and DZ come from the possibly
            // edited cells.
            ok = Db::exec(QStringLiteral("update gg_dj set MC = ?, DZ = ? where DM = ?"),
                          {m_model->item(r, ColMC)->text(), m_model->item(r, ColDZ)->text(),
                           m_model->item(r, ColDM)->text()},
                          &error);
        }
        ok = ok && tx.commit();
    }
    // The modified flag is cleared only after a successful save, so a failed save still prompts
    // when the window closes.
    if (ok)
        m_modified = false;
    if (showMessages) {
        ShowMsg(ok ? QStringLiteral("保存成功！") : QStringLiteral("保存失败！"),
                QStringLiteral("提示"), Prompt::Icon::Information);
    }
    return ok;
}

void PrintFormatWindow::design()
{
    m_grid->commitOpenEditor();
    const QModelIndex current = m_grid->currentIndex();
    if (!current.isValid())
        return;
    const int row = current.row();
    const QString key = m_model->item(row, ColDM)->text();
    // Any folder part is dropped, e.g. "sub/xsd.frf" becomes "xsd.frf", because templates are
    // looked up in PrintFormat by name.
    QString fileName = QFileInfo(AppPaths::normalized(m_model->item(row, ColDZ)->text().trimmed()))
                           .fileName();
    if (fileName.isEmpty()) {
        // A row without a file (an upgraded database): name one, starting from the default.
        QString proposed = PrintFormats::defaultFileName(key);
        // When the key has no built-in default name, the row's name plus ".frf" is proposed, e.g.
        // "销售单" gives "销售单.frf".
        if (proposed.isEmpty())
            proposed = m_model->item(row, ColMC)->text().trimmed() + QStringLiteral(".frf");
        bool ok = false;
        QString name = Prompt::instance()
                           .text(QStringLiteral("新建打印格式"), QStringLiteral("打印格式文件名："),
                                 proposed, &ok)
                           .trimmed();
        name = QFileInfo(AppPaths::normalized(name)).fileName();
        // Cancel, an empty name or a name that is only ".frf" ends without changing the row.
        if (!ok || name.isEmpty() || name == QLatin1String(".frf"))
            return;
        // The extension test ignores case: "bill" becomes "bill.frf", while "BILL.FRF" stays as it
        // is.
        if (!name.endsWith(QLatin1String(".frf"), Qt::CaseInsensitive))
            name += QStringLiteral(".frf");
        fileName = name;
        m_model->item(row, ColDZ)->setText(fileName);
        // The row names its file at once, so printing finds what is designed now.
        if (!save(false)) {
            // save(false) writes every row of the grid and shows nothing itself, so its failure is
            // reported here.
            ShowMsg(QStringLiteral("保存失败！"), QStringLiteral("提示"), Prompt::Icon::Information);
            return;
        }
    }
    // prepareForDesign has already told the user why it refused or failed.
    if (!PrintFormats::prepareForDesign(key, fileName))
        return;
    QString error;
    report::ReportDesigner designer(this);
    // The preview data is whatever ShowPrintFormatWindow last set, the calling window's bill or
    // list.
    designer.setPreviewData(m_previewData);
    if (!designer.openFile(PrintFormats::templatePath(fileName), &error)) {
        ShowMsg(error, QStringLiteral("提示"), Prompt::Icon::Warning);
        return;
    }
    designer.exec();
}

void PrintFormatWindow::restoreDefault()
{
    m_grid->commitOpenEditor();
    const QModelIndex current = m_grid->currentIndex();
    if (!current.isValid())
        return;
    const int row = current.row();
    const QString key = m_model->item(row, ColDM)->text();
    // The restore uses the key's default file name, not the name currently in the row; the row is
    // pointed at that name afterwards.
    const QString fileName = PrintFormats::defaultFileName(key);
    if (fileName.isEmpty()) {
        ShowMsg(QStringLiteral("“%1”没有默认打印格式。").arg(m_model->item(row, ColMC)->text()));
        return;
    }
    // The user confirms before the file is replaced; any answer but Yes leaves everything
    // unchanged.
    if (Ask(QStringLiteral("将“%1”恢复为默认打印格式吗？\n文件“%2”将换成默认格式，原文件另存为“%2.bak”。")
                .arg(m_model->item(row, ColMC)->text(), fileName))
        != Prompt::Answer::Yes)
        return;
    QString error;
    if (!PrintFormats::restoreDefaultTemplate(key, fileName, &error)) {
        ShowMsg(error, QStringLiteral("提示"), Prompt::Icon::Warning);
        return;
    }
    // The template file is already written at this point, so the message reports only whether
    // saving the rows worked.
    m_model->item(row, ColDZ)->setText(fileName);
    ShowMsg(save(false) ? QStringLiteral("已恢复默认打印格式。") : QStringLiteral("保存失败！"),
            QStringLiteral("提示"), Prompt::Icon::Information);
}

void PrintFormatWindow::showEvent(QShowEvent *event)
{
    // Rows are reloaded on every show, so a new key set by ShowPrintFormatWindow takes effect and
    // edits left from a previous opening are gone.
    openQuery();
    QDialog::showEvent(event);
}

void PrintFormatWindow::reject()
{
    m_grid->commitOpenEditor();
    if (m_modified) {
        const Prompt::Answer a = Ask(QStringLiteral("当前还没有保存，是否现在保存？"),
                                     QStringLiteral("提示"), Prompt::YesNoCancel);
        if (a == Prompt::Answer::Cancel)
            return;   // QDialog's close event then keeps the window open
        // No closes without saving, while still clearing the edits below.
        if (a == Prompt::Answer::Yes)
            save(false);
    }
    m_modified = false;
    m_model->removeRows(0, m_model->rowCount());   // unsaved edits go with the window
    QDialog::reject();
}

void PrintFormatWindow::keyPressEvent(QKeyEvent *event)
{
    // Return or Enter outside cell editing moves focus to the next widget instead of reaching the
    // dialog's default key handling; while a cell is edited the key goes on to that handling.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && !m_grid->editing()) {
        focusNextChild();
        return;
    }
    QDialog::keyPressEvent(event);
}

PrintFormatWindow *printFormatWindow()
{
    // The QPointer becomes null when the window is deleted, so the next call builds a new one; its
    // parent is the first top-level QMainWindow, or none when there is none.
    static QPointer<PrintFormatWindow> window;
    if (!window) {
        QWidget *top = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w->inherits("QMainWindow")) {
                top = w;
                break;
            }
        }
        window = new PrintFormatWindow(top);
    }
    return window;
}

void ShowPrintFormatWindow(const QString &key, const report::ReportData &previewData,
                           QWidget *parent)
{
    // The parent is not used; the shared window keeps the parent it was created with.
    Q_UNUSED(parent);
    PrintFormatWindow *w = printFormatWindow();
    w->setKey(key);
    w->setPreviewData(previewData);
    // exec shows the window modally, and showEvent then loads the rows of the key just set.
    w->exec();
}
