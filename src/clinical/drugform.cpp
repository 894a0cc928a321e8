/*
 * Checks the drug names in MemoIn for interactions and builds one report text. The silent
 * CheckInteractions and the interactive ButtonTestClick follow the same path: the report is reset
 * to the database's not-checked text, ResolveDrugClasses turns the names into m_classes, and
 * TestAllPairs appends what each pair of classes yields. That order matters, since the pairs are
 * taken from m_classes and added to m_report. The form's own clone of the Lookup table tells which
 * unknown names the user chose to ignore; it is open only while names are resolved or looked up.
 */
#include "clinical/drugform.h"

#include "clinical/druginteractions.h"
#include "clinical/ignoredrugform.h"
#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/tableservices.h"
#include "framework/dialogseam.h"
#include "framework/messagedlg.h"
#include "framework/namedwidgets.h"
#include "framework/systemroutines.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScopeGuard>
#include <QVBoxLayout>

namespace {

QStringList LinesOf(const QString &text)
{
    // Splitting an empty text would give one empty line, and the checks count lines, so an empty
    // memo has to give none.
    if (text.isEmpty())
        return {};
    QStringList lines = text.split(u'\n');
    // A last line break ends the last line; it does not start another.
    if (lines.size() > 1 && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

TDrugForm::TDrugForm(QWidget *parent)
    : QDialog(parent), m_database(std::make_unique<TDrugDatabase>()),
      m_lookup(std::make_unique<TTable>())
{
    setObjectName(QStringLiteral("DrugForm"));
    setWindowTitle(QStringLiteral("Drug Interactions"));

    MemoIn = Named<QPlainTextEdit>(this, "MemoIn");
    MemoIn->setLineWrapMode(QPlainTextEdit::NoWrap);
    MemoOut = Named<QPlainTextEdit>(this, "MemoOut");
    MemoOut->setReadOnly(true);
    MemoClass = Named<QPlainTextEdit>(this, "MemoClass");
    MemoClass->hide();
    MemoPrint = Named<QPlainTextEdit>(this, "MemoPrint");
    MemoPrint->hide();
    CheckBoxComments = Named<QCheckBox>(this, "CheckBoxComments");
    CheckBoxComments->setText(QStringLiteral("Include Comments"));
    CheckBoxComments->setChecked(true);
    CheckBoxReferences = Named<QCheckBox>(this, "CheckBoxReferences");
    CheckBoxReferences->setText(QStringLiteral("Include References"));
    ButtonTest = NamedButton(this, "ButtonTest", QStringLiteral("&Test Interactions"));
    ButtonPrint = NamedButton(this, "ButtonPrint", QStringLiteral("&Print Results..."));
    ButtonCancel = NamedButton(this, "ButtonCancel", QStringLiteral("&Cancel"));

    auto *memos = new QHBoxLayout;
    memos->addWidget(MemoIn, 1);
    memos->addWidget(MemoOut, 2);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(CheckBoxComments);
    buttons->addWidget(CheckBoxReferences);
    buttons->addStretch();
    for (QPushButton *button : {ButtonTest, ButtonPrint, ButtonCancel})
        buttons->addWidget(button);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(memos, 1);
    layout->addLayout(buttons);
    resize(720, 440);

    // A table object of its own lets the form change index, range and position without moving the
    // cursor of the shared Lookup.
    CloneTableSettings(*m_lookup, *PracticeData().Lookup);
    m_lookup->SetIndexName(QStringLiteral("DESC"));

    connect(ButtonTest, &QPushButton::clicked, this, &TDrugForm::ButtonTestClick);
    connect(ButtonPrint, &QPushButton::clicked, this, &TDrugForm::ButtonPrintClick);
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TDrugForm::~TDrugForm() = default;

void TDrugForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only the first showing runs the check by itself; showing the window again keeps the names
    // and report it had.
    if (m_shown)
        return;
    m_shown = true;
    CheckInteractions();
}

QStringList TDrugForm::InputLines() const
{
    return LinesOf(MemoIn->toPlainText());
}

void TDrugForm::SetInputLines(const QStringList &lines)
{
    // Writing the memo resets its cursor and undo history, so unchanged lines are left alone. A
    // mere trailing line break does not count as a change, because InputLines drops it.
    if (lines != InputLines())
        MemoIn->setPlainText(lines.join(u'\n'));
}

void TDrugForm::SetReport(const QString &text)
{
    m_report = text;
    // QString::replace works in place, so it is given a copy: m_report must keep its CR LF breaks
    // for later appending and for printing, while the memo gets plain line feeds.
    MemoOut->setPlainText(QString(text).replace(DrugReportLineBreak, QStringLiteral("\n")));
}

// Returns true only when this call opened the table. The caller closes it just in that case, so a
// lookup made inside ResolveDrugClasses does not close the table under the running loop.
bool TDrugForm::OpenLookup()
{
    if (m_lookup->Active())
        return false;
    m_lookup->Open();
    return true;
}

bool TDrugForm::IsDrugIgnored(const QString &name)
{
    const bool opened = OpenLookup();
    const auto close = qScopeGuard([&] {
        if (opened)
            m_lookup->Close();
    });
    // Only a medication row whose DESC2 is exactly a capital "I" marks the drug as ignored; a name
    // without a row is not ignored.
    return FindMedicationRow(*m_lookup, name)
           && m_lookup->FieldByName(QStringLiteral("DESC2")).AsString().trimmed() == u"I";
}

void TDrugForm::ClearDrugIgnored(const QString &name)
{
    const bool opened = OpenLookup();
    const auto close = qScopeGuard([&] {
        if (opened)
            m_lookup->Close();
    });
    if (!FindMedicationRow(*m_lookup, name))
        return;
    m_lookup->Edit();
    try {
        m_lookup->FieldByName(QStringLiteral("DESC2")).Clear();
        m_lookup->FieldByName(QStringLiteral("PILOT_STAT")).SetAsInteger(1);
        m_lookup->Post();
    } catch (...) {
        // A failed change must not leave the table in edit mode, so it is cancelled before the
        // error goes on to the check that called.
        m_lookup->Cancel();
        throw;
    }
}

bool TDrugForm::LookupDrug(TTable &table, const QString &fieldName, const QString &name,
                           QString &drugText)
{
    // The leading :: picks the free function; without it the method would call itself without end.
    return ::LookupDrug(table, fieldName, name, drugText);
}

QStringList TDrugForm::ResolveDrugClasses()
{
    // Starting from a closed table makes this method the one that opens it, so the guard below can
    // close it on every way out, errors included.
    if (m_lookup->Active())
        m_lookup->Close();
    m_lookup->Open();
    const auto close = qScopeGuard([this] { m_lookup->Close(); });
    m_classes.clear();
    QStringList lines = InputLines();
    QStringList unknown;
    // The index moves only when a line stays. With A, B, C and B ignored, removing B at 1 brings C
    // to 1, and stepping on would skip C.
    for (int at = 0; at < lines.size();) {
        const QString name = lines.at(at).trimmed();
        if (name.isEmpty()) {
            // An empty line names no drug; it is neither checked nor asked about.
            ++at;
            continue;
        }
        QString drug;
        const bool found = m_database->FindDrug(name, drug);
        const bool ignored = IsDrugIgnored(name);
        if (found) {
            // The database knows the drug now: it is checked again from here on.
            if (ignored)
                ClearDrugIgnored(name);
            // One name can add several classes: a DRUG text "X;Y" adds two, so m_classes need not
            // run parallel to the input lines.
            m_classes << SplitDrugClasses(drug);
            ++at;
        } else if (ignored) {
            lines.removeAt(at);
        } else {
            unknown << name;
            ++at;
        }
    }
    // The memo is rewritten only after the whole loop, so a database error halfway leaves the
    // user's list as it was.
    SetInputLines(lines);
    MemoClass->setPlainText(m_classes.join(u'\n'));
    return unknown;
}

void TDrugForm::TestDrugPair(const QString &first, const QString &second)
{
    const QString text = m_database->PairText(first, second, CheckBoxComments->isChecked(),
                                              CheckBoxReferences->isChecked());
    if (!text.isEmpty())
        SetReport(m_report + text);
}

void TDrugForm::TestAllPairs()
{
    // Each pair is taken once, as PairText tries both orders itself: three classes give the pairs
    // 0-1, 0-2 and 1-2.
    const QStringList classes = m_classes;
    for (int i = 0; i < classes.size(); ++i)
        for (int j = i + 1; j < classes.size(); ++j)
            TestDrugPair(classes.at(i), classes.at(j));
}

bool TDrugForm::CheckInteractions()
{
    // Without its tables the check did not run: the pane says so rather than stay empty,
    // which would read as "no interactions".
    SetReport(m_database->NotCheckedText());
    if (InputLines().size() < 2 || !m_database->IsOpen())
        return false;
    try {
        // The unknown names returned here are dropped, as the silent check asks nothing;
        // ButtonTestClick asks about them and lists those left unchecked.
        ResolveDrugClasses();
        TestAllPairs();
    } catch (const EDatabaseError &) {
        // The silent check shows nothing; the interactive one reports the error.
        SetReport({});
        return false;
    }
    // A found interaction always brings a heading, so a blank report means that no pair had one.
    // The credit line is added only after this test, or it would count as a result.
    if (m_report.trimmed().isEmpty()) {
        SetReport({});
        return false;
    }
    SetReport(m_report + DrugReportLineBreak + DrugReportLineBreak + DrugReportCredit);
    return true;
}

void TDrugForm::ButtonTestClick()
{
    SetReport(m_database->NotCheckedText());
    if (InputLines().size() < 2) {
        TranslatedMessageDlg(QStringLiteral("The drug interaction test requires 2 or more items."),
                             mtError, mbOK);
        MemoIn->setFocus();
        return;
    }
    // The report already holds the not-checked text from the first statement, so leaving is
    // enough.
    if (!m_database->IsOpen())
        return;
    try {
        const QStringList unknown = ResolveDrugClasses();
        // The names this run leaves out, so that the report never claims them checked.
        QStringList unchecked;
        if (!unknown.isEmpty()) {
            TIgnoreDrugForm dialog(this);
            bool answered = false;
            for (const QString &name : unknown) {
                // The first name answered ends the questions. With X, Y and Z unknown, X declined
                // and Y ignored, Z is not asked about; the report then lists X and Z as unchecked.
                if (answered) {
                    unchecked << name;
                    continue;
                }
                QStringList inputs = InputLines();
                answered = dialog.Execute(*m_database, inputs, name);
                SetInputLines(inputs);
                // An ignored name is left out by the user's choice; a replaced one is
                // checked under its new name from the next run on.
                if (!answered || dialog.AlternativeChosen())
                    unchecked << name;
            }
            // When no question was answered, nothing is tested and the report stays empty, with no
            // claim that interactions were looked for.
            if (!answered)
                return;
        }
        // The classes are those resolved before the questions, so changes the dialog made to the
        // input lines play no part in this run.
        TestAllPairs();
        const QString &br = DrugReportLineBreak;
        QString report = m_report.isEmpty() ? NoDrugInteractionsText
                                            : m_report + br + br + DrugReportCredit;
        if (!unchecked.isEmpty())
            report += br + br + UncheckedDrugsText + unchecked.join(QStringLiteral(", "));
        SetReport(report);
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
}

void TDrugForm::ButtonPrintClick()
{
    QPrinter printer;
    QPrintDialog dialog(&printer, this);
    if (ExecModalDialog(dialog) != QDialog::Accepted)
        return;
    const QString br = DrugReportLineBreak;
    // The three leading breaks push the report down from the top of the page. The text is split at
    // CR LF for the printer, while MemoPrint receives the same text with line feeds.
    const QString text = br + br + br + m_report;
    MemoPrint->setPlainText(QString(text).replace(br, QStringLiteral("\n")));
    PrintStrings(text.split(br), &printer);
}
