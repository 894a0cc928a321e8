/*
 * Drives the note dialog and the dictation window against a practice database and checks what they
 * leave behind. A slot builds a dialog with NewDialog, fills its widgets, runs the button handlers
 * and then compares ResultCode, NoteText and the rows that Problems reads back. Recorders with
 * scripted answers meet the message boxes and modal dialogs, so a recorder must exist before the
 * click that raises one. The dictation slots share DictationForm, LoadDictation and the engine
 * factory, which cleanup leaves alone, so their order matters: the slot without an engine has to
 * come first.
 */
#include "emrfixture.h"

#include "billing/diagnosisform.h"
#include "emr/dictationform.h"
#include "emr/notedetailform.h"
#include "framework/dialogseam.h"
#include "patients/notedialoghook.h"
#include "platform/dictationengine.h"
#include "platform/speechengine.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QToolButton>

// The note dialog and the dictation window over a scripted speech engine.

namespace {

// Hears Heard at each press of the microphone and notes every call the window makes.
class TScriptedEngine : public TSpeechEngine
{
public:
    void BindEdit(std::function<void(const QString &)> insert, int flags) override
    {
        m_insert = std::move(insert);
        Calls << QStringLiteral("bind %1").arg(flags);
    }
    void Start(int flags) override { Calls << QStringLiteral("start %1").arg(flags); }
    void SetEnabled(bool enabled) override
    {
        Enabled = enabled;
        Calls << (enabled ? QStringLiteral("enable") : QStringLiteral("disable"));
    }
    // Logs the press first, then pushes Heard at once, in the same call, if the engine is enabled.
    // There is no on and off state, so two presses would insert the text twice. BindEdit must have
    // run before, because calling an empty std::function throws.
    void ToggleMicrophone(const QString &status) override
    {
        Calls << QStringLiteral("mic ") + status;
        if (Enabled)
            m_insert(Heard);
    }
    bool CanUpdate() const override { return Updatable; }
    // Logs the text on the updating window at the very moment of the call, which shows that the
    // window is up while the engine works. With no such window visible the entry ends after
    // "update ".
    void Update() override
    {
        // What the user sees while the engine learns.
        QString shown;
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (window->objectName() == u"UpdateSpeechForm" && window->isVisible())
                shown = window->findChild<QLabel *>(QStringLiteral("LabelUpdating"))->text();
        }
        Calls << QStringLiteral("update ") + shown;
    }

    QString Heard = QStringLiteral("Cough for 3 days");
    bool Updatable = false;
    bool Enabled = false;
    QStringList Calls;

private:
    std::function<void(const QString &)> m_insert;
};

// Gives null both when there is no dictation window and when its engine is of another class. The
// pointer is only borrowed and must not be deleted by the caller.
TScriptedEngine *Scripted()
{
    return DictationForm ? dynamic_cast<TScriptedEngine *>(DictationForm->Engine()) : nullptr;
}

// Dictates through the dictation window: the microphone, then OK (or Cancel).
TDialogRecorder::TAnswer Dictate(bool ok = true, QString *status = nullptr)
{
    // The answer runs later, while the dialog is up, so ok is copied but status stays a pointer:
    // the caller's string has to live until the dictation is over.
    return [ok, status](QDialog &dialog) {
        auto &form = dynamic_cast<TDictationForm &>(dialog);
        // Read before the microphone is pressed, so it tells the state on opening. One string
        // checks two things: an empty result means no status text and no loading window still on
        // screen.
        if (status)
            *status = form.StatusBar1->currentMessage()
                      + (LoadDictation && LoadDictation->isVisible() ? " +loading" : "");
        form.DgnMicBtn1->click();
        (ok ? form.ButtonOK : form.ButtonCancel)->click();
        return form.result();
    };
}

} // namespace

class TstNoteDetail : public QObject
{
    Q_OBJECT

    TEMRFixture m_fx;
    // Owns the dialog of the running slot. A further NewDialog call destroys the one before, so a
    // reference from the earlier call must not be used afterwards.
    std::unique_ptr<TNoteDetailForm> m_form;

    // Sets the input fields first and calls FormShow last, since FormShow works out the caption,
    // the memo and the enabled boxes from them. The window itself is not put on screen; a slot
    // that checks isVisible calls show first.
    TNoteDetailForm &NewDialog(const QString &patient = QStringLiteral("SMITH"),
                               const QString &text = {})
    {
        TNoteDetailForm *form = nullptr;
        CreateLocalisedForm(form);
        m_form.reset(form);
        form->PatientCode = patient;
        form->NoteText = text;
        form->ProviderCode = QStringLiteral("DR1");
        form->FormShow();
        return *form;
    }

    // Reads the stored rows through a table object of its own, so the fixture's Problem table
    // keeps its position. Values come back as trimmed text, which lets flags, numbers and padded
    // strings be compared alike.
    QList<QVariantMap> Problems()
    {
        QList<QVariantMap> rows;
        TTable table(m_fx.Form->Problem->Database());
        table.SetTableName(m_fx.Form->Problem->TableName());
        table.SetIndexName(QStringLiteral("PATIENT"));
        table.Open();
        for (table.First(); !table.Eof(); table.Next()) {
            QVariantMap row;
            for (const char *name : {"TYPE", "PATIENT", "DESC", "DIAGNOSIS", "CRITICAL",
                                     "SYNC_ID", "SYNC_REC", "SYNC_STAT"})
                row.insert(name, table.FieldByName(QLatin1String(name)).AsString().trimmed());
            rows << row;
        }
        return rows;
    }

private slots:
    // A skip in initTestCase skips every slot, so without a practice engine the program reports no
    // failures.
    void initTestCase()
    {
        if (!m_fx.Start())
            QSKIP("no practice engine for this run");
        // The diagnosis that the later slots rely on: the OK check, the lookup on leaving the code
        // edit and the F5 list all have to find J45.9.
        m_fx.Add(*m_fx.Form->Diagnosis, {{"CODE", "J45.9"}, {"DESC", "Asthma, unspecified"}});
    }
    void cleanupTestCase()
    {
        m_form.reset();
        SetSpeechEngineFactory({});
        m_fx.Stop();
    }
    void init() { m_fx.Clear(*m_fx.Form->Problem); }
    void cleanup() { m_form.reset(); }

    void caption_data()
    {
        QTest::addColumn<QString>("patient");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("lists");
        QTest::newRow("known") << "SMITH" << "Notes Detail - SMITH, JOHN Q(SMITH)" << true;
        QTest::newRow("unknown") << "NOBODY" << "Notes" << false;
        QTest::newRow("none") << "" << "Notes" << false;
    }
    void caption()
    {
        QFETCH(QString, patient);
        QFETCH(QString, caption);
        QFETCH(bool, lists);
        TNoteDetailForm &form = NewDialog(patient);
        QCOMPARE(form.windowTitle(), caption);
        // FormShow wipes a code that finds no patient, so NOBODY and the empty code are the same
        // from here on.
        QCOMPARE(form.PatientCode.isEmpty(), !lists);
        QCOMPARE(form.CheckBoxProblem->isEnabled(), lists);
        QCOMPARE(form.CheckBoxAllergy->isEnabled(), lists);

        // Ticked anyway, a dialog without a patient makes no orphan row.
        form.CheckBoxProblem->setChecked(true);
        // setChecked works on a disabled box too, so this reaches a state that a user could not
        // click together.
        form.CheckBoxAllergy->setChecked(true);
        form.EditSummary->setText(QStringLiteral("Asthma"));
        form.BitBtnOKClick();
        QCOMPARE(form.ResultCode, 13);
        QCOMPARE(Problems().size(), lists ? 2 : 0);
    }

    void okAddsToTheProblemAndAllergyLists()
    {
        TNoteDetailForm &form = NewDialog(QStringLiteral("SMITH"), QStringLiteral("Wheezing.\r\nWorse at night."));
        // The memo holds bare line feeds, while NoteText uses CR LF. On OK each line gets its
        // ending, the last one included, so two lines come back with two CR LF pairs.
        QCOMPARE(form.Memo1->toPlainText(), QStringLiteral("Wheezing.\nWorse at night."));
        form.MaskEditDx->setText(QStringLiteral("j45.9"));
        form.EditSummary->setText(QStringLiteral("Asthma"));
        form.CheckBoxProblem->setChecked(true);
        form.CheckBoxAllergy->setChecked(true);
        form.CheckBoxCritical->setChecked(true);
        TMessageRecorder messages;
        form.BitBtnOKClick();
        QCOMPARE(messages.Count(), 0);
        QCOMPARE(form.ResultCode, 13);
        QCOMPARE(form.result(), int(QDialog::Accepted));
        QCOMPARE(form.NoteText, QStringLiteral("Wheezing.\r\nWorse at night.\r\n"));
        const QList<QVariantMap> rows = Problems();
        QCOMPARE(rows.size(), 2);
        QStringList types;
        QStringList keys;
        for (const QVariantMap &row : rows) {
            types << row.value("TYPE").toString();
            QCOMPARE(row.value("PATIENT").toString(), QStringLiteral("SMITH"));
            QCOMPARE(row.value("DESC").toString(), QStringLiteral("Asthma"));
            QCOMPARE(row.value("DIAGNOSIS").toString(), QStringLiteral("J45.9"));
            QCOMPARE(row.value("CRITICAL").toString(), QStringLiteral("Y"));
            QCOMPARE(row.value("SYNC_ID").toString(), QStringLiteral("3"));
            QCOMPARE(row.value("SYNC_STAT").toString(), QStringLiteral("1"));
            keys << row.value("SYNC_REC").toString();
        }
        types.sort();
        QCOMPARE(types, (QStringList{"A", "P"}));
        QVERIFY(keys.first() != keys.last());
    }

    // With EditSummary empty the memo text becomes DESC. An unticked critical box reads back as
    // blank rather than as a letter for no.
    void memoIsTheDescriptionWithoutASummary()
    {
        TNoteDetailForm &form = NewDialog(QStringLiteral("SMITH"), QStringLiteral("Penicillin rash"));
        form.CheckBoxAllergy->setChecked(true);
        form.BitBtnOKClick();
        const QList<QVariantMap> rows = Problems();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().value("TYPE").toString(), QStringLiteral("A"));
        QCOMPARE(rows.first().value("DESC").toString(), QStringLiteral("Penicillin rash"));
        QCOMPARE(rows.first().value("CRITICAL").toString(), QString());
    }

    void unknownDiagnosisKeepsTheDialogOpen()
    {
        TNoteDetailForm &form = NewDialog();
        form.show();
        form.Memo1->setPlainText(QStringLiteral("Note"));
        form.MaskEditDx->setText(QStringLiteral("ZZZ.9"));
        form.CheckBoxProblem->setChecked(true);
        TMessageRecorder messages;
        form.BitBtnOKClick();
        QCOMPARE(messages.Last().text, QStringLiteral("Invalid diagnosis code entered."));
        QCOMPARE(form.ResultCode, 0);
        QVERIFY(form.isVisible());
        QCOMPARE(Problems().size(), 0);
        // Left open, the dialog has not asked for the medication list either.
        form.ButtonMedsClick();
        // The medication button goes through the same check as OK, so the bad code brings a second
        // message and MedsRequested stays 0.
        QCOMPARE(messages.Count(), 2);
        QCOMPARE(form.ResultCode, 0);
        QCOMPARE(form.MedsRequested, 0);
        QVERIFY(form.isVisible());
        // A blank code is allowed, so the next click goes through. It saves one row, as only the
        // problem box is ticked, and sets MedsRequested beside ResultCode.
        form.MaskEditDx->clear();
        form.ButtonMedsClick();
        QCOMPARE(form.ResultCode, 13);
        QCOMPARE(form.MedsRequested, 13);
        QCOMPARE(Problems().size(), 1);
    }

    void leavingAKnownCodeFillsBlankTexts()
    {
        TNoteDetailForm &form = NewDialog();
        form.MaskEditDx->setText(QStringLiteral("J45.9"));
        form.MaskEditDxExit();
        QCOMPARE(form.EditSummary->text(), QStringLiteral("Asthma, unspecified"));
        QCOMPARE(form.Memo1->toPlainText(), QStringLiteral("Asthma, unspecified"));

        TNoteDetailForm &typed = NewDialog(QStringLiteral("SMITH"), QStringLiteral("Seen today."));
        typed.EditSummary->setText(QStringLiteral("Mine"));
        typed.MaskEditDx->setText(QStringLiteral("J45.9"));
        typed.MaskEditDxExit();
        QCOMPARE(typed.EditSummary->text(), QStringLiteral("Mine"));
        QCOMPARE(typed.Memo1->toPlainText(), QStringLiteral("Seen today."));

        // [F5] opens the diagnosis list; the code chosen there lands in the code edit.
        typed.MaskEditDx->clear();
        TMessageRecorder messages;
        TDialogRecorder dialogs;
        dialogs.Answer([](QDialog &shown) {
            auto &list = static_cast<TDiagnosisForm &>(shown);
            list.show();
            // The sort goes to code first, so that J45 is matched against codes and not
            // descriptions; the start of a code is enough to find J45.9.
            list.ComboBoxSort->setCurrentIndex(TDiagnosisForm::SortCode);
            list.ComboBoxSortChange();
            list.EditFind->setText(QStringLiteral("J45"));
            list.BitBtnOK->click();
            return list.result();
        });
        // The key press runs the whole dialog before it returns, so the answer above has to be set
        // already and the results can be compared at once.
        QTest::keyClick(typed.MaskEditDx, Qt::Key_F5);
        QCOMPARE(dialogs.Count(), 1);
        QCOMPARE(messages.Count(), 0);
        QCOMPARE(typed.MaskEditDx->text(), QStringLiteral("J45.9"));
    }

    void deleteReadOnlyAndPanel()
    {
        TNoteDetailForm &form = NewDialog(QStringLiteral("SMITH"), QStringLiteral("Old note"));
        TMessageRecorder messages;
        messages.Answer(mrNo);
        form.BitBtnDeleteClick();
        QCOMPARE(messages.Last().text, QStringLiteral("Delete record?"));
        QCOMPARE(form.Memo1->toPlainText(), QStringLiteral("Old note"));
        messages.Answer(mrYes);
        form.BitBtnDeleteClick();
        QVERIFY(form.Memo1->toPlainText().isEmpty());
        form.BitBtnOKClick();
        QCOMPARE(form.NoteText, QString());

        TNoteDetailForm &shown = NewDialog();
        QVERIFY(shown.SpeedButtonDictate->isEnabled());
        // The dialog starts out editable, and FormShow is what derives the buttons from the memo,
        // so it has to run again after the memo turns read-only.
        shown.Memo1->setReadOnly(true);
        shown.FormShow();
        QVERIFY(!shown.BitBtnSpelling->isEnabled());
        QVERIFY(!shown.ActionPaste->isEnabled());
        QVERIFY(!shown.SpeedButtonDictate->isEnabled());
        shown.BitBtnOKClick();
        QCOMPARE(shown.ResultCode, 13);

        TNoteDetailForm &plain = NewDialog();
        // A panel inside a window that was never shown is not visible in any case, so without this
        // the last check would prove nothing.
        plain.show();
        const int height = plain.ShowDXPanel(false);
        QCOMPARE(height, plain.MemoHeight);
        QVERIFY(!plain.PanelDx->isVisible());
    }

    void printLines()
    {
        // Codes are turned into names, the time of day is left out although 14:30 is passed, and a
        // blank line parts the header from the note lines.
        QCOMPARE(NotePrintLines(QStringLiteral("SMITH"), QStringLiteral("DR1"),
                                QDateTime(QDate(2007, 6, 15), QTime(14, 30)),
                                {QStringLiteral("Line one"), QStringLiteral("Line two")}),
                 (QStringList{"Patient: \tSMITH, JOHN Q", "Date/Time: \t06/15/2007",
                              "Provider: \tDoe, Jane", "", "Line one", "Line two"}));
        // A cancelled printer dialog prints nothing.
        TNoteDetailForm &form = NewDialog();
        TDialogRecorder dialogs;
        form.BitBtnPrintClick();
        QCOMPARE(dialogs.Count(), 1);
        QCOMPARE(dialogs.Dialogs().first().className, QStringLiteral("QPrintDialog"));
    }

    void patientFileHook()
    {
        TDialogRecorder dialogs;
        dialogs.Answer([](QDialog &dialog) {
            auto &form = dynamic_cast<TNoteDetailForm &>(dialog);
            form.Memo1->appendPlainText(QStringLiteral("Called back."));
            form.MaskEditCategory->setText(QStringLiteral("PHONE"));
            form.BitBtnOKClick();
            return form.result();
        });
        TNoteDialogRequest request;
        request.PatientCode = QStringLiteral("SMITH");
        request.NoteText = QStringLiteral("Left message.");
        request.ShowDXPanel = false;
        const TNoteDialogAnswer answer = ShowNoteDialog(nullptr, request);
        QCOMPARE(answer.ResultCode, 13);
        QCOMPARE(answer.MedsRequested, 0);
        QCOMPARE(answer.NoteText, QStringLiteral("Left message.\r\nCalled back.\r\n"));
        QCOMPARE(answer.Category, QStringLiteral("PHONE"));
    }

    // Runs before any engine exists: registry 92 cannot be made.
    void dictationWithoutAnEngine()
    {
        int tries = 0;
        SetSpeechEngineFactory([&tries]() -> std::unique_ptr<TSpeechEngine> {
            ++tries;
            return nullptr;
        });
        TNoteDetailForm &form = NewDialog(QStringLiteral("SMITH"), QStringLiteral("Fever."));
        TMessageRecorder messages;
        form.SpeedButtonDictate->click();
        QCOMPARE(messages.Last().text, QStringLiteral("Dragon NaturallySpeaking(r) not installed."));
        QCOMPARE(messages.Last().type, mtError);
        QCOMPARE(form.Memo1->toPlainText(), QStringLiteral("Fever."));
        // A failed start must leave no half-made window registered, so the next click begins anew:
        // the second one asks the factory again and brings tries to 2.
        QVERIFY(!RegisteredFormCreated[91]);
        QVERIFY(!DictationForm);
        QVERIFY(LoadDictation && !LoadDictation->isVisible());
        form.SpeedButtonDictate->click();
        QCOMPARE(tries, 2);
        QCOMPARE(messages.Count(), 2);

        // The loader's answer counts the same way when no other engine is installed.
        SetSpeechEngineFactory({});
        // With both factories empty no engine can be made, so DictateIntoText returns false and
        // leaves the target text as it was.
        SetDictationEngineFactory({});
        QString target = QStringLiteral("kept");
        QVERIFY(!DictateIntoText(nullptr, target, QString()));
        QCOMPARE(target, QStringLiteral("kept"));
        QCOMPARE(messages.Count(), 3);
    }

    void dictationThroughTheScriptedEngine()
    {
        SetSpeechEngineFactory([] { return std::make_unique<TScriptedEngine>(); });
        // The window may have been shown by earlier slots, so the count is taken as a base and
        // only the difference is checked.
        const int loadingShown = LoadDictation ? LoadDictation->ShownCount : 0;
        TNoteDetailForm &form = NewDialog(QStringLiteral("SMITH"), QStringLiteral("Fever."));
        TDialogRecorder dialogs;
        QString status;
        dialogs.Answer(Dictate(true, &status));
        form.SpeedButtonDictateClick();
        QCOMPARE(status, QString()); // no status text, the loading window closed
        QCOMPARE(LoadDictation->ShownCount, loadingShown + 1);
        QCOMPARE(form.Memo1->toPlainText(), QStringLiteral("Fever.\nCough for 3 days"));
        form.BitBtnOKClick();
        QCOMPARE(form.NoteText, QStringLiteral("Fever.\r\nCough for 3 days\r\n"));
        TScriptedEngine *engine = Scripted();
        QVERIFY(engine);
        // The engine is bound and started before it is enabled, and closing the window disables
        // it. The log is read here because the dictations below add to it.
        QCOMPARE(engine->Calls,
                 (QStringList{"bind 0", "start 0", "enable", "mic ", "disable"}));
        QCOMPARE(DictationForm->ResultCode, 13);

        // A second dictation shows no loading window and starts from an empty memo; a
        // blank target is replaced, others get CR LF and the text.
        QString target = QStringLiteral("   ");
        dialogs.Answer(Dictate(true, &status));
        QVERIFY(DictateIntoText(nullptr, target, QStringLiteral("SMITH")));
        QCOMPARE(status, QStringLiteral("SMITH"));
        QCOMPARE(target, QStringLiteral("Cough for 3 days"));
        QCOMPARE(LoadDictation->ShownCount, loadingShown + 1);
        target = QStringLiteral("Fever.");
        dialogs.Answer(Dictate(true));
        QVERIFY(DictateIntoText(nullptr, target, QString()));
        QCOMPARE(target, QStringLiteral("Fever.\r\nCough for 3 days"));
        dialogs.Answer(Dictate(false));
        // Cancel returns false, leaves the target alone and sets ResultCode back to 0 from the
        // earlier 13, but it still has to disable the engine.
        QVERIFY(!DictateIntoText(nullptr, target, QString()));
        QCOMPARE(target, QStringLiteral("Fever.\r\nCough for 3 days"));
        QCOMPARE(DictationForm->ResultCode, 0);
        QVERIFY(!engine->Enabled);
    }

    void updatingTheEngine()
    {
        SetSpeechEngineFactory([] { return std::make_unique<TScriptedEngine>(); });
        QString target;
        TDialogRecorder dialogs;
        // One dictation makes sure that the window and its engine exist; its own calls are then
        // cleared from the log.
        dialogs.Answer(Dictate(true));
        DictateIntoText(nullptr, target, QString());
        TScriptedEngine *engine = Scripted();
        QVERIFY(engine);
        engine->Calls.clear();
        DictationForm->ButtonUpdate->click();
        QCOMPARE(engine->Calls, QStringList());
        engine->Updatable = true;
        DictationForm->ButtonUpdate->click();
        QCOMPARE(engine->Calls,
                 QStringList{"update Updating speech engine with the current dictation."});
    }
};

QTEST_MAIN(TstNoteDetail)
#include "tst_notedetail.moc"
