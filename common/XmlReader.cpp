#include "common/XmlReader.h"

#include <QFile>

CXmlReader::CXmlReader() = default;

CXmlReader::~CXmlReader()
{
    reader.clear();
}

QString CXmlReader::readElementValue(const QString& filePath, const QString& elementPath, const QString& name)
{
    QString result;
    path.clear();
    path = elementPath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (path.isEmpty())
        return result;

    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return result;

    reader.clear();
    reader.setDevice(&file);
    if (descendPath(QString())) {
        const QString parent = reader.name().toString();
        if (findChildElement(parent, name))
            result = reader.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
    }
    reader.setDevice(nullptr);
    file.close();
    return result;
}

bool CXmlReader::descendPath(const QString& endName)
{
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (path.isEmpty())
                continue;
            const QString here = reader.name().toString();
            if (here.compare(path.first(), Qt::CaseInsensitive) != 0)
                continue;   // its children are searched as the loop goes on
            const QString matched = path.takeFirst();
            if (path.isEmpty())
                return true;
            if (descendPath(here))
                return true;
            path.prepend(matched);
        } else if (token == QXmlStreamReader::EndElement) {
            if (reader.name() == endName)
                break;
        }
    }
    return false;
}

bool CXmlReader::findChildElement(const QString& parentName, const QString& name)
{
    if (name.isEmpty() || parentName.isEmpty())
        return false;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (reader.name().compare(name, Qt::CaseInsensitive) == 0)
                return true;
        } else if (token == QXmlStreamReader::EndElement) {
            if (reader.name() == parentName)
                return false;
        }
    }
    return false;
}
