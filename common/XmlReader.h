#pragma once
// Reads XML files in a single forward pass: one element's text, a list of attribute values,
// or, through the stream, whatever follows an element the path or an attribute leads to.
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QXmlStreamReader>

class CXmlReader
{
public:
    CXmlReader();
    ~CXmlReader();

    /** Text of the first element `name` inside the element that `elementPath`
     *  ("A/B", names compared without case) leads to; empty when anything is missing. */
    QString readElementValue(const QString& filePath, const QString& elementPath, const QString& name);

    /** What can still be read of a damaged file: the texts of the elements without child
     *  elements below the first element `parentName` (without case), in file order, the
     *  first of each name (without case) only. Up to the damage they are read as usual;
     *  after it, each "<name>text</name>" that parses on its own counts. */
    static QList<QPair<QString, QString>> salvageTexts(const QString& filePath, const QString& parentName);

    /** The attribute `attributeName` of each item inside the first element that
     *  `elementPath` leads to, in file order: the items are the elements named like that
     *  element's first child (exact case); empty values, and with a `filter` those not
     *  containing it (without case), are left out. Empty when the file does not open or the
     *  path is not found; what comes before a damage in the file is read. */
    QStringList readValueList(const QString& filePath, const QString& elementPath, const QString& attributeName,
                              const QString& filter = QString());

    /** The element path: `path` split at "/", empty parts dropped; false when none is left. */
    bool setElementPath(const QString& path);
    /** Points the reader at `device` from where it stands (null: at nothing). */
    void setDevice(QIODevice* device);
    /** The stream the reader reads, for reading on token by token. */
    QXmlStreamReader& stream() { return reader; }

    /** Reads on until the element path is matched; false when the end element
     *  `endName` or the end of input comes first. */
    bool descendPath(const QString& endName);
    /** Reads on to the next start element `name` before the end of `parentName`. */
    bool findChildElement(const QString& parentName, const QString& name);
    /** Reads on to the next start element whose attribute `attributeName` equals `value`
     *  without case; false at once for an empty `value` or `endName`, and false at the end
     *  element `endName` (exact case) or the end of input. */
    bool findElementWithAttribute(const QString& endName, const QString& value, const QString& attributeName);

private:
    QXmlStreamReader reader;
    QStringList path;
};
