#pragma once

#include <QtGlobal>
#include <functional>

// Runs work(from, to) over the places [0, count) in slices of `slice`, on every core, and returns when all
// are done. For work whose items are independent and each a noticeable cost: reading phone numbers, parsing
// files.
void inSlices(qsizetype count, qsizetype slice, const std::function<void(qsizetype from, qsizetype to)> &work);
