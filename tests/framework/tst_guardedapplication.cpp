// An exception a handler lets out ends at the application object: its message is shown and
// the program goes on. The test runs under the program's own application object.

#include "data/engine/errors.h"
#include "framework/converterror.h"
#include "framework/guardedapplication.h"
#include "framework/messagerecorder.h"

#include <QPushButton>
#include <QTest>

#include <functional>
#include <stdexcept>

using TThrow = std::function<void()>;
// Lets QVariant carry the function, which QFETCH() needs to hand it from the data table to the
// test.
Q_DECLARE_METATYPE(TThrow)

class TestGuardedApplication : public QObject
{
    Q_OBJECT

private slots:
    // Each row throws another kind of exception, from the program's own classes to a bare number.
    // What has no message of its own gets a fixed sentence.
    void anExceptionFromAHandlerIsShownAndTheProgramGoesOn_data()
    {
        QTest::addColumn<TThrow>("raise");
        QTest::addColumn<QString>("shown"); // empty: nothing shown
        QTest::newRow("table error")
            << TThrow([] { throw EDatabaseError(QStringLiteral("The bill is in use.")); })
            << "The bill is in use.";
        // Of the three texts given to the exception, just the last one reaches the user.
        QTest::newRow("record locked")
            << TThrow([] {
                   throw ERecordLocked(QStringLiteral("INVOICE"), QStringLiteral("ANN on WS2"),
                                       QStringLiteral("Invoice in use on another workstation."));
               })
            << "Invoice in use on another workstation.";
        QTest::newRow("conversion error")
            << TThrow([] { throw EConvertError(QStringLiteral("'13/45/2008' is not a date.")); })
            << "'13/45/2008' is not a date.";
        QTest::newRow("standard exception")
            << TThrow([] { throw std::runtime_error("Card server not answering."); })
            << "Card server not answering.";
        // The text is whatever what() returns, here the name the standard library gives.
        QTest::newRow("out of memory") << TThrow([] { throw std::bad_alloc(); })
                                       << "std::bad_alloc";
        QTest::newRow("not an exception class") << TThrow([] { throw 42; })
                                                << "An unexpected error stopped the operation.";
        // The thrower of the silent abort has said why already.
        QTest::newRow("silent abort") << TThrow([] { Abort(); }) << "";
    }

    void anExceptionFromAHandlerIsShownAndTheProgramGoesOn()
    {
        QFETCH(TThrow, raise);
        QFETCH(QString, shown);
        // Without this application object the exception would leave through Qt's event delivery,
        // and the test would prove nothing.
        QVERIFY(qobject_cast<TGuardedApplication *>(QCoreApplication::instance()));
        QPushButton button(QStringLiteral("&Post"));
        button.setObjectName(QStringLiteral("BitBtnPost"));
        int clicks = 0;
        bool fail = true;
        // The click is counted before the throw, so the count shows that the handler ran even when
        // it fails.
        QObject::connect(&button, &QPushButton::clicked, &button, [&] {
            ++clicks;
            if (fail)
                raise();
        });
        button.show();
        // Must exist before the click, because the message comes up while the click is being
        // delivered.
        TMessageRecorder messages;
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(clicks, 1);
        // A silent abort must end quietly, without even an empty message.
        if (shown.isEmpty()) {
            QCOMPARE(messages.Count(), 0);
        } else {
            QCOMPARE(messages.Count(), 1);
            QCOMPARE(messages.Last().text, shown);
            QCOMPARE(messages.Last().type, mtError);
        }
        // The program goes on: the same button works, by key as by mouse.
        fail = false;
        // A key reaches the button only with the focus.
        button.setFocus();
        QTest::keyClick(&button, Qt::Key_Space);
        QCOMPARE(clicks, 2);
        // An exception in the middle of a click must not leave the button pressed.
        QVERIFY(!button.isDown());
        // The second, successful click adds no message to the first one's.
        QCOMPARE(messages.Count(), shown.isEmpty() ? 0 : 1);
    }
};

// Written out in place of QTEST_MAIN, which would create a plain QApplication. The application
// object comes first, since widgets need it.
QUIL_TEST_PROGRAM_MAIN(argc, argv)
{
    TGuardedApplication app(argc, argv);
    TestGuardedApplication test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_guardedapplication.moc"
