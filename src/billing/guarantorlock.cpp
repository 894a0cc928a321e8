/*
 * Finds out whether a record is locked by trying to edit it. The patient's record names the
 * responsible party and the file to look in; that party's record is put into edit and cancelled at
 * once, so nothing in it changes.
 */
#include "billing/guarantorlock.h"

#include "billing/tablefields.h"
#include "data/fileform.h"
#include "data/tableservices.h"

using billing::Text;

bool IsGuarantorLocked(TTable &patients, TTable &responsible, const QString &patientCode)
{
    TFileForm &files = PracticeData();
    // Runs on success and on failure alike, so the caller gets both tables back closed. The edit
    // is still open here if the Cancel after it failed.
    const auto closeBoth = [&patients, &responsible] {
        if (responsible.Active() && billing::Editing(responsible))
            responsible.Cancel();
        responsible.Close();
        patients.Close();
    };
    bool locked = false;
    try {
        patients.Close();
        CloneTableSettings(patients, *files.Patient);
        patients.SetIndexName(QStringLiteral("CODE"));
        patients.Open();
        const QString code = patientCode.trimmed();
        if (!code.isEmpty() && patients.FindKey({code})) {
            const QString type = Text(patients, "CLIENTTYPE");
            const QString client = Text(patients, "CLIENT");
            responsible.Close();
            CloneTableSettings(responsible, type == u"G" ? *files.Contact : *files.Patient);
            responsible.SetIndexName(QStringLiteral("CODE"));
            responsible.Open();
            if (!client.isEmpty() && responsible.FindKey({client})) {
                try {
                    responsible.Edit();
                    responsible.Cancel();
                } catch (const ERecordLocked &) {
                    // Just this exception means yes; other errors go on to the caller and are not
                    // taken for an answer.
                    locked = true;
                }
            }
        }
    } catch (...) {
        closeBoth();
        throw;
    }
    closeBoth();
    return locked;
}
