#pragma once

#include "data/engine/table.h"
#include "framework/runnotice.h"
#include "reports/customprintrun.h"

#include <QList>
#include <QString>
#include <QHash>
#include <QPointer>
#include <QStringList>

#include <memory>

class QLabel;
class TReportForm;
class TReportProcessForm;

// One order of a run and the connection it goes through.
struct TLabRunOrder
{
    qint64 Lab = 0;
    QString Connect;
    QString Order;    // the connection's order definition
    QString Manifest; // the connection's manifest definition
    QString Dir;      // the connection's spool folder
    QString TestCode; // the order's ORDCODE, what the lab is asked to do
    QString Patient;  // the order's PATIENT
};

// An order-generation run: the orders of one administering employee, per lab connection
// in code order the connection's order report (or, for an electronic order definition,
// its order file in the connection's outgoing folder) and its manifest, then every order
// of the run marked ordered. Needs no window; the generation window drives it.
class TLabOrderRun
{
public:
    enum TFlag { PrintOrders = 1, PrintManifests = 2 };

    TLabOrderRun();
    ~TLabOrderRun();

    // The employee's orders that are ready to order, or (labs not empty) those of the given
    // LAB numbers whatever their status; only orders whose connection exists, by connection
    // code. The employee and the numbers go to the engine as bound values.
    void SelectOrders(const QString &employee, const QList<qint64> &labs = {});
    // SelectOrders for a run started by a user: when it chooses nothing, why, in words for
    // the user (empty when there is something to send). No employee signed on chooses
    // nothing, for the empty code would pick the orders that nobody administers.
    QString ChooseOrders(const QString &employee, const QList<qint64> &labs = {});

    // One run; false when it stopped (a definition that cannot be loaded, an order held
    // by another workstation, the printer dialog cancelled, the user's Cancel), with what
    // the user is to be told why in Notices; the window shows them. Before
    // anything is produced every order's record lock is tried, so a held order stops the
    // run with nothing printed, written or marked. A run without orders prints nothing.
    // While it runs, one progress box counts the orders passed; its Cancel stops the run
    // after the report in progress: the connections finished before it are ended, sent
    // and marked, the connection in progress and those after it keep their status and
    // leave no order file (see Stopped).
    bool PrintConnections(int flags, bool preview);

    // A name in dir's "outgoing" folder that no file has yet: the connection code (letters,
    // digits, "-" and "_" only), the current date-time as a day number, ".hl7"; the file
    // name part lower case, the folder as stored.
    static QString LabOrderFileName(const QString &connection, const QString &dir);
    // Status "A" and today's ORD_DATE on the first count orders of the run (every one by
    // default), all of them or, when one is held elsewhere (ERecordLocked), none.
    void MarkOrdersSent(qsizetype count = -1);

    QList<TLabRunOrder> Orders;
    // The order files this run wrote.
    QStringList OrderFiles;
    // The report of the last run (a preview stays open for the user).
    TReportForm *Report = nullptr;
    // Whether the user stopped the last run; Sent counts the orders it sent and marked,
    // the first of Orders.
    bool Stopped = false;
    qsizetype Sent = 0;
    // What the last run has to tell the user, in order: why it stopped, or what a stop by
    // the user left sent.
    TRunNotices Notices;

private:
    void RestrictTo(const QString &connection);
    bool Electronic();
    void RunLabReport();
    void ShowProgress();
    void StopMessage();
    bool WriteOrderFile(const TLabRunOrder &first);
    // The record numbers of the first count orders, in run order; orders gone are left out.
    QList<qint64> RecordNumbers(qsizetype count);
    bool OrdersFree();
    bool OrdersCoded();
    // The preview's line for each order file written, in a font of its own: a definition
    // without fonts leaves the report's first one without a size.
    void NameOrderFiles();
    void Abandon();

    // The run's progress box, its count of orders passed (each report of a connection
    // passes its orders again) out of m_total, and each order's place in its connection.
    std::unique_ptr<TReportProcessForm> m_box;
    QLabel *m_progressText = nullptr; // owned by m_box
    int m_passed = 0;
    int m_total = 0;
    QHash<qint64, int> m_place;

    TTable m_labSet;
    TTable m_mark;
    TCustomPrintRun m_run;
};
