/*
 * Connects line edits to handlers that update the bound record. Each connection captures a copy of
 * the wiring, so the callbacks and Guard must be set before the connecting methods are called;
 * later changes do not reach it. Handlers run on leaving an edit first pass OpenRecord and
 * MayWrite, then change the record and send engine errors to ShowError, which is called without a
 * test and so must be set.
 */
#include "framework/recordwiring.h"

#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "framework/autofill.h"
#include "framework/textroutines.h"

#include <QApplication>
#include <QFrame>
#include <QLineEdit>

TTable *TRecordWiring::OpenRecord() const
{
    // While the window fills its edits there is no record to act on, so the handlers do not write
    // back half-loaded values.
    if (Loading && Loading())
        return nullptr;
    TTable *record = Record ? Record() : nullptr;
    return record && record->Active() ? record : nullptr;
}

bool TRecordWiring::MayWrite(const TTable &record) const
{
    // A browsed record passes here, but under WhileEditing it is refused.
    if (Guard == OnShownRecord)
        return record.HasRecord();
    return record.State() != TDataSetState::Browse;
}

void TRecordWiring::ProperCaseOnExit(const QList<QPair<QLineEdit *, const char *>> &edits,
                                     const std::function<void(QLineEdit *edit)> &after) const
{
    for (const auto &[edit, field] : edits) {
        // field is kept as a bare pointer, so its text must outlive the connection, as a string
        // literal does.
        QObject::connect(edit, &QLineEdit::editingFinished, Context,
                         [wiring = *this, edit = edit, field = field, after] {
                             wiring.ProperCaseField(edit, field);
                             // Runs even when ProperCaseField returned early, for example with no
                             // record open.
                             if (after)
                                 after(edit);
                         });
    }
}

void TRecordWiring::ProperCaseField(QLineEdit *edit, const char *field) const
{
    TTable *record = OpenRecord();
    if (!record || !MayWrite(*record))
        return;
    if (Guard == OnShownRecord && record->State() == TDataSetState::Browse) {
        // Leaving a field of a browsed record edits it only when there is a case to mend.
        QString text = edit->text();
        // Changes text in place. The comparison uses the trimmed edit, so if "Smith " comes back
        // as "Smith", the outer blank alone starts no edit.
        ProperCase(text);
        if (text == edit->text().trimmed() || text.isEmpty())
            return;
    }
    try {
        // Under OnShownRecord this is skipped, and ProperCaseEdit may receive a record still being
        // browsed.
        if (Guard == WhileEditing && WriteEdits)
            WriteEdits();
        ProperCaseEdit(edit, *record, QLatin1String(field));
    } catch (const EDatabaseError &error) {
        ShowError(error);
    }
}

void TRecordWiring::CityFromZipOnExit(QLineEdit *zip) const
{
    QObject::connect(zip, &QLineEdit::editingFinished, Context,
                     [wiring = *this] { wiring.FillCityFromZip(); });
}

void TRecordWiring::FillCityFromZip() const
{
    TTable *record = OpenRecord();
    if (!record || !MayWrite(*record))
        return;
    try {
        // Must come before the look-up, which reads ZIP and CITY from the record and not from the
        // edits; otherwise it would search for the old ZIP.
        if (WriteEdits)
            WriteEdits();
        PracticeData().GetCityFromZip(record->FieldByName(QStringLiteral("ZIP")).AsString(),
                                      record->FieldByName(QStringLiteral("CITY")).AsString(),
                                      *record);
        // Shows what the look-up put into the record.
        if (LoadEdits)
            LoadEdits();
    } catch (const EDatabaseError &error) {
        ShowError(error);
    }
}

void TRecordWiring::CodeTypeAhead(QLineEdit *edit, const char *field,
                                  std::function<TTable *()> table, const QString &typeText,
                                  const TAutoFillPanel &panel) const
{
    // The panel is captured by address, so a temporary must not be passed.
    QObject::connect(edit, &QLineEdit::textEdited, Context,
                     [wiring = *this, edit, table, typeText, panel = &panel] {
                         wiring.LookUpCode(edit, table(), typeText, *panel);
                     });
    QObject::connect(edit, &QLineEdit::editingFinished, Context,
                     [wiring = *this, field, panel = &panel] {
                         wiring.TakeCode(field, *panel);
                     });
}

void TRecordWiring::LookUpCode(QLineEdit *edit, TTable *table, const QString &typeText,
                               const TAutoFillPanel &panel) const
{
    // Text set by code starts no lookup.
    if ((Loading && Loading()) || !table || QApplication::focusWidget() != edit)
        return;
    try {
        AutoFillLookup(edit, table, typeText, afRight, panel);
    } catch (const EDatabaseError &error) {
        // While the record is edited, a lookup that cannot read offers nothing and the
        // typed code stays.
        if (Guard == OnShownRecord)
            ShowError(error);
    }
}

void TRecordWiring::TakeCode(const char *field, const TAutoFillPanel &panel) const
{
    TTable *record = OpenRecord();
    if (!record || !MayWrite(*record))
        return;
    // On a shown record a hidden panel means no code is on offer; under WhileEditing the call goes
    // on regardless.
    if (Guard == OnShownRecord && !panel.PanelAutoFill->isVisible())
        return;
    try {
        // Done before the code is taken, since writing the edits afterwards could put the typed
        // text back over it.
        if (WriteEdits)
            WriteEdits();
        AutoFillAcceptField(*record, QLatin1String(field), panel.PanelAutoFill);
    } catch (const EDatabaseError &error) {
        ShowError(error);
    }
}
