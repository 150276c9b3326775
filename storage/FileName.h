// How an export forces its file extension onto the name the user chose.
#pragma once

#include <QString>

// The extension is the part of the name from its last "." on, when that "." comes after the
// last "\", the last ":" and the last "/"; it is replaced by ext (which includes its "."). A
// name without such a "." gets ext appended. So C:\my.data\run and /home/u/my.data/run keep
// their folder and become run.txt.
QString forceExtension(const QString& name, const QString& ext);
