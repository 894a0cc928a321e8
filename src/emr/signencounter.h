#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

class TPrintVisitForm;
class TTable;

// Signing a visit: its plain-text record, stamped with the moment and the signer, goes into
// the visit's Archive row together with a digest over both, so that a later change to the
// stored text, stamp or signer shows on the signed print.
//
// The stored format is shared with every workstation and with the signatures already made:
// SIGN is "$" and the 40 upper-case hexadecimal digits of the SHA-1 of the Windows-1252
// bytes of record text, stamp text, signer's code and the practice's signing constant, in
// that order and without separators.

// The stamp as signatures carry it, from a date and a time as hour × 100 + minute (an
// Archive row's DATE and TIME): "mm/dd/yyyy hh:mmAM" (12-hour clock), whatever the
// workstation's date format or language, so a record checks alike everywhere.
QString SignatureStampText(const QDate &date, int hhmm);
// "$" and the digest over the record text, the stamp text, the signer's code and the
// signing constant.
QString EncounterSignature(const QString &text, const QString &stampText,
                           const QString &provider);
// The signer as PROV_NAME shows the name: first name, " " + middle + "." when there is a
// middle name, " " + last name.
QString SignerName(const QString &first, const QString &middle, const QString &last);

// Signs the current row of the visit table (which must stand on the visit) into the archive
// table, as the signed-on employee at the signing clock's moment (the EMR clock): the row
// of the visit is inserted, or overwritten with STATUS "R" when it read "S" (otherwise
// "S"). Asks nothing: callers confirm the signer first where they must. A failed post
// leaves the archive row as it was and passes the engine's error on.
void SignEncounter(TTable &visit, TTable &archive);

// The signed print of an Archive row: the stored text wrapped again at the print width,
// and the signature block with its marks. Both empty for an empty text.
struct TSignedEncounterPrint
{
    QStringList Lines;
    // PROV_NAME, the stamp, "Digital Signature: (...)", then "** RESIGNED **" and
    // "** TEXT CHANGED **" as they apply.
    QStringList Signature;

    // From the current row of an Archive cursor.
    static TSignedEncounterPrint FromArchive(TTable &archive);
};

// The dialog's Print or Preview with the digital-signature box ticked: prints the archive
// row of the dialog's visit and patient with its check, then closes the dialog.
void PrintArchivedEncounter(TPrintVisitForm &form, bool preview);
