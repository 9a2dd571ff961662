#pragma once

// The start-up sequence of the program (runStartup), without a window: each guarded block's
// error collected instead of shown. Tests that need a store "as the program starts it" call
// this on a store whose rules are installed.

#include "data/errors.h"
#include "data/packet.h"
#include "data/proposalstore.h"
#include "proposal/startup.h"
#include "recordingmessenger.h"

#include <QString>
#include <QStringList>

#include <string_view>

namespace fixture {

struct StartupResult
{
    QString commercialError; // the start-up ends there when not empty
    QStringList blockErrors; // the guarded blocks' messages, in order
};

// The loading phase ends here, as the window's show would end it.
inline StartupResult startUp(ProposalStore &store)
{
    RecordingMessenger messenger;
    StartupSteps noWindow;
    runStartup(store, messenger, noWindow);
    store.FCarregamentoInicial = false;
    StartupResult result;
    result.commercialError = messenger.texts(RecordingMessenger::Kind::Error).join(u'\n');
    result.blockErrors = messenger.texts(RecordingMessenger::Kind::Notice);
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
