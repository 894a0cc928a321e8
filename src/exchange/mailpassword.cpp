#include "exchange/mailpassword.h"

#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "data/secretstore.h"
#include "framework/messagedlg.h"

#include <QRandomGenerator>

#include <openssl/evp.h>

#include <memory>
#include <optional>

const QString MailPasswordMark = QStringLiteral("*");

namespace {

constexpr int SaltLength = 16;
constexpr int NonceLength = 12;
constexpr int TagLength = 16;
constexpr int KeyRounds = 20000;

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

QByteArray DerivedKey(const QByteArray &secret, const QByteArray &salt)
{
    return Pbkdf2HmacSha256(secret, salt, KeyRounds, 32);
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

} // namespace

QByteArray SealMailPassword(const QString &password, const QByteArray &key)
{
    const QByteArray salt = RandomBytes(SaltLength);
    const QByteArray nonce = RandomBytes(NonceLength);
    const QByteArray aesKey = DerivedKey(key, salt);
    const QByteArray plain = password.toUtf8();
    QByteArray cipher(plain.size() + 16, Qt::Uninitialized);
    QByteArray tag(TagLength, Qt::Uninitialized);
    TCipher ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    int n = 0, tail = 0;
    if (!ctx ||
        EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr,
                           reinterpret_cast<const unsigned char *>(aesKey.constData()),
                           reinterpret_cast<const unsigned char *>(nonce.constData())) != 1 ||
        EVP_EncryptUpdate(ctx.get(), reinterpret_cast<unsigned char *>(cipher.data()), &n,
                          reinterpret_cast<const unsigned char *>(plain.constData()),
                          int(plain.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char *>(cipher.data()) + n,
                            &tail) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, TagLength, tag.data()) != 1)
        throw EDatabaseError(QStringLiteral("The mail password could not be encrypted."));
    cipher.resize(n + tail);
    return salt + nonce + tag + cipher;
}

std::optional<QString> OpenMailPassword(const QByteArray &sealed, const QByteArray &key)
{
    if (sealed.size() < SaltLength + NonceLength + TagLength)
        return std::nullopt;
    const QByteArray salt = sealed.left(SaltLength);
    const QByteArray nonce = sealed.mid(SaltLength, NonceLength);
    QByteArray tag = sealed.mid(SaltLength + NonceLength, TagLength);
    const QByteArray cipher = sealed.mid(SaltLength + NonceLength + TagLength);
    const QByteArray aesKey = DerivedKey(key, salt);
    QByteArray plain(cipher.size() + 16, Qt::Uninitialized);
    TCipher ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    int n = 0, tail = 0;
    if (!ctx ||
        EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr,
                           reinterpret_cast<const unsigned char *>(aesKey.constData()),
                           reinterpret_cast<const unsigned char *>(nonce.constData())) != 1 ||
        EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char *>(plain.data()), &n,
                          reinterpret_cast<const unsigned char *>(cipher.constData()),
                          int(cipher.size())) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, TagLength, tag.data()) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char *>(plain.data()) + n,
                            &tail) != 1)
        return std::nullopt;
    plain.resize(n + tail);
    return QString::fromUtf8(plain);
}

void StoreMailPassword(TTable &firm, const QString &password)
{
    if (password.isEmpty())
        return;
    TTable store;
    OpenStore(store);
    const QByteArray sealed = SealMailPassword(password, DataTablePassword());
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

QString StoredMailPassword()
{
    TTable store;
    OpenStore(store);
    if (!store.Locate(QStringLiteral("KIND"), {QStringLiteral("SMTP")}))
        return QString();
    return OpenMailPassword(store.FieldByName(QStringLiteral("SEALED")).AsBytes(),
                            DataTablePassword())
        .value_or(QString());
}

TMailSettings PracticeMailSettings(TTable &firm)
{
    const auto text = [&](const char *field) {
        return firm.FieldByName(QLatin1String(field)).AsString().trimmed();
    };
    TMailSettings settings;
    settings.Host = text("EMAIL_HOST");
    const qint64 port = firm.FieldByName(QStringLiteral("EMAIL_PORT")).AsInteger();
    settings.Port = port > 0 ? int(port) : 25;
    settings.User = text("EMAIL_ID");
    settings.FromAddress = text("EMAIL");
    settings.FromName = text("NAME");
    if (!text("EMAIL_PW").isEmpty())
        settings.Password = StoredMailPassword();
    return settings;
}

bool SendStatementPdf(const QString &address, const QString &subject, const QStringList &body,
                      const QString &pdfFile)
{
    if (address.trimmed().isEmpty() || !FileForm)
        return false;
    TMailMessage message;
    message.Recipients = address;
    message.Subject = subject;
    message.Body = body.join(QStringLiteral("\r\n"));
    message.Attachments = {pdfFile};
    const TMailResult result =
        SendMailKeepingWindowsAlive(PracticeMailSettings(*FileForm->Firm), message);
    if (!result.Sent)
        TranslatedMessageDlg(result.Error, mtError, {mbOK});
    return result.Sent;
}
