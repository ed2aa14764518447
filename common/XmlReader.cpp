#include "common/XmlReader.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QVector>

CXmlReader::CXmlReader() = default;

CXmlReader::~CXmlReader()
{
    reader.clear();
}

QString CXmlReader::readElementValue(const QString& filePath, const QString& elementPath, const QString& name)
{
    QString result;
    if (!setElementPath(elementPath))
        return result;

    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return result;

    setDevice(&file);
    if (descendPath(QString())) {
        const QString parent = reader.name().toString();
        if (findChildElement(parent, name))
            result = reader.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
    }
    reader.setDevice(nullptr);
    file.close();
    return result;
}

bool CXmlReader::setElementPath(const QString& elementPath)
{
    path = elementPath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return !path.isEmpty();
}

void CXmlReader::setDevice(QIODevice* device)
{
    reader.clear();
    reader.setDevice(device);
}

QStringList CXmlReader::readValueList(const QString& filePath, const QString& elementPath,
                                      const QString& attributeName, const QString& filter)
{
    QStringList values;
    if (!setElementPath(elementPath))
        return values;
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return values;
    setDevice(&file);
    if (descendPath(QString())) {
        const QString matched = reader.name().toString();
        // The items are named like the first element that follows: normally the first child.
        QString item;
        while (!reader.atEnd() && item.isEmpty()) {
            const QXmlStreamReader::TokenType token = reader.readNext();
            if (token == QXmlStreamReader::EndElement)
                break;   // an empty element holds no items
            if (token == QXmlStreamReader::StartElement)
                item = reader.name().toString();
        }
        while (!item.isEmpty()) {
            if (reader.isEndElement() && reader.name() == matched)
                break;
            if (reader.isStartElement() && reader.name() == item) {
                const QString value = reader.attributes().value(attributeName).toString();
                if (!value.isEmpty() && (filter.isEmpty() || value.contains(filter, Qt::CaseInsensitive)))
                    values << value;
            }
            if (reader.atEnd())
                break;
            reader.readNext();
        }
    }
    setDevice(nullptr);
    file.close();
    return values;
}

bool CXmlReader::findElementWithAttribute(const QString& endName, const QString& value,
                                          const QString& attributeName)
{
    if (value.isEmpty() || endName.isEmpty())
        return false;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (reader.attributes().value(attributeName).compare(value, Qt::CaseInsensitive) == 0)
                return true;
        } else if (token == QXmlStreamReader::EndElement) {
            if (reader.name() == endName)
                return false;
        }
    }
    return false;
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

QList<QPair<QString, QString>> CXmlReader::salvageTexts(const QString& filePath, const QString& parentName)
{
    QList<QPair<QString, QString>> found;
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return found;
    const QString text = QString::fromUtf8(file.readAll());
    QSet<QString> seen;
    const auto keep = [&](const QString& name, const QString& value) {
        const QString folded = name.toLower();
        if (folded == parentName.toLower() || seen.contains(folded))
            return;
        seen.insert(folded);
        found.append({name, value});
    };

    // Up to the damage: leaf elements inside the parent, kept once their end is read.
    struct Open {
        QString name;
        QString text;
        bool hasChild = false;
    };
    QVector<Open> open;
    int parentDepth = -1;   // depth of the parent in `open`, -1 before it
    bool parentDone = false;
    QXmlStreamReader reader(text);
    while (!reader.atEnd() && !parentDone) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            if (!open.isEmpty())
                open.last().hasChild = true;
            open.append({reader.name().toString(), QString(), false});
            if (parentDepth < 0 && open.last().name.compare(parentName, Qt::CaseInsensitive) == 0)
                parentDepth = open.size() - 1;
            break;
        case QXmlStreamReader::Characters:
            if (!open.isEmpty())
                open.last().text += reader.text();
            break;
        case QXmlStreamReader::EndElement: {
            const Open element = open.takeLast();
            if (parentDepth >= 0 && open.size() > parentDepth && !element.hasChild)
                keep(element.name, element.text);
            parentDone = parentDepth >= 0 && open.size() == parentDepth;
            break;
        }
        default:
            break;
        }
    }
    if (!reader.hasError())
        return found;

    // After it: every simple element that reads well on its own.
    static const QRegularExpression simple(QStringLiteral(R"(<([A-Za-z_][\w.-]*)>[^<]*</\1\s*>)"));
    const int from = int(qBound<qint64>(0, reader.characterOffset(), text.size()));
    auto matches = simple.globalMatch(text, from);
    while (matches.hasNext()) {
        const QRegularExpressionMatch m = matches.next();
        QXmlStreamReader alone(m.captured(0));
        if (alone.readNextStartElement()) {
            const QString value = alone.readElementText();
            if (!alone.hasError())
                keep(m.captured(1), value);
        }
    }
    return found;
}
