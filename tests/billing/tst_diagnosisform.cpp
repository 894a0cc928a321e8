/*
 * Drives the diagnosis list window as a user would, by typing, clicking and finding, and then
 * checks what reached the table. Before each test, init stores diagnosis, invoice, estimate and
 * visit rows whose codes and statuses the tests count on. Show opens the window under a dialog
 * recorder, hands it to the test's callback and cancels it if the callback left it open. The
 * window is gone once Show returns, so callbacks copy what they need into locals, while Stored
 * reads the saved row through a cursor of its own.
 */
#include "billingfixture.h"
#include "gridtyping.h"

#include "billing/diagnosisform.h"
#include "framework/datagrid.h"
#include "framework/dialogseam.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSortFilterProxyModel>

// The diagnosis list as upkeep and as picker: the save rule, the delete guards, the find
// modes and the employee's remembered choices.
class TstDiagnosisForm : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls this before each test function and each data row, so a deletion or rename in
    // one test does not reach the next.
    void init()
    {
        QVERIFY(fixture.Start());
        TFileForm &files = *fixture.Form;
        fixture.Clear(*files.Diagnosis);
        for (const auto &[code, desc] : QList<std::pair<QString, QString>>{
                 {"J45", "Asthma"},
                 {"J45.5", "Severe persistent asthma"},
                 {"J20", "Acute bronchitis"},
                 {"O'1", "Quoted code"},
                 {"V1", "Seen at a visit"},
                 {"E1", "Estimated only"},
                 {"FREE", "Cited nowhere"}})
            fixture.Add(*files.Diagnosis, {{"CODE", code}, {"DESC", desc}, {"SHORT_LIST", "N"}});
        // This row carries a PILOT_ID, and deleteGuards relies on it: deleting the row sets
        // PILOT_STAT to 2, where a plain unused row is removed.
        fixture.Add(*files.Diagnosis, {{"CODE", "PALM"}, {"DESC", "Handheld asthma"},
                                       {"PILOT_ID", 3}});
        // With PILOT_STAT 2 the row is on file but hidden from the list, so nine rows are stored
        // and the grid shows eight.
        fixture.Add(*files.Diagnosis, {{"CODE", "GONE"}, {"DESC", "Gone asthma"},
                                       {"PILOT_STAT", 2}});
        // The citing fields here are DIAG2, DIAG3 and DIAG8, so a guard that looked at the first
        // diagnosis field alone would miss them.
        fixture.Add(*files.Invoice, {{"INVOICE", 1}, {"PATIENT", "P1"}, {"DIAG2", "O'1"}});
        fixture.Add(*files.Estimate, {{"INVOICE", 1}, {"PATIENT", "P1"}, {"DIAG3", "E1"}});
        // The middle visit alone cites V1, so a guard that read just the first or the last visit
        // would let the deletion through.
        for (int visit = 1; visit <= 3; ++visit)
            fixture.Add(*files.Visit, {{"VISIT", visit}, {"PATIENT", "P1"},
                                       {"DIAG8", visit == 2 ? "V1" : ""}});
    }
    void cleanup() { fixture.Stop(); }

    void savedCodeIsCleanedUp();
    void codeOnFileIsRefused();
    void deleteGuards_data();
    void deleteGuards();
    void wordSearchAndHiddenRows();
    void shortListFindsWithinTheList();
    void selectCodeStartsOnTheCode();
    void emptyListAnswersNothing();
    void choicesAreRememberedPerEmployee();

private:
    // Shows the list through the dialog seam and lets the test work in it.
    int Show(const std::function<void(TDiagnosisForm &)> &work, const QString &start = {},
             bool select = false)
    {
        TDiagnosisForm list;
        TDialogRecorder dialogs;
        // The callback shows the form itself and returns its result as the dialog's answer. A
        // QVERIFY that fails inside work leaves that lambda alone, so the steps after it still run
        // and close the form.
        dialogs.Answer([&](QDialog &shown) {
            auto &form = static_cast<TDiagnosisForm &>(shown);
            form.show();
            work(form);
            if (form.isVisible())
                form.BitBtnCancel->click();
            return form.result();
        });
        // A start text matters to SelectCode alone; with select false it is ignored.
        return select ? list.SelectCode(start) : list.ShowModal();
    }
    // Stands the list on the code (sort by code, the code typed into the find edit).
    static void FindCode(TDiagnosisForm &form, const QString &code)
    {
        // The sort is chosen before the text is set, so that the text is looked for among the
        // codes and not the descriptions.
        form.ComboBoxSort->setCurrentIndex(TDiagnosisForm::SortCode);
        form.ComboBoxSortChange();
        form.EditFind->setText(code);
    }
    QString Current(TDiagnosisForm &form)
    {
        return form.Table1->FieldByName(QStringLiteral("CODE")).AsString();
    }
    // Gives the row as upper-case field names with their values as text, so a flag reads "True"
    // and a status "1". The map is empty when the code is not on file.
    QVariantMap Stored(const QString &code)
    {
        TTable cursor;
        CloneTableSettings(cursor, *fixture.Form->Diagnosis);
        // With the filter on, a row marked with PILOT_STAT 2 would be missing, and deleteGuards
        // could not tell it from a removed one.
        cursor.SetFiltered(false);
        cursor.SetIndexName(QStringLiteral("CODE"));
        cursor.Open();
        QVariantMap row;
        if (cursor.FindKey({code}))
            for (int i = 0; i < cursor.FieldCount(); ++i)
                row.insert(cursor.FieldDefs()[i].Name.toUpper(), cursor.Fields(i).AsString());
        return row;
    }

    TBillingFixture fixture;
};

void TstDiagnosisForm::savedCodeIsCleanedUp()
{
    TMessageRecorder messages;
    Show([&](TDiagnosisForm &form) {
        form.BitBtnNewClick();
        // Blanks and lower case go on saving: " ab 1" is stored as "AB1", the key looked up below.
        // In the same way "yes" in the short list column ends as "Y" with SHORT_FLAG set.
        TypeIntoGrid(form.DBGrid1, QStringLiteral(" ab 1"));
        ClickNextColumn(form.DBGrid1);
        TypeIntoGrid(form.DBGrid1, QStringLiteral("Typed in"));
        ClickNextColumn(form.DBGrid1);
        TypeIntoGrid(form.DBGrid1, QStringLiteral("yes"));
        form.BitBtnOK->click();

        // A code of blanks only is refused and the row stays in edit.
        form.show();
        form.BitBtnNewClick();
        TypeIntoGrid(form.DBGrid1, QStringLiteral("   "));
        ClickNextColumn(form.DBGrid1);
        TypeIntoGrid(form.DBGrid1, QStringLiteral("Nothing"));
        form.BitBtnOK->click();
        // The state has to be read here, before Show presses Cancel on the window that is still
        // open.
        QVERIFY(form.Table1->State() == TDataSetState::Insert);
    });
    const QVariantMap row = Stored(QStringLiteral("AB1"));
    QCOMPARE(row.value("DESC").toString(), QStringLiteral("Typed in"));
    QCOMPARE(row.value("SHORT_LIST").toString(), QStringLiteral("Y"));
    QCOMPARE(row.value("SHORT_FLAG").toString(), QStringLiteral("True"));
    QCOMPARE(row.value("PILOT_STAT").toString(), QStringLiteral("1"));
    // Two saves bring one message, so the first row was cleaned up and stored without a word.
    QCOMPARE(Texts(messages), QStringList{QStringLiteral("Invalid diagnosis code.")});
    QVERIFY(Stored(QStringLiteral("Nothing")).isEmpty());
}

// A code typed as another row's (blanks and case aside) is refused and the row stays in
// edit; a row saved again with its own code, or given a code a handheld deleted, is kept.
void TstDiagnosisForm::codeOnFileIsRefused()
{
    TMessageRecorder messages;
    const auto typeRow = [](TDiagnosisForm &form, const QString &code, const QString &desc) {
        TypeIntoGrid(form.DBGrid1, code);
        ClickNextColumn(form.DBGrid1);
        TypeIntoGrid(form.DBGrid1, desc);
        form.BitBtnOK->click();
    };
    // Starts as false, so a callback that never ran fails the check as surely as a window that
    // closed.
    bool keptInEdit = false;
    Show([&](TDiagnosisForm &form) {
        form.BitBtnNewClick();
        // "j 45" becomes "J45", which is on file, so the comparison has to use the cleaned code
        // and not the typed text.
        typeRow(form, QStringLiteral("j 45"), QStringLiteral("Again"));
        keptInEdit = form.isVisible() && form.Table1->State() == TDataSetState::Insert;
    });
    QVERIFY(keptInEdit);
    // Another row renamed to a code on file: refused too.
    keptInEdit = false;
    Show([&](TDiagnosisForm &form) {
        FindCode(form, QStringLiteral("J20"));
        form.BitBtnEditClick();
        typeRow(form, QStringLiteral("J45.5"), QStringLiteral("Renamed"));
        keptInEdit = form.isVisible() && form.Table1->State() == TDataSetState::Edit;
    });
    QVERIFY(keptInEdit);
    // Its own code again, and a code deleted for the handheld, are saved.
    Show([&](TDiagnosisForm &form) {
        FindCode(form, QStringLiteral("FREE"));
        form.BitBtnEditClick();
        typeRow(form, QStringLiteral("FREE"), QStringLiteral("Renamed"));
    });
    Show([&](TDiagnosisForm &form) {
        form.BitBtnNewClick();
        typeRow(form, QStringLiteral("GONE"), QStringLiteral("Back again"));
    });
    const QString refused = QStringLiteral("Diagnosis code already on file.");
    // Four saves bring two refusals: one for "j 45" and one for J20 renamed to J45.5. FREE under
    // its own code and the new GONE row are saved without a message.
    QCOMPARE(Texts(messages), (QStringList{refused, refused}));
    TTable all;
    CloneTableSettings(all, *fixture.Form->Diagnosis);
    // The hidden rows have to be counted too: the old GONE row stays on file and the new one makes
    // two. J20 still counts one because its refused rename never reached the table.
    all.SetFiltered(false);
    all.Open();
    QStringList codes;
    for (all.First(); !all.Eof(); all.Next())
        codes << all.FieldByName(QStringLiteral("CODE")).AsString().trimmed();
    for (const auto &[code, count] :
         {std::pair{"J45", 1}, {"J45.5", 1}, {"J20", 1}, {"FREE", 1}, {"GONE", 2}})
        QCOMPARE(codes.count(QLatin1String(code)), count);
    QCOMPARE(Stored(QStringLiteral("FREE")).value("DESC").toString(), QStringLiteral("Renamed"));
}

void TstDiagnosisForm::deleteGuards_data()
{
    QTest::addColumn<QString>("code");
    // An empty message stands for a deletion that goes through after the question, without a
    // refusal.
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("pilotStatAfter"); // "gone" when deleted
    const QString billed = QStringLiteral(
        "This diagnosis code has already been used in a billing or visit and cannot be deleted.");
    QTest::newRow("eighth diagnosis of a visit") << "V1" << billed << "0";
    // A quote would end the literal early if the code were pasted into query text, so this row
    // shows that the invoice citing O'1 is still found.
    QTest::newRow("quote in a billed code") << "O'1" << billed << "0";
    QTest::newRow("estimate") << "E1"
                              << "This diagnosis code has already been used in an estimate and "
                                 "cannot be deleted."
                              << "0";
    QTest::newRow("handheld row is marked") << "PALM" << "" << "2";
    QTest::newRow("unused row goes") << "FREE" << "" << "gone";
}

void TstDiagnosisForm::deleteGuards()
{
    QFETCH(QString, code);
    QFETCH(QString, message);
    QFETCH(QString, pilotStatAfter);
    TFileForm &files = *fixture.Form;
    // The record count and the index are set up before the deletion and compared at the end, which
    // shows any filter, range or index the guard left behind on these tables.
    files.Visit->Open();
    const int visits = files.Visit->RecordCount();
    files.Invoice->Open();
    files.Invoice->SetIndexName(QStringLiteral("PATIENT"));
    TMessageRecorder messages;
    bool hidden = false;
    Show([&](TDiagnosisForm &form) {
        FindCode(form, code);
        QCOMPARE(Current(form), code);
        // The answer is given before the click because the question is asked inside the delete
        // handler.
        messages.Answer(mrYes);
        form.BitBtnDeleteClick();
        // Setting a text the edit already holds emits no change signal, so it is cleared first to
        // make the find run again. If the row is no longer listed, the list stands elsewhere and
        // hidden becomes true.
        form.EditFind->clear();
        form.EditFind->setText(code);
        hidden = Current(form) != code;
    });
    const QStringList expected = message.isEmpty()
                                     ? QStringList{QStringLiteral("Delete record?")}
                                     : QStringList{QStringLiteral("Delete record?"), message};
    QCOMPARE(Texts(messages), expected);
    const QVariantMap row = Stored(code);
    if (pilotStatAfter == u"gone") {
        QVERIFY(row.isEmpty());
    } else {
        // A blank status converts to 0, so a row stored without PILOT_STAT matches "0". PALM,
        // expected at "2", must also have left the list while still being on file.
        QCOMPARE(QString::number(row.value("PILOT_STAT").toInt()), pilotStatAfter);
        QCOMPARE(hidden, pilotStatAfter == u"2");
    }
    // The guard asks its own questions: the shared tables stay as they were.
    QCOMPARE(files.Visit->RecordCount(), visits);
    QCOMPARE(files.Invoice->IndexName(), QStringLiteral("PATIENT"));
}

void TstDiagnosisForm::wordSearchAndHiddenRows()
{
    Show([&](TDiagnosisForm &form) {
        // Without word search the deleted row is hidden from the grid all the same.
        QCOMPARE(form.DBGrid1->model()->rowCount(), 8);
        form.CheckBoxWordSearch->click();
        // The text also occurs in "Gone asthma", so this proves that word search does not bring
        // back the hidden row.
        form.EditFind->setText(QStringLiteral("asth"));
        QStringList shown;
        for (int row = 0; row < form.DBGrid1->model()->rowCount(); ++row)
            shown << form.DBGrid1->model()->index(row, 0).data().toString();
        // Sorted here so that the comparison does not depend on the order the grid shows.
        shown.sort();
        QCOMPARE(shown, (QStringList{"J45", "J45.5", "PALM"}));
        form.EditFind->clear();
        QCOMPARE(form.DBGrid1->model()->rowCount(), 8);
    });
}

void TstDiagnosisForm::shortListFindsWithinTheList()
{
    fixture.SetFields(*fixture.Form->Diagnosis, QStringLiteral("CODE"), {QStringLiteral("J45.5")},
                      {{"SHORT_LIST", "Y"}});
    fixture.SetFields(*fixture.Form->Diagnosis, QStringLiteral("CODE"), {QStringLiteral("V1")},
                      {{"SHORT_LIST", "Y"}});
    Show([&](TDiagnosisForm &form) {
        form.CheckBoxShortList->click();
        form.ComboBoxSort->setCurrentIndex(TDiagnosisForm::SortCode);
        form.ComboBoxSortChange();
        QCOMPARE(form.Table1->IndexName(), QStringLiteral("SHORT_CODE"));
        QCOMPARE(form.DBGrid1->model()->rowCount(), 2);
        // J45 starts the same way but is not on the short list, so one row is left. The rows go
        // from two to one to none as the text changes.
        form.EditFind->setText(QStringLiteral("j4"));
        QCOMPARE(form.DBGrid1->model()->rowCount(), 1);
        QCOMPARE(Current(form), QStringLiteral("J45.5"));
        form.EditFind->setText(QStringLiteral("x"));
        QCOMPARE(form.DBGrid1->model()->rowCount(), 0);
    });
}

void TstDiagnosisForm::selectCodeStartsOnTheCode()
{
    QString onCode;
    int sort = -1;
    const int result = Show(
        [&](TDiagnosisForm &form) {
            // "j45" finds J45 whatever its case, and a start that is a code leaves the find edit
            // empty.
            onCode = Current(form);
            sort = form.ComboBoxSort->currentIndex();
            QVERIFY(form.EditFind->text().isEmpty());
            form.BitBtnOK->click();
        },
        QStringLiteral("j45"), true);
    QCOMPARE(result, 13);
    QCOMPARE(onCode, QStringLiteral("J45"));
    QCOMPARE(sort, int(TDiagnosisForm::SortDescription));
    // The choice comes back through the shared table, which stands on the picked row and has the
    // CODE index although the window was sorted by description.
    QCOMPARE(fixture.Form->Diagnosis->FieldByName(QStringLiteral("CODE")).AsString(),
             QStringLiteral("J45"));
    QCOMPARE(fixture.Form->Diagnosis->IndexName(), QStringLiteral("CODE"));

    // A start that is no code is looked for as a description.
    Show(
        [&](TDiagnosisForm &form) {
            onCode = Current(form);
            QCOMPARE(form.EditFind->text(), QStringLiteral("acute"));
        },
        QStringLiteral("acute"), true);
    QCOMPARE(onCode, QStringLiteral("J20"));
}

void TstDiagnosisForm::emptyListAnswersNothing()
{
    fixture.Clear(*fixture.Form->Diagnosis);
    // OK is clicked with no row to pick, and the answer is 0, not the 13 that a picked row gives.
    QCOMPARE(Show([](TDiagnosisForm &form) { form.BitBtnOK->click(); }, QString(), true), 0);
}

void TstDiagnosisForm::choicesAreRememberedPerEmployee()
{
    Show([](TDiagnosisForm &form) {
        QVERIFY(!form.CheckBoxShortList->isChecked());
        form.CheckBoxShortList->click();
        // Nothing here presses OK: the choices are kept although Show closes the window with
        // Cancel.
        form.CheckBoxWordSearch->click();
    });
    TEmployeeOptionSet options;
    QVERIFY(options.Load(QStringLiteral("ANN")));
    QVERIFY(options.GetFlag(TDiagnosisForm::ShortListOption));
    QVERIFY(options.GetFlag(TDiagnosisForm::WordSearchOption));
    QVERIFY(!options.GetFlag(TDiagnosisForm::InactiveOption));
    // The fallback of -1 differs from the expected 1, so a sort that was never stored fails the
    // check.
    QCOMPARE(options.GetDigit(TDiagnosisForm::SortOption, -1), 1);
    bool shortList = false;
    bool wordSearch = false;
    // This is a new window object, so its boxes can be ticked only from the stored options.
    Show([&](TDiagnosisForm &form) {
        shortList = form.CheckBoxShortList->isChecked();
        wordSearch = form.CheckBoxWordSearch->isChecked();
    });
    QVERIFY(shortList);
    QVERIFY(wordSearch);
}

QTEST_MAIN(TstDiagnosisForm)
#include "tst_diagnosisform.moc"
