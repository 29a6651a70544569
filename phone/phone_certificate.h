#pragma once

#include <QSslCertificate>
#include <QSslKey>
#include <QString>

// The certificate of the phone's page: made once, self-signed, kept in the per-user data folder
// (never in a base), so that the phone's browser trusts it after one warning and grants the
// camera, which it gives to secure pages only.
struct PhoneCertificate {
    QSslCertificate certificate;
    QSslKey key;
    QString error; // in French, when it could not be made or read
    // "AB:CD:…": what the phone's browser shows of it, to compare.
    QString fingerprint() const;
};

// The one kept in `folder`, or a new one kept there.
PhoneCertificate phone_certificate(const QString& folder);
