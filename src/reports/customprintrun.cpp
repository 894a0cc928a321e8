/*
 * Runs a report definition through the template interpreter and draws it on the report form. Open
 * makes the run's own cursors, LoadDefinition puts the header cursor on a definition, and
 * PrintForm or PrintColumnReport then reads its settings from that header record, so the calls go
 * in that order. Data flows through the interpreter's source slots: 0 is the primary that drives
 * the loop, 1 to 5 the secondary files, 6 to 10 the files they relate to, and 11 to 30 the report
 * columns. For a primary row, the secondary files are positioned first, then the filters are
 * tested, then output is drawn.
 */
#include "reports/customprintrun.h"

#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/referencetableloader.h"
#include "data/tableservices.h"
#include "framework/dateroutines.h"
#include "framework/runnotice.h"
#include "framework/textroutines.h"
#include "reports/labeloptionsform.h"
#include "reports/reportform.h"

#include <QLocale>

#include <algorithm>

namespace {

// The window's own cursors carry tags from here on, so that they never count as the data
// module's tables that a run's primary stands in for.
constexpr int OwnTableTag = 1000;
// The name of the index built for a sorted column report. It is dropped again when that report
// ends, whether normally or by an exception.
constexpr const char *kTempTag = "TEMPINDX";
// The source slot a form's growth percentiles read the growth table from.
constexpr int ChartSlot = 14;

// This and the three similar functions below hold hooks shared by the whole program. A
// function-local static is built on first use, so a hook can be set before or after other static
// objects exist.
TTemplateInterpreter::TPercentile &StaturePercentile()
{
    static TTemplateInterpreter::TPercentile lookup;
    return lookup;
}

std::function<QImage(TTable &patient, bool perio)> &ChartDrawer()
{
    static std::function<QImage(TTable &patient, bool perio)> drawer;
    return drawer;
}

std::function<void(QImage &picture, TTable &record)> &OverlayLoader()
{
    static std::function<void(QImage &picture, TTable &record)> loader;
    return loader;
}

TTemplateInterpreter::TPercentile &WeightPercentile()
{
    static TTemplateInterpreter::TPercentile lookup;
    return lookup;
}

QString Upper(const QString &text)
{
    return text.trimmed().toUpper();
}

// Gives 1 for CENTER, 2 for RIGHT and 0 for other text, the empty string included. Case and outer
// spaces do not matter: " right " gives 2.
int Justification(const QString &align)
{
    const QString word = Upper(align);
    if (word == u"CENTER")
        return 1;
    if (word == u"RIGHT")
        return 2;
    return 0;
}

// Replaces the pointer's table with a new one, so pointers to the previous table become invalid;
// Open hands the interpreter the new addresses for that reason. A null source leaves a bare table
// whose settings are filled in later, as for the primary and the deposit lines.
void MakeClone(std::unique_ptr<TTable> &table, TTable *source, int tag)
{
    table = std::make_unique<TTable>();
    table->SetTag(tag);
    if (source)
        CloneTableSettings(*table, *source);
}

} // namespace

// Takes copies of the shared hooks as they are now. A hook set later reaches only runs constructed
// after that, so the setters belong before the first report window is made.
TCustomPrintRun::TCustomPrintRun()
{
    Interpreter.RecordPassesFilters = [this] { return RecordPassesFilters(); };
    Interpreter.PositionSecondaryFiles = [this] { PositionSecondaryFiles(); };
    Interpreter.StatureForAgePercentile = StaturePercentile();
    Interpreter.WeightForAgePercentile = WeightPercentile();
    Interpreter.DrawChart = ChartDrawer();
    Interpreter.LoadImageOverlay = OverlayLoader();
    // The default asks the user with a dialog. It is a replaceable member, and PrintForm consults
    // it only for label sheets with AskLabelOptions set.
    AskLabelPosition = [](int &row, int &column) {
        return TLabelOptionsForm::AskStartPosition(row, column);
    };
}

TCustomPrintRun::~TCustomPrintRun()
{
    Close();
}

// Static in effect: it changes the shared hooks and not an existing run, which keeps the copies it
// took in its constructor.
void TCustomPrintRun::SetGrowthPercentiles(TTemplateInterpreter::TPercentile stature,
                                           TTemplateInterpreter::TPercentile weight)
{
    StaturePercentile() = std::move(stature);
    WeightPercentile() = std::move(weight);
}

void TCustomPrintRun::SetChartDrawer(std::function<QImage(TTable &patient, bool perio)> drawer)
{
    ChartDrawer() = std::move(drawer);
}

void TCustomPrintRun::SetImageOverlayLoader(
    std::function<void(QImage &picture, TTable &record)> loader)
{
    OverlayLoader() = std::move(loader);
}

// Must run before the presets that name tables, before LoadDefinition and before printing, since
// all of these use the cursors made here. Throws when no practice is open, as the clones take
// their settings from its tables.
void TCustomPrintRun::Open()
{
    if (!FileForm)
        throw EDatabaseError(QStringLiteral("No practice is open for the report"));
    TFileForm &f = *FileForm;
    // Incremented before use, so the header gets 1001, the columns 1002 and the numbered cursors
    // 1003 onwards. All stay above the limit that TableIsDataModule tests.
    int tag = OwnTableTag;
    MakeClone(TableHeader, f.ReportHeader, ++tag);
    MakeClone(TableColumn, f.ReportColumn, ++tag);
    for (int n = 1; n <= 4; ++n) {
        MakeClone(TableClientPatient[n], f.Patient, ++tag);
        MakeClone(TableClientAddress[n], f.Contact, ++tag);
        MakeClone(TableAddress[n], f.Contact, ++tag);
        MakeClone(TablePatient[n], f.Patient, ++tag);
    }
    MakeClone(TableOrder, f.Code, ++tag);
    // Tag 0 is provisional: OpenDataSources gives this cursor the tag of the table it stands in
    // for.
    MakeClone(TableData, nullptr, 0);
    // The deposit lines stand in for the transaction lines: a run over them reads them
    // through its primary like a data-module table.
    MakeClone(TableDeposit, nullptr, 0);
    MakeClone(TableChart, nullptr, ++tag);
    TableHeader->SetIndexName(QStringLiteral("CODE"));
    TableColumn->SetIndexName(QStringLiteral("CODE"));
    // Both are read by the definition's code at once.
    OpenToSeek(*TableHeader);
    OpenToSeek(*TableColumn);
    // The numbered patient and address cursors and the order cursor open when a template
    // first reads them: most templates read none or one of them, and each open is a few
    // statements (round trips on a server) on every print.
    for (int n = 1; n <= 4; ++n) {
        // Keyed by code, as the template words that move them look them up.
        for (auto *table : {&TableClientPatient[n], &TableClientAddress[n], &TableAddress[n],
                            &TablePatient[n]})
            (*table)->SetIndexName(QStringLiteral("CODE"));
        // The interpreter gets plain pointers while the run keeps ownership, so they are good only
        // as long as this run and until the next Open.
        Interpreter.ClientPatientTables[n] = TableClientPatient[n].get();
        Interpreter.ClientAddressTables[n] = TableClientAddress[n].get();
        Interpreter.AddressTables[n] = TableAddress[n].get();
        Interpreter.PatientTables[n] = TablePatient[n].get();
    }
    OpenReferenceTable(*TableChart, QStringLiteral("chart.adt"));
    Interpreter.OrderTable = TableOrder.get();
    Interpreter.DepositTable = TableDeposit.get();
    // This is the data module's own code table and not a clone. It is left open, and Close does
    // not touch it.
    if (!f.Code->Active())
        f.Code->Open();
}

// Closes the cursors but keeps the table objects. Missing and inactive tables are skipped, so it
// can run before Open, after a failed Open or twice in a row. A caller's source query is not
// closed here.
void TCustomPrintRun::Close()
{
    for (auto *table :
         {&TableHeader, &TableColumn, &TableOrder, &TableData, &TableDeposit, &TableChart})
        if (*table && (*table)->Active())
            (*table)->Close();
    for (int n = 1; n <= 4; ++n)
        for (auto *table : {&TableClientPatient[n], &TableClientAddress[n], &TableAddress[n],
                            &TablePatient[n]})
            if (*table && (*table)->Active())
                (*table)->Close();
}

// ---------------------------------------------------------------------------------------
// Presets

void TCustomPrintRun::SetSourceQuery(TTable *query, const QString &name)
{
    Interpreter.SourceQuery = query;
    Interpreter.SourceName = name;
    Interpreter.UseSourceQuery = true;
}

// Resolves names to tables through the interpreter, so the cursors must exist by now. An empty
// name switches that filter off, but filters past the end of a short list keep their table, unlike
// fields and values, which are blanked.
void TCustomPrintRun::SetFilterFiles(const QStringList &files)
{
    for (int n = 0; n < FilterCount && n < files.size(); ++n) {
        const QString word = Upper(files.at(n));
        Filters[n].Table = word.isEmpty() ? nullptr : Interpreter.ResolveDataSource(word);
    }
}

// Filters past the end of the list get an empty field, so a shorter list clears what an earlier
// one left there.
void TCustomPrintRun::SetFilterFields(const QStringList &fields)
{
    for (int n = 0; n < FilterCount; ++n)
        Filters[n].Field = n < fields.size() ? fields.at(n).left(20) : QString();
}

// Values are trimmed and uppercased before the cut to 20 characters, so leading spaces do not use
// up the length.
void TCustomPrintRun::SetFilterValues(const QStringList &values)
{
    for (int n = 0; n < FilterCount; ++n)
        Filters[n].Value = n < values.size() ? Upper(values.at(n)).left(20) : QString();
}

// An entry of 0 or less leaves the filter's present operator in place, as does a list that is too
// short.
void TCustomPrintRun::SetFilterOps(const QList<int> &ops)
{
    for (int n = 0; n < FilterCount && n < ops.size(); ++n)
        if (ops.at(n) > 0)
            Filters[n].Op = ops.at(n);
}

// Needs the table object that Open makes. An earlier work table is closed first, because the
// cursor is about to take on another table's settings.
void TCustomPrintRun::SetDepositTable(const TTable &workTable)
{
    if (TableDeposit->Active())
        TableDeposit->Close();
    CloneTableSettings(*TableDeposit, workTable);
    TableDeposit->SetIndexName(QStringLiteral("KEY"));
    TableDeposit->Open();
}

// ---------------------------------------------------------------------------------------
// Definition and sources

bool TCustomPrintRun::LoadDefinition(const QString &code)
{
    const QString key = code.trimmed();
    if (key.isEmpty() || !TableHeader->FindKey({key}))
        return false;
    const QString type = DefinitionType();
    if (!Interpreter.ExternalMode && type == u"S")
        return false;
    Interpreter.ReportCode = TableHeader->FieldByName(QStringLiteral("CODE")).AsString();
    Interpreter.DefinitionType = type;
    // Type C reports are laid out from the header and column records, so they have no template to
    // load. For the others the options section is read at once, before printing asks for margins,
    // fonts or band settings.
    if (type != u"C") {
        Interpreter.SetTemplate(TableHeader->FieldByName(QStringLiteral("FORMDATA")).AsString());
        Interpreter.TemplateText.ReadSection(QStringLiteral("[FORMOPTIONS"));
    }
    return true;
}

QString TCustomPrintRun::DefinitionType() const
{
    return Upper(TableHeader->FieldByName(QStringLiteral("TYPE")).AsString());
}

QString TCustomPrintRun::DefinitionTitle() const
{
    return TableHeader->FieldByName(QStringLiteral("DESC")).AsString().trimmed();
}

// Fills slots 0 to 10 only. Column slots from 11 up belong to PrintColumnReport, which sets them
// before calling this, and to the chart slot in PrintForm.
void TCustomPrintRun::OpenDataSources()
{
    auto &sources = Interpreter.SourceSlots;
    const auto word = [this](const QString &field) {
        return Upper(TableHeader->FieldByName(field).AsString());
    };
    const auto resolve = [this](const QString &name) -> TTable * {
        return name.isEmpty() ? nullptr : Interpreter.ResolveDataSource(name);
    };
    // The query is used directly, with its own position and order; no cursor is cloned for it.
    if (Interpreter.UseSourceQuery && Interpreter.SourceQuery) {
        sources[0] = Interpreter.SourceQuery;
    } else {
        const QString primaryName = word(QStringLiteral("PRI_FILE"));
        TTable *source = resolve(primaryName);
        if (!source)
            throw EDatabaseError(QStringLiteral("The file %1 of report %2 names no table")
                                     .arg(primaryName, Interpreter.ReportCode));
        if (TableData->Active())
            TableData->Close();
        // The run loops over its own cursor, so the data module's table keeps its position. Taking
        // over the tag makes the cursor count as a data-module table, and taking over the filter
        // makes it show the same rows.
        TableData->SetTag(source->Tag());
        CloneTableSettings(*TableData, *source);
        TableData->SetFilter(source->Filter());
        TableData->SetFiltered(source->Filtered());
        // Opened without an index; the print method chooses the order afterwards, from PRI_KEY or
        // a sort expression.
        TableData->SetIndexName(QString());
        TableData->Open();
        sources[0] = TableData.get();
    }
    for (int n = 1; n <= 5; ++n) {
        // A blank or unresolved name leaves the slot null, and PositionSecondaryFiles passes over
        // it. Slot n pairs with slot 5 + n: secondary file 2 is in slot 2 and its related file in
        // slot 7.
        sources[n] = resolve(word(QStringLiteral("SEC_FILE%1").arg(n)));
        sources[5 + n] = resolve(word(QStringLiteral("REL_FILE%1").arg(n)));
    }
}

bool TCustomPrintRun::TableIsDataModule(TTable *table) const
{
    return table && table->Tag() < OwnTableTag;
}

// Points slots and filters that name the same data-module table as the primary at the run's
// cursor. Otherwise they would read the data module's current row instead of the row being
// printed. Runs after the slots and filters are filled, since it changes only what is there.
// Tables tagged 1000 or more are left alone, so a numbered patient cursor stays separate even when
// the primary is the patient table.
void TCustomPrintRun::AliasSourcesToPrimary()
{
    auto &sources = Interpreter.SourceSlots;
    TTable *primary = sources[0];
    if (!primary)
        return;
    const auto alias = [&](TTable *&table) {
        if (table && table != primary && TableIsDataModule(table)
            && table->TableName() == primary->TableName())
            table = TableData.get();
    };
    for (int n = 1; n < TTemplateInterpreter::SlotCount; ++n)
        alias(sources[n]);
    for (TRecordFilter &filter : Filters)
        alias(filter.Table);
}

// Moves each secondary file to the row that belongs to the current primary row. It must run after
// every move of the primary and before the filters, which may test these files. The files are
// taken in order 1 to 5, so one that relates to an earlier file reads it after that file has
// moved.
void TCustomPrintRun::PositionSecondaryFiles()
{
    if (Interpreter.ExternalMode || !FileForm)
        return;
    auto &sources = Interpreter.SourceSlots;
    const auto text = [this](const QString &field) {
        return Upper(TableHeader->FieldByName(field).AsString());
    };
    for (int n = 1; n <= 5; ++n) {
        if (!sources[n])
            continue;
        TTable *related = sources[5 + n];
        const bool relatedOnRecord = related && Interpreter.StandsOnRecord(related);
        static const QStringList clientWords = {QStringLiteral("CLIENT"),
                                                QStringLiteral("CLIENT PRIMARY"),
                                                QStringLiteral("CLIENT SECONDARY"),
                                                QStringLiteral("CLIENT TERTIARY")};
        // indexOf gives -1 for other names, so those get level 0. CLIENT is level 1 and reads
        // CLIENTTYPE; CLIENT SECONDARY is level 3 and reads INS2_GTYPE.
        const int level = int(clientWords.indexOf(text(QStringLiteral("SEC_FILE%1").arg(n)))) + 1;
        if (level > 0) {
            bool guarantor = false;
            if (relatedOnRecord) {
                const QString typeField = level == 1 ? QStringLiteral("CLIENTTYPE")
                                                     : QStringLiteral("INS%1_GTYPE").arg(level - 1);
                guarantor = Upper(related->FieldByName(typeField).AsString()) == u"G";
            }
            TTable *address = TableClientAddress[level].get();
            TTable *patient = TableClientPatient[level].get();
            // A client can be stored as an address or as a patient, and type G selects the address
            // cursor. Without a related record the patient cursor is taken, and is then marked
            // below as standing on no record.
            TTable *chosen = guarantor ? address : patient;
            if (!chosen->Active())
                chosen->Open();
            sources[n] = chosen;
            // The choice can differ from one primary row to the next, so columns still pointing at
            // either cursor of this level are moved to the chosen one. Without this a column would
            // print from the cursor that was not positioned.
            for (int s = 11; s <= 30; ++s)
                if (sources[s] == address || sources[s] == patient)
                    sources[s] = chosen;
        }
        TTable *table = sources[n];
        // The primary moves only with the run's own loop.
        if (table == sources[0])
            continue;
        const QString keyField = text(QStringLiteral("SEC_KEY%1").arg(n));
        const QString relatedKey = text(QStringLiteral("REL_KEY%1").arg(n));
        // With nothing to key it on, the file stands on no record rather than on the row
        // of another record (another patient's guarantor, insurer or referral).
        if (!relatedOnRecord || keyField.isEmpty() || relatedKey.isEmpty()) {
            Interpreter.SetNoRecord(table, true);
            continue;
        }
        if (!table->Active())
            table->Open();
        QString fields = keyField;
        QVariantList values{related->FieldByName(relatedKey).Value()};
        // For this key the code alone may match rows of several types in the lookup table, so the
        // search is narrowed by TYPE as well.
        if (related->TableName() == FileForm->Lookup->TableName() && relatedKey == u"MED_CODE") {
            fields += QStringLiteral(";TYPE");
            values << QStringLiteral("14");
        }
        // A null key is not searched for. A failed search marks the table as having no record,
        // because its cursor may still stand on a row found for an earlier primary record.
        const bool found = values.first().isValid() && table->Locate(fields, values);
        Interpreter.SetNoRecord(table, !found);
    }
}

// All filters that have a table must pass; with none set, the record passes. A table standing on
// no record is reported as blank, so that its stale row is not compared.
bool TCustomPrintRun::RecordPassesFilters()
{
    for (const TRecordFilter &filter : Filters) {
        if (!filter.Table)
            continue;
        const bool blank = !Interpreter.StandsOnRecord(filter.Table);
        if (!RecordPassesFilter(filter, blank))
            return false;
    }
    return true;
}

// Without a callback the run cannot be cancelled. The print loops ask between records, so a record
// already started is finished.
bool TCustomPrintRun::RunCancelled()
{
    return Cancelled && Cancelled();
}

// ---------------------------------------------------------------------------------------
// Forms and label sheets

void TCustomPrintRun::PrintPageTitle()
{
    // A page break can fall in the middle of a memo. The rest of that memo is set aside while the
    // heading section prints and put back afterwards, so the heading neither consumes nor
    // overwrites it.
    const TTemplateInterpreter::TPendingMemo pending = Interpreter.PendingMemo;
    Interpreter.PendingMemo = {};
    if (Interpreter.ExternalMode)
        Interpreter.PrintSection(Report()->ClientPage == 1 ? QStringLiteral("[FIRSTPAGETITLE")
                                                           : QStringLiteral("[PAGETITLE"));
    else
        Interpreter.PrintSection(QStringLiteral("[FORMHEADING]"));
    Interpreter.PendingMemo = pending;
}

// Prints a template definition in one of three ways: labels on a sheet, bands that follow one
// another down the page, or one page per record. The four lists are the filters of this run,
// applied once the sources are open.
void TCustomPrintRun::PrintForm(const QStringList &files, const QStringList &values,
                                const QList<int> &ops, const QStringList &fields)
{
    TReportForm &report = *Report();
    Interpreter.ReadMargins();
    Interpreter.ReadFonts();
    const bool labels = TableHeader->FieldByName(QStringLiteral("LABEL")).AsBoolean();
    double labelLeft = 0, labelTop = 0, sheetWidth = 0, sheetHeight = 0;
    int across = 1, down = 1;
    double rowPitch = 0, colPitch = 0;
    if (labels) {
        Interpreter.ReadLabelMargins(labelLeft, labelTop);
        Interpreter.ReadLabelSheet(sheetWidth, sheetHeight, across, down);
        // A count of 0 means one label across or down, not a division by zero.
        across = qMax(1, across);
        down = qMax(1, down);
        // Margins are taken off the sheet before it is divided. An 11-inch sheet with half-inch
        // margins at top and bottom and 10 labels down gives (11 - 0.5 - 0.5) / 10 = 1 inch per
        // row.
        rowPitch = (sheetHeight - report.TopMargin - report.BottomMargin) / down;
        colPitch = (sheetWidth - report.LeftMargin - report.RightMargin) / across;
    }

    OpenDataSources();
    // A form's column slots are free; an external caller fills its own.
    if (!Interpreter.ExternalMode)
        Interpreter.SourceSlots[ChartSlot] = TableChart->Active() ? TableChart.get() : nullptr;
    SetFilterFiles(files);
    SetFilterFields(fields);
    SetFilterOps(ops);
    SetFilterValues(values);
    // Comes after the filter tables are resolved, so that a filter on the primary's table tests
    // the row being printed.
    AliasSourcesToPrimary();

    TTable &primary = *Interpreter.SourceSlots[0];
    // A source query keeps the order its caller gave it. For the run's own cursor the index is
    // chosen before First, which then finds the first row in that order.
    if (!Interpreter.UseSourceQuery)
        primary.SetIndexName(TableHeader->FieldByName(QStringLiteral("PRI_KEY")).AsString().trimmed());
    primary.First();

    int r = LabelStartRow;
    int c = LabelStartColumn;
    if (labels && AskLabelOptions && AskLabelPosition) {
        int row = 0, column = 0;
        if (AskLabelPosition(row, column)) {
            r = row;
            c = column;
        }
    }
    // A start outside the sheet would put labels off the paper: start on the sheet's edge.
    r = std::clamp(r, 0, down - 1);
    c = std::clamp(c, 0, across - 1);
    report.HeadingRow = labels ? report.TopMargin + labelTop + r * rowPitch : 0;
    if (Interpreter.BandPrinting && !labels)
        report.HeadingCallback = [this] { PrintPageTitle(); };

    // A template section may advance the primary itself. If record 7 was current before and still
    // is, step on; if the section has already moved to 9, stay there, since another Next would
    // skip record 9.
    const auto moveOn = [&primary](qint64 before) {
        if (!primary.Eof() && primary.RecNo() == before)
            primary.Next();
    };
    bool stop = false;
    while (!stop && !primary.Eof()) {
        // The wanted record is looked up on each pass, so every path through the loop must end the
        // run when SingleRecord is set. Moving on instead would return here to the same record
        // without end.
        if (SingleRecord > 0 && !GotoRecordNumber(primary, SingleRecord))
            break;
        if (RunCancelled())
            break;
        PositionSecondaryFiles();
        if (!RecordPassesFilters()) {
            if (SingleRecord > 0)
                break;
            primary.Next();
            continue;
        }
        Interpreter.FreeText.clear();
        if (labels) {
            PrintLabel(r, c, across, down, rowPitch, colPitch, labelLeft, labelTop, stop);
        } else if (Interpreter.BandPrinting) {
            // Stays here while consecutive records pass the filters, so bands continue down the
            // page. A record that fails leaves the inner loop without moving; the outer loop tests
            // it again and skips it.
            for (;;) {
                // Starts a new page when the band would cross the bottom limit, so that it is not
                // split. A band height of 1.5 needs 108 points below the current row.
                if (Interpreter.BandHeight > 0.001
                    && report.Row + NearInt(Interpreter.BandHeight * 72) > report.BottomLimit)
                    report.NewPage();
                const qint64 before = primary.RecNo();
                Interpreter.PrintSection(QStringLiteral("[FORMDETAIL]"));
                if (SingleRecord > 0) {
                    stop = true;
                    break;
                }
                moveOn(before);
                if (RunCancelled()) {
                    stop = true;
                    break;
                }
                if (primary.Eof())
                    break;
                // The primary has moved, so the secondary files must follow before the filters
                // read them.
                PositionSecondaryFiles();
                if (!RecordPassesFilters())
                    break;
            }
        } else {
            report.PrintColumn(0, QString(), 2, 1);
            Interpreter.PrintSection(QStringLiteral("[FORMHEADING]"));
            const qint64 before = primary.RecNo();
            Interpreter.PrintSection(QStringLiteral("[FORMDETAIL]"));
            if (SingleRecord > 0)
                break;
            moveOn(before);
            report.NewPage();
        }
    }
    // Removes the sideways shift the last label left on the report form, which would otherwise
    // move later output.
    report.HorizontalOffset = 0;
    if (TableData->Active())
        TableData->Close();
}

// Prints one label and moves the position on. The caller's r and c are updated in place, so the
// next call continues at the next label; stop tells the caller to leave its loop.
void TCustomPrintRun::PrintLabel(int &r, int &c, int across, int down, double rowPitch,
                                 double colPitch, double labelLeft, double labelTop, bool &stop)
{
    TReportForm &report = *Report();
    TTable &primary = *Interpreter.SourceSlots[0];
    if (report.Page == 0)
        report.PrintHeading();
    // Inches become points, 72 to the inch. With r = 2, a row pitch of 1 and a label top of 0.1,
    // the row is 2.1 * 72 = 151.2, so 151.
    report.Row = NearInt((r * rowPitch + labelTop) * 72);
    report.HorizontalOffset = c * colPitch + labelLeft;
    report.LineFontSize = 0;
    // Set only while this label's two sections print, then returned to 0 so that other output is
    // not shifted.
    Interpreter.RowOffset = report.Row;
    Interpreter.PrintSection(QStringLiteral("[FORMHEADING]"));
    const qint64 before = primary.RecNo();
    Interpreter.PrintSection(QStringLiteral("[FORMDETAIL]"));
    Interpreter.RowOffset = 0;
    // Skipped when the template has already advanced the primary, for example by printing several
    // records on one label.
    if (!primary.Eof() && primary.RecNo() == before)
        primary.Next();
    if (SingleRecord > 0) {
        stop = true;
        return;
    }
    if (primary.Eof()) {
        report.NewPage();
        stop = true;
        return;
    }
    // Fills a row from left to right, then goes down. On a sheet 3 across and 10 down, the label
    // after r = 9, c = 2 goes to 0, 0 of a new sheet.
    if (++c >= across) {
        c = 0;
        if (++r >= down) {
            r = 0;
            report.EndPage();
            report.Row = NearInt(labelTop * 72);
            ++report.Page;
        }
    }
}

// ---------------------------------------------------------------------------------------
// Column reports

QString TCustomPrintRun::SortExpression(TTable &primary) const
{
    QStringList parts;
    for (int n = 1; n <= 5; ++n) {
        const QString name = Upper(TableHeader->FieldByName(QStringLiteral("SORT_FLD%1").arg(n)).AsString());
        if (name.isEmpty())
            continue;
        // Only a field of the primary reaches the index expression, by its own name.
        const int index = primary.FieldIndex(name);
        if (index < 0)
            throw EDatabaseError(QStringLiteral("Sort field %1 is not a field of %2")
                                     .arg(name, TableHeader->FieldByName(QStringLiteral("PRI_FILE")).AsString().trimmed()));
        const TFieldDef &def = primary.FieldDefs().at(index);
        switch (def.Kind) {
        // Fixed-width text with leading spaces keeps numeric order: 9 comes before 10, while as
        // bare text "10" would come first. DTOS does the same for dates by putting the year first.
        case TFieldKind::Integer:
            parts << QStringLiteral("STR(%1,%2)").arg(def.Name).arg(12);
            break;
        case TFieldKind::Logical:
            parts << QStringLiteral("TRANSFORM(") + def.Name + QStringLiteral(",'L')");
            break;
        case TFieldKind::Numeric:
            parts << QStringLiteral("STR(%1,%2,%3)").arg(def.Name).arg(20).arg(5);
            break;
        case TFieldKind::Date:
            parts << QStringLiteral("DTOS(") + def.Name + u')';
            break;
        default:
            parts << def.Name;
        }
    }
    return parts.join(u'+');
}

// The text of column k, counted from 1, at the current row; a change in it ends a group. Column k
// is in slot 10 + k and at m_columns index k - 1. An unknown column or a table without a record
// gives empty text.
QString TCustomPrintRun::BreakText(int k)
{
    if (k < 1 || k > m_columns.size())
        return {};
    TTable *source = Interpreter.SourceSlots[10 + k];
    if (!source || !Interpreter.StandsOnRecord(source))
        return {};
    return TemplateFieldText(*source, m_columns.at(k - 1).Field).left(80);
}

// Returns the text to show and, through the pointers, whether the column is numeric and its
// amount. Throws when the column's file names no table.
QString TCustomPrintRun::ColumnValueText(int i, bool *numeric, long double *value)
{
    const TColumn &column = m_columns.at(i);
    TTable *source = Interpreter.SourceSlots[11 + i];
    *numeric = false;
    *value = 0;
    if (!source)
        throw EDatabaseError(QStringLiteral("Column %1 of report %2 names no table")
                                 .arg(i + 1)
                                 .arg(Interpreter.ReportCode));
    const TField field = source->FieldByName(column.Field);
    const TFieldKind kind = field.Def().Kind;
    *numeric = kind == TFieldKind::Integer || kind == TFieldKind::Numeric;
    // Comes after the kind is known: a numeric column without a record then adds 0 to its totals,
    // while leaving the flag false would make the caller count it as 1.
    if (!Interpreter.StandsOnRecord(source))
        return {};
    const QString display = TemplateFieldText(*source, column.Field);
    if (*numeric)
        *value = TextToFloat(display);
    if (kind == TFieldKind::Numeric) {
        const double amount = field.AsFloat();
        // A zero amount is shown as a blank cell. Its value has already been set, so the totals
        // are not affected.
        if (std::abs(amount) < 0.000001)
            return {};
        // Invoice numbers are stored as numeric but shown whole: 1042 prints as "1042" and not
        // "1042.00".
        if (column.Field == u"INVOICE")
            return QString::number(NearInt(amount));
        return QString::asprintf("%.2f", amount);
    }
    if (column.Field == u"NOTES")
        return field.AsString();
    return display;
}

// Prints a type C report in the order its parts depend on: fonts and margins, columns, headings,
// sources, then the rows with their totals. The headings are registered before the first row is
// drawn.
void TCustomPrintRun::PrintColumnReport()
{
    TReportForm &report = *Report();
    TTable &header = *TableHeader;
    const auto text = [&header](const QString &field) {
        return header.FieldByName(field).AsString();
    };
    const auto number = [&header](const QString &field) {
        return int(header.FieldByName(field).AsInteger());
    };
    const QString code = Interpreter.ReportCode;

    report.FontCount = 0;
    Interpreter.RegisterFont(QStringLiteral("Arial"), 10, 0);
    std::array<int, 7> headingFont{};
    for (int n = 1; n <= 6; ++n)
        headingFont[n] = Interpreter.RegisterFont(text(QStringLiteral("FONTNAME%1").arg(n)),
                                                  number(QStringLiteral("FONTSIZE%1").arg(n)),
                                                  number(QStringLiteral("FONTSTYLE%1").arg(n)));
    // LEFT decides for all four margins. If it is zero the report form keeps its present margins,
    // whatever the other three fields hold.
    if (header.FieldByName(QStringLiteral("LEFT")).AsFloat() > 0.001)
        report.SetMargins(header.FieldByName(QStringLiteral("LEFT")).AsFloat(),
                          header.FieldByName(QStringLiteral("TOP")).AsFloat(),
                          header.FieldByName(QStringLiteral("RIGHT")).AsFloat(),
                          header.FieldByName(QStringLiteral("BOTTOM")).AsFloat());
    m_totalsOnly = header.FieldByName(QStringLiteral("TOTAL_ONLY")).AsBoolean();

    // Columns.
    m_columns.clear();
    m_breakValue = {};
    TTable &columns = *TableColumn;
    // Selects this report's column records, numbered 0 to 99. The range stays in force until the
    // titles have been read, and both passes cut off at the same count, so title i belongs to
    // m_columns entry i.
    columns.SetRange({code, 0}, {code, 99});
    int defined = 0;
    for (columns.First(); !columns.Eof(); columns.Next())
        ++defined;
    if (defined > MaxColumns)
        Interpreter.Notices << TRunNotice{
            QStringLiteral("Only the first 20 columns of this report are printed."), mtInformation};
    const double space = header.FieldByName(QStringLiteral("COL_SPACE")).AsFloat();
    for (columns.First(); !columns.Eof() && m_columns.size() < MaxColumns; columns.Next()) {
        const auto field = [&columns](const char *name) {
            return columns.FieldByName(QLatin1String(name));
        };
        TColumn column;
        column.TitleFont = Interpreter.RegisterFont(field("TFONTNAME").AsString(),
                                                    int(field("TFONTSIZE").AsInteger()),
                                                    int(field("TFONTSTYLE").AsInteger()));
        column.DetailFont = Interpreter.RegisterFont(field("FONTNAME").AsString(),
                                                     int(field("FONTSIZE").AsInteger()),
                                                     int(field("FONTSTYLE").AsInteger()));
        const int i = int(m_columns.size());
        // A printed column takes two entries: its width at 2 * i and the gap after it at 2 * i +
        // 1. A width of 1.5 inches and a space of 0.1 become 108 and 7 points.
        report.ColumnWidth[2 * i] = NearInt(field("WIDTH").AsFloat() * 72);
        report.ColumnWidth[2 * i + 1] = NearInt(space * 72);
        column.DetailJustify = Justification(field("ALIGN").AsString());
        column.Field = Upper(field("FIELD").AsString()).left(10);
        column.SubTotalColumn = int(field("SUB_TOTAL").AsInteger());
        column.GrandTotal = field("GRAND_TOTL").AsBoolean();
        // An unresolved file is accepted here and raises an error when the column is first read
        // for a row.
        Interpreter.SourceSlots[11 + i] = Interpreter.ResolveDataSource(Upper(field("FILE").AsString()));
        m_columns << column;
    }
    // The gap after the last column is not counted: three columns give 2 * 3 - 1 = 5.
    report.ColumnCount = 2 * int(m_columns.size()) - 1;
    m_columnTotal = report.ColumnCount;

    // Heading lines.
    const QDateTime prepared = Interpreter.Clock ? Interpreter.Clock() : QDateTime::currentDateTime();
    for (int n = 1; n <= 6; ++n) {
        QString line = text(QStringLiteral("HEADING%1").arg(n)).trimmed();
        if (line.isEmpty())
            continue;
        // A placeholder is replaced only when it is the whole line, in upper or lower case; inside
        // other text it prints as written.
        const QString word = line.toUpper();
        if (word == u"{PRACTICE NAME}")
            line = FileForm->Firm->FieldByName(QStringLiteral("NAME")).AsString();
        else if (word == u"{BANK NAME}")
            line = FileForm->Firm->FieldByName(QStringLiteral("BANK_NAME")).AsString();
        else if (word == u"{BANK ACCOUNT}")
            line = QStringLiteral("Account Number:")
                   + FileForm->Firm->FieldByName(QStringLiteral("BANK_ACCT")).AsString();
        else if (word == u"{TODAY}")
            line = QLocale().toString(prepared.date(), QStringLiteral("MMMM d, yyyy"));
        report.AddHeading(2, 0, report.RightLimit - report.LeftOrigin, line,
                          Justification(text(QStringLiteral("ALIGN%1").arg(n))), headingFont[n]);
        report.AddHeadingLine();
    }
    report.AddHeading(2, 0, 0, QString(), 0, 0);
    report.AddHeadingLine();
    // Title lines: three always, so that every report's details start on the same row.
    for (int t = 1; t <= 3; ++t) {
        int i = 0;
        for (columns.First(); !columns.Eof() && i < m_columns.size(); columns.Next(), ++i)
            report.AddHeading(1, 2 * i, 0, columns.FieldByName(QStringLiteral("TITLE%1").arg(t)).AsString(),
                              Justification(columns.FieldByName(QStringLiteral("TALIGN")).AsString()),
                              m_columns.at(i).TitleFont);
        report.AddHeadingLine();
    }
    columns.CancelRange();

    OpenDataSources();
    // The column slots were filled above and the primary has just been opened, so columns on the
    // primary's table can now be turned to the run's cursor.
    AliasSourcesToPrimary();
    TTable &primary = *Interpreter.SourceSlots[0];
    // Undoes what the run did to the tables, on success and on failure alike. The temporary index
    // is deselected before it is deleted, and both come before the cursor closes.
    const auto cleanUp = [this, &primary] {
        for (const TRecordFilter &filter : Filters)
            if (filter.Table && filter.Table->Active() && filter.Table->HasRange())
                filter.Table->CancelRange();
        if (m_tempIndex && primary.Active()) {
            primary.SetIndexName(QString());
            primary.DeleteTemporaryIndex(QLatin1String(kTempTag));
        }
        m_tempIndex = false;
        if (TableData->Active())
            TableData->Close();
    };
    try {
        const QString expression = SortExpression(primary);
        if (expression.isEmpty()) {
            primary.SetIndexName(text(QStringLiteral("PRI_KEY")).trimmed());
        } else {
            primary.CreateTemporaryIndex({QLatin1String(kTempTag), expression, false});
            m_tempIndex = true;
            primary.SetIndexName(QLatin1String(kTempTag));
        }
        primary.First();
        // Needs the index already chosen, because the range is set on that index's key.
        ApplyDateRange();

        bool first = true;
        while (!primary.Eof()) {
            if (RunCancelled())
                break;
            PositionSecondaryFiles();
            if (RecordPassesFilters()) {
                // The primary and its secondary files already stand on the new record, while the
                // sums and break values still describe the earlier ones. Subtotals therefore come
                // before this record is added. The first record has no group before it.
                if (!first)
                    PrintSubTotals();
                first = false;
                for (int i = 0; i < m_columns.size(); ++i) {
                    TColumn &column = m_columns[i];
                    bool numeric = false;
                    long double value = 0;
                    const QString shown = ColumnValueText(i, &numeric, &value);
                    // A totals-only report skips the drawing but still reads and adds up every
                    // value.
                    if (!m_totalsOnly)
                        report.PrintColumn(2 * i, shown, column.DetailJustify, column.DetailFont);
                    // A column that is not numeric counts records: it adds 1 for each one printed.
                    const long double amount = numeric ? value : 1;
                    if (column.SubTotalColumn > 0) {
                        m_breakValue[qBound(1, column.SubTotalColumn, 5)] = BreakText(column.SubTotalColumn);
                        column.SubTotal += amount;
                    }
                    if (column.GrandTotal)
                        column.GrandTotalValue += amount;
                }
                if (!m_totalsOnly)
                    report.NewLine();
            }
            primary.Next();
        }
        // Closes the last group. At the end of the file every subtotal column counts as breaking;
        // if no record was printed there is nothing to close.
        if (!first)
            PrintSubTotals();

        bool anyGrand = false;
        for (const TColumn &column : std::as_const(m_columns))
            anyGrand = anyGrand || column.GrandTotal;
        // Does not depend on a record having been printed, so an empty report still shows grand
        // totals of zero.
        if (anyGrand) {
            for (int i = 0; i < m_columns.size(); ++i)
                if (m_columns.at(i).GrandTotal)
                    report.PrintColumn(2 * i, QStringLiteral("\\-"), m_columns.at(i).DetailJustify,
                                       m_columns.at(i).DetailFont);
            report.NewLine();
            for (int i = 0; i < m_columns.size(); ++i) {
                const TColumn &column = m_columns.at(i);
                if (!column.GrandTotal)
                    continue;
                PrintTotal(i, column.GrandTotalValue, QStringLiteral("Report Count: "));
            }
            report.NewLine();
            for (int i = 0; i < m_columns.size(); ++i)
                if (m_columns.at(i).GrandTotal)
                    report.PrintColumn(2 * i, QStringLiteral("\\="), m_columns.at(i).DetailJustify,
                                       m_columns.at(i).DetailFont);
            report.NewLine();
        }
    } catch (...) {
        // The tables are put back before the exception goes on to the caller, so the temporary
        // index does not outlive a failed run.
        cleanUp();
        throw;
    }
    cleanUp();
}

// Formats a total by the kind of its field: whole for integers, two decimals for numerics, so
// 1234.5 gives "1234.50". Only a count carries the label, as in "Report Count: 12".
void TCustomPrintRun::PrintTotal(int i, long double total, const QString &countLabel)
{
    const TColumn &column = m_columns.at(i);
    TTable *source = Interpreter.SourceSlots[11 + i];
    const TFieldKind kind = source->FieldByName(column.Field).Def().Kind;
    const double value = double(total);
    if (kind == TFieldKind::Integer)
        Report()->PrintColumn(2 * i, QString::number(NearInt(value)), column.DetailJustify,
                              column.DetailFont);
    else if (kind == TFieldKind::Numeric)
        Report()->PrintColumn(2 * i, QString::asprintf("%.2f", value), column.DetailJustify,
                              column.DetailFont);
    else // a count of the records, right-justified
        Report()->PrintColumn(2 * i, countLabel + QString::number(NearInt(value)), 2,
                              column.DetailFont);
}

// Prints and clears the sums of the groups that have just ended. If column 3 has SUB_TOTAL 1, its
// sum prints when the text of column 1 changes, say from "A" to "B". The stored value is still "A"
// then, so a count is labelled "A: ".
void TCustomPrintRun::PrintSubTotals()
{
    TReportForm &report = *Report();
    TTable &primary = *Interpreter.SourceSlots[0];
    const bool atEnd = primary.Eof();
    QList<int> breaking;
    for (int i = 0; i < m_columns.size(); ++i) {
        const int k = m_columns.at(i).SubTotalColumn;
        if (k <= 0)
            continue;
        if (atEnd || m_breakValue[qBound(1, k, 5)] != BreakText(k))
            breaking << i;
    }
    if (breaking.isEmpty())
        return;
    if (!m_totalsOnly)
        for (int i : std::as_const(breaking)) {
            report.PrintColumn(2 * i, QStringLiteral("\\-"), m_columns.at(i).DetailJustify,
                               m_columns.at(i).DetailFont);
            report.NewLine();
        }
    for (int i : std::as_const(breaking)) {
        TColumn &column = m_columns[i];
        PrintTotal(i, column.SubTotal,
                   m_breakValue[qBound(1, column.SubTotalColumn, 5)] + QStringLiteral(": "));
        // Only groups that broke start again at zero; the other columns go on adding.
        column.SubTotal = 0;
    }
    report.NewLine();
    report.NewLine();
}

// Narrows a transaction report to the dates its filters ask for, so that the loop need not read
// the whole table. This only saves reading: RecordPassesFilters still tests the rows that remain.
void TCustomPrintRun::ApplyDateRange()
{
    TTable *primary = Interpreter.SourceSlots[0];
    if (!primary || !FileForm || primary->TableName() != FileForm->Tran->TableName())
        return;
    if (Upper(TableHeader->FieldByName(QStringLiteral("PRI_KEY")).AsString()) != u"DATE")
        return;
    // Sorted by the run's own index, whose key is no date: the filters decide alone.
    if (m_tempIndex)
        return;
    QDate lower, upper;
    for (const TRecordFilter &filter : Filters) {
        if (!filter.Table || filter.Table->TableName() != FileForm->Tran->TableName()
            || Upper(filter.Field) != u"DATE")
            continue;
        const QDate date = TextToDate(filter.Value);
        // Operator 0 sets both ends, 3 the lower and 2 the upper. When several date filters set
        // the same end, the last one counts.
        if (filter.Op == 0 || filter.Op == 3)
            lower = date;
        if (filter.Op == 0 || filter.Op == 2)
            upper = date;
    }
    if (!lower.isValid() && !upper.isValid())
        return;
    // One day wider at both ends, leaving the exact limits to the filters. Operator 3 with 5 March
    // and operator 2 with 9 March read 4 to 10 March. An end without a valid date is left open by
    // using the earliest or latest date.
    primary->SetRange({lower.isValid() ? lower.addDays(-1) : QDate(1, 1, 1)},
                      {upper.isValid() ? upper.addDays(1) : QDate(9999, 12, 31)});
    primary->First();
}
