#pragma once

#include "reportengine.h"
#include "reporttemplate.h"

#include <QDialog>
#include <QList>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFontComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QSpinBox;
class QStackedWidget;

namespace report {

class PageSetupWidget;
class ReportDesigner;

// The page as the designer draws it: bands one under the other, each with its caption strip,
// objects at scale. Click selects, dragging moves, the corner handle resizes.
class DesignCanvas : public QWidget
{
    Q_OBJECT
public:
    explicit DesignCanvas(ReportDesigner *designer);

    static constexpr int stripHeight = 18;   // caption strip above each band, pixels
    double scale() const { return m_scale; } // pixels per millimetre
    void setScale(double s);
    QRectF bandRect(int band) const;         // the band's area (without its strip)
    QRectF objectRect(int band, int object) const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    enum class Drag { None, Move, Resize, BandHeight };
    ReportDesigner *m_d;
    double m_scale = 3.5;
    Drag m_drag = Drag::None;
    QPointF m_dragStart;
    QRectF m_startGeometry;
    double m_startHeight = 0;
    bool m_dragged = false;
};

// The template designer: opens a template file, shows it to scale, adds, selects, moves,
// resizes and deletes objects, edits their properties in the side panel, adds and removes
// bands, previews with the caller's data, undoes, saves.
class ReportDesigner : public QDialog
{
    Q_OBJECT
public:
    explicit ReportDesigner(QWidget *parent = nullptr);
    ~ReportDesigner() override;

    bool openFile(const QString &path, QString *error);
    QString filePath() const { return m_path; }
    void setPreviewData(const ReportData &data);
    const ReportTemplate &reportTemplate() const { return m_tmpl; }
    ReportTemplate &editableTemplate() { return m_tmpl; }
    bool isModified() const { return m_modified; }
    int undoCount() const { return int(m_undo.size()); }

    int selectedBand() const { return m_band; }
    int selectedObject() const { return m_object; }
    ReportObject *currentObject();
    Band *currentBand();
    DesignCanvas *canvas() const { return m_canvas; }

    // Snapshot for undo before a change; the canvas calls it when a drag starts.
    void beginChange();
    void endChange();    // after a change: redraw, panel, modified flag

public Q_SLOTS:
    void select(int band, int object);
    void addObject(report::ObjectKind kind);
    void deleteSelected();
    void duplicateSelected();
    void editText();   // puts the cursor into the text box of the side panel
    void addBand(report::BandType type);
    void removeSelectedBand();
    void moveSelected(double dxMm, double dyMm);
    void resizeSelected(double dwMm, double dhMm);
    void undo();
    void preview();
    bool save();
    // "检查": lays the template out with the caller's data (or sample values) and lists every
    // problem; returns them (empty when there is none).
    QStringList check();
    // "转为固定列": the automatic columns of the data band become real header and cell
    // objects for the caller's data, so they can be edited; objects already added stay.
    bool convertToExplicitColumns();
    // "选择图片...": a picture file for the selected picture object, through the prompt seam.
    void choosePicture();

    // Every way of closing (关闭, the close box, Esc) comes here: unsaved changes ask first.
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    friend class DesignCanvas;
    void buildPanel();
    void setSelection(int band, int object);
    void loadProperties();
    void applyProperties();
    void refreshFieldList();
    ReportData previewData() const;

    QString m_path;
    ReportTemplate m_tmpl;
    ReportData m_previewData;
    QList<ReportTemplate> m_undo;
    bool m_modified = false;
    bool m_loading = false;
    int m_band = -1;
    int m_object = -1;

    DesignCanvas *m_canvas = nullptr;
    QScrollArea *m_scroll = nullptr;
    QStackedWidget *m_panels = nullptr;
    // Object properties.
    QPlainTextEdit *m_text = nullptr;
    QComboBox *m_field = nullptr;
    QFontComboBox *m_font = nullptr;
    QString m_shownFamily;   // what the font box showed for the object's own font
    QDoubleSpinBox *m_size = nullptr;
    QCheckBox *m_bold = nullptr;
    QCheckBox *m_italic = nullptr;
    QComboBox *m_align = nullptr;
    QComboBox *m_format = nullptr;
    QCheckBox *m_frame = nullptr;
    QCheckBox *m_frameSides[4] = {};   // left, top, right, bottom
    QDoubleSpinBox *m_lineWidth = nullptr;
    QComboBox *m_lineStyle = nullptr;
    QCheckBox *m_underline = nullptr;
    QComboBox *m_valign = nullptr;
    QCheckBox *m_wrap = nullptr;
    QCheckBox *m_stretch = nullptr;
    QComboBox *m_color = nullptr;
    QComboBox *m_background = nullptr;
    QComboBox *m_barcode = nullptr;
    QCheckBox *m_showText = nullptr;
    QCheckBox *m_keepAspect = nullptr;
    QPushButton *m_pictureButton = nullptr;
    QDoubleSpinBox *m_x = nullptr;
    QDoubleSpinBox *m_y = nullptr;
    QDoubleSpinBox *m_w = nullptr;
    QDoubleSpinBox *m_h = nullptr;
    // Band and page properties.
    QDoubleSpinBox *m_bandHeight = nullptr;
    QComboBox *m_dataSet = nullptr;
    QSpinBox *m_columns = nullptr;
    QDoubleSpinBox *m_columnWidth = nullptr;
    QDoubleSpinBox *m_columnGap = nullptr;
    QDoubleSpinBox *m_rowGap = nullptr;
    QSpinBox *m_startPosition = nullptr;
    QCheckBox *m_newPageAfter = nullptr;
    QCheckBox *m_autoColumns = nullptr;
    QComboBox *m_groupCondition = nullptr;
    PageSetupWidget *m_page = nullptr;
};

} // namespace report
