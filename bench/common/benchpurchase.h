#pragma once

// What the benchmarks share: a messenger that prints instead of asking, and a purchase of
// generated items written the way the entity hands it over.

#include "data/dataset.h"
#include "data/messenger.h"
#include "data/proposalstore.h"
#include "proposal/header.h"

#include <QString>
#include <QVariant>

#include <cstdio>

namespace bench {

// Whatever the program says is printed; a question is answered `answer`.
class PrintingMessenger final : public Messenger
{
public:
    int messages = 0;
    bool answer = false;
    void warning(const QString &text) override { print("warning", text); }
    void notice(const QString &text) override { print("notice", text); }
    bool confirm(const QString &text) override
    {
        if (answer)
            return true;
        print("confirm", text);
        return false;
    }
    void information(const QString &text) override { print("information", text); }
    void error(const QString &text) override { print("error", text); }

private:
    void print(const char *kind, const QString &text)
    {
        ++messages;
        std::fprintf(stderr, "%s: %s\n", kind, qPrintable(text));
    }
};

inline void set(Dataset &ds, const char *field, const QVariant &value)
{
    ds.fieldByName(field).setAsVariant(value);
}

struct ItemOptions
{
    QString formaApuracao = QStringLiteral("I"); // "G": judged per lot
    bool validaMarcaEsp = true;
    bool priced = false;     // two items in three carry an offer
    bool percentual = false; // offers are percentages ("S")
};

inline constexpr int LotSize = 25;

// The item file of `items` items in lots of 25, written with the program's own dataset layer
// and without a change log, into the store's folder.
inline void writeItems(ProposalStore &store, int items, const ItemOptions &options = {})
{
    store.FCarregamentoInicial = true;
    Dataset &c = store.QComercial;
    c.CreateDataSet();
    c.setLogChanges(false);
    ControlsSuspended hold(c);
    for (int i = 0; i < items; ++i) {
        const int lote = i / LotSize + 1, ordem = i % LotSize + 1;
        c.append();
        set(c, "FORNECEDOR", 1547);
        set(c, "ENTIDADE", 38);
        set(c, "NOMEENTIDADE", QStringLiteral("Prefeitura Municipal de Vale Sereno"));
        set(c, "EXERCICIO", 2025);
        set(c, "TIPOLICITACAO", 6);
        set(c, "LICITACAO", QStringLiteral("23/2025"));
        set(c, "FORMAAPURACAO", options.formaApuracao);
        set(c, "DESCTIPOLICITACAO", QStringLiteral("Pregão Eletrônico"));
        set(c, "LOTE", lote);
        set(c, "ORDEM", ordem);
        set(c, "DESCITEM",
            QStringLiteral("Item %1 do lote %2: material de consumo conforme especificação "
                           "técnica do termo de referência, com garantia mínima de 12 meses.")
                .arg(ordem)
                .arg(lote));
        set(c, "UNIDADE", QStringLiteral("UN"));
        set(c, "QUANTIDADE", double(10 + i % 90));
        set(c, "VALORMAXIMO", 1.25 + (i % 400) * 0.37);
        if (options.priced && i % 3)
            set(c, "VALORPROPOSTA", 1.0 + (i % 200) * 0.25);
        set(c, "NUMEROLICITACAO", 23);
        set(c, "TIPOPESSOA", QStringLiteral("J"));
        set(c, "NOME_FORNECEDOR", QStringLiteral("Papelaria e Distribuidora Horizonte Ltda"));
        set(c, "NOME_CONTATO", QStringLiteral("Ana Paula Ferreira"));
        set(c, "CNPJ_CPF", QStringLiteral("11222333000181"));
        set(c, "FORMAPAGTO", QStringLiteral("Pagamento em até 30 dias após a entrega."));
        set(c, "PRAZOENTREGA", 15);
        set(c, "VALIDADE", 60);
        set(c, "TIPO", 0);
        set(c, "DESCLOTE", QStringLiteral("Lote %1").arg(lote));
        set(c, "VALIDAMARCAESP", options.validaMarcaEsp);
        set(c, "PERCENTUAL", options.percentual ? QStringLiteral("S") : QStringLiteral("N"));
        c.post();
    }
    c.SaveToFile(store.path(DataFile::Comercial));
}

// The store's start-up as the window runs it (the loaders and the header), without a window:
// the anchor of the benchmarks that time work on a purchase already open.
inline void storeStartUp(ProposalStore &store)
{
    store.FCarregamentoInicial = true;
    store.qAux.CreateDataSet();
    store.CarregaComercial();
    store.CarregaTecnica();
    store.QQuadroAux.CreateDataSet();
    store.QQuadro.CreateDataSet();
    store.CarregaQuadroSocio();
    store.QRepresentante.CreateDataSet();
    store.CarregaRepresentante();
    CarregaCabecalho(store, {}, {});
    store.FCarregamentoInicial = false;
}

} // namespace bench
