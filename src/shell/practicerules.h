#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class TDatabase;
class TFileForm;

// A practice code becomes the prefix of every table name of a practice, and so part of the
// SQL of sixty tables: only 1 to 6 letters or digits make one, whatever mask typed it.
bool ValidPracticeCode(const QString &code);

// Marker files hold the line "*". Both answer the path of the marker that could not be
// written, empty when it was.
QString WriteMarkerFile(const QString &folder, const QString &fileName);
// Deletes every marker named (in any case) and writes the chosen one.
QString ReplaceMarkerFiles(const QString &folder, const QStringList &names,
                           const QString &chosen);

// The practice-type markers of the data root, and the one of a PRACT_TYPE.
const QStringList &PracticeTypeMarkers();
QString PracticeTypeMarker(const QString &practiceType);

// The interface languages of the practice window's list, in list order: the marker of
// each in the program folder and the LanguageName it gives at the next start.
const QStringList &LanguageMarkers();
int LanguageIndex(const QString &languageName);

// The data type of a custom field as typed: by its first letter in either case, "Date",
// "Number" or "Text"; anything else is no type.
QString NormalisedCustomFieldType(const QString &typed);

struct TListedPractice
{
    QString Code; // the prefix in upper case
    QString Name;
};

// The practices of a data set: every practice table (prefix + "01") whose prefix is a
// practice code and whose record has a VERSION above 0, but for the prefixes of work tables,
// the demonstration sets outside demonstration mode and "data" in it. A table that cannot
// be read is passed over. In code order.
QList<TListedPractice> ListPractices(TDatabase &db, bool demoMode);

// Closes the appointment book's employee table and stops its timer before the practice
// changes under it; set by the appointment book, which the shell cannot name. Unset when
// there is no book.
extern std::function<void()> StopAppointmentBookHook;

// Puts the running program on the practice of the code: the book's employee table (when
// the practice has employees) and every table and query of the data module closed, the data
// module started on the new prefix as the practice command starts it (missing tables
// created without asking). With setFlags, VisionPractice, ChiroPractice and DemoMode follow
// the new practice. False when the code is no practice code (nothing is touched) or the
// data module's start-up declined (it has said why).
bool OpenPractice(TFileForm &data, const QString &code, bool setFlags);
