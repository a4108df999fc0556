/*
 * Reads and writes report templates as XML, and maps band types, object kinds, page sizes, barcode
 * types, alignments, frames and line styles to and from their text names. toXml writes the page
 * setup first, then each band with its objects through writeObject. loadFromData parses into a
 * local template: the readers raise an error on the QXmlStreamReader, which stops the loops and is
 * reported with its line number, and the caller's template is replaced only when parsing succeeds.
 * load checks existence, readability and format before parsing, and save writes through QSaveFile.
 * PageSetup derives the paper size and printable area in millimetres with the orientation applied.
 */
#include "reporttemplate.h"

#include <QFile>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <cmath>

namespace report {

namespace {

// Root element name: written by toXml and required by both loadFromData and isForeignFormat.
const char rootElement[] = "brelno-report";

struct BandName {
    BandType type;
    const char *xml;
    const char *caption;
};

// One row per band type: the XML name used in files and the caption shown to the user; lookups
// search the table in order.
constexpr BandName bandNames[] = {
    {BandType::ReportTitle, "reportTitle", "报表标题"},
    {BandType::PageHeader, "pageHeader", "页眉"},
    {BandType::ColumnHeader, "columnHeader", "列标题"},
    {BandType::GroupHeader, "groupHeader", "分组头"},
    {BandType::MasterData, "masterData", "主数据"},
    {BandType::GroupFooter, "groupFooter", "分组尾"},
    {BandType::ColumnFooter, "columnFooter", "列合计"},
    {BandType::PageFooter, "pageFooter", "页脚"},
    {BandType::Summary, "summary", "报表合计"},
};

struct KindName {
    ObjectKind kind;
    const char *xml;
};

// Element names of objects; writeObject picks its start tag here, and loadFromData matches a
// band's child elements against it.
constexpr KindName kindNames[] = {
    {ObjectKind::Text, "text"},
    {ObjectKind::Line, "line"},
    {ObjectKind::Rect, "rect"},
    {ObjectKind::Picture, "picture"},
    {ObjectKind::Barcode, "barcode"},
};

// Ten significant digits with 'g', so trailing zeros are dropped (210 gives "210", 12.50 gives
// "12.5"); a value with more digits is rounded when saved.
QString num(double v)
{
    return QString::number(v, 'g', 10);
}

// Lengths and sizes: a finite number within ±maxLength, else the file is refused (a value
// such as "nan" or "1e300" would lay out nonsense or nothing).
double readDouble(QXmlStreamReader &r, const QXmlStreamAttributes &a, const char *name,
                  double fallback)
{
    // An absent or empty attribute gives the fallback without error.
    const QStringView v = a.value(QLatin1String(name));
    if (v.isEmpty())
        return fallback;
    bool ok = false;
    const double d = v.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(d) || std::fabs(d) > maxLength) {
        // Only the first message is kept; the fallback lets the caller carry on, and loading fails
        // later when it sees hasError.
        if (!r.hasError())
            r.raiseError(QStringLiteral("属性 %1 的值“%2”不对，应为 -%3 到 %3 之间的数")
                             .arg(QLatin1String(name), v.toString())
                             .arg(maxLength));
        return fallback;
    }
    return d;
}

// A whole number from `min` to `max`; anything else refuses the file.
int readInt(QXmlStreamReader &r, const QXmlStreamAttributes &a, const char *name, int fallback,
            int min, int max)
{
    const QStringView v = a.value(QLatin1String(name));
    if (v.isEmpty())
        return fallback;
    bool ok = false;
    // Parsed as a double so "3.0" counts as 3, while "2.5" fails the floor test; for example,
    // columns="0" is below min 1 and refused.
    const double d = v.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(d) || d != std::floor(d) || d < min || d > max) {
        if (!r.hasError())
            r.raiseError(QStringLiteral("属性 %1 的值“%2”不对，应为 %3 到 %4 的整数")
                             .arg(QLatin1String(name), v.toString())
                             .arg(min)
                             .arg(max));
        return fallback;
    }
    return int(d);
}

// Only "1" or "true" in any case are true; any other non-empty value, such as "yes", is false
// without error.
bool readBool(const QXmlStreamAttributes &a, const char *name, bool fallback)
{
    const QStringView v = a.value(QLatin1String(name));
    if (v.isEmpty())
        return fallback;
    return v == u"1" || v.compare(u"true", Qt::CaseInsensitive) == 0;
}

// An attribute that is present but empty gives an empty string, not the fallback.
QString readString(const QXmlStreamAttributes &a, const char *name, const QString &fallback = {})
{
    return a.hasAttribute(QLatin1String(name)) ? a.value(QLatin1String(name)).toString() : fallback;
}

struct PageSizeName {
    QPageSize::PageSizeId id;
    const char *name;
};

// Short names used in files; sizes not listed are written with QPageSize's own key.
constexpr PageSizeName pageSizeNames[] = {
    {QPageSize::A4, "A4"}, {QPageSize::A5, "A5"}, {QPageSize::A3, "A3"},
    {QPageSize::B5, "B5"}, {QPageSize::Letter, "Letter"}, {QPageSize::Custom, "Custom"},
};

QString pageSizeName(QPageSize::PageSizeId id)
{
    for (const auto &p : pageSizeNames) {
        if (p.id == id)
            return QLatin1String(p.name);
    }
    return QPageSize::key(id);
}

// The short names are tried first, case-insensitively, and then every standard Qt key; an unknown
// name becomes Custom, whose size then comes from the width and height attributes.
QPageSize::PageSizeId pageSizeFromName(const QString &name)
{
    for (const auto &p : pageSizeNames) {
        if (name.compare(QLatin1String(p.name), Qt::CaseInsensitive) == 0)
            return p.id;
    }
    for (int i = 0; i <= QPageSize::LastPageSize; ++i) {
        const auto id = QPageSize::PageSizeId(i);
        if (QPageSize::key(id).compare(name, Qt::CaseInsensitive) == 0)
            return id;
    }
    return QPageSize::Custom;
}

// The kind picks the tag, and every object gets position, size and line width. Other attributes
// are written only when they differ from the values readObject assumes when they are absent, so a
// reload gives the same object.
void writeObject(QXmlStreamWriter &w, const ReportObject &o)
{
    for (const auto &k : kindNames) {
        if (k.kind == o.kind)
            w.writeStartElement(QLatin1String(k.xml));
    }
    if (!o.name.isEmpty())
        w.writeAttribute(QStringLiteral("name"), o.name);
    w.writeAttribute(QStringLiteral("x"), num(o.geometry.x()));
    w.writeAttribute(QStringLiteral("y"), num(o.geometry.y()));
    w.writeAttribute(QStringLiteral("w"), num(o.geometry.width()));
    w.writeAttribute(QStringLiteral("h"), num(o.geometry.height()));
    w.writeAttribute(QStringLiteral("lineWidth"), num(o.lineWidth));
    // Absent lineStyle and color leave the struct defaults (solid, black) on reading, so those
    // defaults are not written.
    if (o.lineStyle != Qt::SolidLine)
        w.writeAttribute(QStringLiteral("lineStyle"), lineStyleName(o.lineStyle));
    if (o.color != QColor(Qt::black))
        w.writeAttribute(QStringLiteral("color"), o.color.name());
    // An invalid background means transparent and is left out; when it is absent on reading, it
    // stays invalid.
    if (o.background.isValid())
        w.writeAttribute(QStringLiteral("background"), o.background.name());
    switch (o.kind) {
    case ObjectKind::Text:
        w.writeAttribute(QStringLiteral("font"), o.fontFamily);
        w.writeAttribute(QStringLiteral("size"), num(o.fontSize));
        if (o.bold)
            w.writeAttribute(QStringLiteral("bold"), QStringLiteral("1"));
        if (o.italic)
            w.writeAttribute(QStringLiteral("italic"), QStringLiteral("1"));
        if (o.underline)
            w.writeAttribute(QStringLiteral("underline"), QStringLiteral("1"));
        w.writeAttribute(QStringLiteral("align"), alignmentName(o.alignment));
        if (o.frame)
            w.writeAttribute(QStringLiteral("frame"), frameName(o.frame));
        if (o.wordWrap)
            w.writeAttribute(QStringLiteral("wrap"), QStringLiteral("1"));
        if (o.stretch)
            w.writeAttribute(QStringLiteral("stretch"), QStringLiteral("1"));
        if (!o.format.isEmpty())
            w.writeAttribute(QStringLiteral("format"), o.format);
        break;
    case ObjectKind::Rect:
        break;
    case ObjectKind::Line:
        break;
    case ObjectKind::Picture:
        // Written as both "1" and "0" because readObject defaults keepAspect and showText to true,
        // unlike the other flags.
        w.writeAttribute(QStringLiteral("keepAspect"), o.keepAspect ? QStringLiteral("1")
                                                                    : QStringLiteral("0"));
        break;
    case ObjectKind::Barcode:
        w.writeAttribute(QStringLiteral("type"), barcodeTypeName(o.barcodeType));
        w.writeAttribute(QStringLiteral("showText"), o.showText ? QStringLiteral("1")
                                                                : QStringLiteral("0"));
        w.writeAttribute(QStringLiteral("font"), o.fontFamily);
        w.writeAttribute(QStringLiteral("size"), num(o.fontSize));
        break;
    }
    // Character data is escaped by the writer; empty text writes nothing and reads back as empty.
    if (!o.text.isEmpty())
        w.writeCharacters(o.text);
    w.writeEndElement();
}

// Reads every attribute whatever the kind, so attributes that do not belong to the kind are still
// stored. Font family and size fall back to what *o already holds (the struct defaults when called
// from loadFromData).
bool readObject(QXmlStreamReader &r, ObjectKind kind, ReportObject *o)
{
    const QXmlStreamAttributes a = r.attributes();
    o->kind = kind;
    o->name = readString(a, "name");
    o->geometry = QRectF(readDouble(r, a, "x", 0), readDouble(r, a, "y", 0),
                         readDouble(r, a, "w", 0), readDouble(r, a, "h", 0));
    o->lineWidth = readDouble(r, a, "lineWidth", 0.2);
    // An absent lineStyle keeps the default; an unknown name refuses the file.
    if (a.hasAttribute(QLatin1String("lineStyle"))
        && !lineStyleFromName(a.value(QLatin1String("lineStyle")).toString(), &o->lineStyle)) {
        r.raiseError(QStringLiteral("未知的线型：%1").arg(a.value(QLatin1String("lineStyle"))));
        return false;
    }
    // An unparsable color string is not reported; QColor then gives an invalid color, which for
    // the background means transparent.
    if (a.hasAttribute(QLatin1String("color")))
        o->color = QColor(a.value(QLatin1String("color")).toString());
    if (a.hasAttribute(QLatin1String("background")))
        o->background = QColor(a.value(QLatin1String("background")).toString());
    o->fontFamily = readString(a, "font", o->fontFamily);
    o->fontSize = readDouble(r, a, "size", o->fontSize);
    // Checked for every kind, since size is read for all; absent, it stays at the default of 10.
    if (o->fontSize <= 0 && !r.hasError())
        r.raiseError(QStringLiteral("字号 %1 不对").arg(o->fontSize));
    o->bold = readBool(a, "bold", false);
    o->italic = readBool(a, "italic", false);
    o->underline = readBool(a, "underline", false);
    if (a.hasAttribute(QLatin1String("align")))
        o->alignment = alignmentFromName(a.value(QLatin1String("align")).toString());
    // Letters L, T, R and B in any order or case; absent gives 0, meaning no frame.
    o->frame = frameFromName(readString(a, "frame"));
    o->wordWrap = readBool(a, "wrap", false);
    o->stretch = readBool(a, "stretch", false);
    o->format = readString(a, "format");
    o->keepAspect = readBool(a, "keepAspect", true);
    o->showText = readBool(a, "showText", true);
    if (a.hasAttribute(QLatin1String("type"))
        && !barcodeTypeFromName(a.value(QLatin1String("type")).toString(), &o->barcodeType)) {
        r.raiseError(QStringLiteral("未知的条码类型：%1").arg(a.value(QLatin1String("type"))));
        return false;
    }
    // Returns before readElementText so an attribute error stops loading of this object.
    if (r.hasError())
        return false;
    // Child elements inside an object are an error. Reading the text moves the reader past the end
    // tag, so the band's loop goes on with the next sibling.
    o->text = r.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
    return !r.hasError();
}

} // namespace

// fontSize and lineWidth go through qFuzzyCompare, a relative comparison; every other member is
// compared with its own ==.
bool ReportObject::operator==(const ReportObject &o) const
{
    return kind == o.kind && name == o.name && geometry == o.geometry && text == o.text
        && format == o.format && fontFamily == o.fontFamily && qFuzzyCompare(fontSize, o.fontSize)
        && bold == o.bold && italic == o.italic && underline == o.underline
        && alignment == o.alignment && frame == o.frame && qFuzzyCompare(lineWidth, o.lineWidth)
        && wordWrap == o.wordWrap && stretch == o.stretch && color == o.color
        && background == o.background && barcodeType == o.barcodeType
        && showText == o.showText && keepAspect == o.keepAspect && lineStyle == o.lineStyle;
}

// Height is compared fuzzily; objects are compared element by element through
// ReportObject::operator==.
bool Band::operator==(const Band &o) const
{
    return type == o.type && name == o.name && qFuzzyCompare(height, o.height)
        && dataSet == o.dataSet && condition == o.condition && columns == o.columns
        && columnWidth == o.columnWidth && startPosition == o.startPosition
        && columnGap == o.columnGap && rowGap == o.rowGap && autoColumns == o.autoColumns
        && newPageAfter == o.newPageAfter && objects == o.objects;
}

// Standard sizes come from QPageSize in portrait. An empty result, such as an unset custom size,
// falls back to 210 × 297.
QSizeF PageSetup::paperSize() const
{
    QSizeF s = sizeId == QPageSize::Custom ? customSize
                                           : QPageSize(sizeId).size(QPageSize::Millimeter);
    if (s.isEmpty())
        s = QSizeF(210, 297);
    // A custom size is turned only for landscape (241 × 140 becomes 140 × 241). A standard size is
    // turned when its shape disagrees with the orientation (A4 landscape: 210 × 297 becomes 297 ×
    // 210).
    if (sizeId == QPageSize::Custom) {
        if (landscape)
            s.transpose();
    } else if (landscape != (s.width() > s.height())) {
        s.transpose();
    }
    return s;
}

QString PageSetup::problem() const
{
    // Checks run in order and only the first problem found is returned: custom size from 10 to
    // maxLength, then no negative margin, then at least 5 mm of printable room each way.
    if (sizeId == QPageSize::Custom
        && (customSize.width() < 10 || customSize.height() < 10
            || customSize.width() > maxLength || customSize.height() > maxLength))
        return QStringLiteral("纸张大小 %1 × %2 毫米不对（至少 10 毫米）")
            .arg(customSize.width())
            .arg(customSize.height());
    if (std::min({marginLeft, marginTop, marginRight, marginBottom}) < 0)
        return QStringLiteral("页边距不能为负数");
    // For example, A4 portrait with 105 mm left and right margins leaves 0 mm of width and is
    // refused.
    const QRectF area = printableRect();
    if (area.width() < 5 || area.height() < 5)
        return QStringLiteral("页边距太大，纸上没有可打印的地方");
    return {};
}

// Measured from the paper's top left corner; margins larger than the paper give a negative size,
// which problem() reports.
QRectF PageSetup::printableRect() const
{
    const QSizeF s = paperSize();
    return QRectF(marginLeft, marginTop, s.width() - marginLeft - marginRight,
                  s.height() - marginTop - marginBottom);
}

bool PageSetup::operator==(const PageSetup &o) const
{
    return sizeId == o.sizeId && customSize == o.customSize && landscape == o.landscape
        && marginLeft == o.marginLeft && marginTop == o.marginTop
        && marginRight == o.marginRight && marginBottom == o.marginBottom;
}

bool ReportTemplate::operator==(const ReportTemplate &o) const
{
    return title == o.title && page == o.page && bands == o.bands;
}

// Returns the first band of the type, as a pointer into bands that a later insertion into the list
// can invalidate.
Band *ReportTemplate::findBand(BandType type)
{
    for (Band &b : bands) {
        if (b.type == type)
            return &b;
    }
    return nullptr;
}

const Band *ReportTemplate::findBand(BandType type) const
{
    for (const Band &b : bands) {
        if (b.type == type)
            return &b;
    }
    return nullptr;
}

// The new band goes before the first band whose type comes later in BandType, so it follows any
// existing bands of its own type. For example, adding GroupFooter to [PageHeader, MasterData,
// Summary] inserts it at index 2, before Summary. The reference returned points into bands.
Band &ReportTemplate::addBand(BandType type, double height)
{
    Band b;
    b.type = type;
    b.height = height;
    // Bands of one kind stay together, in the order the engine prints them.
    auto pos = std::find_if(bands.begin(), bands.end(),
                            [type](const Band &x) { return int(x.type) > int(type); });
    const qsizetype index = pos - bands.begin();
    bands.insert(index, b);
    return bands[index];
}

// Writes the root with version and title, one page element, then the bands in list order with
// their objects.
QByteArray ReportTemplate::toXml() const
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(2);
    w.writeStartDocument();
    w.writeStartElement(QLatin1String(rootElement));
    w.writeAttribute(QStringLiteral("version"), QString::number(formatVersion));
    w.writeAttribute(QStringLiteral("title"), title);

    w.writeStartElement(QStringLiteral("page"));
    w.writeAttribute(QStringLiteral("size"), pageSizeName(page.sizeId));
    // Width and height only for Custom, matching loadFromData, which reads them only then.
    if (page.sizeId == QPageSize::Custom) {
        w.writeAttribute(QStringLiteral("width"), num(page.customSize.width()));
        w.writeAttribute(QStringLiteral("height"), num(page.customSize.height()));
    }
    w.writeAttribute(QStringLiteral("orientation"),
                     page.landscape ? QStringLiteral("landscape") : QStringLiteral("portrait"));
    w.writeAttribute(QStringLiteral("left"), num(page.marginLeft));
    w.writeAttribute(QStringLiteral("top"), num(page.marginTop));
    w.writeAttribute(QStringLiteral("right"), num(page.marginRight));
    w.writeAttribute(QStringLiteral("bottom"), num(page.marginBottom));
    w.writeEndElement();

    for (const Band &b : bands) {
        w.writeStartElement(QStringLiteral("band"));
        w.writeAttribute(QStringLiteral("type"), bandTypeName(b.type));
        if (!b.name.isEmpty())
            w.writeAttribute(QStringLiteral("name"), b.name);
        w.writeAttribute(QStringLiteral("height"), num(b.height));
        if (!b.dataSet.isEmpty())
            w.writeAttribute(QStringLiteral("dataSet"), b.dataSet);
        if (!b.condition.isEmpty())
            w.writeAttribute(QStringLiteral("condition"), b.condition);
        // Band attributes equal to loadFromData's defaults (1 column, zero sizes, false flags) are
        // left out; height is always written.
        if (b.columns != 1)
            w.writeAttribute(QStringLiteral("columns"), QString::number(b.columns));
        if (b.columnWidth != 0)
            w.writeAttribute(QStringLiteral("columnWidth"), num(b.columnWidth));
        if (b.startPosition != 0)
            w.writeAttribute(QStringLiteral("startPosition"), QString::number(b.startPosition));
        if (b.columnGap != 0)
            w.writeAttribute(QStringLiteral("columnGap"), num(b.columnGap));
        if (b.rowGap != 0)
            w.writeAttribute(QStringLiteral("rowGap"), num(b.rowGap));
        if (b.autoColumns)
            w.writeAttribute(QStringLiteral("autoColumns"), QStringLiteral("1"));
        if (b.newPageAfter)
            w.writeAttribute(QStringLiteral("newPageAfter"), QStringLiteral("1"));
        for (const ReportObject &o : b.objects)
            writeObject(w, o);
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

bool ReportTemplate::loadFromData(const QByteArray &xml, QString *error)
{
    // Parsed into a local template so *this stays as it was on any failure.
    ReportTemplate t;
    QXmlStreamReader r(xml);
    if (!r.readNextStartElement() || r.name() != QLatin1String(rootElement)) {
        if (error)
            *error = QStringLiteral("不是报表格式文件");
        return false;
    }
    // A missing or non-numeric version reads as 0 and is refused, as is any version newer than
    // formatVersion.
    const int version = r.attributes().value(QLatin1String("version")).toInt();
    if (version < 1 || version > formatVersion) {
        if (error)
            *error = QStringLiteral("报表格式版本 %1 无法识别").arg(version);
        return false;
    }
    t.title = r.attributes().value(QLatin1String("title")).toString();
    while (r.readNextStartElement()) {
        if (r.name() == QLatin1String("page")) {
            const QXmlStreamAttributes a = r.attributes();
            // A missing size means A4; customSize is read only for Custom and otherwise stays
            // empty. Each page element overwrites the setup.
            t.page.sizeId = pageSizeFromName(readString(a, "size", QStringLiteral("A4")));
            if (t.page.sizeId == QPageSize::Custom)
                t.page.customSize = QSizeF(readDouble(r, a, "width", 210),
                                           readDouble(r, a, "height", 297));
            t.page.landscape = readString(a, "orientation") == QLatin1String("landscape");
            t.page.marginLeft = readDouble(r, a, "left", 10);
            t.page.marginTop = readDouble(r, a, "top", 10);
            t.page.marginRight = readDouble(r, a, "right", 10);
            t.page.marginBottom = readDouble(r, a, "bottom", 10);
            // problem() runs only when the attributes parsed, so an earlier reader message is not
            // replaced.
            if (!r.hasError()) {
                const QString why = t.page.problem();
                if (!why.isEmpty())
                    r.raiseError(why);
            }
            // Skips to the page's end tag, passing any child elements.
            if (!r.hasError())
                r.skipCurrentElement();
        } else if (r.name() == QLatin1String("band")) {
            const QXmlStreamAttributes a = r.attributes();
            Band b;
            // An unknown band type refuses the whole file rather than skipping the band.
            if (!bandTypeFromName(readString(a, "type"), &b.type)) {
                r.raiseError(QStringLiteral("未知的区域类型：%1").arg(readString(a, "type")));
                break;
            }
            b.name = readString(a, "name");
            b.height = readDouble(r, a, "height", 10);
            if (b.height < 0 && !r.hasError())
                r.raiseError(QStringLiteral("区域高度 %1 不对").arg(b.height));
            b.dataSet = readString(a, "dataSet");
            b.condition = readString(a, "condition");
            // columns must be 1 to maxColumns (50), and startPosition 0 to maxStartPosition (999).
            b.columns = readInt(r, a, "columns", 1, 1, maxColumns);
            b.columnWidth = readDouble(r, a, "columnWidth", 0);
            b.startPosition = readInt(r, a, "startPosition", 0, 0, maxStartPosition);
            b.columnGap = readDouble(r, a, "columnGap", 0);
            b.rowGap = readDouble(r, a, "rowGap", 0);
            if ((b.columnWidth < 0 || b.columnGap < 0 || b.rowGap < 0) && !r.hasError())
                r.raiseError(QStringLiteral("标签的宽度和间距不能为负数"));
            if (r.hasError())
                break;
            b.autoColumns = readBool(a, "autoColumns", false);
            b.newPageAfter = readBool(a, "newPageAfter", false);
            while (r.readNextStartElement()) {
                bool known = false;
                for (const auto &k : kindNames) {
                    if (r.name() == QLatin1String(k.xml)) {
                        known = true;
                        ReportObject o;
                        // This break leaves only the kindNames loop; the hasError check below then
                        // leaves the child loop.
                        if (!readObject(r, k.kind, &o))
                            break;
                        b.objects << o;
                    }
                }
                if (!known)
                    r.skipCurrentElement();   // a newer object kind: ignored, not fatal
                if (r.hasError())
                    break;
            }
            // Appended even after an error, but the whole template is then discarded.
            t.bands << b;
        } else {
            // Unknown top-level elements are skipped with their contents.
            r.skipCurrentElement();
        }
        if (r.hasError())
            break;
    }
    // The reader's message is prefixed with its line number.
    if (r.hasError()) {
        if (error)
            *error = QStringLiteral("第 %1 行：%2").arg(r.lineNumber()).arg(r.errorString());
        return false;
    }
    *this = t;
    return true;
}

// Data from which no start element can be read (binary or empty) or with a different root counts
// as foreign; a file with our root that breaks later does not, and fails in loadFromData instead.
bool ReportTemplate::isForeignFormat(const QByteArray &data)
{
    QXmlStreamReader r(data);
    return !r.readNextStartElement() || r.name() != QLatin1String(rootElement);
}

// Checks existence, opening, format, then content, each with its own message; *this changes only
// when loadFromData succeeds.
bool ReportTemplate::load(const QString &path, QString *error)
{
    QFile f(path);
    if (!f.exists()) {
        if (error)
            *error = QStringLiteral("打印格式文件不存在：%1").arg(path);
        return false;
    }
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("打印格式文件无法打开：%1").arg(path);
        return false;
    }
    const QByteArray data = f.readAll();
    if (isForeignFormat(data)) {
        if (error)
            *error = QStringLiteral("打印格式文件无法读取：%1（不是报表格式文件，可能是旧版程序的打印格式）。"
                                    "请在“打印格式设置”中点“设计”，从默认格式重新开始。")
                         .arg(path);
        return false;
    }
    QString why;
    if (!loadFromData(data, &why)) {
        if (error)
            *error = QStringLiteral("打印格式文件无法读取：%1（%2）").arg(path, why);
        return false;
    }
    return true;
}

bool ReportTemplate::save(const QString &path, QString *error) const
{
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // save leaves the existing file as it was.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(toXml()) < 0 || !f.commit()) {
        if (error)
            *error = QStringLiteral("打印格式文件无法保存：%1（%2）").arg(path, f.errorString());
        return false;
    }
    return true;
}

// Gives an empty string for a type not in the table.
QString bandTypeName(BandType type)
{
    for (const auto &b : bandNames) {
        if (b.type == type)
            return QLatin1String(b.xml);
    }
    return {};
}

// Matches case-insensitively; *type is left untouched when nothing matches.
bool bandTypeFromName(const QString &name, BandType *type)
{
    for (const auto &b : bandNames) {
        if (name.compare(QLatin1String(b.xml), Qt::CaseInsensitive) == 0) {
            *type = b.type;
            return true;
        }
    }
    return false;
}

QString bandCaption(BandType type)
{
    for (const auto &b : bandNames) {
        if (b.type == type)
            return QString::fromUtf8(b.caption);
    }
    return {};
}

QString barcodeTypeName(BarcodeType type)
{
    switch (type) {
    case BarcodeType::Ean13:
        return QStringLiteral("EAN13");
    case BarcodeType::Ean8:
        return QStringLiteral("EAN8");
    case BarcodeType::Code128:
        return QStringLiteral("Code128");
    case BarcodeType::Code39:
        return QStringLiteral("Code39");
    case BarcodeType::Auto:
        return QStringLiteral("Auto");
    }
    return {};
}

// Compares against each name barcodeTypeName gives, ignoring case, so "ean13" matches Ean13; *type
// is untouched on failure.
bool barcodeTypeFromName(const QString &name, BarcodeType *type)
{
    for (BarcodeType t : {BarcodeType::Ean13, BarcodeType::Ean8, BarcodeType::Code128,
                          BarcodeType::Code39, BarcodeType::Auto}) {
        if (barcodeTypeName(t).compare(name, Qt::CaseInsensitive) == 0) {
            *type = t;
            return true;
        }
    }
    return false;
}

// HCenter is tested before Right, and any other horizontal value is written as "left"; vertical
// defaults to "vcenter". For example, AlignRight | AlignTop gives "right top".
QString alignmentName(Qt::Alignment a)
{
    QString h = QStringLiteral("left");
    if (a & Qt::AlignHCenter)
        h = QStringLiteral("center");
    else if (a & Qt::AlignRight)
        h = QStringLiteral("right");
    QString v = QStringLiteral("vcenter");
    if (a & Qt::AlignTop)
        v = QStringLiteral("top");
    else if (a & Qt::AlignBottom)
        v = QStringLiteral("bottom");
    return h + QLatin1Char(' ') + v;
}

// Space-separated words in any order and case; a later word on the same axis wins and unknown
// words are ignored, so "TOP right" gives AlignRight | AlignTop and an empty string gives left
// vcenter.
Qt::Alignment alignmentFromName(const QString &name)
{
    Qt::Alignment h = Qt::AlignLeft;
    Qt::Alignment v = Qt::AlignVCenter;
    for (const QString &part : name.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString p = part.toLower();
        if (p == QLatin1String("center"))
            h = Qt::AlignHCenter;
        else if (p == QLatin1String("right"))
            h = Qt::AlignRight;
        else if (p == QLatin1String("left"))
            h = Qt::AlignLeft;
        else if (p == QLatin1String("top"))
            v = Qt::AlignTop;
        else if (p == QLatin1String("bottom"))
            v = Qt::AlignBottom;
        else if (p == QLatin1String("vcenter"))
            v = Qt::AlignVCenter;
    }
    return h | v;
}

// Letters in the fixed order L, T, R, B; 0 gives an empty string, which writeObject leaves out.
QString frameName(int frame)
{
    QString s;
    if (frame & FrameLeft)
        s += QLatin1Char('L');
    if (frame & FrameTop)
        s += QLatin1Char('T');
    if (frame & FrameRight)
        s += QLatin1Char('R');
    if (frame & FrameBottom)
        s += QLatin1Char('B');
    return s;
}

// Any other pen style, such as Qt::NoPen, is written as "solid".
QString lineStyleName(Qt::PenStyle style)
{
    switch (style) {
    case Qt::DashLine:
        return QStringLiteral("dash");
    case Qt::DotLine:
        return QStringLiteral("dot");
    case Qt::DashDotLine:
        return QStringLiteral("dashDot");
    default:
        return QStringLiteral("solid");
    }
}

// Only the four names lineStyleName writes are accepted, in any case; *style is untouched on
// failure.
bool lineStyleFromName(const QString &name, Qt::PenStyle *style)
{
    for (Qt::PenStyle s : {Qt::SolidLine, Qt::DashLine, Qt::DotLine, Qt::DashDotLine}) {
        if (lineStyleName(s).compare(name, Qt::CaseInsensitive) == 0) {
            *style = s;
            return true;
        }
    }
    return false;
}

// Other characters are ignored and repeats are harmless, so "ltx" gives FrameLeft | FrameTop.
int frameFromName(const QString &name)
{
    int f = 0;
    for (QChar c : name.toUpper()) {
        if (c == QLatin1Char('L'))
            f |= FrameLeft;
        else if (c == QLatin1Char('T'))
            f |= FrameTop;
        else if (c == QLatin1Char('R'))
            f |= FrameRight;
        else if (c == QLatin1Char('B'))
            f |= FrameBottom;
    }
    return f;
}

} // namespace report
