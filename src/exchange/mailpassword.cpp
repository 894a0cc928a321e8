/*
 * Keeps a practice's SMTP password encrypted in a table of its own and hands it out when mail
 * settings are put together. Storing seals the text under the key in the practice's key file,
 * writes the SMTP row and then sets a mark in the practice record. Reading opens the row with that
 * key or, failing this, as the older layout, which is then sealed again in place.
 * PracticeMailSettings asks for the password only when the mark field is not blank, and
 * SendStatementPdf passes the settings to the background mailer.
 */
#include "exchange/mailpassword.h"

#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "data/privatefile.h"
#include "data/secretstore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <openssl/evp.h>

#include <memory>
#include <optional>

const QString MailPasswordMark = QStringLiteral("*");

namespace {

// The sealed form of this version: the mark, a nonce, the tag and the cipher text; the mark
// is authenticated with the rest, so no other form is ever read as this one.
const QByteArray SealMark = QByteArrayLiteral("QMP2");
// The OpenSSL calls below are not told the length of the key or the nonce: AES-256 reads 32 bytes
// and GCM 12 by default. A shorter array would be read past its end.
constexpr int MailKeyLength = 32;
constexpr int NonceLength = 12;
constexpr int TagLength = 16;
// The earlier versions' form: a salt for the key's derivation first.
constexpr int OldSaltLength = 16;
constexpr int OldKeyRounds = 20000;

QString StoreTable()
{
    return TDatabase::SqlTableName(PracticeName) + QStringLiteral("mpw");
}

QByteArray RandomBytes(int n)
{
    QByteArray bytes(n, Qt::Uninitialized);
    for (int i = 0; i < n; ++i)
        bytes[i] = char(QRandomGenerator::system()->bounded(256));
    return bytes;
}

using TCipher = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

const unsigned char *Bytes(const QByteArray &bytes)
{
    return reinterpret_cast<const unsigned char *>(bytes.constData());
}

// AES-256-GCM: the tag followed by the cipher text.
QByteArray GcmSeal(const QByteArray &key, const QByteArray &nonce, const QByteArray &aad,
                   const QByteArray &plain)
{
    // GCM needs no padding, so the output is as long as the input and tail stays 0; the 16 spare
    // bytes are only headroom. A password of 8 bytes gives 8 of cipher text and, with the tag in
    // front, 24 returned.
    QByteArray cipher(plain.size() + 16, Qt::Uninitialized);
    QByteArray tag(TagLength, Qt::Uninitialized);
    TCipher ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    int n = 0, tail = 0, aadOut = 0;
    // The order is fixed by GCM: key and nonce, then the authenticated data, then the text, and
    // the tag only after the final call. The chain stops at the first failure, and ctx frees the
    // context on the throw as well.
    if (!ctx
        || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, Bytes(key), Bytes(nonce)) != 1
        || (!aad.isEmpty()
            && EVP_EncryptUpdate(ctx.get(), nullptr, &aadOut, Bytes(aad), int(aad.size())) != 1)
        || EVP_EncryptUpdate(ctx.get(), reinterpret_cast<unsigned char *>(cipher.data()), &n,
                             Bytes(plain), int(plain.size()))
               != 1
        || EVP_EncryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char *>(cipher.data()) + n,
                               &tail)
               != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, TagLength, tag.data()) != 1)
        throw EDatabaseError(QStringLiteral("The mail password could not be encrypted."));
    cipher.resize(n + tail);
    return tag + cipher;
}

// The reverse of GcmSeal; nothing comes back when the key, nonce, aad, tag or cipher text does not
// match. The tag is taken by value because the OpenSSL call wants a writable pointer.
std::optional<QByteArray> GcmOpen(const QByteArray &key, const QByteArray &nonce,
                                  const QByteArray &aad, QByteArray tag,
                                  const QByteArray &cipher)
{
    QByteArray plain(cipher.size() + 16, Qt::Uninitialized);
    TCipher ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    int n = 0, tail = 0, aadOut = 0;
    // DecryptUpdate writes plain text before anything is verified. The tag has to be set before
    // the final call, which checks it, so plain may be used only after the whole chain has
    // succeeded.
    if (!ctx
        || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, Bytes(key), Bytes(nonce)) != 1
        || (!aad.isEmpty()
            && EVP_DecryptUpdate(ctx.get(), nullptr, &aadOut, Bytes(aad), int(aad.size())) != 1)
        || EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char *>(plain.data()), &n,
                             Bytes(cipher), int(cipher.size()))
               != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, TagLength, tag.data()) != 1
        || EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char *>(plain.data()) + n,
                               &tail)
               != 1)
        return std::nullopt;
    plain.resize(n + tail);
    return plain;
}

void OpenStore(TTable &table)
{
    TDatabase &db = *PracticeData().Database();
    if (!db.TableExists(StoreTable())) {
        try {
            db.CreateTable(StoreTable(), TFieldDefs{{QStringLiteral("KIND"), TFieldKind::Char, 10, 0},
                                                    {QStringLiteral("SEALED"), TFieldKind::Binary, 0, 0}});
        } catch (const EDatabaseError &) {
            // Another workstation made it at the same moment.
            if (!db.TableExists(StoreTable()))
                throw;
        }
    }
    table.SetDatabase(&db);
    table.SetTableName(StoreTable());
    table.Open();
}

// A password read in the earlier versions' form is sealed again under the practice's key at
// once. Nothing is lost when that fails (the row held by another workstation, the data
// folder not writable): the old form stays and is read again next time.
void SealAgain(TTable &store, const QByteArray &old, const QString &password)
{
    try {
        const QByteArray sealed = SealMailPassword(password, MailKeyForSealing(MailKeyFile()));
        store.Edit();
        // Another workstation may have stored a new password since it was read.
        if (store.FieldByName(QStringLiteral("SEALED")).AsBytes() != old) {
            store.Cancel();
            return;
        }
        store.FieldByName(QStringLiteral("SEALED")).SetValue(sealed);
        store.Post();
    } catch (const EDatabaseError &) {
        store.Cancel();
    }
}

} // namespace

QString MailKeyFile()
{
    // DataRoot is joined without a separator, so it has to end in one.
    return DataRoot + TDatabase::SqlTableName(PracticeName) + QStringLiteral(".mailkey");
}

QByteArray ReadMailKey(const QString &file)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return QByteArray();
    // The file is written as 64 hex digits and a line end, so 128 bytes are ample. fromHex skips
    // characters that are not hex digits, which is why the decoded length is checked: 62 digits
    // give 31 bytes and count as no key.
    const QByteArray key = QByteArray::fromHex(in.read(4 * MailKeyLength).trimmed());
    return key.size() == MailKeyLength ? key : QByteArray();
}

QByteArray MailKeyForSealing(const QString &file)
{
    if (!QFileInfo::exists(file)) {
        const TPrivateFileResult made =
            CreatePrivateFile(file, RandomBytes(MailKeyLength).toHex() + '\n',
                              TPrivateFileReaders::OwnerAndGroup);
        // Any result but Failed goes on to the read below, so the key returned is the one in the
        // file and not the bytes generated here. Sealing with bytes the file does not hold would
        // leave a row that cannot be opened.
        if (made == TPrivateFileResult::Failed)
            throw EDatabaseError(
                QStringLiteral("The mail password was not stored: its key file %1 could not be "
                               "made.")
                    .arg(QDir::toNativeSeparators(file)));
    }
    const QByteArray key = ReadMailKey(file);
    if (key.isEmpty())
        throw EDatabaseError(QStringLiteral("The mail password was not stored: its key file %1 "
                                            "cannot be read.")
                                 .arg(QDir::toNativeSeparators(file)));
    return key;
}

QByteArray SealMailPassword(const QString &password, const QByteArray &mailKey)
{
    if (mailKey.size() != MailKeyLength)
        throw EDatabaseError(QStringLiteral("The mail password could not be encrypted."));
    // GCM loses its protection when a nonce repeats under one key, so a new one is drawn for each
    // seal, even of the same password.
    const QByteArray nonce = RandomBytes(NonceLength);
    return SealMark + nonce + GcmSeal(mailKey, nonce, SealMark, password.toUtf8());
}

std::optional<QString> OpenMailPassword(const QByteArray &sealed, const QByteArray &mailKey)
{
    // 4 + 12 + 16 = 32 bytes stand before the cipher text: the mark at 0, the nonce at 4, the tag
    // at 16. Exactly 32 is accepted and is a sealed empty text. The empty key ReadMailKey returns
    // on failure is turned away by the size test below.
    const qsizetype head = SealMark.size() + NonceLength + TagLength;
    if (mailKey.size() != MailKeyLength || sealed.size() < head || !sealed.startsWith(SealMark))
        return std::nullopt;
    const auto plain =
        GcmOpen(mailKey, sealed.mid(SealMark.size(), NonceLength), SealMark,
                sealed.mid(SealMark.size() + NonceLength, TagLength), sealed.mid(head));
    if (!plain)
        return std::nullopt;
    return QString::fromUtf8(*plain);
}

std::optional<QString> OpenOldMailPassword(const QByteArray &sealed,
                                           const QByteArray &programKey)
{
    // 16 + 12 + 16 = 44 bytes. This form has no mark, so a newer seal that did not open can get
    // here too, for instance that of a 12 byte password with 32 + 12 = 44 bytes; the tag check
    // then fails and nothing is returned.
    const qsizetype head = OldSaltLength + NonceLength + TagLength;
    if (sealed.size() < head)
        return std::nullopt;
    const QByteArray key =
        Pbkdf2HmacSha256(programKey, sealed.left(OldSaltLength), OldKeyRounds, MailKeyLength);
    const auto plain = GcmOpen(key, sealed.mid(OldSaltLength, NonceLength), QByteArray(),
                               sealed.mid(OldSaltLength + NonceLength, TagLength),
                               sealed.mid(head));
    if (!plain)
        return std::nullopt;
    return QString::fromUtf8(*plain);
}

void StoreMailPassword(TTable &firm, const QString &password)
{
    if (password.isEmpty())
        return;
    TTable store;
    OpenStore(store);
    // The seal is made before the row is touched, and the mark is set last, after Post. If a step
    // throws, the practice record does not claim a password that was not stored.
    const QByteArray sealed = SealMailPassword(password, MailKeyForSealing(MailKeyFile()));
    if (store.Locate(QStringLiteral("KIND"), {QStringLiteral("SMTP")})) {
        store.Edit();
    } else {
        store.Append();
        store.FieldByName(QStringLiteral("KIND")).SetAsString(QStringLiteral("SMTP"));
    }
    store.FieldByName(QStringLiteral("SEALED")).SetValue(sealed);
    store.Post();
    firm.FieldByName(QStringLiteral("EMAIL_PW")).SetAsString(MailPasswordMark);
}

void ClearMailPassword(TTable &firm)
{
    TTable store;
    OpenStore(store);
    // Nothing of the password stays behind, sealed or not.
    while (store.Locate(QStringLiteral("KIND"), {QStringLiteral("SMTP")}))
        store.Delete();
    firm.FieldByName(QStringLiteral("EMAIL_PW")).Clear();
}

QString StoredMailPassword()
{
    TTable store;
    OpenStore(store);
    if (!store.Locate(QStringLiteral("KIND"), {QStringLiteral("SMTP")}))
        return QString();
    const QByteArray sealed = store.FieldByName(QStringLiteral("SEALED")).AsBytes();
    // A missing key file gives an empty key, which opens nothing and falls through to the old
    // form. Trying this form first also spares rows that open the 20000 rounds of key derivation.
    if (const auto password = OpenMailPassword(sealed, ReadMailKey(MailKeyFile())))
        return *password;
    // The program's key is never used to seal, only to read what earlier versions sealed.
    const auto old = OpenOldMailPassword(sealed, DataTablePassword());
    if (!old)
        return QString();
    SealAgain(store, sealed, *old);
    return *old;
}

TMailSettings PracticeMailSettings(TTable &firm)
{
    const auto text = [&](const char *field) {
        return firm.FieldByName(QLatin1String(field)).AsString().trimmed();
    };
    TMailSettings settings;
    settings.Host = text("EMAIL_HOST");
    const qint64 port = firm.FieldByName(QStringLiteral("EMAIL_PORT")).AsInteger();
    // A port of 0 or less becomes 25, the standard SMTP port; 587 is taken as it is.
    settings.Port = port > 0 ? int(port) : 25;
    settings.User = text("EMAIL_ID");
    settings.FromAddress = text("EMAIL");
    settings.FromName = text("NAME");
    // Any text in EMAIL_PW counts as set, and that text itself is not used as the password.
    if (!text("EMAIL_PW").isEmpty())
        settings.Password = StoredMailPassword();
    return settings;
}

void SendStatementPdf(const QString &address, const QString &subject, const QStringList &body,
                      const QString &pdfFile, QObject *receiver, TMailDone done)
{
    if (address.trimmed().isEmpty() || !FileForm) {
        if (done)
            done({});
        return;
    }
    TMailMessage message;
    message.Recipients = address;
    message.Subject = subject;
    message.Body = body.join(QStringLiteral("\r\n"));
    message.Attachments = {pdfFile};
    // The settings are read from the practice's row before the mailer is called, so later edits of
    // the row do not reach this mail.
    SendMailInBackground(PracticeMailSettings(*FileForm->Firm), message, receiver, std::move(done));
}
