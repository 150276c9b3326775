// Writing an export so that it replaces its target whole or not at all.
#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <memory>

// Makes bytes the content of the file at path, creating or replacing it. The old file stays
// untouched until every byte is written. Once it is replaced, leftovers of earlier writes of
// the same file that were cut short (their temporary "NAME.XXXXXX" files, beginning as these
// bytes do) are removed. A link at path is replaced by the file; what it led to stays as it
// was (a link dropped among the runs never turns a report into a write elsewhere). Throws UserError
// naming the path and the system's reason when the file cannot be created ("Cannot create file
// ...") or written ("Cannot write file ...").
void replaceFileWith(const QString& path, const QByteArray& bytes);

// The same for bytes made as they are written (a long run's frames): the file is written
// piece by piece beside its target and replaces it on commit(), as replaceFileWith does.
// Destroyed before commit() (cancelled, or an error thrown on the way), the piece written so
// far is removed and the file at path stays as it was. Each throws UserError as
// replaceFileWith does: the constructor when the file cannot be created, write() and commit()
// when it cannot be written.
class FileReplacement {
public:
    explicit FileReplacement(const QString& path);
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    void write(const char* data, qint64 size);
    void write(const QByteArray& bytes) { write(bytes.constData(), bytes.size()); }
    void commit();

    struct Way;

private:
    std::unique_ptr<Way> m_way;
};
