#include "reportdesigner.h"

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
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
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

constexpr double snapMm = 0.5;
constexpr int handlePx = 7;
constexpr int maxUndo = 100;

double snap(double mm)
{
    return std::round(mm / snapMm) * snapMm;
}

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
    setObjectName(QStringLiteral("DesignCanvas"));
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xe8, 0xe8, 0xe8));
    setPalette(pal);
}

void DesignCanvas::setScale(double s)
{
    m_scale = std::clamp(s, 1.0, 12.0);
    updateGeometry();
    resize(sizeHint());
    update();
}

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

QSize DesignCanvas::sizeHint() const
{
    const ReportTemplate &t = m_d->reportTemplate();
    const QRectF last = bandRect(int(t.bands.size()));
    return QSize(int(t.page.printableRect().width() * m_scale) + 40, int(last.bottom()) + 40);
}

void DesignCanvas::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const ReportTemplate &t = m_d->reportTemplate();
    for (int b = 0; b < t.bands.size(); ++b) {
        const Band &band = t.bands[b];
        const QRectF area = bandRect(b);
        const QRectF strip(area.x(), area.y() - stripHeight, area.width(), stripHeight);
        const bool bandSelected = b == m_d->selectedBand() && m_d->selectedObject() < 0;
        p.fillRect(strip, bandSelected ? QColor(0x9c, 0xc3, 0xe6) : QColor(0xc8, 0xd2, 0xdc));
        QString caption = bandCaption(band.type);
        if (!band.dataSet.isEmpty())
            caption += QStringLiteral("：") + band.dataSet;
        if (!band.condition.isEmpty())
            caption += QStringLiteral("：") + band.condition;
        if (band.columns > 1)
            caption += QStringLiteral("（每行 %1 个）").arg(band.columns);
        p.setPen(Qt::black);
        p.setFont(font());
        p.drawText(strip.adjusted(4, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, caption);
        p.fillRect(area, Qt::white);
        p.setPen(QPen(QColor(0xb0, 0xb0, 0xb0), 1, Qt::DashLine));
        p.drawRect(area);
        if (band.columns > 1) {
            const double cw = (area.width() - (band.columns - 1) * band.columnGap * m_scale) / band.columns;
            p.drawLine(QPointF(area.x() + cw, area.top()), QPointF(area.x() + cw, area.bottom()));
        }
        p.save();
        p.setClipRect(area.adjusted(-1, -1, 1, 1));
        for (int o = 0; o < band.objects.size(); ++o) {
            const ReportObject &obj = band.objects[o];
            const QRectF r = QRectF(area.x() + obj.geometry.x() * m_scale,
                                    area.y() + obj.geometry.y() * m_scale,
                                    obj.geometry.width() * m_scale, obj.geometry.height() * m_scale);
            QPen pen(obj.color);
            pen.setWidthF(std::max(1.0, obj.lineWidth * m_scale));
            switch (obj.kind) {
            case ObjectKind::Text: {
                if (obj.background.isValid())
                    p.fillRect(r, obj.background);
                QFont f(obj.fontFamily);
                f.setPixelSize(std::max(1, int(obj.fontSize * 25.4 / 72 * m_scale)));
                f.setBold(obj.bold);
                f.setItalic(obj.italic);
                p.setFont(f);
                p.setPen(obj.color);
                p.drawText(r.adjusted(textPaddingX * m_scale, 0, -textPaddingX * m_scale, 0),
                           int(obj.alignment) | (obj.wordWrap ? Qt::TextWordWrap : 0), obj.text);
                p.setPen(pen);
                drawFrame(p, r, obj.frame);
                if (!obj.frame) {
                    p.setPen(QPen(QColor(0xd0, 0xd0, 0xd0), 1, Qt::DotLine));
                    p.drawRect(r);
                }
                break;
            }
            case ObjectKind::Line:
                p.setPen(pen);
                p.drawLine(r.topLeft(), r.bottomRight());
                break;
            case ObjectKind::Rect:
                p.setPen(pen);
                p.drawRect(r);
                break;
            case ObjectKind::Picture:
                p.setPen(QPen(Qt::darkGray, 1, Qt::DashLine));
                p.drawRect(r);
                p.drawText(r, Qt::AlignCenter, QStringLiteral("图片\n%1").arg(obj.text));
                break;
            case ObjectKind::Barcode: {
                QFont f(obj.fontFamily);
                f.setPixelSize(std::max(1, int(obj.fontSize * 25.4 / 72 * m_scale)));
                paintBarcode(p, r, encodeBarcode(obj.barcodeType, sampleBarcode(obj.barcodeType)),
                             obj.showText, f);
                p.setPen(QPen(Qt::blue, 1, Qt::DotLine));
                p.drawText(r, Qt::AlignTop | Qt::AlignLeft, obj.text);
                break;
            }
            }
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
        if (std::abs(pos.y() - area.bottom()) <= 3 && pos.x() >= area.left() && pos.x() <= area.right()) {
            m_d->select(b, -1);
            m_drag = Drag::BandHeight;
            m_startHeight = t.bands[b].height;
            return;
        }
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
    const double dx = snap((pos.x() - m_dragStart.x()) / m_scale);
    const double dy = snap((pos.y() - m_dragStart.y()) / m_scale);
    if (!m_dragged && dx == 0 && dy == 0)
        return;
    if (!m_dragged) {
        m_d->beginChange();
        m_dragged = true;
    }
    if (m_drag == Drag::BandHeight) {
        if (Band *band = m_d->currentBand())
            band->height = std::max(2.0, m_startHeight + dy);
        updateGeometry();
        resize(sizeHint());
    } else if (ReportObject *o = m_d->currentObject()) {
        if (m_drag == Drag::Move) {
            o->geometry.moveTo(std::max(0.0, m_startGeometry.x() + dx),
                               std::max(0.0, m_startGeometry.y() + dy));
        } else {
            const bool line = o->kind == ObjectKind::Line;
            o->geometry.setWidth(line ? m_startGeometry.width() + dx
                                      : std::max(1.0, m_startGeometry.width() + dx));
            o->geometry.setHeight(line ? m_startGeometry.height() + dy
                                       : std::max(1.0, m_startGeometry.height() + dy));
        }
    }
    update();
}

void DesignCanvas::mouseReleaseEvent(QMouseEvent *)
{
    if (m_dragged)
        m_d->endChange();
    m_drag = Drag::None;
    m_dragged = false;
}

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
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    // Shop PCs often have 1024x768 screens: never larger than the screen.
    QSize size(1100, 760);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableSize() * 0.95);
    resize(size);

    auto *bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("DesignerToolBar"));
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto add = [this, bar](const char *name, const QString &text, auto slot) {
        QAction *a = bar->addAction(text);
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    add("actSave", QStringLiteral("保存"), [this] { save(); })->setShortcut(QKeySequence::Save);
    add("actUndo", QStringLiteral("撤销"), [this] { undo(); })->setShortcut(QKeySequence::Undo);
    add("actPreview", QStringLiteral("预览"), [this] { preview(); });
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
    zoom->setCurrentIndex(2);
    bar->addWidget(zoom);
    add("actClose", QStringLiteral("关闭"), [this] { close(); });

    m_canvas = new DesignCanvas(this);
    m_scroll = new QScrollArea(this);
    m_scroll->setWidget(m_canvas);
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
    m_canvas->resize(m_canvas->sizeHint());
    loadProperties();
}

ReportDesigner::~ReportDesigner()
{
    // The side panel's editors report focus loss while they are destroyed; by then the
    // template is gone.
    for (QObject *child : findChildren<QObject *>())
        child->disconnect(this);
}

void ReportDesigner::buildPanel()
{
    m_panels = new QStackedWidget(this);
    m_panels->setObjectName(QStringLiteral("PropertyPanel"));
    m_panels->setMinimumWidth(260);

    // 0: the page (nothing selected).
    auto *pagePage = new QWidget;
    auto *pf = new QFormLayout(pagePage);
    pf->addRow(new QLabel(QStringLiteral("点击对象或区域以修改其属性。")));
    m_pageSize = new QComboBox;
    m_pageSize->setObjectName(QStringLiteral("PropPageSize"));
    for (const char *s : {"A4", "A5", "A3", "B5", "Letter"})
        m_pageSize->addItem(QLatin1String(s));
    m_landscape = new QCheckBox(QStringLiteral("横向"));
    m_landscape->setObjectName(QStringLiteral("PropLandscape"));
    pf->addRow(QStringLiteral("纸张："), m_pageSize);
    pf->addRow(QString(), m_landscape);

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
    m_columns->setRange(1, 10);
    m_groupCondition = new QComboBox;
    m_groupCondition->setObjectName(QStringLiteral("PropGroupCondition"));
    m_groupCondition->setEditable(true);
    bf->addRow(QStringLiteral("高度："), m_bandHeight);
    bf->addRow(QStringLiteral("数据集："), m_dataSet);
    bf->addRow(QStringLiteral("每行个数："), m_columns);
    bf->addRow(QStringLiteral("分组依据："), m_groupCondition);

    // 2: an object.
    auto *objPage = new QWidget;
    auto *of = new QFormLayout(objPage);
    m_text = new QLineEdit;
    m_text->setObjectName(QStringLiteral("PropText"));
    m_field = new QComboBox;
    m_field->setObjectName(QStringLiteral("PropField"));
    m_font = new QFontComboBox;
    m_font->setObjectName(QStringLiteral("PropFont"));
    m_size = new QDoubleSpinBox;
    m_size->setObjectName(QStringLiteral("PropSize"));
    m_size->setRange(4, 96);
    m_bold = new QCheckBox(QStringLiteral("粗体"));
    m_bold->setObjectName(QStringLiteral("PropBold"));
    m_italic = new QCheckBox(QStringLiteral("斜体"));
    m_italic->setObjectName(QStringLiteral("PropItalic"));
    m_align = new QComboBox;
    m_align->setObjectName(QStringLiteral("PropAlign"));
    m_align->addItem(QStringLiteral("左对齐"), int(Qt::AlignLeft));
    m_align->addItem(QStringLiteral("居中"), int(Qt::AlignHCenter));
    m_align->addItem(QStringLiteral("右对齐"), int(Qt::AlignRight));
    m_format = new QComboBox;
    m_format->setObjectName(QStringLiteral("PropFormat"));
    m_format->setEditable(true);
    for (const char *f : {"", "0.00", "#,##0.00", "0.##", "0", "yyyy-MM-dd", "yyyy年M月d日", "HH:mm"})
        m_format->addItem(QString::fromUtf8(f));
    m_frame = new QCheckBox(QStringLiteral("边框"));
    m_frame->setObjectName(QStringLiteral("PropFrame"));
    m_wrap = new QCheckBox(QStringLiteral("自动折行"));
    m_wrap->setObjectName(QStringLiteral("PropWrap"));
    m_barcode = new QComboBox;
    m_barcode->setObjectName(QStringLiteral("PropBarcode"));
    for (BarcodeType t : {BarcodeType::Ean13, BarcodeType::Ean8, BarcodeType::Code128, BarcodeType::Code39})
        m_barcode->addItem(barcodeTypeName(t), int(t));
    auto spin = [](const char *name) {
        auto *s = new QDoubleSpinBox;
        s->setObjectName(QLatin1String(name));
        s->setRange(-500, 1000);
        s->setDecimals(1);
        s->setSingleStep(0.5);
        return s;
    };
    m_x = spin("PropX");
    m_y = spin("PropY");
    m_w = spin("PropW");
    m_h = spin("PropH");
    auto *checks = new QHBoxLayout;
    for (QCheckBox *c : {m_bold, m_italic, m_frame, m_wrap})
        checks->addWidget(c);
    auto *pos = new QHBoxLayout;
    pos->addWidget(m_x);
    pos->addWidget(m_y);
    auto *size = new QHBoxLayout;
    size->addWidget(m_w);
    size->addWidget(m_h);
    of->addRow(QStringLiteral("文本："), m_text);
    of->addRow(QStringLiteral("插入字段："), m_field);
    of->addRow(QStringLiteral("字体："), m_font);
    of->addRow(QStringLiteral("字号："), m_size);
    of->addRow(checks);
    of->addRow(QStringLiteral("对齐："), m_align);
    of->addRow(QStringLiteral("格式："), m_format);
    of->addRow(QStringLiteral("条码类型："), m_barcode);
    of->addRow(QStringLiteral("位置(毫米)："), pos);
    of->addRow(QStringLiteral("大小(毫米)："), size);

    m_panels->addWidget(pagePage);
    m_panels->addWidget(bandPage);
    m_panels->addWidget(objPage);

    auto apply = [this] { applyProperties(); };
    connect(m_text, &QLineEdit::editingFinished, this, apply);
    connect(m_font, &QFontComboBox::currentFontChanged, this, apply);
    for (QDoubleSpinBox *s : {m_size, m_x, m_y, m_w, m_h, m_bandHeight})
        connect(s, &QDoubleSpinBox::editingFinished, this, apply);
    connect(m_columns, &QSpinBox::editingFinished, this, apply);
    for (QCheckBox *c : {m_bold, m_italic, m_frame, m_wrap, m_landscape})
        connect(c, &QCheckBox::toggled, this, apply);
    for (QComboBox *c : {m_align, m_barcode, m_pageSize})
        connect(c, &QComboBox::activated, this, apply);
    for (QComboBox *c : {m_format, m_dataSet, m_groupCondition}) {
        connect(c, &QComboBox::activated, this, apply);
        connect(c->lineEdit(), &QLineEdit::editingFinished, this, apply);
    }
    connect(m_field, &QComboBox::activated, this, [this](int index) {
        const QString field = m_field->itemText(index);
        if (index <= 0 || field.isEmpty())
            return;
        // A barcode or picture takes the field alone; a text adds it where the text ends.
        const ReportObject *o = currentObject();
        if (o && o->kind != ObjectKind::Text)
            m_text->setText(field);
        else
            m_text->setText(m_text->text() + field);
        m_field->setCurrentIndex(0);
        applyProperties();
    });
}

bool ReportDesigner::openFile(const QString &path, QString *error)
{
    m_path = path;
    m_undo.clear();
    m_modified = false;
    m_band = m_object = -1;
    if (!QFile::exists(path)) {
        // A new template: a page header and a data band to start from.
        m_tmpl = ReportTemplate();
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

void ReportDesigner::setPreviewData(const ReportData &data)
{
    m_previewData = data;
    refreshFieldList();
}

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
    o.name = QStringLiteral("Object%1").arg(band.objects.size() + 1);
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

void ReportDesigner::addBand(BandType type)
{
    beginChange();
    Band &b = m_tmpl.addBand(type, type == BandType::MasterData ? 8 : 12);
    if (type == BandType::MasterData && !m_previewData.dataSets.isEmpty())
        b.dataSet = m_previewData.dataSets.constLast().first;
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
    o->geometry.setWidth(std::max(0.0, o->geometry.width() + dwMm));
    o->geometry.setHeight(std::max(0.0, o->geometry.height() + dhMm));
    endChange();
}

void ReportDesigner::undo()
{
    if (m_undo.isEmpty())
        return;
    m_tmpl = m_undo.takeLast();
    m_modified = true;
    setSelection(m_band, m_object);
    m_canvas->resize(m_canvas->sizeHint());
}

ReportData ReportDesigner::previewData() const
{
    if (!m_previewData.dataSets.isEmpty() || m_previewData.variables)
        return m_previewData;
    // Without the caller's data every field shows its own name, three lines of the data band.
    QMap<QString, QStringList> fields;
    static const QRegularExpression token(QStringLiteral("\\[([^\\]\\[.|()]+)\\.([^\\]\\[|()]+)"));
    for (const Band &b : m_tmpl.bands) {
        if (!b.dataSet.isEmpty() && !fields.contains(b.dataSet))
            fields[b.dataSet] = {};
        for (const ReportObject &o : b.objects) {
            auto it = token.globalMatch(o.text);
            while (it.hasNext()) {
                const auto m = it.next();
                QStringList &list = fields[m.captured(1).trimmed()];
                if (!list.contains(m.captured(2).trimmed()))
                    list << m.captured(2).trimmed();
            }
        }
    }
    ReportData data;
    const Band *master = m_tmpl.masterBand();
    for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
        auto ds = std::make_shared<MemoryDataSet>(it.value());
        const int rows = master && master->dataSet.compare(it.key(), Qt::CaseInsensitive) == 0 ? 3 : 1;
        for (int r = 0; r < rows; ++r) {
            QVariantList values;
            for (const QString &f : it.value())
                values << (f.compare(QLatin1String("TXM"), Qt::CaseInsensitive) == 0
                               ? QVariant(QStringLiteral("690123456789"))
                               : QVariant(f));
            ds->addRow(values);
        }
        data.add(it.key(), ds);
    }
    data.variables = [](const QString &name) -> QVariant {
        return QStringLiteral("<%1>").arg(name);
    };
    return data;
}

void ReportDesigner::preview()
{
    applyProperties();
    ReportEngine engine(m_tmpl);
    engine.setData(previewData());
    PrintSink::instance().preview(engine.run(), this);
}

bool ReportDesigner::save()
{
    applyProperties();   // tool bar buttons take no focus, so a typed text is not handed in yet
    QString error;
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    if (!m_tmpl.save(m_path, &error)) {
        ShowMsg(error, QStringLiteral("提示"), Prompt::Icon::Warning);
        return false;
    }
    m_modified = false;
    return true;
}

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
        focusNextChild();
        return;
    }
    QDialog::keyPressEvent(event);
}

void ReportDesigner::refreshFieldList()
{
    m_loading = true;
    m_field->clear();
    m_field->addItem(QString());
    QStringList names;
    for (const auto &e : m_previewData.dataSets) {
        if (!e.second)
            continue;
        names << e.first;
        for (int c = 0; c < e.second->columnCount(); ++c)
            m_field->addItem(QStringLiteral("[%1.%2]").arg(e.first, e.second->columnName(c)));
    }
    // Fields the template already prints, so they can be placed again without preview data.
    static const QRegularExpression fieldRef(QStringLiteral("\\[([A-Za-z_]\\w*)\\.([A-Za-z_]\\w*)"));
    QStringList used;
    for (const Band &b : m_tmpl.bands) {
        for (const ReportObject &o : b.objects) {
            for (auto it = fieldRef.globalMatch(o.text); it.hasNext();) {
                const auto m = it.next();
                const QString item = QStringLiteral("[%1.%2]").arg(m.captured(1), m.captured(2));
                if (m_field->findText(item, Qt::MatchFixedString) < 0
                    && !used.contains(item, Qt::CaseInsensitive))
                    used << item;
            }
        }
    }
    used.sort(Qt::CaseInsensitive);
    m_field->addItems(used);
    for (const char *s : {"[PAGE#]", "[TOTALPAGES]", "[DATE]", "[TIME]", "[LINE#]", "[TITLE]"})
        m_field->addItem(QLatin1String(s));
    for (const Band &b : m_tmpl.bands) {
        if (!b.dataSet.isEmpty() && !names.contains(b.dataSet, Qt::CaseInsensitive))
            names << b.dataSet;
    }
    for (const char *s : {"header", "lines", "company", "list", "labels"}) {
        if (!names.contains(QLatin1String(s), Qt::CaseInsensitive))
            names << QLatin1String(s);
    }
    m_dataSet->clear();
    m_dataSet->addItem(QString());
    m_dataSet->addItems(names);
    m_loading = false;
}

void ReportDesigner::loadProperties()
{
    m_loading = true;
    if (ReportObject *o = currentObject()) {
        m_panels->setCurrentIndex(2);
        m_text->setText(o->text);
        m_font->setCurrentFont(QFont(o->fontFamily));
        m_shownFamily = m_font->currentFont().family();
        // Show the template's own font name (宋体), not the stand-in this computer draws it with.
        if (m_font->isEditable() && !o->fontFamily.isEmpty())
            m_font->setEditText(o->fontFamily);
        m_size->setValue(o->fontSize);
        m_bold->setChecked(o->bold);
        m_italic->setChecked(o->italic);
        m_align->setCurrentIndex(o->alignment & Qt::AlignHCenter ? 1 : o->alignment & Qt::AlignRight ? 2 : 0);
        m_format->setCurrentText(o->format);
        m_frame->setChecked(o->frame != 0);
        m_wrap->setChecked(o->wordWrap);
        m_barcode->setCurrentIndex(m_barcode->findData(int(o->barcodeType)));
        m_barcode->setEnabled(o->kind == ObjectKind::Barcode);
        for (QWidget *w : std::initializer_list<QWidget *>{m_font, m_size, m_bold, m_italic, m_align,
                                                           m_format, m_frame, m_wrap})
            w->setEnabled(o->kind == ObjectKind::Text || (o->kind == ObjectKind::Barcode
                                                          && (w == m_font || w == m_size)));
        m_x->setValue(o->geometry.x());
        m_y->setValue(o->geometry.y());
        m_w->setValue(o->geometry.width());
        m_h->setValue(o->geometry.height());
    } else if (Band *b = currentBand()) {
        m_panels->setCurrentIndex(1);
        m_bandHeight->setValue(b->height);
        m_dataSet->setCurrentText(b->dataSet);
        m_dataSet->setEnabled(b->type == BandType::MasterData);
        m_columns->setValue(b->columns);
        m_columns->setEnabled(b->type == BandType::MasterData);
        m_groupCondition->setCurrentText(b->condition);
        m_groupCondition->setEnabled(b->type == BandType::GroupHeader);
    } else {
        m_panels->setCurrentIndex(0);
        const int i = m_pageSize->findText(QPageSize::key(m_tmpl.page.sizeId), Qt::MatchFixedString);
        m_pageSize->setCurrentIndex(std::max(0, i));
        m_landscape->setChecked(m_tmpl.page.landscape);
    }
    m_loading = false;
}

void ReportDesigner::applyProperties()
{
    if (m_loading)
        return;
    ReportTemplate before = m_tmpl;
    if (ReportObject *o = currentObject()) {
        o->text = m_text->text();
        // A font this computer lacks (宋体 on Linux) stays in the template unless the user
        // picks another one.
        if (m_font->currentFont().family() != m_shownFamily)
            o->fontFamily = m_font->currentFont().family();
        o->fontSize = m_size->value();
        o->bold = m_bold->isChecked();
        o->italic = m_italic->isChecked();
        o->alignment = Qt::Alignment(m_align->currentData().toInt()) | (o->alignment & Qt::AlignVertical_Mask);
        o->format = m_format->currentText().trimmed();
        if (m_frame->isChecked() != (o->frame != 0))
            o->frame = m_frame->isChecked() ? FrameAll : 0;
        o->wordWrap = m_wrap->isChecked();
        o->barcodeType = BarcodeType(m_barcode->currentData().toInt());
        o->geometry = QRectF(m_x->value(), m_y->value(), m_w->value(), m_h->value());
    } else if (Band *b = currentBand()) {
        b->height = m_bandHeight->value();
        b->dataSet = m_dataSet->currentText().trimmed();
        b->columns = m_columns->value();
        b->condition = m_groupCondition->currentText().trimmed();
    } else {
        const QString key = m_pageSize->currentText();
        for (QPageSize::PageSizeId id : {QPageSize::A4, QPageSize::A5, QPageSize::A3, QPageSize::B5,
                                         QPageSize::Letter}) {
            if (QPageSize::key(id).compare(key, Qt::CaseInsensitive) == 0)
                m_tmpl.page.sizeId = id;
        }
        m_tmpl.page.landscape = m_landscape->isChecked();
    }
    if (m_tmpl == before)
        return;
    m_undo << before;
    if (m_undo.size() > maxUndo)
        m_undo.removeFirst();
    endChange();
}

} // namespace report
