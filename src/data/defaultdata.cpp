// The loaders that fill a new practice with the default data shipped in the program
// folder.

#include "data/defaultdatafile.h"
#include "data/engine/errors.h"
#include "data/engine/wholetransaction.h"
#include "data/fileform.h"
#include "data/globals.h"

#include <QCryptographicHash>

namespace {

// Texts the program once shipped for a form, as SHA-256 of the text normalised by
// FormTextFingerprint. A stored form still holding one was never changed by the practice,
// so loading the shipped forms brings it up to date; a form the practice edited matches
// none and is kept. A form may have several rows here, one per earlier text.
const std::pair<const char *, const char *> SupersededFormTexts[] = {
    // The order file before it carried its message, birth and collection dates.
    {"HL7ORDER", "8bda87206f5db629dd7dbebee23a31e5b1800012fd27b8c907fa8e4a0300b012"},
    // The spectacle prescription whose lens-table headings ran into each other.
    {"VISIONRX", "b44bff1d750670bccaa219213e6096ecc5fe2457477f432074f58d87ced9bf7f"},
    // The X12 claim before it named a rendering provider apart from the practice.
    {"ANSI837P", "19d4e7dc30ed91bd8cb18618bb29f28f9e5e445420dd9d61477cfcf73f633e9e"},
    // The X12 claim that wrote the stored relationship letter as the patient's relationship.
    {"ANSI837P", "64cf8f1be32399a17196f397dd17b443769e90e342c2d2545299fe2a40c97d00"},
    // The X12 claim before its service lines carried their line control numbers (REF*6R).
    {"ANSI837P", "8c83a151de3b8fcb5ba8b00ff6938224a18bd76349ab86e81ac6e465e921474e"},
    // The X12 claim that named no other payer and wrote adjustments where no receiver reads.
    {"ANSI837P", "33c421a1bfef2ee7e78fe3e7fab4f1ba7030bb1047c471a416aaea95c66a190b"},
};

// Line breaks and trailing blanks are not the practice's doing: the definition editor
// stores "\n" where the shipped file has "\r\n".
QByteArray FormTextFingerprint(const QString &text)
{
    QString normalised = text;
    normalised.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(u'\r', u'\n');
    while (!normalised.isEmpty() && normalised.back().isSpace())
        normalised.chop(1);
    return QCryptographicHash::hash(normalised.toUtf8(), QCryptographicHash::Sha256).toHex();
}

bool IsSupersededShippedText(const QString &code, const QString &text)
{
    const QByteArray fingerprint = FormTextFingerprint(text);
    for (const auto &[formCode, formText] : SupersededFormTexts)
        if (code == QLatin1String(formCode) && fingerprint == formText)
            return true;
    return false;
}

// Puts a table's index back after a loader changed it for a range.
class TOrderGuard
{
public:
    explicit TOrderGuard(TTable &table) : m_table(table), m_index(table.IndexName()) {}
    ~TOrderGuard()
    {
        try {
            if (m_table.Active() && m_table.State() == TDataSetState::Browse) {
                m_table.CancelRange();
                m_table.SetIndexName(m_index);
            } else if (!m_table.Active()) {
                m_table.SetIndexName(m_index);
            }
        } catch (const EDatabaseError &) {
            // The table keeps the loader's order; the next window sets its own.
        }
    }
    TOrderGuard(const TOrderGuard &) = delete;
    TOrderGuard &operator=(const TOrderGuard &) = delete;

private:
    TTable &m_table;
    QString m_index;
};

// A lookup type as its key segment holds it: a type "9" range must not take type "91".
QString TypeKey(const char *type)
{
    return QString::fromLatin1(type).leftJustified(2);
}

QString ExamTypeOfCode(const QString &code)
{
    const QString upper = code.toUpper();
    if (upper.left(4) == u"HIST")
        return QStringLiteral("PH");
    static const std::pair<const char *, const char *> words[] = {
        {"HPI", "HPI"},       {"REVIEW", "ROS"}, {"FAMILY", "FH"}, {"SOCIAL", "SH"},
        {"PHYSICAL", "PHYS"}, {"PLAN", "PL"},    {"ADVICE", "ADV"}, {"COMPLAINT", "CMP"},
    };
    for (const auto &[word, type] : words)
        if (upper.contains(QLatin1String(word)))
            return QLatin1String(type);
    return {};
}

void CheckConnected(TDatabase *db)
{
    if (!db)
        throw EDatabaseError(QStringLiteral("The practice data is not connected"));
}

} // namespace

void TFileForm::LoadDefaultReports()
{
    if (FormSetupMode)
        return;
    CheckConnected(m_db.get());
    const TDefaultDataFile forms1(QStringLiteral("forms1.json"));
    const TDefaultDataFile forms2(QStringLiteral("forms2.json"));
    const TOpenStateGuard headerState(*ReportHeader);
    const TOpenStateGuard columnState(*ReportColumn);
    ReportHeader->Open();
    ReportColumn->Open();
    ReportHeader->Refresh();

    TWholeTransaction transaction(*m_db);
    for (const QJsonObject &row : forms1.RowsSortedBy(QStringLiteral("CODE"))) {
        const QString code = TDefaultDataFile::Text(row, QStringLiteral("CODE"));
        if (code.isEmpty())
            continue;
        if (ReportHeader->Locate(QStringLiteral("CODE"), {code})) {
            // The whole definition row, not only the text: a newer text may read through
            // files the older one did not name. Columns stay; no superseded form has any.
            if (IsSupersededShippedText(
                    code, ReportHeader->FieldByName(QStringLiteral("FORMDATA")).AsString())) {
                ReportHeader->Edit();
                TDefaultDataFile::CopyRow(row, *ReportHeader);
                ReportHeader->Post();
            }
            continue;
        }
        ReportHeader->Insert();
        TDefaultDataFile::CopyRow(row, *ReportHeader);
        const QString storedCode = ReportHeader->FieldByName(QStringLiteral("CODE")).AsString();
        ReportHeader->Post();
        for (const QJsonObject &column :
             forms2.RowsWhere(QStringLiteral("CODE"), code, QStringLiteral("COLUMN"))) {
            ReportColumn->Insert();
            TDefaultDataFile::CopyRow(column, *ReportColumn);
            ReportColumn->FieldByName(QStringLiteral("CODE")).SetAsString(storedCode);
            ReportColumn->Post();
        }
    }
    if (!VisionPractice) {
        // Their columns stay: only a vision practice prints these.
        for (const QString &code : VisionReportCodes())
            if (ReportHeader->Locate(QStringLiteral("CODE"), {code}))
                ReportHeader->Delete();
    }
    transaction.Commit();
}

const QStringList &TFileForm::VisionReportCodes()
{
    static const QStringList codes{QStringLiteral("VISIONRX"), QStringLiteral("CONTACTRX"),
                                   QStringLiteral("EYEEXAM")};
    return codes;
}

QStringList TFileForm::MissingPracticeTypeReports()
{
    if (!VisionPractice)
        return {};
    const TOpenStateGuard headerState(*ReportHeader);
    ReportHeader->Open();
    QStringList missing;
    for (const QString &code : VisionReportCodes())
        if (!ReportHeader->Locate(QStringLiteral("CODE"), {code}))
            missing << code;
    return missing;
}

void TFileForm::LoadDefaultImages()
{
    CheckConnected(m_db.get());
    const TOpenStateGuard imagesState(*Images);
    Images->Open();
    if (Images->Locate(QStringLiteral("PATIENT"), {QStringLiteral("0")}))
        return;
    TDefaultDataFile(QStringLiteral("images.json")).AppendRowsTo(*Images);
}

void TFileForm::LoadDefaultImmunizations()
{
    CheckConnected(m_db.get());
    const TDefaultDataFile imm1(QStringLiteral("imm1.json"));
    const TDefaultDataFile imm2(QStringLiteral("imm2.json"));
    const TOpenStateGuard lookupState(*ImmLookup);
    const TOpenStateGuard scheduleState(*ImmSchedule);
    ImmLookup->Open();
    ImmSchedule->Open();

    TWholeTransaction transaction(*m_db);
    for (const QJsonObject &row : imm1.RowsSortedBy(QStringLiteral("CODE"))) {
        const QString code = TDefaultDataFile::Text(row, QStringLiteral("CODE"));
        if (code.isEmpty() || ImmLookup->Locate(QStringLiteral("CODE"), {code}))
            continue;
        ImmLookup->Insert();
        TDefaultDataFile::CopyRow(row, *ImmLookup);
        const QString storedCode = ImmLookup->FieldByName(QStringLiteral("CODE")).AsString();
        ImmLookup->Post();
        for (const QJsonObject &dose :
             imm2.RowsWhere(QStringLiteral("CODE"), code, QStringLiteral("SEQ_NUM"))) {
            ImmSchedule->Insert();
            TDefaultDataFile::CopyRow(dose, *ImmSchedule);
            ImmSchedule->FieldByName(QStringLiteral("CODE")).SetAsString(storedCode);
            ImmSchedule->Post();
        }
    }
    transaction.Commit();
}

void TFileForm::BuildSystemLookup()
{
    CheckConnected(m_db.get());
    const TOpenStateGuard lookupState(*Lookup);
    const TOrderGuard lookupOrder(*Lookup);
    const TOpenStateGuard systemState(*SystemLookup);
    Lookup->Open();
    Lookup->SetIndexName(QStringLiteral("DESC2"));
    Lookup->SetRange({TypeKey("12")}, {TypeKey("12")});
    SystemLookup->Open();
    if (!SystemLookup->IsEmpty())
        return;

    TWholeTransaction transaction(*m_db);
    QString exam;
    int order = 0;
    for (Lookup->First(); !Lookup->Eof(); Lookup->Next()) {
        const QString rowExam = Lookup->FieldByName(QStringLiteral("DESC2")).AsString();
        order = (order == 0 || rowExam != exam) ? 1 : order + 1;
        exam = rowExam;
        SystemLookup->Insert();
        SystemLookup->FieldByName(QStringLiteral("CODE"))
            .SetValue(Lookup->FieldByName(QStringLiteral("CODE")).Value());
        SystemLookup->FieldByName(QStringLiteral("DESC"))
            .SetValue(Lookup->FieldByName(QStringLiteral("DESC1")).Value());
        SystemLookup->FieldByName(QStringLiteral("EXAM")).SetAsString(rowExam);
        SystemLookup->FieldByName(QStringLiteral("SYS_ORDER")).SetAsInteger(order);
        SystemLookup->FieldByName(QStringLiteral("SHOWNR")).SetAsBoolean(true);
        SystemLookup->FieldByName(QStringLiteral("REQUIRED")).SetAsBoolean(false);
        SystemLookup->PostBatched();
    }
    SystemLookup->FlushBatch();
    transaction.Commit();
}

void TFileForm::BuildExamLookup()
{
    CheckConnected(m_db.get());
    const TOpenStateGuard lookupState(*Lookup);
    const TOrderGuard lookupOrder(*Lookup);
    const TOpenStateGuard examState(*ExamLookup);
    Lookup->Open();
    Lookup->SetIndexName(QStringLiteral("DESC2"));
    Lookup->SetRange({TypeKey("9")}, {TypeKey("9")});
    ExamLookup->Open();
    if (!ExamLookup->IsEmpty())
        return;

    TWholeTransaction transaction(*m_db);
    for (Lookup->First(); !Lookup->Eof(); Lookup->Next()) {
        const QString code = Lookup->FieldByName(QStringLiteral("CODE")).AsString();
        ExamLookup->Insert();
        ExamLookup->FieldByName(QStringLiteral("CODE")).SetAsString(code);
        ExamLookup->FieldByName(QStringLiteral("DESC"))
            .SetValue(Lookup->FieldByName(QStringLiteral("DESC1")).Value());
        bool isNumber = false;
        const int printOrder =
            Lookup->FieldByName(QStringLiteral("DESC2")).AsString().trimmed().toInt(&isNumber);
        if (isNumber)
            ExamLookup->FieldByName(QStringLiteral("PRINT_ORD")).SetAsInteger(printOrder);
        ExamLookup->FieldByName(QStringLiteral("SHOWNR"))
            .SetValue(Lookup->FieldByName(QStringLiteral("SHOWNR")).Value());
        ExamLookup->FieldByName(QStringLiteral("EXAM_TYPE")).SetAsString(ExamTypeOfCode(code));
        ExamLookup->PostBatched();
    }
    ExamLookup->FlushBatch();
    transaction.Commit();
}
