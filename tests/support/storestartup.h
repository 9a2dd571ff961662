#pragma once

// The start-up sequence of the main window, without the window: the loaders in their order,
// each guarded block's error collected instead of shown, then the header. Tests that need a
// store "as the program starts it" call this.

#include "data/errors.h"
#include "data/packet.h"
#include "data/proposalstore.h"
#include "proposal/header.h"

#include <QString>
#include <QStringList>

#include <string_view>

namespace fixture {

struct StartupResult
{
    QString commercialError; // the start-up ends there when not empty
    QStringList blockErrors; // the guarded blocks' messages, in order
};

inline QString errorText(const std::exception &e)
{
    if (const auto *app = dynamic_cast<const AppError *>(&e))
        return app->message();
    return QString::fromLocal8Bit(e.what());
}

inline StartupResult startUp(ProposalStore &store)
{
    StartupResult result;
    store.FCarregamentoInicial = true;
    store.qAux.CreateDataSet();
    try {
        store.CarregaComercial();
    } catch (const std::exception &e) {
        result.commercialError = errorText(e);
        store.FCarregamentoInicial = false;
        return result;
    }
    try {
        store.CarregaTecnica();
    } catch (const std::exception &e) {
        result.blockErrors << QStringLiteral("Falha ao carregar a Proposta Técnica. Erro: ")
                + errorText(e);
    }
    try {
        store.QQuadroAux.CreateDataSet();
        store.QQuadro.CreateDataSet();
        store.CarregaQuadroSocio();
    } catch (const std::exception &e) {
        result.blockErrors << QStringLiteral("Falha ao carregar o Quadro de Sócios. Erro: ")
                + errorText(e);
    }
    try {
        store.QRepresentante.CreateDataSet();
        store.CarregaRepresentante();
    } catch (const std::exception &e) {
        result.blockErrors << QStringLiteral("Falha ao carregar os Representantes. Erro: ")
                + errorText(e);
    }
    try {
        CarregaCabecalho(store, {}, {});
    } catch (const std::exception &e) {
        result.commercialError = errorText(e);
    }
    store.FCarregamentoInicial = false;
    return result;
}

// A data file's bytes parsed by the codec; an unreadable file throws DataError.
inline Packet readPacket(const QByteArray &bytes)
{
    return packet::read(std::string_view(bytes.constData(), std::size_t(bytes.size())));
}

inline int fieldIndex(const Packet &p, std::string_view name)
{
    for (std::size_t i = 0; i < p.fields.size(); ++i)
        if (p.fields[i].name == name)
            return int(i);
    return -1;
}

// The value of a field in the n-th live record (from 0, in record order), as text; a null
// or a missing field gives the empty text.
inline QString liveText(const Packet &p, int n, std::string_view name)
{
    const int f = fieldIndex(p, name);
    for (const PacketRecord &r : p.records) {
        if (!RowState::isLive(r.state))
            continue;
        if (n-- == 0)
            return f < 0 ? QString() : r.values[std::size_t(f)].toString();
    }
    return QString();
}

inline int liveCount(const Packet &p)
{
    int n = 0;
    for (const PacketRecord &r : p.records)
        n += RowState::isLive(r.state) ? 1 : 0;
    return n;
}

} // namespace fixture
