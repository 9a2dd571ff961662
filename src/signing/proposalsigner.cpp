/*
 * Decides which key signs a proposal and has the PDF signed with it. signerIdentity() gathers the
 * permitted signers from the proposal's datasets, chooseKey() checks the certificates against them
 * in order, and signProposal() passes the chosen key and the holder's name to signPdf(). The same
 * `now` can serve both the check and the signature, as each takes it as an argument.
 */
#include "proposalsigner.h"

#include "data/dataset.h"
#include "data/proposalstore.h"

namespace signing {

namespace {

// Visits every row from first to last, then puts the cursor back where it was. A dataset that is
// closed, empty or not in Browse state is skipped, so its cursor never moves during an edit.
template <typename F>
void eachRow(Dataset &ds, F &&visit)
{
    if (!ds.isActive() || ds.state() != DatasetState::Browse || ds.isEmpty())
        return;
    ControlsSuspended hold(ds);
    const auto mark = ds.bookmark();
    for (ds.first(); !ds.eof(); ds.next())
        visit(ds);
    if (ds.bookmarkValid(mark))
        ds.gotoBookmark(mark);
}

// A field the dataset lacks reads as empty text, the same as a blank one.
QString text(Dataset &ds, const char *field)
{
    const Field *f = ds.findField(field);
    return f ? f->asString().trimmed() : QString();
}

} // namespace

SignerIdentity signerIdentity(ProposalStore &store)
{
    SignerIdentity id;
    Dataset &header = store.QCabecalho;
    if (header.isActive() && !header.isEmpty()) {
        id.personType = text(header, "TIPOPESSOA").toUpper();
        id.number = text(header, "CNPJ_CPF");
    }
    eachRow(store.QQuadro, [&id](Dataset &ds) {
        // Only a partner marked "J" is left out; a blank or missing person type still counts as a
        // person.
        if (text(ds, "TIPOPESSOA").toUpper() != QLatin1String("J"))
            id.people.append({ text(ds, "CNPJ_CPF"), text(ds, "NOME"), QStringLiteral("sócio") });
    });
    eachRow(store.QRepresentante, [&id](Dataset &ds) {
        id.people.append(
            { text(ds, "CPF"), text(ds, "NOME"), QStringLiteral("representante legal") });
    });
    return id;
}

ChosenKey chooseKey(const std::vector<std::unique_ptr<SigningKey>> &keys,
    const SignerIdentity &identity, const QDateTime &now)
{
    if (keys.empty())
        throw SigningError(QStringLiteral("Nenhum certificado foi encontrado."));
    QString firstRefusal;
    for (const auto &key : keys) {
        ChosenKey chosen;
        // A borrowed pointer: the vector in `keys` must outlive the ChosenKey returned.
        chosen.key = key.get();
        chosen.certificate = readCertificate(key->certificate());
        chosen.check = checkCertificate(chosen.certificate, identity, now);
        // The order of `keys` decides. Later certificates are not even read once one is accepted.
        if (chosen.check.accepted)
            return chosen;
        if (firstRefusal.isEmpty())
            firstRefusal = chosen.check.message;
    }
    throw SigningError(firstRefusal + QStringLiteral(" A proposta não foi assinada."));
}

// `chosen` must come from chooseKey(), because its key is dereferenced without a test and its
// check result is not looked at again.
QByteArray signProposal(const QByteArray &pdf, const ChosenKey &chosen, const QDateTime &now)
{
    SignatureDetails details;
    details.name = chosen.certificate.holder;
    details.reason = QStringLiteral("Proposta comercial");
    details.time = now;
    return signPdf(pdf, *chosen.key, details);
}

} // namespace signing
