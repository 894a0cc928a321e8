#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>

class TBillPosting;
class TTable;

// The bill Bill Now opens: for whom, by whom, when, and for which visit.
struct TVisitBillHeader
{
    QString Patient;
    QString Provider;
    QDate Date;         // the bill's date
    QDate LineDate;     // the lines' date; invalid: the system date
    qint64 VisitNo = 0; // the visit the bill is for; 0 none
    qint64 BillNo = 0;  // the patient's co-pay bill on file to add to; 0 a new bill
};

struct TVisitBillResult
{
    bool Posted = false;
    qint64 BillNo = 0;
    QString Refusal; // why nothing was posted, for the user; empty when there is nothing to say
    QStringList LineRefusals; // why lines were left out of a posted bill
    QStringList Warnings;     // to show once posted
};

// Bill Now: posts a visit's or a prescription's charges as one bill through the bill posting,
// without a window. The bill is opened, its lines posted under the posting rules, its totals,
// the bill row and the party's and patient's balances written, and the source linked to the
// bill, all in one transaction: a refusal or an engine error takes every write back. A bill
// that got no line is stored empty and not finished, for the user to fill in the billing
// window (finishing it there without lines removes it). Nothing is asked or shown here.
class TVisitBillPosting
{
public:
    // The header of a visit's bill: its patient, the visit provider's supervising doctor when
    // there is one, dated today, for the visit.
    static TVisitBillHeader VisitHeader(TTable &visit);
    // The header of a prescription's bill: its patient, the saving employee's default
    // provider, else the patient's own, dated today.
    static TVisitBillHeader RxHeader(TTable &rx);

    // Bills the visit (its cursor standing on the row): the visit's diagnoses on the bill,
    // one line per billable procedure, or, when none was posted, one per billing code of the
    // immunizations given at the visit followed by the visit type's default code; then the
    // co-pay. link writes the source's bill number (on the caller's own cursor) inside the
    // transaction. immunizations is a cursor on the immunization table, open.
    static TVisitBillResult BillVisit(const TVisitBillHeader &header, TTable &visit,
                                      TTable &immunizations,
                                      const std::function<void(qint64 bill)> &link);
    // Bills a prescription: one line of one unit for each of the code fields that holds a
    // billing code on file, in the order given.
    static TVisitBillResult BillRx(const TVisitBillHeader &header, TTable &rx,
                                   const QStringList &codeFields,
                                   const std::function<void(qint64 bill)> &link);

private:
    // lines posts the bill's lines, keeping the refusals of the lines it left out.
    static TVisitBillResult Post(
        const TVisitBillHeader &header,
        const std::function<void(TBillPosting &, QStringList &refusals)> &lines,
        const std::function<void(qint64 bill)> &link);
};
