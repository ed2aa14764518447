// The edition description: the built-in resource, its language overlays and the
// element path through hand-made descriptions.
#include "common/SystemUtils.h"
#include "config/AppServices.h"
#include "config/ApplicationData.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

EditionInit builtInInit(const QString& language)
{
    EditionInit init;
    init.xmlPath = QString::fromLatin1(kEditionResource);
    init.system = "Win";
    init.brand = "Norvale";
    init.edition = "KQ";
    init.language = language;
    init.languages = supportedLanguages();
    return init;
}

QString statTail(const QString& language)
{
    return "?ver=" + buildVersion() + "&lang=" + language;
}

TEST(EditionInitRecord, DefaultsAreEmpty)
{
    const EditionInit init;
    EXPECT_TRUE(init.xmlPath.isEmpty() && init.system.isEmpty() && init.brand.isEmpty() && init.edition.isEmpty() &&
                init.language.isEmpty() && init.languages.isEmpty());
    EXPECT_FALSE(init.oem);
}

TEST(BuiltInEdition, FactoryLoadsThisProduct)
{
    ASSERT_TRUE(createApplicationData());
    ASSERT_NE(g_appData, nullptr);
    const VivantoData& d = *g_appData;
    EXPECT_TRUE(d.configOpened);
    EXPECT_EQ(d.version, buildVersion());
    EXPECT_EQ(editionVersion(), buildVersion());
    EXPECT_EQ(d.appId, "Norvale Lumaris");
    EXPECT_EQ(d.updateName, "Norvale Lumaris");
    EXPECT_EQ(d.productName, "Lumaris");
    EXPECT_EQ(d.displayName, "Norvale Lumaris");
    EXPECT_EQ(d.dataFolderName, "Lumaris");
    EXPECT_EQ(d.dataSubdir, "Norvale" + QString(QDir::separator()) + "Lumaris" + QDir::separator());
    EXPECT_EQ(d.productCode, "Norvale Lumaris");
    EXPECT_EQ(d.productNames, (QMap<QString, QString>{{"Norvale Lumaris", "Norvale Lumaris"}}));
    EXPECT_EQ(d.system, "Win");
    EXPECT_EQ(d.brand, "Norvale");
    EXPECT_EQ(d.edition, "KQ");
    EXPECT_EQ(d.languages, (QStringList{"zh", "en", "fr", "jp", "de"}));
    EXPECT_EQ(d.language, systemLanguage());
    EXPECT_TRUE(d.statLink.endsWith(statTail(d.language))) << d.statLink.toStdString();
    // Every address is neutral.
    for (const QString& link : {d.statLink, d.homeUrl, d.supportUrl, d.tutorialUrl, d.email})
        EXPECT_TRUE(link.contains("example.invalid")) << link.toStdString();
    destroyApplicationData();
    EXPECT_EQ(g_appData, nullptr);
    destroyApplicationData();
}

TEST(BuiltInEdition, ChineseStartUsesThePlainValues)
{
    createApplicationData();   // makes sure the resource is registered
    VivantoData d(builtInInit("zh"));
    ASSERT_TRUE(d.load());
    EXPECT_EQ(d.email, "support@example.invalid");
    EXPECT_EQ(d.homeUrl, "https://www.example.invalid/lumaris/");
    EXPECT_EQ(d.statLink, "https://stats.example.invalid/lumaris/visit" + statTail("zh"));
    destroyApplicationData();
}

TEST(BuiltInEdition, LanguageSwitchesChangeOnlyTheCommonKeys)
{
    createApplicationData();
    VivantoData d(builtInInit("zh"));
    ASSERT_TRUE(d.load());
    const QString version = d.version, appId = d.appId, subdir = d.dataSubdir;

    ASSERT_TRUE(d.setLanguage("de"));
    EXPECT_EQ(d.language, "de");
    EXPECT_EQ(d.email, "support-de@example.invalid");
    EXPECT_EQ(d.homeUrl, "https://www.example.invalid/de/lumaris/");
    EXPECT_EQ(d.supportUrl, "https://www.example.invalid/de/lumaris/support/");
    EXPECT_EQ(d.tutorialUrl, "https://www.example.invalid/de/lumaris/guide/");
    EXPECT_TRUE(d.statLink.endsWith(statTail("de")));
    EXPECT_EQ(d.version, version);
    EXPECT_EQ(d.appId, appId);
    EXPECT_EQ(d.dataSubdir, subdir);

    EXPECT_FALSE(d.setLanguage("de")) << "the current language";
    EXPECT_FALSE(d.setLanguage(QString()));
    EXPECT_EQ(d.email, "support-de@example.invalid");

    for (const char* code : {"fr", "jp"}) {
        ASSERT_TRUE(d.setLanguage(code));
        EXPECT_EQ(d.email, QString("support-%1@example.invalid").arg(code));
        EXPECT_EQ(d.statLink.count("lang="), 1) << "no item is added twice";
    }

    ASSERT_TRUE(d.setLanguage("en")) << "empty block: the plain values";
    EXPECT_EQ(d.email, "support@example.invalid");

    ASSERT_TRUE(d.setLanguage("ru")) << "unsupported: stored, plain values";
    EXPECT_EQ(d.language, "ru");
    EXPECT_EQ(d.email, "support@example.invalid");
    EXPECT_TRUE(d.statLink.endsWith(statTail("ru")));
    destroyApplicationData();
}

TEST(BuiltInEdition, InitialLanguageBlockAppliesAtLoad)
{
    createApplicationData();
    VivantoData d(builtInInit("jp"));
    ASSERT_TRUE(d.load());
    EXPECT_EQ(d.email, "support-jp@example.invalid");
    EXPECT_EQ(d.version, buildVersion());
    EXPECT_FALSE(d.findTypedChild(d.findEditionElement("EditionInfo").parentNode(), "kq").isNull());
    EXPECT_TRUE(d.findTypedChild(d.findEditionElement("EditionInfo").parentNode(), QString()).isNull());
    destroyApplicationData();
}

// A hand-made description with the same shape as the built-in one.
struct EditionXml
{
    QString root = "Configuration", system = "Win", brand = "Norvale", group = "ml", type = "KQ";
    QString body = "<Version>2.3.4.5</Version><RegName>Reg</RegName><UpdateName>Upd</UpdateName>"
                   "<ProductName>Prod</ProductName><Dir>ProdDir</Dir><MediaRegName>MR</MediaRegName>"
                   "<MediaProductName>MP</MediaProductName><Email>e@x.invalid</Email>"
                   "<Stalink>https://s.example.invalid/p</Stalink><Home>h</Home><Support>s</Support>"
                   "<Tutorial>t</Tutorial><de><Email>de@x.invalid</Email></de><en/>";

    QString build() const
    {
        QString inner = QString("<Edition Type=\"%1\">%2</Edition>").arg(type, body);
        if (!group.isEmpty())
            inner = QString("<%1>%2</%1>").arg(group, inner);
        if (!brand.isEmpty())
            inner = QString("<%1>%2</%1>").arg(brand, inner);
        return QString("<?xml version=\"1.0\" encoding=\"UTF-8\"?><%1><EditionInfo><%2>%3</%2></EditionInfo></%1>")
            .arg(root, system, inner);
    }
};

class HandMadeEdition : public ::testing::Test
{
protected:
    QTemporaryDir dir;

    std::unique_ptr<VivantoData> make(const EditionXml& xml, const QString& brand = "Norvale",
                                      const QStringList& languages = {"zh", "en", "fr", "jp", "de"},
                                      const QString& language = "zh", bool oem = false)
    {
        const QString path = dir.filePath("Configuration.xml");
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(xml.build().toUtf8());
        f.close();
        EditionInit init;
        init.xmlPath = path;
        init.system = "Win";
        init.brand = brand;
        init.edition = "KQ";
        init.language = language;
        init.languages = languages;
        init.oem = oem;
        return std::make_unique<VivantoData>(init);
    }
};

TEST_F(HandMadeEdition, KeysAndDerivedValues)
{
    EditionXml xml;
    xml.body += "<Home>h2</Home>";   // a later element replaces an earlier one
    auto d = make(xml);
    ASSERT_TRUE(d->load());
    EXPECT_EQ(d->version, "2.3.4.5");
    EXPECT_EQ(d->appId, "Reg");
    EXPECT_EQ(d->updateName, "Upd");
    EXPECT_EQ(d->displayName, "Norvale Prod");
    EXPECT_EQ(d->dataSubdir, "Norvale/ProdDir/");
    EXPECT_EQ(d->homeUrl, "h2");
    EXPECT_EQ(d->productNames, (QMap<QString, QString>{{"MR", "MP"}}));
    EXPECT_EQ(d->statLink, "https://s.example.invalid/p?ver=2.3.4.5&lang=zh");
}

TEST_F(HandMadeEdition, ExistingLangItemIsKept)
{
    EditionXml xml;
    xml.body.replace("https://s.example.invalid/p", "https://s.example.invalid/p?lang=xx");
    auto d = make(xml);
    ASSERT_TRUE(d->load());
    EXPECT_EQ(d->statLink, "https://s.example.invalid/p?lang=xx&ver=2.3.4.5");
    ASSERT_TRUE(d->setLanguage("de"));
    EXPECT_EQ(d->statLink, "https://s.example.invalid/p?lang=xx&ver=2.3.4.5");
}

TEST_F(HandMadeEdition, OemLinksCarryAnEmptyOemItem)
{
    auto d = make(EditionXml(), "Norvale", {"zh", "en", "fr", "jp", "de"}, "zh", true);
    ASSERT_TRUE(d->load());
    const QUrlQuery query{QUrl(d->statLink)};
    EXPECT_TRUE(query.hasQueryItem("oem")) << d->statLink.toStdString();
    EXPECT_EQ(query.queryItemValue("oem"), QString());
    EXPECT_EQ(d->decorateLink(QString()), QString());
}

TEST_F(HandMadeEdition, DirFallsBackToProductName)
{
    for (const char* dirElement : {"<Dir>ProdDir</Dir>", "<Dir></Dir>", "<Dir/>"}) {
        EditionXml xml;
        xml.body.replace("<Dir>ProdDir</Dir>", dirElement == QString("<Dir>ProdDir</Dir>") ? "" : dirElement);
        auto d = make(xml);
        ASSERT_TRUE(d->load());
        EXPECT_EQ(d->dataFolderName, "Prod") << dirElement;
        EXPECT_EQ(d->dataSubdir, "Norvale/Prod/");
    }
}

TEST_F(HandMadeEdition, BrandEqualToProductGivesProductAlone)
{
    EditionXml xml;
    xml.brand = "prod";
    auto d = make(xml, "prod");
    ASSERT_TRUE(d->load());
    EXPECT_EQ(d->displayName, "Prod");

    EditionXml noBrand;
    noBrand.brand.clear();
    auto e = make(noBrand, QString());
    ASSERT_TRUE(e->load()) << "the brand level is skipped";
    EXPECT_EQ(e->displayName, "Prod");
    EXPECT_EQ(e->dataSubdir, "ProdDir/");
}

struct PathCase
{
    const char* what;
    EditionXml xml;
    QStringList languages;
    bool found;
};

TEST_F(HandMadeEdition, ElementPathLevels)
{
    const QStringList five{"zh", "en", "fr", "jp", "de"};
    std::vector<PathCase> cases;
    auto with = [](auto change) {
        EditionXml x;
        change(x);
        return x;
    };
    cases.push_back({"edition code in lower case", with([](EditionXml& x) { x.type = "kq"; }), five, true});
    cases.push_back({"group ML in capitals", with([](EditionXml& x) { x.group = "ML"; }), five, true});
    cases.push_back({"system tag case differs", with([](EditionXml& x) { x.system = "win"; }), five, false});
    cases.push_back({"brand tag case differs", with([](EditionXml& x) { x.brand = "norvale"; }), five, false});
    cases.push_back({"other edition code", with([](EditionXml& x) { x.type = "XY"; }), five, false});
    cases.push_back({"root with another tag", with([](EditionXml& x) { x.root = "Settings"; }), five, false});
    cases.push_back({"root tag case ignored", with([](EditionXml& x) { x.root = "CONFIGURATION"; }), five, true});
    cases.push_back({"one language: group named by it", with([](EditionXml& x) { x.group = "de"; }), {"de"}, true});
    cases.push_back({"one language: no ml group", EditionXml(), {"de"}, false});
    cases.push_back({"edition without values", with([](EditionXml& x) { x.body = "<de/>"; }), five, false});
    for (const PathCase& c : cases) {
        auto d = make(c.xml, "Norvale", c.languages, c.languages.first());
        EXPECT_EQ(d->load(), c.found) << c.what;
        EXPECT_EQ(d->appId.isEmpty(), !c.found) << c.what;
    }
}

TEST_F(HandMadeEdition, UnreadableDescriptionLeavesEverythingEmpty)
{
    EditionInit init;
    init.xmlPath = dir.filePath("missing.xml");
    init.system = "Win";
    init.edition = "KQ";
    VivantoData d(init);
    EXPECT_FALSE(d.configOpened);
    EXPECT_FALSE(d.load());
    EXPECT_TRUE(d.appId.isEmpty() && d.version.isEmpty() && d.email.isEmpty());
    EXPECT_TRUE(d.findEditionElement("EditionInfo").isNull());
}

}  // namespace
