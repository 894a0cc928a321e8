#pragma once

#include <QString>

#include <memory>

class TTable;

// The label list of a paper claim run: a numbered work table "label00" to "label99" with
// one row per printed claim (TYPE "0" for a company's first claim of the run, "1" after it),
// which label templates read as the file "INSURANCE LABEL". It lives for one run; two
// workstations running at once each take their own number.
class TInsuranceLabelList
{
public:
    TInsuranceLabelList();
    ~TInsuranceLabelList();
    TInsuranceLabelList(const TInsuranceLabelList &) = delete;
    TInsuranceLabelList &operator=(const TInsuranceLabelList &) = delete;

    // Makes the work table and hands it to the templates. Throws EDatabaseError.
    void Create();
    // Adds the row of a claim to the company of the address-file row (code and company).
    void AddClaim(const QString &code, const QString &company);
    // One row per company (TYPE "0"), or every row.
    void SelectBatch(bool batch);
    // Closes and removes the table; the templates no longer see it.
    void Drop();
    TTable *Table() const { return m_table.get(); }

private:
    std::unique_ptr<TTable> m_table;
};
