#pragma once

#include "../data/practicefixture.h"

#include "data/engine/table.h"
#include "data/tableservices.h"
#include "framework/dialogseam.h"
#include "framework/localisedform.h"
#include "reports/reportform.h"
#include "reports/statementmail.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QtTest>

#include <memory>

// One stored item of a page table, as the tests compare it.
struct TStoredItem
{
    int page = 0;
    int code = 0;
    qint64 item = 0;
    int type = 0;
    int col = 0;
    int row = 0;
    int width = 0;
    int font = 0;
    QString text;
    QString password;
};

// The items of a form's page table in its order; the table keeps its position.
inline QList<TStoredItem> StoredItems(TReportForm &form)
{
    QList<TStoredItem> items;
    TTable &table = *form.PageTable();
    const TBookmark mark = table.GetBookmark();
    for (table.First(); !table.Eof(); table.Next()) {
        const auto integer = [&table](const char *name) {
            return int(table.FieldByName(QLatin1String(name)).AsInteger());
        };
        items.append({integer("PAGE"), integer("CODE"),
                      table.FieldByName(QStringLiteral("ITEM")).AsInteger(), integer("TYPE"),
                      integer("COL"), integer("ROW"), integer("WIDTH"), integer("FONT"),
                      table.FieldByName(QStringLiteral("TEXT")).AsString(),
                      table.FieldByName(QStringLiteral("PASSWORD")).AsString()});
    }
    table.GotoBookmark(mark);
    return items;
}

// The texts a form's page table holds, without the empty ones line ends print.
inline QList<TStoredItem> StoredTexts(TReportForm &form)
{
    QList<TStoredItem> texts;
    for (const TStoredItem &item : StoredItems(form))
        if (item.code == picText && !item.text.isEmpty())
            texts << item;
    return texts;
}

inline QStringList StoredTextList(TReportForm &form)
{
    QStringList list;
    for (const TStoredItem &item : StoredTexts(form))
        list << item.text;
    return list;
}

inline int StoredPageEnds(TReportForm &form)
{
    int count = 0;
    for (const TStoredItem &item : StoredItems(form))
        count += item.code == picPageEnd;
    return count;
}

inline QList<int> Codes(const QList<TStoredItem> &items)
{
    QList<int> codes;
    for (const TStoredItem &item : items)
        codes << item.code;
    return codes;
}

// A fresh report form with the fonts the tests use: slot 0 Arial 9, slot 1 Arial 11.
inline TReportForm *NewTestReportForm(bool preview)
{
    TReportForm *form = nullptr;
    CreateLocalisedForm(form);
    form->Preview = preview;
    form->NoPrinterDialog = true;
    form->FontName[0] = form->FontName[1] = QStringLiteral("Arial");
    form->FontSize[0] = 9;
    form->FontSize[1] = 11;
    form->FontCount = 2;
    return form;
}

// A cursor of its own on a practice table, in the given order.
inline std::unique_ptr<TTable> OwnCursor(TTable &shared, const QString &index = {})
{
    auto cursor = std::make_unique<TTable>();
    CloneTableSettings(*cursor, shared);
    cursor->Open();
    if (!index.isEmpty())
        cursor->SetIndexName(index);
    return cursor;
}

// Stands in for the practice's mail server under "Email Statements...": keeps each
// message with a copy of its attachment (the run removes the file once sent), answers it from
// the event loop as the server's answer comes, and reads the "Email Results" window the run
// ends with.
class TStatementMailSeam
{
public:
    struct TSent
    {
        QString Address, Subject, File, Copy;
        QStringList Body;
    };

    explicit TStatementMailSeam(const QString &folder)
    {
        SendStatementMail = [this, folder](const QString &address, const QString &subject,
                                           const QStringList &body, const QString &file,
                                           QObject *receiver, TStatementMailDone done) {
            const QString copy =
                QDir(folder).filePath(QStringLiteral("sent%1.pdf").arg(Sent.size()));
            QFile::remove(copy);
            QFile::copy(file, copy);
            Sent.append({address, subject, file, copy, body});
            QTimer::singleShot(0, receiver, [done = std::move(done)] { done(true, QString()); });
        };
        m_dialogs.Answer([this](QDialog &dialog) {
            auto &results = static_cast<TEmailResultForm &>(dialog);
            Count = results.LabelCount->text();
            Lines = results.Memo1->toPlainText();
            return 0;
        });
    }
    ~TStatementMailSeam() { SendStatementMail = nullptr; }
    TStatementMailSeam(const TStatementMailSeam &) = delete;
    TStatementMailSeam &operator=(const TStatementMailSeam &) = delete;

    // Waits for the run's end: its results window.
    bool Ended() const
    {
        return QTest::qWaitFor([this] { return !Count.isEmpty(); }, 60000);
    }

    QStringList Addresses() const
    {
        QStringList addresses;
        for (const TSent &sent : Sent)
            addresses << sent.Address;
        return addresses;
    }

    QList<TSent> Sent;
    QString Count, Lines; // what the results window showed; empty when it did not open

private:
    TDialogRecorder m_dialogs;
};

// A practice opened for the report tests, named "Lakeside Family Practice".
class TReportPractice
{
public:
    QString Start()
    {
        const QString why = m_fixture.Unavailable();
        if (!why.isEmpty())
            return why;
        m_form = m_fixture.Start(m_host);
        if (m_form->Aborted)
            return QStringLiteral("the practice did not open");
        m_form->Firm->Edit();
        m_form->Firm->FieldByName(QStringLiteral("NAME")).SetValue(
            QStringLiteral("Lakeside Family Practice"));
        m_form->Firm->Post();
        return {};
    }
    void Stop()
    {
        m_form.reset();
    }
    TPracticeFixture &Fixture() { return m_fixture; }
    TDatabase &Database() { return *m_form->Database(); }

private:
    TPracticeFixture m_fixture;
    TFakeFileFormHost m_host;
    std::unique_ptr<TFileForm> m_form;
};
