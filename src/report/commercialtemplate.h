#pragma once

#include "bands.h"

#include <cstddef>

namespace report {

// An item of the template that a run changes, held by its place in its band: the bands'
// lists do not change once the template is built.
class ItemHandle final
{
public:
    ItemHandle() = default;
    ItemHandle(bands::BandDef &band, std::size_t index)
        : m_band(&band)
        , m_index(index)
    { }
    bands::ItemDef &operator*() const { return m_band->items[m_index]; }
    bands::ItemDef *operator->() const { return &m_band->items[m_index]; }

private:
    bands::BandDef *m_band = nullptr;
    std::size_t m_index = 0;
};

// The five bands as the template holds them, before any run changes them, and the items a
// run changes.
struct CommercialTemplate
{
    CommercialTemplate();
    CommercialTemplate(const CommercialTemplate &) = delete;
    CommercialTemplate &operator=(const CommercialTemplate &) = delete;

    bands::BandDef title;
    bands::BandDef groupHeader;
    bands::BandDef detail;
    bands::BandDef groupFooter;
    bands::BandDef summary;

    // title
    ItemHandle heading;   // QRLabel1
    ItemHandle licitacao; // QRLLicitacao
    ItemHandle entity;    // QRDBText4

    // lot heading
    ItemHandle maximumHeading; // QRLabel13
    ItemHandle offerHeading;   // QRlblVlrProposta
    ItemHandle brandHeading;   // QRlblMarcaEsp

    // item row
    ItemHandle maximum; // QRDBText13
    ItemHandle brand;   // QRDBText16

    // lot footer
    ItemHandle lotCaption;      // QRLabel17
    ItemHandle lotNumber;       // QRDBText8
    ItemHandle lotValueCaption; // QRLabel3
    ItemHandle lotValue;        // QRLabel4

    // summary
    ItemHandle totalCaption; // QRLabel18
    ItemHandle validUntil;   // QRLPrazoMaxValidade
    ItemHandle validity;     // QRLdtvalidade
    ItemHandle proposalDate; // QRLdtProposta
    ItemHandle total;        // QRLabel5
    ItemHandle deliveryTerm; // QRLPrazoMaxMaterial
    ItemHandle paymentTerms; // qrFormaPagto
};

} // namespace report
