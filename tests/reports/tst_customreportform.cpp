/*
 * Drives the custom report designer through its click handlers and checks what ends up in the
 * tables. A slot that needs a definition writes it through a separate cursor, and OpenDesigner()
 * then places the shared ReportHeader on it and sets up the registered form. Results are mostly
 * read back through freshly opened tables, so the checks see the stored state and not the form's
 * own cursor. initTestCase() has to start the practice and register the forms first. The slots
 * share that practice, so each definition gets its own code.
 */
#include "reportfixture.h"

#include "data/tableservices.h"
#include "framework/formregistry.h"
#include "framework/messagerecorder.h"
#include "reports/customreportform.h"
#include "reports/reportfiles.h"
#include "reports/reportsforms.h"

#include <QApplication>
#include <QtTest>

class TstCustomReportForm : public QObject
{
    Q_OBJECT

private:
    TReportPractice m_practice;

    static TFileForm &Data() { return *FileForm; }

    // The definition's columns as "number:field" in column order.
    static QStringList Columns(const QString &code)
    {
        TTable columns;
        CloneTableSettings(columns, *Data().ReportColumn);
        columns.Open();
        columns.SetIndexName(QStringLiteral("CODE"));
        // The same code as lower and upper bound limits the loop to one definition's columns.
        columns.SetRange({code}, {code});
        QStringList list;
        // A column with an empty FIELD is listed by its FILE instead.
        for (columns.First(); !columns.Eof(); columns.Next())
            list << QStringLiteral("%1:%2").arg(
                columns.FieldByName(QStringLiteral("COLUMN")).AsInteger())
                        .arg(columns.FieldByName(QStringLiteral("FIELD")).AsString().isEmpty()
                                 ? columns.FieldByName(QStringLiteral("FILE")).AsString()
                                 : columns.FieldByName(QStringLiteral("FIELD")).AsString());
        return list;
    }

    static bool DefinitionExists(const QString &code)
    {
        TTable headers;
        CloneTableSettings(headers, *Data().ReportHeader);
        headers.Open();
        headers.SetIndexName(QStringLiteral("CODE"));
        return headers.FindKey({code});
    }

    static void AddDefinition(const QString &code, int columns)
    {
        AddThroughOwnCursor(*Data().ReportHeader,
                            {{"CODE", code}, {"TYPE", "C"}, {"DESC", "Columns of " + code},
                             {"PRI_FILE", "Patient"}, {"FLTR_FILE2", "Patient"},
                             {"SORT_FLD1", "LASTNAME"},
                             {"FLTR_OP2", 3}});
        const char *fields[] = {"CODE", "LASTNAME", "FIRSTNAME", "CITY"};
        // Columns are numbered from 1 while the array starts at 0: with 3 columns the rows hold
        // CODE, LASTNAME and FIRSTNAME. The array has four names, so columns must not exceed 4.
        for (int n = 1; n <= columns; ++n)
            AddThroughOwnCursor(*Data().ReportColumn,
                                {{"CODE", code}, {"COLUMN", n}, {"FILE", "Patient"},
                                 {"FIELD", fields[n - 1]}});
    }

    // Returns null when the code is not stored or form 33 is of another type. FormSetup() runs on
    // each successful call, so a second call for the same code shows what is stored by then;
    // operators() relies on that.
    TCustomReportForm *OpenDesigner(const QString &code)
    {
        Data().ReportHeader->SetIndexName(QStringLiteral("CODE"));
        if (!Data().ReportHeader->FindKey({code}))
            return nullptr;
        EnsureRegisteredForm(33);
        auto *form = qobject_cast<TCustomReportForm *>(RegisteredForm(33));
        if (form)
            form->FormSetup();
        return form;
    }

private slots:
    void initTestCase()
    {
        // Start() returns the reason it could not run, empty on success. QSKIP leaves the
        // function, so no form is registered without a practice.
        const QString why = m_practice.Start();
        if (!why.isEmpty())
            QSKIP(qPrintable(why));
        ResetFormRegistry();
        RegisterReportForms();
    }

    void cleanupTestCase()
    {
        // The form works on the practice's tables, so it goes before Stop().
        if (CustomReportForm)
            delete CustomReportForm;
        ResetFormRegistry();
        m_practice.Stop();
    }

    void fileNames()
    {
        TFileForm &f = Data();
        QCOMPARE(ReportFileTable(QStringLiteral(" Vision RX ")), f.Rx);
        QCOMPARE(ReportFileTable(QStringLiteral("Billing Detail")), f.Tran);
        QCOMPARE(ReportFileTable(QStringLiteral("Diagnosis Code")), f.Diagnosis);
        // A numbered name leads to the plain table.
        QCOMPARE(ReportFileTable(QStringLiteral("Patient3")), f.Patient);
        QCOMPARE(ReportFileTable(QStringLiteral("Nonsense")), nullptr);
        QCOMPARE(ReportFileTable(QStringLiteral("Schedule")), nullptr);

        QStringList primary;
        TCustomReportForm::FillFileList(primary, true);
        QCOMPARE(primary.size(), 26);
        QVERIFY(primary.contains(QStringLiteral("Patient")));
        QVERIFY(!primary.contains(QStringLiteral("Patient1")));
        QVERIFY(!primary.contains(QStringLiteral("UB92")));
        QStringList all;
        TCustomReportForm::FillFileList(all, false);
        QCOMPARE(all.size(), 35);
        // Comparing whole lists fixes the order as well as the contents.
        QCOMPARE(all, ReportFileNames());
        QCOMPARE(all.at(27), QStringLiteral("Vision RX"));
    }

    void columns()
    {
        AddDefinition(QStringLiteral("COLS"), 3);
        TCustomReportForm *form = OpenDesigner(QStringLiteral("COLS"));
        QVERIFY(form);
        QCOMPARE(form->ColumnCount, 3);
        QCOMPARE(form->ComboBoxPrimaryFile->count(), 26);
        QCOMPARE(form->ComboBoxSecFile[0]->count(), 35);
        // Field lists store the field name and draw its caption.
        TDrawnListBox *sort = form->ComboBoxSort[0];
        QCOMPARE(sort->currentText(), QStringLiteral("LASTNAME"));
        QCOMPARE(sort->ShownText(sort->currentIndex()), QStringLiteral("Last Name"));
        QCOMPARE(form->ComboBoxColumnAlign->itemText(1), QStringLiteral("Center"));

        // Deleting the middle column renumbers the rest; the next column is number 3.
        TMessageRecorder recorder;
        // The handler deletes the column that the form's own cursor stands on, so the cursor is
        // placed first.
        QVERIFY(form->TableColumn->FindKey({"COLS", 2}));
        // The answer has to be waiting before the click, because the question is asked inside the
        // handler.
        recorder.Answer(mrYes);
        form->BitBtnDeleteColumnClick();
        QCOMPARE(recorder.Last().text, QStringLiteral("Delete column?"));
        QCOMPARE(Columns("COLS"), QStringList({"1:CODE", "2:FIRSTNAME"}));
        QCOMPARE(form->ColumnCount, 2);
        form->BitBtnAddClick();
        QCOMPARE(Columns("COLS"), QStringList({"1:CODE", "2:FIRSTNAME", "3:\"Undefined\""}));
        // No and Cancel keep the column.
        for (const int answer : {mrNo, mrCancel}) {
            recorder.Answer(answer);
            form->BitBtnDeleteColumnClick();
            QCOMPARE(Columns("COLS").size(), 3);
        }

        // The first column does not move earlier, the last not later.
        QVERIFY(form->TableColumn->FindKey({"COLS", 1}));
        // ColumnDownClick() lowers a column's number and ColumnUpClick() raises it, so each is
        // tried at the end where it has nowhere to go.
        form->ColumnDownClick();
        QCOMPARE(Columns("COLS"), QStringList({"1:CODE", "2:FIRSTNAME", "3:\"Undefined\""}));
        QVERIFY(form->TableColumn->FindKey({"COLS", 3}));
        form->ColumnUpClick();
        QCOMPARE(Columns("COLS"), QStringList({"1:CODE", "2:FIRSTNAME", "3:\"Undefined\""}));
        // The first column moved one place later stays current.
        QVERIFY(form->TableColumn->FindKey({"COLS", 1}));
        form->ColumnUpClick();
        QCOMPARE(Columns("COLS"), QStringList({"1:FIRSTNAME", "2:CODE", "3:\"Undefined\""}));
        // The cursor went along with the record: CODE is now number 2 and still current.
        QCOMPARE(form->TableColumn->FieldByName(QStringLiteral("FIELD")).AsString(),
                 QStringLiteral("CODE"));
        form->close();
    }

    void operators()
    {
        AddDefinition(QStringLiteral("OPS"), 1);
        TCustomReportForm *form = OpenDesigner(QStringLiteral("OPS"));
        QVERIFY(form);
        // Index 1 is the second filter, FLTR_OP2; AddDefinition() wrote 3 there and left the first
        // filter unset.
        QCOMPARE(form->ComboBoxFilterOp[1]->currentIndex(), 3);
        QCOMPARE(form->ComboBoxFilterOp[0]->currentIndex(), 0); // empty: "equal to"
        QCOMPARE(form->ComboBoxFilterOp[0]->ShownText(0), QStringLiteral("equal to"));
        // Clearing the choice in code has to put the header into edit by itself, without a key or
        // click.
        form->ComboBoxFilterOp[1]->setCurrentIndex(-1);
        QVERIFY(form->TableHeader->State() == TDataSetState::Edit);
        form->BitBtnOKClick();
        TTable headers;
        CloneTableSettings(headers, *Data().ReportHeader);
        headers.Open();
        headers.SetIndexName(QStringLiteral("CODE"));
        QVERIFY(headers.FindKey({"OPS"}));
        // An absent choice is stored as null, not as 0; on reopening, null is shown as index 0.
        QVERIFY(headers.FieldByName(QStringLiteral("FLTR_OP2")).IsNull());
        form = OpenDesigner(QStringLiteral("OPS"));
        QCOMPARE(form->ComboBoxFilterOp[1]->currentIndex(), 0);
        form->close();
    }

    void deleteDefinition()
    {
        AddDefinition(QStringLiteral("GONE"), 2);
        TCustomReportForm *form = OpenDesigner(QStringLiteral("GONE"));
        QVERIFY(form);
        TMessageRecorder recorder;
        for (const int answer : {mrNo, mrCancel}) {
            recorder.Answer(answer);
            form->BitBtnDeleteClick();
            QCOMPARE(recorder.Last().text, QStringLiteral("Delete report?"));
            QVERIFY(DefinitionExists(QStringLiteral("GONE")));
            QCOMPARE(Columns("GONE").size(), 2);
        }
        recorder.Answer(mrYes);
        form->BitBtnDeleteClick();
        QVERIFY(!DefinitionExists(QStringLiteral("GONE")));
        // The columns go with their header; left behind, they would turn up under a later
        // definition with the same code.
        QVERIFY(Columns("GONE").isEmpty());
        form->close();
    }
};

QUIL_TEST_PROGRAM_MAIN(argc, argv)
{
    QApplication app(argc, argv);
    TstCustomReportForm test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_customreportform.moc"
