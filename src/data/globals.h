#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

// Program-level values of the data layer: set at start-up from the command line
// and the marker files, read by every subsystem.
extern QString DataRoot;      // the data folder, ending in a separator
extern QString PracticeName;  // table-name prefix of the practice, lower case
extern QString ProgramFolder; // the folder of the program file, ending in a separator
extern QString TableExt;      // "adt"
extern QString IndexExt;      // "adi"
extern QString MemoExt;       // "adm"
extern bool IpAddrGiven;
extern QString IpDataRoot; // the server address given with IPADDR=, then the network data root
extern bool ClientServerMode;
extern bool LocalServerMode;
extern bool FormSetupMode;
extern bool DemoMode;
extern bool DentalMode;
extern bool MultiUseMode;
extern bool LinuxMode;
extern bool TerminalServerMode;
extern bool LanguageFixed;
extern QString LanguageName; // empty for English, "SPANISH", "PORTUGUESE"
extern bool VisionPractice;
extern bool ChiroPractice;
extern bool EnterAsTab;
extern QDateTime SystemDate;
// The program's short date format (Qt notation), which replaces the system's
// for the whole run: every date shown or read as text uses it.
extern QString ShortDateFormat;
extern bool DrugInteractionsEnabled;
extern bool AutoFillOff;
extern QString CurrentEmployee; // the signed-on employee's code; empty when nobody signed on
extern QString CurrentLocation; // the location typed at sign-on (a location contact's code)
extern QString DefaultProvider; // the signed-on employee's default provider code, upper case
extern QString ClaimFolder;
extern QString ClaimOutgoingFolder;
extern QString ClaimSentFolder;
extern QString ClaimIncomingFolder;
extern QString ClaimErrorReportFolder;
extern QString ClaimRemittanceFolder;

// The display title of each table by number (index 0 unused).
extern const QStringList TableTitles;

// Keys that protect stored data. They are settings (with a built-in default)
// so that a practice can change them; every open, encryption and decryption
// reads them from here.
QByteArray DataTablePassword();
QByteArray TranslationTablePassword();
// The constant every encounter and prescription signature digests after the signer's code.
// Signatures made under one value no longer check under another, so every workstation of a
// practice carries the same one; it is never shown, logged or stored in a record.
QString EncounterSignConstant();

// Puts every value above back to its start value.
void ResetProgramValues();
