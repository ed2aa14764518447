/*
 * Holds the user settings in memory and moves them between the members and the XML settings file.
 * The constructor runs load once, which prepares the folders, rescues a damaged file and fills the
 * members; from then on the getters and setters work on the members, and the destructor writes
 * them back through saveAll. The mutex guards the members alone: file writes happen after it is
 * released, so a slow disk does not hold up a thread that reads a setting. Key names are plain
 * text repeated in load, saveAll and the macro table, so a new or renamed key must match in all
 * three.
 */
#include "config/MyConfig.h"

#include "common/FileUtils.h"
#include "common/XmlDocument.h"
#include "common/XmlReader.h"
#include "config/AppServices.h"
#include "config/ApplicationData.h"
#include "config/Deployment.h"

#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>
#include <QStandardPaths>

namespace {

// Writes the form that toBool reads back: toBool goes through toInt, so a word such as "true" in
// the file would count as 0 and read as false.
QString boolText(bool v)
{
    return v ? QStringLiteral("1") : QStringLiteral("0");
}

}  // namespace

// load appends to the inherited folder members, so it must run just once per object; a second call
// would add the subfolder twice.
MyConfig::MyConfig(QObject* parent, FirstRunMark mark) : Config(parent)
{
    load(mark);
}

// Saving here still works because the members and the Config base are destroyed only after this
// body has ended.
MyConfig::~MyConfig()
{
    saveAll();
}

int MyConfig::toInt(const QString& text)
{
    // The whole text has to be a number: "90" gives 90, while "90%", "90.5" and an empty text give
    // 0.
    bool ok = false;
    const int v = text.toInt(&ok, 10);
    return ok ? v : 0;
}

QString MyConfig::defaultOutputFolder()
{
    // value(0) yields an empty string when the platform reports no pictures folder, and the home
    // folder then takes its place.
    QString pictures = QStandardPaths::standardLocations(QStandardPaths::PicturesLocation).value(0);
    if (pictures.isEmpty())
        pictures = QDir::homePath();
    return toNativePath(pictures + QDir::separator() + QLatin1String("Lumaris"));
}

// An empty stored value counts as a missing one. A CustomText saved as "" therefore comes back as
// "Example" on the next load.
QString MyConfig::readValue(const QString& key, const QString& defaultValue) const
{
    const QString v = Config::readValue(key);
    return v.isEmpty() ? defaultValue : v;
}

// Without save nothing reaches the file here; a changed member then waits for saveAll.
void MyConfig::writeValue(const QString& key, const QString& value, bool save)
{
    if (save)
        Config::writeValue(key, value);
}

void MyConfig::load(FirstRunMark mark)
{
    // Without application data the subfolder is empty and both folders stay as the base class set
    // them.
    const QString subdir = g_appData ? g_appData->dataSubdir : QString();
    userFolder += subdir;
    makePath(userFolder);
    // The path has to be set before the checks below and the first readValue, which work on the
    // settings file.
    setFilePath(userFolder + QLatin1String("config.xml"));
    commonFolder += subdir;
    makePath(commonFolder);
    programDir_ = programFolder;

    // A settings file that does not parse is kept aside for the user, and what can still be
    // read of it goes into a fresh file; the keys lost take their defaults.
    // A file that cannot be read is no damaged one: it stays, and the user is told.
    unreadable_ = CXmlDocument::isUnreadable(settingsFile);
    // This comes before any value is read, so that the reads below already see the restored keys.
    // An empty result means no file was put aside.
    damagedKeptAs = CXmlDocument::keepAsideIfDamaged(settingsFile, CXmlDocument::rootTagFor(settingsFile));
    if (!damagedKeptAs.isEmpty())
        restoreFrom(damagedKeptAs);

    // A file that cannot be read was written by an earlier run, and its mark cannot be
    // consumed: every start would count as the first.
    firstRun_ = !unreadable_ && readValue(QStringLiteral("IsFirstRun"), QStringLiteral("1")) == QLatin1String("1");
    // firstRun_ has its value by now, so isFirstRun() keeps answering true for this whole run
    // although the file already says "0".
    if (firstRun_ && mark == FirstRunMark::Consume)
        writeValue(QStringLiteral("IsFirstRun"), QStringLiteral("0"), true);

    skipVersion_ = readValue(QStringLiteral("SkipVersion"), QString());
    addPath_ = readValue(QStringLiteral("AddPath"),
                         QStandardPaths::standardLocations(QStandardPaths::HomeLocation).value(0));
    // The stored language wins over the one from the application data, which serves only while the
    // key is missing or empty.
    language_ = readValue(QStringLiteral("Language"), g_appData ? g_appData->language : QString());
    customName_ = readValue(QStringLiteral("CustomName"), QString());
    customEmail_ = readValue(QStringLiteral("CustomEmail"), QString());

    // The default folder is created on each load that finds it missing, even when the stored
    // OutputPath points elsewhere.
    const QString output = defaultOutputFolder();
    if (!QFileInfo::exists(output))
        QDir().mkdir(output);   // one level: a missing pictures folder is not made

    // The defaults apply to missing or empty keys, not to malformed ones. No Quality key gives
    // "100" and so 100, but a stored "abc" is not empty, reaches toInt and gives 0.
    outputPath_ = readValue(QStringLiteral("OutputPath"), output);
    format_ = readValue(QStringLiteral("Format"), QStringLiteral("JPEG"));
    quality_ = toInt(readValue(QStringLiteral("Quality"), QStringLiteral("100")));
    compression_ = readValue(QStringLiteral("Compression"), QStringLiteral("None"));
    depth_ = readValue(QStringLiteral("Depth"), QStringLiteral("8 bits"));
    namingType_ = readValue(QStringLiteral("NamingType"), QStringLiteral("Prefix"));
    detailedType_ = readValue(QStringLiteral("DetailedType"), QStringLiteral("None"));
    customText_ = readValue(QStringLiteral("CustomText"), QStringLiteral("Example"));
    counter_ = toInt(readValue(QStringLiteral("Counter"), QStringLiteral("0")));
    dateType_ = readValue(QStringLiteral("DateType"), QStringLiteral("DDMMYYYY"));
    resizeType_ = readValue(QStringLiteral("ResizeType"), QStringLiteral("Original"));
    dimensionsWidth_ = toInt(readValue(QStringLiteral("DIMENSIONSWidth"), QStringLiteral("900")));
    dimensionsHeight_ = toInt(readValue(QStringLiteral("DIMENSIONSHeight"), QStringLiteral("600")));
    // Switches are stored as numbers: "0" is off and another integer is on. Text that is no number
    // reads as off, even where the default is on.
    autoCorrection_ = toBool(readValue(QStringLiteral("AutoCorrection"), QStringLiteral("1")));
    faceEnhance_ = toBool(readValue(QStringLiteral("FaceEnhance"), QStringLiteral("1")));
    eyesEnlarge_ = toBool(readValue(QStringLiteral("EyesEnlarge"), QStringLiteral("1")));
    applyToAll_ = toBool(readValue(QStringLiteral("ApplytoAll"), QStringLiteral("0")));
    showTips_ = toBool(readValue(QStringLiteral("ShowTips"), QStringLiteral("1")));
    openAdvance_ = toBool(readValue(QStringLiteral("OpenAdvance"), QStringLiteral("1")));

    // A stored UpdateUrl takes precedence over the deployment's default.
    updateUrl_ = readValue(QStringLiteral("UpdateUrl"), deployment::defaultUpdateUrl(programFolder));
}

void MyConfig::restoreFrom(const QString& damagedFile)
{
    // Each pair is a key name and its text, taken from the Options element of the damaged file.
    const QList<QPair<QString, QString>> kept = CXmlReader::salvageTexts(damagedFile, QStringLiteral("Options"));
    CXmlDocument fresh(settingsFile);
    bool firstRunKept = false;
    for (const auto& key : kept) {
        fresh.setElementText(QStringLiteral("Options"), key.first, key.second, true);
        // The comparison ignores case, so a key spelled "isfirstrun" counts as the mark and no
        // second one is added. A mark that survived keeps its own text, even "1".
        firstRunKept = firstRunKept || key.first.compare(QLatin1String("IsFirstRun"), Qt::CaseInsensitive) == 0;
    }
    // An earlier run wrote the file: this is no first start, even when the mark was lost.
    if (!firstRunKept)
        fresh.setElementText(QStringLiteral("Options"), QStringLiteral("IsFirstRun"), QStringLiteral("0"), true);
}

void MyConfig::saveAll()
{
    // The values are copied under the lock, which gives one consistent snapshot. The strings are
    // implicitly shared, so copying them is cheap and a later set does not alter the copy.
    QMutexLocker guard(&lock);
    const QList<QPair<const char*, QString>> keys = {
        {"Language", language_},
        {"SkipVersion", skipVersion_},
        {"CustomName", customName_},
        {"CustomEmail", customEmail_},
        {"OutputPath", outputPath_},
        {"Format", format_},
        {"Compression", compression_},
        {"Depth", depth_},
        {"NamingType", namingType_},
        {"DetailedType", detailedType_},
        {"CustomText", customText_},
        {"DateType", dateType_},
        {"ResizeType", resizeType_},
        {"AddPath", addPath_},
        {"Quality", QString::number(quality_)},
        {"DIMENSIONSWidth", QString::number(dimensionsWidth_)},
        {"DIMENSIONSHeight", QString::number(dimensionsHeight_)},
        {"AutoCorrection", boolText(autoCorrection_)},
        {"FaceEnhance", boolText(faceEnhance_)},
        {"EyesEnlarge", boolText(eyesEnlarge_)},
        {"Counter", QString::number(counter_)},
        {"ApplytoAll", boolText(applyToAll_)},
        {"ShowTips", boolText(showTips_)},
        {"OpenAdvance", boolText(openAdvance_)},
    };
    // Released before the loop, since each write below may take time and the snapshot no longer
    // depends on the members.
    guard.unlock();
    for (const auto& k : keys)
        Config::writeValue(QString::fromLatin1(k.first), k.second);
}

// `member` refers to a field of this object, so it may be touched only under the lock. The inner
// block ends the lock before the write, which uses the caller's `value` and not the member.
void MyConfig::setText(QString& member, const char* key, const QString& value, bool save)
{
    {
        QMutexLocker guard(&lock);
        member = value;
    }
    writeValue(QString::fromLatin1(key), value, save);
}

// Same order as setText; the number is stored as decimal text, which toInt reads back.
void MyConfig::setInt(int& member, const char* key, int value, bool save)
{
    {
        QMutexLocker guard(&lock);
        member = value;
    }
    writeValue(QString::fromLatin1(key), QString::number(value), save);
}

void MyConfig::setBool(bool& member, const char* key, bool value, bool save)
{
    {
        QMutexLocker guard(&lock);
        member = value;
    }
    writeValue(QString::fromLatin1(key), boolText(value), save);
}

// These three need no lock: their members are set only in load, during construction, before
// another thread can hold the object.
QString MyConfig::programDir() const { return programDir_; }
QString MyConfig::damagedFileKeptAs() const { return damagedKeptAs; }
bool MyConfig::isFirstRun() const { return firstRun_; }

// The getter returns a copy made while the lock is held, so a setter on another thread cannot
// change the string under the caller.
#define LUMARIS_TEXT_KEY(getter, setter, member, key)                                   \
    QString MyConfig::getter() const { QMutexLocker g(&lock); return member; }          \
    void MyConfig::setter(const QString& value, bool save) { setText(member, key, value, save); }
#define LUMARIS_INT_KEY(getter, setter, member, key)                                    \
    int MyConfig::getter() const { QMutexLocker g(&lock); return member; }              \
    void MyConfig::setter(int value, bool save) { setInt(member, key, value, save); }
#define LUMARIS_BOOL_KEY(getter, setter, member, key)                                   \
    bool MyConfig::getter() const { QMutexLocker g(&lock); return member; }             \
    void MyConfig::setter(bool value, bool save) { setBool(member, key, value, save); }

// Each row ties a getter and setter to a member and its key. The key must be spelled as in load
// and saveAll, including odd forms such as "ApplytoAll"; otherwise a value saved at once would
// land under a key that load does not read.
LUMARIS_TEXT_KEY(language, setLanguage, language_, "Language")
LUMARIS_TEXT_KEY(skipVersion, setSkipVersion, skipVersion_, "SkipVersion")
LUMARIS_TEXT_KEY(addPath, setAddPath, addPath_, "AddPath")
LUMARIS_TEXT_KEY(customName, setCustomName, customName_, "CustomName")
LUMARIS_TEXT_KEY(customEmail, setCustomEmail, customEmail_, "CustomEmail")
LUMARIS_TEXT_KEY(outputPath, setOutputPath, outputPath_, "OutputPath")
LUMARIS_TEXT_KEY(format, setFormat, format_, "Format")
LUMARIS_INT_KEY(quality, setQuality, quality_, "Quality")
LUMARIS_TEXT_KEY(compression, setCompression, compression_, "Compression")
LUMARIS_TEXT_KEY(depth, setDepth, depth_, "Depth")
LUMARIS_TEXT_KEY(namingType, setNamingType, namingType_, "NamingType")
LUMARIS_TEXT_KEY(detailedType, setDetailedType, detailedType_, "DetailedType")
LUMARIS_TEXT_KEY(customText, setCustomText, customText_, "CustomText")
LUMARIS_INT_KEY(counter, setCounter, counter_, "Counter")
LUMARIS_TEXT_KEY(dateType, setDateType, dateType_, "DateType")
LUMARIS_TEXT_KEY(resizeType, setResizeType, resizeType_, "ResizeType")
LUMARIS_INT_KEY(dimensionsWidth, setDimensionsWidth, dimensionsWidth_, "DIMENSIONSWidth")
LUMARIS_INT_KEY(dimensionsHeight, setDimensionsHeight, dimensionsHeight_, "DIMENSIONSHeight")
LUMARIS_BOOL_KEY(autoCorrection, setAutoCorrection, autoCorrection_, "AutoCorrection")
LUMARIS_BOOL_KEY(faceEnhance, setFaceEnhance, faceEnhance_, "FaceEnhance")
LUMARIS_BOOL_KEY(eyesEnlarge, setEyesEnlarge, eyesEnlarge_, "EyesEnlarge")
LUMARIS_BOOL_KEY(applyToAll, setApplyToAll, applyToAll_, "ApplytoAll")
LUMARIS_BOOL_KEY(showTips, setShowTips, showTips_, "ShowTips")
LUMARIS_BOOL_KEY(openAdvance, setOpenAdvance, openAdvance_, "OpenAdvance")

#undef LUMARIS_TEXT_KEY
#undef LUMARIS_INT_KEY
#undef LUMARIS_BOOL_KEY

QString MyConfig::updateUrl() const
{
    // No setter exists for this value, so it stays what load found.
    QMutexLocker guard(&lock);
    return updateUrl_;
}
