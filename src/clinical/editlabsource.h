#pragma once

#include "framework/autofill.h"
#include "framework/mdichildform.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class TFieldBinder;
class TTable;

// "Lab Connection": one lab connection's laboratory, description, spool folder and the
// report definitions its orders and manifests print with. Modeless; OK saves (a new row
// without ID gets one from NewConnectionCode), makes the spool folders and frees the window,
// Cancel drops the changes and frees it.
class TEditLabSource : public TMdiChildForm
{
    Q_OBJECT

public:
    explicit TEditLabSource(QWidget *parent = nullptr);
    ~TEditLabSource() override;

    // Open the editor on a new row, or on the row of code; the window, shown.
    static TEditLabSource *NewConnection();
    static TEditLabSource *EditConnection(const QString &code);

    void FormSetup();
    void BitBtnOKClick();
    void BitBtnCancelClick();
    void SpeedButtonFacilityClick();
    void SpeedButtonDirClick();
    void SpeedButtonOrderClick();
    void SpeedButtonManifestClick();

    QLineEdit *DBEditCode;
    QLabel *DBTextCode;
    QLineEdit *DBEditFacility;
    QToolButton *SpeedButtonFacility;
    QLineEdit *DBEditDesc;
    QLineEdit *DBEditDir;
    QToolButton *SpeedButtonDir;
    QLabel *LabelImportFrom;
    QLineEdit *DBEditOrder;
    QToolButton *SpeedButtonOrder;
    QLineEdit *DBEditManifest;
    QToolButton *SpeedButtonManifest;
    QPushButton *BitBtnOK;
    QPushButton *BitBtnCancel;
    TAutoFillPanel AutoFill;
    TTable *TableConnection; // owned by the window

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Closing the window is Cancel: the row it holds in edit is let go.
    void closeEvent(QCloseEvent *event) override;

private:
    void ShowCode();
    void Release();
    // The report list (statement templates left out) picks the definition of field.
    void PickReport(QLineEdit *edit, const QString &field);

    bool m_released = false;

    TFieldBinder *m_binder = nullptr; // owned by the window
};
