/*
 * Edits a band-based report template on screen: ReportDesigner is the dialog that owns the
 * template, DesignCanvas draws its bands and objects at a pixels-per-millimetre scale and turns
 * mouse drags into geometry changes, and a stacked side panel shows the page, the selected band or
 * the selected object. Every change first copies the whole template onto an undo list
 * (beginChange, or the copy taken at the top of applyProperties); endChange then marks it
 * modified, resizes and repaints the canvas and refills the panel. The selection is a band index
 * and an object index, -1 meaning none, and select hands in the panel's pending edits before
 * moving it. m_loading stops applyProperties while code fills the panel. Preview and check run the
 * template against the caller's data or, without it, against rows made up from the names the
 * template uses.
 */
#include "reportdesigner.h"

#include "pagesetupwidget.h"
#include "apppaths.h"
#include "expression.h"
#include "printsink.h"
#include "prompt.h"
#include "reportrenderer.h"

#include <QCheckBox>
#include <QDir>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QFontComboBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QSpinBox>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace report {

namespace {

// Grid in millimetres that drag offsets snap to; it is also the arrow-key step without Shift.
constexpr double snapMm = 0.5;
// Side in pixels of the filled resize square drawn at the selected object's bottom-right corner;
// the hit tests widen it by 2 px on every side.
constexpr int handlePx = 7;
// Undo depth: once the list grows past this, beginChange and applyProperties drop the oldest
// snapshot.
constexpr int maxUndo = 100;

double snap(double mm)
{
    return std::round(mm / snapMm) * snapMm;
}

// The object's text box: several lines; the text is handed in when the box loses the focus
// or on Ctrl+Enter.
class PropertyTextEdit : public QPlainTextEdit
{
public:
    // Set by buildPanel to applyProperties and cleared in the designer's destructor; both handlers
    // below test it before calling it.
    std::function<void()> finished;

protected:
    void focusOutEvent(QFocusEvent *event) override
    {
        QPlainTextEdit::focusOutEvent(event);
        if (finished)
            finished();
    }
    // Ctrl+Enter is consumed and not passed to the base class, so it hands the text in without
    // inserting a line break; a plain Enter still starts a new line.
    void keyPressEvent(QKeyEvent *event) override
    {
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
            && (event->modifiers() & Qt::ControlModifier)) {
            if (finished)
                finished();
            return;
        }
        QPlainTextEdit::keyPressEvent(event);
    }
};

// A fixed value for each barcode type, used only to draw the barcode on the canvas; the object's
// own text is written over it, not encoded.
QString sampleBarcode(BarcodeType t)
{
    switch (t) {
    case BarcodeType::Ean13:
        return QStringLiteral("690123456789");
    case BarcodeType::Ean8:
        return QStringLiteral("9638507");
    default:
        return QStringLiteral("ABC123");
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------

DesignCanvas::DesignCanvas(ReportDesigner *designer) : QWidget(designer), m_d(designer)
{
    // Mouse tracking lets mouseMoveEvent run with no button held, which it needs to change the
    // cursor on hover; StrongFocus lets a click give the canvas the keys the arrow handling needs.
    setObjectName(QStringLiteral("DesignCanvas"));
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xe8, 0xe8, 0xe8));
    setPalette(pal);
}

// The scale is pixels per millimetre, kept within 1 to 12; the zoom box passes 3.5 × percent /
// 100, so 50% to 200% gives 1.75 to 7. The scroll area does not resize the canvas, so it is
// resized to its new sizeHint here.
void DesignCanvas::setScale(double s)
{
    m_scale = std::clamp(s, 1.0, 12.0);
    updateGeometry();
    resize(sizeHint());
    update();
}

// Stacks the bands from y = 10: each gets a caption strip of stripHeight, then its height × scale,
// then a 6 px gap. At scale 3.5 a first band of 20 mm starts at 10 + stripHeight and is 70 px
// high. An index past the last band returns a zero-height rect where a further band would begin,
// and sizeHint uses that for the total height.
QRectF DesignCanvas::bandRect(int band) const
{
    const ReportTemplate &t = m_d->reportTemplate();
    const double width = t.page.printableRect().width() * m_scale;
    double y = 10;
    for (int i = 0; i < t.bands.size(); ++i) {
        y += stripHeight;
        const double h = t.bands[i].height * m_scale;
        if (i == band)
            return QRectF(20, y, width, h);
        y += h + 6;
    }
    return QRectF(20, y, width, 0);
}

// An index out of range returns an empty rect, which mouseMoveEvent checks with isValid. A line
// may have a negative width or height because it runs from top-left to bottom-right, so its rect
// is normalized and grown by 2 px; a horizontal line of zero height can still be clicked that way.
QRectF DesignCanvas::objectRect(int band, int object) const
{
    const ReportTemplate &t = m_d->reportTemplate();
    if (band < 0 || band >= t.bands.size() || object < 0 || object >= t.bands[band].objects.size())
        return {};
    const QRectF b = bandRect(band);
    const QRectF g = t.bands[band].objects[object].geometry;
    QRectF r(b.x() + g.x() * m_scale, b.y() + g.y() * m_scale, g.width() * m_scale,
             g.height() * m_scale);
    if (t.bands[band].objects[object].kind == ObjectKind::Line)
        r = r.normalized().adjusted(-2, -2, 2, 2);
    return r;
}

// Width is the printable page width in pixels plus 20 px on each side; height runs to the end of
// the last band plus 40 px.
QSize DesignCanvas::sizeHint() const
{
    const ReportTemplate &t = m_d->reportTemplate();
    const QRectF last = bandRect(int(t.bands.size()));
    return QSize(int(t.page.printableRect().width() * m_scale) + 40, int(last.bottom()) + 40);
}

// Draws each band's objects in list order, so later objects cover earlier ones; mousePressEvent
// hit-tests them in reverse order for the same reason.
void DesignCanvas::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const ReportTemplate &t = m_d->reportTemplate();
    for (int b = 0; b < t.bands.size(); ++b) {
        const Band &band = t.bands[b];
        const QRectF area = bandRect(b);
        const QRectF strip(area.x(), area.y() - stripHeight, area.width(), stripHeight);
        // The caption strip is highlighted only when the band itself is selected, not one of its
        // objects.
        const bool bandSelected = b == m_d->selectedBand() && m_d->selectedObject() < 0;
        p.fillRect(strip, bandSelected ? QColor(0x9c, 0xc3, 0xe6) : QColor(0xc8, 0xd2, 0xdc));
        QString caption = bandCaption(band.type);
        if (!band.dataSet.isEmpty())
            caption += QStringLiteral("：") + band.dataSet;
        if (!band.condition.isEmpty())
            caption += QStringLiteral("：") + band.condition;
        if (band.columns > 1)
            caption += QStringLiteral("（每行 %1 个）").arg(band.columns);
        if (band.autoColumns)
            caption += QStringLiteral("（自动列：每个字段一列，“转为固定列”后可编辑）");
        p.setPen(Qt::black);
        p.setFont(font());
        p.drawText(strip.adjusted(4, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, caption);
        p.fillRect(area, Qt::white);
        p.setPen(QPen(QColor(0xb0, 0xb0, 0xb0), 1, Qt::DashLine));
        p.drawRect(area);
        // For a band printed several times across, one divider is drawn, at the end of the first
        // column. The width is columnWidth when set, otherwise the band width minus the gaps
        // shared evenly: 3 columns with 2 mm gaps on a 63 mm band give (63 − 4) / 3 ≈ 19.7 mm.
        if (band.columns > 1) {
            const double cw = band.columnWidth > 0
                ? band.columnWidth * m_scale
                : (area.width() - (band.columns - 1) * band.columnGap * m_scale) / band.columns;
            p.drawLine(QPointF(area.x() + cw, area.top()), QPointF(area.x() + cw, area.bottom()));
        }
        p.save();
        // Clipping to the band, plus 1 px for its border, keeps objects that stick out from
        // painting over the strips and bands next to it.
        p.setClipRect(area.adjusted(-1, -1, 1, 1));
        for (int o = 0; o < band.objects.size(); ++o) {
            const ReportObject &obj = band.objects[o];
            const QRectF r = QRectF(area.x() + obj.geometry.x() * m_scale,
                                    area.y() + obj.geometry.y() * m_scale,
                                    obj.geometry.width() * m_scale, obj.geometry.height() * m_scale);
            QPen pen(obj.color);
            // Line width is stored in millimetres; at least 1 px so thin lines stay visible when
            // zoomed out.
            pen.setWidthF(std::max(1.0, obj.lineWidth * m_scale));
            pen.setStyle(obj.lineStyle);
            switch (obj.kind) {
            case ObjectKind::Text: {
                if (obj.background.isValid())
                    p.fillRect(r, obj.background);
                QFont f(obj.fontFamily);
                // Points to millimetres is × 25.4 / 72, then × scale to pixels: 9 pt at scale 3.5
                // is 3.175 mm, about 11 px; at least 1 px.
                f.setPixelSize(std::max(1, int(obj.fontSize * 25.4 / 72 * m_scale)));
                f.setBold(obj.bold);
                f.setItalic(obj.italic);
                f.setUnderline(obj.underline);
                p.setFont(f);
                p.setPen(obj.color);
                // The text is inset by textPaddingX millimetres on the left and right, scaled like
                // everything else.
                p.drawText(r.adjusted(textPaddingX * m_scale, 0, -textPaddingX * m_scale, 0),
                           int(obj.alignment) | (obj.wordWrap ? Qt::TextWordWrap : 0), obj.text);
                p.setPen(pen);
                drawFrame(p, r, obj.frame);
                // A text without a frame gets a faint dotted outline so its box can be seen and
                // grabbed on the canvas.
                if (!obj.frame) {
                    p.setPen(QPen(QColor(0xd0, 0xd0, 0xd0), 1, Qt::DotLine));
                    p.drawRect(r);
                }
                break;
            }
            case ObjectKind::Line:
                p.setPen(pen);
                // Drawn corner to corner of the geometry, so a negative width or height makes the
                // line run the other way.
                p.drawLine(r.topLeft(), r.bottomRight());
                break;
            case ObjectKind::Rect:
                p.setPen(pen);
                p.setBrush(obj.background.isValid() ? QBrush(obj.background) : QBrush(Qt::NoBrush));
                p.drawRect(r);
                p.setBrush(Qt::NoBrush);
                break;
            case ObjectKind::Picture:
                p.setPen(QPen(Qt::darkGray, 1, Qt::DashLine));
                p.drawRect(r);
                p.drawText(r, Qt::AlignCenter, QStringLiteral("图片\n%1").arg(obj.text));
                break;
            case ObjectKind::Barcode: {
                QFont f(obj.fontFamily);
                f.setPixelSize(std::max(1, int(obj.fontSize * 25.4 / 72 * m_scale)));
                // The barcode is drawn from the sample value of its type, and the object's own
                // text is written over it in blue at the top left.
                paintBarcode(p, r, encodeBarcode(obj.barcodeType, sampleBarcode(obj.barcodeType)),
                             obj.showText, f);
                p.setPen(QPen(Qt::blue, 1, Qt::DotLine));
                p.drawText(r, Qt::AlignTop | Qt::AlignLeft, obj.text);
                break;
            }
            }
            // The selection box comes from objectRect, so a line gets its widened box; the filled
            // square at the bottom right is the grip mousePressEvent looks for.
            if (b == m_d->selectedBand() && o == m_d->selectedObject()) {
                p.setPen(QPen(QColor(0x1e, 0x6f, 0xd9), 1.5));
                p.setBrush(Qt::NoBrush);
                const QRectF sel = objectRect(b, o);
                p.drawRect(sel);
                p.fillRect(QRectF(sel.right() - handlePx, sel.bottom() - handlePx, handlePx, handlePx),
                           QColor(0x1e, 0x6f, 0xd9));
            }
        }
        p.restore();
    }
}

// For each band in turn the press checks its bottom edge (within 3 px, starts a height drag), then
// its objects topmost first, then the band or its caption strip, which selects the band alone; a
// press outside every band clears the selection. The starting height or geometry is kept so
// mouseMoveEvent works from the press point, not by adding up moves.
void DesignCanvas::mousePressEvent(QMouseEvent *event)
{
    setFocus();
    const QPointF pos = event->position();
    const ReportTemplate &t = m_d->reportTemplate();
    m_drag = Drag::None;
    m_dragged = false;
    m_dragStart = pos;
    for (int b = 0; b < t.bands.size(); ++b) {
        const QRectF area = bandRect(b);
        const QRectF strip(area.x(), area.y() - stripHeight, area.width(), stripHeight);
        // This test comes before the objects, so within 3 px of a band's bottom edge the press
        // always changes the band height, even over an object.
        if (std::abs(pos.y() - area.bottom()) <= 3 && pos.x() >= area.left() && pos.x() <= area.right()) {
            m_d->select(b, -1);
            m_drag = Drag::BandHeight;
            m_startHeight = t.bands[b].height;
            return;
        }
        // A point up to 3 px outside the band area still counts as inside it.
        if (!area.adjusted(-3, -3, 3, 3).contains(pos) && !strip.contains(pos))
            continue;
        if (!strip.contains(pos)) {
            // Topmost object first: the last drawn.
            for (int o = int(t.bands[b].objects.size()) - 1; o >= 0; --o) {
                const QRectF r = objectRect(b, o);
                if (!r.adjusted(-2, -2, 2, 2).contains(pos))
                    continue;
                m_d->select(b, o);
                m_startGeometry = t.bands[b].objects[o].geometry;
                const QRectF handle(r.right() - handlePx - 2, r.bottom() - handlePx - 2,
                                    handlePx + 4, handlePx + 4);
                // The grip area is the drawn square widened by 2 px on each side; inside it the
                // press resizes, elsewhere on the object it moves.
                m_drag = handle.contains(pos) ? Drag::Resize : Drag::Move;
                return;
            }
        }
        m_d->select(b, -1);
        return;
    }
    m_d->select(-1, -1);
}

void DesignCanvas::mouseMoveEvent(QMouseEvent *event)
{
    const QPointF pos = event->position();
    // With no drag under way the move only sets the cursor, the same tests a press would make.
    if (m_drag == Drag::None) {
        // Show what a press here would do.
        Qt::CursorShape shape = Qt::ArrowCursor;
        const ReportTemplate &t = m_d->reportTemplate();
        for (int b = 0; b < t.bands.size(); ++b) {
            if (std::abs(pos.y() - bandRect(b).bottom()) <= 3)
                shape = Qt::SizeVerCursor;
        }
        const QRectF sel = objectRect(m_d->selectedBand(), m_d->selectedObject());
        if (sel.isValid() && QRectF(sel.right() - handlePx - 2, sel.bottom() - handlePx - 2,
                                    handlePx + 4, handlePx + 4).contains(pos))
            shape = Qt::SizeFDiagCursor;
        setCursor(shape);
        return;
    }
    // Offsets are in millimetres from the press point, snapped. A move under 0.25 mm rounds to 0
    // (0.24 / 0.5 = 0.48, rounded to 0), so a plain click neither adds an undo entry nor marks the
    // template changed.
    const double dx = snap((pos.x() - m_dragStart.x()) / m_scale);
    const double dy = snap((pos.y() - m_dragStart.y()) / m_scale);
    if (!m_dragged && dx == 0 && dy == 0)
        return;
    // The snapshot is taken once, at the first real movement, so a whole drag undoes in one step.
    if (!m_dragged) {
        m_d->beginChange();
        m_dragged = true;
    }
    if (m_drag == Drag::BandHeight) {
        // A band's height can not be dragged below 2 mm.
        if (Band *band = m_d->currentBand())
            band->height = std::max(2.0, m_startHeight + dy);
        updateGeometry();
        resize(sizeHint());
    } else if (ReportObject *o = m_d->currentObject()) {
        if (m_drag == Drag::Move) {
            // Position is the start geometry plus the offset, held at 0 or more so an object can
            // not be dragged past the band's top or left edge.
            o->geometry.moveTo(std::max(0.0, m_startGeometry.x() + dx),
                               std::max(0.0, m_startGeometry.y() + dy));
        } else {
            // A line may get a negative width or height to point up or left; other objects keep at
            // least 1 mm.
            const bool line = o->kind == ObjectKind::Line;
            o->geometry.setWidth(line ? m_startGeometry.width() + dx
                                      : std::max(1.0, m_startGeometry.width() + dx));
            o->geometry.setHeight(line ? m_startGeometry.height() + dy
                                       : std::max(1.0, m_startGeometry.height() + dy));
        }
    }
    update();
}

// endChange is called only when mouseMoveEvent called beginChange, keeping the two paired.
void DesignCanvas::mouseReleaseEvent(QMouseEvent *)
{
    if (m_dragged)
        m_d->endChange();
    m_drag = Drag::None;
    m_dragged = false;
}

// Runs the press logic to select what was clicked, drops the drag it may have started, and for an
// object moves focus to the text box with its text selected.
void DesignCanvas::mouseDoubleClickEvent(QMouseEvent *event)
{
    mousePressEvent(event);
    m_drag = Drag::None;
    if (m_d->currentObject())
        m_d->editText();
}

void DesignCanvas::keyPressEvent(QKeyEvent *event)
{
    // Arrow keys move the selection rather than scroll the page.
    m_d->keyPressEvent(event);
}

// ---------------------------------------------------------------------------------------------

ReportDesigner::ReportDesigner(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ReportDesigner"));
    setWindowTitle(QStringLiteral("报表设计"));
    // Adds a maximize button to the dialog's title bar.
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    // Shop PCs often have 1024x768 screens: never larger than the screen.
    QSize size(1100, 760);
    // Bounded to 95% of the usable screen: an available 1024 × 728 gives 972 × 691 instead of 1100
    // × 760.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableSize() * 0.95);
    resize(size);

    auto *bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("DesignerToolBar"));
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Adds a text-only tool bar action, names it so findChild can find it below, and connects it
    // to the given handler.
    auto add = [this, bar](const char *name, const QString &text, auto slot) {
        QAction *a = bar->addAction(text);
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    add("actSave", QStringLiteral("保存"), [this] { save(); })->setShortcut(QKeySequence::Save);
    add("actUndo", QStringLiteral("撤销"), [this] { undo(); })->setShortcut(QKeySequence::Undo);
    add("actPreview", QStringLiteral("预览"), [this] { preview(); });
    add("actCheck", QStringLiteral("检查"), [this] { check(); })
        ->setToolTip(QStringLiteral("检查打印格式中的字段和表达式"));
    add("actExplicitColumns", QStringLiteral("转为固定列"), [this] { convertToExplicitColumns(); })
        ->setToolTip(QStringLiteral("把自动列变成可以编辑的列，已添加的对象保留"));
    bar->addSeparator();
    add("actText", QStringLiteral("文本"), [this] { addObject(ObjectKind::Text); });
    add("actBarcode", QStringLiteral("条码"), [this] { addObject(ObjectKind::Barcode); });
    add("actLine", QStringLiteral("线条"), [this] { addObject(ObjectKind::Line); });
    add("actRect", QStringLiteral("矩形"), [this] { addObject(ObjectKind::Rect); });
    add("actPicture", QStringLiteral("图片"), [this] { addObject(ObjectKind::Picture); });
    add("actCopy", QStringLiteral("复制"), [this] { duplicateSelected(); })
        ->setToolTip(QStringLiteral("复制选中的对象"));
    add("actDelete", QStringLiteral("删除"), [this] { deleteSelected(); })
        ->setShortcut(QKeySequence::Delete);
    // Tool tips are set afterwards by action name; a name with no matching action is skipped.
    const QList<QPair<const char *, QString>> tips = {
        {"actSave", QStringLiteral("保存打印格式（Ctrl+S）")},
        {"actUndo", QStringLiteral("撤销上一步（Ctrl+Z）")},
        {"actPreview", QStringLiteral("用当前数据预览")},
        {"actText", QStringLiteral("添加文字，可用[字段]插入数据")},
        {"actBarcode", QStringLiteral("添加条码")},
        {"actLine", QStringLiteral("添加线条")},
        {"actRect", QStringLiteral("添加矩形框")},
        {"actPicture", QStringLiteral("添加图片（文件或字段）")},
        {"actDelete", QStringLiteral("删除选中的对象（Delete）")},
    };
    for (const auto &tip : tips) {
        if (QAction *a = findChild<QAction *>(QLatin1String(tip.first)))
            a->setToolTip(tip.second);
    }
    bar->addSeparator();
    auto *bandMenu = new QMenu(this);
    // The add-band menu lists the band types in this order; each entry calls addBand with its
    // type.
    for (BandType t : {BandType::ReportTitle, BandType::PageHeader, BandType::ColumnHeader,
                       BandType::GroupHeader, BandType::MasterData, BandType::GroupFooter,
                       BandType::ColumnFooter, BandType::PageFooter, BandType::Summary}) {
        QAction *a = bandMenu->addAction(bandCaption(t));
        a->setObjectName(QStringLiteral("actBand_") + bandTypeName(t));
        connect(a, &QAction::triggered, this, [this, t] { addBand(t); });
    }
    auto *bandButton = new QToolButton(bar);
    bandButton->setObjectName(QStringLiteral("btnAddBand"));
    bandButton->setText(QStringLiteral("添加区域"));
    bandButton->setMenu(bandMenu);
    bandButton->setPopupMode(QToolButton::InstantPopup);
    bar->addWidget(bandButton);
    add("actRemoveBand", QStringLiteral("删除区域"), [this] { removeSelectedBand(); });
    bar->addSeparator();
    auto *zoom = new QComboBox(bar);
    zoom->setObjectName(QStringLiteral("ZoomBox"));
    for (int z : {50, 75, 100, 150, 200})
        zoom->addItem(QStringLiteral("%1%").arg(z), z);
    // Index 2 is 100%; it is set before currentIndexChanged is connected below, so it does not
    // call setScale.
    zoom->setCurrentIndex(2);
    bar->addWidget(zoom);
    add("actClose", QStringLiteral("关闭"), [this] { close(); });

    m_canvas = new DesignCanvas(this);
    m_scroll = new QScrollArea(this);
    m_scroll->setWidget(m_canvas);
    // The canvas keeps its own size, from sizeHint at the current scale, and the scroll area
    // scrolls over it; every change that alters the size resizes it explicitly.
    m_scroll->setWidgetResizable(false);
    connect(zoom, &QComboBox::currentIndexChanged, this,
            [this, zoom](int i) { m_canvas->setScale(3.5 * zoom->itemData(i).toInt() / 100.0); });

    buildPanel();
    auto *split = new QSplitter(this);
    split->addWidget(m_scroll);
    split->addWidget(m_panels);
    split->setStretchFactor(0, 1);
    split->setSizes({800, 300});

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(bar);
    layout->addWidget(split, 1);
    // The mouse and key handling at a glance, for staff who open the designer once a year.
    auto *hint = new QLabel(QStringLiteral(
        "单击选中对象，拖动移动，拖动右下角的小方块改变大小，拖动区域下边改变区域高度；"
        "方向键微调（Shift 加大步长），Delete 删除，双击对象修改文字。"));
    hint->setObjectName(QStringLiteral("HintLabel"));
    hint->setContentsMargins(6, 2, 6, 4);
    hint->setWordWrap(true);
    hint->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    layout->addWidget(hint);
    // Sizes the canvas and fills the side panel once everything is laid out.
    m_canvas->resize(m_canvas->sizeHint());
    loadProperties();
}

ReportDesigner::~ReportDesigner()
{
    // The side panel's editors report focus loss while they are destroyed; by then the
    // template is gone.
    for (QObject *child : findChildren<QObject *>())
        child->disconnect(this);
    // The text box's callback is not a signal connection, so the loop above does not reach it; it
    // is cleared here.
    static_cast<PropertyTextEdit *>(m_text)->finished = nullptr;
}

// Builds the three panel pages in the order loadProperties selects them by index: 0 the page, 1 a
// band, 2 an object. Editors hand in on finished edits (editingFinished, toggled, activated, focus
// loss), not on every keystroke, and each hand-in runs applyProperties.
void ReportDesigner::buildPanel()
{
    m_panels = new QStackedWidget(this);
    m_panels->setObjectName(QStringLiteral("PropertyPanel"));
    m_panels->setMinimumWidth(280);

    // 0: the page (nothing selected).
    auto *pagePage = new QWidget;
    auto *pf = new QVBoxLayout(pagePage);
    pf->addWidget(new QLabel(QStringLiteral("点击对象或区域以修改其属性。")));
    m_page = new PageSetupWidget;
    pf->addWidget(m_page);
    pf->addStretch();

    // 1: a band.
    auto *bandPage = new QWidget;
    auto *bf = new QFormLayout(bandPage);
    m_bandHeight = new QDoubleSpinBox;
    m_bandHeight->setObjectName(QStringLiteral("PropBandHeight"));
    m_bandHeight->setRange(1, 400);
    m_bandHeight->setSuffix(QStringLiteral(" 毫米"));
    m_dataSet = new QComboBox;
    m_dataSet->setObjectName(QStringLiteral("PropDataSet"));
    m_dataSet->setEditable(true);
    m_columns = new QSpinBox;
    m_columns->setObjectName(QStringLiteral("PropColumns"));
    // The range 1 to maxColumns keeps a band from being set to zero columns, which the canvas
    // divides by.
    m_columns->setRange(1, maxColumns);
    auto mmSpin = [](const char *name, double max) {
        auto *s = new QDoubleSpinBox;
        s->setObjectName(QLatin1String(name));
        s->setRange(0, max);
        s->setDecimals(1);
        s->setSingleStep(0.5);
        s->setSuffix(QStringLiteral(" 毫米"));
        return s;
    };
    m_columnWidth = mmSpin("PropColumnWidth", 1000);
    // At 0 the box shows this text, and a zero column width makes the canvas split the band width
    // evenly.
    m_columnWidth->setSpecialValueText(QStringLiteral("平分纸宽"));
    m_columnGap = mmSpin("PropColumnGap", 200);
    m_rowGap = mmSpin("PropRowGap", 200);
    m_startPosition = new QSpinBox;
    m_startPosition->setObjectName(QStringLiteral("PropStartPosition"));
    // Shown counting from 1 and stored counting from 0: loadProperties adds 1 and applyProperties
    // takes 1 away.
    m_startPosition->setRange(1, maxStartPosition + 1);
    m_startPosition->setToolTip(QStringLiteral("已用过一部分的标签纸：从第几个标签开始打印"));
    m_newPageAfter = new QCheckBox(QStringLiteral("每页一个（标签打印机）"));
    m_newPageAfter->setObjectName(QStringLiteral("PropNewPageAfter"));
    m_autoColumns = new QCheckBox(QStringLiteral("自动列（每个字段一列）"));
    m_autoColumns->setObjectName(QStringLiteral("PropAutoColumns"));
    m_groupCondition = new QComboBox;
    m_groupCondition->setObjectName(QStringLiteral("PropGroupCondition"));
    m_groupCondition->setEditable(true);
    bf->addRow(QStringLiteral("高度："), m_bandHeight);
    bf->addRow(QStringLiteral("数据集："), m_dataSet);
    bf->addRow(QStringLiteral("每行个数："), m_columns);
    bf->addRow(QStringLiteral("标签宽度："), m_columnWidth);
    bf->addRow(QStringLiteral("左右间距："), m_columnGap);
    bf->addRow(QStringLiteral("上下间距："), m_rowGap);
    bf->addRow(QStringLiteral("起始位置："), m_startPosition);
    bf->addRow(QString(), m_newPageAfter);
    bf->addRow(QString(), m_autoColumns);
    bf->addRow(QStringLiteral("分组依据："), m_groupCondition);

    // 2: an object.
    auto *objPage = new QWidget;
    auto *of = new QFormLayout(objPage);
    auto *text = new PropertyTextEdit;
    // The text box hands its text in on focus loss or Ctrl+Enter, not on each change.
    text->finished = [this] { applyProperties(); };
    m_text = text;
    m_text->setObjectName(QStringLiteral("PropText"));
    m_text->setTabChangesFocus(true);
    m_text->setFixedHeight(64);
    m_text->setToolTip(QStringLiteral("可以写多行；[字段] 或 [表达式|格式] 插入数据"));
    m_field = new QComboBox;
    m_field->setObjectName(QStringLiteral("PropField"));
    m_font = new QFontComboBox;
    m_font->setObjectName(QStringLiteral("PropFont"));
    m_size = new QDoubleSpinBox;
    m_size->setObjectName(QStringLiteral("PropSize"));
    m_size->setRange(4, 96);
    auto check = [](const char *name, const QString &text) {
        auto *c = new QCheckBox(text);
        c->setObjectName(QLatin1String(name));
        return c;
    };
    m_bold = check("PropBold", QStringLiteral("粗体"));
    m_italic = check("PropItalic", QStringLiteral("斜体"));
    m_underline = check("PropUnderline", QStringLiteral("下划线"));
    m_align = new QComboBox;
    m_align->setObjectName(QStringLiteral("PropAlign"));
    m_align->addItem(QStringLiteral("左对齐"), int(Qt::AlignLeft));
    m_align->addItem(QStringLiteral("居中"), int(Qt::AlignHCenter));
    m_align->addItem(QStringLiteral("右对齐"), int(Qt::AlignRight));
    m_valign = new QComboBox;
    m_valign->setObjectName(QStringLiteral("PropVAlign"));
    m_valign->addItem(QStringLiteral("顶端"), int(Qt::AlignTop));
    m_valign->addItem(QStringLiteral("居中"), int(Qt::AlignVCenter));
    m_valign->addItem(QStringLiteral("底端"), int(Qt::AlignBottom));
    m_format = new QComboBox;
    m_format->setObjectName(QStringLiteral("PropFormat"));
    m_format->setEditable(true);
    // The empty first item means no format.
    for (const char *f : {"", "0.00", "#,##0.00", "0.##", "0", "¥0.00", "yyyy-MM-dd", "yyyy年M月d日",
                          "HH:mm"})
        m_format->addItem(QString::fromUtf8(f));
    m_frame = check("PropFrame", QStringLiteral("四边"));
    // Left, top, right, bottom: the same order as the sides arrays in loadProperties and
    // applyProperties.
    const char *sideNames[] = {"PropFrameLeft", "PropFrameTop", "PropFrameRight", "PropFrameBottom"};
    const char *sideTexts[] = {"左", "上", "右", "下"};
    for (int i = 0; i < 4; ++i)
        m_frameSides[i] = check(sideNames[i], QString::fromUtf8(sideTexts[i]));
    m_lineWidth = new QDoubleSpinBox;
    m_lineWidth->setObjectName(QStringLiteral("PropLineWidth"));
    m_lineWidth->setRange(0.05, 5);
    m_lineWidth->setDecimals(2);
    m_lineWidth->setSingleStep(0.1);
    m_lineWidth->setSuffix(QStringLiteral(" 毫米"));
    m_lineStyle = new QComboBox;
    m_lineStyle->setObjectName(QStringLiteral("PropLineStyle"));
    m_lineStyle->addItem(QStringLiteral("实线"), int(Qt::SolidLine));
    m_lineStyle->addItem(QStringLiteral("虚线"), int(Qt::DashLine));
    m_lineStyle->addItem(QStringLiteral("点线"), int(Qt::DotLine));
    m_lineStyle->addItem(QStringLiteral("点划线"), int(Qt::DashDotLine));
    m_wrap = check("PropWrap", QStringLiteral("自动折行"));
    m_stretch = check("PropStretch", QStringLiteral("自动加高"));
    m_stretch->setToolTip(QStringLiteral("文字放不下时区域随之加高"));
    // Each item keeps its colour as "#rrggbb" in its data; the "无" item holds an empty string,
    // which chosenColour turns into an invalid colour, so only the background box can clear its
    // colour.
    auto colourBox = [](const char *name, bool withNone) {
        auto *c = new QComboBox;
        c->setObjectName(QLatin1String(name));
        c->setEditable(true);
        c->setToolTip(QStringLiteral("选一种颜色，或输入 #rrggbb"));
        if (withNone)
            c->addItem(QStringLiteral("无"), QString());
        const QList<QPair<const char *, const char *>> colours = {
            {"黑色", "#000000"}, {"红色", "#ff0000"}, {"蓝色", "#0000ff"}, {"绿色", "#008000"},
            {"灰色", "#808080"}, {"浅灰", "#d9d9d9"}, {"浅黄", "#ffffcc"}, {"白色", "#ffffff"}};
        for (const auto &colour : colours)
            c->addItem(QString::fromUtf8(colour.first), QString::fromLatin1(colour.second));
        return c;
    };
    m_color = colourBox("PropColor", false);
    m_background = colourBox("PropBackground", true);
    m_barcode = new QComboBox;
    m_barcode->setObjectName(QStringLiteral("PropBarcode"));
    for (BarcodeType t : {BarcodeType::Ean13, BarcodeType::Ean8, BarcodeType::Code128, BarcodeType::Code39,
                          BarcodeType::Auto})
        m_barcode->addItem(barcodeTypeName(t), int(t));
    m_showText = check("PropShowText", QStringLiteral("条码下显示数字"));
    m_keepAspect = check("PropKeepAspect", QStringLiteral("保持图片比例"));
    m_pictureButton = new QPushButton(QStringLiteral("选择图片..."));
    m_pictureButton->setObjectName(QStringLiteral("PropPictureFile"));
    m_pictureButton->setAutoDefault(false);
    auto spin = [](const char *name) {
        auto *s = new QDoubleSpinBox;
        s->setObjectName(QLatin1String(name));
        // The same range serves position and size, so a line's negative width or height can be
        // shown and kept.
        s->setRange(-500, 1000);
        s->setDecimals(1);
        s->setSingleStep(0.5);
        return s;
    };
    m_x = spin("PropX");
    m_y = spin("PropY");
    m_w = spin("PropW");
    m_h = spin("PropH");
    auto row = [](std::initializer_list<QWidget *> widgets) {
        auto *l = new QHBoxLayout;
        for (QWidget *w : widgets)
            l->addWidget(w);
        l->addStretch();
        return l;
    };
    of->addRow(QStringLiteral("文本："), m_text);
    of->addRow(QStringLiteral("插入字段："), m_field);
    of->addRow(QStringLiteral("字体："), m_font);
    of->addRow(QStringLiteral("字号："), m_size);
    of->addRow(row({m_bold, m_italic, m_underline}));
    of->addRow(QStringLiteral("水平对齐："), m_align);
    of->addRow(QStringLiteral("垂直对齐："), m_valign);
    of->addRow(row({m_wrap, m_stretch}));
    of->addRow(QStringLiteral("格式："), m_format);
    of->addRow(QStringLiteral("边框："), row({m_frame}));
    of->addRow(QString(), row({m_frameSides[0], m_frameSides[1], m_frameSides[2], m_frameSides[3]}));
    of->addRow(QStringLiteral("线宽："), m_lineWidth);
    of->addRow(QStringLiteral("线型："), m_lineStyle);
    of->addRow(QStringLiteral("文字颜色："), m_color);
    of->addRow(QStringLiteral("填充颜色："), m_background);
    of->addRow(QStringLiteral("条码类型："), m_barcode);
    of->addRow(QString(), m_showText);
    of->addRow(QStringLiteral("图片："), row({m_pictureButton, m_keepAspect}));
    of->addRow(QStringLiteral("位置(毫米)："), row({m_x, m_y}));
    of->addRow(QStringLiteral("大小(毫米)："), row({m_w, m_h}));

    auto *objScroll = new QScrollArea;
    objScroll->setWidget(objPage);
    objScroll->setWidgetResizable(true);
    objScroll->setFrameShape(QFrame::NoFrame);
    auto *bandScroll = new QScrollArea;
    bandScroll->setWidget(bandPage);
    bandScroll->setWidgetResizable(true);
    bandScroll->setFrameShape(QFrame::NoFrame);
    m_panels->addWidget(pagePage);
    m_panels->addWidget(bandScroll);
    m_panels->addWidget(objScroll);

    // Combo boxes use activated, which fires only on a user choice, so filling them from code in
    // loadProperties does not write back; editable ones also hand in when their line edit
    // finishes.
    auto apply = [this] { applyProperties(); };
    connect(m_page, &PageSetupWidget::changed, this, apply);
    connect(m_font, &QFontComboBox::currentFontChanged, this, apply);
    for (QDoubleSpinBox *s : {m_size, m_x, m_y, m_w, m_h, m_bandHeight, m_lineWidth, m_columnWidth,
                              m_columnGap, m_rowGap})
        connect(s, &QDoubleSpinBox::editingFinished, this, apply);
    for (QSpinBox *s : {m_columns, m_startPosition})
        connect(s, &QSpinBox::editingFinished, this, apply);
    for (QCheckBox *c : {m_bold, m_italic, m_underline, m_wrap, m_stretch, m_showText, m_keepAspect,
                         m_newPageAfter, m_autoColumns, m_frameSides[0], m_frameSides[1],
                         m_frameSides[2], m_frameSides[3]})
        connect(c, &QCheckBox::toggled, this, apply);
    // "四边" sets or clears every side at once.
    connect(m_frame, &QCheckBox::toggled, this, [this](bool on) {
        if (m_loading)
            return;
        m_loading = true;
        for (QCheckBox *side : m_frameSides)
            side->setChecked(on);
        m_loading = false;
        applyProperties();
    });
    for (QComboBox *c : {m_align, m_valign, m_barcode, m_lineStyle})
        connect(c, &QComboBox::activated, this, apply);
    for (QComboBox *c : {m_format, m_dataSet, m_groupCondition, m_color, m_background}) {
        connect(c, &QComboBox::activated, this, apply);
        connect(c->lineEdit(), &QLineEdit::editingFinished, this, apply);
    }
    connect(m_pictureButton, &QPushButton::clicked, this, &ReportDesigner::choosePicture);
    // Item 0 is the blank entry; the box is put back on it after each insert so it always shows
    // blank.
    connect(m_field, &QComboBox::activated, this, [this](int index) {
        const QString field = m_field->itemText(index);
        if (index <= 0 || field.isEmpty())
            return;
        // A barcode or picture takes the field alone; a text adds it where the cursor is.
        const ReportObject *o = currentObject();
        if (o && o->kind != ObjectKind::Text)
            m_text->setPlainText(field);
        else if (m_text->hasFocus())
            m_text->insertPlainText(field);
        else
            m_text->setPlainText(m_text->toPlainText() + field);
        m_field->setCurrentIndex(0);
        applyProperties();
    });
}

// Resets the path, undo list, modified flag and selection first; on a load failure it returns
// false with these already reset. A file that does not exist yet starts a new template titled
// after the file's base name, with a 20 mm page header and an 8 mm data band.
bool ReportDesigner::openFile(const QString &path, QString *error)
{
    m_path = path;
    m_undo.clear();
    m_modified = false;
    m_band = m_object = -1;
    if (!QFile::exists(path)) {
        // A new template: a page header and a data band to start from.
        m_tmpl = ReportTemplate();
        // completeBaseName drops only the last suffix: "invoice.v2.rpt" gives "invoice.v2".
        m_tmpl.title = QFileInfo(path).completeBaseName();
        m_tmpl.addBand(BandType::PageHeader, 20);
        m_tmpl.addBand(BandType::MasterData, 8);
    } else if (!m_tmpl.load(path, error)) {
        return false;
    }
    setWindowTitle(QStringLiteral("报表设计 - %1").arg(QFileInfo(path).fileName()));
    refreshFieldList();
    m_canvas->resize(m_canvas->sizeHint());
    loadProperties();
    m_canvas->update();
    return true;
}

// The field list shows the data's columns, so it is rebuilt with the new data.
void ReportDesigner::setPreviewData(const ReportData &data)
{
    m_previewData = data;
    refreshFieldList();
}

// Returns a pointer into m_tmpl's lists. beginChange copies m_tmpl into the undo list, and Qt
// containers share data on copy, so the next non-const access to m_tmpl detaches it; a pointer
// taken before beginChange points into the snapshot and must be fetched again after it.
ReportObject *ReportDesigner::currentObject()
{
    Band *b = currentBand();
    if (!b || m_object < 0 || m_object >= b->objects.size())
        return nullptr;
    return &b->objects[m_object];
}

Band *ReportDesigner::currentBand()
{
    if (m_band < 0 || m_band >= m_tmpl.bands.size())
        return nullptr;
    return &m_tmpl.bands[m_band];
}

// Callers call this before touching m_tmpl and endChange afterwards.
void ReportDesigner::beginChange()
{
    m_undo << m_tmpl;
    if (m_undo.size() > maxUndo)
        m_undo.removeFirst();
}

void ReportDesigner::endChange()
{
    m_modified = true;
    m_canvas->resize(m_canvas->sizeHint());
    m_canvas->update();
    loadProperties();
}

void ReportDesigner::select(int band, int object)
{
    applyProperties();   // an edit still open in the side panel belongs to the old selection
    setSelection(band, object);
}

// Unlike select, it does not hand in the panel first; undo uses it because the panel's contents
// belong to the template just replaced. A band index out of range clears both indices; an object
// index out of range keeps the band.
void ReportDesigner::setSelection(int band, int object)
{
    m_band = band;
    m_object = object;
    if (!currentBand())
        m_band = m_object = -1;
    else if (!currentObject())
        m_object = -1;
    loadProperties();
    m_canvas->update();
}

// Without a valid band the object goes into the last data band, since the loop keeps the last
// match, else the first band, else a new 20 mm page header.
void ReportDesigner::addObject(ObjectKind kind)
{
    if (!currentBand()) {
        // Into the data band, else the first band, else a new page header.
        m_band = -1;
        for (int i = 0; i < m_tmpl.bands.size(); ++i) {
            if (m_tmpl.bands[i].type == BandType::MasterData)
                m_band = i;
        }
        if (m_band < 0 && !m_tmpl.bands.isEmpty())
            m_band = 0;
    }
    beginChange();
    if (m_band < 0) {
        m_tmpl.addBand(BandType::PageHeader, 20);
        m_band = 0;
    }
    Band &band = m_tmpl.bands[m_band];
    ReportObject o;
    o.kind = kind;
    switch (kind) {
    case ObjectKind::Text:
        o.text = QStringLiteral("文本");
        o.geometry = QRectF(2, 1, 40, 6);
        break;
    case ObjectKind::Line:
        o.geometry = QRectF(2, 1, 60, 0);
        break;
    case ObjectKind::Rect:
        o.geometry = QRectF(2, 1, 40, 10);
        break;
    case ObjectKind::Picture:
        o.geometry = QRectF(2, 1, 20, 20);
        o.text = QStringLiteral("log.jpg");
        break;
    case ObjectKind::Barcode:
        o.geometry = QRectF(2, 1, 50, 15);
        o.barcodeType = BarcodeType::Ean13;
        o.fontSize = 8;
        o.text = band.dataSet.isEmpty() ? QStringLiteral("[TXM]")
                                        : QStringLiteral("[%1.TXM]").arg(band.dataSet);
        break;
    }
    // A new object never lands exactly on another one.
    int n = 0;
    for (const ReportObject &x : band.objects) {
        if (x.geometry.topLeft() == o.geometry.topLeft() + QPointF(n * 3, 0))
            ++n;
    }
    o.geometry.translate(n * 3, 0);
    // Named by its place in the band: a band that already holds three objects names the new one
    // Object4.
    o.name = QStringLiteral("Object%1").arg(band.objects.size() + 1);
    // The band grows to fit: an 8 mm band given a barcode from y = 1 with height 15 (bottom 16)
    // becomes 17 mm high.
    if (o.geometry.bottom() > band.height)
        band.height = o.geometry.bottom() + 1;
    band.objects << o;
    m_object = int(band.objects.size()) - 1;
    endChange();
}

void ReportDesigner::deleteSelected()
{
    if (!currentObject())
        return;
    beginChange();
    m_tmpl.bands[m_band].objects.removeAt(m_object);
    m_object = -1;
    endChange();
}

// The copy goes 2 mm right and down from the original, lands at the end of the list and becomes
// the selection.
void ReportDesigner::duplicateSelected()
{
    if (!currentObject())
        return;
    beginChange();
    Band &band = m_tmpl.bands[m_band];
    ReportObject copy = band.objects[m_object];
    copy.geometry.translate(2, 2);
    copy.name = QStringLiteral("Object%1").arg(band.objects.size() + 1);
    band.objects << copy;
    m_object = int(band.objects.size()) - 1;
    endChange();
}

void ReportDesigner::editText()
{
    m_text->setFocus();
    m_text->selectAll();
}

// Opens the chooser in the folder of the current picture, resolved by AppPaths::file from the
// object's text.
void ReportDesigner::choosePicture()
{
    ReportObject *o = currentObject();
    if (!o || o->kind != ObjectKind::Picture)
        return;
    const QString start = QFileInfo(AppPaths::file(o->text.trimmed())).absolutePath();
    const QString chosen = Prompt::instance().openFile(
        QStringLiteral("选择图片"), start,
        QStringLiteral("图片文件 (*.png *.jpg *.jpeg *.bmp *.gif)"));
    if (chosen.isEmpty())
        return;
    // A picture inside the program folder is kept by its relative path, so the folder can move.
    const QString home = QDir(AppPaths::home()).absolutePath();
    QString path = QDir::cleanPath(QFileInfo(chosen).absoluteFilePath());
    // The separator in the prefix keeps a sibling such as "<home>2/..." from matching;
    // "<home>/images/logo.png" is stored as "images/logo.png".
    if (path.startsWith(home + QLatin1Char('/')))
        path = QDir(home).relativeFilePath(path);
    m_text->setPlainText(path);
    applyProperties();
}

void ReportDesigner::addBand(BandType type)
{
    beginChange();
    // Data bands start at 8 mm and other bands at 12 mm; a new data band is bound to the last data
    // set of the preview data.
    Band &b = m_tmpl.addBand(type, type == BandType::MasterData ? 8 : 12);
    if (type == BandType::MasterData && !m_previewData.dataSets.isEmpty())
        b.dataSet = m_previewData.dataSets.constLast().first;
    // The new band's index is found by comparing addresses, since addBand returns a reference, not
    // an index.
    for (int i = 0; i < m_tmpl.bands.size(); ++i) {
        if (&m_tmpl.bands[i] == &b)
            m_band = i;
    }
    m_object = -1;
    endChange();
}

void ReportDesigner::removeSelectedBand()
{
    if (!currentBand())
        return;
    // Asks for confirmation only when the band holds objects; an empty band is removed at once.
    if (!currentBand()->objects.isEmpty()
        && Ask(QStringLiteral("确定删除区域“%1”及其中的全部对象吗？").arg(bandCaption(currentBand()->type)))
               != Prompt::Answer::Yes)
        return;
    beginChange();
    m_tmpl.bands.removeAt(m_band);
    m_band = m_object = -1;
    endChange();
}

void ReportDesigner::moveSelected(double dxMm, double dyMm)
{
    ReportObject *o = currentObject();
    if (!o)
        return;
    beginChange();
    // Fetched again after beginChange, since the snapshot makes the earlier pointer point into
    // shared data.
    o = currentObject();
    o->geometry.translate(dxMm, dyMm);
    endChange();
}

void ReportDesigner::resizeSelected(double dwMm, double dhMm)
{
    if (!currentObject())
        return;
    beginChange();
    ReportObject *o = currentObject();
    // Width and height stay at 0 or more.
    o->geometry.setWidth(std::max(0.0, o->geometry.width() + dwMm));
    o->geometry.setHeight(std::max(0.0, o->geometry.height() + dhMm));
    endChange();
}

// Restores the latest snapshot and marks the template modified even when this brings back the
// saved state; the kept selection indices are checked again against the restored template.
void ReportDesigner::undo()
{
    if (m_undo.isEmpty())
        return;
    m_tmpl = m_undo.takeLast();
    m_modified = true;
    setSelection(m_band, m_object);
    m_canvas->resize(m_canvas->sizeHint());
}

// Returns the caller's data when it has data sets or a variables function. Otherwise makes data
// sets from every data set a band names or an expression uses, with the fields the expressions
// use: the data band's set gets 3 rows, every other set 1.
ReportData ReportDesigner::previewData() const
{
    if (!m_previewData.dataSets.isEmpty() || m_previewData.variables)
        return m_previewData;
    // Without the caller's data every field shows its own name (a number where the template
    // calculates with it), three lines of the data band.
    QMap<QString, QStringList> fields;
    QSet<QString> numeric;   // "dataset.field" and bare names used as numbers
    // Parses every [...] part of a text and records each dataset.field it names, and which names
    // are used as numbers; parts that do not parse are skipped.
    auto scan = [&](const QString &text) {
        for (const expr::Segment &seg : expr::splitText(text)) {
            if (!seg.isExpression)
                continue;
            const expr::NodePtr node = expr::parse(seg.expression, nullptr);
            if (!node)
                continue;
            for (const expr::NameUse &use : expr::namesOf(*node)) {
                if (use.asNumber)
                    numeric.insert((use.dataSet + QLatin1Char('.') + use.field).toLower());
                if (use.dataSet.isEmpty())
                    continue;
                QStringList &list = fields[use.dataSet];
                if (!list.contains(use.field, Qt::CaseInsensitive))
                    list << use.field;
            }
        }
    };
    for (const Band &b : m_tmpl.bands) {
        // A band's data set gets an entry even with no fields, so it still yields rows.
        if (!b.dataSet.isEmpty() && !fields.contains(b.dataSet))
            fields[b.dataSet] = {};
        scan(b.condition);
        for (const ReportObject &o : b.objects)
            scan(o.text);
    }
    ReportData data;
    const Band *master = m_tmpl.masterBand();
    for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
        auto ds = std::make_shared<MemoryDataSet>(it.value());
        // The data set of the template's data band, compared without regard to case, gets three
        // rows so repeated rows show in the preview.
        const int rows = master && master->dataSet.compare(it.key(), Qt::CaseInsensitive) == 0 ? 3 : 1;
        for (int r = 0; r < rows; ++r) {
            QVariantList values;
            for (const QString &f : it.value()) {
                // A TXM field gets a fixed digit string so barcodes can be drawn; numeric fields
                // get the row number 1, 2, 3; any other field gets its own name.
                if (f.compare(QLatin1String("TXM"), Qt::CaseInsensitive) == 0)
                    values << QStringLiteral("690123456789");
                else if (numeric.contains((it.key() + QLatin1Char('.') + f).toLower()))
                    values << r + 1;
                else
                    values << f;
            }
            ds->addRow(values);
        }
        data.add(it.key(), ds);
    }
    // Bare names used as numbers give 1; every other name gives itself in angle brackets, such as
    // "<NAME>".
    data.variables = [numeric](const QString &name) -> QVariant {
        if (numeric.contains(QLatin1Char('.') + name.toLower()))
            return 1;
        return QStringLiteral("<%1>").arg(name);
    };
    return data;
}

void ReportDesigner::preview()
{
    // Hands in an edit still open in the panel, so the preview shows it.
    applyProperties();
    ReportEngine engine(m_tmpl);
    engine.setData(previewData());
    // The preview lists the template's problems in its status line.
    PrintSink::instance().preview(engine.run(), this);
}

QStringList ReportDesigner::check()
{
    applyProperties();
    const QStringList problems = checkTemplate(m_tmpl, previewData());
    if (problems.isEmpty()) {
        ShowMsg(QStringLiteral("没有发现问题。"));
    } else {
        // Shows at most 20 problems plus a line with the total; the full list is returned.
        QStringList shown = problems.mid(0, 20);
        if (problems.size() > shown.size())
            shown << QStringLiteral("……共 %1 处").arg(problems.size());
        ShowMsg(QStringLiteral("打印格式有以下问题：\n") + shown.join(QLatin1Char('\n')),
                QStringLiteral("提示"), Prompt::Icon::Warning);
    }
    return problems;
}

bool ReportDesigner::convertToExplicitColumns()
{
    // The last data band using automatic columns is the one converted.
    applyProperties();
    int index = -1;
    for (int i = 0; i < m_tmpl.bands.size(); ++i) {
        if (m_tmpl.bands[i].type == BandType::MasterData && m_tmpl.bands[i].autoColumns)
            index = i;
    }
    if (index < 0) {
        ShowMsg(QStringLiteral("数据区域没有使用自动列。"));
        return false;
    }
    // The column names must come from the caller's data; the made-up preview data is not used
    // here.
    const DataSetPtr ds = m_previewData.find(m_tmpl.bands[index].dataSet);
    if (!ds || ds->columnCount() == 0) {
        ShowMsg(QStringLiteral("没有“%1”的数据，无法知道有哪些列。请从报表窗口的“设计”按钮打开设计。")
                    .arg(m_tmpl.bands[index].dataSet),
                QStringLiteral("提示"), Prompt::Icon::Warning);
        return false;
    }
    beginChange();
    expandAutoColumns(m_tmpl, ds.get());
    // The band's objects are rebuilt by expandAutoColumns, so the selection is cleared rather than
    // left on an index that may no longer match.
    m_band = m_object = -1;
    endChange();
    refreshFieldList();
    return true;
}

bool ReportDesigner::save()
{
    applyProperties();   // tool bar buttons take no focus, so a typed text is not handed in yet
    QString error;
    // Creates the template's folder when it does not exist yet.
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    if (!m_tmpl.save(m_path, &error)) {
        ShowMsg(error, QStringLiteral("提示"), Prompt::Icon::Warning);
        return false;
    }
    m_modified = false;
    return true;
}

// Escape and closing the window both come here. Yes saves and closes unless saving fails; No
// closes without saving; Cancel keeps the window open.
void ReportDesigner::reject()
{
    applyProperties();
    if (m_modified) {
        const Prompt::Answer a = Ask(QStringLiteral("当前还没有保存，是否现在保存？"),
                                     QStringLiteral("提示"), Prompt::YesNoCancel);
        if (a == Prompt::Answer::Cancel || (a == Prompt::Answer::Yes && !save()))
            return;   // QDialog's close event then keeps the window open
        m_modified = false;
    }
    QDialog::reject();
}

void ReportDesigner::keyPressEvent(QKeyEvent *event)
{
    // The arrow keys act only when the canvas has the focus and an object is selected; each press
    // is its own undo step, moving 0.5 mm, or 5 mm with Shift.
    if (currentObject() && m_canvas->hasFocus()) {
        const double step = event->modifiers() & Qt::ShiftModifier ? 5 : snapMm;
        switch (event->key()) {
        case Qt::Key_Left:
            moveSelected(-step, 0);
            return;
        case Qt::Key_Right:
            moveSelected(step, 0);
            return;
        case Qt::Key_Up:
            moveSelected(0, -step);
            return;
        case Qt::Key_Down:
            moveSelected(0, step);
            return;
        case Qt::Key_Delete:
            deleteSelected();
            return;
        default:
            break;
        }
    }
    // Enter must not close the designer.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Enter moves the focus on instead of reaching QDialog, which would accept the dialog.
        focusNextChild();
        return;
    }
    QDialog::keyPressEvent(event);
}

void ReportDesigner::refreshFieldList()
{
    // m_loading keeps the panel from writing back while the two combo boxes are refilled.
    m_loading = true;
    m_field->clear();
    m_field->addItem(QString());
    QStringList names;
    for (const auto &e : m_previewData.dataSets) {
        if (!e.second)
            continue;
        names << e.first;
        // The caller's data sets list all their columns, as "[set.field]".
        for (int c = 0; c < e.second->columnCount(); ++c)
            m_field->addItem(QStringLiteral("[%1.%2]").arg(e.first, e.second->columnName(c)));
    }
    // Fields the template already prints, so they can be placed again without preview data.
    QStringList used;
    for (const Band &b : m_tmpl.bands) {
        for (const ReportObject &o : b.objects) {
            for (const expr::Segment &seg : expr::splitText(o.text)) {
                const expr::NodePtr node = seg.isExpression ? expr::parse(seg.expression, nullptr)
                                                            : nullptr;
                if (!node)
                    continue;
                for (const expr::NameUse &use : expr::namesOf(*node)) {
                    // A data set the caller gave lists its own fields; a misspelt one is not
                    // offered again.
                    if (use.dataSet.isEmpty() || m_previewData.find(use.dataSet))
                        continue;
                    const QString item = QStringLiteral("[%1.%2]").arg(use.dataSet, use.field);
                    if (m_field->findText(item, Qt::MatchFixedString) < 0
                        && !used.contains(item, Qt::CaseInsensitive))
                        used << item;
                }
            }
        }
    }
    used.sort(Qt::CaseInsensitive);
    m_field->addItems(used);
    // Names that need no data set, offered after the data fields.
    for (const char *s : {"[PAGE#]", "[TOTALPAGES]", "[DATE]", "[TIME]", "[LINE#]", "[TITLE]"})
        m_field->addItem(QLatin1String(s));
    for (const Band &b : m_tmpl.bands) {
        if (!b.dataSet.isEmpty() && !names.contains(b.dataSet, Qt::CaseInsensitive))
            names << b.dataSet;
    }
    // The data set list is the caller's sets, then those bands name, then these common names when
    // not already there, all compared without regard to case.
    for (const char *s : {"header", "lines", "company", "list", "labels"}) {
        if (!names.contains(QLatin1String(s), Qt::CaseInsensitive))
            names << QLatin1String(s);
    }
    m_dataSet->clear();
    m_dataSet->addItem(QString());
    m_dataSet->addItems(names);
    m_loading = false;
}

// An object selection shows page 2, a band alone page 1, nothing page 0; the flag keeps the
// handlers from writing the values back while they are filled in.
void ReportDesigner::loadProperties()
{
    m_loading = true;
    if (ReportObject *o = currentObject()) {
        m_panels->setCurrentIndex(2);
        m_text->setPlainText(o->text);
        m_font->setCurrentFont(QFont(o->fontFamily));
        // Remembers what the box showed, so applyProperties can tell whether the user actually
        // picked another font.
        m_shownFamily = m_font->currentFont().family();
        // Show the template's own font name (宋体), not the stand-in this computer draws it with.
        if (m_font->isEditable() && !o->fontFamily.isEmpty())
            m_font->setEditText(o->fontFamily);
        m_size->setValue(o->fontSize);
        m_bold->setChecked(o->bold);
        m_italic->setChecked(o->italic);
        m_underline->setChecked(o->underline);
        // Horizontal centre is tested first and left is the default; vertically, neither top nor
        // bottom means centre.
        m_align->setCurrentIndex(o->alignment & Qt::AlignHCenter ? 1 : o->alignment & Qt::AlignRight ? 2 : 0);
        m_valign->setCurrentIndex(o->alignment & Qt::AlignTop ? 0 : o->alignment & Qt::AlignBottom ? 2 : 1);
        m_format->setCurrentText(o->format);
        m_frame->setChecked(o->frame == FrameAll);
        const int sides[] = {FrameLeft, FrameTop, FrameRight, FrameBottom};
        for (int i = 0; i < 4; ++i)
            m_frameSides[i]->setChecked(o->frame & sides[i]);
        m_lineWidth->setValue(o->lineWidth);
        // A line style the box does not list shows as its first item, solid.
        m_lineStyle->setCurrentIndex(std::max(0, m_lineStyle->findData(int(o->lineStyle))));
        m_wrap->setChecked(o->wordWrap);
        m_stretch->setChecked(o->stretch);
        auto showColour = [](QComboBox *box, const QColor &c) {
            // A colour is shown by matching its "#rrggbb" data, an invalid one by the empty data
            // of the "无" item; with no match the name is typed into the box.
            const int i = box->findData(c.isValid() ? c.name() : QString());
            if (i >= 0)
                box->setCurrentIndex(i);
            else
                box->setEditText(c.name());
        };
        showColour(m_color, o->color);
        showColour(m_background, o->background);
        m_barcode->setCurrentIndex(m_barcode->findData(int(o->barcodeType)));
        m_showText->setChecked(o->showText);
        m_keepAspect->setChecked(o->keepAspect);
        // Editors that do not apply to the object's kind are disabled but still filled, so
        // applyProperties writes the same values back unchanged.
        const bool text = o->kind == ObjectKind::Text;
        const bool barcode = o->kind == ObjectKind::Barcode;
        const bool picture = o->kind == ObjectKind::Picture;
        const bool framed = text || o->kind == ObjectKind::Rect;
        for (QWidget *w : std::initializer_list<QWidget *>{m_bold, m_italic, m_underline, m_align,
                                                           m_valign, m_format, m_wrap, m_stretch})
            w->setEnabled(text);
        m_font->setEnabled(text || barcode);
        m_size->setEnabled(text || barcode);
        for (QWidget *w : std::initializer_list<QWidget *>{m_frame, m_frameSides[0], m_frameSides[1],
                                                           m_frameSides[2], m_frameSides[3]})
            w->setEnabled(text);
        m_lineWidth->setEnabled(framed || o->kind == ObjectKind::Line);
        m_lineStyle->setEnabled(framed || o->kind == ObjectKind::Line);
        m_color->setEnabled(!picture);
        m_background->setEnabled(framed);
        m_barcode->setEnabled(barcode);
        m_showText->setEnabled(barcode);
        m_pictureButton->setEnabled(picture);
        m_keepAspect->setEnabled(picture);
        m_x->setValue(o->geometry.x());
        m_y->setValue(o->geometry.y());
        m_w->setValue(o->geometry.width());
        m_h->setValue(o->geometry.height());
    } else if (Band *b = currentBand()) {
        m_panels->setCurrentIndex(1);
        const bool master = b->type == BandType::MasterData;
        m_bandHeight->setValue(b->height);
        m_dataSet->setCurrentText(b->dataSet);
        m_columns->setValue(b->columns);
        m_columnWidth->setValue(b->columnWidth);
        m_columnGap->setValue(b->columnGap);
        m_rowGap->setValue(b->rowGap);
        // The stored start position counts from 0; the box counts from 1.
        m_startPosition->setValue(b->startPosition + 1);
        m_newPageAfter->setChecked(b->newPageAfter);
        m_autoColumns->setChecked(b->autoColumns);
        for (QWidget *w : std::initializer_list<QWidget *>{m_dataSet, m_columns, m_columnWidth,
                                                           m_columnGap, m_rowGap, m_startPosition,
                                                           m_newPageAfter, m_autoColumns})
            w->setEnabled(master);
        m_groupCondition->setCurrentText(b->condition);
        // Only a group header uses a condition.
        m_groupCondition->setEnabled(b->type == BandType::GroupHeader);
    } else {
        m_panels->setCurrentIndex(0);
        m_page->setPageSetup(m_tmpl.page);
    }
    m_loading = false;
}

namespace {

// The colour a colour box names: one of its items by text, or "#rrggbb"/a colour name typed.
QColor chosenColour(const QComboBox *box, const QColor &current)
{
    const QString typed = box->currentText().trimmed();
    const int i = box->findText(typed);
    if (i >= 0) {
        const QString name = box->itemData(i).toString();
        return name.isEmpty() ? QColor() : QColor(name);
    }
    const QColor c(typed);
    return c.isValid() ? c : current;
}

} // namespace

// Writes every panel value into the selected object, the selected band or the page, and compares
// the result with a copy taken first. Only when something changed does the copy go onto the undo
// list and endChange run, so focus loss with nothing edited adds no undo step.
void ReportDesigner::applyProperties()
{
    if (m_loading)
        return;
    // Copied before currentObject, whose non-const access then detaches m_tmpl from this copy, so
    // edits below do not reach it.
    ReportTemplate before = m_tmpl;
    if (ReportObject *o = currentObject()) {
        o->text = m_text->toPlainText();
        // A font this computer lacks (宋体 on Linux) stays in the template unless the user
        // picks another one.
        if (m_font->currentFont().family() != m_shownFamily)
            o->fontFamily = m_font->currentFont().family();
        o->fontSize = m_size->value();
        o->bold = m_bold->isChecked();
        o->italic = m_italic->isChecked();
        o->underline = m_underline->isChecked();
        // One horizontal and one vertical flag are combined, e.g. AlignRight | AlignVCenter.
        o->alignment = Qt::Alignment(m_align->currentData().toInt())
            | Qt::Alignment(m_valign->currentData().toInt());
        o->format = m_format->currentText().trimmed();
        // The frame is written only for text, so a rectangle keeps the frame it has.
        if (o->kind == ObjectKind::Text) {
            const int sides[] = {FrameLeft, FrameTop, FrameRight, FrameBottom};
            o->frame = 0;
            for (int i = 0; i < 4; ++i)
                o->frame |= m_frameSides[i]->isChecked() ? sides[i] : 0;
        }
        o->lineWidth = m_lineWidth->value();
        o->lineStyle = Qt::PenStyle(m_lineStyle->currentData().toInt());
        o->wordWrap = m_wrap->isChecked();
        o->stretch = m_stretch->isChecked();
        const QColor colour = chosenColour(m_color, o->color);
        // An invalid text colour is not taken, so the text colour can never be cleared.
        if (colour.isValid())
            o->color = colour;
        o->background = chosenColour(m_background, o->background);
        o->barcodeType = BarcodeType(m_barcode->currentData().toInt());
        o->showText = m_showText->isChecked();
        o->keepAspect = m_keepAspect->isChecked();
        // The geometry passes through the spin boxes, so it is held to one decimal and to the
        // range -500 to 1000 mm.
        o->geometry = QRectF(m_x->value(), m_y->value(), m_w->value(), m_h->value());
    } else if (Band *b = currentBand()) {
        b->height = m_bandHeight->value();
        b->dataSet = m_dataSet->currentText().trimmed();
        b->columns = m_columns->value();
        b->columnWidth = m_columnWidth->value();
        b->columnGap = m_columnGap->value();
        b->rowGap = m_rowGap->value();
        b->startPosition = m_startPosition->value() - 1;
        b->newPageAfter = m_newPageAfter->isChecked();
        b->autoColumns = m_autoColumns->isChecked();
        b->condition = m_groupCondition->currentText().trimmed();
    } else {
        const PageSetup page = m_page->pageSetup();
        // Paper that leaves no room is not taken; the panel shows the paper as it stays.
        if (page.problem().isEmpty())
            m_tmpl.page = page;
    }
    // With the page panel showing, it is refilled, so a paper that was refused shows the page
    // setup actually kept.
    if (m_tmpl == before) {
        if (!currentObject() && !currentBand())
            loadProperties();
        return;
    }
    m_undo << before;
    if (m_undo.size() > maxUndo)
        m_undo.removeFirst();
    endChange();
}

} // namespace report
