#pragma once

#include "data/proposalstore.h"

#include <QByteArray>

#include <utility>
#include <vector>

// Takes back the last bulk change of the items (zero-all, a spreadsheet import, a catalogue
// fill): the item files as they were on disk right before it, written back on request.
//
// A command that changes many rows at once calls remember() after the user agreed and right
// before it applies the change; nothing else is needed. Only the last change is kept: a later
// remember() replaces what an earlier one took.
class BulkUndo final
{
public:
    // Takes the bytes of the files the item saves write (the commercial files and
    // Tecnica.xml that are writable() and present), as they are on disk now. Throws
    // DataError when one of them cannot be read; what was taken before is then kept.
    void remember(const ProposalStore &store);

    bool canUndo() const { return !m_files.empty(); }
    // Drops what was taken.
    void forget() { m_files.clear(); }

    // Writes the files back through the store's safe write (ProposalStore::writeFileBytes)
    // and reads them again (ProposalStore::reload), which drops pending edits of the items.
    // The files are forgotten once written. A failed write throws what the store throws and
    // keeps them, so that the undo can be tried again; a failed reload throws what reload()
    // throws. Without anything taken it does nothing.
    void restore(ProposalStore &store);

private:
    std::vector<std::pair<DataFile, QByteArray>> m_files;
};
