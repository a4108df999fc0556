/*
 * Shows the rows of GG_XTB in a grid whose third column, XZ, marks a table for copying, and
 * exports or imports the marked tables through TableExchange as .dat or .xlsx files. The
 * constructor sets every XZ in the database to "F" before loading the list, so each opening starts
 * with nothing marked. Edits to that column go straight back to GG_XTB through onFlagChanged, and
 * m_loading blocks this while code itself fills the grid or rewrites a flag. runExchange takes the
 * ticked tables from the database, not from the grid, and drives the progress bar and row
 * selection through a callback. The folder is read from and written to key tlj of section dc in
 * the session's ini.
 */
#include "tableexchangewindow.h"

#include "database.h"
#include "session.h"
#include "inifile.h"
#include "prompt.h"
#include "tableexchange.h"
#include "xlsxexchange.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
const QString iniSection = QStringLiteral("dc");
const QString iniKey = QStringLiteral("tlj");
// The model column of XZ, matching the third field of the SELECT in loadTableList.
constexpr int flagColumn = 2;
} // namespace

TableExchangeWindow::TableExchangeWindow(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("GGDC"));
    setWindowTitle(QStringLiteral("数据导入导出"));

    auto *folderLabel = new QLabel(QStringLiteral("文件存放位置："), this);
    m_folder = new QLineEdit(this);
    m_folder->setObjectName(QStringLiteral("LabeledEdit1"));
    m_folder->setMaxLength(255);
    folderLabel->setBuddy(m_folder);
    auto *pick = new QToolButton(this);
    pick->setObjectName(QStringLiteral("SpeedButton1"));
    pick->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    auto *folderRow = new QHBoxLayout;
    folderRow->addWidget(folderLabel);
    folderRow->addWidget(m_folder, 1);
    folderRow->addWidget(pick);

    auto *direction = new QGroupBox(QStringLiteral("导入导出选择"), this);
    direction->setObjectName(QStringLiteral("RadioGroup1"));
    m_importAdd = new QRadioButton(QStringLiteral("导入添加"), direction);
    m_importAdd->setObjectName(QStringLiteral("ImportAdd"));
    m_importReplace = new QRadioButton(QStringLiteral("导入替换"), direction);
    m_importReplace->setObjectName(QStringLiteral("ImportReplace"));
    m_export = new QRadioButton(QStringLiteral("导出"), direction);
    m_export->setObjectName(QStringLiteral("Export"));
    // Export is the starting direction, so an untouched window never imports.
    m_export->setChecked(true);
    auto *dirLayout = new QVBoxLayout(direction);
    dirLayout->addWidget(m_importAdd);
    dirLayout->addWidget(m_importReplace);
    dirLayout->addWidget(m_export);

    auto *kind = new QGroupBox(QStringLiteral("文件类型"), this);
    kind->setObjectName(QStringLiteral("RadioGroup2"));
    m_excel = new QRadioButton(QStringLiteral("Excel"), kind);
    m_excel->setObjectName(QStringLiteral("Excel"));
    m_dat = new QRadioButton(QStringLiteral("Dat"), kind);
    m_dat->setObjectName(QStringLiteral("Dat"));
    m_dat->setChecked(true);
    auto *kindLayout = new QVBoxLayout(kind);
    kindLayout->addWidget(m_excel);
    kindLayout->addWidget(m_dat);

    auto *start = new QPushButton(QStringLiteral("开始"), this);
    start->setObjectName(QStringLiteral("BitBtn1"));
    auto *quit = new QPushButton(QStringLiteral("退出"), this);
    quit->setObjectName(QStringLiteral("BitBtn2"));
    auto *buttons = new QVBoxLayout;
    buttons->addWidget(start);
    buttons->addWidget(quit);
    buttons->addStretch();

    auto *choices = new QHBoxLayout;
    choices->addWidget(direction);
    choices->addWidget(kind);
    choices->addLayout(buttons);

    m_model = new QStandardItemModel(0, 3, this);
    m_model->setHorizontalHeaderLabels(
        { QStringLiteral("表名"), QStringLiteral("说明"), QStringLiteral("选择") });
    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("DBGrid1"));
    m_grid->setModel(m_model);
    m_grid->verticalHeader()->hide();
    m_grid->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    // A few rows of the list at least, however small the window.
    m_grid->setMinimumHeight(m_grid->horizontalHeader()->sizeHint().height()
        + 4 * m_grid->verticalHeader()->defaultSectionSize() + 2 * m_grid->frameWidth());

    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("ProgressBar1"));
    // A range of 0..1 at 0 shows an empty bar while idle; runExchange restores exactly this after
    // each run.
    m_progress->setRange(0, 1);
    m_progress->setValue(0);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(folderRow);
    layout->addLayout(choices);
    layout->addWidget(m_grid, 1);
    layout->addWidget(m_progress);

    connect(pick, &QToolButton::clicked, this, &TableExchangeWindow::chooseFolder);
    connect(start, &QPushButton::clicked, this, &TableExchangeWindow::runExchange);
    connect(quit, &QPushButton::clicked, this, &QWidget::close);
    // itemChanged fires for edits in any column, but only the flag column is passed on.
    connect(m_model, &QStandardItemModel::itemChanged, this, [this](QStandardItem *item) {
        if (item->column() == flagColumn)
            onFlagChanged(item->row());
    });

    // With no session, or a stored value that is blank after trimming, the default from
    // folderOrDefault is shown. A non-blank value is shown as stored, untrimmed.
    const QString tlj = currentSession ? currentSession->ini().readString(iniSection, iniKey) : QString();
    m_folder->setText(tlj.trimmed().isEmpty() ? TableExchange::folderOrDefault(QString()) : tlj);
    // The folder reads whole, up to a width that still fits a small screen.
    m_folder->setMinimumWidth(qMin(m_folder->fontMetrics().horizontalAdvance(m_folder->text()) + 12,
        m_folder->fontMetrics().averageCharWidth() * 70));
    // Every table starts unticked; a run copies the tables ticked since.
    Db::exec(QStringLiteral("UPDATE GG_XTB SET XZ = ?"), { QStringLiteral("F") });
    loadTableList();
    // 324 x 177, or what its controls need where today's fonts take more room.
    resize(QSize(324, 177).expandedTo(minimumSizeHint()));
}

void TableExchangeWindow::loadTableList()
{
    m_loading = true;
    // Clears the grid, so the list can be rebuilt from the table.
    m_model->removeRows(0, m_model->rowCount());
    // Ordered by MC, so rows follow table names and row 0 is the first name.
    QSqlQuery q = Db::query(QStringLiteral("SELECT MC, SM, XZ FROM GG_XTB ORDER BY MC"));
    while (q.next()) {
        QList<QStandardItem *> row;
        for (int c = 0; c < 3; ++c) {
            auto *item = new QStandardItem(q.value(c).toString());
            // Only the flag cell is editable; names and descriptions are read-only.
            item->setEditable(c == flagColumn);
            row << item;
        }
        m_model->appendRow(row);
    }
    m_loading = false;
}

void TableExchangeWindow::onFlagChanged(int row)
{
    // Set while code fills the grid or rewrites a flag, so those changes are not written back to
    // the table.
    if (m_loading)
        return;
    QStandardItem *flag = m_model->item(row, flagColumn);
    // Anything other than T counts as F, in any case and with any spaces around it: " t " stores
    // T, "x" or an empty cell stores F.
    const QString value = flag->text().trimmed().toUpper() == QLatin1String("T")
        ? QStringLiteral("T")
        : QStringLiteral("F");
    Db::exec(QStringLiteral("UPDATE GG_XTB SET XZ = ? WHERE MC = ?"),
        { value, m_model->item(row, 0)->text() });
    // The cell is rewritten to the stored value, with m_loading set so that this write does not
    // come back here.
    if (flag->text() != value) {
        m_loading = true;
        flag->setText(value);
        m_loading = false;
    }
}

void TableExchangeWindow::chooseFolder()
{
    const QString chosen = Prompt::instance().folder(QStringLiteral("我的电脑"), m_folder->text());
    // An empty answer leaves the field as it was.
    if (!chosen.isEmpty())
        m_folder->setText(chosen);
}

void TableExchangeWindow::runExchange()
{
    QCoreApplication::processEvents();
    QString error;
    // Only the ticked tables: replacing every listed one would wipe tables the user left out.
    const QStringList tables = TableExchange::tickedTables(Db::main(), &error);
    // When the read fails, error is set and an empty list is not taken to mean nothing is ticked:
    // the run goes on to the failure message.
    if (error.isEmpty() && tables.isEmpty()) {
        ShowMsg(QStringLiteral("请先在“XZ”列选择要导入导出的数据表（填 T）！"), QStringLiteral("提示："));
        return;
    }
    const QString folder = TableExchange::folderOrDefault(m_folder->text());
    const TableExchange::FileFormat format
        = m_excel->isChecked() ? XlsxExchange::format() : TableExchange::datFormat();
    const bool exporting = m_export->isChecked();

    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The range is 1 to the table count, at least 1; with 5 tables it is 1..5, and the callback
    // sets the value to each table's number.
    m_progress->setRange(1, qMax(1, int(tables.size())));
    const auto progress = [this](int number, const QString &table) {
        m_progress->setValue(number);
        for (int r = 0; r < m_model->rowCount(); ++r) {
            // Selects the first grid row whose name matches the reported table, ignoring case, so
            // the user sees which table is being copied.
            if (m_model->item(r, 0)->text().compare(table, Qt::CaseInsensitive) == 0) {
                m_grid->selectRow(r);
                break;
            }
        }
    };
    // False when tickedTables failed, so neither branch runs and the read error is reported.
    bool ok = error.isEmpty();
    if (ok && exporting) {
        ok = TableExchange::exportTables(Db::main(), tables, folder, format, progress, &error);
    } else if (ok) {
        // Any import that is not "导入替换" adds rows; only the replace button chooses Replace.
        const auto mode = m_importReplace->isChecked() ? TableExchange::ImportMode::Replace
                                                       : TableExchange::ImportMode::Add;
        ok = TableExchange::importTables(
            Db::main(), tables, folder, format, mode, progress, &error);
    }
    // After the run the selection goes back to the first row.
    if (m_model->rowCount() > 0)
        m_grid->selectRow(0);
    m_progress->setRange(0, 1);
    m_progress->setValue(0);
    QApplication::restoreOverrideCursor();

    if (ok) {
        ShowMsg(exporting ? QStringLiteral("导出成功！") : QStringLiteral("导入成功！"),
            QStringLiteral("提示："));
    } else {
        ShowMsg(
            (exporting ? QStringLiteral("导出失败！原因：") : QStringLiteral("导入失败！原因："))
                + error,
            QStringLiteral("提示："), Prompt::Icon::Warning);
    }
}

void TableExchangeWindow::closeEvent(QCloseEvent *event)
{
    if (currentSession)
        currentSession->ini().writeString(iniSection, iniKey, m_folder->text());
    QWidget::closeEvent(event);
}
