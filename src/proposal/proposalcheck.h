#pragma once

#include "data/dataset.h"

#include <QDate>
#include <QList>
#include <QString>

#include <array>

class ProposalStore;

// Where a problem lies, for the window to take the user there.
struct ProblemPlace
{
    enum class Kind { Header, Item, Technical };
    Kind kind = Kind::Header;
    QString field;    // the field of QCabecalho (Header) or of QComercial (Item) concerned
    Bookmark row = 0; // the row of QComercial (Item) or QTecnica (Technical)
    // The row's key as the check read it, so that the row is found again after a reload:
    // LOTE and ORDEM of an item, LOTE, ORDEM, GRUPO and ITEMTECNICA of a criterion. None
    // (keySize 0) when a key field held no whole number.
    std::array<qint64, 4> key {};
    int keySize = 0;
};

struct Problem
{
    // Errors are what the save command refuses; warnings what it lets through.
    enum class Severity { Error, Warning };
    Severity severity = Severity::Error;
    QString where;   // "Cabeçalho", "Lote 2, item 3", "Proposta Técnica"
    QString message; // the save command's own text where it has one
    ProblemPlace place;
};

// Every problem of the proposal at once, in the order header, items (lot and order
// sequence), technical criteria; nothing is saved and the current rows are kept (a pending
// item edit is posted first, as the grid does on leaving a cell).
//
// Errors, as the save command would find them from the stored values:
//  - header: a CPF or CNPJ whose check digits fail; no person type; a number of fewer than
//    8 characters; an empty name;
//  - when VALIDAMARCAESP: each item priced above 0 without a brand (OBSPROPOSTA);
//  - when FORMAAPURACAO is "G": each lot of more than one item that is priced in part.
// Warnings: each item without an offer (above 0), outside the lots already reported; a lot
// with no offer at all; validity dates before `today`; in the unit-price mode and outside
// quotations, offers above the maximum and offers under a tenth of it; each technical
// criterion without a marked option (outside quotations).
QList<Problem> checkProposal(ProposalStore &store, QDate today = QDate::currentDate());
