#include "common/XmlDocument.h"

#include "common/FileUtils.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextCodec>
#include <QTextStream>

namespace {

// Writes `doc` atomically: a crash half way leaves the old file in place.
bool writeDocument(const QDomDocument& doc, const QString& path, int indent)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QTextStream stream(&file);
    stream.setCodec(QTextCodec::codecForName("UTF-8"));
    doc.save(stream, indent, QDomNode::EncodingFromTextStream);
    stream.flush();
    return file.commit();
}

bool parses(const QString& path, const QString& rootTag, QDomDocument* into)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QDomDocument doc;
    if (!doc.setContent(&file, false))
        return false;
    if (doc.documentElement().tagName().compare(rootTag, Qt::CaseInsensitive) != 0)
        return false;
    if (into)
        *into = doc;
    return true;
}

}  // namespace

CXmlDocument::CXmlDocument(const QString& filePath)
    : path(filePath), rootTag(rootTagFor(filePath))
{
    if (!load()) {
        // A damaged file is kept aside for the user, never deleted.
        if (keepAsideIfDamaged(path, rootTag).isEmpty() && QFileInfo::exists(path))
            return;   // could not be moved: leave it untouched and stay invalid
        valid = load();
    }
}

CXmlDocument::~CXmlDocument()
{
    // An invalid document is not written back, so an unreadable file stays as it was.
    if (valid)
        save();
}

QString CXmlDocument::rootTagFor(const QString& filePath)
{
    return QFileInfo(filePath).completeBaseName();
}

bool CXmlDocument::load()
{
    createIfMissing(path, rootTag);
    valid = parses(path, rootTag, &doc);
    return valid;
}

bool CXmlDocument::save()
{
    return writeDocument(doc, path, 4);
}

void CXmlDocument::createIfMissing(const QString& filePath, const QString& root)
{
    if (QFileInfo::exists(filePath))
        return;
    makePath(QFileInfo(filePath).absolutePath());
    QDomDocument fresh;
    fresh.appendChild(fresh.createProcessingInstruction(QStringLiteral("xml"),
                                                        QStringLiteral("version=\"1.0\" encoding=\"UTF-8\"")));
    fresh.appendChild(fresh.createElement(root));
    writeDocument(fresh, filePath, 3);
}

QString CXmlDocument::keepAsideIfDamaged(const QString& filePath, const QString& root)
{
    // Only a file whose content was read and found wrong is damaged.
    if (!QFileInfo::exists(filePath) || isUnreadable(filePath) || parses(filePath, root, nullptr))
        return QString();
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = filePath + QLatin1String(".damaged-") + stamp;
    for (int n = 1; QFileInfo::exists(aside); ++n)
        aside = filePath + QLatin1String(".damaged-") + stamp + QLatin1Char('-') + QString::number(n);
    return QFile::rename(filePath, aside) ? aside : QString();
}

bool CXmlDocument::isUnreadable(const QString& filePath)
{
    if (!QFileInfo::exists(filePath))
        return false;
    QFile file(filePath);
    return QFileInfo(filePath).isDir() || !file.open(QIODevice::ReadOnly);
}

QDomElement CXmlDocument::firstBelow(const QDomNode& node, const QString& tag) const
{
    if (node.isNull())
        return QDomElement();
    if (node.isDocument())
        return node.toDocument().elementsByTagName(tag).item(0).toElement();
    return node.toElement().elementsByTagName(tag).item(0).toElement();
}

QDomElement CXmlDocument::ensureElement(QDomNode node, const QString& tag, const QString& attrName,
                                        const QString& attrValue, bool unique)
{
    if (!valid || node.isNull())
        return QDomElement();
    QDomElement element = unique ? firstBelow(node, tag) : QDomElement();
    if (element.isNull()) {
        element = doc.createElement(tag);
        node.appendChild(element);
    }
    if (!attrName.isEmpty())
        element.setAttribute(attrName, attrValue);
    return element;
}

QDomElement CXmlDocument::setChildText(QDomNode node, const QString& tag, const QString& text, bool unique)
{
    if (!valid || node.isNull())
        return QDomElement();
    QDomElement target = unique ? firstBelow(node, tag) : QDomElement();
    if (target.isNull()) {
        target = doc.createElement(tag);
        node.appendChild(target);
    }
    if (target.text().isEmpty())
        target.appendChild(doc.createTextNode(text));
    else
        target.firstChild().setNodeValue(text);
    return target;
}

QDomElement CXmlDocument::setElementText(const QString& parentTag, const QString& tag, const QString& text,
                                         bool unique)
{
    if (!valid)
        return QDomElement();
    QDomElement root = doc.documentElement();
    QDomElement parent = unique ? firstBelow(root, parentTag) : QDomElement();
    if (parent.isNull()) {
        parent = doc.createElement(parentTag);
        root.appendChild(parent);
    }
    return setChildText(parent, tag, text, unique);
}

QDomElement CXmlDocument::findByAttribute(const QDomNode& node, const QString& attrName, const QString& value) const
{
    if (!valid || node.isNull() || attrName.isEmpty() || value.isEmpty())
        return QDomElement();
    for (QDomElement child = node.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        if (child.hasAttribute(attrName) && child.attribute(attrName).compare(value, Qt::CaseInsensitive) == 0)
            return child;
        const QDomElement deeper = findByAttribute(child, attrName, value);
        if (!deeper.isNull())
            return deeper;
    }
    return QDomElement();
}

QDomElement CXmlDocument::findAttributedElement(const QString& tag, const QString& attrName,
                                                const QString& value) const
{
    if (!valid || firstBelow(doc.documentElement(), tag).isNull())
        return QDomElement();
    return findByAttribute(doc.documentElement(), attrName, value);
}

QDomElement CXmlDocument::ensureAttributedElement(const QString& parentTag, const QString& tag,
                                                  const QString& attrName, const QString& value, bool unique)
{
    if (!valid)
        return QDomElement();
    QDomElement root = doc.documentElement();
    QDomElement parent = unique ? firstBelow(root, parentTag) : QDomElement();
    if (parent.isNull()) {
        parent = doc.createElement(parentTag);
        root.appendChild(parent);
    }
    QDomElement found = findByAttribute(parent, attrName, value);
    if (!found.isNull())
        return found;
    QDomElement created = doc.createElement(tag);
    parent.insertBefore(created, QDomNode());
    if (!attrName.isEmpty())
        created.setAttribute(attrName, value);
    return created;
}

bool CXmlDocument::changeAttributeValue(const QString& tag, const QString& attrName, const QString& oldValue,
                                        const QString& newValue)
{
    return changeAttributeValue(tag, tag, attrName, oldValue, newValue);
}

bool CXmlDocument::changeAttributeValue(const QString& tag, const QString& secondTag, const QString& attrName,
                                        const QString& oldValue, const QString& newValue)
{
    if (!valid || firstBelow(doc.documentElement(), tag).isNull())
        return false;
    QDomElement found = findAttributedElement(secondTag.isEmpty() ? tag : secondTag, attrName, oldValue);
    if (found.isNull())
        return false;
    found.setAttribute(attrName, newValue);
    return true;
}

bool CXmlDocument::setAttributedChildText(const QString& parentTag, const QString& tag, const QString& attrName,
                                          const QString& value, const QString& childTag,
                                          const QString& childAttribute, const QString& childValue)
{
    if (!valid || firstBelow(doc.documentElement(), parentTag).isNull())
        return false;
    QDomElement found = findAttributedElement(tag.isEmpty() ? parentTag : tag, attrName, value);
    if (found.isNull())
        return false;
    QDomElement child = firstBelow(found, childTag);
    if (!child.isNull())
        child.setAttribute(childAttribute, childValue);
    return true;
}

bool CXmlDocument::removeElement(QDomNode node, const QString& tag)
{
    if (!valid || node.isNull())
        return false;
    QDomElement element = firstBelow(node, tag);
    if (element.isNull() || element.parentNode() != node)
        return false;
    node.removeChild(element);
    return true;
}

bool CXmlDocument::removeElement(const QString& tag)
{
    return removeElement(doc.documentElement(), tag);
}

bool CXmlDocument::removeElement(const QString& parentTag, const QString& tag)
{
    if (!valid)
        return false;
    return removeElement(firstBelow(doc.documentElement(), parentTag), tag);
}

bool CXmlDocument::removeAttributedElement(const QString& tag, const QString& attrName, const QString& value)
{
    if (!valid)
        return false;
    QDomElement holder = firstBelow(doc.documentElement(), tag);
    if (holder.isNull())
        return false;
    QDomElement found = findByAttribute(holder, attrName, value);
    if (found.isNull() || found.parentNode() != holder)
        return false;
    holder.removeChild(found);
    if (!holder.hasChildNodes())
        holder.parentNode().removeChild(holder);
    return true;
}
