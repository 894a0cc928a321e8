#pragma once

#include <QByteArray>
#include <QString>

// The key the embedded data file is encrypted under lives in the program's settings
// (Security/DataTablePassword); every workstation of the practice needs the same one.

// True while no key of the practice's own has been set: the program's built-in key,
// shared by every installation, is no protection and is never used to encrypt.
bool DataKeyIsBuiltIn();

constexpr int MinimumDataKeyLength = 12;

// Why a new key typed twice is refused; empty when it is accepted.
QString DataKeyRefusal(const QString &first, const QString &second);

// Stores the key as this workstation's setting, in a settings file only its owner can read
// (an existing file is brought down to that before the key goes in). Returns why the key
// could not be stored; empty when it was.
QString StoreDataKey(const QByteArray &key);
