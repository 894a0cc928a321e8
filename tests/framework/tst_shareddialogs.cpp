/*
 * Drives the password, PIN, prompt and spelling windows with key strokes and clicks, then checks
 * their result codes, their visibility and the messages recorded. initTestCase starts a practice
 * and stores one password and one PIN for a single employee, and the confirmation tests answer
 * against these. The current employee is a global that one test changes, so init sets it again
 * before each test. Message recorders are created before the first click, because the refusals
 * they count appear while the answers are typed.
 */
#include "../data/practicefixture.h"

#include "data/globals.h"
#include "data/secretstore.h"
#include "framework/askform.h"
#include "framework/confirmpasswordform.h"
#include "framework/dialogseam.h"
#include "framework/formregistry.h"
#include "framework/localisedform.h"
#include "framework/maskedit.h"
#include "framework/messagerecorder.h"
#include "framework/spellchecker.h"
#include "framework/spellingform.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QtTest>

#include <memory>

namespace {

// initTestCase stores the secrets under this name and init makes it current; with two different
// names the right answers would be refused.
const QString Employee = QStringLiteral("JSMITH");

// Types each answer into the window's edit and presses OK, as long as the window is up.
void Answer(QWidget *form, const char *editName, const QStringList &answers)
{
    // findChild matches type as well as object name, so this helper serves only windows whose edit
    // is a TMaskEdit.
    auto *edit = form->findChild<TMaskEdit *>(QLatin1String(editName));
    auto *ok = form->findChild<QPushButton *>(QStringLiteral("BitBtnOK"));
    // A failed QVERIFY in this helper marks the test as failed but returns only from the helper;
    // the caller runs on.
    QVERIFY(edit && ok);
    for (const QString &answer : answers) {
        // A window that closes too early fails here, before more is typed into it.
        QVERIFY(form->isVisible());
        // Removes what a refused try may have left, since keyClicks adds to the text present. An
        // empty answer then types nothing and OK is pressed on an empty edit.
        edit->clear();
        QTest::keyClicks(edit, answer);
        QTest::mouseClick(ok, Qt::LeftButton);
    }
}

} // namespace

class TstSharedDialogs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void confirmPassword_data();
    void confirmPassword();
    void confirmPinReleasesTheWindow();
    void nothingStoredAcceptsOnlyAnEmptyAnswer();
    void cancelledConfirmationGivesZero();
    void promptIsReadOnlyAfterOk();
    void spellingWindowWithoutDictionary();

private:
    // Members are destroyed in reverse order, so the form goes before the host and the practice it
    // was started with. cleanupTestCase keeps the same order.
    std::unique_ptr<TPracticeFixture> m_practice;
    TFakeFileFormHost m_host;
    std::unique_ptr<TFileForm> m_fileForm;
};

void TstSharedDialogs::initTestCase()
{
    m_practice = std::make_unique<TPracticeFixture>();
    QUIL_REQUIRE_PRACTICE(*m_practice);
    m_fileForm = m_practice->Start(m_host);
    QVERIFY(!m_fileForm->Aborted);
    TSecretStore store = PracticeSecretStore();
    // Mixed case here, and letters in the PIN, let the rows below show that case does not matter.
    store.Set(Employee, TSecretKind::Password, QStringLiteral("Secret1"));
    store.Set(Employee, TSecretKind::SignaturePin, QStringLiteral("ab12"));
}

void TstSharedDialogs::init()
{
    CurrentEmployee = Employee;
}

void TstSharedDialogs::cleanupTestCase()
{
    m_fileForm.reset();
    m_practice.reset();
}

// "refusals" is the number of error messages, "result" the window's ResultCode (13 once confirmed,
// 0 otherwise) and "stillOpen" whether it waits for another try.
void TstSharedDialogs::confirmPassword_data()
{
    QTest::addColumn<bool>("pinMode");
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<int>("refusals");
    QTest::addColumn<int>("result");
    QTest::addColumn<bool>("stillOpen");

    QTest::newRow("password in other case")
        << false << QStringList{"secret1"} << 0 << 13 << false;
    QTest::newRow("wrong password refused")
        << false << QStringList{"secret2"} << 1 << 0 << true;
    // "secret2" gives one message and leaves the window up; "SECRET1" then matches, so the result
    // is 13 and the window closes.
    QTest::newRow("right password at the second try")
        << false << QStringList{"secret2", "SECRET1"} << 1 << 13 << false;
    // The third refusal still shows its message, hence 3, and then closes the window with result
    // 0.
    QTest::newRow("third wrong password closes it")
        << false << QStringList{"secret2", "secret3", "secret4"} << 3 << 0 << false;
    // "ab12" is the stored PIN, so this row fails if the window compares with the wrong kind of
    // secret.
    QTest::newRow("the PIN is not the password")
        << false << QStringList{"ab12"} << 1 << 0 << true;
    QTest::newRow("empty answer while a password is stored")
        << false << QStringList{""} << 1 << 0 << true;
    QTest::newRow("PIN in other case") << true << QStringList{"AB12"} << 0 << 13 << false;
    QTest::newRow("the password is not the PIN")
        << true << QStringList{"secret1", "ab12"} << 1 << 13 << false;
    // The second answer is the right password and the third only the beginning of the PIN; both
    // must count as refusals.
    QTest::newRow("third wrong PIN closes it")
        << true << QStringList{"ab13", "secret1", "ab1"} << 3 << 0 << false;
}

void TstSharedDialogs::confirmPassword()
{
    QUIL_REQUIRE_PRACTICE(*m_practice);
    QFETCH(bool, pinMode);
    QFETCH(QStringList, answers);
    QFETCH(int, refusals);
    QFETCH(int, result);
    QFETCH(bool, stillOpen);

    TConfirmPasswordForm *form = nullptr;
    CreateLocalisedForm(form);
    // CreateLocalisedForm hands the window back through the pointer. The owner deletes it also
    // when a failed check leaves the test early.
    const std::unique_ptr<TConfirmPasswordForm> owner(form);
    form->PinMode = pinMode;
    TMessageRecorder recorder;
    form->show();
    Answer(form, "MaskEditPassword", answers);

    const QString refusal = pinMode ? QStringLiteral("Invalid PIN entered.")
                                    : QStringLiteral("Invalid password entered.");
    // Checked before the loop, which would pass without looking at anything if no message had been
    // recorded.
    QCOMPARE(recorder.Count(), refusals);
    for (const TRecordedMessage &message : recorder.Messages()) {
        QCOMPARE(message.text, refusal);
        QCOMPARE(message.type, mtError);
        QCOMPARE(message.buttons, TMsgDlgButtons(mbOK));
    }
    QCOMPARE(form->ResultCode, result);
    QCOMPARE(form->isVisible(), stillOpen);
}

void TstSharedDialogs::confirmPinReleasesTheWindow()
{
    QUIL_REQUIRE_PRACTICE(*m_practice);
    TConfirmPasswordForm *form = nullptr;
    CreateLocalisedForm(form);
    // No unique_ptr here, because ConfirmPIN itself releases the window and a second delete would
    // follow. The QPointer turns null once the window is gone.
    QPointer<TConfirmPasswordForm> alive(form);
    TMessageRecorder recorder;
    QString caption;
    QString label;
    TDialogRecorder pins(TDialogRecorder::OnlyEach);
    // Runs inside ConfirmPIN, in place of the modal wait, and so shows the window itself. Caption
    // and label are copied out now, as the window does not outlive the call for long.
    pins.AnswerEach<TConfirmPasswordForm>([&](TConfirmPasswordForm &shown) {
        shown.show();
        caption = shown.windowTitle();
        label = shown.findChild<QLabel *>(QStringLiteral("Label1"))->text();
        Answer(&shown, "MaskEditPassword", {QStringLiteral("ab13"), QStringLiteral("ab12")});
    });

    QVERIFY(form->ConfirmPIN());
    // Both tries, the refused "ab13" and the accepted "ab12", happen in one showing of the window.
    QCOMPARE(pins.Count(), 1);
    QCOMPARE(caption, QStringLiteral("Confirm Signature PIN"));
    QCOMPARE(label, QStringLiteral("Enter PIN"));
    QCOMPARE(recorder.Count(), 1);
    QCOMPARE(recorder.Last().text, QStringLiteral("Invalid PIN entered."));
    // The window is deleted through a posted event; no event loop runs here, so it has to be
    // delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(alive.isNull());
}

void TstSharedDialogs::nothingStoredAcceptsOnlyAnEmptyAnswer()
{
    QUIL_REQUIRE_PRACTICE(*m_practice);
    // One employee without stored secrets, and no employee at all. For both, "secret1" is refused
    // with the one message and the empty answer confirms.
    for (const QString &employee : {QStringLiteral("NOBODY"), QString()}) {
        CurrentEmployee = employee;
        TConfirmPasswordForm *form = nullptr;
        CreateLocalisedForm(form);
        const std::unique_ptr<TConfirmPasswordForm> owner(form);
        TMessageRecorder recorder;
        form->show();
        Answer(form, "MaskEditPassword", {QStringLiteral("secret1"), QString()});
        QCOMPARE(recorder.Count(), 1);
        QCOMPARE(form->ResultCode, TConfirmPasswordForm::ResultConfirmed);
    }
}

void TstSharedDialogs::cancelledConfirmationGivesZero()
{
    QUIL_REQUIRE_PRACTICE(*m_practice);
    TConfirmPasswordForm *form = nullptr;
    CreateLocalisedForm(form);
    const std::unique_ptr<TConfirmPasswordForm> owner(form);
    TMessageRecorder recorder;
    form->show();
    // The right password is typed, so the result 0 can come only from Cancel.
    QTest::keyClicks(form->MaskEditPassword, QStringLiteral("secret1"));
    QTest::mouseClick(form->findChild<QPushButton *>(QStringLiteral("BitBtnCancel")),
                      Qt::LeftButton);
    QCOMPARE(form->ResultCode, 0);
    QVERIFY(!form->isVisible());
    QCOMPARE(recorder.Count(), 0);
}

void TstSharedDialogs::promptIsReadOnlyAfterOk()
{
    TAskForm *form = nullptr;
    CreateLocalisedForm(form);
    const std::unique_ptr<TAskForm> owner(form);
    form->LabelPrompt->setText(QStringLiteral("New code:"));
    form->show();
    Answer(form, "EditData", {QStringLiteral("ABC 12")});
    QCOMPARE(form->ResultCode, TAskForm::ResultOk);
    // The caller reads the answer from the edit after OK, so it must last until the window is
    // shown again.
    QCOMPARE(form->EditData->text(), QStringLiteral("ABC 12"));

    // Opened again: the last answer is gone, and Cancel gives no result.
    form->show();
    QVERIFY(form->EditData->text().isEmpty());
    QCOMPARE(form->ResultCode, 0);
    QTest::keyClicks(form->EditData, QStringLiteral("typed"));
    QTest::mouseClick(form->findChild<QPushButton *>(QStringLiteral("BitBtnCancel")),
                      Qt::LeftButton);
    QCOMPARE(form->ResultCode, 0);
    QVERIFY(!form->isVisible());
}

void TstSharedDialogs::spellingWindowWithoutDictionary()
{
    ResetFormRegistry();
    RegisterSpellingForm();
    EnsureRegisteredForm(40);
    auto *speller = qobject_cast<TSpellingForm *>(RegisteredForm(40));
    QVERIFY(speller);
    // Creating the window through the registry must also set the global pointer.
    QCOMPARE(speller, SpellingForm);

    // Without a dictionary the check says so and leaves the text as it is.
    const QStringList folders = SpellingDictionaryFolders();
    SpellingDictionaryFolders() = {QStringLiteral("/nonexistent/dictionaries")};
    QPlainTextEdit memo(QStringLiteral("teh notes"));
    QWidget *control = &memo;
    TMessageRecorder recorder;
    speller->CheckControlVar(control);
    // Put back before the checks: a failing one leaves the test and would keep the made-up folder
    // for later code.
    SpellingDictionaryFolders() = folders;
    QCOMPARE(recorder.Count(), 1);
    QVERIFY(recorder.Last().text.startsWith(QStringLiteral("Spell checking is not available")));
    QCOMPARE(memo.toPlainText(), QStringLiteral("teh notes"));
    QVERIFY(!speller->isVisible());

    DiscardWindow(speller);
    // The global would otherwise still point at the discarded window.
    SpellingForm = nullptr;
    ResetFormRegistry();
}

QTEST_MAIN(TstSharedDialogs)
#include "tst_shareddialogs.moc"
