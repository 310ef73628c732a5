#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

// Bytes of the text in UTF-8, as it travels on the bus.
qsizetype utf8Length(QStringView text);

// The log of the operations received, as OperationLog returns it. It keeps
// at most MaxRows rows and MaxBytes bytes (UTF-8), dropping the oldest first;
// a row longer than MaxRowChars keeps its start and says how long it was. An
// OperationLog reply therefore stays far below the size of one D-Bus message.
class ReceivedOperations
{
public:
    static constexpr int MaxRows = 1000;
    static constexpr qsizetype MaxBytes = qsizetype{2} * 1024 * 1024;
    static constexpr qsizetype MaxRowChars = 4096;

    // Adds a row and returns it as kept (cut when it is too long).
    QString append(const QString& row);
    const QStringList& rows() const { return m_rows; }
    void clear();

private:
    static QString cut(const QString& row);

    QStringList m_rows;
    qsizetype m_bytes = 0; // UTF-8 bytes of the rows
};
