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

// Auto: EAN-13 when the data is a valid EAN-13 (13 digits, right check digit), else Code 128;
// goods barcodes of a shop mix both.
enum class BarcodeType { Ean13, Ean8, Code128, Code39, Auto };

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
    Qt::PenStyle lineStyle = Qt::SolidLine;   // frames, lines and rectangles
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
    double columnWidth = 0; // mm, width of one cell (label); 0 shares the page width out
    double columnGap = 0;   // mm between cells
    double rowGap = 0;      // mm between rows of cells
    int startPosition = 0;  // cells left empty before the first (labels used on a sheet)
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

    // mm, with the orientation applied. A custom size is width × height as given (a 241 × 140
    // continuous form stays 241 wide); landscape turns it.
    QSizeF paperSize() const;
    QRectF printableRect() const;
    // Why this paper cannot be printed on (too small, margins that leave no room); empty when
    // it can.
    QString problem() const;
    bool operator==(const PageSetup &o) const;
};

// Limits a template file is held to; values outside are refused when it is read.
constexpr int maxColumns = 50;
constexpr int maxStartPosition = 999;
constexpr double maxLength = 10000;   // mm

class ReportTemplate
{
public:
    static constexpr int formatVersion = 1;

    // True when the bytes are no template of ours at all (an older program's binary file),
    // rather than a damaged one.
    static bool isForeignFormat(const QByteArray &data);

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
QString barcodeTypeName(BarcodeType type);      // "EAN13", "EAN8", "Code128", "Code39", "Auto"
bool barcodeTypeFromName(const QString &name, BarcodeType *type);
QString alignmentName(Qt::Alignment a);         // "left vcenter"
Qt::Alignment alignmentFromName(const QString &name);
QString frameName(int frame);                   // "LTRB" letters
int frameFromName(const QString &name);
QString lineStyleName(Qt::PenStyle style);      // "solid", "dash", "dot", "dashDot"
bool lineStyleFromName(const QString &name, Qt::PenStyle *style);

} // namespace report
