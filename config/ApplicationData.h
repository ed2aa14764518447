#pragma once
// The edition description: who the program is (version, identifier, product names,
// data folder, support mailbox and links), read from the built-in "Configuration.xml".
#include <QDomDocument>
#include <QDomElement>
#include <QMap>
#include <QString>
#include <QStringList>

/** Selects the block of the edition description that belongs to this program. */
struct EditionInit
{
    QString xmlPath;
    QString system;
    QString brand;
    QString edition;
    QString language;
    QStringList languages;
    bool oem = false;
};

class MyApplicationData
{
public:
    using Values = QMap<QString, QString>;

    explicit MyApplicationData(EditionInit init);
    virtual ~MyApplicationData();

    /** Reads every value for the current language; false when the product keys fail. */
    bool load();
    /** Switches the language and re-reads the common keys; false for an empty or
     *  unchanged code. */
    virtual bool setLanguage(const QString& code);
    virtual bool readCommonKeys(const Values& values);
    virtual bool readProductKeys(const Values& values);

    Values editionValues(const QString& code);
    bool openConfiguration();
    QDomElement findEditionElement(const QString& topTag) const;
    Values collectValues(const QDomElement& edition);
    QString decorateLink(const QString& link) const;
    QDomElement findTypedChild(const QDomNode& node, const QString& code) const;

    bool oem = false;
    QString xmlPath;
    QString system;
    QString brand;
    QString language;
    QStringList languages;
    QString edition;
    QString email;
    QString displayName;
    QString productName;
    QString version;
    QString updateName;
    QString dataFolderName;
    QString appId;
    QString dataSubdir;
    QMap<QString, QString> productNames;
    QString statLink;
    QString homeUrl;
    QString supportUrl;
    QString tutorialUrl;
    QDomDocument document;
    bool configOpened = false;
    Values commonValues;
    QMap<QString, Values> languageValues;

protected:
    void setDisplayName(const QString& product);
};

/** This product's edition description. */
class VivantoData : public MyApplicationData
{
public:
    explicit VivantoData(EditionInit init);
    ~VivantoData() override;

    bool readCommonKeys(const Values& values) override;
    bool readProductKeys(const Values& values) override;

    QString productCode;
};
