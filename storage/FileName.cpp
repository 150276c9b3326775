// How an export forces its file extension onto the name the user chose.
#include "storage/FileName.h"

#include <algorithm>

QString forceExtension(const QString& name, const QString& ext)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    // "/" counts as a separator too, or a dot in a Unix folder name would be taken for the
    // extension and the file would land beside that folder.
    const qsizetype separator =
        std::max({name.lastIndexOf(u'\\'), name.lastIndexOf(u':'), name.lastIndexOf(u'/')});
    if (dot >= 0 && dot > separator)
        return name.left(dot) + ext;
    return name + ext;
}
