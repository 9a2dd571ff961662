/*
 * Brings whole sets of rows in and out of the dataset. A file is turned into bytes, bytes into a
 * packet, and a packet, like a newly created empty one, ends in openWith, which fills the store
 * and builds the order and the view. Saving goes the other way, from the store's packet to the
 * writer, after any pending edit is settled. The steps that change the rows nest their reset
 * scopes, so views hear of one change even when an open closes the old data first.
 */
#include "datasetprivate.h"

#include "codepage.h"
#include "errors.h"
#include "fieldtypes.h"
#include "valueconversion.h"

#include "filewriter.h"
#include "packetwriter.h"

#include <QDir>
#include <QFile>

#include <algorithm>

using namespace conversion;

// Opening, loading, saving, closing and emptying a dataset, and undoing its logged changes.

// --- lifecycle -------------------------------------------------------------------------------

void Dataset::openWith(Packet &&p, std::vector<FieldInfo> fields, std::vector<int> keys)
{
    const ResetScope reset(*this);
    // The order of steps matters: sorting needs the fields and the key columns, and the view is
    // built from the sorted order. Callers have already closed the old data and compiled the
    // filter, if one is on.
    d->order = d->store.open(std::move(p));
    installFields(std::move(fields));
    d->keyColumns = std::move(keys);
    sortRecords();
    dropBuffer();
    // Logging is on again after each open, so setLogChanges(false) has to follow the open to have
    // effect.
    m_logChanges = true;
    setState(DatasetState::Browse);
    rebuildView(0);
    m_cur = rows().empty() ? -1 : 0;
    d->bof = true;
    d->eof = rows().empty();
}

void Dataset::CreateDataSet()
{
    const ResetScope reset(*this); // one reset for the close and the open
    close();
    if (d->decls.empty())
        fail(QStringLiteral("Missing field definitions"));
    std::vector<FieldInfo> fields = declaredLayout();
    Packet p;
    for (const FieldInfo &f : fields) {
        // Calculated fields get no column, so nothing is stored or saved for them.
        if (f.calculated)
            continue;
        PacketField column;
        column.name = f.name;
        column.attrName = f.name;
        column.type = f.type;
        // A wide column's WIDTH counts bytes, two for each character.
        column.width = f.type == FieldType::WideString ? 2 * f.width
            : fieldtypes::isText(f.type)               ? f.width
                                                       : 0;
        p.fields.push_back(std::move(column));
    }
    std::vector<int> keys = resolveKeys(fields);
    // compileFilter looks names up among the installed fields, so they go in before the open. A
    // copy is installed because openWith still needs the list. A bad filter throws here, while the
    // dataset is closed.
    if (d->filtered) {
        installFields(fields);
        compileFilter();
        d->filterActive = !d->terms.empty();
    }
    openWith(std::move(p), std::move(fields), std::move(keys));
}

void Dataset::LoadFromFile(const QString &path)
{
    const ResetScope reset(*this); // one reset for the close and the open
    close();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw DataError(QStringLiteral("Cannot open file \"%1\". %2")
                            .arg(QDir::toNativeSeparators(path), file.errorString()));
    // Mapped rather than read: the pages come from the page cache as the reader passes over
    // them, and no copy of the whole file is held beside the rows made of it. The mapping
    // goes with the file, once the rows are built. What cannot be mapped is read.
    if (file.size() > 0) {
        if (const uchar *mapped = file.map(0, file.size())) {
            loadFromBytes(
                std::string_view(reinterpret_cast<const char *>(mapped), std::size_t(file.size())));
            return;
        }
    }
    // An empty file also comes here and is reported by loadFromBytes as a missing packet. readAll
    // cannot report a failure itself, hence the check of file.error().
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw DataError(QStringLiteral("Cannot read file \"%1\". %2")
                            .arg(QDir::toNativeSeparators(path), file.errorString()));
    loadFromBytes(std::string_view(bytes.constData(), std::size_t(bytes.size())));
}

void Dataset::loadFromBytes(std::string_view bytes)
{
    const ResetScope reset(*this); // one reset for the close and the open
    close();
    static const QString missing = QStringLiteral("Missing data provider or data packet");
    if (bytes.empty())
        fail(missing);
    Packet p;
    try {
        p = packet::read(bytes);
    } catch (const DataError &e) {
        // This one message is raised again through the dataset's own fail; other reader errors
        // pass on unchanged.
        if (e.message() == missing)
            fail(missing);
        throw;
    }
    loadPacket(std::move(p));
}

void Dataset::loadPacket(Packet &&p)
{
    const ResetScope reset(*this);
    close();
    std::vector<FieldInfo> fields;
    if (d->decls.empty()) {
        // The file's own fields, under the names the reader made unique.
        for (std::size_t i = 0; i < p.fields.size(); ++i) {
            const PacketField &column = p.fields[i];
            FieldInfo f;
            f.name = column.name;
            f.type = column.type;
            // Undoes the doubling made in CreateDataSet: a wide column of 20 bytes gives a width
            // of 10.
            f.width = column.type == FieldType::WideString ? column.width / 2
                : column.type == FieldType::String         ? column.width
                                                           : 0;
            f.column = int(i);
            fields.push_back(std::move(f));
        }
    } else {
        fields = declaredLayout();
        // Declared fields decide the layout: each one that is not calculated must find a column by
        // folded name, in whatever order the packet has them. Columns that no declared field asks
        // for get no field.
        for (FieldInfo &f : fields) {
            if (f.calculated)
                continue;
            const std::string folded = foldName(f.name);
            const auto it = std::find_if(p.fields.begin(), p.fields.end(),
                [&](const PacketField &c) { return foldName(c.name) == folded; });
            if (it == p.fields.end())
                fail(QStringLiteral("Field '%1' not found").arg(nameText(f.name)));
            // Only the family has to agree, so a declared type may differ from the column's within
            // one family.
            if (fieldtypes::familyOf(f.type) != fieldtypes::familyOf(it->type))
                fail(QStringLiteral("Type mismatch for field '%1', expecting: %2 actual: %3")
                         .arg(nameText(f.name), fieldtypes::displayName(f.type, {}),
                             fieldtypes::displayName(it->type, it->subtype)));
            const int columnWidth = it->type == FieldType::WideString ? it->width / 2 : it->width;
            // The narrower limit wins: 50 declared over a column of 30 becomes 30, while 20 stays
            // 20. A column width of 0 sets no limit.
            if (fieldtypes::isText(f.type) && columnWidth > 0 && f.width > columnWidth)
                f.width = columnWidth;
            f.column = int(it - p.fields.begin());
        }
    }
    std::vector<int> keys = resolveKeys(fields);
    if (d->filtered) {
        installFields(fields);
        try {
            compileFilter();
        } catch (...) {
            // Puts back the layout of a closed dataset, so that a failed filter does not leave the
            // rejected packet's fields behind.
            installFields(d->decls.empty() ? std::vector<FieldInfo>() : declaredLayout());
            throw;
        }
        d->filterActive = !d->terms.empty();
    }
    openWith(std::move(p), std::move(fields), std::move(keys));
}

void Dataset::close()
{
    // Closing twice is harmless and announces nothing. The filter text and its switch are not
    // touched below, so they apply again at the next open.
    if (m_state == DatasetState::Closed)
        return;
    const ResetScope reset(*this);
    dropBuffer();
    d->store.clear();
    d->order.clear();
    d->view.clear();
    d->keyColumns.clear();
    m_cur = -1;
    d->bof = d->eof = true;
    // Fields taken from a file go with its data; declared ones return to their own layout.
    installFields(d->decls.empty() ? std::vector<FieldInfo>() : declaredLayout());
    setState(DatasetState::Closed);
}

Packet Dataset::takePacket()
{
    checkBrowseMode();
    if (!isActive())
        return {};
    const ResetScope reset(*this); // announced before the rows go
    // Taken before close(), which clears the store.
    Packet p = d->store.take();
    close();
    return p;
}

// Removes the rows but stays open with its fields, keys and filter. An edit in progress is
// dropped, not posted.
void Dataset::emptyDataSet()
{
    requireActive();
    const ResetScope reset(*this);
    dropBuffer();
    d->store.clearRows();
    d->order.clear();
    d->view.clear();
    m_cur = -1;
    d->bof = d->eof = true;
    setState(DatasetState::Browse);
}

bool Dataset::SaveToFile(const QString &path, DataFormat format)
{
    checkBrowseMode();
    if (!isActive())
        return false;
    // The extension overrides only the binary format, in upper or lower case; another format asked
    // for is kept whatever the file is called.
    if (format == DataFormat::dfBinary && path.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive))
        format = DataFormat::dfXML;
    packet::writeFile(path, d->store.packet(), format, m_logChanges, &d->store.changeLogText());
    return true;
}

std::string Dataset::saveToBytes(DataFormat format)
{
    checkBrowseMode();
    if (!isActive())
        return {};
    return packet::write(d->store.packet(), format, m_logChanges);
}

// --- change log ------------------------------------------------------------------------------

void Dataset::setLogChanges(bool on)
{
    m_logChanges = on;
}

void Dataset::cancelUpdates()
{
    if (!isActive())
        return;
    const ResetScope reset(*this);
    dropBuffer();
    setState(DatasetState::Browse);
    // The current row is remembered by bookmark, since the store hands back a new list of records
    // below. 0 stands for no current row.
    const Bookmark current = m_cur >= 0 && std::size_t(m_cur) < rows().size()
        ? d->store.meta(rows()[std::size_t(m_cur)]).bookmark
        : 0;

    d->order = d->store.cancelUpdates();
    // The list from the store must be sorted and the view rebuilt before viewIndexOf can give a
    // row number.
    sortRecords();
    rebuildView(0);
    const auto found = d->store.find(current);
    const int row = found ? viewIndexOf(*found) : -1;
    // When the remembered record is gone or hidden by the filter, the first row becomes current,
    // or -1 if there are none.
    m_cur = row >= 0 ? row : (rows().empty() ? -1 : 0);
    d->bof = d->eof = rows().empty();
}

const Packet &Dataset::packet() const
{
    return d->store.packet();
}
