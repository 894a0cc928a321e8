#pragma once

#include <QHash>
#include <QString>

#include <memory>

class TTable;

// The names of the patients a list of bills shows, each read once: a grid asks for a name
// every time it paints a row.
class TPatientNames
{
public:
    TPatientNames();
    ~TPatientNames();
    TPatientNames(const TPatientNames &) = delete;
    TPatientNames &operator=(const TPatientNames &) = delete;

    // "Last, First Middle" of the patient of that code; the code itself when no patient of
    // the code is on file or it cannot be read.
    QString Name(const QString &code);
    // Names read again on the next asking (a patient renamed meanwhile).
    void Forget() { m_names.clear(); }

private:
    std::unique_ptr<TTable> m_patients; // opened on first use
    QHash<QString, QString> m_names;
};
