#pragma once
// Reads one element's text out of an XML file in a single forward pass.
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

    /** Reads on until the element path is matched; false when the end element
     *  `endName` or the end of input comes first. */
    bool descendPath(const QString& endName);
    /** Reads on to the next start element `name` before the end of `parentName`. */
    bool findChildElement(const QString& parentName, const QString& name);

private:
    QXmlStreamReader reader;
    QStringList path;
};
