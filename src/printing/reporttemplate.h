#pragma once

#include <QColor>
#include <QList>
#include <QPageSize>
#include <QRectF>
#include <QString>

// A report template: pages, bands and the objects on them. Geometry is in millimetres,
// object positions relative to their band. Stored as XML (see docs/template-format.md).
namespace report {

enum class ObjectKind { Text, Line, Rect, Picture, Barcode };

enum class BarcodeType { Ean13, Ean8, Code128, Code39 };

// Which sides of a text or rectangle carry a frame line.
enum FrameSide { FrameLeft = 1, FrameTop = 2, FrameRight = 4, FrameBottom = 8, FrameAll = 15 };

struct ReportObject {
    ObjectKind kind = ObjectKind::Text;
    QString name;
    QRectF geometry;   // mm, relative to the band; a line runs from topLeft to bottomRight

    // Text: literal text with [expressions]; picture: a file path or [expression] naming a
    // field that holds the picture or its path; barcode: the data, usually one [FIELD].
    QString text;
    QString format;    // "0.00", "#,##0.00", "yyyy-MM-dd", ...: applied to every value
    QString fontFamily = QStringLiteral("宋体");
    double fontSize = 10;   // points
    bool bold = false;
    bool italic = false;
    bool underline = false;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    int frame = 0;          // FrameSide bits
    double lineWidth = 0.2; // mm, frames, lines and rectangles
    bool wordWrap = false;
    bool stretch = false;   // the band grows to show all wrapped lines
    QColor color = Qt::black;
    QColor background;      // invalid: transparent

    BarcodeType barcodeType = BarcodeType::Code128;
    bool showText = true;   // barcode: human-readable digits under the bars
    bool keepAspect = true; // picture

    bool operator==(const ReportObject &o) const;
};

enum class BandType {
    ReportTitle,
    PageHeader,
    ColumnHeader,
    GroupHeader,
    MasterData,
    GroupFooter,
    ColumnFooter,
    PageFooter,
    Summary,
};

struct Band {
    BandType type = BandType::MasterData;
    QString name;
    double height = 10;     // mm
    QString dataSet;        // master data: the data set it repeats over
    QString condition;      // group header: the expression whose change starts a group
    int columns = 1;        // master data: cells across the page (label sheets)
    double columnGap = 0;   // mm between cells
    double rowGap = 0;      // mm between rows of cells
    bool autoColumns = false; // master data: one framed column per field of the data set
    bool newPageAfter = false; // master data: each row (label) on a page of its own
    QList<ReportObject> objects;

    bool operator==(const Band &o) const;
};

struct PageSetup {
    QPageSize::PageSizeId sizeId = QPageSize::A4;
    QSizeF customSize;      // mm, used when sizeId is Custom
    bool landscape = false;
    double marginLeft = 10, marginTop = 10, marginRight = 10, marginBottom = 10;

    QSizeF paperSize() const;   // mm, with the orientation applied
    QRectF printableRect() const;
    bool operator==(const PageSetup &o) const;
};

class ReportTemplate
{
public:
    static constexpr int formatVersion = 1;

    QString title;
    PageSetup page;
    QList<Band> bands;

    // Reads a template file; false with a message that names the problem.
    bool load(const QString &path, QString *error);
    bool loadFromData(const QByteArray &xml, QString *error);
    bool save(const QString &path, QString *error) const;
    QByteArray toXml() const;

    Band *findBand(BandType type);
    const Band *findBand(BandType type) const;
    // The master data band (the first when several), or nullptr.
    const Band *masterBand() const { return findBand(BandType::MasterData); }
    // Inserts a band at its natural position among the others.
    Band &addBand(BandType type, double height);

    bool operator==(const ReportTemplate &o) const;
};

QString bandTypeName(BandType type);            // XML name: "pageHeader", ...
bool bandTypeFromName(const QString &name, BandType *type);
QString bandCaption(BandType type);             // shown to the user: "页眉", ...
QString barcodeTypeName(BarcodeType type);      // "EAN13", "EAN8", "Code128", "Code39"
bool barcodeTypeFromName(const QString &name, BarcodeType *type);
QString alignmentName(Qt::Alignment a);         // "left vcenter"
Qt::Alignment alignmentFromName(const QString &name);
QString frameName(int frame);                   // "LTRB" letters
int frameFromName(const QString &name);

} // namespace report
