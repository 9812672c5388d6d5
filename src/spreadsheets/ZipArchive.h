#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QSet>
#include <QString>
#include <memory>
#include <optional>
#include <quazip.h>

class QIODevice;

// A zip archive held in memory (an .xlsx or .ods file), read one entry at a time.
class ZipArchive
{
public:
    explicit ZipArchive(const QByteArray &bytes);
    ~ZipArchive();
    ZipArchive(const ZipArchive &) = delete;
    ZipArchive &operator=(const ZipArchive &) = delete;

    // Whether the archive's directory could be read.
    bool isOpen() const { return m_open; }
    bool contains(const QString &name) const { return m_names.contains(name); }
    // The whole entry, or nothing when it is absent, larger than `limit` unpacked, or damaged.
    std::optional<QByteArray> read(const QString &name, qint64 limit = 256LL * 1024 * 1024);
    // The entry as a device to read in pieces (a damaged one ends early, with an error), or nothing when it
    // is absent. One entry may be open at a time, while the archive lives.
    std::unique_ptr<QIODevice> open(const QString &name);

private:
    QByteArray m_bytes;
    QBuffer m_buffer;
    QuaZip m_zip;
    QSet<QString> m_names;
    bool m_open = false;
};
