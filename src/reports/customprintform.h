#pragma once

#include "framework/mdichildform.h"
#include "reports/customprintrun.h"

#include <QPointer>

#include <array>
#include <functional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QToolButton;
class TDrawnListBox;
class TReportForm;
class TTable;

// "Print Custom Report": runs a report definition by its code with up to five filters,
// to the printer, the preview or a text file. Made for one run: the run closes and frees
// it. Other windows preset it and set the code, then press Print or Preview for the user.
class TCustomPrintForm : public TMdiChildForm
{
    Q_OBJECT

public:
    explicit TCustomPrintForm(QWidget *parent = nullptr);
    ~TCustomPrintForm() override;

    void FormCreate();

    TCustomPrintRun Run;
    // The report profile to apply and run at once, from a report group.
    int GroupProfileRecNo = 0;
    bool GroupPreview = false;

    // Presets.
    void SetReportDate(const QDateTime &date) { Run.Interpreter.ReportDate = date; }
    void SetSourceQuery(TTable *query, const QString &name) { Run.SetSourceQuery(query, name); }
    void SetFilterFiles(const QStringList &files) { Run.SetFilterFiles(files); }
    void SetFilterFields(const QStringList &fields) { Run.SetFilterFields(fields); }
    void SetFilterValues(const QStringList &values) { Run.SetFilterValues(values); }
    void SetFilterOps(const QList<int> &ops) { Run.SetFilterOps(ops); }
    // The bank deposit sheet's work table becomes the lines "DETAIL" reads.
    void SetDepositTable(const TTable &workTable) { Run.SetDepositTable(workTable); }

    bool LoadDefinition(const QString &code) { return Run.LoadDefinition(code); }
    bool CreateReportForm(bool preview);
    void RunReport(const QString &code, const QStringList &files, bool preview,
                   const QStringList &values, const QList<int> &ops, const QStringList &fields);

    // Handlers.
    void MaskEditReportChange();
    void BitBtnPrintClick();
    void BitBtnPreviewClick();
    void BitBtnCancelClick();
    void BitBtnProfileClick();
    void SpeedButtonReportClick();
    void CheckBox1Click();

    QLineEdit *MaskEditReport;
    QToolButton *SpeedButtonReport;
    QCheckBox *CheckBox1; // "Filter Data"
    QGroupBox *GroupBox1; // the filters
    std::array<QComboBox *, 5> ComboBoxFile{};
    std::array<TDrawnListBox *, 5> ComboBoxField{};
    std::array<QComboBox *, 5> ComboBoxOp{};
    std::array<QLineEdit *, 5> EditData{};
    QPushButton *BitBtnPrint;
    QPushButton *BitBtnPreview;
    QPushButton *BitBtnProfile;
    QPushButton *BitBtnCancel;
    QPushButton *BitBtn1; // "Help"

    // The report form of the last run (freed by its own end).
    QPointer<TReportForm> ReportForm;

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void PrintOrPreview(bool preview);
    void RemoveTempTable();
    QStringList DefinitionFiles() const;

    bool m_closing = false;
    QWidget *m_autoFillPanel = nullptr;
    std::function<void()> m_autoFillLookup;
};

extern TCustomPrintForm *CustomPrintForm;

// A fresh "Print Custom Report" window with the code in its report-code box, shown. A
// caller's presets are applied before the code, whose filter rows may read the report date.
TCustomPrintForm *OpenCustomPrint(const QString &code,
                                  const std::function<void(TCustomPrintForm &)> &presets = {});
