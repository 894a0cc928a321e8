#pragma once

#include "data/engine/decimal.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class TGraphForm;
class TJournalSelection;

// One slice of a journal graph: its key (a provider code or a category name), its amount
// and, once labelled, its label and colour.
struct TGraphSlice
{
    QString Name; // up to 40 characters
    TMoney Amount;
    QString Label;
    QColor Color;
};

// The billing, receipts and practice-analysis graphs of the journal window over one
// selection: the slices in the order their first line appears, labelled with their share.
class TJournalGraph
{
public:
    explicit TJournalGraph(TJournalSelection &selection);

    TJournalSelection &Selection;
    // Lets window messages through and says whether the user cancelled; once per line.
    std::function<bool()> Cancelled;

    QList<TGraphSlice> Slices;
    QStringList TitleLines, FooterLines;

    // Sums the selection into slices; true when cancelled.
    bool Gather();
    // Titles, footers, labels and colours of the gathered slices.
    void Label();
    // The slices into the chart window's four charts, the window set up.
    void Fill(TGraphForm &form) const;

    // amount x 100 / total to the nearest whole number, halves to even.
    static int Percent(const TMoney &amount, const TMoney &total);
    // The ten slice colours, repeated from the first after the tenth slice.
    static QColor GraphColor(int index);
    // "First M. Last", the initial only when there is one.
    static QString ProviderName(const QString &first, const QString &middle, const QString &last);

private:
    int Tag() const;
    void AddToSlice(const QString &key, const TMoney &amount);
};
