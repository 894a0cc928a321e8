#pragma once

#include "emr/visitnamesearch.h"
#include "framework/gridcursorlink.h"
#include "framework/mdichildform.h"

#include <QPointer>

#include <functional>
#include <optional>
#include <memory>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class TBillingForm;
class TDBGrid;
class TTable;
class TTableModel;

// "Unbilled Visits" and "Visit Approval List": the EMR visits still waiting for a bill,
// which billing staff bill or mark as not to be billed, or the visits waiting for the
// signed-on supervising provider's approval, which he approves (signing them) or prints.
// The caller sets Mode before FormSetup. Made for one opening and released when closed.
class TUnbilledVisitsForm : public TMdiChildForm
{
    Q_OBJECT

public:
    enum TMode { UnbilledMode, ApprovalMode };

    explicit TUnbilledVisitsForm(QWidget *parent = nullptr);
    ~TUnbilledVisitsForm() override;

    TMode Mode = UnbilledMode;

    void FormCreate();
    void FormSetup();

    // The first and second buttons of the mode.
    void BitBtnFirstClick();
    void BitBtnSecondClick();
    // Unbilled mode: the transaction-entry window left open on the visit's bill; null when
    // nothing was billed.
    TBillingForm *BillNow();
    void NoBill();
    // Approval mode.
    void ApproveVisit();
    void PrintVisit();
    void BitBtnDetailClick();
    void BitBtnSearchClick();
    void BitBtnViewAllClick();
    // The search text as "Search Patient Visits" hands it back: "LAST, FIRST".
    void SetSearchText(const QString &text);
    const TVisitNameSearch &Search() const { return m_search; }

    // "Search Patient Visits": the search text entered, or none when cancelled. Always the
    // EMR's dialog (AskVisitSearch); tests type into that dialog itself.
    static std::function<std::optional<QString>(QWidget *parent)> VisitSearchDialog;

    TTable &Visits() { return *m_visits; }
    TTableModel *Model() const { return m_model; }
    int HelpContext() const;

    TDBGrid *DBGrid1; // the visits listed
    QLabel *LabelComplaint, *LabelPlan;
    QPlainTextEdit *MemoComplaint, *MemoPlan;
    QPushButton *BitBtnFirst, *BitBtnSecond, *BitBtnDetail, *BitBtnSearch, *BitBtnViewAll;
    QPushButton *BitBtnClose, *BitBtnHelp;

    // Wide enough for the list's columns beside the visit's texts, as far as the main window
    // allows.
    QSize sizeHint() const override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    // Whether the list has a visit; says "No records on file." when it has none.
    bool HasVisit(const QString &emptyText = QStringLiteral("No records on file."));
    // Takes the visit row's lock by putting it into edit; false (the holder named) when
    // another workstation holds it.
    bool EditVisit();
    void ApplyRange();
    void ApplySearch();
    void ShowVisitText();
    // The date and name columns as wide as their texts, the others as their titles or codes.
    void SizeColumns();
    void Refresh(qint64 recno);
    void Failed(const QString &message);

    std::unique_ptr<TTable> m_visits, m_patients, m_diagnoses;
    std::unique_ptr<TTable> m_immunizations, m_archive;
    TTableModel *m_model = nullptr;
    TGridCursorLink m_link;
    TVisitNameSearch m_search;
    int m_columnsWidth = 0; // of the shown columns as sized, the last one unstretched
};

// The main window's "&Unbilled Visits" and, once the employee has confirmed himself,
// "Approve &Visits".
TUnbilledVisitsForm *OpenUnbilledVisits(TUnbilledVisitsForm::TMode mode);
