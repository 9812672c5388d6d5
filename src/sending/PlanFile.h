#pragma once

#include "RunPlan.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>

// plan.json in the data folder: a plan waiting for its time, so that a quit and a restart keep it. Written
// through the checked save (never half a file); a file that does not read as a plan is moved aside as
// plan.json.damaged-<time>, as the settings file is, and never overwritten. Plain functions of the file,
// for a worker thread.
class PlanFile
{
public:
    struct Kept
    {
        QString runName;
        RunPlan::Frozen frozen;
        bool operator==(const Kept &) const = default;
    };
    struct Read
    {
        std::optional<Kept> plan;
        // Where a file that did not read went.
        std::optional<QString> keptAs;
    };

    static QString defaultPath();
    static QByteArray encode(const Kept &kept);
    static std::optional<Kept> decode(const QByteArray &bytes);

    // No file: no plan.
    static Read read(const QString &path, const QDateTime &now);
    // Why the plan could not be written, or nothing.
    static std::optional<QString> write(const QString &path, const Kept &kept, const QDateTime &now);
    static std::optional<QString> remove(const QString &path);
};
