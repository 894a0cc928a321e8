#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class TDatabase;
class TTable;

// The drug-interaction database: the licensee's tables brands, sees, drugs1 and drugs2,
// kept in a data file of their own in a folder beside the program. The program ships no
// interaction data; a missing or unreadable table is noted when the tables are opened,
// never raised, so the windows that check interactions always open and say that nothing
// was checked.
class TDrugDatabase
{
public:
    // Opens the four tables with their tags BRAND, DRUG and KEY. An encrypted data file
    // opens with the data-table password setting.
    TDrugDatabase();
    ~TDrugDatabase();
    TDrugDatabase(const TDrugDatabase &) = delete;
    TDrugDatabase &operator=(const TDrugDatabase &) = delete;

    // The folder of the interaction tables' data file.
    static QString Folder();

    // The data layer's error of the first table that could not be opened; empty when all
    // four are open.
    const QString &OpenError() const { return m_error; }
    bool IsOpen() const { return m_error.isEmpty(); }
    // False when the data file or one of its four tables is not there.
    bool IsInstalled() const { return m_installed; }
    // What the user is told when the tables could not be opened: that interactions were not
    // checked, and whether the database is missing or unreadable; empty when all are open.
    // Never a folder: where the data goes is the installation's affair.
    QString NotCheckedText() const;

    TTable &Brands() { return *m_brands; }
    TTable &Sees() { return *m_sees; }
    TTable &Drugs1() { return *m_drugs1; }
    TTable &Drugs2() { return *m_drugs2; }

    // The classes of a drug name: the DRUG text of the first lookup that finds it (brands
    // by BRAND, by GENERIC, sees by DRUG, by BRAND, by GENERIC); false when none does.
    bool FindDrug(const QString &name, QString &drugText);
    // The report block of the interactions of two classes, empty when they do not
    // interact. The pair is sought in both orders and reported in the stored one.
    QString PairText(const QString &first, const QString &second, bool comments,
                     bool references);
    // The names of the database that sound like the name (sees DRUG, BRAND, GENERIC, then
    // brands BRAND, GENERIC, in table order, each once).
    QStringList Alternatives(const QString &name);

private:
    void Open();

    std::unique_ptr<TDatabase> m_db;
    std::unique_ptr<TTable> m_brands;
    std::unique_ptr<TTable> m_sees;
    std::unique_ptr<TTable> m_drugs1;
    std::unique_ptr<TTable> m_drugs2;
    QString m_error;
    bool m_installed = true;
};

// Keyed lookup of a name on the tag named as the field; true and the row's DRUG text when
// found. The name is sought as given: how names match is the tag's affair.
bool LookupDrug(TTable &table, const QString &fieldName, const QString &name, QString &drugText);

// The classes of a DRUG text: every part before a ";" trimmed, and the rest after the last
// ";" trimmed when it is not empty.
QStringList SplitDrugClasses(const QString &drugText);

// Trimmed, lower-cased, and upper-cased at the first character and after every blank.
QString ProperCaseName(const QString &text);

// The six-character Soundex code by which alternatives are offered: the first character
// upper-cased, then the digits of the further letters (H and W count as nothing, vowels
// and other characters as 0 that separates equal digits), padded with "0"; empty text
// gives an empty code.
QString SoundexCode(const QString &text);

// The medication rows of the practice (Lookup TYPE "14") by name, in a clone of Lookup:
// positions on the row whose DESC1 is the name (letter case aside); false when there is
// none. Leaves the index DESC.
bool FindMedicationRow(TTable &lookup, const QString &name);

// The report's fixed texts.
extern const QString DrugReportLineBreak;
extern const QString DrugReportCredit;
extern const QString NoDrugInteractionsText;
extern const QString UncheckedDrugsText;
extern const QString DrugDatabaseMissingText;
extern const QString DrugDatabaseUnreadableText;
