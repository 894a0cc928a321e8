/*
 * Drives the problem and allergy panel of the EMR form through its own widgets and checks what
 * ends up in the Problem table, in the grid and on the navigation buttons. One fixture, started
 * once, holds the practice database; before each case a form left open is closed and the visit,
 * problem and medication tables are emptied. A case then adds its rows, opens the form on a visit
 * of patient SMITH, acts on the panel and reads the stored row back by key. Rows that the form
 * should show from the start have to be added before it is opened.
 */
#include "emrfixture.h"

#include "billing/diagnosisform.h"

#include "emr/problemrules.h"
#include "emr/dictationform.h"
#include "framework/dialogseam.h"
#include "platform/dictationengine.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>

// The problem and allergy lists and the bar's summary highlighting.

namespace {

constexpr qint64 VisitA = 30000001;
// Column positions in the problem grid, from 0 for the diagnosis to 4 for the critical flag. They
// index item() directly, so a column moved or inserted in the grid must move here too.
enum { PbDiagnosis, PbDesc, PbDate, PbResolved, PbCritical };

} // namespace

// Qt Test calls init before each test function and again before each data row, so no case may
// count on what an earlier one stored.
class TstProblems : public QObject
{
    Q_OBJECT

    TEMRFixture m_fx;

    // Adds the visit first, so that the list has a row to go to. The result is null when the visit
    // cannot be selected, which a test has to check before using the pointer.
    TEMRForm *OpenList()
    {
        m_fx.AddVisit(VisitA, QStringLiteral("SMITH"));
        TEMRForm *form = m_fx.OpenList();
        return TEMRFixture::GoToVisit(*form, VisitA) ? form : nullptr;
    }

    // Entries in "more" replace defaults with the same key and add the others: {"CRITICAL", "N"}
    // gives a type "P" row for SMITH, described as Asthma, with the critical flag added.
    void AddProblem(const QVariantMap &more)
    {
        QVariantMap values{{"TYPE", "P"}, {"PATIENT", "SMITH"}, {"DESC", "Asthma"}};
        values.insert(more);
        m_fx.Add(*m_fx.Form->Problem, values);
    }

    // The PATIENT index is searched with the type first and the patient second, so "P" and "A"
    // rows of one patient are told apart. The map is a snapshot: look the row up again after an
    // edit.
    QVariantMap Stored(const QString &type)
    {
        return KeyedRow(*m_fx.Form->Problem, QStringLiteral("PATIENT"), {type, "SMITH"});
    }

    // Both signs are required, bold type and plain red text. A tag that has no button gives false.
    static bool Highlighted(TEMRForm &form, int tag)
    {
        QToolButton *button = form.FindNavButton(tag);
        return button && button->font().bold()
               && button->palette().color(QPalette::ButtonText) == QColor(Qt::red);
    }

private slots:
    void initTestCase()
    {
        // A skip in initTestCase skips the test functions as well, so none of them runs against a
        // database that did not start.
        if (!m_fx.Start())
            QSKIP("no practice engine for this run");
    }
    void cleanupTestCase() { m_fx.Stop(); }
    void init()
    {
        // Cases end with the form still open, so it is closed here, before the tables it shows are
        // emptied.
        if (EMRForm && EMRForm->isVisible()) {
            TMessageRecorder messages; // what a test left unsaved is said on closing
            TEMRForm *open = EMRForm;
            m_fx.Close(open);
        }
        for (TTable *table : {m_fx.Form->Visit, m_fx.Form->Problem, m_fx.Form->Medication})
            m_fx.Clear(*table);
        // Puts back what single cases change: the rights from editGuard, and the practice type and
        // multi-use mode from visionPracticeShowsOcularProblems.
        m_fx.SecurityOff();
        m_fx.SetFirm({{"PRACT_TYPE", "M"}});
        MultiUseMode = false;
    }

    void criticalTexts_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("yes") << "yes" << "Y" << "Yes";
        QTest::newRow("Y") << "Y" << "Y" << "Yes";
        QTest::newRow("no") << "no" << "N" << "No";
        QTest::newRow("other") << "maybe" << "N" << "No";
        QTest::newRow("empty") << "" << "N" << "No";
    }
    void criticalTexts()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        QCOMPARE(CriticalStoredText(typed), stored);
        // The display text is derived from the stored letter, not from what was typed: "maybe" is
        // stored as "N" and therefore shown as "No". A flag that was never filled in also reads
        // "No".
        QCOMPARE(CriticalDisplayText(stored), shown);
        QCOMPARE(CriticalDisplayText(QString()), QStringLiteral("No"));
    }

    void typingInTheGridStoresTheRow()
    {
        TEMRForm *form = OpenList();
        QVERIFY(form);
        form->PanelAllergy->ShowProblemPanel(7);
        QCOMPARE(form->CurrentPanel, form->PanelAllergy);
        QCOMPARE(form->PanelAllergy->LabelTitle->text(), QStringLiteral("Problem List"));
        form->PanelAllergy->ButtonProblemNewClick();
        QCOMPARE(form->PanelAllergy->DBGridProblem->rowCount(), 1);
        form->PanelAllergy->DBGridProblem->item(0, PbDesc)->setText(QStringLiteral("Asthma"));
        form->PanelAllergy->DBGridProblem->item(0, PbCritical)->setText(QStringLiteral("yes"));
        // Nothing is saved by hand between setText and this lookup, so a changed cell must already
        // have reached the table.
        QVariantMap row = Stored("P");
        QCOMPARE(row.value("DESC").toString(), QStringLiteral("Asthma"));
        QCOMPARE(row.value("CRITICAL").toString(), QStringLiteral("Y"));
        QCOMPARE(row.value("SYNC_STAT").toString(), QStringLiteral("1"));
        // The typed "yes" went in as "Y" and comes back in its display form, so the cell's own
        // text changes too.
        QCOMPARE(form->PanelAllergy->DBGridProblem->item(0, PbCritical)->text(), QStringLiteral("Yes"));
        form->PanelAllergy->DBGridProblem->item(0, PbCritical)->setText(QStringLiteral("no"));
        QCOMPARE(Stored("P").value("CRITICAL").toString(), QStringLiteral("N"));

        // "+" on an onset date steps a day, over a leap day.
        form->PanelAllergy->DBGridProblem->item(0, PbDate)->setText(QStringLiteral("02/28/2008"));
        form->PanelAllergy->DBGridProblem->setCurrentCell(0, PbDate);
        QTest::keyClick(form->PanelAllergy->DBGridProblem, Qt::Key_Plus);
        QCOMPARE(Stored("P").value("DATE").toString(), QStringLiteral("02/29/2008"));
    }

    void diagnosisListFillsTheRow()
    {
        m_fx.Add(*m_fx.Form->Diagnosis, {{"CODE", "J45"}, {"DESC", "Asthma"}});
        TEMRForm *form = OpenList();
        QVERIFY(form);
        form->PanelAllergy->ShowProblemPanel(7);
        form->PanelAllergy->ButtonProblemNewClick();
        // Starts with a value the dialog would not supply, so that the later comparison with an
        // empty text also proves that the callback ran.
        QString start = QStringLiteral("unset");
        TDialogRecorder dialogs;
        dialogs.Answer([&start](QDialog &shown) {
            auto &list = static_cast<TDiagnosisForm &>(shown);
            list.show();
            start = list.EditFind->text();
            // The order is switched to code before the search text is set, because J45 is a code
            // and not a description.
            list.ComboBoxSort->setCurrentIndex(TDiagnosisForm::SortCode);
            list.ComboBoxSortChange();
            list.EditFind->setText(QStringLiteral("J45"));
            list.BitBtnOK->click();
            return list.result();
        });
        form->PanelAllergy->DBGridProblem->setCurrentCell(0, PbDiagnosis);
        form->PanelAllergy->DBGridProblemEditButtonClick();
        QCOMPARE(dialogs.Count(), 1);
        QCOMPARE(start, QString());
        const QVariantMap row = Stored("P");
        QCOMPARE(row.value("DIAGNOSIS").toString(), QStringLiteral("J45"));
        // A blank description takes the diagnosis's.
        QCOMPARE(row.value("DESC").toString(), QStringLiteral("Asthma"));
        QCOMPARE(m_fx.Form->Diagnosis->IndexName(), QStringLiteral("CODE"));
    }

    void editGuard()
    {
        AddProblem({{"CRITICAL", "N"}});
        TEMRForm *form = OpenList();
        QVERIFY(form);
        // Rights are narrowed after the form has been opened with security off. This set still
        // lets the panel open, as the next check shows, but not change the list.
        m_fx.SetRights({54, 57, 58, 60, 63, 64});
        form->PanelAllergy->ShowProblemPanel(7);
        QCOMPARE(form->CurrentPanel, form->PanelAllergy);
        TMessageRecorder messages;
        form->PanelAllergy->DBGridProblem->item(0, PbDesc)->setText(QStringLiteral("Changed"));
        QCOMPARE(messages.Last().text, QStringLiteral("No password clearance to modify list."));
        // A refused edit must be undone in both places. If just the table kept "Asthma", the grid
        // would go on showing a text that was not stored.
        QCOMPARE(Stored("P").value("DESC").toString(), QStringLiteral("Asthma"));
        QCOMPARE(form->PanelAllergy->DBGridProblem->item(0, PbDesc)->text(), QStringLiteral("Asthma"));
    }

    void visionPracticeShowsOcularProblems()
    {
        m_fx.SetFirm({{"PRACT_TYPE", "O"}});
        TEMRForm *form = OpenList();
        QVERIFY(form);
        form->PanelAllergy->SpeedButtonAllergyClick();
        QCOMPARE(form->CurrentPanel, form->PanelAllergy);
        QCOMPARE(form->PanelAllergy->LabelTitle->text(), QStringLiteral("Ocular Problems"));
        QCOMPARE(form->PanelAllergy->DBGridProblem->horizontalHeaderItem(PbDesc)->text(),
                 QStringLiteral("Description"));
        form->PanelAllergy->ButtonProblemNewClick();
        form->PanelAllergy->DBGridProblem->item(0, PbDesc)->setText(QStringLiteral("Glaucoma"));
        // The ocular list stores its rows under type "A", the same type that the allergy row in
        // highlighting has.
        QCOMPARE(Stored("A").value("DESC").toString(), QStringLiteral("Glaucoma"));

        m_fx.Close(form);
        // The practice type is still "O" here, so the change of title back to the allergy list
        // comes from multi-use mode.
        MultiUseMode = true;
        form = OpenList();
        form->PanelAllergy->SpeedButtonAllergyClick();
        QCOMPARE(form->PanelAllergy->LabelTitle->text(), QStringLiteral("Allergy History"));
    }

    void highlighting()
    {
        m_fx.Add(*m_fx.Form->Problem, {{"TYPE", "A"}, {"PATIENT", "SMITH"}, {"DESC", "Penicillin"},
                                       {"CRITICAL", "Y"}, {"RESOLVED", QDate(2006, 1, 1)}});
        AddProblem({{"CRITICAL", "N"}});
        TEMRForm *form = OpenList();
        QVERIFY(form);
        QVERIFY(form->IsPatientSelected());
        // Button 5 is lit by the critical "A" row although that row has a resolved date. Button 7
        // stays plain because its "P" row is not critical, and button 8 because there is no
        // medication yet.
        QVERIFY(Highlighted(*form, 5));
        QVERIFY(!Highlighted(*form, 7));
        QVERIFY(!Highlighted(*form, 8));

        m_fx.Add(*m_fx.Form->Medication, {{"PATIENT", "SMITH"}, {"MED_CODE", "AMOX"},
                                          {"CHRONIC", "Y"}, {"DATE", QDate(2007, 1, 1)}});
        // The medication went straight into the table, past the form, so the buttons have to be
        // recomputed by hand. Button 5 must keep its highlight while button 8 gains one.
        form->HighlightButtons();
        QVERIFY(Highlighted(*form, 8));
        QVERIFY(Highlighted(*form, 5));
    }

    void dictationWithoutEngine()
    {
        AddProblem({{"NOTES", "Seen before."}});
        TEMRForm *form = OpenList();
        QVERIFY(form);
        form->PanelAllergy->ShowProblemPanel(7);
        // An empty factory means that no engine is available. The click must then end in the
        // message and leave the notes alone, in the memo and in the table.
        SetDictationEngineFactory({});
        TMessageRecorder messages;
        form->PanelAllergy->SpeedButtonProblemDictate->click();
        QCOMPARE(messages.Last().text, QStringLiteral("Dragon NaturallySpeaking(r) not installed."));
        QCOMPARE(form->PanelAllergy->DBMemoProblem->toPlainText(), QStringLiteral("Seen before."));
        QCOMPARE(Stored("P").value("NOTES").toString(), QStringLiteral("Seen before."));
    }

    void dictationAddsToTheNotes()
    {
        struct TEngine : TDictationEngine
        {
            int Dictate(const QString &, QString &text) override
            {
                text = QStringLiteral("Worse at night.");
                return 13;
            }
        };
        SetDictationEngineFactory([] { return std::make_unique<TEngine>(); });
        AddProblem({{"NOTES", "Seen before."}});
        TEMRForm *form = OpenList();
        QVERIFY(form);
        form->PanelAllergy->ShowProblemPanel(7);
        TDialogRecorder dialogs;
        dialogs.Answer([](QDialog &dialog) {
            auto &dictation = dynamic_cast<TDictationForm &>(dialog);
            dictation.DgnMicBtn1->click();
            dictation.ButtonOK->click();
            return dictation.result();
        });
        form->PanelAllergy->SpeedButtonProblemDictate->click();
        // Reset before the comparisons, because a failed one leaves the function at once and the
        // test engine would stay in place for later cases.
        SetDictationEngineFactory({});
        QCOMPARE(dialogs.Count(), 1);
        // Reads the form's own cursor instead of using Stored, so it sees the notes as the panel
        // holds them. The dictated text is appended after a CR LF and does not replace the old
        // note.
        QCOMPARE(form->TableProblem->FieldByName(QStringLiteral("NOTES")).AsString(),
                 QStringLiteral("Seen before.\r\nWorse at night."));
    }

    void historyButtonsOpenTheLists()
    {
        TEMRForm *form = OpenList();
        QVERIFY(form);
        form->SpeedButtonHistoryClick();
        QCOMPARE(form->CurrentPanel, form->PanelMH5);
        form->findChild<QAbstractButton *>(QStringLiteral("SpeedButtonMH5Med"))->click();
        QCOMPARE(form->CurrentPanel, form->PanelAllergy);
        QCOMPARE(form->PanelAllergy->ProblemKind, QStringLiteral("A"));
        // OK has to lead back to the history panel the list was opened from, since the second
        // button is pressed there.
        form->PanelAllergy->ButtonProblemOKClick();
        QCOMPARE(form->CurrentPanel, form->PanelMH5);
        form->findChild<QAbstractButton *>(QStringLiteral("SpeedButtonMH5Sur"))->click();
        QCOMPARE(form->PanelAllergy->ProblemKind, QStringLiteral("P"));
        QVERIFY(form->FindNavButton(7)->isChecked());
    }

    void deleteOnAnEmptyList()
    {
        TEMRForm *form = OpenList();
        QVERIFY(form);
        form->PanelAllergy->ShowProblemPanel(7);
        TMessageRecorder messages;
        // The answer is "Yes", so a deletion would go ahead if it were offered. With no row to
        // delete, exactly one message may appear and the table stays empty.
        messages.Answer(mrYes);
        form->PanelAllergy->ButtonProblemDeleteClick();
        QCOMPARE(m_fx.Count(*m_fx.Form->Problem), 0);
        QCOMPARE(messages.Count(), 1);
    }
};

QTEST_MAIN(TstProblems)
#include "tst_problems.moc"
