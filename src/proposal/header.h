#pragma once

#include <QString>

#include <functional>

class Dataset;
class ProposalStore;

// The supplier header: one row in QCabecalho, kept in the first item row of QComercial (in
// LOTE, ORDEM order), which is what the item files carry.

// Creates the header row from the first item row. Does nothing when QComercial holds no
// rows (QCabecalho then stays closed). Otherwise: moves QComercial to its first row, creates
// QCabecalho empty, calls `partnerStates` then `representativeStates` (either may be
// empty), appends a row with QCabecalho's controls suspended, copies every QComercial field
// that QCabecalho also has (nulls stay null; each assignment still emits fieldAssigned, so
// the logic that follows the person type sees it) and posts it, which replicates it back
// and so saves the item files once. Throws what the post and the save throw; the controls
// are resumed in every case.
void CarregaCabecalho(ProposalStore &store, const std::function<void()> &partnerStates,
    const std::function<void()> &representativeStates);

// Writes the header into the first item row and posts it (which saves the item files),
// then returns to the row that was current. Moving to the first row first posts a pending
// edit of another item row. Does nothing while QComercial or QCabecalho is closed or
// empty. Throws what the posts and saves throw, leaving the item dataset on its first row.
void ReplicaDados(ProposalStore &store);

// The banner over the window, from the current row of `row` (QComercial, or QTecnica when
// the technical file is loaded), each field read as text, a null giving nothing:
// NOMEENTIDADE CR DESCTIPOLICITACAO "   " NUMEROLICITACAO " / " EXERCICIO CR CR
// fcnpjCpf "  -  " NOME_FORNECEDOR CR "Contato: " NOME_CONTATO (CR is character 13).
QString bannerText(const Dataset &row, const QString &fcnpjCpf);

// The start-up's FCNPJ_CPF: FormataCNPJ_CPF of the current row's TIPOPESSOA and CNPJ_CPF;
// empty for a closed or empty dataset, or a person type other than "F", "S" and "J".
QString startupCnpjCpf(const Dataset &row);
