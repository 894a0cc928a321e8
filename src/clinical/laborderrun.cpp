#include "clinical/laborderrun.h"

#include "clinical/labchanges.h"
#include "clinical/laborderrules.h"
#include "data/engine/errors.h"
#include "data/engine/query.h"
#include "data/fileform.h"
#include "data/tableservices.h"
#include "framework/localisedform.h"
#include "framework/messagedlg.h"
#include "reports/reportform.h"
#include "reports/reportprocessform.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QScopeGuard>

#include <memory>
#include <utility>

namespace {

QString Text(TQuery &query, const char *name)
{
    return query.FieldByName(QLatin1String(name)).AsString().trimmed();
}

// The date-time as the day number of the old date type (days since 1899-12-30, the time
// of day as the fraction), written with up to 15 significant digits.
QString DayNumber(const QDateTime &when)
{
    const qint64 days = QDate(1899, 12, 30).daysTo(when.date());
    const double fraction = when.time().msecsSinceStartOfDay() / 86400000.0;
    return QString::number(double(days) + fraction, 'g', 15);
}

} // namespace

TLabOrderRun::TLabOrderRun() = default;

TLabOrderRun::~TLabOrderRun() = default;

void TLabOrderRun::SelectOrders(const QString &employee, const QList<qint64> &labs)
{
    TFileForm &files = PracticeData();
    TQuery query(files.Labs->Database());
    QString sql = QStringLiteral("select lab.LAB, lab.CONNECT, lab.ORDCODE, lab.PATIENT from ")
                  + SqlTableName(*files.Labs) + QStringLiteral(" lab, ")
                  + SqlTableName(*files.LabConnection)
                  + QStringLiteral(" conn where conn.CODE = lab.CONNECT and lab.ADMIN = ? and ");
    QVariantList params{employee};
    if (labs.isEmpty()) {
        sql += QStringLiteral("lab.STATUS = '!'");
    } else {
        QStringList marks;
        for (qint64 lab : labs) {
            marks << QStringLiteral("?");
            params << lab;
        }
        sql += QStringLiteral("lab.LAB in (") + marks.join(QStringLiteral(", ")) + u')';
    }
    sql += QStringLiteral(" order by lab.CONNECT, lab.LAB");
    query.SetSQL(sql);
    query.SetParams(params);
    query.Open();
    Orders.clear();
    TTable connections;
    CloneTableSettings(connections, *files.LabConnection);
    connections.Open();
    const auto field = [&connections](const char *name) {
        return connections.FieldByName(QLatin1String(name)).AsString().trimmed();
    };
    // The orders come by connection: each connection is looked up once, not per order.
    TLabRunOrder connection;
    for (query.First(); !query.Eof(); query.Next()) {
        const QString code = Text(query, "CONNECT");
        if (Orders.isEmpty() || code != connection.Connect) {
            connection = TLabRunOrder();
            connection.Connect = code;
            if (connections.Locate(QStringLiteral("CODE"), {code})) {
                connection.Order = field("ORDER");
                connection.Manifest = field("MANIFEST");
                connection.Dir = field("DIR");
            }
        }
        TLabRunOrder order = connection;
        order.Lab = query.FieldByName(QStringLiteral("LAB")).AsInteger();
        order.TestCode = Text(query, "ORDCODE");
        order.Patient = Text(query, "PATIENT");
        Orders << order;
    }
    query.Close();
}

QString TLabOrderRun::ChooseOrders(const QString &employee, const QList<qint64> &labs)
{
    Orders.clear();
    if (employee.trimmed().isEmpty())
        return QStringLiteral("No orders were sent: no employee is signed on. Sign on as the "
                              "employee who administers the orders.");
    SelectOrders(employee, labs);
    if (!Orders.isEmpty())
        return {};
    // The same choice without the connection: orders that only lack it are named as such.
    TFileForm &files = PracticeData();
    TQuery query(files.Labs->Database());
    QString sql = QStringLiteral("select count(*) as ORDERS from ") + SqlTableName(*files.Labs)
                  + QStringLiteral(" where ADMIN = ? and ");
    QVariantList params{employee};
    if (labs.isEmpty()) {
        sql += QStringLiteral("STATUS = '!'");
    } else {
        QStringList marks;
        for (qint64 lab : labs) {
            marks << QStringLiteral("?");
            params << lab;
        }
        sql += QStringLiteral("LAB in (") + marks.join(QStringLiteral(", ")) + u')';
    }
    query.SetSQL(sql);
    query.SetParams(params);
    query.Open();
    const qint64 unconnected = query.FieldByName(QStringLiteral("ORDERS")).AsInteger();
    query.Close();
    if (unconnected > 0)
        return QStringLiteral("No orders were sent: no lab connection is set for the orders. "
                              "Set the Connection on the order's Administration page.");
    if (!labs.isEmpty())
        return QStringLiteral("No orders were sent: none of the selected orders is "
                              "administered by the signed-on employee.");
    return QStringLiteral("No orders were sent: none of your orders is Ready to Order.");
}

QString TLabOrderRun::LabOrderFileName(const QString &connection, const QString &dir)
{
    // The code is typed by staff: nothing in it may climb out of the folder.
    QString code;
    for (const QChar c : connection.trimmed())
        if ((c.isLetterOrNumber() && c.unicode() < 128) || c == u'-' || c == u'_')
            code += c;
    const QDir outgoing(QDir(dir).filePath(QStringLiteral("outgoing")));
    QString name;
    do {
        name = outgoing.filePath((code + DayNumber(LabNow()) + QStringLiteral(".hl7")).toLower());
    } while (QFile::exists(name));
    return name;
}

void TLabOrderRun::RestrictTo(const QString &connection)
{
    // The run's own LAB numbers, never a typed text, make the restriction. Their lowest
    // and highest bound it to a range of the LAB order, which the engine seeks: ready
    // orders are the newest, so the range is short where the list alone would be tested
    // against every lab of the practice.
    QStringList terms;
    m_place.clear();
    qint64 low = 0;
    qint64 high = 0;
    for (const TLabRunOrder &order : Orders)
        if (order.Connect == connection) {
            low = m_place.isEmpty() ? order.Lab : std::min(low, order.Lab);
            high = m_place.isEmpty() ? order.Lab : std::max(high, order.Lab);
            m_place.insert(order.Lab, int(m_place.size()));
            terms << QStringLiteral("(LAB = %1)").arg(order.Lab);
        }
    // Either call reads the first rows once: a new filter on a filtered table, or the
    // filter turned on.
    m_labSet.SetFilter(QStringLiteral("(LAB >= %1) AND (LAB <= %2) AND (%3)")
                           .arg(low)
                           .arg(high)
                           .arg(terms.join(QStringLiteral(" OR "))));
    m_labSet.SetFiltered(true);
}

bool TLabOrderRun::Electronic()
{
    if (m_run.DefinitionType() == u"C")
        return false;
    TReportText &text = m_run.Interpreter.TemplateText;
    int line = 0;
    if (!text.Lines() || !text.FindSection(QStringLiteral("[FORMOPTIONS"), line))
        return false;
    const QStringList &lines = *text.Lines();
    for (; line < lines.size(); ++line) {
        const QString form = TReportText::ComparisonForm(lines[line]);
        if (form.startsWith(QStringLiteral("[END")))
            break;
        if (form == u"ELECTRONIC" || form.startsWith(QStringLiteral("ELECTRONIC=")))
            return true;
    }
    return false;
}

void TLabOrderRun::RunLabReport()
{
    // The run's one box: its Cancel ends this report and, after it, the run.
    TReportProcessForm *box = m_box.get();
    m_run.Cancelled = [this, box] {
        ShowProgress();
        QCoreApplication::processEvents();
        return box->Cancelled;
    };
    const QStringList blank(TCustomPrintRun::FilterCount, QString());
    m_run.SetFilterFiles(blank);
    m_run.SetFilterFields(blank);
    m_run.SetFilterValues(blank);
    m_run.SetFilterOps(QList<int>(TCustomPrintRun::FilterCount, -1));
    const auto done = qScopeGuard([this] {
        Notices << std::exchange(m_run.Interpreter.Notices, {});
        m_run.Cancelled = nullptr;
        m_passed += int(m_place.size());
    });
    if (m_run.DefinitionType() == u"C")
        m_run.PrintColumnReport();
    else
        m_run.PrintForm(blank, blank, QList<int>(TCustomPrintRun::FilterCount, -1), blank);
    if (box->Cancelled)
        m_run.Interpreter.Report->PrintCancellation();
}

void TLabOrderRun::ShowProgress()
{
    if (!m_progressText)
        return;
    const int place = m_labSet.Eof()
                          ? int(m_place.size())
                          : m_place.value(m_labSet.FieldByName(QStringLiteral("LAB")).AsInteger());
    m_progressText->setText(TranslateText(QStringLiteral("Order %1 of %2"))
                                .arg(std::min(m_passed + place + 1, m_total))
                                .arg(m_total));
}

void TLabOrderRun::StopMessage()
{
    Notices << TRunNotice{QStringLiteral("Order generation stopped: %1 of %2 orders were sent "
                                         "and marked Ordered; the others keep their status.")
                              .arg(Sent)
                              .arg(Orders.size()),
                          mtInformation};
}

bool TLabOrderRun::WriteOrderFile(const TLabRunOrder &first)
{
    // Without a folder the file would land wherever the program was started.
    if (first.Dir.trimmed().isEmpty()) {
        Notices << TRunNotice{QStringLiteral("No orders were sent: the lab connection %1 has "
                                             "no folder for its order files.")
                                  .arg(first.Connect)};
        return false;
    }
    QDir().mkpath(QDir(first.Dir).filePath(QStringLiteral("outgoing")));
    const QString name = LabOrderFileName(first.Connect, first.Dir);
    m_run.Interpreter.TemplateText.SetValue(QStringLiteral("FILE"), name);
    TReportForm *file = nullptr;
    CreateLocalisedForm(file);
    file->InitReport();
    file->Preview = true;
    file->TextFileMode = true;
    file->TextFileName = name;
    // HL7 ends each segment with a carriage return alone.
    file->TextLineEnd = "\r";
    file->FontCount = 0;
    m_run.Interpreter.Report = file;
    if (!file->StartReport()) {
        file->close();
        m_run.Interpreter.Report = Report;
        return false;
    }
    RunLabReport();
    m_run.Interpreter.Report = Report;
    if (!file->EndReport())
        return false;
    OrderFiles << name;
    return true;
}

QList<qint64> TLabOrderRun::RecordNumbers(qsizetype count)
{
    QList<QVariantList> keys;
    for (const TLabRunOrder &order : Orders.mid(0, count))
        keys << QVariantList{order.Lab};
    QList<qint64> recnos;
    const QList<QVariantList> rows = m_mark.LookupKeys(QStringLiteral("LAB"), keys, &recnos);
    // A LAB number on two rows stands for the first of them, as a key search finds it.
    const int lab = m_mark.FieldIndex(QStringLiteral("LAB"));
    QHash<qint64, qint64> first;
    for (qsizetype n = 0; n < rows.size(); ++n) {
        const qint64 number = rows.at(n).at(lab).toLongLong();
        const auto found = first.constFind(number);
        if (found == first.constEnd() || recnos.at(n) < *found)
            first.insert(number, recnos.at(n));
    }
    QList<qint64> ordered;
    for (const TLabRunOrder &order : Orders.mid(0, count))
        if (const auto found = first.constFind(order.Lab); found != first.constEnd())
            ordered << *found;
    return ordered;
}

bool TLabOrderRun::OrdersFree()
{
    try {
        m_mark.CheckRecordsFree(RecordNumbers(Orders.size()));
    } catch (const EDatabaseError &error) {
        Notices << TRunNotice{error.Message()};
        return false;
    }
    return true;
}

bool TLabOrderRun::OrdersCoded()
{
    // An order without a test code would reach the lab as a request for nothing. Its
    // number alone is not how staff find it: the patient's name goes with it.
    QStringList uncoded;
    TTable patients;
    for (const TLabRunOrder &order : std::as_const(Orders)) {
        if (!order.TestCode.isEmpty())
            continue;
        QString patient = order.Patient;
        if (!patient.isEmpty()) {
            if (!patients.Active()) {
                CloneTableSettings(patients, *FileForm->Patient);
                patients.Open();
                patients.SetIndexName(QStringLiteral("CODE"));
            }
            if (patients.FindKey({order.Patient}))
                patient = patients.FieldByName(QStringLiteral("FULLNAME")).AsString().trimmed();
        }
        uncoded << (patient.isEmpty() ? QString::number(order.Lab)
                                      : QStringLiteral("%1 (%2)").arg(order.Lab).arg(patient));
    }
    if (uncoded.isEmpty())
        return true;
    Notices << TRunNotice{QStringLiteral("No orders were sent: order %1 has no test code. "
                                         "Choose its Procedure on the order's Administration "
                                         "page.")
                              .arg(uncoded.join(QStringLiteral(", ")))};
    return false;
}

void TLabOrderRun::NameOrderFiles()
{
    // The file is not part of the run's pages: without this line a preview of electronic
    // orders would be a blank page.
    if (!Report || !Report->Preview || OrderFiles.isEmpty())
        return;
    // After the last definition of the run has read its fonts, which would take the slot.
    const int font = m_run.Interpreter.RegisterFont(QStringLiteral("Arial"), 10, 0);
    for (const QString &name : std::as_const(OrderFiles)) {
        Report->NewLine();
        Report->PrintText(2, 0, Report->Row, Report->RightLimit - Report->LeftOrigin,
                          TranslateText(QStringLiteral("Order file written: ")) + name, 0, font,
                          false);
    }
}

void TLabOrderRun::Abandon()
{
    // Nothing of a run that cannot finish may reach a lab.
    for (const QString &name : std::as_const(OrderFiles))
        QFile::remove(name);
    OrderFiles.clear();
    if (Report)
        Report->close();
    Report = nullptr;
    m_run.Interpreter.Report = nullptr;
}

bool TLabOrderRun::PrintConnections(int flags, bool preview)
{
    Notices.clear();
    if (Orders.isEmpty())
        return false;
    CloneTableSettings(m_labSet, *FileForm->Labs);
    m_labSet.Open();
    m_labSet.SetIndexName(QStringLiteral("LAB"));
    // Each report walks its connection's orders whole: read together, not in windows.
    m_labSet.SetReadAhead(int(Orders.size()));
    CloneTableSettings(m_mark, *FileForm->Labs);
    m_mark.Open();
    m_run.Open();
    m_run.SetSourceQuery(&m_labSet, QStringLiteral("LAB"));
    // The order file's time stamps and its name tell the same time.
    m_run.Interpreter.Clock = [] { return LabNow(); };
    OrderFiles.clear();

    QStringList connections;
    for (const TLabRunOrder &order : std::as_const(Orders))
        if (connections.isEmpty() || connections.last() != order.Connect)
            connections << order.Connect;
    Stopped = false;
    Sent = 0;
    if ((flags & PrintOrders) && !OrdersCoded())
        return false;
    if (!OrdersFree())
        return false;
    const int passes = ((flags & PrintOrders) ? 1 : 0) + ((flags & PrintManifests) ? 1 : 0);
    m_total = int(Orders.size()) * passes;
    m_passed = 0;

    CreateLocalisedForm(Report);
    Report->InitReport();
    Report->Preview = preview;
    Report->FontCount = 0;
    m_run.Interpreter.Report = Report;
    if (!Report->StartReport()) {
        Abandon();
        return false;
    }
    m_box = std::make_unique<TReportProcessForm>();
    m_box->setWindowTitle(TranslateText(QStringLiteral("Custom Report")));
    m_progressText = new QLabel(m_box.get());
    m_progressText->setObjectName(QStringLiteral("LabelProgress"));
    m_box->layout()->addWidget(m_progressText);
    m_box->show();
    QCoreApplication::processEvents();
    const auto closeBox = qScopeGuard([this] {
        m_progressText = nullptr;
        m_box.reset();
    });
    // A connection stopped part-way is not sent: its order file would hold some of its
    // orders only, and they would be marked without their manifest.
    const auto stopped = [this](qsizetype files) {
        if (!m_box->Cancelled)
            return false;
        for (qsizetype n = files; n < OrderFiles.size(); ++n)
            QFile::remove(OrderFiles.at(n));
        OrderFiles.resize(files);
        Stopped = true;
        return true;
    };
    try {
        for (const QString &connection : std::as_const(connections)) {
            const auto first = std::find_if(Orders.cbegin(), Orders.cend(),
                                            [&](const TLabRunOrder &o) {
                                                return o.Connect == connection;
                                            });
            const qsizetype files = OrderFiles.size();
            RestrictTo(connection);
            if (flags & PrintOrders) {
                if (!m_run.LoadDefinition(first->Order)) {
                    Abandon();
                    Notices << TRunNotice{QStringLiteral("Invalid order report entered.")};
                    return false;
                }
                if (Electronic()) {
                    if (!WriteOrderFile(*first)) {
                        Abandon();
                        return false;
                    }
                } else {
                    RunLabReport();
                }
            }
            if (stopped(files))
                break;
            m_labSet.First();
            if (flags & PrintManifests) {
                if (!m_run.LoadDefinition(first->Manifest)) {
                    Abandon();
                    Notices << TRunNotice{QStringLiteral("Invalid manifest report entered.")};
                    return false;
                }
                RunLabReport();
            }
            if (stopped(files))
                break;
            Sent += m_place.size();
        }
    } catch (const EDatabaseError &error) {
        Abandon();
        Notices << TRunNotice{error.Message()};
        return false;
    }
    m_labSet.SetFiltered(false);
    try {
        MarkOrdersSent(Sent);
    } catch (const EDatabaseError &error) {
        // An order taken by another workstation after the check ends the run here, with
        // no order marked: nothing of it may reach the lab.
        Abandon();
        Notices << TRunNotice{error.Message()};
        return false;
    }
    NameOrderFiles();
    TReportForm *report = Report;
    m_run.Interpreter.Report = nullptr;
    // A stopped run still ends its report: the pages of the connections sent belong with
    // their marked orders.
    report->EndReport();
    if (!preview)
        Report = nullptr;
    if (Stopped) {
        StopMessage();
        return false;
    }
    return true;
}

void TLabOrderRun::MarkOrdersSent(qsizetype count)
{
    const auto announce = qScopeGuard([] { TLabChanges::Announce(); });
    const QDate today = LabNow().date();
    // Every order or, one held elsewhere, none: the run's orders went out together.
    m_mark.EditRecords(RecordNumbers(count < 0 ? Orders.size() : count), [this, &today] {
        m_mark.FieldByName(QStringLiteral("STATUS")).SetAsString(QStringLiteral("A"));
        m_mark.FieldByName(QStringLiteral("ORD_DATE")).SetAsDate(today);
    });
}
