#include "datagrid.h"

#include "prompt.h"
#include "datasetfilter.h"
#include "session.h"
#include "sqlresultmodel.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QStaticText>
#include <QtMath>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QStyledItemDelegate>
#include <QTimer>

namespace {
// Room between a footer cell's border and its text, on either side.
constexpr int footerMargin = 3;
} // namespace

// The footer row under the rows, painted in line with the columns above it.
class GridFooter : public QWidget
{
public:
    explicit GridFooter(DataGrid *grid)
        : QWidget(grid)
        , m_grid(grid)
    {
        setObjectName(QStringLiteral("footer"));
        setAutoFillBackground(true);
    }

    int preferredHeight() const { return fontMetrics().height() + 8; }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().button());
        const QAbstractItemModel *model = m_grid->model();
        if (!model)
            return;
        const int x0 = m_grid->viewport()->x() - x();
        const int frozenRight = x0 + m_grid->frozenWidth();
        const QColor line = palette().color(QPalette::Mid);
        const QColor ink = palette().color(QPalette::ButtonText);
        p.setPen(line);
        p.drawLine(0, 0, width(), 0);
        // Frozen cells first, then the scrolled ones clipped to the right of them. Cells out
        // of the painted area (scrolled away, or beside a small update) are skipped.
        const QRect painted = event->rect();
        // What is at hand: a query's count and sums not read yet are asked for, and the
        // footer is painted again when they are in.
        bool missing = false;
        auto paintCell = [&](int c, const QRect &cell) {
            if (cell.right() < painted.left() || cell.left() > painted.right())
                return;
            p.setPen(line);
            p.drawRect(cell.adjusted(0, 0, -1, -1));
            missing = missing || !m_grid->footerTextOf(c, false);
            // What does not fit is elided with a mark, never cut off at an edge: a figure
            // without its leading digits or its sign reads as another figure.
            const QString text = m_grid->footerShownText(c);
            if (text.isEmpty())
                return;
            const bool emphasised = m_grid->isFooterEmphasised(c);
            p.setFont(m_grid->footerFont(c));
            p.setPen(emphasised ? QColor(Qt::red) : ink);
            p.drawText(cell.adjusted(footerMargin, 0, -footerMargin, 0),
                Qt::AlignVCenter | Qt::TextSingleLine
                    | (m_grid->footerIsFigure(c) ? Qt::AlignRight : Qt::AlignLeft),
                text);
        };
        const int frozen = m_grid->frozenColumns();
        int frozenX = x0;
        for (int c = 0; c < qMin(frozen, model->columnCount()); ++c) {
            if (m_grid->isColumnHidden(c))
                continue;
            const int w = m_grid->columnWidth(c);
            paintCell(c, QRect(frozenX, 0, w, height()));
            frozenX += w;
        }
        p.setClipRect(QRect(frozenRight, 0, width() - frozenRight, height()));
        for (int c = frozen; c < model->columnCount(); ++c) {
            if (m_grid->isColumnHidden(c))
                continue;
            paintCell(c,
                QRect(x0 + m_grid->columnViewportPosition(c), 0, m_grid->columnWidth(c),
                    height()));
        }
        if (missing)
            m_grid->requestFooter();
    }

private:
    DataGrid *m_grid;
};

// Shows the grid's column formats and edits numbers as plain text, so a price keeps all its
// decimals (a spin box would cut it to two).
class GridDelegate : public QStyledItemDelegate
{
public:
    explicit GridDelegate(DataGrid *grid)
        : QStyledItemDelegate(grid)
        , m_grid(grid)
    {
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override
    {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QWidget *widget = opt.widget;
        QStyle *style = widget ? widget->style() : QApplication::style();
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
        const QRect textRect = opt.rect.adjusted(margin, 0, -margin, 0);
        // A one-line text (nearly every cell of a list) is drawn straight, cut with "…" where it
        // is too wide: the style's general item drawing lays the text out four times to place
        // icons, check boxes and wrapped lines the cell does not have.
        const bool plain = !(opt.features
                               & (QStyleOptionViewItem::HasCheckIndicator
                                   | QStyleOptionViewItem::HasDecoration))
            && !(opt.state & QStyle::State_Editing) && !opt.text.contains(QLatin1Char('\n'));
        if (!plain) {
            style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
            return;
        }
        // Only a selected, coloured or alternate cell has a background of its own.
        if ((opt.state & QStyle::State_Selected) || opt.backgroundBrush.style() != Qt::NoBrush
            || (opt.features & QStyleOptionViewItem::Alternate))
            style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, widget);
        QPalette::ColorGroup group
            = opt.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
        if (group == QPalette::Normal && !(opt.state & QStyle::State_Active))
            group = QPalette::Inactive;
        if (!opt.text.isEmpty()) {
            if (painter->font() != opt.font)
                painter->setFont(opt.font);
            painter->setPen(opt.palette.color(group,
                opt.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
            const Qt::Alignment align = QStyle::visualAlignment(opt.direction, opt.displayAlignment);
            const PreparedText &prepared = preparedText(opt.text, opt.font);
            if (prepared.width <= textRect.width()) {
                int x = textRect.left();
                if (align & Qt::AlignRight)
                    x = textRect.left() + textRect.width() - prepared.width;
                else if (align & Qt::AlignHCenter)
                    x = textRect.left() + (textRect.width() - prepared.width) / 2;
                int y = textRect.top();
                if (align & Qt::AlignBottom)
                    y = textRect.top() + textRect.height() - opt.fontMetrics.height();
                else if (align & Qt::AlignVCenter)
                    y = textRect.top() + (textRect.height() - opt.fontMetrics.height()) / 2;
                painter->drawStaticText(QPoint(x, y), prepared.text);
            } else {
                // Cut to the cell first, so the drawing needs no clip of its own.
                painter->drawText(textRect, int(align) | Qt::TextSingleLine | Qt::TextDontClip,
                    opt.fontMetrics.elidedText(opt.text, opt.textElideMode, textRect.width()));
            }
        }
        if (opt.state & QStyle::State_HasFocus) {
            QStyleOptionFocusRect focus;
            focus.QStyleOption::operator=(opt);
            focus.rect = opt.rect;
            focus.state |= QStyle::State_KeyboardFocusChange | QStyle::State_Item;
            focus.backgroundColor = opt.palette.color(group,
                opt.state & QStyle::State_Selected ? QPalette::Highlight : QPalette::Window);
            painter->save();
            style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, widget);
            painter->restore();
        }
    }

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (!m_grid->columnFormat(index.column()).isEmpty())
            option->text = m_grid->cellText(index);
    }

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override
    {
        if (isNumber(index))
            return new QLineEdit(parent);
        return QStyledItemDelegate::createEditor(parent, option, index);
    }

    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        if (auto *line = qobject_cast<QLineEdit *>(editor); line && isNumber(index)) {
            const QVariant v = index.data(Qt::EditRole);
            line->setText(v.isNull() ? QString() : DisplayFormat::decimalText(v));
            return;
        }
        QStyledItemDelegate::setEditorData(editor, index);
    }

    void setModelData(
        QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        if (auto *line = qobject_cast<QLineEdit *>(editor); line && isNumber(index)) {
            // One rule for every number cell: a number its column holds, or the cell keeps its
            // value and the user is told why.
            FieldType type = DataSetInfo::fieldType(index.model(), index.column());
            if (!DataSetInfo::isNumeric(type))
                type = FieldType::Float;
            QString why;
            const auto number = DataSetInfo::typedNumber(
                line->text(), type, DataSetInfo::fieldScale(index.model(), index.column()), &why);
            if (!number) {
                ShowMsg(why, QStringLiteral("提示"), Prompt::Icon::Warning);
                return;
            }
            model->setData(index, *number, Qt::EditRole);
            return;
        }
        QStyledItemDelegate::setModelData(editor, model, index);
    }

public:
    // The width the cell of `index` needs to show its whole text, as paint() draws it.
    int neededWidth(const QStyleOptionViewItem &base, const QModelIndex &index) const
    {
        QStyleOptionViewItem opt = base;
        initStyleOption(&opt, index);
        if (opt.text.isEmpty())
            return 0;
        const QWidget *widget = opt.widget;
        QStyle *style = widget ? widget->style() : QApplication::style();
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
        const int text = opt.text.contains(QLatin1Char('\n'))
            ? opt.fontMetrics.size(0, opt.text).width()
            : opt.fontMetrics.horizontalAdvance(opt.text);
        // The grid line and a pixel of rounding beside the margins.
        return text + 2 * margin + 3;
    }

private:
    bool isNumber(const QModelIndex &index) const
    {
        return DataSetInfo::isNumeric(DataSetInfo::fieldType(index.model(), index.column()))
            || DataSetInfo::isNumberValue(index.data(Qt::EditRole));
    }

    // A cell's text laid out once. Every line scanned into a bill and every keystroke of a
    // filter repaints the whole grid with mostly the same texts, and laying a text out is most
    // of what a cell costs to draw.
    struct PreparedText
    {
        QStaticText text;
        int width = 0;
    };
    const PreparedText &preparedText(const QString &text, const QFont &font) const
    {
        if (font != m_preparedFont || m_prepared.size() >= 4096) {
            m_prepared.clear();
            m_preparedFont = font;
        }
        auto it = m_prepared.find(text);
        if (it == m_prepared.end()) {
            PreparedText p;
            p.text.setTextFormat(Qt::PlainText);
            p.text.setText(text);
            p.text.prepare(QTransform(), font);
            p.width = qCeil(p.text.size().width());
            it = m_prepared.insert(text, p);
        }
        return *it;
    }

    DataGrid *m_grid;
    mutable QHash<QString, PreparedText> m_prepared;
    mutable QFont m_preparedFont;
};

// A header that measures its titles again only when they can have changed. Qt measures every
// title whenever the view lays its rows out, which each line added to a bill does; the titles
// stay the same, and the row numbers need measuring only when their count gains a digit.
class MeasuredHeader : public QHeaderView
{
public:
    MeasuredHeader(Qt::Orientation orientation, QWidget *parent)
        : QHeaderView(orientation, parent)
    {
        // As the view's own headers are.
        setSectionsClickable(true);
        setHighlightSections(true);
        // A column shown or hidden changes which titles count.
        if (orientation == Qt::Horizontal) {
            connect(this, &QHeaderView::sectionResized, this, [this](int, int before, int after) {
                if (before == 0 || after == 0)
                    m_titlesMayDiffer = true;
            });
            connect(this, &QHeaderView::sortIndicatorChanged, this,
                [this] { m_titlesMayDiffer = true; });
        }
    }

    void setModel(QAbstractItemModel *model) override
    {
        m_hint = QSize();
        m_byDigits.clear();
        if (this->model())
            disconnect(this->model(), nullptr, this, nullptr);
        QHeaderView::setModel(model);
        // Row titles are the row numbers, measured by their digits. Column titles are
        // compared with the measured ones after anything that may have changed them: a bill
        // emptied for its next number keeps its titles.
        if (model && orientation() == Qt::Horizontal) {
            auto check = [this] { m_titlesMayDiffer = true; };
            connect(model, &QAbstractItemModel::headerDataChanged, this,
                [this](Qt::Orientation o) {
                    if (o == Qt::Horizontal)
                        m_titlesMayDiffer = true;
                });
            connect(model, &QAbstractItemModel::modelReset, this, check);
            connect(model, &QAbstractItemModel::layoutChanged, this, check);
            connect(model, &QAbstractItemModel::columnsInserted, this, check);
            connect(model, &QAbstractItemModel::columnsRemoved, this, check);
            connect(model, &QAbstractItemModel::columnsMoved, this, check);
        }
    }

    QSize sizeHint() const override
    {
        if (orientation() == Qt::Vertical) {
            // The widest row number is as wide as the count's digits; none without rows. A
            // bill grows past nine lines and starts again at one: each width is measured once.
            const int digits = count() == 0 ? 0 : int(QString::number(count()).size());
            auto it = m_byDigits.constFind(digits);
            if (it == m_byDigits.cend())
                it = m_byDigits.insert(digits, QHeaderView::sizeHint());
            return *it;
        }
        if (m_hint.isValid() && m_titlesMayDiffer) {
            m_titlesMayDiffer = false;
            if (shownTitles() != m_titles)
                m_hint = QSize();
        }
        if (!m_hint.isValid()) {
            m_hint = QHeaderView::sizeHint();
            m_titles = shownTitles();
            m_titlesMayDiffer = false;
        }
        return m_hint;
    }

protected:
    void changeEvent(QEvent *event) override
    {
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
            m_hint = QSize();
            m_byDigits.clear();
        }
        QHeaderView::changeEvent(event);
    }

private:
    // What the column titles' measure depends on: the shown titles and the sorted column.
    QStringList shownTitles() const
    {
        QStringList titles;
        if (!model())
            return titles;
        titles << QString::number(isSortIndicatorShown() ? sortIndicatorSection() : -1);
        for (int i = 0; i < count(); ++i) {
            titles << (isSectionHidden(i)
                    ? QString()
                    : model()->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString());
        }
        return titles;
    }

public:
    // The width the title of a column needs, both lines of a two-level one and the sort mark.
    int titleWidth(int section) const { return sectionSizeFromContents(section).width(); }

private:
    mutable QSize m_hint;
    mutable QHash<int, QSize> m_byDigits; // row titles' hint by the row count's digits
    mutable QStringList m_titles;
    mutable bool m_titlesMayDiffer = false;
};

DataGrid::DataGrid(QWidget *parent)
    : QTableView(parent)
    , m_proxy(new DataSetFilter(this))
    , m_footer(new GridFooter(this))
{
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAlternatingRowColors(true);
    setHorizontalHeader(new MeasuredHeader(Qt::Horizontal, this));
    setVerticalHeader(new MeasuredHeader(Qt::Vertical, this));
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // No sort until a title is clicked: the data set's own order shows first.
    horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    setModel(m_proxy);
    setItemDelegate(new GridDelegate(this));
    setSortingEnabled(true);

    auto dirty = [this] { invalidateFooter(); };
    connect(m_proxy, &QAbstractItemModel::rowsInserted, this, dirty);
    connect(m_proxy, &QAbstractItemModel::rowsRemoved, this, dirty);
    connect(m_proxy, &QAbstractItemModel::dataChanged, this, dirty);
    connect(m_proxy, &QAbstractItemModel::layoutChanged, this, dirty);
    // Column positions or names may change: formats are looked up again.
    auto columnsMoved = [this] { m_formatsValid = false; };
    connect(m_proxy, &QAbstractItemModel::columnsInserted, this, columnsMoved);
    connect(m_proxy, &QAbstractItemModel::columnsRemoved, this, columnsMoved);
    connect(m_proxy, &QAbstractItemModel::columnsMoved, this, columnsMoved);
    connect(m_proxy, &QAbstractItemModel::headerDataChanged, this, columnsMoved);
    connect(m_proxy, &QAbstractItemModel::layoutChanged, this, columnsMoved);
    connect(m_proxy, &QAbstractItemModel::modelReset, this, [this] {
        m_formatsValid = false;
        applyStates();
        invalidateFooter();
    });
    connect(m_proxy, &QAbstractItemModel::columnsInserted, this, [this] { applyStates(); });
    // A new title may need more room; so may the first rows of an empty list.
    connect(m_proxy, &QAbstractItemModel::headerDataChanged, this,
        [this](Qt::Orientation o, int first, int last) {
            if (o == Qt::Horizontal)
                fitColumns(first, last, m_proxy->rowCount());
        });
    connect(m_proxy, &QAbstractItemModel::rowsInserted, this,
        [this](const QModelIndex &, int first, int last) {
            if (m_proxy->rowCount() == last - first + 1)
                fitColumns(0, columnCountOf() - 1, last + 1);
            fitCells(first, last, 0, columnCountOf() - 1, false);
        });
    // A value filled in or typed (a bill's line gets its goods after it is added) may need
    // more room than its column has.
    connect(m_proxy, &QAbstractItemModel::dataChanged, this,
        [this](const QModelIndex &from, const QModelIndex &to) {
            fitCells(from.row(), to.row(), from.column(), to.column(), true);
        });
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int col, int, int w) {
        // Hiding a column reports width 0; its width is kept for when it shows again. A width
        // not set by the grid itself was chosen (dragged, or set from outside) and stays.
        const QString f = fieldOf(col);
        if (!f.isEmpty() && w > 0) {
            ColumnState &s = columnState(f);
            s.width = w;
            if (!m_sizing)
                s.widthChosen = true;
        }
        if (m_frozenView)
            m_frozenView->setColumnWidth(col, w);
        placeOverlays();
        m_footer->update();
    });
}

DataGrid::~DataGrid() = default;

void DataGrid::setDataSet(QAbstractItemModel *model)
{
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = model;
    m_formatsValid = false;
    m_proxy->setSourceModel(model);
    forgetRowValues();
    passSumFields();
    if (auto *query = qobject_cast<SqlResultModel *>(model))
        connect(query, &SqlResultModel::aggregatesRead, this, [this] {
            m_footer->update();
            scheduleFooterFit();
        });
    if (model) {
        auto forget = [this] { forgetRowValues(); };
        connect(model, &QAbstractItemModel::modelReset, this, forget);
        connect(model, &QAbstractItemModel::rowsRemoved, this, forget);
        connect(model, &QAbstractItemModel::rowsMoved, this, forget);
        connect(model, &QAbstractItemModel::layoutChanged, this, forget);
        // Rows added or changed: the values before them stay valid, the rest are made again
        // when asked (a till's new line is the last one).
        auto forgetFrom = [this](int column, int row) {
            auto it = m_rowValues.find(column);
            if (it != m_rowValues.end() && it->size() > row)
                it->resize(row);
        };
        connect(model, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex &, int first, int) {
                for (QList<Decimal> &values : m_rowValues) {
                    if (values.size() > first)
                        values.resize(first);
                }
            });
        connect(model, &QAbstractItemModel::dataChanged, this,
            [this, forgetFrom](const QModelIndex &from, const QModelIndex &to) {
                for (int c = from.column(); c <= to.column(); ++c)
                    forgetFrom(c, from.row());
            });
    }
    applyStates();
    invalidateFooter();
    updateFrozenView();
}

int DataGrid::columnOf(const QString &field) const
{
    return DataSetInfo::fieldIndex(m_proxy, field);
}

QString DataGrid::fieldOf(int column) const
{
    return DataSetInfo::fieldName(m_proxy, column);
}

int DataGrid::columnCountOf() const
{
    return m_proxy->columnCount();
}

DataGrid::ColumnState &DataGrid::columnState(const QString &field)
{
    return m_states[field.toLower()];
}

const DataGrid::ColumnState *DataGrid::stateOf(int column) const
{
    const auto it = m_states.constFind(fieldOf(column).toLower());
    return it == m_states.cend() ? nullptr : &*it;
}

void DataGrid::setColumnTitle(const QString &field, const QString &title)
{
    m_proxy->setColumnTitle(field, title);
}

QString DataGrid::columnTitle(int column) const
{
    return m_proxy->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
}

void DataGrid::setColumnWidthOf(const QString &field, int width)
{
    ColumnState &s = columnState(field);
    s.width = width;
    s.widthChosen = width > 0;
    const int c = columnOf(field);
    if (c >= 0)
        setColumnWidth(c, width);
}

void DataGrid::setColumnStartWidth(const QString &field, int width)
{
    columnState(field).startWidth = width;
    const int c = columnOf(field);
    const ColumnState *s = stateOf(c);
    if (c < 0 || (s && s->widthChosen))
        return;
    const QScopedValueRollback<bool> sizing(m_sizing, true);
    const int shown = automaticWidth(c, m_proxy->rowCount());
    columnState(field).width = shown;
    setColumnWidth(c, shown);
}

void DataGrid::setColumnVisible(int column, bool visible)
{
    const QString f = fieldOf(column);
    if (f.isEmpty())
        return;
    columnState(f).visible = visible;
    applyColumn(column);
}

void DataGrid::setColumnVisible(const QString &field, bool visible)
{
    columnState(field).visible = visible;
    const int c = columnOf(field);
    if (c >= 0)
        applyColumn(c);
}

int DataGrid::columnWidthOf(int column) const
{
    if (!isColumnHidden(column))
        return columnWidth(column);
    const ColumnState *s = stateOf(column);
    return s && s->width > 0 ? s->width : horizontalHeader()->defaultSectionSize();
}

bool DataGrid::isColumnVisible(int column) const
{
    return column >= 0 && column < columnCountOf() && !isColumnHidden(column);
}

void DataGrid::hideField(const QString &field)
{
    setColumnVisible(field, false);
    const int c = columnOf(field);
    if (c >= 0)
        DataSetInfo::setFieldVisible(m_proxy, c, false);
}

void DataGrid::setColumnRight(const QString &field, const QString &code)
{
    columnState(field).right = code;
    const int c = columnOf(field);
    if (c >= 0)
        applyColumn(c);
}

bool DataGrid::isHiddenByRights(int column) const
{
    const ColumnState *s = stateOf(column);
    if (!s || s->right.isEmpty())
        return false;
    return !currentSession || !currentSession->hasRight(s->right);
}

void DataGrid::applyColumn(int column)
{
    const QScopedValueRollback<bool> sizing(m_sizing, true);
    const ColumnState *s = stateOf(column);
    const bool visible = (!s || s->visible) && !isHiddenByRights(column);
    setColumnHidden(column, !visible);
    if (s && s->width > 0 && columnWidth(column) != s->width)
        setColumnWidth(column, s->width);
    if (m_frozenView)
        m_frozenView->setColumnHidden(column, column >= m_frozen || !visible);
    m_footer->update();
}

void DataGrid::applyStates()
{
    const int n = columnCountOf();
    {
        const QScopedValueRollback<bool> sizing(m_sizing, true);
        for (int c = 0; c < n; ++c) {
            const ColumnState *s = stateOf(c);
            if (!s || !s->widthChosen) {
                const int width = automaticWidth(c, m_proxy->rowCount());
                columnState(fieldOf(c)).width = width;
                setColumnWidth(c, width);
            }
            applyColumn(c);
        }
    }
    updateFrozenView();
}

int DataGrid::automaticWidth(int column, int rows) const
{
    // A first width from the field's byte width, within reason; the title; the text of the
    // first rows at hand, up to a width that leaves room for other columns.
    const int size = m_proxy->headerData(column, Qt::Horizontal, GridRole::FieldSize).toInt();
    const int chars = size > 0 ? qBound(4, size, 24) : 10;
    const int title = static_cast<const MeasuredHeader *>(horizontalHeader())->titleWidth(column);
    const ColumnState *s = stateOf(column);
    const int byField = qMax(title,
        s && s->startWidth > 0 ? s->startWidth : chars * fontMetrics().averageCharWidth() + 12);
    const int widest = qMax(byField, fontMetrics().horizontalAdvance(QString(20, QChar(0x4E2D))));
    const int shown = qMin(rows, 50);
    if (shown <= 0)
        return byField;
    QStyleOptionViewItem base;
    initViewItemOption(&base);
    const auto *delegate = static_cast<const GridDelegate *>(itemDelegate());
    int content = 0;
    for (int r = 0; r < shown && content < widest; ++r)
        content = qMax(content, delegate->neededWidth(base, m_proxy->index(r, column)));
    return qMax(byField, qMin(content, widest));
}

void DataGrid::fitColumns(int first, int last, int rows)
{
    // Only widths the grid chose itself; a column never narrows under the user's eyes.
    const QScopedValueRollback<bool> sizing(m_sizing, true);
    for (int c = qMax(0, first); c <= last && c < columnCountOf(); ++c) {
        const ColumnState *s = stateOf(c);
        if (s && s->widthChosen)
            continue;
        const int width = automaticWidth(c, rows);
        if (width > columnWidthOf(c)) {
            columnState(fieldOf(c)).width = width;
            setColumnWidth(c, width);
        }
    }
}

void DataGrid::fitCells(int first, int last, int firstColumn, int lastColumn, bool texts)
{
    // A chunk of rows at a time, as a long list reads them: a figure further down may come
    // wider than the first rows' and is not to be cut when it is scrolled to.
    last = qMin(last, first + 1023);
    const QStyle *st = style();
    const int margin = st->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    const QFontMetrics metrics = fontMetrics();
    // A text takes no more than the grid's own widths give any text (a note does not push
    // every other column away); a figure takes what it needs.
    const int textLimit = metrics.horizontalAdvance(QString(20, QChar(0x4E2D)));
    for (int c = qMax(0, firstColumn); c <= lastColumn && c < columnCountOf(); ++c) {
        const bool figures = DataSetInfo::isNumeric(DataSetInfo::fieldType(m_proxy, c));
        if (isColumnHidden(c) || (!figures && !texts))
            continue;
        const ColumnState *s = stateOf(c);
        if (s && s->widthChosen)
            continue;
        // Figures are as wide as their characters are many, give or take a sign or a point:
        // only the longest few of a chunk are measured. Texts mix narrow and wide characters
        // and are measured each.
        QStringList longest;
        qsizetype most = 0;
        for (int r = first; r <= last; ++r) {
            const QString text = cellText(m_proxy->index(r, c));
            if (!figures) {
                if (!text.isEmpty() && !longest.contains(text))
                    longest << text;
                continue;
            }
            if (text.size() + 1 < most)
                continue;
            if (text.size() > most) {
                most = text.size();
                longest.removeIf([most](const QString &t) { return t.size() + 1 < most; });
            }
            if (longest.size() < 16 && !longest.contains(text))
                longest << text;
        }
        int widest = 0;
        for (const QString &text : std::as_const(longest))
            widest = qMax(widest, metrics.horizontalAdvance(text));
        if (!figures)
            widest = qMin(widest, textLimit);
        // As the cells draw it: the margins, the grid line and a pixel of rounding.
        if (widest > 0)
            widenTo(c, widest + 2 * margin + 3);
    }
}

int DataGrid::footerWidthNeeded(int column) const
{
    const std::optional<QString> text = footerTextOf(column, false);
    if (!text || text->isEmpty())
        return 0;
    // The text between the margins, and the cell's border lines.
    return QFontMetrics(footerFont(column)).horizontalAdvance(*text) + 2 * footerMargin + 2;
}

void DataGrid::widenTo(int column, int width)
{
    const ColumnState *s = stateOf(column);
    if ((s && s->widthChosen) || fieldOf(column).isEmpty() || width <= columnWidthOf(column))
        return;
    const QScopedValueRollback<bool> sizing(m_sizing, true);
    columnState(fieldOf(column)).width = width;
    setColumnWidth(column, width);
}

void DataGrid::scheduleFooterFit()
{
    if (m_footerFitPending)
        return;
    m_footerFitPending = true;
    QTimer::singleShot(0, this, [this] {
        m_footerFitPending = false;
        fitFooters();
    });
}

void DataGrid::fitFooters()
{
    if (!m_footerVisible)
        return;
    for (int c = 0; c < columnCountOf(); ++c) {
        if (!isColumnHidden(c))
            widenTo(c, footerWidthNeeded(c));
    }
}

QString DataGrid::footerShownText(int column) const
{
    const QString text = footerTextOf(column, false).value_or(QString());
    if (text.isEmpty())
        return text;
    const int room = qMax(0, columnWidth(column) - 2 * footerMargin);
    return QFontMetrics(footerFont(column)).elidedText(text, textElideMode(), room);
}

bool DataGrid::footerIsFigure(int column) const
{
    // A sum or a count is a figure whatever its column holds: a column whose every cell is
    // empty has no number to tell its type by.
    const ColumnState *s = stateOf(column);
    if (s && (s->footer == Footer::Sum || s->footer == Footer::Count))
        return true;
    return DataSetInfo::isNumeric(DataSetInfo::fieldType(m_proxy, column));
}

void DataGrid::setFooterEmphasised(const QString &field, bool emphasised)
{
    columnState(field).emphasised = emphasised;
    invalidateFooter();
}

bool DataGrid::isFooterEmphasised(int column) const
{
    const ColumnState *s = stateOf(column);
    return s && s->emphasised;
}

QFont DataGrid::footerFont(int column) const
{
    QFont f = m_footer->font();
    if (isFooterEmphasised(column))
        f.setBold(true);
    return f;
}

void DataGrid::setColumnFormat(const QString &field, const QString &format)
{
    columnState(field).format = format;
    m_formatsValid = false;
    viewport()->update();
    invalidateFooter();
}

QString DataGrid::columnFormat(int column) const
{
    // Asked for every cell painted: the formats by column are looked up once per layout.
    if (!m_formatsValid) {
        const int n = columnCountOf();
        m_formats.resize(n);
        for (int c = 0; c < n; ++c) {
            const ColumnState *s = stateOf(c);
            m_formats[c] = s ? s->format : QString();
        }
        m_formatsValid = true;
    }
    return column >= 0 && column < m_formats.size() ? m_formats.at(column) : QString();
}

QString DataGrid::figureFormat(int column) const
{
    QString format = columnFormat(column);
    if (format.isEmpty())
        format = m_proxy->headerData(column, Qt::Horizontal, GridRole::FieldDisplayFormat)
                     .toString();
    // Without a format, the exact figure at the places its column keeps (an added-up REAL
    // column carries binary noise past them).
    if (format.isEmpty())
        format = DisplayFormat::generalPattern(DataSetInfo::fieldScale(m_proxy, column));
    return format;
}

QString DataGrid::cellText(const QModelIndex &index) const
{
    const QString format = columnFormat(index.column());
    if (format.isEmpty())
        return index.data(Qt::DisplayRole).toString();
    const QVariant v = index.data(Qt::EditRole);
    return v.isNull() ? QString() : DisplayFormat::formatNumber(v, format);
}

void DataGrid::setPriceColumns(const QStringList &fields)
{
    const QString format = currentSession ? currentSession->PriceFormat : QString();
    for (const QString &f : fields)
        setColumnFormat(f, format);
}

void DataGrid::setFooter(const QString &field, Footer kind, const QString &text)
{
    ColumnState &s = columnState(field);
    s.footer = kind;
    s.footerText = text;
    passSumFields();
    invalidateFooter();
}

void DataGrid::passSumFields()
{
    auto *query = qobject_cast<SqlResultModel *>(m_source.data());
    if (!query)
        return;
    QStringList fields;
    for (auto it = m_states.cbegin(); it != m_states.cend(); ++it) {
        if (it->footer == Footer::Sum)
            fields << it.key();
    }
    query->setSumFields(fields);
}

void DataGrid::requestFooter() const
{
    if (SqlResultModel *query = wholeQuery())
        query->requestAggregates();
}

void DataGrid::setFooterText(const QString &field, const QString &text)
{
    setFooter(field, Footer::Text, text);
}

void DataGrid::setFooterVisible(bool visible)
{
    m_footerVisible = visible;
    m_footer->setVisible(visible);
    updateGeometries();
}

void DataGrid::invalidateFooter()
{
    m_footerValid = false;
    m_footerCache.clear();
    m_footer->update();
    scheduleFooterFit();
    Q_EMIT footerChanged();
}

void DataGrid::forgetRowValues()
{
    m_rowValues.clear();
}

SqlResultModel *DataGrid::wholeQuery() const
{
    // An unfiltered grid over a query stands for its whole result.
    auto *query = qobject_cast<SqlResultModel *>(m_source.data());
    return query && (!m_proxy->isFiltering() || m_proxy->filtersInDatabase()) ? query : nullptr;
}

qint64 DataGrid::shownRowCount() const
{
    return *shownRowCountOf(true);
}

std::optional<qint64> DataGrid::shownRowCountOf(bool mayQuery) const
{
    // A query's count that could not be read stays unknown (-1), never the rows read so far.
    if (SqlResultModel *query = wholeQuery())
        return mayQuery ? std::optional<qint64>(query->totalRowCount()) : query->knownRowCount();
    return m_proxy->rowCount();
}

QString DataGrid::footerSum(const QString &field) const
{
    return *footerSumOf(columnOf(field), true);
}

std::optional<QString> DataGrid::footerSumOf(int c, bool mayQuery) const
{
    if (c < 0)
        return QStringLiteral("0");
    if (SqlResultModel *query = wholeQuery())
        return mayQuery ? std::optional<QString>(query->columnSum(c)) : query->knownColumnSum(c);
    const QAbstractItemModel *src = m_proxy->sourceModel();
    if (!src)
        return QStringLiteral("0");
    QList<Decimal> &values = m_rowValues[c];
    const int sourceRows = src->rowCount();
    if (values.size() > sourceRows)
        values.clear();
    values.reserve(sourceRows);
    for (int r = int(values.size()); r < sourceRows; ++r) {
        DecimalSum one;
        one.add(src->index(r, c).data(Qt::EditRole));
        values.append(one.count() > 0 ? one.value() : Decimal::invalid());
    }
    Decimal sum;
    const int rows = m_proxy->rowCount();
    for (int r = 0; r < rows; ++r) {
        const Decimal &d = values.at(m_proxy->mapToSource(m_proxy->index(r, c)).row());
        if (d.isValid())
            sum += d;
    }
    return sum.toString();
}

QString DataGrid::footerText(int column) const
{
    return *footerTextOf(column, true);
}

std::optional<QString> DataGrid::footerTextOf(int column, bool mayQuery) const
{
    if (!m_footerValid) {
        m_footerCache.clear();
        m_footerValid = true;
    }
    const auto cached = m_footerCache.constFind(column);
    if (cached != m_footerCache.cend())
        return *cached;
    const ColumnState *s = stateOf(column);
    std::optional<QString> text = QString();
    if (s) {
        switch (s->footer) {
        case Footer::None:
            break;
        case Footer::Text:
            text = s->footerText;
            break;
        case Footer::Count:
            if (const std::optional<qint64> n = shownRowCountOf(mayQuery))
                text = *n >= 0 ? QString::number(*n) : QString();
            else
                text.reset();
            break;
        case Footer::Sum: {
            if (const std::optional<QString> sum = footerSumOf(column, mayQuery))
                text = sum->isEmpty() ? QString()
                                      : DisplayFormat::formatNumber(*sum, figureFormat(column));
            else
                text.reset();
            break;
        }
        }
    }
    // What is not known yet is not kept: the next paint asks again.
    if (text)
        m_footerCache.insert(column, *text);
    return text;
}

void DataGrid::setEditable(bool editable)
{
    m_editable = editable;
    setEditTriggers(editable ? (QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                        | QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked)
                             : QAbstractItemView::NoEditTriggers);
}

void DataGrid::setFilterFields(const QStringList &fields)
{
    m_proxy->setFilterFields(fields);
}

void DataGrid::setFilterText(const QString &text)
{
    m_proxy->setFilterText(text);
}

void DataGrid::moveToNextCell()
{
    const QModelIndex cur = currentIndex();
    if (!cur.isValid())
        return;
    const int n = columnCountOf();
    for (int c = cur.column() + 1; c < n; ++c) {
        if (!isColumnHidden(c)) {
            setCurrentIndex(m_proxy->index(cur.row(), c));
            return;
        }
    }
    if (cur.row() + 1 < m_proxy->rowCount()) {
        for (int c = 0; c < n; ++c) {
            if (!isColumnHidden(c)) {
                setCurrentIndex(m_proxy->index(cur.row() + 1, c));
                return;
            }
        }
    }
    Q_EMIT enterPastEnd();
}

void DataGrid::keyPressEvent(QKeyEvent *event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && m_editable && state() != QAbstractItemView::EditingState
        && event->modifiers() == Qt::NoModifier) {
        moveToNextCell();
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void DataGrid::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint)
{
    QTableView::closeEditor(editor, hint);
    // The delegate closes with SubmitModelCache on Enter: go on to the next cell.
    if (m_editable && hint == QAbstractItemDelegate::SubmitModelCache)
        moveToNextCell();
}

int DataGrid::frozenWidth() const
{
    int w = 0;
    for (int c = 0; c < m_frozen && c < columnCountOf(); ++c) {
        if (!isColumnHidden(c))
            w += columnWidth(c);
    }
    return w;
}

void DataGrid::setFrozenColumns(int count)
{
    m_frozen = qMax(0, count);
    updateFrozenView();
}

void DataGrid::updateFrozenView()
{
    if (m_frozen <= 0) {
        if (m_frozenView)
            m_frozenView->hide();
        m_footer->update();
        return;
    }
    if (!m_frozenView) {
        // The leading columns drawn again over the left edge, so they stay while the rest
        // scrolls sideways; it shares the model, the selection and the vertical position.
        m_frozenView = new QTableView(this);
        m_frozenView->setObjectName(QStringLiteral("frozenColumns"));
        m_frozenView->setFocusPolicy(Qt::NoFocus);
        m_frozenView->verticalHeader()->hide();
        m_frozenView->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        m_frozenView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_frozenView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_frozenView->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        m_frozenView->setFrameShape(QFrame::NoFrame);
        m_frozenView->setEditTriggers(QAbstractItemView::NoEditTriggers);
        m_frozenView->setModel(m_proxy);
        m_frozenView->setSelectionModel(selectionModel());
        m_frozenView->verticalHeader()->setDefaultSectionSize(
            verticalHeader()->defaultSectionSize());
        connect(m_frozenView->verticalScrollBar(), &QAbstractSlider::valueChanged,
            verticalScrollBar(), &QAbstractSlider::setValue);
        connect(verticalScrollBar(), &QAbstractSlider::valueChanged,
            m_frozenView->verticalScrollBar(), &QAbstractSlider::setValue);
    }
    for (int c = 0; c < columnCountOf(); ++c) {
        m_frozenView->setColumnHidden(c, c >= m_frozen || isColumnHidden(c));
        m_frozenView->setColumnWidth(c, columnWidth(c));
    }
    m_frozenView->show();
    placeOverlays();
}

// Raising tells a widget of its new place every time, even when it is already on top, and
// the overlays are placed again at every layout of the grid: each is raised only when some
// other child of the grid lies above it (the two overlays never meet).
static void raiseOverOthers(QWidget *overlay, const QWidget *otherOverlay)
{
    const QObjectList &siblings = overlay->parentWidget()->children();
    for (auto it = siblings.crbegin(); it != siblings.crend(); ++it) {
        if (*it == overlay)
            return;
        if (*it != otherOverlay && (*it)->isWidgetType()) {
            overlay->raise();
            return;
        }
    }
}

void DataGrid::placeOverlays()
{
    const QRect vp = viewport()->geometry();
    if (m_footerVisible) {
        const int fh = m_footer->preferredHeight();
        m_footer->setGeometry(frameWidth(), vp.bottom() + 1, width() - 2 * frameWidth(), fh);
        raiseOverOthers(m_footer, m_frozenView);
    }
    if (m_frozenView && m_frozenView->isVisible()) {
        const int top
            = horizontalHeader()->isVisible() ? horizontalHeader()->geometry().top() : vp.top();
        m_frozenView->setGeometry(vp.left(), top, frozenWidth(), vp.bottom() + 1 - top);
        m_frozenView->horizontalHeader()->setFixedHeight(horizontalHeader()->height());
        m_frozenView->verticalScrollBar()->setRange(
            verticalScrollBar()->minimum(), verticalScrollBar()->maximum());
        m_frozenView->verticalScrollBar()->setValue(verticalScrollBar()->value());
        raiseOverOthers(m_frozenView, m_footer);
    }
}

void DataGrid::updateGeometries()
{
    // Changing the margins resizes the viewport, which comes back here: once is enough.
    if (m_inGeometry)
        return;
    m_inGeometry = true;
    QTableView::updateGeometries();
    const QMargins m = viewportMargins();
    const int fh = m_footerVisible ? m_footer->preferredHeight() : 0;
    if (m.bottom() != fh) {
        setViewportMargins(m.left(), m.top(), m.right(), fh);
        // The base class measured the rows against the taller viewport.
        const int total = verticalHeader()->length();
        verticalScrollBar()->setPageStep(viewport()->height());
        verticalScrollBar()->setRange(0, qMax(0, total - viewport()->height()));
    }
    placeOverlays();
    m_inGeometry = false;
}

void DataGrid::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    // The viewport's resizes come here too; those made by the layout are placed at its end.
    if (!m_inGeometry)
        placeOverlays();
}

void DataGrid::scrollContentsBy(int dx, int dy)
{
    QTableView::scrollContentsBy(dx, dy);
    if (dx != 0)
        m_footer->update();
}
