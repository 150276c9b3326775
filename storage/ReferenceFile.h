// Reads a reference advance curve from one of the program's own exports: the text export
// (*.txt) or the XML export (*.vantorell), strictly, so that a file that is not one of them is
// refused with the line or element at fault instead of giving a curve that means nothing.
#pragma once

#include "core/ReferenceCurve.h"

#include <QByteArray>
#include <QString>

// Reads the file at path. Throws UserError "Cannot read reference \"<path>\": <where>: <what>"
// when it cannot be read, is empty, is neither export, holds a malformed line or element, or
// holds no bin.
ReferenceCurve readReferenceFile(const QString& path);

// The same for bytes already read; path only names the file in the error.
ReferenceCurve readReferenceBytes(const QString& path, const QByteArray& bytes);
