#include "config/ApplicationData.h"

#include "common/SystemUtils.h"

#include <QDir>
#include <QFile>
#include <QUrl>
#include <QUrlQuery>

namespace {

// The built-in description names the build's version by this mark.
const char kVersionMark[] = "@LUMARIS_VERSION@";

QDomElement firstElementBelow(const QDomElement& parent, const QString& tag)
{
    if (parent.isNull())
        return QDomElement();
    return parent.elementsByTagName(tag).item(0).toElement();
}

bool startsWithText(const QDomElement& element)
{
    const QDomNode first = element.firstChild();
    return first.isText() || first.isCDATASection();
}

MyApplicationData::Values plainKeys(const QDomElement& element)
{
    MyApplicationData::Values values;
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement())
        if (startsWithText(child))
            values.insert(child.tagName().trimmed(), child.text().trimmed());
    return values;
}

}  // namespace

MyApplicationData::MyApplicationData(EditionInit init)
    : oem(init.oem),
      xmlPath(std::move(init.xmlPath)),
      system(std::move(init.system)),
      brand(std::move(init.brand)),
      language(std::move(init.language)),
      languages(std::move(init.languages)),
      edition(std::move(init.edition))
{
    configOpened = openConfiguration();
}

MyApplicationData::~MyApplicationData() = default;

bool MyApplicationData::openConfiguration()
{
    QFile file(xmlPath);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QByteArray content = file.readAll();
    content.replace(kVersionMark, buildVersion().toUtf8());
    if (!document.setContent(content, false))
        return false;
    return document.documentElement().tagName().compare(QLatin1String("Configuration"), Qt::CaseInsensitive) == 0;
}

QDomElement MyApplicationData::findEditionElement(const QString& topTag) const
{
    if (!configOpened || document.isNull() || system.isEmpty() || edition.isEmpty())
        return QDomElement();
    QDomElement level = firstElementBelow(document.documentElement(), topTag);
    level = firstElementBelow(level, system);
    if (!brand.isEmpty())
        level = firstElementBelow(level, brand);
    if (level.isNull())
        return QDomElement();

    const QString group = languages.size() >= 2 ? QStringLiteral("ml") : language;
    if (!group.isEmpty()) {
        QDomElement found;
        for (QDomElement c = level.firstChildElement(); !c.isNull(); c = c.nextSiblingElement())
            if (c.tagName().compare(group, Qt::CaseInsensitive) == 0) {
                found = c;
                break;
            }
        level = found;
        if (level.isNull())
            return QDomElement();
    }

    const QDomNodeList editions = level.elementsByTagName(QStringLiteral("Edition"));
    for (int i = 0; i < editions.count(); ++i) {
        const QDomElement e = editions.item(i).toElement();
        if (e.attribute(QStringLiteral("Type")).compare(edition, Qt::CaseInsensitive) == 0)
            return e;
    }
    return QDomElement();
}

MyApplicationData::Values MyApplicationData::collectValues(const QDomElement& editionElement)
{
    if (editionElement.isNull())
        return Values();
    commonValues.clear();
    languageValues.clear();
    for (QDomElement c = editionElement.firstChildElement(); !c.isNull(); c = c.nextSiblingElement()) {
        if (startsWithText(c))
            commonValues.insert(c.tagName().trimmed(), c.text().trimmed());
        else if (languages.contains(c.tagName()))
            languageValues.insert(c.tagName(), plainKeys(c));
    }
    Values merged = commonValues;
    if (!language.isEmpty() && languages.contains(language) && !languageValues.isEmpty()) {
        Values block = languageValues.value(language);
        if (block.isEmpty())
            block = languageValues.value(QStringLiteral("en"));
        for (auto it = block.cbegin(); it != block.cend(); ++it)
            merged.insert(it.key(), it.value());
    }
    return merged;
}

MyApplicationData::Values MyApplicationData::editionValues(const QString& code)
{
    Values merged = commonValues;
    if (!code.isEmpty() && languages.contains(code)) {
        language = code;
        if (!languageValues.isEmpty()) {
            Values block = languageValues.value(code);
            if (block.isEmpty())
                block = languageValues.value(QStringLiteral("en"));
            for (auto it = block.cbegin(); it != block.cend(); ++it)
                merged.insert(it.key(), it.value());
        }
    }
    if (merged.isEmpty())
        merged = collectValues(findEditionElement(QStringLiteral("EditionInfo")));
    return merged;
}

bool MyApplicationData::load()
{
    const Values values = editionValues(QString());
    if (!readProductKeys(values))
        return false;
    readCommonKeys(values);
    return true;
}

bool MyApplicationData::setLanguage(const QString& code)
{
    if (code.isEmpty() || code == language)
        return false;
    language = code;
    return readCommonKeys(editionValues(code));
}

void MyApplicationData::setDisplayName(const QString& product)
{
    if (brand.isEmpty() || brand.compare(product, Qt::CaseInsensitive) == 0)
        displayName = product;
    else
        displayName = brand + QLatin1Char(' ') + product;
}

bool MyApplicationData::readCommonKeys(const Values& values)
{
    if (values.isEmpty())
        return false;
    email = values.value(QStringLiteral("Email"));
    productName = values.value(QStringLiteral("ProductName"));
    setDisplayName(productName);
    statLink = decorateLink(values.value(QStringLiteral("Stalink")));
    homeUrl = values.value(QStringLiteral("Home"));
    supportUrl = values.value(QStringLiteral("Support"));
    tutorialUrl = values.value(QStringLiteral("Tutorial"));
    return true;
}

bool MyApplicationData::readProductKeys(const Values& values)
{
    if (values.isEmpty())
        return false;
    version = values.value(QStringLiteral("Version"));
    appId = values.value(QStringLiteral("RegName"));
    updateName = values.value(QStringLiteral("UpdateName"));
    productName = values.value(QStringLiteral("ProductName"));
    setDisplayName(productName);
    dataFolderName = values.value(QStringLiteral("Dir"));
    if (dataFolderName.isEmpty())
        dataFolderName = productName;
    const QString sep = QDir::separator();
    dataSubdir = (brand.isEmpty() ? QString() : brand + sep) + dataFolderName + sep;
    return true;
}

QString MyApplicationData::decorateLink(const QString& link) const
{
    if (link.isEmpty())
        return link;
    QUrl url(link, QUrl::TolerantMode);
    QUrlQuery query(url);
    const auto lacks = [&query](const char* item) {
        return query.queryItemValue(QLatin1String(item)).isEmpty();
    };
    if (lacks("ver"))
        query.addQueryItem(QStringLiteral("ver"), version);
    if (lacks("lang"))
        query.addQueryItem(QStringLiteral("lang"), language);
    if (oem && lacks("oem"))
        query.addQueryItem(QStringLiteral("oem"), QString());
    url.setQuery(query);
    return url.toString();
}

QDomElement MyApplicationData::findTypedChild(const QDomNode& node, const QString& code) const
{
    if (!configOpened || node.isNull() || code.isEmpty())
        return QDomElement();
    for (QDomElement c = node.firstChildElement(); !c.isNull(); c = c.nextSiblingElement())
        if (c.attribute(QStringLiteral("Type")).compare(code, Qt::CaseInsensitive) == 0)
            return c;
    return QDomElement();
}

VivantoData::VivantoData(EditionInit init) : MyApplicationData(std::move(init)) {}

VivantoData::~VivantoData() = default;

bool VivantoData::readProductKeys(const Values& values)
{
    if (!MyApplicationData::readProductKeys(values))
        return false;
    productCode = values.value(QStringLiteral("MediaRegName"));
    return true;
}

bool VivantoData::readCommonKeys(const Values& values)
{
    if (!MyApplicationData::readCommonKeys(values))
        return false;
    productNames[productCode] = values.value(QStringLiteral("MediaProductName"));
    productNames.remove(QString());
    return true;
}
