#pragma once

#include "XlsxReader.h"

class ZipArchive;

// Whether the archive is an OpenDocument spreadsheet (.ods).
bool isOds(ZipArchive &zip);

// The first sheet of an OpenDocument spreadsheet: numbers as the digits they hold (office:value), every
// other cell as the sheet shows it (its paragraphs, joined by line breaks). Repeated rows and columns are
// counted, never spread out, where they are empty: a sheet that ends in a million empty rows costs nothing.
SheetRowsRead readOds(ZipArchive &zip);
