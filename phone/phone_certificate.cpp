/*
 * Supplies the HTTPS identity of the phone's page. A stored pair is reused while both halves parse
 * and the certificate has not expired; otherwise make_certificate builds a self-signed pair in
 * memory, which is parsed into Qt's types and written to the folder. When only the writing fails,
 * the new pair is still returned together with an error text, so a null certificate or key, not
 * the error, is what tells that there is nothing to serve with.
 */
#include "phone/phone_certificate.h"

#include "platform/file_saving.h"

#include <QDir>
#include <QFile>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>

namespace {

// Ties an OpenSSL object to its free function, so that each early return in make_certificate
// releases what was allocated before it.
template <typename T, void (*Free)(T*)>
using Owned = std::unique_ptr<T, decltype([](T* p) { Free(p); })>;

// The bytes are copied because `data` points into the BIO's own buffer, which goes when the BIO is
// freed.
QByteArray pem_of_bio(BIO* bio)
{
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    return QByteArray(data, int(size));
}

// A P-256 key and a certificate for ten years, named after the program.
bool make_certificate(QByteArray& certificate_pem, QByteArray& key_pem)
{
    Owned<EVP_PKEY, EVP_PKEY_free> key(EVP_EC_gen("P-256"));
    Owned<X509, X509_free> x509(X509_new());
    if (!key || !x509)
        return false;
    // X.509 counts versions from zero, so 2 means version 3.
    X509_set_version(x509.get(), 2);
    unsigned char serial[16];
    if (RAND_bytes(serial, sizeof serial) != 1)
        return false;
    serial[0] &= 0x7f; // a positive number
    Owned<BIGNUM, BN_free> serial_number(BN_bin2bn(serial, sizeof serial, nullptr));
    BN_to_ASN1_INTEGER(serial_number.get(), X509_get_serialNumber(x509.get()));
    // Valid from an hour ago: a phone whose clock runs a little behind would otherwise find it not
    // valid yet.
    X509_gmtime_adj(X509_getm_notBefore(x509.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(x509.get()), 10L * 365 * 24 * 3600);
    X509_set_pubkey(x509.get(), key.get());
    X509_NAME* name = X509_get_subject_name(x509.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>("Folian Tome"), -1, -1, 0);
    // Issuer and subject are the same name, which makes it self-signed. The signature covers the
    // fields set above, so signing has to come last.
    X509_set_issuer_name(x509.get(), name);
    if (X509_sign(x509.get(), key.get(), EVP_sha256()) == 0)
        return false;
    Owned<BIO, BIO_free_all> certificate_bio(BIO_new(BIO_s_mem()));
    Owned<BIO, BIO_free_all> key_bio(BIO_new(BIO_s_mem()));
    if (!PEM_write_bio_X509(certificate_bio.get(), x509.get())
        || !PEM_write_bio_PrivateKey(key_bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr))
        return false;
    certificate_pem = pem_of_bio(certificate_bio.get());
    key_pem = pem_of_bio(key_bio.get());
    return true;
}

} // namespace

QString PhoneCertificate::fingerprint() const
{
    const QByteArray digest = certificate.digest(QCryptographicHash::Sha256).toHex().toUpper();
    QStringList pairs;
    // Two digits a byte: the 32 bytes of SHA-256 give 64 digits, hence 32 pairs.
    for (qsizetype i = 0; i < digest.size(); i += 2)
        pairs << QString::fromLatin1(digest.mid(i, 2));
    return pairs.join(u':');
}

PhoneCertificate phone_certificate(const QString& folder)
{
    PhoneCertificate made;
    const QString certificate_path = QDir(folder).filePath(QStringLiteral("telephone-certificat.pem"));
    const QString key_path = QDir(folder).filePath(QStringLiteral("telephone-cle.pem"));
    QFile certificate_file(certificate_path), key_file(key_path);
    if (certificate_file.open(QIODevice::ReadOnly) && key_file.open(QIODevice::ReadOnly)) {
        made.certificate = QSslCertificate(certificate_file.readAll());
        made.key = QSslKey(key_file.readAll(), QSsl::Ec);
        if (!made.certificate.isNull() && !made.key.isNull() && made.certificate.expiryDate() > QDateTime::currentDateTimeUtc())
            return made;
    }
    QByteArray certificate_pem, key_pem;
    if (!make_certificate(certificate_pem, key_pem)) {
        made.error = QStringLiteral("le certificat du téléphone n'a pas pu être fabriqué");
        return made;
    }
    made.certificate = QSslCertificate(certificate_pem);
    made.key = QSslKey(key_pem, QSsl::Ec);
    // The key is the user's alone to read, from the moment the file exists.
    QFile::remove(key_path);
    // The permissions passed to open count only when the file is created, which is why an older
    // key file is removed first.
    QFile key_out(key_path);
    const bool key_kept = QDir().mkpath(folder) && key_out.open(QIODevice::WriteOnly, QFile::ReadOwner | QFile::WriteOwner)
        && key_out.write(key_pem) == key_pem.size() && key_out.flush();
    key_out.close();
    if (!key_kept || !save_whole_file(certificate_path, certificate_pem).isEmpty())
        made.error = QStringLiteral("le certificat du téléphone n'a pas pu être gardé dans %1 : il sera refait à chaque activation").arg(folder);
    return made;
}
