#pragma once

#include "cmssignature.h"
#include "signingkey.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace signing {

// What the signature dictionary says besides the signature itself.
struct SignatureDetails
{
    QString name;   // the signer, as readers show it
    QString reason; // why ("Proposta comercial")
    QDateTime time; // the signing time, /M
};

// Signs a PDF as PAdES baseline B-B: an incremental update appended to the file, holding an
// invisible signature field on the last page (a widget with an empty rectangle, so that the
// pages look as they did), the document's form naming it, and a signature dictionary with
// /SubFilter /ETSI.CAdES.detached whose /ByteRange covers the whole file but the signature's
// /Contents, which holds the detached CMS over SHA-256 of that range. The original bytes are
// kept as they were, so the signature covers the document as written.
//
// The PDF must have a classic cross-reference table and no form of its own, as the report's
// writer makes it. Throws SigningError when the file is not understood or the key fails.
QByteArray signPdf(const QByteArray &pdf, SigningKey &key, const SignatureDetails &details,
    const SignaturePolicy &policy = IcpBrasilPadesAdRb);

} // namespace signing
