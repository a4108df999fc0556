#pragma once

#include "editorwindow.h"
#include "memberrules.h"

#include <QPointer>

#include <optional>

class QComboBox;
class QLineEdit;
class QPushButton;
class PointsChangeWindow;

// TBM_KH "会员资料": the members of one warehouse (or of all, "全部") in a batch editor, with
// their count per level, the members who joined in the last N days, code proposals for new
// members, the price level as a pick list and the points change for the current member.
// The account columns the bills post are shown read-only and never written.
class MemberEditorWindow : public EditorWindow
{
    Q_OBJECT
public:
    explicit MemberEditorWindow(QWidget *parent = nullptr);
    ~MemberEditorWindow() override;

    // The warehouse choice: a code of BM_CK or "全部". Asks the save question first when
    // changes are pending; false when the user cancelled (the choice stays).
    bool chooseWarehouse(const QString &choice);
    QString warehouseChoice() const { return m_choice; }
    MemberRules::Scope scope() const;
    // "查询": the members who joined in the last N days (N from Edit2).
    bool showRecentMembers();
    // "积分修改" for the current member (right "15").
    PointsChangeWindow *changePoints();

private:
    EditorConfig buildConfig();
    QWidget *buildPanel();
    void fillWarehouses();
    void showWarehouseName();
    void updateCounts();
    void pointsChanged(const QString &memberCode);
    bool proposedCodeInUse(const QString &code) const;

    bool m_mayChooseWarehouse = false;
    QString m_choice;
    QString m_lastCode; // of the list's last row, taken just before an insert
    // Set while the list shows the recently joined members instead of the warehouse's.
    std::optional<MemberRules::Statement> m_recent;

    QComboBox *m_warehouse = nullptr; // DBLookupComboboxEh_CK
    QLineEdit *m_warehouseName = nullptr; // EDIT_CKMC
    QComboBox *m_counts = nullptr; // ComboBox1
    QLineEdit *m_days = nullptr; // Edit2
    QPushButton *m_recentButton = nullptr; // BitBtn1
    QPushButton *m_pointsButton = nullptr; // BitBtn2
    QPointer<PointsChangeWindow> m_pointsWindow;
};

EditorWindow *createMemberEditor();
