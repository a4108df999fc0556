#pragma once

#include "reporttemplate.h"

#include <QDialog>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;

namespace report {

// Paper of a template or a preview: a standard size or any size in millimetres, orientation
// and the four margins. Used by the designer's page panel and the preview's page setup.
class PageSetupWidget : public QWidget
{
    Q_OBJECT
public:
    explicit PageSetupWidget(QWidget *parent = nullptr);

    void setPageSetup(const PageSetup &page);
    PageSetup pageSetup() const;

Q_SIGNALS:
    // The user changed a value (not sent by setPageSetup).
    void changed();

private:
    void sizeChosen();
    void emitChanged();

    QComboBox *m_size = nullptr;
    QDoubleSpinBox *m_width = nullptr;
    QDoubleSpinBox *m_height = nullptr;
    QCheckBox *m_landscape = nullptr;
    QDoubleSpinBox *m_left = nullptr;
    QDoubleSpinBox *m_top = nullptr;
    QDoubleSpinBox *m_right = nullptr;
    QDoubleSpinBox *m_bottom = nullptr;
    bool m_loading = false;
};

// "页面设置": the widget above with OK and Cancel; OK refuses paper that cannot be printed on.
class PageSetupDialog : public QDialog
{
    Q_OBJECT
public:
    explicit PageSetupDialog(const PageSetup &page, QWidget *parent = nullptr);
    PageSetup pageSetup() const;
    void accept() override;

private:
    PageSetupWidget *m_widget = nullptr;
};

} // namespace report
