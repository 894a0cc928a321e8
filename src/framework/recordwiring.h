#pragma once

#include <QList>
#include <QPair>
#include <QString>

#include <functional>

class EDatabaseError;
class QLineEdit;
class QObject;
class TTable;
struct TAutoFillPanel;

// The wiring the record windows (insurance company, guarantor, address, employee) share
// between their edits and the record they are bound to: names and addresses proper-cased
// on leaving them, the city and state filled from the ZIP code, and the type-ahead of a
// code edit that offers the record found and takes its code on leaving. The window tells
// the wiring its record, when it is filling its edits, how its edits are written into the
// record and read back, and how it shows an error; nothing the wiring does lets an error
// leave the edit's handler.
class TRecordWiring
{
public:
    enum TRecordGuard {
        // Acts only while the record is being edited or inserted; a code that cannot be
        // looked up offers nothing.
        WhileEditing,
        // Acts on any record shown: a name proper-cased while the record is browsed starts
        // its edit only when the text changes; a failed look-up is shown.
        OnShownRecord,
    };

    QObject *Context = nullptr;          // the window; its connections end with it
    std::function<TTable *()> Record;    // the bound record's table
    std::function<bool()> Loading;       // true while the window fills its edits; may be unset
    std::function<void()> WriteEdits;    // the edits into the record; may be unset
    std::function<void()> LoadEdits;     // the record back into the edits; may be unset
    std::function<void(const EDatabaseError &error)> ShowError;
    TRecordGuard Guard = WhileEditing;

    // Each edit's text proper-cased into its field when the edit is left; after, when set,
    // runs next (a title composed from the name, say).
    void ProperCaseOnExit(const QList<QPair<QLineEdit *, const char *>> &edits,
                          const std::function<void(QLineEdit *edit)> &after = {}) const;
    void ProperCaseField(QLineEdit *edit, const char *field) const;

    // Leaving the ZIP edit fills CITY and STATE from the ZIP codes table.
    void CityFromZipOnExit(QLineEdit *zip) const;
    void FillCityFromZip() const;

    // Type-ahead of a code edit: while it is the active control, what is typed is looked
    // up in table (asked each time; null offers nothing) narrowed by typeText, and leaving
    // it takes the code offered into field. The panel is the window's own and lives as long.
    void CodeTypeAhead(QLineEdit *edit, const char *field, std::function<TTable *()> table,
                       const QString &typeText, const TAutoFillPanel &panel) const;

private:
    void LookUpCode(QLineEdit *edit, TTable *table, const QString &typeText,
                    const TAutoFillPanel &panel) const;
    void TakeCode(const char *field, const TAutoFillPanel &panel) const;
    TTable *OpenRecord() const;
    bool MayWrite(const TTable &record) const;
};
