/*
 * Holds a zip archive in memory and unpacks its entries. The constructor lists the entry names
 * once, so lookups of absent names end at the set. read() takes its device from open(), and both
 * move the archive's one current-file position, which is why entries are read in turn.
 */
#include "ZipArchive.h"

#include <quazipfile.h>

ZipArchive::ZipArchive(const QByteArray &bytes)
    : m_bytes(bytes)
    , m_buffer(&m_bytes)
    , m_zip(&m_buffer)
{
    m_buffer.open(QIODevice::ReadOnly);
    m_open = m_zip.open(QuaZip::mdUnzip);
    if (!m_open)
        return;
    const QStringList names = m_zip.getFileNameList();
    m_names = QSet<QString>(names.cbegin(), names.cend());
    m_open = m_zip.getZipError() == UNZ_OK;
}

ZipArchive::~ZipArchive()
{
    if (m_open)
        m_zip.close();
}

std::unique_ptr<QIODevice> ZipArchive::open(const QString &name)
{
    if (!m_open || !contains(name) || !m_zip.setCurrentFile(name))
        return nullptr;
    auto file = std::make_unique<QuaZipFile>(&m_zip);
    if (!file->open(QIODevice::ReadOnly))
        return nullptr;
    return file;
}

std::optional<QByteArray> ZipArchive::read(const QString &name, qint64 limit)
{
    std::unique_ptr<QIODevice> device = open(name);
    if (!device)
        return std::nullopt;
    auto *file = static_cast<QuaZipFile *>(device.get());
    if (file->usize() > limit)
        return std::nullopt;
    // Asking for one byte past the limit catches an entry that unpacks to more than its declared
    // size: with a limit of 10, an 11-byte result is refused.
    QByteArray bytes = file->read(limit + 1);
    if (bytes.size() > limit || file->getZipError() != UNZ_OK)
        return std::nullopt;
    // Closing checks the entry's checksum.
    file->close();
    if (file->getZipError() != UNZ_OK)
        return std::nullopt;
    return bytes;
}
