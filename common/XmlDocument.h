#pragma once
// Short-lived editor of one small XML file: loaded on construction, saved on destruction.
#include <QDomDocument>
#include <QDomElement>
#include <QString>

class CXmlDocument
{
public:
    /** Loads `path`; a missing file is created with an empty root named after the
     *  file's base name; a damaged one (no parse, foreign root) is kept aside and
     *  replaced by a fresh document; an unreadable one is left alone (invalid). */
    explicit CXmlDocument(const QString& path);
    ~CXmlDocument();

    CXmlDocument(const CXmlDocument&) = delete;
    CXmlDocument& operator=(const CXmlDocument&) = delete;

    bool isValid() const { return valid; }
    QString filePath() const { return path; }

    /** Sets the text of element `tag` below element `parentTag` of the root,
     *  creating both when missing (unique) or always (not unique). */
    QDomElement setElementText(const QString& parentTag, const QString& tag, const QString& text, bool unique = true);

    bool load();
    /** Writes the whole document atomically; keeps the old file when that fails. */
    bool save();
    static void createIfMissing(const QString& path, const QString& rootTag);

    /** When the file at `path` exists but does not parse or its root is not
     *  `rootTag` (without case), renames it to "<name>.damaged-<time>" and
     *  answers the new name; otherwise an empty text. A file that cannot be read
     *  (isUnreadable) is no damaged one: it stays where it is. */
    static QString keepAsideIfDamaged(const QString& path, const QString& rootTag);
    /** True when something is at `path` that this process cannot open for reading (its
     *  permissions, a folder of that name): nothing is known of its content. */
    static bool isUnreadable(const QString& path);
    /** The root tag a file must carry: its complete base name ("config"). */
    static QString rootTagFor(const QString& path);

    QDomDocument document() const { return doc; }
    QDomElement documentElement() const { return doc.documentElement(); }
    QDomElement ensureElement(QDomNode node, const QString& tag, const QString& attrName = QString(),
                              const QString& attrValue = QString(), bool unique = true);
    QDomElement setChildText(QDomNode node, const QString& tag, const QString& text, bool unique = true);
    QDomElement findByAttribute(const QDomNode& node, const QString& attrName, const QString& value) const;
    QDomElement findAttributedElement(const QString& tag, const QString& attrName, const QString& value) const;
    QDomElement ensureAttributedElement(const QString& parentTag, const QString& tag, const QString& attrName,
                                        const QString& value, bool unique = true);
    bool changeAttributeValue(const QString& tag, const QString& attrName, const QString& oldValue,
                              const QString& newValue);
    bool changeAttributeValue(const QString& tag, const QString& secondTag, const QString& attrName,
                              const QString& oldValue, const QString& newValue);
    /** In the first element (depth first from the root) whose `attrName` equals `value`
     *  without case, sets `childAttribute` of its first descendant `childTag` (exact case).
     *  False when the document is invalid, holds no `parentTag` or no `tag` element, or no
     *  element has that value; true otherwise, also when there is no such descendant. */
    bool setAttributedChildText(const QString& parentTag, const QString& tag, const QString& attrName,
                                const QString& value, const QString& childTag, const QString& childAttribute,
                                const QString& childValue);
    bool removeElement(QDomNode node, const QString& tag);
    bool removeElement(const QString& tag);
    bool removeElement(const QString& parentTag, const QString& tag);
    bool removeAttributedElement(const QString& tag, const QString& attrName, const QString& value);

private:
    QDomElement firstBelow(const QDomNode& node, const QString& tag) const;

    QString path;
    QString rootTag;
    QDomDocument doc;
    bool valid = false;
};
